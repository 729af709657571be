#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>

#include "servicio.h"

namespace lunavox::plataforma {

// The system's way to hand a link to other programs; finishes when dismissed.
class HojaCompartir : public Servicio {
public:
    static constexpr const char kNombre[] = "hoja_compartir";
    virtual QCoro::Task<> compartir(QString texto, QUrl direccion) = 0;
};

}  // namespace lunavox::plataforma
