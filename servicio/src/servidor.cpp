#include "servidor.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "cripto.h"
#include "descargas.h"
#include "esquema.h"
#include "semilla.h"
#include "util.h"

namespace servicio {

namespace fs = std::filesystem;

namespace {

// The library handles a request from routing to logging on one worker thread, so a per-thread
// start time reaches the logger without locking and without mixing concurrent requests.
thread_local std::chrono::steady_clock::time_point tInicio;

// Accepts the whole 127.x.x.x range, IPv6 ::1, and IPv4 loopback written as an IPv4-mapped IPv6
// address, such as ::ffff:127.0.0.1.
bool esLoopback(const std::string& ip) {
    return ip.rfind("127.", 0) == 0 || ip == "::1" || ip.rfind("::ffff:127.", 0) == 0;
}

// The replace handler swaps invalid UTF-8 for the replacement character; the default handler would
// throw here, and this is also called from catch blocks.
void responderJson(httplib::Response& res, int estado, const Json& j) {
    res.status = estado;
    res.set_content(j.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

// Re-sends a finished response without Content-Length, as chunks.
void quitarLongitud(httplib::Response& res) {
    std::string tipo = res.get_header_value("Content-Type");
    // Response headers are a multimap and the chunked setter adds its own Content-Type, so the old
    // one goes first to avoid sending two.
    res.headers.erase("Content-Type");
    if (res.content_provider_ && res.content_length_ > 0) {
        // The provider and its length are copied out before the response fields are cleared,
        // because the new lambda still has to read from them.
        auto original = res.content_provider_;
        size_t largo = res.content_length_;
        res.content_provider_ = nullptr;
        res.content_length_ = 0;
        res.set_chunked_content_provider(tipo, [original, largo](size_t offset, httplib::DataSink& sink) {
            // A chunked provider is given only an offset, so the end is found by comparing it with
            // the remembered length; done() then closes the chunk sequence.
            if (offset >= largo) {
                sink.done();
                return true;
            }
            return original(offset, largo - offset, sink);
        });
        return;
    }
    // The provider runs after this function has returned and must be copyable, so the body moves
    // into a shared string that the lambda keeps alive.
    auto cuerpo = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    res.set_chunked_content_provider(tipo, [cuerpo](size_t offset, httplib::DataSink& sink) {
        if (offset >= cuerpo->size()) {
            sink.done();
            return true;
        }
        // Sends at most 16384 bytes per call: a body of 40000 bytes leaves as 16384, 16384 and
        // 7232, and the next call, at offset 40000, finishes.
        return sink.write(cuerpo->data() + offset, std::min<size_t>(16384, cuerpo->size() - offset));
    });
}

// Returns an empty string when there is no usable token, which atenderApi treats as an anonymous
// request rather than a bad login. Only the spellings "Bearer " and "bearer " are recognised.
std::string tokenDeCabecera(const httplib::Request& req) {
    std::string v = req.get_header_value("Authorization");
    // The prefix is 7 characters long, so a header must be longer than that to carry anything
    // after it.
    if (v.size() > 7 && (v.rfind("Bearer ", 0) == 0 || v.rfind("bearer ", 0) == 0))
        return recortar(v.substr(7));
    return {};
}

}  // namespace

Servidor::Servidor(Opciones op) : _op(std::move(op)) {}

// Gives the base for absolute URLs. A configured origin wins; otherwise the client's Host header
// is used if it passes the check, and the loopback address with the bound port is the fallback.
std::string Servidor::origenDe(const httplib::Request& req) const {
    if (!_op.origen.empty()) return _op.origen;
    std::string host = req.get_header_value("Host");
    bool valido = !host.empty() && host.size() <= 255;
    for (char c : host)
        valido = valido && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
                            c == '[' || c == ']');
    if (valido) return "http://" + host;
    return "http://127.0.0.1:" + std::to_string(_puerto);
}

// Wraps a handler f with at most one injected fault. Estado and Cortar answer by themselves and f
// never runs; TokenCaducado and Retraso act before f; SinLongitud rewrites what f produced.
// Outside test mode the fault list is not consulted and f simply runs.
template <class F>
void Servidor::conFallos(const httplib::Request& req, httplib::Response& res, F&& f) {
    std::optional<Fallo> fallo;
    if (_op.pruebas) fallo = _pruebas.tomar(req.method, req.path);
    if (fallo) {
        std::cout << "pruebas: fallo «" << Pruebas::comoJson(*fallo)["tipo"].get<std::string>() << "» en "
                  << req.method << " " << req.path << std::endl;
        // The delay belongs to the fault, not to one type, so a status or cut fault can also be
        // slow. It blocks this worker thread, but no database lock is held yet.
        if (fallo->ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fallo->ms));
        switch (fallo->tipo) {
            case Fallo::Tipo::Estado: {
                res.status = fallo->estado;
                std::string cuerpo = fallo->cuerpo;
                // A fault without a body gets a JSON one that agrees with its status: 503 yields
                // "ok": false, 200 yields "ok": true.
                if (cuerpo.empty())
                    cuerpo = fallo->estado >= 400 ? R"({"ok":false,"error":"Fallo inyectado para pruebas."})"
                                                  : R"({"ok":true})";
                res.set_content(cuerpo, fallo->tipoContenido);
                return;
            }
            case Fallo::Tipo::Cortar:
                // Headers promise a body that never comes: the connection closes.
                res.status = 200;
                // Announces 4096 bytes, then the provider returns false on its first call, which
                // the library takes as a failed write.
                res.set_content_provider(4096, fallo->tipoContenido,
                                         [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            case Fallo::Tipo::TokenCaducado: {
                std::string token = tokenDeCabecera(req);
                if (!token.empty()) {
                    // The guard ends with this block, before f() runs and takes the database lock
                    // itself. The request then continues with a token that has just been revoked.
                    auto g = _db->bloquear();
                    _api->revocarToken(token);
                }
                break;
            }
            case Fallo::Tipo::Retraso:
            case Fallo::Tipo::SinLongitud:
                break;
        }
    }
    f();
    // Must come after f(), since it converts the body or provider that f() left in the response.
    if (fallo && fallo->tipo == Fallo::Tipo::SinLongitud) quitarLongitud(res);
}

// Turns an HTTP request into a Peticion, calls the API method m and wraps its result. The database
// lock is held from before the token lookup until the answer is built, so authentication and the
// method's work see the same state.
void Servidor::atenderApi(const httplib::Request& req, httplib::Response& res, Api::Manejador m) {
    conFallos(req, res, [&] {
        Peticion p(req);
        p.origen = origenDe(req);
        try {
            auto cerrojo = _db->bloquear();
            // Hands the method access to the lock held here. The pointer is valid only while this
            // try block runs, so it must not be kept.
            p.cerrojo = &cerrojo;
            p.token = tokenDeCabecera(req);
            if (!p.token.empty()) {
                // Separates three cases: no token leaves both fields untouched, a known token sets
                // usuario, and an unknown one sets tokenInvalido so the method can tell a stale
                // session from an anonymous visitor.
                p.usuario = _api->usuarioPorToken(p.token);
                p.tokenInvalido = !p.usuario;
            }
            // Only POST bodies are read, and a blank one is accepted: p.cuerpo then stays as
            // Peticion built it.
            if (req.method == "POST" && !recortar(req.body).empty()) {
                if (!utf8Valido(req.body)) throw ErrorApi(400, "La petición no es JSON válido.");
                // Parsing with exceptions off marks bad input as discarded, so it becomes a 400
                // here instead of falling into the generic 500 below.
                p.cuerpo = Json::parse(req.body, nullptr, false);
                if (p.cuerpo.is_discarded()) throw ErrorApi(400, "La petición no es JSON válido.");
                if (!p.cuerpo.is_object())
                    throw ErrorApi(400, "El cuerpo de la petición tiene que ser un objeto JSON.");
            }
            Json datos = (_api.get()->*m)(p);
            // The method's fields are merged beside "ok" at the top level: {"id": 5} is sent with
            // both "ok": true and "id": 5. A null result has no items and gives just "ok": true. A
            // field named "ok" would overwrite the flag.
            Json r{{"ok", true}};
            for (auto& [k, v] : datos.items())
                r[k] = std::move(v);
            responderJson(res, p.estado, r);
        } catch (const ErrorApi& e) {
            // HTTP requires a 401 answer to name the authentication scheme it expects.
            if (e.estado() == 401) res.set_header("WWW-Authenticate", "Bearer");
            responderJson(res, e.estado(), {{"ok", false}, {"error", e.what()}});
        } catch (const std::exception& e) {
            // The exception text goes to the error log only; the client gets a general message
            // that reveals no internals.
            std::cerr << "error: " << req.method << " " << req.path << ": " << e.what() << std::endl;
            responderJson(res, 500,
                          {{"ok", false}, {"error", "Algo ha fallado en el servidor. Inténtalo de nuevo."}});
        }
    });
}

// Serves songs and podcast episodes through one path. Songs take their type, length and format
// from the database; episodes take their length from the fixed list and are always mp3.
void Servidor::atenderAudio(const httplib::Request& req, httplib::Response& res) {
    conFallos(req, res, [&] {
        bool podcast = req.path.rfind("/audio/podcast/", 0) == 0;
        auto id = leerEntero(req.matches[1].str());
        // The podcast route has a single capture group, so its format cannot be read from the
        // match.
        std::string formato = podcast ? "mp3" : req.matches[2].str();
        std::string tipo;
        int segundos = 0;
        if (podcast) {
            // Episode ids start at 1 and index the list from 0: id 3 reads element 2 and becomes
            // 10000003 for the media call. Id 0 or one past the list size is a 404.
            if (!id || *id < 1 || *id > static_cast<int64_t>(episodiosPodcast().size())) {
                res.status = 404;
                return;
            }
            tipo = "ost";
            segundos = episodiosPodcast()[static_cast<size_t>(*id - 1)].segundos;
            *id += 10000000;  // podcast pieces get seeds of their own
        } else {
            // The lock covers just the lookup and is released before the audio is produced, so
            // slow generation does not hold up other requests. The statement is declared after the
            // guard and is therefore destroyed while the lock is still held.
            auto g = _db->bloquear();
            if (!id) {
                res.status = 404;
                return;
            }
            auto st = _db->preparar("SELECT type, duration, formato FROM songs WHERE id = ?");
            st.con(*id);
            // The extension has to match the stored format: a song stored as wav is a 404 when
            // asked for as .mp3.
            if (!st.fila() || st.texto(2) != formato) {
                res.status = 404;
                return;
            }
            tipo = st.texto(0);
            segundos = static_cast<int>(st.entero(1));
        }
        try {
            auto ruta = _medios->audio(*id, tipo, segundos, formato);
            Medios::servirArchivo(req, res, ruta, formato == "wav" ? "audio/wav" : "audio/mpeg");
        } catch (const std::exception& e) {
            std::cerr << "error: audio " << *id << ": " << e.what() << std::endl;
            res.status = 500;
        }
    });
}

// The folder name in the URL picks both the query and the kind of picture; the row supplies the
// text and colour to draw. Portada is the starting kind and stays for songs, albums and works.
void Servidor::atenderImagen(const httplib::Request& req, httplib::Response& res) {
    conFallos(req, res, [&] {
        std::string carpeta = req.matches[1].str();
        auto id = leerEntero(req.matches[2].str());
        if (!id) {
            res.status = 404;
            return;
        }
        imagenes::Encargo e{imagenes::Clase::Portada, static_cast<uint64_t>(*id), "", ""};
        {
            auto g = _db->bloquear();
            const char* sql = nullptr;
            if (carpeta == "canciones") {
                // The flag conditions here and in the user and playlist queries make a row without
                // such an image look missing, so it answers 404 instead of a generated picture.
                sql = "SELECT s.title, s.color FROM songs s WHERE s.id = ? AND s.portada = 2";
            } else if (carpeta == "albumes") {
                sql = "SELECT title, color FROM albums WHERE id = ?";
            } else if (carpeta == "obras") {
                sql = "SELECT name, color FROM works WHERE id = ?";
            } else if (carpeta == "artistas") {
                e.clase = imagenes::Clase::Artista;
                // The constant NULL keeps two columns in each query, so the colour can be read the
                // same way below and becomes an empty string.
                sql = "SELECT name, NULL FROM artists WHERE id = ?";
            } else if (carpeta == "avatares") {
                e.clase = imagenes::Clase::Avatar;
                sql = "SELECT display_name, NULL FROM users WHERE id = ? AND avatar = 1";
            } else if (carpeta == "banners") {
                e.clase = imagenes::Clase::Banner;
                sql = "SELECT display_name, NULL FROM users WHERE id = ? AND banner = 1";
            } else if (carpeta == "playlists") {
                e.clase = imagenes::Clase::Playlist;
                sql = "SELECT title, NULL FROM playlists WHERE id = ? AND portada = 1";
            }
            // A folder outside the list leaves sql null, and that must be caught before preparar
            // is called.
            if (!sql) {
                res.status = 404;
                return;
            }
            auto st = _db->preparar(sql);
            st.con(*id);
            if (!st.fila()) {
                res.status = 404;
                return;
            }
            e.texto = st.texto(0);
            e.color = st.nulo(1) ? "" : st.texto(1);
        }
        // The folder goes into the seed along with the id, so that album 7 and artist 7 do not
        // start from the same value.
        e.semilla = mezclar64(static_cast<uint64_t>(*id), std::hash<std::string>{}(carpeta));
        try {
            Medios::servirArchivo(req, res, _medios->imagen(carpeta, *id, e), "image/png");
        } catch (const std::exception& ex) {
            std::cerr << "error: imagen " << carpeta << "/" << *id << ": " << ex.what() << std::endl;
            res.status = 500;
        }
    });
}

// Answers version.json from the published version and looks up any other name as a package for
// that same version; an unknown name is a 404.
void Servidor::atenderDescarga(const httplib::Request& req, httplib::Response& res) {
    conFallos(req, res, [&] {
        std::string nombre = req.matches[1].str();
        if (nombre == "version.json") {
            // Caches must revalidate this file, so clients notice when the published version
            // changes.
            res.set_header("Cache-Control", "no-cache");
            res.set_content(versionJson(_op.versionPublicada).dump(2), "application/json; charset=utf-8");
            return;
        }
        auto paquete = paqueteDescarga(_op.versionPublicada, nombre);
        if (!paquete) {
            res.status = 404;
            return;
        }
        res.set_header("Content-Disposition", "attachment; filename=\"" + nombre + "\"");
        res.set_content(*paquete, "application/gzip");
    });
}

// Manages the pending faults for local callers: DELETE empties the list, POST adds one, and GET,
// the remaining registered method, just shows it. Each successful answer includes the resulting
// list.
void Servidor::controlPruebas(const httplib::Request& req, httplib::Response& res) {
    if (!esLoopback(req.remote_addr)) {
        responderJson(res, 403, {{"ok", false}, {"error", "Solo desde esta máquina."}});
        return;
    }
    if (req.method == "DELETE") {
        _pruebas.vaciar();
        responderJson(res, 200, {{"ok", true}, {"fallos", Json::array()}});
        return;
    }
    if (req.method == "POST") {
        Json j = Json::parse(req.body, nullptr, false);
        Fallo f;
        // leer returns an error message on failure and nothing on success. Malformed JSON arrives
        // here as a discarded value, since parsing does not throw.
        if (auto error = Pruebas::leer(j, f)) {
            responderJson(res, 400, {{"ok", false}, {"error", *error}});
            return;
        }
        // The description is taken first because f is moved into the list on the next line.
        Json descrito = Pruebas::comoJson(f);
        _pruebas.anadir(std::move(f));
        responderJson(res, 200, {{"ok", true}, {"fallo", descrito}, {"fallos", _pruebas.lista()}});
        return;
    }
    responderJson(res, 200, {{"ok", true}, {"fallos", _pruebas.lista()}});
}

// Inserts listening history with chosen dates for one user, for local callers only. Everything is
// written within one transaction that is confirmed only after each entry has passed its checks.
void Servidor::escuchasDePrueba(const httplib::Request& req, httplib::Response& res) {
    if (!esLoopback(req.remote_addr)) {
        responderJson(res, 403, {{"ok", false}, {"error", "Solo desde esta máquina."}});
        return;
    }
    Json j = Json::parse(req.body, nullptr, false);
    if (!j.is_object() || !j.contains("usuario") || !j["usuario"].is_string() || !j.contains("escuchas") ||
        !j["escuchas"].is_array()) {
        responderJson(res, 400, {{"ok", false}, {"error", "Hace falta «usuario» y la lista «escuchas»."}});
        return;
    }
    // Declared before the transaction, so the lock is released after the transaction object has
    // been destroyed.
    auto g = _db->bloquear();
    auto u = _db->preparar("SELECT id FROM users WHERE username = ? COLLATE NOCASE");
    u.con(j["usuario"].get<std::string>());
    if (!u.fila()) {
        responderJson(res, 404, {{"ok", false}, {"error", "No existe ese usuario."}});
        return;
    }
    int64_t usuario = u.entero(0);
    BaseDatos::Transaccion tx(*_db);
    // With borrar_antes set and an empty list, the call simply clears the user's history and
    // reports 0 insertions.
    if (j.value("borrar_antes", false))
        _db->preparar("DELETE FROM plays WHERE user_id = ?").con(usuario).ejecutar();
    int64_t n = 0;
    for (const auto& e : j["escuchas"]) {
        if (!e.is_object() || !e.contains("cancion") || !e["cancion"].is_number_integer() ||
            !e.contains("fecha") || !e["fecha"].is_string()) {
            responderJson(res, 400, {{"ok", false}, {"error", "Cada escucha necesita «cancion» y «fecha»."}});
            return;
        }
        auto t = leerFechaLocal(e["fecha"].get<std::string>());
        auto d = _db->preparar("SELECT duration FROM songs WHERE id = ?");
        d.con(e["cancion"].get<int64_t>());
        // Rejects both an unreadable date and an unknown song. Returning from inside the loop
        // skips confirmar, also for entries already inserted.
        if (!t || !d.fila()) {
            responderJson(res, 400, {{"ok", false}, {"error", "Escucha no válida: " + e.dump()}});
            return;
        }
        // The listened time is optional: for a 200-second song, omitting segundos stores 200,
        // while 45 stores 45.
        int64_t segundos = e.contains("segundos") && e["segundos"].is_number_integer()
                               ? e["segundos"].get<int64_t>()
                               : d.entero(0);
        _db->preparar("INSERT INTO plays (user_id, song_id, played_at, seconds) VALUES (?, ?, ?, ?)")
            .con(usuario, e["cancion"].get<int64_t>(), *t, segundos)
            .ejecutar();
        ++n;
    }
    tx.confirmar();
    responderJson(res, 200, {{"ok", true}, {"insertadas", n}});
}

// Configures the server and attaches the routes. It needs _paginas to exist already, and it must
// run before the port is bound because the socket options are applied when the socket is created.
void Servidor::registrar() {
    // Each open keep-alive connection holds a worker while it waits for its
    // next request, and a desktop client keeps several connections per
    // network manager: plenty of workers and a short idle timeout keep a new
    // request from waiting behind idle ones.
    _http.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // The library's default also sets SO_REUSEPORT, which would let a second
    // service share the port and split requests between two databases.
    _http.set_socket_options([](socket_t s) {
        // Lets a restarted service bind its port again while old connections are still in
        // TIME_WAIT.
        int si = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
    });
    // Headers and body leave in separate writes; without this the body of a
    // larger answer waits for the client's delayed acknowledgement (~40 ms).
    _http.set_tcp_nodelay(true);
    // Larger bodies are refused by the library with 413, which the error handler below has a
    // message for.
    _http.set_payload_max_length(limites::kCuerpo);
    _http.set_keep_alive_max_count(1000);
    _http.set_keep_alive_timeout(5);
    _http.set_read_timeout(30);
    _http.set_write_timeout(60);

    // Only records the start time; returning Unhandled lets normal routing go on.
    _http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        tInicio = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    _http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tInicio);
        std::string destino = req.path;
        // path lacks the query, so it is cut from the raw target. Checking params alone is not
        // enough, because form fields in a body also fill them.
        if (!req.params.empty() && req.target.find('?') != std::string::npos)
            destino += req.target.substr(req.target.find('?'));
        // Responses with a provider have no body, so their announced length is logged instead; a
        // chunked one shows 0 because its length is not known.
        size_t bytes = !res.body.empty() ? res.body.size() : res.content_length_;
        std::printf("%s %s %s %s %d %zu B %lld ms\n", fechaLocal(ahora()).c_str(), req.remote_addr.c_str(),
                    req.method.c_str(), destino.c_str(), res.status, bytes,
                    static_cast<long long>(ms.count()));
        std::fflush(stdout);
    });
    _http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                    httplib::Response& res) {
        // Only fills responses that carry no body of their own.
        if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
        if (req.path.rfind("/api/", 0) == 0) {
            const char* mensaje = res.status == 404   ? "No existe esa dirección de la API."
                                  : res.status == 413 ? "La petición es demasiado grande."
                                  : res.status >= 500 ? "Algo ha fallado en el servidor. Inténtalo de nuevo."
                                                      : "Petición no válida.";
            responderJson(res, res.status, {{"ok", false}, {"error", mensaje}});
        } else if (res.status != 416) {
            // A 416 is left without a body; other empty errors outside the API get the HTML page.
            res.set_content(Paginas::paginaError(res.status), "text/html; charset=utf-8");
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Last resort for exceptions that a handler did not catch itself. Outside /api/ it sets only
    // the status, and the error handler above then fills in the page.
    _http.set_exception_handler([](const httplib::Request& req, httplib::Response& res,
                                   std::exception_ptr ep) {
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            std::cerr << "error: " << req.method << " " << req.path << ": " << e.what() << std::endl;
        } catch (...) {
        }
        res.status = 500;
        if (req.path.rfind("/api/", 0) == 0)
            responderJson(res, 500,
                          {{"ok", false}, {"error", "Algo ha fallado en el servidor. Inténtalo de nuevo."}});
    });

    for (const auto& r : Api::rutas()) {
        // The method pointer is copied into the lambda, so the handler does not depend on the loop
        // variable after registration.
        auto m = r.f;
        auto h = [this, m](const httplib::Request& req, httplib::Response& res) { atenderApi(req, res, m); };
        std::string metodo = r.metodo;
        // Any method other than GET or POST in the route table is registered as DELETE, so adding
        // another verb needs a new branch here.
        if (metodo == "GET")
            _http.Get(r.patron, h);
        else if (metodo == "POST")
            _http.Post(r.patron, h);
        else
            _http.Delete(r.patron, h);
    }
    auto audio = [this](const httplib::Request& req, httplib::Response& res) { atenderAudio(req, res); };
    // The capture groups are what atenderAudio reads: id first, then format. Twelve digits at most
    // fit easily in 64 bits, and "podcast/" cannot match the digits, so the two audio routes do
    // not overlap.
    _http.Get(R"(/audio/(\d{1,12})\.(mp3|wav))", audio);
    _http.Get(R"(/audio/podcast/(\d{1,3})\.mp3)", audio);
    _http.Get(R"(/imagenes/([a-z]+)/(\d{1,12})\.png)",
              [this](const httplib::Request& req, httplib::Response& res) { atenderImagen(req, res); });
    _http.Get(R"(/descargas/([^/]+))",
              [this](const httplib::Request& req, httplib::Response& res) { atenderDescarga(req, res); });

    // Pages receive fault injection and origin detection as callbacks, so they behave like the API
    // without knowing this class.
    _paginas->registrar(
        _http,
        [this](const httplib::Request& req, httplib::Response& res, const std::function<void()>& f) {
            conFallos(req, res, f);
        },
        [this](const httplib::Request& req) { return origenDe(req); });

    // These routes exist only in test mode and are not wrapped in conFallos, so an injected fault
    // cannot block the request that would remove it.
    if (_op.pruebas) {
        auto control = [this](const httplib::Request& req, httplib::Response& res) {
            controlPruebas(req, res);
        };
        _http.Get("/__pruebas/fallos", control);
        _http.Post("/__pruebas/fallos", control);
        _http.Delete("/__pruebas/fallos", control);
        _http.Post("/__pruebas/escuchas", [this](const httplib::Request& req, httplib::Response& res) {
            escuchasDePrueba(req, res);
        });
    }
}

// Lists the demo logins on the console. The password is shown only when it is the default; a
// custom one is replaced by a hint.
void Servidor::imprimirCuentas() const {
    bool claveConocida = _op.claveDemo == kClaveDemoPorDefecto;
    std::cout << "Cuentas de demostración (contraseña: "
              << (claveConocida ? _op.claveDemo : std::string("la indicada con --clave-demo al sembrar"))
              << "):\n";
    for (const auto& u : usuariosDemo())
        std::cout << "  " << u.username << "@demo.lunavox" << (u.rol == "user" ? "" : "  (" + u.rol + ")")
                  << "\n";
    std::cout << std::flush;
}

// Starts everything in dependency order and blocks until the server stops. Returns 1 if the port
// cannot be bound or listening fails, otherwise 0.
int Servidor::ejecutar() {
    iniciarCripto();
    if (_op.datos.empty()) _op.datos = carpetaDatosPorDefecto();
    fs::create_directories(_op.datos);
    _db = std::make_unique<BaseDatos>((fs::path(_op.datos) / "lunavox.sqlite").string());
    crearEsquema(*_db);
    {
        auto g = _db->bloquear();
        // The presence of this row decides whether to seed, so later starts keep the existing
        // data. The lock is held throughout the seeding.
        auto st = _db->preparar("SELECT valor FROM meta WHERE clave = 'sembrado'");
        if (!st.fila()) {
            auto t0 = std::chrono::steady_clock::now();
            int n = _op.canciones > 0 ? _op.canciones : kCancionesDemo;
            std::cout << "Sembrando el catálogo de demostración (" << n << " canciones)…" << std::endl;
            sembrar(*_db, n, _op.claveDemo);
            auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
            std::cout << "Catálogo listo en " << ms.count() << " ms." << std::endl;
        } else if (_op.canciones > 0) {
            std::cout << "Los datos ya estaban sembrados; --canciones solo cuenta en el primer arranque."
                      << std::endl;
        }
    }
    // The order matters: the pages take references to the database and the API, and registrar uses
    // all of these objects.
    _api = std::make_unique<Api>(*_db, _op);
    _medios = std::make_unique<Medios>(fs::path(_op.datos) / "cache");
    _paginas = std::make_unique<Paginas>(*_db, *_api, _op);
    registrar();

    // Port 0 lets the system choose a free one. Both branches leave a positive port or a failure
    // value in _puerto, so one check covers them.
    if (_op.puerto == 0) {
        _puerto = _http.bind_to_any_port("127.0.0.1");
    } else {
        _puerto = _http.bind_to_port("127.0.0.1", _op.puerto) ? _op.puerto : -1;
    }
    if (_puerto <= 0) {
        std::cerr << "No se pudo escuchar en 127.0.0.1:" << _op.puerto << " (¿otro proceso usa el puerto?)"
                  << std::endl;
        return 1;
    }
    imprimirCuentas();
    if (_op.pruebas) std::cout << "Modo de pruebas: /__pruebas/fallos está activo." << std::endl;
    std::cout << "Datos en " << _op.datos << std::endl;
    std::cout << "Escuchando en http://127.0.0.1:" << _puerto << std::endl;
    // Binding was done separately so that the real port could be printed first; this call serves
    // requests and does not return until the server stops.
    return _http.listen_after_bind() ? 0 : 1;
}

}  // namespace servicio
