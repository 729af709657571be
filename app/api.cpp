#include "api.h"

#include <qcoro/qcoronetworkreply.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <memory>

#include "plataforma/palabras.h"
#include "sitio.h"

namespace lunavox {

namespace {

const char kTardaDemasiado[] = "El servidor tarda demasiado en responder.";
const char kSinConexion[] = "Sin conexión a internet.";
const char kSinConexionSegura[] =
    "No se pudo establecer una conexión segura con el servidor. Revisa la red (o la fecha y hora del "
    "dispositivo).";
const char kNoConecta[] = "No se pudo conectar con el servidor.";
const char kAlgoHaFallado[] = "Algo ha fallado.";

QString texto(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Errors that Qt derives from the HTTP status of a complete answer: the body is
// there and the envelope decides what went wrong.
bool esErrorDeEstado(QNetworkReply::NetworkError e) {
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           e == QNetworkReply::ProtocolInvalidOperationError ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

ApiError fallaDeTransporte(QNetworkReply::NetworkError e) {
    if (e == QNetworkReply::SslHandshakeFailedError) return ApiError(texto(kSinConexionSegura), 0, true);
    // Socket-level failures (refused, reset, unreachable, lost mid-answer) and
    // whatever else the HTTP stack reports share one message.
    return ApiError(texto(kSinConexion), 0, true);
}

struct BorrarLuego {
    void operator()(QObject* o) const { o->deleteLater(); }
};

}  // namespace

ApiError::ApiError(QString m, int c, bool s)
    : mensaje(std::move(m)), codigo(c), sinConexion(s), _fuente(mensaje), _utf8(mensaje.toUtf8()) {}

const char* ApiError::what() const noexcept {
    // The fields are public; keep the text form in step if someone rewrote mensaje.
    if (_fuente != mensaje) {
        _fuente = mensaje;
        _utf8 = mensaje.toUtf8();
    }
    return _utf8.constData();
}

Api& Api::i() {
    // Never destroyed: requests may still be in flight when the process ends.
    static Api* instancia = new Api;
    return *instancia;
}

Api::Api() : _cliente(new QNetworkAccessManager(this)) {
    ponerBase(sitio::baseApi());
}

void Api::ponerBase(QString base) {
    while (base.endsWith(u'/'))
        base.chop(1);
    _base = std::move(base);
    _origen = QUrl(_base);
}

bool Api::_esBase(const QUrl& url) const {
    const int defecto = url.scheme() == QLatin1String("https") ? 443 : 80;
    const int defectoBase = _origen.scheme() == QLatin1String("https") ? 443 : 80;
    return url.scheme() == _origen.scheme() && url.host() == _origen.host() &&
           url.port(defecto) == _origen.port(defectoBase);
}

QList<QPair<QByteArray, QByteArray>> Api::_cabeceras(const QUrl& destino) const {
    QList<QPair<QByteArray, QByteArray>> c;
    c.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    c.append({QByteArrayLiteral("User-Agent"),
              QByteArray("LunavoxMusicApp/1.0 (") + plataforma::kPalabras.sufijoAgente + ')'});
    if (token && !token->isEmpty() && _esBase(destino))
        c.append({QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8()});
    return c;
}

QUrl Api::_url(const QString& ruta, const Consulta& query) const {
    QUrl url(_base + u'/' + ruta);
    if (query.isEmpty() || !url.isValid()) return url;
    // Encoded by hand: QUrlQuery would leave "+" as is (read as a space by most
    // servers) and decode percent sequences inside values.
    QString q = url.query(QUrl::FullyEncoded);
    for (const auto& [clave, valor] : query) {
        if (!q.isEmpty()) q += u'&';
        q += QString::fromLatin1(QUrl::toPercentEncoding(clave)) + u'=' +
             QString::fromLatin1(QUrl::toPercentEncoding(valor));
    }
    url.setQuery(q, QUrl::StrictMode);
    return url;
}

QByteArray Api::_json(const Campos& campos) {
    // QJsonObject sorts its keys; the service gets them in the order written here.
    QByteArray s = "{";
    for (const auto& [clave, valor] : campos) {
        if (s.size() > 1) s += ',';
        const QByteArray uno = QJsonDocument(QJsonObject{{clave, valor}}).toJson(QJsonDocument::Compact);
        s += uno.mid(1, uno.size() - 2);
    }
    s += '}';
    return s;
}

QCoro::Task<QJsonObject> Api::get(QString ruta, Consulta query) {
    co_return co_await _pedir("GET", std::move(ruta), std::nullopt, std::move(query));
}

QCoro::Task<QJsonObject> Api::post(QString ruta, QJsonObject cuerpo) {
    co_return co_await _pedir("POST", std::move(ruta), QJsonDocument(cuerpo).toJson(QJsonDocument::Compact));
}

QCoro::Task<QJsonObject> Api::eliminar(QString ruta) {
    co_return co_await _pedir("DELETE", std::move(ruta));
}

QCoro::Task<QJsonObject> Api::_post(QString ruta, Campos campos) {
    co_return co_await _pedir("POST", std::move(ruta), _json(campos));
}

QCoro::Task<QJsonObject> Api::_pedir(QByteArray metodo, QString ruta, std::optional<QByteArray> cuerpo,
                                     Consulta query) {
    const QUrl url = _url(ruta, query);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw ApiError(texto(kNoConecta), 0, true);

    QNetworkRequest peticion(url);
    // Redirects stay on the API's own origin, so the token never follows one elsewhere.
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::SameOriginRedirectPolicy);
    QSslConfiguration tls = peticion.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    peticion.setSslConfiguration(tls);
    for (const auto& [nombre, valor] : _cabeceras(url))
        peticion.setRawHeader(nombre, valor);
    if (cuerpo) peticion.setRawHeader("Content-Type", "application/json");

    QNetworkReply* r = nullptr;
    if (metodo == "POST") {
        r = _cliente->post(peticion, cuerpo ? *cuerpo : QByteArrayLiteral("{}"));
    } else if (metodo == "DELETE") {
        r = _cliente->deleteResource(peticion);
    } else {
        r = _cliente->get(peticion);
    }
    const std::unique_ptr<QNetworkReply, BorrarLuego> respuesta(r);

    // A limit on the whole exchange: Qt's transfer timeout only measures silence,
    // and a server that trickles bytes would never trip it.
    bool agotado = false;
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, r, [r, &agotado] {
        agotado = true;
        r->abort();
    });
    limite.start(_limite);
    co_await r;
    limite.stop();

    if (agotado) throw ApiError(texto(kTardaDemasiado), 0, true);
    const QVariant estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError e = r->error();
    if (e != QNetworkReply::NoError && !(estado.isValid() && esErrorDeEstado(e))) throw fallaDeTransporte(e);
    if (!estado.isValid()) throw ApiError(texto(kSinConexion), 0, true);
    co_return leerRespuesta(estado.toInt(), r->readAll());
}

QJsonObject Api::leerRespuesta(int codigo, const QByteArray& cuerpo) {
    // Qt's parser rejects malformed UTF-8 (overlong forms, surrogates) as a parse error.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(cuerpo, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ApiError(QStringLiteral("Respuesta no válida del servidor (%1).").arg(codigo), codigo, false);
    QJsonObject objeto = doc.object();
    const QJsonValue ok = objeto.value(QLatin1String("ok"));
    if (codigo <= 399 && !(ok.isBool() && !ok.toBool())) return objeto;
    const QJsonValue texto = objeto.value(QLatin1String("error"));
    QString mensaje = texto.isString() ? texto.toString() : QString();
    // A blank notice tells the listener nothing.
    if (mensaje.trimmed().isEmpty()) mensaje = QString::fromUtf8(kAlgoHaFallado);
    throw ApiError(mensaje, codigo, false);
}

}  // namespace lunavox
