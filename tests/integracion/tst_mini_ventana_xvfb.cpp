// The window geometry and the mini player on a real X server with a window
// manager (a private Xvfb with openbox), as a listener's desktop has them:
// the real window service over a real main window, the shell inside it.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

#include "almacen_memoria.h"
#include "ejecutar_xvfb.h"
#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"
#include "reloj_manual.h"
#include "ui/entorno_shell.h"
#include "ui/mini_ventana.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/shell.h"
#include "ventana.h"
#include "ventana_nativa.h"
#include "xvfb_privado.h"

using namespace lunavox;
using lunavox::pruebas::XvfbPrivado;

namespace {

XvfbPrivado gXvfb;
bool gConGestor = false;
QString gPantalla;

class EntornoX : public ui::EntornoShell {
public:
    void guardarGeometriaPronto() override { VentanaGuardada::guardarPronto(); }
    QWidget* miniVentana() override { return new ui::MiniVentana(ui::Contexto{}); }
};

// The window's state as the window manager published it. The native window
// is made anew when its flags change, which QWidget::winId does not follow.
QString estadoX(QWidget* ventana) {
    QProcess xprop;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("DISPLAY"), gPantalla);
    xprop.setProcessEnvironment(entorno);
    xprop.setProcessChannelMode(QProcess::MergedChannels);
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(ventana->windowHandle()->winId()),
                 QStringLiteral("_NET_WM_STATE")});
    if (!xprop.waitForFinished(5000)) return {};
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

}  // namespace

class TstMiniVentanaXvfb : public QObject {
    Q_OBJECT

    std::unique_ptr<QMainWindow> _ventana;
    std::unique_ptr<pruebas::RelojManual> _reloj;
    std::unique_ptr<EntornoX> _entorno;
    plataforma::ServicioVentana* _servicio = nullptr;
    pruebas::AlmacenMemoria* _almacen = nullptr;

    // Real time for the X server, the test's clock for the program's waits.
    bool hasta(const std::function<bool()>& cond, int ms = 8000) {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            if (t.elapsed() > ms) return false;
            _reloj->avanzar(pruebas::RelojManual::kPaso);
            QTest::qWait(10);
        }
        return true;
    }
    // Lets the X server and the window manager answer without moving the test's clock.
    void dejarQueResponda() {
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(15);
            _reloj->procesar();
        }
    }
    // After a switch the window manager may still be placing the window: wait
    // until it has stayed put for a while.
    void esperarQuieta() {
        QPoint ultima = _ventana->frameGeometry().topLeft();
        QElapsedTimer quieta, total;
        quieta.start();
        total.start();
        while (quieta.elapsed() < 400 && total.elapsed() < 5000) {
            QTest::qWait(20);
            _reloj->procesar();
            const QPoint p = _ventana->frameGeometry().topLeft();
            if (p != ultima) {
                ultima = p;
                quieta.restart();
            }
        }
    }
    double guardado(const char* clave) const {
        return _almacen->valores.value(QString::fromLatin1(clave)).toDouble();
    }
    static QString texto(QSize s) { return QStringLiteral("%1×%2").arg(s.width()).arg(s.height()); }

private slots:
    void initTestCase() {
        if (!gConGestor) QSKIP("No se pudo arrancar Xvfb con un gestor de ventanas");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        _ventana = pruebas::ventanaNativa();
        _almacen = pruebas::registrarAlmacenMemoria();
        _reloj = std::make_unique<pruebas::RelojManual>();
        ui::Navegador::sinAnimaciones(true);
        AppNav::modoMini().poner(false);
        _servicio = plataforma::servicio<plataforma::ServicioVentana>();
        QVERIFY(_servicio);

        _entorno = std::make_unique<EntornoX>();
        auto* raiz = new ui::Navegador(&AppNav::raiz());
        ui::OpcionesRuta primera;
        primera.transicion = ui::Transicion::Ninguna;
        raiz->poner(new ui::Shell(_entorno.get()), primera);
        _servicio->montar(raiz);
        _servicio->ponerTamanoMinimo(QSize(ventana::kAnchoMinimo, ventana::kAltoMinimo));
        _servicio->ponerTamano(QSize(1000, 700));
        _servicio->centrar();
        _servicio->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(_ventana.get()));
        QVERIFY(hasta([&] { return _ventana->frameGeometry() != _ventana->geometry(); }));
        _reloj->avanzar(1000);
    }

    // Dragging the border sends a stream of sizes: one save, 600 ms after the last.
    void unGuardadoTrasRedimensionarSinParar() {
        const int antes = _almacen->escrituras;
        for (int i = 1; i <= 8; ++i) {
            _ventana->resize(1000 + 15 * i, 700 + 10 * i);
            QTest::qWait(20);
            _reloj->avanzar(100);
        }
        QVERIFY(hasta([&] { return _ventana->size() == QSize(1120, 780); }, 5000));
        dejarQueResponda();
        QCOMPARE(_almacen->escrituras, antes);
        _reloj->avanzar(ventana::kRetardoGuardadoMs + 20);
        QCOMPARE(_almacen->escrituras, antes + 3);  // the flag, the width and the height, once
        QCOMPARE(guardado(ventana::kClaveAncho), 1120.0);
        QCOMPARE(guardado(ventana::kClaveAlto), 780.0);
        QCOMPARE(_almacen->valores.value(QString::fromLatin1(ventana::kClaveMaximizada)).toBool(), false);
    }

    // Maximising stores the flag and keeps the normal size.
    void maximizarGuardaSoloLaMarca() {
        _servicio->maximizar();
        QVERIFY(hasta([&] { return _ventana->isMaximized() && _ventana->width() > 1200; }));
        dejarQueResponda();
        _reloj->avanzar(ventana::kRetardoGuardadoMs + 20);
        QCOMPARE(_almacen->valores.value(QString::fromLatin1(ventana::kClaveMaximizada)).toBool(), true);
        QCOMPARE(guardado(ventana::kClaveAncho), 1120.0);
        QCOMPARE(guardado(ventana::kClaveAlto), 780.0);
    }

    // From a maximised window in full screen: out of full screen, unmaximised,
    // small and above the others; nothing saved meanwhile; and back again.
    void miniDesdeMaximizadaAPantallaCompletaYVuelta() {
        QVERIFY(_ventana->isMaximized());
        _servicio->ponerPantallaCompleta(true);
        QVERIFY(hasta([&] { return _ventana->isFullScreen(); }));
        dejarQueResponda();
        _reloj->avanzar(ventana::kRetardoGuardadoMs + 20);
        const QVariantMap guardadoAntes(_almacen->valores.toStdMap());

        // The player bar's button and Ctrl+M both end here.
        QTest::keyClick(_ventana->windowHandle(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(hasta([&] { return AppNav::modoMini().valor() && !cambiandoDeModo(); }));
        QVERIFY(hasta([&] { return _ventana->size() == ventana::kTamanoMini; }));
        QVERIFY2(!_ventana->isFullScreen() && !_ventana->isMaximized(), qPrintable(texto(_ventana->size())));
        QVERIFY(_servicio->estaSiempreEncima());
        QVERIFY(
            hasta([&] { return estadoX(_ventana.get()).contains(QLatin1String("_NET_WM_STATE_ABOVE")); }));
        auto* mini = _ventana->findChild<ui::MiniVentana*>();
        QVERIFY(mini && mini->isVisible());
        QVERIFY(!_ventana->findChild<QWidget*>(QStringLiteral("disposicionNormal"))->isVisible());

        // The mini player is dragged and resized: still nothing is saved.
        _ventana->resize(420, 210);
        QVERIFY(hasta([&] { return _ventana->size() == QSize(420, 210); }));
        _reloj->avanzar(ventana::kRetardoGuardadoMs + 20);
        QCOMPARE(QVariantMap(_almacen->valores.toStdMap()), guardadoAntes);

        // Back through its own button.
        mini->volver()->click();
        QVERIFY(hasta([&] { return !AppNav::modoMini().valor() && !cambiandoDeModo(); }));
        QVERIFY(hasta([&] { return _ventana->isMaximized(); }));
        QVERIFY(!_servicio->estaSiempreEncima());
        QVERIFY(
            hasta([&] { return !estadoX(_ventana.get()).contains(QLatin1String("_NET_WM_STATE_ABOVE")); }));
        QVERIFY(_ventana->findChild<QWidget*>(QStringLiteral("disposicionNormal"))->isVisible());
        QVERIFY(!_ventana->findChild<ui::MiniVentana*>() ||
                !_ventana->findChild<ui::MiniVentana*>()->isVisible());

        // Unmaximised, the window comes back at the size it had before.
        _servicio->desmaximizar();
        QVERIFY2(hasta([&] { return _ventana->size() == QSize(1120, 780); }),
                 qPrintable(texto(_ventana->size())));
    }

    // Pressing the mini player's background and dragging moves the window:
    // a real pointer on the X server, the move done by the window manager.
    void arrastrarMueveLaVentana() {
        QTest::keyClick(_ventana->windowHandle(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(hasta([&] { return AppNav::modoMini().valor() && !cambiandoDeModo(); }));
        QVERIFY(hasta([&] { return _ventana->size() == ventana::kTamanoMini; }));
        esperarQuieta();
        const QPoint antes = _ventana->frameGeometry().topLeft();
        const QPoint desde = _ventana->mapToGlobal(QPoint(6, 6));
        const QPoint hasta_ = desde + QPoint(120, 60);
        QProcess xdotool;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("DISPLAY"), gPantalla);
        xdotool.setProcessEnvironment(entorno);
        QStringList orden = {
            QStringLiteral("mousemove"), QString::number(desde.x()), QString::number(desde.y()),
            QStringLiteral("sleep"),     QStringLiteral("0.3"),      QStringLiteral("mousedown"),
            QStringLiteral("1"),         QStringLiteral("sleep"),    QStringLiteral("0.3")};
        for (int i = 1; i <= 6; ++i)
            orden << QStringLiteral("mousemove") << QString::number(desde.x() + 20 * i)
                  << QString::number(desde.y() + 10 * i) << QStringLiteral("sleep") << QStringLiteral("0.1");
        orden << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
              << QStringLiteral("1");
        xdotool.start(QStringLiteral("xdotool"), orden);
        QVERIFY(xdotool.waitForStarted());
        QVERIFY(hasta([&] { return xdotool.state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(xdotool.exitCode(), 0);
        const auto movida = [&] {
            const QPoint d = _ventana->frameGeometry().topLeft() - antes - (hasta_ - desde);
            return std::abs(d.x()) <= 3 && std::abs(d.y()) <= 3;
        };
        QVERIFY2(hasta(movida), qPrintable(QStringLiteral("de %1,%2 a %3,%4")
                                               .arg(antes.x())
                                               .arg(antes.y())
                                               .arg(_ventana->frameGeometry().x())
                                               .arg(_ventana->frameGeometry().y())));
        QCOMPARE(_ventana->size(), ventana::kTamanoMini);

        QTest::keyClick(_ventana->windowHandle(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(hasta([&] { return !AppNav::modoMini().valor() && !cambiandoDeModo(); }));
        QVERIFY2(hasta([&] { return _ventana->size() == QSize(1120, 780); }),
                 qPrintable(texto(_ventana->size())));
    }

    // The window has been through mini mode and back, so its native window
    // was made anew: being covered by another window still counts as out of
    // sight, and being uncovered as back in view.
    void tapadaTrasElModoMini() {
        QVERIFY(!AppNav::modoMini().valor());
        QVERIFY(hasta([&] { return _servicio->estaVisible(); }));
        QWidget tapa;
        tapa.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        tapa.setGeometry(_ventana->frameGeometry().adjusted(-20, -20, 20, 20));
        tapa.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tapa));
        QVERIFY(hasta([&] { return !_servicio->estaVisible(); }));
        tapa.hide();
        QVERIFY(hasta([&] { return _servicio->estaVisible(); }));
    }

    void cleanupTestCase() {
        if (_reloj) _reloj->avanzar(1000);
        _ventana.reset();
        _entorno.reset();
        _reloj.reset();
    }
};

int main(int argc, char** argv) {
    return pruebas::ejecutarEnXvfb<TstMiniVentanaXvfb>(argc, argv, gXvfb, gPantalla, &gConGestor);
}

#include "tst_mini_ventana_xvfb.moc"
