/*
 * Prepares a private place to measure a program in, starts programs there and reads their cost.
 * `aislar` comes first: it moves the process into its own network and replaces it with a copy
 * running under a private session bus. `Entorno::arrancar` then brings up the screen, the service
 * and, if asked, the sound server, and `entornoNuevo` turns their addresses into the variables a
 * child needs. `ajustes` writes into the store that call made, so it goes between it and the start
 * of the program. `Proceso` runs one child and times the marks it prints, while `cpuSegundos` and
 * `memoria` read /proc by pid.
 */
#include "entorno.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "config.h"
#include "sesion_privada.h"

namespace lunavox::bench {

// CLOCK_MONOTONIC does not jump when the date is changed and is shared between processes, so
// `esperarMarca` can subtract a start taken here from a stamp printed by a child that uses the
// same clock.
long long ahoraNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// Takes its copy by value because it sorts it. {3, 1, 2} gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 =
// 2.5; an empty list gives NAN rather than a figure that looks measured.
double mediana(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

namespace {

// The whole text goes in one write because the kernel takes a uid_map or gid_map in a single call;
// a short write therefore counts as failure.
bool escribir(const char* ruta, const std::string& texto) {
    const int fd = open(ruta, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, texto.data(), texto.size()) == ssize_t(texto.size());
    close(fd);
    return ok;
}

// A network namespace of our own, as root or through a user namespace that
// maps us onto ourselves; its loopback comes up down, so it is raised here.
bool redPropia() {
    // Both ids are read before unshare: inside a new user namespace they show as the overflow id
    // until the maps are written.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNET) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        // Without privileges the kernel refuses gid_map until setgroups is denied, so this goes
        // first. The result is not checked here; a refusal that matters shows up as the gid_map
        // write failing.
        escribir("/proc/self/setgroups", "deny");
        // A map line is the id inside, the id outside and a count: user 1000 writes "1000 1000 1"
        // and stays user 1000.
        if (!escribir("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1") ||
            !escribir("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1"))
            return false;
    }
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    close(s);
    return ok;
}

QString textoArchivo(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int correr(const QString& programa, const QStringList& args, const QProcessEnvironment& env,
           QString* salida = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(programa, args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (salida) *salida = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

bool aislar(int argc, char** argv) {
    // The variable is set just before execvp below, so the re-run stops here; without it each copy
    // would isolate and re-run itself again, without end.
    if (qEnvironmentVariableIsSet("LUNAVOX_BENCH_AISLADO")) return true;
    if (!redPropia()) {
        std::fprintf(stderr,
                     "No se pudo crear una red propia (unshare): hace falta para tomar el puerto %s\n",
                     config::kOrigen);
        return false;
    }
    // The bus's folder outlives this process image; the bus daemon removes its socket.
    char plantilla[] = "/tmp/lunavox-bench-bus-XXXXXX";
    if (!mkdtemp(plantilla)) return false;
    const QString conf = pruebas::escribirConfigBus(QString::fromLocal8Bit(plantilla));
    if (conf.isEmpty()) return false;
    // The driver's own folders (the keyring's among them) away from the caller's.
    QProcessEnvironment propio;
    pruebas::carpetasPrivadas(propio, QString::fromLocal8Bit(plantilla));
    for (const QString& k : propio.keys())
        setenv(k.toLocal8Bit().constData(), propio.value(k).toLocal8Bit().constData(), 1);
    setenv("LUNAVOX_BENCH_AISLADO", "1", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("GNOME_KEYRING_CONTROL");
    const std::string opcion = "--config-file=" + conf.toStdString();
    // The list is laid out as bus launcher, option, "--", then our own arguments from index 3,
    // closed by the null that execvp needs. It holds bare pointers, so `opcion` must live until
    // the call.
    std::vector<char*> v{const_cast<char*>("dbus-run-session"), const_cast<char*>(opcion.c_str()),
                         const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        v.push_back(argv[i]);
    v.push_back(nullptr);
    char ruta[4096];
    // readlink adds no terminator, hence the byte kept back for it. The absolute path replaces
    // argv[0] so the re-run does not depend on PATH or the current folder; if the link cannot be
    // read, argv[0] stays.
    const ssize_t n = readlink("/proc/self/exe", ruta, sizeof ruta - 1);
    if (n > 0) {
        ruta[n] = 0;
        v[3] = ruta;
    }
    execvp("dbus-run-session", v.data());
    std::fprintf(stderr, "No se pudo arrancar dbus-run-session: %s\n", std::strerror(errno));
    return false;
}

double cpuSegundos(qint64 pid) {
    // Fields 14 and 15 of stat, after the command name in parentheses.
    const QString texto = textoArchivo(QStringLiteral("/proc/%1/stat").arg(pid));
    // The name may itself hold spaces and parentheses, so the last ')' is the reliable end. Two
    // characters on comes field 3, so field n sits at index n - 3: 14 is at 11 and 15 at 12.
    const qsizetype cierre = texto.lastIndexOf(u')');
    if (cierre < 0) return NAN;
    const QStringList campos = texto.mid(cierre + 2).split(u' ');
    if (campos.size() < 13) return NAN;
    return (campos.at(11).toDouble() + campos.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

Memoria memoria(qint64 pid, bool porPartes) {
    Memoria m;
    double privadaKb = 0;
    for (const QString& linea : textoArchivo(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)).split(u'\n')) {
        const QStringList c = linea.simplified().split(u' ');
        if (c.size() < 2) continue;
        if (c[0] == QLatin1String("Rss:")) m.residenteMb = c[1].toDouble() / 1024;
        if (c[0] == QLatin1String("Private_Clean:") || c[0] == QLatin1String("Private_Dirty:"))
            privadaKb += c[1].toDouble();
        if (c[0] == QLatin1String("Private_Dirty:")) m.suciaMb = c[1].toDouble() / 1024;
    }
    m.privadaMb = privadaKb / 1024;
    if (!porPartes) return m;
    std::string parte;
    for (const QString& linea : textoArchivo(QStringLiteral("/proc/%1/smaps").arg(pid)).split(u'\n')) {
        const QStringList c = linea.simplified().split(u' ');
        if (c.isEmpty() || c[0].isEmpty()) continue;
        // In smaps a line that starts with an address range opens a mapping, and the "Rss:" style
        // lines after it belong to that mapping, so `parte` carries its name across iterations.
        if (c[0].contains(u'-') && !c[0].endsWith(u':')) {
            QString nombre = c.size() >= 6 ? c.mid(5).join(u' ') : QStringLiteral("[anónima]");
            nombre = nombre.section(u'/', -1);
            // Versions apart: libQt6Gui.so.6.4.2 is libQt6Gui.
            const qsizetype so = nombre.indexOf(QLatin1String(".so"));
            if (so > 0) nombre = nombre.left(so);
            parte = nombre.toStdString();
            continue;
        }
        if (c[0] == QLatin1String("Rss:")) m.partesMb[parte].first += c[1].toDouble() / 1024;
        if (c[0] == QLatin1String("Private_Clean:") || c[0] == QLatin1String("Private_Dirty:"))
            m.partesMb[parte].second += c[1].toDouble() / 1024;
    }
    return m;
}

// ---------------------------------------------------------------------------

bool Proceso::arrancar(const QString& programa, const QStringList& args, const QProcessEnvironment& env) {
    parar();
    _p = std::make_unique<QProcess>();
    _p->setProcessEnvironment(env);
    _p->setProcessChannelMode(QProcess::MergedChannels);
    _salida.clear();
    _marcas.clear();
    _inicio = ahoraNs();
    _p->start(programa, args);
    return _p->waitForStarted(10000);
}

void Proceso::_leer() {
    if (!_p) return;
    // The whole output is scanned again on each call. That way a line cut in two by a read is
    // picked up once its newline arrives, and emplace keeps the first time stored for a name
    // however often it is seen.
    _salida += _p->readAll().toStdString();
    size_t desde = 0;
    for (size_t fin; (fin = _salida.find('\n', desde)) != std::string::npos; desde = fin + 1) {
        std::string linea = _salida.substr(desde, fin - desde);
        if (linea.rfind("lunavox-marca ", 0) == 0) linea = linea.substr(14);
        const size_t esp = linea.find(' ');
        if (esp == std::string::npos) continue;
        char* final = nullptr;
        const long long ns = std::strtoll(linea.c_str() + esp + 1, &final, 10);
        // Only a positive number that fills the rest of the line is a mark. "inicio_mostrado 5000"
        // is kept; "aviso sin sonido" parses to 0 with text left over and is dropped.
        if (final && *final == 0 && ns > 0) _marcas.emplace(linea.substr(0, esp), ns);
    }
}

std::optional<double> Proceso::esperarMarca(const std::string& nombre, int ms) {
    QDeadlineTimer limite(ms);
    for (;;) {
        // Reading comes before the check on the process, so a mark already received from a program
        // that has since ended is still found.
        _leer();
        if (auto i = _marcas.find(nombre); i != _marcas.end()) return double(i->second - _inicio) / 1e6;
        if (!vivo() || limite.hasExpired()) return std::nullopt;
        _p->waitForReadyRead(50);
    }
}

// Asks the child to end, then kills it after 5 s. The last read keeps `salida` and the marks
// available once the child is gone; calling it again does nothing.
void Proceso::parar() {
    if (!_p) return;
    if (_p->state() != QProcess::NotRunning) {
        _p->terminate();
        if (!_p->waitForFinished(5000)) {
            _p->kill();
            _p->waitForFinished(5000);
        }
    }
    _leer();
    _p.reset();
}

// ---------------------------------------------------------------------------

QString Entorno::programa() {
    // Another build of the program (an earlier version, for figures before and after).
    const QString otro = qEnvironmentVariable("LUNAVOX_BENCH_PROGRAMA");
    return otro.isEmpty() ? QStringLiteral(LUNAVOX_PROGRAMA_BIN) : otro;
}
QString Entorno::ventanaBase() {
    return QStringLiteral(LUNAVOX_VENTANA_BASE_BIN);
}

bool Entorno::arrancar(Opciones opciones) {
    if (!_raiz.isValid()) {
        _error = QStringLiteral("sin carpeta temporal");
        return false;
    }
    _pantalla = _xvfb.arrancar(QSize(1920, 1080));
    if (_pantalla.isEmpty()) {
        _error = QStringLiteral("Xvfb no arranca");
        return false;
    }
    if (!_xvfb.gestorVentanas()) {
        _error = QStringLiteral("openbox no arranca");
        return false;
    }
    const QUrl origen(QString::fromLatin1(config::kOrigen));
    // The service listens on the port in kOrigen, or on 80 when the address names none; `aislar`
    // is what keeps that port clear of the machine's other programs.
    if (!_servicio.arrancar({QStringLiteral("--puerto"), QString::number(origen.port(80))})) {
        _error = _servicio.error();
        return false;
    }
    if (opciones.sonido) {
        const QString dir = _raiz.filePath(QStringLiteral("pulse"));
        QDir().mkpath(dir);
        const QString socket = dir + QStringLiteral("/pulse.sock");
        _servidorSonido = QStringLiteral("unix:") + socket;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir);
        _pulse.setProcessEnvironment(env);
        _pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _pulse.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--log-level=error"),
             QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
             QStringLiteral("--load=module-null-sink sink_name=altavoz")});
        QDeadlineTimer limite(10000);
        while (!QFile::exists(socket) && _pulse.state() != QProcess::NotRunning && !limite.hasExpired())
            QThread::msleep(50);
        if (!QFile::exists(socket)) {
            _error = QStringLiteral("PulseAudio no arranca");
            return false;
        }
    }
    return true;
}

void Entorno::parar() {
    if (_pulse.state() != QProcess::NotRunning) {
        _pulse.terminate();
        if (!_pulse.waitForFinished(5000)) _pulse.kill();
    }
    _servicio.parar();
    _xvfb.parar();
}

QProcessEnvironment Entorno::entornoNuevo() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The counter gives usuario1, usuario2 and so on, so one run does not find settings left by
    // the one before. `_almacen` moves with it, which is where `ajustes` writes next.
    _almacen = _raiz.filePath(QStringLiteral("usuario%1").arg(++_almacenes));
    pruebas::carpetasPrivadas(env, _almacen);
    env.insert(QStringLiteral("DISPLAY"), _pantalla);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LUNAVOX_MARCAS"), QStringLiteral("1"));
    if (!_servidorSonido.isEmpty()) env.insert(QStringLiteral("PULSE_SERVER"), _servidorSonido);
    env.remove(QStringLiteral("LUNAVOX_BENCH_AISLADO"));
    return env;
}

void Entorno::ajustes(const std::vector<std::pair<QString, QString>>& claves) {
    // The program's own settings file, in its own format.
    QSettings s(_almacen + QStringLiteral("/config/lunavox-music/ajustes.ini"), QSettings::IniFormat);
    for (const auto& [k, v] : claves)
        s.setValue(k, v);
    s.sync();
}

QString Entorno::ventanaDe(qint64 pid) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _pantalla);
    QString salida;
    correr(QStringLiteral("xdotool"),
           {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
            QString::number(pid)},
           env, &salida);
    // `correr` has trimmed the final newline, so the last section is the last id listed: of 41 and
    // 57 on two lines, 57 is answered. With no match the output, and so the answer, is empty.
    return salida.section(u'\n', -1);
}

bool Entorno::minimizar(const QString& ventana) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _pantalla);
    return correr(QStringLiteral("xdotool"),
                  {QStringLiteral("windowminimize"), QStringLiteral("--sync"), ventana}, env) == 0;
}

bool Entorno::restaurar(const QString& ventana) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _pantalla);
    return correr(QStringLiteral("xdotool"),
                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), ventana}, env) == 0;
}

}  // namespace lunavox::bench
