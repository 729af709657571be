#include "reloj.h"

#include <QTimer>

namespace lunavox {

namespace {

class TemporizadorQt : public Temporizador {
public:
    TemporizadorQt() {
        // Ramps step every 50 ms; a coarse timer would stretch them by up to 5 %.
        _t.setTimerType(Qt::PreciseTimer);
        connect(&_t, &QTimer::timeout, this, &Temporizador::disparo);
    }
    void iniciar(std::chrono::milliseconds intervalo, bool unaVez) override {
        _t.setSingleShot(unaVez);
        _t.start(intervalo);
    }
    void parar() override { _t.stop(); }
    bool activo() const override { return _t.isActive(); }

private:
    QTimer _t;
};

class RelojSistema : public Reloj {
public:
    QDateTime ahora() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<Temporizador> temporizador() override { return std::make_unique<TemporizadorQt>(); }
};

}  // namespace

Reloj& Reloj::sistema() {
    static RelojSistema reloj;
    return reloj;
}

Reloj::Dormir::Dormir(Reloj& reloj, std::chrono::milliseconds espera)
    : _t(reloj.temporizador()), _espera(espera) {}

void Reloj::Dormir::await_suspend(std::coroutine_handle<> h) {
    // The timer lives in the suspended coroutine's frame. Resuming may end that
    // frame while the timer is still emitting, so it is handed to the event loop
    // to delete first.
    QObject::connect(
        _t.get(), &Temporizador::disparo, _t.get(),
        [this, h] {
            _t.release()->deleteLater();
            h.resume();
        },
        Qt::SingleShotConnection);
    _t->iniciar(_espera, true);
}

}  // namespace lunavox
