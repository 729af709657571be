#include "api.h"

#include <qcoro/qcoronetworkreply.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <cmath>
#include <memory>
#include <utility>

#include "lector_json.h"
#include "plataforma/palabras.h"
#include "sitio.h"

namespace lunavox {

using namespace Qt::Literals::StringLiterals;

namespace {

const char kTardaDemasiado[] = "El servidor tarda demasiado en responder.";
const char kSinConexion[] = "Sin conexión a internet.";
const char kSinConexionSegura[] =
    "No se pudo establecer una conexión segura con el servidor. Revisa la red (o la fecha y hora del "
    "dispositivo).";
const char kNoConecta[] = "No se pudo conectar con el servidor.";
const char kAlgoHaFallado[] = "Algo ha fallado.";

const QList<int> kRedirecciones = {301, 302, 303, 307, 308};
constexpr int kMaxSaltos = 5;

QString mensaje(const char* utf8) {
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
    if (e == QNetworkReply::SslHandshakeFailedError) return ApiError(mensaje(kSinConexionSegura), 0, true);
    // Socket-level failures (refused, reset, unreachable, lost mid-answer) and
    // whatever else the HTTP stack reports share one message.
    return ApiError(mensaje(kSinConexion), 0, true);
}

// ---------------------------------------------------------------------------
// Reading answers

[[noreturn]] void faltaClave(const QString& clave) {
    throw ErrorLectura(QStringLiteral("respuesta"), clave);
}
[[noreturn]] void faltaClave(QLatin1StringView clave) {
    faltaClave(QString(clave));
}

// The failure `e` seen from the answer: it keeps the record it names and
// gains the key it was found under in its path.
[[noreturn]] void relanzarBajo(const QString& clave, const ErrorLectura& e) {
    throw ErrorLectura(e.registro(),
                       e.campo().startsWith(u'[') ? clave + e.campo() : clave + u'.' + e.campo());
}

template <class F>
auto bajo(QLatin1StringView clave, F&& leer) {
    try {
        return leer();
    } catch (const ErrorLectura& e) {
        relanzarBajo(QString(clave), e);
    }
}

// "items[3]": spelled out only when an element fails, lists can be long.
QString ruta(QLatin1StringView clave, qsizetype i) {
    return QStringLiteral("%1[%2]").arg(clave).arg(i);
}

QJsonObject objetoRequerido(const QJsonObject& o, QLatin1StringView clave) {
    const QJsonValue v = o.value(clave);
    if (!v.isObject()) faltaClave(clave);
    return v.toObject();
}

// A record held under a required key.
template <class T>
T registroEn(const QJsonObject& o, QLatin1StringView clave) {
    const QJsonObject objeto = objetoRequerido(o, clave);
    return bajo(clave, [&] { return T::fromJson(objeto); });
}

template <class T>
QList<T> registros(const QJsonObject& o, QLatin1StringView clave, bool requerida) {
    const QJsonValue v = o.value(clave);
    if (!v.isArray()) {
        if (!requerida && (v.isUndefined() || v.isNull())) return {};
        faltaClave(clave);
    }
    const QJsonArray a = v.toArray();
    QList<T> lista;
    lista.reserve(a.size());
    qsizetype i = 0;
    for (auto it = a.constBegin(), fin = a.constEnd(); it != fin; ++it, ++i) {
        if (!it->isObject()) faltaClave(ruta(clave, i));
        try {
            lista.append(T::fromJson(it->toObject()));
        } catch (const ErrorLectura& e) {
            relanzarBajo(ruta(clave, i), e);
        }
    }
    return lista;
}

QList<Song> cancionesEn(const QJsonObject& o, QLatin1StringView clave) {
    const QJsonValue v = o.value(clave);
    if (!v.isArray() && !v.isUndefined() && !v.isNull()) faltaClave(clave);
    return bajo(clave, [&] { return songsFrom(v); });
}

// A count sent as a number, possibly with a fraction that is dropped; 0 when absent.
qint64 parteEntera(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = std::trunc(v.toDouble());
        if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) return static_cast<qint64>(d);
        return 0;
    }
    return leerEntero(v).value_or(0);
}

bool literalTrue(const QJsonObject& o, QLatin1StringView clave) {
    const QJsonValue v = o.value(clave);
    return v.isBool() && v.toBool();
}

QString id(qint64 n) {
    return QString::number(n);
}

// --- The same readings from the bytes ---------------------------------------

QList<Song> cancionesDe(LectorJson& l, QLatin1StringView clave) {
    const LectorJson::Tipo t = l.tipo();
    if (t != LectorJson::Tipo::Lista && t != LectorJson::Tipo::Nulo) faltaClave(clave);
    return bajo(clave, [&] { return songsFrom(l); });
}

qint64 parteEnteraDe(LectorJson& l) {
    switch (l.tipo()) {
        case LectorJson::Tipo::Numero: {
            const double d = std::trunc(l.numero().real());
            if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) return static_cast<qint64>(d);
            return 0;
        }
        case LectorJson::Tipo::Texto:
            return leerEntero(QJsonValue(l.texto())).value_or(0);
        default:
            l.saltar();
            return 0;
    }
}

// A record held under a required key.
template <class T>
T registroDe(LectorJson& l, QLatin1StringView clave) {
    if (l.tipo() != LectorJson::Tipo::Objeto) faltaClave(clave);
    return bajo(clave, [&] { return T::fromJson(l); });
}

[[noreturn]] void noValida(int codigo) {
    throw ApiError(QStringLiteral("Respuesta no válida del servidor (%1).").arg(codigo), codigo, false);
}

[[noreturn]] void errorDelServicio(int codigo, QString mensaje) {
    // A blank notice tells the listener nothing.
    if (mensaje.trimmed().isEmpty()) mensaje = QString::fromUtf8(kAlgoHaFallado);
    throw ApiError(mensaje, codigo, false);
}

// The envelope rule over the bytes. leer(lector, sobre) reads the answer's
// object, throwing a reading failure only after the whole object (see
// leerMiembros); it is held back until the document and the envelope are
// known to be fine.
template <class F>
auto leerDeBytes(int codigo, const QByteArray& cuerpo, F&& leer) {
    using T = decltype(leer(std::declval<LectorJson&>(), std::declval<SobreJson&>()));
    LectorJson l(cuerpo);
    SobreJson sobre;
    std::optional<T> valor;
    std::optional<ErrorLectura> fallo;
    try {
        if (l.tipo() != LectorJson::Tipo::Objeto) throw JsonMalformado();
        try {
            valor.emplace(leer(l, sobre));
        } catch (const ErrorLectura& e) {
            fallo = e;
        }
        l.terminar();
    } catch (const JsonMalformado&) {
        noValida(codigo);
    }
    if (codigo > 399 || sobre.okFalso) errorDelServicio(codigo, sobre.error.value_or(QString()));
    if (fallo) throw *fallo;
    return std::move(*valor);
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
    // Redirects are followed by hand (see _intercambio): Qt's own following can
    // send the original request twice, and must never carry the token
    // elsewhere. Set once here rather than as an attribute of every request.
    _cliente->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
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
    static const QByteArray agente =
        QByteArray("LunavoxMusicApp/1.0 (") + plataforma::kPalabras.sufijoAgente + ')';
    c.append({QByteArrayLiteral("User-Agent"), agente});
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

QNetworkReply* Api::_enviar(const QByteArray& metodo, const QUrl& url,
                            const std::optional<QByteArray>& cuerpo) {
    QNetworkRequest peticion(url);
    if (url.scheme() == QLatin1String("https")) {
        // Taken from the default of the moment: certificates may be added to it
        // after this client was made.
        QSslConfiguration tls = peticion.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        peticion.setSslConfiguration(tls);
    }
    for (const auto& [nombre, valor] : _cabeceras(url))
        peticion.setRawHeader(nombre, valor);
    if (cuerpo) peticion.setRawHeader("Content-Type", "application/json");

    if (metodo == "POST") return _cliente->post(peticion, cuerpo ? *cuerpo : QByteArrayLiteral("{}"));
    if (metodo == "DELETE") return _cliente->deleteResource(peticion);
    return _cliente->get(peticion);
}

QCoro::Task<QJsonObject> Api::_pedir(QByteArray metodo, QString ruta, std::optional<QByteArray> cuerpo,
                                     Consulta query) {
    const Respuesta r =
        co_await _intercambio(std::move(metodo), std::move(ruta), std::move(cuerpo), std::move(query));
    co_return leerRespuesta(r.codigo, r.cuerpo);
}

QCoro::Task<Api::Respuesta> Api::_intercambio(QByteArray metodo, QString ruta,
                                              std::optional<QByteArray> cuerpo, Consulta query) {
    QUrl url = _url(ruta, query);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw ApiError(mensaje(kNoConecta), 0, true);

    // One limit for the whole exchange, redirects included: Qt's transfer
    // timeout only measures silence, and a server that trickles bytes would
    // never trip it.
    bool agotado = false;
    QPointer<QNetworkReply> enCurso;
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &limite, [&agotado, &enCurso] {
        agotado = true;
        if (enCurso) enCurso->abort();
    });
    limite.start(_limite);

    for (int saltos = 0;; ++saltos) {
        const std::unique_ptr<QNetworkReply, BorrarLuego> respuesta(_enviar(metodo, url, cuerpo));
        QNetworkReply* r = respuesta.get();
        enCurso = r;
        co_await r;
        enCurso = nullptr;

        if (agotado) throw ApiError(mensaje(kTardaDemasiado), 0, true);
        const QVariant estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError e = r->error();
        if (e != QNetworkReply::NoError && !(estado.isValid() && esErrorDeEstado(e)))
            throw fallaDeTransporte(e);
        if (!estado.isValid()) throw ApiError(mensaje(kSinConexion), 0, true);

        // Only reads are repeated at a new address, and only within the API's
        // own origin; anything else is judged as the answer it is.
        const int codigo = estado.toInt();
        if (metodo == "GET" && kRedirecciones.contains(codigo) && saltos < kMaxSaltos) {
            const QUrl destino = url.resolved(QUrl::fromEncoded(r->rawHeader("Location")));
            if (destino.isValid() && _esBase(destino)) {
                url = destino;
                continue;
            }
        }
        if (codigo == 401 && r->request().hasRawHeader("Authorization") && token &&
            r->request().rawHeader("Authorization") == "Bearer " + token->toUtf8())
            emit tokenRechazado();
        co_return Respuesta{codigo, r->readAll()};
    }
}

// ---------------------------------------------------------------------------
// Results

PaginaCanciones PaginaCanciones::fromJson(const QJsonObject& o) {
    return {cancionesEn(o, "songs"_L1), parteEntera(o.value(QLatin1String("total")))};
}

BandejaNotificaciones BandejaNotificaciones::fromJson(const QJsonObject& o) {
    return {registros<Notificacion>(o, "items"_L1, false), parteEntera(o.value(QLatin1String("unread")))};
}

BibliotecaPlaylists BibliotecaPlaylists::fromJson(const QJsonObject& o) {
    return {registros<Playlist>(o, "own"_L1, false), registros<Playlist>(o, "followed"_L1, false)};
}

PlaylistConCanciones PlaylistConCanciones::fromJson(const QJsonObject& o) {
    return {registroEn<Playlist>(o, "playlist"_L1), cancionesEn(o, "songs"_L1)};
}

AlbumConCanciones AlbumConCanciones::fromJson(const QJsonObject& o) {
    return {registroEn<Album>(o, "album"_L1), cancionesEn(o, "songs"_L1)};
}

PaginaCanciones Api::leerCanciones(int codigo, const QByteArray& cuerpo) {
    return leerDeBytes(codigo, cuerpo, [](LectorJson& l, SobreJson& sobre) {
        static constexpr QLatin1StringView kClaves[] = {"songs"_L1, "total"_L1};
        PaginaCanciones p;
        leerMiembros(
            l, kClaves, 0, "respuesta",
            [&](std::size_t i) {
                if (i == 0)
                    p.songs = cancionesDe(l, kClaves[0]);
                else
                    p.total = parteEnteraDe(l);
            },
            &sobre);
        return p;
    });
}

HomeData Api::leerHome(int codigo, const QByteArray& cuerpo) {
    return leerDeBytes(codigo, cuerpo,
                       [](LectorJson& l, SobreJson& sobre) { return HomeData::fromJson(l, sobre); });
}

namespace {

// An album's or a playlist's answer: the record under its own key, required,
// and its songs under "songs".
template <class R, class T>
R conCanciones(LectorJson& l, SobreJson& sobre, const QLatin1StringView (&claves)[2], T R::*registro) {
    R r;
    leerMiembros(
        l, claves, 0b01, "respuesta",
        [&](std::size_t i) {
            if (i == 0)
                r.*registro = registroDe<T>(l, claves[0]);
            else
                r.songs = cancionesDe(l, claves[1]);
        },
        &sobre);
    return r;
}

}  // namespace

AlbumConCanciones Api::leerAlbum(int codigo, const QByteArray& cuerpo) {
    return leerDeBytes(codigo, cuerpo, [](LectorJson& l, SobreJson& sobre) {
        static constexpr QLatin1StringView kClaves[] = {"album"_L1, "songs"_L1};
        return conCanciones(l, sobre, kClaves, &AlbumConCanciones::album);
    });
}

PlaylistConCanciones Api::leerPlaylist(int codigo, const QByteArray& cuerpo) {
    return leerDeBytes(codigo, cuerpo, [](LectorJson& l, SobreJson& sobre) {
        static constexpr QLatin1StringView kClaves[] = {"playlist"_L1, "songs"_L1};
        return conCanciones(l, sobre, kClaves, &PlaylistConCanciones::playlist);
    });
}

// ---------------------------------------------------------------------------
// Typed operations

QCoro::Task<HomeData> Api::home() {
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("home"));
    co_return leerHome(r.codigo, r.cuerpo);
}

QCoro::Task<PaginaCanciones> Api::canciones(int limit, OpcionesCanciones op) {
    Consulta q;
    if (op.tipo) q.append({QStringLiteral("type"), *op.tipo});
    if (op.obra) q.append({QStringLiteral("work"), id(*op.obra)});
    if (op.artista) q.append({QStringLiteral("artist"), *op.artista});
    q.append({QStringLiteral("order"), op.orden});
    q.append({QStringLiteral("page"), QString::number(op.pagina)});
    q.append({QStringLiteral("limit"), QString::number(limit)});
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("songs"), std::nullopt, std::move(q));
    co_return leerCanciones(r.codigo, r.cuerpo);
}

QCoro::Task<QList<Song>> Api::relacionadas(qint64 songId) {
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("songs/%1/related").arg(songId));
    co_return leerCanciones(r.codigo, r.cuerpo).songs;
}

QCoro::Task<SongDetail> Api::cancion(qint64 songId) {
    const QJsonObject o = co_await get(QStringLiteral("songs/%1").arg(songId));
    co_return registroEn<SongDetail>(o, "song"_L1);
}

QCoro::Task<double> Api::valorar(qint64 songId, int score) {
    Campos campos{{QStringLiteral("score"), score}};
    const QJsonObject o = co_await _post(QStringLiteral("songs/%1/rate").arg(songId), std::move(campos));
    const QJsonValue v = o.value(QLatin1String("rating"));
    if (!v.isDouble()) faltaClave(QStringLiteral("rating"));
    co_return v.toDouble();
}

QCoro::Task<bool> Api::alternarFavorita(qint64 songId) {
    const QJsonObject o = co_await post(QStringLiteral("songs/%1/favorite").arg(songId));
    co_return literalTrue(o, "isFavorite"_L1);
}

QCoro::Task<> Api::contarEscucha(qint64 songId) {
    // A lost play count is not worth bothering the listener about.
    try {
        co_await post(QStringLiteral("songs/%1/play").arg(songId));
    } catch (const std::exception&) {
    }
}

QCoro::Task<QList<Comentario>> Api::comentarios(qint64 songId) {
    const QJsonObject o = co_await get(QStringLiteral("songs/%1/comments").arg(songId));
    co_return registros<Comentario>(o, "comments"_L1, true);
}

QCoro::Task<Comentario> Api::comentar(qint64 songId, QString texto, std::optional<qint64> padre) {
    Campos campos{{QStringLiteral("body"), texto}};
    if (padre) campos.append({QStringLiteral("parent_id"), *padre});
    const QJsonObject o = co_await _post(QStringLiteral("songs/%1/comments").arg(songId), std::move(campos));
    co_return registroEn<Comentario>(o, "comment"_L1);
}

QCoro::Task<QString> Api::denunciarComentario(qint64 comentarioId, QString motivo) {
    Campos campos{{QStringLiteral("reason"), motivo}};
    const QJsonObject o =
        co_await _post(QStringLiteral("comments/%1/report").arg(comentarioId), std::move(campos));
    const QJsonValue msg = o.value(QLatin1String("msg"));
    co_return msg.isString() ? msg.toString() : QStringLiteral("Gracias por avisar.");
}

QCoro::Task<QList<Comentario>> Api::chat(OpcionesChat op) {
    Consulta q;
    if (op.despuesDe > 0) q.append({QStringLiteral("after"), id(op.despuesDe)});
    const QJsonObject o = co_await get(QStringLiteral("chat"), std::move(q));
    co_return registros<Comentario>(o, "messages"_L1, true);
}

QCoro::Task<QJsonObject> Api::enviarChat(QString texto) {
    Campos campos{{QStringLiteral("message"), texto}};
    co_return co_await _post(QStringLiteral("chat"), std::move(campos));
}

QCoro::Task<QJsonObject> Api::buscar(QString q) {
    Consulta consulta{{QStringLiteral("q"), q}};
    co_return co_await get(QStringLiteral("search"), std::move(consulta));
}

QCoro::Task<QJsonObject> Api::buscarTipo(QString q, QString tipo) {
    Consulta consulta{{QStringLiteral("q"), q}, {QStringLiteral("type"), tipo}};
    co_return co_await get(QStringLiteral("search"), std::move(consulta));
}

QCoro::Task<QList<Song>> Api::ranking(QString tab, std::optional<QString> tipo) {
    Consulta q{{QStringLiteral("tab"), tab}};
    if (tipo) q.append({QStringLiteral("type"), *tipo});
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("rankings"), std::nullopt, std::move(q));
    co_return leerCanciones(r.codigo, r.cuerpo).songs;
}

QCoro::Task<AlbumConCanciones> Api::album(qint64 albumId) {
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("albums/%1").arg(albumId));
    co_return leerAlbum(r.codigo, r.cuerpo);
}

QCoro::Task<PlaylistConCanciones> Api::playlist(qint64 playlistId) {
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("playlists/%1").arg(playlistId));
    co_return leerPlaylist(r.codigo, r.cuerpo);
}

QCoro::Task<Playlist> Api::crearPlaylist(QString titulo, bool publica) {
    Campos campos{{QStringLiteral("title"), titulo},
                  {QStringLiteral("description"), QJsonValue()},
                  {QStringLiteral("is_public"), publica}};
    const QJsonObject o = co_await _post(QStringLiteral("playlists"), std::move(campos));
    co_return registroEn<Playlist>(o, "playlist"_L1);
}

QCoro::Task<Playlist> Api::editarPlaylist(qint64 playlistId, CambiosPlaylist c) {
    Campos campos{{QStringLiteral("title"), c.titulo},
                  {QStringLiteral("description"), c.descripcion ? QJsonValue(*c.descripcion) : QJsonValue()},
                  {QStringLiteral("is_public"), c.publica},
                  {QStringLiteral("is_collaborative"), c.colaborativa}};
    const QJsonObject o = co_await _post(QStringLiteral("playlists/%1").arg(playlistId), std::move(campos));
    co_return registroEn<Playlist>(o, "playlist"_L1);
}

QCoro::Task<Playlist> Api::duplicarPlaylist(qint64 playlistId) {
    const QJsonObject o = co_await post(QStringLiteral("playlists/%1/clone").arg(playlistId));
    co_return registroEn<Playlist>(o, "playlist"_L1);
}

QCoro::Task<QJsonObject> Api::borrarPlaylist(qint64 playlistId) {
    co_return co_await eliminar(QStringLiteral("playlists/%1").arg(playlistId));
}

QCoro::Task<QJsonObject> Api::ordenarPlaylist(qint64 playlistId, QList<qint64> songIds) {
    QJsonArray ids;
    for (qint64 s : songIds)
        ids.append(s);
    Campos campos{{QStringLiteral("song_ids"), ids}};
    co_return co_await _post(QStringLiteral("playlists/%1/order").arg(playlistId), std::move(campos));
}

QCoro::Task<bool> Api::seguirPlaylist(qint64 playlistId) {
    const QJsonObject o = co_await post(QStringLiteral("playlists/%1/follow").arg(playlistId));
    co_return literalTrue(o, "isFollowing"_L1);
}

QCoro::Task<bool> Api::anadirAPlaylist(qint64 playlistId, qint64 songId) {
    Campos campos{{QStringLiteral("song_id"), songId}};
    const QJsonObject o =
        co_await _post(QStringLiteral("playlists/%1/songs").arg(playlistId), std::move(campos));
    co_return literalTrue(o, "already"_L1);
}

QCoro::Task<QJsonObject> Api::quitarDePlaylist(qint64 playlistId, qint64 songId) {
    co_return co_await eliminar(QStringLiteral("playlists/%1/songs/%2").arg(playlistId).arg(songId));
}

QCoro::Task<QList<Song>> Api::favoritas() {
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("me/favorites"));
    co_return leerCanciones(r.codigo, r.cuerpo).songs;
}

QCoro::Task<QList<Song>> Api::historial() {
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("me/history"));
    co_return leerCanciones(r.codigo, r.cuerpo).songs;
}

QCoro::Task<BibliotecaPlaylists> Api::misPlaylists() {
    const QJsonObject o = co_await get(QStringLiteral("me/playlists"));
    co_return BibliotecaPlaylists::fromJson(o);
}

QCoro::Task<BandejaNotificaciones> Api::notificaciones() {
    const QJsonObject o = co_await get(QStringLiteral("me/notifications"));
    co_return BandejaNotificaciones::fromJson(o);
}

QCoro::Task<QJsonObject> Api::marcarNotificacionesLeidas() {
    co_return co_await post(QStringLiteral("me/notifications/read"));
}

QCoro::Task<Resumen> Api::resumen(std::optional<int> anio) {
    Consulta q;
    if (anio) q.append({QStringLiteral("year"), QString::number(*anio)});
    const QJsonObject o = co_await get(QStringLiteral("me/summary"), std::move(q));
    co_return Resumen::fromJson(o);
}

QCoro::Task<PerfilCompleto> Api::perfil(QString nombre) {
    // One path segment whatever the name holds: "/" and "?" are encoded too.
    const QJsonObject o =
        co_await get(QStringLiteral("users/") + QString::fromLatin1(QUrl::toPercentEncoding(nombre)));
    co_return PerfilCompleto::fromJson(o);
}

// ---------------------------------------------------------------------------
// Envelope

QJsonObject Api::leerRespuesta(int codigo, const QByteArray& cuerpo) {
    // Qt's parser rejects malformed UTF-8 (overlong forms, surrogates) as a parse error.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(cuerpo, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) noValida(codigo);
    QJsonObject objeto = doc.object();
    const QJsonValue ok = objeto.value(QLatin1String("ok"));
    if (codigo <= 399 && !(ok.isBool() && !ok.toBool())) return objeto;
    const QJsonValue texto = objeto.value(QLatin1String("error"));
    errorDelServicio(codigo, texto.isString() ? texto.toString() : QString());
}

}  // namespace lunavox
