/*
 * Abstract service that puts text on the clipboard and reads text back from it.
 */
#pragma once

#include <QString>

#include "servicio.h"

namespace lunavox::plataforma {

class Portapapeles : public Servicio {
public:
    static constexpr const char kNombre[] = "portapapeles";
    virtual void copiar(const QString& texto) = 0;
    virtual QString texto() const = 0;
};

}  // namespace lunavox::plataforma
