#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

#include "models.h"
#include "observable.h"
#include "ui/contexto.h"

class QWidget;

namespace lunavox::ui {

// The side panel beside the tab stacks.
enum class PanelLateral { Ninguno, Letra, Cola };

// A newer version, as the update check reports it.
struct Actualizacion {
    QString version;
    QUrl descarga;
};

// Everything the shell reads from, or hands to, the rest of the program: the
// playback engine, the session, the update check and the screens and pieces
// that other units build. The start-up gives the shell one; each member
// answers "nothing there" until its owner joins, so the shell works alone
// and its tests run on a small subclass.
class EntornoShell : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The engine's current song; `cancionCambiada` follows the song itself.
    virtual std::optional<Song> cancionActual() const { return std::nullopt; }
    // Opens the full-screen player on the root navigator.
    virtual void abrirReproductor() {}

    // The signed-in listener and their playlists (own first, then followed).
    virtual std::optional<User> usuario() const { return std::nullopt; }
    virtual QList<Playlist> playlists() const { return {}; }
    // The sign-in requirement: true when the listener is (or becomes) signed in.
    virtual QCoro::Task<bool> exigirSesion(QWidget* contexto);
    // Toggles the song's favourite state; true when it is a favourite after.
    virtual QCoro::Task<bool> alternarFavorita(Song cancion);
    // The create-playlist dialog; the new playlist, or none when cancelled.
    virtual QCoro::Task<std::optional<Playlist>> crearPlaylist(QWidget* contexto);

    virtual QCoro::Task<std::optional<Actualizacion>> buscarActualizacion();
    // Whether the what's-new table has an entry for `version`, and its dialog.
    virtual bool hayNovedades(const QString& version) const;
    virtual void mostrarNovedades(QWidget* contexto, const QString& version);

    // A tab's root screen; null gives a plain page with the tab's name.
    virtual QWidget* raizPestana(int pestana);
    // A sidebar destination's page; null gives a plain page with its title.
    virtual QWidget* pagina(const Destino& destino);
    // The player bar (desktop), the mini player card (narrow), a side panel
    // body and the mini player window; null leaves the slot empty.
    virtual QWidget* barraReproductor(Observable<PanelLateral>& panel);
    virtual QWidget* miniReproductor();
    virtual QWidget* panel(PanelLateral tipo);
    virtual QWidget* miniVentana();
    // Pictures of the sidebar; null draws the placeholder (initial, tile).
    virtual QWidget* avatar(const User& usuario, int lado);
    virtual QWidget* mosaico(const Playlist& playlist, int lado);

    // The playback engine the shortcuts act on; null without one.
    virtual MusicHandler* audio() const { return nullptr; }
    // Saves the window geometry shortly (after the last of a burst of changes).
    virtual void guardarGeometriaPronto() {}

signals:
    void cancionCambiada();
    void sesionCambiada();
    // Texts to show as notices: the engine's playback messages, the
    // session's keyring warning.
    void mensaje(const QString& texto);
};

// Opens a destination in the current tab (the summary over the whole window),
// with the stand-in page when its screen is not built yet.
void abrirDestino(EntornoShell* entorno, const Destino& destino);

}  // namespace lunavox::ui
