#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace lunavox::ui {

class Intro;

// The operations the start-up runs while the intro is shown. Each is given by
// the object that owns it; an empty one is skipped.
struct PasosArranque {
    std::function<QCoro::Task<>()> cargarDescargas;  // the downloads index
    std::function<QCoro::Task<>()> cargarSesion;     // the stored session, without network
    // The signed-in listener's display name, once the stored session is read.
    std::function<std::optional<QString>()> nombreUsuario;
    // Run together, at most 12 seconds: the engine's settings and saved queue,
    // the session refresh and the home feed.
    std::function<QCoro::Task<>()> iniciarAudio;
    std::function<QCoro::Task<>()> refrescarSesion;
    std::function<QCoro::Task<>()> cargarPortada;
    std::function<bool()> portadaConError;
    // Starts the restored song when the listener asked to resume and it waits paused.
    std::function<void()> reanudar;
};

inline constexpr int kMinimoIntroMs = 2300;
inline constexpr int kLimiteCargaMs = 12000;

// Loads while the intro is shown and hands over to the shell: never before
// 2.3 seconds from the start, never later than the local loading plus 12
// seconds, whatever the network does. Failures are logged, never shown.
QCoro::Task<> cargarDuranteIntro(QPointer<Intro> intro, PasosArranque pasos);

}  // namespace lunavox::ui
