#pragma once

#include <QUrl>

#include "servicio.h"

namespace lunavox::plataforma {

// Opens web addresses in the listener's browser. Only http and https are
// accepted; anything else answers false without reaching the desktop.
class AbridorUrl : public Servicio {
public:
    static constexpr const char kNombre[] = "abridor_url";
    virtual bool abrir(const QUrl& direccion) = 0;

    static bool admitida(const QUrl& direccion) {
        const QString esquema = direccion.scheme().toLower();
        return direccion.isValid() && !direccion.host().isEmpty() &&
               (esquema == QLatin1String("http") || esquema == QLatin1String("https"));
    }
};

}  // namespace lunavox::plataforma
