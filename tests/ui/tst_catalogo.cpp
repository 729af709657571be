/*
 * Checks the song collection pages (album, artist, category, work, fixed list and playlist) and
 * what each viewer may do with a playlist. Most tests open a page with abrir, which waits for its
 * Coleccion, and then read the parameters that page handed to it; a few call the static parametros
 * functions with no page at all. The service is started once for the run, while init points the
 * API at it and mounts a window for each test. Playlist tests also sign in and write to the
 * service, so they take starting values from it where these matter.
 */
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "almacen_memoria.h"
#include "api.h"
#include "capturas.h"
#include "downloads.h"
#include "esperar.h"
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
#include "ui/fabrica_paginas.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/catalogo.h"

using namespace lunavox;
using ui::Coleccion;

namespace {

QList<Song> canciones(int n) {
    return pruebas::cancionesPrueba(n);
}

}  // namespace

class TstCatalogo : public QObject, pruebas::PruebaPantallas {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;

    // Opens `pagina` in the tab and waits until its collection is built.
    template <class P>
    P* abrir(P* pagina) {
        // Works for page classes that offer coleccion(), which stays null until the data has
        // arrived. A failed load never builds one, so it ends as nullptr after 15 seconds; tests
        // about failures open the page themselves.
        AppNav::abrir(pagina);
        if (!QTest::qWaitFor([&] { return pagina->coleccion() != nullptr; }, 15000)) return nullptr;
        return pagina;
    }

    void entrar(const QString& usuario) {
        pruebas::esperar(_sesion->login(usuario + "@demo.lunavox", pruebas::ServicioLunavox::kClaveDemo));
        QVERIFY(_sesion->conectado());
    }

    QStringList opciones(Coleccion* c) { return c->opcionesMas(); }

private slots:
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
        ui::Navegador::sinAnimaciones(true);
    }

    void init() {
        // Set again before each test, which also undoes the other base address that albumIlegible
        // leaves behind if it stops halfway.
        _servicio.apuntarApi();
        montar(QSize(1200, 800));
    }

    void cleanup() { desmontar(); }

    // An album answer without its album is no page: the failure page with a
    // retry, which loads it again.
    void albumIlegible() {
        pruebas::ServidorPrueba falso;
        QVERIFY(falso.escuchar());
        // The answer says ok but has no album, so there is no service message to show and the page
        // falls back to its general text. The base is changed before the page is built, so its
        // first request already goes to this server.
        falso.responder(pruebas::RespuestaPrueba::json(QJsonObject{{"ok", true}, {"songs", QJsonArray{}}}));
        Api::i().ponerBase(falso.origen() + "/api/v1");
        auto* p = new ui::PantallaAlbum(ctx(), 84);
        AppNav::abrir(p);
        QTRY_COMPARE(p->cargando()->estado(), ui::CargandoBase::Estado::Error);
        auto* error = p->findChild<ui::ErrorReintentar*>();
        QVERIFY(error);
        QCOMPARE(error->texto(), QStringLiteral("Algo ha fallado."));
        // Pointing back at the real service before the click lets the same page load album 84,
        // proving that the retry sends a new request and does not reuse the bad answer.
        _servicio.apuntarApi();
        error->boton()->click();
        QTRY_VERIFY(p->coleccion());
        QCOMPARE(p->cargando()->estado(), ui::CargandoBase::Estado::Listo);
    }

    void album() {
        auto* p = abrir(new ui::PantallaAlbum(ctx(), 84));
        QVERIFY(p);
        Coleccion* c = p->coleccion();
        const auto& par = c->parametros();
        QCOMPARE(par.etiqueta, std::optional<QString>("ÁLBUM"));
        QCOMPARE(par.titulo, QStringLiteral("Hiyori Kōbō Theme Song Collection"));
        QCOMPARE(par.subtitulo, std::optional<QString>("Hiyori Kōbō · 2019"));
        // The meta line is the subtitle followed by the song count and the total length. The
        // length is left out of the comparison.
        QVERIFY(c->etiquetaMeta()->text().startsWith("Hiyori Kōbō · 2019 · 4 canciones · "));
        QCOMPARE(par.origen, QStringLiteral("Álbum «Hiyori Kōbō Theme Song Collection»"));
        QCOMPARE(par.rutaWeb, std::optional<QString>("/album/84"));
        QVERIFY(c->lista()->modelo()->numerada());
        QVERIFY(!c->lista()->delegado()->conPortada());
        QVERIFY(par.color.has_value());
        QCOMPARE(opciones(c), QStringList{"Compartir"});
        pruebas::capturar(_ventana, "album-ancha");
        _ventana->resize(600, 800);
        QTest::qWait(50);
        QVERIFY(!c->ancha());
        pruebas::capturar(_ventana, "album-estrecha");
    }

    void albumSinObraNiAnio() {
        AlbumConCanciones a;
        a.album.id = 9;
        a.album.title = QStringLiteral("Suelto");
        a.album.color = QStringLiteral("rojo");  // not a colour: none
        a.songs = canciones(2);
        // Called without a page or a window. A missing artist, work and year give no subtitle
        // rather than an empty one, so the meta line starts at the count with no leading
        // separator.
        const auto p = ui::PantallaAlbum::parametros(a, {});
        QVERIFY(!p.subtitulo);
        QVERIFY(!p.color);
        QCOMPARE(Coleccion::lineaMeta(p.subtitulo, p.canciones), QStringLiteral("2 canciones · 6 min"));
    }

    void subtitulosDeLasMasEscuchadas_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("artista");
        QTest::addColumn<QString>("obra");
        // The subtitle appears when the list is shorter than the total: 100 of 250 is announced,
        // while 100 of 100 and 8 of 8 are complete and need no notice. Artists get "Sus", works
        // and categories "Las".
        QTest::newRow("100 de 100") << 100 << 100 << ""
                                    << "";
        QTest::newRow("8 de 8") << 8 << 8 << ""
                                << "";
        QTest::newRow("100 de 250") << 100 << 250 << "Sus 100 más escuchadas de 250"
                                    << "Las 100 más escuchadas de 250";
    }
    void subtitulosDeLasMasEscuchadas() {
        QFETCH(int, n);
        QFETCH(int, total);
        QFETCH(QString, artista);
        QFETCH(QString, obra);
        PaginaCanciones r;
        r.songs = canciones(n);
        r.total = total;
        const auto a = ui::PantallaArtista::parametros("Pale Blue Atlas", r, {});
        // value_or turns a missing subtitle into an empty string, which lets the same comparison
        // serve the rows with and without one.
        QCOMPARE(a.subtitulo.value_or(QString()), artista);
        Work w;
        w.id = 3;
        w.name = "Obra";
        QCOMPARE(ui::PantallaObra::parametros(w, r, {}).subtitulo.value_or(QString()), obra);
        QCOMPARE(ui::PantallaTipo::parametros("ending", r, {}).subtitulo.value_or(QString()), obra);
        if (!artista.isEmpty())
            QVERIFY(Coleccion::lineaMeta(a.subtitulo, a.canciones)
                        .startsWith("Sus 100 más escuchadas de 250 · 100 canciones"));
    }

    void artistaYCategoria() {
        auto* a = abrir(new ui::PantallaArtista(ctx(), "Pale Blue Atlas"));
        QVERIFY(a);
        Coleccion* c = a->coleccion();
        QCOMPARE(c->parametros().etiqueta, std::optional<QString>("ARTISTA"));
        QVERIFY(!c->parametros().subtitulo);  // the service holds fewer than 100
        QCOMPARE(c->parametros().origen, QStringLiteral("Artista «Pale Blue Atlas»"));
        QVERIFY(!c->visibles().isEmpty());
        for (const Song& s : c->visibles())
            QCOMPARE(s.artist, QStringLiteral("Pale Blue Atlas"));
        QVERIFY(c->findChild<ui::_BotonSeguirArtista*>());
        QVERIFY(!c->botonMas()->isVisible());

        auto* t = abrir(new ui::PantallaTipo(ctx(), "opening"));
        QVERIFY(t);
        c = t->coleccion();
        QCOMPARE(c->parametros().titulo, QStringLiteral("Openings"));
        QCOMPARE(c->parametros().etiqueta, std::optional<QString>("CATEGORÍA"));
        // The category holds more songs than the page loads, so the list stops at 100 and the
        // subtitle has to say so.
        QCOMPARE(c->visibles().size(), 100);
        QVERIFY(c->parametros().subtitulo->startsWith("Las 100 más escuchadas de "));
        QVERIFY(c->findChild<ui::_PortadaTexto*>());
        pruebas::capturar(_ventana, "categoria");
        QVERIFY(!c->lista()->modelo()->numerada());
    }

    void obra() {
        Work w;
        w.id = 29;
        w.name = QStringLiteral("Hiyori Kōbō");
        w.color = QStringLiteral("#8b5cf6");
        auto* o = abrir(new ui::PantallaObra(ctx(), w));
        QVERIFY(o);
        Coleccion* c = o->coleccion();
        QCOMPARE(c->parametros().etiqueta, std::optional<QString>("OBRA"));
        QCOMPARE(c->parametros().origen, w.name);
        QCOMPARE(c->parametros().color, std::optional<QColor>(QColor("#8b5cf6")));
        for (const Song& s : c->visibles())
            QCOMPARE(s.workId, std::optional<qint64>(29));
    }

    void listaSinRecargaNiMenu() {
        auto* l = new ui::PantallaLista(ctx(), "Lo más nuevo", canciones(10), QColor("#22c55e"));
        // This page receives its songs in the constructor, so its collection can be read at once
        // without the waiting helper. With nothing to load there is no reload callback, but
        // filtering still works on the songs at hand.
        AppNav::abrir(l);
        Coleccion* c = l->coleccion();
        QVERIFY(!c->parametros().alRecargar);
        QVERIFY(!c->botonMas()->isVisible());
        QVERIFY(c->botonFiltro()->isVisible());
        QCOMPARE(c->parametros().origen, QStringLiteral("Lo más nuevo"));
        QCOMPARE(c->findChild<ui::_PortadaTexto*>()->texto(), QStringLiteral("Lo más nuevo"));
        QVERIFY(!c->parametros().etiqueta);
    }

    void playlistSegunQuienMira_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<bool>("seguir");
        QTest::addColumn<QStringList>("opciones");
        // The menu depends on ownership, visibility and session. A private playlist offers its
        // owner no sharing, a collaborative one does; a visitor may copy and follow when signed
        // in, and without a session keeps just sharing and the profile link.
        QTest::newRow("dueña, privada")
            << "ana" << 2 << "PLAYLIST PRIVADA" << false
            << QStringList{"Ordenar canciones", "Editar", "Duplicar", "Borrar playlist"};
        QTest::newRow("dueña, colaborativa")
            << "ana" << 3 << "PLAYLIST COLABORATIVA" << false
            << QStringList{"Ordenar canciones", "Compartir", "Editar", "Duplicar", "Borrar playlist"};
        QTest::newRow("visitante conectada")
            << "ana" << 36 << "PLAYLIST" << true
            << QStringList{"Compartir", "Guardar una copia en mi cuenta", "Ver perfil de Tania"};
        QTest::newRow("sin sesión") << "" << 36 << "PLAYLIST" << false
                                    << QStringList{"Compartir", "Ver perfil de Tania"};
    }
    void playlistSegunQuienMira() {
        QFETCH(QString, usuario);
        QFETCH(int, id);
        QFETCH(QString, etiqueta);
        QFETCH(bool, seguir);
        QFETCH(QStringList, opciones);
        if (!usuario.isEmpty()) entrar(usuario);
        auto* p = abrir(new ui::PantallaPlaylist(ctx(), id));
        QVERIFY(p);
        Coleccion* c = p->coleccion();
        QCOMPARE(c->parametros().etiqueta, std::optional<QString>(etiqueta));
        // Asks the collection directly because the fetched variable opciones hides the member
        // function of that name here.
        QCOMPARE(c->opcionesMas(), opciones);
        QCOMPARE(bool(c->findChild<ui::_BotonSeguir*>()), seguir);
        // Reordering belongs to the owner: in these rows ana owns 2 and 3 but not 36.
        QCOMPARE(bool(c->parametros().alOrdenar), usuario == "ana" && id != 36);
        QVERIFY(c->parametros().contexto.has_value());
        QCOMPARE(c->parametros().contexto->playlist.id, qint64(id));
        // The web path is optional, so it is compared where present.
        if (c->parametros().rutaWeb)
            QCOMPARE(*c->parametros().rutaWeb, QStringLiteral("/playlist/%1").arg(id));
        if (usuario == "ana" && id == 3) pruebas::capturar(_ventana, "playlist-duena-ancha");
    }

    void capturasPlaylistEstrecha() {
        entrar("ana");
        // Resized before opening, so the page is narrow from its first layout.
        _ventana->resize(600, 900);
        auto* p = abrir(new ui::PantallaPlaylist(ctx(), 1));
        QVERIFY(p);
        QTest::qWait(300);  // covers from loopback
        pruebas::capturar(_ventana, "playlist-duena-estrecha");
        QVERIFY(!p->coleccion()->ancha());
        Coleccion* c = p->coleccion();
        // The theme's style sheet must not put the headline font back.
        QCOMPARE(c->etiquetaTitulo()->font().pointSizeF(),
                 theme::fuente(theme::Estilo::TitularPequeno).pointSizeF());
        c->abrirFiltro(true);
        c->ponerFiltro("a");
        c->ponerOrden("titulo");
        pruebas::capturar(_ventana, "filtro-orden");
        // Scrolling far enough down switches the header to its compact bar. The filter must
        // therefore leave a list long enough to scroll.
        c->area()->verticalScrollBar()->setValue(400);
        QVERIFY(c->compacta());
        pruebas::capturar(_ventana, "barra-compacta");
        // The subtitle joins its parts with a middle dot; section 0 is the text before the first
        // one, the owner's name.
        QCOMPARE(p->coleccion()->parametros().subtitulo.value_or(QString()).section(" · ", 0, 0),
                 QStringLiteral("Ana Morales"));
    }

    void iniciarSesionReconstruye() {
        auto* p = abrir(new ui::PantallaPlaylist(ctx(), 36));
        QVERIFY(p);
        // Signing in replaces the collection and may delete the old one, so it is held by a
        // QPointer. If it is gone, data() gives null, and the check for a non-null collection
        // below keeps the comparison meaningful while the page has none.
        QPointer<Coleccion> antes = p->coleccion();
        QVERIFY(!antes->findChild<ui::_BotonSeguir*>());
        entrar("ana");
        QTRY_VERIFY(p->coleccion() && p->coleccion() != antes.data());
        QVERIFY(p->coleccion()->findChild<ui::_BotonSeguir*>());
    }

    void seguirPlaylist() {
        entrar("ana");
        auto* p = abrir(new ui::PantallaPlaylist(ctx(), 40));
        QVERIFY(p);
        auto* b = p->coleccion()->findChild<ui::_BotonSeguir*>();
        // Read and not assumed, since the account may already follow this playlist; the later
        // checks are relative to it.
        const bool antes = b->sigo();
        QCOMPARE(b->text(), antes ? QStringLiteral("Siguiendo") : QStringLiteral("Seguir"));
        // The task is kept so that the label can be checked before the request ends: the button
        // flips first and asks the service afterwards.
        auto tarea = b->pulsar();
        QCOMPARE(b->sigo(), !antes);  // at once
        pruebas::esperar(std::move(tarea));
        QCOMPARE(b->sigo(), !antes);
        QCOMPARE(b->text(), !antes ? QStringLiteral("Siguiendo") : QStringLiteral("Seguir"));
        // A failure puts the label back and says why.
        QVERIFY(
            _servicio.fallo("estado", "/api/v1/playlists/40/*", 1,
                            {{"estado", 500}, {"cuerpo", "{\"ok\":false,\"error\":\"Servicio caído\"}"}}));
        // The one-time fault hits this press, so the state stays at !antes. The next press goes
        // through and returns the service to where the test found it.
        pruebas::esperar(b->pulsar());
        QCOMPARE(b->sigo(), !antes);
        QCOMPARE(aviso(), QStringLiteral("Servicio caído"));
        pruebas::esperar(b->pulsar());
        QCOMPARE(b->sigo(), antes);
    }

    void seguirArtistaDosVeces() {
        ui::_BotonSeguirArtista b("Pale Blue Atlas", _tab->cima());
        QCOMPARE(b.text(), QStringLiteral("Seguir"));
        b.click();
        QCOMPARE(b.text(), QStringLiteral("Siguiendo"));
        QCOMPARE(aviso(), QStringLiteral("Pale Blue Atlas está ahora en tu biblioteca"));
        // Artist names are matched without regard to case, and no session is needed because the
        // follow is kept in the preferences.
        QVERIFY(Preferencias::i().sigueA("pale blue atlas"));
        b.click();
        QCOMPARE(b.text(), QStringLiteral("Seguir"));
        QCOMPARE(aviso(), QStringLiteral("Has dejado de seguir a Pale Blue Atlas"));
        // Another button for the same artist follows the setting.
        ui::_BotonSeguirArtista otro("PALE BLUE ATLAS");
        b.click();
        QCOMPARE(otro.text(), QStringLiteral("Siguiendo"));
    }

    void duplicarYBorrar() {
        entrar("ana");
        auto* p = abrir(new ui::PantallaPlaylist(ctx(), 5));
        QVERIFY(p);
        const int antes = _tab->cuantas();
        pruebas::esperar(p->duplicar());
        QVERIFY(aviso().startsWith("Copia creada: «"));
        QCOMPARE(_tab->cuantas(), antes + 1);
        auto* copia = qobject_cast<ui::PantallaPlaylist*>(_tab->cima());
        QVERIFY(copia);
        QTRY_VERIFY(copia->coleccion());
        QVERIFY(copia->id() != 5);
        // Saved now because the page is destroyed by the deletion, while its id is still needed to
        // search the library.
        const qint64 idCopia = copia->id();
        bool enBiblioteca = false;
        for (const Playlist& pl : _sesion->mias())
            enBiblioteca |= pl.id == idCopia;
        QVERIFY(enBiblioteca);

        // "Cancelar" leaves everything; "Borrar" deletes and closes the page.
        QPointer<ui::PantallaPlaylist> vigilada(copia);
        // Replaces the dialog with a ready answer, so borrar runs to its end without clicks.
        // Neither lambda captures anything, so the coroutine does not depend on a closure that may
        // be gone.
        copia->confirmarBorrado = [](QWidget*, QString) -> QCoro::Task<bool> { co_return false; };
        pruebas::esperar(copia->borrar());
        QVERIFY(vigilada);
        copia->confirmarBorrado = [](QWidget*, QString) -> QCoro::Task<bool> { co_return true; };
        pruebas::esperar(copia->borrar());
        QTRY_VERIFY(!vigilada);
        QCOMPARE(_tab->cuantas(), antes);
        for (const Playlist& pl : _sesion->mias())
            QVERIFY(pl.id != idCopia);
    }

    void dialogoDeBorrar() {
        QWidget* contexto = _tab->cima();
        std::optional<bool> r;
        // The coroutine captures by reference and stays suspended while the dialog is open, so the
        // lambda needs a name that keeps it alive until the answer. It is started without waiting,
        // because waiting here would block before the test could press the button.
        auto tarea = [&]() -> QCoro::Task<> { r = co_await ui::confirmarBorrarPlaylist(contexto, "Mía"); };
        tarea();
        QTRY_COMPARE(_raiz->cuantas(), 2);
        QWidget* d = _raiz->cima();
        QStringList textos;
        for (auto* l : d->findChildren<QLabel*>())
            textos << l->text();
        QCOMPARE(textos, (QStringList{"¿Borrar la playlist?", "«Mía» se borrará para siempre."}));
        QPushButton* borrar = nullptr;
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == "Borrar") borrar = b;
        QVERIFY(borrar);
        borrar->click();
        QTRY_VERIFY(r.has_value());
        QVERIFY(*r);
    }

    void ordenarComoDuena() {
        entrar("ana");
        auto* p = abrir(new ui::PantallaPlaylist(ctx(), 4));
        QVERIFY(p);
        Coleccion* c = p->coleccion();
        // A copy, because the collection and its parameters are replaced once the order is saved.
        const QList<Song> antes = c->parametros().canciones;
        QVERIFY(antes.size() > 2);
        c->entrarOrdenar();
        // The target is a gap between rows, counted before the move, so the size of the list means
        // after the last one: with A, B, C, moving 0 to 3 gives B, C, A.
        c->moverOrden(0, antes.size());
        pruebas::capturar(_ventana, "ordenar");
        pruebas::esperar(c->_guardarOrden());
        // Saving makes the page build a new collection, so from here on c serves for comparing
        // addresses and must not be used.
        QTRY_VERIFY(p->coleccion() && p->coleccion() != c);
        QCOMPARE(p->coleccion()->parametros().canciones.last().id, antes.first().id);
        QCOMPARE(aviso(), QStringLiteral("Orden guardado"));
    }
};

QTEST_MAIN(TstCatalogo)
#include "tst_catalogo.moc"
