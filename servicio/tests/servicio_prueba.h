// Fixture for the service's tests: starts lunavox-servicio on a free loopback
// port with a fresh data folder and offers a small HTTP client for it.
#pragma once

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

struct Respuesta {
    int estado = 0;  // 0: no answer (the connection failed)
    httplib::Headers cabeceras;
    std::string cuerpo;
    QJsonObject json;
    bool esJson = false;
    std::string cabecera(const std::string& k) const;
    bool tieneCabecera(const std::string& k) const { return cabeceras.count(k) > 0; }
};

class ServicioDePrueba {
public:
    // Starts the service; QFAIL-style failures are reported through `error`.
    bool arrancar(const QStringList& extra = {"--pruebas"}, const QString& datos = {});
    void parar();
    ~ServicioDePrueba() { parar(); }

    int puerto() const { return _puerto; }
    std::string origen() const { return "http://127.0.0.1:" + std::to_string(_puerto); }
    QString carpetaDatos() const { return _datos; }
    QString error;
    QString salida() const { return _salida; }

    Respuesta get(const std::string& ruta, const std::string& token = {}, const httplib::Headers& extra = {});
    Respuesta post(const std::string& ruta, const QJsonObject& cuerpo, const std::string& token = {});
    Respuesta postCrudo(const std::string& ruta, const std::string& cuerpo, const std::string& tipo,
                        const std::string& token = {});
    Respuesta borrar(const std::string& ruta, const std::string& token = {});
    // Signs in a demo account and returns its token (empty on failure).
    std::string entrar(const std::string& usuario);

private:
    Respuesta completar(httplib::Result r);
    std::unique_ptr<QTemporaryDir> _tmp;
    QString _datos;
    std::unique_ptr<QProcess> _proceso;
    QString _salida;
    int _puerto = 0;
};

// The JSON array under `clave`, as objects.
QList<QJsonObject> objetos(const QJsonObject& o, const char* clave);
