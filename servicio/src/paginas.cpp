/*
 * Serves the website: each page is an HTML string built on the server, largely from JSON returned
 * by _api and in places from direct _db queries. registrar wraps each page method in a handler
 * that takes the database lock, reads the session cookie into a Contexto, runs the method and
 * sends its string; an ErrorApi thrown on the way becomes an error page. Page methods therefore
 * start with the lock held, and registro alone lets go of it for a while. An empty string means
 * the method has already set its own response.
 */
#include "paginas.h"

#include <regex>

#include "cripto.h"
#include "descargas.h"
#include "semilla.h"
#include "util.h"

namespace servicio {

namespace {

// Points at the lock held by the page running on this thread, so that registro can release it
// during slow work without a lock parameter on each page method. It refers to a local variable of
// the handler in registrar, which sets it before the page runs and clears it afterwards.
thread_local std::unique_lock<std::mutex>* tCerrojo = nullptr;
// Written by entrar and registro, read by contexto and cleared by salir. Under a new name,
// browsers holding the old cookie would count as signed out.
constexpr const char* kCookie = "lunavox_sesion";

// Text from users or the database has to pass through here before it joins any markup, in element
// content and in attribute values alike.
std::string e(const std::string& s) {
    return escaparHtml(s);
}
// A null or a number gives an empty string, so an optional field can be joined without a test.
// Numbers have to be converted with std::to_string instead.
std::string e(const Json& j) {
    return j.is_string() ? escaparHtml(j.get<std::string>()) : std::string();
}

// Minutes are not split into hours: 245 seconds give 4:05 and 3725 give 62:05. A missing duration
// reads as 0:00.
std::string duracion(const Json& s) {
    int64_t d = s.value("duration", 0);
    char b[16];
    std::snprintf(b, sizeof b, "%lld:%02lld", static_cast<long long>(d / 60), static_cast<long long>(d % 60));
    return b;
}

std::string nombreTipo(const std::string& t) {
    if (t == "opening") return "Opening";
    if (t == "ending") return "Ending";
    if (t == "ost") return "Soundtrack";
    if (t == "character_song") return "Character Song";
    if (t == "special_theme") return "Special Theme";
    // An unknown type still gets a label, so a new one does not break the song page.
    return "Otro";
}

// titulo is escaped here but cuerpo is inserted as it comes, so callers must have escaped the
// values inside it. The account links depend on c.usuario at the moment of the call; a page that
// changes the user has to update c first, as perfil and registro do.
std::string documento(const std::string& titulo, const std::string& cuerpo, const Contexto& c) {
    // Signing out is a small form and not a link because /salir is registered for POST alone.
    std::string cuenta =
        c.usuario ? "<a href=\"/u/" + e(c.usuario->username) + "\">" + e(c.usuario->displayName) +
                        "</a> · <form class=\"linea\" method=\"post\" action=\"/salir\"><button>Cerrar "
                        "sesión</button></form>"
                  : "<a href=\"/perfil\">Entrar</a> · <a href=\"/register.php\">Crear cuenta</a>";
    return "<!doctype html>\n<html lang=\"es\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width, initial-scale=1\"><title>" +
           e(titulo) +
           " · Lunavox Music</title><style>"
           "body{margin:0;background:#07080d;color:#f2f4f8;font:16px/1.5 system-ui,sans-serif}"
           "a{color:#8fb3ff;text-decoration:none}a:hover{text-decoration:underline}"
           "header{display:flex;justify-content:space-between;align-items:center;padding:14px 24px;"
           "background:#0c0e15;border-bottom:1px solid #212533}header .marca{font-weight:900;color:#ff3d5a}"
           "main{max-width:880px;margin:0 auto;padding:24px}h1{font-size:2rem;margin:.2em 0}"
           ".meta{color:#8e97aa}.chip{display:inline-block;background:#181b26;border-radius:999px;padding:"
           "2px 10px;"
           "margin:2px 4px 2px 0;font-size:.85rem}.portada{border-radius:10px;width:240px;height:240px;"
           "object-fit:cover}.fila{display:flex;gap:24px;flex-wrap:wrap;align-items:flex-end}"
           "table{width:100%;border-collapse:collapse}td{padding:6px 8px;border-bottom:1px solid #181b26}"
           "td.n{color:#8e97aa;width:2em}pre{white-space:pre-wrap;font:inherit;background:#0c0e15;padding:"
           "12px;"
           "border-radius:8px}form.caja{background:#12141d;padding:20px;border-radius:12px;max-width:420px}"
           "label{display:block;margin:10px 0 "
           "4px}input,textarea{width:100%;box-sizing:border-box;padding:8px;"
           "border-radius:8px;border:1px solid #2a2f40;background:#07080d;color:#f2f4f8}"
           "button{background:#ff3d5a;color:#fff;border:0;border-radius:8px;padding:8px 16px;margin-top:12px;"
           "cursor:pointer}form.linea{display:inline}form.linea button{margin:0;padding:2px "
           "8px;background:#212533}"
           ".error{color:#ff3d5a}.aviso{color:#22c55e}.avatar{width:96px;height:96px;border-radius:50%}"
           "audio{width:100%;margin:12px 0}</style></head><body><header><a class=\"marca\" "
           "href=\"/\">Lunavox Music</a>"
           "<span>" +
           cuenta + "</span></header><main>" + cuerpo + "</main></body></html>";
}

// Each row needs the keys id, title, artist and work, since reading a missing key from a const
// Json is not allowed; work may be null and is then left out. Numbers come from the position in
// the array, starting at 1. An empty array gives an empty table, so pages that want a message test
// for that themselves.
std::string filasCanciones(const Json& canciones, bool numeradas) {
    std::string h = "<table>";
    int i = 0;
    for (const auto& s : canciones) {
        ++i;
        h += "<tr>" + (numeradas ? "<td class=\"n\">" + std::to_string(i) + "</td>" : std::string()) +
             "<td><a href=\"/song/" + std::to_string(s["id"].get<int64_t>()) + "\">" + e(s["title"]) +
             "</a><br><span class=\"meta\">" + e(s["artist"]) +
             (s["work"].is_string() ? " · " + e(s["work"]) : "") + "</span></td><td class=\"meta\">" +
             duracion(s) + "</td></tr>";
    }
    return h + "</table>";
}

// Used by several pages, but it posts to /entrar in each case. The hidden volver field carries the
// page to return to through that request, and through a failed attempt, because entrar builds the
// form again with the same value.
std::string formularioEntrar(const std::string& volver, const std::string& error) {
    return "<form class=\"caja\" method=\"post\" action=\"/entrar\"><h2>Entra en Lunavox Music</h2>" +
           (error.empty() ? std::string() : "<p class=\"error\">" + e(error) + "</p>") +
           "<input type=\"hidden\" name=\"volver\" value=\"" + e(volver) +
           "\"><label for=\"email\">Correo electrónico</label><input id=\"email\" name=\"email\" "
           "type=\"email\" "
           "autocomplete=\"email\" required><label for=\"password\">Contraseña</label><input id=\"password\" "
           "name=\"password\" type=\"password\" autocomplete=\"current-password\" required><button>Iniciar "
           "sesión</button><p><a href=\"/forgot-password.php\">¿Has olvidado la contraseña?</a> · <a "
           "href=\"/register.php\">Crear cuenta</a></p></form>";
}

bool destinoLocal(const std::string& s) {
    // Keeps the redirect after signing in on this site. /perfil and / pass; an empty string fails,
    // and so do paths starting with // or /\, which browsers read as the start of another host
    // name.
    return !s.empty() && s[0] == '/' && (s.size() < 2 || (s[1] != '/' && s[1] != '\\'));
}

}  // namespace

// Builds the page with an empty Contexto, so it needs neither the session nor the database and
// shows the header of a signed-out visitor. A 404 has its own wording; other codes appear as a
// number in the text.
std::string Paginas::paginaError(int estado) {
    std::string titulo = estado == 404 ? "No encontramos esta página" : "Algo ha fallado";
    std::string texto = estado == 404
                            ? "La dirección no existe o ya no está disponible."
                            : "El servidor no pudo atender la petición (" + std::to_string(estado) + ").";
    return documento(
        titulo, "<h1>" + e(titulo) + "</h1><p>" + e(texto) + "</p><p><a href=\"/\">Volver al inicio</a></p>",
        Contexto{});
}

// Leaves c.usuario unset when the request carries no session cookie, and pages use that to tell
// visitors from signed-in users.
Contexto Paginas::contexto(const httplib::Request& req, const std::string& origen) {
    Contexto c;
    c.origen = origen;
    std::string cookies = req.get_header_value("Cookie");
    std::string clave = std::string(kCookie) + "=";
    size_t pos = cookies.find(clave);
    // The name may also turn up inside a longer one: in "xlunavox_sesion=1; lunavox_sesion=abc"
    // the first match follows an x and is skipped, and the second follows a space and is taken. A
    // match at position 0 needs no separator.
    while (pos != std::string::npos && pos > 0 && cookies[pos - 1] != ' ' && cookies[pos - 1] != ';')
        pos = cookies.find(clave, pos + 1);
    if (pos != std::string::npos) {
        // The value runs to the next semicolon or to the end of the header. For
        // "lunavox_sesion=abc; a=1", pos is 0, the name with its equals sign takes 15 characters
        // and fin is 18, which leaves 3 for the token.
        size_t fin = cookies.find(';', pos);
        std::string token = cookies.substr(
            pos + clave.size(), fin == std::string::npos ? std::string::npos : fin - pos - clave.size());
        c.usuario = _api.usuarioPorToken(recortar(token));
    }
    return c;
}

void Paginas::registrar(httplib::Server& http, Envoltorio envolver, Origen origen) {
    // Turns a page method into an HTTP handler. The inner lambda captures by reference, so
    // envolver has to run it before returning.
    auto pagina = [this, envolver, origen](Pagina f) {
        return [this, envolver, origen, f](const httplib::Request& req, httplib::Response& res) {
            envolver(req, res, [&] {
                try {
                    // Taken before contexto, so the session lookup and the page share one locked
                    // stretch. std::mutex is not recursive: a page method that locked the database
                    // again would block itself.
                    auto cerrojo = _db.bloquear();
                    tCerrojo = &cerrojo;
                    Contexto c = contexto(req, origen(req));
                    std::string html = (this->*f)(req, res, c);
                    tCerrojo = nullptr;
                    // Pages that redirect return an empty string, and their response must not be
                    // overwritten with an empty body.
                    if (!html.empty()) res.set_content(html, "text/html; charset=utf-8");
                } catch (const ErrorApi& ex) {
                    // Unwinding has already destroyed the lock, so the pointer must not survive
                    // it. The page's Contexto is gone too, which is why the error page is built
                    // with an empty one.
                    tCerrojo = nullptr;
                    res.status = ex.estado();
                    res.set_content(documento("Error",
                                              "<h1>" + e(std::string(ex.what())) +
                                                  "</h1><p><a href=\"/\">Volver al inicio</a></p>",
                                              Contexto{}),
                                    "text/html; charset=utf-8");
                }
            });
        };
    };
    http.Get("/", pagina(&Paginas::inicio));
    // Twelve digits at most, so the captured id fits in 64 bits. The page methods read it from
    // matches[1], which ties them to the single group in these patterns.
    http.Get(R"(/song/(\d{1,12}))", pagina(&Paginas::cancion));
    http.Get(R"(/playlist/(\d{1,12}))", pagina(&Paginas::playlist));
    http.Get(R"(/album/(\d{1,12}))", pagina(&Paginas::album));
    http.Get(R"(/u/([A-Za-z0-9_]{1,60}))", pagina(&Paginas::usuario));
    http.Get("/podcast", pagina(&Paginas::podcast));
    // Form pages register one method for both GET and POST, and the method looks at req.method to
    // decide whether to show the form or handle it.
    http.Get("/perfil", pagina(&Paginas::perfil));
    http.Post("/perfil", pagina(&Paginas::perfil));
    http.Get("/pages/resumen.php", pagina(&Paginas::resumen));
    http.Get("/entrar", pagina(&Paginas::entrar));
    http.Post("/entrar", pagina(&Paginas::entrar));
    http.Post("/salir", pagina(&Paginas::salir));
    http.Get("/forgot-password.php", pagina(&Paginas::olvido));
    http.Post("/forgot-password.php", pagina(&Paginas::olvido));
    http.Get("/register.php", pagina(&Paginas::registro));
    http.Post("/register.php", pagina(&Paginas::registro));
    // The older addresses of the site still lead to the same pages.
    auto antigua = [](const char* parametro, const char* destino, bool numerico) {
        return [parametro, destino, numerico](const httplib::Request& req, httplib::Response& res) {
            std::string v = req.get_param_value(parametro);
            static const std::regex numero(R"(\d{1,12})"), nombre(R"([A-Za-z0-9_]{1,60})");
            if (!std::regex_match(v, numerico ? numero : nombre)) {
                res.status = 404;
                return;
            }
            res.set_redirect(std::string(destino) + v, 301);
        };
    };
    http.Get("/pages/song.php", antigua("id", "/song/", true));
    http.Get("/pages/playlist.php", antigua("id", "/playlist/", true));
    http.Get("/pages/album.php", antigua("id", "/album/", true));
    http.Get("/pages/user.php", antigua("u", "/u/", false));
}

std::string Paginas::inicio(const httplib::Request&, httplib::Response&, Contexto& c) {
    Json semana = _api.cancionDeLaSemana(c);
    Json top = _api.rankingDe("week", std::nullopt, 10, c);
    std::string h =
        "<h1>Lunavox Music</h1><p class=\"meta\">Openings, endings y bandas sonoras de anime y películas "
        "de animación.</p>";
    // When there is no song of the week the value is not an object, and the section is left out
    // instead of reading missing fields.
    if (semana.is_object())
        h += "<h2>Canción de la semana</h2><div class=\"fila\"><img class=\"portada\" alt=\"\" src=\"" +
             e(semana["cover"]) + "\"><div><h3><a href=\"/song/" +
             std::to_string(semana["id"].get<int64_t>()) + "\">" + e(semana["title"]) +
             "</a></h3><p class=\"meta\">" + e(semana["artist"]) + "</p></div></div>";
    h += "<h2>Lo más escuchado esta semana</h2>" + filasCanciones(top, true);
    // The link is built by nombrePaquete from the published version, so it follows
    // --version-publicada without a change here.
    h += "<h2>Más cosas</h2><p><a href=\"/podcast\">Lunavox Podcast</a> · <a href=\"/pages/resumen.php\">Tu "
         "resumen</a> · <a href=\"/descargas/" +
         codificarUrl(nombrePaquete(_op.versionPublicada, "linux")) +
         "\">Descargar la app para Linux</a></p>";
    return documento("Inicio", h, c);
}

std::string Paginas::cancion(const httplib::Request& req, httplib::Response&, Contexto& c) {
    auto id = leerEntero(req.matches[1].str());
    // The route lets digits through and nothing else, but the optional still has to be tested
    // before it is read below. Thrown from here, the error becomes a 404 page in registrar.
    if (!id) throw ErrorApi(404, "No encontramos esa canción.");
    Json s = _api.detalleCancion(*id, c);
    std::string h = "<div class=\"fila\">";
    // Optional fields are tested by JSON type, so null leaves no empty image or chip behind.
    // Fields read with get and no test, such as type, plays and favorites, must be present with
    // the right type or the call throws.
    if (s["cover"].is_string()) h += "<img class=\"portada\" alt=\"\" src=\"" + e(s["cover"]) + "\">";
    h += "<div><span class=\"chip\">" + e(nombreTipo(s["type"].get<std::string>())) + "</span>";
    if (s["work"].is_string()) h += "<span class=\"chip\">" + e(s["work"]) + "</span>";
    if (s["year"].is_number())
        h += "<span class=\"chip\">" + std::to_string(s["year"].get<int64_t>()) + "</span>";
    if (s["episode"].is_string()) h += "<span class=\"chip\">Ep. " + e(s["episode"]) + "</span>";
    h += "<h1>" + e(s["title"]) + "</h1><p class=\"meta\">" + e(s["artist"]) + " · " + duracion(s) + " · " +
         std::to_string(s["plays"].get<int64_t>()) + " escuchas · " +
         std::to_string(s["favorites"].get<int64_t>()) + " ♥</p>";
    // The link needs both the name and the id, so an album with one of them missing is not
    // mentioned.
    if (s["album"].is_string() && s["albumId"].is_number())
        h += "<p>Álbum: <a href=\"/album/" + std::to_string(s["albumId"].get<int64_t>()) + "\">" +
             e(s["album"]) + "</a></p>";
    // An average means nothing without votes, so rating is read when there is at least one. It is
    // shown with one decimal: 4.26 appears as 4.3.
    if (s["ratingCount"].get<int64_t>() > 0) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f", s["rating"].get<double>());
        h += "<p>★ " + std::string(b) + " (" + std::to_string(s["ratingCount"].get<int64_t>()) +
             " valoraciones)</p>";
    }
    // preload is none so that opening the page does not fetch the audio, which may have to be
    // synthesised on its first request.
    h += "</div></div><audio controls preload=\"none\" src=\"" + e(s["url"]) + "\"></audio>";
    // The order here is the order on the page. Languages absent from lyrics are skipped, and the
    // Letra heading is added with the first one found, so a song without lyrics gets the closing
    // message instead of a bare heading.
    static const std::pair<const char*, const char*> idiomas[] = {
        {"ja", "Japonés"}, {"romaji", "Rōmaji"}, {"es", "Español"}, {"en", "Inglés"}};
    bool alguna = false;
    for (const auto& [k, nombre] : idiomas) {
        if (!s["lyrics"].contains(k)) continue;
        if (!alguna) h += "<h2>Letra</h2>";
        alguna = true;
        h += "<h3>" + std::string(nombre) + "</h3><pre>" + e(s["lyrics"][k]) + "</pre>";
    }
    if (!alguna) h += "<p class=\"meta\">Esta canción todavía no tiene letra.</p>";
    return documento(s["title"].get<std::string>(), h, c);
}

std::string Paginas::playlist(const httplib::Request& req, httplib::Response&, Contexto& c) {
    auto id = leerEntero(req.matches[1].str());
    if (!id) throw ErrorApi(404, "No encontramos esa playlist.");
    Json r = _api.playlistCompleta(*id, c);
    const Json& p = r["playlist"];
    // The playlist's own cover comes first, then the first picture of the mosaic. With neither,
    // portada is empty and the image is left out.
    std::string portada = p["cover"].is_string() ? p["cover"].get<std::string>()
                          : p["mosaic"].empty()  ? std::string()
                                                 : p["mosaic"][0].get<std::string>();
    std::string h = "<div class=\"fila\">";
    if (!portada.empty()) h += "<img class=\"portada\" alt=\"\" src=\"" + e(portada) + "\">";
    // Private is tested first: a playlist that is both private and collaborative is labelled as
    // private.
    h += std::string("<div><span class=\"chip\">") +
         (!p["isPublic"].get<bool>()       ? "Playlist privada"
          : p["collaborative"].get<bool>() ? "Playlist colaborativa"
                                           : "Playlist") +
         "</span><h1>" + e(p["title"]) + "</h1>";
    if (p["description"].is_string()) h += "<p>" + e(p["description"]) + "</p>";
    // The playlist carries the owner's id and display text, but the profile link needs the
    // username, so the account is looked up. If it is not found, the name is shown without a link.
    auto dueno = _api.usuarioPorId(p["ownerId"].get<int64_t>());
    h += "<p class=\"meta\">De " +
         (dueno ? "<a href=\"/u/" + e(dueno->username) + "\">" + e(dueno->displayName) + "</a>"
                : e(p["owner"])) +
         " · " + std::to_string(p["songCount"].get<int64_t>()) + " canciones · " +
         std::to_string(p["followers"].get<int64_t>()) + " seguidores</p></div></div>";
    h += r["songs"].empty() ? "<p class=\"meta\">Aquí todavía no hay canciones.</p>"
                            : filasCanciones(r["songs"], true);
    return documento(p["title"].get<std::string>(), h, c);
}

std::string Paginas::album(const httplib::Request& req, httplib::Response&, Contexto& c) {
    auto id = leerEntero(req.matches[1].str());
    if (!id) throw ErrorApi(404, "No encontramos ese álbum.");
    Json r = _api.albumCompleto(*id, c);
    // a refers into r, so r has to stay alive and unchanged while the page is built.
    const Json& a = r["album"];
    std::string h = "<div class=\"fila\"><img class=\"portada\" alt=\"\" src=\"" + e(a["cover"]) +
                    "\"><div><span class=\"chip\">Álbum</span><h1>" + e(a["title"]) +
                    "</h1><p class=\"meta\">" + e(a["work"]) +
                    (a["year"].is_number() ? " · " + std::to_string(a["year"].get<int64_t>()) : "") + "</p>";
    if (a["description"].is_string()) h += "<p>" + e(a["description"]) + "</p>";
    h += "</div></div>" + filasCanciones(r["songs"], true);
    return documento(a["title"].get<std::string>(), h, c);
}

std::string Paginas::usuario(const httplib::Request& req, httplib::Response&, Contexto& c) {
    // The route has already limited the name to letters, digits and underscores, up to 60
    // characters.
    Json r = _api.perfilCompleto(req.matches[1].str(), c);
    const Json& u = r["user"];
    std::string h = "<div class=\"fila\">";
    if (u["avatar"].is_string()) h += "<img class=\"avatar\" alt=\"\" src=\"" + e(u["avatar"]) + "\">";
    h += "<div><h1>" + e(u["displayName"]) + "</h1><p class=\"meta\">@" + e(u["username"]) +
         (u["role"] == "admin"       ? " · Administración"
          : u["role"] == "moderator" ? " · Moderación"
                                     : "") +
         "</p></div></div>";
    // A biography made of nothing but blanks counts as missing, so no empty paragraph appears.
    if (u["bio"].is_string() && !recortar(u["bio"].get<std::string>()).empty())
        h += "<p>" + e(u["bio"]) + "</p>";
    const Json& st = u["stats"];
    h += "<p><span class=\"chip\">" + std::to_string(st["plays"].get<int64_t>()) +
         " escuchas</span><span class=\"chip\">" + std::to_string(st["favorites"].get<int64_t>()) +
         " favoritas</span><span class=\"chip\">" + std::to_string(st["playlists"].get<int64_t>()) +
         " playlists</span><span class=\"chip\">" + std::to_string(st["comments"].get<int64_t>()) +
         " comentarios</span></p>";
    if (!r["top"].empty()) h += "<h2>Lo que más escucha</h2>" + filasCanciones(r["top"], true);
    if (!r["playlists"].empty()) {
        h += "<h2>Playlists</h2><ul>";
        for (const auto& p : r["playlists"])
            h += "<li><a href=\"/playlist/" + std::to_string(p["id"].get<int64_t>()) + "\">" + e(p["title"]) +
                 "</a> <span class=\"meta\">" + std::to_string(p["songCount"].get<int64_t>()) +
                 " canciones</span></li>";
        h += "</ul>";
    }
    // The note is for other visitors. Owners looking at their own empty profile do not see it,
    // because isMe is true for them.
    if (r["top"].empty() && r["favorites"].empty() && r["playlists"].empty() && !u["isMe"].get<bool>())
        h += "<p class=\"meta\">Este perfil no enseña su música.</p>";
    // No numbers here: the list is a history, and numbers would make it look like a ranking.
    if (!r["recent"].empty()) h += "<h2>Escuchado hace poco</h2>" + filasCanciones(r["recent"], false);
    return documento(u["displayName"].get<std::string>(), h, c);
}

std::string Paginas::podcast(const httplib::Request&, httplib::Response&, Contexto& c) {
    std::string h =
        "<h1>Lunavox Podcast</h1><p class=\"meta\">Hablamos de la música de tus series y películas "
        "favoritas. Un episodio nuevo cada pocas semanas.</p>";
    const auto& eps = episodiosPodcast();
    // Goes from the last entry to the first; i drops before the body runs, so the unsigned index
    // stops at 0 without wrapping. The audio number is the position plus one: three episodes link
    // to 3.mp3, 2.mp3 and 1.mp3. A new episode therefore goes at the end of the list, since
    // inserting one earlier would shift the numbers after it.
    for (size_t i = eps.size(); i-- > 0;) {
        h += "<h2>" + e(eps[i].titulo) + "</h2><p class=\"meta\">" + e(eps[i].fecha) + "</p><p>" +
             e(eps[i].descripcion) + "</p><audio controls preload=\"none\" src=\"/audio/podcast/" +
             std::to_string(i + 1) + ".mp3\"></audio>";
    }
    return documento("Podcast", h, c);
}

std::string Paginas::entrar(const httplib::Request& req, httplib::Response& res, Contexto& c) {
    std::string volver = req.get_param_value("volver");
    // The value comes back from the browser, where it can be changed, so it is checked on each
    // request and not just when the form is made.
    if (!destinoLocal(volver)) volver = "/perfil";
    if (req.method != "POST") return documento("Entrar", formularioEntrar(volver, ""), c);
    std::string email = recortar(req.get_param_value("email")), clave = req.get_param_value("password");
    if (email.empty() || clave.empty())
        return documento("Entrar", formularioEntrar(volver, "Escribe tu correo y tu contraseña."), c);
    // Limits how much text is handed over for checking. registro refuses passwords above 1024
    // bytes, so the cut loses nothing for accounts created there.
    auto u = _api.comprobarCredenciales(email, clave.substr(0, 1024));
    // One message covers both an unknown address and a wrong password, so the answer does not tell
    // which it was.
    if (!u) {
        res.status = 401;
        return documento("Entrar", formularioEntrar(volver, "Correo o contraseña incorrectos."), c);
    }
    std::string token = _api.abrirSesion(u->id, "Navegador", true);
    // Max-Age is 90 days: 90 * 86400 = 7776000. HttpOnly keeps the token away from page scripts,
    // and Lax keeps it off POST requests that come from other sites. registro sends the same
    // attributes, so a change belongs in both places.
    res.set_header("Set-Cookie",
                   std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=7776000");
    // 303 makes the browser follow with a GET, so reloading the next page does not send the
    // password again.
    res.set_redirect(volver, 303);
    return "";
}

std::string Paginas::salir(const httplib::Request& req, httplib::Response& res, Contexto&) {
    std::string cookies = req.get_header_value("Cookie");
    size_t pos = cookies.find(std::string(kCookie) + "=");
    if (pos != std::string::npos) {
        size_t ini = pos + std::string(kCookie).size() + 1, fin = cookies.find(';', ini);
        // Clearing the cookie affects this browser alone, so the token is also passed on to be
        // revoked on the server.
        _api.revocarToken(
            recortar(cookies.substr(ini, fin == std::string::npos ? std::string::npos : fin - ini)));
    }
    // Max-Age=0 tells the browser to drop the cookie. The path has to equal the one it was set
    // with, or the browser would keep the old cookie.
    res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
    res.set_redirect("/", 303);
    return "";
}

std::string Paginas::perfil(const httplib::Request& req, httplib::Response&, Contexto& c) {
    // Also covers a POST sent after the session has ended: nothing is saved and the sign-in form
    // leads back to this page.
    if (!c.usuario)
        return documento("Editar perfil", "<h1>Editar perfil</h1>" + formularioEntrar("/perfil", ""), c);
    std::string aviso, error;
    if (req.method == "POST") {
        std::string nombre = recortar(req.get_param_value("nombre")),
                    bio = recortar(req.get_param_value("bio"));
        // Lengths are counted in characters, not bytes: "año" is 3 characters although it takes 4
        // bytes in UTF-8.
        if (nombre.empty() || longitudUtf8(nombre) > 60 || !utf8Valido(nombre))
            error = "El nombre tiene que tener entre 1 y 60 caracteres.";
        else if (longitudUtf8(bio) > 500 || !utf8Valido(bio))
            error = "La biografía no puede pasar de 500 caracteres.";
        else {
            // busqueda is built from the username and the display name, so it has to be rewritten
            // whenever the name changes; registro uses the same recipe. An empty biography is
            // stored as NULL.
            _db.preparar("UPDATE users SET display_name = ?, bio = ?, busqueda = ? WHERE id = ?")
                .con(nombre, bio.empty() ? std::nullopt : std::optional<std::string>(bio),
                     normalizar(c.usuario->username + " " + nombre), c.usuario->id)
                .ejecutar();
            // The user in c was loaded before the update. Without this line the header and the
            // form in this same response would show the old name.
            c.usuario->displayName = nombre;
            aviso = "Perfil guardado.";
        }
    }
    // The biography is read after the update, so the form shows what is stored. fila moves to the
    // row and must come before texto.
    auto st = _db.preparar("SELECT bio FROM users WHERE id = ?");
    st.con(c.usuario->id);
    st.fila();
    std::string h =
        "<h1>Editar perfil</h1>" + (aviso.empty() ? "" : "<p class=\"aviso\">" + e(aviso) + "</p>") +
        (error.empty() ? "" : "<p class=\"error\">" + e(error) + "</p>") +
        "<form class=\"caja\" method=\"post\" action=\"/perfil\"><label for=\"nombre\">Nombre visible</label>"
        "<input id=\"nombre\" name=\"nombre\" maxlength=\"60\" value=\"" +
        e(c.usuario->displayName) +
        "\"><label for=\"bio\">Biografía</label><textarea id=\"bio\" name=\"bio\" "
        "rows=\"4\" maxlength=\"500\">" +
        e(st.texto(0)) + "</textarea><button>Guardar</button></form><p><a href=\"/u/" +
        e(c.usuario->username) + "\">Ver mi perfil público</a></p>";
    return documento("Editar perfil", h, c);
}

std::string Paginas::resumen(const httplib::Request&, httplib::Response&, Contexto& c) {
    if (!c.usuario)
        return documento(
            "Tu resumen",
            "<h1>Tu resumen en Lunavox Music</h1><p>Tus minutos, tu canción número 1 y tu racha, año a "
            "año. Entra con tu cuenta para verlo.</p>" +
                formularioEntrar("/pages/resumen.php", ""),
            c);
    // The first call has no year and serves to learn which years have data. The last one listed is
    // then asked for on its own: with three years listed, the third is shown. With none, the first
    // result is used as it is.
    Json todo = _api.resumenDe(c.usuario->id, std::nullopt, c);
    std::optional<int> anio;
    if (!todo["years"].empty()) anio = todo["years"].back().get<int>();
    Json r = anio ? _api.resumenDe(c.usuario->id, anio, c) : todo;
    const Json& s = r["summary"];
    std::string periodo = anio ? "en " + std::to_string(*anio) : "desde siempre";
    std::string h = "<h1>Tu resumen " + e(periodo) + "</h1>";
    // Stops here when nothing was played, before the totals and rankings are read.
    if (s["plays"].get<int64_t>() == 0) return documento("Tu resumen", h + "<p>Aún no hay resumen.</p>", c);
    // Adding 30 rounds to the nearest minute: 89 seconds give 1 and 90 give 2.
    h += "<p><span class=\"chip\">" + std::to_string((s["seconds"].get<int64_t>() + 30) / 60) +
         " minutos</span><span class=\"chip\">" + std::to_string(s["plays"].get<int64_t>()) +
         " reproducciones</span><span class=\"chip\">" + std::to_string(s["distinct"].get<int64_t>()) +
         " canciones distintas</span><span class=\"chip\">Racha de " +
         std::to_string(s["streak"].get<int64_t>()) +
         " días</span></p><h2>Tus canciones más escuchadas</h2>" + filasCanciones(s["topSongs"], true) +
         "<h2>Tus artistas</h2><ol>";
    for (const auto& a : s["topArtists"])
        h += "<li>" + e(a["name"]) + " <span class=\"meta\">" + std::to_string(a["times"].get<int64_t>()) +
             " veces</span></li>";
    h += "</ol>";
    return documento("Tu resumen", h, c);
}

std::string Paginas::olvido(const httplib::Request& req, httplib::Response&, Contexto& c) {
    std::string h = "<h1>¿Has olvidado la contraseña?</h1>";
    // The address sent is not read or looked up, so the answer is the same whether or not an
    // account exists.
    if (req.method == "POST")
        return documento(
            "Recuperar contraseña",
            h + "<p class=\"aviso\">Si hay una cuenta con ese correo, le llegará un enlace para elegir "
                "una contraseña nueva.</p><p class=\"meta\">Este servicio de prueba no envía correos. Las "
                "cuentas de demostración usan la contraseña de demostración que indica su "
                "documentación.</p><p><a href=\"/perfil\">Volver a entrar</a></p>",
            c);
    return documento(
        "Recuperar contraseña",
        h + "<form class=\"caja\" method=\"post\" action=\"/forgot-password.php\"><p>Escribe el correo "
            "de tu cuenta y te enviaremos un enlace para cambiar la contraseña.</p><label "
            "for=\"email\">Correo electrónico</label><input id=\"email\" name=\"email\" type=\"email\" "
            "required><button>Enviar enlace</button></form>",
        c);
}

std::string Paginas::registro(const httplib::Request& req, httplib::Response& res, Contexto& c) {
    // Read on GET too, so the form at the end can be filled from the query string. After a failed
    // POST the same values go back into it, except the password, which is not repeated.
    std::string usuario = recortar(req.get_param_value("usuario")),
                nombre = recortar(req.get_param_value("nombre")),
                email = recortar(req.get_param_value("email")), clave = req.get_param_value("password");
    std::string error;
    if (req.method == "POST") {
        static const std::regex nombreValido(R"([A-Za-z0-9_]{3,30})");
        // The first check that fails sets the message, and the database is asked only once the
        // formats have passed.
        if (!std::regex_match(usuario, nombreValido))
            error = "El nombre de usuario tiene que tener de 3 a 30 letras, números o guiones bajos.";
        else if (nombre.empty() || longitudUtf8(nombre) > 60 || !utf8Valido(nombre))
            error = "El nombre visible tiene que tener entre 1 y 60 caracteres.";
        else if (email.size() > 254 || email.find('@') == std::string::npos ||
                 email.find(' ') != std::string::npos)
            error = "Ese correo no parece válido.";
        else if (clave.size() < 8 || clave.size() > 1024)
            error = "La contraseña necesita al menos 8 caracteres.";
        else {
            // The comparison ignores case, so "Demo" is taken if "demo" exists. The statement ends
            // with this block and is gone before the lock is released below.
            auto ya = _db.preparar(
                "SELECT 1 FROM users WHERE username = ? COLLATE NOCASE OR email = ? COLLATE NOCASE");
            ya.con(usuario, email);
            if (ya.fila()) error = "Ya hay una cuenta con ese nombre de usuario o ese correo.";
        }
        if (error.empty()) {
            // The hash takes a moment; nobody else waits for it.
            if (tCerrojo) tCerrojo->unlock();
            // Nothing between the unlock and the lock may touch _db or _api, because other
            // requests can be using them during that time.
            std::string hash = hashClave(clave);
            if (tCerrojo) tCerrojo->lock();
            try {
                // The earlier check no longer holds once the lock has been released: another
                // request may have taken the name during the hash. Such a clash surfaces here as a
                // database error and gets the same message as the check.
                _db.preparar(
                       "INSERT INTO users (username, display_name, email, pass_hash, role, bio, avatar, "
                       "banner, "
                       "comparte, links, created_at, busqueda) VALUES (?, ?, ?, ?, 'user', NULL, 1, 0, 1, "
                       "'[]', ?, ?)")
                    .con(usuario, nombre, email, hash, ahora(), normalizar(usuario + " " + nombre))
                    .ejecutar();
            } catch (const ErrorBaseDatos&) {
                error = "Ya hay una cuenta con ese nombre de usuario o ese correo.";
            }
            if (error.empty()) {
                // Has to be read before the next INSERT, because the notification gets an id of
                // its own and would replace this one.
                int64_t id = _db.ultimoId();
                _db.preparar(
                       "INSERT INTO notifications (user_id, type, title, body, link, read, created_at) "
                       "VALUES (?, "
                       "'system', 'Te damos la bienvenida a Lunavox Music', 'Gracias por unirte. ¡Dale al "
                       "play!', "
                       "NULL, 0, ?)")
                    .con(id, ahora())
                    .ejecutar();
                std::string token = _api.abrirSesion(id, "Navegador", true);
                res.set_header("Set-Cookie", std::string(kCookie) + "=" + token +
                                                 "; Path=/; HttpOnly; SameSite=Lax; Max-Age=7776000");
                // The new cookie reaches the server with the next request, so the user is loaded
                // by hand for this page to show the signed-in header.
                c.usuario = _api.usuarioPorId(id);
                return documento("Cuenta creada",
                                 "<h1>¡Cuenta creada!</h1><p>Ya puedes entrar en la app con <b>" + e(email) +
                                     "</b> y tu contraseña.</p><p><a href=\"/u/" + e(usuario) +
                                     "\">Ver tu perfil</a></p>",
                                 c);
            }
        }
        // A successful POST has returned by now, so only rejected ones arrive here; a GET skips
        // the block and keeps its normal status.
        res.status = 400;
    }
    return documento(
        "Crear cuenta",
        "<h1>Crea tu cuenta</h1>" + (error.empty() ? "" : "<p class=\"error\">" + e(error) + "</p>") +
            "<form class=\"caja\" method=\"post\" action=\"/register.php\"><label for=\"usuario\">Nombre de "
            "usuario</label>"
            "<input id=\"usuario\" name=\"usuario\" pattern=\"[A-Za-z0-9_]{3,30}\" required value=\"" +
            e(usuario) +
            "\"><label for=\"nombre\">Nombre visible</label><input id=\"nombre\" name=\"nombre\" required "
            "maxlength=\"60\" value=\"" +
            e(nombre) +
            "\"><label for=\"email\">Correo electrónico</label><input id=\"email\" name=\"email\" "
            "type=\"email\" "
            "required value=\"" +
            e(email) +
            "\"><label for=\"password\">Contraseña</label><input id=\"password\" name=\"password\" "
            "type=\"password\" minlength=\"8\" autocomplete=\"new-password\" required><button>Crear "
            "cuenta</button></form>",
        c);
}

}  // namespace servicio
