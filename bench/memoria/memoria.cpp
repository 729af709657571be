// Memory figures of the built Lunavox_Music under Xvfb and openbox: resident
// (Rss) and private (Private_Clean + Private_Dirty of /proc/PID/smaps_rollup)
// memory 10 s after the home is shown, signed out and signed in, next to a
// bare QMainWindow 10 s after its first frame; medians of 3 runs of each.
// The private sum takes in library pages that no other process maps at the
// moment, so it moves with what else runs on the machine; its dirty part
// (Private_Dirty, in brackets) does not.
// With --partes it also lists where the program's memory goes, by mapping
// (libraries, the heap, anonymous maps and thread stacks); --una runs each once.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "entorno.h"
#include "sesion_privada.h"

using namespace lunavox;
using bench::Entorno;
using bench::mediana;
using bench::Memoria;
using bench::Proceso;

namespace {

int kVueltas = 3;
constexpr int kEsperaMs = 10000;

struct Figura {
    std::vector<double> residente, privada, sucia;
    Memoria ultima;
    void anotar(const Memoria& m) {
        residente.push_back(m.residenteMb);
        privada.push_back(m.privadaMb);
        sucia.push_back(m.suciaMb);
        ultima = m;
    }
};

// The program's start with a fresh store, measured once the home has been shown.
bool medirPrograma(Entorno& entorno, const std::vector<std::pair<QString, QString>>& ajustes, bool partes,
                   Figura& f) {
    const QProcessEnvironment env = entorno.entornoNuevo();
    if (!ajustes.empty()) entorno.ajustes(ajustes);
    Proceso p;
    if (!p.arrancar(Entorno::programa(), {}, env) || !p.esperarMarca("inicio_mostrado", 90000)) {
        std::fprintf(stderr, "El programa no llegó a mostrar el inicio:\n%s\n", p.salida().c_str());
        return false;
    }
    QThread::msleep(kEsperaMs);
    f.anotar(bench::memoria(p.pid(), partes));
    if (qEnvironmentVariableIsSet("LUNAVOX_BENCH_QUIETO")) {
        // Left running for a look from outside (gdb, heaptrack --pid, smaps).
        std::printf("programa en marcha: pid %lld, DISPLAY %s\n", p.pid(), qPrintable(entorno.pantalla()));
        std::fflush(stdout);
        QThread::sleep(qEnvironmentVariableIntValue("LUNAVOX_BENCH_QUIETO"));
    }
    return true;
}

void imprimirPartes(const char* titulo, const Memoria& m) {
    std::vector<std::pair<std::pair<double, double>, std::string>> orden;
    for (const auto& [nombre, mb] : m.partesMb)
        if (mb.first >= 0.5 || mb.second >= 0.2) orden.emplace_back(mb, nombre);
    std::sort(orden.rbegin(), orden.rend());
    std::printf("\n  por partes, %s (MB; residente ≥ 0,5 o privada ≥ 0,2):\n", titulo);
    std::printf("    residente  privada\n");
    for (const auto& [mb, nombre] : orden)
        std::printf("    %7.1f  %7.1f  %s\n", mb.first, mb.second,
                    nombre.empty() ? "[anónima]" : nombre.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::aislar(argc, argv)) return 1;
    QCoreApplication app(argc, argv);
    const bool partes = app.arguments().contains(QStringLiteral("--partes"));
    // One run of each instead of three, for a quick look.
    if (app.arguments().contains(QStringLiteral("--una"))) kVueltas = 1;

    Entorno entorno;
    if (!entorno.arrancar({})) {
        std::fprintf(stderr, "No se pudo preparar el escritorio: %s\n", qPrintable(entorno.error()));
        return 1;
    }
    pruebas::LlaveroPrivado llavero;
    const QString errLlavero = llavero.arrancar();
    if (!errLlavero.isEmpty()) std::printf("(sin llavero: %s)\n", qPrintable(errLlavero));

    // A signed-in start: the token and the user as an earlier version stored
    // them, which the program moves into the keyring as it starts.
    const QJsonObject entrada = entorno.servicio().pedir("POST", QStringLiteral("/api/v1/auth/login"),
                                                         {{"email", "ana@demo.lunavox"},
                                                          {"password", pruebas::ServicioLunavox::kClaveDemo},
                                                          {"device", "Banco"}});
    const QString token = entrada.value(QLatin1String("token")).toString();
    const QString usuario = QString::fromUtf8(
        QJsonDocument(entrada.value(QLatin1String("user")).toObject()).toJson(QJsonDocument::Compact));
    if (token.isEmpty()) {
        std::fprintf(stderr, "No se pudo entrar en el servicio\n");
        return 1;
    }

    Figura base, fuera, dentro;
    for (int i = 0; i < kVueltas; ++i) {
        {
            Proceso b;
            b.arrancar(Entorno::ventanaBase(), {QStringLiteral("--quedarse")}, entorno.entornoNuevo());
            if (!b.esperarMarca("primer_fotograma_ns", 30000)) return 1;
            QThread::msleep(kEsperaMs);
            base.anotar(bench::memoria(b.pid()));
        }
        if (!medirPrograma(entorno, {}, partes, fuera)) return 1;
        if (!medirPrograma(entorno, {{QStringLiteral("token"), token}, {QStringLiteral("user"), usuario}},
                           partes, dentro))
            return 1;
    }

    const double rb = mediana(base.residente), pb = mediana(base.privada);
    std::printf("Memoria %d s después de mostrarse (mediana de %d; MB):\n", kEsperaMs / 1000, kVueltas);
    std::printf("                           residente   privada  (sucia)\n");
    std::printf("  ventana mínima de Qt      %8.1f  %8.1f  %7.1f\n", rb, pb, mediana(base.sucia));
    for (auto [nombre, f] :
         {std::pair{"Lunavox, sin sesión", &fuera}, std::pair{"Lunavox, con sesión", &dentro}}) {
        const double r = mediana(f->residente), p = mediana(f->privada);
        std::printf(
            "  %-24s %8.1f  %8.1f  %7.1f   residente %.2f × la ventana mínima (objetivo ≤ 3 ×); "
            "privada objetivo ≤ 30 MB\n",
            nombre, r, p, mediana(f->sucia), r / rb);
    }
    if (partes) {
        imprimirPartes("sin sesión", fuera.ultima);
        imprimirPartes("con sesión", dentro.ultima);
    }
    llavero.parar();
    entorno.parar();
    return 0;
}
