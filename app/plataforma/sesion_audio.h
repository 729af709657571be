#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>

#include "servicio.h"

namespace lunavox::plataforma {

// How the program's sound is declared to the system.
struct ConfiguracionSesionAudio {
    enum class Categoria { Reproduccion };
    enum class Modo { PorDefecto };
    enum class Contenido { Musica };
    enum class Uso { Medios };

    Categoria categoria = Categoria::Reproduccion;
    Modo modo = Modo::PorDefecto;
    Contenido contenido = Contenido::Musica;
    Uso uso = Uso::Medios;

    static ConfiguracionSesionAudio musica() { return {}; }
};

// The system's audio session: what kind of sound the program makes, and the
// warning that the output is about to fall back to the built-in speaker.
class SesionAudio : public QObject, public Servicio {
    Q_OBJECT
public:
    static constexpr const char kNombre[] = "sesion_audio";

    virtual QCoro::Task<> configurar(ConfiguracionSesionAudio config) = 0;

signals:
    // The output device in use went away (headphones unplugged, headset off).
    void ruidoso();
};

}  // namespace lunavox::plataforma
