// The real libmpv player with a null audio output, on small generated files and
// on HTTP streams from a loopback server.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

#include "almacen_memoria.h"
#include "audio/handler.h"
#include "audio_prueba.h"
#include "esperar.h"
#include "fallo_carga.h"
#include "linux/reproductor_mpv.h"
#include "plataforma/registro.h"
#include "servidor_prueba.h"

using namespace lunavox;
using namespace std::chrono_literals;
using linux_::ReproductorMpv;
using plataforma::EstadoProceso;
using plataforma::FuenteAudio;
using pruebas::esperar;
using pruebas::falloDe;
using pruebas::PeticionRecibida;
using pruebas::RespuestaPrueba;
using Ms = plataforma::Ms;

namespace {

// Decodes as fast as it can: for tests where wall-clock timing does not matter.
const linux_::OpcionesMpv kRapido = {{"ao", "null"}, {"ao-null-untimed", "yes"}};
// Without the untimed option playback keeps pace with the clock, so a wait in milliseconds can be
// compared with a position in the song.
const linux_::OpcionesMpv kTiempoReal = {{"ao", "null"}};

}  // namespace

// Runs the real player against the same generated tones from disk and from a loopback server,
// without sound hardware. The files and the server's handler are prepared once and shared, while
// each test builds its own player, loads a source, waits for it to be ready and then plays, seeks
// or stops. Further tests cover loads that fail, are replaced or lose their server midway. The
// last one puts the queue engine on top and lets it run through three songs.
class TstMpv : public QObject {
    Q_OBJECT

    pruebas::ServidorPrueba _servidor;
    QTemporaryDir _dir;
    QByteArray _cinco;  // 5 s of tone
    QByteArray _dos;    // 2 s
    QString _archivo;   // _cinco on disk

    // The same name leads to the same bytes on disk and on the server, so a test can run over both
    // with one column. Any type other than "archivo" gives the URL.
    FuenteAudio fuente(const QString& tipo, const QString& nombre = QStringLiteral("cinco")) const {
        if (tipo == QLatin1String("archivo")) return FuenteAudio::archivo(_dir.filePath(nombre + ".wav"), 1);
        return FuenteAudio::url(_servidor.origen() + "/audio/" + nombre + ".wav", 1);
    }

private slots:
    void initTestCase() {
        // libmpv refuses to start unless LC_NUMERIC is "C", and on Unix the Qt application object
        // takes the locale from the environment, so this has to come after that object exists and
        // before the first player.
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY(_dir.isValid());
        _cinco = pruebas::wavSeno(5s);
        _dos = pruebas::wavSeno(2s, 660);
        for (const auto& [nombre, datos] : {std::pair{"cinco", _cinco}, std::pair{"dos", _dos}}) {
            QFile f(_dir.filePath(QString::fromLatin1(nombre) + ".wav"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(datos);
        }
        // A file that exists and opens but holds one repeated byte: loading it has to fail on its
        // contents, not on a missing path.
        const QByteArray basura(4096, '\x5a');
        QFile f(_dir.filePath(QStringLiteral("basura.wav")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(basura);
        f.close();

        QVERIFY2(_servidor.escuchar(), qPrintable(_servidor.error()));
        _servidor.alRecibir([this](const PeticionRecibida& p) {
            const QByteArray ruta = p.ruta();
            if (ruta == "/audio/cinco.wav") return pruebas::respuestaAudio(p, _cinco);
            if (ruta == "/audio/dos.wav") return pruebas::respuestaAudio(p, _dos);
            if (ruta == "/audio/lenta.wav") {
                RespuestaPrueba r = pruebas::respuestaAudio(p, _cinco);
                // Long enough for cargaInterrumpida to replace this load, 50 ms after asking for
                // it, while the answer is still pending.
                r.retrasoMs = 1500;
                return r;
            }
            if (ruta == "/audio/cortada.wav") {
                // Half the song, then the server is gone for good.
                RespuestaPrueba r = pruebas::respuestaAudio(p, _cinco);
                // A request with no Range, or one from byte 0, gets half the body; one that
                // resumes further on, such as "bytes=1000-", gets no answer. Reconnecting
                // therefore can't complete the song.
                r.corte = p.tiene("Range") && !p.cabecera("Range").startsWith("bytes=0-")
                              ? RespuestaPrueba::Corte::SinRespuesta
                              : RespuestaPrueba::Corte::AMitadDeCuerpo;
                return r;
            }
            return RespuestaPrueba::texto("no", 404, "text/plain");
        });
    }

    // Runs before each data row as well as each test. The handler is installed only once, in
    // initTestCase, so clearing the server must leave it in place.
    void init() { _servidor.limpiar(); }

    // mpv's volume scale is cubic, so the expected value is 100 times the cube root of the gain:
    // 0.125 gives 0.5, hence 50, and 0.001 gives 0.1, hence 10. A gain of 1.5 would come to about
    // 114 and is held at 100.
    void volumenCubico_data() {
        QTest::addColumn<double>("ganancia");
        QTest::addColumn<double>("volumen");
        QTest::newRow("silencio") << 0.0 << 0.0;
        QTest::newRow("unidad") << 1.0 << 100.0;
        QTest::newRow("un octavo") << 0.125 << 50.0;
        QTest::newRow("milésima") << 0.001 << 10.0;
        QTest::newRow("por encima") << 1.5 << 100.0;
    }

    void volumenCubico() {
        QFETCH(double, ganancia);
        QFETCH(double, volumen);
        QVERIFY(std::abs(ReproductorMpv::volumenMpv(ganancia) - volumen) < 1e-9);
    }

    // suenaHastaElFinal and seek borrow these rows, so a row added here runs in all three tests.
    void cargaEnPosicion_data() {
        QTest::addColumn<QString>("tipo");
        QTest::newRow("archivo") << "archivo";
        QTest::newRow("http") << "http";
    }

    void cargaEnPosicion() {
        QFETCH(QString, tipo);
        ReproductorMpv r(kRapido);
        // The load yields the duration, which must match what duracion() reports afterwards. Being
        // ready may come a little later, hence the retrying check below.
        const std::optional<Ms> d = esperar(r.ponerFuente(fuente(tipo), Ms(2000)));
        QVERIFY(d);
        QVERIFY2(std::chrono::abs(*d - 5s) < 50ms, qPrintable(QString::number(d->count())));
        QCOMPARE(r.duracion(), d);
        QTRY_COMPARE(r.proceso(), EstadoProceso::Listo);
        QVERIFY(!r.reproduciendo());
        QVERIFY(std::chrono::abs(r.posicion() - 2s) < 100ms);
        // Paused means paused: the position stays.
        QTest::qWait(200);
        QVERIFY(std::chrono::abs(r.posicion() - 2s) < 100ms);
        if (tipo == QLatin1String("http")) {
            QVERIFY(!_servidor.peticiones().isEmpty());
            // Reads the first request of this row, so it needs the server's record to have been
            // cleared by init.
            QCOMPARE(_servidor.peticiones().first().cabecera("User-Agent"),
                     QByteArray("LunavoxMusicApp/1.0 (linux)"));
        }
    }

    void suenaHastaElFinal_data() { cargaEnPosicion_data(); }

    void suenaHastaElFinal() {
        QFETCH(QString, tipo);
        ReproductorMpv r(kRapido);
        QSignalSpy procesos(&r, &ReproductorMpv::procesoCambiado);
        QList<Ms> posiciones;
        connect(&r, &ReproductorMpv::posicionCambiada, this, [&](Ms p) { posiciones.append(p); });
        esperar(r.ponerFuente(fuente(tipo, QStringLiteral("dos")), std::nullopt));
        esperar(r.play());
        QVERIFY(r.reproduciendo());
        QTRY_COMPARE_WITH_TIMEOUT(r.proceso(), EstadoProceso::Completado, 10000);
        QVERIFY(r.reproduciendo());  // nobody paused
        // An exact match: at the end the position is the full duration, not the last time reported
        // on the way.
        QCOMPARE(r.posicion(), *r.duracion());
        QVERIFY(posiciones.size() > 3);
        // Equal neighbours pass; a single step backwards fails.
        QVERIFY(std::is_sorted(posiciones.begin(), posiciones.end()));
        QCOMPARE(procesos.last().first().value<EstadoProceso>(), EstadoProceso::Completado);
        // At the end a seek loads the song again, where asked, and it plays to the end again.
        procesos.clear();
        // No play() is needed: reaching the end left the play request standing, so the reloaded
        // song carries on by itself.
        esperar(r.seek(Ms(500)));
        QTRY_COMPARE_WITH_TIMEOUT(r.proceso(), EstadoProceso::Completado, 10000);
        QList<EstadoProceso> vistos;
        for (const QList<QVariant>& a : procesos)
            vistos.append(a.first().value<EstadoProceso>());
        // The whole sequence is compared, so a state reported twice or skipped fails too.
        QCOMPARE(vistos, (QList<EstadoProceso>{EstadoProceso::Cargando, EstadoProceso::Almacenando,
                                               EstadoProceso::Listo, EstadoProceso::Completado}));
    }

    void posicionCuatroVecesPorSegundo() {
        ReproductorMpv r(kTiempoReal);
        int avisos = 0;
        connect(&r, &ReproductorMpv::posicionCambiada, this, [&](Ms) { ++avisos; });
        esperar(r.ponerFuente(fuente(QStringLiteral("archivo")), std::nullopt));
        QTRY_COMPARE(r.proceso(), EstadoProceso::Listo);
        // Drops whatever was reported during the load, so only notices from playback count.
        avisos = 0;
        esperar(r.play());
        QTest::qWait(1500);
        // Four a second over 1500 ms makes six.
        QVERIFY2(avisos >= 6, qPrintable(QString::number(avisos)));
        QVERIFY(r.posicion() > 1s);
    }

    void seek_data() { cargaEnPosicion_data(); }

    void seek() {
        QFETCH(QString, tipo);
        ReproductorMpv r(kRapido);
        esperar(r.ponerFuente(fuente(tipo), std::nullopt));
        QTRY_COMPARE(r.proceso(), EstadoProceso::Listo);
        // Created once the song is ready, so an event from loading isn't taken for the seek's.
        QSignalSpy eventos(&r, &ReproductorMpv::evento);
        esperar(r.seek(Ms(3500)));
        // The position is the requested one as soon as the seek resolves. After an event and a
        // short wait it may differ by under 100 ms, but must not fall back to where it was.
        QCOMPARE(r.posicion(), Ms(3500));
        QTRY_VERIFY(!eventos.isEmpty());
        QTest::qWait(100);
        QVERIFY(std::chrono::abs(r.posicion() - Ms(3500)) < 100ms);
        QCOMPARE(r.proceso(), EstadoProceso::Listo);
    }

    void noSeCarga_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("direccion");
        QTest::newRow("archivo que no existe") << "archivo"
                                               << "no-existe";
        QTest::newRow("archivo que no es audio") << "archivo"
                                                 << "basura";
        QTest::newRow("http 404") << "http"
                                  << "/audio/falta.wav";
        QTest::newRow("servidor que no está") << "url"
                                              << "http://127.0.0.1:9/a.mp3";
        // mpv can open file addresses and lavfi sources by itself, so this row and the next need
        // the player to turn the address down.
        QTest::newRow("esquema file") << "url"
                                      << "file:///etc/hostname";
        QTest::newRow("filtro lavfi") << "url"
                                      << "av://lavfi:sine=frequency=440:duration=1";
        QTest::newRow("ruta relativa") << "ruta"
                                       << "cinco.wav";
    }

    // The type decides how the address is completed: "archivo" adds the temporary folder and .wav,
    // "http" adds the server's origin, and the other two pass it on as it stands.
    void noSeCarga() {
        QFETCH(QString, tipo);
        QFETCH(QString, direccion);
        ReproductorMpv r(kRapido);
        FuenteAudio f;
        if (tipo == QLatin1String("archivo"))
            f = FuenteAudio::archivo(_dir.filePath(direccion + ".wav"), 3);
        else if (tipo == QLatin1String("http"))
            f = FuenteAudio::url(_servidor.origen() + direccion, 3);
        else if (tipo == QLatin1String("url"))
            f = FuenteAudio::url(direccion, 3);
        else
            f = FuenteAudio::archivo(direccion, 3);
        const std::optional<QString> fallo = falloDe(r.ponerFuente(f, std::nullopt));
        QVERIFY(fallo);
        // "interrumpida" is the outcome of a load that was replaced or stopped; here the load
        // itself has to fail.
        QVERIFY2(*fallo != QLatin1String("interrumpida"), qPrintable(*fallo));
        QCOMPARE(r.proceso(), EstadoProceso::Inactivo);
        // The player is still good for the next song.
        esperar(r.ponerFuente(fuente(QStringLiteral("archivo")), std::nullopt));
        QTRY_COMPARE(r.proceso(), EstadoProceso::Listo);
    }

    void cargaInterrumpida() {
        ReproductorMpv r(kRapido);
        auto lenta = r.ponerFuente(fuente(QStringLiteral("http"), QStringLiteral("lenta")), std::nullopt);
        // Lets the slow load get under way first; its answer takes 1500 ms.
        QTest::qWait(50);
        auto rapida = r.ponerFuente(fuente(QStringLiteral("archivo"), QStringLiteral("dos")), std::nullopt);
        // The replaced load must still settle, with a failure of its own, or whoever waits on it
        // would hang.
        QCOMPARE(falloDe(std::move(lenta)), std::optional<QString>(QStringLiteral("interrumpida")));
        QCOMPARE(falloDe(std::move(rapida)), std::nullopt);
        QTRY_COMPARE(r.proceso(), EstadoProceso::Listo);
        // Two seconds is the second song; the slow one would show five.
        QVERIFY(std::chrono::abs(*r.duracion() - 2s) < 50ms);
    }

    void velocidad() {
        ReproductorMpv r(kTiempoReal);
        esperar(r.ponerFuente(fuente(QStringLiteral("archivo")), std::nullopt));
        QTRY_COMPARE(r.proceso(), EstadoProceso::Listo);
        esperar(r.ponerVelocidad(2.0));
        QCOMPARE(r.velocidad(), 2.0);
        esperar(r.play());
        QTest::qWait(1000);
        esperar(r.pause());
        // About two seconds of song in one of the listener's.
        QVERIFY2(r.posicion() > 1500ms && r.posicion() < 2600ms,
                 qPrintable(QString::number(r.posicion().count())));
        // A refused speed leaves the earlier one in force.
        QVERIFY(pruebas::rechazada(r.ponerVelocidad(-3.0)));
        QCOMPARE(r.velocidad(), 2.0);
    }

    void transmisionCortada() {
        // Without the stream library's own retries, which only add seconds here.
        ReproductorMpv r(kRapido + linux_::OpcionesMpv{{"stream-lavf-o", "reconnect=0"}});
        QList<plataforma::EventoReproduccion> errores;
        connect(&r, &ReproductorMpv::evento, this, [&](const plataforma::EventoReproduccion& e) {
            if (e.error) errores.append(e);
        });
        // The load succeeds although the body is cut: the half that arrives is enough to open the
        // song. The error comes later, as an event during playback.
        esperar(r.ponerFuente(fuente(QStringLiteral("http"), QStringLiteral("cortada")), std::nullopt));
        esperar(r.play());
        QTRY_COMPARE_WITH_TIMEOUT(errores.size(), 1, 10000);
        QVERIFY2(errores.first().error->contains(QStringLiteral("cortó")),
                 qPrintable(*errores.first().error));
        QCOMPARE(r.proceso(), EstadoProceso::Inactivo);
    }

    // Stopping keeps the position, so the listener's place isn't lost, but forgets the duration
    // along with the loaded song.
    void stopGuardaLaPosicion() {
        ReproductorMpv r(kRapido);
        esperar(r.ponerFuente(fuente(QStringLiteral("archivo")), Ms(1500)));
        QTRY_COMPARE(r.proceso(), EstadoProceso::Listo);
        esperar(r.stop());
        QCOMPARE(r.proceso(), EstadoProceso::Inactivo);
        QVERIFY(!r.reproduciendo());
        QVERIFY(std::chrono::abs(r.posicion() - 1500ms) < 100ms);
        QVERIFY(!r.duracion());
    }

    void colaDeExtremoAExtremo() {
        // The engine over the real player: three songs, then rest on the last one at 0:00.
        plataforma::Registro::i().vaciar();
        // The registry is shared by the whole process. The storage and the player service go in
        // before the engine is built and started.
        pruebas::registrarAlmacenMemoria();
        plataforma::Registro::i().registrar<plataforma::ServicioReproductor>(
            std::make_unique<linux_::ServicioReproductorMpv>(kRapido));
        MusicHandler h(ArchivosLocales{[this](qint64 id) -> std::optional<QString> {
                                           // Only song 2 has a local file, while all three carry a
                                           // URL, so the list mixes both kinds of source.
                                           if (id == 2) return _dir.filePath(QStringLiteral("dos.wav"));
                                           return std::nullopt;
                                       },
                                       {}});
        esperar(h.iniciar());
        // Turned off so that the queue ends with the third song.
        esperar(h.cambiarAutoplay(false));
        QList<Song> lista;
        for (int k = 1; k <= 3; ++k) {
            Song s;
            s.id = k;
            s.title = QStringLiteral("Tono %1").arg(k);
            s.url = _servidor.origen() + QStringLiteral("/audio/dos.wav");
            lista.append(s);
        }
        QList<qint64> sonadas;
        // Connected before the list starts, so the first index is recorded too.
        connect(&h.indice(), &ObservableBase::cambio, this, [&] { sonadas.append(h.indice().valor()); });
        esperar(h.reproducirLista(lista, QStringLiteral("Tonos"), OpcionesLista{}));
        // Both conditions are needed: the index is already 2 when the last song begins, and only
        // the end of that song stops playback.
        QTRY_VERIFY_WITH_TIMEOUT(h.indice().valor() == 2 && !h.sonando(), 15000);
        QCOMPARE(sonadas, (QList<qint64>{0, 1, 2}));
        QTRY_COMPARE(h.estado().proceso, EstadoProceso::Listo);
        QVERIFY(h.posicion() < 100ms);
        // A failed check returns before this line, which is why the test also empties the registry
        // at its start.
        plataforma::Registro::i().vaciar();
    }
};

QTEST_GUILESS_MAIN(TstMpv)
#include "tst_mpv.moc"
