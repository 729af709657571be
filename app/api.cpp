/*
 * Turns calls on the service's JSON API into HTTP requests and their answers into records. An
 * operation builds its path, query or body and awaits _intercambio, which sends through _enviar,
 * follows redirects of reads under one time limit and hands back the status and the bytes. These
 * go either to leerRespuesta, which returns a QJsonObject, or to leerDeBytes, which reads records
 * straight from the bytes with the key tables. Both judge the envelope by the same rule and throw
 * ApiError. The token and the base address are shared by all requests and looked at again on each
 * hop.
 */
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

#include "campos_json.h"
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

// Hops count from 0, so five redirects are followed and at most six requests go out; a sixth
// redirect is handed back as the answer.
const QList<int> kRedirecciones = {301, 302, 303, 307, 308};
constexpr int kMaxSaltos = 5;

QString mensaje(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Errors that Qt derives from the HTTP status of a complete answer: the body is
// there and the envelope decides what went wrong.
bool esErrorDeEstado(QNetworkReply::NetworkError e) {
    // The ranges rely on the order of Qt's enum. A 404 gives ContentNotFoundError and a 503
    // ServiceUnavailableError, each inside a range; a 400 gives ProtocolInvalidOperationError,
    // which lies outside both and needs its own test.
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           e == QNetworkReply::ProtocolInvalidOperationError ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

// Code 0 and sinConexion go together here: there is no answer to judge. Only the TLS failure has
// its own text, because the listener can act on it.
ApiError fallaDeTransporte(QNetworkReply::NetworkError e) {
    if (e == QNetworkReply::SslHandshakeFailedError) return ApiError(mensaje(kSinConexionSegura), 0, true);
    // Socket-level failures (refused, reset, unreachable, lost mid-answer) and
    // whatever else the HTTP stack reports share one message.
    return ApiError(mensaje(kSinConexion), 0, true);
}

// ---------------------------------------------------------------------------
// Reading answers

[[noreturn]] void faltaClave(const QString& clave) {
    // The same record name that table failures carry, so an operation that looks up a key by hand
    // fails in the same way.
    throw ErrorLectura(QStringLiteral("respuesta"), clave);
}

// A count sent as a number, possibly with a fraction that is dropped; 0 when absent.
qint64 parteEnteraDe(LectorJson& l) {
    switch (l.tipo()) {
        case LectorJson::Tipo::Numero: {
            const double d = std::trunc(l.numero().real());
            // Converting a double outside the range of qint64 is undefined, so the limits stay
            // just below its end at about 9.22e18. 12.9 gives 12, -3.7 gives -3, and anything too
            // large or not finite gives 0.
            if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) return static_cast<qint64>(d);
            return 0;
        }
        case LectorJson::Tipo::Texto:
            return leerEntero(QJsonValue(l.texto())).value_or(0);
        default:
            // The value has to be consumed even though it is of no use, or the reader would not
            // get to the next key.
            l.saltar();
            return 0;
    }
}

// Gives parteEnteraDe the form of a table entry, with the target member fixed at compile time. It
// always returns true, as an unreadable count has already become 0.
template <auto M>
bool parteEntera(LectorJson& l, campos::ClaseDe<M>& r) {
    r.*M = parteEnteraDe(l);
    return true;
}

// Strict on purpose of the type: 1, "true" and a missing key all count as false.
bool literalTrue(const QJsonObject& o, QLatin1StringView clave) {
    const QJsonValue v = o.value(clave);
    return v.isBool() && v.toBool();
}

QString id(qint64 n) {
    return QString::number(n);
}

// --- The keys of each answer ------------------------------------------------

using campos::Campo;
using campos::kRequerido;
using campos::registro;
using campos::registros;

// An answer whose one key of interest holds a record, or a list of them.
template <class T>
struct Bajo {
    // The operations take this out at once, so callers of Api see the plain record and not the
    // wrapper.
    T valor;
};

// Each row ties a JSON key to the reader that fills one member; kRequerido marks keys whose
// absence is a failure. The same table serves the reading from bytes and fromJson, so a changed
// key takes effect in both.
constexpr Campo<PaginaCanciones> kPaginaCanciones[] = {
    {"songs"_L1, registros<&PaginaCanciones::songs>},
    {"total"_L1, parteEntera<&PaginaCanciones::total>},
};
constexpr Campo<BandejaNotificaciones> kBandejaNotificaciones[] = {
    {"items"_L1, registros<&BandejaNotificaciones::items>},
    {"unread"_L1, parteEntera<&BandejaNotificaciones::sinLeer>},
};
constexpr Campo<BibliotecaPlaylists> kBibliotecaPlaylists[] = {
    {"own"_L1, registros<&BibliotecaPlaylists::mias>},
    {"followed"_L1, registros<&BibliotecaPlaylists::seguidas>},
};
// The playlist itself must be there, while "songs" may be missing without a failure. The album
// table below follows the same rule.
constexpr Campo<PlaylistConCanciones> kPlaylistConCanciones[] = {
    {"playlist"_L1, registro<&PlaylistConCanciones::playlist>, kRequerido},
    {"songs"_L1, registros<&PlaylistConCanciones::songs>},
};
constexpr Campo<AlbumConCanciones> kAlbumConCanciones[] = {
    {"album"_L1, registro<&AlbumConCanciones::album>, kRequerido},
    {"songs"_L1, registros<&AlbumConCanciones::songs>},
};
constexpr Campo<Bajo<SongDetail>> kCancion[] = {{"song"_L1, registro<&Bajo<SongDetail>::valor>, kRequerido}};
constexpr Campo<Bajo<Comentario>> kComentario[] = {
    {"comment"_L1, registro<&Bajo<Comentario>::valor>, kRequerido}};
constexpr Campo<Bajo<Playlist>> kPlaylist[] = {{"playlist"_L1, registro<&Bajo<Playlist>::valor>, kRequerido}};
// Here the list is required, unlike "songs" above: an answer without it fails instead of passing
// for an empty thread. Chat messages use the same record type under another key.
constexpr Campo<Bajo<QList<Comentario>>> kComentarios[] = {
    {"comments"_L1, registros<&Bajo<QList<Comentario>>::valor>, kRequerido}};
constexpr Campo<Bajo<QList<Comentario>>> kMensajes[] = {
    {"messages"_L1, registros<&Bajo<QList<Comentario>>::valor>, kRequerido}};

// The answer's object read with its table. Its failures name "respuesta", or
// the record a failure inside one of them names.
template <class R, std::size_t N>
R leerTabla(LectorJson& l, const Campo<R> (&tabla)[N], SobreJson* sobre = nullptr) {
    // When sobre is given, the envelope's own keys are collected in the same pass over the object.
    // desdeObjeto leaves it null and so judges no envelope.
    R r;
    campos::leerObjeto(l, r, campos::Tabla<R>{nullptr, tabla}, sobre);
    return r;
}

// An answer already parsed, read through the same table.
template <class R, std::size_t N>
R desdeObjeto(const QJsonObject& o, const Campo<R> (&tabla)[N]) {
    // The tables are read by LectorJson, which works on bytes, so the object is written out again
    // first. That costs a second pass, which the leer functions of Api avoid by starting from the
    // received bytes.
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    LectorJson l(bytes);
    return leerTabla(l, tabla);
}

// An answer did arrive, so sinConexion is false and the status is kept. An HTML page sent with
// status 200 ends here and shows (200).
[[noreturn]] void noValida(int codigo) {
    throw ApiError(QStringLiteral("Respuesta no válida del servidor (%1).").arg(codigo), codigo, false);
}

// The parameter hides the function mensaje(), which is why the default text is converted directly
// below.
[[noreturn]] void errorDelServicio(int codigo, QString mensaje) {
    // A blank notice tells the listener nothing.
    if (mensaje.trimmed().isEmpty()) mensaje = QString::fromUtf8(kAlgoHaFallado);
    throw ApiError(mensaje, codigo, false);
}

// The envelope rule over the bytes. leer(lector, sobre) reads the answer's
// object, throwing a reading failure only after the whole object (see
// leerObjeto); it is held back until the document and the envelope are
// known to be fine.
template <class F>
auto leerDeBytes(int codigo, const QByteArray& cuerpo, F&& leer) {
    using T = decltype(leer(std::declval<LectorJson&>(), std::declval<SobreJson&>()));
    LectorJson l(cuerpo);
    SobreJson sobre;
    // At most one of these two is filled: the value when the read succeeds, or a copy of the
    // failure, which has to outlive its catch block.
    std::optional<T> valor;
    std::optional<ErrorLectura> fallo;
    // Two levels, because the two failures rank differently. A reading failure is held and
    // terminar() still runs, so a document that turns out to be malformed further on is reported
    // as not valid rather than as a missing key.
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
    // The envelope comes before the held failure. A 404 with {"ok":false,"error":"No existe"} also
    // lacks its required "song", but the listener must see "No existe" with code 404 and not a
    // complaint about the key.
    if (codigo > 399 || sobre.okFalso) errorDelServicio(codigo, sobre.error.value_or(QString()));
    if (fallo) throw *fallo;
    // Reached only when the read succeeded, so valor is filled.
    return std::move(*valor);
}

// Each turn of the redirect loop releases its reply through this. The coroutine may be running
// inside that reply's finished signal, so the deletion waits for the event loop.
struct BorrarLuego {
    void operator()(QObject* o) const { o->deleteLater(); }
};

}  // namespace

// _fuente and _utf8 are made from the member mensaje, which works because the class declares it
// before them; members are initialised in order of declaration.
ApiError::ApiError(QString m, int c, bool s)
    : mensaje(std::move(m)), codigo(c), sinConexion(s), _fuente(mensaje), _utf8(mensaje.toUtf8()) {}

const char* ApiError::what() const noexcept {
    // The fields are public; keep the text form in step if someone rewrote mensaje.
    if (_fuente != mensaje) {
        _fuente = mensaje;
        _utf8 = mensaje.toUtf8();
    }
    // The pointer belongs to _utf8, so it is good only while the exception lives, and a what()
    // after a change of mensaje replaces the text behind it.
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

// Keeps _base and _origen in step: _url builds on the first and _esBase compares with the second
// to decide where the token may go. Trailing slashes are dropped because _url adds its own.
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

// Built for each destination, so a redirected request decides about the token again, with the
// value it has at that moment.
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
    // An address that is not valid is returned as it is; _intercambio rejects it before anything
    // is sent.
    if (query.isEmpty() || !url.isValid()) return url;
    // Encoded by hand: QUrlQuery would leave "+" as is (read as a space by most
    // servers) and decode percent sequences inside values.
    QString q = url.query(QUrl::FullyEncoded);
    // The value "a+b c" goes out as a%2Bb%20c. A query already present in ruta stays in front,
    // joined with "&".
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
        // Each field is written as an object of its own, {"score":5}, and loses its outer braces,
        // so Qt does the escaping while the order stays that of the list. As s starts with "{", a
        // size above 1 means that a field is already there. An empty list gives {}.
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

// The caller takes charge of the returned reply and must release it. Only POST sends cuerpo.
QNetworkReply* Api::_enviar(const QByteArray& metodo, const QUrl& url,
                            const std::optional<QByteArray>& cuerpo) {
    QNetworkRequest peticion(url);
    if (url.scheme() == QLatin1String("https")) {
        // Taken from the default of the moment: certificates may be added to it
        // after this client was made.
        QSslConfiguration tls = peticion.sslConfiguration();
        // Set whatever the default configuration says, so a change to that default cannot switch
        // off the check of the server's certificate.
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

// The route for answers that callers receive as a plain object. The typed reads go to _intercambio
// themselves and keep the bytes.
QCoro::Task<QJsonObject> Api::_pedir(QByteArray metodo, QString ruta, std::optional<QByteArray> cuerpo,
                                     Consulta query) {
    const Respuesta r =
        co_await _intercambio(std::move(metodo), std::move(ruta), std::move(cuerpo), std::move(query));
    co_return leerRespuesta(r.codigo, r.cuerpo);
}

QCoro::Task<Api::Respuesta> Api::_intercambio(QByteArray metodo, QString ruta,
                                              std::optional<QByteArray> cuerpo, Consulta query) {
    QUrl url = _url(ruta, query);
    // Qt's manager also opens other schemes, such as file:, so only http and https with a host get
    // through. In a coroutine this throw reaches the caller at its co_await.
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
    // The lambda refers to locals of the coroutine. limite is declared after agotado and enCurso
    // and so is destroyed before them, which keeps it from firing into variables that are gone;
    // keep that order.
    QObject::connect(&limite, &QTimer::timeout, &limite, [&agotado, &enCurso] {
        agotado = true;
        if (enCurso) enCurso->abort();
    });
    // Started once, outside the loop: with the default of 20 seconds, a first hop that takes 15
    // leaves 5 for everything after it.
    limite.start(_limite);

    for (int saltos = 0;; ++saltos) {
        const std::unique_ptr<QNetworkReply, BorrarLuego> respuesta(_enviar(metodo, url, cuerpo));
        QNetworkReply* r = respuesta.get();
        enCurso = r;
        co_await r;
        enCurso = nullptr;

        // Must come before the look at the error: abort() leaves a cancellation error, which would
        // otherwise be reported as a lost connection.
        if (agotado) throw ApiError(mensaje(kTardaDemasiado), 0, true);
        const QVariant estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError e = r->error();
        // An error with a status is not always a failed transport. A 404 goes on to the envelope,
        // while a connection lost after a 200 header has a status too but stops here.
        if (e != QNetworkReply::NoError && !(estado.isValid() && esErrorDeEstado(e)))
            throw fallaDeTransporte(e);
        if (!estado.isValid()) throw ApiError(mensaje(kSinConexion), 0, true);

        // Only reads are repeated at a new address, and only within the API's
        // own origin; anything else is judged as the answer it is.
        const int codigo = estado.toInt();
        if (metodo == "GET" && kRedirecciones.contains(codigo) && saltos < kMaxSaltos) {
            // A relative Location is resolved against the address just asked, which after a
            // redirect is no longer the first one.
            const QUrl destino = url.resolved(QUrl::fromEncoded(r->rawHeader("Location")));
            // A redirect to another origin falls through and is returned as a 3xx answer, which
            // then usually fails as a body that is not valid JSON.
            if (destino.isValid() && _esBase(destino)) {
                url = destino;
                continue;
            }
        }
        // Compares what was sent with the token of now. If the listener signed in again while the
        // request was on its way, a 401 for the old token must not reject the new one; requests
        // sent without a token never emit.
        if (codigo == 401 && r->request().hasRawHeader("Authorization") && token &&
            r->request().rawHeader("Authorization") == "Bearer " + token->toUtf8())
            emit tokenRechazado();
        co_return Respuesta{codigo, r->readAll()};
    }
}

// ---------------------------------------------------------------------------
// Results

PaginaCanciones PaginaCanciones::fromJson(const QJsonObject& o) {
    // These conversions take the object as given and do not look at "ok" or "error".
    return desdeObjeto(o, kPaginaCanciones);
}

BandejaNotificaciones BandejaNotificaciones::fromJson(const QJsonObject& o) {
    return desdeObjeto(o, kBandejaNotificaciones);
}

BibliotecaPlaylists BibliotecaPlaylists::fromJson(const QJsonObject& o) {
    return desdeObjeto(o, kBibliotecaPlaylists);
}

PlaylistConCanciones PlaylistConCanciones::fromJson(const QJsonObject& o) {
    return desdeObjeto(o, kPlaylistConCanciones);
}

AlbumConCanciones AlbumConCanciones::fromJson(const QJsonObject& o) {
    return desdeObjeto(o, kAlbumConCanciones);
}

namespace {

// A whole answer read with its table, under the envelope rule.
template <class R, std::size_t N>
R leerCon(int codigo, const QByteArray& cuerpo, const Campo<R> (&tabla)[N]) {
    // Capturing by reference is fine here because leerDeBytes calls the function before it
    // returns.
    return leerDeBytes(codigo, cuerpo,
                       [&](LectorJson& l, SobreJson& sobre) { return leerTabla(l, tabla, &sobre); });
}

}  // namespace

// Also reads the related, ranking, favourite and history answers, whose callers keep only the
// songs and drop the total.
PaginaCanciones Api::leerCanciones(int codigo, const QByteArray& cuerpo) {
    return leerCon(codigo, cuerpo, kPaginaCanciones);
}

HomeData Api::leerHome(int codigo, const QByteArray& cuerpo) {
    return leerDeBytes(codigo, cuerpo,
                       [](LectorJson& l, SobreJson& sobre) { return HomeData::fromJson(l, sobre); });
}

AlbumConCanciones Api::leerAlbum(int codigo, const QByteArray& cuerpo) {
    return leerCon(codigo, cuerpo, kAlbumConCanciones);
}

PlaylistConCanciones Api::leerPlaylist(int codigo, const QByteArray& cuerpo) {
    return leerCon(codigo, cuerpo, kPlaylistConCanciones);
}

// ---------------------------------------------------------------------------
// Typed operations

QCoro::Task<HomeData> Api::home() {
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("home"));
    co_return leerHome(r.codigo, r.cuerpo);
}

QCoro::Task<PaginaCanciones> Api::canciones(int limit, OpcionesCanciones op) {
    // Options left empty send no parameter. With a limit of 100 and only artista set to X, the
    // query is artist=X&order=plays&page=1&limit=100.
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
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("songs/%1").arg(songId));
    co_return leerCon(r.codigo, r.cuerpo, kCancion).valor;
}

QCoro::Task<double> Api::valorar(qint64 songId, int score) {
    Campos campos{{QStringLiteral("score"), score}};
    const QJsonObject o = co_await _post(QStringLiteral("songs/%1/rate").arg(songId), std::move(campos));
    const QJsonValue v = o.value(QLatin1String("rating"));
    // Any JSON number passes, 4 as well as 4.5, but the text "4.5" does not. The failure is an
    // ErrorLectura, since the request itself succeeded.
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
        // Only the exception is swallowed: a 401 has by then already emitted tokenRechazado.
        co_await post(QStringLiteral("songs/%1/play").arg(songId));
    } catch (const std::exception&) {
    }
}

QCoro::Task<QList<Comentario>> Api::comentarios(qint64 songId) {
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("songs/%1/comments").arg(songId));
    co_return leerCon(r.codigo, r.cuerpo, kComentarios).valor;
}

QCoro::Task<Comentario> Api::comentar(qint64 songId, QString texto, std::optional<qint64> padre) {
    Campos campos{{QStringLiteral("body"), texto}};
    // A comment without a parent leaves the key out altogether instead of sending null.
    if (padre) campos.append({QStringLiteral("parent_id"), *padre});
    const Respuesta r =
        co_await _intercambio("POST", QStringLiteral("songs/%1/comments").arg(songId), _json(campos));
    co_return leerCon(r.codigo, r.cuerpo, kComentario).valor;
}

QCoro::Task<QString> Api::denunciarComentario(qint64 comentarioId, QString motivo) {
    Campos campos{{QStringLiteral("reason"), motivo}};
    const QJsonObject o =
        co_await _post(QStringLiteral("comments/%1/report").arg(comentarioId), std::move(campos));
    const QJsonValue msg = o.value(QLatin1String("msg"));
    // A missing or non-text "msg" is no failure, as the report was accepted; the listener gets a
    // fixed thank-you instead.
    co_return msg.isString() ? msg.toString() : QStringLiteral("Gracias por avisar.");
}

QCoro::Task<QList<Comentario>> Api::chat(OpcionesChat op) {
    Consulta q;
    // With 0 or less the parameter is left out.
    if (op.despuesDe > 0) q.append({QStringLiteral("after"), id(op.despuesDe)});
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("chat"), std::nullopt, std::move(q));
    co_return leerCon(r.codigo, r.cuerpo, kMensajes).valor;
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
    const Respuesta r = co_await _intercambio("POST", QStringLiteral("playlists"), _json(campos));
    co_return leerCon(r.codigo, r.cuerpo, kPlaylist).valor;
}

QCoro::Task<Playlist> Api::editarPlaylist(qint64 playlistId, CambiosPlaylist c) {
    // All four fields are sent each time, so one left alone in CambiosPlaylist goes out as its
    // default: an empty title, a null description, public, not collaborative. Fill in the current
    // values before changing one of them.
    Campos campos{{QStringLiteral("title"), c.titulo},
                  {QStringLiteral("description"), c.descripcion ? QJsonValue(*c.descripcion) : QJsonValue()},
                  {QStringLiteral("is_public"), c.publica},
                  {QStringLiteral("is_collaborative"), c.colaborativa}};
    const Respuesta r =
        co_await _intercambio("POST", QStringLiteral("playlists/%1").arg(playlistId), _json(campos));
    co_return leerCon(r.codigo, r.cuerpo, kPlaylist).valor;
}

QCoro::Task<Playlist> Api::duplicarPlaylist(qint64 playlistId) {
    // The empty object is passed explicitly because _enviar sets the JSON Content-Type only when
    // it is given a body.
    const Respuesta r = co_await _intercambio("POST", QStringLiteral("playlists/%1/clone").arg(playlistId),
                                              QByteArrayLiteral("{}"));
    co_return leerCon(r.codigo, r.cuerpo, kPlaylist).valor;
}

QCoro::Task<QJsonObject> Api::borrarPlaylist(qint64 playlistId) {
    co_return co_await eliminar(QStringLiteral("playlists/%1").arg(playlistId));
}

QCoro::Task<QJsonObject> Api::ordenarPlaylist(qint64 playlistId, QList<qint64> songIds) {
    // The order of the array is the message: ids 7 and 3 are sent as {"song_ids":[7,3]}.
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
    // False means that the answer did not say "already": true, not that the addition failed; a
    // failure throws.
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
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("me/playlists"));
    co_return leerCon(r.codigo, r.cuerpo, kBibliotecaPlaylists);
}

QCoro::Task<BandejaNotificaciones> Api::notificaciones() {
    const Respuesta r = co_await _intercambio("GET", QStringLiteral("me/notifications"));
    co_return leerCon(r.codigo, r.cuerpo, kBandejaNotificaciones);
}

QCoro::Task<QJsonObject> Api::marcarNotificacionesLeidas() {
    co_return co_await post(QStringLiteral("me/notifications/read"));
}

QCoro::Task<Resumen> Api::resumen(std::optional<int> anio) {
    Consulta q;
    // Without a year the parameter is left out and the choice falls to the service.
    if (anio) q.append({QStringLiteral("year"), QString::number(*anio)});
    const Respuesta r =
        co_await _intercambio("GET", QStringLiteral("me/summary"), std::nullopt, std::move(q));
    co_return leerDeBytes(r.codigo, r.cuerpo,
                          [](LectorJson& l, SobreJson& sobre) { return Resumen::fromJson(l, &sobre); });
}

QCoro::Task<PerfilCompleto> Api::perfil(QString nombre) {
    // One path segment whatever the name holds: "/" and "?" are encoded too.
    const Respuesta r = co_await _intercambio(
        "GET", QStringLiteral("users/") + QString::fromLatin1(QUrl::toPercentEncoding(nombre)));
    co_return leerDeBytes(r.codigo, r.cuerpo, [](LectorJson& l, SobreJson& sobre) {
        return PerfilCompleto::fromJson(l, &sobre);
    });
}

// ---------------------------------------------------------------------------
// Envelope

QJsonObject Api::leerRespuesta(int codigo, const QByteArray& cuerpo) {
    // Qt's parser rejects malformed UTF-8 (overlong forms, surrogates) as a parse error.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(cuerpo, &error);
    // Runs before the status is looked at, so a 502 with an HTML body is reported as not valid. An
    // array or a bare value is good JSON but is refused too.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) noValida(codigo);
    QJsonObject objeto = doc.object();
    const QJsonValue ok = objeto.value(QLatin1String("ok"));
    // Only a literal false counts: a 200 without "ok", or with "ok": 0, passes, while a 404 is an
    // error even with "ok": true.
    if (codigo <= 399 && !(ok.isBool() && !ok.toBool())) return objeto;
    const QJsonValue texto = objeto.value(QLatin1String("error"));
    // Never returns, which is why no return follows. An "error" that is not text becomes empty and
    // is replaced by the general message.
    errorDelServicio(codigo, texto.isString() ? texto.toString() : QString());
}

}  // namespace lunavox
