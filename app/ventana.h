#pragma once

#include <qcoro/qcorotask.h>
#include <QSize>

namespace lunavox {

namespace ventana {
inline constexpr int kAnchoMinimo = 380;
inline constexpr int kAltoMinimo = 600;
inline constexpr int kLadoMaximo = 10000;
inline constexpr QSize kTamanoPorDefecto{1280, 820};
inline constexpr QSize kTamanoMini{380, 190};
inline constexpr QSize kMinimoMini{320, 150};
inline constexpr int kRetardoGuardadoMs = 600;

inline constexpr char kClaveAncho[] = "ventana_w";
inline constexpr char kClaveAlto[] = "ventana_h";
inline constexpr char kClaveMaximizada[] = "ventana_max";
}  // namespace ventana

// The main window's stored geometry.
struct VentanaGuardada {
    QSize tamano = ventana::kTamanoPorDefecto;
    bool maximizada = false;

    static QCoro::Task<VentanaGuardada> leer();
    // Saves the geometry once, 600 ms after the last of a burst of calls
    // (on the interface clock). Nothing is saved while the mini player shows.
    static void guardarPronto();
    // The save itself: the maximised flag always, the size only of a normal
    // window (a maximised, full-screen or minimised one keeps the stored size).
    static void guardar();
};

// Waits (polling the window service) until the window's maximised state is `objetivo`.
QCoro::Task<> esperarMaximizada(bool objetivo);

// The switches between the normal window and the small always-on-top mini
// player. A request that arrives while either switch is still waiting on the
// window does nothing.
QCoro::Task<> entrarModoMini();
QCoro::Task<> salirModoMini();
// Enters or leaves, whichever applies now.
QCoro::Task<> alternarModoMini();
bool cambiandoDeModo();

}  // namespace lunavox
