#include "ui/screens/inicio_destinos.h"

#include "ui/barra_superior.h"
#include "ui/componentes_paginas.h"
#include "ui/enlaces.h"
#include "ui/nav.h"
#include "ui/screens/catalogo.h"

namespace lunavox::ui::inicio {

const QString kOrigenRecientes = QStringLiteral("Escuchado recientemente");

void abrir(QWidget* pagina) {
    AppNav::abrir(pagina);
}

QWidget* paginaPerfil(const User& u) {
    // Profile links already lead to the profile page (a plain titled page
    // until that screen exists); the avatar goes the same way.
    DestinoEnlace d;
    d.tipo = DestinoEnlace::Tipo::Usuario;
    d.usuario = u.username;
    if (auto& gancho = ganchoPaginaEnlace())
        if (QWidget* w = gancho(d)) return w;
    return new PaginaSimple(u.displayName);
}
QWidget* paginaAjustes() {
    return new PaginaSimple(QStringLiteral("Ajustes"));
}
QWidget* paginaHistorial() {
    return new PaginaSimple(kOrigenRecientes);
}
QWidget* paginaFavoritas() {
    return new PaginaSimple(QStringLiteral("Tus favoritas"));
}
QWidget* paginaExplorarPlaylists() {
    return new PaginaSimple(QStringLiteral("Playlists de la comunidad"));
}
QWidget* paginaResumen() {
    return new PaginaSimple(QStringLiteral("Tu resumen"));
}
QWidget* paginaPlaylist(const Playlist& p) {
    return new PantallaPlaylist(p.id);
}
QWidget* paginaAlbum(const Album& a) {
    return new PantallaAlbum(a.id);
}
QWidget* paginaObra(const Work& w) {
    return new PantallaObra(w);
}
QWidget* paginaArtista(const QString& nombre) {
    return new PantallaArtista(nombre);
}
QWidget* paginaLista(const QString& titulo, const QList<Song>& canciones, const QColor& color) {
    return new PantallaLista(titulo, canciones, color);
}

}  // namespace lunavox::ui::inicio
