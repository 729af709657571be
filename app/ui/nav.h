#pragma once

#include <qcoro/qcorotask.h>
#include <QVariant>
#include <array>
#include <optional>

#include "observable.h"
#include "ui/navegador.h"

class QWidget;

namespace lunavox {

// Process-wide navigation state: the root navigator's key, one key per tab,
// the selected tab and the mini-player flag. Screens open pages through here.
class AppNav {
public:
    static constexpr int kTabs = 5;

    // The root navigator lies over the whole shell; full-window pages and
    // dialogs go on it.
    static ui::ClaveNavegador& raiz();
    // One key per tab, index = tab number.
    static std::array<ui::ClaveNavegador, kTabs>& claves();
    // 0 "Inicio", 1 "Buscar", 2 "Biblioteca", 3 "Rankings", 4 "Comunidad".
    static Observable<int>& pestana();
    static Observable<bool>& modoMini();
    // The selected tab's navigator; null until the shell is laid out.
    static ui::Navegador* actual();

    // Opens `pagina` in the selected tab (closing the full-screen player
    // first) and completes with the value the page is popped with.
    template <class T = QVariant>
    static QCoro::Task<std::optional<T>> abrir(QWidget* pagina) {
        const QVariant v = co_await _abrir(pagina);
        if constexpr (std::is_same_v<T, QVariant>) {
            co_return v.isValid() ? std::optional<QVariant>(v) : std::nullopt;
        } else {
            if (!v.isValid() || !v.canConvert<T>()) co_return std::nullopt;
            co_return v.value<T>();
        }
    }

    // Re-selecting the selected tab takes it back to its root screen; another
    // tab is selected with both stacks left as they were.
    static void cambiarPestana(int indice);

private:
    static QCoro::Task<QVariant> _abrir(QWidget* pagina);
};

}  // namespace lunavox
