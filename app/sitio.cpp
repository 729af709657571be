/*
 * Builds the site's addresses by joining fixed paths to config::kOrigen, trimming slashes so that
 * exactly one stands at each join.
 */
#include "sitio.h"

#include "config.h"

namespace lunavox::sitio {

QString origen() {
    QString o = QString::fromUtf8(config::kOrigen);
    while (o.endsWith(u'/'))
        o.chop(1);
    return o;
}

QString baseApi() {
    return origen() + QStringLiteral("/api/v1");
}

QUrl archivoVersion() {
    return QUrl(origen() + QStringLiteral("/descargas/version.json"));
}

QString referer() {
    return origen() + u'/';
}

QUrl pagina(const QString& ruta) {
    QString r = ruta;
    // "/x", "//x" and "x" all give the same address.
    while (r.startsWith(u'/'))
        r.remove(0, 1);
    return QUrl(origen() + u'/' + r);
}

}  // namespace lunavox::sitio
