/*
 * Turns the home screen's data into Destino values, each tagged with a page type and carrying the
 * few fields its builder sets, and passes a chosen one to the context's pages. The builders have
 * no side effects: a page opens once the result reaches abrir.
 */
#include "ui/screens/inicio_destinos.h"

namespace lunavox::ui::inicio {

const QString kOrigenRecientes = QStringLiteral("Escuchado recientemente");

// Without pages in the context the call does nothing, so the tap handlers need no check of their
// own.
void abrir(const Contexto& ctx, const Destino& d) {
    if (ctx.paginas) ctx.paginas->abrir(d);
}

using T = Destino::Tipo;

Destino paginaPerfil(const User& u) {
    return {.tipo = T::Perfil, .titulo = u.username, .clave = u.username};
}
Destino paginaAjustes() {
    return {.tipo = T::Ajustes, .titulo = QStringLiteral("Ajustes")};
}
Destino paginaHistorial() {
    return {.tipo = T::Historial, .titulo = kOrigenRecientes};
}
Destino paginaFavoritas() {
    return {.tipo = T::Favoritas, .titulo = QStringLiteral("Tus favoritas")};
}
Destino paginaExplorarPlaylists() {
    return {.tipo = T::ExplorarPlaylists, .titulo = QStringLiteral("Playlists de la comunidad")};
}
Destino paginaResumen() {
    return {.tipo = T::Resumen, .titulo = QStringLiteral("Tu resumen")};
}
Destino paginaPlaylist(const Playlist& p) {
    return {.tipo = T::Playlist, .titulo = p.title, .id = p.id};
}
Destino paginaAlbum(const Album& a) {
    return {.tipo = T::Album, .titulo = a.title, .id = a.id};
}
// Besides the id, the work itself travels along in obra.
Destino paginaObra(const Work& w) {
    return {.tipo = T::Obra, .titulo = w.name, .id = w.id, .obra = w};
}
Destino paginaArtista(const QString& nombre) {
    return {.tipo = T::Artista, .titulo = nombre, .clave = nombre};
}
Destino paginaLista(const QString& titulo, const QList<Song>& canciones, const QColor& color) {
    return {.tipo = T::Lista, .titulo = titulo, .canciones = canciones, .color = color};
}

}  // namespace lunavox::ui::inicio
