// Search figures against the stand-in service seeded with 100 000 songs: from
// the moment the debounce fires to the results painted, split into the
// service's own time (its request log), the HTTP exchange through the same
// client, and the client's part (the rest: reading the answer,
// building and painting the results). Each figure is the median of several
// rounds over a few queries, for a one-kind answer of 50 songs and for the
// overview across every kind.
//
// LUNAVOX_BENCH_ORIGEN=http://127.0.0.1:PORT uses a service already seeded
// and running (its own times are then not read); otherwise one is seeded here.
#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "api.h"
#include "esperar.h"
#include "servicio_lunavox.h"
#include "theme.h"
#include "ui/iconos.h"
#include "ui/navegador.h"
#include "ui/screens/buscar.h"

using namespace lunavox;
using Vista = ui::PantallaBuscar::Vista;

namespace {

constexpr int kRondas = 7;
const QStringList kConsultas{"ka", "ko", "sora", "no", "mi", "hoshi", "yume"};

double mediana(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// The milliseconds the service logged for its latest search.
double tiempoServicio(const QString& salida) {
    static const QRegularExpression linea(QStringLiteral("GET /api/v1/search\\S* \\d+ \\d+ B (\\d+) ms"));
    double ms = -1;
    auto it = linea.globalMatch(salida);
    while (it.hasNext())
        ms = it.next().captured(1).toDouble();
    return ms;
}

// The same request through the same client, on the same connection, answer
// read as JSON but not turned into records: network and service.
double tiempoHttp(const QString& q, const QString& tipo) {
    Api::Consulta consulta{{QStringLiteral("q"), q}};
    if (tipo != QLatin1String("todo")) consulta.append({QStringLiteral("type"), tipo});
    QElapsedTimer t;
    t.start();
    pruebas::esperar(Api::i().get(QStringLiteral("search"), consulta));
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::cargarFuentes();
    theme::aplicar(app, theme::temaLunavox());
    ui::Navegador::sinAnimaciones(true);

    pruebas::ServicioLunavox servicio;
    QString base = qEnvironmentVariable("LUNAVOX_BENCH_ORIGEN");
    const bool propio = base.isEmpty();
    if (propio) {
        std::printf("Sembrando el servicio con 100 000 canciones…\n");
        std::fflush(stdout);
        if (!servicio.arrancar({QStringLiteral("--canciones"), QStringLiteral("100000")})) {
            std::fprintf(stderr, "el servicio no arrancó: %s\n", qPrintable(servicio.error()));
            return 1;
        }
        base = servicio.origen();
    }
    Api::i().ponerBase(base + QStringLiteral("/api/v1"));

    QWidget ventana;
    auto* v = new QVBoxLayout(&ventana);
    v->setContentsMargins(0, 0, 0, 0);
    auto* pantalla = new ui::PantallaBuscar({});
    v->addWidget(pantalla);
    ventana.resize(1400, 900);
    ventana.show();
    QCoreApplication::processEvents();

    for (const QString& tipo : {QStringLiteral("songs"), QStringLiteral("todo")}) {
        pantalla->_cambiarTipo(tipo);
        QList<double> totales, http, propios, cliente;
        int resultados = 0;
        for (int ronda = 0; ronda < kRondas; ++ronda) {
            for (const QString& q : kConsultas) {
                pantalla->_buscar(QString());  // back to the explore page
                QCoreApplication::processEvents();
                const double h = tiempoHttp(q, tipo);

                QElapsedTimer t;
                t.start();
                pantalla->_buscar(q);  // what the debounce runs when it fires
                while (pantalla->cargando() || pantalla->vista() == Vista::Cargando)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                ventana.repaint();
                const double total = t.nsecsElapsed() / 1e6;
                if (ronda == 0 && pantalla->resultados())
                    resultados = std::max<int>(resultados, int(pantalla->resultados()->songs.size()));
                if (ronda == 0) continue;  // warm-up: fonts, pictures' first requests
                totales << total;
                http << h;
                cliente << std::max(0.0, total - h);
                if (propio) propios << tiempoServicio(servicio.salida());
            }
        }
        std::printf("%s (hasta %d canciones por respuesta), mediana de %lld búsquedas:\n", qPrintable(tipo),
                    resultados, static_cast<long long>(totales.size()));
        std::printf("  del disparo a los resultados pintados: %.1f ms\n", mediana(totales));
        std::printf("  intercambio HTTP (red y servicio):     %.1f ms\n", mediana(http));
        if (propio)
            std::printf("  tiempo propio del servicio (registro): %.1f ms (máx. %.0f)\n", mediana(propios),
                        *std::max_element(propios.begin(), propios.end()));
        std::printf("  parte del cliente (leer, construir, pintar): %.1f ms (máx. %.1f)\n", mediana(cliente),
                    *std::max_element(cliente.begin(), cliente.end()));
    }
    return 0;
}
