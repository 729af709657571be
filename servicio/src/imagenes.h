// Generated pictures: gradients, shapes and initials, deterministic per id.
#pragma once

#include <cstdint>
#include <string>

namespace servicio::imagenes {

enum class Clase { Portada, Avatar, Banner, Artista, Playlist };

struct Encargo {
    Clase clase;
    uint64_t semilla;
    std::string texto;  // the initials come from it
    std::string color;  // "#rrggbb", or empty for one chosen from the seed
};

// PNG bytes.
std::string generar(const Encargo& e);
std::string iniciales(const std::string& texto, size_t maximo);

}  // namespace servicio::imagenes
