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

#include "models.h"

class QNetworkAccessManager;
class QNetworkReply;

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

// Results made of several values. fromJson reads them from the whole answer and
// fails with ErrorLectura as the records do.
struct PaginaCanciones {
    QList<Song> songs;
    qint64 total = 0;
    static PaginaCanciones fromJson(const QJsonObject& o);
};

struct BandejaNotificaciones {
    QList<Notificacion> items;
    qint64 sinLeer = 0;
    static BandejaNotificaciones fromJson(const QJsonObject& o);
};

struct BibliotecaPlaylists {
    QList<Playlist> mias;
    QList<Playlist> seguidas;
    static BibliotecaPlaylists fromJson(const QJsonObject& o);
};

struct PlaylistConCanciones {
    Playlist playlist;
    QList<Song> songs;
    static PlaylistConCanciones fromJson(const QJsonObject& o);
};

struct AlbumConCanciones {
    Album album;
    QList<Song> songs;
    static AlbumConCanciones fromJson(const QJsonObject& o);
};

// Named arguments of the song list: api.canciones(100, {.artista = nombre, .orden = "recent"}).
struct OpcionesCanciones {
    // Initialised so that designated initialisers may leave any of them out.
    std::optional<QString> tipo = std::nullopt;
    std::optional<qint64> obra = std::nullopt;  // work id
    std::optional<QString> artista = std::nullopt;
    QString orden = QStringLiteral("plays");  // "plays" or "recent"
    int pagina = 1;
};

struct OpcionesChat {
    qint64 despuesDe = 0;  // only messages after this id; 0 for the latest ones
};

// Everything a playlist's owner can change, written as sent.
struct CambiosPlaylist {
    QString titulo = QString();
    std::optional<QString> descripcion = std::nullopt;
    bool publica = true;
    bool colaborativa = false;
};

// The service's JSON API. One instance for the process (Api::i()), with its own
// network manager so that connections stay open between requests. Every
// operation is a coroutine that fails with ApiError for anything the network or
// the service reports. Arguments are taken by value throughout: a started
// coroutine outlives the caller's temporaries.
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

    // Typed operations. Each reads the keys it needs from the answer; a missing
    // or mistyped required key fails with ErrorLectura naming it (not ApiError:
    // the request itself went through).
    QCoro::Task<HomeData> home();
    QCoro::Task<PaginaCanciones> canciones(int limit, OpcionesCanciones opciones = {});
    QCoro::Task<QList<Song>> relacionadas(qint64 songId);
    QCoro::Task<SongDetail> cancion(qint64 songId);
    QCoro::Task<double> valorar(qint64 songId, int score);  // the new average
    QCoro::Task<bool> alternarFavorita(qint64 songId);      // true: now a favourite
    QCoro::Task<> contarEscucha(qint64 songId);             // never fails
    QCoro::Task<QList<Comentario>> comentarios(qint64 songId);
    QCoro::Task<Comentario> comentar(qint64 songId, QString texto, std::optional<qint64> padre = {});
    QCoro::Task<QString> denunciarComentario(qint64 comentarioId, QString motivo);  // the text to show
    QCoro::Task<QList<Comentario>> chat(OpcionesChat opciones = {});
    QCoro::Task<QJsonObject> enviarChat(QString texto);
    // Both searches answer with "songs", "artists", "albums", "playlists", "users".
    QCoro::Task<QJsonObject> buscar(QString q);
    QCoro::Task<QJsonObject> buscarTipo(QString q, QString tipo);
    QCoro::Task<QList<Song>> ranking(QString tab, std::optional<QString> tipo = {});
    QCoro::Task<AlbumConCanciones> album(qint64 albumId);
    QCoro::Task<PlaylistConCanciones> playlist(qint64 playlistId);
    QCoro::Task<Playlist> crearPlaylist(QString titulo, bool publica);
    QCoro::Task<Playlist> editarPlaylist(qint64 playlistId, CambiosPlaylist cambios);
    QCoro::Task<Playlist> duplicarPlaylist(qint64 playlistId);
    QCoro::Task<QJsonObject> borrarPlaylist(qint64 playlistId);
    QCoro::Task<QJsonObject> ordenarPlaylist(qint64 playlistId, QList<qint64> songIds);
    QCoro::Task<bool> seguirPlaylist(qint64 playlistId);                  // true: now followed
    QCoro::Task<bool> anadirAPlaylist(qint64 playlistId, qint64 songId);  // true: it was already there
    QCoro::Task<QJsonObject> quitarDePlaylist(qint64 playlistId, qint64 songId);
    QCoro::Task<QList<Song>> favoritas();
    QCoro::Task<QList<Song>> historial();  // most recent first
    QCoro::Task<BibliotecaPlaylists> misPlaylists();
    QCoro::Task<BandejaNotificaciones> notificaciones();
    QCoro::Task<QJsonObject> marcarNotificacionesLeidas();
    QCoro::Task<Resumen> resumen(std::optional<int> anio = {});
    QCoro::Task<PerfilCompleto> perfil(QString nombre);

    // The envelope rule applied to a complete answer: the body must be UTF-8 JSON
    // holding an object; a status of 400 or more, or "ok": false, is the service's
    // own error. Throws ApiError; returns the object otherwise.
    static QJsonObject leerRespuesta(int codigo, const QByteArray& cuerpo);

    // The same rule with the records read straight from the bytes, for the
    // answers that are large or frequent: the same errors, in the same order
    // (an unreadable body, then the envelope, then a reading failure).
    static PaginaCanciones leerCanciones(int codigo, const QByteArray& cuerpo);
    static HomeData leerHome(int codigo, const QByteArray& cuerpo);
    static AlbumConCanciones leerAlbum(int codigo, const QByteArray& cuerpo);
    static PlaylistConCanciones leerPlaylist(int codigo, const QByteArray& cuerpo);

    // --- Test seam: tests and benchmarks point the client at a loopback server
    // and shorten the time limit. The program itself never calls these.
    void ponerBase(QString base);
    QString base() const { return _base; }
    void ponerLimite(std::chrono::milliseconds limite) { _limite = limite; }
    std::chrono::milliseconds limite() const { return _limite; }

signals:
    // A request that carried the listener's token was answered 401: the
    // service no longer takes that token. Emitted before the request fails.
    void tokenRechazado();

private:
    // Body fields in the order they are written on the wire.
    using Campos = QList<QPair<QString, QJsonValue>>;

    // A complete answer, before its body is read.
    struct Respuesta {
        int codigo = 0;
        QByteArray cuerpo;
    };

    Api();

    QCoro::Task<QJsonObject> _pedir(QByteArray metodo, QString ruta, std::optional<QByteArray> cuerpo = {},
                                    Consulta query = {});
    QCoro::Task<Respuesta> _intercambio(QByteArray metodo, QString ruta,
                                        std::optional<QByteArray> cuerpo = {}, Consulta query = {});
    QNetworkReply* _enviar(const QByteArray& metodo, const QUrl& url,
                           const std::optional<QByteArray>& cuerpo);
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
