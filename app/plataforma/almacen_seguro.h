#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

#include "servicio.h"

namespace lunavox::plataforma {

// A secure-store operation that did not complete. `detalle` is the platform's
// own explanation, for the debug log only.
class ErrorAlmacenSeguro : public std::exception {
public:
    enum class Tipo {
        SinLlavero,  // no keyring can be reached or used on this desktop
        Denegado,    // the keyring refused (locked, or the listener said no)
        Otro
    };

    ErrorAlmacenSeguro(Tipo tipo, QString detalle)
        : _tipo(tipo), _detalle(std::move(detalle)), _utf8(_detalle.toUtf8()) {}

    Tipo tipo() const { return _tipo; }
    bool sinLlavero() const { return _tipo == Tipo::SinLlavero; }
    const QString& detalle() const { return _detalle; }
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    Tipo _tipo;
    QString _detalle;
    QByteArray _utf8;
};

// The platform's credential store, holding entries of this program only (the
// program's name towards the store is the native side's business). Values are
// secrets: nothing here or in the native side logs them.
class AlmacenSeguro : public Servicio {
public:
    static constexpr const char kNombre[] = "almacen_seguro";

    // The entry's value, or none when the store answers that there is no such
    // entry. Fails with ErrorAlmacenSeguro.
    virtual QCoro::Task<std::optional<QString>> leer(QString clave) = 0;
    // Creates or replaces the entry. Fails with ErrorAlmacenSeguro.
    virtual QCoro::Task<> escribir(QString clave, QString valor) = 0;
    // Removing an entry that is not there succeeds. Fails with ErrorAlmacenSeguro.
    virtual QCoro::Task<> borrar(QString clave) = 0;
};

}  // namespace lunavox::plataforma
