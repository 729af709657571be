/*
 * Runs the profile page in a mounted test window and checks what it shows and where its controls
 * lead. Tests of the page's content hand a PerfilCompleto built in memory straight to the page
 * widget, so no request is needed for the profile itself. Tests of loading open the full profile
 * screen against a demo service that is started once and shared by the whole run; one playlist
 * test answers from a local fake server instead. The window is mounted before a test and taken
 * down after it, and the API is pointed at the demo service again each time, so tests can run in
 * any order.
 */
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "audio/handler.h"
#include "capturas.h"
#include "downloads.h"
#include "esperar.h"
#include "imagen_prueba.h"
#include "motor_prueba.h"
#include "pestana_prueba.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/componentes_lista.h"
#include "ui/componentes_paginas.h"
#include "ui/enlaces.h"
#include "ui/fabrica_paginas.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/buscar_piezas.h"
#include "ui/screens/catalogo.h"
#include "ui/screens/perfil.h"

using namespace lunavox;
using ui::_Perfil;

namespace {

// Ana as the service knows her: a display name that is not her user name.
PerfilCompleto perfilAna(bool propio) {
    PerfilCompleto p;
    p.user.id = 1;
    p.user.username = QStringLiteral("ana");
    p.user.displayName = QStringLiteral("Ana Morales");
    // Whether the page counts as the viewer's own is carried by this flag alone, not by comparing
    // ids with the session, so a test needs no sign-in to show an own profile.
    p.isMe = propio;
    return p;
}

// The titles come in the order of the object tree, not sorted by position. Tests that compare the
// whole list therefore also check the order in which the sections were added.
QStringList titulares(QWidget* w) {
    QStringList t;
    for (auto* x : w->findChildren<ui::Titular*>())
        t << x->titulo();
    return t;
}

// Where `w` sits in the page's column.
int alturaEn(QWidget* w, QWidget* pagina) {
    // `pagina` has to be an ancestor of `w`, as mapTo requires. Mapping the corner makes widgets
    // nested at different depths comparable; scrolling moves them alike, so compare two results
    // rather than rely on one.
    return w->mapTo(pagina, QPoint(0, 0)).y();
}

}  // namespace

// QObject must stay first in the base list, because moc requires it. The service is a member so
// that it outlives every test of the run, while the window is rebuilt for each one.
class TstPerfil : public QObject, pruebas::PruebaPantallas {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;

    void entrar(const QString& usuario) {
        pruebas::esperar(_sesion->login(usuario + "@demo.lunavox", pruebas::ServicioLunavox::kClaveDemo));
        QVERIFY(_sesion->conectado());
    }

    // A profile page for `p`, shown in the tab as the factory would.
    _Perfil* mostrar(const PerfilCompleto& p) {
        // The page gets its data at construction and skips the loading step of PantallaPerfil.
        // Opening is launched without waiting for it to finish; the 20 ms afterwards run the event
        // loop so that pending events are handled before the caller inspects widgets.
        auto* pagina = new _Perfil(ctx(), p, {});
        lanzar("Prueba", AppNav::abrir(pagina));
        QTest::qWait(20);
        return pagina;
    }

    // Waits for the profile page on top of the tab to load.
    ui::PantallaPerfil* perfilArriba() {
        ui::PantallaPerfil* p = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    // The cast is repeated on each poll, since another page may still be on top at
                    // first, and perfil() stays null until the data has arrived. On a timeout `p`
                    // may point at a screen that never loaded, which is why null is returned
                    // explicitly; callers must check for it.
                    p = qobject_cast<ui::PantallaPerfil*>(_tab->cima());
                    return p && p->perfil();
                },
                15000))
            return nullptr;
        return p;
    }

private slots:
    // Qt Test runs this once before the tests, and a failure here keeps the tests from running, so
    // a service that does not start is reported once with its own error text.
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
        ui::Navegador::sinAnimaciones(true);
    }

    // Runs before every test and every data row. Pointing the API back is needed because
    // playlistSinNombreDeUsuario moves its base to a fake server that is gone when that test ends.
    void init() {
        _servicio.apuntarApi();
        montar(QSize(1200, 800));
    }

    // Qt Test calls this after a failed test too, so a check that returns early still leaves no
    // window behind for the next one.
    void cleanup() { desmontar(); }

    // Every way to a profile names the user by user name: Ana shows herself
    // as "Ana Morales", and only "ana" finds her.
    void abiertoPorNombreDeUsuario_data() {
        QTest::addColumn<QString>("via");
        QTest::newRow("enlace del sitio") << "enlace";
        QTest::newRow("dueña de una playlist") << "playlist";
        QTest::newRow("resultado de búsqueda") << "busqueda";
    }
    void abiertoPorNombreDeUsuario() {
        QFETCH(QString, via);
        if (via == "enlace") {
            ui::abrirEnlace(ctx(), "/pages/user.php?u=ana");
        } else if (via == "playlist") {
            // The viewer is bruno, not the owner, and the list must have loaded before its menu
            // can be read. The menu entry carries the display name, yet following it has to end at
            // the user name "ana", as the shared checks below confirm.
            entrar("bruno");
            auto* p = new ui::PantallaPlaylist(ctx(), 1);
            AppNav::abrir(p);
            QTRY_VERIFY_WITH_TIMEOUT(p->coleccion(), 15000);
            QVERIFY(p->coleccion()->opcionesMas().contains("Ver perfil de Ana Morales"));
            pruebas::esperar(p->verPerfil());
        } else {
            Perfil ana;
            ana.id = 1;
            ana.username = "ana";
            ana.displayName = "Ana Morales";
            // The row has no parent, so it is deleted by hand. That happens right after the tap,
            // so the navigation it starts must not depend on the row still being alive.
            auto* fila = new ui::buscar::FilaUsuario(ctx(), ana);
            fila->alTocar();
            delete fila;
        }
        ui::PantallaPerfil* p = perfilArriba();
        QVERIFY(p);
        QCOMPARE(p->usuario(), QStringLiteral("ana"));
        QCOMPARE(p->perfil()->datos().user.displayName, QStringLiteral("Ana Morales"));
        // The label can shorten what it paints, so the full text is compared instead of the
        // visible one.
        QCOMPARE(p->findChild<ui::EtiquetaElidida*>("usuarioPerfil")->textoCompleto(),
                 QStringLiteral("@ana"));
    }

    // The owner's display name alone leads nowhere: no entry to their profile.
    void playlistSinNombreDeUsuario() {
        PlaylistConCanciones datos;
        datos.playlist.id = 5;
        datos.playlist.owner = "Ana Morales";
        datos.playlist.ownerId = 1;
        pruebas::ServidorPrueba falso;
        QVERIFY(falso.escuchar());
        // The reply gives the owner's display name and id but no user name. The id 1 is not enough
        // for a profile entry, because profiles are opened by user name.
        QJsonObject pl{{"id", 5}, {"title", "Suelta"}, {"owner", "Ana Morales"}, {"ownerId", 1}};
        falso.responder(
            pruebas::RespuestaPrueba::json({{"ok", true}, {"playlist", pl}, {"songs", QJsonArray{}}}));
        // The base has to change before the screen is created, or its request could go to the demo
        // service, which knows nothing of this reply.
        Api::i().ponerBase(falso.origen() + "/api/v1");
        auto* p = new ui::PantallaPlaylist(ctx(), 5);
        AppNav::abrir(p);
        QTRY_VERIFY(p->coleccion());
        for (const QString& o : p->coleccion()->opcionesMas())
            QVERIFY2(!o.startsWith("Ver perfil"), qPrintable(o));
    }

    void usuarioDesconocido() {
        auto* p = new ui::PantallaPerfil(ctx(), "nadie_de_nadie");
        AppNav::abrir(p);
        // The name is asked of the demo service, so this covers the whole way from its answer to
        // the message. The error widget is looked up only once the state is Error, since it is not
        // expected before that.
        QTRY_COMPARE_WITH_TIMEOUT(p->cargando()->estado(), ui::CargandoBase::Estado::Error, 15000);
        auto* error = p->findChild<ui::ErrorReintentar*>();
        QVERIFY(error);
        QCOMPARE(error->texto(), QStringLiteral("No encontramos a ese usuario."));
    }

    // The sections follow what the profile shares; someone else's profile
    // that shares none of its music says so, above its recent listening.
    void secciones_data() {
        QTest::addColumn<bool>("propio");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("favoritas");
        QTest::addColumn<int>("playlists");
        QTest::addColumn<int>("recientes");
        QTest::addColumn<QStringList>("titulos");
        QTest::addColumn<bool>("vacio");
        QTest::addColumn<bool>("resumen");
        // This is the order on the page, which differs from the order of the columns: playlists
        // come before favourites. The titles are compared as an exact list, so a missing, extra or
        // misplaced section fails.
        const QStringList todos{"Lo que más escucha", "Playlists", "Sus favoritas", "Escuchado hace poco"};
        QTest::newRow("ajeno, todo") << false << 7 << 3 << 2 << 4 << todos << false << false;
        // Recent listening does not count as shared music: with 0 top songs, 0 favourites, 0
        // playlists and 3 recent songs the note still appears. One playlist or two favourites are
        // enough to remove it.
        QTest::newRow("ajeno, solo lo reciente")
            << false << 0 << 0 << 0 << 3 << QStringList{"Escuchado hace poco"} << true << false;
        QTest::newRow("ajeno, nada") << false << 0 << 0 << 0 << 0 << QStringList{} << true << false;
        QTest::newRow("ajeno, solo favoritas")
            << false << 0 << 2 << 0 << 0 << QStringList{"Sus favoritas"} << false << false;
        QTest::newRow("ajeno, solo playlists")
            << false << 0 << 0 << 1 << 0 << QStringList{"Playlists"} << false << false;
        // An own profile never gets the note, even with nothing in it. The summary card depends on
        // ownership and not on content, so it is expected in both own rows and in none of the
        // others.
        QTest::newRow("propio sin canciones") << true << 0 << 0 << 0 << 0 << QStringList{} << false << true;
        QTest::newRow("propio, todo") << true << 7 << 3 << 2 << 4 << todos << false << true;
    }
    void secciones() {
        QFETCH(bool, propio);
        QFETCH(int, top);
        QFETCH(int, favoritas);
        QFETCH(int, playlists);
        QFETCH(int, recientes);
        QFETCH(QStringList, titulos);
        QFETCH(bool, vacio);
        QFETCH(bool, resumen);
        PerfilCompleto p = perfilAna(propio);
        p.top = pruebas::cancionesPrueba(top, 1);
        p.favorites = pruebas::cancionesPrueba(favoritas, 100);
        p.recent = pruebas::cancionesPrueba(recientes, 200);
        for (int i = 0; i < playlists; ++i) {
            Playlist pl;
            pl.id = i + 1;
            pl.title = QStringLiteral("Lista %1").arg(i);
            p.playlists << pl;
        }
        _Perfil* w = mostrar(p);
        QCOMPARE(titulares(w), titulos);
        QCOMPARE(bool(w->textoVacio()), vacio);
        QCOMPARE(bool(w->findChild<ui::_BotonResumen*>()), resumen);
        // Rows with no top songs have no such list and skip this. Otherwise the page shows at most
        // kCancionesTop rows, however many songs the profile carries, and numbers them.
        if (auto* lista = w->findChild<ui::ListaCanciones*>("topPerfil")) {
            QCOMPARE(lista->modelo()->rowCount(), std::min(top, ui::perfil::kCancionesTop));
            QVERIFY(lista->modelo()->numerada());
        }
        // The guard on `recientes` matters: without recent songs there is no recent section, and
        // findChild would give null to alturaEn. Smaller y means higher up, so the note must sit
        // above that section.
        if (vacio && recientes > 0) {
            QCOMPARE(w->textoVacio()->text(), QStringLiteral("Este perfil no enseña su música."));
            QVERIFY(alturaEn(w->textoVacio(), w) < alturaEn(w->findChild<QWidget*>("recientesPerfil"), w));
        }
    }

    void cabecera_data() {
        QTest::addColumn<QString>("bio");
        QTest::addColumn<QString>("banner");  // "", "roto" or "bueno"
        QTest::addColumn<bool>("conBio");
        QTest::addColumn<bool>("conBanner");
        QTest::newRow("sin banner") << "Openings a todo volumen."
                                    << "" << true << false;
        QTest::newRow("banner que no carga") << "Hola"
                                             << "roto" << true << false;
        QTest::newRow("banner") << "Hola"
                                << "bueno" << true << true;
        // Only blanks, so trimming leaves nothing and no label is made at all, rather than an
        // empty one taking up space.
        QTest::newRow("bio de blancos") << " \n\t  "
                                        << "" << false << false;
        QTest::newRow("bio con marcas") << "<b>negrita</b> & <img src=x>"
                                        << "" << true << false;
    }
    void cabecera() {
        QFETCH(QString, bio);
        QFETCH(QString, banner);
        QFETCH(bool, conBio);
        QFETCH(bool, conBanner);
        pruebas::ServidorPrueba imagenes;
        QVERIFY(imagenes.escuchar());
        // The path picks the answer: "roto.png" gets a 404 and any other path a valid PNG. The
        // failing banner thus goes through a real request like the good one.
        imagenes.alRecibir([](const pruebas::PeticionRecibida& r) {
            if (r.ruta().endsWith("/roto.png"))
                return pruebas::RespuestaPrueba::texto("no", 404, "text/plain");
            return pruebas::RespuestaPrueba::texto(pruebas::pngDe(Qt::darkCyan, 64), 200, "image/png");
        });
        PerfilCompleto p = perfilAna(false);
        p.bio = bio;
        if (!banner.isEmpty()) p.banner = imagenes.origen() + "/" + banner + ".png";
        // The spy must exist before the page is shown, or a quick download could finish unnoticed.
        // Waiting for the signal also gives the "roto" row its meaning: without it, a banner that
        // is merely still loading would look the same as one that failed.
        QSignalSpy hecha(&ui::Imagenes::i(), &ui::Imagenes::hecha);
        _Perfil* w = mostrar(p);
        if (!banner.isEmpty()) QTRY_VERIFY(!hecha.isEmpty());
        QCOMPARE(w->cabecera()->conBanner(), conBanner);
        auto* etiqueta = w->findChild<QLabel*>("bioPerfil");
        QCOMPARE(bool(etiqueta), conBio);
        if (etiqueta) {
            // What the listener reads is what they wrote, markup included.
            QTextDocument doc;
            // The label's text is read back as HTML. If "<b>negrita</b>" had been put in
            // unescaped, the tags would vanish here and the comparison with the trimmed bio would
            // fail.
            doc.setHtml(etiqueta->text());
            QCOMPARE(doc.toPlainText(), bio.trimmed());
        }
    }

    // Texts from the service too long for the window are cut by the layout:
    // the page never grows wider than the window.
    void textosLargos() {
        PerfilCompleto p = perfilAna(false);
        // 400 letters without a space offer word wrapping no place to break, so wrapping alone
        // cannot keep the page narrow. The same run is used in the name, the bio, the link's title
        // and its address.
        const QString largo(400, QLatin1Char('m'));
        p.user.displayName = largo;
        p.bio = largo + " " + largo;
        p.links = {{largo, "web", "https://www.example.org/" + largo}};
        p.stats = {{"plays", 999'999'999}};
        _ventana->resize(700, 800);
        _Perfil* w = mostrar(p);
        QTest::qWait(50);
        QVERIFY(w->area()->widget()->width() <= w->area()->viewport()->width());
        for (auto* chip : w->findChildren<ui::perfil::ChipEnlace*>())
            QVERIFY(chip->geometry().right() <= w->area()->viewport()->width());
        pruebas::capturar(_ventana, "perfil-textos-largos");
    }

    void avatarSegunLaVentana_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("lado");
        // The limit lies between 600 and 601 pixels of window width: 600 still gets the small
        // avatar of 92, and 601 already the large one of 120.
        QTest::newRow("1200") << 1200 << 120;
        QTest::newRow("601") << 601 << 120;
        QTest::newRow("600") << 600 << 92;
        QTest::newRow("420") << 420 << 92;
    }
    void avatarSegunLaVentana() {
        QFETCH(int, ancho);
        QFETCH(int, lado);
        _Perfil* w = mostrar(perfilAna(false));
        // The page is shown at the initial width of 1200 and resized afterwards, so the avatar has
        // to follow a live change. Both the header's figure and the real widget's width are
        // checked.
        _ventana->resize(ancho, 800);
        QTRY_COMPARE(w->cabecera()->ladoAvatar(), lado);
        QCOMPARE(w->findChild<ui::Avatar*>("avatarPerfil")->width(), lado);
    }

    // A discord chip shows the handle and does nothing; every other chip
    // shows the link's name and opens its address.
    void enlaces() {
        PerfilCompleto p = perfilAna(false);
        p.links = {{"Mi canal", "youtube", "https://www.example.org/@ana"},
                   {"ana#2041", "discord", "ana#2041"},
                   {"Mi web", "web", "https://www.example.org/ana"}};
        _Perfil* w = mostrar(p);
        const auto chips = w->findChildren<ui::perfil::ChipEnlace*>();
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips[0]->texto(), QStringLiteral("Mi canal"));
        QCOMPARE(ui::perfil::iconoEnlace(chips[0]->enlace().type), QStringLiteral("smart_display"));
        QCOMPARE(chips[1]->texto(), QStringLiteral("ana#2041"));
        // The discord link's address is a handle, "ana#2041", not a web address. Besides ignoring
        // clicks, the chip takes no focus, so the keyboard does not stop on it either.
        QVERIFY(!chips[1]->pulsable());
        QCOMPARE(chips[1]->focusPolicy(), Qt::NoFocus);
        QCOMPARE(ui::perfil::iconoEnlace("discord"), QStringLiteral("forum"));
        QCOMPARE(ui::perfil::iconoEnlace("web"), QStringLiteral("public"));
        // The discord chip is clicked first, while nothing has been opened yet, so the empty list
        // proves that this click did nothing.
        QTest::mouseClick(chips[1], Qt::LeftButton);
        QVERIFY(_abridor->abiertas.isEmpty());
        QTest::mouseClick(chips[0], Qt::LeftButton);
        QTest::mouseClick(chips[2], Qt::LeftButton);
        QCOMPARE(_abridor->abiertas,
                 (QList<QUrl>{QUrl("https://www.example.org/@ana"), QUrl("https://www.example.org/ana")}));
    }

    // Four counts in order; a count the service left out is 0.
    void datos() {
        PerfilCompleto p = perfilAna(false);
        // "playlists" is left out on purpose and must appear as 0 in its usual third place. 12345
        // is shortened to thousands with one decimal, "12.3K", while small numbers stay whole; the
        // label does not change for a count of 1.
        p.stats = {{"plays", 12345}, {"favorites", 7}, {"comments", 1}};
        _Perfil* w = mostrar(p);
        QStringList vistos;
        for (auto* d : w->findChildren<ui::_Dato*>())
            vistos << d->numero() + " " + d->etiqueta();
        QCOMPARE(vistos, (QStringList{"12.3K escuchas", "7 favoritas", "0 playlists", "1 comentarios"}));
    }

    void compartir() {
        _Perfil* w = mostrar(perfilAna(false));
        auto* boton = w->findChild<QToolButton*>("compartirPerfil");
        QVERIFY(boton);
        QCOMPARE(boton->toolTip(), QStringLiteral("Compartir perfil"));
        boton->click();
        QTRY_COMPARE(_hoja->compartidos.size(), 1);
        // The title uses the display name and the address the user name, since only the latter
        // leads to the profile.
        QCOMPARE(_hoja->compartidos[0].first, QStringLiteral("Ana Morales en Lunavox Music"));
        QCOMPARE(_hoja->compartidos[0].second, ui::direccionSitio("/u/ana"));
    }

    // Once the header has scrolled away the bar takes the page background
    // and the name, so its buttons never sit over the rows.
    void barraAlDesplazar() {
        PerfilCompleto p = perfilAna(false);
        p.top = pruebas::cancionesPrueba(7, 1);
        p.recent = pruebas::cancionesPrueba(8, 50);
        // A window 500 high with fifteen songs leaves plenty to scroll. The range is known only
        // after layout, hence the wait for it to pass 250; a smaller maximum would clamp the value
        // set below.
        _ventana->resize(1000, 500);
        _Perfil* w = mostrar(p);
        QScrollBar* barra = w->area()->verticalScrollBar();
        QTRY_VERIFY2(barra->maximum() > 250, qPrintable(QString::number(barra->maximum())));
        QCOMPARE(w->opacidadBarra(), 0.0);
        QCOMPARE(w->barra()->titulo(), QString());
        barra->setValue(250);
        QCOMPARE(w->opacidadBarra(), 1.0);
        QCOMPARE(w->barra()->titulo(), QStringLiteral("Ana Morales"));
        // Going back to the top must undo both changes, so the bar has to follow the scroll
        // position and not just switch once.
        barra->setValue(0);
        QCOMPARE(w->opacidadBarra(), 0.0);
        QCOMPARE(w->barra()->titulo(), QString());
    }

    // A top row plays the whole top list from it; "Ver todo" opens the
    // favourites as a list page.
    void reproducirYVerTodo() {
        PerfilCompleto p = perfilAna(false);
        p.top = pruebas::cancionesPrueba(7, 1);
        p.favorites = pruebas::cancionesPrueba(3, 100);
        _Perfil* w = mostrar(p);
        auto* lista = w->findChild<ui::ListaCanciones*>("topPerfil");
        // Rows count from 0, so this is the fourth song. The queue must hold all 7 songs with
        // index 3 current, not just the song that was tapped or those after it.
        lista->tocar(3);
        QTRY_VERIFY(_motor->h->cola().valor() && _motor->h->cola().valor()->size() == 7);
        QCOMPARE(_motor->h->indice().valor(), 3);
        QCOMPARE(_motor->h->origen().valor(), QStringLiteral("Lo que más escucha Ana Morales"));

        ui::Titular* favoritas = nullptr;
        for (auto* t : w->findChildren<ui::Titular*>())
            if (t->titulo() == "Sus favoritas") favoritas = t;
        QVERIFY(favoritas && favoritas->verTodo());
        favoritas->verTodo()->click();
        ui::PantallaLista* pagina = nullptr;
        // The assignment inside the condition is intended: the macro evaluates it repeatedly, and
        // `pagina` keeps the result of the check that succeeded.
        QTRY_VERIFY((pagina = qobject_cast<ui::PantallaLista*>(_tab->cima())));
        QCOMPARE(pagina->coleccion()->parametros().titulo, QStringLiteral("Favoritas de Ana Morales"));
        QCOMPARE(pagina->coleccion()->parametros().canciones, p.favorites);
        QCOMPARE(pagina->coleccion()->parametros().color, std::optional<QColor>(theme::kAcento));
    }

    // The summary card opens the summary over the whole window.
    void resumenDelPropio() {
        _Perfil* w = mostrar(perfilAna(true));
        auto* tarjeta = w->findChild<ui::_BotonResumen*>();
        QVERIFY(tarjeta);
        QCOMPARE(tarjeta->accessibleName(), QStringLiteral("Tu resumen"));
        QTest::mouseClick(tarjeta, Qt::LeftButton);
        // The count is taken on the root navigator, not the tab: the page already there plus the
        // summary make 2.
        QTRY_COMPARE(_raiz->cuantas(), 2);
    }

    // The demo's own profile and two others, as the program shows them.
    void capturas() {
        // Signing in as ana is what makes the service mark her profile as the viewer's own, which
        // the loop checks before capturing.
        entrar("ana");
        for (const auto& [ancho, nombre] : {std::pair{1400, "ancha"}, {700, "estrecha"}, {600, "600"}}) {
            _ventana->resize(ancho, 900);
            AppNav::abrir(_paginas->pagina({.tipo = ui::Destino::Tipo::Perfil, .clave = "ana"}));
            ui::PantallaPerfil* p = perfilArriba();
            QVERIFY(p);
            QVERIFY(p->perfil()->datos().isMe);
            // Waits until the banner is in place so that it appears in the picture; a profile
            // without one passes at once.
            QTRY_VERIFY(p->perfil()->cabecera()->conBanner() || !p->perfil()->datos().banner);
            pruebas::capturar(_ventana, QStringLiteral("perfil-propio-%1").arg(nombre));
            // The scroll bar clamps the value, so a page with less to scroll is captured at its
            // end.
            p->perfil()->area()->verticalScrollBar()->setValue(600);
            pruebas::capturar(_ventana, QStringLiteral("perfil-propio-%1-abajo").arg(nombre));
        }
        _ventana->resize(1400, 900);
        AppNav::abrir(_paginas->pagina({.tipo = ui::Destino::Tipo::Perfil, .clave = "oscar"}));
        ui::PantallaPerfil* oscar = perfilArriba();
        QVERIFY(oscar);
        // This profile is expected to share none of its music, so the note must be there before
        // the picture is taken.
        QVERIFY(oscar->perfil()->textoVacio());
        pruebas::capturar(_ventana, "perfil-reservado");
        AppNav::abrir(_paginas->pagina({.tipo = ui::Destino::Tipo::Perfil, .clave = "sofia_mod"}));
        QVERIFY(perfilArriba());
        pruebas::capturar(_ventana, "perfil-moderadora");
    }
};

// Builds the application object and runs the slots. The moc include after it is needed because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstPerfil)
#include "tst_perfil.moc"
