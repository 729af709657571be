#pragma once

#include <QSettings>
#include <memory>

#include "plataforma/almacen_claves.h"

namespace lunavox::linux_ {

// Settings in an INI file under the XDG config directory. INI keeps every value
// as text, so typed reads parse it back and treat unparseable text as absent.
// Every write is synced at once (QSettings writes a temporary file and renames it).
class AlmacenQSettings : public plataforma::AlmacenClaves {
public:
    AlmacenQSettings();  // $XDG_CONFIG_HOME/lunavox-music/ajustes.ini
    explicit AlmacenQSettings(const QString& archivo);

    QString archivo() const { return _ajustes->fileName(); }

    bool vacio() const override;
    bool contiene(const QString& clave) const override;
    std::optional<QString> texto(const QString& clave) const override;
    std::optional<bool> booleano(const QString& clave) const override;
    std::optional<qint64> entero(const QString& clave) const override;
    std::optional<double> real(const QString& clave) const override;
    std::optional<QStringList> textos(const QString& clave) const override;
    void ponerTexto(const QString& clave, const QString& valor) override;
    void ponerBooleano(const QString& clave, bool valor) override;
    void ponerEntero(const QString& clave, qint64 valor) override;
    void ponerReal(const QString& clave, double valor) override;
    void ponerTextos(const QString& clave, const QStringList& valor) override;
    void quitar(const QString& clave) override;

    static QString rutaPorDefecto();

private:
    void escribir(const QString& clave, const QVariant& valor);
    std::unique_ptr<QSettings> _ajustes;
};

}  // namespace lunavox::linux_
