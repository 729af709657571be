/*
 * Runs a window of the program on a private X server and times its frames. `abrirEscritorio` comes
 * first, then `mostrarVentana`, which tells the Cronometro which window to watch. While `medir`
 * runs the event loop, `notify` records that window's repaints and `anotarCompuesto` the frames
 * composed outside them, both against the same clock. Outside `medir` nothing is recorded.
 */
#include "fotogramas.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "linux/ventana_qt.h"
#include "plataforma/registro.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"

namespace lunavox::bench {

namespace {

// Processor time of all the threads of the process, in seconds, so a percentage made from it can
// pass 100.
double cpuS() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

}  // namespace

std::unique_ptr<Cronometro> abrirEscritorio(int& argc, char** argv, pruebas::XvfbPrivado& xvfb) {
    const QString pantalla = xvfb.arrancar(QSize(1600, 1000));
    if (pantalla.isEmpty()) {
        std::fprintf(stderr, "no se pudo arrancar Xvfb\n");
        return nullptr;
    }
    // Qt reads both variables when the application is constructed, so they must be set before it.
    // A missing window manager only prints a warning and the run goes on.
    qputenv("DISPLAY", pantalla.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!xvfb.gestorVentanas()) std::fprintf(stderr, "sin gestor de ventanas (openbox)\n");
    auto app = std::make_unique<Cronometro>(argc, argv);
    ui::cargarFuentes();
    theme::aplicar(*app, theme::temaLunavox());
    esperarMs(500);
    return app;
}

QString argumento(int argc, char** argv, const char* nombre) {
    const QString opcion = QStringLiteral("--") + QLatin1String(nombre);
    // Stops one short of the end so that argv[i + 1] exists; an option given last, with no value,
    // counts as absent. The first match wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == opcion) return QString::fromLocal8Bit(argv[i + 1]);
    return {};
}

// Waits inside a nested event loop, so painting, timers and network answers go on meanwhile; a
// plain sleep would stop them.
void esperarMs(int ms) {
    QEventLoop bucle;
    QTimer::singleShot(ms, &bucle, &QEventLoop::quit);
    bucle.exec();
}

double percentil(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank, with no interpolation: of 10 values, q 0.5 gives index 5 and q 0.99 gives
    // int(9.41) = 9, the largest.
    return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))];
}

double Medida::mayorPintado() const {
    return duraciones.empty() ? 0.0 : *std::max_element(duraciones.begin(), duraciones.end());
}

Medida Cronometro::medir(int ms) {
    // Clears the previous run and restarts the clock before recording is switched on, so every
    // start counts from this moment.
    _m = {};
    _reloj.start();
    _midiendo = true;
    const double c0 = cpuS();
    esperarMs(ms);
    const double cpu = cpuS() - c0;
    _midiendo = false;
    Medida m = std::move(_m);
    m.segundos = ms / 1000.0;
    m.cpu = 100 * cpu / m.segundos;
    // Composed frames are noted when they end, so starts may come out of order.
    std::vector<double> orden = m.inicios;
    std::sort(orden.begin(), orden.end());
    for (size_t i = 1; i < orden.size(); ++i)
        m.intervalos.push_back(orden[i] - orden[i - 1]);
    return m;
}

// Called when the frame is done, so its start is worked back: one that ends at 120 ms after taking
// 8 started at 112.
void Cronometro::anotarCompuesto(double ms) {
    if (!_midiendo) return;
    const double fin = _reloj.nsecsElapsed() / 1e6;
    _m.inicios.push_back(fin - ms);
    _m.duraciones.push_back(ms);
    ++_m.compuestos;
}

bool Cronometro::notify(QObject* o, QEvent* e) {
    if (!_midiendo || o != ventana || e->type() != QEvent::UpdateRequest) return QApplication::notify(o, e);
    const double t0 = _reloj.nsecsElapsed() / 1e6;
    // The repaint happens inside this call, so the clock read before and after it gives the
    // painting time.
    const bool r = QApplication::notify(o, e);
    _m.inicios.push_back(t0);
    _m.duraciones.push_back(_reloj.nsecsElapsed() / 1e6 - t0);
    return r;
}

ui::Navegador* mostrarVentana(QMainWindow& ventana, Cronometro& app) {
    ventana.setWindowTitle(QStringLiteral("Lunavox Music"));
    plataforma::Registro::i().registrar<plataforma::ServicioVentana>(
        std::make_unique<linux_::VentanaQt>(&ventana, nullptr));
    auto* raiz = new ui::Navegador(&AppNav::raiz(), &ventana);
    ventana.setCentralWidget(raiz);
    raiz->poner(new QWidget);
    new ui::AnfitrionAvisos(raiz);
    ventana.resize(1400, 900);
    ventana.show();
    // Without this `ventana` stays null and `notify` times no repaint.
    app.ventana = &ventana;
    return raiz;
}

// The caller owns the window and must hold on to it: destroying it uncovers the screen. The size
// is that of the Xvfb screen.
std::unique_ptr<QWidget> taparPantalla() {
    auto encima = std::make_unique<QWidget>();
    encima->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    encima->setGeometry(0, 0, 1600, 1000);
    encima->show();
    return encima;
}

}  // namespace lunavox::bench
