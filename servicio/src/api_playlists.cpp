// Playlist endpoints: the public explorer, one playlist with its songs, and
// every change, each checked against who owns the playlist.
#include <map>
#include <set>

#include "api.h"
#include "util.h"

namespace servicio {

namespace {

// Tells three cases apart: true, false, and not given (missing or null). Callers fill in the last
// one themselves, crearPlaylist with a fixed default and editarPlaylist with the stored value. The
// string "true" is rejected with a 400.
std::optional<bool> banderaDelCuerpo(const Json& cuerpo, const char* clave) {
    auto it = cuerpo.find(clave);
    if (it == cuerpo.end() || it->is_null()) return std::nullopt;
    if (!it->is_boolean())
        throw ErrorApi(400, std::string("El campo «") + clave + "» tiene que ser true o false.");
    return it->get<bool>();
}

// Takes an id as a number or as text, so 12 and "12" are equal. A fraction, a boolean or another
// type gives nullopt and not an error, and the caller decides what to answer.
std::optional<int64_t> idDelCuerpo(const Json& cuerpo, const char* clave) {
    auto it = cuerpo.find(clave);
    if (it == cuerpo.end() || it->is_null()) return std::nullopt;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_string()) return leerEntero(it->get<std::string>());
    return std::nullopt;
}

// Cuts to a number of characters, not bytes, without splitting one. Bytes of the form 10xxxxxx
// continue a UTF-8 character and aren't counted, and the loop stops at the byte that would start
// one too many. With a maximum of 2, añb gives añ, which is three bytes.
std::string truncar(const std::string& s, size_t maximo) {
    std::string r;
    size_t n = 0;
    for (char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++n > maximo) break;
        r += c;
    }
    return r;
}

}  // namespace

Json Api::playlistsPublicas(Peticion& p) {
    // The order is compared with the two known words and then just chooses between two fixed
    // queries; its text doesn't become part of the SQL.
    std::string orden = p.parametro("order").value_or("plays");
    if (orden != "plays" && orden != "recent")
        throw ErrorApi(400, "Orden no válido: usa «plays» o «recent».");
    // A missing parameter takes the default, something that isn't a number or is below 1 is a 400,
    // and a value that is too large is lowered without an error. A limit of 500 becomes 100, and
    // the reply reports the 100 that was used.
    auto numero = [&](const char* nombre, int64_t porDefecto, int64_t maximo) {
        auto v = p.parametro(nombre);
        if (!v) return porDefecto;
        auto n = leerEntero(*v);
        if (!n || *n < 1) throw ErrorApi(400, std::string("El parámetro «") + nombre + "» no es válido.");
        return std::min(*n, maximo);
    };
    int64_t pagina = numero("page", 1, 1000000), limite = numero("limit", 30, 100);
    // In the plays order one follow weighs as much as 50 plays: 2 follows and 30 plays score 130
    // and pass a list with 120 plays and no follows. The id at the end settles ties, so equal
    // scores don't move between one page and the next.
    auto st = _db.preparar(orden == "plays"
                               ? "SELECT p.id FROM playlists p WHERE p.is_public = 1 ORDER BY (SELECT "
                                 "COUNT(*) FROM playlist_follows f "
                                 "WHERE f.playlist_id = p.id) * 50 + p.plays DESC, p.id LIMIT ? OFFSET ?"
                               : "SELECT p.id FROM playlists p WHERE p.is_public = 1 ORDER BY p.created_at "
                                 "DESC, p.id DESC LIMIT ? "
                                 "OFFSET ?");
    // Pages count from 1, so page 3 with a limit of 30 skips 60 rows. With both values capped, the
    // product stays far below what int64_t can hold.
    st.con(limite, (pagina - 1) * limite);
    return {{"playlists", listaPlaylists(st, p)}, {"page", pagina}, {"limit", limite}};
}

// Joins the playlist's own data with its songs in position order, and marks for each song whether
// this viewer may remove it. The row from playlistVisible gives the owner and the collaborative
// flag that the marking needs.
Json Api::playlistCompleta(int64_t id, const Contexto& c) {
    FilaPlaylist f = playlistVisible(id, c);
    Json r;
    r["playlist"] = playlistDe(id, c);
    auto st = _db.preparar(
        "SELECT" SQL_CANCION ", ps.added_by" SQL_DESDE_CANCION
        "JOIN playlist_songs ps ON ps.song_id = s.id WHERE ps.playlist_id = ? ORDER BY ps.position");
    st.con(id);
    Json canciones = Json::array();
    // The check for a signed-in user comes first, so an anonymous visitor owns nothing and yo()
    // isn't compared.
    bool propia = c.usuario && f.owner == c.yo();
    while (st.fila()) {
        Json s = cancionDeFila(st, 0, c.origen);
        // Column 15 is ps.added_by, right after the song columns. It can be NULL, and such a song
        // belongs to no collaborator.
        bool mia = c.usuario && !st.nulo(15) && st.entero(15) == c.yo();
        // This is the rule that quitarDePlaylist enforces. Change the two together, or clients
        // will offer a button that is answered with a 403.
        s["canRemove"] = propia || (f.colaborativa && mia);
        canciones.push_back(std::move(s));
    }
    r["songs"] = std::move(canciones);
    return r;
}

Json Api::playlist(Peticion& p) {
    return playlistCompleta(p.idRuta(1, "No encontramos esa playlist."), p);
}

Json Api::crearPlaylist(Peticion& p) {
    const Usuario& u = p.cuenta();
    std::string titulo =
        textoDelCuerpo(p, "title", true, limites::kTituloPlaylist, "el nombre de la playlist");
    if (titulo.empty()) throw ErrorApi(400, "Ponle un nombre a la playlist.");
    std::string descripcion =
        textoDelCuerpo(p, "description", false, limites::kDescripcion, "la descripción");
    // Without flags in the body a new playlist is public and not collaborative.
    bool publica = banderaDelCuerpo(p.cuerpo, "is_public").value_or(true);
    bool colaborativa = banderaDelCuerpo(p.cuerpo, "is_collaborative").value_or(false);
    auto n = _db.preparar("SELECT COUNT(*) FROM playlists WHERE owner_id = ?");
    n.con(u.id);
    n.fila();
    // Counted before the insert, so an owner with 499 playlists can still create the 500th and the
    // next attempt is refused.
    if (n.entero(0) >= 500) throw ErrorApi(400, "Has llegado al máximo de 500 playlists.");
    int64_t t = ahora();
    // An empty description is stored as NULL. The busqueda column holds the normalised title and
    // description joined by a space, so it has to be written again whenever either changes, as
    // editarPlaylist does.
    _db.preparar(
           "INSERT INTO playlists (owner_id, title, description, is_public, collaborative, portada, plays, "
           "created_at, updated_at, busqueda) VALUES (?, ?, ?, ?, ?, 0, 0, ?, ?, ?)")
        .con(u.id, titulo, descripcion.empty() ? std::nullopt : std::optional<std::string>(descripcion),
             publica, colaborativa, t, t, normalizar(titulo + " " + descripcion))
        .ejecutar();
    p.estado = 201;
    // The last inserted id belongs to the insert just above; another insert in between would make
    // this return a different row.
    return {{"playlist", playlistDe(_db.ultimoId(), p)}};
}

// Changes the fields that were sent and keeps the rest: the stored values are loaded, overlaid
// with the body, and written back in a single UPDATE. It goes through playlistPropia, while adding
// and removing songs go through playlistVisible and compare the owner themselves.
Json Api::editarPlaylist(Peticion& p) {
    FilaPlaylist f = playlistPropia(p.idRuta(1, "No encontramos esa playlist."), p);
    auto st = _db.preparar("SELECT title, description, is_public, collaborative FROM playlists WHERE id = ?");
    st.con(f.id);
    st.fila();
    std::string titulo = st.texto(0), descripcion = st.texto(1);
    bool publica = st.entero(2) != 0, colaborativa = st.entero(3) != 0;
    // Asks whether the key is present, because a missing title keeps the old one while an empty
    // title is an error. For the description, sending an empty text is the way to clear it.
    if (p.cuerpo.contains("title")) {
        titulo = textoDelCuerpo(p, "title", true, limites::kTituloPlaylist, "el nombre de la playlist");
        if (titulo.empty()) throw ErrorApi(400, "Ponle un nombre a la playlist.");
    }
    if (p.cuerpo.contains("description"))
        descripcion = textoDelCuerpo(p, "description", false, limites::kDescripcion, "la descripción");
    // Here a missing flag and a null flag both leave the stored value as it was.
    publica = banderaDelCuerpo(p.cuerpo, "is_public").value_or(publica);
    colaborativa = banderaDelCuerpo(p.cuerpo, "is_collaborative").value_or(colaborativa);
    // The search text is rebuilt from the merged values, so changing just the title still keeps
    // the words of the old description.
    _db.preparar(
           "UPDATE playlists SET title = ?, description = ?, is_public = ?, collaborative = ?, updated_at = "
           "?, "
           "busqueda = ? WHERE id = ?")
        .con(titulo, descripcion.empty() ? std::nullopt : std::optional<std::string>(descripcion), publica,
             colaborativa, ahora(), normalizar(titulo + " " + descripcion), f.id)
        .ejecutar();
    return {{"playlist", playlistDe(f.id, p)}};
}

// Copies a playlist with its songs into a new one owned by the caller. The copy is not
// collaborative, has no cover and has zero plays, and it is public just when the caller owns the
// source and the source is public.
Json Api::clonarPlaylist(Peticion& p) {
    const Usuario& u = p.cuenta();
    FilaPlaylist f = playlistVisible(p.idRuta(1, "No encontramos esa playlist."), p);
    bool propia = f.owner == u.id;
    auto d = _db.preparar("SELECT description FROM playlists WHERE id = ?");
    d.con(f.id);
    d.fila();
    auto descripcion = d.textoOpt(0);
    // The suffix, with its leading space, is 8 characters long, so cutting the title to the limit
    // minus 8 leaves room for it and the result stays within kTituloPlaylist.
    std::string titulo = truncar(f.titulo, limites::kTituloPlaylist - 8) + " (copia)";
    int64_t t = ahora();
    // The playlist and its songs are committed together, so a failure between the two inserts
    // doesn't commit a copy without songs.
    BaseDatos::Transaccion tx(_db);
    // A copy of someone else's playlist starts private: it is the listener's own now.
    _db.preparar(
           "INSERT INTO playlists (owner_id, title, description, is_public, collaborative, portada, plays, "
           "created_at, updated_at, busqueda) VALUES (?, ?, ?, ?, 0, 0, 0, ?, ?, ?)")
        .con(u.id, titulo, descripcion, propia && f.publica, t, t,
             normalizar(titulo + " " + descripcion.value_or("")))
        .ejecutar();
    // Must be read before the songs are inserted, since those inserts change the last id.
    int64_t nueva = _db.ultimoId();
    // Positions are copied as they are, so gaps and order carry over. The caller becomes the one
    // who added every song, whoever added it to the source.
    _db.preparar(
           "INSERT INTO playlist_songs (playlist_id, song_id, position, added_by, added_at) SELECT ?, "
           "song_id, "
           "position, ?, ? FROM playlist_songs WHERE playlist_id = ?")
        .con(nueva, u.id, t, f.id)
        .ejecutar();
    tx.confirmar();
    p.estado = 201;
    return {{"playlist", playlistDe(nueva, p)}};
}

Json Api::borrarPlaylist(Peticion& p) {
    FilaPlaylist f = playlistPropia(p.idRuta(1, "No encontramos esa playlist."), p);
    _db.preparar("DELETE FROM playlists WHERE id = ?").con(f.id).ejecutar();
    return {{"msg", "Playlist borrada."}};
}

// Applies a new order that may name just some of the songs. With 5, 7, 9, 4 stored and 9, 5 sent,
// the result is 9, 5, 7, 4. The checks all run before the first write, so a bad list changes
// nothing.
Json Api::ordenarPlaylist(Peticion& p) {
    FilaPlaylist f = playlistPropia(p.idRuta(1, "No encontramos esa playlist."), p);
    auto it = p.cuerpo.find("song_ids");
    if (it == p.cuerpo.end() || !it->is_array()) throw ErrorApi(400, "Falta la lista «song_ids».");
    std::vector<int64_t> actual;
    {
        auto st = _db.preparar("SELECT song_id FROM playlist_songs WHERE playlist_id = ? ORDER BY position");
        st.con(f.id);
        while (st.fila())
            actual.push_back(st.entero(0));
    }
    // One set answers whether a song is in the playlist. The other catches repeats while reading
    // the body, and afterwards shows which songs were left out.
    std::set<int64_t> presentes(actual.begin(), actual.end()), vistos;
    std::vector<int64_t> nuevo;
    for (const auto& v : *it) {
        // Stricter than idDelCuerpo: an id written as text is refused here.
        if (!v.is_number_integer()) throw ErrorApi(400, "«song_ids» solo puede tener números de canción.");
        int64_t id = v.get<int64_t>();
        if (!presentes.count(id))
            throw ErrorApi(400, "La canción " + std::to_string(id) + " no está en la playlist.");
        if (!vistos.insert(id).second)
            throw ErrorApi(400, "La canción " + std::to_string(id) + " está repetida.");
        nuevo.push_back(id);
    }
    // Songs that a collaborator added meanwhile keep their relative order at the end.
    for (int64_t id : actual)
        if (!vistos.count(id)) nuevo.push_back(id);
    // Until the commit the rows hold a mixture of old and new positions, so the whole renumbering
    // goes in one transaction.
    BaseDatos::Transaccion tx(_db);
    auto up = _db.preparar("UPDATE playlist_songs SET position = ? WHERE playlist_id = ? AND song_id = ?");
    for (size_t i = 0; i < nuevo.size(); ++i) {
        // Positions are written from 1 without gaps, which also closes those left by removed
        // songs. One prepared statement serves the whole loop and is reset before the next values
        // are bound.
        up.con(static_cast<int64_t>(i + 1), f.id, nuevo[i]).ejecutar();
        up.reiniciar();
    }
    _db.preparar("UPDATE playlists SET updated_at = ? WHERE id = ?").con(ahora(), f.id).ejecutar();
    tx.confirmar();
    return {{"songCount", static_cast<int64_t>(nuevo.size())}};
}

// A switch: the first call follows, the next one stops following. The delete is tried first, and
// if it removed nothing the user wasn't following, so the follow is inserted.
Json Api::seguirPlaylist(Peticion& p) {
    const Usuario& u = p.cuenta();
    FilaPlaylist f = playlistVisible(p.idRuta(1, "No encontramos esa playlist."), p);
    if (f.owner == u.id) throw ErrorApi(400, "No puedes seguir tu propia playlist.");
    _db.preparar("DELETE FROM playlist_follows WHERE user_id = ? AND playlist_id = ?")
        .con(u.id, f.id)
        .ejecutar();
    // Has to be read right after the DELETE, because any later write replaces the number of
    // changes.
    bool sigue = _db.cambios() == 0;
    if (sigue) {
        _db.preparar("INSERT INTO playlist_follows (user_id, playlist_id, created_at) VALUES (?, ?, ?)")
            .con(u.id, f.id, ahora())
            .ejecutar();
        // The owner is told about a new follow; stopping sends nothing.
        notificar(f.owner, "playlist_follow", u.displayName + " sigue tu playlist", "«" + f.titulo + "»",
                  "/playlist/" + std::to_string(f.id));
    }
    auto n = _db.preparar("SELECT COUNT(*) FROM playlist_follows WHERE playlist_id = ?");
    n.con(f.id);
    n.fila();
    return {{"isFollowing", sigue}, {"followers", n.entero(0)}};
}

// Adds a song at the end of the list. Repeating the request does no harm: a song that is already
// there answers already = true and leaves the rows untouched.
Json Api::anadirAPlaylist(Peticion& p) {
    const Usuario& u = p.cuenta();
    FilaPlaylist f = playlistVisible(p.idRuta(1, "No encontramos esa playlist."), p);
    // On a collaborative playlist, any signed-in user who gets past playlistVisible may add songs;
    // on the others, just the owner.
    if (f.owner != u.id && !f.colaborativa)
        throw ErrorApi(403, "Solo quien creó la playlist puede añadir canciones.");
    auto cancion = idDelCuerpo(p.cuerpo, "song_id");
    if (!cancion || *cancion <= 0) throw ErrorApi(400, "Falta la canción que quieres añadir.");
    cancionPorId(*cancion, p);
    // The count and the highest position are separate because removing songs leaves gaps: with
    // positions 1 and 3 the count is 2 but the next place is 4. COALESCE turns the NULL of an
    // empty list into 0, so the first song gets position 1.
    auto cuenta = [&] {
        auto n = _db.preparar(
            "SELECT COUNT(*), COALESCE(MAX(position), 0) FROM playlist_songs WHERE playlist_id = ?");
        n.con(f.id);
        n.fila();
        return std::pair<int64_t, int64_t>(n.entero(0), n.entero(1));
    };
    // Comes before the size limit, so asking for a song that is already in a full playlist isn't
    // an error.
    auto ya = _db.preparar("SELECT 1 FROM playlist_songs WHERE playlist_id = ? AND song_id = ?");
    ya.con(f.id, *cancion);
    if (ya.fila()) return {{"already", true}, {"songCount", cuenta().first}};
    auto [total, ultima] = cuenta();
    if (static_cast<size_t>(total) >= limites::kCancionesPorPlaylist)
        throw ErrorApi(400, "La playlist ya tiene el máximo de canciones.");
    int64_t t = ahora();
    _db.preparar(
           "INSERT INTO playlist_songs (playlist_id, song_id, position, added_by, added_at) VALUES (?, ?, ?, "
           "?, ?)")
        .con(f.id, *cancion, ultima + 1, u.id, t)
        .ejecutar();
    _db.preparar("UPDATE playlists SET updated_at = ? WHERE id = ?").con(t, f.id).ejecutar();
    // The total was read before the insert, hence the one added here.
    return {{"already", false}, {"songCount", total + 1}};
}

// The owner may remove any song; a collaborator may remove the ones they added, and just while the
// playlist is still collaborative. Once that flag is off, their songs stay until the owner takes
// them out.
Json Api::quitarDePlaylist(Peticion& p) {
    const Usuario& u = p.cuenta();
    FilaPlaylist f = playlistVisible(p.idRuta(1, "No encontramos esa playlist."), p);
    int64_t cancion = p.idRuta(2, "Esa canción no está en la playlist.");
    auto st = _db.preparar("SELECT added_by FROM playlist_songs WHERE playlist_id = ? AND song_id = ?");
    st.con(f.id, cancion);
    // A song that isn't in the list is a 404 for everybody; the check on who may remove it comes
    // after, since it needs the row.
    if (!st.fila()) throw ErrorApi(404, "Esa canción no está en la playlist.");
    bool suya = !st.nulo(0) && st.entero(0) == u.id;
    if (f.owner != u.id && !(f.colaborativa && suya))
        throw ErrorApi(403, f.colaborativa ? "Solo puedes quitar las canciones que añadiste tú."
                                           : "Solo quien creó la playlist puede quitar canciones.");
    // The remaining positions aren't renumbered. Reading sorts by position, so a gap doesn't alter
    // the order.
    _db.preparar("DELETE FROM playlist_songs WHERE playlist_id = ? AND song_id = ?")
        .con(f.id, cancion)
        .ejecutar();
    _db.preparar("UPDATE playlists SET updated_at = ? WHERE id = ?").con(ahora(), f.id).ejecutar();
    auto n = _db.preparar("SELECT COUNT(*) FROM playlist_songs WHERE playlist_id = ?");
    n.con(f.id);
    n.fila();
    return {{"songCount", n.entero(0)}};
}

// The table of method, path pattern and handler, built on the first call and shared afterwards.
// Groups are numbered from the left and handlers fetch them by number, as quitarDePlaylist does
// with 1 and 2, so a new group in front shifts them. A group matches one path segment and doesn't
// cross a slash, so against a whole path /songs/5 and /songs/5/related fit different patterns.
const std::vector<Api::Ruta>& Api::rutas() {
    static const std::vector<Ruta> r = {
        {"GET", R"(/api/v1/home)", &Api::home},
        {"GET", R"(/api/v1/songs)", &Api::canciones},
        {"GET", R"(/api/v1/songs/([^/]+)/related)", &Api::relacionadas},
        {"GET", R"(/api/v1/songs/([^/]+))", &Api::cancion},
        {"POST", R"(/api/v1/songs/([^/]+)/rate)", &Api::valorar},
        {"POST", R"(/api/v1/songs/([^/]+)/favorite)", &Api::favorita},
        {"POST", R"(/api/v1/songs/([^/]+)/play)", &Api::escucha},
        {"GET", R"(/api/v1/songs/([^/]+)/comments)", &Api::comentarios},
        {"POST", R"(/api/v1/songs/([^/]+)/comments)", &Api::comentar},
        {"POST", R"(/api/v1/comments/([^/]+)/report)", &Api::denunciar},
        {"GET", R"(/api/v1/chat)", &Api::chat},
        {"POST", R"(/api/v1/chat)", &Api::enviarChat},
        {"GET", R"(/api/v1/search)", &Api::buscar},
        {"GET", R"(/api/v1/rankings)", &Api::rankings},
        {"GET", R"(/api/v1/albums/([^/]+))", &Api::album},
        {"GET", R"(/api/v1/playlists)", &Api::playlistsPublicas},
        {"POST", R"(/api/v1/playlists)", &Api::crearPlaylist},
        {"GET", R"(/api/v1/playlists/([^/]+))", &Api::playlist},
        {"POST", R"(/api/v1/playlists/([^/]+))", &Api::editarPlaylist},
        {"DELETE", R"(/api/v1/playlists/([^/]+))", &Api::borrarPlaylist},
        {"POST", R"(/api/v1/playlists/([^/]+)/clone)", &Api::clonarPlaylist},
        {"POST", R"(/api/v1/playlists/([^/]+)/order)", &Api::ordenarPlaylist},
        {"POST", R"(/api/v1/playlists/([^/]+)/follow)", &Api::seguirPlaylist},
        {"POST", R"(/api/v1/playlists/([^/]+)/songs)", &Api::anadirAPlaylist},
        {"DELETE", R"(/api/v1/playlists/([^/]+)/songs/([^/]+))", &Api::quitarDePlaylist},
        {"GET", R"(/api/v1/me)", &Api::yo},
        {"GET", R"(/api/v1/me/favorites)", &Api::favoritas},
        {"GET", R"(/api/v1/me/history)", &Api::historial},
        {"GET", R"(/api/v1/me/playlists)", &Api::misPlaylists},
        {"GET", R"(/api/v1/me/notifications)", &Api::notificaciones},
        {"POST", R"(/api/v1/me/notifications/read)", &Api::marcarLeidas},
        {"GET", R"(/api/v1/me/summary)", &Api::resumen},
        {"GET", R"(/api/v1/users/([^/]+))", &Api::perfil},
        {"POST", R"(/api/v1/auth/login)", &Api::login},
        {"POST", R"(/api/v1/auth/logout)", &Api::logout},
    };
    return r;
}

}  // namespace servicio
