// The JSON API under /api/v1: every endpoint the desktop client speaks, with
// the {"ok": true, …} / {"ok": false, "error": …} envelope.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "basedatos.h"
#include "opciones.h"

namespace servicio {

using Json = nlohmann::ordered_json;

// A refusal with its HTTP status and the Spanish text the client shows as is.
class ErrorApi : public std::exception {
public:
    ErrorApi(int estado, std::string mensaje) : _estado(estado), _mensaje(std::move(mensaje)) {}
    const char* what() const noexcept override { return _mensaje.c_str(); }
    int estado() const { return _estado; }

private:
    int _estado;
    std::string _mensaje;
};

struct Usuario {
    int64_t id = 0;
    std::string username, displayName, email, role;
    bool avatar = false, banner = false;
    bool esStaff() const { return role == "admin" || role == "moderator"; }
};

// Who is asking and under which origin addresses must be written.
struct Contexto {
    std::string origen;
    std::optional<Usuario> usuario;
    int64_t yo() const { return usuario ? usuario->id : 0; }
};

struct Peticion : Contexto {
    explicit Peticion(const httplib::Request& h) : http(h) {}
    const httplib::Request& http;
    Json cuerpo = Json::object();
    // The bearer token sent, if any, and whether it is unknown, expired or revoked.
    std::string token;
    bool tokenInvalido = false;
    int estado = 200;
    // The database lock held while the handler runs; a handler may release it
    // around slow work that touches no data (password hashing).
    std::unique_lock<std::mutex>* cerrojo = nullptr;

    const Usuario& cuenta() const;
    int64_t idRuta(size_t i, const char* noExiste) const;
    std::optional<std::string> parametro(const char* nombre) const;
};

// Text limits that the service enforces on what listeners write.
namespace limites {
constexpr size_t kComentario = 2000;
constexpr size_t kChat = 500;
constexpr size_t kChatStaff = 5000;
constexpr size_t kTituloPlaylist = 150;
constexpr size_t kDescripcion = 1000;
constexpr size_t kMotivo = 200;
constexpr size_t kBusqueda = 100;
constexpr size_t kCancionesPorPlaylist = 20000;
constexpr size_t kCuerpo = 256 * 1024;
}  // namespace limites

class Api {
public:
    Api(BaseDatos& db, const Opciones& op) : _db(db), _op(op) {}

    using Manejador = Json (Api::*)(Peticion&);
    struct Ruta {
        const char* metodo;
        const char* patron;
        Manejador f;
    };
    static const std::vector<Ruta>& rutas();

    // Resolves a bearer token; none when it is unknown or expired.
    std::optional<Usuario> usuarioPorToken(const std::string& token);
    std::optional<Usuario> usuarioPorId(int64_t id);
    void revocarToken(const std::string& token);

    // Records, also used by the web pages.
    Json cancionPorId(int64_t id, const Contexto& c);
    Json detalleCancion(int64_t id, const Contexto& c);
    Json playlistCompleta(int64_t id, const Contexto& c);
    Json albumCompleto(int64_t id, const Contexto& c);
    Json perfilCompleto(const std::string& nombre, const Contexto& c);
    Json resumenDe(int64_t usuario, std::optional<int> anio, const Contexto& c);
    Json cancionDeLaSemana(const Contexto& c);
    Json rankingDe(const std::string& tab, const std::optional<std::string>& tipo, int limite,
                   const Contexto& c);

    // Endpoints.
    Json home(Peticion& p);
    Json canciones(Peticion& p);
    Json relacionadas(Peticion& p);
    Json cancion(Peticion& p);
    Json valorar(Peticion& p);
    Json favorita(Peticion& p);
    Json escucha(Peticion& p);
    Json comentarios(Peticion& p);
    Json comentar(Peticion& p);
    Json denunciar(Peticion& p);
    Json chat(Peticion& p);
    Json enviarChat(Peticion& p);
    Json buscar(Peticion& p);
    Json rankings(Peticion& p);
    Json album(Peticion& p);
    Json playlistsPublicas(Peticion& p);
    Json playlist(Peticion& p);
    Json crearPlaylist(Peticion& p);
    Json editarPlaylist(Peticion& p);
    Json clonarPlaylist(Peticion& p);
    Json borrarPlaylist(Peticion& p);
    Json ordenarPlaylist(Peticion& p);
    Json seguirPlaylist(Peticion& p);
    Json anadirAPlaylist(Peticion& p);
    Json quitarDePlaylist(Peticion& p);
    Json favoritas(Peticion& p);
    Json historial(Peticion& p);
    Json misPlaylists(Peticion& p);
    Json notificaciones(Peticion& p);
    Json marcarLeidas(Peticion& p);
    Json resumen(Peticion& p);
    Json perfil(Peticion& p);
    Json login(Peticion& p);
    Json logout(Peticion& p);
    Json yo(Peticion& p);

    // Shared with the web pages: creates a token for a signed-in browser or app.
    std::string abrirSesion(int64_t usuario, const std::string& dispositivo, bool web);
    std::optional<Usuario> comprobarCredenciales(const std::string& email, const std::string& clave);

private:
    struct FilaPlaylist {
        int64_t id, owner;
        bool publica, colaborativa;
        std::string titulo;
    };
    // Loads a playlist the asker may see, or answers 404.
    FilaPlaylist playlistVisible(int64_t id, const Contexto& c);
    FilaPlaylist playlistPropia(int64_t id, const Peticion& p);
    Json playlistDe(int64_t id, const Contexto& c);
    Json listaPlaylists(Sentencia& st, const Contexto& c);
    Json listaCanciones(Sentencia& st, const Contexto& c, int columnaExtra = -1,
                        const char* claveExtra = nullptr);
    Json comentarioDe(const Sentencia& st, const Contexto& c, int64_t referencia);
    void notificar(int64_t usuario, const std::string& tipo, const std::string& titulo,
                   const std::string& cuerpo, const std::optional<std::string>& enlace);
    std::string textoDelCuerpo(const Peticion& p, const char* clave, bool obligatorio, size_t maximo,
                               const char* nombre);

    BaseDatos& _db;
    const Opciones& _op;
};

// Reads the 15 song columns that start at `c` (see the SQL_CANCION macro).
Json cancionDeFila(const Sentencia& st, int c, const std::string& origen);
Json perfilDeFila(const Sentencia& st, int c, const std::string& origen);
Json albumDeFila(const Sentencia& st, int c, const std::string& origen);
Json obraDeFila(const Sentencia& st, int c, const std::string& origen);
std::string portadaCancion(const std::string& origen, int64_t id, std::optional<int64_t> album, int portada);

}  // namespace servicio

// Fixed SQL fragments (never outside input) shared by the record readers.
#define SQL_CANCION                                                                                   \
    " s.id, s.title, ar.name, s.album_id, s.portada, s.duration, s.type, s.year, s.episode, w.name, " \
    "s.work_id, s.color, s.plays, s.favorites, s.formato "
#define SQL_DESDE_CANCION \
    " FROM songs s JOIN artists ar ON ar.id = s.artist_id LEFT JOIN works w ON w.id = s.work_id "
#define SQL_PERFIL " u.id, u.username, u.display_name, u.avatar, u.role "
#define SQL_ALBUM " al.id, al.title, al.year, w.name, al.work_id, al.color, al.song_count, al.description "
#define SQL_OBRA " w.id, w.name, w.color, w.song_count, w.year, w.kind "
