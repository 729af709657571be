#include "nav.h"

namespace lunavox {

Observable<int>& AppNav::pestana() {
    static Observable<int> valor(0);
    return valor;
}

Observable<bool>& AppNav::modoMini() {
    static Observable<bool> valor(false);
    return valor;
}

}  // namespace lunavox
