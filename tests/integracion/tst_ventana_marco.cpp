// Window placement under a real window manager: a private Xvfb with openbox,
// so the window gets the frame and title bar a desktop gives it.
#include <QMainWindow>
#include <QtTest>

#include "ejecutar_xvfb.h"
#include "plataforma/info_pantalla.h"
#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"
#include "ventana_nativa.h"
#include "xvfb_privado.h"

using namespace lunavox;
using lunavox::pruebas::XvfbPrivado;

namespace {

// Lives at file level because main hands it to the runner, and the display must outlast the window
// drawn on it.
XvfbPrivado gXvfb;
// Written by the runner through the pointer passed in main, before the tests read it.
bool gConGestor = false;

}  // namespace

class TstVentanaMarco : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Without a window manager there is no frame to measure. A skip in initTestCase skips the
        // whole class instead of failing it.
        if (!gConGestor) QSKIP("No se pudo arrancar Xvfb con un gestor de ventanas");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // A restored window opens centred with its frame, not its content.
    void centradaConSuMarco() {
        auto ventana = pruebas::ventanaNativa();
        auto* servicio = plataforma::servicio<plataforma::ServicioVentana>();
        QVERIFY(servicio);
        plataforma::OpcionesVentana opciones;
        opciones.tamano = QSize(900, 700);
        opciones.centrada = true;
        std::function<QCoro::Task<>()> mostrar = [servicio]() -> QCoro::Task<> {
            servicio->mostrar();
            co_return;
        };
        // Runs the event loop until the service has applied the options and the callback has shown
        // the window.
        QCoro::waitFor(servicio->esperarListaParaMostrar(opciones, std::move(mostrar)));
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get()));
        // Both rectangles are equal until the window manager adds its frame. Measuring earlier
        // would test the content and not the frame.
        QTRY_VERIFY(ventana->frameGeometry() != ventana->geometry());
        const QRect area = plataforma::servicio<plataforma::InfoPantalla>()->areaDisponible();
        // One pixel of slack is needed because QRect::center() works in whole pixels. In an area
        // 1280 wide the centre is 639: a frame 902 wide at x 189 matches it exactly, while one 903
        // wide cannot sit evenly on both sides.
        const auto centrada = [&] {
            const QPoint d = ventana->frameGeometry().center() - area.center();
            return std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1;
        };
        QTRY_VERIFY2(centrada(), qPrintable(QStringLiteral("marco %1,%2 %3×%4 en %5×%6")
                                                .arg(ventana->frameGeometry().x())
                                                .arg(ventana->frameGeometry().y())
                                                .arg(ventana->frameGeometry().width())
                                                .arg(ventana->frameGeometry().height())
                                                .arg(area.width())
                                                .arg(area.height())));
        // The requested size is that of the content; the frame comes on top of it.
        QCOMPARE(ventana->size(), QSize(900, 700));
    }
};

int main(int argc, char** argv) {
    QString pantalla;
    return pruebas::ejecutarEnXvfb<TstVentanaMarco>(argc, argv, gXvfb, pantalla, &gConGestor);
}

#include "tst_ventana_marco.moc"
