// Account endpoints: sign-in, the signed-in listener's library, notifications,
// the listening summary and public profiles.
#include <algorithm>
#include <map>
#include <set>

#include "api.h"
#include "cripto.h"
#include "util.h"

namespace servicio {

namespace {

// A hash for unknown e-mails, so a wrong address costs as long as a wrong password.
const std::string& hashFicticio() {
    // A function-local static is built on the first call and kept, so the slow hashing of this
    // text happens once and later calls return the same string. C++ makes that first construction
    // run once even if two threads arrive together.
    static const std::string h = hashClave("no-es-ninguna-cuenta");
    return h;
}

}  // namespace

std::optional<Usuario> Api::comprobarCredenciales(const std::string& email, const std::string& clave) {
    auto st = _db.preparar("SELECT id, pass_hash FROM users WHERE email = ? COLLATE NOCASE");
    st.con(email);
    std::optional<int64_t> id;
    std::string hash = hashFicticio();
    if (st.fila()) {
        id = st.entero(0);
        hash = st.texto(1);
    }
    return id && comprobarClave(hash, clave) ? usuarioPorId(*id) : std::nullopt;
}

// Builds the account as its owner sees it, e-mail included, which is why login and yo use it while
// public profiles are put together in perfilCompleto. The three stats are counted afresh in the
// database on each call.
static Json usuarioJson(BaseDatos& db, const Usuario& u, const std::string& origen) {
    // The query must have one placeholder, for the user id. A COUNT(*) without GROUP BY yields
    // exactly one row even when nothing matches, so the result of fila() needs no check.
    auto cuenta = [&](const char* sql) {
        auto st = db.preparar(sql);
        st.con(u.id);
        st.fila();
        return st.entero(0);
    };
    Json j;
    j["id"] = u.id;
    j["username"] = u.username;
    j["displayName"] = u.displayName;
    j["email"] = u.email;
    // The user row tells whether there is a picture; the address itself is derived from the id, so
    // id 7 gives /imagenes/avatares/7.png after the origin. Without a picture the key is still
    // sent, with null.
    j["avatar"] =
        u.avatar ? Json(origen + "/imagenes/avatares/" + std::to_string(u.id) + ".png") : Json(nullptr);
    j["banner"] =
        u.banner ? Json(origen + "/imagenes/banners/" + std::to_string(u.id) + ".png") : Json(nullptr);
    j["role"] = u.role;
    j["stats"] = {{"favorites", cuenta("SELECT COUNT(*) FROM favorites WHERE user_id = ?")},
                  {"playlists", cuenta("SELECT COUNT(*) FROM playlists WHERE owner_id = ?")},
                  {"plays", cuenta("SELECT COUNT(*) FROM plays WHERE user_id = ?")}};
    return j;
}

// Works in a fixed order: check the fields, read id and hash under the lock, release the lock
// while hashing, take it back, and load the user again before a session is opened. A new step that
// touches the database belongs before the unlock or after the relock.
Json Api::login(Peticion& p) {
    // A missing or null field reads as an empty string, which the checks below then judge. A value
    // of another type, such as a number, is a 400 that names the field.
    auto texto = [&](const char* k) -> std::string {
        auto it = p.cuerpo.find(k);
        if (it == p.cuerpo.end() || it->is_null()) return {};
        if (!it->is_string())
            throw ErrorApi(400, std::string("El campo «") + k + "» tiene que ser un texto.");
        return it->get<std::string>();
    };
    // The e-mail and device name are trimmed, but the password is taken exactly as sent, because
    // spaces at its ends are part of it.
    std::string email = recortar(texto("email"));
    std::string clave = texto("password");
    std::string dispositivo = recortar(texto("device"));
    if (email.empty() || clave.empty()) throw ErrorApi(400, "Escribe tu correo y tu contraseña.");
    // Both limits are in bytes. Going over one gives the same 401 as a wrong password and stops
    // before the query, so an enormous password is not hashed.
    if (email.size() > 254 || clave.size() > 1024) throw ErrorApi(401, "Correo o contraseña incorrectos.");
    if (longitudUtf8(dispositivo) > 100) dispositivo.resize(100);

    auto st = _db.preparar("SELECT id, pass_hash FROM users WHERE email = ? COLLATE NOCASE");
    st.con(email);
    std::optional<int64_t> id;
    // Starts from the placeholder hash and is replaced if a row is found. Both values are copied
    // into locals here because the lock is released before they are used.
    std::string hash = hashFicticio();
    if (st.fila()) {
        id = st.entero(0);
        hash = st.texto(1);
    }
    // Hashing takes a noticeable moment; nothing else waits for it.
    if (p.cerrojo) p.cerrojo->unlock();
    // Runs whether or not the address was found, so both cases pay for one hash check. The id is
    // looked at afterwards, together with the result.
    bool valida = comprobarClave(hash, clave);
    if (p.cerrojo) p.cerrojo->lock();
    if (!id || !valida) throw ErrorApi(401, "Correo o contraseña incorrectos.");
    // The lock was free during the hashing, so another request may have changed or removed the
    // account since the first query. It is read again, and a missing one gives the same 401.
    auto u = usuarioPorId(*id);
    if (!u) throw ErrorApi(401, "Correo o contraseña incorrectos.");
    std::string token = abrirSesion(u->id, dispositivo.empty() ? "App" : dispositivo, false);
    return {{"token", token}, {"user", usuarioJson(_db, *u, p.origen)}};
}

// Hands over just the token that came with this request; the reply doesn't depend on how many
// other sessions the account has.
Json Api::logout(Peticion& p) {
    p.cuenta();
    revocarToken(p.token);
    return {{"msg", "Has cerrado la sesión."}};
}

Json Api::yo(Peticion& p) {
    return {{"user", usuarioJson(_db, p.cuenta(), p.origen)}};
}

Json Api::favoritas(Peticion& p) {
    const Usuario& u = p.cuenta();
    // The macros are string literals that the compiler joins with the text around them, so spaces
    // at the seams matter. The song id breaks ties, which keeps songs marked at the same second in
    // a steady order.
    auto st = _db.preparar(
        "SELECT" SQL_CANCION SQL_DESDE_CANCION
        "JOIN favorites f ON f.song_id = s.id WHERE f.user_id = ? ORDER BY f.created_at DESC, s.id");
    st.con(u.id);
    return {{"songs", listaCanciones(st, p)}};
}

// Shows each song once, at its latest play: a song heard at times 10 and 50 gives one row with 50.
// The inner query picks the 100 latest songs, and the outer ORDER BY is needed as well because a
// join doesn't promise to keep the order of its subquery.
Json Api::historial(Peticion& p) {
    const Usuario& u = p.cuenta();
    // The extra column h.ult comes after those of SQL_CANCION and is read below as column 15. If
    // that macro gains or loses a column, the index 15 must change here, in perfilCompleto and in
    // playlistCompleta.
    auto st = _db.preparar(
        "SELECT" SQL_CANCION ", h.ult" SQL_DESDE_CANCION
        "JOIN (SELECT song_id, MAX(played_at) AS ult FROM plays WHERE user_id = ? "
        "GROUP BY song_id ORDER BY ult DESC LIMIT 100) h ON h.song_id = s.id ORDER BY h.ult DESC");
    st.con(u.id);
    Json lista = Json::array();
    // One reading of the clock serves the whole list, so two songs played at the same time can't
    // show different ages.
    int64_t t = ahora();
    while (st.fila()) {
        Json s = cancionDeFila(st, 0, p.origen);
        s["playedAt"] = fechaLocal(st.entero(15));
        s["ago"] = haceCuanto(st.entero(15), t);
        lista.push_back(std::move(s));
    }
    return {{"songs", std::move(lista)}};
}

Json Api::misPlaylists(Peticion& p) {
    const Usuario& u = p.cuenta();
    auto propias =
        _db.preparar("SELECT id FROM playlists WHERE owner_id = ? ORDER BY updated_at DESC, id DESC");
    propias.con(u.id);
    // A followed playlist that has since turned private is left out, but its follow row stays, so
    // it shows up again if it is made public. The test on owner_id lets a user's own private list
    // through.
    auto seguidas = _db.preparar(
        "SELECT p.id FROM playlist_follows f JOIN playlists p ON p.id = f.playlist_id WHERE f.user_id = ? "
        "AND (p.is_public = 1 OR p.owner_id = f.user_id) ORDER BY f.created_at DESC, p.id");
    seguidas.con(u.id);
    return {{"own", listaPlaylists(propias, p)}, {"followed", listaPlaylists(seguidas, p)}};
}

// Returns the latest 50 notifications with the number of unread ones. That number is counted over
// the whole table, so it can be larger than the unread items in the list.
Json Api::notificaciones(Peticion& p) {
    const Usuario& u = p.cuenta();
    auto n = _db.preparar("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND read = 0");
    n.con(u.id);
    n.fila();
    Json items = Json::array();
    auto st = _db.preparar(
        "SELECT id, type, title, body, link, read, created_at FROM notifications WHERE user_id = ? "
        "ORDER BY created_at DESC, id DESC LIMIT 50");
    st.con(u.id);
    int64_t t = ahora();
    while (st.fila()) {
        Json j;
        j["id"] = st.entero(0);
        j["type"] = st.texto(1);
        j["title"] = st.texto(2);
        j["body"] = st.texto(3);
        // Stored links go through sustituirOrigen with the origin of this request before they are
        // sent. A notification without a link keeps an explicit null.
        j["link"] = st.nulo(4) ? Json(nullptr) : Json(sustituirOrigen(st.texto(4), p.origen));
        j["read"] = st.entero(5) != 0;
        j["ago"] = haceCuanto(st.entero(6), t);
        j["createdAt"] = fechaLocal(st.entero(6));
        items.push_back(std::move(j));
    }
    return {{"unread", n.entero(0)}, {"items", std::move(items)}};
}

Json Api::marcarLeidas(Peticion& p) {
    const Usuario& u = p.cuenta();
    // The condition read = 0 limits the update to rows that really change, so cambios() gives the
    // number newly marked. A second call in a row answers marked 0.
    _db.preparar("UPDATE notifications SET read = 1 WHERE user_id = ? AND read = 0").con(u.id).ejecutar();
    return {{"marked", _db.cambios()}, {"unread", 0}};
}

// Sums up a listener's plays, for one local calendar year or for the whole history when anio is
// empty. It reads the years with plays, then the details of the songs involved, then the plays
// themselves, tallying them in one pass. The sections after that only sort the tallies and keep
// the leaders.
Json Api::resumenDe(int64_t usuario, std::optional<int> anio, const Contexto& c) {
    Json anios = Json::array();
    {
        // The years come from the whole history whatever year was asked for, so a client can offer
        // the others. They are taken in local time, like the limits of the range below.
        auto st = _db.preparar(
            "SELECT DISTINCT CAST(strftime('%Y', played_at, 'unixepoch', 'localtime') AS INTEGER) AS a FROM "
            "plays "
            "WHERE user_id = ? ORDER BY a");
        st.con(usuario);
        while (st.fila())
            anios.push_back(st.entero(0));
    }
    // The range includes desde and excludes hasta, so midnight on 1 January falls in one year and
    // not in two.
    int64_t desde = 0, hasta = INT64_MAX;
    if (anio) {
        // For 2024 the texts are 2024-01-01 00:00:00 and 2025-01-01 00:00:00. If either can't be
        // read as a date, that side of the range stays open.
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%04d-01-01 00:00:00", *anio);
        std::snprintf(b, sizeof b, "%04d-01-01 00:00:00", *anio + 1);
        desde = leerFechaLocal(a).value_or(0);
        hasta = leerFechaLocal(b).value_or(INT64_MAX);
    }
    struct Info {
        std::string artista, obra, color, tipo;
        // Comes from whether the joined work name is NULL. It keeps songs without a work out of
        // the works tally, where they would otherwise gather under one name.
        bool conObra = false;
    };
    std::map<int64_t, Info> info;
    {
        // Details are fetched once per song and not once per play. The LEFT JOIN keeps songs that
        // belong to no work.
        auto st = _db.preparar(
            "SELECT s.id, ar.name, w.name, w.color, s.type FROM songs s JOIN artists ar ON ar.id = "
            "s.artist_id "
            "LEFT JOIN works w ON w.id = s.work_id WHERE s.id IN (SELECT DISTINCT song_id FROM plays WHERE "
            "user_id = ? AND played_at >= ? AND played_at < ?)");
        st.con(usuario, desde, hasta);
        while (st.fila())
            info[st.entero(0)] = {st.texto(1), st.texto(2), st.texto(3), st.texto(4), !st.nulo(2)};
    }
    int64_t plays = 0, segundos = 0;
    // Being a set, it drops repeated days and gives them back in ascending order; the streak loop
    // below needs both.
    std::set<int64_t> dias;
    std::map<int64_t, std::pair<int64_t, int64_t>> porCancion;  // times, last played
    std::map<std::string, int64_t> porArtista, porTipo;
    // Keyed by the work's name, with its colour and count as the value, so two works with the same
    // name are counted as one. Artists are merged by name in the same way.
    std::map<std::string, std::pair<std::string, int64_t>> porObra;
    std::map<std::pair<int, int>, int64_t> porMes;
    {
        auto st = _db.preparar(
            "SELECT song_id, played_at, seconds FROM plays WHERE user_id = ? AND played_at >= ? AND "
            "played_at < ?");
        st.con(usuario, desde, hasta);
        while (st.fila()) {
            int64_t id = st.entero(0), t = st.entero(1);
            ++plays;
            segundos += st.entero(2);
            FechaCivil f = fechaCivil(t);
            dias.insert(diaAbsoluto(f));
            auto& pc = porCancion[id];
            ++pc.first;
            pc.second = std::max(pc.second, t);
            ++porMes[{f.anio, f.mes}];
            auto it = info.find(id);
            // A play with no song details has already been added to the totals, the days and the
            // months; the artist, type and work tallies skip it.
            if (it == info.end()) continue;
            ++porArtista[it->second.artista];
            ++porTipo[it->second.tipo];
            if (it->second.conObra) {
                auto& o = porObra[it->second.obra];
                o.first = it->second.color;
                ++o.second;
            }
        }
    }
    // Finds the longest run of consecutive days. Days 10, 11, 12, 15, 16 make actual go 1, 2, 3,
    // 1, 2, so racha ends at 3; with no plays it stays 0.
    int64_t racha = 0, actual = 0, previo = INT64_MIN;
    for (int64_t d : dias) {
        actual = (previo != INT64_MIN && d == previo + 1) ? actual + 1 : 1;
        racha = std::max(racha, actual);
        previo = d;
    }

    Json s;
    s["plays"] = plays;
    s["seconds"] = segundos;
    s["distinct"] = static_cast<int64_t>(porCancion.size());
    s["days"] = static_cast<int64_t>(dias.size());
    s["streak"] = racha;
    {
        std::vector<std::pair<int64_t, std::pair<int64_t, int64_t>>> v(porCancion.begin(), porCancion.end());
        // Sorts by plays, then by latest play, then by lower id. No two entries compare equal, so
        // the same data gives the same top five.
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
            if (a.second.first != b.second.first) return a.second.first > b.second.first;
            if (a.second.second != b.second.second) return a.second.second > b.second.second;
            return a.first < b.first;
        });
        Json top = Json::array();
        for (size_t i = 0; i < v.size() && i < 5; ++i) {
            Json song = cancionPorId(v[i].first, c);
            song["times"] = v[i].second.first;
            top.push_back(std::move(song));
        }
        s["topSongs"] = std::move(top);
    }
    // The map hands over its names in byte order and the stable sort keeps that order among equal
    // counts: A 3, B 5, C 3 becomes B, A, C.
    auto ordenados = [](const std::map<std::string, int64_t>& m) {
        std::vector<std::pair<std::string, int64_t>> v(m.begin(), m.end());
        std::stable_sort(v.begin(), v.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        return v;
    };
    {
        Json top = Json::array();
        auto v = ordenados(porArtista);
        for (size_t i = 0; i < v.size() && i < 5; ++i)
            top.push_back({{"name", v[i].first}, {"times", v[i].second}});
        s["topArtists"] = std::move(top);
    }
    {
        std::vector<std::pair<std::string, std::pair<std::string, int64_t>>> v(porObra.begin(),
                                                                               porObra.end());
        std::stable_sort(v.begin(), v.end(),
                         [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
        Json top = Json::array();
        for (size_t i = 0; i < v.size() && i < 5; ++i)
            top.push_back(
                {{"name", v[i].first}, {"color", v[i].second.first}, {"times", v[i].second.second}});
        s["topWorks"] = std::move(top);
    }
    {
        auto v = ordenados(porTipo);
        s["type"] = v.empty() ? Json(nullptr) : Json{{"type", v[0].first}, {"times", v[0].second}};
    }
    {
        std::pair<int, int> mejor{0, 0};
        int64_t veces = 0;
        // Months are visited from oldest to newest and the comparison is strict, so the earlier
        // month wins a tie. The pair {0, 0} isn't sent, because with no plays the answer is null.
        for (const auto& [m, n] : porMes)
            if (n > veces) {
                veces = n;
                mejor = m;
            }
        s["month"] = veces == 0 ? Json(nullptr)
                                : Json{{"year", mejor.first}, {"month", mejor.second}, {"times", veces}};
    }
    return {
        {"years", std::move(anios)}, {"year", anio ? Json(*anio) : Json(nullptr)}, {"summary", std::move(s)}};
}

Json Api::resumen(Peticion& p) {
    const Usuario& u = p.cuenta();
    std::optional<int> anio;
    // An empty year parameter counts as absent and gives the whole history. The range check keeps
    // the value within four digits and makes the narrowing to int lossless.
    if (auto y = p.parametro("year"); y && !y->empty()) {
        auto n = leerEntero(*y);
        if (!n || *n < 1970 || *n > 9999) throw ErrorApi(400, "El año no es válido.");
        anio = static_cast<int>(*n);
    }
    return resumenDe(u.id, anio, p);
}

Json Api::perfilCompleto(const std::string& nombre, const Contexto& c) {
    // Over 60 bytes the answer is the same 404 as for an unknown name, without a query.
    if (nombre.empty() || nombre.size() > 60) throw ErrorApi(404, "No encontramos a ese usuario.");
    auto st = _db.preparar("SELECT" SQL_PERFIL
                           ", u.bio, u.banner, u.comparte, u.links, u.created_at FROM users u "
                           "WHERE u.username = ? COLLATE NOCASE");
    st.con(nombre);
    if (!st.fila()) throw ErrorApi(404, "No encontramos a ese usuario.");
    Json user = perfilDeFila(st, 0, c.origen);
    int64_t id = st.entero(0);
    bool esYo = c.yo() == id;
    // Owners see their own profile in full whatever the setting says.
    bool comparte = esYo || st.entero(7) != 0;
    // The columns of SQL_PERFIL take indexes 0 to 4, so the ones added in this query run from 5
    // (bio) to 9 (created_at). A change to the macro shifts them.
    user["bio"] = st.nulo(5) ? Json(nullptr) : Json(st.texto(5));
    user["banner"] =
        st.entero(6) ? Json(c.origen + "/imagenes/banners/" + std::to_string(id) + ".png") : Json(nullptr);
    user["isMe"] = esYo;
    auto cuenta = [&](const char* sql) {
        auto q = _db.preparar(sql);
        q.con(id);
        q.fila();
        return q.entero(0);
    };
    // Owners get the count of their playlists with the private ones; other viewers get the public
    // ones, matching the list further down.
    user["stats"] = {
        {"plays", cuenta("SELECT COUNT(*) FROM plays WHERE user_id = ?")},
        {"favorites", cuenta("SELECT COUNT(*) FROM favorites WHERE user_id = ?")},
        {"playlists", esYo ? cuenta("SELECT COUNT(*) FROM playlists WHERE owner_id = ?")
                           : cuenta("SELECT COUNT(*) FROM playlists WHERE owner_id = ? AND is_public = 1")},
        {"comments", cuenta("SELECT COUNT(*) FROM comments WHERE user_id = ?")}};
    // The last argument turns parse exceptions off, so damaged text gives a discarded value. That
    // is not an array, and the profile then shows an empty list of links.
    Json enlaces = Json::parse(sustituirOrigen(st.texto(8), c.origen), nullptr, false);
    user["links"] = enlaces.is_array() ? enlaces : Json::array();
    user["memberSince"] = fechaLocal(st.entero(9));

    Json r;
    r["user"] = std::move(user);
    // These start as empty arrays, so a section that isn't filled is sent as [] and its key is
    // still there.
    Json top = Json::array(), favs = Json::array(), recientes = Json::array(), listas = Json::array();
    if (comparte) {
        auto t = _db.preparar(
            "SELECT" SQL_CANCION ", n.veces" SQL_DESDE_CANCION
            "JOIN (SELECT song_id, COUNT(*) AS veces, MAX(played_at) AS ult FROM plays WHERE "
            "user_id = ? GROUP BY song_id ORDER BY veces DESC, ult DESC LIMIT 10) n ON n.song_id "
            "= s.id ORDER BY n.veces DESC, n.ult DESC");
        t.con(id);
        // Column 15 is n.veces, the play count that follows the song columns; it is added to each
        // song under the key times.
        top = listaCanciones(t, c, 15, "times");
        auto f = _db.preparar(
            "SELECT" SQL_CANCION SQL_DESDE_CANCION
            "JOIN favorites f ON f.song_id = s.id WHERE f.user_id = ? ORDER BY f.created_at DESC "
            "LIMIT 20");
        f.con(id);
        favs = listaCanciones(f, c);
        auto l = _db.preparar(esYo ? "SELECT id FROM playlists WHERE owner_id = ? ORDER BY updated_at DESC"
                                   : "SELECT id FROM playlists WHERE owner_id = ? AND is_public = 1 ORDER BY "
                                     "updated_at DESC");
        l.con(id);
        listas = listaPlaylists(l, c);
    }
    {
        auto rc =
            _db.preparar("SELECT" SQL_CANCION SQL_DESDE_CANCION
                         "JOIN (SELECT song_id, MAX(played_at) AS ult FROM plays WHERE user_id = ? GROUP BY "
                         "song_id ORDER BY ult DESC LIMIT 12) h ON h.song_id = s.id ORDER BY h.ult DESC");
        rc.con(id);
        recientes = listaCanciones(rc, c);
    }
    r["top"] = std::move(top);
    r["recent"] = std::move(recientes);
    r["favorites"] = std::move(favs);
    r["playlists"] = std::move(listas);
    return r;
}

Json Api::perfil(Peticion& p) {
    // Element 0 of the matches is the whole path, so 1 is the first group of the route pattern,
    // the user name.
    return perfilCompleto(p.http.matches[1].str(), p);
}

}  // namespace servicio
