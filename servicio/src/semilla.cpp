/*
 * Fills the database with a demo music community: works, artists, songs, albums, lyrics, user
 * accounts, listening history, playlists, comments, chat and notifications. The catalogue is first
 * built in memory, because songs need their work, artist and album settled before their rows are
 * written; the user data then draws on the same vectors. Ids are assigned by hand from position,
 * so element i of the works, songs and users has id i + 1, and later steps convert between the two
 * freely. Choices come from generators with fixed seeds, while dates are counted back from one
 * timestamp taken at the start. The blocks must keep their order, since each reads rows, ids or
 * counters left by earlier ones, and all of them write inside a single transaction.
 */
#include "semilla.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "basedatos.h"
#include "cripto.h"
#include "esquema.h"
#include "nombres.h"
#include "util.h"

namespace servicio {

using namespace nombres;

// The position in this list matters as much as the content. It gives the user id, seeds the
// per-user generators in sembrar, and some loops there start at a fixed index to skip the first
// accounts: ana must stay at 0, and admin and sofia_mod at 1 and 2. New accounts belong at the
// end, because an insertion in the middle changes the history of those behind it.
const std::vector<UsuarioDemo>& usuariosDemo() {
    // Built on the first call and shared by reference afterwards. The number before the links is
    // the activity level: 0 means no plays, favourites, comments or follows, and 1 to 3 give a
    // steadily denser history. An empty bio is stored as null, whereas gabi's bio of spaces counts
    // as text and is stored as it is.
    static const std::vector<UsuarioDemo> u = {
        {"ana", "Ana Morales", "user", "Openings a todo volumen y bandas sonoras para estudiar. Valencia 🌊",
         true, true, true, 3,
         R"([{"name":"Mi canal","type":"youtube","value":"https://www.example.org/@ana_lunavox"},{"name":"@ana_escucha","type":"twitter","value":"https://www.example.org/ana_escucha"},{"name":"ana#2041","type":"discord","value":"ana#2041"},{"name":"Mi perfil","type":"web","value":"{origen}/u/ana"}])"},
        {"admin", "Equipo Lunavox", "admin", "Cuenta oficial del equipo de Lunavox Music.", true, true, true,
         1, R"([{"name":"Novedades","type":"web","value":"{origen}/podcast"}])"},
        {"sofia_mod", "Sofía", "moderator", "Moderadora de la comunidad. Sed amables 💙", true, false, true, 2,
         R"([{"name":"sofia_mod","type":"discord","value":"sofia_mod"}])"},
        {"bruno", "Bruno Díaz", "user", "Fan de los endings lentos.", true, true, true, 2, "[]"},
        {"carla_art", "Carla", "user", "Ilustradora. Dibujo escuchando bandas sonoras.", true, true, true, 2,
         R"([{"name":"Portfolio","type":"instagram","value":"https://www.example.org/carla_art"}])"},
        {"diego_92", "Diego", "user", "", true, false, true, 1, "[]"},
        {"elena", "Elena Ruiz", "user", "Character songs o nada.", true, true, true, 2, "[]"},
        {"fer_otaku", "Fer", "user", "Veo tres series por temporada y me aprendo todos los openings.", true,
         false, true, 3,
         R"([{"name":"fer_baila","type":"tiktok","value":"https://www.example.org/fer_baila"}])"},
        {"gabi", "Gabi", "user", "   ", true, false, true, 1, "[]"},
        {"hugo_sax", "Hugo", "user", "Saxofonista. Versiono temas de anime.", true, true, true, 2,
         R"([{"name":"Versiones","type":"youtube","value":"https://www.example.org/@hugo_sax"}])"},
        {"irene", "Irene", "user", "Bandas sonoras de películas, sobre todo.", true, false, true, 1, "[]"},
        {"javi_op", "Javi", "user", "Si no tiene guitarras no es un opening.", true, false, true, 2, "[]"},
        {"kenji_92", "Kenji", "user", "Desde Osaka, escuchando en español.", true, true, true, 2, "[]"},
        {"laura", "Laura Gil", "user", "", true, false, true, 1, "[]"},
        {"luz_del_sol", "Luz", "user", "Canciones para empezar el día con energía ☀️", true, true, true,
         2, "[]"},
        {"mario", "Mario", "user", "", true, false, true, 1, "[]"},
        {"nerea", "Nerea", "user", "Estudiante de música. Me encantan los arreglos de cuerda.", true, false,
         true, 2, "[]"},
        {"oscar", "Óscar", "user", "Perfil reservado.", true, false, false, 2, "[]"},
        {"paula_ed", "Paula", "user", "Endings > openings. No acepto discusión.", true, true, true, 2, "[]"},
        {"quique", "Quique", "user", "", false, false, true, 1, "[]"},
        {"rocio", "Rocío", "user", "Karaoke los viernes.", true, false, true, 1, "[]"},
        {"sergio", "Sergio", "user", "", true, false, true, 1, "[]"},
        {"tania", "Tania", "user", "Lo que escucho me lo guardo 🤫", true, false, false, 2, "[]"},
        {"ulises", "Ulises", "user", "Coleccionista de vinilos.", true, true, true, 1, "[]"},
        {"vero", "Vero", "user", "", true, false, true, 1, "[]"},
        {"wen", "Wen", "user", "Películas de animación y sus bandas sonoras.", true, false, true, 1, "[]"},
        {"xabi", "Xabi", "user", "", false, false, true, 1, "[]"},
        {"yolanda", "Yolanda", "user", "Madre de dos fans del anime. Ahora fan yo también.", true, false,
         true, 1, "[]"},
        {"zoe", "Zoe", "user", "Playlists para todo.", true, true, true, 2, "[]"},
        {"pablo_nuevo", "Pablo", "user", "", false, false, true, 0, "[]"},
    };
    return u;
}

// The notifications written by sembrar mention episodes 5 and 6 by number, so the numbering in
// these titles has to agree with those texts.
const std::vector<EpisodioPodcast>& episodiosPodcast() {
    static const std::vector<EpisodioPodcast> e = {
        {"Episodio 1: Los openings que nos cambiaron la vida",
         "Repasamos los openings que más habéis escuchado este año y por qué funcionan tan bien.",
         "2026-01-15", 150},
        {"Episodio 2: El arte del ending",
         "Hablamos de endings lentos, cierres emotivos y de cómo se elige la última canción de una serie.",
         "2026-02-12", 140},
        {"Episodio 3: Bandas sonoras de película",
         "Un paseo por las bandas sonoras de las películas de animación más queridas por la comunidad.",
         "2026-03-19", 160},
        {"Episodio 4: Character songs, ¿sí o no?",
         "Debate abierto: las canciones de personaje, sus fans y sus detractores.", "2026-05-07", 130},
        {"Episodio 5: Vuestras preguntas",
         "Respondemos a las preguntas que nos habéis dejado en el chat y en los comentarios.", "2026-07-02",
         120},
        {"Episodio 6: Especial resumen del año",
         "Las canciones, artistas y obras más escuchadas del año en Lunavox Music.", "2026-11-26", 170},
    };
    return e;
}

namespace {

// A song held in memory until its row is written. Its id is its index plus one, obra stays unset
// for songs that stand alone, and album is filled in later by the album step, which is why the
// rows cannot be inserted while songs are being generated.
struct Cancion {
    int64_t id, artista;
    std::optional<int64_t> obra, album;
    std::string tipo, titulo;
    int duracion;
};

// A work together with what the song step needs from it. It is created before any artist exists,
// so compositor starts at 0 and interpretes empty until the artists have been drawn.
struct ObraSemilla {
    int64_t id;
    std::string nombre, color;
    bool pelicula;
    int anio;
    int64_t compositor;
    std::vector<int64_t> interpretes;
    std::vector<size_t> canciones;  // indexes into the song list
};

// Titles are not checked for repeats, so two songs may share one; songs are told apart by id.
// Soundtrack titles join their two parts without a space, so any separator has to come from the
// second part.
std::string tituloCancion(Azar& z, const std::string& tipo) {
    if (tipo == "ost") return z.elegir(kTituloOst) + z.elegir(kAdornoOst);
    // One draw selects the pattern through cumulative limits, giving shares of 35, 20, 25, 10 and
    // 10 percent. A draw of 0.6, for instance, passes the first two limits and produces the form
    // with " no " in the middle.
    double r = z.real();
    if (r < 0.35) return z.elegir(kTituloA) + " " + z.elegir(kTituloB);
    if (r < 0.55) return z.elegir(kTituloJa);
    if (r < 0.8) return z.elegir(kSustantivoJa) + " no " + z.elegir(kComplementoJa);
    if (r < 0.9) return z.elegir(kTituloJa) + " ~" + z.elegir(kTituloB) + "~";
    return z.elegir(kTituloB) + " of " + z.elegir(kTituloB);
}

// Lengths are in seconds, and the listening history later stores the same value as the time
// played.
int duracionDe(Azar& z, const std::string& tipo) {
    // Openings and endings come in two lengths: about 60 percent last around a minute and a half,
    // the rest are full songs of 195 to 240 seconds.
    if (tipo == "opening" || tipo == "ending")
        return z.moneda(0.6) ? static_cast<int>(z.entre(86, 94)) : static_cast<int>(z.entre(195, 240));
    if (tipo == "ost")
        return z.moneda(0.15) ? static_cast<int>(z.entre(20, 40)) : static_cast<int>(z.entre(60, 185));
    if (tipo == "character_song") return static_cast<int>(z.entre(170, 240));
    if (tipo == "special_theme") return static_cast<int>(z.entre(140, 240));
    // Reached by insert songs and by any type not named above.
    return static_cast<int>(z.entre(60, 200));
}

// Lyrics in up to four languages, built from the same lines so the
// translations match. Which languages a song has depends on the song.
std::map<std::string, std::string> letrasDe(Azar& z, const std::string& tipo) {
    std::map<std::string, std::string> r;
    // Soundtrack pieces pass this test 5 percent of the time and still face the draw below, so
    // only about 4.4 percent of them (0.05 × 0.87) end up with lyrics.
    if (tipo == "ost" && !z.moneda(0.05)) return r;
    // The limits are cumulative: 55 percent get four languages, 15 percent two, 10 percent three,
    // 7 percent Spanish only, and the remaining 13 percent return an empty map, for which the
    // caller writes no rows.
    double p = z.real();
    std::vector<std::string> idiomas;
    if (p < 0.55)
        idiomas = {"ja", "romaji", "es", "en"};
    else if (p < 0.7)
        idiomas = {"ja", "romaji"};
    else if (p < 0.8)
        idiomas = {"ja", "romaji", "es"};
    else if (p < 0.87)
        idiomas = {"es"};
    else
        return r;
    // Line numbers are drawn once, before the loop over languages. Drawing them inside the loop
    // would give each language different lines and the translations would no longer correspond.
    std::vector<size_t> verso, coro, verso2;
    for (int i = 0; i < 4; ++i)
        verso.push_back(static_cast<size_t>(z.entre(0, static_cast<int64_t>(kVersos.size()) - 1)));
    for (int i = 0; i < 4; ++i)
        coro.push_back(static_cast<size_t>(z.entre(0, static_cast<int64_t>(kVersos.size()) - 1)));
    for (int i = 0; i < 4; ++i)
        verso2.push_back(static_cast<size_t>(z.entre(0, static_cast<int64_t>(kVersos.size()) - 1)));
    for (const auto& idioma : idiomas) {
        // Picks the column of the chosen line for the current language. English is the fallback,
        // so a new language code added to the lists above needs its own case here.
        auto linea = [&](size_t i) -> std::string {
            const Verso& v = kVersos[i];
            return idioma == "ja" ? v.ja : idioma == "romaji" ? v.romaji : idioma == "es" ? v.es : v.en;
        };
        std::string texto;
        auto estrofa = [&](const std::vector<size_t>& e) {
            for (size_t i : e)
                texto += linea(i) + "\n";
            texto += "\n";
        };
        estrofa(verso);
        estrofa(coro);
        estrofa(verso2);
        estrofa(coro);
        // The last stanza leaves two line breaks behind; they are removed so that the stored text
        // ends with its last line.
        while (!texto.empty() && texto.back() == '\n')
            texto.pop_back();
        r[idioma] = texto;
    }
    return r;
}

// Replaces each occurrence of de in a copy of the text. The pattern must not be empty, because an
// empty one matches at the current position again and again and the loop would not end.
std::string reemplazar(std::string s, const std::string& de, const std::string& a) {
    size_t pos = 0;
    while ((pos = s.find(de, pos)) != std::string::npos) {
        s.replace(pos, de.size(), a);
        // Skips over the text just inserted, so a replacement that itself contains the pattern is
        // not expanded again.
        pos += a.size();
    }
    return s;
}

// Runs a statement whose values are already bound and resets it, so one prepared statement can
// serve a whole loop. Updates go through it as well as inserts.
void insertar(Sentencia& st) {
    st.ejecutar();
    st.reiniciar();
}

}  // namespace

// Expects empty tables, because ids are written explicitly from 1, and at least one song, because
// several steps use canciones[0] directly. A rough catalogue size follows from nCanciones: about
// one work per 16 songs and one artist per 12, on top of fixed lists that are always included.
void sembrar(BaseDatos& db, int nCanciones, const std::string& claveDemo) {
    const auto& usuarios = usuariosDemo();
    // Every account gets its own salt, so each hash is computed separately;
    // they run in parallel because each one takes a noticeable moment.
    std::vector<std::string> hashes(usuarios.size());
    {
        // hardware_concurrency may return 0 when the count is unknown, so the result is raised to
        // at least one thread and capped at eight.
        unsigned hilos = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        std::vector<std::thread> t;
        for (unsigned h = 0; h < hilos; ++h)
            t.emplace_back([&, h] {
                // Thread h takes every hilos-th account starting at h: with 4 threads, thread 1
                // handles 1, 5, 9 and so on. Each element of hashes is written by exactly one
                // thread and the vector is already at full size, so no lock is needed.
                for (size_t i = h; i < usuarios.size(); i += hilos)
                    hashes[i] = hashClave(claveDemo);
            });
        // The threads hold references to local variables, and the user rows read hashes later, so
        // all of them must finish before this block ends.
        for (auto& x : t)
            x.join();
    }

    // The shared generator for the catalogue and most of the community content. Since every draw
    // moves it on, adding or removing one call changes everything generated after that point.
    Azar z(20260101);
    // Read once so that all ages are measured from the same instant, however long the seeding
    // takes.
    const int64_t ahora_ = ahora();
    const int64_t dosAnios = 730LL * 86400;
    // Opened after the hashing, so that slow work does not run while a transaction is open. It is
    // confirmed in the last statement of the function.
    BaseDatos::Transaccion tx(db);

    // Works.
    int nObras = std::max<int>(static_cast<int>(kObras.size()), nCanciones / 16);
    std::vector<ObraSemilla> obras;
    {
        std::set<std::string> usados;
        auto st = db.preparar(
            "INSERT INTO works (id, name, kind, year, color, song_count, popularity, busqueda) VALUES (?, ?, "
            "?, ?, ?, 0, ?, ?)");
        // The fixed works come first and generated ones fill up to the wanted number. With 4000
        // songs that is 250 works, unless the fixed list is longer.
        for (int i = 0; i < nObras; ++i) {
            std::string nombre;
            bool pelicula;
            if (i < static_cast<int>(kObras.size())) {
                nombre = kObras[static_cast<size_t>(i)].nombre;
                pelicula = kObras[static_cast<size_t>(i)].pelicula;
            } else {
                size_t k = static_cast<size_t>(i - kObras.size());
                // k is read like a number with mixed digits: the first word changes fastest, then
                // the second, then the suffix. With 10 first words and 5 second words, k = 12
                // takes first word 2 and second word 1, and k = 50 returns to both first entries
                // with suffix 1.
                size_t combos = kObraA.size() * kObraB.size();
                nombre = kObraA[k % kObraA.size()] + " " + kObraB[(k / kObraA.size()) % kObraB.size()] +
                         kObraSufijo[(k / combos) % kObraSufijo.size()];
                // Once all combinations are used up a number is added, starting at 2 for the
                // second round.
                if (k >= combos * kObraSufijo.size())
                    nombre += " " + std::to_string(k / (combos * kObraSufijo.size()) + 1);
                pelicula = z.moneda(0.15);
            }
            // A generated name can coincide with one already taken; adding the work's index then
            // tells them apart, for example " (70)".
            if (!usados.insert(nombre).second) nombre += " (" + std::to_string(i) + ")";
            ObraSemilla o{
                i + 1, nombre, z.elegir(kColores), pelicula, static_cast<int>(z.entre(2008, 2026)), 0,
                {},    {}};
            // The popularity drawn here is only a starting value. It is replaced by a sum of plays
            // for works that receive songs and remains for those that do not.
            st.con(o.id, o.nombre, pelicula ? "pelicula" : "serie", o.anio, o.color, z.entre(1, 1000),
                   normalizar(o.nombre));
            insertar(st);
            obras.push_back(std::move(o));
        }
    }

    // Artists: singers and bands, composers, and characters voiced by singers.
    std::map<std::string, int64_t> artistas;
    std::vector<int64_t> cantantes, compositores;
    auto stArtista =
        db.preparar("INSERT INTO artists (id, name, song_count, plays, busqueda) VALUES (?, ?, 0, 0, ?)");
    // Returns the id for a name, inserting the artist on first use. Ids come from the size of the
    // map, so entries must be added only here and never erased, or ids would collide.
    auto artista = [&](const std::string& nombre) {
        auto it = artistas.find(nombre);
        if (it != artistas.end()) return it->second;
        int64_t id = static_cast<int64_t>(artistas.size()) + 1;
        stArtista.con(id, nombre, normalizar(nombre));
        insertar(stArtista);
        artistas[nombre] = id;
        return id;
    };
    for (const auto& n : kCantantes)
        cantantes.push_back(artista(n));
    for (const auto& n : kCompositores)
        compositores.push_back(artista(n));
    // The target is one artist per 12 songs, counting the fixed names. With 2400 songs and 60
    // fixed names, 140 are generated; small catalogues generate none.
    int extra = std::max(0, nCanciones / 12 - static_cast<int>(cantantes.size() + compositores.size()));
    for (int i = 0; i < extra; ++i) {
        size_t k = static_cast<size_t>(i);
        std::string n;
        // Every tenth generated artist is a band (i = 9, 19, 29...). These indexes are odd, so the
        // division by 4 below never makes a band a composer.
        if (i % 10 == 9) {
            n = kBandaA[(k / 10) % kBandaA.size()] + " " + kBandaB[(k / 100) % kBandaB.size()];
            if (k >= 1000) n += " " + std::to_string(k / 1000 + 1);
        } else {
            n = kApellido[k % kApellido.size()] + " " +
                kNombrePila[(k / kApellido.size()) % kNombrePila.size()];
            if (k >= kApellido.size() * kNombrePila.size())
                n += " " + std::to_string(k / (kApellido.size() * kNombrePila.size()) + 1);
        }
        // If the generated name already existed, artista returns the existing id and it is listed
        // a second time, which merely makes that artist more likely to be drawn.
        int64_t id = artista(n);
        (i % 4 == 0 ? compositores : cantantes).push_back(id);
    }
    for (auto& o : obras) {
        o.compositor = z.elegir(compositores);
        // Two or three draws per work, which may pick the same singer twice, so a work can have
        // fewer distinct performers.
        int n = static_cast<int>(z.entre(2, 3));
        for (int i = 0; i < n; ++i)
            o.interpretes.push_back(z.elegir(cantantes));
    }

    // Songs, spread over the works; a few stand alone.
    std::vector<Cancion> canciones;
    // Reverse index from artist id to name, with slot 0 unused. It spares a search through the map
    // for each song, album and comment that needs a name.
    std::vector<std::string> nombresArtista(artistas.size() + 1);
    for (const auto& [n, id] : artistas)
        nombresArtista[static_cast<size_t>(id)] = n;
    auto nombreArtista = [&](int64_t id) -> std::string {
        if (static_cast<size_t>(id) < nombresArtista.size()) return nombresArtista[static_cast<size_t>(id)];
        for (const auto& [n, i] : artistas)
            if (i == id) return n;
        return "";
    };
    for (int i = 0; i < nCanciones; ++i) {
        // Cumulative limits again: 22 percent openings, 20 endings, 34 soundtrack pieces, 14
        // character songs, 7 special themes and 3 insert songs. A draw of 0.5 gives a soundtrack
        // piece.
        double r = z.real();
        std::string tipo = r < 0.22   ? "opening"
                           : r < 0.42 ? "ending"
                           : r < 0.76 ? "ost"
                           : r < 0.9  ? "character_song"
                           : r < 0.97 ? "special_theme"
                                      : "insert_song";
        std::optional<int64_t> obra;
        ObraSemilla* o = nullptr;
        // Soundtrack pieces always get a work because their artist is the work's composer. For
        // other types there is a 4 percent chance of standing alone.
        if (!z.moneda(0.04) || tipo == "ost") {
            // Songs go round the works in turn, so the counts stay nearly even: with 125 works, i
            // = 130 lands on index 5. The pointer remains valid because obras no longer grows.
            o = &obras[static_cast<size_t>(i) % obras.size()];
            obra = o->id;
        }
        int64_t art;
        if (tipo == "ost")
            art = o->compositor;
        else if (tipo == "character_song" && o) {
            // The voice is drawn from all singers, not only the performers of the work. The
            // character and singer together form an artist name, so the same pair drawn again
            // reuses the same artist.
            std::string n = z.elegir(kPersonajes) + " (CV: " + nombreArtista(z.elegir(cantantes)) + ")";
            art = artista(n);
            // This step is the only one that creates artists after the reverse index was filled,
            // so the new name has to be added here.
            if (static_cast<size_t>(art) >= nombresArtista.size())
                nombresArtista.resize(static_cast<size_t>(art) + 1);
            nombresArtista[static_cast<size_t>(art)] = n;
        } else if (o)
            art = z.elegir(o->interpretes);
        else
            art = z.elegir(cantantes);
        Cancion c{i + 1, art, obra, std::nullopt, tipo, tituloCancion(z, tipo), duracionDe(z, tipo)};
        // Must run before the push below, while the current size is still the index this song is
        // about to receive.
        if (o) o->canciones.push_back(canciones.size());
        canciones.push_back(std::move(c));
    }

    // Albums per work: the soundtrack, a theme collection, character songs.
    std::vector<std::pair<int64_t, std::string>> albumes;  // id, title
    {
        auto st = db.preparar(
            "INSERT INTO albums (id, title, work_id, year, color, description, song_count, added_at, "
            "busqueda) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        int64_t siguiente = 1;
        for (auto& o : obras) {
            // Special themes and insert songs fall into none of these groups and therefore stay
            // without an album.
            std::vector<size_t> ost, temas, personajes;
            for (size_t k : o.canciones) {
                const auto& t = canciones[k].tipo;
                if (t == "ost")
                    ost.push_back(k);
                else if (t == "opening" || t == "ending")
                    temas.push_back(k);
                else if (t == "character_song")
                    personajes.push_back(k);
            }
            // Inserts one album and marks its songs with the album id. An empty track list returns
            // before an id is taken, so album ids have no gaps.
            auto crear = [&](const std::string& titulo, const std::vector<size_t>& pistas,
                             const std::string& desc) {
                if (pistas.empty()) return;
                int64_t id = siguiente++;
                // This is the link the song rows depend on: they take album and track number from
                // it, so albums have to be created first.
                for (size_t k : pistas)
                    canciones[k].album = id;
                st.con(id, titulo, o.id, o.anio, o.color,
                       desc.empty() ? std::nullopt : std::optional<std::string>(desc),
                       static_cast<int64_t>(pistas.size()), ahora_ - z.entre(0, dosAnios),
                       normalizar(titulo + " " + o.nombre));
                insertar(st);
                albumes.push_back({id, titulo});
            };
            crear(o.nombre + (o.pelicula ? " Original Motion Picture Soundtrack" : " Original Soundtrack"),
                  ost,
                  "La banda sonora original de «" + o.nombre + "», compuesta por " +
                      nombreArtista(o.compositor) + ": " + std::to_string(ost.size()) +
                      " pistas instrumentales grabadas para " + (o.pelicula ? "la película." : "la serie."));
            // About 70 percent of the openings and endings join the collection; the others remain
            // singles, which gives the catalogue both cases.
            std::vector<size_t> conAlbum;
            for (size_t k : temas)
                if (z.moneda(0.7)) conAlbum.push_back(k);
            crear(o.nombre + " Theme Song Collection", conAlbum,
                  "Los temas de apertura y cierre de «" + o.nombre + "» en sus versiones completas.");
            // With one or two character songs the description is empty and is stored as null.
            crear(o.nombre + " Character Song Album", personajes,
                  personajes.size() > 2
                      ? "Las voces de los personajes de «" + o.nombre + "» cantan sus propios temas."
                      : "");
        }
    }

    // Song rows.
    std::map<int64_t, int64_t> cancionesPorArtista, cancionesPorObra;
    std::map<int64_t, int64_t> cancionesPorAlbum;
    {
        auto st = db.preparar(
            "INSERT INTO songs (id, title, artist_id, work_id, album_id, track, type, year, episode, color, "
            "duration, "
            "formato, portada, plays, week_base, favorites, rating_sum, rating_count, added_at, busqueda) "
            "VALUES "
            "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)");
        auto stLetra = db.preparar("INSERT INTO lyrics (song_id, lang, text) VALUES (?, ?, ?)");
        for (auto& c : canciones) {
            const ObraSemilla* o = c.obra ? &obras[static_cast<size_t>(*c.obra - 1)] : nullptr;
            std::optional<int64_t> pista;
            // Tracks are numbered in the order songs are visited. Each album lists its songs by
            // rising index as well, so numbering starts at 1 and has no gaps.
            if (c.album) pista = ++cancionesPorAlbum[*c.album];
            std::optional<std::string> episodio;
            if (o && !o->pelicula) {
                if (c.tipo == "opening" || c.tipo == "ending") {
                    // Picks one block of twelve episodes: 1-12, 13-24 or 25-36. Works that are
                    // films, and songs without a work, keep a null episode.
                    int tramo = static_cast<int>(z.entre(0, 2));
                    episodio = std::to_string(tramo * 12 + 1) + "-" + std::to_string(tramo * 12 + 12);
                } else if (c.tipo == "character_song" || c.tipo == "insert_song") {
                    episodio = std::to_string(z.entre(1, 24));
                }
            }
            int portada = c.album ? 1 : (z.moneda(0.06) ? 0 : 2);
            // Raising a uniform draw to 2.2 pushes most values towards zero, so a few songs become
            // hits and the bulk stay modest. Before the type factor, a draw of 0 gives about 200
            // plays, 0.5 about 1480, and one near 1 almost two million.
            double fama = std::pow(z.real(), 2.2);
            double factor = c.tipo == "opening" ? 1.6 : c.tipo == "ost" ? 0.6 : 1.0;
            int64_t plays = static_cast<int64_t>(std::pow(10.0, 2.3 + 4.0 * fama) * factor);
            // The weekly figure is 0.2 to 3.2 percent of the plays plus up to 30, and favourites
            // are 1 to 5 percent, so both follow the song's popularity.
            int64_t semana = static_cast<int64_t>(plays * (0.002 + z.real() * 0.03)) + z.entre(0, 30);
            int64_t favs = static_cast<int64_t>(plays * (0.01 + z.real() * 0.04));
            // Votes grow much more slowly than plays: 1480 plays give 8 to 10. The lowest possible
            // count, 119 for a soundtrack piece, still gives 4, so no song starts without ratings.
            int64_t votos = z.entre(0, 2) + static_cast<int64_t>(std::pow(static_cast<double>(plays), 0.3));
            // The sum is derived from an average between 5.5 and 9.5, which keeps sum and count
            // consistent: 8 votes at 7.5 give 60.
            int64_t sumaNotas = static_cast<int64_t>(std::lround(votos * (5.5 + z.real() * 4.0)));
            std::optional<int64_t> anio;
            if (o)
                anio = o->anio;
            else
                anio = z.entre(2010, 2026);
            std::string color = o ? o->color : z.elegir(kColores);
            // Taken from the id instead of the generator, so the format of a song does not depend
            // on earlier draws and uses none up. About one song in 16 is wav.
            const std::string formato = mezclar64(static_cast<uint64_t>(c.id)) % 16 == 0 ? "wav" : "mp3";
            st.con(c.id, c.titulo, c.artista, c.obra, c.album, pista, c.tipo, anio, episodio, color,
                   static_cast<int64_t>(c.duracion), formato, portada, plays, semana, favs, sumaNotas, votos,
                   ahora_ - z.entre(0, dosAnios),
                   normalizar(c.titulo + " | " + nombreArtista(c.artista) + " | " + (o ? o->nombre : "")));
            insertar(st);
            // These counts become song_count, and artists still at zero are deleted afterwards, so
            // each song has to be counted here or its artist could vanish.
            ++cancionesPorArtista[c.artista];
            if (c.obra) ++cancionesPorObra[*c.obra];
            // Big catalogues keep lyrics to a share of their songs.
            if (c.id <= 2000 || z.moneda(0.25)) {
                // The first 2000 songs are offered lyrics without a draw and later ones with a 25
                // percent chance. letrasDe may still return nothing.
                for (const auto& [idioma, texto] : letrasDe(z, c.tipo)) {
                    stLetra.con(c.id, idioma, texto);
                    insertar(stLetra);
                }
            }
        }
        auto a = db.preparar(
            "UPDATE artists SET song_count = ?, plays = (SELECT COALESCE(SUM(plays), 0) FROM songs "
            "WHERE artist_id = ?1) WHERE id = ?2");
        for (const auto& [id, n] : cancionesPorArtista) {
            a.con(n, id);
            insertar(a);
        }
        // The plain placeholder is number 1, the song count; ?2 is the work id and serves twice.
        // Plays are summed as they stand here, before the listening history adds to them.
        auto w = db.preparar(
            "UPDATE works SET song_count = ?, popularity = (SELECT COALESCE(SUM(plays), 0) FROM songs WHERE "
            "work_id = "
            "?2) WHERE id = ?2");
        for (const auto& [id, n] : cancionesPorObra) {
            w.con(n, id);
            insertar(w);
        }
    }
    // Artists that ended up without songs would only clutter search.
    db.ejecutarFijo("DELETE FROM artists WHERE song_count = 0");

    // Users.
    std::map<std::string, int64_t> idUsuario;
    {
        auto st = db.preparar(
            "INSERT INTO users (id, username, display_name, email, pass_hash, role, bio, avatar, banner, "
            "comparte, links, "
            "created_at, busqueda) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (size_t i = 0; i < usuarios.size(); ++i) {
            const auto& u = usuarios[i];
            int64_t id = static_cast<int64_t>(i) + 1;
            idUsuario[u.username] = id;
            // Regular accounts are at least 731 days old, while the oldest generated play lies 730
            // days and 14 hours back, so nobody listens before signing up. Accounts with activity
            // 0 joined three days ago.
            int64_t alta =
                u.actividad == 0 ? ahora_ - 3 * 86400 : ahora_ - dosAnios - z.entre(1, 200) * 86400;
            st.con(id, u.username, u.displayName, u.username + "@demo.lunavox", hashes[i], u.rol,
                   u.bio.empty() ? std::nullopt : std::optional<std::string>(u.bio), u.avatar, u.banner,
                   u.comparte, u.enlaces, alta, normalizar(u.username + " " + u.displayName));
            insertar(st);
        }
    }
    // The lookup throws for an unknown name, so a misspelt username in the fixed texts below stops
    // the seeding.
    auto usuario = [&](const std::string& n) { return idUsuario.at(n); };

    // Each listener's taste: a few works and artists they come back to.
    struct Gusto {
        std::vector<size_t> favoritas;  // song indexes they play most
    };
    std::vector<Gusto> gustos(usuarios.size());
    for (size_t i = 0; i < usuarios.size(); ++i) {
        // A separate generator per user, seeded from the index and a number that differs in each
        // block. Changing how one user or one block draws therefore leaves the others as they
        // were.
        Azar g(mezclar64(i, 99));
        int nObrasFav = static_cast<int>(g.entre(3, 6));
        for (int k = 0; k < nObrasFav; ++k) {
            // Tastes come from the first 40 works, or fewer in a small catalogue, so listeners
            // overlap. A work drawn twice adds its songs twice, which makes them more likely to be
            // played.
            const auto& o = obras[static_cast<size_t>(g.entre(0, std::min<int64_t>(39, nObras - 1)))];
            for (size_t s : o.canciones)
                if (g.moneda(0.7)) gustos[i].favoritas.push_back(s);
        }
        // The drawn works may have no songs, or none may pass the draw. Later steps choose from
        // this list without checking it, so it must never be empty.
        if (gustos[i].favoritas.empty()) gustos[i].favoritas.push_back(0);
    }

    // Listening history over two years, with runs of consecutive days.
    {
        auto st = db.preparar("INSERT INTO plays (user_id, song_id, played_at, seconds) VALUES (?, ?, ?, ?)");
        std::map<int64_t, int64_t> sumarPlays;
        for (size_t i = 0; i < usuarios.size(); ++i) {
            const auto& u = usuarios[i];
            if (u.actividad == 0) continue;
            Azar g(mezclar64(i, 1234));
            // Two probabilities create runs of days: one for carrying on after a day with plays,
            // one for starting again after a day without. At level 3 a run lasts about ten days on
            // average (1 / 0.1), at level 2 just over three.
            double pSigue = u.actividad == 3 ? 0.9 : u.actividad == 2 ? 0.7 : 0.35;
            double pEmpieza = u.actividad == 3 ? 0.5 : u.actividad == 2 ? 0.25 : 0.06;
            int maxPorDia = u.actividad == 3 ? 10 : u.actividad == 2 ? 6 : 3;
            bool ayer = false;
            // Goes from the oldest day to today, because each day's probability depends on the day
            // before it.
            for (int dia = 730; dia >= 0; --dia) {
                bool hoy = g.moneda(ayer ? pSigue : pEmpieza);
                if (dia == 0 && u.actividad >= 2) hoy = true;  // active listeners have listened today
                ayer = hoy;
                if (!hoy) continue;
                int n = static_cast<int>(g.entre(1, maxPorDia));
                // Despite its name this is the current time moved back by whole days, not the
                // start of a calendar day. Plays are placed between one minute and 14 hours before
                // it.
                int64_t medianoche = ahora_ - dia * 86400LL;
                for (int k = 0; k < n; ++k) {
                    // Seven plays in ten come from the listener's own taste and the rest from the
                    // whole catalogue.
                    size_t s =
                        g.moneda(0.7)
                            ? g.elegir(gustos[i].favoritas)
                            : static_cast<size_t>(g.entre(0, static_cast<int64_t>(canciones.size()) - 1));
                    int64_t t = medianoche - g.entre(60, 14 * 3600);
                    if (t > ahora_ - 60) t = ahora_ - 60 - k * 240;
                    st.con(usuario(u.username), canciones[s].id, t,
                           static_cast<int64_t>(canciones[s].duracion));
                    insertar(st);
                    ++sumarPlays[canciones[s].id];
                }
            }
        }
        // Plays were totalled per song in the loop, so each song needs a single update. The new
        // rows are added to the invented starting figure, not put in its place.
        auto up = db.preparar("UPDATE songs SET plays = plays + ? WHERE id = ?");
        for (const auto& [id, n] : sumarPlays) {
            up.con(n, id);
            insertar(up);
        }
    }

    // Favourites and ratings, mostly among each listener's own taste.
    {
        auto f =
            db.preparar("INSERT OR IGNORE INTO favorites (user_id, song_id, created_at) VALUES (?, ?, ?)");
        auto r = db.preparar("INSERT OR IGNORE INTO ratings (user_id, song_id, score) VALUES (?, ?, ?)");
        auto upFav = db.preparar("UPDATE songs SET favorites = favorites + 1 WHERE id = ?");
        auto upNota = db.preparar(
            "UPDATE songs SET rating_sum = rating_sum + ?, rating_count = rating_count + 1 WHERE id = ?");
        for (size_t i = 0; i < usuarios.size(); ++i) {
            if (usuarios[i].actividad == 0) continue;
            Azar g(mezclar64(i, 555));
            // The upper limit grows with activity: 25, 50 or 75 attempts. Repeated songs are
            // ignored by the insert, so the final number can be lower.
            int nf = static_cast<int>(g.entre(8, usuarios[i].actividad * 25));
            int64_t uid = static_cast<int64_t>(i) + 1;
            for (int k = 0; k < nf; ++k) {
                size_t s = g.moneda(0.75)
                               ? g.elegir(gustos[i].favoritas)
                               : static_cast<size_t>(g.entre(0, static_cast<int64_t>(canciones.size()) - 1));
                f.con(uid, canciones[s].id, ahora_ - g.entre(0, dosAnios));
                insertar(f);
                // Read straight after the insert, before another statement changes the count. An
                // ignored duplicate reports no change, and the song's counter then stays in step
                // with the rows.
                if (db.cambios()) {
                    upFav.con(canciones[s].id);
                    insertar(upFav);
                }
            }
            int nr = static_cast<int>(g.entre(5, 40));
            for (int k = 0; k < nr; ++k) {
                size_t s = g.elegir(gustos[i].favoritas);
                int64_t nota = g.entre(5, 10);
                r.con(uid, canciones[s].id, nota);
                insertar(r);
                // Same guard as for favourites. If a song comes up twice, the first score stays
                // and the second must not be added to the sum.
                if (db.cambios()) {
                    upNota.con(nota, canciones[s].id);
                    insertar(upNota);
                }
            }
        }
    }

    // Playlists: a few per listener, public, private and collaborative.
    std::vector<int64_t> publicas;
    int64_t playlistTriste = 1;
    {
        auto st = db.preparar(
            "INSERT INTO playlists (id, owner_id, title, description, is_public, collaborative, portada, "
            "plays, "
            "created_at, updated_at, busqueda) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        auto ps = db.preparar(
            "INSERT OR IGNORE INTO playlist_songs (playlist_id, song_id, position, added_by, added_at) "
            "VALUES (?, ?, ?, ?, ?)");
        int64_t siguiente = 1;
        // Creates a playlist with its songs and returns the id. Ids follow the order of the calls,
        // and other parts rely on that: the first call must remain ana's gym playlist, because a
        // notification links to playlist 1.
        auto crear = [&](const std::string& dueno, const std::string& titulo, const std::string& descripcion,
                         bool publica, bool colaborativa, std::vector<size_t> pistas,
                         const std::vector<std::string>& colaboradores = {}) {
            int64_t id = siguiente++;
            // Created at least five days ago and updated at most four days later, so the update
            // date never lies in the future.
            int64_t creada = ahora_ - z.entre(5, 700) * 86400;
            st.con(id, usuario(dueno), titulo,
                   descripcion.empty() ? std::nullopt : std::optional<std::string>(descripcion), publica,
                   colaborativa, z.moneda(0.2), z.entre(0, 5000), creada, creada + z.entre(0, 4) * 86400,
                   normalizar(titulo + " " + descripcion));
            insertar(st);
            int64_t pos = 0;
            for (size_t k : pistas) {
                // Without collaborators the owner adds everything and no draw is made. Otherwise
                // the owner adds about 40 percent and the rest is spread over the collaborators.
                std::string quien = colaboradores.empty() || z.moneda(0.4) ? dueno : z.elegir(colaboradores);
                // The position advances even if the insert of a repeated song is ignored, so
                // positions always rise but may have gaps.
                ++pos;
                ps.con(id, canciones[k].id, pos, usuario(quien), creada + pos * 60);
                insertar(ps);
            }
            if (publica) publicas.push_back(id);
            return id;
        };
        // Draws songs of one type, or of any type when the name is empty. The same song can appear
        // more than once in the result.
        auto deTipo = [&](const std::string& tipo, size_t n, uint64_t semilla) {
            std::vector<size_t> r;
            Azar g(semilla);
            // Limited to 20 attempts per wanted song, so a type that is rare or absent yields a
            // short list, possibly an empty one, instead of an endless loop.
            for (size_t intento = 0; intento < n * 20 && r.size() < n; ++intento) {
                size_t k = static_cast<size_t>(g.entre(0, static_cast<int64_t>(canciones.size()) - 1));
                if (tipo.empty() || canciones[k].tipo == tipo) r.push_back(k);
            }
            return r;
        };
        // Draws with repetition from the listener's taste. The user id minus one is the index into
        // gustos.
        auto deGusto = [&](const std::string& quien, size_t n, uint64_t semilla) {
            std::vector<size_t> r;
            Azar g(semilla);
            const auto& fav = gustos[static_cast<size_t>(usuario(quien) - 1)].favoritas;
            for (size_t k = 0; k < n; ++k)
                r.push_back(g.elegir(fav));
            return r;
        };
        crear("ana", "Openings para el gimnasio", "Lo que me pongo para correr. Sin baladas, prometido.",
              true, false, deTipo("opening", 30, 1));
        crear("ana", "Para estudiar", "Bandas sonoras tranquilas para concentrarse.", false, false,
              deTipo("ost", 25, 2));
        crear("ana", "Colaborativa del grupo",
              "Cada uno añade lo que quiera. Se pueden quitar solo las tuyas.", true, true, deTipo("", 18, 3),
              {"bruno", "carla_art", "kenji_92"});
        // The id is kept because chat messages link to this playlist.
        playlistTriste = crear("ana", "Endings que duelen", "", true, false, deTipo("ending", 15, 4));
        crear("ana", "Lo que escucho ahora", "Mi rotación de estas semanas.", true, false,
              deGusto("ana", 12, 5));
        crear("admin", "Lo más escuchado de la semana", "Seleccionada por el equipo de Lunavox Music.", true,
              false, deTipo("", 40, 6));
        crear("admin", "Bienvenida a Lunavox",
              "Una selección para empezar: openings, endings y bandas sonoras.", true, false,
              deTipo("", 25, 7));
        crear("sofia_mod", "Piano y calma", "Para bajar revoluciones.", true, false, deTipo("ost", 20, 8));
        // The new account gets a private playlist with no songs, so the empty case is present in
        // the data too.
        crear("pablo_nuevo", "Mi primera playlist", "", false, false, {});
        // Starts at 3 because ana, admin and sofia_mod already have the fixed playlists above.
        // Each other active user gets up to three.
        for (size_t i = 3; i < usuarios.size(); ++i) {
            const auto& u = usuarios[i];
            if (u.actividad == 0) continue;
            Azar g(mezclar64(i, 777));
            int n = static_cast<int>(g.entre(0, 3));
            for (int k = 0; k < n; ++k) {
                std::string titulo = g.elegir(kTitulosPlaylist);
                bool publica = g.moneda(0.75);
                std::vector<size_t> pistas =
                    g.moneda(0.5) ? deGusto(u.username, static_cast<size_t>(g.entre(4, 30)), g.siguiente())
                                  : deTipo(g.elegir(std::vector<std::string>{"opening", "ending", "ost",
                                                                             "character_song", ""}),
                                           static_cast<size_t>(g.entre(4, 30)), g.siguiente());
                crear(u.username, titulo, g.moneda(0.5) ? "Hecha con cariño por " + u.displayName + "." : "",
                      publica, g.moneda(0.1), pistas);
            }
        }
        if (nCanciones >= 20000) {
            std::vector<size_t> todo;
            // Takes every third song up to 10,000. A catalogue of 20,000 songs yields 6,667
            // entries, and the full length needs about 30,000.
            for (size_t k = 0; k < canciones.size() && todo.size() < 10000; k += 3)
                todo.push_back(k);
            crear("admin", "Maratón de 10 000 canciones",
                  "Una playlist enorme para poner a prueba cualquier reproductor.", true, false, todo);
        }
        // Follows.
        auto fo = db.preparar(
            "INSERT OR IGNORE INTO playlist_follows (user_id, playlist_id, created_at) VALUES (?, ?, ?)");
        for (size_t i = 0; i < usuarios.size(); ++i) {
            Azar g(mezclar64(i, 4242));
            int n = usuarios[i].actividad == 0 ? 0 : static_cast<int>(g.entre(0, 6));
            for (int k = 0; k < n; ++k) {
                // Only public playlists are offered. Own playlists are skipped and repeats
                // ignored, so a user may follow fewer than n.
                int64_t pl = g.elegir(publicas);
                auto dueno = db.preparar("SELECT owner_id FROM playlists WHERE id = ?");
                dueno.con(pl);
                dueno.fila();
                if (dueno.entero(0) == static_cast<int64_t>(i) + 1) continue;
                fo.con(static_cast<int64_t>(i) + 1, pl, ahora_ - g.entre(0, 300) * 86400);
                insertar(fo);
            }
        }
    }

    // Comments with replies on the most played songs and on some others.
    {
        std::vector<size_t> orden(canciones.size());
        for (size_t k = 0; k < orden.size(); ++k)
            orden[k] = k;
        // Plays are read back from the database because the in-memory songs do not carry them, and
        // the listening history has raised the stored figures since.
        std::vector<int64_t> playsDe(canciones.size());
        {
            auto q = db.preparar("SELECT id, plays FROM songs");
            while (q.fila())
                playsDe[static_cast<size_t>(q.entero(0) - 1)] = q.entero(1);
        }
        // Only the first 160 positions need to be in order, so the rest of the catalogue is left
        // unsorted.
        std::partial_sort(orden.begin(), orden.begin() + std::min<size_t>(160, orden.size()), orden.end(),
                          [&](size_t a, size_t b) { return playsDe[a] > playsDe[b]; });
        std::vector<size_t> elegidas(orden.begin(), orden.begin() + std::min<size_t>(160, orden.size()));
        // Sixty random songs are added so that less popular ones have comments as well. A song
        // already in the list simply receives a second batch.
        for (int k = 0; k < 60; ++k)
            elegidas.push_back(static_cast<size_t>(z.entre(0, static_cast<int64_t>(canciones.size()) - 1)));
        auto st = db.preparar(
            "INSERT INTO comments (song_id, user_id, parent_id, body, created_at) VALUES (?, ?, ?, ?, ?)");
        std::vector<int64_t> activos;
        for (size_t i = 0; i < usuarios.size(); ++i)
            if (usuarios[i].actividad > 0) activos.push_back(static_cast<int64_t>(i) + 1);
        for (size_t k : elegidas) {
            const auto& c = canciones[k];
            std::string obra = c.obra ? obras[static_cast<size_t>(*c.obra - 1)].nombre : "la serie";
            int n = static_cast<int>(z.entre(1, 7));
            for (int j = 0; j < n; ++j) {
                int64_t autor = z.elegir(activos);
                int64_t t = ahora_ - z.entre(3600, 360LL * 86400);
                // When the song has no work, {obra} becomes "la serie", so the sentence still
                // reads naturally.
                std::string cuerpo = reemplazar(reemplazar(z.elegir(kComentarios), "{obra}", obra),
                                                "{artista}", nombreArtista(c.artista));
                st.con(c.id, autor, nullptr, cuerpo, t);
                insertar(st);
                // Must be read before the replies are inserted, since each insert changes the last
                // id. All replies use this comment as parent, so threads are one level deep.
                int64_t padre = db.ultimoId();
                int nr = static_cast<int>(z.entre(0, 3));
                for (int r = 0; r < nr; ++r) {
                    int64_t quien = z.elegir(activos);
                    // Each reply builds on the time of the one before it, which keeps a thread in
                    // order; the next line holds it at least a minute in the past.
                    t += z.entre(600, 5 * 86400);
                    if (t > ahora_ - 60) t = ahora_ - 60;
                    st.con(c.id, quien, padre, z.elegir(kRespuestas), t);
                    insertar(st);
                }
            }
        }
        // Ana gets answers on a comment of her own, so her notifications have a real thread.
        st.con(canciones[0].id, usuario("ana"), nullptr, "Esta canción me acompañó todo el verano.",
               ahora_ - 5 * 86400);
        insertar(st);
        int64_t suyo = db.ultimoId();
        st.con(canciones[0].id, usuario("bruno"), suyo, "¡Totalmente de acuerdo!", ahora_ - 2 * 86400);
        insertar(st);
        auto rep = db.preparar(
            "INSERT OR IGNORE INTO reports (comment_id, user_id, reason, created_at) VALUES (?, ?, ?, ?)");
        // Reports refer to comments 7, 14 and 21 by id. At least 61 songs are picked above with
        // one comment or more each, so in an empty table those ids exist.
        for (int k = 1; k <= 3; ++k) {
            rep.con(k * 7, usuario("sofia_mod"), kMotivos[static_cast<size_t>(k) % kMotivos.size()],
                    ahora_ - k * 86400);
            insertar(rep);
        }
    }

    // Chat: a few days of conversation, messages from the same author in
    // quick succession, mentions and links.
    {
        auto st = db.preparar("INSERT INTO chat (user_id, body, created_at, plantilla) VALUES (?, ?, ?, ?)");
        std::vector<std::string> charlatanes = {"ana",       "bruno",       "carla_art", "fer_otaku",
                                                "kenji_92",  "luz_del_sol", "paula_ed",  "javi_op",
                                                "sofia_mod", "zoe",         "hugo_sax",  "nerea"};
        // One message from last year, so older day separators show a year.
        st.con(usuario("admin"), "¡Bienvenidos al chat de Lunavox Music! Aquí hablamos de música de anime. 🎶",
               ahora_ - 400LL * 86400, 0);
        insertar(st);
        // Times first, so that they grow with the ids; then the whole stretch
        // is fitted to end a little before now.
        std::vector<std::string> autores;
        std::vector<int64_t> tiempos;
        int64_t inicio = ahora_ - 9LL * 86400, t = inicio;
        std::string anterior;
        for (int k = 0; k < 150; ++k) {
            // In about a third of the cases the previous author writes again, with gaps of 20 to
            // 200 seconds; a change of author waits between one minute and four hours.
            std::string quien = z.moneda(0.35) && !anterior.empty() ? anterior : z.elegir(charlatanes);
            t += quien == anterior ? z.entre(20, 200) : z.entre(60, 4 * 3600);
            autores.push_back(quien);
            tiempos.push_back(t);
            anterior = quien;
        }
        int64_t limite = ahora_ - 2 * 3600;
        // If the conversation runs past the limit, all times are compressed by the same factor
        // from the starting point, which preserves their order. A span of 240 hours squeezed into
        // the available 214 gives about 0.89, so a message at hour 120 moves to about hour 107.
        if (tiempos.back() > limite) {
            double escala =
                static_cast<double>(limite - inicio) / static_cast<double>(tiempos.back() - inicio);
            for (auto& x : tiempos)
                x = inicio + static_cast<int64_t>(static_cast<double>(x - inicio) * escala);
        }
        for (size_t k = 0; k < autores.size(); ++k) {
            const std::string& quien = autores[k];
            const auto& c =
                canciones[static_cast<size_t>(z.entre(0, static_cast<int64_t>(canciones.size()) - 1))];
            std::string cuerpo = z.elegir(kChat);
            cuerpo =
                reemplazar(cuerpo, "{obra}",
                           obras[static_cast<size_t>(z.entre(0, std::min<int64_t>(39, nObras - 1)))].nombre);
            cuerpo = reemplazar(cuerpo, "{artista}", z.elegir(kCantantes));
            // Title and id come from the same song, so a message that uses both names the song it
            // links to.
            cuerpo = reemplazar(cuerpo, "{cancion}", c.titulo);
            cuerpo = reemplazar(cuerpo, "{id}", std::to_string(c.id));
            cuerpo = reemplazar(cuerpo, "{playlist}", std::to_string(playlistTriste));
            std::string mencion = z.elegir(charlatanes);
            cuerpo = reemplazar(cuerpo, "{usuario}", mencion == quien ? "ana" : mencion);
            // {origen} is deliberately left in the text, and the flag records that this body still
            // contains it.
            bool plantilla = cuerpo.find("{origen}") != std::string::npos;
            st.con(usuario(quien), cuerpo, tiempos[k], plantilla);
            insertar(st);
        }
        // Sent one hour ago, after the two-hour limit applied above, so it stays the newest
        // message.
        st.con(usuario("sofia_mod"),
               "Recordatorio de normas del chat: aquí hablamos de música y de las obras que nos gustan, con "
               "respeto. "
               "Nada de insultos ni de spam, y avisad siempre antes de contar algo del argumento de una "
               "serie o de "
               "una película: hay gente que todavía no la ha visto y le estropeáis la sorpresa. Si veis un "
               "mensaje que "
               "no cumple las normas, podéis denunciarlo desde los comentarios o escribirnos por aquí. Las "
               "playlists "
               "colaborativas son para todos: añadid lo que queráis, pero no quitéis lo que han puesto los "
               "demás. Y "
               "sobre todo, pasadlo bien y compartid música. ¡Gracias por hacer de esta comunidad un sitio "
               "tan bonito! 💙",
               ahora_ - 3600, 0);
        insertar(st);
    }

    // Notifications: Ana gets one of every kind of link; others a few.
    {
        auto st = db.preparar(
            "INSERT INTO notifications (user_id, type, title, body, link, read, created_at) VALUES (?, ?, ?, "
            "?, ?, ?, ?)");
        // The last argument is an age in seconds, not a date, and a notification without a link
        // passes nullopt.
        auto n = [&](const std::string& quien, const char* tipo, const std::string& titulo,
                     const std::string& cuerpo, std::optional<std::string> enlace, bool leida, int64_t hace) {
            st.con(usuario(quien), tipo, titulo, cuerpo, enlace, leida, ahora_ - hace);
            insertar(st);
        };
        // c1 is the sixth song, or the last one in a catalogue with fewer than six.
        std::string c0 = std::to_string(canciones[0].id),
                    c1 = std::to_string(canciones[std::min<size_t>(5, canciones.size() - 1)].id);
        std::string album = albumes.empty() ? "1" : std::to_string(albumes.front().first);
        std::string pl = publicas.empty() ? "1" : std::to_string(publicas.front());
        n("ana", "comment_reply", "Bruno Díaz ha respondido a tu comentario", "«¡Totalmente de acuerdo!»",
          "/song/" + c0, false, 2 * 86400);
        n("ana", "playlist_follow", "Carla sigue tu playlist", "«Openings para el gimnasio»", "/playlist/1",
          false, 3 * 3600);
        n("ana", "mention", "Kenji te ha mencionado en el chat",
          "@ana ¿me pasas el nombre de la canción de ayer?", "/u/kenji_92", false, 40 * 60);
        n("ana", "new_album", "Nuevo álbum en el catálogo",
          albumes.empty() ? "" : "«" + albumes.front().second + "»", "/album/" + album, true, 4 * 86400);
        n("ana", "recommendation", "Canción destacada del día", "Una canción que creemos que te va a gustar.",
          "/pages/song.php?id=" + c1, true, 5 * 86400);
        n("ana", "recommendation", "Playlist de la semana", "La selección del equipo, recién actualizada.",
          "/pages/playlist.php?id=" + pl, true, 6 * 86400);
        n("ana", "new_album", "Álbum recomendado", "Escúchalo entero.", "/pages/album.php?id=" + album, true,
          7 * 86400);
        n("ana", "follow", "Luz ha empezado a seguirte", "", "/pages/user.php?u=luz_del_sol", true,
          8 * 86400);
        n("ana", "recommendation", "Vuelve a escuchar tu favorita", "", "{origen}/song/" + c0, true,
          9 * 86400);
        n("ana", "podcast_reply", "Te han respondido en el podcast",
          "El equipo ha contestado a tu pregunta en el episodio 5.", "/podcast", true, 12 * 86400);
        n("ana", "summary", "Tu resumen del año está listo", "Tus minutos, tu canción número 1 y tu racha.",
          "/pages/resumen.php", true, 14 * 86400);
        n("ana", "survey", "Encuesta de la comunidad",
          "Cuéntanos qué te gustaría escuchar en el próximo festival.",
          "https://www.example.org/encuesta-lunavox", true, 20 * 86400);
        n("ana", "system", "Te damos la bienvenida a Lunavox Music", "Gracias por unirte. ¡Dale al play!",
          std::nullopt, true, 700 * 86400);
        // Starts at 1 because ana already has her own list. Active users find the welcome read and
        // 600 days old; inactive ones have it unread from two days ago, a day after they joined.
        for (size_t i = 1; i < usuarios.size(); ++i) {
            const auto& u = usuarios[i];
            n(u.username, "system", "Te damos la bienvenida a Lunavox Music",
              "Gracias por unirte. ¡Dale al play!", std::nullopt, u.actividad > 0,
              u.actividad > 0 ? 600 * 86400 : 2 * 86400);
            // Accounts at even positions have read this one and those at odd positions have not.
            // The extra hour per position spreads the dates: index 3 gets ten days and three
            // hours.
            if (u.actividad >= 2)
                n(u.username, "podcast_reply", "Nuevo episodio del podcast",
                  "Ya puedes escuchar el episodio 6.", "/podcast", i % 2 == 0,
                  10 * 86400 + static_cast<int64_t>(i) * 3600);
        }
    }

    // These entries record when the data was created, how many songs were requested and which
    // schema version it was made for. Existing keys are overwritten.
    auto meta = db.preparar("INSERT OR REPLACE INTO meta (clave, valor) VALUES (?, ?)");
    meta.con("sembrado", fechaLocal(ahora_));
    insertar(meta);
    meta.con("canciones", std::to_string(nCanciones));
    insertar(meta);
    meta.con("version_esquema", std::to_string(kVersionEsquema));
    insertar(meta);
    // The meta entries are committed together with the data they describe, so they appear only
    // when the whole seeding has gone through.
    tx.confirmar();
}

}  // namespace servicio
