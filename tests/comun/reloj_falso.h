#pragma once

#include <QDateTime>
#include <chrono>
#include <memory>

#include "audio/reloj.h"

namespace lunavox::pruebas {

// A clock that moves only when the test says so. avanzar() fires every timer
// that falls due, in time order (ties in the order they were armed), each at
// its own instant, so ramps, timers and positions run exact and instantly.
class RelojFalso : public Reloj {
public:
    explicit RelojFalso(QDateTime inicio = QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    ~RelojFalso() override;

    QDateTime ahora() const override;
    std::unique_ptr<Temporizador> temporizador() override;

    void avanzar(std::chrono::milliseconds d);
    std::chrono::milliseconds transcurrido() const;

    struct Estado;

private:
    std::shared_ptr<Estado> _e;
};

}  // namespace lunavox::pruebas
