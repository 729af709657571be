#pragma once

#include <QString>

#include "plataforma/almacen_seguro.h"

namespace lunavox::linux_ {

// The desktop keyring through the Secret Service (GNOME Keyring, KWallet), one
// entry per key under the program's desktop id. There is deliberately no
// plain-file fallback: without a keyring every operation fails with
// ErrorAlmacenSeguro::Tipo::SinLlavero.
class AlmacenLlavero : public plataforma::AlmacenSeguro {
public:
    AlmacenLlavero();                           // service "app.lunavox.Music"
    explicit AlmacenLlavero(QString servicio);  // another service name, for tests

    const QString& servicio() const { return _servicio; }

    QCoro::Task<std::optional<QString>> leer(QString clave) override;
    QCoro::Task<> escribir(QString clave, QString valor) override;
    QCoro::Task<> borrar(QString clave) override;

private:
    QString _servicio;
};

}  // namespace lunavox::linux_
