// What the benchmarks of the real program share: a private desktop (a network,
// a session bus, an X server with a window manager, optionally a sound server
// with a null output), the stand-in service on the address the program was
// built for, and the program itself (or the bare window) started as a user
// would start it, watched from outside through /proc.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "servicio_lunavox.h"
#include "xvfb_privado.h"

namespace lunavox::bench {

long long ahoraNs();
double mediana(std::vector<double> v);

// Before anything else in main(), while the process has one thread: moves it
// into a network of its own (its own loopback), so the service can take the
// port the program was built to talk to whatever else runs on the machine,
// and re-runs it inside a session bus of its own. Returns only in the re-run;
// false when that could not be arranged (the reason is printed).
bool aislar(int argc, char** argv);

// CPU seconds (user + system, all threads) a process has used so far.
double cpuSegundos(qint64 pid);

struct Memoria {
    double residenteMb = 0;  // Rss
    double privadaMb = 0;    // Private_Clean + Private_Dirty
    // Private_Dirty alone: the heap, stacks and written pages. Library pages
    // count as private clean only while no other process maps the same
    // library, so the sum above moves with whatever else runs on the machine.
    double suciaMb = 0;
    // By what is mapped: resident and private memory.
    std::map<std::string, std::pair<double, double>> partesMb;
};
// From /proc/PID/smaps_rollup, and with `porPartes` the resident and private
// memory grouped by what is mapped (each library or file, "[heap]",
// anonymous maps, which hold the thread stacks and malloc's thread arenas)
// from /proc/PID/smaps.
Memoria memoria(qint64 pid, bool porPartes = false);

// One started program, its lines read as they come.
class Proceso {
public:
    Proceso() = default;
    ~Proceso() { parar(); }
    bool arrancar(const QString& programa, const QStringList& args, const QProcessEnvironment& env);
    // Waits for "lunavox-marca <nombre> <ns>" (or "<nombre> <ns>" from the bare
    // window) and answers its time, in ms after the start; nothing on time-out.
    std::optional<double> esperarMarca(const std::string& nombre, int ms);
    qint64 pid() const { return _p ? _p->processId() : 0; }
    bool vivo() const { return _p && _p->state() != QProcess::NotRunning; }
    void parar();
    std::string salida() const { return _salida; }

private:
    void _leer();
    std::unique_ptr<QProcess> _p;
    long long _inicio = 0;
    std::string _salida;
    std::map<std::string, long long> _marcas;
};

// The private desktop and the service.
class Entorno {
public:
    struct Opciones {
        bool sonido = false;  // a PulseAudio server with a null output
    };
    bool arrancar(Opciones opciones);
    void parar();
    QString error() const { return _error; }

    // The environment of a fresh store: new HOME and XDG folders each call.
    QProcessEnvironment entornoNuevo();
    // Writes keys into the settings file of the store `entornoNuevo` made last.
    void ajustes(const std::vector<std::pair<QString, QString>>& claves);

    pruebas::ServicioLunavox& servicio() { return _servicio; }
    QString servidorSonido() const { return _servidorSonido; }
    QString pantalla() const { return _pantalla; }

    // The built Lunavox_Music, or the one LUNAVOX_BENCH_PROGRAMA names.
    static QString programa();
    static QString ventanaBase();  // the bare QMainWindow program

    // The window of a process on the X server ("" when none is mapped yet), and
    // the window manager's minimise of it.
    QString ventanaDe(qint64 pid);
    bool minimizar(const QString& ventana);
    bool restaurar(const QString& ventana);

private:
    QTemporaryDir _raiz;
    int _almacenes = 0;
    QString _almacen;
    pruebas::XvfbPrivado _xvfb;
    pruebas::ServicioLunavox _servicio;
    QProcess _pulse;
    QString _servidorSonido;
    QString _pantalla;
    QString _error;
};

}  // namespace lunavox::bench
