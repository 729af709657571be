#include <QElapsedTimer>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include "almacen_memoria.h"
#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"
#include "ventana.h"

using namespace lunavox;

namespace {

// Answers "not maximised" until it has been asked `preguntasHastaMaximizar` times.
class VentanaLenta : public plataforma::ServicioVentana {
public:
    int preguntas = 0;
    int preguntasHastaMaximizar = 0;

    QCoro::Task<> inicializar() override { co_return; }
    QCoro::Task<> esperarListaParaMostrar(plataforma::OpcionesVentana, std::function<QCoro::Task<>()>) override {
        co_return;
    }
    void montar(QWidget*) override {}
    QSize tamano() const override { return {}; }
    void ponerTamano(QSize) override {}
    QRect limites() const override { return {}; }
    void ponerLimites(QRect) override {}
    void ponerTamanoMinimo(QSize) override {}
    void centrar() override {}
    void maximizar() override {}
    void desmaximizar() override {}
    bool estaMaximizada() const override {
        auto* self = const_cast<VentanaLenta*>(this);
        return ++self->preguntas > preguntasHastaMaximizar;
    }
    bool estaMinimizada() const override { return false; }
    void ponerPantallaCompleta(bool) override {}
    bool estaPantallaCompleta() const override { return false; }
    void ponerSiempreEncima(bool) override {}
    bool estaSiempreEncima() const override { return false; }
    void mostrar() override {}
    void enfocar() override {}
    bool estaEnfocada() const override { return true; }
    void ponerTitulo(const QString&) override {}
    void ponerFondo(const QColor&) override {}
};

}  // namespace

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
        QTest::newRow("ancho como texto") << QVariant(QStringLiteral("900")) << QVariant(700.0) << QSize(1280, 820);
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
        auto ventana = std::make_unique<VentanaLenta>();
        auto* v = ventana.get();
        v->preguntasHastaMaximizar = 3;
        plataforma::Registro::i().registrar<plataforma::ServicioVentana>(std::move(ventana));
        QCoro::waitFor(esperarMaximizada(true));
        QCOMPARE(v->preguntas, 4);
    }

    void esperarMaximizadaSeRindeTras50() {
        auto ventana = std::make_unique<VentanaLenta>();
        auto* v = ventana.get();
        v->preguntasHastaMaximizar = 1000;
        plataforma::Registro::i().registrar<plataforma::ServicioVentana>(std::move(ventana));
        QElapsedTimer reloj;
        reloj.start();
        QCoro::waitFor(esperarMaximizada(true));
        QCOMPARE(v->preguntas, 50);
        // 49 pauses of 30 ms between the asks, then 60 ms more.
        QVERIFY(reloj.elapsed() >= 49 * 30 + 60);
    }
};

QTEST_MAIN(TstVentana)
#include "tst_ventana.moc"
