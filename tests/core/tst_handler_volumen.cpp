// Volume, fades, speed and the sleep timer, on the fake player and the test's clock.

#include <QSignalSpy>
#include <QtTest>
#include <limits>

#include "esperar.h"
#include "motor_prueba.h"

using namespace lunavox;
using namespace std::chrono_literals;
using pruebas::cancionesPrueba;
using pruebas::esperar;
using pruebas::MotorPrueba;
using Ms = plataforma::Ms;

namespace {

// The volume calls made from `desde` on.
QList<double> desde(const MotorPrueba& m, qsizetype desde) {
    // `volumenes` grows by one entry per call, so a test notes its size before acting and passes
    // that index here. If nothing was sent since, the list is empty.
    return m.p->volumenes.mid(desde);
}

bool casiIgual(double a, double b) {
    // The tolerance is absolute, which suits volumes between 0 and 1. Ramp values such as 0.5 * 7
    // / 60 come out of divisions and need not match to the last bit.
    return std::abs(a - b) < 1e-9;
}

}  // namespace

// Each test builds its own MotorPrueba and drives the handler `h`, then checks what reached the
// player `p` and the store `almacen`. Time moves only through `avanzar`, so ramps and timers can
// be checked to the millisecond. A test that needs settings already stored builds it with `false`,
// fills the store and calls `iniciar` itself.
class TstHandlerVolumen : public QObject {
    Q_OBJECT

private slots:
    // One row beyond each limit and one inside: 1.4 must come down to 1.0, -0.2 must rise to 0.0,
    // and 0.35 must pass unchanged.
    void cambiarVolumen_data() {
        QTest::addColumn<double>("pedido");
        QTest::addColumn<double>("esperado");
        QTest::newRow("1,4") << 1.4 << 1.0;
        QTest::newRow("-0,2") << -0.2 << 0.0;
        QTest::newRow("0,35") << 0.35 << 0.35;
    }

    void cambiarVolumen() {
        QFETCH(double, pedido);
        QFETCH(double, esperado);
        MotorPrueba m;
        esperar(m.h->cambiarVolumen(pedido));
        // The observable, the store, the player and the media state must all hold the clamped
        // value. If one kept the raw 1.4, the others would disagree with it.
        QCOMPARE(m.h->volumen().valor(), esperado);
        QCOMPARE(m.almacen->real(QStringLiteral("volumen")), std::optional<double>(esperado));
        QCOMPARE(m.p->volumen(), esperado);
        QCOMPARE(m.h->estadoMedios().volumen, esperado);
    }

    // Not a number, from wherever it comes, changes nothing and is not kept.
    void noNumerosRechazados_data() {
        QTest::addColumn<double>("valor");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }

    // An infinity is not clamped the way 1.4 is: the call is dropped whole. The starting values
    // 0.5 and 1.25 differ from the defaults and the limits, so a reset or a clamp would show.
    void noNumerosRechazados() {
        QFETCH(double, valor);
        MotorPrueba m;
        esperar(m.h->cambiarVolumen(0.5));
        esperar(m.h->cambiarVelocidad(1.25));
        // Counted after the two valid changes, so that any further entry could come only from the
        // rejected values.
        const qsizetype llamadas = m.p->volumenes.size();
        esperar(m.h->setVolume(valor));
        esperar(m.h->setSpeed(valor));
        QCOMPARE(m.h->volumen().valor(), 0.5);
        QCOMPARE(m.h->velocidad().valor(), 1.25);
        QCOMPARE(m.almacen->real(QStringLiteral("volumen")), std::optional<double>(0.5));
        QCOMPARE(m.almacen->real(QStringLiteral("velocidad")), std::optional<double>(1.25));
        QCOMPARE(m.p->volumenes.size(), llamadas);
        QCOMPARE(m.p->velocidad(), 1.25);
        QCOMPARE(m.h->estadoMedios().volumen, 0.5);

        // Stored by an earlier version: read as absent.
        MotorPrueba n(false);
        // The store is filled before `iniciar`, which reads it. Both settings are checked because,
        // for +inf, a clamped volume would also be 1.0, while a clamped speed would be 2.0 and
        // give itself away.
        n.almacen->ponerReal(QStringLiteral("volumen"), valor);
        n.almacen->ponerReal(QStringLiteral("velocidad"), valor);
        n.iniciar();
        QCOMPARE(n.h->volumen().valor(), 1.0);
        QCOMPARE(n.p->volumen(), 1.0);
        QCOMPARE(n.h->velocidad().valor(), 1.0);
    }

    // Muting stores 0.0, so the 0.6 that the second toggle brings back cannot come from the stored
    // volume.
    void silencio() {
        MotorPrueba m;
        esperar(m.h->cambiarVolumen(0.6));
        esperar(m.h->alternarSilencio());
        QCOMPARE(m.h->volumen().valor(), 0.0);
        QCOMPARE(m.almacen->real(QStringLiteral("volumen")), std::optional<double>(0.0));
        esperar(m.h->alternarSilencio());
        QCOMPARE(m.h->volumen().valor(), 0.6);
    }

    // When the program starts muted there is no earlier volume to go back to, so unmuting falls
    // back to 0.7 rather than staying at 0.
    void silencioGuardadoVuelveA07() {
        MotorPrueba m(false);
        m.almacen->ponerReal(QStringLiteral("volumen"), 0.0);
        m.iniciar();
        QCOMPARE(m.h->volumen().valor(), 0.0);
        QCOMPARE(m.p->volumen(), 0.0);
        esperar(m.h->alternarSilencio());
        QCOMPARE(m.h->volumen().valor(), 0.7);
    }

    void ajustesGuardados() {
        MotorPrueba m(false);
        m.almacen->ponerEntero(QStringLiteral("fundido"), 4);
        m.almacen->ponerBooleano(QStringLiteral("autoplay"), false);
        m.almacen->ponerReal(QStringLiteral("volumen"), 0.8);
        // Out of range on purpose: 7.0 must be read as 2.0, and the player must be given the
        // clamped speed too.
        m.almacen->ponerReal(QStringLiteral("velocidad"), 7.0);
        m.iniciar();
        QCOMPARE(m.h->fundido().valor(), 4);
        QVERIFY(!m.h->autoplay().valor());
        QCOMPARE(m.h->volumen().valor(), 0.8);
        QCOMPARE(m.p->volumen(), 0.8);
        QCOMPARE(m.h->velocidad().valor(), 2.0);
        QCOMPARE(m.p->velocidad(), 2.0);
    }

    void guardadosFueraDeRango_data() {
        QTest::addColumn<qint64>("fundido");
        QTest::addColumn<double>("volumen");
        QTest::addColumn<int>("fundidoLeido");
        QTest::addColumn<double>("volumenLeido");
        // 1e308 is huge but finite, so it is clamped to 1.0 instead of being treated as absent
        // like an infinity. The fade has its own range, 0 to 12: 5000000 gives 12 and -3 gives 0.
        QTest::newRow("enormes") << qint64(5000000) << 1e308 << 12 << 1.0;
        QTest::newRow("negativos") << qint64(-3) << -2.0 << 0 << 0.0;
    }

    void guardadosFueraDeRango() {
        QFETCH(qint64, fundido);
        QFETCH(double, volumen);
        QFETCH(int, fundidoLeido);
        QFETCH(double, volumenLeido);
        MotorPrueba m(false);
        m.almacen->ponerEntero(QStringLiteral("fundido"), fundido);
        m.almacen->ponerReal(QStringLiteral("volumen"), volumen);
        m.iniciar();
        QCOMPARE(m.h->fundido().valor(), fundidoLeido);
        QCOMPARE(m.h->volumen().valor(), volumenLeido);
        QCOMPARE(m.p->volumen(), volumenLeido);
    }

    // A stored speed that the player refuses falls back to 1.0 without an error, because nobody
    // has just asked for it. The same refusal in `cambiarVelocidad` does report one.
    void velocidadRechazadaAlIniciar() {
        MotorPrueba m(false);
        m.almacen->ponerReal(QStringLiteral("velocidad"), 1.5);
        m.p->rechazaVelocidad = true;
        // Connected before `iniciar`, or an error emitted while starting would go uncounted.
        QSignalSpy errores(m.h.get(), &MusicHandler::errores);
        m.iniciar();
        QCOMPARE(m.h->velocidad().valor(), 1.0);
        QCOMPARE(errores.count(), 0);
    }

    void cambiarVelocidad_data() {
        QTest::addColumn<double>("pedida");
        QTest::addColumn<bool>("rechaza");
        QTest::addColumn<double>("esperada");
        QTest::newRow("3 → 2") << 3.0 << false << 2.0;
        QTest::newRow("0,25 → 0,5") << 0.25 << false << 0.5;
        QTest::newRow("1,25") << 1.25 << false << 1.25;
        QTest::newRow("rechazada") << 1.5 << true << 1.0;
    }

    void cambiarVelocidad() {
        QFETCH(double, pedida);
        QFETCH(bool, rechaza);
        QFETCH(double, esperada);
        MotorPrueba m;
        m.p->rechazaVelocidad = rechaza;
        QSignalSpy errores(m.h.get(), &MusicHandler::errores);
        esperar(m.h->cambiarVelocidad(pedida));
        QCOMPARE(m.h->velocidad().valor(), esperada);
        // A refusal must be reported exactly once, and a clamped request is not an error.
        QCOMPARE(errores.count(), rechaza ? 1 : 0);
        if (rechaza) {
            QCOMPARE(errores.first().first().toString(), QStringLiteral("No se pudo cambiar la velocidad."));
            // The key must be absent, not merely hold 1.0: a refused speed that was kept would be
            // read again at the next start.
            QVERIFY(!m.almacen->contiene(QStringLiteral("velocidad")));
        } else {
            QCOMPARE(m.almacen->real(QStringLiteral("velocidad")), std::optional<double>(esperada));
            QCOMPARE(m.h->estadoMedios().velocidad, esperada);
        }
    }

    // `ticks` is the ramp's length divided by 50 ms. The fade-in lasts half the fade setting, up
    // to 4 s: 1 gives 500 ms and 10 steps, 6 gives 3 s and 60, and 12 would give 6 s but stops at
    // 4 s and 80. Resuming takes 400 ms, 8 steps, even with a fade of 5.
    void rampas_data() {
        QTest::addColumn<int>("fundido");
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("ticks");
        QTest::newRow("entrada con fundido 1: 500 ms") << 1 << "carga" << 10;
        QTest::newRow("entrada con fundido 6: 3 s") << 6 << "carga" << 60;
        QTest::newRow("entrada con fundido 12: 4 s") << 12 << "carga" << 80;
        QTest::newRow("reanudar: 400 ms") << 5 << "reanudar" << 8;
    }

    void rampas() {
        QFETCH(int, fundido);
        QFETCH(QString, caso);
        QFETCH(int, ticks);
        MotorPrueba m;
        esperar(m.h->cambiarVolumen(0.5));
        esperar(m.h->cambiarFundido(fundido));
        // Resuming needs a song that is already under way. The 10 s let the 2.5 s fade-in finish,
        // so that only the resume ramp is measured.
        if (caso == "reanudar") {
            m.reproducir(cancionesPrueba(2));
            m.avanzar(10s);
            esperar(m.h->pause());
        }
        const qsizetype antes = m.p->volumenes.size();
        if (caso == "reanudar")
            esperar(m.h->play());
        else
            m.reproducir(cancionesPrueba(2));

        // Silent before the first sound, then one step every 50 ms, linear in the factor.
        QCOMPARE(desde(m, antes), QList<double>{0.0});
        // One millisecond short of the first step, so the initial 0.0 must still be the only call.
        m.avanzar(Ms(49));
        QCOMPARE(desde(m, antes).size(), 1);
        for (int k = 1; k <= ticks; ++k) {
            // The first lap adds just the millisecond missing from 50, and the later ones add a
            // whole step. With 60 ticks, lap 30 must send 0.5 * 30 / 60 = 0.25.
            m.avanzar(k == 1 ? Ms(1) : Ms(50));
            const QList<double> v = desde(m, antes);
            QCOMPARE(v.size(), k + 1);
            QVERIFY2(casiIgual(v.last(), 0.5 * double(k) / ticks), qPrintable(QString::number(v.last())));
        }
        // The ramp must stop by itself: the silent start plus `ticks` steps, and no more calls
        // however long it plays.
        m.avanzar(1s);
        QCOMPARE(desde(m, antes).size(), ticks + 1);
        QCOMPARE(m.p->volumen(), 0.5);
    }

    // With no fade set, loading, pausing, resuming, seeking and passing from one song to the next
    // must not touch the volume. The seek to 178 s followed by 5 s of play crosses the end of the
    // first song.
    void sinFundidoNoHayRampas() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(3));
        m.avanzar(10s);
        esperar(m.h->pause());
        esperar(m.h->play());
        esperar(m.h->seek(Ms(178000)));
        m.avanzar(5s);
        // Only the volume of iniciar was ever sent.
        QCOMPARE(m.p->volumenes, QList<double>{1.0});
    }

    void rampaCortaEsUnPaso() {
        // 80 ms left when the fade-out starts: a single step.
        MotorPrueba m;
        esperar(m.h->cambiarFundido(6));
        m.reproducir(cancionesPrueba(2));
        // Lets the 3 s fade-in end first, since its steps would otherwise mix with the one
        // expected below.
        m.avanzar(3s);
        const qsizetype antes = m.p->volumenes.size();
        esperar(m.h->seek(Ms(179920)));
        m.avanzar(Ms(50));
        QCOMPARE(desde(m, antes), QList<double>{0.0});
    }

    void fundidoDeSalida() {
        MotorPrueba m;
        esperar(m.h->cambiarFundido(6));
        m.reproducir(cancionesPrueba(2));
        // The fade-in takes 3 s, so at 4 s the volume is full and the seek starts from a steady
        // state.
        m.avanzar(4s);
        esperar(m.h->seek(Ms(170000)));
        m.avanzar(Ms(3900));  // 173.9 s: still outside the last 6 seconds
        QCOMPARE(m.p->volumen(), 1.0);
        const qsizetype antes = m.p->volumenes.size();
        m.avanzar(Ms(100));   // the report at 174.0 s starts a 6-second ramp down
        m.avanzar(Ms(3000));  // halfway
        QVERIFY(casiIgual(m.p->volumen(), 0.5));
        // Three seconds hold 60 steps of 50 ms. The report that starts the ramp sends nothing
        // itself, or there would be 61.
        QCOMPARE(desde(m, antes).size(), 60);
        // 59 more steps make 119 of 120, which leaves 1/120 of the volume.
        m.avanzar(Ms(2950));  // 179.95 s: one step to go
        QVERIFY(casiIgual(m.p->volumen(), 1.0 / 120));
        // The song ends with the last step; the next one starts silent and fades in over 3 s.
        const qsizetype cargas = m.p->cargas.size();
        // The last step and the end of the song fall on the same instant. The 0.0 checked below
        // must hold after the next song has loaded, so the load must not bring back full volume.
        m.avanzar(Ms(50));
        QCOMPARE(m.p->cargas.size(), cargas + 1);
        QCOMPARE(m.p->volumen(), 0.0);
        m.avanzar(3s);
        QCOMPARE(m.p->volumen(), 1.0);
    }

    void seekCancelaElFundidoDeSalida() {
        MotorPrueba m;
        esperar(m.h->cambiarVolumen(0.8));
        esperar(m.h->cambiarFundido(6));
        m.reproducir(cancionesPrueba(2));
        m.avanzar(4s);
        esperar(m.h->seek(Ms(175000)));
        // From 175 s only 5 s remain, already inside the 6 s window, so the fade starts although
        // playback never crossed its beginning.
        m.avanzar(2s);
        QVERIFY(m.p->volumen() < 0.8);
        esperar(m.h->seek(Ms(60000)));
        // Leaving the window gives back the full 0.8 at once, without a ramp. The 5 s that follow
        // show that no step of the cancelled fade is still pending.
        QCOMPARE(m.p->volumen(), 0.8);
        m.avanzar(5s);
        QCOMPARE(m.p->volumen(), 0.8);
        QCOMPARE(m.h->indice().valor(), 0);
        // Near the end again, it fades out again.
        esperar(m.h->seek(Ms(176000)));
        m.avanzar(2s);
        QVERIFY(m.p->volumen() < 0.8);
    }

    // A song that repeats itself has no next song to fade into. At 179.9 s it is deep inside the
    // last 6 seconds and must still play at full volume.
    void repetirUnaNoFunde() {
        MotorPrueba m;
        esperar(m.h->cambiarFundido(6));
        esperar(m.h->setRepeatMode(plataforma::ModoRepeticion::Uno));
        m.reproducir(cancionesPrueba(1));
        m.avanzar(4s);
        esperar(m.h->seek(Ms(175000)));
        m.avanzar(Ms(4900));
        QCOMPARE(m.p->volumen(), 1.0);
    }

    void fundidoCeroDevuelveElVolumen() {
        MotorPrueba m;
        esperar(m.h->cambiarVolumen(0.9));
        esperar(m.h->cambiarFundido(6));
        m.reproducir(cancionesPrueba(2));
        m.avanzar(4s);
        esperar(m.h->seek(Ms(175000)));
        m.avanzar(2s);
        QVERIFY(m.p->volumen() < 0.9);
        // Setting the fade to 0 halfway down must also end the ramp under way, or the volume would
        // stay low or keep falling.
        esperar(m.h->cambiarFundido(0));
        QCOMPARE(m.p->volumen(), 0.9);
        QCOMPARE(m.almacen->entero(QStringLiteral("fundido")), std::optional<qint64>(0));
        // This reaches 179 s, still within the same song, so a leftover step would show here.
        m.avanzar(2s);
        QCOMPARE(m.p->volumen(), 0.9);
    }

    void fundidoAVelocidadDoble() {
        // At 2× the last 6 seconds of the song go by in 3: the fade ends with the song.
        MotorPrueba m;
        esperar(m.h->cambiarFundido(6));
        esperar(m.h->cambiarVelocidad(2.0));
        m.reproducir(cancionesPrueba(2));
        m.avanzar(4s);
        esperar(m.h->seek(Ms(174000)));
        const qsizetype cargas = m.p->cargas.size();
        // 2.95 s at double speed cover 5.9 s of the song, up to 179.9 s. That is 59 of the 60
        // steps, so about 1/60 of the volume is left.
        m.avanzar(Ms(2950));
        QCOMPARE(m.p->cargas.size(), cargas);
        QVERIFY(m.p->volumen() > 0.0 && m.p->volumen() < 0.05);
        m.avanzar(Ms(50));
        QCOMPARE(m.p->cargas.size(), cargas + 1);
    }

    void temporizador() {
        MotorPrueba m;
        esperar(m.h->cambiarVolumen(0.5));
        esperar(m.h->cambiarFundido(2));
        m.reproducir(cancionesPrueba(20, 1, 600));
        m.avanzar(5s);
        QSignalSpy fin(&m.h->finTemporizador(), &ObservableBase::cambio);
        m.h->programarTemporizador(30min);
        QCOMPARE(m.h->finTemporizador().valor(), std::optional<QDateTime>(m.reloj.ahora().addSecs(1800)));
        QCOMPARE(fin.count(), 1);
        // One millisecond before the timer ends nothing may have changed yet, not even by a first
        // fade step.
        m.avanzar(30min - 1ms);
        QVERIFY(m.h->sonando());
        QCOMPARE(m.p->volumen(), 0.5);

        const qsizetype antes = m.p->volumenes.size();
        m.avanzar(1ms);
        // The end time is cleared when the final fade begins, not when playback stops 4 s later.
        QVERIFY(!m.h->finTemporizador().valor());
        m.avanzar(2s);
        // The timer's fade lasts 4 s, whatever the fade setting of 2: halfway through its 80
        // steps, 0.5 has dropped to 0.25.
        QVERIFY(casiIgual(m.p->volumen(), 0.25));
        QVERIFY(m.h->sonando());
        m.avanzar(2s);
        // Steps down to silence, the pause, then the listener's volume back for the next play.
        QVERIFY(!m.h->sonando());
        const QList<double> v = desde(m, antes);
        QVERIFY(v.size() >= 80);
        // The next to last call is the quietest, at most one step above silence: 0.5 / 80 =
        // 0.00625. The last one restores the volume, which must come after the pause so that it is
        // not heard.
        QVERIFY(v.at(v.size() - 2) <= 0.5 / 80 + 1e-9);
        QCOMPARE(v.last(), 0.5);
        m.avanzar(1s);
        QCOMPARE(m.p->volumenes.size(), antes + v.size());

        esperar(m.h->play());
        // The restored 0.5 must not sound when resuming: play starts from silence and takes the
        // usual 400 ms to climb.
        QCOMPARE(m.p->volumen(), 0.0);
        m.avanzar(400ms);
        QCOMPARE(m.p->volumen(), 0.5);
    }

    // The timer by time and the one by end of song exclude each other: setting either clears the
    // other, and a new time replaces the old one instead of adding to it.
    void estadosDelTemporizador() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(3));
        m.h->programarTemporizador(10min);
        QVERIFY(m.h->finTemporizador().valor());
        m.h->temporizadorAlAcabarCancion();
        QVERIFY(!m.h->finTemporizador().valor());
        QVERIFY(m.h->pararAlAcabar().valor());
        m.h->programarTemporizador(20min);
        QVERIFY(!m.h->pararAlAcabar().valor());
        QCOMPARE(m.h->finTemporizador().valor(), std::optional<QDateTime>(m.reloj.ahora().addSecs(1200)));
        m.h->programarTemporizador(5min);  // restarts
        QCOMPARE(m.h->finTemporizador().valor(), std::optional<QDateTime>(m.reloj.ahora().addSecs(300)));
        m.h->cancelarTemporizador();
        QVERIFY(!m.h->finTemporizador().valor());
        QVERIFY(!m.h->pararAlAcabar().valor());
        // A cancelled timer never fires.
        m.avanzar(10min);
        QVERIFY(m.h->sonando());
    }

    // The 180 s are the length of the song. Playback must stop on the same song, rewound to 0, and
    // the request is spent, so the next play is not cut short.
    void pararAlAcabar() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(3));
        m.h->temporizadorAlAcabarCancion();
        m.avanzar(180s);
        QCOMPARE(m.h->indice().valor(), 0);
        QVERIFY(!m.h->sonando());
        QCOMPARE(m.p->posicion(), Ms(0));
        QVERIFY(!m.h->pararAlAcabar().valor());
    }
};

QTEST_GUILESS_MAIN(TstHandlerVolumen)
#include "tst_handler_volumen.moc"
