// The library tab and the settings page in the real program: the start-up
// the host runs, over a real main window, against the stand-in service, with
// clicks on the widgets themselves. Every way into these pages is taken.
//
// With LUNAVOX_CAPTURAS=<folder> it runs on a private X display instead of
// offscreen and leaves pictures of each page at 1400 and 700 wide there.

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "almacen_memoria.h"
#include "audio/handler.h"
#include "esperar.h"
#include "linux/registrar.h"
#include "linux/vista_app.h"
#include "main.h"
#include "plataforma/almacen_seguro.h"
#include "plataforma/registro.h"
#include "portada.h"
#include "prefs.h"
#include "recorrido.h"
#include "reproductor_falso.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "session.h"
#include "ui/barra_lateral.h"
#include "ui/chips.h"
#include "ui/intro.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/ajustes.h"
#include "ui/screens/biblioteca.h"
#include "ui/screens/inicio.h"
#include "ui/screens/resumen.h"
#include "ui/shell.h"

using namespace lunavox;

namespace {

// Handed to the shared runner in main, the one place that can fill it. While it is empty the walk
// takes no pictures.
QString gCapturas;

// Clicks the centre of the widget, in the widget's own coordinates. Pending events run first, so a
// layout still queued is applied before the centre is worked out. A null widget is recorded as a
// failure and nothing is clicked, which lets callers pass a lookup straight in. QVERIFY leaves
// only this helper: the calling test goes on to its next line.
void pulsar(QWidget* w) {
    QVERIFY(w);
    QCoreApplication::processEvents();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Finds the first visible descendant of type W whose accessible name is exactly `nombre`. Hidden
// widgets with the same name are passed over. It looks once and does not wait, so a caller whose
// widget may still be loading has to wait first. A null parent or no match gives nullptr, which
// pulsar turns into a failure.
template <class W = QWidget>
W* porNombre(QWidget* dentro, const QString& nombre) {
    if (!dentro) return nullptr;
    for (W* w : dentro->findChildren<W*>())
        if (w->accessibleName() == nombre && w->isVisible()) return w;
    return nullptr;
}

// Keeps the order of the entries, so a test can compare the start of the list and not only what it
// contains.
QStringList titulos(const QList<ui::biblioteca::Entrada>& entradas) {
    QStringList r;
    for (const auto& e : entradas)
        r << e.titulo;
    return r;
}

}  // namespace

using pruebas::esperarCima;
using pruebas::volver;

// One program and one window serve the whole class, and the slots run in the order they are
// declared. The first two tests need a signed-out session, so they must stay ahead of the ones
// that log in. Each test that logs in also logs out at its end.
class TstRecorridoBiblioteca : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    // Created in initTestCase and destroyed in cleanupTestCase. The lookups below dereference it,
    // so they may run only between the two.
    std::unique_ptr<QMainWindow> _ventana;
    pruebas::SesionMediosFalsa* _medios = nullptr;

    // Searched for on each call instead of being kept. The result is null when no Session hangs
    // from the application, which initTestCase checks once the shell is up.
    Session* sesion() const { return qApp->findChild<Session*>(); }
    ui::Shell* shell() const { return _ventana->findChild<ui::Shell*>(); }
    // The navigator above the tabs. Pages that cover the whole window, such as the summary, are
    // stacked here and not in the current tab's navigator.
    ui::Navegador* raiz() const { return AppNav::raiz().navegador(); }
    // The page on top of the current tab, or null when there is no current navigator. Callers pass
    // it to qobject_cast, which accepts null.
    QWidget* cima() const { return AppNav::actual() ? AppNav::actual()->cima() : nullptr; }
    ui::BarraLateral* barra() const { return _ventana->findChild<ui::BarraLateral*>(); }
    ui::PantallaInicio* inicio() const { return _ventana->findChild<ui::PantallaInicio*>(); }
    ui::PantallaBiblioteca* biblioteca() const { return _ventana->findChild<ui::PantallaBiblioteca*>(); }

    // Pictures of the window at 1400 and 700 wide; `preparar` runs after each resize.
    void capturas(const QString& nombre, std::function<void()> preparar = {}) {
        // An ordinary run leaves here, so it neither resizes the window nor spends the second or
        // more of waiting that each width costs.
        if (gCapturas.isEmpty()) return;
        for (int ancho : {1400, 700}) {
            _ventana->resize(ancho, 900);
            QTest::qWait(400);
            if (preparar) preparar();
            QTest::qWait(600);  // pictures and fades settle
            // With the name "favoritas" at the second width this writes favoritas-700.png in the
            // chosen folder.
            _ventana->grab().save(QStringLiteral("%1/%2-%3.png").arg(gCapturas, nombre).arg(ancho));
        }
        // The wide size has to come back: later steps click entries of the sidebar, which must be
        // visible, and the shell hides the sidebar in its narrow layout.
        _ventana->resize(1400, 900);
        QTest::qWait(300);
    }
    // The whole scrolling page, not only what the window shows.
    void capturaEntera(QScrollArea* area, const QString& nombre) {
        // A missing area or an area without content just leaves no picture; it does not fail the
        // test.
        if (gCapturas.isEmpty() || !area || !area->widget()) return;
        area->widget()->grab().save(QStringLiteral("%1/%2.png").arg(gCapturas, nombre));
    }

    // Empties two stacks: first the pages over the whole window, then those of the current tab.
    // Other tabs keep theirs. The loop ends because each sacar takes one page off, and the short
    // wait lets the event loop run between two of them.
    void aLaRaiz() {
        while (raiz()->cuantas() > 1) {
            raiz()->sacar();
            QTest::qWait(20);
        }
        AppNav::actual()->sacarHastaLaPrimera();
    }

private slots:
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        _servicio.apuntarApi();
        ui::Navegador::sinAnimaciones(true);

        _ventana = std::make_unique<QMainWindow>();
        _medios = pruebas::arrancarPrograma(*_ventana);
        QVERIFY(QTest::qWaitForWindowExposed(_ventana.get()));
        // The shell appears only after the intro has handed over, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(shell() && shell()->isVisible(), 20000);
        QVERIFY(sesion());
        // Either the intro widget is gone or its scene is no longer present; both count as
        // finished. The widget is looked up again at every attempt because it may be deleted
        // between two of them.
        QTRY_VERIFY_WITH_TIMEOUT(
            !_ventana->findChild<ui::Intro*>() || !_ventana->findChild<ui::Intro*>()->escenaPresente(),
            20000);
    }

    // Runs before every test. The tab left open by the previous test is emptied first, then the
    // home tab is chosen and emptied too, because each tab has a stack of its own. For example,
    // bibliotecaSinSesion ends on the downloads page of tab 2: the first call removes that page
    // and the last line deals with tab 0. The session is not touched.
    void init() {
        aLaRaiz();
        AppNav::cambiarPestana(0);
        AppNav::actual()->sacarHastaLaPrimera();
    }

    // A fresh start, signed out: only "Descargas", no chips, the sign-in card.
    void bibliotecaSinSesion() {
        AppNav::cambiarPestana(2);
        ui::PantallaBiblioteca* b = esperarCima<ui::PantallaBiblioteca>();
        QVERIFY(b);
        // Compares the whole list, so any extra entry shown without a session fails here.
        QCOMPARE(titulos(b->entradas()), QStringList{QStringLiteral("Descargas")});
        QVERIFY(!b->filaChips()->isVisible());
        QVERIFY(b->tarjetaSesion()->isVisible());
        capturas(QStringLiteral("biblioteca-sin-sesion"));

        // The library's entries are found by accessible name inside its scrolling view, so an
        // entry of the same name in the sidebar cannot be taken by mistake.
        pulsar(porNombre(b->vista(), QStringLiteral("Descargas")));
        ui::PantallaDescargas* d = esperarCima<ui::PantallaDescargas>();
        QVERIFY(d);
        QCOMPARE(d->coleccion()->parametros().titulo, QStringLiteral("Descargas"));
        capturas(QStringLiteral("descargas-vacia"));
    }

    // The home's settings button opens the settings page in the home tab.
    void ajustesDesdeInicio() {
        QTRY_VERIFY(inicio() && inicio()->isVisible());
        auto* boton = inicio()->findChild<QToolButton*>(QStringLiteral("botonAjustes"));
        pulsar(boton);
        ui::PantallaAjustes* a = esperarCima<ui::PantallaAjustes>();
        QVERIFY(a);
        // Rows are looked up by title and a missing one gives a false value. This one stands for
        // the signed-out page; conSesion checks the row that replaces it.
        QVERIFY(a->fila(QStringLiteral("Iniciar sesión")));
        capturas(QStringLiteral("ajustes-sin-sesion"));
        capturaEntera(a->area(), QStringLiteral("ajustes-sin-sesion-entera"));
    }

    // Signed in: the library's fixed entries, chips and playlists; its
    // entries, the sidebar and the home open the favourites, history and
    // downloads pages.
    void conSesion() {
        pruebas::esperar(sesion()->login(QStringLiteral("ana@demo.lunavox"),
                                         QString::fromLatin1(pruebas::ServicioLunavox::kClaveDemo)));
        // Awaited to the end, so the playlists counted below are loaded before the page is
        // compared with them.
        pruebas::esperar(sesion()->refrescarBiblioteca());
        QVERIFY(sesion()->conectado());

        AppNav::cambiarPestana(2);
        ui::PantallaBiblioteca* b = esperarCima<ui::PantallaBiblioteca>();
        QVERIFY(b);
        // The page may rebuild its entries a little after the session changes. The list is copied
        // only once a signed-in entry has shown up.
        QTRY_VERIFY(titulos(b->entradas()).contains(QStringLiteral("Tus favoritas")));
        const QStringList t = titulos(b->entradas());
        QCOMPARE(t.mid(0, 4),
                 (QStringList{"Tus favoritas", "Tu resumen", "Escuchado recientemente", "Descargas"}));
        // Four fixed entries plus one for each own and each followed playlist: with 2 own and 1
        // followed the list must hold 7.
        QCOMPARE(t.size(), 4 + sesion()->mias().size() + sesion()->seguidas().size());
        QVERIFY(b->filaChips()->isVisible());
        QVERIFY(!b->tarjetaSesion()->isVisible());
        capturas(QStringLiteral("biblioteca-lista"));
        // Switches from list to grid, and the choice goes into the shared Preferencias. The second
        // alternarVista further down undoes it, so the steps after it find the list again.
        b->alternarVista();
        QVERIFY(Preferencias::i().bibliotecaEnRejilla());
        capturas(QStringLiteral("biblioteca-rejilla"));
        // The narrow grids: entries 500 wide (3 columns) and the narrowest window.
        for (int ventana : {532, 380}) {
            _ventana->resize(ventana, 900);
            // Both values are retried, since the window system and the layout may apply a resize
            // later. The expected columns come from the real width of the view, which is smaller
            // than the window.
            QTRY_COMPARE(_ventana->width(), ventana);
            QTRY_COMPARE(b->columnas(), ui::biblioteca::columnasRejilla(b->vista()->width()));
            // The check above compares the page with a formula, so a change in that formula would
            // pass unnoticed. This fixed number pins it at one known width.
            if (ventana == 532) QCOMPARE(b->columnas(), 3);
            if (!gCapturas.isEmpty()) {
                QTest::qWait(600);
                _ventana->grab().save(
                    QStringLiteral("%1/biblioteca-rejilla-%2.png").arg(gCapturas).arg(ventana));
            }
        }
        // Back to the wide layout, which the sidebar clicks below depend on.
        _ventana->resize(1400, 900);
        b->alternarVista();

        pulsar(porNombre(b->vista(), QStringLiteral("Tus favoritas")));
        ui::PantallaFavoritas* f = esperarCima<ui::PantallaFavoritas>();
        QVERIFY(f);
        // The page is on top before its songs have arrived, so coleccion() may be null at first.
        QTRY_VERIFY_WITH_TIMEOUT(f->coleccion() && f->coleccion()->isVisible(), 10000);
        QCOMPARE(f->coleccion()->parametros().subtitulo, sesion()->usuario()->displayName);
        capturas(QStringLiteral("favoritas"));
        // Going back is needed before the next click: porNombre sees only visible widgets, and the
        // library is hidden while another page covers it.
        volver();

        pulsar(porNombre(b->vista(), QStringLiteral("Escuchado recientemente")));
        ui::PantallaHistorial* h = esperarCima<ui::PantallaHistorial>();
        QVERIFY(h);
        QTRY_VERIFY_WITH_TIMEOUT(h->coleccion() && h->coleccion()->isVisible(), 10000);
        // With a session the page must show the account's history and not the one kept on this
        // device.
        QVERIFY(!h->local());
        capturas(QStringLiteral("historial"));
        volver();

        // The sidebar's entries.
        for (const QString& nombre :
             {QStringLiteral("Tus favoritas"), QStringLiteral("Escuchado recientemente"),
              QStringLiteral("Descargas")}) {
            // The name is matched by its beginning, which leaves room for more text after the
            // title in the accessible name. If several visible buttons match, the last one is
            // used.
            QAbstractButton* item = nullptr;
            for (QAbstractButton* a : barra()->findChildren<QAbstractButton*>())
                if (a->accessibleName().startsWith(nombre) && a->isVisible()) item = a;
            QVERIFY2(item, qPrintable(nombre));
            pulsar(item);
            QTRY_VERIFY2(cima() && (qobject_cast<ui::PantallaFavoritas*>(cima()) ||
                                    qobject_cast<ui::PantallaHistorial*>(cima()) ||
                                    qobject_cast<ui::PantallaDescargas*>(cima())),
                         qPrintable(nombre));
            volver();
        }

        // The home's quick pick and its history chip.
        AppNav::cambiarPestana(0);
        // The quick picks are not there at once after the tab change, and pulsar does not wait.
        QTRY_VERIFY_WITH_TIMEOUT(inicio()->findChild<QWidget*>(QStringLiteral("rapidosInicio")), 10000);
        pulsar(porNombre(inicio()->findChild<QWidget*>(QStringLiteral("rapidosInicio")),
                         QStringLiteral("Tus favoritas")));
        QVERIFY(esperarCima<ui::PantallaFavoritas>());
        volver();
        // The chip can be clicked only when the home is on top again, so this wait has to come
        // before the lookup.
        QTRY_VERIFY(qobject_cast<ui::PantallaInicio*>(cima()));
        pulsar(porNombre(inicio(), QStringLiteral("Historial")));
        QVERIFY(esperarCima<ui::PantallaHistorial>());
        volver();

        // Settings, signed in.
        pulsar(inicio()->findChild<QToolButton*>(QStringLiteral("botonAjustes")));
        ui::PantallaAjustes* a = esperarCima<ui::PantallaAjustes>();
        QVERIFY(a);
        QVERIFY(a->fila(QStringLiteral("Editar perfil en la web")));
        capturas(QStringLiteral("ajustes-con-sesion"));
        capturaEntera(a->area(), QStringLiteral("ajustes-con-sesion-entera"));

        // Signing out from the library's point of view: the section falls back to "todo".
        AppNav::cambiarPestana(2);
        b = esperarCima<ui::PantallaBiblioteca>();
        b->ponerSeccion(QStringLiteral("mias"));
        QCOMPARE(b->seccion(), QStringLiteral("mias"));
        pruebas::esperar(sesion()->logout());
        QTRY_COMPARE(b->seccion(), QStringLiteral("todo"));
    }

    // The summary in the real program, from the library, the sidebar and
    // the home banner: over the whole window, on the demo account's latest
    // year, and closed by its close button.
    void resumenDesdeCadaEntrada() {
        // The test before this one logged out, so the session has to be opened again.
        pruebas::esperar(sesion()->login(QStringLiteral("ana@demo.lunavox"),
                                         QString::fromLatin1(pruebas::ServicioLunavox::kClaveDemo)));
        QVERIFY(sesion()->conectado());
        // Waits until the summary is on top of the root navigator and has its stories. QTRY macros
        // leave a function with a plain return, which a lambda that returns a pointer cannot use,
        // so the wait sits in an inner lambda that returns nothing. A timeout is recorded as a
        // failure and the last value of `p` is returned.
        auto abierto = [&]() -> ui::PantallaResumen* {
            ui::PantallaResumen* p = nullptr;
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(
                    (p = qobject_cast<ui::PantallaResumen*>(raiz()->cima())) && p->historias(), 10000);
            }();
            return p;
        };
        // Shared by the three ways in. Its checks leave only this lambda when they fail, so the
        // test still tries the remaining entries.
        auto comprobarYCerrar = [&](ui::PantallaResumen* p, const QString& captura) {
            QVERIFY(p);
            QVERIFY(p->anio().has_value());
            ui::resumen::Historias* h = p->historias();
            QCOMPARE(h->tipos().first(), ui::resumen::Tipo::Portada);
            // Two years of history at least, the latest first, then "Siempre".
            const auto chips = h->pagina()->findChildren<ui::ChipOpcion*>();
            // Besides counting the years, this keeps first() and last() below from being called on
            // an empty list.
            QVERIFY(chips.size() >= 3);
            QCOMPARE(chips.first()->texto(), QString::number(*p->anio()));
            QVERIFY(chips.first()->elegido());
            QCOMPARE(chips.last()->texto(), QStringLiteral("Siempre"));
            if (!captura.isEmpty()) capturas(captura);
            pulsar(h->findChild<QToolButton*>(QStringLiteral("cerrarResumen")));
            // A count of one means the summary was taken off the stack and only the shell's own
            // page remains. The next way in starts from there.
            QTRY_COMPARE(raiz()->cuantas(), 1);
        };

        AppNav::cambiarPestana(2);
        ui::PantallaBiblioteca* b = esperarCima<ui::PantallaBiblioteca>();
        QVERIFY(b);
        // The entry depends on the session and may come in after the login, so it is waited for
        // before the click.
        QTRY_VERIFY(porNombre(b->vista(), QStringLiteral("Tu resumen")));
        pulsar(porNombre(b->vista(), QStringLiteral("Tu resumen")));
        comprobarYCerrar(abierto(), QStringLiteral("resumen-portada"));

        QAbstractButton* item = nullptr;
        for (QAbstractButton* a : barra()->findChildren<QAbstractButton*>())
            if (a->accessibleName().startsWith(QStringLiteral("Tu resumen")) && a->isVisible()) item = a;
        QVERIFY(item);
        pulsar(item);
        // An empty name skips the pictures: this is the same page that was already captured from
        // the library.
        comprobarYCerrar(abierto(), {});

        AppNav::cambiarPestana(0);
        // The banner is added to the home once its data is there, so it gets the longer limit too.
        QTRY_VERIFY_WITH_TIMEOUT(inicio()->findChild<QWidget*>(QStringLiteral("bannerResumen")), 10000);
        pulsar(inicio()->findChild<QWidget*>(QStringLiteral("bannerResumen")));
        comprobarYCerrar(abierto(), {});
        pruebas::esperar(sesion()->logout());
    }

    void cleanupTestCase() {
        // The window goes first, while the service it talks to is still running.
        _ventana.reset();
        _servicio.parar();
    }
};

int main(int argc, char** argv) {
    return pruebas::ejecutarRecorrido<TstRecorridoBiblioteca>(argc, argv, gCapturas);
}

#include "tst_recorrido_biblioteca.moc"
