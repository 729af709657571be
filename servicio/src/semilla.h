// The demo catalogue, seeded deterministically on first start: invented works,
// artists, albums, songs with lyrics, users, playlists, listening history,
// comments, chat and notifications.
#pragma once

#include <string>
#include <vector>

namespace servicio {

class BaseDatos;

struct UsuarioDemo {
    std::string username, displayName, rol, bio;
    bool avatar, banner, comparte;
    int actividad;        // 0 none … 3 listens nearly every day
    std::string enlaces;  // JSON array of {name, type, value}
};

const std::vector<UsuarioDemo>& usuariosDemo();

struct EpisodioPodcast {
    std::string titulo, descripcion, fecha;
    int segundos;
};
const std::vector<EpisodioPodcast>& episodiosPodcast();

// Fills an empty database in one transaction. `claveDemo` is every demo
// account's password.
void sembrar(BaseDatos& db, int canciones, const std::string& claveDemo);

}  // namespace servicio
