/*
 * Runs the program's main shell inside a root navigator and checks its layout, tabs, side panel,
 * notices, window title, back handling and library entries. Each case sets the answers of a fake
 * environment, mounts the shell at a chosen width, then acts through navigation calls, signals or
 * input events and reads the resulting widgets. Window service, app information and preference
 * store are registered anew for each row. Time is moved by hand, which makes animation and notice
 * delays exact. Preferences, selected tab, mini mode and the player flag are program-wide state,
 * so they are reset before each case.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QtTest>

#include "almacen_memoria.h"
#include "api.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "reloj_manual.h"
#include "servicios_falsos.h"
#include "ui/aviso.h"
#include "ui/barra_lateral.h"
#include "ui/barra_superior.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor.h"
#include "ui/reproductor_barra.h"
#include "ui/shell.h"
#include "ventana_falsa.h"

using namespace lunavox;
using pruebas::RelojManual;

namespace {

// The id is the same for all songs, as the cases here look at title, artist and work only. An
// empty artist and a missing work are different things: the first is an empty string, the second
// an empty optional.
Song cancion(QString titulo, QString artista, std::optional<QString> obra) {
    Song s;
    s.id = 7;
    s.title = std::move(titulo);
    s.artist = std::move(artista);
    s.work = std::move(obra);
    return s;
}

// What the rest of the program would answer, set by each case.
class EntornoPrueba : public ui::EntornoShell {
public:
    // Changing this doesn't tell the shell anything by itself. A case that expects an immediate
    // reaction, such as a new window title, also emits cancionCambiada.
    std::optional<Song> actual;
    std::optional<User> usuario_;
    QList<Playlist> playlists_;
    int reproductoresAbiertos = 0;
    int guardados = 0;
    std::optional<bool> respuestaFavorita = true;  // none: the toggle fails
    QStringList novedadesMostradas;
    // The one version for which hayNovedades answers yes. Left empty, it matches no real version
    // number, so no news is shown.
    QString versionConNovedades;
    std::optional<ui::Actualizacion> actualizacion;
    // While false, miniVentana returns null and the shell has nothing to switch to when mini mode
    // is asked for.
    bool conMiniVentana = false;
    // Needs to be set before montar if the case wants the player bar at the bottom of the desktop
    // layout.
    bool conBarra = false;

    std::optional<Song> cancionActual() const override { return actual; }
    void abrirReproductor() override { ++reproductoresAbiertos; }
    std::optional<User> usuario() const override { return usuario_; }
    QList<Playlist> playlists() const override { return playlists_; }
    // As this is a coroutine, the exception isn't thrown at the call: it is kept in the task and
    // comes out where the shell awaits it. An empty answer thus exercises the shell's error path.
    QCoro::Task<bool> alternarFavorita(Song) override {
        if (!respuestaFavorita) throw ApiError(QStringLiteral("No hay conexión con el servidor."), 0, true);
        co_return *respuestaFavorita;
    }
    bool hayNovedades(const QString& v) const override { return v == versionConNovedades; }
    void mostrarNovedades(QWidget*, const QString& v) override { novedadesMostradas << v; }
    // Finishes without suspending, so any delay before the update notice appears comes from the
    // shell and not from the search.
    QCoro::Task<std::optional<ui::Actualizacion>> buscarActualizacion() override { co_return actualizacion; }
    void guardarGeometriaPronto() override { ++guardados; }
    QWidget* miniVentana() override { return conMiniVentana ? new QWidget : nullptr; }
    // The bar gets the same panel observable as the shell, by reference, so a press on its "Cola"
    // button and the shell's side panel work on one value.
    QWidget* barraReproductor(Observable<ui::PanelLateral>& panel) override {
        return conBarra ? new ui::BarraReproductor({}, panel) : nullptr;
    }
};

// User name and display name differ in their first letter, so the expected entry "Ana · Tu perfil"
// shows that the display name is the one used.
User ana() {
    User u;
    u.id = 3;
    u.username = QStringLiteral("ana");
    u.displayName = QStringLiteral("Ana");
    return u;
}

// Title and owner end up together in the side bar: "Openings" by "Luis" is listed as "Openings ·
// Luis".
Playlist lista(qint64 id, QString titulo, QString dueno) {
    Playlist p;
    p.id = id;
    p.title = std::move(titulo);
    p.owner = std::move(dueno);
    return p;
}

}  // namespace

// init prepares services and program-wide state, a case fills in the environment and then calls
// montar, and cleanup takes the widgets down. Settings that shape the first layout have to be in
// place before montar.
class TstShell : public QObject {
    Q_OBJECT

    std::unique_ptr<RelojManual> _reloj;
    // Owns the whole widget tree, the shell and the notice host included; resetting it destroys
    // them all.
    std::unique_ptr<ui::Navegador> _raiz;
    std::unique_ptr<EntornoPrueba> _entorno;
    // Not owned here: the registry holds the object, and init sets this pointer again after
    // emptying the registry.
    pruebas::VentanaFalsa* _ventana = nullptr;
    pruebas::InfoAppFija* _info = nullptr;
    // Belongs to the root navigator. cleanup sets it to null once that is gone, so no dangling
    // pointer is left between cases.
    ui::Shell* _shell = nullptr;

    // The root navigator over the whole window with the shell as its first page.
    ui::Shell* montar(int ancho, int alto = 800) {
        // The notice host is made as a child of the root, not of the shell, so notices can lie
        // over whatever page is on top. The first page goes in without a transition and the size
        // is set before showing, so the first layout already has the wanted width. The 20 ms let
        // it settle.
        _raiz = std::make_unique<ui::Navegador>(&AppNav::raiz());
        new ui::AnfitrionAvisos(_raiz.get());
        _shell = new ui::Shell(_entorno.get());
        ui::OpcionesRuta primera;
        primera.transicion = ui::Transicion::Ninguna;
        _raiz->poner(_shell, primera);
        _raiz->resize(ancho, alto);
        _raiz->show();
        _reloj->avanzar(20);
        return _shell;
    }

    // Gives an empty string both when no notice is showing and when there is no host, so a case
    // expecting silence compares with QString().
    QString avisoMostrado() const {
        auto* a = _raiz->findChild<ui::AnfitrionAvisos*>();
        return a ? a->texto() : QString();
    }

    // Builds the press and release by hand and sends them straight to the widget, so the window
    // need not be exposed. The release carries NoButton as its pressed buttons, since by then none
    // is down.
    void pulsar(QWidget* w, Qt::MouseButton boton) {
        // Static, so it goes on counting across calls and cases: each event is stamped later than
        // the one before, and no two look like the same event to code that compares timestamps.
        static ulong marca = 1000;
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), boton, boton,
                      Qt::NoModifier);
        e.setTimestamp(++marca);
        QApplication::sendEvent(w, &e);
        QMouseEvent s(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), boton,
                      Qt::NoButton, Qt::NoModifier);
        s.setTimestamp(++marca);
        QApplication::sendEvent(w, &s);
    }

private slots:
    void init() {
        _reloj = std::make_unique<RelojManual>();
        ui::Navegador::sinAnimaciones(true);
        // Drops the services of the case before, so nothing registered there can answer in this
        // one. It has to come before the registrations below.
        plataforma::Registro::i().vaciar();
        pruebas::registrarAlmacenMemoria();
        auto ventana = std::make_unique<pruebas::VentanaFalsa>();
        _ventana = ventana.get();
        plataforma::Registro::i().registrar<plataforma::ServicioVentana>(std::move(ventana));
        auto info = std::make_unique<pruebas::InfoAppFija>();
        _info = info.get();
        plataforma::Registro::i().registrar<plataforma::InfoApp>(std::move(info));
        // The preferences are a singleton and still hold the last case's values. They are reset
        // and then loaded again, which needs the memory store to be registered already. waitFor
        // blocks until the load is done.
        Preferencias::i().reiniciar();
        QCoro::waitFor(Preferencias::i().cargar());
        // These three values live outside the widgets and would otherwise carry over, for instance
        // leaving the next case on tab 3 or with the player marked as open.
        AppNav::pestana().poner(0);
        AppNav::modoMini().poner(false);
        ui::reproductorAbierto().poner(false);
        _entorno = std::make_unique<EntornoPrueba>();
    }
    // The shell holds a plain pointer to the environment, so the widgets must go before it. The
    // clock goes last because widgets may use it up to their end.
    void cleanup() {
        _raiz.reset();
        _shell = nullptr;
        _entorno.reset();
        _reloj.reset();
    }

    // The rows stand on both sides of two limits. Below 900 there is no side bar; from 900 to 1099
    // it is forced to its compact 72; from 1100 on the setting chooses between 72 and 250.
    void disposicionSegunAncho_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("barraCompactaAjuste");
        QTest::addColumn<bool>("escritorio");
        QTest::addColumn<int>("anchoBarra");
        QTest::newRow("899: estrecha") << 899 << false << false << 0;
        QTest::newRow("900: escritorio con barra forzada") << 900 << false << true << 72;
        QTest::newRow("1099: aún forzada") << 1099 << false << true << 72;
        QTest::newRow("1100: sigue el ajuste (ancha)") << 1100 << false << true << 250;
        QTest::newRow("1100: sigue el ajuste (compacta)") << 1100 << true << true << 72;
    }
    void disposicionSegunAncho() {
        QFETCH(int, ancho);
        QFETCH(bool, barraCompactaAjuste);
        QFETCH(bool, escritorio);
        QFETCH(int, anchoBarra);
        Preferencias::i().cambiarBarraCompacta(barraCompactaAjuste);
        ui::Shell* shell = montar(ancho);
        QCOMPARE(shell->escritorio(), escritorio);
        auto* barra = shell->findChild<ui::BarraLateral*>();
        auto* inferior = shell->findChild<QWidget*>(QStringLiteral("barraInferior"));
        QCOMPARE(barra->isVisible(), escritorio);
        QCOMPARE(inferior->isVisible(), !escritorio);
        // Only the bar that is showing has its size checked, so the 0 in the narrow row is never
        // compared.
        if (escritorio)
            QCOMPARE(barra->width(), anchoBarra);
        else
            QCOMPARE(inferior->height(), 64);
    }

    // Starts in the range where the bar is forced compact. At 1300 it counts as wide at once,
    // after 10 ms, while its width is only compared after 240 more, when the animation has reached
    // 250. At 700 the bottom bar takes over.
    void laBarraSeEnsanchaAlAgrandarLaVentana() {
        ui::Shell* shell = montar(1000);
        auto* barra = shell->findChild<ui::BarraLateral*>();
        QVERIFY(barra->compacta());
        _raiz->resize(1300, 800);
        _reloj->avanzar(10);
        QVERIFY(!barra->compacta());
        _reloj->avanzar(240);
        QCOMPARE(barra->width(), 250);
        _raiz->resize(700, 800);
        _reloj->avanzar(20);
        QVERIFY(!shell->escritorio());
        QVERIFY(shell->findChild<QWidget*>(QStringLiteral("barraInferior"))->isVisible());
    }

    void volverAElegirLaPestanaVuelveASuRaiz() {
        ui::Shell* shell = montar(1200);
        AppNav::cambiarPestana(1);
        ui::Navegador* buscar = shell->navegador(1);
        AppNav::abrir(new ui::PaginaSimple(QStringLiteral("Uno")));
        AppNav::abrir(new ui::PaginaSimple(QStringLiteral("Dos")));
        // The tab's own root page plus the two just opened.
        QCOMPARE(buscar->cuantas(), 3);
        QPointer<QWidget> dos = buscar->cima();
        // Another tab leaves this stack alone.
        AppNav::cambiarPestana(3);
        QCOMPARE(AppNav::pestana().valor(), 3);
        QCOMPARE(buscar->cuantas(), 3);
        AppNav::cambiarPestana(1);
        QCOMPARE(buscar->cuantas(), 3);
        // The same tab again pops to its root; popped pages are deleted.
        AppNav::cambiarPestana(1);
        QCOMPARE(buscar->cuantas(), 1);
        // Popped pages aren't deleted on the spot, so pending events have to run before the
        // QPointer can be seen to be null.
        _reloj->procesar();
        QVERIFY(dos.isNull());
    }

    // The page pushed on the root navigator plays the part of the open player over the shell.
    // Opening another page must first take the root back to one page and clear the flag, then push
    // onto the selected tab; otherwise the new page would lie hidden beneath the player.
    void abrirCierraAntesElReproductor() {
        ui::Shell* shell = montar(1200);
        ui::reproductorAbierto().poner(true);
        _raiz->poner(new ui::PaginaSimple(QStringLiteral("Reproductor")));
        QCOMPARE(_raiz->cuantas(), 2);
        AppNav::abrir(new ui::PaginaSimple(QStringLiteral("Álbum")));
        QCOMPARE(_raiz->cuantas(), 1);
        QVERIFY(!ui::reproductorAbierto().valor());
        QCOMPARE(shell->navegador(0)->cuantas(), 2);
    }

    void abrirDevuelveElResultado() {
        ui::Shell* shell = montar(1200);
        auto* pagina = new ui::PaginaSimple(QStringLiteral("Elegir"));
        std::optional<int> elegido;
        bool terminado = false;
        // The lambda is a temporary that is gone after this statement, while its coroutine is
        // still waiting for the page. It therefore captures nothing and takes what it needs as
        // parameters, which the coroutine keeps. The references point to locals that outlive the
        // wait.
        [](std::optional<int>& e, bool& t, QWidget* p) -> QCoro::Task<> {
            e = co_await AppNav::abrir<int>(p);
            t = true;
        }(elegido, terminado, pagina);
        QCOMPARE(shell->navegador(0)->cima(), pagina);
        // Closing with a value is what resumes the waiting coroutine: 42 becomes the result of its
        // co_await. The events processed next let it run to its end.
        ui::Navegador::cerrar(pagina, 42);
        _reloj->procesar();
        QVERIFY(terminado);
        QCOMPARE(elegido, std::optional<int>(42));
    }

    // The panel takes 26 % of the width, held between 300 and 420. 1000 gives 260, raised to 300;
    // 1400 gives 364 as it is; 2000 gives 520, cut to 420.
    void anchoDelPanelLateral_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("panel");
        QTest::newRow("1000: mínimo 300") << 1000 << 300;
        QTest::newRow("1400: 26 %") << 1400 << 364;
        QTest::newRow("2000: máximo 420") << 2000 << 420;
    }
    void anchoDelPanelLateral() {
        QFETCH(int, ancho);
        QFETCH(int, panel);
        QCOMPARE(ui::Shell::anchoPanelPara(ancho), panel);
        ui::Shell* shell = montar(ancho);
        shell->panelLateral().poner(ui::PanelLateral::Cola);
        _reloj->avanzar(100);
        // After 100 ms the panel must be somewhere on its way, neither closed nor fully open.
        // After 200 more it has reached the computed width.
        QVERIFY(shell->anchoPanelActual() > 0 && shell->anchoPanelActual() < panel);
        _reloj->avanzar(200);
        QCOMPARE(shell->anchoPanelActual(), panel);
        const auto titulo =
            shell->findChild<QWidget*>(QStringLiteral("panelLateral"))->findChildren<QLabel*>();
        QVERIFY(std::any_of(titulo.begin(), titulo.end(), [](QLabel* l) { return l->text() == "Cola"; }));
        // Its close button takes it away, animated back to no width.
        auto* cerrar = shell->findChild<QAbstractButton*>(QStringLiteral("cerrarPanel"));
        cerrar->click();
        // The observable changes at once on the click, while the width still needs the animation
        // below to return to 0.
        QCOMPARE(shell->panelLateral().valor(), ui::PanelLateral::Ninguno);
        _reloj->avanzar(300);
        QCOMPARE(shell->anchoPanelActual(), 0);
    }

    // The text after the song's title is the artist if there is one, otherwise the work, otherwise
    // nothing. The "con artista" row has both and shows only the artist.
    void tituloDeLaVentana_data() {
        QTest::addColumn<std::optional<Song>>("actual");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("nada sonando") << std::optional<Song>() << QStringLiteral("Lunavox Music");
        QTest::newRow("con artista") << std::optional<Song>(
                                            cancion("Gurenge", "LiSA", QStringLiteral("Kimetsu")))
                                     << QStringLiteral("Gurenge · LiSA — Lunavox Music");
        QTest::newRow("sin artista, con obra")
            << std::optional<Song>(cancion("Tema", "", QStringLiteral("Kimetsu")))
            << QStringLiteral("Tema · Kimetsu — Lunavox Music");
        QTest::newRow("sin artista ni obra") << std::optional<Song>(cancion("Tema", "", std::nullopt))
                                             << QStringLiteral("Tema — Lunavox Music");
    }
    void tituloDeLaVentana() {
        QFETCH(std::optional<Song>, actual);
        QFETCH(QString, titulo);
        // The same row is checked twice: first the function that composes the title, then the path
        // from the environment's signal to the window service.
        QCOMPARE(ui::Shell::tituloVentana(actual), titulo);
        montar(1200);
        // Set before the signal is emitted, because the signal carries no song and the shell has
        // to ask cancionActual for it.
        _entorno->actual = actual;
        emit _entorno->cancionCambiada();
        QCOMPARE(_ventana->titulo, titulo);
    }

    // Three back requests go through three stages: the page on top of the tab is popped, then tab
    // 3 gives way to tab 0, and only on the root of tab 0 does the shell ask to leave. The spy
    // must stay empty until that last step.
    void atrasDelSistema() {
        ui::Shell* shell = montar(1200);
        QSignalSpy salida(shell, &ui::Shell::salidaPedida);
        AppNav::cambiarPestana(3);
        AppNav::abrir(new ui::PaginaSimple(QStringLiteral("Lista")));
        // A pushed page pops first.
        _raiz->sacarSiPuede();
        QCOMPARE(shell->navegador(3)->cuantas(), 1);
        QCOMPARE(AppNav::pestana().valor(), 3);
        // On tab 3's root: back to tab 0.
        _raiz->sacarSiPuede();
        QCOMPARE(AppNav::pestana().valor(), 0);
        QCOMPARE(salida.count(), 0);
        // On tab 0's root: leave the program.
        _raiz->sacarSiPuede();
        QCOMPARE(salida.count(), 1);
    }

    void botonesLateralesDelRaton() {
        ui::Shell* shell = montar(1200);
        AppNav::abrir(new ui::PaginaSimple(QStringLiteral("Lista")));
        QWidget* dentro = shell->navegador(0)->cima();
        pulsar(dentro, Qt::BackButton);
        QCOMPARE(shell->navegador(0)->cuantas(), 1);
        // A press also records the kind of pointer used, here a mouse, which other parts can ask
        // for later.
        QCOMPARE(ui::tipoUltimoPuntero(), QInputDevice::DeviceType::Mouse);
        // Forward with no song does nothing.
        pulsar(shell->navegador(0)->cima(), Qt::ForwardButton);
        // The counter only rises when the environment is asked to open the player, so it shows a
        // forward press being ignored without any player being built.
        QCOMPARE(_entorno->reproductoresAbiertos, 0);
        _entorno->actual = cancion("Gurenge", "LiSA", std::nullopt);
        pulsar(shell->navegador(0)->cima(), Qt::ForwardButton);
        QCOMPARE(_entorno->reproductoresAbiertos, 1);
        // Nor with the player already open.
        ui::reproductorAbierto().poner(true);
        pulsar(shell->navegador(0)->cima(), Qt::ForwardButton);
        QCOMPARE(_entorno->reproductoresAbiertos, 1);
    }

    // An empty `respuesta` makes the environment throw, and the notice is then the error's own
    // message. Without a session or a song the expected notice is empty: the shell stays silent
    // although the answer would have been "added".
    void meGusta_data() {
        QTest::addColumn<bool>("conCancion");
        QTest::addColumn<bool>("conSesion");
        QTest::addColumn<std::optional<bool>>("respuesta");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("añadida") << true << true << std::optional<bool>(true)
                                 << QStringLiteral("Añadida a tus favoritas");
        QTest::newRow("quitada") << true << true << std::optional<bool>(false)
                                 << QStringLiteral("Quitada de tus favoritas");
        QTest::newRow("falla") << true << true << std::optional<bool>()
                               << QStringLiteral("No hay conexión con el servidor.");
        QTest::newRow("sin sesión") << true << false << std::optional<bool>(true) << QString();
        QTest::newRow("nada sonando") << false << true << std::optional<bool>(true) << QString();
    }
    void meGusta() {
        QFETCH(bool, conCancion);
        QFETCH(bool, conSesion);
        QFETCH(std::optional<bool>, respuesta);
        QFETCH(QString, aviso);
        ui::Shell* shell = montar(1200);
        if (conCancion) _entorno->actual = cancion("Gurenge", "LiSA", std::nullopt);
        if (conSesion) _entorno->usuario_ = ana();
        _entorno->respuestaFavorita = respuesta;
        shell->meGusta();
        // The toggle runs as a coroutine, so pending events are processed before the notice is
        // read.
        _reloj->procesar();
        QCOMPARE(avisoMostrado(), aviso);
    }

    // A new message replaces the one showing and does not queue behind it. The second is still
    // there after 1900 ms and gone after 2100, which places its end at about 2 seconds.
    void mensajesDelMotorYAvisos() {
        montar(1200);
        emit _entorno->mensaje(QStringLiteral("No se pudo reproducir «Gurenge»"));
        emit _entorno->mensaje(QStringLiteral("Saltando a la siguiente"));
        // Only the second one shows, for 2 seconds.
        QCOMPARE(avisoMostrado(), QStringLiteral("Saltando a la siguiente"));
        _reloj->avanzar(1900);
        QCOMPARE(avisoMostrado(), QStringLiteral("Saltando a la siguiente"));
        _reloj->avanzar(200);
        QCOMPARE(avisoMostrado(), QString());
    }

    // The running version is 1.0.0, as the check at the end of the test shows. News appear only if
    // an older version was seen and the running one has an entry. The last two rows differ just in
    // the version with an entry: 1.2.0 shows nothing, 1.0.0 shows it.
    void novedades_data() {
        QTest::addColumn<QString>("vista");  // empty: nothing stored
        QTest::addColumn<bool>("instalacionNueva");
        QTest::addColumn<QString>("conEntrada");
        QTest::addColumn<bool>("muestra");
        QTest::newRow("instalación nueva") << QString() << true << QStringLiteral("1.0.0") << false;
        QTest::newRow("misma versión")
            << QStringLiteral("1.0.0") << false << QStringLiteral("1.0.0") << false;
        QTest::newRow("versión sin entrada")
            << QStringLiteral("0.9.0") << false << QStringLiteral("1.2.0") << false;
        QTest::newRow("versión con entrada")
            << QStringLiteral("0.9.0") << false << QStringLiteral("1.0.0") << true;
    }
    void novedades() {
        QFETCH(QString, vista);
        QFETCH(bool, instalacionNueva);
        QFETCH(QString, conEntrada);
        QFETCH(bool, muestra);
        // Replaces the store that init registered. The preferences were loaded from that one, so
        // they are reset and loaded again below once the new store has its content.
        auto* almacen = pruebas::registrarAlmacenMemoria();
        if (!vista.isEmpty()) almacen->ponerTexto(QStringLiteral("version_vista"), vista);
        // Writes some other setting so that the store isn't empty, which is what tells an existing
        // installation from a new one. The value itself doesn't matter to this test.
        if (!instalacionNueva) almacen->ponerBooleano(QStringLiteral("reanudar"), false);
        Preferencias::i().reiniciar();
        QCoro::waitFor(Preferencias::i().cargar());
        _entorno->versionConNovedades = conEntrada;
        montar(1200);
        _reloj->avanzar(2100);
        // The running version is remembered in every row, whether or not news were shown, so the
        // same news don't come up again at the next start.
        QCOMPARE(Preferencias::i().versionVista(), std::optional<QString>(QStringLiteral("1.0.0")));
        QCOMPARE(_entorno->novedadesMostradas.size(), muestra ? 1 : 0);
    }

    void avisoDeActualizacion() {
        // Set before the shell is mounted, so the answer is ready whenever the shell searches.
        _entorno->actualizacion =
            ui::Actualizacion{QStringLiteral("1.3.0"), QUrl("http://127.0.0.1/d/1.3.0")};
        montar(1200);
        // Counting the 20 ms spent in montar, nothing shows at 5920 ms and the notice is there at
        // 6120. It must still be there 11 seconds later, much longer than the 2 seconds of a
        // playback message.
        _reloj->avanzar(5900);
        QCOMPARE(avisoMostrado(), QString());
        _reloj->avanzar(200);
        QCOMPARE(avisoMostrado(), QStringLiteral("Hay una versión nueva de la app: 1.3.0"));
        _reloj->avanzar(11000);
        QCOMPARE(avisoMostrado(), QStringLiteral("Hay una versión nueva de la app: 1.3.0"));
    }

    // Notices float above the bottom controls, and those take clicks while one shows.
    void avisosSobreLosControles_data() {
        // `boton` is matched against tooltips and object names alike: "Cola" is the tooltip of a
        // button in the player bar, "inferior1" the object name of an entry in the tab bar.
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QString>("abajo");
        QTest::addColumn<QString>("boton");
        QTest::newRow("escritorio: la barra del reproductor") << 1200 << "barraReproductor"
                                                              << "Cola";
        QTest::newRow("estrecha: la barra de pestañas") << 600 << "barraInferior"
                                                        << "inferior1";
    }
    void avisosSobreLosControles() {
        QFETCH(int, ancho);
        QFETCH(QString, abajo);
        QFETCH(QString, boton);
        _entorno->conBarra = true;
        ui::Shell* shell = montar(ancho);
        // The click further down goes through the real window and not straight to a widget, so the
        // window has to be exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(_raiz.get()));
        QWidget* bajo = shell->findChild<QWidget*>(abajo);
        QVERIFY(bajo && bajo->isVisible());
        ui::aviso(shell, QStringLiteral("Añadida a la cola"), 12000, std::nullopt);
        auto* anfitrion = _raiz->findChild<ui::AnfitrionAvisos*>();
        QVERIFY(anfitrion->isVisible());
        // The bar's rectangle in the root's coordinates, the same that the notice host's geometry
        // uses, so the two can be compared.
        const QRect control(bajo->mapTo(_raiz.get(), QPoint(0, 0)), bajo->size());
        // QRect::bottom() is the last row inside the rectangle, so being strictly less than the
        // bar's top means the two share no row.
        QVERIFY2(
            anfitrion->geometry().bottom() < control.top(),
            qPrintable(QStringLiteral("%1 / %2").arg(anfitrion->geometry().bottom()).arg(control.top())));
        // A real click on a control of that bar reaches it.
        QWidget* b = nullptr;
        for (auto* w : bajo->findChildren<QWidget*>())
            if (w->toolTip() == boton || w->objectName() == boton) b = w;
        QVERIFY(b);
        const int pestana = AppNav::pestana().valor();
        // If the control isn't a QAbstractButton, the spy has no sender and its count stays at 0.
        // That is why the check after the click also accepts a change of the selected tab as proof
        // that the click arrived.
        QSignalSpy pulsado(qobject_cast<QAbstractButton*>(b) ? qobject_cast<QAbstractButton*>(b) : nullptr,
                           &QAbstractButton::clicked);
        QTest::mouseClick(_raiz->windowHandle(), Qt::LeftButton, {},
                          b->mapTo(_raiz.get(), b->rect().center()));
        QVERIFY(pulsado.count() == 1 || AppNav::pestana().valor() != pestana);
    }

    // Until a mini player window exists, asking for it must not blank the window.
    void sinMiniVentanaNoSeEsconde() {
        // The environment returns no mini window by default. The shell must then put the
        // observable back to false at once, within the poner call, and leave its own widgets
        // visible.
        ui::Shell* shell = montar(1200);
        auto* lateral = shell->findChild<ui::BarraLateral*>();
        QVERIFY(lateral->isVisible());
        AppNav::modoMini().poner(true);
        QVERIFY(!AppNav::modoMini().valor());
        QVERIFY(lateral->isVisible());
    }

    void enModoMiniNoSeGuardaNiPantallaCompleta() {
        _entorno->conMiniVentana = true;
        ui::Shell* shell = montar(1200);
        // In normal mode a change of size asks once for the geometry to be saved. That count of 1
        // is the reference for the mini-mode checks below.
        _ventana->ponerTamano(QSize(1000, 700));
        QCOMPARE(_entorno->guardados, 1);
        AppNav::modoMini().poner(true);
        _ventana->ponerTamano(QSize(380, 190));
        _ventana->maximizar();
        // Neither the small size nor maximising may be saved in mini mode, or the main window
        // would come back with the mini player's geometry.
        QCOMPARE(_entorno->guardados, 1);
        shell->pantallaCompleta();
        QVERIFY(!_ventana->completa_);
        // After leaving mini mode the same call does go to full screen, which shows that the
        // earlier refusal came from the mode alone.
        AppNav::modoMini().poner(false);
        shell->pantallaCompleta();
        QVERIFY(_ventana->completa_);
    }

    void entradasDeLaBiblioteca() {
        ui::Shell* shell = montar(1400);
        auto* barra = shell->findChild<ui::BarraLateral*>();
        // Without a session only the three general entries are listed and there is no button to
        // create a playlist.
        QCOMPARE(barra->entradas(), QStringList({"Tus favoritas", "Escuchado recientemente", "Descargas"}));
        QVERIFY(!barra->findChild<QAbstractButton*>(QStringLiteral("botonCrearPlaylist")));
        _entorno->usuario_ = ana();
        // The user, the playlists and the followed artist are all put in place before one signal
        // is emitted, so the list is rebuilt with everything. The expected order is profile and
        // summary, the general entries, playlists with their owners, then artists.
        _entorno->playlists_ = {lista(1, "Para correr", "Ana"), lista(2, "Openings", "Luis")};
        Preferencias::i().alternarArtista(QStringLiteral("Aimer"));
        emit _entorno->sesionCambiada();
        _reloj->procesar();
        QCOMPARE(barra->entradas(),
                 QStringList({"Ana · Tu perfil", "Tu resumen", "Tus favoritas", "Escuchado recientemente",
                              "Descargas", "Para correr · Ana", "Openings · Luis", "Aimer · Artista"}));
        QVERIFY(barra->findChild<QAbstractButton*>(QStringLiteral("botonCrearPlaylist")));
        // An entry opens its page in the selected tab.
        auto botones = barra->findChildren<QAbstractButton*>();
        auto it = std::find_if(botones.begin(), botones.end(),
                               [](QAbstractButton* b) { return b->accessibleName() == "Tus favoritas"; });
        QVERIFY(it != botones.end());
        (*it)->click();
        // The tab's root plus the page that the entry opened.
        QCOMPARE(shell->navegador(0)->cuantas(), 2);
    }

    // The button's tooltip names what a press will do: shrink a wide bar, widen one made compact
    // by the setting, or open the library when the window is too narrow to widen it.
    void botonDeLaBibliotecaSegunLaForma_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("compacta");
        QTest::addColumn<QString>("ayuda");
        QTest::newRow("ancha") << 1300 << false << QStringLiteral("Encoger la barra (Ctrl+B)");
        QTest::newRow("compacta por ajuste") << 1300 << true << QStringLiteral("Ensanchar la barra (Ctrl+B)");
        QTest::newRow("compacta por ancho") << 1000 << false << QStringLiteral("Tu biblioteca");
    }
    void botonDeLaBibliotecaSegunLaForma() {
        QFETCH(int, ancho);
        QFETCH(bool, compacta);
        QFETCH(QString, ayuda);
        Preferencias::i().cambiarBarraCompacta(compacta);
        ui::Shell* shell = montar(ancho);
        _reloj->procesar();
        auto* boton = shell->findChild<QAbstractButton*>(QStringLiteral("botonBiblioteca"));
        QVERIFY(boton);
        QCOMPARE(boton->toolTip(), ayuda);
        QCOMPARE(boton->accessibleName(), ayuda);
        boton->click();
        // Below 1100 the bar is compact whatever the setting says, so toggling it would have no
        // visible effect; the press goes to tab 2 instead. From 1100 on the press flips the stored
        // setting.
        if (ancho < 1100)
            QCOMPARE(AppNav::pestana().valor(), 2);
        else
            QCOMPARE(Preferencias::i().barraCompacta(), !compacta);
    }

    // What a screen reader reads: the destinations by their labels in both
    // layouts, and icon-only buttons by their tooltips.
    void accesibilidad_data() {
        QTest::addColumn<int>("ancho");
        QTest::newRow("escritorio") << 1200;
        QTest::newRow("estrecha") << 700;
    }
    void accesibilidad() {
        QFETCH(int, ancho);
        ui::Shell* shell = montar(ancho);
        QStringList leidos;
        // A std::function, because the lambda has to call itself through a named variable. An
        // invisible element ends the walk with its whole subtree, so the bar of the layout not in
        // use can't supply the labels looked for below.
        std::function<void(QAccessibleInterface*)> recorrer = [&](QAccessibleInterface* i) {
            if (!i || i->state().invisible) return;
            if (i->role() == QAccessible::Button || i->role() == QAccessible::CheckBox)
                leidos << i->text(QAccessible::Name);
            for (int k = 0; k < i->childCount(); ++k)
                recorrer(i->child(k));
        };
        recorrer(QAccessible::queryAccessibleInterface(shell));
        for (const char* etiqueta : {"Inicio", "Buscar", "Biblioteca", "Rankings", "Comunidad"})
            QVERIFY2(leidos.contains(QString::fromUtf8(etiqueta)), etiqueta);
        // An icon-only button without an accessible name would have added an empty string to the
        // list.
        QVERIFY(!leidos.contains(QString()));
    }
};

QTEST_MAIN(TstShell)
#include "tst_shell.moc"
