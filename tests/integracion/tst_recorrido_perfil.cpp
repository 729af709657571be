// Profiles and notifications in the real program: the start-up the host
// runs, over a real main window, against the stand-in service, with clicks
// on the widgets themselves. Every way in the shell offers is taken.
//
// With LUNAVOX_CAPTURAS=<folder> it runs on a private X display instead of
// offscreen and leaves pictures of each page at 1400, 700 and 600 wide there.

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "esperar.h"
#include "recorrido.h"
#include "servicio_lunavox.h"
#include "session.h"
#include "ui/barra_lateral.h"
#include "ui/intro.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/inicio.h"
#include "ui/screens/notificaciones.h"
#include "ui/screens/perfil.h"
#include "ui/shell.h"

using namespace lunavox;

namespace {

QString gCapturas;

// Pending events run before the click so that the centre is taken from the final layout. A null
// widget fails here, but only this helper returns: the test continues.
void pulsar(QWidget* w) {
    QVERIFY(w);
    QCoreApplication::processEvents();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

}  // namespace

using pruebas::esperarCima;
using pruebas::volver;

// The session is opened once in initTestCase and stays open for both tests. The count of unread
// notifications also lasts across them, so a test that opens that page before
// campanaYNotificaciones would change what it finds.
class TstRecorridoPerfil : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    std::unique_ptr<QMainWindow> _ventana;

    Session* sesion() const { return qApp->findChild<Session*>(); }
    ui::Shell* shell() const { return _ventana->findChild<ui::Shell*>(); }
    QWidget* cima() const { return AppNav::actual() ? AppNav::actual()->cima() : nullptr; }
    ui::BarraLateral* barra() const { return _ventana->findChild<ui::BarraLateral*>(); }
    ui::PantallaInicio* inicio() const { return _ventana->findChild<ui::PantallaInicio*>(); }

    // `preparar` is called again at each width because a new layout can move what it had set, such
    // as a scroll position.
    void capturas(const QString& nombre, std::function<void()> preparar = {}) {
        if (gCapturas.isEmpty()) return;
        for (int ancho : {1400, 700, 600}) {
            _ventana->resize(ancho, 900);
            QTest::qWait(400);
            if (preparar) preparar();
            QTest::qWait(600);  // pictures and fades settle
            _ventana->grab().save(QStringLiteral("%1/%2-%3.png").arg(gCapturas, nombre).arg(ancho));
        }
        _ventana->resize(1400, 900);
        QTest::qWait(300);
    }
    // Waits for the page and then for its data, since perfil() is null until the profile has
    // loaded. The inner lambda is there because a QTRY macro returns without a value. The result
    // can be null, so callers check it before use.
    ui::PantallaPerfil* esperarPerfil() {
        auto* p = esperarCima<ui::PantallaPerfil>();
        if (p) [&] { QTRY_VERIFY_WITH_TIMEOUT(p->perfil(), 10000); }();
        return p;
    }

private slots:
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        // The API address has to be set before the program starts and before the login below.
        _servicio.apuntarApi();
        ui::Navegador::sinAnimaciones(true);
        _ventana = std::make_unique<QMainWindow>();
        pruebas::arrancarPrograma(*_ventana);
        QVERIFY(QTest::qWaitForWindowExposed(_ventana.get()));
        QTRY_VERIFY_WITH_TIMEOUT(shell() && shell()->isVisible(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !_ventana->findChild<ui::Intro*>() || !_ventana->findChild<ui::Intro*>()->escenaPresente(),
            20000);
        pruebas::esperar(sesion()->login(QStringLiteral("ana@demo.lunavox"),
                                         QString::fromLatin1(pruebas::ServicioLunavox::kClaveDemo)));
        // Loads the library before any test runs, so both start from the same signed-in state.
        pruebas::esperar(sesion()->refrescarBiblioteca());
        QVERIFY(sesion()->conectado());
    }

    // Ana's own profile from the sidebar and from the home's avatar: by her
    // user name, with the summary card.
    void perfilPropio() {
        AppNav::cambiarPestana(0);
        AppNav::actual()->sacarHastaLaPrimera();
        // The full accessible name is compared, and only visible buttons count. With no match the
        // pointer stays null and pulsar reports it.
        QAbstractButton* entrada = nullptr;
        for (QAbstractButton* b : barra()->findChildren<QAbstractButton*>())
            if (b->accessibleName() == QStringLiteral("Ana Morales · Tu perfil") && b->isVisible())
                entrada = b;
        pulsar(entrada);
        ui::PantallaPerfil* p = esperarPerfil();
        QVERIFY(p);
        QCOMPARE(p->usuario(), QStringLiteral("ana"));
        // The service must recognise the profile as the user's own; the user name alone would not
        // prove that.
        QVERIFY(p->perfil()->datos().isMe);
        QVERIFY(p->findChild<ui::_BotonResumen*>());
        capturas(QStringLiteral("perfil-propio"));
        // Scrolls down after each resize. A scroll bar clamps its value to its range, so a page
        // shorter than 700 pixels of scroll simply shows its end.
        capturas(QStringLiteral("perfil-propio-abajo"),
                 [p] { p->perfil()->area()->verticalScrollBar()->setValue(700); });
        volver();

        // The avatar can be found only while the home is visible, so its return is awaited first.
        QTRY_VERIFY(qobject_cast<ui::PantallaInicio*>(cima()));
        QWidget* avatar = nullptr;
        for (QWidget* w : inicio()->findChildren<QWidget*>())
            if (w->accessibleName() == QStringLiteral("Tu perfil") && w->isVisible()) avatar = w;
        pulsar(avatar);
        p = esperarPerfil();
        QVERIFY(p);
        QCOMPARE(p->usuario(), QStringLiteral("ana"));
        volver();
    }

    // The home's bell shows Ana's three unread; opening them clears it.
    void campanaYNotificaciones() {
        AppNav::cambiarPestana(0);
        AppNav::actual()->sacarHastaLaPrimera();
        QTRY_VERIFY(inicio() && inicio()->isVisible());
        ui::BotonNotificaciones* campana = nullptr;
        // The assignment is part of the condition, so the button is looked up again at each
        // attempt and a replaced one is never kept.
        QTRY_VERIFY((campana = inicio()->findChild<ui::BotonNotificaciones*>()) && campana->isVisible());
        // The badge is text, and the number arrives from the service after the home is shown.
        QTRY_COMPARE(campana->insignia(), QStringLiteral("3"));
        if (!gCapturas.isEmpty()) {
            QTest::qWait(600);
            _ventana->grab().save(gCapturas + "/inicio-campana-1400.png");
        }
        pulsar(campana);
        auto* n = esperarCima<ui::PantallaNotificaciones>();
        QVERIFY(n);
        // The count is read only after the list has finished loading, because opening the page is
        // what clears it.
        QTRY_COMPARE(n->cargando()->estado(), ui::CargandoBase::Estado::Listo);
        QCOMPARE(sesion()->sinLeer(), qint64(0));
        capturas(QStringLiteral("notificaciones"));

        // A mention leads to the profile of whoever wrote it.
        ui::notificaciones::_Fila* mencion = nullptr;
        // If there are several mentions the last one is used; if there are none, pulsar fails on
        // the null pointer.
        for (auto* f : n->filas())
            if (f->notificacion().type == QStringLiteral("mention")) mencion = f;
        pulsar(mencion);
        ui::PantallaPerfil* p = esperarPerfil();
        QVERIFY(p);
        QCOMPARE(p->usuario(), QStringLiteral("kenji_92"));
        QVERIFY(!p->perfil()->datos().isMe);
        capturas(QStringLiteral("perfil-ajeno"));
        // Two steps back: from the profile to the notifications, then to the home.
        volver();
        volver();
        QTRY_VERIFY(qobject_cast<ui::PantallaInicio*>(cima()));
        // With nothing unread the badge is an empty text, not "0".
        QTRY_COMPARE(inicio()->findChild<ui::BotonNotificaciones*>()->insignia(), QString());
    }

    void cleanupTestCase() {
        // The window is destroyed while the service is still up.
        _ventana.reset();
        _servicio.parar();
    }
};

int main(int argc, char** argv) {
    return pruebas::ejecutarRecorrido<TstRecorridoPerfil>(argc, argv, gCapturas);
}

#include "tst_recorrido_perfil.moc"
