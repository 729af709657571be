#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <optional>

#include "models.h"

namespace lunavox {

// The home feed, process-wide: the last feed that loaded, and the failure of
// the latest load. A failed refresh never takes away a feed already shown.
class Portada : public QObject {
    Q_OBJECT
public:
    static Portada& i();

    // Asks the service for the feed. Never fails: the outcome is in `datos`
    // and `error`, and listeners hear of it either way.
    QCoro::Task<> cargar();

    const std::optional<HomeData>& datos() const { return _datos; }
    // The text of the latest failure; none after a success.
    const std::optional<QString>& error() const { return _error; }

    // Back to the start of the process (tests).
    void reiniciar();

signals:
    void cambio();

private:
    Portada() = default;
    std::optional<HomeData> _datos;
    std::optional<QString> _error;
};

}  // namespace lunavox
