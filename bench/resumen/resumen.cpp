// Listening summary figures, on a private Xvfb (software rendering) with a
// window manager, against the stand-in service's demo account:
//  - at 1400 × 900, every story page in turn for most of its 7 s: frames per
//    second, frame intervals, the time each frame takes to paint, and the CPU
//    the program uses;
//  - the same page with the window minimised and with another window over it;
//  - the CPU once the summary is closed.
// With --capturas DIR it also saves every page at 1400 × 900 and 700 × 900,
// and the loading and error pages, into DIR.
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "api.h"
#include "fotogramas.h"
#include "lanzar.h"
#include "servicio_lunavox.h"
#include "ui/animacion.h"
#include "ui/navegador.h"
#include "ui/screens/resumen.h"

using namespace lunavox;
using bench::esperarMs;
using bench::percentil;

namespace {

// The zeros let main fold the first page in with std::max like any other.
struct Cifras {
    double maxPintado = 0, cpu = 0;
};

// Lets the event loop run for `ms` through Cronometro::medir, prints the figures under `nombre`
// and returns the longest paint and the CPU, which main uses to find the worst page.
Cifras medir(bench::Cronometro& app, const QString& nombre, int ms) {
    const bench::Medida m = app.medir(ms);
    const double mayor = m.mayorPintado();
    const int lentos =
        int(std::count_if(m.duraciones.begin(), m.duraciones.end(), [](double d) { return d > 20; }));
    // Durations are in the order they were noted, so the front one is the first frame. Kept apart,
    // it cannot hide the rest: 35, 8 and 12 ms print 35 and 12. With fewer than two frames the
    // rest is 0.
    const double primero = m.duraciones.empty() ? 0.0 : m.duraciones.front();
    const double mayorResto =
        m.duraciones.size() < 2 ? 0.0 : *std::max_element(m.duraciones.begin() + 1, m.duraciones.end());
    QStringList detalles;
    // Starts and durations are pushed in pairs, so index i is the same frame in both. `intervalos`
    // is sorted by time and one shorter, so it cannot be indexed this way.
    for (size_t i = 0; i < m.duraciones.size(); ++i)
        if (m.duraciones[i] > 20)
            detalles << QStringLiteral("%1 ms a los %2 ms")
                            .arg(m.duraciones[i], 0, 'f', 1)
                            .arg(m.inicios[i], 0, 'f', 0);
    if (!detalles.isEmpty())
        std::printf("%-26s lentos: %s\n", "", qPrintable(detalles.join(QStringLiteral(", "))));
    std::printf("%-26s primer fotograma %5.1f ms, máx del resto %5.1f ms\n", "", primero, mayorResto);
    std::printf(
        "%-26s %5.1f fps  intervalo p50 %5.1f ms p99 %5.1f ms  pintado p50 %5.1f ms p99 %5.1f ms máx %5.1f ms"
        " (>20 ms: %d)  CPU %5.1f %%\n",
        qPrintable(nombre), m.fps(), percentil(m.intervalos, 0.5), percentil(m.intervalos, 0.99),
        percentil(m.duraciones, 0.5), percentil(m.duraciones, 0.99), mayor, lentos, m.cpu);
    std::fflush(stdout);
    return {mayor, m.cpu};
}

// The text goes into the screenshot file names as well as the printed labels, so it keeps to lower
// case, digits and hyphens. A value no case lists falls through to "?".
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
    // Declared before `app`, so it is destroyed after it and the application goes away while the
    // server object still exists.
    pruebas::XvfbPrivado xvfb;
    const auto app = bench::abrirEscritorio(argc, argv, xvfb);
    if (!app) return 1;
    const QString capturas = bench::argumento(argc, argv, "capturas");

    pruebas::ServicioLunavox servicio;
    if (!servicio.arrancar()) {
        std::fprintf(stderr, "servicio: %s\n", qPrintable(servicio.error()));
        return 1;
    }
    servicio.apuntarApi();
    Api::i().token = servicio.entrar(QStringLiteral("ana"));

    QMainWindow ventana;
    ui::Navegador* raiz = bench::mostrarVentana(ventana, *app);
    esperarMs(800);

    // Does nothing without --capturas, so callers need not check. It grabs the window as it is
    // now; any wait for an animation belongs before the call.
    auto captura = [&](const QString& nombre) {
        if (capturas.isEmpty()) return;
        QDir().mkpath(capturas);
        app->primaryScreen()
            ->grabWindow(ventana.winId())
            .save(QStringLiteral("%1/%2.png").arg(capturas, nombre));
    };

    // The error page: a service that is not there.
    if (!capturas.isEmpty()) {
        // The base is kept and put back below, since the measured summary loads through the same
        // Api object. The wait gives the request time to fail and the page to show it.
        const QString base = Api::i().base();
        Api::i().ponerBase(QStringLiteral("http://127.0.0.1:9/api/v1"));
        lanzar("Resumen", ui::abrirResumen({}));
        esperarMs(2500);
        captura(QStringLiteral("resumen-error-1400x900"));
        // The failed page leaves the navigator before the real one opens, so that `cima()` below
        // finds the new page.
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
    // Polls every 50 ms. The wait has to run the event loop, because the answer arrives through
    // it; after 10 s without stories the program gives up with an error.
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
        // Back to the size the figures are for, so a run with screenshots measures the same window
        // as one without.
        ventana.resize(1400, 900);
        esperarMs(800);
    }

    std::printf("Resumen, %dx%d, Xvfb (%s)\n", ventana.width(), ventana.height(),
                qPrintable(app->platformName()));
    // Each maximum is kept on its own, so the two may come from different pages: 18 ms with 40 %
    // and 25 ms with 30 % give 25 ms and 40 %.
    Cifras peor;
    for (int i = 0; i < h->tipos().size(); ++i) {
        h->ir(i);
        // Measuring stops 200 ms short of the page's own time, so that it does not run into the
        // next page: 6800 ms for a page of 7 s.
        const Cifras c =
            medir(*app, QStringLiteral("página %1 (%2)").arg(i + 1).arg(nombreTipo(h->tipos()[i])),
                  ui::resumen::kPaginaMs - 200);
        peor.maxPintado = std::max(peor.maxPintado, c.maxPintado);
        peor.cpu = std::max(peor.cpu, c.cpu);
    }
    std::printf("peor página: pintado máx %.1f ms, CPU %.1f %%\n", peor.maxPintado, peor.cpu);

    // Starts from a fresh page, so that its time does not run out by itself during the test: 300 +
    // 1500 + 3000 ms is 4.8 s of its 7.
    h->ir(1);
    esperarMs(300);
    ventana.showMinimized();
    esperarMs(1500);
    medir(*app, QStringLiteral("minimizada"), 3000);
    // Read while the window is still minimised. It says "sí" only if the page clock runs and the
    // stories also count as visible in the window.
    std::printf("  frames pedidos: %d, reloj de página en marcha: %s\n", ui::Reloj::i().pedidos(),
                h->relojEnMarcha() && h->visibleEnVentana() ? "sí" : "no");
    ventana.showNormal();
    ventana.raise();
    esperarMs(1500);

    auto encima = bench::taparPantalla();
    esperarMs(1500);
    medir(*app, QStringLiteral("tapada"), 3000);
    // Hiding is enough to uncover the window; the covering widget itself lives until main ends.
    encima->hide();
    esperarMs(1000);
    medir(*app, QStringLiteral("destapada"), 2000);

    // `p` and `h` belong to the page taken out here, so nothing below may use them.
    raiz->sacar();
    esperarMs(1500);
    medir(*app, QStringLiteral("cerrado"), 3000);
    std::printf("  frames pedidos tras cerrar: %d\n", ui::Reloj::i().pedidos());

    return 0;
}
