#pragma once

// Words that name the platform towards the service: the User-Agent suffix, the
// sign-in device and the entry read from the update file.
namespace lunavox::plataforma {

struct Palabras {
    const char* sufijoAgente;  // "LunavoxMusicApp/1.0 ({sufijoAgente})"
    const char* dispositivo;   // "device" sent when signing in
    const char* archivo;       // key of the update file's "archivos" entry
};

#if defined(Q_OS_MACOS) || defined(__APPLE__)
inline constexpr Palabras kPalabras{"macos", "App Mac", "mac"};
#else
inline constexpr Palabras kPalabras{"linux", "App Linux", "linux"};
#endif

}  // namespace lunavox::plataforma
