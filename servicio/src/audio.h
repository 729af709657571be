// Deterministic synthesised music: every song id gets its own key, tempo,
// chord progression, melody and arrangement, shaped by the song's type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace servicio::audio {

constexpr int kFrecuencia = 44100;

struct Pieza {
    uint64_t semilla;
    std::string tipo;  // "opening", "ending", "ost", "character_song", "special_theme", other
    int segundos;
};

// Interleaved stereo samples in [-1, 1].
std::vector<float> sintetizar(const Pieza& p);
std::string codificarMp3(const std::vector<float>& estereo);
std::string codificarWav(const std::vector<float>& estereo);

}  // namespace servicio::audio
