// Signing in from the sign-in page, as a listener does, against the stand-in
// service, with the session kept in the real keyring; then a new start of the
// program (another process) comes back signed in as the same listener.
//
// The test runs itself inside a private session bus with a keyring daemon of
// its own and HOME and the XDG folders in a temporary place, so neither the
// caller's keyring nor its settings are ever touched.

#include <unistd.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "api.h"
#include "esperar.h"
#include "linux/almacen_llavero.h"
#include "linux/almacen_qsettings.h"
#include "plataforma/registro.h"
#include "session.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/login.h"

#ifdef LUNAVOX_SERVICIO_BIN
#include "servicio_lunavox.h"
#endif

using namespace lunavox;

namespace {

const char kModo[] = "LUNAVOX_LOGIN_LLAVERO";
const char kServicio[] = "app.lunavox.Music";

// A session bus that starts nothing by itself: the keyring is the one this
// test starts, never one found through service files.
const char kConfigBus[] =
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

// What the keyring holds for the program's entry, as another program sees it.
std::optional<QString> enLlavero(const QString& clave) {
    QProcess p;
    p.start(QStringLiteral("secret-tool"),
            {QStringLiteral("lookup"), QStringLiteral("server"), QString::fromLatin1(kServicio),
             QStringLiteral("user"), clave, QStringLiteral("type"), QStringLiteral("plaintext")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray contenido(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The services a start of the program has, made afresh as a new process would.
linux_::AlmacenQSettings* registrarServicios() {
    plataforma::Registro::i().vaciar();
    auto ajustes = std::make_unique<linux_::AlmacenQSettings>();
    auto* p = ajustes.get();
    plataforma::Registro::i().registrar<plataforma::AlmacenClaves>(std::move(ajustes));
    plataforma::Registro::i().registrar<plataforma::AlmacenSeguro>(
        std::make_unique<linux_::AlmacenLlavero>());
    return p;
}

// The second start, in its own process: who is signed in, from the stores alone.
int reinicio() {
    Api::i().ponerBase(qEnvironmentVariable("LUNAVOX_BASE_API"));
    registrarServicios();
    Session s;
    pruebas::esperar(s.cargarLocal());
    QTextStream(stdout) << "sesion=" << (s.usuario() ? s.usuario()->username : QStringLiteral("ninguna"))
                        << " token=" << (Api::i().token ? "si" : "no") << Qt::endl;
    return 0;
}

QByteArray arranque(const QString& baseApi) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QString::fromLatin1(kModo), QStringLiteral("reinicio"));
    e.insert(QStringLiteral("LUNAVOX_BASE_API"), baseApi);
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {});
    if (!p.waitForFinished(60000)) return "sin respuesta";
    return p.readAllStandardOutput().trimmed();
}

}  // namespace

class TstLoginLlavero : public QObject {
    Q_OBJECT

    QProcess _demonio;
#ifdef LUNAVOX_SERVICIO_BIN
    pruebas::ServicioLunavox _servicio;
#endif

    // Types into the page's fields and presses Enter in the password field.
    static void escribir(ui::PantallaLogin* login, const QString& correo, const QString& clave) {
        login->campoCorreo()->clear();
        login->campoClave()->clear();
        QTest::keyClicks(login->campoCorreo(), correo);
        QTest::keyClicks(login->campoClave(), clave);
        QTest::keyClick(login->campoClave(), Qt::Key_Return);
    }

private slots:
    void initTestCase() {
#ifndef LUNAVOX_SERVICIO_BIN
        QSKIP("El servicio de prueba no se compiló con este árbol");
#else
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no private session bus");
        _demonio.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                        QStringLiteral("--components=secrets")});
        if (!_demonio.waitForStarted()) QSKIP("gnome-keyring-daemon no está instalado");
        _demonio.write("\n");
        _demonio.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                     QStringLiteral("org.freedesktop.secrets")),
                                 15000);
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        _servicio.apuntarApi();
#endif
    }

    void cleanupTestCase() {
        if (_demonio.state() == QProcess::NotRunning) return;
        _demonio.terminate();
        if (!_demonio.waitForFinished(5000)) {
            _demonio.kill();
            _demonio.waitForFinished(5000);
        }
    }

#ifdef LUNAVOX_SERVICIO_BIN
    void entrarDesdeLaPaginaYVolverAArrancar() {
        const QString ini = registrarServicios()->archivo();
        ui::Navegador::sinAnimaciones(true);
        ui::Navegador raiz(&AppNav::raiz());
        raiz.resize(900, 700);
        raiz.poner(new QWidget);
        raiz.show();
        QVERIFY(QTest::qWaitForWindowExposed(&raiz));
        {
            Session s;
            pruebas::esperar(s.cargarLocal());
            QVERIFY(!s.usuario());
            ui::abrirLogin(s);
            QTRY_VERIFY(qobject_cast<ui::PantallaLogin*>(raiz.cima()));
            auto* login = qobject_cast<ui::PantallaLogin*>(raiz.cima());

            // A wrong password: the service's message under the fields, and
            // nothing stored anywhere.
            escribir(login, QStringLiteral("ana@demo.lunavox"), QStringLiteral("no-es-esta"));
            QTRY_VERIFY_WITH_TIMEOUT(!login->ocupado(), 30000);
            QVERIFY(!login->error().isEmpty());
            QVERIFY(!s.usuario());
            QVERIFY(!enLlavero(QStringLiteral("token")));

            // The right one, with the e-mail typed with spaces around it.
            escribir(login, QStringLiteral("  ana@demo.lunavox "),
                     QString::fromLatin1(pruebas::ServicioLunavox::kClaveDemo));
            QTRY_VERIFY_WITH_TIMEOUT(s.usuario().has_value(), 30000);
            QCOMPARE(s.usuario()->username, QStringLiteral("ana"));
            QTRY_COMPARE(raiz.cuantas(), 1);  // the page closed itself
            QVERIFY(!s.soloEnMemoria());
        }
        // The token is in the keyring, works with the service, and is nowhere else.
        const std::optional<QString> token = enLlavero(QStringLiteral("token"));
        QVERIFY(token && !token->isEmpty());
        const QJsonObject yo = _servicio.pedir("GET", QStringLiteral("/api/v1/me"), {}, *token);
        QCOMPARE(yo.value("user").toObject().value("username").toString(), QStringLiteral("ana"));
        QVERIFY(contenido(ini).contains("ana"));
        QVERIFY2(!contenido(ini).contains(token->toUtf8()), "the token reached the settings file");

        // Another start of the program: signed in again as Ana.
        const QByteArray otra = arranque(_servicio.baseApi());
        QVERIFY2(otra == "sesion=ana token=si", otra.constData());
    }
#endif
};

namespace {

int orquestar(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir base;
    if (!base.isValid()) return 2;
    const QString conf = base.filePath(QStringLiteral("bus.conf"));
    {
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly)) return 2;
        f.write(QString::fromUtf8(kConfigBus).arg(base.path()).toUtf8());
    }
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    for (const char* d : {"home", "config", "data", "cache", "runtime"})
        QDir().mkpath(base.filePath(QString::fromLatin1(d)));
    QFile::setPermissions(base.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    entorno.insert(QStringLiteral("HOME"), base.filePath(QStringLiteral("home")));
    entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), base.filePath(QStringLiteral("config")));
    entorno.insert(QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral("data")));
    entorno.insert(QStringLiteral("XDG_CACHE_HOME"), base.filePath(QStringLiteral("cache")));
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), base.filePath(QStringLiteral("runtime")));
    entorno.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    entorno.insert(QString::fromLatin1(kModo), QStringLiteral("prueba"));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setProcessEnvironment(entorno);
    // Its own process group, so the keyring daemon and the service go with it
    // even when it crashes.
    p.setChildProcessModifier([] { setsid(); });
    p.start(QStringLiteral("dbus-run-session"),
            QStringList{QStringLiteral("--config-file=") + conf, QStringLiteral("--"),
                        QCoreApplication::applicationFilePath()} +
                app.arguments().mid(1));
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

}  // namespace

int main(int argc, char** argv) {
    const QByteArray modo = qgetenv(kModo);
    if (modo.isEmpty()) return orquestar(argc, argv);
    if (modo == "reinicio") {
        QCoreApplication app(argc, argv);
        return reinicio();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TstLoginLlavero t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_login_llavero.moc"
