/*
 * Abstract service through which the program reads its own name and version as text.
 */
#pragma once

#include <QString>

#include "servicio.h"

namespace lunavox::plataforma {

class InfoApp : public Servicio {
public:
    static constexpr const char kNombre[] = "info_app";
    virtual QString nombre() const = 0;
    virtual QString version() const = 0;  // "1.0.0"
};

}  // namespace lunavox::plataforma
