#pragma once

#include <qcoro/qcorotask.h>
#include <utility>

namespace lunavox {

// Starts a task that nobody waits for; whatever it throws is dropped.
template <class T>
void sinEsperar(QCoro::Task<T>&& tarea) {
    [](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(tarea));
}

}  // namespace lunavox
