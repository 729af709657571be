/*
 * Simulates an audio player whose position is computed from a clock rather than advanced by sound.
 * A base position and the instant it was taken describe the playback; each change of state or
 * speed first folds the elapsed time into that base, then rearms two timers, one for position
 * reports and one for the end of the song. Loading, playing and seeking all pass through the same
 * few private helpers, which also send the signals.
 */
#include "reproductor_falso.h"

#include <algorithm>

namespace lunavox::pruebas {

using plataforma::EstadoProceso;
using Ms = plataforma::Ms;

ReproductorFalso::ReproductorFalso(Reloj& reloj)
    : _reloj(reloj), _tic(reloj.temporizador()), _fin(reloj.temporizador()) {
    connect(_tic.get(), &Temporizador::disparo, this, [this] { emit posicionCambiada(posicion()); });
    connect(_fin.get(), &Temporizador::disparo, this, [this] { _completar(); });
    _desde = _reloj.ahora().toMSecsSinceEpoch();
}

ReproductorFalso::~ReproductorFalso() = default;

std::optional<qint64> ReproductorFalso::etiqueta() const {
    if (!_fuente) return std::nullopt;
    return _fuente->etiqueta;
}

// Wanting to play is not enough: the flag can stay true while a source loads or after the song
// ends, and the position stands still then.
bool ReproductorFalso::_corriendo() const {
    return _reproduciendo && _proceso == EstadoProceso::Listo;
}

// With a base of 10000 ms, 2000 ms on the clock and speed 1.5, the answer is 13000 ms, capped at
// the duration if there is one.
Ms ReproductorFalso::posicion() const {
    if (!_corriendo()) return _base;
    const qint64 pasado = _reloj.ahora().toMSecsSinceEpoch() - _desde;
    Ms p = _base + Ms(qint64(double(pasado) * _velocidad));
    if (_duracion) p = std::min(p, *_duracion);
    return p;
}

// Must run before the speed or the running state changes, or the time already played would be
// counted under the new values.
void ReproductorFalso::_congelar() {
    _base = posicion();
    _desde = _reloj.ahora().toMSecsSinceEpoch();
}

// Expects _base to be current. For 180000 ms of song at 60000 and speed 2, the end is set 60000 ms
// ahead; without a duration no end is set.
void ReproductorFalso::_programar() {
    _tic->parar();
    _fin->parar();
    if (!_corriendo()) return;
    _tic->iniciar(intervaloPosicion, false);
    if (_duracion) {
        const Ms resto = std::max(*_duracion - _base, Ms(0));
        _fin->iniciar(Ms(qint64(double(resto.count()) / _velocidad)), true);
    }
}

void ReproductorFalso::_ponerProceso(EstadoProceso p) {
    if (p == _proceso) return;
    _proceso = p;
    // The combined state first: a listener of the processing state may start
    // the next song at once, and the end of this one must be told before that.
    emit estadoCambiado(estado());
    emit procesoCambiado(p);
}

void ReproductorFalso::_ponerReproduciendo(bool r) {
    if (r == _reproduciendo) return;
    _reproduciendo = r;
    emit reproduciendoCambiado(r);
    emit estadoCambiado(estado());
}

void ReproductorFalso::_emitirEvento(std::optional<QString> error) {
    plataforma::EventoReproduccion e;
    e.proceso = _proceso;
    e.posicion = posicion();
    e.posicionBuffer = posicionBuffer();
    e.duracion = _duracion;
    e.etiqueta = etiqueta();
    e.error = std::move(error);
    emit evento(e);
}

// The playing flag is left as it was, so a later seek can resume by itself. _fin needs no
// stopping, being a one-shot that has just fired.
void ReproductorFalso::_completar() {
    _tic->parar();
    _base = _duracion.value_or(posicion());
    _desde = _reloj.ahora().toMSecsSinceEpoch();
    emit posicionCambiada(_base);
    _ponerProceso(EstadoProceso::Completado);
    _emitirEvento();
}

void ReproductorFalso::_recargar(Ms desde) {
    _base = std::clamp(desde, Ms(0), _duracion.value_or(desde));
    _desde = _reloj.ahora().toMSecsSinceEpoch();
    _ponerProceso(EstadoProceso::Listo);
}

void ReproductorFalso::fallarReproduccion(const QString& error) {
    _emitirEvento(error);
}

QCoro::Task<std::optional<Ms>> ReproductorFalso::ponerFuente(plataforma::FuenteAudio fuente,
                                                             std::optional<Ms> inicio, bool reproducir) {
    // Each load takes a new number; one that wakes from its latency and finds a newer number gives
    // up.
    const quint64 g = ++_generacion;
    // Once the state is Cargando the position is just _base, so the time played so far has to be
    // stored now.
    _congelar();
    _tic->parar();
    _fin->parar();
    cargas.append({fuente, inicio});
    _ponerProceso(EstadoProceso::Cargando);
    _emitirEvento();
    if (latenciaCarga > Ms(0)) {
        co_await _reloj.dormir(latenciaCarga);
        if (g != _generacion) throw plataforma::CargaInterrumpida();
    }
    const qint64 tag = fuente.etiqueta;
    // A tag in fallanUnaVez is taken out by the load that fails, so the next attempt succeeds.
    if (fallanAlCargar.contains(tag) || fallanUnaVez.remove(tag)) {
        _fuente.reset();
        _duracion.reset();
        _base = Ms(0);
        _ponerProceso(EstadoProceso::Inactivo);
        emit duracionCambiada(_duracion);
        _emitirEvento();
        // These come on top of the plain event above: a value of 2 gives one event without error,
        // two with it, then the exception.
        for (int k = 0; k < erroresPorFallo; ++k)
            _emitirEvento(QStringLiteral("no se pudo abrir la fuente"));
        throw plataforma::ErrorReproductor("no se pudo abrir la fuente");
    }
    _fuente = std::move(fuente);
    _duracion = duraciones.contains(tag) ? duraciones.value(tag) : duracionPorDefecto;
    _base = std::max(inicio.value_or(Ms(0)), Ms(0));
    if (_duracion) _base = std::min(_base, *_duracion);
    _desde = _reloj.ahora().toMSecsSinceEpoch();
    emit duracionCambiada(_duracion);
    _ponerProceso(EstadoProceso::Listo);
    // With reproducir false the flag is not cleared, so a player that was already playing goes on
    // with the new source.
    if (reproducir) _ponerReproduciendo(true);
    _emitirEvento();
    emit posicionCambiada(_base);
    _programar();
    co_return _duracion;
}

QCoro::Task<> ReproductorFalso::play() {
    ++plays;
    // Playing after the end starts over from 0.
    if (_proceso == EstadoProceso::Completado) _recargar(Ms(0));
    _congelar();
    _ponerReproduciendo(true);
    _programar();
    co_return;
}

QCoro::Task<> ReproductorFalso::pause() {
    ++pausas;
    _congelar();
    _ponerReproduciendo(false);
    _programar();
    co_return;
}

QCoro::Task<> ReproductorFalso::stop() {
    _congelar();
    _ponerReproduciendo(false);
    _fuente.reset();
    _duracion.reset();
    _ponerProceso(EstadoProceso::Inactivo);
    _programar();
    _emitirEvento();
    co_return;
}

QCoro::Task<> ReproductorFalso::seek(Ms posicion) {
    // Noted even when the jump is then ignored for lack of a loaded source.
    saltos.append(posicion);
    if (_proceso == EstadoProceso::Inactivo || _proceso == EstadoProceso::Cargando) co_return;
    if (_proceso == EstadoProceso::Completado) {
        _recargar(posicion);
    } else {
        _base = std::max(posicion, Ms(0));
        if (_duracion) _base = std::min(_base, *_duracion);
        _desde = _reloj.ahora().toMSecsSinceEpoch();
    }
    _programar();
    emit posicionCambiada(_base);
    _emitirEvento();
}

QCoro::Task<> ReproductorFalso::ponerVolumen(double ganancia) {
    volumenes.append(ganancia);
    co_return;
}

QCoro::Task<> ReproductorFalso::ponerVelocidad(double velocidad) {
    // Thrown before anything changes, so the old speed stays in force.
    if (rechazaVelocidad) throw plataforma::ErrorReproductor("velocidad rechazada");
    // After 4000 ms at speed 1, a change to 2 keeps the position at 4000; without this it would
    // jump to 8000.
    _congelar();
    _velocidad = velocidad;
    _programar();
    co_return;
}

}  // namespace lunavox::pruebas
