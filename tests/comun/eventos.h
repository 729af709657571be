#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace lunavox::pruebas {

// Lets the event loop run for `ms` milliseconds (timers, animations, replies
// from a loopback server), however few events there are to run.
inline void correrEventos(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

}  // namespace lunavox::pruebas
