#pragma once

// Catalogue and account records as the service sends them, and their stored
// forms.
//
// Records are plain values: public fields named after their JSON keys, built
// once by fromJson and never changed afterwards (a newer state is a new
// record). Optional values are std::optional; every integer is qint64.
//
// Reading is strict where a record would be meaningless (a missing id, a text
// field holding a number, a list holding a non-object) and lenient everywhere
// else (an unreadable optional integer or date is simply absent). A strict
// failure throws ErrorLectura, which names the record and the key path.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace lunavox {

// A record could not be read. Not an ApiError: callers that wrap service
// calls let it through as a fault of the answer itself.
class ErrorLectura : public std::exception {
public:
    ErrorLectura(QString registro, QString campo);

    const QString& registro() const { return _registro; }  // "Song", "Playlist"…
    const QString& campo() const { return _campo; }        // "id", "songs[3].id"…
    const char* what() const noexcept override { return _mensaje.constData(); }

    // The same failure seen from an enclosing record: "songs[3]" + ".id".
    ErrorLectura dentroDe(const QString& prefijo) const;

private:
    QString _registro;
    QString _campo;
    QByteArray _mensaje;
};

// ---------------------------------------------------------------------------
// Shared readers

// The integer reader used by every record: a JSON number that is a whole
// number, or any other value whose text form is a decimal integer ("42").
// Everything else (missing, null, 1.5, "abc") is absent.
std::optional<qint64> leerEntero(const QJsonValue& v);

// The text form of any JSON value: strings as they are, numbers without a
// trailing ".0", true/false, arrays and objects as compact JSON, "" for
// null and undefined.
QString textoDe(const QJsonValue& v);

struct Song;
// Absent or null gives an empty list; anything else must be an array of objects.
QList<Song> songsFrom(const QJsonValue& v);

// Every record is read from the bytes of its document (lector_json.h), with
// one table of keys per record; the readers that take a parsed QJsonObject or
// QJsonValue write it back to bytes and read those, so that an answer and a
// stored form follow the same rules. The reader stands before the value.
class LectorJson;
struct SobreJson;
QList<Song> songsFrom(LectorJson& l);

// ---------------------------------------------------------------------------
// Records

struct Song {
    qint64 id = 0;
    QString title;
    QString artist;
    std::optional<QString> cover;
    QString url;
    std::optional<qint64> duration;  // seconds
    QString type = QStringLiteral("other");
    std::optional<qint64> year;
    std::optional<QString> episode;
    std::optional<QString> work;
    std::optional<qint64> workId;
    std::optional<QString> color;  // "#rrggbb", see colorHex
    std::optional<qint64> albumId;
    qint64 plays = 0;
    qint64 favorites = 0;
    std::optional<double> score;  // rankings only
    bool canRemove = false;       // may be removed from the playlist it was listed in

    QString subtitle() const;  // artist, else work, else ""

    static Song fromJson(const QJsonObject& o);
    static Song fromJson(LectorJson& l);  // the reader stands before an object

    // The stored form (history, downloads index, saved queue). score and
    // canRemove are not part of it. QJsonObject sorts its keys, so whatever
    // is written to disk goes through toJsonTexto, which keeps the order
    // id, title, artist, cover, url, duration, type, year, episode, work,
    // workId, color, albumId, plays, favorites.
    QJsonObject toJson() const;
    QByteArray toJsonTexto() const;

    // Songs are the same song when their ids match; nothing else counts.
    friend bool operator==(const Song& a, const Song& b) { return a.id == b.id; }
};
size_t qHash(const Song& s, size_t semilla = 0) noexcept;

// A JSON array of songs in their stored form, keys in order.
QByteArray songsToJsonTexto(const QList<Song>& songs);

struct Playlist {
    qint64 id = 0;
    QString title;
    std::optional<QString> description;
    std::optional<QString> cover;
    bool isPublic = true;
    bool collaborative = false;
    std::optional<QString> owner;  // display name
    std::optional<qint64> ownerId;
    // The owner's user name: what their profile is opened with (the display
    // name in `owner` may differ from it, or be shared by several users).
    std::optional<QString> ownerUsername;
    qint64 songCount = 0;
    qint64 followers = 0;
    QStringList mosaic;  // cover URLs
    bool isOwner = false;
    bool isFollowing = false;

    std::optional<QString> image() const;  // cover, else the first mosaic entry

    static Playlist fromJson(const QJsonObject& o);
    static Playlist fromJson(LectorJson& l);  // the reader stands before an object
};

// The signed-in account.
struct User {
    qint64 id = 0;
    QString username;
    QString displayName;
    QString email;
    std::optional<QString> avatar;
    std::optional<QString> banner;
    QString role = QStringLiteral("user");
    qint64 favorites = 0;  // "stats"."favorites"
    qint64 playlists = 0;  // "stats"."playlists"
    qint64 plays = 0;      // "stats"."plays"

    static User fromJson(const QJsonObject& o);
    static User fromJson(LectorJson& l);  // the reader stands before an object
    // Keys in order: id, username, displayName, email, avatar, banner, role,
    // stats {favorites, playlists, plays}. Write toJsonTexto to disk.
    QJsonObject toJson() const;
    QByteArray toJsonTexto() const;
};

// A public user, as shown beside comments, in search results and on profiles.
struct Perfil {
    qint64 id = 0;
    QString username;
    QString displayName;
    std::optional<QString> avatar;
    QString role = QStringLiteral("user");

    QString inicial() const;  // inicialDe(displayName), nombres.h
    bool esStaff() const;     // admin or moderator

    static Perfil fromJson(const QJsonObject& o);
    static Perfil fromJson(LectorJson& l);  // the reader stands before an object
};

struct PerfilCompleto {
    struct Enlace {
        QString name;
        QString type;
        QString value;
    };

    Perfil user;
    std::optional<QString> bio;
    std::optional<QString> banner;
    bool isMe = false;
    QMap<QString, qint64> stats;  // every key of "user"."stats"; a key that is missing counts 0
    QList<Enlace> links;
    QList<Song> top;
    QList<Song> recent;
    QList<Song> favorites;
    QList<Playlist> playlists;

    qint64 stat(const QString& clave) const { return stats.value(clave, 0); }

    // Reads the whole answer of the profile endpoint; with `sobre`, its
    // envelope members go there.
    static PerfilCompleto fromJson(const QJsonObject& o);
    static PerfilCompleto fromJson(LectorJson& l, SobreJson* sobre = nullptr);
};

struct Work {
    qint64 id = 0;
    QString name;
    QString color = QStringLiteral("#1e4d9c");
    std::optional<QString> cover;
    qint64 songCount = 0;

    static Work fromJson(const QJsonObject& o);
    static Work fromJson(LectorJson& l);  // the reader stands before an object
};

struct Album {
    qint64 id = 0;
    QString title;
    std::optional<QString> cover;
    std::optional<qint64> year;
    std::optional<QString> work;
    std::optional<QString> color;
    qint64 songCount = 0;
    std::optional<QString> description;

    static Album fromJson(const QJsonObject& o);
    static Album fromJson(LectorJson& l);  // the reader stands before an object
};

// Artists have no id: they are known by name.
struct Artist {
    QString name;
    qint64 songCount = 0;
    std::optional<QString> cover;

    static Artist fromJson(const QJsonObject& o);
    static Artist fromJson(LectorJson& l);  // the reader stands before an object
};

// A comment on a song, or a community chat message.
struct Comentario {
    qint64 id = 0;
    QString body;
    Perfil user;
    QString ago;  // relative time, written by the service
    std::optional<QDateTime> createdAt;
    bool mine = false;
    QList<Comentario> replies;

    static Comentario fromJson(const QJsonObject& o);
    static Comentario fromJson(LectorJson& l);  // the reader stands before an object
};

struct Notificacion {
    qint64 id = 0;
    QString type;
    QString title;
    QString body;
    std::optional<QString> link;  // a site path or a URL
    bool read = false;
    QString ago;

    static Notificacion fromJson(const QJsonObject& o);
    static Notificacion fromJson(LectorJson& l);  // the reader stands before an object
};

// One titled row of songs on the home screen.
struct HomeSection {
    QString id;
    QString title;
    QList<Song> songs;

    static HomeSection fromJson(const QJsonObject& o);
    static HomeSection fromJson(LectorJson& l);  // the reader stands before an object
};

// The home feed: the whole answer of the home endpoint.
struct HomeData {
    std::optional<Song> songOfWeek;
    QList<HomeSection> sections;
    QList<Playlist> playlists;
    QList<Album> albums;
    QList<Work> works;

    static HomeData fromJson(const QJsonObject& o);
    // The reader stands before the answer's object. Members that belong to the
    // envelope go to `sobre`; a reading failure is thrown only once the whole
    // object has been read, so that a malformed document is told first.
    static HomeData fromJson(LectorJson& l, SobreJson& sobre);
};

// The song page: read from the "song" object of the song endpoint.
struct SongDetail {
    struct Letra {
        QString idioma;  // "ja", "romaji", "es", "en"
        QString texto;   // as received, not trimmed
    };

    Song song;
    std::optional<QString> album;  // album title
    double rating = 0.0;
    qint64 ratingCount = 0;
    std::optional<qint64> myRating;
    QList<Letra> lyrics;  // in the order ja, romaji, es, en; only the non-blank ones

    std::optional<QString> letra(const QString& idioma) const;

    static SongDetail fromJson(const QJsonObject& o);
    static SongDetail fromJson(LectorJson& l);  // the reader stands before an object
};

// A yearly listening summary: the whole answer of the summary endpoint.
struct Resumen {
    struct CancionTop {
        Song song;
        qint64 times = 0;
    };
    struct ArtistaTop {
        QString name;
        qint64 times = 0;
    };
    struct ObraTop {
        QString name;
        QString color;
        qint64 times = 0;
    };
    struct TipoTop {
        QString type;
        qint64 times = 0;
    };
    struct MesTop {
        qint64 year = 0;
        qint64 month = 1;  // 1..12, guaranteed by the reader
        qint64 times = 0;
    };

    QList<qint64> years;
    qint64 plays = 0;
    qint64 seconds = 0;
    qint64 distinct = 0;
    qint64 days = 0;
    qint64 streak = 0;
    QList<CancionTop> topSongs;
    QList<ArtistaTop> topArtists;
    QList<ObraTop> topWorks;
    std::optional<TipoTop> type;  // favourite song type
    std::optional<MesTop> month;  // busiest month

    static Resumen fromJson(const QJsonObject& o);
    static Resumen fromJson(LectorJson& l, SobreJson* sobre = nullptr);  // as PerfilCompleto's
};

// Handed to a song's menu when the song is listed inside a playlist page.
struct PlaylistContexto {
    Playlist playlist;
    std::function<void()> recargar;  // reloads that playlist page
};

}  // namespace lunavox
