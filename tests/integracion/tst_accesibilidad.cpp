// What a screen reader finds. The whole program runs on a private X display
// with Qt's AT-SPI bridge forced on, in a private session bus with its own
// accessibility bus, and the tree is read over D-Bus the way an assistive
// tool reads it: the accessibility bus's address from org.a11y.Bus, then
// org.a11y.atspi.Accessible (children, name, role, state) node by node, and
// org.a11y.atspi.Action to press a button.
//
// The test re-runs itself inside `dbus-run-session`, so the accessibility
// bus it starts is seen by nobody else. It skips only when one of the
// pieces cannot be had on this machine (Xvfb, the session bus, the
// accessibility bus launcher).

#include <sys/wait.h>
#include <unistd.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <thread>

#include "almacen_memoria.h"
#include "audio/handler.h"
#include "audio_prueba.h"
#include "config.h"
#include "linux/registrar.h"
#include "linux/reproductor_mpv.h"
#include "linux/vista_app.h"
#include "main.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "reproductor_falso.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "sesion_privada.h"
#include "ui/componentes_lista.h"
#include "ui/intro.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/shell.h"
#include "ventana_nativa.h"
#include "xvfb_privado.h"

using namespace lunavox;

namespace {

const char kModo[] = "LUNAVOX_ACCESIBILIDAD";
const char kLanzador[] = "/usr/libexec/at-spi-bus-launcher";
const char kRaiz[] = "/org/a11y/atspi/accessible/root";
const char kAccesible[] = "org.a11y.atspi.Accessible";

// AT-SPI state bits (first word).
constexpr uint kVisible = 1u << 30;
constexpr uint kMostrado = 1u << 25;

struct Nodo {
    QString servicio, ruta, rol, nombre;
    uint estado = 0;
    int padre = -1;
    bool mostrado() const { return (estado & kMostrado) && (estado & kVisible); }
};

// Reads the tree from outside the toolkit, over its own connection to the
// accessibility bus. Its calls block, so it runs on a thread of its own
// while the program's thread keeps answering.
class Lector {
public:
    explicit Lector(const QString& direccion)
        : _con(QDBusConnection::connectToBus(direccion, QStringLiteral("lector-atspi"))) {}
    ~Lector() { QDBusConnection::disconnectFromBus(QStringLiteral("lector-atspi")); }

    bool conectado() const { return _con.isConnected(); }

    // The bus name whose root reads `nombre`: the registry's children first,
    // then every peer on the bus.
    QString aplicacion(const QString& nombre) {
        QStringList candidatos;
        for (const auto& [s, r] :
             hijos(QStringLiteral("org.a11y.atspi.Registry"), QString::fromLatin1(kRaiz)))
            candidatos << s;
        const QDBusMessage nombres =
            llamar(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"), {}, 2000);
        if (!nombres.arguments().isEmpty())
            for (const QString& n : nombres.arguments().at(0).toStringList())
                if (n.startsWith(u':') && n != _con.baseService()) candidatos << n;
        for (const QString& c : candidatos)
            if (propiedad(c, QString::fromLatin1(kRaiz), QStringLiteral("Name"), 1500) == nombre) return c;
        return {};
    }

    // Every node under `raiz` (the application's root when none) that is
    // shown, breadth first.
    QList<Nodo> arbol(const QString& servicio, const std::optional<Nodo>& raiz = std::nullopt) {
        QList<Nodo> nodos;
        nodos << raiz.value_or(Nodo{
            servicio, QString::fromLatin1(kRaiz), QStringLiteral("application"), {}, kMostrado | kVisible});
        for (int i = 0; i < nodos.size() && nodos.size() < 4000; ++i) {
            const Nodo n = nodos[i];
            if (i > 0 && !n.mostrado()) continue;
            for (const auto& [s, r] : hijos(n.servicio, n.ruta)) {
                Nodo h{s, r, rol(s, r), propiedad(s, r, QStringLiteral("Name")), estado(s, r), i};
                nodos << h;
            }
        }
        return nodos;
    }

    // Runs the node's first action (a button's press).
    bool pulsar(const Nodo& n) {
        const QDBusMessage r = llamar(n.servicio, n.ruta, QStringLiteral("org.a11y.atspi.Action"),
                                      QStringLiteral("DoAction"), {0});
        return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() &&
               r.arguments()[0].toBool();
    }

private:
    QDBusMessage llamar(const QString& s, const QString& ruta, const QString& interfaz, const QString& metodo,
                        const QVariantList& args = {}, int ms = 5000) {
        QDBusMessage m = QDBusMessage::createMethodCall(s, ruta, interfaz, metodo);
        m.setArguments(args);
        return _con.call(m, QDBus::Block, ms);
    }
    QString propiedad(const QString& s, const QString& ruta, const QString& nombre, int ms = 5000) {
        const QDBusMessage r = llamar(s, ruta, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("Get"), {QString::fromLatin1(kAccesible), nombre}, ms);
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
        return r.arguments()[0].value<QDBusVariant>().variant().toString();
    }
    QString rol(const QString& s, const QString& ruta) {
        const QDBusMessage r =
            llamar(s, ruta, QString::fromLatin1(kAccesible), QStringLiteral("GetRoleName"));
        return r.arguments().isEmpty() ? QString() : r.arguments()[0].toString();
    }
    uint estado(const QString& s, const QString& ruta) {
        const QDBusMessage r = llamar(s, ruta, QString::fromLatin1(kAccesible), QStringLiteral("GetState"));
        if (r.arguments().isEmpty()) return 0;
        const QDBusArgument a = r.arguments()[0].value<QDBusArgument>();
        QList<uint> palabras;
        a.beginArray();
        while (!a.atEnd()) {
            uint u = 0;
            a >> u;
            palabras << u;
        }
        a.endArray();
        return palabras.value(0);
    }
    QList<std::pair<QString, QString>> hijos(const QString& s, const QString& ruta) {
        const QDBusMessage r =
            llamar(s, ruta, QString::fromLatin1(kAccesible), QStringLiteral("GetChildren"));
        QList<std::pair<QString, QString>> lista;
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return lista;
        const QDBusArgument a = r.arguments()[0].value<QDBusArgument>();
        a.beginArray();
        while (!a.atEnd()) {
            QString servicio;
            QDBusObjectPath camino;
            a.beginStructure();
            a >> servicio >> camino;
            a.endStructure();
            lista.append({servicio, camino.path()});
        }
        a.endArray();
        return lista;
    }

    QDBusConnection _con;
};

// Runs `f` on another thread while this one keeps serving the bridge.
template <class F>
auto fuera(F f) -> decltype(f()) {
    std::optional<decltype(f())> r;
    std::atomic<bool> hecho{false};
    std::thread hilo([&] {
        r = f();
        hecho = true;
    });
    while (!hecho)
        QTest::qWait(5);
    hilo.join();
    return std::move(*r);
}

QString direccionBusAccesible() {
    QDBusMessage m =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    return r.arguments().isEmpty() ? QString() : r.arguments()[0].toString();
}

QStringList nombresMostrados(const QList<Nodo>& nodos, const QStringList& roles) {
    QStringList r;
    for (const Nodo& n : nodos)
        if (n.mostrado() && roles.contains(n.rol)) r << n.nombre;
    return r;
}

const QStringList kRolesBoton{"push button", "toggle button", "check box", "radio button", "page tab"};
const QStringList kDestinos{"Inicio", "Buscar", "Biblioteca", "Rankings", "Comunidad"};

Song tonoDePrueba(const QString& origen) {
    Song s;
    s.id = 41;
    s.title = QStringLiteral("Tono de prueba");
    s.artist = QStringLiteral("Laboratorio");
    s.url = origen + QStringLiteral("/tono.wav");
    s.duration = 120;
    s.type = QStringLiteral("other");
    return s;
}

pruebas::XvfbPrivado gXvfb;
QString gPantalla;
pid_t gLanzador = -1;
QString gPorQueNo;

}  // namespace

class TstAccesibilidad : public QObject {
    Q_OBJECT

    std::unique_ptr<QMainWindow> _ventana;
    std::unique_ptr<Lector> _lector;
    pruebas::ServidorPrueba _audio;
    QString _app;

    QList<Nodo> leer(std::optional<Nodo> raiz = std::nullopt) {
        return fuera([this, raiz] { return _lector->arbol(_app, raiz); });
    }

private slots:
    void initTestCase() {
        if (!gPorQueNo.isEmpty()) QSKIP(qPrintable(gPorQueNo));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const QString direccion = direccionBusAccesible();
        QVERIFY2(!direccion.isEmpty(), "org.a11y.Bus did not give the accessibility bus's address");
        _lector = std::make_unique<Lector>(direccion);
        QVERIFY(_lector->conectado());

        QVERIFY2(_audio.escuchar(), qPrintable(_audio.error()));
        _audio.responder(
            pruebas::RespuestaPrueba::texto(pruebas::wavSeno(std::chrono::seconds(120)), 200, "audio/wav"));

        _ventana = pruebas::ventanaNativa();
        // Real libmpv with no sound card, and no audio session of the desktop.
        plataforma::Registro::i().registrar<plataforma::ServicioReproductor>(
            std::make_unique<linux_::ServicioReproductorMpv>(linux_::OpcionesMpv{{"ao", "null"}}));
        plataforma::Registro::i().registrar<plataforma::SesionAudio>(
            std::make_unique<pruebas::SesionAudioFalsa>());
        // The tree is what is checked here, not the keyring: a private bus
        // whose secret service is slow to start would hold the start-up back.
        plataforma::Registro::i().registrar<plataforma::AlmacenSeguro>(
            std::make_unique<pruebas::LlaveroMemoria>());
        auto* almacen = pruebas::registrarAlmacenMemoria();
        almacen->ponerBooleano(QStringLiteral("abrir_maximizada"), false);
        almacen->ponerReal(QStringLiteral("ventana_w"), 1400);
        almacen->ponerReal(QStringLiteral("ventana_h"), 900);
        // A listener who has seen what this version brings: no dialog over the walk.
        almacen->ponerTexto(QStringLiteral("version_vista"), QString::fromLatin1(config::kVersion));
        // The queue of the last session, so the bar has a song to steer.
        almacen->ponerTexto(QString::fromLatin1(MusicHandler::Claves::cola),
                            QStringLiteral("{\"songs\":[%1],\"index\":0,\"pos\":0,\"origen\":null}")
                                .arg(QString::fromUtf8(tonoDePrueba(_audio.origen()).toJsonTexto())));
    }

    void laIntroLeeSuEstado() {
        QCoro::waitFor(lunavox::main());
        QVERIFY(QTest::qWaitForWindowExposed(_ventana.get()));
        auto* intro = _ventana->findChild<ui::Intro*>();
        QVERIFY(intro);
        _app = fuera([this] { return _lector->aplicacion(qApp->applicationName()); });
        QVERIFY2(!_app.isEmpty(), "the program is not on the accessibility bus");
        // The status may move on while the tree is read: what was read must
        // be what the intro said just before or just after.
        bool leido = false;
        for (int intento = 0; intento < 5 && !leido && !_ventana->findChild<ui::Shell*>(); ++intento) {
            const QString antes = intro->estado();
            const QList<Nodo> nodos = leer();
            const QString despues = intro->estado();
            for (const Nodo& n : nodos)
                if (n.mostrado() && (n.nombre == antes || n.nombre == despues) && !n.nombre.isEmpty() &&
                    (n.rol == "label" || n.rol == "static"))
                    leido = true;
        }
        QVERIFY2(leido, "the intro's status text was not read");
    }

    void destinosEnLasDosDisposiciones() {
        QTRY_VERIFY_WITH_TIMEOUT(_ventana->findChild<ui::Shell*>() != nullptr, 20000);
        auto* shell = _ventana->findChild<ui::Shell*>();
        QTRY_VERIFY(shell->isVisible() && shell->escritorio());
        QTRY_VERIFY_WITH_TIMEOUT(
            !_ventana->findChild<ui::Intro*>() || !_ventana->findChild<ui::Intro*>()->escenaPresente(), 5000);
        QStringList botones = nombresMostrados(leer(), kRolesBoton);
        for (const QString& d : kDestinos)
            QVERIFY2(botones.contains(d), qPrintable("1400: " + d + " in " + botones.join(u'|')));

        _ventana->resize(700, 900);
        QTRY_VERIFY(!shell->escritorio());
        QTest::qWait(400);  // the layout change settles
        botones = nombresMostrados(leer(), kRolesBoton);
        for (const QString& d : kDestinos)
            QVERIFY2(botones.contains(d), qPrintable("700: " + d + " in " + botones.join(u'|')));
        _ventana->resize(1400, 900);
        QTRY_VERIFY(shell->escritorio());
    }

    void botonesDeLaBarraConNombre() {
        QTRY_VERIFY_WITH_TIMEOUT(_ventana->findChild<QWidget*>(QStringLiteral("tituloActual")), 30000);
        QTest::qWait(300);
        QList<Nodo> nodos = leer();
        const QStringList botones = nombresMostrados(nodos, kRolesBoton);
        for (const char* nombre :
             {"Reproducir", "Anterior", "Siguiente", "Aleatorio", "Repetir", "Letra", "Cola", "Temporizador",
              "Velocidad de reproducción", "Silenciar (M)", "Mini reproductor flotante", "Pantalla completa",
              "Añadir a favoritas", "Abrir el reproductor"})
            QVERIFY2(botones.contains(QString::fromUtf8(nombre)),
                     qPrintable(QString::fromUtf8(nombre) + " in " + botones.join(u'|')));
        QVERIFY(!botones.contains(QStringLiteral("Pausar")));
        QVERIFY(nombresMostrados(nodos, {"label"}).contains(QStringLiteral("Tono de prueba")));

        // Pressed through the accessibility interface, it plays, and says so.
        auto boton = std::find_if(nodos.cbegin(), nodos.cend(), [](const Nodo& n) {
            return n.mostrado() && n.nombre == "Reproducir" && kRolesBoton.contains(n.rol);
        });
        // From here on only the bar is read again: it is all that changes.
        const auto barra = std::find_if(nodos.cbegin(), nodos.cend(), [](const Nodo& n) {
            return n.mostrado() && n.nombre == "Reproductor";
        });
        QVERIFY(barra != nodos.cend());
        const Nodo raizBarra = *barra;
        QVERIFY(fuera([&] { return _lector->pulsar(*boton); }));
        QTRY_VERIFY_WITH_TIMEOUT(
            nombresMostrados(leer(raizBarra), kRolesBoton).contains(QStringLiteral("Pausar")), 20000);
        nodos = leer(raizBarra);
        QVERIFY(!nombresMostrados(nodos, kRolesBoton).contains(QStringLiteral("Reproducir")));
        boton = std::find_if(nodos.cbegin(), nodos.cend(),
                             [](const Nodo& n) { return n.mostrado() && n.nombre == "Pausar"; });
        QVERIFY(fuera([&] { return _lector->pulsar(*boton); }));
        QTRY_VERIFY_WITH_TIMEOUT(
            nombresMostrados(leer(raizBarra), kRolesBoton).contains(QStringLiteral("Reproducir")), 20000);
    }

    void filasDeCancionesConSusTextos() {
        auto* pagina = new QWidget;
        auto* capa = new QVBoxLayout(pagina);
        auto* lista = new ui::ListaCanciones({}, pagina);
        capa->addWidget(lista);
        QList<Song> canciones;
        for (int i = 1; i <= 3; ++i) {
            Song s;
            s.id = i;
            s.title = QStringLiteral("Canción %1").arg(i);
            s.artist = i == 2 ? QString() : QStringLiteral("Artista %1").arg(i);
            s.work = QStringLiteral("Obra");
            s.duration = 60 * i + 5;
            canciones << s;
        }
        lista->ponerCanciones(canciones);
        AppNav::raiz().navegador()->poner(pagina);
        QTRY_VERIFY(lista->isVisible());
        QTest::qWait(400);
        const QList<Nodo> nodos = leer();
        int indiceLista = -1;
        for (int i = 0; i < nodos.size(); ++i)
            if (nodos[i].rol == "list" && nodos[i].nombre == "Canciones" && nodos[i].mostrado())
                indiceLista = i;
        QVERIFY2(indiceLista >= 0, "the song list is not in the tree");
        QStringList filas;
        for (const Nodo& n : nodos)
            if (n.padre == indiceLista && n.rol == "list item") filas << n.nombre;
        QCOMPARE(filas, (QStringList{"Canción 1, Artista 1, 1:05", "Canción 2, Obra, 2:05",
                                     "Canción 3, Artista 3, 3:05"}));
        AppNav::raiz().navegador()->sacar();
    }

    void cleanupTestCase() {
        _lector.reset();
        _ventana.reset();
    }
};

namespace {

// Outside the private bus: run this same program inside one.
int enSesionPrivada(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir base;
    if (!base.isValid()) return 2;
    const QString conf = pruebas::escribirConfigBus(base.path());
    if (conf.isEmpty()) return 2;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QString::fromLatin1(kModo), QStringLiteral("1"));
    return pruebas::correrEnBusPrivado(conf, e);
}

// Starts the accessibility bus launcher on this session bus and waits until
// it answers; empty when it does, else why not.
QString arrancarBusAccesible() {
    if (access(kLanzador, X_OK) != 0) return QStringLiteral("no está %1").arg(QString::fromLatin1(kLanzador));
    gLanzador = fork();
    if (gLanzador == 0) {
        execl(kLanzador, kLanzador, "--launch-immediately", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (gLanzador < 0) return QStringLiteral("no se pudo lanzar el bus de accesibilidad");
    // No application object yet (the bridge must find the bus when it is
    // made), so the bus is asked from outside.
    for (int i = 0; i < 100; ++i) {
        QProcess pregunta;
        pregunta.start(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.a11y.Bus")});
        if (pregunta.waitForFinished(5000) && pregunta.readAllStandardOutput().contains("boolean true"))
            return {};
        usleep(100000);
    }
    return QStringLiteral("el bus de accesibilidad no respondió");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty(kModo)) return enSesionPrivada(argc, argv);

    QTemporaryDir casa;
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(v, casa.path().toUtf8() + '/' + v);
    gPantalla = gXvfb.arrancar(QSize(1400, 900));
    if (gPantalla.isEmpty()) {
        gPorQueNo = QStringLiteral("No se pudo arrancar Xvfb");
    } else {
        qputenv("DISPLAY", gPantalla.toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        gPorQueNo = arrancarBusAccesible();
    }
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    int r = 0;
    {
        QApplication app(argc, argv);
        TstAccesibilidad prueba;
        r = QTest::qExec(&prueba, argc, argv);
    }
    if (gLanzador > 0) {
        kill(gLanzador, SIGTERM);
        waitpid(gLanzador, nullptr, 0);
    }
    gXvfb.parar();
    return r;
}

#include "tst_accesibilidad.moc"
