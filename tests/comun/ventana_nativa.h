#pragma once

#include <QMainWindow>
#include <memory>

#include "linux/registrar.h"
#include "linux/vista_app.h"
#include "plataforma/registro.h"
#include "prefs.h"

namespace lunavox::pruebas {

// The program's main window as a new start of it has it: no services left
// from an earlier test, default preferences, the native view in the window
// and every native service registered on it. Tests may register stand-ins
// over those before starting the program.
inline std::unique_ptr<QMainWindow> ventanaNativa() {
    plataforma::Registro::i().vaciar();
    Preferencias::i().reiniciar();
    auto ventana = std::make_unique<QMainWindow>();
    auto* vista = new linux_::VistaApp(ventana.get());
    ventana->setCentralWidget(vista);
    linux_::RegisterGeneratedPlugins(plataforma::Registro::i(), ventana.get(), vista);
    return ventana;
}

}  // namespace lunavox::pruebas
