#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "xvfb_privado.h"

namespace lunavox::pruebas {

// Qt on the X display `pantalla` (":N") from here on.
inline void usarPantalla(const QString& pantalla) {
    qputenv("DISPLAY", pantalla.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

// The test object run in an application of its own, gone before the caller
// stops what the test ran against.
template <class Prueba>
int ejecutarPrueba(int argc, char** argv) {
    QApplication app(argc, argv);
    Prueba prueba;
    return QTest::qExec(&prueba, argc, argv);
}

// The main() of a test on a real X display. Nothing of the listener's own: a
// fresh home and fresh XDG folders. Then `xvfb` at 1400 × 900, with DISPLAY and
// the xcb platform pointing at it once it runs (`pantalla` stays empty when it
// could not start) and, given `conGestor`, a window manager on it (whether it
// came up goes there); then the test object, and the server stopped.
template <class Prueba>
int ejecutarEnXvfb(int argc, char** argv, XvfbPrivado& xvfb, QString& pantalla, bool* conGestor = nullptr) {
    QTemporaryDir casa;
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(v, casa.path().toUtf8() + '/' + v);
    pantalla = xvfb.arrancar(QSize(1400, 900));
    if (!pantalla.isEmpty()) {
        if (conGestor) *conGestor = xvfb.gestorVentanas();
        usarPantalla(pantalla);
    }
    const int r = ejecutarPrueba<Prueba>(argc, argv);
    xvfb.parar();
    return r;
}

}  // namespace lunavox::pruebas
