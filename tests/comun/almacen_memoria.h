#pragma once

#include <QMap>
#include <QVariant>

#include "plataforma/almacen_claves.h"

namespace lunavox::pruebas {

// Key-value store held in memory; values keep the type they were written with,
// so a test can also plant values of the wrong type.
class AlmacenMemoria : public plataforma::AlmacenClaves {
public:
    QMap<QString, QVariant> valores;
    int escrituras = 0;

    bool vacio() const override { return valores.isEmpty(); }
    bool contiene(const QString& c) const override { return valores.contains(c); }

    std::optional<QString> texto(const QString& c) const override;
    std::optional<bool> booleano(const QString& c) const override;
    std::optional<qint64> entero(const QString& c) const override;
    std::optional<double> real(const QString& c) const override;
    std::optional<QStringList> textos(const QString& c) const override;

    void ponerTexto(const QString& c, const QString& v) override { poner(c, v); }
    void ponerBooleano(const QString& c, bool v) override { poner(c, v); }
    void ponerEntero(const QString& c, qint64 v) override { poner(c, v); }
    void ponerReal(const QString& c, double v) override { poner(c, v); }
    void ponerTextos(const QString& c, const QStringList& v) override { poner(c, v); }
    void quitar(const QString& c) override {
        valores.remove(c);
        ++escrituras;
    }

private:
    void poner(const QString& c, const QVariant& v) {
        valores.insert(c, v);
        ++escrituras;
    }
};

// Registers a fresh in-memory store in the registry and returns it.
AlmacenMemoria* registrarAlmacenMemoria();

}  // namespace lunavox::pruebas
