#pragma once

#include <QString>

#include "servicio.h"

namespace lunavox::plataforma {

// Where the program keeps its own files (downloads and their index).
class DirectorioApp : public Servicio {
public:
    static constexpr const char kNombre[] = "directorio_app";
    virtual QString ruta() const = 0;  // created on demand by whoever writes into it
};

}  // namespace lunavox::plataforma
