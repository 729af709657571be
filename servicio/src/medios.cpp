/*
 * Builds song and picture files on first request, keeps them in two cache folders and streams
 * files over HTTP. Both generators follow one path: look for the file, take that file's mutex,
 * look again, then produce the bytes and move them into place in one step. They return a path, not
 * data. servirArchivo is separate: it uses none of the object's state and works out status,
 * headers and byte window from the request and the file size.
 */
#include "medios.h"

#include <fstream>
#include <thread>

#include "audio.h"
#include "util.h"

namespace servicio {

namespace fs = std::filesystem;

Medios::Medios(fs::path cache) : _audio(cache / "audio-v1"), _imagenes(cache / "imagenes-v1") {
    fs::create_directories(_audio);
    fs::create_directories(_imagenes);
}

// The map holds weak pointers, so a mutex lives while some request uses it, and an expired entry
// is filled again by the next one. Callers must keep the returned pointer until they have
// unlocked; audio and imagen declare it before their guard for that reason.
std::shared_ptr<std::mutex> Medios::cerrojoDe(const std::string& clave) {
    std::lock_guard<std::mutex> g(_mapa);
    auto& w = _enCurso[clave];
    auto m = w.lock();
    if (!m) {
        m = std::make_shared<std::mutex>();
        w = m;
    }
    return m;
}

void Medios::escribirAtomico(const fs::path& destino, const std::string& datos) {
    auto tmp = destino;
    tmp += ".part-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    {
        // The inner block closes the stream, which flushes it, before the rename gives the file
        // its final name.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(datos.data(), static_cast<std::streamsize>(datos.size()));
        if (!f) throw std::runtime_error("No se pudo escribir " + tmp.string());
    }
    fs::rename(tmp, destino);
}

fs::path Medios::audio(int64_t id, const std::string& tipo, int segundos, const std::string& formato) {
    // Neither tipo nor segundos is in the name: once 12.mp3 exists it is returned whatever they
    // say.
    fs::path ruta = _audio / (std::to_string(id) + "." + formato);
    if (fs::exists(ruta)) return ruta;
    // One generation per file: later requests wait for it instead of repeating it.
    auto m = cerrojoDe(ruta.string());
    std::lock_guard<std::mutex> g(*m);
    if (fs::exists(ruta)) return ruta;
    // Taken after the file's mutex, so requests waiting for the same song do not use up the two
    // slots.
    _generando.acquire();
    // Gives the slot back even when synthesis or writing throws.
    struct Soltar {
        std::counting_semaphore<2>& s;
        ~Soltar() { s.release(); }
    } soltar{_generando};
    auto muestras = audio::sintetizar({mezclar64(static_cast<uint64_t>(id), 0x50C), tipo, segundos});
    escribirAtomico(ruta, formato == "wav" ? audio::codificarWav(muestras) : audio::codificarMp3(muestras));
    return ruta;
}

fs::path Medios::imagen(const std::string& carpeta, int64_t id, const imagenes::Encargo& e) {
    // The name carries a digest of what is drawn, so a renamed user gets new initials.
    std::string clave =
        carpeta + "-" + std::to_string(id) + "-" +
        std::to_string(mezclar64(std::hash<std::string>{}(e.texto + "|" + e.color)) % 1000000007);
    // clase and semilla are not in the digest, so carpeta and id have to tell such pictures apart.
    fs::path ruta = _imagenes / (clave + ".png");
    if (fs::exists(ruta)) return ruta;
    auto m = cerrojoDe(ruta.string());
    std::lock_guard<std::mutex> g(*m);
    if (fs::exists(ruta)) return ruta;
    escribirAtomico(ruta, imagenes::generar(e));
    return ruta;
}

namespace {

// pedido without valido means 416, neither means the whole file, and both mean 206. desde and
// hasta are inclusive.
struct Rango {
    bool pedido = false, valido = false;
    uint64_t desde = 0, hasta = 0;
};

// One range of the form bytes=a-b, bytes=a- or bytes=-n. Several ranges or an
// unreadable header are answered with the whole file, as HTTP allows.
Rango leerRango(const std::string& cabecera, uint64_t tam) {
    Rango r;
    const std::string prefijo = "bytes=";
    if (cabecera.rfind(prefijo, 0) != 0) return r;
    std::string v = cabecera.substr(prefijo.size());
    if (v.find(',') != std::string::npos) return r;
    size_t guion = v.find('-');
    if (guion == std::string::npos) return r;
    std::string a = recortar(v.substr(0, guion)), b = recortar(v.substr(guion + 1));
    auto na = leerEntero(a), nb = leerEntero(b);
    if ((!a.empty() && (!na || *na < 0)) || (!b.empty() && (!nb || *nb < 0)) || (a.empty() && b.empty()))
        return r;
    r.pedido = true;
    if (a.empty()) {
        uint64_t sufijo = static_cast<uint64_t>(*nb);
        if (sufijo == 0 || tam == 0) return r;
        // With tam 1000, bytes=-200 gives 800 to 999 and bytes=-5000 gives 0 to 999.
        r.desde = sufijo >= tam ? 0 : tam - sufijo;
        r.hasta = tam - 1;
    } else {
        r.desde = static_cast<uint64_t>(*na);
        if (r.desde >= tam) return r;
        // desde < tam has ruled out an empty file, so tam - 1 cannot wrap. With tam 1000, 900-5000
        // becomes 900-999.
        r.hasta = b.empty() ? tam - 1 : std::min<uint64_t>(static_cast<uint64_t>(*nb), tam - 1);
        if (r.hasta < r.desde) {
            r.pedido = false;  // a malformed range is ignored
            return r;
        }
    }
    r.valido = true;
    return r;
}

}  // namespace

void Medios::servirArchivo(const httplib::Request& req, httplib::Response& res, const fs::path& ruta,
                           const std::string& tipo) {
    std::error_code ec;
    uint64_t tam = fs::file_size(ruta, ec);
    if (ec) {
        res.status = 404;
        return;
    }
    Rango r = leerRango(req.get_header_value("Range"), tam);
    // Ranges are answered here; the HTTP library's own range handling would
    // apply them a second time, and it does not clamp the end of a range.
    const_cast<httplib::Request&>(req).ranges.clear();
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("Cache-Control", "public, max-age=86400");
    if (r.pedido && !r.valido) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(tam));
        return;
    }
    uint64_t desde = r.valido ? r.desde : 0;
    uint64_t largo = r.valido ? r.hasta - r.desde + 1 : tam;
    if (r.valido) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(r.desde) + "-" + std::to_string(r.hasta) +
                                            "/" + std::to_string(tam));
    } else {
        res.status = 200;
    }
    // The provider runs after this function returns, so it shares ownership of the stream.
    auto f = std::make_shared<std::ifstream>(ruta, std::ios::binary);
    if (!*f) {
        res.status = 500;
        return;
    }
    res.set_content_provider(static_cast<size_t>(largo), tipo,
                             [f, desde](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char buf[65536];
                                 size_t n = std::min(length, sizeof buf);
                                 // offset counts from the start of the window, not of the file, so
                                 // desde is added.
                                 f->seekg(static_cast<std::streamoff>(desde + offset));
                                 f->read(buf, static_cast<std::streamsize>(n));
                                 std::streamsize leidos = f->gcount();
                                 if (leidos <= 0) return false;
                                 return sink.write(buf, static_cast<size_t>(leidos));
                             });
}

}  // namespace servicio
