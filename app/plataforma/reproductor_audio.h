#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include "servicio.h"

namespace lunavox::plataforma {

using Ms = std::chrono::milliseconds;

// Where the player is with the loaded source. The media session shows the same
// states, one to one.
//   Inactivo    nothing loaded: before the first source, after stop, after a failed load
//   Cargando    a source was given and is being opened
//   Almacenando loaded, waiting for data (network cache running dry, seeking a stream)
//   Listo       loaded and able to play (playing or paused)
//   Completado  the source played to its end; a seek or play starts it again
enum class EstadoProceso { Inactivo, Cargando, Almacenando, Listo, Completado };

// The player's state as one value: what the listener asked for (reproduciendo stays
// true through loading, buffering and the end of a song until someone pauses) and
// what the player can do with it.
struct EstadoReproductor {
    bool reproduciendo = false;
    EstadoProceso proceso = EstadoProceso::Inactivo;
    friend bool operator==(const EstadoReproductor&, const EstadoReproductor&) = default;
};

// A song's audio: an address to stream or a local file, tagged with the song id.
struct FuenteAudio {
    enum class Tipo { Url, Archivo };
    Tipo tipo = Tipo::Url;
    QString direccion;  // the URL, or the file's path
    qint64 etiqueta = 0;

    static FuenteAudio url(QString u, qint64 etiqueta) { return {Tipo::Url, std::move(u), etiqueta}; }
    static FuenteAudio archivo(QString ruta, qint64 etiqueta) {
        return {Tipo::Archivo, std::move(ruta), etiqueta};
    }
};

// One playback event: sent on every change of the processing state, the duration
// or the buffered position, after seeks, and for every playback error.
struct EventoReproduccion {
    EstadoProceso proceso = EstadoProceso::Inactivo;
    Ms posicion{0};
    Ms posicionBuffer{0};
    std::optional<Ms> duracion;
    std::optional<qint64> etiqueta;  // of the loaded source
    std::optional<QString> error;    // a playback error, as text for the log
};

// A source that could not be loaded, a refused speed, a player that cannot start.
class ErrorReproductor : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The load was replaced by a newer one before it completed; not a failure of
// the source.
class CargaInterrumpida : public ErrorReproductor {
public:
    CargaInterrumpida() : ErrorReproductor("carga interrumpida por otra") {}
};

// One audio player. Every operation runs on the thread that owns the player and
// completes there. The getters answer at once with the latest known values.
class ReproductorAudio : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the source at `inicio` (start when empty). Completes once it is
    // loaded, with its duration when known; throws ErrorReproductor when it
    // cannot be loaded and CargaInterrumpida when another source replaced it.
    // It plays once loaded when the player is playing, or when `reproducir`
    // says so (as if play() came the moment it loaded, without the wait).
    virtual QCoro::Task<std::optional<Ms>> ponerFuente(FuenteAudio fuente, std::optional<Ms> inicio,
                                                       bool reproducir) = 0;
    QCoro::Task<std::optional<Ms>> ponerFuente(FuenteAudio fuente, std::optional<Ms> inicio) {
        return ponerFuente(std::move(fuente), inicio, false);
    }
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> stop() = 0;  // unloads; keeps the position
    virtual QCoro::Task<> seek(Ms posicion) = 0;
    virtual QCoro::Task<> ponerVolumen(double ganancia) = 0;     // linear gain 0.0–1.0
    virtual QCoro::Task<> ponerVelocidad(double velocidad) = 0;  // pitch kept; may throw

    virtual Ms posicion() const = 0;
    virtual Ms posicionBuffer() const = 0;
    virtual std::optional<Ms> duracion() const = 0;
    virtual bool reproduciendo() const = 0;
    virtual double velocidad() const = 0;
    virtual EstadoProceso proceso() const = 0;
    EstadoReproductor estado() const { return {reproduciendo(), proceso()}; }

signals:
    void evento(const lunavox::plataforma::EventoReproduccion& e);
    void reproduciendoCambiado(bool reproduciendo);
    void procesoCambiado(lunavox::plataforma::EstadoProceso proceso);
    void duracionCambiada(std::optional<lunavox::plataforma::Ms> duracion);
    // At least four times a second while playing, and after every jump.
    void posicionCambiada(lunavox::plataforma::Ms posicion);
    void estadoCambiado(const lunavox::plataforma::EstadoReproductor& estado);
};

// The service makes players; the playback engine makes one and keeps it.
class ServicioReproductor : public Servicio {
public:
    static constexpr const char kNombre[] = "reproductor_audio";
    virtual std::unique_ptr<ReproductorAudio> crear() = 0;
};

}  // namespace lunavox::plataforma
