#pragma once

// How the program names itself to the desktop: the reverse-DNS id of its
// .desktop file (also the media-controls DesktopEntry) and the folder name under
// the XDG config and data directories.
namespace lunavox::linux_ {
inline constexpr char kIdEscritorio[] = "app.lunavox.Music";
inline constexpr char kNombreCarpeta[] = "lunavox-music";
inline constexpr char kNombreVisible[] = "Lunavox Music";
inline constexpr char kArchivoAjustes[] = "ajustes.ini";
}  // namespace lunavox::linux_
