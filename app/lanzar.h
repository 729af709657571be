#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>
#include <utility>

namespace lunavox {

// The failure's text: an ApiError's message, another exception's what(),
// "error desconocido" for anything else.
QString textoDeFallo(std::exception_ptr fallo);
// Writes "{etiqueta}: {error}" to the debug output.
void registrarFallo(const char* etiqueta, std::exception_ptr fallo);

// Runs a task that nobody waits for. Whatever it throws goes no further than
// the debug output, under `etiqueta` (a literal: it is read when the task
// ends, which may be long after this returns).
template <class T>
void lanzar(const char* etiqueta, QCoro::Task<T>&& tarea) {
    [](const char* e, QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            registrarFallo(e, std::current_exception());
        }
    }(etiqueta, std::move(tarea));
}

}  // namespace lunavox
