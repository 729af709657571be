// Catalogue endpoints: home feed, song lists and details, ratings,
// favourites, plays, search, rankings and albums.
#include <cmath>
#include <set>

#include "api.h"
#include "busqueda.h"
#include "util.h"

namespace servicio {

namespace {

// Turns catalogue tables into JSON and records ratings, favourites and plays. Handlers check their
// parameters first, then run prepared SQL built on shared column lists and pass the rows to
// helpers such as listaCanciones and albumDeFila, which read columns by position. Extra columns
// are appended after the song columns, so they start at index 15 and move if SQL_CANCION changes
// width. Ratings, favourites and plays are stored as rows and also as running totals on songs; one
// transaction updates both, and the rankings, home sections and details read the totals back.
constexpr int kLimiteCancionesMax = 100;

// An absent parameter gives the default, while one that does not parse or lies below the minimum
// is a 400. Too large a value is lowered without an error: with a maximum of 100, limit=500 gives
// 100 but limit=0 is refused. The comparison is done in 64 bits before the cast, so a huge number
// cannot wrap into a small int.
int enteroDeParametro(const Peticion& p, const char* nombre, int porDefecto, int minimo, int maximo) {
    auto v = p.parametro(nombre);
    if (!v) return porDefecto;
    auto n = leerEntero(*v);
    if (!n || *n < minimo) throw ErrorApi(400, std::string("El parámetro «") + nombre + "» no es válido.");
    return static_cast<int>(std::min<int64_t>(*n, maximo));
}

// An empty type means the same as no type, that is, no filter. The text is checked for length in
// bytes but not against a list of known types, so an unknown one simply matches no songs.
std::optional<std::string> tipoDeParametro(const Peticion& p) {
    auto t = p.parametro("type");
    if (!t || t->empty()) return std::nullopt;
    if (t->size() > 40) throw ErrorApi(400, "El tipo de canción no es válido.");
    return t;
}

// Rounds to two decimals by scaling up and down: 25 points over 3 votes is 8.333, which becomes
// 833 and then 8.33. With no votes the result is 0 instead of a division by zero.
double media(int64_t suma, int64_t cuenta) {
    if (cuenta <= 0) return 0.0;
    return std::round(static_cast<double>(suma) / static_cast<double>(cuenta) * 100.0) / 100.0;
}

}  // namespace

Json Api::cancionDeLaSemana(const Contexto& c) {
    // Asks for the week ranking with a limit of one, so this song is the same one that heads the
    // unfiltered "week" tab. An empty catalogue gives null, and the score is removed because it is
    // only meant for ranking lists.
    Json r = rankingDe("week", std::nullopt, 1, c);
    if (r.empty()) return nullptr;
    Json s = r[0];
    s.erase("score");
    return s;
}

// A tab other than "plays", "favorites" or "rating" falls through to the weekly ranking, so user
// input has to be checked before it gets here, as rankings does. The orders end with the song id,
// which keeps ties in the same place from one request to the next.
Json Api::rankingDe(const std::string& tab, const std::optional<std::string>& tipo, int limite,
                    const Contexto& c) {
    if (tab == "plays" || tab == "favorites") {
        const char* sqlTodos = tab == "plays" ? "SELECT" SQL_CANCION ", s.plays" SQL_DESDE_CANCION
                                                "ORDER BY s.plays DESC, s.id LIMIT ?"
                                              : "SELECT" SQL_CANCION ", s.favorites" SQL_DESDE_CANCION
                                                "ORDER BY s.favorites DESC, s.id LIMIT ?";
        const char* sqlTipo = tab == "plays" ? "SELECT" SQL_CANCION ", s.plays" SQL_DESDE_CANCION
                                               "WHERE s.type = ? ORDER BY s.plays DESC, s.id LIMIT ?"
                                             : "SELECT" SQL_CANCION ", s.favorites" SQL_DESDE_CANCION
                                               "WHERE s.type = ? ORDER BY s.favorites DESC, s.id LIMIT ?";
        // The two statements take different numbers of values: type and limit with a filter, limit
        // alone without. The binding below must follow the same choice as this line.
        auto st = _db.preparar(tipo ? sqlTipo : sqlTodos);
        if (tipo)
            st.con(*tipo, limite);
        else
            st.con(limite);
        // Column 15 is the first one after the shared song columns, here the plays or favourites
        // total, and it goes out under the key "score".
        return listaCanciones(st, c, 15, "score");
    }
    if (tab == "rating") {
        // Songs need a few votes before an average means anything.
        auto st = _db.preparar("SELECT" SQL_CANCION
                               ", CAST(s.rating_sum AS REAL) / s.rating_count AS nota" SQL_DESDE_CANCION
                               "WHERE s.rating_count >= 3 AND (?1 IS NULL OR s.type = ?1) "
                               "ORDER BY nota DESC, s.rating_count DESC, s.id LIMIT ?2");
        st.con(tipo, limite);
        return listaCanciones(st, c, 15, "score");
    }
    // The week: a base of plays from outside this service plus every play
    // counted here in the last seven days. Only likely candidates are scored.
    int64_t desde = ahora() - 7 * 86400;
    // Candidates are the 300 songs with the highest week_base plus those with a play inside the
    // window. A song in neither group scores just its base, which is no higher than that of the
    // 300, so it could at best tie with them. This holds while the limit stays below 300; the
    // callers ask for 1 and 50. A base of 40 with 7 recent plays scores 47.
    auto st = _db.preparar(
        "SELECT" SQL_CANCION
        ", s.week_base + (SELECT COUNT(*) FROM plays p WHERE p.song_id = s.id AND p.played_at >= ?1) AS "
        "sem" SQL_DESDE_CANCION
        "WHERE s.id IN (SELECT x.id FROM songs x WHERE (?2 IS NULL OR x.type = ?2) ORDER BY x.week_base DESC "
        "LIMIT 300) OR (s.id IN (SELECT p.song_id FROM plays p WHERE p.played_at >= ?1) AND (?2 IS NULL OR "
        "s.type = ?2)) ORDER BY sem DESC, s.id LIMIT ?3");
    st.con(desde, tipo, limite);
    return listaCanciones(st, c, 15, "score");
}

Json Api::home(Peticion& p) {
    Json r;
    r["songOfWeek"] = cancionDeLaSemana(p);
    Json secciones = Json::array();
    // Drops a section with no songs, so the page never shows a heading over an empty row. Sections
    // appear in the order of the calls, which makes the order of the blocks below the order of the
    // page.
    auto seccion = [&](const char* id, const char* titulo, Json canciones) {
        if (canciones.empty()) return;
        secciones.push_back({{"id", id}, {"title", titulo}, {"songs", std::move(canciones)}});
    };
    if (p.usuario) {
        {
            // Grouping by song makes one heard three times appear once, at its latest play. The
            // limit sits in the subquery, so only 20 songs are joined, and the outer ORDER BY is
            // still needed because a join does not keep the order of a subquery.
            auto st = _db.preparar(
                "SELECT" SQL_CANCION SQL_DESDE_CANCION
                "JOIN (SELECT song_id, MAX(played_at) AS ult FROM plays WHERE user_id = ? GROUP BY song_id "
                "ORDER BY ult DESC LIMIT 20) h ON h.song_id = s.id ORDER BY h.ult DESC");
            st.con(p.yo());
            seccion("recent", "Escuchado recientemente", listaCanciones(st, p));
        }
        {
            // Songs of the works and artists the listener plays most, not yet heard.
            auto st = _db.preparar(
                "SELECT" SQL_CANCION SQL_DESDE_CANCION
                "WHERE (s.work_id IN (SELECT s2.work_id FROM plays pl JOIN songs s2 ON s2.id = pl.song_id "
                "WHERE pl.user_id = ?1 AND s2.work_id IS NOT NULL GROUP BY s2.work_id ORDER BY COUNT(*) DESC "
                "LIMIT 4) OR s.artist_id IN (SELECT s3.artist_id FROM plays pl JOIN songs s3 ON s3.id = "
                "pl.song_id WHERE pl.user_id = ?1 GROUP BY s3.artist_id ORDER BY COUNT(*) DESC LIMIT 4)) "
                "AND NOT EXISTS (SELECT 1 FROM plays q WHERE q.user_id = ?1 AND q.song_id = s.id) "
                "ORDER BY s.plays DESC LIMIT 20");
            st.con(p.yo());
            Json para = listaCanciones(st, p);
            // Fewer than 10 suggestions triggers a top-up to 20 with the most favourited songs the
            // user has not heard. At most 9 of the 40 fetched can already be in the list, so at
            // least 31 new ones remain if the catalogue has that many.
            if (para.size() < 10) {
                auto mas = _db.preparar(
                    "SELECT" SQL_CANCION SQL_DESDE_CANCION
                    "WHERE NOT EXISTS (SELECT 1 FROM plays q WHERE q.user_id = ? AND q.song_id = s.id) "
                    "ORDER BY s.favorites DESC LIMIT 40");
                mas.con(p.yo());
                std::set<int64_t> vistos;
                for (const auto& s : para)
                    vistos.insert(s["id"].get<int64_t>());
                for (auto& s : listaCanciones(mas, p)) {
                    if (para.size() >= 20) break;
                    // insert reports true only for an id not seen before, so this one call both
                    // tests for a duplicate and remembers the song.
                    if (vistos.insert(s["id"].get<int64_t>()).second) para.push_back(s);
                }
            }
            seccion("forYou", "Para ti", std::move(para));
        }
    }
    {
        auto st = _db.preparar("SELECT" SQL_CANCION SQL_DESDE_CANCION
                               "ORDER BY s.added_at DESC, s.id DESC LIMIT 20");
        seccion("novedades", "Recién llegadas", listaCanciones(st, p));
    }
    const std::pair<const char*, const char*> tipos[] = {{"opening", "Openings que no te puedes saltar"},
                                                         {"ending", "Endings para el recuerdo"},
                                                         {"ost", "Bandas sonoras"},
                                                         {"character_song", "Character songs"}};
    for (const auto& [tipo, titulo] : tipos) {
        // The type serves both as the filter here and as the section id below, so renaming one in
        // the table above changes what the client receives as well.
        auto st = _db.preparar("SELECT" SQL_CANCION SQL_DESDE_CANCION
                               "WHERE s.type = ? ORDER BY s.plays DESC, s.id LIMIT 20");
        st.con(tipo);
        seccion(tipo, titulo, listaCanciones(st, p));
    }
    r["sections"] = std::move(secciones);
    {
        // Only public playlists with at least 4 songs qualify. A follower weighs as much as 50
        // plays: 3 followers and 20 plays give 170, ahead of a playlist with 160 plays and no
        // followers.
        auto st = _db.preparar(
            "SELECT p.id FROM playlists p WHERE p.is_public = 1 AND (SELECT COUNT(*) FROM playlist_songs x "
            "WHERE "
            "x.playlist_id = p.id) >= 4 ORDER BY (SELECT COUNT(*) FROM playlist_follows f WHERE "
            "f.playlist_id = "
            "p.id) * 50 + p.plays DESC, p.id LIMIT 12");
        r["playlists"] = listaPlaylists(st, p);
    }
    {
        Json albumes = Json::array();
        // The left join keeps albums that belong to no work; an inner join would drop them from
        // the page.
        auto st = _db.preparar("SELECT" SQL_ALBUM
                               "FROM albums al LEFT JOIN works w ON w.id = al.work_id "
                               "ORDER BY al.added_at DESC, al.id DESC LIMIT 12");
        while (st.fila())
            albumes.push_back(albumDeFila(st, 0, p.origen));
        r["albums"] = std::move(albumes);
    }
    {
        Json obras = Json::array();
        auto st = _db.preparar("SELECT" SQL_OBRA "FROM works w ORDER BY w.popularity DESC, w.id LIMIT 16");
        while (st.fila())
            obras.push_back(obraDeFila(st, 0, p.origen));
        r["works"] = std::move(obras);
    }
    return r;
}

Json Api::canciones(Peticion& p) {
    auto tipo = tipoDeParametro(p);
    // Stays empty when the parameter is missing or blank, and an empty optional is bound as NULL,
    // which the SQL filter below reads as "do not filter".
    std::optional<int64_t> obra;
    if (auto w = p.parametro("work"); w && !w->empty()) {
        obra = leerEntero(*w);
        if (!obra || *obra <= 0) throw ErrorApi(400, "El parámetro «work» no es válido.");
    }
    const std::string nombreArtista = p.parametro("artist").value_or("");
    if (nombreArtista.size() > 300) throw ErrorApi(400, "El parámetro «artist» no es válido.");
    std::optional<std::string> artista;
    // An empty name has to become an absent value here. Bound as an empty string it would be
    // compared with the artist names and hide nearly everything.
    if (!nombreArtista.empty()) artista = nombreArtista;
    std::string orden = p.parametro("order").value_or("plays");
    if (orden != "plays" && orden != "recent")
        throw ErrorApi(400, "Orden no válido: usa «plays» o «recent».");
    int pagina = enteroDeParametro(p, "page", 1, 1, 1000000);
    int limite = enteroDeParametro(p, "limit", 50, 1, kLimiteCancionesMax);

    // The page query and the count share this text, so the total always describes the same set of
    // songs that is being paged. The filter uses ?1 to ?3 and the page query adds ?4 and ?5, which
    // lets the count bind just the first three. NOCASE in SQLite ignores case for ASCII letters
    // only, so an accented capital does not match its small form.
    const char* filtro =
        "WHERE (?1 IS NULL OR s.type = ?1) AND (?2 IS NULL OR s.work_id = ?2) AND (?3 IS NULL OR ar.name = "
        "?3 "
        "COLLATE NOCASE) ";
    // The order parameter only selects between two fixed pieces of SQL and is never copied into
    // the statement. Both end with the id, without which songs with equal values could repeat or
    // go missing between pages.
    std::string sql =
        std::string("SELECT") + SQL_CANCION + SQL_DESDE_CANCION + filtro +
        (orden == "plays" ? "ORDER BY s.plays DESC, s.id " : "ORDER BY s.added_at DESC, s.id DESC ") +
        "LIMIT ?4 OFFSET ?5";
    auto st = _db.preparar(sql);
    // Pages count from 1, so page 3 with a limit of 50 skips 100 songs. A page past the end gives
    // an empty list with the total still correct.
    st.con(tipo, obra, artista, limite, static_cast<int64_t>(pagina - 1) * limite);
    Json r;
    r["songs"] = listaCanciones(st, p);
    auto cuenta = _db.preparar(std::string("SELECT COUNT(*)") + SQL_DESDE_CANCION + filtro);
    cuenta.con(tipo, obra, artista);
    cuenta.fila();
    r["total"] = cuenta.entero(0);
    r["page"] = pagina;
    r["limit"] = limite;
    return r;
}

Json Api::relacionadas(Peticion& p) {
    int64_t id = p.idRuta(1, "No encontramos esa canción.");
    // A song without a year is treated as one from 2000, so its era below runs from 1997 to 2003.
    auto base = _db.preparar("SELECT work_id, artist_id, type, COALESCE(year, 2000) FROM songs WHERE id = ?");
    base.con(id);
    if (!base.fila()) throw ErrorApi(404, "No encontramos esa canción.");
    auto obra = base.enteroOpt(0);
    int64_t artista = base.entero(1);
    std::string tipo = base.texto(2);
    int64_t anio = base.entero(3);

    Json r = Json::array();
    // Starting the set with the song itself keeps it out of its own suggestions, even in the last
    // query, which has no condition on the id.
    std::set<int64_t> vistos{id};
    // Adds songs in the order the queries run, so closer matches come first: same work, same
    // artist, same type and era, then plain popularity. It stops at 20 and skips ids already
    // taken, for example a song that shares both work and artist.
    auto anadir = [&](Sentencia& st) {
        for (auto& s : listaCanciones(st, p)) {
            if (r.size() >= 20) return;
            if (vistos.insert(s["id"].get<int64_t>()).second) r.push_back(std::move(s));
        }
    };
    if (obra) {
        auto st = _db.preparar("SELECT" SQL_CANCION SQL_DESDE_CANCION
                               "WHERE s.work_id = ? AND s.id <> ? ORDER BY s.plays DESC LIMIT 7");
        st.con(*obra, id);
        anadir(st);
    }
    {
        auto st = _db.preparar("SELECT" SQL_CANCION SQL_DESDE_CANCION
                               "WHERE s.artist_id = ? AND s.id <> ? ORDER BY s.plays DESC LIMIT 5");
        st.con(artista, id);
        anadir(st);
    }
    {
        // Same type and era, in an order that is fixed for each song but
        // differs between songs.
        auto st = _db.preparar("SELECT" SQL_CANCION SQL_DESDE_CANCION
                               "WHERE s.type = ? AND s.year BETWEEN ? AND ? AND s.id <> ? "
                               "ORDER BY (s.id * 2654435761 + ?) % 100003 LIMIT 30");
        // The last value shifts the whole sequence by an amount that depends on the current song.
        // Candidate 2 has a remainder of 12261; seen from song 1 its sort key is 12261 + 7919 =
        // 20180, seen from song 3 it is 36018. Sums past 100003 wrap round, so the songs at the
        // top differ.
        st.con(tipo, anio - 3, anio + 3, id, id * 7919);
        anadir(st);
    }
    // At most 20 ids have been seen by now, counting the song itself, so 40 rows are enough to
    // fill the list if the catalogue holds that many songs.
    if (r.size() < 20) {
        auto st = _db.preparar("SELECT" SQL_CANCION SQL_DESDE_CANCION "ORDER BY s.plays DESC LIMIT 40");
        anadir(st);
    }
    return {{"songs", std::move(r)}};
}

Json Api::detalleCancion(int64_t id, const Contexto& c) {
    // The three extra columns follow the shared ones and are read as 15, 16 and 17. The album is a
    // left join so that a song without one is still found and gets a null title.
    auto st = _db.preparar("SELECT" SQL_CANCION ", al.title, s.rating_sum, s.rating_count" SQL_DESDE_CANCION
                           "LEFT JOIN albums al ON al.id = s.album_id WHERE s.id = ?");
    st.con(id);
    if (!st.fila()) throw ErrorApi(404, "No encontramos esa canción.");
    Json s = cancionDeFila(st, 0, c.origen);
    s["album"] = st.nulo(15) ? Json(nullptr) : Json(st.texto(15));
    s["rating"] = media(st.entero(16), st.entero(17));
    s["ratingCount"] = st.entero(17);
    // These are the values an anonymous listener gets. For a signed-in user who has not rated the
    // song, myRating also stays null, which differs from any real score because scores start at 1.
    Json mia = nullptr;
    bool favorita = false;
    if (c.usuario) {
        auto r = _db.preparar("SELECT score FROM ratings WHERE user_id = ? AND song_id = ?");
        r.con(c.yo(), id);
        if (r.fila()) mia = r.entero(0);
        auto f = _db.preparar("SELECT 1 FROM favorites WHERE user_id = ? AND song_id = ?");
        f.con(c.yo(), id);
        favorita = f.fila();
    }
    s["myRating"] = mia;
    s["isFavorite"] = favorita;
    // Starts as an object so that a song without lyrics gives {} and not null. Languages are the
    // keys, so each can appear once.
    Json letras = Json::object();
    {
        auto l = _db.preparar(
            "SELECT lang, text FROM lyrics WHERE song_id = ? ORDER BY CASE lang WHEN 'ja' THEN 0 WHEN "
            "'romaji' "
            "THEN 1 WHEN 'es' THEN 2 ELSE 3 END");
        l.con(id);
        while (l.fila())
            letras[l.texto(0)] = l.texto(1);
    }
    s["lyrics"] = std::move(letras);
    // Counts replies as well as top-level comments, so the number can be higher than the count of
    // threads that comentarios returns.
    auto n = _db.preparar("SELECT COUNT(*) FROM comments WHERE song_id = ?");
    n.con(id);
    n.fila();
    s["commentCount"] = n.entero(0);
    return s;
}

Json Api::cancion(Peticion& p) {
    return {{"song", detalleCancion(p.idRuta(1, "No encontramos esa canción."), p)}};
}

Json Api::valorar(Peticion& p) {
    const Usuario& u = p.cuenta();
    int64_t id = p.idRuta(1, "No encontramos esa canción.");
    cancionPorId(id, p);
    auto it = p.cuerpo.find("score");
    // The order of these tests matters: the field must exist before its type is read, and be an
    // integer before its value is. A score of 7.5 or the text "7" is refused, not converted.
    if (it == p.cuerpo.end() || !it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 10)
        throw ErrorApi(400, "La valoración tiene que ser un número entero del 1 al 10.");
    int64_t nota = it->get<int64_t>();
    // The rating row and the totals on songs have to change together, since averages are computed
    // from the totals and not from the rows. confirmar is reached only when no statement before it
    // has thrown.
    BaseDatos::Transaccion tx(_db);
    auto antes = _db.preparar("SELECT score FROM ratings WHERE user_id = ? AND song_id = ?");
    antes.con(u.id, id);
    if (antes.fila()) {
        int64_t vieja = antes.entero(0);
        _db.preparar("UPDATE ratings SET score = ? WHERE user_id = ? AND song_id = ?")
            .con(nota, u.id, id)
            .ejecutar();
        // A changed vote moves the sum by the difference and leaves the count alone. With a sum of
        // 20 over 3 votes, going from 6 to 9 adds 3, and the average becomes 23 / 3 = 7.67.
        _db.preparar("UPDATE songs SET rating_sum = rating_sum + ? WHERE id = ?")
            .con(nota - vieja, id)
            .ejecutar();
    } else {
        _db.preparar("INSERT INTO ratings (user_id, song_id, score) VALUES (?, ?, ?)")
            .con(u.id, id, nota)
            .ejecutar();
        _db.preparar(
               "UPDATE songs SET rating_sum = rating_sum + ?, rating_count = rating_count + 1 WHERE id = ?")
            .con(nota, id)
            .ejecutar();
    }
    // Read inside the transaction and after the update, so the reply already includes this vote.
    auto st = _db.preparar("SELECT rating_sum, rating_count FROM songs WHERE id = ?");
    st.con(id);
    st.fila();
    Json r{{"rating", media(st.entero(0), st.entero(1))}, {"ratingCount", st.entero(1)}, {"myRating", nota}};
    tx.confirmar();
    return r;
}

Json Api::favorita(Peticion& p) {
    const Usuario& u = p.cuenta();
    int64_t id = p.idRuta(1, "No encontramos esa canción.");
    cancionPorId(id, p);
    BaseDatos::Transaccion tx(_db);
    // Works as a switch: the delete is tried first, and if it removed nothing the song was not a
    // favourite and is added. cambios has to be read right after the delete, before another
    // statement changes its value.
    auto st = _db.preparar("DELETE FROM favorites WHERE user_id = ? AND song_id = ?");
    st.con(u.id, id).ejecutar();
    bool ahoraFavorita = _db.cambios() == 0;
    if (ahoraFavorita) {
        _db.preparar("INSERT INTO favorites (user_id, song_id, created_at) VALUES (?, ?, ?)")
            .con(u.id, id, ahora())
            .ejecutar();
    }
    // The floor at 0 keeps the total from turning negative if it was ever lower than the number of
    // rows.
    _db.preparar("UPDATE songs SET favorites = MAX(0, favorites + ?) WHERE id = ?")
        .con(ahoraFavorita ? 1 : -1, id)
        .ejecutar();
    auto n = _db.preparar("SELECT favorites FROM songs WHERE id = ?");
    n.con(id);
    n.fila();
    Json r{{"isFavorite", ahoraFavorita}, {"favorites", n.entero(0)}};
    tx.confirmar();
    return r;
}

Json Api::escucha(Peticion& p) {
    int64_t id = p.idRuta(1, "No encontramos esa canción.");
    // Fetches the duration and checks that the song exists in one query, before a play is written
    // for it.
    auto d = _db.preparar("SELECT duration FROM songs WHERE id = ?");
    d.con(id);
    if (!d.fila()) throw ErrorApi(404, "No encontramos esa canción.");
    int64_t duracion = d.entero(0);
    BaseDatos::Transaccion tx(_db);
    // Listeners without an account are stored with a null user. Their plays count for the totals
    // and the week ranking but belong to nobody's history. The seconds column gets the full length
    // of the song, not a measured time.
    _db.preparar("INSERT INTO plays (user_id, song_id, played_at, seconds) VALUES (?, ?, ?, ?)")
        .con(p.usuario ? std::optional<int64_t>(p.yo()) : std::nullopt, id, ahora(), duracion)
        .ejecutar();
    _db.preparar("UPDATE songs SET plays = plays + 1 WHERE id = ?").con(id).ejecutar();
    auto n = _db.preparar("SELECT plays FROM songs WHERE id = ?");
    n.con(id);
    n.fila();
    Json r{{"plays", n.entero(0)}};
    tx.confirmar();
    return r;
}

Json Api::buscar(Peticion& p) {
    std::string q = recortar(p.parametro("q").value_or(""));
    if (longitudUtf8(q) > limites::kBusqueda)
        throw ErrorApi(
            400, "La búsqueda no puede pasar de " + std::to_string(limites::kBusqueda) + " caracteres.");
    std::string tipo = p.parametro("type").value_or("");
    static const std::set<std::string> tipos{"", "todo", "songs", "artists", "albums", "playlists", "users"};
    if (!tipos.count(tipo)) throw ErrorApi(400, "Tipo de búsqueda no válido.");
    bool todo = tipo.empty() || tipo == "todo";
    int limite = todo ? 10 : 50;
    std::string n = normalizar(q);
    Json r;
    r["query"] = q;
    auto quiere = [&](const char* k) { return todo || tipo == k; };
    // Every word of the query must start a word of the record. Records whose
    // title begins with the query rank first, then those whose title holds
    // every word, then the rest (artist, work, description…); each tier by
    // popularity.
    const ExpresionesBusqueda e = expresionesBusqueda(n);
    // A query that normalises to fewer than two characters is not an error: the requested groups
    // are still present in the reply, as empty lists.
    const bool nada = longitudUtf8(n) < 2 || e.vacia();
    // The playlist and user indexes are small and keyed by id: their order is
    // written here.
    auto ordenado = [](const char* alias, const char* indice, const char* ademas = "") {
        const std::string en =
            std::string(" IN (SELECT rowid FROM ") + indice + " WHERE " + indice + " MATCH ";
        return std::string(" WHERE ") + alias + ".id" + en + "?1)" + ademas + " ORDER BY CASE WHEN " + alias +
               ".id" + en + "?2) THEN 0 WHEN " + alias + ".id" + en + "?3) THEN 1 ELSE 2 END, ";
    };

    if (quiere("songs")) {
        Json lista = Json::array();
        if (!nada) {
            // The ids arrive already ranked as a JSON array, and j.key is their position in it.
            // Sorting by it restores that ranking, which the joins would not preserve.
            auto st =
                _db.preparar("SELECT" SQL_CANCION
                             "FROM json_each(?) j JOIN songs s ON s.id = j.value "
                             "JOIN artists ar ON ar.id = s.artist_id LEFT JOIN works w ON w.id = s.work_id "
                             "ORDER BY j.key");
            st.con(listaJson(mejoresResultados(_db, Catalogo::Canciones, e, todo ? 20 : limite)));
            lista = listaCanciones(st, p);
        }
        r["songs"] = std::move(lista);
    }
    if (quiere("artists")) {
        Json lista = Json::array();
        if (!nada) {
            auto st = _db.preparar(
                "SELECT ar.id, ar.name, ar.song_count FROM json_each(?) j JOIN artists ar ON ar.id = j.value "
                "ORDER BY j.key");
            st.con(listaJson(mejoresResultados(_db, Catalogo::Artistas, e, limite)));
            while (st.fila())
                lista.push_back(
                    {{"name", st.texto(1)},
                     {"songCount", st.entero(2)},
                     {"cover", p.origen + "/imagenes/artistas/" + std::to_string(st.entero(0)) + ".png"}});
        }
        r["artists"] = std::move(lista);
    }
    if (quiere("albums")) {
        Json lista = Json::array();
        if (!nada) {
            auto st = _db.preparar("SELECT" SQL_ALBUM
                                   "FROM json_each(?) j JOIN albums al ON al.id = j.value "
                                   "LEFT JOIN works w ON w.id = al.work_id ORDER BY j.key");
            st.con(listaJson(mejoresResultados(_db, Catalogo::Albumes, e, limite)));
            while (st.fila())
                lista.push_back(albumDeFila(st, 0, p.origen));
        }
        r["albums"] = std::move(lista);
    }
    if (quiere("playlists")) {
        Json lista = Json::array();
        if (!nada) {
            // Private playlists are never found.
            auto st = _db.preparar(
                "SELECT p.id FROM playlists p" + ordenado("p", "playlists_fts", " AND p.is_public = 1") +
                "(SELECT COUNT(*) FROM playlist_follows f WHERE f.playlist_id = p.id) DESC, p.id LIMIT ?4");
            st.con(e.todas, e.alPrincipio, e.enTitulo, limite);
            lista = listaPlaylists(st, p);
        }
        r["playlists"] = std::move(lista);
    }
    if (quiere("users")) {
        Json lista = Json::array();
        if (!nada) {
            auto st = _db.preparar("SELECT" SQL_PERFIL "FROM users u" + ordenado("u", "users_fts") +
                                   "u.id LIMIT ?4");
            st.con(e.todas, e.alPrincipio, e.enTitulo, limite);
            while (st.fila())
                lista.push_back(perfilDeFila(st, 0, p.origen));
        }
        r["users"] = std::move(lista);
    }
    return r;
}

Json Api::rankings(Peticion& p) {
    std::string tab = p.parametro("tab").value_or("week");
    if (tab != "week" && tab != "plays" && tab != "rating" && tab != "favorites")
        throw ErrorApi(400, "Ranking no válido: usa «week», «plays», «rating» o «favorites».");
    auto tipo = tipoDeParametro(p);
    // The tab and type are sent back with the songs, with null for no type, so a client can tell
    // which ranking a reply belongs to.
    return {
        {"tab", tab}, {"type", tipo ? Json(*tipo) : Json(nullptr)}, {"songs", rankingDe(tab, tipo, 50, p)}};
}

Json Api::albumCompleto(int64_t id, const Contexto& c) {
    auto st = _db.preparar("SELECT" SQL_ALBUM
                           "FROM albums al LEFT JOIN works w ON w.id = al.work_id WHERE al.id = ?");
    st.con(id);
    if (!st.fila()) throw ErrorApi(404, "No encontramos ese álbum.");
    Json r;
    r["album"] = albumDeFila(st, 0, c.origen);
    // Songs follow the track number, with the id deciding between equal ones. SQLite sorts nulls
    // first, so songs with no track number would lead the list.
    auto s =
        _db.preparar("SELECT" SQL_CANCION SQL_DESDE_CANCION "WHERE s.album_id = ? ORDER BY s.track, s.id");
    s.con(id);
    r["songs"] = listaCanciones(s, c);
    return r;
}

Json Api::album(Peticion& p) {
    return albumCompleto(p.idRuta(1, "No encontramos ese álbum."), p);
}

}  // namespace servicio
