#pragma once

// Where the home screen leads. Screens that are not there yet open as plain
// titled pages.

#include <QColor>
#include <QList>
#include <QString>

#include "models.h"

class QWidget;

namespace lunavox::ui::inicio {

// Where the home's recent songs say they come from.
extern const QString kOrigenRecientes;

void abrir(QWidget* pagina);

QWidget* paginaPerfil(const User& u);
QWidget* paginaAjustes();
QWidget* paginaHistorial();
QWidget* paginaFavoritas();
QWidget* paginaExplorarPlaylists();
QWidget* paginaResumen();
QWidget* paginaPlaylist(const Playlist& p);
QWidget* paginaAlbum(const Album& a);
QWidget* paginaObra(const Work& w);
QWidget* paginaArtista(const QString& nombre);
QWidget* paginaLista(const QString& titulo, const QList<Song>& canciones, const QColor& color);

}  // namespace lunavox::ui::inicio
