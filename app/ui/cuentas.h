#pragma once

// Counts as the listener reads them: the noun in the singular for exactly one
// ("1 canción", "1 seguidor"), in the plural otherwise ("0 canciones").

#include <QString>

namespace lunavox::ui {

QString cuenta(qint64 n, const QString& singular, const QString& plural);

QString textoCanciones(qint64 n);
QString textoSeguidores(qint64 n);
QString textoEscuchas(qint64 n);
QString textoMinutos(qint64 n);

}  // namespace lunavox::ui
