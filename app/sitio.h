#pragma once

#include <QString>
#include <QUrl>

// Every address of the site is derived from the one origin chosen at build time.
namespace lunavox::sitio {

QString origen();                  // scheme, host and port, without a trailing slash
QString baseApi();                 // origin + "/api/v1"
QUrl archivoVersion();             // origin + "/descargas/version.json"
QString referer();                 // origin + "/"
QUrl pagina(const QString& ruta);  // origin + "/" + ruta, for web pages opened or shared

}  // namespace lunavox::sitio
