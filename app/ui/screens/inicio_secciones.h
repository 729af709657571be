#pragma once

// The home page's sections, one builder each. A builder adds its title and
// its content to the page's column, or nothing when it has nothing to show.

#include <QPointer>
#include <optional>

#include "models.h"
#include "ui/componentes.h"

class QVBoxLayout;

namespace lunavox::ui {

class PantallaInicio;

namespace inicio {

class Rapidos;

// The playlists among the quick picks, and the local history the signed-out home shows.
inline constexpr int kPlaylistsRapidas = 3;
inline constexpr int kHistorialInicio = 20;

// What every section is built from.
struct Entrada {
    const HomeData& datos;
    std::optional<User> usuario;  // set while signed in
    Contexto ctx;
    QPointer<PantallaInicio> pantalla;
    bool conSesion() const { return usuario.has_value(); }
};

// Favourites, the first playlists and recent songs, signed in; null otherwise.
Rapidos* seccionRapidos(QVBoxLayout* v, const Entrada& e);
// "Seguir escuchando": the local history, signed out.
void seccionHistorial(QVBoxLayout* v, const Entrada& e);
void seccionSemana(QVBoxLayout* v, const Entrada& e);
void seccionMixes(QVBoxLayout* v, const Entrada& e);
// The "Tu resumen" banner, signed in.
void seccionResumen(QVBoxLayout* v, const Entrada& e);
void seccionArtistas(QVBoxLayout* v, const Entrada& e);
// One carousel per section of the feed.
void seccionesFeed(QVBoxLayout* v, const Entrada& e);
void seccionPlaylists(QVBoxLayout* v, const Entrada& e);
void seccionAlbumes(QVBoxLayout* v, const Entrada& e);
void seccionObras(QVBoxLayout* v, const Entrada& e);
void seccionPodcast(QVBoxLayout* v, const Entrada& e);

}  // namespace inicio
}  // namespace lunavox::ui
