/*
 * Replaces desktop services with in-memory or fixed versions that tests can inspect. Each class
 * implements one platform interface and keeps its state in public members, which a test sets
 * beforehand or reads afterwards. Nothing is shared between instances, so a new object starts from
 * its defaults.
 */
#pragma once

#include <QList>
#include <QTemporaryDir>
#include <QUrl>

#include <qcoro/qcorotask.h>
#include <QMap>
#include <optional>

#include "plataforma/abridor_url.h"
#include "plataforma/almacen_seguro.h"
#include "plataforma/directorio_app.h"
#include "plataforma/hoja_compartir.h"
#include "plataforma/info_app.h"
#include "plataforma/info_pantalla.h"
#include "plataforma/portapapeles.h"

namespace lunavox::pruebas {

// The keyring in memory; `roto` makes every call fail as a desktop without
// a keyring does.
class LlaveroMemoria : public plataforma::AlmacenSeguro {
public:
    QMap<QString, QString> entradas;
    bool roto = false;

    QCoro::Task<std::optional<QString>> leer(QString clave) override {
        fallarSiRoto();
        // Tells a missing entry from one stored with an empty value: only the missing one gives
        // nullopt.
        if (!entradas.contains(clave)) co_return std::nullopt;
        co_return entradas.value(clave);
    }
    // Writing an existing key replaces its value.
    QCoro::Task<> escribir(QString clave, QString valor) override {
        fallarSiRoto();
        entradas.insert(clave, valor);
        co_return;
    }
    QCoro::Task<> borrar(QString clave) override {
        fallarSiRoto();
        // Removing a key that is not there is no error.
        entradas.remove(clave);
        co_return;
    }

private:
    // Called inside coroutines, so the exception reaches the caller when the task is awaited, not
    // at the call itself. It comes before the map is touched, so a failed write or removal changes
    // nothing.
    void fallarSiRoto() const {
        if (roto)
            throw plataforma::ErrorAlmacenSeguro(
                plataforma::ErrorAlmacenSeguro::Tipo::SinLlavero,
                QStringLiteral("The name org.freedesktop.secrets was not provided"));
    }
};

// A fresh temporary folder per instance, removed with it.
class DirectorioTemporal : public plataforma::DirectorioApp {
public:
    QTemporaryDir dir;
    QString ruta() const override { return dir.path(); }
};

class InfoAppFija : public plataforma::InfoApp {
public:
    // Can be changed by a test that needs the program to report another version.
    QString version_ = QStringLiteral("1.0.0");
    QString nombre() const override { return QStringLiteral("Lunavox Music"); }
    QString version() const override { return version_; }
};

// Records what would have been opened; applies the same scheme rule as the real one.
class AbridorAnotador : public plataforma::AbridorUrl {
public:
    QList<QUrl> abiertas;
    bool abrir(const QUrl& u) override {
        // A refused address returns false and leaves no trace in `abiertas`.
        if (!admitida(u)) return false;
        abiertas.append(u);
        return true;
    }
};

class PortapapelesMemoria : public plataforma::Portapapeles {
public:
    QString contenido;
    void copiar(const QString& t) override { contenido = t; }
    QString texto() const override { return contenido; }
};

class PantallaFija : public plataforma::InfoPantalla {
public:
    // Can be made smaller to try a window on a cramped screen; the scale stays 1.
    QRect area{0, 0, 1920, 1080};
    QRect areaDisponible() const override { return area; }
    double escala() const override { return 1.0; }
};

class HojaAnotadora : public plataforma::HojaCompartir {
public:
    // Text and address of each share, in call order; repeated shares are kept.
    QList<QPair<QString, QUrl>> compartidos;
    QCoro::Task<> compartir(QString t, QUrl u) override {
        compartidos.append({t, u});
        co_return;
    }
};

}  // namespace lunavox::pruebas
