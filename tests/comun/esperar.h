#pragma once

#include <qcoro/qcorotask.h>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace lunavox::pruebas {

// Runs a task to the end in a nested event loop and hands back its value, or
// rethrows its exception here. QCoro::waitFor alone never returns when the task
// throws (its helper swallows the exception before quitting the loop), and it
// needs a default-constructible result.
template <class T>
T esperar(QCoro::Task<T> tarea) {
    std::exception_ptr fallo;
    if constexpr (std::is_void_v<T>) {
        auto envoltura = [&]() -> QCoro::Task<> {
            try {
                co_await std::move(tarea);
            } catch (...) {
                fallo = std::current_exception();
            }
        };
        QCoro::waitFor(envoltura());
        if (fallo) std::rethrow_exception(fallo);
    } else {
        std::optional<T> valor;
        auto envoltura = [&]() -> QCoro::Task<> {
            try {
                valor.emplace(co_await std::move(tarea));
            } catch (...) {
                fallo = std::current_exception();
            }
        };
        QCoro::waitFor(envoltura());
        if (fallo) std::rethrow_exception(fallo);
        return std::move(*valor);
    }
}

}  // namespace lunavox::pruebas
