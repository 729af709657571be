#pragma once

#include "observable.h"

namespace lunavox {

// Process-wide navigation state. The tab navigators and the root navigator
// join this holder when the shell is built.
class AppNav {
public:
    static constexpr int kTabs = 5;

    // 0 "Inicio", 1 "Buscar", 2 "Biblioteca", 3 "Rankings", 4 "Comunidad".
    static Observable<int>& pestana();
    static Observable<bool>& modoMini();
};

}  // namespace lunavox
