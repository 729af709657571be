#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <optional>

class QNetworkAccessManager;

namespace lunavox {

// The one error of every failed service request. `mensaje` is Spanish and is shown
// to the listener unchanged; what() is the same text in UTF-8.
class ApiError : public std::exception {
public:
    ApiError(QString mensaje, int codigo, bool sinConexion);

    QString mensaje;
    int codigo = 0;            // HTTP status of the answer that caused it; 0 without an answer
    bool sinConexion = false;  // no usable answer from the network (time-out, no route, TLS, …)

    const char* what() const noexcept override;

private:
    mutable QString _fuente;  // the mensaje _utf8 was made from
    mutable QByteArray _utf8;
};

// The service's JSON API. One instance for the process (Api::i()), with its own
// network manager so that connections stay open between requests. Every
// operation is a coroutine that fails with ApiError for anything the network or
// the service reports.
class Api : public QObject {
    Q_OBJECT
public:
    // Query parameters in the order they are sent.
    using Consulta = QList<QPair<QString, QString>>;

    static Api& i();

    // Bearer token of the signed-in listener; set and cleared by the session only.
    // It is sent to the API base's own scheme, host and port and nowhere else.
    std::optional<QString> token;

    QCoro::Task<QJsonObject> get(QString ruta, Consulta query = {});
    QCoro::Task<QJsonObject> post(QString ruta, QJsonObject cuerpo = {});
    QCoro::Task<QJsonObject> eliminar(QString ruta);

    // The envelope rule applied to a complete answer: the body must be UTF-8 JSON
    // holding an object; a status of 400 or more, or "ok": false, is the service's
    // own error. Throws ApiError; returns the object otherwise.
    static QJsonObject leerRespuesta(int codigo, const QByteArray& cuerpo);

    // --- Test seam: tests and benchmarks point the client at a loopback server
    // and shorten the time limit. The program itself never calls these.
    void ponerBase(QString base);
    QString base() const { return _base; }
    void ponerLimite(std::chrono::milliseconds limite) { _limite = limite; }
    std::chrono::milliseconds limite() const { return _limite; }

private:
    // Body fields in the order they are written on the wire.
    using Campos = QList<QPair<QString, QJsonValue>>;

    Api();

    QCoro::Task<QJsonObject> _pedir(QByteArray metodo, QString ruta, std::optional<QByteArray> cuerpo = {},
                                    Consulta query = {});
    QList<QPair<QByteArray, QByteArray>> _cabeceras(const QUrl& destino) const;
    QUrl _url(const QString& ruta, const Consulta& query) const;
    bool _esBase(const QUrl& url) const;
    QCoro::Task<QJsonObject> _post(QString ruta, Campos campos);
    static QByteArray _json(const Campos& campos);

    QNetworkAccessManager* _cliente;
    QString _base;
    QUrl _origen;
    std::chrono::milliseconds _limite{20000};
};

}  // namespace lunavox
