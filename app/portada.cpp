#include "portada.h"

#include "api.h"

namespace lunavox {

Portada& Portada::i() {
    static Portada* portada = new Portada;  // lives for the process, like the other shared objects
    return *portada;
}

QCoro::Task<> Portada::cargar() {
    try {
        HomeData datos = co_await Api::i().home();
        _datos = std::move(datos);
        _error.reset();
    } catch (const ApiError& e) {
        _error = e.mensaje;
    } catch (const std::exception& e) {
        // A feed that cannot be read fails like one that cannot be fetched.
        _error = QString::fromUtf8(e.what());
    }
    emit cambio();
}

void Portada::reiniciar() {
    _datos.reset();
    _error.reset();
}

}  // namespace lunavox
