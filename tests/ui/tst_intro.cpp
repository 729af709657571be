/*
 * Checks the start-up intro on a clock that the test moves by hand, so long waits need no real
 * time. The timing cases take a shown intro from nuevaIntro(), fill a PasosArranque with fake
 * steps that last a given number of test milliseconds, pass both to cargarDuranteIntro() and
 * advance the clock until listo() is true. The time reached and the call counters then tell what
 * the start-up did. The clock must exist before the intro and outlive it, which init() and
 * cleanup() see to.
 */
#include <QAccessible>
#include <QtTest>
#include <stdexcept>

#include "reloj_manual.h"
#include "ui/animacion.h"
#include "ui/arranque.h"
#include "ui/intro.h"

using namespace lunavox;
using pruebas::RelojManual;

namespace {

// A step that takes `ms` on the test's clock (0: ends at once); -1 never ends.
std::function<QCoro::Task<>()> paso(qint64 ms, int* llamadas = nullptr) {
    // The outer lambda is a plain function, so the counter goes up at the call, before any
    // waiting. The inner one is the coroutine and takes the time as a parameter: parameters are
    // copied into its frame, while captures stay in a lambda object that may be gone when the wait
    // ends.
    return [ms, llamadas]() -> QCoro::Task<> {
        if (llamadas) ++*llamadas;
        return [](qint64 espera) -> QCoro::Task<> {
            // A billion ms is over eleven days of test time, far past the 20000 ms that is the
            // longest limit used here.
            if (espera < 0) espera = 1'000'000'000;
            if (espera > 0) co_await ui::esperar(espera);
        }(ms);
    };
}

std::function<QCoro::Task<>()> falla(qint64 ms) {
    return [ms]() -> QCoro::Task<> {
        return [](qint64 espera) -> QCoro::Task<> {
            // The throw comes after the wait, so the error travels inside the task and reaches
            // whoever awaits it, not the code that merely called the step.
            co_await ui::esperar(espera);
            throw std::runtime_error("el índice no se pudo leer");
        }(ms);
    };
}

}  // namespace

class TstIntro : public QObject {
    Q_OBJECT

    std::unique_ptr<RelojManual> _reloj;
    std::unique_ptr<ui::Intro> _intro;

    ui::Intro* nuevaIntro(QSize tamano = QSize(380, 600)) {
        // The intro gets a factory, not a finished page; the object name lets relevoYSalida() see
        // whether the page has been built yet.
        _intro = std::make_unique<ui::Intro>([] {
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("revelada"));
            return w;
        });
        _intro->resize(tamano);
        _intro->show();
        // Shown (the start-up checks that) but the scene is not painted: these
        // cases are about time, and painting thousands of frames is slow.
        _intro->findChild<QWidget*>(QStringLiteral("escenaIntro"))->hide();
        _reloj->procesar();
        return _intro.get();
    }

    // Advances until the intro is ready or `limite` ms have passed; the time it became ready.
    qint64 hastaListo(qint64 limite) {
        // The limit counts from this call, but the result is the clock's own reading. A timeout
        // returns that reading too, so it is the caller's comparison that fails.
        const qint64 inicio = _reloj->ahora();
        while (!_intro->listo() && _reloj->ahora() - inicio < limite)
            _reloj->avanzar(1);
        return _reloj->ahora();
    }

private slots:
    void init() { _reloj = std::make_unique<RelojManual>(); }
    void cleanup() {
        // The intro goes first, while the clock it runs on still exists.
        _intro.reset();
        _reloj.reset();
    }

    void diametroDelDisco_data() {
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<int>("diametro");
        // The rows fit 55 % of the shorter side, held between 180 and 340: 380 gives 209 and 600
        // gives 330, while 2160 would give 1188 and is cut to 340, and 200 would give 110 and is
        // raised to 180.
        QTest::newRow("380 × 600") << QSize(380, 600) << 209;
        QTest::newRow("apaisada, lado corto 600") << QSize(1000, 600) << 330;
        QTest::newRow("muy grande") << QSize(3840, 2160) << 340;
        QTest::newRow("muy pequeña") << QSize(200, 300) << 180;
    }
    void diametroDelDisco() {
        QFETCH(QSize, ventana);
        QFETCH(int, diametro);
        QCOMPARE(ui::Intro::diametroDisco(ventana), diametro);
    }

    // The hand-over never comes before 2.3 s, and never later than the local
    // loading plus 12 s, whatever the three parallel steps do.
    void momentoDelRelevo_data() {
        QTest::addColumn<qint64>("descargas");
        QTest::addColumn<qint64>("sesion");
        QTest::addColumn<qint64>("paralelo");
        QTest::addColumn<qint64>("relevo");
        QTest::newRow("todo al instante") << qint64(0) << qint64(0) << qint64(0) << qint64(2300);
        QTest::newRow("antes de que acabe la entrada")
            << qint64(100) << qint64(100) << qint64(900) << qint64(2300);
        // 1800 + 1200 = 3000: the two local steps run one after the other. Side by side they would
        // end at 1800 and the hand-over would come at 2300.
        QTest::newRow("carga local lenta") << qint64(1800) << qint64(1200) << qint64(0) << qint64(3000);
        QTest::newRow("red lenta") << qint64(300) << qint64(200) << qint64(4000) << qint64(4500);
        // The 12 s count from the end of the local part, 300 + 200 + 12000, whereas in the last
        // row, whose local part never ends, they count from the start.
        QTest::newRow("red que no contesta") << qint64(300) << qint64(200) << qint64(-1) << qint64(12500);
        // Not in the rules, which trust the disk: a keyring that never answers
        // would keep the program behind the intro for ever.
        QTest::newRow("llavero que no contesta") << qint64(300) << qint64(-1) << qint64(0) << qint64(12000);
    }
    void momentoDelRelevo() {
        QFETCH(qint64, descargas);
        QFETCH(qint64, sesion);
        QFETCH(qint64, paralelo);
        QFETCH(qint64, relevo);
        ui::Intro* intro = nuevaIntro();
        ui::PasosArranque pasos;
        pasos.cargarDescargas = paso(descargas);
        pasos.cargarSesion = paso(sesion);
        pasos.iniciarAudio = paso(paralelo);
        // Half as long, so the audio step is the one that sets the expected time. A -1 is passed
        // on as it is, because -1 / 2 is 0 in integers and would end at once.
        pasos.refrescarSesion = paso(paralelo < 0 ? paralelo : paralelo / 2);
        pasos.cargarPortada = paso(0);
        const qint64 inicio = _reloj->ahora();
        ui::cargarDuranteIntro(intro, pasos);
        // Stops 1 ms and one clock step short of the expected time; the check after it allows one
        // clock step of delay.
        _reloj->avanzar(relevo - 1 - RelojManual::kPaso);
        QVERIFY2(!intro->listo(), "relevo antes de tiempo");
        const qint64 momento = hastaListo(20000) - inicio;
        QVERIFY2(momento >= relevo && momento <= relevo + RelojManual::kPaso,
                 qPrintable(QString::number(momento)));
        QVERIFY(intro->pagina() != nullptr);
    }

    // A stored part that cannot be read costs only itself.
    void unFalloLocalSeAnotaYNoBloquea_data() {
        QTest::addColumn<bool>("fallanDescargas");
        QTest::newRow("descargas") << true;
        QTest::newRow("sesión") << false;
    }
    void unFalloLocalSeAnotaYNoBloquea() {
        QFETCH(bool, fallanDescargas);
        ui::Intro* intro = nuevaIntro();
        int sesion = 0, audio = 0, refresco = 0, portada = 0;
        ui::PasosArranque pasos;
        pasos.cargarDescargas = fallanDescargas ? falla(100) : paso(0);
        pasos.cargarSesion = fallanDescargas ? paso(0, &sesion) : falla(100);
        pasos.iniciarAudio = paso(0, &audio);
        pasos.refrescarSesion = paso(0, &refresco);
        pasos.cargarPortada = paso(0, &portada);
        QTest::ignoreMessage(QtDebugMsg, "Intro: el índice no se pudo leer");
        ui::cargarDuranteIntro(intro, pasos);
        QCOMPARE(hastaListo(5000), qint64(2300));
        // The counter hangs on the session step only when the downloads fail; a count of 1 shows
        // that the failure did not skip the step after it.
        if (fallanDescargas) QCOMPARE(sesion, 1);
        QCOMPARE(audio, 1);
        QCOMPARE(refresco, 1);
        QCOMPARE(portada, 1);
    }

    // When the local part ends after the intro stopped waiting, the rest still runs.
    void cargaLocalTardiaSigueDetras() {
        ui::Intro* intro = nuevaIntro();
        int audio = 0;
        ui::PasosArranque pasos;
        pasos.cargarSesion = paso(13000);
        pasos.iniciarAudio = paso(0, &audio);
        int portada = 0;
        pasos.cargarPortada = paso(0, &portada);
        QTest::ignoreMessage(QtDebugMsg, "Intro: la carga local no ha terminado a tiempo; sigue por detrás");
        ui::cargarDuranteIntro(intro, pasos);
        QCOMPARE(hastaListo(20000), qint64(12000));
        QCOMPARE(audio, 0);
        QCOMPARE(portada, 1);  // loaded without waiting for the hanging keyring
        // Moves the clock from 12000 to 13100, past the 13000 at which the session step ends; the
        // audio step waited for that.
        _reloj->avanzar(1100);
        QCOMPARE(audio, 1);
        QCOMPARE(portada, 2);  // and again once the session is known
    }

    void textosDeEstado_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("sinRed");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("sin sesión") << QString() << false << QStringLiteral("Preparando tu música…");
        QTest::newRow("con sesión") << QStringLiteral("Ana") << false << QStringLiteral("Hola de nuevo, Ana");
        QTest::newRow("sin conexión") << QStringLiteral("Ana") << true
                                      << QStringLiteral("Sin conexión: tus descargas siguen disponibles");
    }
    void textosDeEstado() {
        QFETCH(QString, nombre);
        QFETCH(bool, sinRed);
        QFETCH(QString, esperado);
        ui::Intro* intro = nuevaIntro();
        ui::PasosArranque pasos;
        pasos.nombreUsuario = [nombre]() -> std::optional<QString> {
            if (nombre.isEmpty()) return std::nullopt;
            return nombre;
        };
        // A failed cover is what the status reports as being offline, and it wins over the
        // greeting although the name is known.
        pasos.portadaConError = [sinRed] { return sinRed; };
        ui::cargarDuranteIntro(intro, pasos);
        _reloj->avanzar(500);
        QCOMPARE(intro->estado(), esperado);
        // Screen readers read the status too.
        QWidget* escena = intro->findChild<QWidget*>(QStringLiteral("escenaIntro"));
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(escena);
        QVERIFY(acc);
        QCOMPARE(acc->text(QAccessible::Name), esperado);
        QCOMPARE(acc->role(), QAccessible::StaticText);
    }

    void reanudaSoloAlRelevar() {
        ui::Intro* intro = nuevaIntro();
        int reanudado = 0;
        bool listoAlReanudar = false;
        ui::PasosArranque pasos;
        pasos.reanudar = [&] {
            ++reanudado;
            // Read inside the callback, so the case proves the order: the intro is already ready
            // when playback resumes.
            listoAlReanudar = intro->listo();
        };
        ui::cargarDuranteIntro(intro, pasos);
        _reloj->avanzar(2000);
        QCOMPARE(reanudado, 0);
        hastaListo(1000);
        _reloj->procesar();
        QCOMPARE(reanudado, 1);
        QVERIFY(listoAlReanudar);
    }

    // Only the scene until ready; then the page under it, and after 650 ms the
    // scene is gone and nothing of the intro keeps running.
    void relevoYSalida() {
        ui::Intro* intro = nuevaIntro(QSize(800, 700));
        _reloj->avanzar(200);
        QVERIFY(!intro->findChild<QWidget*>(QStringLiteral("revelada")));
        QVERIFY(intro->relojesEnMarcha());
        bool terminada = false;
        connect(intro, &ui::Intro::terminada, this, [&] { terminada = true; });
        // Works at 200 ms, so the 2.3 s minimum belongs to cargarDuranteIntro() and not to the
        // intro itself. The page exists as soon as this call returns.
        intro->marcarListo();
        QWidget* pagina = intro->findChild<QWidget*>(QStringLiteral("revelada"));
        QVERIFY(pagina);
        QWidget* escena = intro->findChild<QWidget*>(QStringLiteral("escenaIntro"));
        QVERIFY(escena->testAttribute(Qt::WA_TransparentForMouseEvents));
        intro->salir();
        // Looks 40 ms before the end of the exit and then, 60 ms later, 20 ms after it.
        _reloj->avanzar(ui::Intro::kSalidaMs - 40);
        QVERIFY(intro->escenaPresente());
        _reloj->avanzar(60);
        QVERIFY(terminada);
        QVERIFY(!intro->escenaPresente());
        QVERIFY(!intro->relojesEnMarcha());
        QCOMPARE(_reloj->pedidos(), 0);
        QVERIFY(pagina->isVisible());
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included below or the
// program does not link.
QTEST_MAIN(TstIntro)
#include "tst_intro.moc"
