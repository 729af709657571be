// One program per session. The later starts are the real program: one hands
// its link to the first and ends; a first start killed outright does not keep
// the next from starting; the desktop sees one media player however many
// times the program is started, and can raise it and make it quit.
//
// The test runs itself inside a private session bus that holds nothing but
// what the test starts, with HOME and the XDG folders in a temporary place:
// once offscreen, once on a private X display with a window manager.

#include <qcoro/qcorotask.h>
#include <signal.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <clocale>

#include "almacen_memoria.h"
#include "linux/instancia_unica.h"
#include "main.h"
#include "plataforma/registro.h"
#include "servicios_falsos.h"
#include "sesion_privada.h"
#include "sitio.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/shell.h"
#include "ventana_nativa.h"
#include "xvfb_privado.h"

using namespace lunavox;
using linux_::InstanciaUnica;

namespace {

const char kModo[] = "LUNAVOX_INSTANCIA";
const QString kNombreApp = QStringLiteral("app.lunavox.Music");
const QString kNombreMpris = QStringLiteral("org.mpris.MediaPlayer2.LunavoxMusic");
const QString kRutaMpris = QStringLiteral("/org/mpris/MediaPlayer2");

struct Final {
    bool acabado = false;
    int codigo = -1;
    QString salida;
    QString error;  // what it wrote on its error output
};

// Runs `programa` to its end with this process's event loop turning, so a
// first start living here answers the bus meanwhile.
Final correr(const QString& programa, const QStringList& args, const QProcessEnvironment& entorno = {}) {
    constexpr int kMsMax = 30000;
    QProcess p;
    if (!entorno.isEmpty()) p.setProcessEnvironment(entorno);
    QEventLoop bucle;
    QObject::connect(&p, &QProcess::finished, &bucle, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &bucle, &QEventLoop::quit);
    QTimer::singleShot(kMsMax, &bucle, &QEventLoop::quit);
    p.start(programa, args);
    bucle.exec();
    Final f;
    f.acabado = p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit;
    f.codigo = f.acabado ? p.exitCode() : -1;
    f.salida = QString::fromUtf8(p.readAllStandardOutput());
    f.error = QString::fromUtf8(p.readAllStandardError());
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    return f;
}

Final programa(const QStringList& args, const QProcessEnvironment& entorno = {}) {
    return correr(QStringLiteral(LUNAVOX_PROGRAMA), args, entorno);
}

// The media players the desktop sees.
QStringList jugadores() {
    return correr(QStringLiteral("playerctl"), {QStringLiteral("-l")})
        .salida.split(u'\n', Qt::SkipEmptyParts);
}

uint duena(const QString& nombre) {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus->isServiceRegistered(nombre)) return 0;
    const QDBusReply<uint> pid = bus->servicePid(nombre);
    return pid.isValid() ? pid.value() : 0;
}

QVariantMap propiedadesRaiz() {
    QDBusInterface props(kNombreMpris, kRutaMpris, QStringLiteral("org.freedesktop.DBus.Properties"));
    const QDBusReply<QVariantMap> r =
        props.call(QStringLiteral("GetAll"), QStringLiteral("org.mpris.MediaPlayer2"));
    return r.isValid() ? r.value() : QVariantMap();
}

}  // namespace

class TstInstancia : public QObject {
    Q_OBJECT

    std::unique_ptr<QMainWindow> _ventana;
    std::unique_ptr<InstanciaUnica> _instancia;
    pruebas::AbridorAnotador* _abridor = nullptr;

private slots:
    void initTestCase() {
        std::setlocale(LC_NUMERIC, "C");
        QCOMPARE(QGuiApplication::platformName(), qEnvironmentVariable(kModo) == QLatin1String("x11")
                                                      ? QStringLiteral("xcb")
                                                      : QStringLiteral("offscreen"));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty()) QSKIP("sin playerctl");
    }

    // Both starts are the real program; this process only watches the bus.
    void unaCaidaNoBloqueaLaSiguiente() {
        QProcess primera;
        primera.setProcessChannelMode(QProcess::ForwardedChannels);
        primera.start(QStringLiteral(LUNAVOX_PROGRAMA));
        QVERIFY(primera.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(duena(kNombreApp), uint(primera.processId()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(duena(kNombreMpris) != 0, 30000);
        kill(pid_t(primera.processId()), SIGKILL);
        QVERIFY(primera.waitForFinished());

        QProcess siguiente;
        siguiente.setProcessChannelMode(QProcess::ForwardedChannels);
        siguiente.start(QStringLiteral(LUNAVOX_PROGRAMA));
        QVERIFY(siguiente.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(duena(kNombreApp), uint(siguiente.processId()), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(duena(kNombreMpris), uint(siguiente.processId()), 30000);

        // Another plain start only brings that one forward.
        const Final otra = programa({});
        QVERIFY2(otra.acabado, qPrintable(otra.error));
        QCOMPARE(otra.codigo, 0);
        QCOMPARE(jugadores(), QStringList{QStringLiteral("LunavoxMusic")});

        const QVariantMap raiz = propiedadesRaiz();
        QCOMPARE(raiz.value(QStringLiteral("Identity")).toString(), QStringLiteral("Lunavox Music"));
        QCOMPARE(raiz.value(QStringLiteral("DesktopEntry")).toString(), kNombreApp);
        QCOMPARE(raiz.value(QStringLiteral("CanRaise")).toBool(), true);
        QCOMPARE(raiz.value(QStringLiteral("CanQuit")).toBool(), true);
        QCOMPARE(raiz.value(QStringLiteral("Fullscreen")), QVariant(false));

        // Quit from the desktop ends it cleanly and frees both names.
        QDBusInterface mpris(kNombreMpris, kRutaMpris, QStringLiteral("org.mpris.MediaPlayer2"));
        const QDBusMessage r = mpris.call(QStringLiteral("Quit"));
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        QVERIFY(siguiente.waitForFinished(15000));
        QCOMPARE(siguiente.exitStatus(), QProcess::NormalExit);
        QCOMPARE(siguiente.exitCode(), 0);
        QTRY_COMPARE(duena(kNombreApp), 0u);
        QTRY_COMPARE(duena(kNombreMpris), 0u);
    }

    // The first start lives in this process, as the host makes it.
    void laSegundaEntregaSuEnlace_data() {
        QTest::addColumn<QString>("enlace");
        QTest::addColumn<int>("paginasNuevas");
        QTest::newRow("canción con el origen") << sitio::origen() + QStringLiteral("/song/12") << 1;
        QTest::newRow("playlist por su ruta") << QStringLiteral("/playlist/3") << 1;
        QTest::newRow("otra web no se abre") << QStringLiteral("https://otra.example/song/12") << 0;
    }
    void laSegundaEntregaSuEnlace() {
        QFETCH(QString, enlace);
        QFETCH(int, paginasNuevas);
        if (!_ventana) {
            _ventana = pruebas::ventanaNativa();
            pruebas::registrarAlmacenMemoria();
            plataforma::Registro::i().registrar<plataforma::AlmacenSeguro>(
                std::make_unique<pruebas::LlaveroMemoria>());
            auto abridor = std::make_unique<pruebas::AbridorAnotador>();
            _abridor = abridor.get();
            plataforma::Registro::i().registrar<plataforma::AbridorUrl>(std::move(abridor));
            _instancia = std::make_unique<InstanciaUnica>();
            QCOMPARE(_instancia->tomar({}), InstanciaUnica::Resultado::Primera);
            linux_::atenderInstancia(*_instancia, _ventana.get());
            QCoro::waitFor(lunavox::main());
            QTRY_VERIFY_WITH_TIMEOUT(_ventana->findChild<ui::Shell*>() != nullptr, 20000);
            QTRY_VERIFY(AppNav::actual() != nullptr);
        }
        ui::Navegador* nav = AppNav::actual();
        const int antes = nav->cuantas();
        _ventana->showMinimized();
        QTRY_VERIFY(_ventana->isMinimized());

        // The launcher's activation token goes with the link, for the window to take the focus.
        qunsetenv("XDG_ACTIVATION_TOKEN");
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        const QString token = QStringLiteral("ficha-") + QString::fromUtf8(QTest::currentDataTag());
        entorno.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
        const Final segunda = programa({enlace}, entorno);
        QVERIFY2(segunda.acabado, qPrintable(segunda.error));
        QCOMPARE(segunda.codigo, 0);
        QTRY_VERIFY(!_ventana->isMinimized());
        QTRY_VERIFY(_ventana->isActiveWindow());
        QCOMPARE(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), token);
        QTRY_COMPARE(nav->cuantas(), antes + paginasNuevas);
        QVERIFY(_abridor->abiertas.isEmpty());
        if (paginasNuevas == 0) QVERIFY2(segunda.error.contains(enlace), qPrintable(segunda.error));
        QCOMPARE(jugadores(), QStringList{QStringLiteral("LunavoxMusic")});
    }

    void elEscritorioLaTraeAlFrente() {
        QVERIFY(_ventana);
        _ventana->showMinimized();
        QTRY_VERIFY(_ventana->isMinimized());
        const Final f =
            correr(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                 QStringLiteral("--dest=") + kNombreMpris, kRutaMpris,
                                                 QStringLiteral("org.mpris.MediaPlayer2.Raise")});
        QVERIFY2(f.acabado && f.codigo == 0, qPrintable(f.error));
        QTRY_VERIFY(!_ventana->isMinimized());
        QTRY_VERIFY(_ventana->isActiveWindow());
    }

    void cleanupTestCase() {
        _instancia.reset();
        _ventana.reset();
    }
};

namespace {

// One run inside a bus and folders of its own; `extra` says how it shows windows.
int correrUnaVez(const QProcessEnvironment& extra) {
    QTemporaryDir base;
    if (!base.isValid()) return 2;
    const QString conf = pruebas::escribirConfigBus(base.path());
    if (conf.isEmpty()) return 2;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    pruebas::carpetasPrivadas(entorno, base.path());
    entorno.insert(extra);
    return pruebas::correrEnBusPrivado(conf, entorno);
}

// Offscreen first; then on a private X display under a real window manager,
// where minimising and raising are the manager's to grant.
int orquestar(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QProcessEnvironment fuera;
    fuera.insert(QString::fromLatin1(kModo), QStringLiteral("offscreen"));
    fuera.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (const int r = correrUnaVez(fuera)) return r;

    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        QTextStream(stdout) << "SKIP: sin openbox, la ventana no se prueba con un gestor de ventanas"
                            << Qt::endl;
        return 0;
    }
    pruebas::XvfbPrivado xvfb;
    const QString pantalla = xvfb.arrancar(QSize(1400, 900));
    if (pantalla.isEmpty()) return 1;
    QProcess gestor;
    QProcessEnvironment conPantalla = QProcessEnvironment::systemEnvironment();
    conPantalla.insert(QStringLiteral("DISPLAY"), pantalla);
    gestor.setProcessEnvironment(conPantalla);
    gestor.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!gestor.waitForStarted()) return 1;
    QProcessEnvironment x11;
    x11.insert(QString::fromLatin1(kModo), QStringLiteral("x11"));
    x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    x11.insert(QStringLiteral("DISPLAY"), pantalla);
    const int r = correrUnaVez(x11);
    gestor.terminate();
    gestor.waitForFinished(5000);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty(kModo)) return orquestar(argc, argv);
    QApplication app(argc, argv);
    TstInstancia t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_instancia.moc"
