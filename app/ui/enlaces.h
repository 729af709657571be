#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>
#include <optional>

#include "ui/contexto.h"

class QWidget;

namespace lunavox::ui {

// Where a link found in the service's data leads.
struct DestinoEnlace {
    enum class Tipo { Cancion, Playlist, Album, Usuario, Navegador };
    Tipo tipo = Tipo::Navegador;
    qint64 id = 0;    // song, playlist, album
    QString usuario;  // profile
    QUrl direccion;   // what the browser opens
};

// Reads a link: a page of the site (with or without the origin in front)
// leads inside the program; anything else goes to the browser, site paths
// with the origin added.
DestinoEnlace leerEnlace(const QString& enlace);

// The page a link inside the program leads to; none for the browser.
std::optional<Destino> destinoDeEnlace(const DestinoEnlace& enlace);

// Opens the link in the current tab, with the page the context's pages make
// for it, or in the browser when they make none; returns at once.
void abrirEnlace(const Contexto& ctx, const QString& enlace);

// Whether a link from outside the program is the site's own: any address
// under the origin, or a path of one of the pages the program shows.
bool esEnlaceDelSitio(const QString& enlace);
// A link handed to the program from outside (another start of it). Only the
// site's own are taken (false otherwise); a taken link opens at once when the
// shell is up, and otherwise as soon as it is (`abrirEnlacesRecibidos`).
bool recibirEnlace(const QString& enlace);
// The shell is up: opens the links received before, in order, and every link
// received from now on, with the pages of `ctx`. The one way in from outside
// the program, so the start-up hands it its context here; a context without
// pages makes links wait again.
void abrirEnlacesRecibidos(const Contexto& ctx);

// The site address of `ruta` ("/song/12").
QUrl direccionSitio(const QString& ruta);
// The text a share carries: the line, a line break, the address.
QString textoCompartido(const QString& texto, const QString& ruta);
// Hands the text and the site address of `ruta` to the system's share sheet;
// finishes when it is closed.
QCoro::Task<> compartir(QWidget* contexto, QString texto, QString ruta);

}  // namespace lunavox::ui
