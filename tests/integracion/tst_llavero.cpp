// The secure store through the real QtKeychain and Secret Service.
//
// Each scenario runs in a child process of this program with its own HOME
// and XDG folders: one on a private session bus with a gnome-keyring-daemon
// started here (and stopped here), one on a private bus where no keyring
// daemon exists nor can be started, and one with no bus at all. The private
// buses have no service directories, so nothing is ever started behind the
// test's back.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "api.h"
#include "esperar.h"
#include "linux/almacen_llavero.h"
#include "linux/almacen_qsettings.h"
#include "llavero_prueba.h"
#include "plataforma/registro.h"
#include "servidor_prueba.h"
#include "sesion_privada.h"
#include "session.h"

using namespace lunavox;
using plataforma::ErrorAlmacenSeguro;
using pruebas::contenido;
using pruebas::enLlavero;
using pruebas::registrarServicios;
using pruebas::RespuestaPrueba;

namespace {

// Selects the role of this process: unset or empty runs the orchestrator, "reinicio" the restart
// probe, "con" the keyring cases, and any other value the cases without a keyring.
const char kEscenario[] = "LUNAVOX_LLAVERO";
const char kServicio[] = "app.lunavox.Music";
// Compared in full with the warning the session emits, so a change of wording there must be made
// here too.
const char kTexto[] =
    "No se pudo guardar la sesión en el llavero del sistema: tendrás que volver a entrar la próxima vez.";

// Shared by the login reply, the profile reply and the planted "user" setting, so each route leads
// to the same user, ana.
QJsonObject usuarioJson() {
    return QJsonObject{{"id", 7}, {"username", "ana"}, {"displayName", "Ana"}, {"email", "ana@example.com"}};
}

// A service that signs in with `token` and answers every library request.
void servicioDePrueba(pruebas::ServidorPrueba& s, const QString& token) {
    // The token is captured by value because the handler runs after this function has returned.
    // The handler does not check the token of a request, so these cases prove nothing about what
    // the client sends.
    s.alRecibir([token](const pruebas::PeticionRecibida& p) {
        const QByteArray r = p.ruta();
        if (r == "/api/v1/auth/login")
            return RespuestaPrueba::json({{"ok", true}, {"token", token}, {"user", usuarioJson()}});
        if (r == "/api/v1/me") return RespuestaPrueba::json({{"ok", true}, {"user", usuarioJson()}});
        if (r == "/api/v1/me/favorites")
            return RespuestaPrueba::json({{"ok", true}, {"songs", QJsonArray{}}});
        if (r == "/api/v1/me/playlists") return RespuestaPrueba::json({{"ok", true}});
        if (r == "/api/v1/me/notifications") return RespuestaPrueba::json({{"ok", true}, {"unread", 0}});
        return RespuestaPrueba::json({{"ok", true}});
    });
}

// A start of the program in another process: restores the session and says
// who came back signed in, and whether with `tokenEsperado`.
QByteArray arranque(const QString& tokenEsperado) {
    QProcess p;
    // The child inherits HOME, the XDG folders and the bus address of this scenario, so it opens
    // the same settings and keyring but shares no memory with this process.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Replaces the inherited scenario; with "con" or "sin" the child would run the whole test
    // class again.
    e.insert(QString::fromLatin1(kEscenario), QStringLiteral("reinicio"));
    e.insert(QStringLiteral("LUNAVOX_TOKEN_ESPERADO"), tokenEsperado);
    p.setProcessEnvironment(e);
    // Only the error output is forwarded, which keeps standard output for the one line the caller
    // compares.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {});
    // A child that fails to start or takes over 60 s yields a text that matches no expected
    // answer, so the comparison fails.
    if (!p.waitForFinished(60000)) return "sin respuesta";
    return p.readAllStandardOutput().trimmed();
}

int reinicio() {
    registrarServicios();
    Session s;
    pruebas::esperar(s.cargarLocal());
    // A missing token counts as an empty one. Signed out, with arranque(QString()), both sides are
    // empty and the answer is "token=igual".
    const bool igual = Api::i().token.value_or(QString()) == qEnvironmentVariable("LUNAVOX_TOKEN_ESPERADO");
    // Prints whether the token matched rather than the token itself. The callers compare this line
    // exactly, so its format is part of the check.
    QTextStream(stdout) << "sesion=" << (s.usuario() ? s.usuario()->username : QStringLiteral("ninguna"))
                        << " token=" << (igual ? "igual" : "distinto") << Qt::endl;
    return 0;
}

}  // namespace

// Needs a private session bus with no keyring yet: the class starts its own daemon and keeps it
// for all its cases, so entries written by one case stay until something deletes them.
class TstConLlavero : public QObject {
    Q_OBJECT

    pruebas::LlaveroPrivado _llavero;
    pruebas::ServidorPrueba _servidor;

private slots:
    void initTestCase() {
        // A failure in this function makes Qt Test skip the cases, so a missing bus or daemon is
        // reported once, here.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no private session bus");
        const QString error = _llavero.arrancar();
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QVERIFY2(_servidor.escuchar(), qPrintable(_servidor.error()));
        // The base must be set before a case logs in, or the request would not reach the test
        // server.
        Api::i().ponerBase(_servidor.origen() + QStringLiteral("/api/v1"));
    }

    void cleanupTestCase() { _llavero.parar(); }

    // Api is a single shared object, so a token left by one case would make the next look signed
    // in. This clears memory only, not the keyring.
    void init() { Api::i().token.reset(); }

    void leerEscribirBorrar() {
        linux_::AlmacenLlavero llavero;
        QCOMPARE(llavero.servicio(), QString::fromLatin1(kServicio));
        const QString clave = QStringLiteral("prueba");
        // An entry that does not exist is an empty result, not an exception; exceptions are for a
        // store that fails.
        QVERIFY(!pruebas::esperar(llavero.leer(clave)));

        // Characters outside ASCII show whether the text encoding survives the trip.
        const QString valor = QStringLiteral("s3cr3t-ñ-€");
        pruebas::esperar(llavero.escribir(clave, valor));
        QCOMPARE(pruebas::esperar(llavero.leer(clave)), std::optional<QString>(valor));
        // Looks the entry up by a route other than the store object, so a value merely remembered
        // by that object would not pass.
        QCOMPARE(enLlavero(clave), std::optional<QString>(valor));

        // Writing an existing key must replace its value, not fail or leave the old one readable.
        pruebas::esperar(llavero.escribir(clave, QStringLiteral("otro")));
        QCOMPARE(pruebas::esperar(llavero.leer(clave)), std::optional<QString>(QStringLiteral("otro")));

        pruebas::esperar(llavero.borrar(clave));
        QVERIFY(!pruebas::esperar(llavero.leer(clave)));
        QVERIFY(!enLlavero(clave));
        pruebas::esperar(llavero.borrar(clave));  // already gone: not a failure
    }

    void laSesionSobreviveAUnReinicio() {
        const QString token = QStringLiteral("tok-llavero-1");
        servicioDePrueba(_servidor, token);
        // Keeps the path rather than the store pointer, as the services are registered again later
        // in this case.
        const QString ini = registrarServicios()->archivo();
        {
            Session s;
            // The spy exists before loading starts, so a warning sent by either the load or the
            // login is counted.
            QSignalSpy avisos(&s, &Session::avisoLlavero);
            pruebas::esperar(s.cargarLocal());
            pruebas::esperar(s.login(QStringLiteral("ana@example.com"), QStringLiteral("x")));
            QVERIFY(s.usuario());
            QVERIFY(!s.soloEnMemoria());
            QVERIFY(avisos.isEmpty());
        }
        // The two halves of the session part here: the token goes to the keyring, while the user's
        // data goes to the settings file.
        QCOMPARE(enLlavero(QStringLiteral("token")), std::optional<QString>(token));
        QVERIFY(contenido(ini).contains("ana@example.com"));
        QVERIFY2(!contenido(ini).contains(token.toUtf8()), "the token reached the settings file");

        // Another process: signed in again, from the keyring alone.
        const QByteArray otra = arranque(token);
        QVERIFY2(otra == "sesion=ana token=igual", otra.constData());

        // Signing out removes the entry for good.
        Api::i().token.reset();
        // With the token cleared, the services registered again and a new Session, the token found
        // below can only have come from storage.
        registrarServicios();
        Session s;
        pruebas::esperar(s.cargarLocal());
        QCOMPARE(Api::i().token, std::optional<QString>(token));
        pruebas::esperar(s.logout());
        QVERIFY(!enLlavero(QStringLiteral("token")));
        QVERIFY(!contenido(ini).contains("ana@example.com"));
        // No user and no token: the empty expected token equals the missing one, so the answer
        // still says "igual".
        QCOMPARE(arranque(QString()), QByteArray("sesion=ninguna token=igual"));
    }

    void elTokenAntiguoSeMudaAlLlavero() {
        auto* ajustes = registrarServicios();
        // Plants a session as plain settings, with the token next to the user; loading must move
        // the token across without a login.
        ajustes->ponerTexto(QStringLiteral("token"), QStringLiteral("tok-antiguo"));
        ajustes->ponerTexto(QStringLiteral("user"),
                            QString::fromUtf8(User::fromJson(usuarioJson()).toJsonTexto()));
        Session s;
        pruebas::esperar(s.cargarLocal());
        QCOMPARE(Api::i().token, std::optional<QString>(QStringLiteral("tok-antiguo")));
        QVERIFY(s.usuario());
        QCOMPARE(enLlavero(QStringLiteral("token")), std::optional<QString>(QStringLiteral("tok-antiguo")));
        QVERIFY(!ajustes->contiene(QStringLiteral("token")));
        // Reads the raw file as well, since the store could report the key gone while its text was
        // still on disk.
        QVERIFY(!contenido(ajustes->archivo()).contains("tok-antiguo"));
        QCOMPARE(arranque(QStringLiteral("tok-antiguo")), QByteArray("sesion=ana token=igual"));
        // Removes the keyring entry, which init would leave behind.
        pruebas::esperar(s.logout());
    }
};

// Runs in two scenarios, a bus without a keyring and no bus at all, and expects the same from
// both: the session works in memory and the user is warned once.
class TstSinLlavero : public QObject {
    Q_OBJECT

    pruebas::ServidorPrueba _servidor;

private slots:
    void initTestCase() {
        QVERIFY2(_servidor.escuchar(), qPrintable(_servidor.error()));
        Api::i().ponerBase(_servidor.origen() + QStringLiteral("/api/v1"));
        // One handler serves the whole class, so a login in any of its cases returns this same
        // token.
        servicioDePrueba(_servidor, QStringLiteral("tok-sin-llavero"));
    }

    void init() { Api::i().token.reset(); }

    void cadaOperacionFallaSinLlavero() {
        linux_::AlmacenLlavero llavero;
        const QString clave = QStringLiteral("token");
        // Reads, writes and deletes in turn. Each call must throw: for op 0 leer jumps to the
        // catch and the QFAIL is skipped; if it returned, QFAIL would end the case.
        for (int op = 0; op < 3; ++op) {
            try {
                if (op == 0) pruebas::esperar(llavero.leer(clave));
                if (op == 1) pruebas::esperar(llavero.escribir(clave, QStringLiteral("x")));
                if (op == 2) pruebas::esperar(llavero.borrar(clave));
                QFAIL(qPrintable(QStringLiteral("operation %1 did not fail").arg(op)));
            } catch (const ErrorAlmacenSeguro& e) {
                // The type alone is not enough: the error must also say that there is no keyring,
                // as opposed to another failure of the store.
                QVERIFY2(e.sinLlavero(), qPrintable(e.detalle()));
            }
        }
    }

    void entrarFuncionaSoloEstaVez() {
        auto* ajustes = registrarServicios();
        {
            Session s;
            QSignalSpy avisos(&s, &Session::avisoLlavero);
            pruebas::esperar(s.cargarLocal());
            pruebas::esperar(s.login(QStringLiteral("ana@example.com"), QStringLiteral("x")));
            QVERIFY(s.usuario());
            QVERIFY(s.soloEnMemoria());
            QCOMPARE(Api::i().token, std::optional<QString>(QStringLiteral("tok-sin-llavero")));
            // Exactly one warning for loading and login together; a second one would mean that
            // each failed access warns the user.
            QCOMPARE(avisos.size(), 1);
            QCOMPARE(avisos[0][0].toString(), QString::fromUtf8(kTexto));
            QVERIFY(!contenido(ajustes->archivo()).contains("tok-sin-llavero"));
        }
        // The next start is signed out: the token was never written anywhere.
        QCOMPARE(arranque(QString()), QByteArray("sesion=ninguna token=igual"));
    }

    // The old token cannot be moved without a keyring. It must still sign the user in this time
    // and yet leave the settings file, even though nothing else stores it.
    void elTokenAntiguoSirveEstaVezYNoQuedaEnClaro() {
        auto* ajustes = registrarServicios();
        ajustes->ponerTexto(QStringLiteral("token"), QStringLiteral("tok-antiguo"));
        ajustes->ponerTexto(QStringLiteral("user"),
                            QString::fromUtf8(User::fromJson(usuarioJson()).toJsonTexto()));
        Session s;
        QSignalSpy avisos(&s, &Session::avisoLlavero);
        pruebas::esperar(s.cargarLocal());
        QVERIFY(s.usuario());
        QCOMPARE(Api::i().token, std::optional<QString>(QStringLiteral("tok-antiguo")));
        QCOMPARE(avisos.size(), 1);
        QVERIFY(!contenido(ajustes->archivo()).contains("tok-antiguo"));
    }
};

namespace {

// Runs the scenarios one after another, each in a child process, and returns how many failed, so 0
// means that all passed.
int orquestar(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir base;
    if (!base.isValid()) return 2;
    const QString conf = pruebas::escribirConfigBus(base.path());
    if (conf.isEmpty()) return 2;
    // Drops the program name and passes the rest on, so a case name or option given to the test
    // reaches each scenario. A case name that exists in one class only will fail in the other.
    QStringList argumentos = app.arguments().mid(1);

    struct Escenario {
        const char* nombre;
        const char* modo;
        bool conBus;
    };
    int fallos = 0;
    for (const Escenario& e :
         {Escenario{"con_llavero", "con", true}, Escenario{"bus_sin_llavero", "sin", true},
          Escenario{"sin_bus", "sin", false}}) {
        // A folder for each scenario, so settings left by the first cannot sign in the next.
        const QString raiz = base.filePath(QString::fromLatin1(e.nombre));
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        pruebas::carpetasPrivadas(entorno, raiz);
        entorno.insert(QString::fromLatin1(kEscenario), QString::fromLatin1(e.modo));

        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        if (e.conBus) {
            // dbus-run-session starts a bus with this configuration, runs the program after "--"
            // inside it, and stops the bus when the program ends.
            p.setProgram(QStringLiteral("dbus-run-session"));
            p.setArguments(QStringList{QStringLiteral("--config-file=") + conf, QStringLiteral("--"),
                                       QCoreApplication::applicationFilePath()} +
                           argumentos);
        } else {
            // Replaces the inherited address with a socket that does not exist; otherwise the
            // child could reach the desktop's own bus and its keyring.
            entorno.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + raiz + QStringLiteral("/no-hay-bus"));
            p.setProgram(QCoreApplication::applicationFilePath());
            p.setArguments(argumentos);
        }
        p.setProcessEnvironment(entorno);
        QTextStream(stdout) << "=== " << e.nombre << " ===" << Qt::endl;
        p.start();
        // The checks stop at the first failure: not started, over 240 s, crashed or a non-zero
        // code. The loop then goes on, so one bad scenario does not hide the others.
        if (!p.waitForStarted() || !p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            QTextStream(stdout) << "escenario " << e.nombre << " falló: " << p.exitCode() << Qt::endl;
            ++fallos;
        }
    }
    return fallos;
}

}  // namespace

int main(int argc, char** argv) {
    const QByteArray modo = qgetenv(kEscenario);
    // Must come before the application object below, because orquestar creates its own and Qt
    // allows only one at a time.
    if (modo.isEmpty()) return orquestar(argc, argv);
    QCoreApplication app(argc, argv);
    // Returns without running Qt Test, whose report would mix with the line that arranque reads.
    if (modo == "reinicio") return reinicio();
    if (modo == "con") {
        TstConLlavero t;
        return QTest::qExec(&t, argc, argv);
    }
    TstSinLlavero t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_llavero.moc"
