/*
 * Drives a real navigator widget under a clock that moves only when told to: pages, dialogs and
 * sheets go onto its stack, leave it by code, key or click, and the tests check visibility,
 * geometry, focus and the value handed back to the waiting push. Before each test, init makes a
 * new clock and then a navigator holding one root page, so an undisturbed stack counts 1. Tests
 * that use animated routes must advance the clock before they look at the outcome.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "reloj_manual.h"
#include "ui/navegador.h"

using namespace lunavox;
using pruebas::RelojManual;

namespace {

// Records how a push ended.
struct Resultado {
    bool terminado = false;
    QVariant valor;
};

// Starts the push and returns without waiting for it. The lambda captures nothing and takes
// everything as parameters, because a coroutine keeps its parameters in its own frame while
// captures would die with the temporary lambda. `r` must outlive the push, which writes through
// its address.
void esperarEmpuje(ui::Navegador& nav, QWidget* pagina, ui::OpcionesRuta opciones, Resultado& r) {
    [](ui::Navegador* n, QWidget* p, ui::OpcionesRuta o, Resultado* res) -> QCoro::Task<> {
        // The value is stored before the flag, so a true `terminado` means `valor` is already set.
        res->valor = co_await n->empujar(p, o);
        res->terminado = true;
    }(&nav, pagina, opciones, &r);
}

ui::OpcionesRuta de(ui::TipoRuta tipo) {
    ui::OpcionesRuta o;
    o.tipo = tipo;
    return o;
}

QWidget* tarjeta() {
    auto* w = new QLabel(QStringLiteral("¿Seguro?"));
    w->setMinimumHeight(120);
    return w;
}

}  // namespace

class TstNavegador : public QObject {
    Q_OBJECT

    std::unique_ptr<RelojManual> _reloj;
    // Declared after the clock, so it is also destroyed before it, the same order cleanup uses.
    std::unique_ptr<ui::Navegador> _nav;

private slots:
    void init() {
        _reloj = std::make_unique<RelojManual>();
        // The switch is static and outlives a navigator, so each test sets it again.
        ui::Navegador::sinAnimaciones(false);
        _nav = std::make_unique<ui::Navegador>();
        _nav->resize(1000, 700);
        _nav->poner(new QLabel(QStringLiteral("Raíz")));
        _nav->show();
        _reloj->avanzar(400);
    }
    void cleanup() {
        _nav.reset();
        _reloj.reset();
    }

    // A popped page hands its value to whoever pushed it, and goes away.
    void sacarDevuelveYBorra() {
        Resultado r;
        auto* pagina = new QLabel(QStringLiteral("Detalle"));
        // Turns null when the widget is destroyed, which lets the test see the deletion without
        // touching a dead pointer.
        QPointer<QWidget> vigilada(pagina);
        esperarEmpuje(*_nav, pagina, {}, r);
        _reloj->avanzar(400);
        QCOMPARE(_nav->cima(), pagina);
        QVERIFY(_nav->puedeSacar());
        // The call names the page, not the navigator; the value comes out of the co_await in
        // esperarEmpuje.
        ui::Navegador::cerrar(pagina, QStringLiteral("hecho"));
        _reloj->avanzar(400);
        QVERIFY(r.terminado);
        QCOMPARE(r.valor.toString(), QStringLiteral("hecho"));
        QVERIFY(vigilada.isNull());
        QVERIFY(!_nav->puedeSacar());
    }

    // What a page covers is hidden (and so out of the accessibility tree);
    // what a dialog covers stays in sight under its scrim.
    void loQueSeTapaSeOculta() {
        QWidget* raiz = _nav->pagina(0);
        _nav->poner(new QLabel(QStringLiteral("Encima")));
        _reloj->avanzar(400);
        QVERIFY(!raiz->isVisible());
        _nav->sacar();
        _reloj->avanzar(400);
        QVERIFY(raiz->isVisible());
        _nav->poner(tarjeta(), de(ui::TipoRuta::Dialogo));
        _reloj->avanzar(400);
        QVERIFY(raiz->isVisible());
    }

    void dialogosYHojasSeDescartan_data() {
        // The route type travels as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("conEscape");
        QTest::newRow("diálogo, Escape") << int(ui::TipoRuta::Dialogo) << true;
        QTest::newRow("diálogo, clic fuera") << int(ui::TipoRuta::Dialogo) << false;
        QTest::newRow("hoja, Escape") << int(ui::TipoRuta::Hoja) << true;
        QTest::newRow("hoja, clic fuera") << int(ui::TipoRuta::Hoja) << false;
    }
    void dialogosYHojasSeDescartan() {
        QFETCH(int, tipo);
        QFETCH(bool, conEscape);
        Resultado r;
        auto* contenido = tarjeta();
        esperarEmpuje(*_nav, contenido, de(ui::TipoRuta(tipo)), r);
        _reloj->avanzar(400);
        if (conEscape) {
            QTest::keyClick(contenido, Qt::Key_Escape);
        } else {
            // Top left corner: outside the centred card and the bottom sheet.
            QTest::mouseClick(_nav->childAt(5, 5), Qt::LeftButton, {}, QPoint(2, 2));
        }
        _reloj->avanzar(400);
        QVERIFY(r.terminado);
        // An invalid QVariant is how a dismissal differs from a page closed with a value.
        QVERIFY(!r.valor.isValid());
        QCOMPARE(_nav->cuantas(), 1);
    }

    void unClicEnLaTarjetaNoLaCierra() {
        auto* contenido = tarjeta();
        _nav->poner(contenido, de(ui::TipoRuta::Dialogo));
        _reloj->avanzar(400);
        // With no position given, the click lands in the middle of the card; the count stays at 2,
        // root and dialog.
        QTest::mouseClick(contenido, Qt::LeftButton);
        _reloj->avanzar(400);
        QCOMPARE(_nav->cuantas(), 2);
    }

    void laHojaSubeDesdeAbajoConSuAnchoMaximo() {
        auto* contenido = tarjeta();
        _nav->poner(contenido, de(ui::TipoRuta::Hoja));
        _reloj->avanzar(400);
        QWidget* carta = contenido->parentWidget();
        QCOMPARE(carta->width(), 480);
        // QRect::bottom() is the last row inside the rectangle, so in a navigator 700 high it is
        // 699. The x below works out as (1000 - 480) / 2 = 260.
        QCOMPARE(carta->geometry().bottom(), _nav->height() - 1);
        QCOMPARE(carta->x(), (_nav->width() - 480) / 2);
    }

    // A navigator that goes away ends the pushes still waiting on it.
    void alIrseTerminaLoPendiente() {
        Resultado r;
        esperarEmpuje(*_nav, tarjeta(), de(ui::TipoRuta::Dialogo), r);
        _reloj->avanzar(100);
        _nav.reset();
        // Runs the events left pending by the destruction, so the waiting coroutine can finish
        // before `r` is read.
        _reloj->procesar();
        QVERIFY(r.terminado);
        QVERIFY(!r.valor.isValid());
    }

    // Tab focus stays inside a navigator that keeps its focus to itself.
    void elFocoNoSaleDelNavegador() {
        QWidget fuera;
        auto* capa = new QVBoxLayout(&fuera);
        auto* antes = new QLineEdit(&fuera);
        auto* nav = new ui::Navegador(nullptr, &fuera);
        nav->encerrarFoco(true);
        auto* pagina = new QWidget;
        auto* capaPagina = new QVBoxLayout(pagina);
        auto* a = new QLineEdit(pagina);
        auto* b = new QLineEdit(pagina);
        capaPagina->addWidget(a);
        capaPagina->addWidget(b);
        capa->addWidget(antes);
        capa->addWidget(nav);
        ui::OpcionesRuta sin;
        // Without a transition the page needs no clock steps to settle.
        sin.transicion = ui::Transicion::Ninguna;
        nav->poner(pagina, sin);
        fuera.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fuera));
        a->setFocus();
        QTest::keyClick(a, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), b);
        // `b` is the last field of the page, so Tab has to wrap round to `a` instead of reaching
        // `antes` outside.
        QTest::keyClick(b, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), a);
    }
};

QTEST_MAIN(TstNavegador)
#include "tst_navegador.moc"
