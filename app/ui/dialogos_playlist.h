#pragma once

// The playlist dialogs: create, pick one to add a song to, edit.

#include <qcoro/qcorotask.h>
#include <optional>

#include "models.h"

class QWidget;

namespace lunavox {
class Session;
}

namespace lunavox::ui {

// "Nueva playlist": the new playlist, or none when cancelled, left blank or
// refused by the service (whose message is shown). Asks for no sign-in; the
// session, when given, refreshes its library after.
QCoro::Task<std::optional<Playlist>> crearPlaylist(QWidget* contexto, Session* sesion);

// Asks for a sign-in, then offers the listener's own playlists (and a new
// one) to put `cancion` in.
QCoro::Task<> elegirPlaylist(QWidget* contexto, Session* sesion, Song cancion);

// "Editar playlist": the playlist as the service returns it after saving, or
// none when nothing was saved. The caller refreshes the session.
QCoro::Task<std::optional<Playlist>> editarPlaylist(QWidget* contexto, Playlist playlist);

}  // namespace lunavox::ui
