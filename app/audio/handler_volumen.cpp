// Volume, fades, speed and the sleep timer. What the player hears is always
// volumen × factorFundido; ramps move only the factor.

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "audio/handler.h"
#include "lanzar.h"
#include "plataforma/almacen_claves.h"

namespace lunavox {

namespace {
// Each fade changes one shared factor through one shared timer, so starting a ramp replaces
// whichever was running. Position updates start the fade-out near a song's end, and the sleep
// timer starts its own before pausing and restoring the factor. Changes of volume leave the factor
// alone, so they can arrive in the middle of a ramp.
constexpr auto kApagado = std::chrono::milliseconds(4000);
constexpr auto kFundidoReanudar = std::chrono::milliseconds(400);
}  // namespace

QCoro::Task<> MusicHandler::_aplicarVolumen() {
    co_await _p->ponerVolumen(std::clamp(_volumen.valor() * _factorFundido, 0.0, 1.0));
}

// The factor stays where the last step left it; callers wanting full volume must set it
// themselves.
void MusicHandler::_cancelarRampa() {
    if (_temporizadorRampa) _temporizadorRampa->parar();
}

void MusicHandler::_rampaVolumen(Ms duracion, double objetivo) {
    _cancelarRampa();
    // With a 50 ms tick, 4000 ms makes 80 steps. At least one step keeps the division in
    // `_pasoRampa` from being by zero.
    _pasosRampa = std::max<int>(1, int(duracion.count() / kTickRampa.count()));
    // Starting from the present factor lets a ramp that interrupts another continue without a jump
    // in loudness.
    _inicioRampa = _factorFundido;
    _objetivoRampa = objetivo;
    _hechosRampa = 0;
    // Created and connected once, then reused; connecting again for each ramp would run several
    // steps per tick.
    if (!_temporizadorRampa) {
        _temporizadorRampa = _reloj.temporizador();
        connect(_temporizadorRampa.get(), &Temporizador::disparo, this, [this] { _pasoRampa(); });
    }
    _temporizadorRampa->iniciar(kTickRampa, false);
}

void MusicHandler::_pasoRampa() {
    ++_hechosRampa;
    // Computed from the start and the step count, so rounding errors don't add up. From 1.0 to 0.0
    // in 80 steps, step 20 gives 0.75.
    _factorFundido =
        _inicioRampa + (_objetivoRampa - _inicioRampa) * double(_hechosRampa) / double(_pasosRampa);
    if (_hechosRampa >= _pasosRampa) {
        _factorFundido = _objetivoRampa;
        _temporizadorRampa->parar();
    }
    lanzar("Audio", _aplicarVolumen());
}

void MusicHandler::_fundidoDeSalida(Ms posicion) {
    const int fundido = _fundido.valor();
    const std::optional<Ms> fin = _p->duracion();
    // The flag keeps later position updates from restarting a fade already under way. Repeating
    // one song has no fade-out.
    if (fundido <= 0 || !fin || _fundiendoSalida || _repetir.valor() == ModoRepeticion::Uno) return;
    const Ms resto = *fin - posicion;
    if (resto <= Ms(0) || resto > Ms(qint64(fundido) * 1000)) return;
    // While paused the flag stays clear, so a later update can still start the fade.
    if (!_p->reproduciendo()) return;
    _fundiendoSalida = true;
    // The rest of the song in the listener's time: at 2× it is over in half.
    const double velocidad = std::max(_p->velocidad(), 0.01);
    // The ramp lasts what is left, not the configured length, so a seek into the final seconds
    // still reaches silence at the end. With 6000 ms left at 2× it takes 3000 ms.
    _rampaVolumen(Ms(qint64(double(resto.count()) / velocidad)), 0.0);
}

QCoro::Task<> MusicHandler::cambiarVolumen(double v) {
    // Out of range is clamped; not a number at all is refused.
    if (!std::isfinite(v)) co_return;
    QPointer<MusicHandler> self(this);
    _volumen.poner(std::clamp(v, 0.0, 1.0));
    co_await _aplicarVolumen();
    if (!self) co_return;
    if (_prefs) _prefs->ponerReal(QString::fromLatin1(Claves::volumen), _volumen.valor());
    _emitirEstado();
}

QCoro::Task<> MusicHandler::alternarSilencio() {
    if (_volumen.valor() > 0) {
        _volumenAntesDeSilencio = _volumen.valor();
        co_await cambiarVolumen(0.0);
    } else {
        // Restores the level remembered when muting, or 0.7 when none above zero is known.
        co_await cambiarVolumen(_volumenAntesDeSilencio > 0 ? _volumenAntesDeSilencio : 0.7);
    }
}

QCoro::Task<> MusicHandler::cambiarFundido(int segundos) {
    QPointer<MusicHandler> self(this);
    _fundido.poner(segundos);
    // Turning fades off also ends one in progress and returns the factor to full, or the sound
    // would stay partly lowered.
    if (segundos == 0) {
        _cancelarRampa();
        _factorFundido = 1.0;
        co_await _aplicarVolumen();
        if (!self) co_return;
    }
    if (_prefs) _prefs->ponerEntero(QString::fromLatin1(Claves::fundido), segundos);
}

QCoro::Task<> MusicHandler::cambiarVelocidad(double v) {
    if (!std::isfinite(v)) co_return;
    QPointer<MusicHandler> self(this);
    const double velocidad = std::clamp(v, kVelocidadMin, kVelocidadMax);
    try {
        co_await _p->ponerVelocidad(velocidad);
        if (!self) co_return;
        // Stored only once the player has accepted it; if that throws, the property and the
        // preference keep the old speed.
        _velocidad.poner(velocidad);
        if (_prefs) _prefs->ponerReal(QString::fromLatin1(Claves::velocidad), velocidad);
        _emitirEstado();
    } catch (const std::exception&) {
        if (self) emit errores(QStringLiteral("No se pudo cambiar la velocidad."));
    }
}

void MusicHandler::programarTemporizador(Ms duracion) {
    // Also clears the stop at the end of the song, so the two modes exclude each other.
    cancelarTemporizador();
    _finTemporizador.poner(_reloj.ahora().addMSecs(duracion.count()));
    if (!_temporizadorApagado) {
        _temporizadorApagado = _reloj.temporizador();
        connect(_temporizadorApagado.get(), &Temporizador::disparo, this,
                [this] { lanzar("Audio", _alDispararApagado()); });
    }
    _temporizadorApagado->iniciar(duracion, true);
}

QCoro::Task<> MusicHandler::_alDispararApagado() {
    QPointer<MusicHandler> self(this);
    _finTemporizador.poner(std::nullopt);
    _rampaVolumen(kApagado, 0.0);
    // Runs alongside the ramp, which was given the same length.
    co_await _reloj.dormir(kApagado);
    if (!self) co_return;
    // The ramp may still owe its last step; it must not land after the reset below.
    _cancelarRampa();
    // Not the engine's pause: the queue is not saved for this one.
    co_await _p->pause();
    if (!self) co_return;
    // Restored only after the pause, so the song doesn't return to full volume while still
    // sounding.
    _factorFundido = 1.0;
    co_await _aplicarVolumen();
}

void MusicHandler::temporizadorAlAcabarCancion() {
    // Must come first: it clears the very flag set next.
    cancelarTemporizador();
    _pararAlAcabar.poner(true);
}

void MusicHandler::cancelarTemporizador() {
    if (_temporizadorApagado) _temporizadorApagado->parar();
    _finTemporizador.poner(std::nullopt);
    _pararAlAcabar.poner(false);
}

QCoro::Task<> MusicHandler::cambiarAutoplay(bool v) {
    _autoplay.poner(v);
    if (_prefs) _prefs->ponerBooleano(QString::fromLatin1(Claves::autoplay), v);
    // Whether "next" on the last song goes on is part of what the system shows.
    _emitirEstado();
    co_return;
}

}  // namespace lunavox
