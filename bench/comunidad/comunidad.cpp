// Community chat figures over a long session: a room that grows by 3
// messages a second, polled every 5 seconds for 20 minutes (240 polls,
// 15 new messages each), answered at once by a loopback server that acts as
// if that much time had passed between polls. For each poll it reports the
// main thread's work once the answer is in: reading it into records, adding
// the bubbles (dropping the oldest past the bound), laying out and painting
// what is on screen. Resident memory is read after the first minute and at
// the end.
//
// Run: QT_QPA_PLATFORM=offscreen build/pruebas/bench/bench_comunidad
// Timings on a shared machine wander; instruction counts do not. Under
//   valgrind --tool=callgrind --collect-atstart=no
// only the polls' main-thread work is counted (SONDEOS=N polls fewer times).
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "api.h"
#include "esperar.h"
#include "lector_json.h"
#include "servidor_prueba.h"
#include "theme.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/comunidad.h"

using namespace lunavox;
using pruebas::PeticionRecibida;
using pruebas::RespuestaPrueba;

namespace {

constexpr int kPorSegundo = 3;
constexpr int kSegundosPorSondeo = 5;
const int kSondeos = qEnvironmentVariableIsSet("SONDEOS") ? qEnvironmentVariableIntValue("SONDEOS")
                                                          : 20 * 60 / kSegundosPorSondeo;
constexpr int kSondeosPrimerMinuto = 60 / kSegundosPorSondeo;
constexpr int kIniciales = 50;

const QStringList kCuerpos{
    QStringLiteral("¿Alguien más escuchando el opening nuevo? Está en bucle desde esta mañana."),
    QStringLiteral("@ana_lunavox mira esto https://ejemplo.org/lista?id=42 que te va a gustar"),
    QStringLiteral("jajaja"),
    QStringLiteral("El ending de la segunda temporada es de lo mejor que he oído este año, sin exagerar. "
                   "La parte del piano al final me mata cada vez."),
    QStringLiteral("Buenas noches a todos 🌙"),
};

QDateTime inicio() {
    static const QDateTime t = QDateTime::currentDateTime().addSecs(-kSondeos * kSegundosPorSondeo);
    return t;
}

QJsonObject mensaje(qint64 id) {
    const qint64 autor = 1 + id % 9;
    return {{"id", id},
            {"body", kCuerpos[int(id % kCuerpos.size())]},
            {"user", QJsonObject{{"id", autor},
                                 {"username", QStringLiteral("oyente_%1").arg(autor)},
                                 {"displayName", QStringLiteral("Oyente %1").arg(autor)},
                                 {"role", autor == 1 ? "admin" : "user"}}},
            {"ago", "ahora"},
            {"createdAt", inicio().addMSecs(id * 1000 / kPorSegundo).toString("yyyy-MM-dd HH:mm:ss")},
            {"mine", autor == 4}};
}

QByteArray respuesta(qint64 despues) {
    QJsonArray a;
    if (despues == 0) {
        for (qint64 id = 1; id <= kIniciales; ++id)
            a.append(mensaje(id));
    } else {
        for (qint64 id = despues + 1; id <= despues + kPorSegundo * kSegundosPorSondeo; ++id)
            a.append(mensaje(id));
    }
    return QJsonDocument(QJsonObject{{"ok", true}, {"messages", a}}).toJson(QJsonDocument::Compact);
}

double residenteMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> campos = f.readAll().split(' ');
    return campos.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double percentil(QList<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(std::min<qsizetype>(v.size() - 1, qsizetype(p * v.size())));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::cargarFuentes();
    theme::aplicar(app, theme::temaLunavox());
    ui::Navegador::sinAnimaciones(true);

    pruebas::ServidorPrueba servidor;
    if (!servidor.escuchar()) {
        std::fprintf(stderr, "no se pudo escuchar: %s\n", qPrintable(servidor.error()));
        return 1;
    }
    servidor.alRecibir([](const PeticionRecibida& p) {
        const qint64 despues =
            QUrlQuery(QString::fromUtf8(p.consulta())).queryItemValue(QStringLiteral("after")).toLongLong();
        return RespuestaPrueba::texto(respuesta(despues));
    });
    Api::i().ponerBase(servidor.origen() + QStringLiteral("/api/v1"));

    AppNav::pestana().poner(4);
    QWidget ventana;
    auto* v = new QVBoxLayout(&ventana);
    v->setContentsMargins(0, 0, 0, 0);
    auto* p = new ui::PantallaComunidad(ui::Contexto{}, 4);
    v->addWidget(p);
    ventana.resize(1400, 900);
    ventana.show();
    while (p->cargando())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    QList<double> lectura, trabajo, total;
    double rssMinuto = 0;
    for (int i = 0; i < kSondeos; ++i) {
        const qint64 despues = p->mensajes().last().id;
        // The exchange through the client (the server answers in this thread).
        QElapsedTimer t;
        t.start();
        const QList<Comentario> lista = pruebas::esperar(Api::i().chat({.despuesDe = despues}));
        const double intercambio = t.nsecsElapsed() / 1e6;
        // Reading the answer alone: the client's part of the exchange.
        const QByteArray cuerpo = respuesta(despues);
        t.restart();
        LectorJson l(cuerpo);
        QList<Comentario> leidos;
        l.abrirObjeto();
        QByteArrayView k;
        while (l.clave(k)) {
            if (k != QByteArrayView("messages")) {
                l.saltar();
                continue;
            }
            l.abrirLista();
            while (l.elemento())
                leidos.append(Comentario::fromJson(l));
        }
        lectura << t.nsecsElapsed() / 1e6;
        // Adding the rows, laying them out and painting what shows.
        t.restart();
        CALLGRIND_TOGGLE_COLLECT;
        p->_anadir(lista);
        const double a = t.nsecsElapsed() / 1e6;
        // The queued layout and the repaint of the window that follow.
        QCoreApplication::sendPostedEvents();
        CALLGRIND_TOGGLE_COLLECT;
        trabajo << t.nsecsElapsed() / 1e6;
        if (qEnvironmentVariableIsSet("DETALLE")) std::printf("%.2f %.2f\n", a, trabajo.last());
        total << intercambio;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i + 1 == kSondeosPrimerMinuto) rssMinuto = residenteMb();
    }
    const double rssFin = residenteMb();
    QList<double> suma;
    for (int i = 0; i < lectura.size(); ++i)
        suma << lectura[i] + trabajo[i];

    std::printf("Chat: %d sondeos de %d mensajes nuevos (%d al segundo, cada %d s), ventana 1400 × 900\n",
                kSondeos, kPorSegundo * kSegundosPorSondeo, kPorSegundo, kSegundosPorSondeo);
    std::printf("  mensajes retenidos al final: %lld (filas: %lld)\n", qint64(p->mensajes().size()),
                qint64(p->filas()));
    std::printf("  lectura de la respuesta:   mediana %.2f ms, p95 %.2f ms, máx %.2f ms\n",
                percentil(lectura, 0.5), percentil(lectura, 0.95), percentil(lectura, 1));
    std::printf("  añadir + maquetar + pintar: mediana %.2f ms, p95 %.2f ms, máx %.2f ms\n",
                percentil(trabajo, 0.5), percentil(trabajo, 0.95), percentil(trabajo, 1));
    std::printf("  trabajo por sondeo:         mediana %.2f ms, p95 %.2f ms, máx %.2f ms (objetivo < 4 ms)\n",
                percentil(suma, 0.5), percentil(suma, 0.95), percentil(suma, 1));
    std::printf("  intercambio completo (con el servidor en este hilo): mediana %.2f ms\n",
                percentil(total, 0.5));
    std::printf(
        "  memoria residente: %.1f MB tras el primer minuto, %.1f MB al final: %+.1f MB (objetivo < 5 MB)\n",
        rssMinuto, rssFin, rssFin - rssMinuto);
    return 0;
}
