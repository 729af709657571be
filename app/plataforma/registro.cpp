#include "registro.h"

namespace lunavox::plataforma {

void Registrador::poner(std::unique_ptr<Servicio> servicio) { _registro.poner(_nombre, std::move(servicio)); }

Registro& Registro::i() {
    static Registro registro;
    return registro;
}

void Registro::poner(const QString& nombre, std::unique_ptr<Servicio> servicio) {
    if (!servicio) return;
    _orden.removeAll(nombre);
    _orden.append(nombre);
    _servicios[nombre] = std::move(servicio);
}

void Registro::vaciar() {
    _servicios.clear();
    _orden.clear();
}

}  // namespace lunavox::plataforma
