/*
 * Gives the shell's environment its neutral answers and turns a destination into an open page. The
 * coroutines finish without suspending, so a caller that awaits them carries on at once. The page
 * comes from the environment's `pagina`, or from `paginaPendiente` when that gives null, and then
 * goes to the root navigator or to the current tab.
 */
#include "entorno_shell.h"

#include "lanzar.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/resumen.h"

namespace lunavox::ui {

QCoro::Task<bool> EntornoShell::exigirSesion(QWidget*) {
    // Asks nothing of the listener: a subclass that overrides just `usuario` already gets a
    // matching answer here.
    co_return usuario().has_value();
}

// Only reached after exigirSesion said yes, which without a session it never does.
QCoro::Task<bool> EntornoShell::alternarFavorita(Song) {
    co_return false;
}

QCoro::Task<std::optional<Playlist>> EntornoShell::crearPlaylist(QWidget*) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<Actualizacion>> EntornoShell::buscarActualizacion() {
    co_return std::nullopt;
}

bool EntornoShell::hayNovedades(const QString&) const {
    return false;
}
void EntornoShell::mostrarNovedades(QWidget*, const QString&) {}

QWidget* EntornoShell::raizPestana(int) {
    return nullptr;
}
QWidget* EntornoShell::pagina(const Destino&) {
    return nullptr;
}
QWidget* EntornoShell::barraReproductor(Observable<PanelLateral>&) {
    return nullptr;
}
QWidget* EntornoShell::miniReproductor() {
    return nullptr;
}
QWidget* EntornoShell::panel(PanelLateral) {
    return nullptr;
}
QWidget* EntornoShell::miniVentana() {
    return nullptr;
}
QWidget* EntornoShell::avatar(const User&, int) {
    return nullptr;
}
QWidget* EntornoShell::mosaico(const Playlist&, int) {
    return nullptr;
}
void abrirDestino(EntornoShell* entorno, const Destino& d) {
    QWidget* pagina = entorno ? entorno->pagina(d) : nullptr;
    if (!pagina) pagina = paginaPendiente(d);
    if (d.sobreLaVentana()) {
        // Without a root navigator nobody takes the page over, so it is deleted here; otherwise it
        // would leak.
        if (Navegador* raiz = AppNav::raiz().navegador())
            raiz->poner(pagina, d.tipo == Destino::Tipo::Resumen ? opcionesResumen() : OpcionesRuta{});
        else
            delete pagina;
        return;
    }
    lanzar("Navegación", AppNav::abrir(pagina));
}

}  // namespace lunavox::ui
