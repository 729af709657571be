#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

#include "servicio.h"

namespace lunavox::plataforma {

class Registro;

// Handed to a service's native side, under the service's registration name.
class Registrador {
public:
    Registrador(Registro& registro, QString nombre) : _registro(registro), _nombre(std::move(nombre)) {}
    const QString& nombre() const { return _nombre; }
    void poner(std::unique_ptr<Servicio> servicio);

private:
    Registro& _registro;
    QString _nombre;
};

// The one place where the library finds each platform service. The host (or a
// test) fills it before the start-up runs; services live until the process ends.
class Registro {
public:
    static Registro& i();

    Registrador registrador(const QString& nombre) { return Registrador(*this, nombre); }

    template <class S>
    void registrar(std::unique_ptr<S> servicio) {
        registrador(QString::fromLatin1(S::kNombre)).poner(std::move(servicio));
    }

    template <class S>
    S* obtener() const {
        auto it = _servicios.find(QString::fromLatin1(S::kNombre));
        return it == _servicios.end() ? nullptr : dynamic_cast<S*>(it->second.get());
    }

    bool tiene(const QString& nombre) const { return _servicios.count(nombre) > 0; }

    // Registration names in the order they were registered.
    const QStringList& orden() const { return _orden; }

    // Tests replace the whole set between cases.
    void vaciar();

private:
    friend class Registrador;
    void poner(const QString& nombre, std::unique_ptr<Servicio> servicio);

    std::map<QString, std::unique_ptr<Servicio>> _servicios;
    QStringList _orden;
};

// Shorthand used across the library: the service or nullptr when it is missing.
template <class S>
S* servicio() {
    return Registro::i().obtener<S>();
}

}  // namespace lunavox::plataforma
