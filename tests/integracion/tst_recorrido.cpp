// A listener's walk through the real program: the start-up the host runs,
// over a real main window, against the stand-in service, with clicks and
// keys on the widgets themselves. The engine plays on the fake player so the
// walk needs no sound card; everything else is the program's own.
//
// With LUNAVOX_CAPTURAS=<folder> it runs on a private X display instead of
// offscreen and leaves pictures of the home screen and of a playlist page
// in that folder.

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "almacen_memoria.h"
#include "api.h"
#include "audio/handler.h"
#include "esperar.h"
#include "linux/registrar.h"
#include "linux/vista_app.h"
#include "main.h"
#include "plataforma/almacen_seguro.h"
#include "plataforma/registro.h"
#include "portada.h"
#include "prefs.h"
#include "recorrido.h"
#include "reproductor_falso.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "session.h"
#include "ui/aviso.h"
#include "ui/barra_lateral.h"
#include "ui/componentes_lista.h"
#include "ui/componentes_paginas.h"
#include "ui/intro.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/catalogo.h"
#include "ui/screens/coleccion.h"
#include "ui/screens/inicio.h"
#include "ui/shell.h"

using namespace lunavox;

namespace {

// The desktop keyring stands in memory: the walk signs in for real, but
// must not need a Secret Service.
QString gCapturas;

// A click in the middle of `w` (or at `p`), once the layouts have placed it.
void pulsar(QWidget* w, std::optional<QPoint> p = std::nullopt, Qt::MouseButton boton = Qt::LeftButton) {
    QVERIFY(w);
    QCoreApplication::processEvents();
    QTest::mouseClick(w, boton, {}, p.value_or(w->rect().center()));
}

template <class W = QWidget>
W* porNombreAccesible(QWidget* dentro, const QString& nombre) {
    for (W* w : dentro->findChildren<W*>())
        if (w->accessibleName() == nombre && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

class TstRecorrido : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    std::unique_ptr<QMainWindow> _ventana;
    pruebas::SesionMediosFalsa* _medios = nullptr;

    MusicHandler* audio() const { return dynamic_cast<MusicHandler*>(_medios->manejador.get()); }
    QList<Song> cola() const {
        const MusicHandler::Cola c = audio()->cola().valor();
        return c ? *c : QList<Song>();
    }
    Session* sesion() const { return qApp->findChild<Session*>(); }
    ui::Shell* shell() const { return _ventana->findChild<ui::Shell*>(); }
    ui::Navegador* raiz() const { return AppNav::raiz().navegador(); }
    // The page on top of the current tab.
    QWidget* cima() const { return AppNav::actual() ? AppNav::actual()->cima() : nullptr; }
    ui::BarraLateral* barra() const { return _ventana->findChild<ui::BarraLateral*>(); }

    QString aviso() const {
        auto* a = _ventana->findChild<ui::AnfitrionAvisos*>();
        return a && a->mostrando() ? a->texto() : QString();
    }
    void captura(const QString& nombre) {
        if (gCapturas.isEmpty()) return;
        QTest::qWait(600);  // pictures and fades settle
        _ventana->grab().save(gCapturas + u'/' + nombre + QStringLiteral(".png"));
    }

    ui::PantallaInicio* inicio() const { return _ventana->findChild<ui::PantallaInicio*>(); }
    QWidget* contenidoInicio() const {
        return inicio() ? inicio()->findChild<QWidget*>(QStringLiteral("contenidoInicio")) : nullptr;
    }
    // Scrolls the home page until `w` is in sight.
    void verEnInicio(QWidget* w) {
        auto* area = inicio()->findChild<QScrollArea*>(QStringLiteral("paginaInicio"));
        QVERIFY(area);
        area->ensureWidgetVisible(w, 0, 40);
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }
    ui::Titular* titular(const QString& titulo) const {
        for (auto* t : contenidoInicio()->findChildren<ui::Titular*>())
            for (auto* l : t->findChildren<QLabel*>())
                if (l->text() == titulo) return t;
        return nullptr;
    }
    // The card whose name starts with `comienzo` in the row under the heading `seccion`.
    ui::Tarjeta* tarjeta(const QString& seccion, const QString& comienzo) const {
        QWidget* t = titular(seccion);
        while (t && t->parentWidget() != contenidoInicio())
            t = t->parentWidget();
        if (!t || !contenidoInicio()->layout()) return nullptr;
        QLayout* capa = contenidoInicio()->layout();
        QLayoutItem* siguiente = capa->itemAt(capa->indexOf(t) + 1);
        if (!siguiente || !siguiente->widget()) return nullptr;
        for (ui::Tarjeta* c : siguiente->widget()->findChildren<ui::Tarjeta*>())
            if (c->accessibleName().startsWith(comienzo)) return c;
        return nullptr;
    }
    // Back to the home tab's own page, every page above it gone.
    void volverAInicio() {
        while (raiz()->cuantas() > 1) {
            raiz()->sacar();
            QTest::qWait(20);
        }
        AppNav::cambiarPestana(0);
        AppNav::actual()->sacarHastaLaPrimera();
        QTRY_VERIFY(qobject_cast<ui::PantallaInicio*>(cima()));
        QTRY_VERIFY(contenidoInicio() && contenidoInicio()->isVisible());
    }
    // Waits for a collection page of type P on top of the tab, loaded.
    template <class P>
    ui::Coleccion* esperarPagina() {
        ui::Coleccion* c = nullptr;
        bool hecho = false;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<P*>(cima()), 10000);
            QTRY_VERIFY_WITH_TIMEOUT((c = cima()->template findChild<ui::Coleccion*>()) && c->isVisible(),
                                     10000);
            hecho = true;
        }();
        return hecho ? c : nullptr;
    }
    // Picks `texto` in the song menu or sheet that is open now.
    void elegir(const QString& texto) {
        QTRY_VERIFY(QApplication::activePopupWidget() ||
                    (raiz()->cima() && raiz()->cima()->objectName() == QLatin1String("hojaMenu")));
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QAction* elegida = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == texto) elegida = a;
            QVERIFY2(elegida, qPrintable(texto));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(elegida).center());
            // Offscreen there is no window manager to give the window back its
            // activation once the pop-up is gone.
            QTRY_VERIFY(!QApplication::activePopupWidget());
            _ventana->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(_ventana.get()));
            return;
        }
        QWidget* fila = porNombreAccesible(raiz()->cima(), texto);
        QVERIFY2(fila, qPrintable(texto));
        pulsar(fila);
    }
    // Opens the song menu on row `fila` of `lista` with the right button.
    void menuDeFila(ui::ListaCanciones* lista, int fila) {
        QVERIFY(lista);
        const QRect r = lista->visualRect(lista->model()->index(fila, 0));
        QVERIFY(r.isValid());
        // A right click is a press and a context menu event, as the window system sends them.
        QTest::mousePress(lista->viewport(), Qt::RightButton, {}, r.center());
        QContextMenuEvent e(QContextMenuEvent::Mouse, r.center(), lista->viewport()->mapToGlobal(r.center()));
        QCoreApplication::sendEvent(lista->viewport(), &e);
        QTest::mouseRelease(lista->viewport(), Qt::RightButton, {}, r.center());
    }
    void pulsarFila(ui::ListaCanciones* lista, int fila) {
        QVERIFY(lista);
        const QRect r = lista->visualRect(lista->model()->index(fila, 0));
        QVERIFY(r.isValid());
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, r.center());
    }
    static QList<qint64> ids(const QList<Song>& l) {
        QList<qint64> r;
        for (const Song& s : l)
            r << s.id;
        return r;
    }
    static QList<Song> filas(ui::ListaCanciones* lista) { return lista->modelo()->canciones(); }
    // The named button of the dialog on top of the root navigator.
    void botonDialogo(const QString& nombre) {
        QTRY_VERIFY(raiz()->cima() && raiz()->cima()->findChild<QPushButton*>(nombre));
        pulsar(raiz()->cima()->findChild<QPushButton*>(nombre));
    }
    void abrirMas(ui::Coleccion* c, const QString& entrada) {
        pulsar(porNombreAccesible<QToolButton>(c, QStringLiteral("Más opciones")));
        elegir(entrada);
    }

private slots:
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        _servicio.apuntarApi();

        _ventana = std::make_unique<QMainWindow>();
        _medios = pruebas::arrancarPrograma(*_ventana);
        QVERIFY(QTest::qWaitForWindowExposed(_ventana.get()));
        QTRY_VERIFY_WITH_TIMEOUT(shell() && shell()->isVisible(), 20000);
        QVERIFY(audio());
        QVERIFY(sesion());
        QTRY_VERIFY_WITH_TIMEOUT(contenidoInicio() && contenidoInicio()->isVisible(), 20000);
        QVERIFY(Portada::i().datos());
        // The intro's scene fades out over the shell before the walk starts.
        QTRY_VERIFY_WITH_TIMEOUT(
            !_ventana->findChild<ui::Intro*>() || !_ventana->findChild<ui::Intro*>()->escenaPresente(),
            10000);
    }

    void init() { volverAInicio(); }

    // Signed out, the home tab shows the feed: every section with its
    // "Ver todo", and the community playlists, albums and works.
    void inicioSinSesionMuestraElFeed() {
        const HomeData& d = *Portada::i().datos();
        QVERIFY(!d.sections.isEmpty());
        QVERIFY(!inicio()->findChild<QWidget*>(QStringLiteral("rapidosInicio")));
        QStringList titulares;
        for (auto* t : contenidoInicio()->findChildren<ui::Titular*>())
            for (auto* l : t->findChildren<QLabel*>())
                titulares << l->text();
        for (const HomeSection& s : d.sections)
            QVERIFY2(titulares.contains(s.title), qPrintable(s.title + " in " + titulares.join(u'|')));
        if (!d.playlists.isEmpty()) QVERIFY(titulares.contains(QStringLiteral("Playlists de la comunidad")));
        if (!d.albums.isEmpty()) QVERIFY(titulares.contains(QStringLiteral("Álbumes")));
        if (!d.works.isEmpty()) QVERIFY(titulares.contains(QStringLiteral("Por obra")));
        captura(QStringLiteral("inicio-sin-sesion"));
    }

    // "Ver todo" opens the section as a list page; a row plays the list from
    // that row; shuffle, the filter and the sort act on what is shown; the
    // row's menu queues a song.
    void listaDeUnaSeccion() {
        const HomeSection s = Portada::i().datos()->sections.first();
        ui::Titular* cabeza = titular(s.title);
        QVERIFY(cabeza && cabeza->verTodo());
        verEnInicio(cabeza);
        pulsar(cabeza->verTodo());
        ui::Coleccion* c = esperarPagina<ui::PantallaLista>();
        QVERIFY(c);
        QCOMPARE(c->parametros().titulo, s.title);
        auto* lista = c->findChild<ui::ListaCanciones*>();
        QVERIFY(lista);
        QTRY_COMPARE(lista->model()->rowCount(), int(s.songs.size()));

        pulsarFila(lista, 1);
        QTRY_COMPARE(audio()->origen().valor(), s.title);
        QCOMPARE(ids(cola()), ids(s.songs));
        QCOMPARE(audio()->indice().valor(), 1);

        pulsar(porNombreAccesible<QToolButton>(c, QStringLiteral("Aleatorio")));
        QTRY_VERIFY(audio()->aleatorio().valor());
        QCOMPARE(cola().size(), s.songs.size());

        QVERIFY(s.songs.size() > ui::Coleccion::kMinFiltro);
        {
            pulsar(porNombreAccesible<QToolButton>(c, QStringLiteral("Buscar en la lista")));
            QLineEdit* campo = nullptr;
            QTRY_VERIFY((campo = porNombreAccesible<QLineEdit>(c, QStringLiteral("Buscar en la lista"))));
            QTRY_VERIFY(campo->hasFocus());
            const QString buscado = s.songs.at(2).title;
            QTest::keyClicks(campo, buscado);
            QTRY_VERIFY(lista->model()->rowCount() < int(s.songs.size()));
            for (const Song& f : filas(lista))
                QVERIFY2(f.title.contains(buscado, Qt::CaseInsensitive) ||
                             f.artist.contains(buscado, Qt::CaseInsensitive),
                         qPrintable(f.title));
            // Closing the field drops the filter, and opening it again starts empty.
            pulsar(porNombreAccesible<QToolButton>(c, QStringLiteral("Buscar en la lista")));
            QTRY_COMPARE(lista->model()->rowCount(), int(s.songs.size()));
            QVERIFY(!campo->isVisible());
            pulsar(porNombreAccesible<QToolButton>(c, QStringLiteral("Buscar en la lista")));
            QTRY_VERIFY(campo->isVisible() && campo->hasFocus());
            QCOMPARE(campo->text(), QString());
            pulsar(porNombreAccesible<QToolButton>(c, QStringLiteral("Buscar en la lista")));
        }

        {
            pulsar(porNombreAccesible<QToolButton>(c, QStringLiteral("Ordenar")));
            const QString clave = ui::Coleccion::clavesOrden().value(1);
            elegir(ui::Coleccion::etiquetaOrden(clave));
            const QList<Song> esperado = ui::Coleccion::cancionesVisibles(s.songs, {}, clave);
            QTRY_COMPARE(ids(filas(lista)), ids(esperado));
        }

        const int antes = int(cola().size());
        const Song tercera = filas(lista).at(2);
        menuDeFila(lista, 2);
        elegir(QStringLiteral("Añadir a la cola"));
        QTRY_COMPARE(int(cola().size()), antes + 1);
        QCOMPARE(cola().last().id, tercera.id);
        QTRY_COMPARE(aviso(), QStringLiteral("Añadida a la cola"));
    }

    // Cards open their pages: an album, a work, a community playlist; a
    // song card's play button plays its section.
    void tarjetasDeInicio() {
        const HomeData d = *Portada::i().datos();
        const HomeSection s = d.sections.first();
        ui::Tarjeta* t = tarjeta(s.title, s.songs.first().title + QStringLiteral(", "));
        QVERIFY(t && t->botonPlay());
        verEnInicio(t);
        QTest::mouseMove(t, t->rect().center());
        pulsar(t->botonPlay());
        QTRY_COMPARE(audio()->origen().valor(), s.title);
        QCOMPARE(audio()->actual()->id, s.songs.first().id);
        // A press on the play button is not the start of a long press on the card.
        QTest::qWait(800);
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(raiz()->cuantas() == 1);

        QVERIFY(!d.albums.isEmpty());
        t = tarjeta(QStringLiteral("Álbumes"), d.albums.first().title + QStringLiteral(", "));
        QVERIFY(t);
        verEnInicio(t);
        pulsar(t, QPoint(t->width() / 2, 30));
        ui::Coleccion* c = esperarPagina<ui::PantallaAlbum>();
        QVERIFY(c);
        QCOMPARE(c->parametros().titulo, d.albums.first().title);
        // Playing the page plays the album under its name.
        pulsar(porNombreAccesible<QWidget>(c, QStringLiteral("Reproducir")));
        QTRY_COMPARE(audio()->origen().valor(), QStringLiteral("Álbum «%1»").arg(d.albums.first().title));
        AppNav::actual()->sacar();

        QVERIFY(!d.works.isEmpty());
        QTRY_VERIFY(qobject_cast<ui::PantallaInicio*>(cima()));
        t = tarjeta(QStringLiteral("Por obra"), d.works.first().name + QStringLiteral(", "));
        QVERIFY(t);
        verEnInicio(t);
        pulsar(t, QPoint(t->width() / 2, 30));
        c = esperarPagina<ui::PantallaObra>();
        QVERIFY(c);
        QCOMPARE(c->parametros().titulo, d.works.first().name);
        AppNav::actual()->sacar();

        QVERIFY(!d.playlists.isEmpty());
        QTRY_VERIFY(qobject_cast<ui::PantallaInicio*>(cima()));
        t = tarjeta(QStringLiteral("Playlists de la comunidad"),
                    d.playlists.first().title + QStringLiteral(", "));
        QVERIFY(t);
        verEnInicio(t);
        pulsar(t, QPoint(t->width() / 2, 30));
        c = esperarPagina<ui::PantallaPlaylist>();
        QVERIFY(c);
        QCOMPARE(c->parametros().titulo, d.playlists.first().title);
        QCOMPARE(static_cast<ui::PantallaPlaylist*>(cima())->id(), d.playlists.first().id);
    }

    // Signed out, what needs an account asks for one and does nothing else.
    void sinSesionPideEntrar() {
        const HomeSection s = Portada::i().datos()->sections.first();
        ui::Tarjeta* t = tarjeta(s.title, s.songs.first().title + QStringLiteral(", "));
        QVERIFY(t);
        verEnInicio(t);
        QTest::mousePress(t, Qt::RightButton, {}, QPoint(t->width() / 2, 30));
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(t->width() / 2, 30),
                            t->mapToGlobal(QPoint(t->width() / 2, 30)));
        QCoreApplication::sendEvent(t, &e);
        elegir(QStringLiteral("Añadir a favoritas"));
        QTRY_VERIFY(raiz()->cima() && raiz()->cima()->objectName() == QLatin1String("dialogoSesion"));
        botonDialogo(QStringLiteral("ahoraNo"));
        QTRY_VERIFY(raiz()->cuantas() == 1);
        QVERIFY(!sesion()->conectado());
    }

    // Signed in: quick picks, a favourite from the song menu, and a playlist
    // made, filled, reordered, renamed and deleted, with the sidebar
    // following every step.
    void conSesion() {
        pruebas::esperar(sesion()->login(QStringLiteral("ana@demo.lunavox"),
                                         QString::fromLatin1(pruebas::ServicioLunavox::kClaveDemo)));
        QVERIFY(sesion()->conectado());
        QTRY_VERIFY_WITH_TIMEOUT(inicio()->findChild<QWidget*>(QStringLiteral("rapidosInicio")), 10000);
        QTRY_VERIFY(barra()->entradas().value(0).startsWith(sesion()->usuario()->displayName));
        QTRY_VERIFY(contenidoInicio() && contenidoInicio()->isVisible());
        if (!gCapturas.isEmpty()) {
            inicio()
                ->findChild<QScrollArea*>(QStringLiteral("paginaInicio"))
                ->verticalScrollBar()
                ->setValue(0);
            captura(QStringLiteral("inicio-con-sesion"));
        }

        // A favourite, from a card's menu.
        const HomeSection s = Portada::i().datos()->sections.first();
        const Song cancion = s.songs.first();
        const bool eraFavorita = sesion()->esFavorita(cancion.id);
        ui::Tarjeta* t = tarjeta(s.title, cancion.title + QStringLiteral(", "));
        QVERIFY(t);
        verEnInicio(t);
        QTest::mousePress(t, Qt::RightButton, {}, QPoint(t->width() / 2, 30));
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(t->width() / 2, 30),
                            t->mapToGlobal(QPoint(t->width() / 2, 30)));
        QCoreApplication::sendEvent(t, &e);
        elegir(eraFavorita ? QStringLiteral("Quitar de favoritas") : QStringLiteral("Añadir a favoritas"));
        QTRY_COMPARE(sesion()->esFavorita(cancion.id), !eraFavorita);
        QTRY_COMPARE(aviso(), eraFavorita ? QStringLiteral("Quitada de tus favoritas")
                                          : QStringLiteral("Añadida a tus favoritas"));

        // A new playlist from the sidebar's "+": its page opens and the sidebar lists it.
        const int mias = int(sesion()->mias().size());
        QToolButton* crear = nullptr;
        QTRY_VERIFY((crear = barra()->findChild<QToolButton*>(QStringLiteral("botonCrearPlaylist"))));
        pulsar(crear);
        QTRY_VERIFY(raiz()->cima() && raiz()->cima()->objectName() == QLatin1String("dialogoNuevaPlaylist"));
        auto* nombre = raiz()->cima()->findChild<QLineEdit*>(QStringLiteral("nombre"));
        QTRY_VERIFY(nombre->hasFocus());
        QTest::keyClicks(nombre, QStringLiteral("Recorrido"));
        QTest::keyClick(nombre, Qt::Key_Return);
        ui::Coleccion* c = esperarPagina<ui::PantallaPlaylist>();
        QVERIFY(c);
        QCOMPARE(c->parametros().titulo, QStringLiteral("Recorrido"));
        const qint64 id = static_cast<ui::PantallaPlaylist*>(cima())->id();
        QTRY_COMPARE(int(sesion()->mias().size()), mias + 1);
        QTRY_VERIFY(barra()->entradas().contains(QStringLiteral("Recorrido · Ana Morales")));

        // Two songs into it from a list page's row menu: the first through the
        // sheet's "Nueva playlist" is not needed, the playlist is there.
        volverAInicio();
        ui::Titular* cabeza = titular(s.title);
        QVERIFY(cabeza && cabeza->verTodo());
        verEnInicio(cabeza);
        pulsar(cabeza->verTodo());
        c = esperarPagina<ui::PantallaLista>();
        QVERIFY(c);
        auto* lista = c->findChild<ui::ListaCanciones*>();
        QTRY_VERIFY(lista->model()->rowCount() >= 2);
        QList<qint64> anadidas;
        for (int fila : {0, 1}) {
            anadidas << filas(lista).at(fila).id;
            menuDeFila(lista, fila);
            elegir(QStringLiteral("Añadir a una playlist"));
            QTRY_VERIFY(raiz()->cima() && raiz()->cima()->objectName() == QLatin1String("hojaPlaylists"));
            QWidget* destino = nullptr;
            QTRY_VERIFY(
                (destino = raiz()->cima()->findChild<QWidget*>(QStringLiteral("playlist%1").arg(id))));
            pulsar(destino);
            QTRY_COMPARE(aviso(), QStringLiteral("Añadida a «Recorrido»"));
        }
        QTRY_VERIFY(raiz()->cuantas() == 1);
        auto cuenta = [this, id] {
            for (const Playlist& p : sesion()->mias())
                if (p.id == id) return p.songCount;
            return qint64(-1);
        };
        QTRY_COMPARE(cuenta(), qint64(2));

        // Its page from the sidebar, as its owner.
        // The sidebar was rebuilt by the library's refresh: its new rows show on the next turn.
        QAbstractButton* item = nullptr;
        QTRY_VERIFY(
            (item = porNombreAccesible<QAbstractButton>(barra(), QStringLiteral("Recorrido · Ana Morales"))));
        QTest::qWait(50);
        QTRY_VERIFY(
            (item = porNombreAccesible<QAbstractButton>(barra(), QStringLiteral("Recorrido · Ana Morales"))));
        pulsar(item);
        c = esperarPagina<ui::PantallaPlaylist>();
        QVERIFY(c);
        QTRY_COMPARE(ids(c->parametros().canciones), anadidas);
        captura(QStringLiteral("playlist-duena"));

        // Reordered by dragging the first song's handle below the second, then saved.
        abrirMas(c, QStringLiteral("Ordenar canciones"));
        ui::ListaOrden* orden = nullptr;
        QTRY_VERIFY((orden = c->findChild<ui::ListaOrden*>()) && orden->isVisible());
        const QPoint desde = orden->asa(0).center();
        const QPoint hasta = orden->visualRect(orden->model()->index(1, 0)).bottomLeft() +
                             QPoint(desde.x(), ui::ListaOrden::kAlto / 2);
        QTest::mousePress(orden->viewport(), Qt::LeftButton, {}, desde);
        for (int paso = 1; paso <= 8; ++paso)
            QTest::mouseMove(orden->viewport(), desde + (hasta - desde) * paso / 8);
        QTest::mouseRelease(orden->viewport(), Qt::LeftButton, {}, hasta);
        QTRY_COMPARE(ids(orden->canciones()), (QList<qint64>{anadidas[1], anadidas[0]}));
        pulsar(porNombreAccesible<QWidget>(c, QStringLiteral("Guardar")));
        QTRY_COMPARE(aviso(), QStringLiteral("Orden guardado"));
        QTRY_VERIFY((c = cima()->findChild<ui::Coleccion*>()) &&
                    ids(c->parametros().canciones) == (QList<qint64>{anadidas[1], anadidas[0]}));
        const PlaylistConCanciones guardada = pruebas::esperar(Api::i().playlist(id));
        QCOMPARE(ids(guardada.songs), (QList<qint64>{anadidas[1], anadidas[0]}));

        // Renamed: the page and the sidebar say the new name.
        QTRY_VERIFY((c = cima()->findChild<ui::Coleccion*>()) && c->isVisible());
        abrirMas(c, QStringLiteral("Editar"));
        QTRY_VERIFY(raiz()->cima() && raiz()->cima()->objectName() == QLatin1String("dialogoEditarPlaylist"));
        nombre = raiz()->cima()->findChild<QLineEdit*>(QStringLiteral("nombre"));
        nombre->selectAll();
        QTest::keyClicks(nombre, QStringLiteral("Recorrido nuevo"));
        botonDialogo(QStringLiteral("confirmar"));
        QTRY_VERIFY((c = cima()->findChild<ui::Coleccion*>()) &&
                    c->parametros().titulo == QStringLiteral("Recorrido nuevo"));
        QTRY_VERIFY(barra()->entradas().contains(QStringLiteral("Recorrido nuevo · Ana Morales")));

        // Deleted: the page closes and the sidebar lets it go.
        QTRY_VERIFY((c = cima()->findChild<ui::Coleccion*>()) && c->isVisible());
        QPointer<QWidget> pagina = cima();
        abrirMas(c, QStringLiteral("Borrar playlist"));
        QTRY_VERIFY(raiz()->cima() && raiz()->cima()->objectName() == QLatin1String("dialogoConfirmar"));
        QPushButton* borrar = nullptr;
        for (auto* b : raiz()->cima()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Borrar")) borrar = b;
        pulsar(borrar);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina || cima() != pagina, 10000);
        QTRY_VERIFY(!barra()->entradas().contains(QStringLiteral("Recorrido nuevo · Ana Morales")));
        QCOMPARE(int(sesion()->mias().size()), mias);
    }

    void cleanupTestCase() {
        _ventana.reset();
        _servicio.parar();
    }
};

int main(int argc, char** argv) {
    return pruebas::ejecutarRecorrido<TstRecorrido>(argc, argv, gCapturas);
}

#include "tst_recorrido.moc"
