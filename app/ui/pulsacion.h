#pragma once

// A left-button press on something that can be tapped and long-pressed: it
// becomes a tap when released in place, a long press when held, or neither
// once the pointer moves away from where it went down (the press turned into
// a drag of the page or of a carousel).

#include <QList>
#include <QMetaObject>
#include <QPoint>
#include <functional>

class QWidget;

namespace lunavox::ui {

class Pulsacion {
public:
    static constexpr int kLargaMs = 500;
    // Pixels the pointer may wander before a press counts as a drag.
    static constexpr int kMoverAntesDeLarga = 8;

    // `alLarga` runs when a press on `dueno` is held.
    Pulsacion(QWidget* dueno, std::function<void()> alLarga);
    ~Pulsacion();
    Pulsacion(const Pulsacion&) = delete;
    Pulsacion& operator=(const Pulsacion&) = delete;

    void pulsar(QPoint donde);
    void mover(QPoint donde);
    // True when the release is a tap: no long press ran and no drag began.
    bool soltar();
    void cancelar();
    bool arrastrada() const { return _arrastrada; }

private:
    void _vigilarDesplazadores();
    void _soltarDesplazadores();

    QWidget* _dueno;
    // The scrollers of the areas around the owner: one that starts dragging
    // takes the press over, even when no move reaches the owner.
    QList<QMetaObject::Connection> _desplazadores;
    std::function<void()> _alLarga;
    QPoint _donde;
    int _turno = 0;
    bool _pulsada = false;
    bool _larga = false;
    bool _arrastrada = false;
};

}  // namespace lunavox::ui
