/*
 * Turns records into their stored JSON and answers small questions about them, such as which image
 * or lyric text to use. JSON text is appended straight to one byte buffer: escribirSong and
 * User::toJsonTexto open an Objeto on it, which places braces and commas, while escribirCadena
 * escapes string values. The toJson methods build the same members as a QJsonObject instead, so a
 * stored field has to be added in both places. ErrorLectura carries a reading failure outwards,
 * gaining a longer key path at each enclosing record.
 */
#include "registros.h"

#include <QHashFunctions>

#include "nombres.h"

namespace lunavox {

ErrorLectura::ErrorLectura(QString registro, QString campo)
    : _registro(std::move(registro)), _campo(std::move(campo)) {
    // Uses the members because the parameters have already been moved from. The text is kept as
    // UTF-8 bytes so that the pointer what() returns stays valid as long as the exception does.
    _mensaje = QStringLiteral("No se pudo leer %1: el campo «%2» falta o no es válido")
                   .arg(_registro, _campo)
                   .toUtf8();
}

// Goes through the constructor so the message is rebuilt with the longer path: "id" inside "user"
// reads "user.id".
ErrorLectura ErrorLectura::dentroDe(const QString& prefijo) const {
    return ErrorLectura(_registro, prefijo + QLatin1Char('.') + _campo);
}

namespace {

// --- Writing JSON with keys in a fixed order --------------------------------

void escribirCadena(QByteArray& out, const QString& s) {
    QString esc;
    esc.reserve(s.size() + 2);
    esc += QLatin1Char('"');
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A surrogate without its partner has no UTF-8 form: written as an
        // escape, it reads back as the same unit instead of a "?".
        if (c.isSurrogate()) {
            const bool par = c.isHighSurrogate() ? i + 1 < s.size() && s[i + 1].isLowSurrogate()
                                                 : i > 0 && s[i - 1].isHighSurrogate();
            if (!par) {
                esc += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                continue;
            }
        }
        switch (c.unicode()) {
            case '"':
                esc += QLatin1String("\\\"");
                break;
            case '\\':
                esc += QLatin1String("\\\\");
                break;
            case '\b':
                esc += QLatin1String("\\b");
                break;
            case '\f':
                esc += QLatin1String("\\f");
                break;
            case '\n':
                esc += QLatin1String("\\n");
                break;
            case '\r':
                esc += QLatin1String("\\r");
                break;
            case '\t':
                esc += QLatin1String("\\t");
                break;
            default:
                if (c.unicode() < 0x20)
                    esc += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    esc += c;
        }
    }
    esc += QLatin1Char('"');
    out += esc.toUtf8();
}

// Its lifetime is the JSON object: the closing brace appears only on destruction, so the buffer
// must outlive it and is incomplete until then.
class Objeto {
public:
    explicit Objeto(QByteArray& out) : _out(out) { _out += '{'; }
    ~Objeto() { _out += '}'; }

    // Writes the comma before every key but the first, then the key and colon. The caller must
    // append exactly one value next. The key is not escaped, so it must hold no quotes or
    // backslashes.
    QByteArray& clave(const char* k) {
        if (!_primero) _out += ',';
        _primero = false;
        _out += '"';
        _out += k;
        _out += "\":";
        return _out;
    }
    void texto(const char* k, const QString& v) { escribirCadena(clave(k), v); }
    // An absent value keeps its key and is written as null, whereas an empty string is written as
    // "".
    void texto(const char* k, const std::optional<QString>& v) {
        if (v)
            texto(k, *v);
        else
            clave(k) += "null";
    }
    void entero(const char* k, qint64 v) { clave(k) += QByteArray::number(v); }
    void entero(const char* k, const std::optional<qint64>& v) {
        if (v)
            entero(k, *v);
        else
            clave(k) += "null";
    }

private:
    QByteArray& _out;
    bool _primero = true;
};

QJsonValue comoJson(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
QJsonValue comoJson(const std::optional<qint64>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// Appends without clearing, which lets songsToJsonTexto call it once per element. The order of
// these calls is the order of the stored keys.
void escribirSong(QByteArray& out, const Song& s) {
    Objeto o(out);
    o.entero("id", s.id);
    o.texto("title", s.title);
    o.texto("artist", s.artist);
    o.texto("cover", s.cover);
    o.texto("url", s.url);
    o.entero("duration", s.duration);
    o.texto("type", s.type);
    o.entero("year", s.year);
    o.texto("episode", s.episode);
    o.texto("work", s.work);
    o.entero("workId", s.workId);
    o.texto("color", s.color);
    o.entero("albumId", s.albumId);
    o.entero("plays", s.plays);
    o.entero("favorites", s.favorites);
}
}  // namespace

// ---------------------------------------------------------------------------
// Song

QString Song::subtitle() const {
    if (!artist.isEmpty()) return artist;
    return work.value_or(QString());
}

QJsonObject Song::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("artist"), artist);
    o.insert(QStringLiteral("cover"), comoJson(cover));
    o.insert(QStringLiteral("url"), url);
    o.insert(QStringLiteral("duration"), comoJson(duration));
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("year"), comoJson(year));
    o.insert(QStringLiteral("episode"), comoJson(episode));
    o.insert(QStringLiteral("work"), comoJson(work));
    o.insert(QStringLiteral("workId"), comoJson(workId));
    o.insert(QStringLiteral("color"), comoJson(color));
    o.insert(QStringLiteral("albumId"), comoJson(albumId));
    o.insert(QStringLiteral("plays"), plays);
    o.insert(QStringLiteral("favorites"), favorites);
    return o;
}

QByteArray Song::toJsonTexto() const {
    QByteArray out;
    escribirSong(out, *this);
    return out;
}

size_t qHash(const Song& s, size_t semilla) noexcept {
    // Hashes only the id, to agree with operator==. The leading :: is needed because this overload
    // hides the global ones inside the namespace.
    return ::qHash(s.id, semilla);
}

QByteArray songsToJsonTexto(const QList<Song>& songs) {
    QByteArray out;
    // A rough size per song plus the two brackets; longer songs just make the buffer grow.
    out.reserve(songs.size() * 256 + 2);
    out += '[';
    for (qsizetype i = 0; i < songs.size(); ++i) {
        if (i) out += ',';
        escribirSong(out, songs[i]);
    }
    out += ']';
    return out;
}

// ---------------------------------------------------------------------------
// Playlist

std::optional<QString> Playlist::image() const {
    // Presence decides, not content: a cover that is set but empty still wins over the mosaic.
    if (cover) return cover;
    if (!mosaic.isEmpty()) return mosaic.first();
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// User

QJsonObject User::toJson() const {
    // Filled before it is inserted below, since insert stores the value as it is at that moment.
    QJsonObject stats;
    stats.insert(QStringLiteral("favorites"), favorites);
    stats.insert(QStringLiteral("playlists"), playlists);
    stats.insert(QStringLiteral("plays"), plays);
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("username"), username);
    o.insert(QStringLiteral("displayName"), displayName);
    o.insert(QStringLiteral("email"), email);
    o.insert(QStringLiteral("avatar"), comoJson(avatar));
    o.insert(QStringLiteral("banner"), comoJson(banner));
    o.insert(QStringLiteral("role"), role);
    o.insert(QStringLiteral("stats"), stats);
    return o;
}

QByteArray User::toJsonTexto() const {
    QByteArray out;
    {
        // This block makes both writers close before out is returned. They are destroyed in
        // reverse order, so the brace of stats comes before the outer one.
        Objeto o(out);
        o.entero("id", id);
        o.texto("username", username);
        o.texto("displayName", displayName);
        o.texto("email", email);
        o.texto("avatar", avatar);
        o.texto("banner", banner);
        o.texto("role", role);
        o.clave("stats");
        // Opens right after the "stats" key, so its object becomes that key's value. It counts its
        // own commas, apart from those of the outer object.
        Objeto s(out);
        s.entero("favorites", favorites);
        s.entero("playlists", playlists);
        s.entero("plays", plays);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Perfil

QString Perfil::inicial() const {
    return inicialDe(displayName);
}

bool Perfil::esStaff() const {
    // Exact, case-sensitive match: "Admin" would not count.
    return role == QLatin1String("admin") || role == QLatin1String("moderator");
}

// ---------------------------------------------------------------------------
// SongDetail

std::optional<QString> SongDetail::letra(const QString& idioma) const {
    // The first entry with exactly this language code wins.
    for (const Letra& l : lyrics)
        if (l.idioma == idioma) return l.texto;
    return std::nullopt;
}

}  // namespace lunavox
