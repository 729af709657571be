/*
 * Prints a start-up mark once with a monotonic timestamp; the environment is checked a single
 * time, so setting the variable after the first call changes nothing.
 */
#include "marcas.h"

#include <QByteArray>
#include <QSet>
#include <QtGlobal>
#include <cstdio>
#include <ctime>

namespace lunavox {

void marcar(const char* nombre) {
    static const bool activas = qEnvironmentVariableIsSet("LUNAVOX_MARCAS");
    if (!activas) return;
    static QSet<QByteArray> dichas;
    if (dichas.contains(nombre)) return;
    dichas.insert(nombre);
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr, "lunavox-marca %s %lld\n", nombre, t.tv_sec * 1'000'000'000LL + t.tv_nsec);
    std::fflush(stderr);
}

}  // namespace lunavox
