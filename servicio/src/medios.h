// Audio and pictures on disk: generated on first request, then served from
// the cache folder with Content-Length and byte ranges.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>

#include "imagenes.h"

namespace servicio {

class Medios {
public:
    explicit Medios(std::filesystem::path cache);

    // Path of the song's file, generating it when it is not cached yet.
    std::filesystem::path audio(int64_t id, const std::string& tipo, int segundos,
                                const std::string& formato);
    std::filesystem::path imagen(const std::string& carpeta, int64_t id, const imagenes::Encargo& e);

    // Serves a file: 200 with Content-Length, 206 for one satisfiable byte
    // range, 416 for an unsatisfiable one.
    static void servirArchivo(const httplib::Request& req, httplib::Response& res,
                              const std::filesystem::path& ruta, const std::string& tipo);

private:
    std::shared_ptr<std::mutex> cerrojoDe(const std::string& clave);
    // Writes through a temporary name and renames, so a half-written file is never served.
    static void escribirAtomico(const std::filesystem::path& destino, const std::string& datos);

    std::filesystem::path _audio, _imagenes;
    // A song being generated holds a few hundred megabytes and several cores;
    // a client downloading a whole album must not start twenty at once.
    std::counting_semaphore<2> _generando{2};
    std::mutex _mapa;
    std::map<std::string, std::weak_ptr<std::mutex>> _enCurso;
};

}  // namespace servicio
