// Listening summary figures, on a private Xvfb (software rendering) with a
// window manager, against the stand-in service's demo account:
//  - at 1400 × 900, every story page in turn for most of its 7 s: frames per
//    second, frame intervals, the time each frame takes to paint, and the CPU
//    the program uses;
//  - the same page with the window minimised and with another window over it;
//  - the CPU once the summary is closed.
// With --capturas DIR it also saves every page at 1400 × 900 and 700 × 900,
// and the loading and error pages, into DIR.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "api.h"
#include "lanzar.h"
#include "linux/ventana_qt.h"
#include "plataforma/registro.h"
#include "servicio_lunavox.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/resumen.h"
#include "xvfb_privado.h"

using namespace lunavox;

namespace {

double cpuS() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Times every frame of the window: when it starts and how long painting it takes.
class Cronometro : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* ventana = nullptr;
    QElapsedTimer reloj;
    std::vector<double> inicios, duraciones;
    bool midiendo = false;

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

struct Cifras {
    double maxPintado = 0, cpu = 0;
};

Cifras medir(Cronometro& app, const QString& nombre, int ms) {
    app.inicios.clear();
    app.duraciones.clear();
    app.reloj.start();
    app.midiendo = true;
    const double c0 = cpuS();
    esperarMs(ms);
    const double cpu = cpuS() - c0;
    app.midiendo = false;
    std::vector<double> intervalos;
    for (size_t i = 1; i < app.inicios.size(); ++i)
        intervalos.push_back(app.inicios[i] - app.inicios[i - 1]);
    const double segundos = ms / 1000.0;
    const double mayor =
        app.duraciones.empty() ? 0.0 : *std::max_element(app.duraciones.begin(), app.duraciones.end());
    const int lentos =
        int(std::count_if(app.duraciones.begin(), app.duraciones.end(), [](double d) { return d > 20; }));
    const double primero = app.duraciones.empty() ? 0.0 : app.duraciones.front();
    const double mayorResto =
        app.duraciones.size() < 2 ? 0.0 : *std::max_element(app.duraciones.begin() + 1, app.duraciones.end());
    QStringList detalles;
    for (size_t i = 0; i < app.duraciones.size(); ++i)
        if (app.duraciones[i] > 20)
            detalles << QStringLiteral("%1 ms a los %2 ms")
                            .arg(app.duraciones[i], 0, 'f', 1)
                            .arg(app.inicios[i], 0, 'f', 0);
    if (!detalles.isEmpty())
        std::printf("%-26s lentos: %s\n", "", qPrintable(detalles.join(QStringLiteral(", "))));
    std::printf("%-26s primer fotograma %5.1f ms, máx del resto %5.1f ms\n", "", primero, mayorResto);
    std::printf(
        "%-26s %5.1f fps  intervalo p50 %5.1f ms p99 %5.1f ms  pintado p50 %5.1f ms p99 %5.1f ms máx %5.1f ms"
        " (>20 ms: %d)  CPU %5.1f %%\n",
        qPrintable(nombre), app.inicios.size() / segundos, percentil(intervalos, 0.5),
        percentil(intervalos, 0.99), percentil(app.duraciones, 0.5), percentil(app.duraciones, 0.99), mayor,
        lentos, 100 * cpu / segundos);
    std::fflush(stdout);
    return {mayor, 100 * cpu / segundos};
}

const char* nombreTipo(ui::resumen::Tipo t) {
    using T = ui::resumen::Tipo;
    switch (t) {
        case T::Vacio:
            return "vacio";
        case T::Portada:
            return "portada";
        case T::Minutos:
            return "minutos";
        case T::Numero1:
            return "numero1";
        case T::Top:
            return "top";
        case T::Artistas:
            return "artistas";
        case T::Obras:
            return "obras";
        case T::Racha:
            return "racha";
        case T::TipoYMes:
            return "tipo-y-mes";
        case T::Final:
            return "final";
    }
    return "?";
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

    pruebas::ServicioLunavox servicio;
    if (!servicio.arrancar()) {
        std::fprintf(stderr, "servicio: %s\n", qPrintable(servicio.error()));
        return 1;
    }
    servicio.apuntarApi();
    Api::i().token = servicio.entrar(QStringLiteral("ana"));

    // The host's window service: it tells when the window is covered.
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
    esperarMs(800);

    auto captura = [&](const QString& nombre) {
        if (capturas.isEmpty()) return;
        QDir().mkpath(capturas);
        app.primaryScreen()
            ->grabWindow(ventana.winId())
            .save(QStringLiteral("%1/%2.png").arg(capturas, nombre));
    };

    // The error page: a service that is not there.
    if (!capturas.isEmpty()) {
        const QString base = Api::i().base();
        Api::i().ponerBase(QStringLiteral("http://127.0.0.1:9/api/v1"));
        lanzar("Resumen", ui::abrirResumen({}));
        esperarMs(2500);
        captura(QStringLiteral("resumen-error-1400x900"));
        raiz->sacar();
        esperarMs(800);
        Api::i().ponerBase(base);
    }

    lanzar("Resumen", ui::abrirResumen({}));
    auto* p = qobject_cast<ui::PantallaResumen*>(raiz->cima());
    if (!p) return 1;
    captura(QStringLiteral("resumen-cargando-1400x900"));
    QElapsedTimer espera;
    espera.start();
    while (!p->historias() && espera.elapsed() < 10000)
        esperarMs(50);
    ui::resumen::Historias* h = p->historias();
    if (!h) {
        std::fprintf(stderr, "el resumen no cargó\n");
        return 1;
    }
    std::printf("Resumen de la cuenta de demostración: año %d, %lld páginas\n", p->anio().value_or(0),
                static_cast<long long>(h->tipos().size()));

    if (!capturas.isEmpty()) {
        for (QSize s : {QSize(1400, 900), QSize(700, 900)}) {
            ventana.resize(s);
            esperarMs(600);
            for (int i = 0; i < h->tipos().size(); ++i) {
                h->ir(i);
                esperarMs(2600);  // the entrance, the counters and the bars
                captura(QStringLiteral("resumen-%1-%2x%3")
                            .arg(QLatin1String(nombreTipo(h->tipos()[i])))
                            .arg(s.width())
                            .arg(s.height()));
            }
        }
        ventana.resize(1400, 900);
        esperarMs(800);
    }

    std::printf("Resumen, %dx%d, Xvfb (%s)\n", ventana.width(), ventana.height(),
                qPrintable(app.platformName()));
    Cifras peor;
    for (int i = 0; i < h->tipos().size(); ++i) {
        h->ir(i);
        const Cifras c =
            medir(app, QStringLiteral("página %1 (%2)").arg(i + 1).arg(nombreTipo(h->tipos()[i])),
                  ui::resumen::kPaginaMs - 200);
        peor.maxPintado = std::max(peor.maxPintado, c.maxPintado);
        peor.cpu = std::max(peor.cpu, c.cpu);
    }
    std::printf("peor página: pintado máx %.1f ms, CPU %.1f %%\n", peor.maxPintado, peor.cpu);

    h->ir(1);
    esperarMs(300);
    ventana.showMinimized();
    esperarMs(1500);
    medir(app, QStringLiteral("minimizada"), 3000);
    std::printf("  frames pedidos: %d, reloj de página en marcha: %s\n", ui::Reloj::i().pedidos(),
                h->relojEnMarcha() && h->visibleEnVentana() ? "sí" : "no");
    ventana.showNormal();
    ventana.raise();
    esperarMs(1500);

    QWidget encima;
    encima.setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    encima.setGeometry(0, 0, 1600, 1000);
    encima.show();
    esperarMs(1500);
    medir(app, QStringLiteral("tapada"), 3000);
    encima.hide();
    esperarMs(1000);
    medir(app, QStringLiteral("destapada"), 2000);

    raiz->sacar();
    esperarMs(1500);
    medir(app, QStringLiteral("cerrado"), 3000);
    std::printf("  frames pedidos tras cerrar: %d\n", ui::Reloj::i().pedidos());

    gestor.terminate();
    gestor.waitForFinished(2000);
    return 0;
}
