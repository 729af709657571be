/*
 * Turns a captured exception into text by rethrowing it and letting the first matching handler
 * choose the wording, then logs that text under a label.
 */
#include "lanzar.h"

#include <QDebug>

#include "api.h"

namespace lunavox {

QString textoDeFallo(std::exception_ptr fallo) {
    // Rethrowing a null pointer is undefined behaviour, so it is answered here.
    if (!fallo) return QStringLiteral("error desconocido");
    try {
        std::rethrow_exception(fallo);
    } catch (const ApiError& e) {
        return e.mensaje;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("error desconocido");
}

void registrarFallo(const char* etiqueta, std::exception_ptr fallo) {
    // Without noquote(), QDebug would quote the string and escape its special characters.
    qDebug().noquote() << QStringLiteral("%1: %2").arg(QString::fromUtf8(etiqueta), textoDeFallo(fallo));
}

}  // namespace lunavox
