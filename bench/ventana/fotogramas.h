// What the benchmarks of one window of the program share: a private X server
// with a window manager, the frames of the window timed as they are painted,
// and the window itself as the host builds it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <memory>
#include <vector>

#include "xvfb_privado.h"

namespace lunavox::ui {
class Navegador;
}

namespace lunavox::bench {

// The value after `--nombre` on the command line, empty when it is not there.
QString argumento(int argc, char** argv, const char* nombre);

void esperarMs(int ms);
double percentil(std::vector<double> v, double q);

// What a stretch of measuring saw.
struct Medida {
    std::vector<double> inicios;     // when each frame started, ms, in the order they were noted
    std::vector<double> duraciones;  // how long each took to paint, ms, in the same order
    std::vector<double> intervalos;  // between one frame's start and the next, in time order
    int compuestos = 0;              // frames composed straight into the window
    double segundos = 0;
    double cpu = 0;  // % of one core used by the whole process

    double fps() const { return inicios.size() / segundos; }
    double mayorPintado() const;
};

// Times every frame of the window: when it starts and how long painting it
// takes. A frame is either a repaint of the window's widgets or, noted with
// anotarCompuesto, a frame composed straight into the window (which repaints
// none).
class Cronometro : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* ventana = nullptr;

    // Runs the event loop for `ms` and tells what the window painted meanwhile.
    Medida medir(int ms);
    void anotarCompuesto(double ms);
    bool notify(QObject* o, QEvent* e) override;

private:
    QElapsedTimer _reloj;
    Medida _m;
    bool _midiendo = false;
};

// Starts Xvfb at 1600 × 1000 with openbox, then the application on it (xcb)
// with the program's fonts and theme, once the desktop has settled. Nothing
// when no server could be started (the reason is printed). `argc` must
// outlive the application.
std::unique_ptr<Cronometro> abrirEscritorio(int& argc, char** argv, pruebas::XvfbPrivado& xvfb);

// The window as the host builds it: a main window under the program's own
// window service (which tells the pages when the window cannot be seen), a
// navigator with an empty root page and the notices over it, at 1400 × 900,
// shown and timed by `app`.
ui::Navegador* mostrarVentana(QMainWindow& ventana, Cronometro& app);

// A frameless window that stays on top of the whole screen, already shown.
std::unique_ptr<QWidget> taparPantalla();

}  // namespace lunavox::bench
