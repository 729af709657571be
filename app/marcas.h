#pragma once

namespace lunavox {

// Moments of the start-up, for the benchmarks that time the real program from
// outside. With LUNAVOX_MARCAS set in the environment, the first call for each
// name writes one line to the standard error,
//   lunavox-marca <name> <CLOCK_MONOTONIC in ns>
// and later calls for it write nothing; without it nothing is ever written.
//   "primer_fotograma"  the intro's scene has painted for the first time
//   "inicio_mostrado"   the intro has gone and the shell (the home) is shown
void marcar(const char* nombre);

}  // namespace lunavox
