#pragma once

// The main() of a walk through the real program: a private home for the
// run, and, with LUNAVOX_CAPTURAS=<folder>, a private X display instead of
// offscreen so that the walk can leave pictures in that folder.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include "xvfb_privado.h"

namespace lunavox::pruebas {

// `capturas` receives the folder (empty without pictures) before the test object is made.
template <class Prueba>
int ejecutarRecorrido(int argc, char** argv, QString& capturas) {
    QTemporaryDir casa;
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(v, casa.path().toUtf8() + '/' + v);
    capturas = qEnvironmentVariable("LUNAVOX_CAPTURAS");
    XvfbPrivado xvfb;
    if (!capturas.isEmpty()) {
        QDir().mkpath(capturas);
        const QString pantalla = xvfb.arrancar(QSize(1400, 900));
        if (pantalla.isEmpty()) {
            QTextStream(stdout) << "No se pudo arrancar Xvfb" << Qt::endl;
            return 1;
        }
        qputenv("DISPLAY", pantalla.toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int r = 0;
    {
        QApplication app(argc, argv);
        Prueba prueba;
        r = QTest::qExec(&prueba, argc, argv);
    }
    xvfb.parar();
    return r;
}

}  // namespace lunavox::pruebas
