#pragma once

// Pieces for tests that re-run themselves inside a session bus of their own,
// with HOME and the XDG folders in a temporary place and, where they need one,
// a keyring daemon they start and stop themselves.

#include <signal.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

namespace lunavox::pruebas {

// A session bus that starts nothing by itself (no service folders): the only
// services on it are the ones the test starts, never one found through
// service files.
inline constexpr char kConfigBusPrivado[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// Writes the bus's configuration into `carpeta` (its socket goes there too);
// the file's path, or empty when it could not be written.
inline QString escribirConfigBus(const QString& carpeta) {
    const QString conf = carpeta + QStringLiteral("/bus.conf");
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(QString::fromUtf8(kConfigBusPrivado).arg(carpeta).toUtf8());
    return conf;
}

// HOME and the XDG folders below `raiz`, made now, so the caller's own are
// never touched; and no pointer to the caller's keyring.
inline void carpetasPrivadas(QProcessEnvironment& entorno, const QString& raiz) {
    for (const char* d : {"home", "config", "data", "cache", "runtime"})
        QDir().mkpath(raiz + u'/' + QString::fromLatin1(d));
    QFile::setPermissions(raiz + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    entorno.insert(QStringLiteral("HOME"), raiz + QStringLiteral("/home"));
    entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), raiz + QStringLiteral("/config"));
    entorno.insert(QStringLiteral("XDG_DATA_HOME"), raiz + QStringLiteral("/data"));
    entorno.insert(QStringLiteral("XDG_CACHE_HOME"), raiz + QStringLiteral("/cache"));
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), raiz + QStringLiteral("/runtime"));
    entorno.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
}

// Runs this same program, with the arguments it was given, inside
// `dbus-run-session` on the bus `conf` describes, and returns its exit code.
// It runs in a process group of its own, so whatever it started (keyring,
// X server, service) goes with it even when it crashes. A run that does not
// end in time, or ends by a signal, is a failure; no `dbus-run-session` on
// the machine is a skip.
inline int correrEnBusPrivado(const QString& conf, const QProcessEnvironment& entorno) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setProcessEnvironment(entorno);
    p.setChildProcessModifier([] { setsid(); });
    p.start(QStringLiteral("dbus-run-session"),
            QStringList{QStringLiteral("--config-file=") + conf, QStringLiteral("--"),
                        QCoreApplication::applicationFilePath()} +
                QCoreApplication::arguments().mid(1));
    if (!p.waitForStarted(10000)) {
        QTextStream(stdout) << "SKIP: dbus-run-session no está disponible" << Qt::endl;
        return 0;
    }
    const pid_t grupo = pid_t(p.processId());
    const bool acabado = p.waitForFinished(280000);
    kill(-grupo, SIGKILL);
    if (!acabado || p.exitStatus() != QProcess::NormalExit) return 1;
    return p.exitCode();
}

// A keyring daemon on the current session bus, its login keyring created and
// unlocked with an empty password (so no prompter is ever needed).
class LlaveroPrivado {
public:
    LlaveroPrivado() = default;
    ~LlaveroPrivado() { parar(); }
    LlaveroPrivado(const LlaveroPrivado&) = delete;
    LlaveroPrivado& operator=(const LlaveroPrivado&) = delete;

    // Empty once the secret service answers on the bus; otherwise why not.
    QString arrancar() {
        _demonio.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                        QStringLiteral("--components=secrets")});
        if (!_demonio.waitForStarted()) {
            _faltaPrograma = true;
            return _demonio.errorString();
        }
        _demonio.write("\n");
        _demonio.closeWriteChannel();
        const bool listo = QTest::qWaitFor(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.secrets"));
            },
            15000);
        return listo ? QString() : QStringLiteral("el llavero no apareció en el bus");
    }

    // True when the daemon is not installed on this machine.
    bool faltaPrograma() const { return _faltaPrograma; }

    void parar() {
        if (_demonio.state() == QProcess::NotRunning) return;
        _demonio.terminate();
        if (!_demonio.waitForFinished(5000)) {
            _demonio.kill();
            _demonio.waitForFinished(5000);
        }
    }

private:
    QProcess _demonio;
    bool _faltaPrograma = false;
};

}  // namespace lunavox::pruebas
