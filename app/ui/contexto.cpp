/*
 * Turns a destination into a page and shows it. The settings and picture cache of a default
 * Contexto come from process-wide singletons, while the Paginas base makes no page, so a
 * subclass's pagina decides what abrir shows and paginaPendiente stands in when it gives null.
 * From abrir the page takes one of three routes: the player's own opener, the root navigator, or
 * AppNav's current tab.
 */
#include "contexto.h"

#include "lanzar.h"
#include "prefs.h"
#include "ui/barra_superior.h"
#include "ui/imagenes.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor.h"
#include "ui/screens/resumen.h"

namespace lunavox::ui {

Preferencias* Contexto::preferenciasDelProceso() {
    return &Preferencias::i();
}

Imagenes* Contexto::imagenesDelProceso() {
    return &Imagenes::i();
}

QWidget* Paginas::pagina(const Destino&) {
    return nullptr;
}

QWidget* Paginas::raizPestana(int) {
    return nullptr;
}

void Paginas::menuCancion(QWidget*, QPoint, const Song&, const std::optional<PlaylistContexto>&) {}

QWidget* paginaPendiente(const QString& titulo) {
    return new PaginaSimple(titulo,
                            QStringLiteral("Esta pantalla aún no está disponible. Llegará muy pronto."));
}

QWidget* paginaPendiente(const Destino& d) {
    using T = Destino::Tipo;
    QString titulo = d.titulo;
    // A title carried by the destination wins; otherwise a Perfil with clave "ana" reads "@ana".
    if (titulo.isEmpty()) {
        switch (d.tipo) {
            case T::Perfil:
                // By user name, the one key a profile has.
                titulo = d.clave.isEmpty() ? QStringLiteral("Perfil") : QStringLiteral("@") + d.clave;
                break;
            case T::Cancion:
                titulo = QStringLiteral("Canción");
                break;
            case T::Resumen:
                titulo = QStringLiteral("Tu resumen");
                break;
            default:
                titulo = QStringLiteral("Lunavox Music");
                break;
        }
    }
    return paginaPendiente(titulo);
}

QWidget* Paginas::paginaOSustituta(const Destino& destino) {
    if (QWidget* p = pagina(destino)) return p;
    return paginaPendiente(destino);
}

void Paginas::abrir(const Destino& destino) {
    // Must come before the sobreLaVentana test, which is also true for the player.
    if (destino.tipo == Destino::Tipo::Reproductor) {
        lanzar("Reproductor", abrirReproductor(this));
        return;
    }
    if (destino.sobreLaVentana()) {
        Navegador* raiz = AppNav::raiz().navegador();
        // Leaves before the page is built: it would have no parent to delete it.
        if (!raiz) return;
        raiz->poner(paginaOSustituta(destino),
                    destino.tipo == Destino::Tipo::Resumen ? opcionesResumen() : OpcionesRuta{});
        return;
    }
    lanzar("Navegación", AppNav::abrir(paginaOSustituta(destino)));
}

}  // namespace lunavox::ui
