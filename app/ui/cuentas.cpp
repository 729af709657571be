/*
 * Puts a number and its noun together; the named helpers only supply their word pair to cuenta.
 */
#include "ui/cuentas.h"

namespace lunavox::ui {

QString cuenta(qint64 n, const QString& singular, const QString& plural) {
    // The number goes in first, without digit grouping: 1500 gives "1500 canciones", and -1 takes
    // the plural too.
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? singular : plural);
}

QString textoCanciones(qint64 n) {
    return cuenta(n, QStringLiteral("canción"), QStringLiteral("canciones"));
}

QString textoSeguidores(qint64 n) {
    return cuenta(n, QStringLiteral("seguidor"), QStringLiteral("seguidores"));
}

QString textoEscuchas(qint64 n) {
    return cuenta(n, QStringLiteral("escucha"), QStringLiteral("escuchas"));
}

QString textoMinutos(qint64 n) {
    return cuenta(n, QStringLiteral("minuto"), QStringLiteral("minutos"));
}

}  // namespace lunavox::ui
