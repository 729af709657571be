#include "reproductor.h"

namespace lunavox::ui {

Observable<bool>& reproductorAbierto() {
    static Observable<bool> abierto(false);
    return abierto;
}

}  // namespace lunavox::ui
