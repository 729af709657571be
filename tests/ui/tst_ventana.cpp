#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QtTest>

#include "almacen_memoria.h"
#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"
#include "ventana.h"
#include "ventana_falsa.h"

using namespace lunavox;

class TstVentana : public QObject {
    Q_OBJECT
private slots:
    void init() { plataforma::Registro::i().vaciar(); }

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
        QCOMPARE(v->preguntasMaximizada, 4);
    }

    void esperarMaximizadaSeRindeTras50() {
        auto ventana = std::make_unique<pruebas::VentanaFalsa>();
        auto* v = ventana.get();
        plataforma::Registro::i().registrar<plataforma::ServicioVentana>(std::move(ventana));
        QElapsedTimer reloj;
        reloj.start();
        QCoro::waitFor(esperarMaximizada(true));
        QCOMPARE(v->preguntasMaximizada, 50);
        // 49 pauses of 30 ms between the asks, then 60 ms more.
        QVERIFY(reloj.elapsed() >= 49 * 30 + 60);
    }
};

QTEST_MAIN(TstVentana)
#include "tst_ventana.moc"
