// Start-up and intro figures, on a private Xvfb:
//  - time from process start to the intro's first painted frame, next to a bare
//    window program (bench_ventana_base) started the same way in the same run;
//  - CPU used by the intro animation, per second of animation;
//  - CPU used while idle after the hand-over to the shell, over 30 seconds.
// Run without arguments; it starts its own children. With --solo-arranque it
// gives the start-up figures alone.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "linux/registrar.h"
#include "linux/vista_app.h"
#include "plataforma/registro.h"
#include "theme.h"
#include "ui/iconos.h"
#include "ui/intro.h"
#include "ui/shell.h"
#include "xvfb_privado.h"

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

// How long after the first frame the event loop is watched for stalls.
constexpr int kVigiliaMs = 1500;

// Watches for the first paint of the intro's scene.
class Vigia : public QObject {
public:
    bool _visto = false;
    std::function<void()> alVer;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!_visto && e->type() == QEvent::Paint && o->objectName() == QLatin1String("escenaIntro")) {
            _visto = true;
            std::printf("primer_fotograma_ns %lld\n", ahoraNs());
            std::fflush(stdout);
            if (alVer) QTimer::singleShot(0, alVer);
        }
        return false;
    }
};

// The host's start-up, as the real executable runs it.
int hijoPrograma(int argc, char** argv, bool reposo) {
    // Where the time before main() (loading the libraries) ends.
    std::printf("inicio_main_ns %lld\n", ahoraNs());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    Vigia vigia;
    app.installEventFilter(&vigia);
    QMainWindow ventana;
    ventana.setGeometry(0, 0, 1280, 820);
    auto* vista = new lunavox::linux_::VistaApp(&ventana);
    ventana.setCentralWidget(vista);
    lunavox::linux_::RegisterGeneratedPlugins(lunavox::plataforma::Registro::i(), &ventana, vista);
    vista->arrancarLuego();
    if (!reposo) {
        // The longest the event loop stands still in the intro's first
        // moments, while the start-up's own work (and libraries opened
        // behind it) runs: a frozen first frame is no faster start.
        auto* latido = new QTimer(&app);
        latido->setInterval(1);
        latido->setTimerType(Qt::PreciseTimer);
        auto ultimo = std::make_shared<long long>(0);
        auto peor = std::make_shared<long long>(0);
        QObject::connect(latido, &QTimer::timeout, &app, [ultimo, peor] {
            const long long t = ahoraNs();
            *peor = std::max(*peor, t - *ultimo);
            *ultimo = t;
        });
        vigia.alVer = [latido, ultimo, peor] {
            *ultimo = ahoraNs();
            latido->start();
            QTimer::singleShot(kVigiliaMs, qApp, [ultimo, peor] {
                *peor = std::max(*peor, ahoraNs() - *ultimo);
                std::printf("peor_parada_ns %lld\n", *peor);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        };
        return app.exec();
    }
    // After the hand-over: how much CPU does the program use doing nothing?
    auto* sondeo = new QTimer(&app);
    sondeo->setInterval(200);
    QObject::connect(sondeo, &QTimer::timeout, &app, [&] {
        auto* intro = ventana.findChild<lunavox::ui::Intro*>();
        if (!ventana.findChild<lunavox::ui::Shell*>() || (intro && intro->escenaPresente())) return;
        sondeo->stop();
        QTimer::singleShot(1000, &app, [&app] {
            const double c0 = cpuS();
            const long long t0 = ahoraNs();
            QTimer::singleShot(30000, &app, [&app, c0, t0] {
                const double pared = (ahoraNs() - t0) / 1e9;
                std::printf("reposo_cpu_pct %.3f\n", 100.0 * (cpuS() - c0) / pared);
                std::fflush(stdout);
                app.quit();
            });
        });
    });
    sondeo->start();
    return app.exec();
}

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

lunavox::pruebas::XvfbPrivado gXvfb;

// Runs a child and returns (start time, what it printed).
std::pair<long long, std::string> correr(const std::vector<std::string>& args) {
    int tubo[2];
    if (pipe(tubo) != 0) return {};
    const long long inicio = ahoraNs();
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
    return {inicio, salida};
}

double valor(const std::string& salida, const std::string& clave) {
    const auto i = salida.find(clave + " ");
    if (i == std::string::npos) return NAN;
    return std::atof(salida.c_str() + i + clave.size() + 1);
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

int conductor(const std::string& yo, bool soloArranque) {
    const std::string dir = yo.substr(0, yo.rfind('/'));
    char plantilla[] = "/tmp/bench-arranque-XXXXXX";
    const std::string casa = mkdtemp(plantilla);
    // The listener's folders in a temporary place; the window opens at a fixed
    // size (there is no window manager to maximise it under Xvfb).
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(v, (casa + "/" + v).c_str(), 1);
    std::system(("mkdir -p " + casa + "/XDG_CONFIG_HOME/lunavox-music").c_str());
    if (FILE* f = std::fopen((casa + "/XDG_CONFIG_HOME/lunavox-music/ajustes.ini").c_str(), "w")) {
        std::fputs("[General]\nabrir_maximizada=false\nventana_w=1280\nventana_h=820\n", f);
        std::fclose(f);
    }
    const std::string pantalla = gXvfb.arrancar(QSize(1920, 1080)).toStdString();
    if (pantalla.empty()) {
        std::fprintf(stderr, "No se pudo arrancar Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", pantalla.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    constexpr int kVueltas = 7;
    std::vector<double> base, antesDeMainBase, programa, antesDeMain, paradas;
    for (int i = 0; i < kVueltas; ++i) {
        auto [t0, s0] = correr({dir + "/bench_ventana_base"});
        base.push_back((valor(s0, "primer_fotograma_ns") - t0) / 1e6);
        antesDeMainBase.push_back((valor(s0, "inicio_main_ns") - t0) / 1e6);
        auto [t1, s1] = correr({yo, "--programa"});
        programa.push_back((valor(s1, "primer_fotograma_ns") - t1) / 1e6);
        antesDeMain.push_back((valor(s1, "inicio_main_ns") - t1) / 1e6);
        paradas.push_back(valor(s1, "peor_parada_ns") / 1e6);
    }
    const double mb = mediana(base), mp = mediana(programa);
    std::printf("Del arranque del proceso al primer fotograma (mediana de %d, ms):\n", kVueltas);
    std::printf("  ventana mínima de Qt   %8.1f\n", mb);
    std::printf("  intro de Lunavox       %8.1f   (%.2f × la ventana mínima; objetivo ≤ 2 ×)\n", mp, mp / mb);
    const double ma = mediana(antesDeMain);
    std::printf("    de ello, antes de main() (cargar bibliotecas)   %8.1f   (la ventana mínima: %.1f)\n", ma,
                mediana(antesDeMainBase));
    std::printf("    de main() al primer fotograma                  %8.1f   (la ventana mínima: %.1f)\n",
                mp - ma, mb - mediana(antesDeMainBase));
    std::printf(
        "  parada más larga del bucle de eventos en los %.1f s tras el primer fotograma:\n"
        "                         %8.1f   (mediana; la peor de las %d: %.1f)\n",
        kVigiliaMs / 1000.0, mediana(paradas), kVueltas, *std::max_element(paradas.begin(), paradas.end()));

    if (soloArranque) {
        gXvfb.parar();
        std::system(("rm -rf " + casa).c_str());
        return 0;
    }

    std::printf("CPU de la animación de la intro (%% de un núcleo; 10 s tras la entrada, y la entrada):\n");
    for (auto [w, h] : {std::pair{1280, 820}, std::pair{1920, 1080}, std::pair{380, 600}}) {
        auto [t, s] = correr({yo, "--intro", std::to_string(w), std::to_string(h), "10"});
        std::printf("  %4d × %-4d            %8.1f %%   (objetivo < 30 %%; durante la entrada: %.1f %%)\n", w,
                    h, valor(s, "intro_cpu_pct"), valor(s, "entrada_cpu_pct"));
    }
    auto [tr, sr] = correr({yo, "--reposo"});
    std::printf("CPU en reposo tras el relevo (30 s): %.3f %%   (objetivo < 0,5 %%)\n",
                valor(sr, "reposo_cpu_pct"));

    gXvfb.parar();
    std::system(("rm -rf " + casa).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string modo = argc > 1 ? argv[1] : "";
    if (modo == "--programa") return hijoPrograma(argc, argv, false);
    if (modo == "--reposo") return hijoPrograma(argc, argv, true);
    if (modo == "--intro" && argc >= 5)
        return hijoIntro(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    char ruta[4096];
    const ssize_t n = readlink("/proc/self/exe", ruta, sizeof ruta - 1);
    if (n <= 0) return 1;
    ruta[n] = 0;
    return conductor(ruta, modo == "--solo-arranque");
}
