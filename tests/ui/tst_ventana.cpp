/*
 * Checks how the window's size and maximised state are saved and read back, and how mini mode is
 * entered and left, against a fake window, an in-memory store and a clock moved by hand. Each test
 * registers its doubles and keeps raw pointers to them, to set state beforehand and read the
 * outcome afterwards. Calls to the code under test carry no window or store, so a test must
 * register what it needs first. Qt Test runs init before every test and data row, which empties
 * the registry and ends the life of those pointers.
 */
#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QtTest>

#include "almacen_memoria.h"
#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"
#include "reloj_manual.h"
#include "ui/nav.h"
#include "ventana.h"
#include "ventana_falsa.h"

using namespace lunavox;

namespace {

// A window service whose resize fails, as a window gone under the program would.
class VentanaQueFalla : public pruebas::VentanaFalsa {
public:
    // Only resizing throws; the other calls keep the fake's behaviour, so the test can still read
    // the focus flag afterwards.
    void ponerTamano(QSize) override { throw std::runtime_error("sin ventana"); }
};

// Runs a switch on the manual clock until it ends; whether it failed.
bool cambiar(pruebas::RelojManual& reloj, QCoro::Task<> (*cambio)()) {
    bool fallo = false;
    // The lambda needs a name: its coroutine reaches the captures through the lambda object, which
    // has to outlive every suspension.
    auto envoltura = [&]() -> QCoro::Task<> {
        try {
            co_await cambio();
        } catch (const std::exception&) {
            fallo = true;
        }
    };
    auto tarea = envoltura();
    // The switch has to end within this second of manual time. One still waiting would leave fallo
    // false, and its coroutine refers to locals of this function.
    reloj.avanzar(1000);
    return fallo;
}

// Hands the window to the registry and returns a raw pointer, taken before the move empties v. It
// is valid until the registry is emptied or the service replaced.
pruebas::VentanaFalsa* registrarVentana(std::unique_ptr<pruebas::VentanaFalsa> v = nullptr) {
    if (!v) v = std::make_unique<pruebas::VentanaFalsa>();
    auto* r = v.get();
    plataforma::Registro::i().registrar<plataforma::ServicioVentana>(std::move(v));
    return r;
}

}  // namespace

class TstVentana : public QObject {
    Q_OBJECT
private slots:
    void init() {
        plataforma::Registro::i().vaciar();
        AppNav::modoMini().poner(false);
    }

    // guardar seeds the store with 900 × 650, so a row expecting that size shows the window's own
    // size was not saved.
    void guardar_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<QString>("guardado");  // "w×h max" after the save
        QTest::newRow("normal") << "" << QSize(1000, 700) << "1000×700 no";
        QTest::newRow("maximizada: el tamaño normal se queda")
            << "maximizada" << QSize(1400, 900) << "900×650 sí";
        QTest::newRow("pantalla completa") << "completa" << QSize(1400, 900) << "900×650 no";
        QTest::newRow("minimizada") << "minimizada" << QSize(1000, 700) << "900×650 no";
        // One pixel under the 380 × 600 minimum on either side rejects the whole size, yet the
        // maximised flag is still written as "no".
        QTest::newRow("379 de ancho") << "" << QSize(379, 700) << "900×650 no";
        QTest::newRow("599 de alto") << "" << QSize(900, 599) << "900×650 no";
        // The dash means the flag was never written: in mini mode the save touches nothing.
        QTest::newRow("en modo mini nada") << "mini" << QSize(380, 190) << "900×650 -";
    }

    void guardar() {
        QFETCH(QString, estado);
        QFETCH(QSize, tamano);
        QFETCH(QString, guardado);
        auto* almacen = pruebas::registrarAlmacenMemoria();
        almacen->ponerReal(QStringLiteral("ventana_w"), 900);
        almacen->ponerReal(QStringLiteral("ventana_h"), 650);
        auto* v = registrarVentana();
        v->tamano_ = tamano;
        v->maximizada_ = estado == QLatin1String("maximizada");
        v->completa_ = estado == QLatin1String("completa");
        v->minimizada_ = estado == QLatin1String("minimizada");
        AppNav::modoMini().poner(estado == QLatin1String("mini"));
        VentanaGuardada::guardar();
        const auto max = almacen->booleano(QStringLiteral("ventana_max"));
        // The sizes can be dereferenced because they were seeded above; the flag was not, so it is
        // tested for presence first.
        QCOMPARE(QStringLiteral("%1×%2 %3")
                     .arg(*almacen->real(QStringLiteral("ventana_w")))
                     .arg(*almacen->real(QStringLiteral("ventana_h")))
                     .arg(!max   ? QStringLiteral("-")
                          : *max ? QStringLiteral("sí")
                                 : QStringLiteral("no")),
                 guardado);
    }

    // A burst of changes saves once, 600 ms after the last of them.
    void guardarProntoUnaVezTrasElUltimo() {
        pruebas::RelojManual reloj;
        auto* almacen = pruebas::registrarAlmacenMemoria();
        auto* v = registrarVentana();
        for (int i = 0; i < 5; ++i) {
            v->tamano_ = QSize(1000 + i, 700);
            VentanaGuardada::guardarPronto();
            // 400 ms is shorter than the 600 ms delay, so each new call comes before the previous
            // save is due.
            reloj.avanzar(400);
        }
        QCOMPARE(almacen->escrituras, 0);
        // The loop already let 400 ms pass after the last call: this makes 590, and the next step
        // 610, either side of 600.
        reloj.avanzar(190);
        QCOMPARE(almacen->escrituras, 0);
        reloj.avanzar(20);
        // Three writes are one save: width, height and the maximised flag. The width is 1004, from
        // the last pass (i = 4).
        QCOMPARE(almacen->escrituras, 3);
        QCOMPARE(almacen->real(QStringLiteral("ventana_w")), 1004.0);
        reloj.avanzar(2000);
        QCOMPARE(almacen->escrituras, 3);
    }

    void modoMini_data() {
        QTest::addColumn<bool>("maximizada");
        QTest::addColumn<bool>("completa");
        QTest::addColumn<QRect>("limites");
        QTest::addColumn<QRect>("alVolver");  // an empty one: 1280 × 820, centred
        QTest::newRow("normal") << false << false << QRect(40, 30, 1000, 700) << QRect(40, 30, 1000, 700);
        // Leaving mini mode brings back the maximised state but not full screen.
        QTest::newRow("maximizada a pantalla completa")
            << true << true << QRect(0, 0, 1400, 900) << QRect(0, 0, 1400, 900);
        // A width of 379 is too small to go back to, so the default size is expected, centred.
        QTest::newRow("límites más pequeños que 380 × 600")
            << false << false << QRect(10, 10, 379, 700) << QRect();
        QTest::newRow("límites de 380 × 600")
            << false << false << QRect(10, 10, 380, 600) << QRect(10, 10, 380, 600);
    }

    void modoMini() {
        QFETCH(bool, maximizada);
        QFETCH(bool, completa);
        QFETCH(QRect, limites);
        QFETCH(QRect, alVolver);
        pruebas::RelojManual reloj;
        auto* v = registrarVentana();
        v->limites_ = limites;
        v->tamano_ = limites.size();
        v->maximizada_ = maximizada;
        v->completa_ = completa;

        QVERIFY(!cambiar(reloj, entrarModoMini));
        QVERIFY(AppNav::modoMini().valor());
        QVERIFY(!v->completa_ && !v->maximizada_);
        QCOMPARE(v->tamano_, QSize(380, 190));
        QCOMPARE(v->minimo_, QSize(320, 150));
        QVERIFY(v->encima_);
        QVERIFY(!cambiandoDeModo());

        // Counted after entering, so that only a centring done on the way out adds to it.
        const int centrados = v->centrados;
        QVERIFY(!cambiar(reloj, salirModoMini));
        QVERIFY(!AppNav::modoMini().valor());
        QVERIFY(!v->encima_);
        QCOMPARE(v->minimo_, QSize(380, 600));
        QCOMPARE(v->maximizada_, maximizada);
        QVERIFY(!v->completa_);
        QVERIFY(v->enfocada_);
        if (alVolver.isEmpty()) {
            QCOMPARE(v->tamano_, QSize(1280, 820));
            QCOMPARE(v->centrados, centrados + 1);
        } else {
            QCOMPARE(v->limites_, alVolver);
        }
    }

    // A switch that fails lets the next one run; the mode stays where it got to.
    void unFalloDejaCambiarOtraVez() {
        pruebas::RelojManual reloj;
        auto* v = registrarVentana(std::make_unique<VentanaQueFalla>());
        QVERIFY(cambiar(reloj, entrarModoMini));
        QVERIFY(!cambiandoDeModo());
        // The mode is already mini although the resize threw, which is why leaving is still
        // possible.
        QVERIFY(AppNav::modoMini().valor());
        QVERIFY(!cambiar(reloj, salirModoMini));
        QVERIFY(!AppNav::modoMini().valor());
        QVERIFY(v->enfocada_);
    }

    // Accepted widths run from 380 to 10000, and heights start at 600 and stop short of 10001. One
    // bad or absent side discards both, so 900 × 599 gives 1280 × 820.
    void leer_data() {
        QTest::addColumn<QVariant>("ancho");
        QTest::addColumn<QVariant>("alto");
        QTest::addColumn<QSize>("esperado");
        const QVariant nada;
        QTest::newRow("nada guardado") << nada << nada << QSize(1280, 820);
        QTest::newRow("solo el ancho") << QVariant(900.0) << nada << QSize(1280, 820);
        QTest::newRow("tamaño válido") << QVariant(900.0) << QVariant(700.0) << QSize(900, 700);
        QTest::newRow("ancho 379") << QVariant(379.0) << QVariant(700.0) << QSize(1280, 820);
        QTest::newRow("ancho 380") << QVariant(380.0) << QVariant(700.0) << QSize(380, 700);
        QTest::newRow("ancho 10000") << QVariant(10000.0) << QVariant(700.0) << QSize(10000, 700);
        QTest::newRow("ancho 10001") << QVariant(10001.0) << QVariant(700.0) << QSize(1280, 820);
        QTest::newRow("alto 599") << QVariant(900.0) << QVariant(599.0) << QSize(1280, 820);
        QTest::newRow("alto 600") << QVariant(900.0) << QVariant(600.0) << QSize(900, 600);
        QTest::newRow("alto 10001") << QVariant(900.0) << QVariant(10001.0) << QSize(1280, 820);
        QTest::newRow("ancho como texto")
            << QVariant(QStringLiteral("900")) << QVariant(700.0) << QSize(1280, 820);
    }

    void leer() {
        QFETCH(QVariant, ancho);
        QFETCH(QVariant, alto);
        QFETCH(QSize, esperado);
        auto* almacen = pruebas::registrarAlmacenMemoria();
        // An invalid variant stands for a key that was never stored. Inserting straight into the
        // map lets a row store text where a number belongs.
        if (ancho.isValid()) almacen->valores.insert(QStringLiteral("ventana_w"), ancho);
        if (alto.isValid()) almacen->valores.insert(QStringLiteral("ventana_h"), alto);
        const VentanaGuardada v = QCoro::waitFor(VentanaGuardada::leer());
        QCOMPARE(v.tamano, esperado);
        QVERIFY(!v.maximizada);
    }

    void leerMaximizada() {
        auto* almacen = pruebas::registrarAlmacenMemoria();
        almacen->ponerBooleano(QStringLiteral("ventana_max"), true);
        QVERIFY(QCoro::waitFor(VentanaGuardada::leer()).maximizada);
    }

    void esperarMaximizadaSaleAlLlegar() {
        auto ventana = std::make_unique<pruebas::VentanaFalsa>();
        auto* v = ventana.get();
        v->retrasoMaximizar = 3;
        plataforma::Registro::i().registrar<plataforma::ServicioVentana>(std::move(ventana));
        v->maximizar();
        QCoro::waitFor(esperarMaximizada(true));
        // With a delay of 3, the first three asks answer no and the fourth yes.
        QCOMPARE(v->preguntasMaximizada, 4);
    }

    void esperarMaximizadaSeRindeTras50() {
        auto ventana = std::make_unique<pruebas::VentanaFalsa>();
        auto* v = ventana.get();
        plataforma::Registro::i().registrar<plataforma::ServicioVentana>(std::move(ventana));
        // Real time is measured here, as no manual clock is installed; the test takes at least
        // 1530 ms.
        QElapsedTimer reloj;
        reloj.start();
        QCoro::waitFor(esperarMaximizada(true));
        // Nothing maximises this window, so the wait ends by running out of asks, without
        // throwing.
        QCOMPARE(v->preguntasMaximizada, 50);
        // 49 pauses of 30 ms between the asks, then 60 ms more.
        QVERIFY(reloj.elapsed() >= 49 * 30 + 60);
    }
};

// The test class is declared in a .cpp, so moc's output has to be included after it.
QTEST_MAIN(TstVentana)
#include "tst_ventana.moc"
