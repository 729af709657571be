// Full-screen player figures, on a private Xvfb (software rendering) with a
// window manager:
//  - at 1400 × 900 with the animated background on: frames per second, frame
//    intervals and the time each frame takes to paint, over 10 s, and the CPU
//    the program uses;
//  - the same with the background off;
//  - the same with the window minimised, and with another window over it.
// The window is a main window under the program's own window service, which
// tells the player when the window cannot be seen.
// With --capturas DIR it also saves screenshots of the player at 1400 × 900,
// 700 × 900, 900 × 800 and 901 × 800 (the breakpoint) into DIR.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "api.h"
#include "linux/ventana_qt.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "servidor_prueba.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/fondo_vivo.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor.h"
#include "ui/reproductor_pantalla.h"
#include "xvfb_privado.h"

using namespace lunavox;

namespace {

double cpuS() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Times every frame of the window: when it starts and how long painting it
// takes. A frame is either a repaint of the window's widgets or a frame of the
// living background composed straight into the window (which repaints none).
class Cronometro : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* ventana = nullptr;
    QElapsedTimer reloj;
    std::vector<double> inicios, duraciones;
    int compuestos = 0;
    bool midiendo = false;

    void anotarCompuesto(double ms) {
        if (!midiendo) return;
        const double fin = reloj.nsecsElapsed() / 1e6;
        inicios.push_back(fin - ms);
        duraciones.push_back(ms);
        ++compuestos;
    }

    bool notify(QObject* o, QEvent* e) override {
        if (!midiendo || o != ventana || e->type() != QEvent::UpdateRequest)
            return QApplication::notify(o, e);
        const double t0 = reloj.nsecsElapsed() / 1e6;
        const bool r = QApplication::notify(o, e);
        inicios.push_back(t0);
        duraciones.push_back(reloj.nsecsElapsed() / 1e6 - t0);
        return r;
    }
};

class PaginasBanco : public ui::Paginas {
public:
    ui::Contexto ctx;
    QWidget* pagina(const ui::Destino& d) override {
        return d.tipo == ui::Destino::Tipo::Reproductor ? new ui::PantallaReproductor(ctx) : nullptr;
    }
};

QByteArray portadaJpeg() {
    QImage img(640, 640, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 640, 640);
    g.setColorAt(0, QColor(230, 60, 120));
    g.setColorAt(0.5, QColor(90, 40, 200));
    g.setColorAt(1, QColor(20, 180, 220));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 210, 80));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(420, 220), 130, 130);
    p.end();
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 90);
    return b;
}

void esperarMs(int ms) {
    QEventLoop bucle;
    QTimer::singleShot(ms, &bucle, &QEventLoop::quit);
    bucle.exec();
}

double percentil(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))];
}

void medir(Cronometro& app, const char* nombre, int ms = 10000) {
    app.inicios.clear();
    app.duraciones.clear();
    app.compuestos = 0;
    app.reloj.start();
    app.midiendo = true;
    const double c0 = cpuS();
    esperarMs(ms);
    const double cpu = cpuS() - c0;
    app.midiendo = false;
    std::sort(app.inicios.begin(), app.inicios.end());
    std::vector<double> intervalos;
    for (size_t i = 1; i < app.inicios.size(); ++i)
        intervalos.push_back(app.inicios[i] - app.inicios[i - 1]);
    const double segundos = ms / 1000.0;
    const auto mayor =
        app.duraciones.empty() ? 0.0 : *std::max_element(app.duraciones.begin(), app.duraciones.end());
    std::printf(
        "%-34s %6.1f fps  intervalo p50 %5.1f ms p99 %5.1f ms máx %6.1f ms  pintado p50 %5.1f ms p99 %5.1f "
        "ms "
        "máx %5.1f ms  CPU %5.1f %%  (%d compuestos)\n",
        nombre, app.inicios.size() / segundos, percentil(intervalos, 0.5), percentil(intervalos, 0.99),
        intervalos.empty() ? 0.0 : *std::max_element(intervalos.begin(), intervalos.end()),
        percentil(app.duraciones, 0.5), percentil(app.duraciones, 0.99), mayor, 100 * cpu / segundos,
        app.compuestos);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QString capturas;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--capturas"))
            capturas = QString::fromLocal8Bit(argv[i + 1]);

    pruebas::XvfbPrivado xvfb;
    const QString pantalla = xvfb.arrancar(QSize(1600, 1000));
    if (pantalla.isEmpty()) {
        std::fprintf(stderr, "no se pudo arrancar Xvfb\n");
        return 1;
    }
    qputenv("DISPLAY", pantalla.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QProcess gestor;
    if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        gestor.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        gestor.waitForStarted();
    }

    Cronometro app(argc, argv);
    ui::cargarFuentes();
    theme::aplicar(app, theme::temaLunavox());
    esperarMs(500);

    pruebas::ServidorPrueba servidor;
    if (!servidor.escuchar()) return 1;
    const QByteArray jpeg = portadaJpeg();
    QStringList lineas;
    for (int k = 0; k < 60; ++k)
        lineas << QStringLiteral("Kimi no koe ga kikoeru made, line %1").arg(k);
    servidor.alRecibir([&](const pruebas::PeticionRecibida& r) {
        if (r.ruta().endsWith(".jpg")) return pruebas::RespuestaPrueba::texto(jpeg, 200, "image/jpeg");
        QJsonObject song{
            {"id", 1}, {"title", "Canción 1"}, {"lyrics", QJsonObject{{"romaji", lineas.join('\n')}}}};
        return pruebas::RespuestaPrueba::json(QJsonObject{{"ok", true}, {"song", song}});
    });
    Api::i().ponerBase(servidor.origen() + QStringLiteral("/api/v1"));

    pruebas::MotorPrueba motor;
    QList<Song> canciones = pruebas::cancionesPrueba(8, 1, 240);
    for (Song& s : canciones) {
        s.cover = servidor.origen() + QStringLiteral("/portada%1.jpg").arg(s.id);
        s.artist = QStringLiteral("Hiyori Kōbō");
        s.color = QStringLiteral("#6A3DE8");
    }
    motor.reproducir(canciones, 0);

    QMainWindow ventana;
    ventana.setWindowTitle(QStringLiteral("Lunavox Music"));
    plataforma::Registro::i().registrar<plataforma::ServicioVentana>(
        std::make_unique<linux_::VentanaQt>(&ventana, nullptr));
    auto* raiz = new ui::Navegador(&AppNav::raiz(), &ventana);
    ventana.setCentralWidget(raiz);
    raiz->poner(new QWidget);
    new ui::AnfitrionAvisos(raiz);
    ventana.resize(1400, 900);
    ventana.show();
    app.ventana = &ventana;
    ui::FondoVivo::alComponer() = [&app](double ms) { app.anotarCompuesto(ms); };
    esperarMs(800);

    PaginasBanco paginas;
    paginas.ctx = {.audio = motor.h.get(), .paginas = &paginas};
    ui::abrirReproductor(&paginas);
    esperarMs(2500);  // the slide, the cover, the colour and the lyrics

    if (!capturas.isEmpty()) {
        QDir().mkpath(capturas);
        for (QSize s : {QSize(1400, 900), QSize(700, 900), QSize(900, 800), QSize(901, 800)}) {
            ventana.resize(s);
            esperarMs(1500);
            QScreen* pan = app.primaryScreen();
            pan->grabWindow(ventana.winId())
                .save(
                    QStringLiteral("%1/reproductor-%2x%3.png").arg(capturas).arg(s.width()).arg(s.height()));
        }
        ventana.resize(1400, 900);
        esperarMs(1000);
    }

    std::printf("Reproductor a pantalla completa, %dx%d, Xvfb (%s)\n", ventana.width(), ventana.height(),
                qPrintable(app.platformName()));
    Preferencias::i().cambiarFondoAnimado(true);
    esperarMs(1000);
    medir(app, "fondo animado");

    Preferencias::i().cambiarFondoAnimado(false);
    esperarMs(1000);
    medir(app, "fondo apagado");

    Preferencias::i().cambiarFondoAnimado(true);
    esperarMs(500);
    ventana.showMinimized();
    esperarMs(1500);
    medir(app, "minimizada, fondo animado");
    ventana.showNormal();
    ventana.raise();
    esperarMs(1500);

    QWidget encima;
    encima.setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    encima.setGeometry(0, 0, 1600, 1000);
    encima.show();
    esperarMs(1500);
    medir(app, "tapada, fondo animado");
    if (!capturas.isEmpty())
        app.primaryScreen()->grabWindow(0).save(capturas + QStringLiteral("/pantalla-tapada.png"));
    encima.hide();
    esperarMs(1000);
    medir(app, "destapada, fondo animado", 3000);

    gestor.terminate();
    gestor.waitForFinished(2000);
    return 0;
}
