#pragma once

// Whether the website publishes a newer desktop build than the one running.
// Nothing is ever installed: callers show a notice and open the address in
// the browser.

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <optional>

namespace lunavox {

struct Actualizacion {
    QString version;  // as written in the version file
    QString url;      // full download address of the published file
};

struct OpcionesActualizacion {
    QString origen;                           // empty: the site's own origin
    std::chrono::milliseconds limite{10000};  // for the complete answer
};

// Reads origin + "/descargas/version.json" (a plain request: no API headers,
// no token) and answers when this platform's entry is newer than the installed
// version. Never fails: every problem means that there is no newer version.
QCoro::Task<std::optional<Actualizacion>> buscarActualizacion(OpcionesActualizacion opciones = {});

// Compares the first three dot-separated numbers; a piece that is not a
// decimal number counts as 0, missing pieces count as 0, a fourth is ignored.
bool esMasNueva(const QString& publicada, const QString& instalada);

}  // namespace lunavox
