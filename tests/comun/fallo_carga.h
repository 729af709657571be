#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "esperar.h"
#include "plataforma/reproductor_audio.h"

namespace lunavox::pruebas {

// How a song's load ended: nothing when it loaded, "interrumpida" when a later
// one took its place, otherwise the player's own message.
inline std::optional<QString> falloDe(QCoro::Task<std::optional<plataforma::Ms>> t) {
    try {
        esperar(std::move(t));
    } catch (const plataforma::CargaInterrumpida&) {
        return QStringLiteral("interrumpida");
    } catch (const plataforma::ErrorReproductor& e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

// Whether the player turned the request down (it threw its own error).
inline bool rechazada(QCoro::Task<> t) {
    try {
        esperar(std::move(t));
    } catch (const plataforma::ErrorReproductor&) {
        return true;
    }
    return false;
}

}  // namespace lunavox::pruebas
