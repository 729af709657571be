/*
 * Turns JSON into the program's records, writes songs and users back, and formats durations,
 * counts, colours and song types for display. A record's fromJson wraps its object in a Lector,
 * whose methods decide what a missing or mistyped field does: throw ErrorLectura, fall back to a
 * default, or read as none. A failure inside a nested object or list entry is caught and thrown
 * again with its path extended, so the message leads to the exact field. Text output goes through
 * Objeto, which appends straight to a byte array and keeps the keys in the order they are written.
 */
#include "models.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>
#include <QVariant>
#include <cmath>

namespace lunavox {

// The parameters have been moved from by the time the body runs, so the message is built from the
// members.
ErrorLectura::ErrorLectura(QString registro, QString campo)
    : _registro(std::move(registro)), _campo(std::move(campo)) {
    // Both texts go into one arg call, so a "%2" inside the record name would not be taken for a
    // placeholder.
    _mensaje = QStringLiteral("No se pudo leer %1: el campo «%2» falta o no es válido")
                   .arg(_registro, _campo)
                   .toUtf8();
}

// Returns a new error for the same record with the path extended at the front: the prefix "[3]"
// over the field "id" gives "[3].id".
ErrorLectura ErrorLectura::dentroDe(const QString& prefijo) const {
    return ErrorLectura(_registro, prefijo + QLatin1Char('.') + _campo);
}

// The mask keeps the low 24 bits, and the padding keeps leading zeros: 0x0000ff gives "#0000ff".
QString Color::nombre() const {
    return QStringLiteral("#%1").arg(rgba() & 0xffffff, 6, 16, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------
// Shared readers

namespace {

// Accepts an optional sign followed by at least one ASCII digit. It is stricter than toLongLong,
// which would let surrounding spaces through; a lone "-" fails because no digit follows it.
bool esDecimal(const QString& s) {
    int i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) ++i;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

// Reads a whole number sent either as a JSON number or as a decimal string, and gives none for
// anything that is not exactly a qint64. It does not throw: the caller chooses between failing and
// using a default.
std::optional<qint64> leerEntero(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Double: {
            // The parser keeps whole numbers that fit as integers; only true
            // doubles need the range and fraction checks.
            const QVariant var = v.toVariant();
            // Taken straight from the integer, because a trip through double would lose digits
            // above 2^53.
            if (var.metaType() == QMetaType::fromType<qlonglong>()) return var.toLongLong();
            const double d = v.toDouble();
            // A fraction is refused, not rounded: 2.5 gives none. The finite test comes first
            // because an infinity equals its own truncation.
            if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
            // 2^63 is exactly representable; anything at or above it does not fit.
            if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
            // The cast is defined only because the range was checked above.
            return static_cast<qint64>(d);
        }
        case QJsonValue::String: {
            const QString s = v.toString();
            if (!esDecimal(s)) return std::nullopt;
            bool ok = false;
            const qint64 n = s.toLongLong(&ok, 10);
            // A string may be all digits and still not fit: "9223372036854775808" passes
            // esDecimal, then clears ok and gives none.
            return ok ? std::optional<qint64>(n) : std::nullopt;
        }
        default:
            return std::nullopt;  // booleans, arrays and objects never read as integers
    }
}

// Gives a text for whatever the value holds, without failing. Arrays and objects become compact
// JSON, while null and a missing key become a null string, so a caller that must tell those from
// an empty text has to test for them first.
QString textoDe(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            const QVariant var = v.toVariant();
            // Whole numbers are printed from the integer, which keeps all their digits and avoids
            // an exponent.
            if (var.metaType() == QMetaType::fromType<qlonglong>()) return QString::number(var.toLongLong());
            // The shortest form that reads back as the same double, so 0.1 stays "0.1".
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        }
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    return QString();
}

namespace {

// QJsonObject::value gives undefined for a missing key, so a key that is not there and an explicit
// null are treated alike.
bool ausente(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

// Builds the path of a list entry: "songs" and 2 give "songs[2]". With an empty list name it gives
// "[2]", the form songsFrom uses for a bare array.
QString elemento(const QString& lista, qsizetype i) {
    return QStringLiteral("%1[%2]").arg(lista).arg(i);
}

// Reads the fields of one record, naming the record in its failures.
class Lector {
public:
    Lector(const QJsonObject& o, const char* registro) : _o(o), _registro(registro) {}

    const QJsonObject& objeto() const { return _o; }
    QJsonValue valor(const QString& k) const { return _o.value(k); }

    // Being noreturn, it lets the readers use a value right after the check that calls it, with no
    // other way out to handle.
    [[noreturn]] void fallar(const QString& campo) const {
        throw ErrorLectura(QString::fromLatin1(_registro), campo);
    }

    // The number may come as a string, so "12" is accepted. Missing, null, fractional and
    // overflowing values all throw.
    qint64 enteroRequerido(const QString& k) const {
        const auto n = leerEntero(_o.value(k));
        if (!n) fallar(k);
        return *n;
    }
    // Lenient, unlike the text readers: a value that cannot be read as an integer is none, not a
    // failure.
    std::optional<qint64> entero(const QString& k) const { return leerEntero(_o.value(k)); }
    // The default therefore also replaces an invalid value, not just a missing one.
    qint64 entero(const QString& k, qint64 porDefecto) const { return entero(k).value_or(porDefecto); }

    // Numbers are not converted: an id sent as 5 where text is expected throws.
    QString textoRequerido(const QString& k) const {
        const QJsonValue v = _o.value(k);
        if (!v.isString()) fallar(k);
        return v.toString();
    }
    // Missing or null is none, a string is itself, and another type throws, so a mistyped text is
    // reported instead of passing for an absent one.
    std::optional<QString> textoOpcional(const QString& k) const {
        const QJsonValue v = _o.value(k);
        if (ausente(v)) return std::nullopt;
        if (!v.isString()) fallar(k);
        return v.toString();
    }
    // The default stands in for missing or null. An empty string is a value and is kept, and a
    // wrong type still throws.
    QString texto(const QString& k, const QString& porDefecto = QString()) const {
        return textoOpcional(k).value_or(porDefecto);
    }
    // Any JSON value, as text; null and missing are none.
    std::optional<QString> formaTexto(const QString& k) const {
        const QJsonValue v = _o.value(k);
        if (ausente(v)) return std::nullopt;
        return textoDe(v);
    }

    // True only for a literal JSON true; 1, "true" and a missing key all read as false.
    bool bandera(const QString& k) const {
        const QJsonValue v = _o.value(k);
        return v.isBool() && v.toBool();
    }
    // Covers integers as well, since JSON has a single number type. A number written as a string
    // is not parsed and gives none.
    std::optional<double> real(const QString& k) const {
        const QJsonValue v = _o.value(k);
        if (!v.isDouble()) return std::nullopt;
        return v.toDouble();
    }

    // A nested object, or an empty one when the key holds anything else.
    QJsonObject objetoOVacio(const QString& k) const { return _o.value(k).toObject(); }

    // Reads a list of records of a type that has its own fromJson. Missing or null is an empty
    // list. One bad entry makes the whole list fail, since the exception leaves the function and
    // the entries already read are dropped.
    template <class T>
    QList<T> lista(const QString& k) const {
        const QJsonValue v = _o.value(k);
        if (ausente(v)) return {};
        if (!v.isArray()) fallar(k);
        const QJsonArray a = v.toArray();
        QList<T> res;
        res.reserve(a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            // The path is only spelled out on failure: lists can hold thousands of songs.
            if (!a[i].isObject()) fallar(elemento(k, i));
            try {
                res.append(T::fromJson(a[i].toObject()));
            } catch (const ErrorLectura& e) {
                // The failure takes the name of the record that owns the list and a path that
                // starts at its key. A playlist without an id, third in HomeData, is reported as
                // "playlists[2].id" of HomeData.
                throw ErrorLectura(QString::fromLatin1(_registro),
                                   elemento(k, i) + QLatin1Char('.') + e.campo());
            }
        }
        return res;
    }
    QList<Song> canciones(const QString& k) const { return lista<Song>(k); }

    // An element read by hand inside a list; keeps the path in its failure.
    template <class F>
    auto conRuta(const QString& ruta, F&& leer) const {
        try {
            return leer();
        } catch (const ErrorLectura& e) {
            // Just the field path of the inner failure is kept; the record name becomes this
            // reader's. Nested calls each put their own step in front, so the outermost ends up
            // first.
            throw ErrorLectura(QString::fromLatin1(_registro), ruta + QLatin1Char('.') + e.campo());
        }
    }

private:
    // Kept by reference, so the object must outlive the reader. A nested object has to be stored
    // in a local before a Lector is built on it; a temporary would leave this dangling.
    const QJsonObject& _o;
    const char* _registro;
};

// Walks a list of objects by hand, for entries that are not records of their own.
template <class F>
void porCadaObjeto(const Lector& l, const QString& k, F&& leer) {
    // Follows the rules of Lector::lista: missing or null means nothing to walk, while another
    // type, or an entry that is not an object, throws.
    const QJsonValue v = l.valor(k);
    if (ausente(v)) return;
    if (!v.isArray()) l.fallar(k);
    const QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a[i].isObject()) l.fallar(elemento(k, i));
        const QJsonObject e = a[i].toObject();
        // A failure thrown by the callback gains the entry's position, so callbacks report plain
        // field names.
        l.conRuta(elemento(k, i), [&] {
            leer(e);
            return 0;
        });
    }
}

// --- Writing JSON with keys in a fixed order --------------------------------

void escribirCadena(QByteArray& out, const QString& s) {
    // The text is escaped in UTF-16 and converted once at the end. Converting character by
    // character would split the surrogate pairs of emoji and other characters outside the basic
    // plane.
    QString esc;
    esc.reserve(s.size() + 2);
    esc += QLatin1Char('"');
    for (const QChar c : s) {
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

// Writes one JSON object: the constructor puts the opening brace and the destructor the closing
// one. The text is therefore valid only after the Objeto has gone out of scope, and the byte array
// must outlive it.
class Objeto {
public:
    explicit Objeto(QByteArray& out) : _out(out) { _out += '{'; }
    ~Objeto() { _out += '}'; }

    // Writes the separator and the key, then returns the buffer, to which the caller must append
    // exactly one value. The key is not escaped, so it has to be plain text without quotes or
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
    // None is written as null instead of leaving the key out, so the set of keys is the same for
    // every record.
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
    // True until the first key is written; it keeps a comma from following the opening brace.
    bool _primero = true;
};

// The QJsonObject counterpart of Objeto's optional overloads: none becomes an explicit null.
QJsonValue comoJson(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
QJsonValue comoJson(const std::optional<qint64>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// The order of these calls is the order of the keys in the text. The fields match those of
// Song::toJson, so a field added to one belongs in the other too. The closing brace is written
// when o is destroyed on return.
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

// Reads songs from a bare array, one that is not under a key of some record. The rules are those
// of Lector::lista, but failures name Song, and their path starts with the position, as in
// "[4].id".
QList<Song> songsFrom(const QJsonValue& v) {
    if (ausente(v)) return {};
    // The path "[]" stands for the list itself, as there is no key to name.
    if (!v.isArray()) throw ErrorLectura(QStringLiteral("Song"), QStringLiteral("[]"));
    const QJsonArray a = v.toArray();
    QList<Song> res;
    res.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a[i].isObject()) throw ErrorLectura(QStringLiteral("Song"), elemento(QString(), i));
        try {
            res.append(Song::fromJson(a[i].toObject()));
        } catch (const ErrorLectura& e) {
            throw e.dentroDe(elemento(QString(), i));
        }
    }
    return res;
}

// ---------------------------------------------------------------------------
// Song

Song Song::fromJson(const QJsonObject& o) {
    const Lector l(o, "Song");
    Song s;
    // The id is the one field a song cannot do without; the rest have a default or may be none.
    s.id = l.enteroRequerido(QStringLiteral("id"));
    s.title = l.texto(QStringLiteral("title"));
    s.artist = l.texto(QStringLiteral("artist"));
    s.cover = l.textoOpcional(QStringLiteral("cover"));
    s.url = l.texto(QStringLiteral("url"));
    // A duration that cannot be read is none and the song survives, whereas a cover of the wrong
    // type rejects it.
    s.duration = l.entero(QStringLiteral("duration"));
    // The default "other" is the type that buscarTipo resolves to its fallback entry.
    s.type = l.texto(QStringLiteral("type"), QStringLiteral("other"));
    s.year = l.entero(QStringLiteral("year"));
    // Read as text whatever its type, so that 12 and "12" give the same episode.
    s.episode = l.formaTexto(QStringLiteral("episode"));
    s.work = l.textoOpcional(QStringLiteral("work"));
    s.workId = l.entero(QStringLiteral("workId"));
    s.color = l.textoOpcional(QStringLiteral("color"));
    s.albumId = l.entero(QStringLiteral("albumId"));
    s.plays = l.entero(QStringLiteral("plays"), 0);
    s.favorites = l.entero(QStringLiteral("favorites"), 0);
    s.score = l.real(QStringLiteral("score"));
    s.canRemove = l.bandera(QStringLiteral("canRemove"));
    return s;
}

// The artist if there is one, otherwise the work, otherwise an empty text.
QString Song::subtitle() const {
    if (!artist.isEmpty()) return artist;
    return work.value_or(QString());
}

// QJsonObject does not keep the order of insertion; toJsonTexto is the one to use when key order
// matters. score and canRemove are not written, so a song saved and read back has no score and
// canRemove false.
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

// Hashes the id alone, so songs that compare equal must share their id or hashed containers would
// miss them. The leading :: is needed because this function hides the global overloads for
// integers inside the namespace.
size_t qHash(const Song& s, size_t semilla) noexcept {
    return ::qHash(s.id, semilla);
}

QByteArray songsToJsonTexto(const QList<Song>& songs) {
    QByteArray out;
    // An estimate of 256 bytes per song plus the two brackets, to avoid repeated reallocation;
    // longer texts still grow the array as needed.
    out.reserve(songs.size() * 256 + 2);
    out += '[';
    for (qsizetype i = 0; i < songs.size(); ++i) {
        // The comma goes before every song but the first, so an empty list gives "[]" with no
        // special case.
        if (i) out += ',';
        escribirSong(out, songs[i]);
    }
    out += ']';
    return out;
}

// ---------------------------------------------------------------------------
// Playlist

Playlist Playlist::fromJson(const QJsonObject& o) {
    const Lector l(o, "Playlist");
    Playlist p;
    p.id = l.enteroRequerido(QStringLiteral("id"));
    p.title = l.texto(QStringLiteral("title"));
    p.description = l.textoOpcional(QStringLiteral("description"));
    p.cover = l.textoOpcional(QStringLiteral("cover"));
    const QJsonValue pub = o.value(QStringLiteral("isPublic"));
    // Public unless the service says a literal false. A missing, null or mistyped value counts as
    // public, the reverse of bandera, which is why bandera is not used here.
    p.isPublic = !(pub.isBool() && !pub.toBool());
    p.collaborative = l.bandera(QStringLiteral("collaborative"));
    p.owner = l.textoOpcional(QStringLiteral("owner"));
    p.ownerId = l.entero(QStringLiteral("ownerId"));
    p.songCount = l.entero(QStringLiteral("songCount"), 0);
    p.followers = l.entero(QStringLiteral("followers"), 0);
    // Covers of the first songs; anything that is not an address is skipped.
    const QJsonArray mosaico = o.value(QStringLiteral("mosaic")).toArray();
    // toArray gives an empty array for a value of another type, so a bad mosaic leaves the
    // playlist without one instead of rejecting it.
    for (const QJsonValue& v : mosaico)
        if (v.isString()) p.mosaic.append(v.toString());
    p.isOwner = l.bandera(QStringLiteral("isOwner"));
    p.isFollowing = l.bandera(QStringLiteral("isFollowing"));
    return p;
}

// The playlist's own cover wins, then the first of the mosaic. What is tested is whether a cover
// is present, so an empty cover text would still be returned.
std::optional<QString> Playlist::image() const {
    if (cover) return cover;
    if (!mosaic.isEmpty()) return mosaic.first();
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// User

User User::fromJson(const QJsonObject& o) {
    const Lector l(o, "User");
    User u;
    u.id = l.enteroRequerido(QStringLiteral("id"));
    u.username = l.textoRequerido(QStringLiteral("username"));
    // username must be read before this line, as it is the default here. An empty display name
    // that was sent is kept as it is.
    u.displayName = l.texto(QStringLiteral("displayName"), u.username);
    u.email = l.texto(QStringLiteral("email"));
    u.avatar = l.textoOpcional(QStringLiteral("avatar"));
    u.banner = l.textoOpcional(QStringLiteral("banner"));
    u.role = l.texto(QStringLiteral("role"), QStringLiteral("user"));
    // The counts come inside a nested object. If it is missing or is not an object, all three read
    // as 0 and the user is still valid.
    const QJsonObject stats = l.objetoOVacio(QStringLiteral("stats"));
    u.favorites = leerEntero(stats.value(QStringLiteral("favorites"))).value_or(0);
    u.playlists = leerEntero(stats.value(QStringLiteral("playlists"))).value_or(0);
    u.plays = leerEntero(stats.value(QStringLiteral("plays"))).value_or(0);
    return u;
}

// Nests the counts under "stats" as fromJson expects, so a user written here can be read back.
QJsonObject User::toJson() const {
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
        // The braces of this block matter: both writers must be destroyed, the inner one first,
        // before out is returned. Otherwise the two closing braces would be appended after the
        // return value had been formed.
        Objeto o(out);
        o.entero("id", id);
        o.texto("username", username);
        o.texto("displayName", displayName);
        o.texto("email", email);
        o.texto("avatar", avatar);
        o.texto("banner", banner);
        o.texto("role", role);
        // Leaves the buffer just after the key, where the next Objeto opens its brace and becomes
        // the value. Nothing may be written through o while s is open, or it would land inside the
        // counts.
        o.clave("stats");
        Objeto s(out);
        s.entero("favorites", favorites);
        s.entero("playlists", playlists);
        s.entero("plays", plays);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Perfil, PerfilCompleto

Perfil Perfil::fromJson(const QJsonObject& o) {
    const Lector l(o, "Perfil");
    Perfil p;
    p.id = l.enteroRequerido(QStringLiteral("id"));
    p.username = l.textoRequerido(QStringLiteral("username"));
    p.displayName = l.texto(QStringLiteral("displayName"), p.username);
    p.avatar = l.textoOpcional(QStringLiteral("avatar"));
    p.role = l.texto(QStringLiteral("role"), QStringLiteral("user"));
    return p;
}

QString Perfil::inicial() const {
    // A placeholder, so that the caller has a character to draw when the name is empty.
    if (displayName.isEmpty()) return QStringLiteral("?");
    // A whole grapheme, so that an emoji or an accented letter written with a
    // combining mark stays in one piece.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, displayName);
    const qsizetype fin = f.toNextBoundary();
    // toNextBoundary gives -1 when it finds no boundary; one code unit is then taken instead.
    return displayName.left(fin > 0 ? fin : 1).toUpper();
}

// An exact, case-sensitive match. The role "user" that fromJson assigns by default is not staff.
bool Perfil::esStaff() const {
    return role == QLatin1String("admin") || role == QLatin1String("moderator");
}

PerfilCompleto PerfilCompleto::fromJson(const QJsonObject& o) {
    const Lector l(o, "PerfilCompleto");
    const QJsonValue u = o.value(QStringLiteral("user"));
    if (!u.isObject()) l.fallar(QStringLiteral("user"));
    // A named copy, because the second reader below keeps a reference to it.
    const QJsonObject uo = u.toObject();
    PerfilCompleto p;
    // The user object is read twice: here for the fields Perfil knows, and then through lu for the
    // extra ones. The path makes a missing id appear as "user.id".
    p.user = l.conRuta(QStringLiteral("user"), [&] { return Perfil::fromJson(uo); });
    const Lector lu(uo, "PerfilCompleto");
    p.bio = l.conRuta(QStringLiteral("user"), [&] { return lu.textoOpcional(QStringLiteral("bio")); });
    p.banner = l.conRuta(QStringLiteral("user"), [&] { return lu.textoOpcional(QStringLiteral("banner")); });
    p.isMe = lu.bandera(QStringLiteral("isMe"));
    const QJsonObject stats = lu.objetoOVacio(QStringLiteral("stats"));
    // Whatever keys the service sends are kept, so a new counter needs no change here. A count
    // that cannot be read becomes 0.
    for (auto it = stats.begin(); it != stats.end(); ++it)
        p.stats.insert(it.key(), leerEntero(it.value()).value_or(0));
    // Two paths are joined here: porCadaObjeto adds the position and this call adds the parent, so
    // a bad second link is reported as "user.links[1]".
    l.conRuta(QStringLiteral("user"), [&] {
        porCadaObjeto(lu, QStringLiteral("links"), [&](const QJsonObject& e) {
            // textoDe does not throw, so a link with a missing part gets an empty text there and
            // is still listed.
            p.links.append({textoDe(e.value(QStringLiteral("name"))),
                            textoDe(e.value(QStringLiteral("type"))),
                            textoDe(e.value(QStringLiteral("value")))});
        });
        return 0;
    });
    // The lists hang from the top object, not from "user", so they are read with l and not with
    // lu.
    p.top = l.canciones(QStringLiteral("top"));
    p.recent = l.canciones(QStringLiteral("recent"));
    p.favorites = l.canciones(QStringLiteral("favorites"));
    p.playlists = l.lista<Playlist>(QStringLiteral("playlists"));
    return p;
}

// ---------------------------------------------------------------------------
// Work, Album, Artist

Work Work::fromJson(const QJsonObject& o) {
    const Lector l(o, "Work");
    Work w;
    w.id = l.enteroRequerido(QStringLiteral("id"));
    w.name = l.texto(QStringLiteral("name"));
    // The default covers a missing colour. The text is not checked here; colorHex gives none if it
    // is malformed.
    w.color = l.texto(QStringLiteral("color"), QStringLiteral("#1e4d9c"));
    w.cover = l.textoOpcional(QStringLiteral("cover"));
    w.songCount = l.entero(QStringLiteral("songCount"), 0);
    return w;
}

Album Album::fromJson(const QJsonObject& o) {
    const Lector l(o, "Album");
    Album a;
    a.id = l.enteroRequerido(QStringLiteral("id"));
    a.title = l.texto(QStringLiteral("title"));
    a.cover = l.textoOpcional(QStringLiteral("cover"));
    a.year = l.entero(QStringLiteral("year"));
    a.work = l.textoOpcional(QStringLiteral("work"));
    a.color = l.textoOpcional(QStringLiteral("color"));
    a.songCount = l.entero(QStringLiteral("songCount"), 0);
    a.description = l.textoOpcional(QStringLiteral("description"));
    return a;
}

Artist Artist::fromJson(const QJsonObject& o) {
    const Lector l(o, "Artist");
    Artist a;
    // An artist has no id among its fields, so the name is the one that must be present.
    a.name = l.textoRequerido(QStringLiteral("name"));
    a.songCount = l.entero(QStringLiteral("songCount"), 0);
    a.cover = l.textoOpcional(QStringLiteral("cover"));
    return a;
}

// ---------------------------------------------------------------------------
// Comentario, Notificacion

Comentario Comentario::fromJson(const QJsonObject& o) {
    const Lector l(o, "Comentario");
    Comentario c;
    c.id = l.enteroRequerido(QStringLiteral("id"));
    c.body = l.texto(QStringLiteral("body"));
    const QJsonValue u = o.value(QStringLiteral("user"));
    if (!u.isObject()) l.fallar(QStringLiteral("user"));
    // Without an author the comment is rejected, and a fault within it is reported as, for
    // example, "user.username".
    c.user = l.conRuta(QStringLiteral("user"), [&] { return Perfil::fromJson(u.toObject()); });
    c.ago = l.texto(QStringLiteral("ago"));
    if (const auto fecha = l.formaTexto(QStringLiteral("createdAt"))) {
        // The service writes "2024-05-01 18:30:00"; ISO 8601 wants the "T".
        QString iso = *fecha;
        // Only the first space is replaced. A date that already has the "T" and no spaces goes
        // through unchanged.
        const qsizetype espacio = iso.indexOf(QLatin1Char(' '));
        if (espacio >= 0) iso[espacio] = QLatin1Char('T');
        const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        // A date that cannot be parsed leaves createdAt unset and does not reject the comment.
        if (dt.isValid()) c.createdAt = dt;
    }
    c.mine = l.bandera(QStringLiteral("mine"));
    // Replies are comments themselves, so this recurses until a comment has none. Paths grow with
    // the depth, as in "replies[0].user.username".
    c.replies = l.lista<Comentario>(QStringLiteral("replies"));
    return c;
}

Notificacion Notificacion::fromJson(const QJsonObject& o) {
    const Lector l(o, "Notificacion");
    Notificacion n;
    n.id = l.enteroRequerido(QStringLiteral("id"));
    n.type = l.texto(QStringLiteral("type"));
    n.title = l.texto(QStringLiteral("title"));
    n.body = l.texto(QStringLiteral("body"));
    n.link = l.textoOpcional(QStringLiteral("link"));
    // Unread unless the service sends a literal true.
    n.read = l.bandera(QStringLiteral("read"));
    n.ago = l.texto(QStringLiteral("ago"));
    return n;
}

// ---------------------------------------------------------------------------
// Home

HomeSection HomeSection::fromJson(const QJsonObject& o) {
    const Lector l(o, "HomeSection");
    HomeSection s;
    // Section ids are texts, unlike the numeric ids of songs and playlists, and a number here is
    // refused.
    s.id = l.textoRequerido(QStringLiteral("id"));
    s.title = l.textoRequerido(QStringLiteral("title"));
    s.songs = l.canciones(QStringLiteral("songs"));
    return s;
}

HomeData HomeData::fromJson(const QJsonObject& o) {
    const Lector l(o, "HomeData");
    HomeData h;
    const QJsonValue semana = o.value(QStringLiteral("songOfWeek"));
    // With no song of the week, or a value that is not an object, the home is read without one. If
    // the object is there but malformed, the whole home fails.
    if (semana.isObject())
        h.songOfWeek =
            l.conRuta(QStringLiteral("songOfWeek"), [&] { return Song::fromJson(semana.toObject()); });
    // A missing list is an empty one. A fault deep inside keeps its route, as in
    // "sections[0].songs[5].id".
    h.sections = l.lista<HomeSection>(QStringLiteral("sections"));
    h.playlists = l.lista<Playlist>(QStringLiteral("playlists"));
    h.albums = l.lista<Album>(QStringLiteral("albums"));
    h.works = l.lista<Work>(QStringLiteral("works"));
    return h;
}

// ---------------------------------------------------------------------------
// SongDetail

SongDetail SongDetail::fromJson(const QJsonObject& o) {
    const Lector l(o, "SongDetail");
    SongDetail d;
    // The song's fields sit at the same level as the details, so both are read from the same
    // object. A fault in them is reported under the record Song.
    d.song = Song::fromJson(o);
    d.album = l.textoOpcional(QStringLiteral("album"));
    d.rating = l.real(QStringLiteral("rating")).value_or(0.0);
    d.ratingCount = l.entero(QStringLiteral("ratingCount"), 0);
    d.myRating = l.entero(QStringLiteral("myRating"));
    const QJsonObject letras = l.objetoOVacio(QStringLiteral("lyrics"));
    // This list fixes both which languages are read and the order they are stored in, whatever the
    // order in the JSON. Lyrics that are blank once trimmed are skipped, but the others are stored
    // untrimmed.
    for (const char* idioma : {"ja", "romaji", "es", "en"}) {
        const QJsonValue v = letras.value(QLatin1String(idioma));
        if (v.isString() && !v.toString().trimmed().isEmpty())
            d.lyrics.append({QString::fromLatin1(idioma), v.toString()});
    }
    return d;
}

// A linear search over at most four entries. None means that there are no lyrics in that language.
std::optional<QString> SongDetail::letra(const QString& idioma) const {
    for (const Letra& l : lyrics)
        if (l.idioma == idioma) return l.texto;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Resumen

Resumen Resumen::fromJson(const QJsonObject& o) {
    const Lector l(o, "Resumen");
    Resumen r;

    const QJsonValue anos = o.value(QStringLiteral("years"));
    // The list of years may be missing, but an entry that is not a whole number fails, where an
    // unreadable count elsewhere becomes 0.
    if (!ausente(anos)) {
        if (!anos.isArray()) l.fallar(QStringLiteral("years"));
        const QJsonArray a = anos.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            const auto ano = leerEntero(a[i]);
            if (!ano) l.fallar(QStringLiteral("years[%1]").arg(i));
            r.years.append(*ano);
        }
    }

    const QJsonValue sv = o.value(QStringLiteral("summary"));
    // The summary is the one part that must be there; its counts default to 0 one by one.
    if (!sv.isObject()) l.fallar(QStringLiteral("summary"));
    const QJsonObject so = sv.toObject();
    const Lector s(so, "Resumen");
    r.plays = s.entero(QStringLiteral("plays"), 0);
    r.seconds = s.entero(QStringLiteral("seconds"), 0);
    r.distinct = s.entero(QStringLiteral("distinct"), 0);
    r.days = s.entero(QStringLiteral("days"), 0);
    r.streak = s.entero(QStringLiteral("streak"), 0);

    // How many times an entry was played, shared by the lists and the two optional objects below;
    // 0 when missing or unreadable.
    const auto veces = [](const QJsonObject& e) {
        return leerEntero(e.value(QStringLiteral("times"))).value_or(0);
    };
    // Everything inside is reported under "summary": a fourth top song without an id gives
    // "summary.topSongs[3].id".
    l.conRuta(QStringLiteral("summary"), [&] {
        porCadaObjeto(s, QStringLiteral("topSongs"), [&](const QJsonObject& e) {
            // The entry is the song itself with "times" added beside its fields, so the same
            // object is read both ways.
            r.topSongs.append({Song::fromJson(e), veces(e)});
        });
        porCadaObjeto(s, QStringLiteral("topArtists"), [&](const QJsonObject& e) {
            r.topArtists.append({textoDe(e.value(QStringLiteral("name"))), veces(e)});
        });
        porCadaObjeto(s, QStringLiteral("topWorks"), [&](const QJsonObject& e) {
            r.topWorks.append({textoDe(e.value(QStringLiteral("name"))),
                               textoDe(e.value(QStringLiteral("color"))), veces(e)});
        });

        const QJsonValue tipo = so.value(QStringLiteral("type"));
        if (tipo.isObject()) {
            const QJsonObject t = tipo.toObject();
            r.type = TipoTop{textoDe(t.value(QStringLiteral("type"))), veces(t)};
        }

        const QJsonValue mes = so.value(QStringLiteral("month"));
        if (mes.isObject()) {
            const QJsonObject m = mes.toObject();
            const Lector lm(m, "Resumen");
            // Nested inside the outer path, so a month of 13 is reported as "summary.month.month":
            // the object first, then its field.
            l.conRuta(QStringLiteral("month"), [&] {
                MesTop t;
                t.year = lm.enteroRequerido(QStringLiteral("year"));
                t.month = lm.enteroRequerido(QStringLiteral("month"));
                // Screens index month names with it.
                if (t.month < 1 || t.month > 12) lm.fallar(QStringLiteral("month"));
                t.times = veces(m);
                // Assigned only once the fields have been read and checked, so r.month is not left
                // half filled.
                r.month = t;
                return 0;
            });
        }
        return 0;
    });
    return r;
}

// ---------------------------------------------------------------------------
// Formatting

std::optional<Color> colorHex(const std::optional<QString>& texto) {
    if (!texto) return std::nullopt;
    QString s = *texto;
    // The "#" is optional. Exactly six digits must remain, so the short form "#fff" gives none.
    const qsizetype almohadilla = s.indexOf(QLatin1Char('#'));
    if (almohadilla >= 0) s.remove(almohadilla, 1);
    if (s.size() != 6) return std::nullopt;
    // Checked digit by digit because the conversion below ignores errors: a bad text would come
    // out as 0, which is black.
    for (const QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return std::nullopt;
    return Color::deRgb(s.toUInt(nullptr, 16));
}

QString formatoDuracion(std::optional<qint64> segundos) {
    // Unknown, zero and negative durations all give an empty text, so a screen shows nothing
    // instead of "0:00".
    if (!segundos || *segundos <= 0) return QString();
    const qint64 s = *segundos;
    // Minutes are not split into hours, and seconds take two digits: 3725 gives "62:05".
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString formatoDuracionLarga(qint64 segundos) {
    // Below one second there is nothing to show. From there on leftover seconds are dropped, not
    // rounded: 3725 gives "1 h 2 min".
    if (segundos < 1) return QString();
    const qint64 h = segundos / 3600;
    const qint64 m = (segundos % 3600) / 60;
    if (h == 0) return QStringLiteral("%1 min").arg(m);
    return QStringLiteral("%1 h %2 min").arg(h).arg(m);
}

namespace {

// n / unidad with no decimals when exact, else one decimal rounded half up.
QString abreviado(qint64 n, qint64 unidad, QChar sufijo) {
    // Only exact multiples lose the decimal: 2000 gives "2K", but 2040 gives "2.0K".
    if (n % unidad == 0) return QString::number(n / unidad) + sufijo;
    const qint64 decima = unidad / 10;
    // Works in whole tenths to stay clear of floating point. For 1250 and a unit of 1000 a tenth
    // is 100, which gives 12 with 50 left over; 50 * 2 reaches 100, so it rounds up to 13 and
    // prints "1.3K".
    qint64 decimas = n / decima;
    if ((n % decima) * 2 >= decima) ++decimas;
    return QStringLiteral("%1.%2%3").arg(decimas / 10).arg(decimas % 10).arg(sufijo);
}

}  // namespace

QString formatoNumero(qint64 n) {
    // The thresholds go from largest to smallest, so each test can assume that the earlier ones
    // failed.
    if (n >= 1'000'000) return abreviado(n, 1'000'000, QLatin1Char('M'));
    // From 999,950 the thousands would round to "1000.0K": show the million.
    if (n >= 999'950) return QStringLiteral("1M");
    if (n >= 1'000) return abreviado(n, 1'000, QLatin1Char('K'));
    // Numbers below 1,000 are written whole, and so are negative ones of any size.
    return QString::number(n);
}

// ---------------------------------------------------------------------------
// Song types

namespace {

struct TipoCancion {
    const char* type;
    quint32 rgb;
    const char* nombre;
};

// The colour and the display name of a type sit in one row, so a new type needs one more entry
// here and no change in the functions below.
constexpr TipoCancion kTipos[] = {
    {"opening", 0x3B6FE0, "Opening"},
    {"ending", 0x8B5CF6, "Ending"},
    {"ost", 0x10B981, "Soundtrack"},
    {"character_song", 0xE5484D, "Character Song"},
    {"special_theme", 0xD97706, "Special Theme"},
};
// Kept out of the table because it serves both "other" itself and types that the table does not
// know.
constexpr TipoCancion kOtro{"other", 0x64748B, "Otro"};

// An exact, case-sensitive search. It can return a reference because the entries are constants
// that last as long as the program, and it has an answer for any text.
const TipoCancion& buscarTipo(const QString& type) {
    for (const TipoCancion& t : kTipos)
        if (type == QLatin1String(t.type)) return t;
    return kOtro;
}

}  // namespace

// An unknown type gets the colour of the fallback entry, so callers need no check of their own.
Color LV::tipo(const QString& type) {
    return Color::deRgb(buscarTipo(type).rgb);
}

QString LV::nombreTipo(const QString& type) {
    return QString::fromUtf8(buscarTipo(type).nombre);
}

}  // namespace lunavox
