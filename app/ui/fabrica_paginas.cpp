/*
 * Builds the page for a destination or tab from one shared context. That context points back to
 * this factory, so a page can ask it for further pages and for the song menu. Pages are made anew
 * on each call, with no parent passed, and nothing here keeps them: they are the caller's to place
 * or delete. Null means that there is no page for the request.
 */
#include "fabrica_paginas.h"

#include "lanzar.h"
#include "plataforma/info_app.h"
#include "plataforma/registro.h"
#include "ui/atajos.h"
#include "ui/menus.h"
#include "ui/reproductor_pantalla.h"
#include "ui/screens/ajustes.h"
#include "ui/screens/biblioteca.h"
#include "ui/screens/buscar.h"
#include "ui/screens/cancion.h"
#include "ui/screens/catalogo.h"
#include "ui/screens/comunidad.h"
#include "ui/screens/explorar_playlists.h"
#include "ui/screens/inicio.h"
#include "ui/screens/notificaciones.h"
#include "ui/screens/perfil.h"
#include "ui/screens/rankings.h"
#include "ui/screens/resumen.h"

namespace lunavox::ui {

namespace {

// What the settings screen opens that lives elsewhere: the two dialogs.
PantallaAjustes::Acciones accionesAjustes() {
    PantallaAjustes::Acciones a;
    a.mostrarNovedades = [](QWidget* contexto) {
        std::optional<QString> version;
        // Without the service `version` stays empty, and the dialog is still launched.
        if (auto* info = plataforma::servicio<plataforma::InfoApp>()) version = info->version();
        lanzar("Novedades", mostrarNovedades(contexto, version));
    };
    a.mostrarAtajos = [](QWidget* contexto) { lanzar("Atajos", mostrarAtajos(contexto)); };
    return a;
}

}  // namespace

FabricaPaginas::FabricaPaginas(Contexto base) : _ctx(base) {
    // `_ctx` is a copy, so the caller's `base` keeps its own `paginas`. The pages receive this
    // address, so the factory must stay in place for as long as they use it.
    _ctx.paginas = this;
}

QWidget* FabricaPaginas::pagina(const Destino& d) {
    using T = Destino::Tipo;
    // There is no `default`, so compilers that check enum switches can point out a type without a
    // case.
    switch (d.tipo) {
        case T::Playlist:
            return new PantallaPlaylist(_ctx, d.id);
        case T::Album:
            return new PantallaAlbum(_ctx, d.id);
        case T::Artista:
            // Artists, song types and profiles are found by `clave`; playlists, albums and songs
            // by `id`.
            return new PantallaArtista(_ctx, d.clave);
        case T::Obra:
            // `obra` may be unset, and dereferencing it then would be undefined, so null is
            // returned instead.
            return d.obra ? new PantallaObra(_ctx, *d.obra) : nullptr;
        case T::TipoCancion:
            return new PantallaTipo(_ctx, d.clave);
        case T::Lista:
            return new PantallaLista(_ctx, d.titulo, d.canciones, d.color);
        case T::Favoritas:
            return new PantallaFavoritas(_ctx);
        case T::Historial:
            return new PantallaHistorial(_ctx);
        case T::Descargas:
            return new PantallaDescargas(_ctx);
        case T::Ajustes:
            return new PantallaAjustes(_ctx, accionesAjustes());
        case T::Cancion:
            return new PantallaCancion(_ctx, d.id);
        case T::Reproductor:
            return new PantallaReproductor(_ctx);
        case T::Perfil:
            // By user name: the name a profile shows is not unique. Without
            // one, the caller shows the stand-in.
            return d.clave.isEmpty() ? nullptr : new PantallaPerfil(_ctx, d.clave);
        case T::Notificaciones:
            return new PantallaNotificaciones(_ctx);
        case T::Resumen:
            return new PantallaResumen(_ctx);
        case T::ExplorarPlaylists:
            return new PantallaExplorarPlaylists(_ctx);
    }
    return nullptr;
}

QWidget* FabricaPaginas::raizPestana(int pestana) {
    switch (pestana) {
        case 0:
            return new PantallaInicio(_ctx);
        case 1:
            return new PantallaBuscar(_ctx);
        case 2:
            return new PantallaBiblioteca(_ctx);
        case 3:
            return new PantallaRankings(_ctx);
        case 4:
            // The community screen is also told its tab index; if the tabs are reordered, this
            // number must change with the case.
            return new PantallaComunidad(_ctx, 4);
        default:
            return nullptr;
    }
}

void FabricaPaginas::menuCancion(QWidget* ancla, QPoint, const Song& cancion,
                                 const std::optional<PlaylistContexto>& playlist) {
    // The `ui::` is needed: inside the class, the plain name would find this method instead of the
    // free function. The point is not used; the menu gets only the anchor widget.
    lanzar("Menú de canción", ui::menuCancion(_ctx, ancla, cancion, playlist));
}

}  // namespace lunavox::ui
