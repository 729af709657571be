/*
 * Simulates time for tests: the clock holds an instant that changes only inside avanzar(), which
 * fires the due timers one by one. The clock and its timers share one Estado, where timers enlist
 * on construction and leave on destruction. Shared ownership lets a timer outlive its clock.
 */
#include "reloj_falso.h"

#include <QCoreApplication>
#include <QList>
#include <algorithm>

namespace lunavox::pruebas {

using std::chrono::milliseconds;

namespace {
class TemporizadorFalso;
}

struct RelojFalso::Estado {
    QDateTime inicio;
    milliseconds ahora{0};
    // Grows with each arming, giving timers due at the same instant a fixed order.
    quint64 secuencia = 0;
    QList<TemporizadorFalso*> temporizadores;
};

namespace {

class TemporizadorFalso : public Temporizador {
public:
    explicit TemporizadorFalso(std::shared_ptr<RelojFalso::Estado> e) : _e(std::move(e)) {
        _e->temporizadores.append(this);
    }
    ~TemporizadorFalso() override { _e->temporizadores.removeOne(this); }

    // Arming again replaces the earlier due time and puts the timer behind others due at the same
    // instant. A negative interval counts as 0.
    void iniciar(milliseconds intervalo, bool unaVez) override {
        _intervalo = std::max(intervalo, milliseconds(0));
        _unaVez = unaVez;
        _vence = _e->ahora + _intervalo;
        _orden = ++_e->secuencia;
        _activo = true;
    }
    void parar() override { _activo = false; }
    bool activo() const override { return _activo; }

    // The timer's state is settled before the signal, so a slot may stop it or arm it anew without
    // being overwritten here.
    void disparar() {
        if (_unaVez) {
            _activo = false;
        } else {
            // A periodic timer of 0 would never let the clock move on.
            _vence += std::max(_intervalo, milliseconds(1));
            _orden = ++_e->secuencia;
        }
        emit disparo();
    }

    milliseconds _vence{0};
    quint64 _orden = 0;
    bool _activo = false;

private:
    std::shared_ptr<RelojFalso::Estado> _e;
    milliseconds _intervalo{0};
    bool _unaVez = true;
};

}  // namespace

RelojFalso::RelojFalso(QDateTime inicio) : _e(std::make_shared<Estado>()) {
    _e->inicio = std::move(inicio);
}

RelojFalso::~RelojFalso() = default;

QDateTime RelojFalso::ahora() const {
    return _e->inicio.addMSecs(_e->ahora.count());
}

std::unique_ptr<Temporizador> RelojFalso::temporizador() {
    return std::make_unique<TemporizadorFalso>(_e);
}

milliseconds RelojFalso::transcurrido() const {
    return _e->ahora;
}

// With a periodic timer of 250 ms, advancing 600 from 0 fires at 250 and 500 and leaves the clock
// at 600. The search starts over after each shot because slots may add, stop or destroy timers. A
// timer due exactly at the end still fires.
void RelojFalso::avanzar(milliseconds d) {
    const milliseconds fin = _e->ahora + d;
    for (;;) {
        TemporizadorFalso* siguiente = nullptr;
        for (TemporizadorFalso* t : std::as_const(_e->temporizadores)) {
            if (!t->_activo || t->_vence > fin) continue;
            if (!siguiente || t->_vence < siguiente->_vence ||
                (t->_vence == siguiente->_vence && t->_orden < siguiente->_orden))
                siguiente = t;
        }
        if (!siguiente) break;
        _e->ahora = std::max(_e->ahora, siguiente->_vence);
        siguiente->disparar();
        // Timers handed to deleteLater go now, so they cannot pile up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    _e->ahora = fin;
}

}  // namespace lunavox::pruebas
