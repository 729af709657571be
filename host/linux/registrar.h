#pragma once

class QMainWindow;

namespace lunavox::plataforma {
class Registro;
}

namespace lunavox::linux_ {

class VistaApp;

// Registers the native side of every platform service, in a fixed order.
void RegisterGeneratedPlugins(plataforma::Registro& registro, QMainWindow* ventana, VistaApp* vista);

}  // namespace lunavox::linux_
