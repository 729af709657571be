#include "ventana.h"

#include <qcoro/qcorotimer.h>
#include <QtGlobal>
#include <chrono>

#include "plataforma/almacen_claves.h"
#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"

namespace lunavox {

using namespace std::chrono_literals;
using plataforma::AlmacenClaves;
using plataforma::ServicioVentana;

QCoro::Task<VentanaGuardada> VentanaGuardada::leer() {
    VentanaGuardada v;
    auto* almacen = plataforma::servicio<AlmacenClaves>();
    if (!almacen) co_return v;
    const auto ancho = almacen->real(QString::fromLatin1(ventana::kClaveAncho));
    const auto alto = almacen->real(QString::fromLatin1(ventana::kClaveAlto));
    if (ancho && alto && *ancho >= ventana::kAnchoMinimo && *ancho <= ventana::kLadoMaximo &&
        *alto >= ventana::kAltoMinimo && *alto <= ventana::kLadoMaximo) {
        v.tamano = QSize(qRound(*ancho), qRound(*alto));
    }
    v.maximizada = almacen->booleano(QString::fromLatin1(ventana::kClaveMaximizada)).value_or(false);
    co_return v;
}

QCoro::Task<> esperarMaximizada(bool objetivo) {
    auto* servicio = plataforma::servicio<ServicioVentana>();
    if (!servicio) co_return;
    for (int intento = 0; intento < 50; ++intento) {
        if (servicio->estaMaximizada() == objetivo) break;
        co_await QCoro::sleepFor(30ms);
    }
    co_await QCoro::sleepFor(60ms);
}

}  // namespace lunavox
