#pragma once

class QApplication;

namespace lunavox {

// Answers the platform's two application-wide questions.
class AppDelegate {
public:
    explicit AppDelegate(QApplication& app);

    // Closing the main window quits the program.
    static bool terminarTrasCerrarUltimaVentana() { return true; }
    // Restorable window state is a macOS notion; nothing to do on Linux.
    static bool admiteEstadoRestaurableSeguro() { return true; }
};

}  // namespace lunavox
