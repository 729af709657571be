#include "registrar.h"

#include "almacen_llavero.h"
#include "almacen_qsettings.h"
#include "hoja_compartir_dialogo.h"
#include "plataforma/registro.h"
#include "servicios_simples.h"
#include "ventana_qt.h"

namespace lunavox::linux_ {

void RegisterGeneratedPlugins(plataforma::Registro& registro, QMainWindow* ventana, VistaApp* vista) {
    // Media session, audio session and audio player come first; they join
    // here with the playback engine.
    registro.registrar<plataforma::InfoApp>(std::make_unique<InfoAppCompilada>());
    registro.registrar<plataforma::DirectorioApp>(std::make_unique<DirectorioXdg>());
    registro.registrar<plataforma::InfoPantalla>(std::make_unique<InfoPantallaQt>(ventana));
    registro.registrar<plataforma::HojaCompartir>(std::make_unique<HojaCompartirDialogo>(ventana));
    registro.registrar<plataforma::AlmacenClaves>(std::make_unique<AlmacenQSettings>());
    registro.registrar<plataforma::AlmacenSeguro>(std::make_unique<AlmacenLlavero>());
    // The local database (artwork cache of the media session) joins here.
    registro.registrar<plataforma::AbridorUrl>(std::make_unique<AbridorEscritorio>());
    registro.registrar<plataforma::ServicioVentana>(std::make_unique<VentanaQt>(ventana, vista));
    // Not in the list the library knows by order; the share dialog uses it.
    registro.registrar<plataforma::Portapapeles>(std::make_unique<PortapapelesQt>());
}

}  // namespace lunavox::linux_
