#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <functional>
#include <memory>

namespace lunavox::pruebas {

// One request as the server read it off the wire.
struct PeticionRecibida {
    QByteArray metodo;
    QByteArray destino;                      // request target exactly as sent (encoded path and query)
    QMap<QByteArray, QByteArray> cabeceras;  // names lower-cased
    QByteArray cuerpo;
    int conexion = 0;  // 1-based number of the connection that carried it

    QByteArray ruta() const;      // destino up to the "?"
    QByteArray consulta() const;  // destino after the "?", empty without one
    QByteArray cabecera(const QByteArray& nombre) const { return cabeceras.value(nombre.toLower()); }
    bool tiene(const QByteArray& nombre) const { return cabeceras.contains(nombre.toLower()); }
};

// What the server answers, and how badly it behaves while doing it.
struct RespuestaPrueba {
    enum class Corte {
        Ninguno,
        SinRespuesta,   // close the connection as soon as the request is read
        AMitadDeCuerpo  // announce the whole length, send half the body, close
    };

    int estado = 200;
    QByteArray cuerpo;
    // Extra headers; "Content-Type: application/json" is added unless one is given here.
    QList<QPair<QByteArray, QByteArray>> cabeceras;
    int retrasoMs = 0;  // wait this long before the status line
    int goteoMs = 0;    // > 0: send the body one byte at a time, this far apart
    Corte corte = Corte::Ninguno;

    static RespuestaPrueba json(const QJsonObject& objeto, int estado = 200);
    static RespuestaPrueba texto(QByteArray cuerpo, int estado = 200, QByteArray tipo = "application/json");
};

// An HTTP/1.1 server on loopback, in the test's own thread, with keep-alive, for
// driving a client through every answer a real server (or a broken network) can
// give. In Https mode it presents a self-signed certificate made for the run, which
// no client trusts unless told to.
class ServidorPrueba {
public:
    enum class Modo { Http, Https };
    using Manejador = std::function<RespuestaPrueba(const PeticionRecibida&)>;

    explicit ServidorPrueba(Modo modo = Modo::Http);
    ~ServidorPrueba();
    ServidorPrueba(const ServidorPrueba&) = delete;
    ServidorPrueba& operator=(const ServidorPrueba&) = delete;

    // Listens on 127.0.0.1 at a free port; false with error() filled when it cannot.
    bool escuchar();
    QString error() const;

    quint16 puerto() const;
    QString origen() const;  // "http://127.0.0.1:{puerto}" (or https)
    QSslCertificate certificado() const;

    // Every request gets the handler's answer; by default 200 {"ok":true}.
    void alRecibir(Manejador manejador);
    void responder(const RespuestaPrueba& respuesta);

    const QList<PeticionRecibida>& peticiones() const;
    PeticionRecibida ultima() const;  // empty when nothing arrived
    int conexiones() const;           // connections accepted so far
    void limpiar();                   // forget requests and the connection count

    // Drops every open connection, as a server going away would.
    void cerrarConexiones();

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};

}  // namespace lunavox::pruebas

// Data-driven tests put answers in their tables.
Q_DECLARE_METATYPE(lunavox::pruebas::RespuestaPrueba)
