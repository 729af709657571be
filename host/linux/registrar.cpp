/*
 * Builds the Linux implementation of each platform service and hands it to the registry as a
 * unique_ptr, under the interface named in the template argument. The concrete classes stay inside
 * this file: its header only forward-declares the types it mentions, so a caller needs none of the
 * includes below.
 */
#include "registrar.h"

#include "almacen_llavero.h"
#include "almacen_qsettings.h"
#include "cache_portadas.h"
#include "hoja_compartir_dialogo.h"
#include "plataforma/registro.h"
#include "reproductor_mpv.h"
#include "servicios_simples.h"
#include "sesion_audio_mpv.h"
#include "sesion_mpris.h"
#include "ventana_qt.h"

namespace lunavox::linux_ {

void RegisterGeneratedPlugins(plataforma::Registro& registro, QMainWindow* ventana, VistaApp* vista) {
    // Media session, audio session and audio player come first.
    registro.registrar<plataforma::SesionMedios>(std::make_unique<SesionMpris>(ventana));
    registro.registrar<plataforma::SesionAudio>(std::make_unique<SesionAudioMpv>());
    // Building a ReproductorMpv does not open libmpv; ponerFuente waits for that, so an opening
    // failure shows up there as an ErrorReproductor and not during registration.
    registro.registrar<plataforma::ServicioReproductor>(std::make_unique<ServicioReproductorMpv>());
    registro.registrar<plataforma::InfoApp>(std::make_unique<InfoAppCompilada>());
    registro.registrar<plataforma::DirectorioApp>(std::make_unique<DirectorioXdg>());
    registro.registrar<plataforma::InfoPantalla>(std::make_unique<InfoPantallaQt>(ventana));
    registro.registrar<plataforma::HojaCompartir>(std::make_unique<HojaCompartirDialogo>(ventana));
    registro.registrar<plataforma::AlmacenClaves>(std::make_unique<AlmacenQSettings>());
    registro.registrar<plataforma::AlmacenSeguro>(std::make_unique<AlmacenLlavero>());
    registro.registrar<plataforma::BaseDatosLocal>(std::make_unique<CachePortadas>());
    registro.registrar<plataforma::AbridorUrl>(std::make_unique<AbridorEscritorio>());
    // The one service that takes the view as well as the window; both are passed on as raw
    // pointers, with no null check here.
    registro.registrar<plataforma::ServicioVentana>(std::make_unique<VentanaQt>(ventana, vista));
    // Not in the list the library knows by order; the share dialog uses it.
    registro.registrar<plataforma::Portapapeles>(std::make_unique<PortapapelesQt>());
}

}  // namespace lunavox::linux_
