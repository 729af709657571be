// The desktop's media controls: MPRIS on the session bus, driven with playerctl,
// over the real engine and the real libmpv player with a null audio output.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <clocale>
#include <limits>

#include "almacen_memoria.h"
#include "audio/handler.h"
#include "audio_prueba.h"
#include "esperar.h"
#include "linux/cache_portadas.h"
#include "linux/reproductor_mpv.h"
#include "linux/sesion_mpris.h"
#include "plataforma/registro.h"
#include "servidor_prueba.h"

using namespace lunavox;
using namespace std::chrono_literals;
using linux_::SesionMpris;
using pruebas::esperar;
using Ms = plataforma::Ms;

namespace {

// Catches the signals the program sends about itself on the bus.
class Oyente : public QObject {
    Q_OBJECT
public:
    // One map for each PropertiesChanged of the Player interface, in arrival order. The list keeps
    // growing across tests, so a test that looks for its own change has to clear it first.
    QList<QVariantMap> cambios;
    // Positions from the Seeked signal, in microseconds as MPRIS sends them: 12 s arrives as
    // 12000000.
    QList<qlonglong> saltos;
public slots:
    // The parameter types must stay equal to the SLOT text in initTestCase, since the connection
    // is made by name at run time. PropertiesChanged names the interface in its first argument and
    // one object path carries several interfaces, so the others are filtered out here.
    void alCambiar(const QString& interfaz, const QVariantMap& cambiadas, const QStringList&) {
        if (interfaz == QLatin1String("org.mpris.MediaPlayer2.Player")) cambios.append(cambiadas);
    }
    void alSaltar(qlonglong posicion) { saltos.append(posicion); }
};

}  // namespace

// The tests share one engine and one queue, and Qt Test runs the slots in the order they are
// declared. antesDeCargar needs an empty queue, metadatosTrasCargar loads the three songs that the
// later tests use, and each test starts from the playback state the one before it left. Moving or
// adding a test can therefore break its neighbours.
class TstMpris : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    pruebas::ServidorPrueba _servidor;
    // A PNG signature followed by 300 filler bytes, 308 in all. It is no picture that could be
    // decoded; the tests only compare the bytes.
    QByteArray _portada = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'p');
    // Not owned: the registry holds the session, so this pointer is good only until
    // cleanupTestCase empties it.
    SesionMpris* _sesion = nullptr;
    MusicHandler* _h = nullptr;
    QString _jugador;  // the name playerctl knows us by
    Oyente _oyente;

    // playerctl against this process, with the event loop running so that the
    // bus calls it makes are answered.
    QString playerctl(const QStringList& args, int* salida = nullptr) {
        QProcess p;
        QEventLoop bucle;
        // Either signal ends the wait: a program that cannot be started reports errorOccurred and
        // never finished.
        connect(&p, &QProcess::finished, &bucle, &QEventLoop::quit);
        connect(&p, &QProcess::errorOccurred, &bucle, &QEventLoop::quit);
        // Upper limit of 10 s, so that a playerctl left without an answer cannot hang the whole
        // run.
        QTimer::singleShot(10000, &bucle, &QEventLoop::quit);
        // The -p option keeps the command on this process's player, even if others are on the same
        // bus.
        p.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), _jugador} + args);
        bucle.exec();
        // After the time limit the process is still running and has no exit code, so the caller
        // gets -1, which also counts as a failure in the checks for a non-zero code.
        if (salida) *salida = p.state() == QProcess::NotRunning ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QList<Song> canciones() const {
        QList<Song> r;
        for (int k = 1; k <= 3; ++k) {
            Song s;
            s.id = 41 + k;  // 42 is the downloaded one
            s.title = QStringLiteral("Tono %1").arg(k);
            // The guillemets are outside ASCII, so the metadata test also checks that such text
            // comes through the bus and playerctl's output unchanged.
            s.artist = QStringLiteral("Coro «Lunavox»");
            s.work = QStringLiteral("Obra %1").arg(k);
            s.duration = 30;
            s.url = _servidor.origen() + QStringLiteral("/audio/%1.wav").arg(k);
            s.cover = _servidor.origen() + QStringLiteral("/portadas/%1.png").arg(k);
            r.append(s);
        }
        return r;
    }

private slots:
    void initTestCase() {
        // libmpv refuses to create a player unless LC_NUMERIC is "C", and on Unix the Qt
        // application object sets the locale from the environment. This has to come after that
        // object exists and before the player is made.
        std::setlocale(LC_NUMERIC, "C");
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("sin bus de sesión");
        if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty()) QSKIP("sin playerctl");
        QVERIFY(_dir.isValid());
        QFile f(_dir.filePath(QStringLiteral("42.wav")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pruebas::wavSeno(30s));
        f.close();
        QFile img(_dir.filePath(QStringLiteral("42.img")));
        QVERIFY(img.open(QIODevice::WriteOnly));
        img.write(_portada);
        img.close();

        const QByteArray tono = pruebas::wavSeno(30s, 520);
        QVERIFY(_servidor.escuchar());
        // The tone is captured by value because the server keeps calling this function after
        // initTestCase has returned. Any number under /audio/ or /portadas/ gets the same bytes,
        // so new song ids need no set-up here.
        _servidor.alRecibir([this, tono](const pruebas::PeticionRecibida& p) {
            if (p.ruta().startsWith("/audio/")) return pruebas::respuestaAudio(p, tono);
            if (p.ruta().startsWith("/portadas/"))
                return pruebas::RespuestaPrueba::texto(_portada, 200, "image/png");
            return pruebas::RespuestaPrueba::texto("no", 404, "text/plain");
        });

        auto& registro = plataforma::Registro::i();
        registro.vaciar();
        pruebas::registrarAlmacenMemoria();
        auto sesion = std::make_unique<SesionMpris>();
        // The pointer is taken before the move below, which leaves the local unique_ptr empty.
        _sesion = sesion.get();
        registro.registrar<plataforma::SesionMedios>(std::move(sesion));
        registro.registrar<plataforma::ServicioReproductor>(
            std::make_unique<linux_::ServicioReproductorMpv>(linux_::OpcionesMpv{{"ao", "null"}}));
        registro.registrar<plataforma::BaseDatosLocal>(
            std::make_unique<linux_::CachePortadas>(_dir.filePath(QStringLiteral("cache"))));

        // Song 42 is downloaded: file and cover on disk.
        ArchivosLocales archivos{[this](qint64 id) -> std::optional<QString> {
                                     // Only 42 has local files. For every other id the empty
                                     // optional leaves the engine with the song's own URLs.
                                     if (id == 42) return _dir.filePath(QStringLiteral("42.wav"));
                                     return std::nullopt;
                                 },
                                 [this](qint64 id) -> std::optional<QString> {
                                     if (id == 42) return _dir.filePath(QStringLiteral("42.img"));
                                     return std::nullopt;
                                 }};
        _h = esperar(plataforma::iniciarSesionMedios<MusicHandler>(
            [archivos] { return std::make_unique<MusicHandler>(archivos); },
            plataforma::ConfiguracionMedios{}));
        QVERIFY(_h);
        QVERIFY(!_sesion->nombreBus().isEmpty());
        // Cuts the common prefix off the bus name, because playerctl -p expects just the part
        // after "org.mpris.MediaPlayer2.".
        _jugador = _sesion->nombreBus().mid(QStringLiteral("org.mpris.MediaPlayer2.").size());
        esperar(_h->iniciar());
        // With autoplay on, the queue could go on past its end; siguienteYAnterior needs "next" to
        // be refused on the third song.
        esperar(_h->cambiarAutoplay(false));

        QDBusConnection bus = QDBusConnection::sessionBus();
        // Connected before the first song is loaded, so the changes that loading causes are caught
        // for metadatosTrasCargar.
        QVERIFY(bus.connect(_sesion->nombreBus(), QStringLiteral("/org/mpris/MediaPlayer2"),
                            QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), &_oyente,
                            SLOT(alCambiar(QString, QVariantMap, QStringList))));
        QVERIFY(bus.connect(_sesion->nombreBus(), QStringLiteral("/org/mpris/MediaPlayer2"),
                            QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"),
                            &_oyente, SLOT(alSaltar(qlonglong))));
    }

    void cleanupTestCase() { plataforma::Registro::i().vaciar(); }

    // Has to run before any list is loaded: both the Stopped status and the refused "next" depend
    // on the empty queue.
    void antesDeCargar() {
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        int salida = 0;
        playerctl({QStringLiteral("next")}, &salida);
        QVERIFY(salida != 0);  // CanGoNext is false with nothing loaded
    }

    void identidad() {
        QDBusMessage m = QDBusMessage::createMethodCall(
            _sesion->nombreBus(), QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        m << QStringLiteral("org.mpris.MediaPlayer2");
        const QDBusMessage r = QDBusConnection::sessionBus().call(m);
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        // A nested a{sv} map arrives as a QDBusArgument still to be unpacked, which qdbus_cast
        // does.
        const QVariantMap p = qdbus_cast<QVariantMap>(r.arguments().first());
        QCOMPARE(p.value(QStringLiteral("Identity")).toString(), QStringLiteral("Lunavox Music"));
        QCOMPARE(p.value(QStringLiteral("DesktopEntry")).toString(), QStringLiteral("app.lunavox.Music"));
        QCOMPARE(p.value(QStringLiteral("HasTrackList")).toBool(), false);
        QCOMPARE(p.value(QStringLiteral("CanQuit")).toBool(), true);
        // Compared as QVariant and not through toBool(): a property missing from the reply would
        // also convert to false, but an invalid QVariant is not equal to QVariant(false).
        QCOMPARE(p.value(QStringLiteral("Fullscreen")), QVariant(false));
        QCOMPARE(p.value(QStringLiteral("CanSetFullscreen")), QVariant(false));
    }

    void metadatosTrasCargar() {
        esperar(_h->reproducirLista(canciones(), QStringLiteral("Pruebas"), OpcionesLista{}));
        QTRY_COMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
        // One call fetches the six fields together. The bar is the separator, so no value in the
        // test songs may contain one, or the count of 6 below fails.
        const QString formato = QStringLiteral(
            "{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:length}}|{{mpris:"
            "artUrl}}");
        const QStringList m =
            playerctl({QStringLiteral("metadata"), QStringLiteral("--format"), formato}).split('|');
        QCOMPARE(m.size(), 6);
        QCOMPARE(m.at(0), QStringLiteral(
                              "'/app/lunavox/Music/cancion/42'"));  // an object path, as playerctl prints one
        QCOMPARE(m.at(1), QStringLiteral("Tono 1"));
        QCOMPARE(m.at(2), QStringLiteral("Coro «Lunavox»"));
        QCOMPARE(m.at(3), QStringLiteral("Obra 1"));
        // mpris:length is in microseconds: 30 s × 1000000.
        QCOMPARE(m.at(4), QStringLiteral("30000000"));  // the file's own length
        // The song also has a remote cover URL; the downloaded file wins over it.
        QCOMPARE(m.at(5), QUrl::fromLocalFile(_dir.filePath(QStringLiteral("42.img"))).toString());
        QVERIFY(!_oyente.cambios.isEmpty());
    }

    void reproducirYPausar() {
        // Begins with the song playing, so the first toggle pauses and the last one resumes, which
        // leaves it playing for posicion.
        playerctl({QStringLiteral("play-pause")});
        QTRY_VERIFY(!_h->sonando());
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
        playerctl({QStringLiteral("play")});
        QTRY_VERIFY(_h->sonando());
        playerctl({QStringLiteral("pause")});
        QTRY_VERIFY(!_h->sonando());
        playerctl({QStringLiteral("play-pause")});
        QTRY_VERIFY(_h->sonando());
    }

    void posicion() {
        _oyente.saltos.clear();
        playerctl({QStringLiteral("position"), QStringLiteral("12")});
        // The song keeps playing while the test looks, so positions are compared with a margin and
        // not exactly.
        QTRY_VERIFY(std::chrono::abs(_h->posicion() - 12s) < 500ms);
        QTRY_VERIFY(!_oyente.saltos.isEmpty());
        QVERIFY(std::abs(_oyente.saltos.last() - 12000000) < 500000);
        const double leida = playerctl({QStringLiteral("position")}).toDouble();
        QVERIFY2(leida >= 11.9 && leida < 13.5, qPrintable(QString::number(leida)));
        // A trailing minus makes it a relative seek: about 12 s less 5 gives 7, with a wider
        // margin for the time spent on the calls in between.
        playerctl({QStringLiteral("position"), QStringLiteral("5-")});
        QTRY_VERIFY(std::chrono::abs(_h->posicion() - 7s) < 700ms);
    }

    void siguienteYAnterior() {
        playerctl({QStringLiteral("next")});
        QTRY_COMPARE(_h->indice().valor(), 1);
        // Polled as well, since the title on the bus may change later than the engine's index.
        QTRY_COMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
                     QStringLiteral("Tono 2"));
        playerctl({QStringLiteral("next")});
        QTRY_COMPARE(_h->indice().valor(), 2);
        // Last song, no repeat, no radio: the desktop may not go further.
        QTRY_VERIFY(!_oyente.cambios.isEmpty() &&
                    playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}) ==
                        QLatin1String("Tono 3"));
        int salida = 0;
        playerctl({QStringLiteral("next")}, &salida);
        QVERIFY(salida != 0);
        playerctl({QStringLiteral("previous")});
        QTRY_COMPARE(_h->indice().valor(), 1);
    }

    // Qt Test runs bucle once for each row, in this order. Every row asks for a mode other than
    // the one before, so there is a change to announce, and "None" comes last to leave repeat off
    // for the tests that follow.
    void bucle_data() {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<plataforma::ModoRepeticion>("esperado");
        QTest::newRow("pista") << "Track" << plataforma::ModoRepeticion::Uno;
        QTest::newRow("lista") << "Playlist" << plataforma::ModoRepeticion::Todos;
        QTest::newRow("ninguno") << "None" << plataforma::ModoRepeticion::Ninguno;
    }

    void bucle() {
        QFETCH(QString, modo);
        QFETCH(plataforma::ModoRepeticion, esperado);
        // Without this, a change announced before the command could satisfy the search at the end.
        // Maps about other properties give an empty LoopStatus and never match.
        _oyente.cambios.clear();
        playerctl({QStringLiteral("loop"), modo});
        QTRY_COMPARE(_h->repetir().valor(), esperado);
        QCOMPARE(playerctl({QStringLiteral("loop")}), modo);
        QTRY_VERIFY(std::any_of(_oyente.cambios.cbegin(), _oyente.cambios.cend(), [&](const QVariantMap& c) {
            return c.value(QStringLiteral("LoopStatus")).toString() == modo;
        }));
    }

    void aleatorio() {
        playerctl({QStringLiteral("shuffle"), QStringLiteral("On")});
        QTRY_VERIFY(_h->aleatorio().valor());
        QCOMPARE(playerctl({QStringLiteral("shuffle")}), QStringLiteral("On"));
        playerctl({QStringLiteral("shuffle"), QStringLiteral("Off")});
        QTRY_VERIFY(!_h->aleatorio().valor());
        // Turning shuffle off must bring back the order of loading, 42, 43, 44. The parentheses
        // around the list keep the macro from splitting it at its commas.
        QCOMPARE(idsDe(_h->canciones()), (QList<qint64>{42, 42 + 1, 42 + 2}));
    }

    void volumen() {
        playerctl({QStringLiteral("volume"), QStringLiteral("0.4")});
        QTRY_COMPARE(_h->volumen().valor(), 0.4);
        QCOMPARE(playerctl({QStringLiteral("volume")}).toDouble(), 0.4);
        // The other direction: a change made in the engine has to show on the bus.
        esperar(_h->cambiarVolumen(0.75));
        QTRY_COMPARE(playerctl({QStringLiteral("volume")}).toDouble(), 0.75);
    }

    void volumenNoNumericoRechazado() {
        // A known value, different from the 0.75 that volumen leaves, to compare with after the
        // request.
        esperar(_h->cambiarVolumen(0.6));
        QDBusMessage m = QDBusMessage::createMethodCall(
            _sesion->nombreBus(), QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        for (const char* propiedad : {"Volume", "Rate"}) {
            QDBusMessage p = m;
            p << QStringLiteral("org.mpris.MediaPlayer2.Player") << QString::fromLatin1(propiedad)
              << QVariant::fromValue(QDBusVariant(std::numeric_limits<double>::quiet_NaN()));
            // The call blocks until it is answered, so the volume can be compared afterwards
            // without polling.
            QDBusConnection::sessionBus().call(p);
        }
        QCOMPARE(_h->volumen().valor(), 0.6);
        QCOMPARE(_h->velocidad().valor(), 1.0);
        QCOMPARE(playerctl({QStringLiteral("volume")}).toDouble(), 0.6);
    }

    void velocidadYParar() {
        esperar(_h->cambiarVelocidad(1.25));
        QDBusMessage m = QDBusMessage::createMethodCall(
            _sesion->nombreBus(), QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        m << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("Rate");
        auto rate = [&] {
            const QDBusMessage r = QDBusConnection::sessionBus().call(m);
            // A reply without arguments counts as 0.0, which is not the expected 1.25, so the QTRY
            // asks again.
            return r.arguments().isEmpty() ? 0.0
                                           : r.arguments().first().value<QDBusVariant>().variant().toDouble();
        };
        QTRY_COMPARE(rate(), 1.25);
        esperar(_h->cambiarVelocidad(1.0));
        playerctl({QStringLiteral("stop")});
        QTRY_COMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        // Playing again without loading anything shows that stopping keeps the queue.
        playerctl({QStringLiteral("play")});
        QTRY_COMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    }

    void portadaRemotaEnLaCache() {
        _servidor.limpiar();
        QList<Song> lista = canciones();
        for (Song& s : lista) {
            // The ids become 92, 93 and 94, so none is the downloaded 42 and the covers have to
            // come from the server.
            s.id += 50;  // covers never shown before
            s.cover = _servidor.origen() + QStringLiteral("/portadas/%1.png").arg(s.id);
        }
        const QByteArray ruta = "/portadas/" + QByteArray::number(lista.at(1).id) + ".png";
        // Counts the requests for the cover of the second song, /portadas/93.png. One with another
        // User-Agent, or with an Authorization header, turns the result into -1, so comparing with
        // 1 checks the number and the headers together.
        auto pedidas = [&] {
            int n = 0;
            for (const auto& p : _servidor.peticiones()) {
                if (p.ruta() != ruta) continue;
                ++n;
                if (p.cabecera("User-Agent") != "LunavoxMusicApp/1.0 (linux)" || p.tiene("Authorization"))
                    return -1;
            }
            return n;
        };
        esperar(_h->reproducirLista(lista, QStringLiteral("Remotas"), OpcionesLista{.inicio = 1}));
        const QString cache = QUrl::fromLocalFile(_dir.filePath(QStringLiteral("cache"))).toString();
        // The cover is fetched while the song already plays, so the address is polled until it
        // points into the cache folder.
        QTRY_VERIFY(
            playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}).startsWith(cache));
        const QString arte = playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")});
        QFile f(QUrl(arte).toLocalFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), _portada);
        QCOMPARE(pedidas(), 1);
        // Back to the same song: straight from the cache.
        esperar(_h->irA(2));
        esperar(_h->irA(1));
        QTRY_COMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}), arte);
        // Still one request after leaving the song and coming back, so the second showing did not
        // go to the server.
        QCOMPARE(pedidas(), 1);
    }

private:
    static QList<qint64> idsDe(const QList<Song>& l) {
        QList<qint64> r;
        for (const Song& s : l)
            r.append(s.id);
        return r;
    }
};

// Creates a QCoreApplication, which is enough for the bus, the timers and the child processes, so
// the test needs no display.
QTEST_GUILESS_MAIN(TstMpris)
#include "tst_mpris.moc"
