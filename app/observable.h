#pragma once

#include <QObject>
#include <utility>

namespace lunavox {

// The signal lives in a non-template base so that every observable value can be
// connected to with the usual QObject machinery (and a receiver as context).
class ObservableBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void cambio();
};

// A value that notifies only when it is set to something different.
template <class T>
class Observable : public ObservableBase {
public:
    explicit Observable(T inicial = T{}, QObject* padre = nullptr)
        : ObservableBase(padre), _valor(std::move(inicial)) {}

    const T& valor() const { return _valor; }
    const T& operator()() const { return _valor; }

    void poner(T nuevo) {
        if (nuevo == _valor) return;
        _valor = std::move(nuevo);
        emit cambio();
    }

private:
    T _valor;
};

}  // namespace lunavox
