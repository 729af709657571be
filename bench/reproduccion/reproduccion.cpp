// Playback figures, each next to a bare libmpv handle doing the same in the
// same run:
//   - from reproducirLista to the first position past zero, on a local file and
//     on a loopback HTTP stream;
//   - from the end of one song to the first position of the next, fades off;
//   - CPU time per minute of playback, with no window.
// The songs are MP3 made for the run by the mpv program (a WAV tone when it is
// missing). Audio goes to mpv's null output in real time.
// Then the built Lunavox_Music itself, under Xvfb and openbox, playing a song of
// the stand-in service through a PulseAudio server with a null output (its
// media controls on the session bus as always), with the window shown and
// minimised, next to `mpv --no-video --ao=pulse` on the same address in the
// same run: CPU seconds per minute, from /proc, medians of 3 measured windows.
// With --solo-programa only this last part runs.

#include <mpv/client.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>

#include "almacen_memoria.h"
#include "audio/handler.h"
#include "audio_prueba.h"
#include "entorno.h"
#include "esperar.h"
#include "linux/reproductor_mpv.h"
#include "plataforma/registro.h"
#include "servidor_prueba.h"

using namespace lunavox;
using namespace std::chrono_literals;
using Ms = plataforma::Ms;

namespace {

const linux_::OpcionesMpv kNulo = {{"ao", "null"}};

// Counts this whole process, all its threads included, so libmpv's own threads are in the figure.
// `bench::cpuSegundos` is the one that reads another process by pid.
double cpuSegundos() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double mediana(QList<double> v) {
    if (v.isEmpty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

// Runs the event loop until `listo` says so or the time is up.
bool esperarHasta(const std::function<bool()>& listo, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    QTimer despertador;  // so that a quiet loop still looks at the clock
    // WaitForMoreEvents blocks until something arrives. With a tick each 100 ms, `listo` and the
    // time limit are looked at about that often even when mpv sends nothing; the limit can be
    // overrun by roughly one tick.
    despertador.start(100);
    while (!listo()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A bare handle, drained on the Qt loop like ours, with the options any player needs.
class MpvDesnudo : public QObject {
public:
    MpvDesnudo() {
        _h = mpv_create();
        // These are set before mpv_initialize because `config` is read there. `idle` keeps the
        // core running with no file, so the handle survives the gap between one song's end and the
        // next load.
        for (auto [k, v] : {std::pair{"ao", "null"},
                            {"vo", "null"},
                            {"vid", "no"},
                            {"idle", "yes"},
                            {"config", "no"},
                            {"terminal", "no"},
                            {"ytdl", "no"}})
            mpv_set_option_string(_h, k, v);
        mpv_initialize(_h);
        // `drenar` tells the two properties apart by format, double or flag, and not by the ids 1
        // and 2; another observed property of either format would be taken for one of these.
        mpv_observe_property(_h, 1, "time-pos", MPV_FORMAT_DOUBLE);
        mpv_observe_property(_h, 2, "idle-active", MPV_FORMAT_FLAG);
        // mpv calls this from its own threads and forbids calling its API from inside it, so it
        // only queues `drenar` onto the object's thread. The callbacks and fields therefore need
        // no lock.
        mpv_set_wakeup_callback(
            _h,
            [](void* c) {
                QMetaObject::invokeMethod(
                    static_cast<MpvDesnudo*>(c), [c] { static_cast<MpvDesnudo*>(c)->drenar(); },
                    Qt::QueuedConnection);
            },
            this);
    }
    ~MpvDesnudo() override {
        // The callback is removed first so that no new call is queued while the handle and then
        // the object go away.
        mpv_set_wakeup_callback(_h, nullptr, nullptr);
        mpv_terminate_destroy(_h);
    }
    void cargar(const QByteArray& url) {
        // Cleared before the load so that a wait for `posicion > 0` cannot be met by the previous
        // song's last value.
        posicion = 0;
        terminado = false;
        const char* args[] = {"loadfile", url.constData(), nullptr};
        mpv_command(_h, args);
    }
    void drenar() {
        // One wake-up can stand for several events, so the queue is emptied each time; a timeout
        // of 0 makes the call return MPV_EVENT_NONE at once instead of blocking the Qt loop.
        for (;;) {
            mpv_event* e = mpv_wait_event(_h, 0);
            if (e->event_id == MPV_EVENT_NONE) return;
            if (e->event_id == MPV_EVENT_END_FILE) {
                terminado = true;
                if (alTerminar) alTerminar();
            }
            if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
                auto* p = static_cast<mpv_event_property*>(e->data);
                // Between files time-pos has no value and arrives as MPV_FORMAT_NONE without data,
                // so the format is checked before the pointer is read.
                if (p->format == MPV_FORMAT_DOUBLE) {
                    posicion = *static_cast<double*>(p->data);
                    if (alMoverse) alMoverse(posicion);
                }
                if (p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) && alVaciarse) alVaciarse();
            }
        }
    }
    double posicion = 0;
    bool terminado = false;
    std::function<void()> alTerminar, alVaciarse;  // END_FILE; idle with the output drained
    std::function<void(double)> alMoverse;

private:
    mpv_handle* _h;
};

// The engine over the real player; `local` is the file every song plays from, if any.
struct Motor {
    explicit Motor(QString local = {}) {
        auto& r = plataforma::Registro::i();
        // The registry is shared by the whole process and is emptied at both ends of a Motor's
        // life, so two of them must not live at once. The store and the player go in before the
        // handler that runs over them is made.
        r.vaciar();
        pruebas::registrarAlmacenMemoria();
        r.registrar<plataforma::ServicioReproductor>(std::make_unique<linux_::ServicioReproductorMpv>(kNulo));
        // Whatever the id, the answer is the same file; with an empty `local` it is nullopt and
        // the song's own address is what remains to play.
        h = std::make_unique<MusicHandler>(ArchivosLocales{[local](qint64) -> std::optional<QString> {
                                                               if (local.isEmpty()) return std::nullopt;
                                                               return local;
                                                           },
                                                           {}});
        pruebas::esperar(h->iniciar());
        pruebas::esperar(h->cambiarAutoplay(false));
    }
    ~Motor() {
        h.reset();
        plataforma::Registro::i().vaciar();
    }
    std::unique_ptr<MusicHandler> h;
};

Song cancion(qint64 id, const QString& url) {
    Song s;
    s.id = id;
    s.title = QStringLiteral("Prueba %1").arg(id);
    s.url = url;
    return s;
}

bool hacerMp3(const QString& ruta, int segundos) {
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) return false;
    QProcess p;
    p.start(
        QStringLiteral("mpv"),
        {QStringLiteral("--no-config"), QStringLiteral("--really-quiet"), QStringLiteral("--o=") + ruta,
         QStringLiteral("--of=mp3"), QStringLiteral("--oac=libmp3lame"), QStringLiteral("--oacopts=b=192k"),
         QStringLiteral("av://lavfi:aevalsrc=0.3*sin(440*2*PI*t)|0.3*sin(660*2*PI*t):s=44100:d=%1")
             .arg(segundos)});
    return p.waitForFinished(120000) && p.exitCode() == 0 && QFile(ruta).size() > 0;
}

// Whether the sound server plays a stream now.
bool haySonido(const bench::Entorno& entorno) {
    QProcess p;
    p.start(QStringLiteral("pactl"), {QStringLiteral("-s"), entorno.servidorSonido(), QStringLiteral("list"),
                                      QStringLiteral("short"), QStringLiteral("sink-inputs")});
    p.waitForFinished(10000);
    // `pactl` prints a line per stream, so any text means sound. It asks about the server as a
    // whole, which is why `programaReal` runs one player at a time.
    return !p.readAllStandardOutput().trimmed().isEmpty();
}

bool esperarSonido(const bench::Entorno& entorno, bool conSonido, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (haySonido(entorno) != conSonido) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(200);
    }
    return true;
}

// CPU seconds a process uses per minute, over `segundos` of wall time.
double cpuPorMinutoDe(qint64 pid, int segundos) {
    const double c0 = bench::cpuSegundos(pid);
    const long long t0 = bench::ahoraNs();
    QThread::msleep(segundos * 1000);
    const double pared = double(bench::ahoraNs() - t0) / 1e9;
    // CPU is taken as a difference, so the cost of starting up before the window is left out, and
    // the division uses the wall time measured and not the nominal one: 0.5 s of CPU over 20 s
    // gives 1.5 s per minute.
    return (bench::cpuSegundos(pid) - c0) * 60.0 / pared;
}

int programaReal() {
    constexpr int kVentana = 20;  // seconds per measured window, scaled to a minute
    constexpr int kRondas = 3;
    bench::Entorno entorno;
    if (!entorno.arrancar({.sonido = true})) {
        std::fprintf(stderr, "No se pudo preparar el escritorio: %s\n", qPrintable(entorno.error()));
        return 1;
    }
    // A queue of the service's songs, as the program saved it the last time;
    // with "reanudar" on it plays as soon as it has started.
    QJsonArray canciones;
    for (int id = 1; id <= 8; ++id) {
        QJsonObject o = entorno.servicio().pedir("GET", QStringLiteral("/api/v1/songs/%1").arg(id));
        if (o.value(QLatin1String("song")).isObject()) o = o.value(QLatin1String("song")).toObject();
        if (o.value(QLatin1String("url")).isString()) canciones.append(o);
    }
    if (canciones.isEmpty()) {
        std::fprintf(stderr, "El servicio no dio canciones\n");
        return 1;
    }
    const QString direccion = canciones.first().toObject().value(QLatin1String("url")).toString();
    const QString cola =
        QString::fromUtf8(QJsonDocument(QJsonObject{{"index", 0}, {"pos", 0}, {"songs", canciones}})
                              .toJson(QJsonDocument::Compact));

    std::vector<double> mostrada, minimizada, mpv;
    {
        // Order matters: `entornoNuevo` makes the store, `ajustes` writes the queue into it, and
        // only then is the program started to read it.
        const QProcessEnvironment env = entorno.entornoNuevo();
        entorno.ajustes(
            {{QStringLiteral("reanudar"), QStringLiteral("true")}, {QStringLiteral("cola"), cola}});
        // Lives in this block so that its destructor stops the program before mpv is started on
        // the same sound server.
        bench::Proceso p;
        if (!p.arrancar(bench::Entorno::programa(), {}, env) || !p.esperarMarca("inicio_mostrado", 90000) ||
            !esperarSonido(entorno, true)) {
            std::fprintf(stderr, "El programa no llegó a sonar:\n%s\n", p.salida().c_str());
            return 1;
        }
        QThread::msleep(2000);
        if (qEnvironmentVariableIsSet("LUNAVOX_BENCH_QUIETO")) {
            // Left playing for a look from outside (perf, gdb, smaps).
            std::printf("programa sonando: pid %lld, DISPLAY %s\n", p.pid(), qPrintable(entorno.pantalla()));
            std::fflush(stdout);
            QThread::sleep(qEnvironmentVariableIntValue("LUNAVOX_BENCH_QUIETO"));
        }
        const QString ventana = entorno.ventanaDe(p.pid());
        // Shown and minimised windows alternate so that a slow change in the machine's load falls
        // on both. A round takes 20 + 1 + 20 + 1 = 42 s, and the second of rest keeps the window
        // change itself out of the figures.
        for (int k = 0; k < kRondas; ++k) {
            mostrada.push_back(cpuPorMinutoDe(p.pid(), kVentana));
            entorno.minimizar(ventana);
            QThread::msleep(1000);
            minimizada.push_back(cpuPorMinutoDe(p.pid(), kVentana));
            entorno.restaurar(ventana);
            QThread::msleep(1000);
        }
        if (!haySonido(entorno)) std::printf("  (aviso: el programa dejó de sonar durante la medida)\n");
    }
    // The server may still list the stopped program's stream for a moment, and the check below
    // would take it for mpv's.
    esperarSonido(entorno, false, 10000);
    {
        QProcessEnvironment env = entorno.entornoNuevo();
        bench::Proceso m;
        if (!m.arrancar(QStringLiteral("mpv"),
                        {QStringLiteral("--no-video"), QStringLiteral("--ao=pulse"), direccion}, env) ||
            !esperarSonido(entorno, true)) {
            std::fprintf(stderr, "mpv no llegó a sonar:\n%s\n", m.salida().c_str());
            return 1;
        }
        QThread::msleep(2000);
        for (int k = 0; k < kRondas; ++k)
            mpv.push_back(cpuPorMinutoDe(m.pid(), kVentana));
    }
    const double a = bench::mediana(mostrada), b = bench::mediana(minimizada), c = bench::mediana(mpv);
    std::printf(
        "\nEl programa sonando por PulseAudio, con los controles multimedia (CPU s por minuto; mediana "
        "de %d ventanas de %d s):\n",
        kRondas, kVentana);
    std::printf("  mpv --no-video --ao=pulse, la misma dirección   %5.2f s\n", c);
    std::printf(
        "  Lunavox_Music, ventana minimizada               %5.2f s   (%.2f × mpv; objetivo ≤ 1,0 ×)\n", b,
        b / c);
    std::printf(
        "  Lunavox_Music, ventana a la vista               %5.2f s   (%.2f × minimizada; objetivo ≤ 1,15 "
        "×)\n",
        a, a / b);
    entorno.parar();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Goes before QCoreApplication because the kernel refuses a new user namespace to a process
    // with more than one thread. The first pass does not come back when all goes well; the code
    // below runs in the re-run.
    if (!bench::aislar(argc, argv)) return 1;
    QCoreApplication app(argc, argv);
    // libmpv needs the "C" numeric locale to create a handle, and QCoreApplication sets the locale
    // from the environment, so this goes after it and before the first handle.
    std::setlocale(LC_NUMERIC, "C");
    if (app.arguments().contains(QStringLiteral("--solo-programa"))) return programaReal();
    QTemporaryDir dir;
    const QString larga = dir.filePath(QStringLiteral("larga.mp3"));
    const QString corta = dir.filePath(QStringLiteral("corta.mp3"));
    QString tipo = QStringLiteral("audio/mpeg");
    // If either song fails, both are written again as WAV, because one `tipo` serves the two. The
    // files keep their .mp3 names; the type sent over HTTP is what changes.
    if (!hacerMp3(larga, 60) || !hacerMp3(corta, 2)) {
        std::printf("sin el programa mpv: tonos WAV en vez de MP3\n");
        tipo = QStringLiteral("audio/wav");
        for (auto [ruta, s] : {std::pair{larga, 60}, std::pair{corta, 2}}) {
            QFile f(ruta);
            f.open(QIODevice::WriteOnly);
            f.write(pruebas::wavSeno(std::chrono::seconds(s), 440, 44100));
        }
    }
    QFile fl(larga), fc(corta);
    fl.open(QIODevice::ReadOnly);
    fc.open(QIODevice::ReadOnly);
    const QByteArray datosLarga = fl.readAll(), datosCorta = fc.readAll();

    pruebas::ServidorPrueba servidor;
    if (!servidor.escuchar()) return 1;
    // The songs are captured by reference; being declared before the server, they outlive it. The
    // answers are built in this process, so that work is part of the CPU figure of the HTTP
    // rounds.
    servidor.alRecibir([&](const pruebas::PeticionRecibida& p) {
        return pruebas::respuestaAudio(p, p.ruta().startsWith("/larga") ? datosLarga : datosCorta,
                                       tipo.toUtf8());
    });
    const QString urlLarga = servidor.origen() + QStringLiteral("/larga.mp3");
    const QString urlCorta = servidor.origen() + QStringLiteral("/corta.mp3");

    std::printf("Reproducción (mediana de las vueltas; null audio output en tiempo real)\n\n");

    // 1. Time to sound.
    constexpr int kVueltas = 9;
    for (const auto& [nombre, fuente] :
         {std::pair{"archivo local", larga}, std::pair{"HTTP en loopback", urlLarga}}) {
        QList<double> nuestro, desnudo;
        // Nine rounds make the median a real measurement, the fifth in order. Handle and engine
        // take turns, each new every time, and the clock starts once it is built, so creation is
        // not counted.
        for (int k = 0; k < kVueltas; ++k) {
            {
                MpvDesnudo m;
                QElapsedTimer t;
                t.start();
                m.cargar(fuente.toUtf8());
                esperarHasta([&] { return m.posicion > 0; });
                desnudo.append(double(t.nsecsElapsed()) / 1e6);
            }
            {
                const bool local = fuente == larga;
                Motor motor(local ? larga : QString());
                // For the local case the song carries an address that is not the test server's, so
                // a position past zero has to come from the file.
                const Song s = cancion(1, local ? QStringLiteral("http://127.0.0.1:9/x") : fuente);
                bool sono = false;
                QObject::connect(motor.h.get(), &MusicHandler::posicionCambiada, motor.h.get(),
                                 [&](Ms p) { sono = sono || p > Ms(0); });
                QElapsedTimer t;
                t.start();
                motor.h->reproducirLista({s}, QString(), OpcionesLista{});
                esperarHasta([&] { return sono; });
                nuestro.append(double(t.nsecsElapsed()) / 1e6);
            }
        }
        const double a = mediana(nuestro), b = mediana(desnudo);
        std::printf(
            "  primera posición > 0, %-17s motor %7.1f ms   mpv solo %7.1f ms   razón %.2f (meta ≤ 1,25)\n",
            nombre, a, b, a / b);
    }

    // 2. Gap between songs, fades off.
    for (const auto& [nombre, local] :
         {std::pair{"archivo local", true}, std::pair{"HTTP en loopback", false}}) {
        Motor motor(local ? corta : QString());
        QList<Song> lista;
        // Six songs under different ids share one two-second file, which leaves five joins to
        // time.
        for (int k = 1; k <= 6; ++k)
            lista.append(cancion(k, urlCorta));
        QList<double> huecos;
        QElapsedTimer reloj;
        reloj.start();
        // -1 means that no end is waiting for its next song; a gap sets it back so that later
        // positions of the same song are not counted.
        double fin = -1;
        QObject::connect(motor.h.get(), &MusicHandler::estadoCambiado, motor.h.get(),
                         [&](const plataforma::EstadoReproductor& e) {
                             if (e.proceso == plataforma::EstadoProceso::Completado)
                                 fin = double(reloj.nsecsElapsed()) / 1e6;
                         });
        QObject::connect(motor.h.get(), &MusicHandler::posicionCambiada, motor.h.get(), [&](Ms p) {
            // The Listo check keeps out a late position of the song that has just completed, which
            // would close the gap too early.
            if (fin >= 0 && p > Ms(0) && motor.h->estado().proceso == plataforma::EstadoProceso::Listo) {
                huecos.append(double(reloj.nsecsElapsed()) / 1e6 - fin);
                fin = -1;
            }
        });
        motor.h->reproducirLista(lista, QString(), OpcionesLista{});
        // The index counts from 0, so 5 is the last of the six; the wait ends when that one is no
        // longer sounding.
        esperarHasta([&] { return motor.h->indice().valor() == 5 && !motor.h->sonando(); }, 60000);
        std::printf(
            "  hueco entre canciones, %-17s %6.1f ms (mediana de %lld; peor %.1f ms; meta < 150 ms)\n",
            nombre, mediana(huecos), qlonglong(huecos.size()),
            huecos.isEmpty() ? 0.0 : *std::max_element(huecos.begin(), huecos.end()));
    }

    // The same with a bare handle that loads the next file as soon as mpv says
    // the last one ended (its sound still draining), timed from the drain.
    for (const auto& [nombre, fuente] :
         {std::pair{"archivo local", corta}, std::pair{"HTTP en loopback", urlCorta}}) {
        MpvDesnudo m;
        QElapsedTimer reloj;
        reloj.start();
        QList<double> huecos;
        double vaciado = -1;
        int vueltas = 0;
        m.alTerminar = [&] {
            // Ends 1 to 5 load the file again and the sixth does not: with the load below, six
            // plays in all.
            if (++vueltas < 6) m.cargar(fuente.toUtf8());
        };
        m.alVaciarse = [&] { vaciado = double(reloj.nsecsElapsed()) / 1e6; };
        m.alMoverse = [&](double p) {
            // A gap runs from the time noted in `vaciado` to the first position past zero after
            // it; clearing it leaves one figure per drain.
            if (vaciado >= 0 && p > 0) {
                huecos.append(double(reloj.nsecsElapsed()) / 1e6 - vaciado);
                vaciado = -1;
            }
        };
        m.cargar(fuente.toUtf8());
        esperarHasta([&] { return vueltas >= 6; }, 60000);
        std::printf("  hueco entre canciones, mpv solo, %-8s %6.1f ms (mediana de %lld)\n",
                    nombre == QLatin1String("archivo local") ? "archivo" : "HTTP", mediana(huecos),
                    qlonglong(huecos.size()));
    }

    // 3. CPU per minute of playback: rounds taken in turns, the median reported.
    constexpr int kSegundos = 15;
    constexpr int kRondas = 3;
    // Waits for sound first, so loading is not counted. Unlike `cpuPorMinutoDe`, it spends the
    // window running the event loop, because here the players deliver their events on this thread.
    // 0.3 s of CPU over 15 s gives 1.2 s per minute.
    auto cpuPorMinuto = [&](const std::function<bool()>& sonando) {
        esperarHasta(sonando);
        const double c0 = cpuSegundos();
        QElapsedTimer t;
        t.start();
        esperarHasta([&] { return t.elapsed() >= kSegundos * 1000; }, kSegundos * 1000 + 1000);
        return (cpuSegundos() - c0) * 60.0 / (double(t.elapsed()) / 1000.0);
    };
    QList<double> cpuDesnudo, cpuLocal, cpuHttp;
    for (int k = 0; k < kRondas; ++k) {
        {
            MpvDesnudo m;
            m.cargar(larga.toUtf8());
            cpuDesnudo.append(cpuPorMinuto([&] { return m.posicion > 0; }));
        }
        for (const bool local : {true, false}) {
            Motor motor(local ? larga : QString());
            // The song has the HTTP address in both cases; what changes is whether the Motor was
            // given a local file. At 60 s it outlasts the 15 s window.
            motor.h->reproducirLista({cancion(1, urlLarga)}, QString(), OpcionesLista{});
            (local ? cpuLocal : cpuHttp).append(cpuPorMinuto([&] { return motor.h->posicion() > Ms(0); }));
        }
    }
    std::printf("  CPU por minuto de música, mpv solo, archivo local   %5.2f s\n", mediana(cpuDesnudo));
    std::printf("  CPU por minuto de música, motor, archivo local      %5.2f s (meta < 1,5 s)\n",
                mediana(cpuLocal));
    std::printf("  CPU por minuto de música, motor, HTTP en loopback   %5.2f s (meta < 1,5 s)\n",
                mediana(cpuHttp));
    // This decides the exit code: figures above that miss their target are printed but do not make
    // the run fail.
    return programaReal();
}
