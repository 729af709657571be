#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "servicio.h"

namespace lunavox::plataforma {

// A small local store of fetched files (the media session's artwork), found
// again by the address they came from. It may forget entries at any time to
// stay small; a miss only means fetching again.
class BaseDatosLocal : public Servicio {
public:
    static constexpr const char kNombre[] = "base_datos_local";

    // The local file holding what was stored under `clave`, if it is still there.
    virtual std::optional<QString> archivo(const QString& clave) = 0;
    // Stores the bytes and answers the local file that holds them.
    virtual std::optional<QString> guardar(const QString& clave, const QByteArray& datos) = 0;
    virtual void vaciar() = 0;
};

}  // namespace lunavox::plataforma
