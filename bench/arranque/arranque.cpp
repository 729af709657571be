// Start-up and intro figures, on a private X server with a window manager:
//  - time from process start to the intro's first painted frame of the built
//    Lunavox_Music, started with a fresh store (so maximised, as a new user
//    gets it) and with "abrir_maximizada" off, next to a bare window program
//    (bench_ventana_base) started the same way in the same run. The program
//    says when it painted through LUNAVOX_MARCAS (app/marcas.h);
//  - CPU used by the intro animation, per second of animation;
//  - CPU used by the program while idle with the home shown, over 30 seconds.
// Run without arguments; it starts its own children, the stand-in service and
// the desktop. With --solo-arranque it gives the start-up figures alone.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "entorno.h"
#include "theme.h"
#include "ui/iconos.h"
#include "ui/intro.h"

namespace {

long long ahoraNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

double cpuS() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// --- children -------------------------------------------------------------

// The intro alone, animating for `segundos` in a window of the given size.
int hijoIntro(int argc, char** argv, int ancho, int alto, int segundos) {
    QApplication app(argc, argv);
    lunavox::ui::cargarFuentes();
    lunavox::theme::aplicar(app, lunavox::theme::temaLunavox());
    lunavox::ui::Intro intro([] { return new QWidget; });
    intro.resize(ancho, alto);
    intro.show();
    // The entrance (its first 1.7 s), then the steady loop the intro spends
    // most of its time in.
    const double c00 = cpuS();
    const long long t00 = ahoraNs();
    QTimer::singleShot(1800, &app, [&app, segundos, c00, t00] {
        std::printf("entrada_cpu_pct %.2f\n", 100.0 * (cpuS() - c00) / ((ahoraNs() - t00) / 1e9));
        const double c0 = cpuS();
        const long long t0 = ahoraNs();
        QTimer::singleShot(segundos * 1000, &app, [&app, c0, t0] {
            const double pared = (ahoraNs() - t0) / 1e9;
            std::printf("intro_cpu_pct %.2f\n", 100.0 * (cpuS() - c0) / pared);
            std::fflush(stdout);
            app.quit();
        });
    });
    return app.exec();
}

// --- driver ---------------------------------------------------------------

// Runs a child and returns what it printed.
std::string correr(const std::vector<std::string>& args) {
    int tubo[2];
    if (pipe(tubo) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(tubo[1], 1);
        close(tubo[0]);
        std::vector<char*> v;
        for (const auto& a : args)
            v.push_back(const_cast<char*>(a.c_str()));
        v.push_back(nullptr);
        execv(v[0], v.data());
        _exit(127);
    }
    close(tubo[1]);
    std::string salida;
    char buf[512];
    ssize_t n;
    while ((n = read(tubo[0], buf, sizeof buf)) > 0)
        salida.append(buf, size_t(n));
    close(tubo[0]);
    waitpid(pid, nullptr, 0);
    return salida;
}

double valor(const std::string& salida, const std::string& clave) {
    const auto i = salida.find(clave + " ");
    if (i == std::string::npos) return NAN;
    return std::atof(salida.c_str() + i + clave.size() + 1);
}

using lunavox::bench::Entorno;
using lunavox::bench::mediana;
using lunavox::bench::Proceso;

// ms from the start to the program's first intro frame; NAN when it never came.
double primerFotograma(Entorno& entorno, bool maximizada) {
    const QProcessEnvironment env = entorno.entornoNuevo();
    if (!maximizada) entorno.ajustes({{QStringLiteral("abrir_maximizada"), QStringLiteral("false")}});
    Proceso p;
    if (!p.arrancar(Entorno::programa(), {}, env)) return NAN;
    const auto t = p.esperarMarca("primer_fotograma", 30000);
    return t.value_or(NAN);
}

int conductor(const std::string& yo, bool soloArranque) {
    Entorno entorno;
    if (!entorno.arrancar({})) {
        std::fprintf(stderr, "No se pudo preparar el escritorio: %s\n", qPrintable(entorno.error()));
        return 1;
    }
    setenv("DISPLAY", entorno.pantalla().toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    constexpr int kVueltas = 7;
    std::vector<double> base, antesDeMainBase, maximizada, normal;
    for (int i = 0; i < kVueltas; ++i) {
        {
            Proceso b;
            b.arrancar(Entorno::ventanaBase(), {}, entorno.entornoNuevo());
            base.push_back(b.esperarMarca("primer_fotograma_ns", 30000).value_or(NAN));
            antesDeMainBase.push_back(b.esperarMarca("inicio_main_ns", 0).value_or(NAN));
        }
        maximizada.push_back(primerFotograma(entorno, true));
        normal.push_back(primerFotograma(entorno, false));
    }
    const double mb = mediana(base), mm = mediana(maximizada), mn = mediana(normal);
    std::printf("Del arranque del proceso al primer fotograma, bajo openbox (mediana de %d, ms):\n",
                kVueltas);
    std::printf("  ventana mínima de Qt                     %8.1f   (de ello antes de main(): %.1f)\n", mb,
                mediana(antesDeMainBase));
    std::printf(
        "  Lunavox_Music, almacén nuevo (maximizada) %7.1f   (%.2f × la ventana mínima; objetivo ≤ 2 ×)\n",
        mm, mm / mb);
    std::printf("  Lunavox_Music, sin abrir maximizada       %7.1f   (%.2f × la ventana mínima)\n", mn,
                mn / mb);

    if (soloArranque) {
        entorno.parar();
        return 0;
    }

    std::printf("CPU de la animación de la intro (%% de un núcleo; 10 s tras la entrada, y la entrada):\n");
    for (auto [w, h] : {std::pair{1280, 820}, std::pair{1920, 1080}, std::pair{380, 600}}) {
        const std::string s = correr({yo, "--intro", std::to_string(w), std::to_string(h), "10"});
        std::printf("  %4d × %-4d            %8.1f %%   (objetivo < 30 %%; durante la entrada: %.1f %%)\n", w,
                    h, valor(s, "intro_cpu_pct"), valor(s, "entrada_cpu_pct"));
    }

    // Idle with the home shown: the real program, a second after the intro has gone.
    {
        Proceso p;
        p.arrancar(Entorno::programa(), {}, entorno.entornoNuevo());
        if (p.esperarMarca("inicio_mostrado", 90000)) {
            QThread::msleep(1000);
            const double c0 = lunavox::bench::cpuSegundos(p.pid());
            const long long t0 = lunavox::bench::ahoraNs();
            QThread::msleep(30000);
            const double pared = double(lunavox::bench::ahoraNs() - t0) / 1e9;
            std::printf("CPU en reposo con el inicio a la vista (30 s): %.3f %%   (objetivo < 0,5 %%)\n",
                        100.0 * (lunavox::bench::cpuSegundos(p.pid()) - c0) / pared);
        } else {
            std::printf("CPU en reposo: el programa no llegó a mostrar el inicio\n");
        }
    }
    entorno.parar();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string modo = argc > 1 ? argv[1] : "";
    if (modo == "--intro" && argc >= 5)
        return hijoIntro(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (!lunavox::bench::aislar(argc, argv)) return 1;
    QCoreApplication app(argc, argv);
    char ruta[4096];
    const ssize_t n = readlink("/proc/self/exe", ruta, sizeof ruta - 1);
    if (n <= 0) return 1;
    ruta[n] = 0;
    return conductor(ruta, modo == "--solo-arranque");
}
