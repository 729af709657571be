/*
 * Drives timed motion from a replaceable clock: eased one-shot values, cycles over a period, and
 * waits inside coroutines. A running animation or cycle listens to the clock's frame signal and
 * holds one request for frames, and the clock keeps its frames going while the count of requests
 * is above zero. Values are computed from the time elapsed since the start, not added up per
 * frame, so late frames cost smoothness but do not stretch the duration.
 */
#include "animacion.h"

#include <qcoro/qcorosignal.h>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "ui/visibilidad.h"

namespace lunavox::ui {

namespace {

// ~60 frames a second, precise so that short transitions do not stutter.
constexpr int kIntervaloFotograma = 16;

class RelojReal : public Reloj {
public:
    RelojReal() {
        _marcha.start();
        _fotogramas.setTimerType(Qt::PreciseTimer);
        _fotogramas.setInterval(kIntervaloFotograma);
        connect(&_fotogramas, &QTimer::timeout, this, &Reloj::fotograma);
    }
    qint64 ahora() const override { return _marcha.elapsed(); }
    void despues(qint64 ms, QObject* contexto, std::function<void()> f) override {
        // A negative delay becomes 0, which still runs through the event loop and not inside this
        // call. Without a context the clock itself is the receiver.
        QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, ms)), Qt::PreciseTimer,
                           contexto ? contexto : this, std::move(f));
    }

protected:
    void arrancarFotogramas() override { _fotogramas.start(); }
    void pararFotogramas() override { _fotogramas.stop(); }

private:
    QElapsedTimer _marcha;
    QTimer _fotogramas;
};

Reloj* gEnUso = nullptr;

Reloj& real() {
    static RelojReal reloj;
    return reloj;
}

// Carries the end of one wait; lives until it has fired.
class Aviso : public QObject {
    Q_OBJECT
signals:
    void listo();
};

}  // namespace

Reloj& Reloj::i() {
    return gEnUso ? *gEnUso : real();
}

// Swap clocks while nothing is running: a stop releases its request on the clock in use at that
// moment, not on the one that granted it.
void Reloj::usar(Reloj* reloj) {
    gEnUso = reloj;
}

void Reloj::pedirFotogramas() {
    if (_pedidos++ == 0) arrancarFotogramas();
}

void Reloj::soltarFotogramas() {
    if (_pedidos == 0) return;
    // With two animations running the count is 2; the first to stop leaves 1 and the frames go on,
    // the second brings it to 0 and stops them.
    if (--_pedidos == 0) pararFotogramas();
}

QCoro::Task<> esperar(qint64 ms) {
    auto* a = new Aviso;
    // The function must run after this call has returned: a signal emitted before the co_await
    // below listens would be lost and the wait would not end.
    Reloj::i().despues(ms, a, [a] { emit a->listo(); });
    co_await qCoro(a, &Aviso::listo);
    // Still inside its own signal here: let it go once the emission is over.
    a->deleteLater();
}

void opacidadWidget(QWidget* w, double opacidad) {
    if (!w) return;
    auto* efecto = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (opacidad >= 1.0) {
        if (efecto) w->setGraphicsEffect(nullptr);
        return;
    }
    // A widget holds one graphics effect, so installing this one deletes an effect of another
    // kind.
    if (!efecto) w->setGraphicsEffect(efecto = new QGraphicsOpacityEffect(w));
    efecto->setOpacity(std::max(0.0, opacidad));
}

// With desde 0.25 and hasta 0.75, a t of 0.5 gives 0.5 before the curve; below 0.25 it stays at 0
// and above 0.75 at 1. The two limits must differ, since their gap is the divisor.
double tramo(double t, double desde, double hasta, const QEasingCurve& curva) {
    const double x = std::clamp((t - desde) / (hasta - desde), 0.0, 1.0);
    return curva.valueForProgress(x);
}

// ---------------------------------------------------------------------------

Animacion::Animacion(QObject* padre) : QObject(padre) {}

Animacion::~Animacion() {
    parar();
}

void Animacion::iniciar(double desde, double hasta, int ms, const QEasingCurve& curva,
                        std::function<void(double)> alCambiar, std::function<void()> alTerminar) {
    parar();
    _desde = desde;
    _hasta = hasta;
    _valor = desde;
    _duracion = ms;
    _curva = curva;
    _alCambiar = std::move(alCambiar);
    _alTerminar = std::move(alTerminar);
    Reloj& reloj = Reloj::i();
    _inicio = reloj.ahora();
    // With no time or no distance both callbacks run before this call returns, and no frames are
    // requested.
    if (ms <= 0 || desde == hasta) {
        _valor = hasta;
        if (_alCambiar) _alCambiar(_valor);
        if (_alTerminar) _alTerminar();
        return;
    }
    _enMarcha = true;
    _conexion = connect(&reloj, &Reloj::fotograma, this, &Animacion::_paso);
    reloj.pedirFotogramas();
    if (_alCambiar) _alCambiar(_valor);
}

void Animacion::hacia(double hasta, int ms, const QEasingCurve& curva, std::function<void(double)> alCambiar,
                      std::function<void()> alTerminar) {
    // A repeated call for the same target keeps the current run with its own duration, curve and
    // callbacks; the ones passed now are dropped.
    if (_enMarcha && _hasta == hasta) return;
    iniciar(_valor, hasta, ms, curva, std::move(alCambiar), std::move(alTerminar));
}

void Animacion::parar() {
    if (!_enMarcha) return;
    _enMarcha = false;
    disconnect(_conexion);
    Reloj::i().soltarFotogramas();
}

void Animacion::terminar() {
    if (!_enMarcha) return;
    parar();
    _valor = _hasta;
    if (_alCambiar) _alCambiar(_valor);
    if (_alTerminar) _alTerminar();
}

void Animacion::_paso() {
    const double t = std::clamp(double(Reloj::i().ahora() - _inicio) / _duracion, 0.0, 1.0);
    _valor = _desde + (_hasta - _desde) * _curva.valueForProgress(t);
    if (t >= 1.0) {
        _valor = _hasta;
        // Stopping before the callbacks run means that a new start made by one of them keeps its
        // own frame request.
        parar();
        auto alTerminar = _alTerminar;  // the callback may start this animation again
        if (_alCambiar) _alCambiar(_valor);
        if (alTerminar) alTerminar();
        return;
    }
    if (_alCambiar) _alCambiar(_valor);
}

// ---------------------------------------------------------------------------

Ciclo::Ciclo(int periodoMs, Modo modo, QObject* padre) : QObject(padre), _periodo(periodoMs), _modo(modo) {}

Ciclo::~Ciclo() {
    parar();
}

void Ciclo::iniciar() {
    if (_enMarcha) return;
    _inicio = Reloj::i().ahora();
    _transcurrido = 0;
    _valor = 0;
    _enMarcha = true;
    _pausado = _vista && !_vista->vista();
    if (!_pausado) _tomarFotogramas(true);
    emit cambio();
}

void Ciclo::parar() {
    if (!_enMarcha) return;
    _enMarcha = false;
    // A paused cycle has already given its request back; releasing it twice would take frames from
    // something else.
    if (!_pausado) _tomarFotogramas(false);
    _pausado = false;
}

void Ciclo::_tomarFotogramas(bool si) {
    Reloj& reloj = Reloj::i();
    if (si) {
        _conexion = connect(&reloj, &Reloj::fotograma, this, &Ciclo::_paso);
        reloj.pedirFotogramas();
    } else {
        disconnect(_conexion);
        reloj.soltarFotogramas();
    }
}

void Ciclo::soloALaVista(QWidget* w) {
    // A single run ends on time whether seen or not.
    if (_modo == Modo::UnaVez || _vista) return;
    _vista = new Visibilidad(w, this);
    connect(_vista, &Visibilidad::cambio, this, &Ciclo::_alVerse);
    _alVerse(_vista->vista());
}

void Ciclo::_alVerse(bool visto) {
    if (!_enMarcha || _pausado == !visto) return;
    _pausado = !visto;
    if (_pausado) {
        _transcurrido = Reloj::i().ahora() - _inicio;
        _tomarFotogramas(false);
    } else {
        // Moves the start so that the pause does not count: paused after 700 ms and seen again at
        // 5000, the start becomes 4300 and the next frame goes on from 700.
        _inicio = Reloj::i().ahora() - _transcurrido;
        _tomarFotogramas(true);
    }
}

void Ciclo::_paso() {
    const double vueltas = double(Reloj::i().ahora() - _inicio) / _periodo;
    switch (_modo) {
        case Modo::UnaVez:
            _valor = std::min(vueltas, 1.0);
            break;
        case Modo::Repetir:
            _valor = vueltas - std::floor(vueltas);
            break;
        case Modo::IdaYVuelta: {
            const double fase = std::fmod(vueltas, 2.0);
            // The second half runs backwards: 1.25 periods give 0.75, and 2 periods are back at 0.
            _valor = fase <= 1.0 ? fase : 2.0 - fase;
            break;
        }
    }
    emit cambio();
    if (_modo == Modo::UnaVez && vueltas >= 1.0) {
        parar();
        emit terminado();
    }
}

}  // namespace lunavox::ui

#include "animacion.moc"
