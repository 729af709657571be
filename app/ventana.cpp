#include "ventana.h"

#include <QRect>
#include <QtGlobal>
#include <optional>

#include "plataforma/almacen_claves.h"
#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"
#include "ui/animacion.h"
#include "ui/nav.h"

namespace lunavox {

using plataforma::AlmacenClaves;
using plataforma::ServicioVentana;

namespace {

constexpr int kEsperaPantallaCompletaMs = 250;
constexpr int kEsperaAsentarMs = 80;

// What the window was just before the last switch to the mini player, for the
// way back. Memory only: a restart opens the stored geometry instead.
struct Memoria {
    std::optional<QRect> limites;
    bool maximizada = false;
    bool cambiando = false;
    int turnoGuardado = 0;
};

Memoria& memoria() {
    static Memoria m;
    return m;
}

// Clears the switch mark however the switch ends, a failure included.
struct MarcaCambio {
    MarcaCambio() { memoria().cambiando = true; }
    ~MarcaCambio() { memoria().cambiando = false; }
    MarcaCambio(const MarcaCambio&) = delete;
    MarcaCambio& operator=(const MarcaCambio&) = delete;
};

}  // namespace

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

void VentanaGuardada::guardarPronto() {
    const int turno = ++memoria().turnoGuardado;
    ui::Reloj::i().despues(ventana::kRetardoGuardadoMs, nullptr, [turno] {
        if (turno == memoria().turnoGuardado) guardar();
    });
}

void VentanaGuardada::guardar() {
    if (AppNav::modoMini().valor()) return;
    auto* v = plataforma::servicio<ServicioVentana>();
    auto* almacen = plataforma::servicio<AlmacenClaves>();
    if (!v || !almacen) return;
    try {
        const bool maximizada = v->estaMaximizada();
        almacen->ponerBooleano(QString::fromLatin1(ventana::kClaveMaximizada), maximizada);
        if (maximizada || v->estaPantallaCompleta() || v->estaMinimizada()) return;
        const QSize t = v->tamano();
        if (t.width() < ventana::kAnchoMinimo || t.height() < ventana::kAltoMinimo) return;
        almacen->ponerReal(QString::fromLatin1(ventana::kClaveAncho), t.width());
        almacen->ponerReal(QString::fromLatin1(ventana::kClaveAlto), t.height());
    } catch (...) {
        // A failed save leaves the stored values as they were.
    }
}

QCoro::Task<> esperarMaximizada(bool objetivo) {
    auto* servicio = plataforma::servicio<ServicioVentana>();
    if (!servicio) co_return;
    for (int intento = 0; intento < 50; ++intento) {
        if (servicio->estaMaximizada() == objetivo) break;
        co_await ui::esperar(30);
    }
    co_await ui::esperar(60);
}

bool cambiandoDeModo() {
    return memoria().cambiando;
}

QCoro::Task<> entrarModoMini() {
    Memoria& m = memoria();
    auto* v = plataforma::servicio<ServicioVentana>();
    if (!v || AppNav::modoMini().valor() || m.cambiando) co_return;
    MarcaCambio marca;
    if (v->estaPantallaCompleta()) {
        v->ponerPantallaCompleta(false);
        co_await ui::esperar(kEsperaPantallaCompletaMs);
    }
    m.maximizada = v->estaMaximizada();
    if (m.maximizada) {
        v->desmaximizar();
        co_await esperarMaximizada(false);
    }
    m.limites = v->limites();
    AppNav::modoMini().poner(true);
    // The shell turns the switch down when it has no mini player to show:
    // the window stays as it is, maximised again if it was.
    if (!AppNav::modoMini().valor()) {
        if (m.maximizada) v->maximizar();
        co_return;
    }
    v->ponerTamanoMinimo(ventana::kMinimoMini);
    v->ponerTamano(ventana::kTamanoMini);
    v->ponerSiempreEncima(true);
    // The mark holds while the window manager applies the new size, so a
    // second press of the shortcut right after does not switch straight back.
    co_await ui::esperar(kEsperaAsentarMs);
}

QCoro::Task<> salirModoMini() {
    Memoria& m = memoria();
    auto* v = plataforma::servicio<ServicioVentana>();
    if (!AppNav::modoMini().valor() || m.cambiando) co_return;
    if (!v) {
        AppNav::modoMini().poner(false);
        co_return;
    }
    MarcaCambio marca;
    v->ponerSiempreEncima(false);
    v->ponerTamanoMinimo(QSize(ventana::kAnchoMinimo, ventana::kAltoMinimo));
    if (m.limites && m.limites->width() >= ventana::kAnchoMinimo &&
        m.limites->height() >= ventana::kAltoMinimo) {
        v->ponerLimites(*m.limites);
    } else {
        v->ponerTamano(ventana::kTamanoPorDefecto);
        v->centrar();
    }
    if (m.maximizada) {
        v->maximizar();
        co_await esperarMaximizada(true);
    }
    co_await ui::esperar(kEsperaAsentarMs);
    AppNav::modoMini().poner(false);
    v->enfocar();
}

QCoro::Task<> alternarModoMini() {
    if (AppNav::modoMini().valor())
        co_await salirModoMini();
    else
        co_await entrarModoMini();
}

}  // namespace lunavox
