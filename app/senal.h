#pragma once

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <QObject>

#include "observable.h"

namespace lunavox {

// Waits until `bandera` is up. QCoro's own wait on a signal resumes through
// one queued call per emission, so a signal emitted twice in a row resumes a
// wait that has already ended (and whose frame is gone). A flag changes once,
// so waiting on it is safe: raise it from whatever may fire more often.
inline QCoro::Task<> esperarBandera(Observable<bool>* bandera) {
    if (bandera->valor()) co_return;
    co_await qCoro(static_cast<ObservableBase*>(bandera), &ObservableBase::cambio);
}

// Waits for the next emission of `senal` by `emisor`, or for its end.
template <class O, class S>
QCoro::Task<> proximaSenal(O* emisor, S senal) {
    auto* bandera = new Observable<bool>(false);
    QObject::connect(emisor, senal, bandera, [bandera] { bandera->poner(true); });
    QObject::connect(emisor, &QObject::destroyed, bandera, [bandera] { bandera->poner(true); });
    co_await esperarBandera(bandera);
    bandera->deleteLater();
}

}  // namespace lunavox
