#pragma once

// Where the home screen leads. The page factory makes the pages; screens
// that are not there yet open as plain pages with these titles.

#include <QColor>
#include <QList>
#include <QString>

#include "models.h"
#include "ui/contexto.h"

namespace lunavox::ui::inicio {

// Where the home's recent songs say they come from.
extern const QString kOrigenRecientes;

// Opens `destino` through the context's pages.
void abrir(const Contexto& ctx, const Destino& destino);

Destino paginaPerfil(const User& u);
Destino paginaAjustes();
Destino paginaHistorial();
Destino paginaFavoritas();
Destino paginaExplorarPlaylists();
Destino paginaResumen();
Destino paginaPlaylist(const Playlist& p);
Destino paginaAlbum(const Album& a);
Destino paginaObra(const Work& w);
Destino paginaArtista(const QString& nombre);
Destino paginaLista(const QString& titulo, const QList<Song>& canciones, const QColor& color);

}  // namespace lunavox::ui::inicio
