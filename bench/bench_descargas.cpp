// Streams a large file from a loopback server with Downloads::descargar and
// with curl, alternately in the same run, and prints the throughput of both
// and how much the program's resident memory grew while downloading.
//
//   bench_descargas [megabytes=200] [rounds=3]
//
// The server is a forked child that answers every connection with sendfile,
// so it costs the measured process nothing and is never the bottleneck.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "downloads.h"
#include "plataforma/directorio_app.h"
#include "plataforma/registro.h"

using namespace lunavox;

namespace {

constexpr qint64 kPequena = 4096;  // the warm-up answer for "/pequena"

// Runs only in the forked child and handles one connection at a time. It never returns, so the
// parent has to end it with a signal.
[[noreturn]] void servir(int oyente, const char* ruta, qint64 largo) {
    for (;;) {
        const int c = accept(oyente, nullptr, nullptr);
        if (c < 0) continue;
        char pedido[4096];
        ssize_t leidos = 0, n = 0;
        // Reads until the blank line that ends the request headers, a full buffer, or the client
        // closing. One byte is held back for the terminator, because strstr needs a closed string
        // after every read.
        while (leidos < ssize_t(sizeof pedido) - 1 &&
               (n = read(c, pedido + leidos, sizeof pedido - 1 - leidos)) > 0) {
            leidos += n;
            pedido[leidos] = 0;
            if (std::strstr(pedido, "\r\n\r\n")) break;
        }
        // Every path other than one starting with /pequena gets the whole file, so curl and the
        // program ask for the same bytes.
        const qint64 cuanto = std::strstr(pedido, "GET /pequena") ? kPequena : largo;
        char cabeza[256];
        const int m = std::snprintf(cabeza, sizeof cabeza,
                                    "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: %lld\r\n"
                                    "Connection: close\r\n\r\n",
                                    static_cast<long long>(cuanto));
        if (write(c, cabeza, m) == m) {
            const int f = open(ruta, O_RDONLY);
            off_t desde = 0;
            // sendfile may send less than asked and moves desde forward itself, so the loop body
            // stays empty. Stopping at cuanto means the warm-up answer is just the first 4096
            // bytes of the same file.
            while (f >= 0 && desde < cuanto && sendfile(c, f, &desde, size_t(cuanto - desde)) > 0) {
            }
            if (f >= 0) close(f);
        }
        // Ends the sending side first, then reads until the client closes. Closing a socket with
        // unread input can reset the connection and cost the client the tail of the body.
        shutdown(c, SHUT_WR);
        while (read(c, pedido, sizeof pedido) > 0) {
        }
        close(c);
    }
}

// The field name is passed with its colon: for "VmRSS:   51200 kB" the name is cut off, the rest
// trimmed, and the first word gives 51200. Returns -1 if the file can't be opened or has no such
// field.
qint64 kbDe(const char* campo) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& linea : f.readAll().split('\n'))
        if (linea.startsWith(campo))
            return linea.mid(qsizetype(std::strlen(campo))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The peak resident size is reset so that it measures the download alone.
void reiniciarPico() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 sets VmHWM back to the current resident size. If the file can't be opened, the
    // peak keeps what earlier rounds reached.
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Keeps the downloads inside the temporary directory, which is deleted with everything in it at
// the end. Set r before handing the object over, since the registry then owns it.
struct DirectorioFijo : plataforma::DirectorioApp {
    QString r;
    QString ruta() const override { return r; }
};

// Waits in a nested event loop, so timers keep firing meanwhile, and an exception thrown in the
// task comes out here.
template <class T>
T esperar(QCoro::Task<T> t) {
    return QCoro::waitFor(std::move(t));
}

// Sorts its own copy. With an even count it takes the upper middle value, so four rounds give the
// third smallest.
double mediana(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that isn't a number, and max raises that to 1, so there is always at
    // least one megabyte and one round.
    const qint64 megas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int rondas = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const qint64 largo = megas * 1024 * 1024;

    QTemporaryDir tmp;
    if (!tmp.isValid()) return 1;
    const QString fuente = tmp.filePath(QStringLiteral("fuente.bin"));
    {
        // The scope closes the file, and so flushes it, before the server opens it by path.
        QFile f(fuente);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        QByteArray bloque(1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < bloque.size(); ++i)
            bloque[i] = char((i * 2654435761u) >> 24);
        // One block repeated megas times makes the file exactly largo bytes, which the
        // Content-Length and both size checks count on.
        for (qint64 i = 0; i < megas; ++i)
            f.write(bloque);
    }

    // The server is forked before Qt starts any thread.
    const int oyente = socket(AF_INET, SOCK_STREAM, 0);
    const int uno = 1;
    setsockopt(oyente, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one and getsockname reads it back.
    // Listening before the fork lets connections queue even if the child hasn't reached accept
    // yet.
    if (bind(oyente, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 || listen(oyente, 8) != 0) return 1;
    socklen_t l = sizeof dir;
    getsockname(oyente, reinterpret_cast<sockaddr*>(&dir), &l);
    const int puerto = ntohs(dir.sin_port);
    const QByteArray rutaFuente = QFile::encodeName(fuente);
    const pid_t servidor = fork();
    if (servidor == 0) servir(oyente, rutaFuente.constData(), largo);
    // The child holds its own copy of the listening socket, so closing this one doesn't stop the
    // server.
    close(oyente);

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(puerto);

    auto directorio = std::make_unique<DirectorioFijo>();
    directorio->r = tmp.filePath(QStringLiteral("app"));
    // Registered before Downloads is created, so the override is in place for all it does.
    plataforma::Registro::i().registrar<plataforma::DirectorioApp>(std::move(directorio));
    Downloads descargas;
    esperar(descargas.cargar());

    auto cancion = [&](qint64 id, const QString& ruta) {
        Song s;
        s.id = id;
        s.title = QStringLiteral("Banco");
        s.url = base + ruta;
        return s;
    };
    // Warm-up: the network stack's threads and buffers exist before measuring.
    esperar(descargas.descargar(cancion(1, QStringLiteral("/pequena"))));
    esperar(descargas.borrar(1));

    QList<double> mbsCurl, mbsApp, crecimientos;
    for (int ronda = 0; ronda < rondas; ++ronda) {
        {
            const QString destino = tmp.filePath(QStringLiteral("curl.out"));
            QProcess curl;
            QElapsedTimer reloj;
            reloj.start();
            curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), destino,
                                                base + QStringLiteral("/grande")});
            curl.waitForFinished(-1);
            const double s = reloj.nsecsElapsed() / 1e9;
            // A cut-off transfer would look like a fast one, so the size is checked before the
            // round counts.
            if (curl.exitCode() != 0 || QFileInfo(destino).size() != largo) {
                out << "curl falló\n";
                return 1;
            }
            mbsCurl.append(megas / s);
            QFile::remove(destino);
        }
        {
            const qint64 antes = kbDe("VmRSS:");
            reiniciarPico();
            // The samples need the event loop to be free and can miss a short peak between ticks;
            // the kernel's VmHWM covers those, and the larger of the two is used.
            qint64 muestraMax = antes;
            QTimer muestreo;
            QObject::connect(&muestreo, &QTimer::timeout,
                             [&] { muestraMax = std::max(muestraMax, kbDe("VmRSS:")); });
            muestreo.start(5);
            QElapsedTimer reloj;
            reloj.start();
            try {
                esperar(descargas.descargar(cancion(2, QStringLiteral("/grande"))));
            } catch (const ErrorDescarga& e) {
                out << "descarga fallida: " << e.mensaje() << "\n";
                return 1;
            }
            const double s = reloj.nsecsElapsed() / 1e9;
            muestreo.stop();
            const qint64 pico = std::max(muestraMax, kbDe("VmHWM:"));
            if (QFileInfo(*descargas.rutaAudio(2)).size() != largo) {
                out << "tamaño incorrecto\n";
                return 1;
            }
            mbsApp.append(megas / s);
            // Kilobytes to megabytes: from 40960 before to a peak of 49152 is a growth of 8.0.
            crecimientos.append((pico - antes) / 1024.0);
            // Every round uses song 2, so its copy is removed to make the next round download it
            // again.
            esperar(descargas.borrar(2));
        }
        out << QStringLiteral("ronda %1: curl %2 MB/s, descargar %3 MB/s, memoria +%4 MB\n")
                   .arg(ronda + 1)
                   .arg(mbsCurl.last(), 0, 'f', 1)
                   .arg(mbsApp.last(), 0, 'f', 1)
                   .arg(crecimientos.last(), 0, 'f', 1);
        out.flush();
    }

    const double c = mediana(mbsCurl), a = mediana(mbsApp);
    out << QStringLiteral("%1 MB por loopback, %2 rondas (medianas)\n").arg(megas).arg(rondas);
    out << QStringLiteral("curl:       %1 MB/s\n").arg(c, 0, 'f', 1);
    out << QStringLiteral("descargar:  %1 MB/s  (%2 × curl; objetivo ≥ 0,8)\n")
               .arg(a, 0, 'f', 1)
               .arg(a / c, 0, 'f', 2);
    // Memory is reported as the worst round rather than the median, since the target is an upper
    // limit. The list can't be empty, as there is at least one round.
    out << QStringLiteral("memoria:    +%1 MB de residente como máximo (objetivo < 16)\n")
               .arg(*std::max_element(crecimientos.begin(), crecimientos.end()), 0, 'f', 1);

    // The child loops forever, so it is ended by signal and then waited for, which leaves no
    // zombie behind.
    kill(servidor, SIGTERM);
    waitpid(servidor, nullptr, 0);
    return 0;
}
