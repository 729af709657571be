#pragma once

#include <QRect>

#include "servicio.h"

namespace lunavox::plataforma {

// What the window service needs to know about displays.
class InfoPantalla : public Servicio {
public:
    static constexpr const char kNombre[] = "info_pantalla";
    virtual QRect areaDisponible() const = 0;  // usable area of the screen the window is on
    virtual double escala() const = 0;         // device pixels per logical pixel
};

}  // namespace lunavox::plataforma
