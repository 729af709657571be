// Signing in from the sign-in page, as a listener does, against the stand-in
// service, with the session kept in the real keyring; then a new start of the
// program (another process) comes back signed in as the same listener.
//
// The test runs itself inside a private session bus with a keyring daemon of
// its own and HOME and the XDG folders in a temporary place, so neither the
// caller's keyring nor its settings are ever touched.

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "api.h"
#include "esperar.h"
#include "linux/almacen_llavero.h"
#include "linux/almacen_qsettings.h"
#include "llavero_prueba.h"
#include "plataforma/registro.h"
#include "sesion_privada.h"
#include "session.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/login.h"

#ifdef LUNAVOX_SERVICIO_BIN
#include "servicio_lunavox.h"
#endif

using namespace lunavox;
using pruebas::contenido;
using pruebas::enLlavero;
using pruebas::registrarServicios;

namespace {

const char kModo[] = "LUNAVOX_LOGIN_LLAVERO";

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

    pruebas::LlaveroPrivado _llavero;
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
        const QString error = _llavero.arrancar();
        if (_llavero.faltaPrograma()) QSKIP("gnome-keyring-daemon no está instalado");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        _servicio.apuntarApi();
#endif
    }

    void cleanupTestCase() {
        _llavero.parar();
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
    const QString conf = pruebas::escribirConfigBus(base.path());
    if (conf.isEmpty()) return 2;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    pruebas::carpetasPrivadas(entorno, base.path());
    entorno.insert(QString::fromLatin1(kModo), QStringLiteral("prueba"));
    return pruebas::correrEnBusPrivado(conf, entorno);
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
