#include "registro.h"

#include <QCoreApplication>

namespace lunavox::plataforma {

void Registrador::poner(std::unique_ptr<Servicio> servicio) {
    _registro.poner(_nombre, std::move(servicio));
}

Registro& Registro::i() {
    static Registro registro;
    return registro;
}

void Registro::poner(const QString& nombre, std::unique_ptr<Servicio> servicio) {
    if (!servicio) return;
    // Services talk to the session bus, the audio device and the window: they
    // must go while the application object still exists, not among the static
    // destructors after it.
    static bool despedidaPuesta = false;
    if (!despedidaPuesta && QCoreApplication::instance()) {
        despedidaPuesta = true;
        qAddPostRoutine([] { Registro::i().vaciar(); });
    }
    _orden.removeAll(nombre);
    _orden.append(nombre);
    _servicios[nombre] = std::move(servicio);
}

void Registro::vaciar() {
    _servicios.clear();
    _orden.clear();
}

}  // namespace lunavox::plataforma
