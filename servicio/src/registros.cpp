// Reading database rows into the JSON records the client reads, and the
// small helpers every endpoint shares (who is asking, ids, visibility).
#include <cmath>
#include <string>

#include "api.h"
#include "cripto.h"
#include "util.h"

namespace servicio {

namespace {
// 90 days in seconds, 7,776,000. abrirSesion and the renewal in usuarioPorToken both use it.
constexpr int64_t kVidaToken = 90LL * 86400;

Json textoONulo(const Sentencia& st, int c) {
    if (st.nulo(c)) return nullptr;
    return st.texto(c);
}
Json enteroONulo(const Sentencia& st, int c) {
    if (st.nulo(c)) return nullptr;
    return st.entero(c);
}
}  // namespace

// Doubles as the sign-in guard: an endpoint calls it and the exception ends the request with 401.
// tokenInvalido only picks between the two messages.
const Usuario& Peticion::cuenta() const {
    if (!usuario)
        throw ErrorApi(401, tokenInvalido ? "Tu sesión ha caducado. Vuelve a iniciar sesión."
                                          : "Inicia sesión para continuar.");
    return *usuario;
}

// A missing capture group, text that is not a number, and zero or a negative id all give the same
// 404 with the caller's message, so callers receive only positive ids.
int64_t Peticion::idRuta(size_t i, const char* noExiste) const {
    if (i >= http.matches.size()) throw ErrorApi(404, noExiste);
    auto n = leerEntero(http.matches[i].str());
    if (!n || *n <= 0) throw ErrorApi(404, noExiste);
    return *n;
}

// Keeps an absent parameter apart from an empty one: "?q=" yields an empty string, no q yields
// nullopt.
std::optional<std::string> Peticion::parametro(const char* nombre) const {
    if (!http.has_param(nombre)) return std::nullopt;
    return http.get_param_value(nombre);
}

// portada 0 means no picture and gives an empty string. With portada 1, song 42 on album 7 uses
// albumes/7.png, but without an album it falls through to canciones/42.png, as does any other
// non-zero value.
std::string portadaCancion(const std::string& origen, int64_t id, std::optional<int64_t> album, int portada) {
    if (portada == 1 && album) return origen + "/imagenes/albumes/" + std::to_string(*album) + ".png";
    if (portada != 0) return origen + "/imagenes/canciones/" + std::to_string(id) + ".png";
    return {};
}

// Reads fifteen consecutive columns, c to c + 14, by position. A query that feeds it must keep
// that order, and extra columns of its own have to come after them.
Json cancionDeFila(const Sentencia& st, int c, const std::string& origen) {
    Json j;
    int64_t id = st.entero(c);
    auto album = st.enteroOpt(c + 3);
    std::string cover = portadaCancion(origen, id, album, static_cast<int>(st.entero(c + 4)));
    j["id"] = id;
    j["title"] = st.texto(c + 1);
    j["artist"] = st.texto(c + 2);
    j["cover"] = cover.empty() ? Json(nullptr) : Json(cover);
    j["url"] = origen + "/audio/" + std::to_string(id) + "." + st.texto(c + 14);
    j["duration"] = st.entero(c + 5);
    j["type"] = st.texto(c + 6);
    j["year"] = enteroONulo(st, c + 7);
    j["episode"] = textoONulo(st, c + 8);
    j["work"] = textoONulo(st, c + 9);
    j["workId"] = enteroONulo(st, c + 10);
    j["color"] = textoONulo(st, c + 11);
    j["albumId"] = album ? Json(*album) : Json(nullptr);
    j["plays"] = st.entero(c + 12);
    j["favorites"] = st.entero(c + 13);
    return j;
}

// Takes five columns starting at c. The fourth is only a flag; the avatar's address is built from
// the user id.
Json perfilDeFila(const Sentencia& st, int c, const std::string& origen) {
    Json j;
    int64_t id = st.entero(c);
    j["id"] = id;
    j["username"] = st.texto(c + 1);
    j["displayName"] = st.texto(c + 2);
    j["avatar"] =
        st.entero(c + 3) ? Json(origen + "/imagenes/avatares/" + std::to_string(id) + ".png") : Json(nullptr);
    j["role"] = st.texto(c + 4);
    return j;
}

// Takes eight columns starting at c. Unlike songs and playlists, an album gets a cover address in
// every case, with no flag consulted.
Json albumDeFila(const Sentencia& st, int c, const std::string& origen) {
    Json j;
    int64_t id = st.entero(c);
    j["id"] = id;
    j["title"] = st.texto(c + 1);
    j["cover"] = origen + "/imagenes/albumes/" + std::to_string(id) + ".png";
    j["year"] = enteroONulo(st, c + 2);
    j["work"] = textoONulo(st, c + 3);
    j["workId"] = enteroONulo(st, c + 4);
    j["color"] = textoONulo(st, c + 5);
    j["songCount"] = st.entero(c + 6);
    j["description"] = textoONulo(st, c + 7);
    return j;
}

Json obraDeFila(const Sentencia& st, int c, const std::string& origen) {
    Json j;
    int64_t id = st.entero(c);
    j["id"] = id;
    j["name"] = st.texto(c + 1);
    j["color"] = st.texto(c + 2);
    j["cover"] = origen + "/imagenes/obras/" + std::to_string(id) + ".png";
    j["songCount"] = st.entero(c + 3);
    j["year"] = enteroONulo(st, c + 4);
    j["kind"] = st.texto(c + 5);
    return j;
}

// Steps through the caller's already bound statement, with the song columns starting at 0. An
// extra column is copied under claveExtra only if its index is not negative and the key is not
// null.
Json Api::listaCanciones(Sentencia& st, const Contexto& c, int columnaExtra, const char* claveExtra) {
    Json lista = Json::array();
    while (st.fila()) {
        Json s = cancionDeFila(st, 0, c.origen);
        if (columnaExtra >= 0 && claveExtra) {
            // The stored type decides the output: NULL stays null, integers pass unchanged, and
            // the rest is rounded to two decimals, so 3.14159 becomes 314.159, then 314, then
            // 3.14.
            if (st.nulo(columnaExtra))
                s[claveExtra] = nullptr;
            else if (st.esEntero(columnaExtra))
                s[claveExtra] = st.entero(columnaExtra);
            else
                s[claveExtra] = std::round(st.real(columnaExtra) * 100.0) / 100.0;
        }
        lista.push_back(std::move(s));
    }
    return lista;
}

Json Api::cancionPorId(int64_t id, const Contexto& c) {
    auto st = _db.preparar("SELECT" SQL_CANCION SQL_DESDE_CANCION "WHERE s.id = ?");
    st.con(id);
    if (!st.fila()) throw ErrorApi(404, "No encontramos esa canción.");
    return cancionDeFila(st, 0, c.origen);
}

// Accepts exactly 64 lowercase hex characters and turns anything else away before hashing or
// querying. The lookup goes by hash, and an expired row counts as no session.
std::optional<Usuario> Api::usuarioPorToken(const std::string& token) {
    if (token.size() != 64) return std::nullopt;
    for (char ch : token)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return std::nullopt;
    std::string h = hashToken(token);
    // One reading of the clock serves both the expiry test and the renewal.
    int64_t t = ahora();
    auto st = _db.preparar(
        "SELECT u.id, u.username, u.display_name, u.email, u.role, u.avatar, u.banner, t.expires_at "
        "FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.hash = ? AND t.expires_at > ?");
    st.con(h, t);
    if (!st.fila()) return std::nullopt;
    // Values fill Usuario by position, so this list, the SELECT and the twin pair in usuarioPorId
    // must change together.
    Usuario u{st.entero(0), st.texto(1),       st.texto(2),      st.texto(3),
              st.texto(4),  st.entero(5) != 0, st.entero(6) != 0};
    // Sliding expiry, written at most once a day per token.
    if (st.entero(7) < t + kVidaToken - 86400) {
        // A token issued at time 0 expires at 7,776,000. An hour later the threshold is 7,693,200,
        // so nothing is written; at 86,401 seconds it is 7,776,001 and the expiry moves forward.
        auto up = _db.preparar("UPDATE tokens SET expires_at = ? WHERE hash = ?");
        up.con(t + kVidaToken, h).ejecutar();
    }
    return u;
}

std::optional<Usuario> Api::usuarioPorId(int64_t id) {
    auto st = _db.preparar(
        "SELECT id, username, display_name, email, role, avatar, banner FROM users WHERE id = ?");
    st.con(id);
    if (!st.fila()) return std::nullopt;
    return Usuario{st.entero(0), st.texto(1),       st.texto(2),      st.texto(3),
                   st.texto(4),  st.entero(5) != 0, st.entero(6) != 0};
}

// Deletes by hash, since the token itself is not stored. A token without a row deletes nothing.
void Api::revocarToken(const std::string& token) {
    auto st = _db.preparar("DELETE FROM tokens WHERE hash = ?");
    st.con(hashToken(token)).ejecutar();
}

// The table keeps only the hash, so the returned string is the one chance to hand the token to the
// client. It must have the 64-character form usuarioPorToken accepts, or the session could not be
// used.
std::string Api::abrirSesion(int64_t usuario, const std::string& dispositivo, bool web) {
    std::string token = tokenNuevo();
    int64_t t = ahora();
    auto st = _db.preparar(
        "INSERT INTO tokens (hash, user_id, device, created_at, expires_at, web) VALUES (?, ?, ?, ?, ?, ?)");
    st.con(hashToken(token), usuario, dispositivo, t, t + kVidaToken, web).ejecutar();
    return token;
}

Api::FilaPlaylist Api::playlistVisible(int64_t id, const Contexto& c) {
    auto st =
        _db.preparar("SELECT id, owner_id, is_public, collaborative, title FROM playlists WHERE id = ?");
    st.con(id);
    // A private playlist of someone else answers exactly like a missing one,
    // so its existence is not revealed.
    if (!st.fila()) throw ErrorApi(404, "No encontramos esa playlist.");
    FilaPlaylist f{st.entero(0), st.entero(1), st.entero(2) != 0, st.entero(3) != 0, st.texto(4)};
    // Public playlists pass for everyone, private ones only for their owner. The collaborative
    // flag is returned to the caller but plays no part in this decision.
    if (!f.publica && f.owner != c.yo()) throw ErrorApi(404, "No encontramos esa playlist.");
    return f;
}

// The order of checks fixes the answer: 401 without a session, 404 for a playlist that is missing
// or private to someone else, and 403 for another user's public one.
Api::FilaPlaylist Api::playlistPropia(int64_t id, const Peticion& p) {
    // Called only for its exception; the returned account is not needed.
    p.cuenta();
    FilaPlaylist f = playlistVisible(id, p);
    if (f.owner != p.yo()) throw ErrorApi(403, "Solo quien creó la playlist puede cambiarla.");
    return f;
}

// Builds the full record for any existing id without looking at visibility, which is
// playlistVisible's job. The context affects only the image addresses and the isOwner and
// isFollowing fields.
Json Api::playlistDe(int64_t id, const Contexto& c) {
    auto st = _db.preparar(
        "SELECT p.id, p.title, p.description, p.is_public, p.collaborative, p.portada, u.display_name, "
        "p.owner_id, (SELECT COUNT(*) FROM playlist_songs x WHERE x.playlist_id = p.id), "
        "(SELECT COUNT(*) FROM playlist_follows f WHERE f.playlist_id = p.id), p.created_at, p.updated_at, "
        "u.username "
        "FROM playlists p JOIN users u ON u.id = p.owner_id WHERE p.id = ?");
    st.con(id);
    if (!st.fila()) throw ErrorApi(404, "No encontramos esa playlist.");
    Json j;
    int64_t owner = st.entero(7);
    j["id"] = id;
    j["title"] = st.texto(1);
    j["description"] = textoONulo(st, 2);
    j["cover"] =
        st.entero(5) ? Json(c.origen + "/imagenes/playlists/" + std::to_string(id) + ".png") : Json(nullptr);
    j["isPublic"] = st.entero(3) != 0;
    j["collaborative"] = st.entero(4) != 0;
    j["owner"] = st.texto(6);
    j["ownerId"] = owner;
    j["ownerUsername"] = st.texto(12);
    j["songCount"] = st.entero(8);
    j["followers"] = st.entero(9);
    Json mosaico = Json::array();
    {
        // Collects up to four different covers from the first 24 songs in playlist order. Songs
        // that use their album's picture share one address, so ten tracks of one album fill a
        // single tile.
        auto m = _db.preparar(
            "SELECT s.id, s.album_id, s.portada FROM playlist_songs ps JOIN songs s ON s.id = ps.song_id "
            "WHERE ps.playlist_id = ? ORDER BY ps.position LIMIT 24");
        m.con(id);
        while (m.fila() && mosaico.size() < 4) {
            std::string cover =
                portadaCancion(c.origen, m.entero(0), m.enteroOpt(1), static_cast<int>(m.entero(2)));
            // Songs without a picture take no tile, which is why more than four rows are read.
            if (cover.empty()) continue;
            bool repetida = false;
            for (const auto& x : mosaico)
                repetida = repetida || x == cover;
            if (!repetida) mosaico.push_back(cover);
        }
    }
    j["mosaic"] = std::move(mosaico);
    // The session is tested first, so an anonymous visitor is never reported as owner.
    j["isOwner"] = c.usuario && owner == c.yo();
    bool sigue = false;
    if (c.usuario) {
        auto f = _db.preparar("SELECT 1 FROM playlist_follows WHERE user_id = ? AND playlist_id = ?");
        f.con(c.yo(), id);
        sigue = f.fila();
    }
    j["isFollowing"] = sigue;
    j["createdAt"] = fechaLocal(st.entero(10));
    j["updatedAt"] = fechaLocal(st.entero(11));
    return j;
}

// Needs the playlist id in column 0 and keeps the query's order. All ids are read before
// playlistDe starts its own queries; if one of them no longer exists, its 404 ends the whole list.
Json Api::listaPlaylists(Sentencia& st, const Contexto& c) {
    std::vector<int64_t> ids;
    while (st.fila())
        ids.push_back(st.entero(0));
    Json lista = Json::array();
    for (int64_t id : ids)
        lista.push_back(playlistDe(id, c));
    return lista;
}

// user_id in column 3 serves twice: as the first profile column for perfilDeFila and for the
// "mine" test. The profile therefore spans columns 3 to 7.
Json Api::comentarioDe(const Sentencia& st, const Contexto& c, int64_t referencia) {
    // Columns: id, body, created_at, user_id, then the profile columns from 3.
    Json j;
    j["id"] = st.entero(0);
    j["body"] = st.texto(1);
    j["user"] = perfilDeFila(st, 3, c.origen);
    j["ago"] = haceCuanto(st.entero(2), referencia);
    j["createdAt"] = fechaLocal(st.entero(2));
    j["mine"] = c.usuario && st.entero(3) == c.yo();
    return j;
}

// Stores the notification as unread, with read fixed at 0 in the SQL.
void Api::notificar(int64_t usuario, const std::string& tipo, const std::string& titulo,
                    const std::string& cuerpo, const std::optional<std::string>& enlace) {
    auto st = _db.preparar(
        "INSERT INTO notifications (user_id, type, title, body, link, read, created_at) VALUES (?, ?, ?, ?, "
        "?, 0, ?)");
    st.con(usuario, tipo, titulo, cuerpo, enlace, ahora()).ejecutar();
}

// A missing key and an explicit null are treated alike: 400 when obligatorio, otherwise an empty
// string. A key that is present but holds "" passes even when obligatorio, so a caller that needs
// content must test the result.
std::string Api::textoDelCuerpo(const Peticion& p, const char* clave, bool obligatorio, size_t maximo,
                                const char* nombre) {
    auto it = p.cuerpo.find(clave);
    if (it == p.cuerpo.end() || it->is_null()) {
        if (obligatorio) throw ErrorApi(400, std::string("Falta ") + nombre + ".");
        return {};
    }
    if (!it->is_string())
        throw ErrorApi(400, std::string("El campo «") + clave + "» tiene que ser un texto.");
    std::string t = recortar(it->get<std::string>());
    // JSON can carry a NUL character as an escape, and std::string keeps it, so it has to be
    // looked for explicitly.
    if (t.find('\0') != std::string::npos)
        throw ErrorApi(400, std::string("El campo «") + clave + "» no es válido.");
    // The limit applies to the text after recortar and counts characters, not bytes: "ñandú" is 5
    // characters though it takes 7 bytes in UTF-8.
    if (longitudUtf8(t) > maximo)
        throw ErrorApi(400, std::string("El texto de ") + nombre + " no puede pasar de " +
                                std::to_string(maximo) + " caracteres.");
    return t;
}

}  // namespace servicio
