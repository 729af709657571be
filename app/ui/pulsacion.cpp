/*
 * Sorts a press into tap, long press or drag. pulsar starts it, mover and the surrounding
 * scrollers can turn it into a drag, and soltar reads the verdict before the state is cleared. The
 * timer counts only while _turno still holds the number it was started with.
 */
#include "ui/pulsacion.h"

#include <QAbstractScrollArea>
#include <QScroller>
#include <QWidget>

#include "ui/animacion.h"

namespace lunavox::ui {

Pulsacion::Pulsacion(QWidget* dueno, std::function<void()> alLarga)
    : _dueno(dueno), _alLarga(std::move(alLarga)) {}

Pulsacion::~Pulsacion() {
    // The connections have _dueno as their context, so they could outlive this object and call
    // into it.
    _soltarDesplazadores();
}

void Pulsacion::pulsar(QPoint donde) {
    _donde = donde;
    _pulsada = true;
    _larga = false;
    _arrastrada = false;
    _vigilarDesplazadores();
    const int turno = ++_turno;
    Reloj::i().despues(kLargaMs, _dueno, [this, turno] {
        if (turno != _turno || !_pulsada) return;
        _larga = true;
        if (_alLarga) _alLarga();
    });
}

void Pulsacion::mover(QPoint donde) {
    if (!_pulsada || _arrastrada) return;
    // 5 across and 3 down make 8, still a press; 5 and 4 make 9, a drag.
    if ((donde - _donde).manhattanLength() <= kMoverAntesDeLarga) return;
    _arrastrada = true;
    ++_turno;
}

bool Pulsacion::soltar() {
    // Read first, since cancelar clears _pulsada.
    const bool toque = _pulsada && !_larga && !_arrastrada;
    cancelar();
    return toque;
}

void Pulsacion::cancelar() {
    _pulsada = false;
    ++_turno;
    _soltarDesplazadores();
}

void Pulsacion::_vigilarDesplazadores() {
    _soltarDesplazadores();
    for (QWidget* w = _dueno ? _dueno->parentWidget() : nullptr; w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        // scroller() would create one where none exists, hence the check before it.
        if (!area || !QScroller::hasScroller(area->viewport())) continue;
        _desplazadores << QObject::connect(QScroller::scroller(area->viewport()), &QScroller::stateChanged,
                                           _dueno, [this](QScroller::State estado) {
                                               if (estado != QScroller::Dragging || !_pulsada) return;
                                               _arrastrada = true;
                                               ++_turno;
                                           });
    }
}

void Pulsacion::_soltarDesplazadores() {
    for (const QMetaObject::Connection& c : _desplazadores)
        QObject::disconnect(c);
    _desplazadores.clear();
}

}  // namespace lunavox::ui
