#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "servicio.h"

namespace lunavox::plataforma {

// Key-value store for settings. Reads answer "absent" both when the key is
// missing and when the stored value is not of the asked type.
class AlmacenClaves : public Servicio {
public:
    static constexpr const char kNombre[] = "almacen_claves";

    virtual bool vacio() const = 0;  // holds no key at all
    virtual bool contiene(const QString& clave) const = 0;

    virtual std::optional<QString> texto(const QString& clave) const = 0;
    virtual std::optional<bool> booleano(const QString& clave) const = 0;
    virtual std::optional<qint64> entero(const QString& clave) const = 0;
    virtual std::optional<double> real(const QString& clave) const = 0;
    virtual std::optional<QStringList> textos(const QString& clave) const = 0;

    virtual void ponerTexto(const QString& clave, const QString& valor) = 0;
    virtual void ponerBooleano(const QString& clave, bool valor) = 0;
    virtual void ponerEntero(const QString& clave, qint64 valor) = 0;
    virtual void ponerReal(const QString& clave, double valor) = 0;
    virtual void ponerTextos(const QString& clave, const QStringList& valor) = 0;
    virtual void quitar(const QString& clave) = 0;
};

}  // namespace lunavox::plataforma
