/*
 * Drives the search tab with typed keys and direct calls, and checks which view it shows, which
 * requests it sends and what it plays or remembers. Requests go by default to a fake server whose
 * answer each test can replace, to choose content, delay or failure; two tests switch to the
 * fuller test service. The shared singletons are reset before a window is built. Timing tests mix
 * two clocks: RelojManual moves the typing delay and the dimming by hand, while answers arrive in
 * real time.
 */
#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "capturas.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "portada.h"
#include "prefs.h"
#include "reloj_manual.h"
#include "servicio_lunavox.h"
#include "servidor_prueba.h"
#include "theme.h"
#include "ui/chips.h"
#include "ui/componentes_lista.h"
#include "ui/componentes_paginas.h"
#include "ui/fabrica_paginas.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/rejilla.h"
#include "ui/screens/buscar.h"
#include "ui/screens/buscar_piezas.h"
#include "ui/screens/catalogo.h"
#include "ui/screens/explorar_playlists.h"

using namespace lunavox;
using pruebas::capturar;
using pruebas::PeticionRecibida;
using pruebas::RespuestaPrueba;
using ui::PantallaBuscar;
using Vista = ui::PantallaBuscar::Vista;

namespace {

// Builds the body of a successful search answer; artists and albums are always empty, so
// respuesta(0) is a success with nothing in it. Display names hold markup so that
// resumenDeCanciones can check it is kept as plain text.
QJsonObject respuesta(int canciones, int playlists = 0, int usuarios = 0) {
    QJsonArray s, p, u;
    for (const Song& c : pruebas::cancionesPrueba(canciones))
        s.append(c.toJson());
    for (int i = 1; i <= playlists; ++i)
        p.append(QJsonObject{{"id", i}, {"title", QStringLiteral("Lista %1").arg(i)}, {"songCount", 3}});
    for (int i = 1; i <= usuarios; ++i)
        u.append(
            QJsonObject{{"id", i}, {"username", QStringLiteral("u%1").arg(i)}, {"displayName", "<b>U</b>"}});
    return {{"ok", true},
            {"songs", s},
            {"playlists", p},
            {"users", u},
            {"artists", QJsonArray()},
            {"albums", QJsonArray()}};
}

// The tab as the shell holds it: a root navigator over the tab's own one.
struct Ventana {
    QWidget raiz;
    ui::Navegador* tab;
    PantallaBuscar* pantalla;
    Ventana(ui::Contexto ctx, int ancho, int alto = 900) {
        auto* v = new QVBoxLayout(&raiz);
        v->setContentsMargins(0, 0, 0, 0);
        auto* nav = new ui::Navegador(&AppNav::raiz(), &raiz);
        v->addWidget(nav);
        tab = new ui::Navegador(&AppNav::claves()[1]);
        nav->poner(tab);
        pantalla = new PantallaBuscar(ctx);
        tab->poner(pantalla);
        AppNav::pestana().poner(1);
        raiz.resize(ancho, alto);
        raiz.show();
        QCoreApplication::processEvents();
    }
};

}  // namespace

class TstBuscar : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    pruebas::ServidorPrueba _falso;
    // Read by the server at each request, so a test may replace it while its page is open. When
    // empty, the answer is three songs.
    std::function<RespuestaPrueba(const PeticionRecibida&)> _respuesta;
    std::unique_ptr<pruebas::MotorPrueba> _motor;

    // Its context holds a raw pointer taken from the engine, so it is declared after _motor and
    // reset before it in cleanup.
    std::unique_ptr<ui::FabricaPaginas> _paginas;

    ui::Contexto contexto() { return _paginas->contexto(); }
    void usarFalso() {
        Api::i().ponerBase(_falso.origen() + "/api/v1");
        _falso.limpiar();
    }
    // Keeps the paths ending in /search, in the order received, since a page may request other
    // things too. Decoding q fully lets a test compare it with the text as typed.
    QStringList busquedasEnviadas() const {
        QStringList r;
        for (const PeticionRecibida& p : _falso.peticiones())
            if (p.ruta().endsWith("/search"))
                r << QUrlQuery(QString::fromUtf8(p.consulta())).queryItemValue("q", QUrl::FullyDecoded);
        return r;
    }
    // Sends key events for each character and adds to what the field holds, so "a" and then "b"
    // leaves "ab". Unlike setText(), typing also makes QLineEdit emit textEdited.
    static void escribir(PantallaBuscar* p, const QString& texto) {
        p->campo()->setFocus();
        QTest::keyClicks(p->campo(), texto);
    }
    // Waiting for the view alone is not enough: earlier results stay up while a new search runs,
    // so the right view could still hold old data. Returns false after 10 s.
    static bool esperarVista(PantallaBuscar* p, Vista v) {
        return QTest::qWaitFor([&] { return p->vista() == v && !p->cargando(); }, 10000);
    }

private slots:
    void initTestCase() {
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
        ui::Navegador::sinAnimaciones(true);
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        QVERIFY(_falso.escuchar());
        _falso.alRecibir([this](const PeticionRecibida& p) {
            return _respuesta ? _respuesta(p) : RespuestaPrueba::json(respuesta(3));
        });
    }

    void init() {
        _motor = std::make_unique<pruebas::MotorPrueba>();
        _paginas = std::make_unique<ui::FabricaPaginas>(ui::Contexto{.audio = _motor->h.get()});
        Preferencias::i().reiniciar();
        pruebas::esperar(Preferencias::i().cargar());
        // explorarConYSinPortada loads the feed into this singleton; without the reset, a later
        // test would not start from the fixed categories alone.
        Portada::i().reiniciar();
        // The answer set by errorYReintento refers to a counter local to that test, so it must not
        // be called once a later test runs.
        _respuesta = {};
        usarFalso();
    }
    void cleanup() {
        _paginas.reset();
        _motor.reset();
    }

    void esperaTrasLaUltimaTecla() {
        pruebas::RelojManual reloj;
        Ventana v(contexto(), 1000);
        PantallaBuscar* p = v.pantalla;
        escribir(p, "a");
        // One character is below the minimum of two, so even 400 ms, longer than the delay, starts
        // nothing.
        reloj.avanzar(400);
        QCOMPARE(p->vista(), Vista::Explorar);
        QVERIFY(!p->filaFiltros()->isVisible());
        QVERIFY(busquedasEnviadas().isEmpty());

        escribir(p, "b");
        // Nothing is sent after 270 ms and the search has started after 290, so the delay ends
        // between the two.
        reloj.avanzar(270);
        QVERIFY(busquedasEnviadas().isEmpty());
        reloj.avanzar(20);
        QVERIFY(p->filaFiltros()->isVisible());
        QVERIFY(esperarVista(p, Vista::Resumen));
        QCOMPARE(busquedasEnviadas(), QStringList{"ab"});

        // Quick typing sends one request, for the whole text.
        _falso.limpiar();
        p->campo()->clear();
        escribir(p, "abc");
        // 100 ms is short of the delay, so "abc" is not sent; the 300 ms after "d" are enough, and
        // the one request carries "abcd".
        reloj.avanzar(100);
        escribir(p, "d");
        reloj.avanzar(300);
        QVERIFY(esperarVista(p, Vista::Resumen));
        QCOMPARE(busquedasEnviadas(), QStringList{"abcd"});
    }

    // KAITO replaces Kaito and moves to the front, since a repeat is recognised whatever its case.
    // The list holds ten: "nueva" pushes out b10 and keeps b1 to b9. The last row is one character
    // long after trimming, so it is not remembered.
    void recortaYRecuerda_data() {
        QTest::addColumn<QStringList>("antes");
        QTest::addColumn<QString>("escrito");
        QTest::addColumn<QStringList>("despues");
        QTest::newRow("spaces around") << QStringList{} << "  kaito  " << QStringList{"kaito"};
        QTest::newRow("same but for case")
            << QStringList{"uno", "Kaito", "dos"} << "KAITO" << QStringList{"KAITO", "uno", "dos"};
        QStringList diez;
        for (int i = 1; i <= 10; ++i)
            diez << QStringLiteral("b%1").arg(i);
        QTest::newRow("the 11th") << diez << "nueva" << (QStringList{"nueva"} + diez.mid(0, 9));
        QTest::newRow("too short") << QStringList{"uno"} << " a " << QStringList{"uno"};
    }
    void recortaYRecuerda() {
        QFETCH(QStringList, antes);
        QFETCH(QString, escrito);
        QFETCH(QStringList, despues);
        // Each recorded search goes to the front, so recording from last to first leaves the store
        // in the order of antes.
        for (auto it = antes.crbegin(); it != antes.crend(); ++it)
            Preferencias::i().recordarBusqueda(*it);
        Ventana v(contexto(), 1000);
        PantallaBuscar* p = v.pantalla;
        escribir(p, escrito);
        QTest::keyClick(p->campo(), Qt::Key_Return);
        QCOMPARE(p->consulta(), escrito.trimmed());
        QCOMPARE(Preferencias::i().busquedas(), despues);
        QCOMPARE(p->recientes(), despues);
        // The short row starts no search, so there is no results view to wait for.
        if (escrito.trimmed().size() >= 2) {
            QVERIFY(esperarVista(p, Vista::Resumen));
            QCOMPARE(busquedasEnviadas(), QStringList{escrito.trimmed()});
        }
    }

    void unaRespuestaTardiaNoCuenta() {
        // The overview's answer comes after the songs' one and is dropped.
        _respuesta = [](const PeticionRecibida& r) {
            // The overview request is the one without a type. It gets 2 songs and 4 playlists
            // after 800 ms, while the songs filter gets 9 songs and no playlists at once, so the
            // counts checked at the end tell which answer is on the page.
            const bool todo = !r.consulta().contains("type=");
            RespuestaPrueba a = RespuestaPrueba::json(respuesta(todo ? 2 : 9, todo ? 4 : 0));
            a.retrasoMs = todo ? 800 : 0;
            return a;
        };
        Ventana v(contexto(), 1000);
        PantallaBuscar* p = v.pantalla;
        p->campo()->setText("kaito");
        p->_alEnviar();
        QVERIFY(p->cargando());
        // Gives the overview request time to leave before the filter changes, so an older answer
        // really is on its way.
        QTest::qWait(100);
        p->_cambiarTipo("songs");
        QVERIFY(esperarVista(p, Vista::Canciones));
        QTest::qWait(1200);  // the overview's answer has arrived by now
        QCOMPARE(p->tipo(), QString("songs"));
        QCOMPARE(p->vista(), Vista::Canciones);
        QCOMPARE(p->resultados()->songs.size(), 9);
        QVERIFY(p->resultados()->playlists.isEmpty());
        QVERIFY(!p->cargando());
        QCOMPARE(p->opacidadCuerpo(), 1.0);
    }

    void unaRespuestaRapidaNoDejaAtenuado() {
        // The answer comes before the dimming has moved at all.
        pruebas::RelojManual reloj;
        Ventana v(contexto(), 1000);
        PantallaBuscar* p = v.pantalla;
        p->_usar("kaito");
        QVERIFY(p->cargando());
        // This wait runs in real time while the manual clock stands still, so the search ends
        // before the dimming has begun. Moving the clock afterwards must not dim the finished
        // page.
        QVERIFY(QTest::qWaitFor([&] { return !p->cargando(); }, 10000));
        reloj.avanzar(300);
        QCOMPARE(p->opacidadCuerpo(), 1.0);
        // While a later search runs the results stay, dimmed.
        _respuesta = [](const PeticionRecibida&) {
            RespuestaPrueba a = RespuestaPrueba::json(respuesta(3));
            a.retrasoMs = 1500;
            return a;
        };
        // The answer is held for 1500 ms of real time, but the manual 300 ms pass at once, so the
        // dimming reaches 0.6 with the search still under way.
        p->_usar("kaitos");
        reloj.avanzar(300);
        QCOMPARE(p->opacidadCuerpo(), 0.6);
        QCOMPARE(p->vista(), Vista::Resumen);
    }

    // The overview lists five songs at most and offers the button only when there are more: 7
    // songs give 5 rows and the button, 5 songs give 5 rows without it.
    void resumenDeCanciones_data() {
        QTest::addColumn<int>("canciones");
        QTest::addColumn<int>("filas");
        QTest::addColumn<bool>("verTodas");
        QTest::newRow("7 songs") << 7 << 5 << true;
        QTest::newRow("5 songs") << 5 << 5 << false;
        QTest::newRow("1 song") << 1 << 1 << false;
    }
    void resumenDeCanciones() {
        QFETCH(int, canciones);
        QFETCH(int, filas);
        QFETCH(bool, verTodas);
        _respuesta = [canciones](const PeticionRecibida&) {
            return RespuestaPrueba::json(respuesta(canciones, 2, 4));
        };
        Ventana v(contexto(), 1400);
        PantallaBuscar* p = v.pantalla;
        p->_usar("kaito");
        QVERIFY(esperarVista(p, Vista::Resumen));
        auto* lista = p->contenido()->findChild<ui::ListaCanciones*>();
        QVERIFY(lista);
        QCOMPARE(lista->modelo()->rowCount(), filas);
        QPushButton* boton = nullptr;
        for (auto* b : p->contenido()->findChildren<QPushButton*>())
            if (b->text() == "Ver todas las canciones") boton = b;
        QCOMPARE(boton != nullptr, verTodas);
        QVERIFY(p->contenido()->findChild<ui::buscar::MejorResultado*>());
        // Three user rows at most; a name is shown as typed.
        const auto usuarios = p->contenido()->findChildren<ui::buscar::FilaUsuario*>();
        QCOMPARE(usuarios.size(), 3);
        QCOMPARE(usuarios.first()->perfil().displayName, QString("<b>U</b>"));
        if (boton) {
            capturar(&v.raiz, "buscar-resumen-1400");
            boton->click();
            QCOMPARE(p->tipo(), QString("songs"));
            QVERIFY(p->filtro("songs")->elegido());
            QVERIFY(esperarVista(p, Vista::Canciones));
        }
    }

    void tocarReproduceYRecuerda() {
        _respuesta = [](const PeticionRecibida&) { return RespuestaPrueba::json(respuesta(7)); };
        Ventana v(contexto(), 1000);
        PantallaBuscar* p = v.pantalla;
        p->_usar("canción");
        QVERIFY(esperarVista(p, Vista::Resumen));
        // Searching through _usar does not remember the text; it enters the store when a song is
        // played from the results.
        QVERIFY(Preferencias::i().busquedas().isEmpty());
        auto* lista = p->contenido()->findChild<ui::ListaCanciones*>();
        lista->tocar(2);
        QTRY_COMPARE(_motor->h->indice().valor(), 2);
        QCOMPARE(_motor->h->cola().valor()->size(), 7);  // all results, not only the 5 rows
        QCOMPARE(_motor->h->origen().valor(), QString("Búsqueda «canción»"));
        QCOMPARE(Preferencias::i().busquedas(), QStringList{"canción"});
    }

    void errorYReintento() {
        // Each request tests the counter and then lowers it: the first sees 1 and gets the 503,
        // the retry sees 0 and gets songs.
        int fallos = 1;
        _respuesta = [&fallos](const PeticionRecibida&) {
            if (fallos-- > 0)
                return RespuestaPrueba::json({{"ok", false}, {"error", "Búsqueda en mantenimiento."}}, 503);
            return RespuestaPrueba::json(respuesta(3));
        };
        Ventana v(contexto(), 1000);
        PantallaBuscar* p = v.pantalla;
        p->_usar("kaito");
        QVERIFY(esperarVista(p, Vista::Error));
        // In the error view contenido() is the retry widget itself, not a container around it, and
        // its text is the "error" field of the answer.
        auto* error = qobject_cast<ui::ErrorReintentar*>(p->contenido());
        QVERIFY(error);
        QCOMPARE(error->texto(), QString("Búsqueda en mantenimiento."));
        error->boton()->click();
        QVERIFY(esperarVista(p, Vista::Resumen));
    }

    void sinNadaQueCoincida() {
        // The answer is a success with empty lists, so the page has to reach Vacio and not Error.
        _respuesta = [](const PeticionRecibida&) { return RespuestaPrueba::json(respuesta(0)); };
        Ventana v(contexto(), 1000);
        v.pantalla->_usar("zzzz");
        QVERIFY(esperarVista(v.pantalla, Vista::Vacio));
        const auto textos = v.pantalla->contenido()->findChildren<QLabel*>();
        QVERIFY(std::any_of(textos.begin(), textos.end(), [](const QLabel* l) {
            return l->text() == "No hay nada que coincida con «zzzz».\nPrueba con otras palabras.";
        }));
    }

    // The rows agree with one column for each full 176 px, and at least two: 704 / 176 = 4, 700
    // falls just short and gives 3, 1400 gives 7, and 300 would give 1.
    void columnasDeLaRejilla_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        QTest::newRow("700") << 700 << 3;
        QTest::newRow("300") << 300 << 2;
        QTest::newRow("520") << 520 << 2;
        QTest::newRow("704") << 704 << 4;
        QTest::newRow("1400") << 1400 << 7;
    }
    void columnasDeLaRejilla() {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        ui::RejillaTarjetas r;
        for (int i = 0; i < 5; ++i) {
            Playlist pl;
            pl.id = i + 1;
            pl.title = QStringLiteral("Lista %1").arg(i);
            // The grid is given a function instead of a card, because the side is passed in as
            // lado when the card is made. pl is captured by value since it ends with each turn of
            // the loop.
            r.anadir([pl](int lado) { return ui::buscar::tarjetaPlaylist({}, pl, lado); });
        }
        r.resize(ancho, r.heightForWidth(ancho));
        r.show();
        QCOMPARE(r.columnas(), columnas);
        // Each card fits its cell and starts at its top.
        const double celda = double(ancho) / columnas;
        for (int i = 0; i < r.cuantas(); ++i) {
            const QRect g = r.tarjeta(i)->geometry();
            QVERIFY2(g.width() <= celda + 1, qPrintable(QString::number(g.width())));
            QVERIFY(g.height() <= celda / ui::RejillaTarjetas::kProporcion + 1);
            // Integer division gives the row: at 700 px with 3 columns, cards 0 to 2 are in row 0,
            // and 3 and 4 in row 1. The second row then starts one cell height down, 233.3 /
            // kProporcion, cut to whole pixels.
            QCOMPARE(g.top(), int((i / columnas) * (celda / ui::RejillaTarjetas::kProporcion)));
        }
    }

    void explorarConYSinPortada() {
        Preferencias::i().recordarBusqueda("kaito");
        _servicio.apuntarApi();
        {
            // The feed has not been loaded yet, so only the five fixed categories appear. The
            // block destroys this window before the feed arrives.
            Ventana v(contexto(), 1400);
            auto* rejilla = v.pantalla->contenido()->findChild<ui::buscar::RejillaCategorias*>();
            QVERIFY(rejilla);
            QStringList titulos;
            for (auto* t : rejilla->tiles())
                titulos << t->titulo();
            QCOMPARE(titulos, (QStringList{"Openings", "Endings", "Soundtracks", "Character Songs",
                                           "Special Themes"}));
            QCOMPARE(rejilla->columnas(), 7);
            QVERIFY(v.pantalla->contenido()->findChild<ui::buscar::ChipReciente*>());
        }
        // A feed that loads while the page is shown fills it.
        Ventana v(contexto(), 700);
        pruebas::esperar(Portada::i().cargar());
        QVERIFY(Portada::i().datos());
        // Looks for the grid anew at each try, since the page may replace it when the feed
        // arrives; the pointer used below is taken only after that.
        QTRY_VERIFY(v.pantalla->contenido()->findChild<ui::buscar::RejillaCategorias*>()->tiles().size() > 5);
        auto* rejilla = v.pantalla->contenido()->findChild<ui::buscar::RejillaCategorias*>();
        QCOMPARE(rejilla->tiles().size(), 5 + Portada::i().datos()->works.size());
        QCOMPARE(rejilla->columnas(), 3);
        QVERIFY(rejilla->tiles().at(5)->conImagen());
        capturar(&v.raiz, "buscar-explorar-700");
        v.raiz.resize(1400, 900);
        QTest::qWait(50);
        QCOMPARE(rejilla->columnas(), 7);
        capturar(&v.raiz, "buscar-explorar-1400");

        // "Borrar" empties them; a later showing reads the store again.
        QPushButton* borrar = nullptr;
        for (auto* b : v.pantalla->contenido()->findChildren<QPushButton*>())
            if (b->text() == "Borrar") borrar = b;
        QVERIFY(borrar);
        borrar->click();
        QVERIFY(Preferencias::i().busquedas().isEmpty());
        QVERIFY(!v.pantalla->contenido()->findChild<ui::buscar::ChipReciente*>());
        // Written straight to the store while the page is up; the page reads it when shown again,
        // hence the hide and show.
        Preferencias::i().recordarBusqueda("ending");
        v.pantalla->hide();
        v.pantalla->show();
        QCOMPARE(v.pantalla->recientes(), QStringList{"ending"});
        QVERIFY(v.pantalla->contenido()->findChild<ui::buscar::ChipReciente*>());

        // The banner opens the explorer in the tab.
        v.pantalla->contenido()->findChild<ui::buscar::BannerPlaylists*>()->alTocar();
        QTRY_VERIFY(qobject_cast<ui::PantallaExplorarPlaylists*>(v.tab->cima()));
    }

    void contraElServicio() {
        _servicio.apuntarApi();
        Ventana v(contexto(), 1400);
        PantallaBuscar* p = v.pantalla;
        escribir(p, "kaito");
        QTest::keyClick(p->campo(), Qt::Key_Return);
        QVERIFY(esperarVista(p, Vista::Resumen));
        const auto& r = *p->resultados();
        QVERIFY(!r.songs.isEmpty());
        // A plain "kaito" has to bring back a work spelled "Kaitō", despite the capital and the
        // long vowel mark.
        QVERIFY(std::any_of(r.songs.begin(), r.songs.end(),
                            [](const Song& s) { return s.work == "Kaitō Ringo to Kagami no Shiro"; }));
        // The dimming may still be fading when the results are in, and the capture should show
        // them at full opacity.
        QTRY_COMPARE(p->opacidadCuerpo(), 1.0);
        capturar(&v.raiz, "buscar-kaito-1400");
        v.raiz.resize(700, 900);
        QTest::qWait(50);
        QCOMPARE(p->vista(), Vista::Resumen);
        capturar(&v.raiz, "buscar-kaito-700");
        p->_cambiarTipo("artists");
        QVERIFY(esperarVista(p, Vista::Vacio));  // no artist is called so
        p->_cambiarTipo("albums");
        QVERIFY(esperarVista(p, Vista::Rejilla));
        QVERIFY(p->contenido()->findChild<ui::RejillaTarjetas*>()->cuantas() > 0);
        capturar(&v.raiz, "buscar-albumes-700");
        p->_cambiarTipo("songs");
        QVERIFY(esperarVista(p, Vista::Canciones));
        capturar(&v.raiz, "buscar-canciones-700");
        // Clearing the field leads back to Explorar and hides the filters, but the search
        // remembered by Return stays.
        p->_limpiarCampo();
        QCOMPARE(p->vista(), Vista::Explorar);
        QVERIFY(!p->filaFiltros()->isVisible());
        QCOMPARE(p->recientes(), QStringList{"kaito"});
    }

    void focoDesdeCualquierParte() {
        Ventana v(contexto(), 1000);
        // focoBuscador() is reached from outside the page, so building the page has to leave its
        // field registered there. The window is activated next because keyboard focus goes to a
        // widget in the active window.
        QVERIFY(ui::focoBuscador().campo() == v.pantalla->campo());
        v.raiz.activateWindow();
        QVERIFY(ui::focoBuscador().enfocar());
    }
};

QTEST_MAIN(TstBuscar)
#include "tst_buscar.moc"
