#pragma once

#include <qcoro/qcorotask.h>

namespace lunavox {

// The library's entry point: loads the settings, prepares and shows the main
// window and mounts the interface. It finishes once the interface is mounted;
// the program then lives in the event loop.
QCoro::Task<> main();

// Says, naming each one, which of the services the library itself relies on
// before anything else are missing from the registry.
void comprobarServiciosPropios();

}  // namespace lunavox
