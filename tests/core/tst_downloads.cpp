/*
 * Exercises Downloads end to end against HTTP servers on the local machine and checks three views
 * of the result: what the object reports, the files in the folder and the JSON index on disk. init
 * gives each test row a fresh folder and default answers; a test then alters the answers, the disk
 * limit or the folder before it waits for a download. The shared server looks up its answer when a
 * request arrives, so changes made inside a test take effect at once. One test also starts this
 * same program as a child process, and main picks that role from an environment variable.
 */
#include <sys/resource.h>
#include <csignal>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "api.h"
#include "downloads.h"
#include "esperar.h"
#include "plataforma/registro.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "sitio.h"

using namespace lunavox;
using pruebas::RespuestaPrueba;

namespace {

// Since 7919 % 23 is 7, the offsets run 0, 7, 14, 21, 5 and so on, giving "ahovf" for seed 'a'.
// The pattern repeats every 23 bytes, and 8192 is not a multiple of 23, so a lost or doubled
// 8192-byte block shifts the rest and a comparison fails. Different seeds keep songs and covers
// apart.
QByteArray audioDePrueba(qsizetype n, char semilla = 'a') {
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(semilla + (i * 7919) % 23);
    return b;
}

// A file that is missing or cannot be opened reads as empty, the same as a file with no bytes.
// Tests that care about the difference check existence separately.
QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY marks the test as failed but returns from this helper alone; the calling test
// carries on.
void escribir(const QString& ruta, const QByteArray& datos) {
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(datos);
}

// An answer written by hand, piece by piece, on a timer: for what the shared
// test server does not do (a body without Content-Length, ended by closing;
// a body paced over time). Each connection gets the same script.
class ServidorCrudo {
public:
    struct Paso {
        QByteArray datos;
        int esperaMs = 0;  // before writing datos
    };
    // Must be filled before the request arrives. Running past its last step closes the connection,
    // so the script also decides where a body without a length ends.
    QList<Paso> guion;
    int peticiones = 0;

    // Port 0 lets the system pick a free port, so parallel runs do not collide. url() reads the
    // chosen port back and therefore makes sense only after this has succeeded.
    bool escuchar() { return _oyente.listen(QHostAddress::LocalHost, 0); }
    QString url(const QString& ruta) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_oyente.serverPort()).arg(ruta);
    }

    ServidorCrudo() {
        // One signal may stand for several waiting connections, hence the loop until none is
        // pending.
        QObject::connect(&_oyente, &QTcpServer::newConnection, &_oyente, [this] {
            while (QTcpSocket* s = _oyente.nextPendingConnection()) {
                // A request header may arrive over several readyRead signals, so each socket
                // gathers its bytes in a buffer of its own, kept alive by the lambda that holds
                // it.
                auto entrada = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, entrada] {
                    *entrada += s->readAll();
                    // Nothing is answered until the blank line that ends the header has come in.
                    // Answering each fragment would play the script several times on one socket.
                    if (!entrada->contains("\r\n\r\n") || entrada->isEmpty()) return;
                    entrada->clear();
                    ++peticiones;
                    seguir(s, 0);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    // Plays step i and then schedules step i + 1 from inside the timer, so the waits add up:
    // twelve steps of 60 ms take about 720 ms. No step blocks, which matters because the client
    // under test shares this event loop.
    void seguir(QTcpSocket* s, qsizetype i) {
        if (i >= guion.size()) {
            s->disconnectFromHost();
            return;
        }
        // A copy, because the timer runs after this function has returned.
        const Paso p = guion[i];
        // The socket is the timer's context object, so a client that hangs up and has its socket
        // deleted also cancels the pending step.
        QTimer::singleShot(p.esperaMs, s, [this, s, p, i] {
            s->write(p.datos);
            // Hands the piece to the system now, so the client sees the pacing of the script
            // rather than one merged block.
            s->flush();
            seguir(s, i + 1);
        });
    }

    QTcpServer _oyente;
};

// Leaving out cover makes a song without a picture. The title depends on the id, so a mix-up
// between songs shows in comparisons.
Song cancion(qint64 id, const QString& url, std::optional<QString> cover = std::nullopt) {
    Song s;
    s.id = id;
    s.title = QStringLiteral("Canción %1").arg(id);
    s.artist = QStringLiteral("Artista");
    s.url = url;
    s.cover = std::move(cover);
    s.duration = 90;
    return s;
}

// Keeps the order of the list, since many tests check that canciones() puts the newest first.
QList<qint64> ids(const QList<Song>& songs) {
    QList<qint64> r;
    for (const Song& s : songs)
        r.append(s.id);
    return r;
}

// Runs a download to its end and gives back the failure text, empty on success.
QString fallo(QCoro::Task<> tarea, int* codigo = nullptr) {
    // Only ErrorDescarga counts as a failed download here; another kind of exception goes on to
    // the caller.
    try {
        pruebas::esperar(std::move(tarea));
    } catch (const ErrorDescarga& e) {
        // Written on failure alone, so a caller that starts with -1 can tell "did not fail" from
        // "failed with code 0".
        if (codigo) *codigo = e.codigo();
        // An error without text must not look like success, which is the empty string.
        return e.mensaje().isEmpty() ? QStringLiteral("(vacío)") : e.mensaje();
    }
    return {};
}

// The file-size limit of the process, lowered for one test case.
class LimiteDeArchivo {
public:
    explicit LimiteDeArchivo(rlim_t bytes) {
        // Saved before anything changes, so the destructor can put the process back as it was. The
        // limit covers every file the process writes, so the object should live just around the
        // download.
        getrlimit(RLIMIT_FSIZE, &_antes);
        // Past the limit a write fails with EFBIG instead of killing the process.
        _senal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit nuevo = _antes;
        // Lowers the soft limit and leaves the hard one alone; an unprivileged process could not
        // raise the hard limit again.
        nuevo.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &nuevo);
    }
    ~LimiteDeArchivo() {
        // The limit goes back before the signal handler does. In the other order there would be a
        // moment when a write past the low limit could kill the process.
        setrlimit(RLIMIT_FSIZE, &_antes);
        std::signal(SIGXFSZ, _senal);
    }

private:
    rlimit _antes{};
    void (*_senal)(int) = nullptr;
};

}  // namespace

// Qt Test runs initTestCase once and init before each test row. A slot whose name ends in _data
// fills the table of rows for the slot of the same name without that ending.
class TstDownloads : public QObject {
    Q_OBJECT

    std::unique_ptr<pruebas::ServidorPrueba> _servidor;
    // Answers by request path. Inserting an existing path replaces the default from init, which is
    // how tests make a song or cover fail.
    QMap<QByteArray, RespuestaPrueba> _rutas;
    // Borrowed: the registry owns the object, and init points this at a new one for each row.
    pruebas::DirectorioTemporal* _app = nullptr;
    QByteArray _audio = audioDePrueba(300000);
    QByteArray _imagen = audioDePrueba(5000, 'A');

    QString url(const QByteArray& ruta) const { return _servidor->origen() + QString::fromLatin1(ruta); }
    QString dir() const { return _app->ruta() + QStringLiteral("/descargas"); }
    QString archivo(const QString& nombre) const { return dir() + u'/' + nombre; }
    // Counts requests for one exact path, so that the audio and the cover of a song can be checked
    // apart.
    QList<pruebas::PeticionRecibida> pedidas(const QByteArray& ruta) const {
        QList<pruebas::PeticionRecibida> r;
        for (const auto& p : _servidor->peticiones())
            if (p.ruta() == ruta) r.append(p);
        return r;
    }
    // Reads the file rather than asking Downloads, so it proves what was saved. The file lists the
    // oldest song first, the reverse of canciones(). A missing or broken file gives an empty list.
    QList<qint64> idsDelIndice() const {
        QList<qint64> r;
        for (const QJsonValue& v : QJsonDocument::fromJson(leer(archivo("descargas.json"))).array())
            r.append(v.toObject().value("id").toInteger());
        return r;
    }

    // A failed or deleted song must be gone from memory, from the folder (audio, partial audio and
    // cover) and from the saved index. Checking one of these would miss a file left behind or an
    // entry that comes back at the next start.
    void verificarSinRastro(const Downloads& d, qint64 id) {
        QVERIFY(!d.descargada(id));
        QVERIFY(!d.bajando(id));
        QVERIFY(!d.rutaAudio(id));
        QVERIFY(!QFile::exists(archivo(QStringLiteral("%1.mp3").arg(id))));
        QVERIFY(!QFile::exists(archivo(QStringLiteral("%1.mp3.part").arg(id))));
        QVERIFY(!QFile::exists(archivo(QStringLiteral("%1.img").arg(id))));
        QVERIFY(!idsDelIndice().contains(id));
    }

private slots:
    void initTestCase() {
        _servidor = std::make_unique<pruebas::ServidorPrueba>();
        QVERIFY2(_servidor->escuchar(), qPrintable(_servidor->error()));
        // Looks in _rutas at request time, not at setup. A path with no entry gets a 404, which
        // borrarTodo uses for its missing song.
        _servidor->alRecibir([this](const pruebas::PeticionRecibida& p) {
            if (_rutas.contains(p.ruta())) return _rutas.value(p.ruta());
            return RespuestaPrueba::texto("no", 404, "text/plain");
        });
    }

    void init() {
        // The registry and the Api token are shared by the whole process, so both are reset here;
        // otherwise one test would see the folder or token of another.
        plataforma::Registro::i().vaciar();
        auto app = std::make_unique<pruebas::DirectorioTemporal>();
        // Taken before the move below, which leaves app null.
        _app = app.get();
        plataforma::Registro::i().registrar<plataforma::DirectorioApp>(std::move(app));
        _rutas.clear();
        _rutas.insert("/audio/1.mp3", RespuestaPrueba::texto(_audio, 200, "audio/mpeg"));
        _rutas.insert("/audio/2.mp3", RespuestaPrueba::texto(audioDePrueba(1000, 'k'), 200, "audio/mpeg"));
        _rutas.insert("/img/1.jpg", RespuestaPrueba::texto(_imagen, 200, "image/jpeg"));
        _servidor->limpiar();
        Api::i().token.reset();
    }

    void descargaCompleta() {
        Api::i().token = QStringLiteral("secreto");  // must never reach audio or picture hosts
        Downloads d;
        pruebas::esperar(d.cargar());
        QVERIFY(QFileInfo(dir()).isDir());
        const Song s = cancion(1, url("/audio/1.mp3"), url("/img/1.jpg"));
        // Created after cargar, which emits a cambio of its own that would otherwise be counted.
        QSignalSpy cambios(&d, &Downloads::cambio);
        pruebas::esperar(d.descargar(s));
        Api::i().token.reset();

        QVERIFY(d.descargada(1));
        QVERIFY(!d.bajando(1));
        QVERIFY(d.progreso().isEmpty());
        QCOMPARE(d.rutaAudio(1), std::optional<QString>(archivo("1.mp3")));
        QCOMPARE(d.rutaPortada(1), std::optional<QString>(archivo("1.img")));
        QCOMPARE(leer(archivo("1.mp3")), _audio);
        QCOMPARE(leer(archivo("1.img")), _imagen);
        QVERIFY(!QFile::exists(archivo("1.mp3.part")));
        // Compares the saved bytes exactly, so the file holds this one song in the standard text
        // form and nothing else.
        QCOMPARE(leer(archivo("descargas.json")), songsToJsonTexto({s}));
        QCOMPARE(ids(d.canciones()), QList<qint64>{1});
        QVERIFY(cambios.size() >= 2);  // started, finished

        const auto audio = pedidas("/audio/1.mp3");
        const auto img = pedidas("/img/1.jpg");
        QCOMPARE(audio.size(), 1);
        QCOMPARE(img.size(), 1);
        QVERIFY(!audio[0].tiene("Authorization"));
        QVERIFY(!audio[0].tiene("Referer"));
        QVERIFY(!img[0].tiene("Authorization"));
        // The cover request carries the site's referer while the audio request carries none, so
        // the two kinds of request must keep separate headers.
        QCOMPARE(img[0].cabecera("Referer"), sitio::referer().toUtf8());

        // A restart finds the same downloads, newest first.
        pruebas::esperar(d.descargar(cancion(2, url("/audio/2.mp3"))));
        Downloads otra;
        // A new object knows nothing until cargar has read the index.
        QVERIFY(!otra.descargada(1));
        pruebas::esperar(otra.cargar());
        QCOMPARE(ids(otra.canciones()), (QList<qint64>{2, 1}));
        QCOMPARE(otra.canciones().at(1).title, s.title);
        QVERIFY(!otra.rutaPortada(2));
    }

    void descargaFallidaNoDejaRastro_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensaje");  // empty: any message
        // The HTTP status when the server answered with an error, and 0 for failures of the
        // connection or the disk.
        QTest::addColumn<int>("codigo");
        QTest::newRow("audio 404") << "404"
                                   << "HTTP 404" << 404;
        QTest::newRow("audio 500") << "500"
                                   << "HTTP 500" << 500;
        QTest::newRow("corte a mitad") << "corte"
                                       << "" << 0;
        QTest::newRow("sin respuesta") << "mudo"
                                       << "" << 0;
        QTest::newRow("disco lleno") << "disco"
                                     << "No se pudo guardar la canción en el disco." << 0;
        QTest::newRow("índice imposible") << "indice"
                                          << "No se pudo guardar el índice de descargas." << 0;
    }
    // Song 2 is downloaded first as a bystander: the failure of song 9 must leave its files, its
    // entry and the index bytes untouched.
    void descargaFallidaNoDejaRastro() {
        QFETCH(QString, caso);
        QFETCH(QString, mensaje);
        QFETCH(int, codigo);

        Downloads d;
        pruebas::esperar(d.cargar());
        pruebas::esperar(d.descargar(cancion(2, url("/audio/2.mp3"))));
        const QByteArray indiceAntes = leer(archivo("descargas.json"));

        // Starts from a whole 400000-byte answer, and each server case changes one thing. The disk
        // and index cases keep it as it is, so their failure comes from the local side.
        RespuestaPrueba r = RespuestaPrueba::texto(audioDePrueba(400000), 200, "audio/mpeg");
        if (caso == "404") r = RespuestaPrueba::texto("<h1>no</h1>", 404, "text/html");
        if (caso == "500") r = RespuestaPrueba::texto("", 500, "text/html");
        if (caso == "corte") r.corte = RespuestaPrueba::Corte::AMitadDeCuerpo;
        if (caso == "mudo") r.corte = RespuestaPrueba::Corte::SinRespuesta;
        _rutas.insert("/audio/9.mp3", r);
        if (caso == "indice") {
            // A folder in place of the index file makes saving the index fail after the audio has
            // arrived whole, which forces the download to undo finished work.
            QVERIFY(QFile::remove(archivo("descargas.json")));
            QVERIFY(QDir(dir()).mkdir("descargas.json"));
        }

        int obtenido = -1;
        QString texto;
        {
            std::optional<LimiteDeArchivo> limite;
            // The 400000-byte song crosses the limit of 100000 part way. The optional confines the
            // limit to this case, and the block lifts it before the checks run.
            if (caso == "disco") limite.emplace(100000);
            texto = fallo(d.descargar(cancion(9, url("/audio/9.mp3"), url("/img/1.jpg"))), &obtenido);
        }

        QVERIFY2(!texto.isEmpty(), "the download should have failed");
        if (!mensaje.isEmpty()) QCOMPARE(texto, mensaje);
        QCOMPARE(obtenido, codigo);
        verificarSinRastro(d, 9);
        QVERIFY(d.descargada(2));
        QCOMPARE(ids(d.canciones()), QList<qint64>{2});
        // In the index case the path is now a folder, so there are no old bytes to compare.
        if (caso != "indice") QCOMPARE(leer(archivo("descargas.json")), indiceAntes);
    }

    // A full disk cuts no file short: the index keeps its last complete
    // version, and a cover that does not fit is not kept at all.
    void discoLlenoNoDejaArchivosCortados_data() {
        QTest::addColumn<bool>("indice");
        QTest::newRow("índice") << true;
        QTest::newRow("portada") << false;
    }
    void discoLlenoNoDejaArchivosCortados() {
        QFETCH(bool, indice);
        Downloads d;
        pruebas::esperar(d.cargar());
        pruebas::esperar(d.descargar(cancion(2, url("/audio/2.mp3"))));
        const QByteArray indiceAntes = leer(archivo("descargas.json"));
        const QByteArray portada = audioDePrueba(200000, 'P');
        _rutas.insert("/img/grande.jpg", RespuestaPrueba::texto(portada, 200, "image/jpeg"));
        Song s = cancion(3, url("/audio/2.mp3"), url(indice ? "/img/1.jpg" : "/img/grande.jpg"));
        if (indice) s.title = QString(20000, u'x');  // the new index outgrows the limit
        QString texto;
        {
            // With 12000 bytes the audio (1000) and cover (5000) fit but the index with its
            // 20000-character title does not. With 100000 the audio and index fit but the
            // 200000-byte cover does not. Each row thus fails at one chosen write.
            LimiteDeArchivo limite(indice ? 12000 : 100000);
            texto = fallo(d.descargar(s));
        }
        if (indice) {
            QCOMPARE(texto, QStringLiteral("No se pudo guardar el índice de descargas."));
            QCOMPARE(leer(archivo("descargas.json")), indiceAntes);
            verificarSinRastro(d, 3);
        } else {
            // A lost cover is not an error: the song counts as downloaded and simply has no
            // picture path.
            QCOMPARE(texto, QString());
            QVERIFY(d.descargada(3));
            QVERIFY(!d.rutaPortada(3));
            QVERIFY(!QFile::exists(archivo("3.img")));
        }
        // Looks for index or cover names with a further suffix, hidden ones included, as a
        // half-written temporary file would have.
        QCOMPARE(QDir(dir()).entryList({"*.json.*", "*.img.*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    void portadaFallidaNoImpideLaDescarga_data() {
        QTest::addColumn<RespuestaPrueba>("portada");
        QTest::newRow("404") << RespuestaPrueba::texto("no", 404, "text/plain");
        RespuestaPrueba corte = RespuestaPrueba::texto(_imagen, 200, "image/jpeg");
        corte.corte = RespuestaPrueba::Corte::AMitadDeCuerpo;
        QTest::newRow("corte") << corte;
    }
    void portadaFallidaNoImpideLaDescarga() {
        QFETCH(RespuestaPrueba, portada);
        // Replaces the good cover that init set up; the audio stays good, so only the picture can
        // go wrong.
        _rutas.insert("/img/1.jpg", portada);
        Downloads d;
        pruebas::esperar(d.cargar());
        // A picture left from an older download of the same id is not this one's.
        escribir(archivo("1.img"), "viejo");
        pruebas::esperar(d.descargar(cancion(1, url("/audio/1.mp3"), url("/img/1.jpg"))));
        QVERIFY(d.descargada(1));
        QVERIFY(d.rutaAudio(1));
        QVERIFY(!d.rutaPortada(1));
        QVERIFY(!QFile::exists(archivo("1.img")));
        QCOMPARE(idsDelIndice(), QList<qint64>{1});
    }

    void dosLlamadasRapidasUnaDescarga() {
        RespuestaPrueba lenta = RespuestaPrueba::texto(_audio, 200, "audio/mpeg");
        // Keeps the first download open long enough for the second call to meet it.
        lenta.retrasoMs = 200;
        _rutas.insert("/audio/1.mp3", lenta);
        Downloads d;
        pruebas::esperar(d.cargar());
        const Song s = cancion(1, url("/audio/1.mp3"));
        auto primera = d.descargar(s);
        // Holds right after the call, before the event loop turns: descargar marks the song as in
        // progress before it first waits. That is what stops a quick second call from starting
        // another request.
        QVERIFY(d.bajando(1));
        // The default of -1 tells "no entry" apart from a real progress of zero.
        QCOMPARE(d.progreso().value(1, -1.0), 0.0);
        pruebas::esperar(d.descargar(s));  // returns at once
        QVERIFY(d.bajando(1));
        pruebas::esperar(std::move(primera));
        QCOMPARE(pedidas("/audio/1.mp3").size(), 1);
        QVERIFY(d.descargada(1));
        // Already downloaded: nothing is requested again.
        pruebas::esperar(d.descargar(s));
        QCOMPARE(pedidas("/audio/1.mp3").size(), 1);
    }

    void sigueRedirecciones() {
        RespuestaPrueba r = RespuestaPrueba::texto("movida", 302, "text/plain");
        // The request goes to a path without .mp3, yet the file is still named after the song id,
        // and it holds the body of the final address.
        r.cabeceras.append({"Location", url("/audio/1.mp3").toUtf8()});
        _rutas.insert("/cdn/1", r);
        Downloads d;
        pruebas::esperar(d.cargar());
        pruebas::esperar(d.descargar(cancion(1, url("/cdn/1"))));
        QCOMPARE(leer(archivo("1.mp3")), _audio);
    }

    void sinDireccionNoHaceNada() {
        Downloads d;
        pruebas::esperar(d.cargar());
        QSignalSpy cambios(&d, &Downloads::cambio);
        // A null address ends quietly: no exception reaches esperar and no cambio is emitted, so
        // listeners are not told of a download that never began.
        pruebas::esperar(d.descargar(cancion(4, QString())));
        QVERIFY(!d.descargada(4));
        QVERIFY(cambios.isEmpty());
    }

    void progreso_data() {
        QTest::addColumn<bool>("conLargo");
        QTest::newRow("con Content-Length") << true;
        QTest::newRow("sin Content-Length") << false;
    }
    void progreso() {
        QFETCH(bool, conLargo);
        // Twelve pieces of 8192 bytes, 98304 in all, sent 60 ms apart: about 720 ms, long enough
        // for several progress reports.
        const QByteArray cuerpo = audioDePrueba(12 * 8192);
        ServidorCrudo crudo;
        QVERIFY(crudo.escuchar());
        QByteArray cabeza = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n";
        // Without this header the client learns the size only when the connection closes, so no
        // fraction can be worked out.
        if (conLargo) cabeza += "Content-Length: " + QByteArray::number(cuerpo.size()) + "\r\n";
        cabeza += "Connection: close\r\n\r\n";
        crudo.guion.append({cabeza, 0});
        for (qsizetype i = 0; i < cuerpo.size(); i += 8192)
            crudo.guion.append({cuerpo.mid(i, 8192), 60});

        Downloads d;
        pruebas::esperar(d.cargar());
        QList<double> vistos;
        connect(&d, &Downloads::cambio, this, [&] {
            // The signal that announces the end arrives when the song is no longer in progress, so
            // it is left out of the list.
            if (d.bajando(5)) vistos.append(d.progreso().value(5));
        });
        QElapsedTimer reloj;
        reloj.start();
        pruebas::esperar(d.descargar(cancion(5, crudo.url("/cancion.mp3"))));
        const qint64 duracion = reloj.elapsed();

        QVERIFY(d.descargada(5));
        QCOMPARE(leer(archivo("5.mp3")), cuerpo);
        QVERIFY(!vistos.isEmpty());
        QCOMPARE(vistos.first(), 0.0);
        // With an unknown size progress stays at zero instead of guessing.
        if (!conLargo) {
            for (double v : vistos)
                QCOMPARE(v, 0.0);
        } else {
            QVERIFY2(vistos.size() >= 2, "progress was never published");
            // Skips the opening 0.0. Later values must be above zero, at most one, and must not go
            // back; three pieces of twelve, for instance, make 0.25.
            for (qsizetype i = 1; i < vistos.size(); ++i) {
                QVERIFY(vistos[i] > 0.0 && vistos[i] <= 1.0);
                QVERIFY(vistos[i] >= vistos[i - 1]);
            }
            // Never more often than every 150 ms (plus the first report).
            QVERIFY2(vistos.size() - 1 <= duracion / Downloads::kIntervaloProgresoMs + 1,
                     qPrintable(QStringLiteral("%1 reports in %2 ms").arg(vistos.size()).arg(duracion)));
        }
    }

    void borrar_data() {
        QTest::addColumn<bool>("conPortada");
        QTest::newRow("con portada") << true;
        QTest::newRow("sin portada") << false;
    }
    void borrar() {
        QFETCH(bool, conPortada);
        Downloads d;
        pruebas::esperar(d.cargar());
        pruebas::esperar(d.descargar(cancion(2, url("/audio/2.mp3"))));
        pruebas::esperar(d.descargar(
            cancion(1, url("/audio/1.mp3"), conPortada ? std::optional(url("/img/1.jpg")) : std::nullopt)));
        // Checks the starting point, so that the later absence of the cover means it was deleted
        // rather than never stored.
        QCOMPARE(QFile::exists(archivo("1.img")), conPortada);
        QSignalSpy cambios(&d, &Downloads::cambio);
        pruebas::esperar(d.borrar(1));
        // Removing audio, cover and entry counts as one change for listeners, not one for each
        // file.
        QCOMPARE(cambios.size(), 1);
        verificarSinRastro(d, 1);
        QCOMPARE(idsDelIndice(), QList<qint64>{2});
        QVERIFY(QFile::exists(archivo("2.mp3")));
    }

    void borrarTodo() {
        Downloads d;
        pruebas::esperar(d.cargar());
        pruebas::esperar(
            d.descargarVarias({cancion(1, url("/audio/1.mp3"), url("/img/1.jpg")),
                               cancion(3, url("/audio/no-existe.mp3")), cancion(2, url("/audio/2.mp3"))}));
        QCOMPARE(ids(d.canciones()), (QList<qint64>{2, 1}));  // the failure in the middle was skipped
        pruebas::esperar(d.borrarTodo());
        QVERIFY(d.canciones().isEmpty());
        // An unreadable file would also give an empty array; the folder listing below confirms
        // that the index file is still there.
        QCOMPARE(QJsonDocument::fromJson(leer(archivo("descargas.json"))).array(), QJsonArray());
        QCOMPARE(QDir(dir()).entryList(QDir::Files), QStringList{"descargas.json"});
    }

    void cargarIndice_data() {
        QTest::addColumn<QByteArray>("indice");  // "{a}" stands for audio files present
        QTest::addColumn<QList<qint64>>("audios");
        QTest::addColumn<QList<qint64>>("esperados");  // canciones(), newest first
        QTest::addColumn<QString>("titulo1");          // title of song 1 when listed

        auto s = [](qint64 id, const char* titulo) {
            return QJsonObject{{"id", id}, {"title", titulo}, {"url", "http://x/a.mp3"}};
        };
        auto arr = [](QJsonArray a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); };
        // Empty bytes mean that no index file is written at all. The audio file of song 1 is then
        // an orphan and must go.
        QTest::newRow("sin índice") << QByteArray() << QList<qint64>{1} << QList<qint64>{} << "";
        QTest::newRow("índice dañado")
            << QByteArray("[{\"id\":1,") << QList<qint64>{1} << QList<qint64>{} << "";
        QTest::newRow("no es una lista")
            << QByteArray("{\"id\":1}") << QList<qint64>{1} << QList<qint64>{} << "";
        // Song 2 is listed but has no file, so it drops out. Songs 1 and 3 remain, and the file
        // order 1, 3 turns into 3, 1.
        QTest::newRow("audio desaparecido") << arr({s(1, "uno"), s(2, "dos"), s(3, "tres")})
                                            << QList<qint64>{1, 3} << QList<qint64>{3, 1} << "uno";
        // The records 1, 2, 1 become two songs: the repeated id keeps its first place and takes
        // the data of its last record. Newest first this reads 2, 1, with "uno bis" as the title
        // of song 1.
        QTest::newRow("id repetido: primer sitio, último registro")
            << arr({s(1, "uno"), s(2, "dos"), s(1, "uno bis")}) << QList<qint64>{1, 2} << QList<qint64>{2, 1}
            << "uno bis";
        QTest::newRow("un registro ilegible cuesta solo ese")
            << arr({s(1, "uno"), QJsonObject{{"title", "sin id"}}, QJsonValue(7), s(2, "dos")})
            << QList<qint64>{1, 2} << QList<qint64>{2, 1} << "uno";
    }
    void cargarIndice() {
        QFETCH(QByteArray, indice);
        QFETCH(QList<qint64>, audios);
        QFETCH(QList<qint64>, esperados);
        QFETCH(QString, titulo1);
        QVERIFY(QDir().mkpath(dir()));
        if (!indice.isEmpty()) escribir(archivo("descargas.json"), indice);
        for (qint64 id : audios)
            escribir(archivo(QStringLiteral("%1.mp3").arg(id)), "audio");

        Downloads d;
        QSignalSpy cambios(&d, &Downloads::cambio);
        pruebas::esperar(d.cargar());
        // Loading emits exactly one cambio even when nothing was found, so a view can rely on it
        // to leave its loading state.
        QCOMPARE(cambios.size(), 1);
        QCOMPARE(ids(d.canciones()), esperados);
        for (const Song& s : d.canciones())
            if (s.id == 1) QCOMPARE(s.title, titulo1);
        // A song file the index does not list is a leftover: it goes.
        for (qint64 id : audios)
            QCOMPARE(QFile::exists(archivo(QStringLiteral("%1.mp3").arg(id))), esperados.contains(id));
        // Each surviving song file holds the 5 bytes of "audio". It is a lower bound because the
        // index file takes space too.
        QVERIFY(pruebas::esperar(d.espacioUsado()) >= 5 * esperados.size());
        // The next save writes the index clean.
        if (!esperados.isEmpty()) {
            // One more download forces a save, and the index is then written from the loaded
            // songs, without the records that could not be read.
            pruebas::esperar(d.descargar(cancion(50, url("/audio/2.mp3"))));
            for (const QJsonValue& v : QJsonDocument::fromJson(leer(archivo("descargas.json"))).array())
                QVERIFY(Song::fromJson(v.toObject()).id > 0);
        }
    }

    void espacioUsadoCuentaSoloArchivosDeLaCarpeta() {
        Downloads d;
        // Before cargar the folder does not exist yet, and that counts as zero rather than as an
        // error.
        QCOMPARE(pruebas::esperar(d.espacioUsado()), 0);
        pruebas::esperar(d.cargar());
        pruebas::esperar(d.descargar(cancion(1, url("/audio/1.mp3"), url("/img/1.jpg"))));
        escribir(archivo("7.mp3.part"), QByteArray(123, 'x'));
        QVERIFY(QDir(dir()).mkdir("otra"));
        escribir(archivo("otra/grande.bin"), QByteArray(99999, 'x'));
        // Gives 300000 + 5000 + 123 plus the index. The partial file counts because it takes space
        // in the folder; the 99999 bytes in the subfolder do not.
        const qint64 esperado =
            _audio.size() + _imagen.size() + 123 + QFileInfo(archivo("descargas.json")).size();
        QCOMPARE(pruebas::esperar(d.espacioUsado()), esperado);
    }

    void unAudioViejoSeReemplaza() {
        Downloads d;
        pruebas::esperar(d.cargar());
        // Placed after cargar, which would have cleared it as an orphan, so the download itself
        // has to overwrite an existing file.
        escribir(archivo("1.mp3"), "resto de una instalación anterior");
        pruebas::esperar(d.descargar(cancion(1, url("/audio/1.mp3"))));
        QCOMPARE(leer(archivo("1.mp3")), _audio);
    }

    void sobreviveAUnProcesoMatado() {
        // A child process downloads one song, then is killed while it streams a second one.
        ServidorCrudo goteo;
        QVERIFY(goteo.escuchar());
        // Promises 1000000 bytes, but the script sends 100 × 8192 = 819200 over about ten seconds.
        // The second song therefore cannot complete, however late the kill comes.
        goteo.guion.append({"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", 0});
        for (int i = 0; i < 100; ++i)
            goteo.guion.append({QByteArray(8192, 'z'), 100});

        QProcess hijo;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // The presence of this variable is what makes main run the child role, and its value makes
        // parent and child share one folder.
        entorno.insert("LUNAVOX_HIJO_DIR", _app->ruta());
        entorno.insert("LUNAVOX_HIJO_URL1", url("/audio/1.mp3"));
        entorno.insert("LUNAVOX_HIJO_URL2", goteo.url("/lenta.mp3"));
        hijo.setProcessEnvironment(entorno);
        hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        hijo.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(hijo.waitForStarted());
        QByteArray salida;
        // The output may come in pieces, so it is gathered. The waiting macro keeps the event loop
        // turning, which is needed because this process serves the child's downloads; a blocking
        // wait would starve them.
        QTRY_VERIFY_WITH_TIMEOUT((salida += hijo.readAllStandardOutput()).contains("bajando"), 20000);
        // A missing file has size 0, so this waits until bytes of the second song are really on
        // disk. A new QFileInfo each time avoids a remembered size.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(archivo("8.mp3.part")).size() > 0, 20000);
        hijo.kill();
        // The child must be gone before the folder is read, or it could still be writing to it.
        QVERIFY(hijo.waitForFinished());

        Downloads d;
        pruebas::esperar(d.cargar());
        QCOMPARE(ids(d.canciones()), QList<qint64>{1});
        QCOMPARE(leer(archivo("1.mp3")), _audio);
        QVERIFY(!QFile::exists(archivo("8.mp3")));
        QCOMPARE(idsDelIndice(), QList<qint64>{1});
        // The next start clears what the killed download left.
        QVERIFY(!QFile::exists(archivo("8.mp3.part")));
        QCOMPARE(pruebas::esperar(d.espacioUsado()),
                 _audio.size() + QFileInfo(archivo("descargas.json")).size());
    }

    void restosSeBorranAlCargar() {
        Downloads d;
        pruebas::esperar(d.cargar());
        pruebas::esperar(d.descargar(cancion(1, url("/audio/1.mp3"), url("/img/1.jpg"))));
        // One leftover of each kind: audio without an entry, a cover without a song, partial files
        // of an unlisted and of a listed song, and a foreign file. The first four must go and the
        // last must stay, so cleaning goes by name and index rather than emptying the folder.
        escribir(archivo("5.mp3"), "sin índice");
        escribir(archivo("5.img"), "portada sin canción");
        escribir(archivo("6.mp3.part"), "a medias");
        escribir(archivo("1.mp3.part"), "otra a medias");
        escribir(archivo("notas.txt"), "no es nuestro");
        Downloads otra;
        pruebas::esperar(otra.cargar());
        QCOMPARE(ids(otra.canciones()), QList<qint64>{1});
        QStringList quedan = QDir(dir()).entryList(QDir::Files);
        quedan.sort();
        QCOMPARE(quedan, (QStringList{"1.img", "1.mp3", "descargas.json", "notas.txt"}));
    }

    // The folder removed while the program runs: the songs stream again and
    // are no longer listed, and the next download makes the folder again.
    void carpetaBorradaMientrasCorre() {
        Downloads d;
        pruebas::esperar(d.cargar());
        pruebas::esperar(d.descargar(cancion(1, url("/audio/1.mp3"), url("/img/1.jpg"))));
        pruebas::esperar(d.descargar(cancion(2, url("/audio/2.mp3"))));
        QVERIFY(QDir(dir()).removeRecursively());
        QVERIFY(!d.rutaAudio(1));
        // rutaAudio notices the missing file at once, but the songs may leave the list a little
        // later, so this check waits.
        QTRY_VERIFY(!d.descargada(1) && !d.descargada(2));
        QVERIFY(d.canciones().isEmpty());
        pruebas::esperar(d.descargar(cancion(2, url("/audio/2.mp3"))));
        QVERIFY(d.rutaAudio(2));
        // Song 1 must not come back when the index is written again in the new folder.
        QCOMPARE(idsDelIndice(), QList<qint64>{2});
    }
};

namespace {

// The child of sobreviveAUnProcesoMatado: downloads the first song, then
// announces the second and waits to be killed during it.
int hijo() {
    // Answers with the parent's folder instead of making a temporary one, so the parent can
    // inspect what the child leaves.
    struct Fijo : plataforma::DirectorioApp {
        QString r;
        QString ruta() const override { return r; }
    };
    auto fijo = std::make_unique<Fijo>();
    fijo->r = qEnvironmentVariable("LUNAVOX_HIJO_DIR");
    plataforma::Registro::i().registrar<plataforma::DirectorioApp>(std::move(fijo));
    Downloads d;
    pruebas::esperar(d.cargar());
    pruebas::esperar(d.descargar(cancion(1, qEnvironmentVariable("LUNAVOX_HIJO_URL1"))));
    // The task starts running at the call, so the download is under way before the word below is
    // printed.
    auto segunda = d.descargar(cancion(8, qEnvironmentVariable("LUNAVOX_HIJO_URL2")));
    // Qt::endl also flushes; without that the word could sit in the buffer while the parent waits
    // for it.
    QTextStream(stdout) << "bajando" << Qt::endl;
    // If the kill comes late, the cut connection makes this download fail. The exception is
    // swallowed so that the child still ends by its own exit code.
    try {
        pruebas::esperar(std::move(segunda));
    } catch (...) {
    }
    return 3;  // not reached when killed in time
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Comes after the application object, since the child needs an event loop too, and before the
    // tests, or the child would run the whole suite and start children of its own.
    if (qEnvironmentVariableIsSet("LUNAVOX_HIJO_DIR")) return hijo();
    TstDownloads prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_downloads.moc"
