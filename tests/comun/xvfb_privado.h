#pragma once

#include <sys/types.h>
#include <QSize>
#include <QString>

namespace lunavox::pruebas {

// An Xvfb server of our own on a display number it picks itself, so tests and
// benchmarks that need a real window never depend on the caller's display.
class XvfbPrivado {
public:
    XvfbPrivado() = default;
    ~XvfbPrivado() { parar(); }
    XvfbPrivado(const XvfbPrivado&) = delete;
    XvfbPrivado& operator=(const XvfbPrivado&) = delete;

    // ":N" once the server is ready, empty when it could not be started.
    QString arrancar(QSize pantalla);
    // A window manager (openbox) on the running server, for tests of what only
    // shows with real window frames; true once it manages windows.
    bool gestorVentanas();
    void parar();

private:
    pid_t _pid = -1;
    pid_t _gestor = -1;
    QString _pantalla;
};

}  // namespace lunavox::pruebas
