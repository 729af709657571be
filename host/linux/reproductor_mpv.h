#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>

#include "plataforma/reproductor_audio.h"

struct mpv_handle;
struct mpv_event;

namespace lunavox::linux_ {

struct FuncionesMpv;

// Extra mpv options, set before the handle starts: tests use {"ao", "null"}.
using OpcionesMpv = QList<QPair<QByteArray, QByteArray>>;

// The audio player on libmpv, driven from the Qt event loop: mpv's wakeup
// callback only queues a drain on this object's thread, and every request is
// asynchronous, answered by an event. mpv keeps one file loaded at a time
// (keep-open=no), so at the end of a song it is unloaded: play or seek then
// load it again.
//
// mpv (and the library itself) starts with the first song, not with the
// object: until then volume and speed are only remembered, and play, pause,
// seek and stop change nothing but this object's own state.
//
// Streams are accepted only over http and https; files only by absolute path.
class ReproductorMpv : public plataforma::ReproductorAudio {
    Q_OBJECT
public:
    explicit ReproductorMpv(OpcionesMpv opciones = {});
    ~ReproductorMpv() override;

    using plataforma::ReproductorAudio::ponerFuente;
    QCoro::Task<std::optional<plataforma::Ms>> ponerFuente(plataforma::FuenteAudio fuente,
                                                           std::optional<plataforma::Ms> inicio,
                                                           bool reproducir) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> seek(plataforma::Ms posicion) override;
    QCoro::Task<> ponerVolumen(double ganancia) override;
    QCoro::Task<> ponerVelocidad(double velocidad) override;

    plataforma::Ms posicion() const override { return _posicion; }
    plataforma::Ms posicionBuffer() const override { return _buffer; }
    std::optional<plataforma::Ms> duracion() const override { return _duracion; }
    bool reproduciendo() const override { return _reproduciendo; }
    double velocidad() const override { return _velocidad; }
    plataforma::EstadoProceso proceso() const override { return _proceso; }

    // mpv's volume for a linear gain: mpv applies (volume/100)³.
    static double volumenMpv(double ganancia);
    // The program's User-Agent, sent with every stream.
    static QByteArray agente();

    // One request waiting for mpv's answer.
    struct Pendiente {
        std::coroutine_handle<> h;
        bool hecho = false;
        int error = 0;
        bool interrumpida = false;
        QString texto;  // why a load failed
        std::optional<plataforma::Ms> duracion;
        bool reproducir = false;  // starts playing once loaded
    };

private:
    struct Espera;
    // Starts mpv the first time it is needed, without blocking the thread
    // while the library opens. False when it cannot start (see _errorInicio).
    QCoro::Task<bool> _arrancar();
    void _crear();

    Espera _esperar(std::shared_ptr<Pendiente> p);
    static void _completar(const std::shared_ptr<Pendiente>& p);

    Q_INVOKABLE void _drenar();
    void _alEvento(const mpv_event& e);
    void _alTerminarArchivo(const mpv_event& e);
    void _alCambiarPropiedad(const mpv_event& e);
    void _leerBuffer();
    void _completarFin();

    // Requests: each answers through a reply event carrying its number.
    std::shared_ptr<Pendiente> _pedirPropiedad(const char* nombre, int formato, void* valor);
    std::shared_ptr<Pendiente> _pedirOrden(const QList<QByteArray>& args);
    std::shared_ptr<Pendiente> _cargarArchivo(const QString& direccion, plataforma::Ms inicio, bool sonar);
    void _recargar(plataforma::Ms desde);
    void _interrumpirCarga();

    void _ponerProceso(plataforma::EstadoProceso p);
    void _ponerReproduciendo(bool r);
    void _emitirEvento(std::optional<QString> error = std::nullopt);

    OpcionesMpv _opciones;
    const FuncionesMpv* _mpv = nullptr;
    mpv_handle* _h = nullptr;
    bool _arrancado = false;  // mpv has been started, or has failed to
    QString _errorInicio;
    quint64 _generacion = 0;  // of the latest load or stop
    double _volumen = 100.0;  // mpv's
    std::atomic<bool> _drenajePedido{false};
    quint64 _siguientePeticion = 1;
    QHash<quint64, std::shared_ptr<Pendiente>> _peticiones;

    // The load under way: its playlist entry and who waits for it.
    qint64 _entradaEsperada = -1;
    std::shared_ptr<Pendiente> _carga;
    qint64 _entradaActual = -1;  // the entry mpv has loaded
    std::optional<plataforma::FuenteAudio> _fuente;
    QString _direccion;  // what mpv was given for _fuente
    QString _ultimoErrorLog;

    plataforma::EstadoProceso _proceso = plataforma::EstadoProceso::Inactivo;
    bool _reproduciendo = false;
    bool _esperandoDatos = false;  // paused-for-cache
    bool _saltando = false;        // a seek was asked and mpv has not moved yet
    bool _terminando = false;      // at the end of the file, the output still playing
    QTimer _esperaFin;
    double _velocidad = 1.0;
    plataforma::Ms _posicion{0};
    plataforma::Ms _buffer{0};
    plataforma::Ms _bufferAvisado{0};
    QElapsedTimer _relojBuffer;
    std::optional<plataforma::Ms> _duracion;
};

// The output devices mpv sees ("auto" left out), as the player's own handle
// reports them. The audio session watches this list instead of opening a
// handle of its own: every handle is a core thread, an output and, unless told
// otherwise, mpv's built-in scripts. Empty until a player has started mpv.
class DispositivosMpv : public QObject {
    Q_OBJECT
public:
    static DispositivosMpv& i();
    bool visto() const { return _visto; }
    const QStringList& lista() const { return _lista; }

signals:
    void cambio(const QStringList& nombres);

private:
    friend class ReproductorMpv;
    void _poner(const QStringList& nombres);
    bool _visto = false;
    QStringList _lista;
};

class ServicioReproductorMpv : public plataforma::ServicioReproductor {
public:
    explicit ServicioReproductorMpv(OpcionesMpv opciones = {}) : _opciones(std::move(opciones)) {}
    std::unique_ptr<plataforma::ReproductorAudio> crear() override {
        return std::make_unique<ReproductorMpv>(_opciones);
    }

private:
    OpcionesMpv _opciones;
};

}  // namespace lunavox::linux_
