// Starts the stand-in web service (lunavox-servicio, built with the tree) on a
// free loopback port with a fresh data folder, for tests that need the real
// catalogue, accounts and playlists rather than canned answers.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace lunavox::pruebas {

class ServicioLunavox {
public:
    ServicioLunavox() = default;
    ServicioLunavox(const ServicioLunavox&) = delete;
    ServicioLunavox& operator=(const ServicioLunavox&) = delete;
    ~ServicioLunavox() { parar(); }

    // Starts it in test mode (fault injection on) and waits until it listens.
    // On failure `error()` says why.
    bool arrancar(const QStringList& extra = {QStringLiteral("--pruebas")});
    void parar();

    int puerto() const { return _puerto; }
    QString origen() const;   // http://127.0.0.1:<puerto>
    QString baseApi() const;  // origen + /api/v1
    QString error() const { return _error; }
    QString salida() const;  // what the service printed so far

    // Points the process-wide API client at this service (and clears its token).
    void apuntarApi() const;

    // Blocking helpers for arranging data, independent of the client under test.
    // `entrar` signs in `<usuario>@demo.lunavox` with the demo password and
    // answers the token (empty on failure). `pedir` answers the JSON object of
    // the reply (empty when the reply is not one).
    QString entrar(const QString& usuario);
    QJsonObject pedir(const QByteArray& metodo, const QString& ruta, const QJsonObject& cuerpo = {},
                      const QString& token = {});

    // Injects a fault for the next `veces` requests whose path starts with
    // `ruta` (kinds: retraso, estado, cortar, sin_longitud, token_caducado).
    bool fallo(const QString& tipo, const QString& ruta, int veces = 1, const QJsonObject& extra = {});

    static constexpr const char* kClaveDemo = "lunavox-demo";

private:
    std::unique_ptr<QTemporaryDir> _datos;
    std::unique_ptr<QProcess> _proceso;
    mutable QString _salida;
    QString _error;
    int _puerto = 0;
};

}  // namespace lunavox::pruebas
