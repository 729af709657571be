// The whole program on a real X display: a private Xvfb started by this test,
// the real window service over a real main window, from the first frame of
// the intro to the shell, in both layouts.
#include <poll.h>
#include <qcoro/qcorotask.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QMainWindow>
#include <QtTest>
#include <csignal>

#include "almacen_memoria.h"
#include "config.h"
#include "ejecutar_xvfb.h"
#include "linux/registrar.h"
#include "linux/vista_app.h"
#include "main.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "ui/intro.h"
#include "ui/nav.h"
#include "ui/shell.h"
#include "ventana_nativa.h"
#include "xvfb_privado.h"

using namespace lunavox;
using lunavox::pruebas::XvfbPrivado;

namespace {

XvfbPrivado gXvfb;
QString gPantalla;

// How many pixels of `img` differ from the window's background colour.
int pixelesPintados(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4)
            if (img.pixelColor(x, y) != QColor(0x07, 0x08, 0x0D)) ++n;
    return n;
}

}  // namespace

class TstVentanaXvfb : public QObject {
    Q_OBJECT

    std::unique_ptr<QMainWindow> _ventana;

private slots:
    void initTestCase() {
        if (gPantalla.isEmpty()) QSKIP("No se pudo arrancar Xvfb");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void delPrimerFotogramaAlShell() {
        _ventana = pruebas::ventanaNativa();
        auto* almacen = pruebas::registrarAlmacenMemoria();
        almacen->ponerBooleano(QStringLiteral("abrir_maximizada"), false);
        almacen->ponerReal(QStringLiteral("ventana_w"), 1400);
        almacen->ponerReal(QStringLiteral("ventana_h"), 900);
        // A listener who has seen what this version brings: no dialog over the walk.
        almacen->ponerTexto(QStringLiteral("version_vista"), QString::fromLatin1(config::kVersion));

        QCoro::waitFor(lunavox::main());
        QVERIFY(QTest::qWaitForWindowExposed(_ventana.get()));
        QCOMPARE(_ventana->size(), QSize(1400, 900));

        // The intro is painted on screen, and only the intro.
        auto* intro = _ventana->findChild<ui::Intro*>();
        QVERIFY(intro);
        QTest::qWait(1200);
        QVERIFY(!_ventana->findChild<ui::Shell*>());
        QVERIFY(pixelesPintados(_ventana->grab().toImage()) > 1000);

        // It hands over to the shell, then goes away.
        QTRY_VERIFY_WITH_TIMEOUT(_ventana->findChild<ui::Shell*>() != nullptr, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!intro->escenaPresente(), 5000);
        auto* shell = _ventana->findChild<ui::Shell*>();
        QVERIFY(shell->isVisible());
        QVERIFY(shell->escritorio());
        QVERIFY(shell->findChild<QWidget*>(QStringLiteral("barraLateral"))->isVisible());

        // The five destinations, as a screen reader finds them from the window.
        auto leidos = [&] {
            QStringList r;
            std::function<void(QAccessibleInterface*)> recorrer = [&](QAccessibleInterface* i) {
                if (!i || i->state().invisible) return;
                if (i->role() == QAccessible::Button || i->role() == QAccessible::CheckBox)
                    r << i->text(QAccessible::Name);
                for (int k = 0; k < i->childCount(); ++k)
                    recorrer(i->child(k));
            };
            recorrer(QAccessible::queryAccessibleInterface(_ventana.get()));
            return r;
        };
        for (const char* etiqueta : {"Inicio", "Buscar", "Biblioteca", "Rankings", "Comunidad"})
            QVERIFY2(leidos().contains(QString::fromUtf8(etiqueta)), etiqueta);

        // Narrow: the bottom bar takes over.
        _ventana->resize(700, 900);
        QTRY_VERIFY(!shell->escritorio());
        QTRY_VERIFY(shell->findChild<QWidget*>(QStringLiteral("barraInferior"))->isVisible());
        QVERIFY(!shell->findChild<QWidget*>(QStringLiteral("barraLateral"))->isVisible());
        for (const char* etiqueta : {"Inicio", "Buscar", "Biblioteca", "Rankings", "Comunidad"})
            QVERIFY2(leidos().contains(QString::fromUtf8(etiqueta)), etiqueta);
    }

    void cleanupTestCase() { _ventana.reset(); }
};

int main(int argc, char** argv) {
    return pruebas::ejecutarEnXvfb<TstVentanaXvfb>(argc, argv, gXvfb, gPantalla);
}

#include "tst_ventana_xvfb.moc"
