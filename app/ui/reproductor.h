#pragma once

#include "observable.h"

namespace lunavox::ui {

// True while the full-screen player is on the root navigator. Opening and
// closing the player are the only writers, besides the shell when it closes
// the player itself.
Observable<bool>& reproductorAbierto();

}  // namespace lunavox::ui
