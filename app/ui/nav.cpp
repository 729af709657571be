/*
 * Keeps the navigation state in function-local statics, each created on first use. An index
 * outside the tabs is refused before it reaches the keys. Pages go to the navigator that the
 * selected tab's key yields, which may be null.
 */
#include "nav.h"

#include <QWidget>

#include "ui/reproductor.h"

namespace lunavox {

ui::ClaveNavegador& AppNav::raiz() {
    static ui::ClaveNavegador clave;
    return clave;
}

std::array<ui::ClaveNavegador, AppNav::kTabs>& AppNav::claves() {
    static std::array<ui::ClaveNavegador, kTabs> claves;
    return claves;
}

Observable<int>& AppNav::pestana() {
    static Observable<int> valor(0);
    return valor;
}

Observable<bool>& AppNav::modoMini() {
    static Observable<bool> valor(false);
    return valor;
}

ui::Navegador* AppNav::actual() {
    const int i = pestana().valor();
    if (i < 0 || i >= kTabs) return nullptr;
    return claves()[i].navegador();
}

QCoro::Task<QVariant> AppNav::_abrir(QWidget* pagina) {
    // The player lies on the root navigator, over the tabs, so it is popped before a page goes in
    // beneath it.
    if (ui::reproductorAbierto().valor()) {
        if (ui::Navegador* r = raiz().navegador()) r->sacar();
        ui::reproductorAbierto().poner(false);
    }
    ui::Navegador* nav = actual();
    if (!nav) {
        // Only screens inside the shell open pages, so this means a bug; the
        // page must not leak.
        delete pagina;
        co_return QVariant();
    }
    co_return co_await nav->empujar(pagina);
}

void AppNav::cambiarPestana(int indice) {
    if (indice < 0 || indice >= kTabs) return;
    if (indice == pestana().valor()) {
        if (ui::Navegador* nav = claves()[indice].navegador()) nav->sacarHastaLaPrimera();
        return;
    }
    pestana().poner(indice);
}

}  // namespace lunavox
