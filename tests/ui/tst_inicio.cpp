/*
 * Tests the home screen together with the helpers that choose its greeting, mixes, labels and
 * column counts. The feed travels from the API, served either by the started service or by a
 * scripted fake server, through the shared Portada object to the screen; what is played and
 * announced is read back from a test engine and a notice host. API, feed, preferences and registry
 * are shared by the whole process, so init() sets them up again before each case and leaves the
 * API on the service. Cases that script answers switch to the fake server afterwards, often once
 * the feed is already loaded.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "plataforma/almacen_seguro.h"
#include "plataforma/registro.h"
#include "portada.h"
#include "prefs.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "session.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/componentes_paginas.h"
#include "ui/fabrica_paginas.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/ajustes.h"
#include "ui/screens/catalogo.h"
#include "ui/screens/inicio.h"

using namespace lunavox;
using pruebas::PeticionRecibida;
using pruebas::RespuestaPrueba;

namespace {

// A window holding the screen, with the notice host the screen reports to.
struct Ventana {
    QWidget raiz;
    ui::AnfitrionAvisos* avisos;
    ui::PantallaInicio* pantalla;

    Ventana(ui::Contexto ctx, int ancho, int alto = 900) {
        auto* v = new QVBoxLayout(&raiz);
        v->setContentsMargins(0, 0, 0, 0);
        pantalla = new ui::PantallaInicio(ctx);
        v->addWidget(pantalla);
        avisos = new ui::AnfitrionAvisos(&raiz);
        raiz.resize(ancho, alto);
        raiz.show();
        // Runs the pending show, resize and layout events, so a case can read sizes and visibility
        // right after building the window.
        QCoreApplication::processEvents();
    }
    // An empty string stands for "no notice showing", which lets the data-driven cases expect
    // silence by comparing with "".
    QString aviso() const { return avisos->mostrando() ? avisos->texto() : QString(); }
    // The whole text must match. isVisibleTo() ignores labels that are hidden or sit in a hidden
    // parent, but still counts those merely scrolled out of view.
    bool tieneTexto(const QString& t) const {
        for (const QLabel* l : raiz.findChildren<QLabel*>())
            if (l->text() == t && l->isVisibleTo(&raiz)) return true;
        return false;
    }
};

// `total` is passed apart from the list because a page holds only part of the catalogue: 50 songs
// may come with a total of 120.
QJsonObject paginaJson(const QList<Song>& canciones, qint64 total) {
    QJsonArray a;
    for (const Song& s : canciones)
        a.append(s.toJson());
    return {{"ok", true}, {"songs", a}, {"total", total}};
}

QList<QString> titulos(const QList<ui::inicio::Mix>& mixes) {
    QList<QString> r;
    for (const auto& m : mixes)
        r.append(m.titulo);
    return r;
}

// Builds a feed with one section of three songs per name. Song ids run on from section to section
// (1 to 3, 4 to 6, 7 to 9), and a repeated name makes a second, separate section. Work i gets id
// 100 + i and a count of 10 + i, so a test can tell from a number which work it came from.
HomeData feed(const QStringList& secciones, int obras) {
    HomeData d;
    qint64 id = 1;
    for (const QString& s : secciones) {
        HomeSection h;
        h.id = s;
        h.title = s;
        h.songs = pruebas::cancionesPrueba(3, id);
        // The song id goes into the file name, so a cover found in a mix reveals which song
        // supplied it.
        for (Song& c : h.songs)
            c.cover = QStringLiteral("http://127.0.0.1:1/c%1.png").arg(c.id);
        id += 3;
        d.sections.append(h);
    }
    for (int i = 0; i < obras; ++i) {
        Work w;
        w.id = 100 + i;
        w.name = QStringLiteral("Obra %1").arg(i);
        w.songCount = 10 + i;
        d.works.append(w);
    }
    return d;
}

// Takes the place of the shuffle and leaves the order alone, which makes the covers a mix picks
// predictable.
void sinMezclar(QList<Song>&) {}

}  // namespace

class TstInicio : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    pruebas::ServidorPrueba _falso;
    std::function<RespuestaPrueba(const PeticionRecibida&)> _respuesta;
    std::unique_ptr<pruebas::MotorPrueba> _motor;
    // Observes the opener that the registry owns; init() points it at a new one for each case.
    pruebas::AbridorAnotador* _abridor = nullptr;

    // Passes on the raw pointer to the current engine, so it must be called after init() has
    // created it, and the context must not be used once cleanup() has run.
    ui::Contexto contexto(Session* sesion = nullptr) { return {.sesion = sesion, .audio = _motor->h.get()}; }

    // Also empties Portada, so the feed has to be loaded again after this call. usarFalso() does
    // not, and several cases rely on that to keep a loaded feed while the server changes.
    void usarServicio() {
        _servicio.apuntarApi();
        Portada::i().reiniciar();
    }
    // Drops the token so that requests to the fake server carry no earlier login, and clears the
    // recorded requests so that a case sees only its own.
    void usarFalso() {
        Api::i().ponerBase(_falso.origen() + "/api/v1");
        Api::i().token.reset();
        _falso.limpiar();
    }
    // Waits for the library as well as the login, because the quick tiles are counted from
    // `mias()` as soon as the window is built.
    void entrar(Session& sesion, const QString& usuario) {
        pruebas::esperar(sesion.login(usuario + "@demo.lunavox", pruebas::ServicioLunavox::kClaveDemo));
        pruebas::esperar(sesion.refrescarBiblioteca());
    }

private slots:
    void initTestCase() {
        ui::Navegador::sinAnimaciones(true);
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        QVERIFY(_falso.escuchar());
        _falso.alRecibir([this](const PeticionRecibida& p) {
            return _respuesta ? _respuesta(p) : RespuestaPrueba::json({{"ok", true}});
        });
    }

    void init() {
        _motor = std::make_unique<pruebas::MotorPrueba>();
        plataforma::Registro::i().registrar<plataforma::AlmacenSeguro>(
            std::make_unique<pruebas::LlaveroMemoria>());
        auto abridor = std::make_unique<pruebas::AbridorAnotador>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        _abridor = abridor.get();
        plataforma::Registro::i().registrar<plataforma::AbridorUrl>(std::move(abridor));
        // The load is awaited here so that a window built by the case starts from loaded
        // preferences.
        Preferencias::i().reiniciar();
        pruebas::esperar(Preferencias::i().cargar());
        Portada::i().reiniciar();
        _respuesta = {};
        usarServicio();
    }

    // Runs after the case function has returned, so the windows holding a pointer to the engine
    // are already destroyed.
    void cleanup() { _motor.reset(); }

    // The rows sit on both sides of each change: morning covers hours 6 to 13, afternoon 14 to 20,
    // and night wraps round midnight from 21 to 5. The helper receives only the hour, so 13:59
    // counts as 13.
    void saludo_data() {
        QTest::addColumn<QTime>("hora");
        QTest::addColumn<QString>("saludo");
        QTest::newRow("13:59") << QTime(13, 59) << "Buenos días";
        QTest::newRow("14:00") << QTime(14, 0) << "Buenas tardes";
        QTest::newRow("20:59") << QTime(20, 59) << "Buenas tardes";
        QTest::newRow("21:00") << QTime(21, 0) << "Buenas noches";
        QTest::newRow("05:59") << QTime(5, 59) << "Buenas noches";
        QTest::newRow("06:00") << QTime(6, 0) << "Buenos días";
        QTest::newRow("00:00") << QTime(0, 0) << "Buenas noches";
    }
    void saludo() {
        QFETCH(QTime, hora);
        QFETCH(QString, saludo);
        QCOMPARE(ui::inicio::saludo(hora.hour()), saludo);
        pruebas::esperar(Portada::i().cargar());
        Ventana v(contexto(), 1000);
        // The clock is replaced after the constructor has run, so the greeting must be refreshed
        // by hand to take the new hour.
        v.pantalla->reloj = [hora] { return hora; };
        v.pantalla->actualizarSaludo();
        QCOMPARE(v.pantalla->saludo(), saludo);
        QVERIFY(v.tieneTexto(saludo));  // signed out: the greeting alone
    }

    // Walks one window through its states: loading, error, content after a retry, and then a
    // failed refresh that must leave the content in place.
    void estados() {
        usarFalso();
        _respuesta = [](const PeticionRecibida&) {
            return RespuestaPrueba::json({{"ok", false}, {"error", "Servicio en obras"}}, 503);
        };
        Ventana v(contexto(), 1000);
        // Portada is still empty and nobody has asked it to load yet, so this is the state before
        // any answer.
        QCOMPARE(v.pantalla->estado(), ui::PantallaInicio::Estado::Cargando);
        pruebas::esperar(Portada::i().cargar());
        QTRY_COMPARE(v.pantalla->estado(), ui::PantallaInicio::Estado::Error);
        auto* error = v.raiz.findChild<ui::ErrorReintentar*>();
        QVERIFY(error && error->isVisibleTo(&v.raiz));
        QCOMPARE(error->texto(), QStringLiteral("Servicio en obras"));

        // The retry loads the feed; a later failure leaves it on screen.
        usarServicio();
        error->boton()->click();
        QTRY_COMPARE(v.pantalla->estado(), ui::PantallaInicio::Estado::Contenido);
        // The fake server still gives the 503 answer set at the top. Portada keeps its feed
        // through the switch, so this is a failure with content on screen, unlike the first one.
        usarFalso();
        pruebas::esperar(v.pantalla->refrescar());
        QVERIFY(Portada::i().error());
        QCoreApplication::processEvents();
        QCOMPARE(v.pantalla->estado(), ui::PantallaInicio::Estado::Contenido);
        QVERIFY(v.pantalla->area()->widget());
        // Either outcome is accepted: the error widget may be gone, or it may remain but be
        // hidden.
        QVERIFY(!v.raiz.findChild<ui::ErrorReintentar*>() ||
                !v.raiz.findChild<ui::ErrorReintentar*>()->isVisibleTo(&v.raiz));
    }

    void bloquesSinSesion_data() {
        QTest::addColumn<bool>("conHistorial");
        QTest::newRow("sin historial") << false;
        QTest::newRow("con historial") << true;
    }
    void bloquesSinSesion() {
        QFETCH(bool, conHistorial);
        if (conHistorial) Preferencias::i().apuntarEscucha(pruebas::cancionesPrueba(1, 5).first());
        pruebas::esperar(Portada::i().cargar());
        QVERIFY(Portada::i().datos());
        // The session exists but has never logged in, so the screen must look for a user in it and
        // not merely for a session pointer.
        Session sesion;
        Ventana v(contexto(&sesion), 1400);
        QCOMPARE(v.pantalla->estado(), ui::PantallaInicio::Estado::Contenido);
        QCOMPARE(v.pantalla->cuantosRapidos(), 0);
        QVERIFY(!v.raiz.findChild<QWidget*>("bannerResumen"));
        QCOMPARE(v.tieneTexto("Seguir escuchando"), conHistorial);
        QVERIFY(v.tieneTexto("Tus mixes"));
        QVERIFY(v.raiz.findChild<QWidget*>("podcastEnLaWeb"));

        const HomeData& datos = *Portada::i().datos();
        const auto mixes =
            titulos(ui::inicio::construirMixes(datos, false, ui::inicio::azarDelDia(1), sinMezclar));
        // One mix per work, at most four, followed by the three type mixes: a feed with six works
        // gives 4 + 3 = 7. Without a session nothing comes before the works.
        QCOMPARE(mixes.size(), std::min<qsizetype>(4, datos.works.size()) + 3);
        for (int i = 0; i < mixes.size(); ++i)
            QVERIFY2(mixes.at(i).startsWith("Mix "), qPrintable(mixes.at(i)));
        QVERIFY(!mixes.contains("Mix de tus favoritas"));
        QVERIFY(!mixes.contains("Descubrimiento"));
        QCOMPARE(mixes.mid(mixes.size() - 3),
                 (QList<QString>{"Mix de Openings", "Mix de Endings", "Mix de Bandas sonoras"}));
    }

    void bloquesConSesion() {
        Session sesion;
        entrar(sesion, "ana");
        pruebas::esperar(Portada::i().cargar());
        const HomeData& datos = *Portada::i().datos();
        Preferencias::i().apuntarEscucha(pruebas::cancionesPrueba(1, 5).first());
        Ventana v(contexto(&sesion), 1400);
        QVERIFY(v.raiz.findChild<QWidget*>("bannerResumen"));
        QVERIFY(!v.tieneTexto("Seguir escuchando"));  // the local history is for signed-out listeners
        qsizetype recientes = 0;
        for (const HomeSection& s : datos.sections)
            if (s.id == "recent") recientes += s.songs.size();
        // Guards the count below, which would not cover the recent songs at all if the feed
        // brought none.
        QVERIFY(recientes > 0);
        // One fixed tile, up to three from `mias()` and up to four recent songs, so never more
        // than 8. With two entries in `mias()` and ten recent songs it would be 1 + 2 + 4 = 7.
        QCOMPARE(v.pantalla->cuantosRapidos(),
                 1 + std::min<qsizetype>(3, sesion.mias().size()) + std::min<qsizetype>(4, recientes));
        QVERIFY(
            v.tieneTexto(QStringLiteral("%1, %2").arg(v.pantalla->saludo(), sesion.usuario()->displayName)));
        const auto mixes =
            titulos(ui::inicio::construirMixes(datos, true, ui::inicio::azarDelDia(1), sinMezclar));
        QCOMPARE(mixes.at(0), QStringLiteral("Descubrimiento"));
        QCOMPARE(mixes.at(1), QStringLiteral("Mix de tus favoritas"));
    }

    // "Descubrimiento" needs both a session and a "forYou" section, while the favourites mix needs
    // only the session. The third row has the section but no session, so both disappear. Works
    // follow in feed order and the three types close the list, even when the feed has no section
    // for them.
    void mixes_data() {
        QTest::addColumn<QStringList>("secciones");
        QTest::addColumn<bool>("conSesion");
        QTest::addColumn<QStringList>("esperados");
        const QStringList tipos{"Mix de Openings", "Mix de Endings", "Mix de Bandas sonoras"};
        QTest::newRow("sin forYou, con sesión")
            << QStringList{"recent", "opening"} << true
            << (QStringList{"Mix de tus favoritas", "Mix Obra 0", "Mix Obra 1"} + tipos);
        QTest::newRow("con forYou, con sesión")
            << QStringList{"forYou"} << true
            << (QStringList{"Descubrimiento", "Mix de tus favoritas", "Mix Obra 0", "Mix Obra 1"} + tipos);
        QTest::newRow("con forYou, sin sesión")
            << QStringList{"forYou"} << false << (QStringList{"Mix Obra 0", "Mix Obra 1"} + tipos);
    }
    void mixes() {
        QFETCH(QStringList, secciones);
        QFETCH(bool, conSesion);
        QFETCH(QStringList, esperados);
        const auto m =
            ui::inicio::construirMixes(feed(secciones, 2), conSesion, ui::inicio::azarDelDia(1), sinMezclar);
        QCOMPARE(titulos(m), esperados);
        for (const auto& mix : m)
            QVERIFY(mix.portadas.size() <= 3 && mix.colores.size() >= 2);
    }

    void mixCoversYObras() {
        // The first "recent" section holds songs 1 to 3, "opening" 4 to 6 and the second "recent"
        // 7 to 9. With the cover of song 1 removed, the favourites mix takes the covers of 2, 3
        // and 7, so it must read on into the second section to fill its three places.
        HomeData d = feed({"recent", "opening", "recent"}, 6);
        d.sections[0].songs[0].cover.reset();  // an absent cover is skipped
        const auto m = ui::inicio::construirMixes(d, true, ui::inicio::azarDelDia(1), sinMezclar);
        QCOMPARE(m.at(0).titulo, QStringLiteral("Mix de tus favoritas"));
        QCOMPARE(m.at(0).portadas.size(), 3);
        QCOMPARE(*m.at(0).portadas.at(0), QStringLiteral("http://127.0.0.1:1/c2.png"));
        QCOMPARE(*m.at(0).portadas.at(2),
                 QStringLiteral("http://127.0.0.1:1/c7.png"));  // from the second "recent"
        // Four works at most, each with its count.
        QCOMPARE(m.at(4).titulo, QStringLiteral("Mix Obra 3"));
        // Index 0 is the favourites mix, so works 0 to 3 fill indexes 1 to 4 and works 4 and 5 are
        // left out. feed() gives work 3 a count of 10 + 3 = 13.
        QCOMPARE(m.at(4).subtitulo, QStringLiteral("13 canciones para elegir"));
        QCOMPARE(m.at(5).titulo, QStringLiteral("Mix de Openings"));
        QCOMPARE(m.at(5).portadas.size(), 3);
        QCOMPARE(m.at(6).portadas.size(), 0);  // no ending section
    }

    void mixDeObraPide() {
        usarFalso();
        _respuesta = [](const PeticionRecibida&) { return RespuestaPrueba::json(paginaJson({}, 0)); };
        int tirada = 1;
        // Captures `tirada` by reference, so changing it after the mixes are built affects the
        // next load. The order is therefore drawn on each cargar() and not once at construction: 1
        // asks for "recent", 0 for "plays".
        ui::inicio::Azar azar = [&tirada](int, int) { return tirada; };
        const auto m = ui::inicio::construirMixes(feed({}, 1), false, azar, sinMezclar);
        pruebas::esperar(m.at(0).cargar());
        QUrlQuery q(QString::fromLatin1(_falso.ultima().consulta()));
        QCOMPARE(q.queryItemValue("work"), QStringLiteral("100"));
        QCOMPARE(q.queryItemValue("limit"), QStringLiteral("80"));
        QCOMPARE(q.queryItemValue("order"), QStringLiteral("recent"));
        tirada = 0;
        pruebas::esperar(m.at(0).cargar());
        QCOMPARE(QUrlQuery(QString::fromLatin1(_falso.ultima().consulta())).queryItemValue("order"),
                 QStringLiteral("plays"));
        // The feed has a single work and there is no session, so index 1 is already the openings
        // mix, which filters by type instead of by work.
        pruebas::esperar(m.at(1).cargar());
        q = QUrlQuery(QString::fromLatin1(_falso.ultima().consulta()));
        QCOMPARE(q.queryItemValue("type"), QStringLiteral("opening"));
        QCOMPARE(q.queryItemValue("limit"), QStringLiteral("80"));
    }

    // Two generators with the same argument must give the same sequence; comparing 20 draws over a
    // wide range makes agreement by chance practically impossible.
    void azarDelDia() {
        auto a = ui::inicio::azarDelDia(17), b = ui::inicio::azarDelDia(17);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(a(0, 1000), b(0, 1000));
    }

    // A mix plays at most 60 songs: 100 are cut to 60, and 12 stay 12. An empty mix and a failed
    // load both leave the queue empty but differ in the notice, which for a failure is the error's
    // own text.
    void sonar_data() {
        QTest::addColumn<int>("canciones");
        QTest::addColumn<bool>("falla");
        QTest::addColumn<int>("suenan");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("100 canciones") << 100 << false << 60 << "";
        QTest::newRow("12 canciones") << 12 << false << 12 << "";
        QTest::newRow("vacío") << 0 << false << 0 << "Este mix está vacío por ahora";
        QTest::newRow("error") << 0 << true << 0 << "Sin conexión";
    }
    void sonar() {
        QFETCH(int, canciones);
        QFETCH(bool, falla);
        QFETCH(int, suenan);
        QFETCH(QString, aviso);
        pruebas::esperar(Portada::i().cargar());
        Ventana v(contexto(), 1000);
        ui::inicio::Mix mix;
        mix.titulo = QStringLiteral("Mix de Openings");
        // The co_return makes this lambda a coroutine, so the ApiError is kept in the task and
        // thrown again where it is awaited. The captures live in the closure inside `mix`, which
        // must outlast the load; it does, because esperar() blocks until playback has been set up.
        mix.cargar = [canciones, falla]() -> QCoro::Task<QList<Song>> {
            if (falla) throw ApiError(QStringLiteral("Sin conexión"), 0, true);
            co_return pruebas::cancionesPrueba(canciones);
        };
        pruebas::esperar(ui::inicio::sonar(v.pantalla, mix, _motor->h.get()));
        QCOMPARE(int(_motor->h->canciones().size()), suenan);
        if (suenan) {
            QCOMPARE(_motor->h->origen().valor(), mix.titulo);
            QCOMPARE(_motor->h->canciones().first().id, 1);
        }
        QCOMPARE(v.aviso(), aviso);
    }

    // Pages hold 50 songs and the count rounds up: 120 gives 3, and 100 gives exactly 2. An empty
    // catalogue still counts as one page, so the range handed to the random pick is never empty.
    void sorprender_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("paginas");
        QTest::newRow("120 canciones") << 120 << 3;
        QTest::newRow("100 canciones") << 100 << 2;
        QTest::newRow("1 canción") << 1 << 1;
        QTest::newRow("ninguna") << 0 << 1;
    }
    void sorprender() {
        QFETCH(int, total);
        QFETCH(int, paginas);
        pruebas::esperar(Portada::i().cargar());
        Ventana v(contexto(), 1000);
        // Switching only after the feed is loaded and the window built means that the requests
        // recorded below come from sorprender() itself.
        usarFalso();
        const QList<Song> catalogo = pruebas::cancionesPrueba(total);
        _respuesta = [catalogo, total](const PeticionRecibida& p) {
            const QUrlQuery q(QString::fromLatin1(p.consulta()));
            if (p.ruta().endsWith("/related")) {
                // The chosen song comes back among the related ones and must not repeat.
                return RespuestaPrueba::json(paginaJson(pruebas::cancionesPrueba(3, 1), 3));
            }
            const int limite = q.queryItemValue("limit").toInt();
            const int pagina = q.queryItemValue("page").toInt();
            return RespuestaPrueba::json(paginaJson(catalogo.mid((pagina - 1) * limite, limite), total));
        };
        QList<QPair<int, int>> pedidos;
        v.pantalla->azar = [&pedidos](int desde, int hasta) {
            pedidos.append({desde, hasta});
            // Always taking the upper bound picks the last page and then its last song, so the
            // chosen id equals `total`. With 120 songs, page 3 holds 101 to 120 and song 120 is
            // picked.
            return hasta;
        };
        pruebas::esperar(v.pantalla->sorprender());
        QVERIFY(!v.pantalla->sorprendiendo());
        QVERIFY(!pedidos.isEmpty());
        QCOMPARE(pedidos.first(), qMakePair(1, paginas));
        QUrlQuery segunda;
        int vistas = 0;
        // The first request to this route finds out the total and the second fetches the drawn
        // page. Requests for related songs use another route and are skipped, so they can't shift
        // the count.
        for (const PeticionRecibida& p : _falso.peticiones()) {
            if (p.ruta() != "/api/v1/songs") continue;
            if (++vistas == 2) segunda = QUrlQuery(QString::fromLatin1(p.consulta()));
        }
        QCOMPARE(segunda.queryItemValue("page"), QString::number(paginas));
        QCOMPARE(segunda.queryItemValue("limit"), QStringLiteral("50"));
        if (total == 0) {
            QCOMPARE(v.aviso(), QStringLiteral("No se encontró ninguna canción."));
            QCOMPARE(_motor->h->canciones().size(), 0);
            return;
        }
        // The last song of the last page, then the related ones without it.
        const qint64 elegida = total;
        QCOMPARE(_motor->h->canciones().first().id, elegida);
        QCOMPARE(_motor->h->origen().valor(), QStringLiteral("Sorpréndeme"));
        // The related songs are 1 to 3, so the row with a single song is the one where the chosen
        // song really comes back and has to be dropped.
        for (qsizetype i = 1; i < _motor->h->canciones().size(); ++i)
            QVERIFY(_motor->h->canciones().at(i).id != elegida);
        QCOMPARE(v.aviso(), QStringLiteral("Suena «Canción %1»").arg(elegida));
    }

    // The 150 ms delay keeps the first run waiting for its answer while the second one is started.
    void sorpresaUnaALaVez() {
        pruebas::esperar(Portada::i().cargar());
        Ventana v(contexto(), 1000);
        usarFalso();
        _respuesta = [](const PeticionRecibida& p) {
            RespuestaPrueba r = RespuestaPrueba::json(paginaJson(pruebas::cancionesPrueba(2), 2));
            if (p.ruta() == "/api/v1/songs") r.retrasoMs = 150;
            return r;
        };
        v.pantalla->azar = [](int desde, int) { return desde; };
        // Kept without waiting: the coroutine runs up to its first suspension, so the busy flag is
        // already set when the call returns.
        auto primera = v.pantalla->sorprender();
        QVERIFY(v.pantalla->sorprendiendo());
        pruebas::esperar(v.pantalla->sorprender());  // a second tap while it runs does nothing
        pruebas::esperar(std::move(primera));
        QVERIFY(!v.pantalla->sorprendiendo());
        int muestras = 0;
        for (const PeticionRecibida& p : _falso.peticiones())
            muestras += p.ruta() == "/api/v1/songs" &&
                        QUrlQuery(QString::fromLatin1(p.consulta())).queryItemValue("limit") == "1";
        // Each run begins with a request of limit 1 to learn the total, so a single one proves
        // that the second call stopped before asking for anything.
        QCOMPARE(muestras, 1);
    }

    // Failing to get the related songs must not spoil the surprise: the chosen song plays alone,
    // and the notice names it instead of reporting the error.
    void sorpresaSinRelacionadas() {
        pruebas::esperar(Portada::i().cargar());
        Ventana v(contexto(), 1000);
        usarFalso();
        _respuesta = [](const PeticionRecibida& p) {
            if (p.ruta().endsWith("/related"))
                return RespuestaPrueba::json({{"ok", false}, {"error", "No"}}, 500);
            return RespuestaPrueba::json(paginaJson(pruebas::cancionesPrueba(2), 2));
        };
        v.pantalla->azar = [](int desde, int) { return desde; };
        pruebas::esperar(v.pantalla->sorprender());
        QCOMPARE(_motor->h->canciones().size(), 1);
        QCOMPARE(v.aviso(), QStringLiteral("Suena «Canción 1»"));
    }

    // A label is the mix title without its prefix and with a capital first letter, so "Mix de tus
    // favoritas" becomes "Tus favoritas". A title without the prefix stays as it is, and one that
    // is empty or nothing but the prefix gives an empty label.
    void etiqueta_data() {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("openings") << "Mix de Openings"
                                  << "Openings";
        QTest::newRow("favoritas") << "Mix de tus favoritas"
                                   << "Tus favoritas";
        QTest::newRow("descubrimiento") << "Descubrimiento"
                                        << "Descubrimiento";
        QTest::newRow("obra") << "Mix Kimi no Uta"
                              << "Kimi no Uta";
        QTest::newRow("«de» dentro del nombre") << "Mix Cuentos de hadas"
                                                << "Cuentos hadas";
        QTest::newRow("vacía") << ""
                               << "";
        QTest::newRow("solo el prefijo") << "Mix de "
                                         << "";
    }
    void etiqueta() {
        QFETCH(QString, titulo);
        QFETCH(QString, etiqueta);
        QCOMPARE(ui::inicio::etiqueta(titulo), etiqueta);
    }

    // The greeting splits into a small line and a large name only when someone is signed in and
    // the window is narrower than 600. Signed out there is no name to enlarge, so one line is used
    // even at 599.
    void cabecera_data() {
        QTest::addColumn<bool>("conSesion");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("unaLinea");
        QTest::newRow("con sesión, 599") << true << 599 << false;
        QTest::newRow("con sesión, 600") << true << 600 << true;
        QTest::newRow("con sesión, 650") << true << 650 << true;
        QTest::newRow("sin sesión, 599") << false << 599 << true;
    }
    void cabecera() {
        QFETCH(bool, conSesion);
        QFETCH(int, ancho);
        QFETCH(bool, unaLinea);
        Session sesion;
        if (conSesion) entrar(sesion, "ana");
        pruebas::esperar(Portada::i().cargar());
        Ventana v(contexto(&sesion), ancho);
        v.pantalla->reloj = [] { return QTime(10, 0); };
        v.pantalla->actualizarSaludo();
        auto* una = v.raiz.findChild<QLabel*>("saludoUnaLinea");
        auto* nombre = v.raiz.findChild<QLabel*>("nombreGrande");
        QVERIFY(una && nombre);
        QCOMPARE(una->isVisibleTo(&v.raiz), unaLinea);
        QCOMPARE(nombre->isVisibleTo(&v.raiz), !unaLinea);
        const QString esperado = conSesion
                                     ? QStringLiteral("Buenos días, %1").arg(sesion.usuario()->displayName)
                                     : QStringLiteral("Buenos días");
        if (unaLinea) QCOMPARE(una->text(), esperado);
        if (!unaLinea) {
            QCOMPARE(v.raiz.findChild<QLabel*>("saludoPequeno")->text(), QStringLiteral("Buenos días"));
            QCOMPARE(nombre->text(), sesion.usuario()->displayName);
        }
        // Crossing the line by resizing the window switches the layout without a rebuild.
        QWidget* pagina = v.pantalla->area()->widget();
        // Moves to the other side of the limit: rows that began with one line go to 599, the
        // others to 600. The signed-out row already has that width and must simply stay on one
        // line.
        v.raiz.resize(unaLinea ? 599 : 600, 900);
        QCoreApplication::processEvents();
        QCOMPARE(v.pantalla->area()->widget(), pagina);
        // The large name shows at the end only for signed-in rows that began on one line, because
        // those are the ones now at 599.
        QCOMPARE(nombre->isVisibleTo(&v.raiz), conSesion && unaLinea);
    }

    // Four columns above 1100, three above 700 and two from there down, with each limit tested on
    // both sides.
    void rapidos_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        QTest::newRow("1400") << 1400 << 4;
        QTest::newRow("1101") << 1101 << 4;
        QTest::newRow("1100") << 1100 << 3;
        QTest::newRow("701") << 701 << 3;
        QTest::newRow("700") << 700 << 2;
        QTest::newRow("500") << 500 << 2;
    }
    void rapidos() {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        QCOMPARE(ui::inicio::columnasRapidos(ancho), columnas);
        Session sesion;
        entrar(sesion, "ana");
        pruebas::esperar(Portada::i().cargar());
        Ventana v(contexto(&sesion), ancho);
        QCOMPARE(v.pantalla->columnasRapidos(), columnas);
        // Width over height is (window width / columns) / 62.
        auto* grid = v.raiz.findChild<QWidget*>("rapidosInicio");
        QVERIFY(grid);
        // Eight pixels separate the columns, so four columns lose 24. In a 1400-pixel window the
        // ratio is (1400 / 4) / 62, about 5.65; a grid 1352 wide would give tiles of 332 and a
        // height near 58.8. The check below allows one pixel for rounding to whole pixels.
        const double anchoTile = (grid->width() - 8.0 * (columnas - 1)) / columnas;
        // Never below the 56-pixel picture.
        const double esperado = std::max(56.0, anchoTile / ((ancho / double(columnas)) / 62.0));
        QVERIFY2(std::abs(v.pantalla->altoRapido() - esperado) <= 1.0,
                 qPrintable(QStringLiteral("%1 vs %2").arg(v.pantalla->altoRapido()).arg(esperado)));
        // Rounds up so that a part-filled row counts: 8 tiles in 3 columns give (8 + 2) / 3 = 3
        // rows, and the grid is then three tiles high plus two gaps of 8.
        const int filas = (v.pantalla->cuantosRapidos() + columnas - 1) / columnas;
        QCOMPARE(grid->height(), filas * v.pantalla->altoRapido() + (filas - 1) * 8);
    }

    void reconstruyeSinPerderPosicion() {
        pruebas::esperar(Portada::i().cargar());
        Ventana v(contexto(), 1000, 500);
        QScrollBar* barra = v.pantalla->area()->verticalScrollBar();
        // Without this much room the bar would clamp the 300 set next, and the position check
        // after the rebuild would prove nothing. The low window of 500 helps to make the page long
        // enough.
        QVERIFY(barra->maximum() > 300);
        barra->setValue(300);
        QWidget* pagina = v.pantalla->area()->widget();

        // A setting the page does not show: nothing is rebuilt.
        Preferencias::i().cambiarTiempoRestante(!Preferencias::i().tiempoRestante());
        // Events are processed before the check so that a rebuild queued for later would also be
        // noticed.
        QCoreApplication::processEvents();
        QCOMPARE(v.pantalla->area()->widget(), pagina);

        // A followed artist: the page is rebuilt where it was.
        QPointer<QWidget> vieja(pagina);
        // Changes something the page does show, so a new page widget must replace the old one.
        // `vieja` turns null when the old page is deleted, which may happen later in the event
        // loop, hence the wait at the end.
        Preferencias::i().alternarArtista(QStringLiteral("Aoi Hoshino"));
        QCoreApplication::processEvents();
        QVERIFY(v.pantalla->area()->widget() != pagina);
        QVERIFY(v.tieneTexto("Tus artistas"));
        QCOMPARE(barra->value(), 300);
        auto* atajos = v.raiz.findChild<QWidget*>("atajosInicio");
        QVERIFY(atajos && atajos->isVisibleTo(&v.raiz));
        // The shortcuts must hang from the new page; left under the old one, they would be deleted
        // along with it.
        QCOMPARE(atajos->parentWidget(), v.pantalla->area()->widget());
        QTRY_VERIFY(!vieja);
    }

    void verTodoYPodcast() {
        pruebas::esperar(Portada::i().cargar());
        const HomeData& datos = *Portada::i().datos();
        QVERIFY(!datos.sections.isEmpty());
        Ventana v(contexto(), 1000);
        int verTodo = 0;
        // Headings without the button return null and are not counted, so the total must equal the
        // number of feed sections.
        for (auto* t : v.raiz.findChildren<ui::Titular*>())
            verTodo += t->verTodo() != nullptr;
        QCOMPARE(verTodo, datos.sections.size());
        auto* podcast = v.raiz.findChild<QWidget*>("podcastEnLaWeb");
        // The click goes through the opener registered in init(), which records the address, so
        // the test can read it without starting a browser.
        QTest::mouseClick(podcast, Qt::LeftButton);
        QCOMPARE(_abridor->abiertas.size(), 1);
        QVERIFY(_abridor->abiertas.first().toString().endsWith("/podcast"));
    }

    void abrePaginas() {
        Session sesion;
        entrar(sesion, "ana");
        pruebas::esperar(Portada::i().cargar());
        const HomeData& datos = *Portada::i().datos();
        // The selected tab has to be the one whose key the navigator below is given; otherwise
        // pages could be opened somewhere other than `nav`.
        AppNav::pestana().poner(0);
        ui::Navegador nav(&AppNav::claves()[0]);
        ui::FabricaPaginas paginas(contexto(&sesion));
        auto* p = new ui::PantallaInicio(paginas.contexto());
        // Takes the context from the page factory, since the plain contexto() fills in only the
        // session and the audio engine.
        nav.poner(p);
        nav.resize(1400, 900);
        nav.show();
        QCoreApplication::processEvents();
        // Returns to the home screen between checks and waits until it is the only page, so that
        // each search starts without the page opened before.
        auto volver = [&nav] {
            nav.sacar();
            QTRY_COMPARE(nav.cuantas(), 1);
        };

        p->findChild<QToolButton*>("botonAjustes")->click();
        QTRY_COMPARE(nav.cuantas(), 2);
        QVERIFY(nav.findChild<ui::PantallaAjustes*>());
        volver();

        // "Ver todo" of the first feed section: the list page with its songs.
        ui::Titular* primera = nullptr;
        for (auto* t : p->findChildren<ui::Titular*>())
            if (t->verTodo() && !primera) primera = t;
        QVERIFY(primera);
        primera->verTodo()->click();
        QTRY_VERIFY(nav.findChild<ui::PantallaLista*>());
        volver();

        // An album card opens its page.
        const Album& album = datos.albums.first();
        const QString nombre = album.title;
        ui::Tarjeta* tarjeta = nullptr;
        // Matching the title together with ", " keeps out a card whose title merely begins with
        // the same words.
        for (auto* t : p->findChildren<ui::Tarjeta*>())
            if (t->accessibleName().startsWith(nombre + ", ")) tarjeta = t;
        QVERIFY(tarjeta);
        QTest::mouseClick(tarjeta, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(nav.findChild<ui::PantallaAlbum*>());
    }

    void reproducirPlaylist() {
        pruebas::esperar(Portada::i().cargar());
        const HomeData& datos = *Portada::i().datos();
        QVERIFY(!datos.playlists.isEmpty());
        const Playlist& p = datos.playlists.first();
        Ventana v(contexto(), 1000);
        // Called directly with the widget, the playlist id and the engine, so no card has to be
        // found and clicked. The origin recorded in the engine must name the playlist by its
        // title.
        pruebas::esperar(ui::PantallaInicio::_reproducirPlaylist(v.pantalla, p.id, _motor->h.get()));
        QCOMPARE(_motor->h->origen().valor(), QStringLiteral("Playlist «%1»").arg(p.title));
        QVERIFY(!_motor->h->canciones().isEmpty());
        // An unknown playlist reports the service's message.
        pruebas::esperar(ui::PantallaInicio::_reproducirPlaylist(v.pantalla, 999999, _motor->h.get()));
        QVERIFY(!v.aviso().isEmpty());
    }

    // The initial is put in upper case with its accent kept: "éter" gives "É" and not "E".
    void portadaArtistaInicial() {
        ui::inicio::PortadaArtista p("éter");
        QCOMPARE(p.inicial(), QStringLiteral("É"));
    }

    void abanicoDeMix() {
        // Cover i: 26·i − 8 from the right, 14·i − 6 from the bottom, turned 0.22 − 0.14·i.
        const QSizeF lado(150, 150);
        // The covers are 78 pixels square. Cover 0 has offsets of -8 and -6, so it sticks out past
        // the corner and starts at (80, 78). Cover 2 has 26 * 2 - 8 = 44 and 14 * 2 - 6 = 22, so
        // it starts at (28, 50).
        QCOMPARE(ui::inicio::PortadaMix::rectPortada(0, lado), QRectF(150 + 8 - 78, 150 + 6 - 78, 78, 78));
        QCOMPARE(ui::inicio::PortadaMix::rectPortada(2, lado), QRectF(150 - 44 - 78, 150 - 22 - 78, 78, 78));
        QCOMPARE(ui::inicio::PortadaMix::giroPortada(1), 0.22 - 0.14);
    }
};

QTEST_MAIN(TstInicio)
#include "tst_inicio.moc"
