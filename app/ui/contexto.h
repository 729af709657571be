#pragma once

// What every screen is handed: the shared objects it reads and acts on, and
// the one way to leave it for another page. The start-up builds one Contexto
// and hands copies down; screens pass theirs on to what they build. Nothing
// here is looked up through a global.

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <optional>

#include "models.h"

class QWidget;

namespace lunavox {
class Session;
class Downloads;
class MusicHandler;
class Preferencias;
}  // namespace lunavox

namespace lunavox::ui {

class Imagenes;
class Paginas;

// The shared objects a screen reads. Any of the first three may be missing
// (tests, a screen shown before its owner joined); pieces then show the
// neutral state. The settings and the picture cache are the process's own
// unless a test hands in others; without `paginas` nothing opens.
struct Contexto {
    Session* sesion = nullptr;
    Downloads* descargas = nullptr;
    MusicHandler* audio = nullptr;
    Preferencias* prefs = preferenciasDelProceso();
    Imagenes* imagenes = imagenesDelProceso();
    Paginas* paginas = nullptr;

    static Preferencias* preferenciasDelProceso();
    static Imagenes* imagenesDelProceso();
};

// Every place the listener can be taken to: a page inside the current tab or
// a full-window page over the whole window.
struct Destino {
    enum class Tipo {
        Perfil,   // clave: username
        Resumen,  // the listening summary, over the whole window
        Favoritas,
        Historial,
        Descargas,
        Ajustes,
        ExplorarPlaylists,  // the community's public playlists
        Playlist,           // id
        Album,              // id
        Artista,            // clave: artist name
        Obra,               // obra
        TipoCancion,        // clave: "opening", "ending"…
        Lista,              // canciones with color, handed over by a screen
        Cancion,            // id
        Reproductor,        // the full-screen player, over the whole window
        Notificaciones,     // the listener's notifications
    };
    Tipo tipo = Tipo::Perfil;
    QString titulo{};  // what the entry that leads here reads; a stand-in page's title
    QString clave{};
    qint64 id = 0;
    std::optional<Work> obra{};
    QList<Song> canciones{};
    QColor color{};

    // Whether it opens on the root navigator rather than in the current tab.
    bool sobreLaVentana() const { return tipo == Tipo::Resumen || tipo == Tipo::Reproductor; }
};

// The one page for a destination whose screen is not built yet: its title and
// a line saying that the screen is on its way. The tab roots without a screen
// take the same page under the tab's name.
QWidget* paginaPendiente(const Destino& destino);
QWidget* paginaPendiente(const QString& titulo);

// Where a screen sends the listener: the page for a destination (made in one
// place, the page factory), links, the song menu. The base makes nothing, so
// a test hands in a subclass that records what was asked.
class Paginas {
public:
    virtual ~Paginas() = default;

    // The page for `destino`, or null when there is none (the caller then
    // shows a plain titled page, or the browser for a link).
    virtual QWidget* pagina(const Destino& destino);
    // A tab's root screen; null gives a plain page with the tab's name.
    virtual QWidget* raizPestana(int pestana);
    // Opens the song menu of `cancion` for `ancla` (the widget that asked)
    // at the global position `punto`; returns at once.
    virtual void menuCancion(QWidget* ancla, QPoint punto, const Song& cancion,
                             const std::optional<PlaylistContexto>& playlist);

    // Opens the destination's page in the current tab (over the whole window
    // for the full-window ones); a plain titled page stands in for a screen
    // that does not exist yet. Returns at once.
    void abrir(const Destino& destino);
    // The destination's page, or the stand-in.
    QWidget* paginaOSustituta(const Destino& destino);
};

}  // namespace lunavox::ui
