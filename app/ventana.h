#pragma once

#include <qcoro/qcorotask.h>
#include <QSize>

namespace lunavox {

namespace ventana {
inline constexpr int kAnchoMinimo = 380;
inline constexpr int kAltoMinimo = 600;
inline constexpr int kLadoMaximo = 10000;
inline constexpr QSize kTamanoPorDefecto{1280, 820};

inline constexpr char kClaveAncho[] = "ventana_w";
inline constexpr char kClaveAlto[] = "ventana_h";
inline constexpr char kClaveMaximizada[] = "ventana_max";
}  // namespace ventana

// The main window's stored geometry.
struct VentanaGuardada {
    QSize tamano = ventana::kTamanoPorDefecto;
    bool maximizada = false;

    static QCoro::Task<VentanaGuardada> leer();
};

// Waits (polling the window service) until the window's maximised state is `objetivo`.
QCoro::Task<> esperarMaximizada(bool objetivo);

}  // namespace lunavox
