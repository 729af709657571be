#pragma once

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <coroutine>
#include <memory>

namespace lunavox {

// A timer of the engine's clock: periodic or one-shot.
class Temporizador : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void iniciar(std::chrono::milliseconds intervalo, bool unaVez) = 0;
    virtual void parar() = 0;
    virtual bool activo() const = 0;
signals:
    void disparo();
};

// The time the playback engine lives by. Ramps, the sleep timer and the queue
// save all run on it, so that tests can drive them on a clock of their own.
class Reloj {
public:
    virtual ~Reloj() = default;
    virtual QDateTime ahora() const = 0;
    virtual std::unique_ptr<Temporizador> temporizador() = 0;

    // Awaitable: resumes the coroutine once `espera` has passed on this clock.
    class Dormir {
    public:
        Dormir(Reloj& reloj, std::chrono::milliseconds espera);
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept {}

    private:
        std::unique_ptr<Temporizador> _t;
        std::chrono::milliseconds _espera;
    };
    Dormir dormir(std::chrono::milliseconds espera) { return Dormir(*this, espera); }

    // The wall clock and QTimer.
    static Reloj& sistema();
};

}  // namespace lunavox
