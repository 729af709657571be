// Command-line settings of the service.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace servicio {

struct Opciones {
    int puerto = 8765;
    std::string datos;
    // 0 means the demo catalogue's own size.
    int canciones = 0;
    bool pruebas = false;
    // Empty: every address is derived from the Host the request came to.
    std::string origen;
    std::string claveDemo = "lunavox-demo";
    std::string versionPublicada = "1.0.0";
};

constexpr const char* kClaveDemoPorDefecto = "lunavox-demo";
constexpr int kCancionesDemo = 640;

// Fills `op` from argv; on a bad option returns its error text. `ayuda` is set
// when --help was asked for.
std::optional<std::string> leerOpciones(const std::vector<std::string>& args, Opciones& op, bool& ayuda);
std::string textoAyuda();
std::string carpetaDatosPorDefecto();

}  // namespace servicio
