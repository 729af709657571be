#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <chrono>
#include <memory>
#include <optional>

#include "audio/reloj.h"
#include "plataforma/reproductor_audio.h"
#include "plataforma/sesion_audio.h"
#include "plataforma/sesion_medios.h"

namespace lunavox::pruebas {

class RelojFalso;

// An audio player that plays on the test's clock: while playing the position
// moves with the clock times the speed, is reported every `intervaloPosicion`
// and after every jump, and the song completes at its duration. Sources load at
// once (or after `latenciaCarga` on the clock), or fail when their tag is listed.
// At the end it behaves as the real player: play or seek load the song again.
class ReproductorFalso : public plataforma::ReproductorAudio {
    Q_OBJECT
public:
    using Ms = plataforma::Ms;

    explicit ReproductorFalso(Reloj& reloj);
    ~ReproductorFalso() override;

    // --- What the test sets
    QHash<qint64, std::optional<Ms>> duraciones;  // by tag; absent tags last duracionPorDefecto
    std::optional<Ms> duracionPorDefecto = Ms(180000);
    QSet<qint64> fallanAlCargar;  // tags whose load fails every time
    QSet<qint64> fallanUnaVez;    // tags whose next load fails
    int erroresPorFallo = 0;      // a failed load also reports its error this often on the event stream
    Ms latenciaCarga{0};
    Ms intervaloPosicion{250};
    bool rechazaVelocidad = false;

    // --- What the test reads
    struct Carga {
        plataforma::FuenteAudio fuente;
        std::optional<Ms> inicio;
    };
    QList<Carga> cargas;
    QList<double> volumenes;  // every volume call, in order
    QList<Ms> saltos;         // every seek call
    int plays = 0;
    int pausas = 0;
    double volumen() const { return volumenes.isEmpty() ? 1.0 : volumenes.last(); }
    std::optional<qint64> etiqueta() const;

    // --- Events the test makes happen
    void fallarReproduccion(const QString& error);  // an error on the event stream

    using plataforma::ReproductorAudio::ponerFuente;
    QCoro::Task<std::optional<Ms>> ponerFuente(plataforma::FuenteAudio fuente, std::optional<Ms> inicio,
                                               bool reproducir) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> seek(Ms posicion) override;
    QCoro::Task<> ponerVolumen(double ganancia) override;
    QCoro::Task<> ponerVelocidad(double velocidad) override;

    Ms posicion() const override;
    Ms posicionBuffer() const override { return _duracion.value_or(posicion()); }
    std::optional<Ms> duracion() const override { return _duracion; }
    bool reproduciendo() const override { return _reproduciendo; }
    double velocidad() const override { return _velocidad; }
    plataforma::EstadoProceso proceso() const override { return _proceso; }

private:
    bool _corriendo() const;
    void _congelar();
    void _programar();
    void _ponerProceso(plataforma::EstadoProceso p);
    void _ponerReproduciendo(bool r);
    void _emitirEvento(std::optional<QString> error = std::nullopt);
    void _completar();
    void _recargar(Ms desde);

    Reloj& _reloj;
    std::optional<plataforma::FuenteAudio> _fuente;
    std::optional<Ms> _duracion;
    plataforma::EstadoProceso _proceso = plataforma::EstadoProceso::Inactivo;
    bool _reproduciendo = false;
    double _velocidad = 1.0;
    Ms _base{0};        // position when the clock read _desde
    qint64 _desde = 0;  // clock, ms since the epoch
    quint64 _generacion = 0;
    std::unique_ptr<Temporizador> _tic;
    std::unique_ptr<Temporizador> _fin;
};

class ServicioReproductorFalso : public plataforma::ServicioReproductor {
public:
    explicit ServicioReproductorFalso(Reloj& reloj) : _reloj(reloj) {}
    std::unique_ptr<plataforma::ReproductorAudio> crear() override {
        auto r = std::make_unique<ReproductorFalso>(_reloj);
        ultimo = r.get();
        return r;
    }
    ReproductorFalso* ultimo = nullptr;

private:
    Reloj& _reloj;
};

// Records the configuration; the test sends ruidoso() itself.
class SesionAudioFalsa : public plataforma::SesionAudio {
public:
    int configuraciones = 0;
    QCoro::Task<> configurar(plataforma::ConfiguracionSesionAudio) override {
        ++configuraciones;
        co_return;
    }
};

// Makes the handler and keeps it, as the real media session does, with no system to show it to.
class SesionMediosFalsa : public plataforma::SesionMedios {
public:
    QCoro::Task<plataforma::ManejadorMedios*> inicializar(Fabrica fabrica,
                                                          plataforma::ConfiguracionMedios config) override {
        manejador = fabrica();
        manejador->configurar(config);
        configuracion = config;
        co_return manejador.get();
    }
    std::unique_ptr<plataforma::ManejadorMedios> manejador;
    plataforma::ConfiguracionMedios configuracion;
};

}  // namespace lunavox::pruebas
