// How every record is read from the service's JSON (and from its stored form).

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "lector_json.h"
#include "registros.h"

namespace lunavox {

using namespace Qt::Literals::StringLiterals;

// ---------------------------------------------------------------------------
// Shared readers

namespace {

bool esDecimal(const QString& s) {
    int i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) ++i;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9')) return false;
    return true;
}

// What toInteger answers when it cannot: a value that really is this number
// only takes the slower exact path below.
constexpr qint64 kSinEntero = std::numeric_limits<qint64>::min() + 0x5eed;

// V is QJsonValue or QJsonValueConstRef: the latter reads an element in place,
// without a copy of the value (and of its container reference).
template <class V>
std::optional<qint64> enteroDe(const V& v) {
    // toInteger answers only for numbers that are whole and fit, which is the
    // common case and settles it in one call.
    if (const qint64 rapido = v.toInteger(kSinEntero); rapido != kSinEntero) return rapido;
    switch (v.type()) {
        case QJsonValue::Double: {
            // The parser keeps whole numbers that fit as integers; only true
            // doubles need the range and fraction checks.
            const QVariant var = v.toVariant();
            if (var.metaType() == QMetaType::fromType<qlonglong>()) return var.toLongLong();
            const double d = v.toDouble();
            if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
            // 2^63 is exactly representable; anything at or above it does not fit.
            if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
            return static_cast<qint64>(d);
        }
        case QJsonValue::String: {
            const QString s = v.toString();
            if (!esDecimal(s)) return std::nullopt;
            bool ok = false;
            const qint64 n = s.toLongLong(&ok, 10);
            return ok ? std::optional<qint64>(n) : std::nullopt;
        }
        default:
            return std::nullopt;  // booleans, arrays and objects never read as integers
    }
}

template <class V>
QString textoDeValor(const V& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            // Whether the number was stored as an integer decides its form
            // (1e17 written as a double stays "1e+17"), so ask the variant.
            const QVariant var = v.toVariant();
            if (var.metaType() == QMetaType::fromType<qlonglong>()) return QString::number(var.toLongLong());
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

}  // namespace

std::optional<qint64> leerEntero(const QJsonValue& v) {
    return enteroDe(v);
}

QString textoDe(const QJsonValue& v) {
    return textoDeValor(v);
}

namespace {

template <class V>
bool ausente(const V& v) {
    return v.isUndefined() || v.isNull();
}

QString elemento(QLatin1StringView lista, qsizetype i) {
    return QStringLiteral("%1[%2]").arg(lista).arg(i);
}

void leerSong(const QJsonObject& o, Song& s);

// Reads a list element into a new last entry of `lista`; songs are filled
// where they stay instead of being moved there.
template <class T>
void anadirLeido(QList<T>& lista, const QJsonObject& o) {
    if constexpr (std::is_same_v<T, Song>)
        leerSong(o, lista.emplaceBack());
    else
        lista.append(T::fromJson(o));
}

// Reads the fields of one record, naming the record in its failures. Keys are
// Latin-1 views: the parser stores ASCII keys as such, and comparing like
// with like is the cheapest lookup QJsonObject offers.
class Lector {
public:
    Lector(const QJsonObject& o, const char* registro) : _o(o), _registro(registro) {}

    const QJsonObject& objeto() const { return _o; }
    QJsonValue valor(QLatin1StringView k) const { return _o.value(k); }

    [[noreturn]] void fallar(const QString& campo) const {
        throw ErrorLectura(QString::fromLatin1(_registro), campo);
    }
    [[noreturn]] void fallar(QLatin1StringView campo) const { fallar(QString(campo)); }

    qint64 enteroRequerido(QLatin1StringView k) const {
        const auto n = leerEntero(_o.value(k));
        if (!n) fallar(k);
        return *n;
    }
    std::optional<qint64> entero(QLatin1StringView k) const { return leerEntero(_o.value(k)); }
    qint64 entero(QLatin1StringView k, qint64 porDefecto) const { return entero(k).value_or(porDefecto); }

    QString textoRequerido(QLatin1StringView k) const {
        const QJsonValue v = _o.value(k);
        if (!v.isString()) fallar(k);
        return v.toString();
    }
    std::optional<QString> textoOpcional(QLatin1StringView k) const {
        const QJsonValue v = _o.value(k);
        if (ausente(v)) return std::nullopt;
        if (!v.isString()) fallar(k);
        return v.toString();
    }
    QString texto(QLatin1StringView k, const QString& porDefecto = QString()) const {
        return textoOpcional(k).value_or(porDefecto);
    }
    // Any JSON value, as text; null and missing are none.
    std::optional<QString> formaTexto(QLatin1StringView k) const {
        const QJsonValue v = _o.value(k);
        if (ausente(v)) return std::nullopt;
        return textoDe(v);
    }

    bool bandera(QLatin1StringView k) const {
        const QJsonValue v = _o.value(k);
        return v.isBool() && v.toBool();
    }
    std::optional<double> real(QLatin1StringView k) const {
        const QJsonValue v = _o.value(k);
        if (!v.isDouble()) return std::nullopt;
        return v.toDouble();
    }

    // A nested object, or an empty one when the key holds anything else.
    QJsonObject objetoOVacio(QLatin1StringView k) const { return _o.value(k).toObject(); }

    template <class T>
    QList<T> lista(QLatin1StringView k) const {
        const QJsonValue v = _o.value(k);
        if (ausente(v)) return {};
        if (!v.isArray()) fallar(k);
        const QJsonArray a = v.toArray();
        QList<T> res;
        res.reserve(a.size());
        qsizetype i = 0;
        for (auto it = a.constBegin(), fin = a.constEnd(); it != fin; ++it, ++i) {
            // The path is only spelled out on failure: lists can hold thousands of songs.
            if (!it->isObject()) fallar(elemento(k, i));
            try {
                anadirLeido(res, it->toObject());
            } catch (const ErrorLectura& e) {
                throw ErrorLectura(QString::fromLatin1(_registro),
                                   elemento(k, i) + QLatin1Char('.') + e.campo());
            }
        }
        return res;
    }
    QList<Song> canciones(QLatin1StringView k) const { return lista<Song>(k); }

    // An element read by hand inside a list; keeps the path in its failure.
    template <class F>
    auto conRuta(const QString& ruta, F&& leer) const {
        try {
            return leer();
        } catch (const ErrorLectura& e) {
            throw ErrorLectura(QString::fromLatin1(_registro), ruta + QLatin1Char('.') + e.campo());
        }
    }

private:
    const QJsonObject& _o;
    const char* _registro;
};

// Walks a list of objects by hand, for entries that are not records of their own.
template <class F>
void porCadaObjeto(const Lector& l, QLatin1StringView k, F&& leer) {
    const QJsonValue v = l.valor(k);
    if (ausente(v)) return;
    if (!v.isArray()) l.fallar(k);
    const QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a[i].isObject()) l.fallar(elemento(k, i));
        const QJsonObject e = a[i].toObject();
        l.conRuta(elemento(k, i), [&] {
            leer(e);
            return 0;
        });
    }
}

}  // namespace

QList<Song> songsFrom(const QJsonValue& v) {
    if (ausente(v)) return {};
    if (!v.isArray()) throw ErrorLectura(QStringLiteral("Song"), QStringLiteral("[]"));
    const QJsonArray a = v.toArray();
    QList<Song> res;
    res.reserve(a.size());
    qsizetype i = 0;
    for (auto it = a.constBegin(), fin = a.constEnd(); it != fin; ++it, ++i) {
        if (!it->isObject()) throw ErrorLectura(QStringLiteral("Song"), elemento({}, i));
        try {
            anadirLeido(res, it->toObject());
        } catch (const ErrorLectura& e) {
            throw e.dentroDe(elemento({}, i));
        }
    }
    return res;
}

// ---------------------------------------------------------------------------
// Song

namespace {

bool mismaClave(const QString& k, QLatin1StringView c) {
    if (k.size() != c.size()) return false;
    const QChar* a = k.constData();
    for (qsizetype i = 0; i < c.size(); ++i)
        if (a[i].unicode() != uchar(c[i].toLatin1())) return false;
    return true;
}

// The song's keys in the order QJsonObject keeps them (sorted), so that a walk
// over a song usually finds each key in the slot after the previous one.
enum CampoSong {
    kAlbumId,
    kArtist,
    kCanRemove,
    kColor,
    kCover,
    kDuration,
    kEpisode,
    kFavorites,
    kId,
    kPlays,
    kScore,
    kTitle,
    kType,
    kUrl,
    kWork,
    kWorkId,
    kYear,
    kCamposSong
};
constexpr QLatin1StringView kClavesSong[kCamposSong] = {
    "albumId"_L1, "artist"_L1,    "canRemove"_L1, "color"_L1,  "cover"_L1, "duration"_L1,
    "episode"_L1, "favorites"_L1, "id"_L1,        "plays"_L1,  "score"_L1, "title"_L1,
    "type"_L1,    "url"_L1,       "work"_L1,      "workId"_L1, "year"_L1,
};

// Where k sits in kClavesSong, or -1 for a key songs do not have.
int campoSong(const QString& k, int& pista) {
    for (int n = 0, i = pista; n < kCamposSong; ++n, i = i + 1 == kCamposSong ? 0 : i + 1)
        if (mismaClave(k, kClavesSong[i])) {
            pista = i + 1 == kCamposSong ? 0 : i + 1;
            return i;
        }
    return -1;
}

// Fields that can fail, in the order a failure is reported when several do:
// the first one in the record's field order wins, whatever order the object
// keeps its keys in.
constexpr CampoSong kOrdenFallosSong[] = {kTitle, kArtist, kCover, kUrl, kType, kWork, kColor};

// Text with a default: null keeps it, a non-string is a failure of that field.
template <class T>
inline void leerTexto(QJsonValueConstRef v, T& destino, CampoSong campo, quint32& fallos) {
    if (v.isString())
        destino = v.toString();
    else if (!ausente(v))
        fallos |= 1u << campo;
}

// Songs arrive by the thousand, so the object is walked once and each key
// dispatched, instead of one binary search per field. Fills a default Song in
// place, so that lists build their elements where they stay.
void leerSong(const QJsonObject& o, Song& s) {
    bool conId = false;
    quint32 fallos = 0;  // bit per CampoSong holding a value of the wrong kind
    int pista = 0;
    for (auto it = o.constBegin(), fin = o.constEnd(); it != fin; ++it) {
        const QJsonValueConstRef v = *it;
        switch (campoSong(it.key(), pista)) {
            case kId:
                if (const auto n = enteroDe(v)) {
                    s.id = *n;
                    conId = true;
                }
                break;
            case kTitle:
                leerTexto(v, s.title, kTitle, fallos);
                break;
            case kArtist:
                leerTexto(v, s.artist, kArtist, fallos);
                break;
            case kCover:
                leerTexto(v, s.cover, kCover, fallos);
                break;
            case kUrl:
                leerTexto(v, s.url, kUrl, fallos);
                break;
            case kDuration:
                s.duration = enteroDe(v);
                break;
            case kType:
                leerTexto(v, s.type, kType, fallos);
                break;
            case kYear:
                s.year = enteroDe(v);
                break;
            case kEpisode:
                if (!ausente(v)) s.episode = textoDeValor(v);
                break;
            case kWork:
                leerTexto(v, s.work, kWork, fallos);
                break;
            case kWorkId:
                s.workId = enteroDe(v);
                break;
            case kColor:
                leerTexto(v, s.color, kColor, fallos);
                break;
            case kAlbumId:
                s.albumId = enteroDe(v);
                break;
            case kPlays:
                s.plays = enteroDe(v).value_or(0);
                break;
            case kFavorites:
                s.favorites = enteroDe(v).value_or(0);
                break;
            case kScore:
                if (v.isDouble()) s.score = v.toDouble();
                break;
            case kCanRemove:
                s.canRemove = v.isBool() && v.toBool();
                break;
            default:
                break;  // keys songs do not have
        }
    }

    if (!conId) throw ErrorLectura(QStringLiteral("Song"), QStringLiteral("id"));
    if (fallos)
        for (const CampoSong c : kOrdenFallosSong)
            if (fallos & (1u << c)) throw ErrorLectura(QStringLiteral("Song"), QString(kClavesSong[c]));
}

// --- The same readings from the bytes --------------------------------------

// leerEntero on the value the reader stands before.
std::optional<qint64> enteroDe(LectorJson& l) {
    switch (l.tipo()) {
        case LectorJson::Tipo::Numero: {
            const LectorJson::Numero n = l.numero();
            if (n.entero) return n.n;
            return std::nullopt;
        }
        case LectorJson::Tipo::Texto: {
            const QString s = l.texto();
            if (!esDecimal(s)) return std::nullopt;
            bool ok = false;
            const qint64 n = s.toLongLong(&ok, 10);
            return ok ? std::optional<qint64>(n) : std::nullopt;
        }
        default:
            l.saltar();
            return std::nullopt;
    }
}

// textoDe on the value the reader stands before; none for null.
std::optional<QString> formaTextoDe(LectorJson& l) {
    switch (l.tipo()) {
        case LectorJson::Tipo::Texto:
            return l.texto();
        case LectorJson::Tipo::Booleano:
            return l.booleano() ? QStringLiteral("true") : QStringLiteral("false");
        case LectorJson::Tipo::Numero: {
            const LectorJson::Numero n = l.numero();
            if (n.entero) return QString::number(n.n);
            return QString::number(n.d, 'g', QLocale::FloatingPointShortest);
        }
        case LectorJson::Tipo::Nulo:
            l.nulo();
            return std::nullopt;
        case LectorJson::Tipo::Objeto:
        case LectorJson::Tipo::Lista:
            break;
    }
    // Rare: the compact form of a nested value is the one QJsonDocument writes.
    const QByteArrayView bytes = l.saltar();
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), bytes.size()));
    return d.isArray() ? textoDe(d.array()) : textoDe(d.object());
}

template <class T>
inline void leerTexto(LectorJson& l, T& destino, CampoSong campo, quint32& fallos) {
    switch (l.tipo()) {
        case LectorJson::Tipo::Texto:
            destino = l.texto();
            break;
        case LectorJson::Tipo::Nulo:
            l.nulo();
            break;
        default:
            l.saltar();
            fallos |= 1u << campo;
    }
}

int campoSong(QByteArrayView k, int& pista) {
    for (int n = 0, i = pista; n < kCamposSong; ++n, i = i + 1 == kCamposSong ? 0 : i + 1) {
        const QLatin1StringView c = kClavesSong[i];
        if (k.size() == c.size() && std::memcmp(k.data(), c.data(), c.size()) == 0) {
            pista = i + 1 == kCamposSong ? 0 : i + 1;
            return i;
        }
    }
    return -1;
}

// As leerSong above, member by member as the bytes come. A key met twice
// counts only the second time, as in a QJsonObject: its field starts over.
void leerSong(LectorJson& l, Song& s) {
    bool conId = false;
    quint32 fallos = 0;
    quint32 vistos = 0;
    int pista = 0;
    static const Song kDefecto;
    l.abrirObjeto();
    QByteArrayView k;
    while (l.clave(k)) {
        const int campo = campoSong(k, pista);
        if (campo < 0) {
            l.saltar();
            continue;
        }
        const quint32 bit = 1u << campo;
        if (vistos & bit) {
            fallos &= ~bit;
            switch (campo) {
                case kId:
                    s.id = kDefecto.id, conId = false;
                    break;
                case kTitle:
                    s.title = kDefecto.title;
                    break;
                case kArtist:
                    s.artist = kDefecto.artist;
                    break;
                case kCover:
                    s.cover = kDefecto.cover;
                    break;
                case kUrl:
                    s.url = kDefecto.url;
                    break;
                case kType:
                    s.type = kDefecto.type;
                    break;
                case kEpisode:
                    s.episode = kDefecto.episode;
                    break;
                case kWork:
                    s.work = kDefecto.work;
                    break;
                case kColor:
                    s.color = kDefecto.color;
                    break;
                case kScore:
                    s.score = kDefecto.score;
                    break;
                default:
                    break;  // the others are assigned whatever they hold
            }
        }
        vistos |= bit;
        switch (campo) {
            case kId:
                if (const auto n = enteroDe(l)) {
                    s.id = *n;
                    conId = true;
                }
                break;
            case kTitle:
                leerTexto(l, s.title, kTitle, fallos);
                break;
            case kArtist:
                leerTexto(l, s.artist, kArtist, fallos);
                break;
            case kCover:
                leerTexto(l, s.cover, kCover, fallos);
                break;
            case kUrl:
                leerTexto(l, s.url, kUrl, fallos);
                break;
            case kDuration:
                s.duration = enteroDe(l);
                break;
            case kType:
                leerTexto(l, s.type, kType, fallos);
                break;
            case kYear:
                s.year = enteroDe(l);
                break;
            case kEpisode:
                s.episode = formaTextoDe(l);
                break;
            case kWork:
                leerTexto(l, s.work, kWork, fallos);
                break;
            case kWorkId:
                s.workId = enteroDe(l);
                break;
            case kColor:
                leerTexto(l, s.color, kColor, fallos);
                break;
            case kAlbumId:
                s.albumId = enteroDe(l);
                break;
            case kPlays:
                s.plays = enteroDe(l).value_or(0);
                break;
            case kFavorites:
                s.favorites = enteroDe(l).value_or(0);
                break;
            case kScore:
                if (l.tipo() == LectorJson::Tipo::Numero)
                    s.score = l.numero().real();
                else
                    l.saltar();
                break;
            case kCanRemove:
                s.canRemove = l.tipo() == LectorJson::Tipo::Booleano ? l.booleano() : (l.saltar(), false);
                break;
            default:
                l.saltar();
                break;
        }
    }

    if (!conId) throw ErrorLectura(QStringLiteral("Song"), QStringLiteral("id"));
    if (fallos)
        for (const CampoSong c : kOrdenFallosSong)
            if (fallos & (1u << c)) throw ErrorLectura(QStringLiteral("Song"), QString(kClavesSong[c]));
}

// Lector::lista on the bytes: absent or null is empty, anything but an array
// of objects fails, an element's failure carries its place.
template <class T, class F>
QList<T> listaDe(LectorJson& l, const char* registro, QLatin1StringView k, F&& leerElemento) {
    if (l.tipo() == LectorJson::Tipo::Nulo) {
        l.nulo();
        return {};
    }
    if (l.tipo() != LectorJson::Tipo::Lista) throw ErrorLectura(QString::fromLatin1(registro), QString(k));
    QList<T> res;
    l.abrirLista();
    for (qsizetype i = 0; l.elemento(); ++i) {
        if (l.tipo() != LectorJson::Tipo::Objeto)
            throw ErrorLectura(QString::fromLatin1(registro), elemento(k, i));
        try {
            leerElemento(res);
        } catch (const ErrorLectura& e) {
            throw ErrorLectura(QString::fromLatin1(registro), elemento(k, i) + QLatin1Char('.') + e.campo());
        }
    }
    return res;
}

// Lector's readers on the bytes. Each gives the field its whole value, so
// that a repeated key starts over.
std::optional<QString> textoOpcionalDe(LectorJson& l, const char* registro, QLatin1StringView k) {
    switch (l.tipo()) {
        case LectorJson::Tipo::Texto:
            return l.texto();
        case LectorJson::Tipo::Nulo:
            l.nulo();
            return std::nullopt;
        default:
            throw ErrorLectura(QString::fromLatin1(registro), QString(k));
    }
}

QString textoDe(LectorJson& l, const char* registro, QLatin1StringView k,
                const QString& porDefecto = QString()) {
    return textoOpcionalDe(l, registro, k).value_or(porDefecto);
}

qint64 enteroRequeridoDe(LectorJson& l, const char* registro, QLatin1StringView k) {
    const auto n = enteroDe(l);
    if (!n) throw ErrorLectura(QString::fromLatin1(registro), QString(k));
    return *n;
}

bool banderaDe(LectorJson& l) {
    if (l.tipo() == LectorJson::Tipo::Booleano) return l.booleano();
    l.saltar();
    return false;
}

}  // namespace

QList<Song> songsFrom(LectorJson& l) {
    if (l.tipo() == LectorJson::Tipo::Nulo) {
        l.nulo();
        return {};
    }
    if (l.tipo() != LectorJson::Tipo::Lista) throw ErrorLectura(QStringLiteral("Song"), QStringLiteral("[]"));
    QList<Song> res;
    l.abrirLista();
    for (qsizetype i = 0; l.elemento(); ++i) {
        if (l.tipo() != LectorJson::Tipo::Objeto) throw ErrorLectura(QStringLiteral("Song"), elemento({}, i));
        try {
            leerSong(l, res.emplaceBack());
        } catch (const ErrorLectura& e) {
            throw e.dentroDe(elemento({}, i));
        }
    }
    return res;
}

Song Song::fromJson(LectorJson& l) {
    Song s;
    leerSong(l, s);
    return s;
}

Song Song::fromJson(const QJsonObject& o) {
    Song s;
    leerSong(o, s);
    return s;
}

// ---------------------------------------------------------------------------
// Playlist

Playlist Playlist::fromJson(const QJsonObject& o) {
    const Lector l(o, "Playlist");
    Playlist p;
    p.id = l.enteroRequerido("id"_L1);
    p.title = l.texto("title"_L1);
    p.description = l.textoOpcional("description"_L1);
    p.cover = l.textoOpcional("cover"_L1);
    const QJsonValue pub = o.value("isPublic"_L1);
    p.isPublic = !(pub.isBool() && !pub.toBool());
    p.collaborative = l.bandera("collaborative"_L1);
    p.owner = l.textoOpcional("owner"_L1);
    p.ownerId = l.entero("ownerId"_L1);
    p.songCount = l.entero("songCount"_L1, 0);
    p.followers = l.entero("followers"_L1, 0);
    // Covers of the first songs; anything that is not an address is skipped.
    const QJsonArray mosaico = o.value("mosaic"_L1).toArray();
    for (const QJsonValue& v : mosaico)
        if (v.isString()) p.mosaic.append(v.toString());
    p.isOwner = l.bandera("isOwner"_L1);
    p.isFollowing = l.bandera("isFollowing"_L1);
    return p;
}

// Keys in the order Playlist::fromJson above reads them, which decides which
// failure is told when several fields fail.
Playlist Playlist::fromJson(LectorJson& l) {
    static constexpr QLatin1StringView kClaves[] = {
        "id"_L1,         "title"_L1,   "description"_L1, "cover"_L1,     "isPublic"_L1, "collaborative"_L1,
        "owner"_L1,      "ownerId"_L1, "songCount"_L1,   "followers"_L1, "mosaic"_L1,   "isOwner"_L1,
        "isFollowing"_L1};
    const char* r = "Playlist";
    Playlist p;
    leerMiembros(l, kClaves, 0b1, r, [&](std::size_t i) {
        switch (i) {
            case 0:
                p.id = enteroRequeridoDe(l, r, kClaves[0]);
                break;
            case 1:
                p.title = textoDe(l, r, kClaves[1]);
                break;
            case 2:
                p.description = textoOpcionalDe(l, r, kClaves[2]);
                break;
            case 3:
                p.cover = textoOpcionalDe(l, r, kClaves[3]);
                break;
            case 4:
                p.isPublic = l.tipo() == LectorJson::Tipo::Booleano ? l.booleano() : (l.saltar(), true);
                break;
            case 5:
                p.collaborative = banderaDe(l);
                break;
            case 6:
                p.owner = textoOpcionalDe(l, r, kClaves[6]);
                break;
            case 7:
                p.ownerId = enteroDe(l);
                break;
            case 8:
                p.songCount = enteroDe(l).value_or(0);
                break;
            case 9:
                p.followers = enteroDe(l).value_or(0);
                break;
            case 10:
                p.mosaic.clear();
                if (l.tipo() != LectorJson::Tipo::Lista) {
                    l.saltar();
                    break;
                }
                l.abrirLista();
                while (l.elemento())
                    if (l.tipo() == LectorJson::Tipo::Texto)
                        p.mosaic.append(l.texto());
                    else
                        l.saltar();
                break;
            case 11:
                p.isOwner = banderaDe(l);
                break;
            default:
                p.isFollowing = banderaDe(l);
                break;
        }
    });
    return p;
}

// ---------------------------------------------------------------------------
// User

User User::fromJson(const QJsonObject& o) {
    const Lector l(o, "User");
    User u;
    u.id = l.enteroRequerido("id"_L1);
    u.username = l.textoRequerido("username"_L1);
    u.displayName = l.texto("displayName"_L1, u.username);
    u.email = l.texto("email"_L1);
    u.avatar = l.textoOpcional("avatar"_L1);
    u.banner = l.textoOpcional("banner"_L1);
    u.role = l.texto("role"_L1, QStringLiteral("user"));
    const QJsonObject stats = l.objetoOVacio("stats"_L1);
    u.favorites = leerEntero(stats.value("favorites"_L1)).value_or(0);
    u.playlists = leerEntero(stats.value("playlists"_L1)).value_or(0);
    u.plays = leerEntero(stats.value("plays"_L1)).value_or(0);
    return u;
}

// ---------------------------------------------------------------------------
// Perfil, PerfilCompleto

Perfil Perfil::fromJson(const QJsonObject& o) {
    const Lector l(o, "Perfil");
    Perfil p;
    p.id = l.enteroRequerido("id"_L1);
    p.username = l.textoRequerido("username"_L1);
    p.displayName = l.texto("displayName"_L1, p.username);
    p.avatar = l.textoOpcional("avatar"_L1);
    p.role = l.texto("role"_L1, QStringLiteral("user"));
    return p;
}

PerfilCompleto PerfilCompleto::fromJson(const QJsonObject& o) {
    const Lector l(o, "PerfilCompleto");
    const QJsonValue u = o.value("user"_L1);
    if (!u.isObject()) l.fallar("user"_L1);
    const QJsonObject uo = u.toObject();
    PerfilCompleto p;
    p.user = l.conRuta(QStringLiteral("user"), [&] { return Perfil::fromJson(uo); });
    const Lector lu(uo, "PerfilCompleto");
    p.bio = l.conRuta(QStringLiteral("user"), [&] { return lu.textoOpcional("bio"_L1); });
    p.banner = l.conRuta(QStringLiteral("user"), [&] { return lu.textoOpcional("banner"_L1); });
    p.isMe = lu.bandera("isMe"_L1);
    const QJsonObject stats = lu.objetoOVacio("stats"_L1);
    for (auto it = stats.begin(); it != stats.end(); ++it)
        p.stats.insert(it.key(), leerEntero(it.value()).value_or(0));
    l.conRuta(QStringLiteral("user"), [&] {
        porCadaObjeto(lu, "links"_L1, [&](const QJsonObject& e) {
            p.links.append(
                {textoDe(e.value("name"_L1)), textoDe(e.value("type"_L1)), textoDe(e.value("value"_L1))});
        });
        return 0;
    });
    p.top = l.canciones("top"_L1);
    p.recent = l.canciones("recent"_L1);
    p.favorites = l.canciones("favorites"_L1);
    p.playlists = l.lista<Playlist>("playlists"_L1);
    return p;
}

// ---------------------------------------------------------------------------
// Work, Album, Artist

Work Work::fromJson(const QJsonObject& o) {
    const Lector l(o, "Work");
    Work w;
    w.id = l.enteroRequerido("id"_L1);
    w.name = l.texto("name"_L1);
    w.color = l.texto("color"_L1, QStringLiteral("#1e4d9c"));
    w.cover = l.textoOpcional("cover"_L1);
    w.songCount = l.entero("songCount"_L1, 0);
    return w;
}

Album Album::fromJson(const QJsonObject& o) {
    const Lector l(o, "Album");
    Album a;
    a.id = l.enteroRequerido("id"_L1);
    a.title = l.texto("title"_L1);
    a.cover = l.textoOpcional("cover"_L1);
    a.year = l.entero("year"_L1);
    a.work = l.textoOpcional("work"_L1);
    a.color = l.textoOpcional("color"_L1);
    a.songCount = l.entero("songCount"_L1, 0);
    a.description = l.textoOpcional("description"_L1);
    return a;
}

Work Work::fromJson(LectorJson& l) {
    static constexpr QLatin1StringView kClaves[] = {"id"_L1, "name"_L1, "color"_L1, "cover"_L1,
                                                    "songCount"_L1};
    const char* r = "Work";
    Work w;
    leerMiembros(l, kClaves, 0b1, r, [&](std::size_t i) {
        switch (i) {
            case 0:
                w.id = enteroRequeridoDe(l, r, kClaves[0]);
                break;
            case 1:
                w.name = textoDe(l, r, kClaves[1]);
                break;
            case 2:
                w.color = textoDe(l, r, kClaves[2], QStringLiteral("#1e4d9c"));
                break;
            case 3:
                w.cover = textoOpcionalDe(l, r, kClaves[3]);
                break;
            default:
                w.songCount = enteroDe(l).value_or(0);
                break;
        }
    });
    return w;
}

Album Album::fromJson(LectorJson& l) {
    static constexpr QLatin1StringView kClaves[] = {"id"_L1,   "title"_L1, "cover"_L1,     "year"_L1,
                                                    "work"_L1, "color"_L1, "songCount"_L1, "description"_L1};
    const char* r = "Album";
    Album a;
    leerMiembros(l, kClaves, 0b1, r, [&](std::size_t i) {
        switch (i) {
            case 0:
                a.id = enteroRequeridoDe(l, r, kClaves[0]);
                break;
            case 1:
                a.title = textoDe(l, r, kClaves[1]);
                break;
            case 2:
                a.cover = textoOpcionalDe(l, r, kClaves[2]);
                break;
            case 3:
                a.year = enteroDe(l);
                break;
            case 4:
                a.work = textoOpcionalDe(l, r, kClaves[4]);
                break;
            case 5:
                a.color = textoOpcionalDe(l, r, kClaves[5]);
                break;
            case 6:
                a.songCount = enteroDe(l).value_or(0);
                break;
            default:
                a.description = textoOpcionalDe(l, r, kClaves[7]);
                break;
        }
    });
    return a;
}

Artist Artist::fromJson(const QJsonObject& o) {
    const Lector l(o, "Artist");
    Artist a;
    a.name = l.textoRequerido("name"_L1);
    a.songCount = l.entero("songCount"_L1, 0);
    a.cover = l.textoOpcional("cover"_L1);
    return a;
}

// ---------------------------------------------------------------------------
// Comentario, Notificacion

Comentario Comentario::fromJson(const QJsonObject& o) {
    const Lector l(o, "Comentario");
    Comentario c;
    c.id = l.enteroRequerido("id"_L1);
    c.body = l.texto("body"_L1);
    const QJsonValue u = o.value("user"_L1);
    if (!u.isObject()) l.fallar("user"_L1);
    c.user = l.conRuta(QStringLiteral("user"), [&] { return Perfil::fromJson(u.toObject()); });
    c.ago = l.texto("ago"_L1);
    if (const auto fecha = l.formaTexto("createdAt"_L1)) {
        // The service writes "2024-05-01 18:30:00"; ISO 8601 wants the "T".
        QString iso = *fecha;
        const qsizetype espacio = iso.indexOf(QLatin1Char(' '));
        if (espacio >= 0) iso[espacio] = QLatin1Char('T');
        const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (dt.isValid()) c.createdAt = dt;
    }
    c.mine = l.bandera("mine"_L1);
    c.replies = l.lista<Comentario>("replies"_L1);
    return c;
}

Notificacion Notificacion::fromJson(const QJsonObject& o) {
    const Lector l(o, "Notificacion");
    Notificacion n;
    n.id = l.enteroRequerido("id"_L1);
    n.type = l.texto("type"_L1);
    n.title = l.texto("title"_L1);
    n.body = l.texto("body"_L1);
    n.link = l.textoOpcional("link"_L1);
    n.read = l.bandera("read"_L1);
    n.ago = l.texto("ago"_L1);
    return n;
}

// ---------------------------------------------------------------------------
// Home

HomeSection HomeSection::fromJson(const QJsonObject& o) {
    const Lector l(o, "HomeSection");
    HomeSection s;
    s.id = l.textoRequerido("id"_L1);
    s.title = l.textoRequerido("title"_L1);
    s.songs = l.canciones("songs"_L1);
    return s;
}

HomeData HomeData::fromJson(const QJsonObject& o) {
    const Lector l(o, "HomeData");
    HomeData h;
    const QJsonValue semana = o.value("songOfWeek"_L1);
    if (semana.isObject())
        h.songOfWeek =
            l.conRuta(QStringLiteral("songOfWeek"), [&] { return Song::fromJson(semana.toObject()); });
    h.sections = l.lista<HomeSection>("sections"_L1);
    h.playlists = l.lista<Playlist>("playlists"_L1);
    h.albums = l.lista<Album>("albums"_L1);
    h.works = l.lista<Work>("works"_L1);
    return h;
}

HomeSection HomeSection::fromJson(LectorJson& l) {
    static constexpr QLatin1StringView kClaves[] = {"id"_L1, "title"_L1, "songs"_L1};
    HomeSection s;
    const auto requerido = [&l](QLatin1StringView k) {
        if (l.tipo() != LectorJson::Tipo::Texto)
            throw ErrorLectura(QStringLiteral("HomeSection"), QString(k));
        return l.texto();
    };
    leerMiembros(l, kClaves, 0b011, "HomeSection", [&](std::size_t i) {
        switch (i) {
            case 0:
                s.id = requerido(kClaves[0]);
                break;
            case 1:
                s.title = requerido(kClaves[1]);
                break;
            default:
                s.songs = listaDe<Song>(l, "HomeSection", kClaves[2],
                                        [&l](QList<Song>& r) { leerSong(l, r.emplaceBack()); });
        }
    });
    return s;
}

HomeData HomeData::fromJson(LectorJson& l, SobreJson& sobre) {
    static constexpr QLatin1StringView kClaves[] = {"songOfWeek"_L1, "sections"_L1, "playlists"_L1,
                                                    "albums"_L1, "works"_L1};
    HomeData h;
    leerMiembros(
        l, kClaves, 0, "HomeData",
        [&](std::size_t i) {
            switch (i) {
                case 0:
                    h.songOfWeek.reset();
                    if (l.tipo() != LectorJson::Tipo::Objeto) {
                        l.saltar();
                        break;
                    }
                    try {
                        h.songOfWeek = Song::fromJson(l);
                    } catch (const ErrorLectura& e) {
                        throw ErrorLectura(QStringLiteral("HomeData"),
                                           QStringLiteral("songOfWeek.") + e.campo());
                    }
                    break;
                case 1:
                    h.sections = listaDe<HomeSection>(l, "HomeData", kClaves[1], [&l](QList<HomeSection>& r) {
                        r.append(HomeSection::fromJson(l));
                    });
                    break;
                case 2:
                    h.playlists = listaDe<Playlist>(l, "HomeData", kClaves[2], [&l](QList<Playlist>& r) {
                        r.append(Playlist::fromJson(l));
                    });
                    break;
                case 3:
                    h.albums = listaDe<Album>(l, "HomeData", kClaves[3],
                                              [&l](QList<Album>& r) { r.append(Album::fromJson(l)); });
                    break;
                default:
                    h.works = listaDe<Work>(l, "HomeData", kClaves[4],
                                            [&l](QList<Work>& r) { r.append(Work::fromJson(l)); });
            }
        },
        &sobre);
    return h;
}

// ---------------------------------------------------------------------------
// SongDetail

SongDetail SongDetail::fromJson(const QJsonObject& o) {
    const Lector l(o, "SongDetail");
    SongDetail d;
    d.song = Song::fromJson(o);
    d.album = l.textoOpcional("album"_L1);
    d.rating = l.real("rating"_L1).value_or(0.0);
    d.ratingCount = l.entero("ratingCount"_L1, 0);
    d.myRating = l.entero("myRating"_L1);
    const QJsonObject letras = l.objetoOVacio("lyrics"_L1);
    for (const char* idioma : {"ja", "romaji", "es", "en"}) {
        const QJsonValue v = letras.value(QLatin1String(idioma));
        if (v.isString() && !v.toString().trimmed().isEmpty())
            d.lyrics.append({QString::fromLatin1(idioma), v.toString()});
    }
    return d;
}

// ---------------------------------------------------------------------------
// Resumen

Resumen Resumen::fromJson(const QJsonObject& o) {
    const Lector l(o, "Resumen");
    Resumen r;

    const QJsonValue anos = o.value("years"_L1);
    if (!ausente(anos)) {
        if (!anos.isArray()) l.fallar("years"_L1);
        const QJsonArray a = anos.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            const auto ano = leerEntero(a[i]);
            if (!ano) l.fallar(QStringLiteral("years[%1]").arg(i));
            r.years.append(*ano);
        }
    }

    const QJsonValue sv = o.value("summary"_L1);
    if (!sv.isObject()) l.fallar("summary"_L1);
    const QJsonObject so = sv.toObject();
    const Lector s(so, "Resumen");
    r.plays = s.entero("plays"_L1, 0);
    r.seconds = s.entero("seconds"_L1, 0);
    r.distinct = s.entero("distinct"_L1, 0);
    r.days = s.entero("days"_L1, 0);
    r.streak = s.entero("streak"_L1, 0);

    const auto veces = [](const QJsonObject& e) { return leerEntero(e.value("times"_L1)).value_or(0); };
    l.conRuta(QStringLiteral("summary"), [&] {
        porCadaObjeto(s, "topSongs"_L1, [&](const QJsonObject& e) {
            r.topSongs.append({Song::fromJson(e), veces(e)});
        });
        porCadaObjeto(s, "topArtists"_L1, [&](const QJsonObject& e) {
            r.topArtists.append({textoDe(e.value("name"_L1)), veces(e)});
        });
        porCadaObjeto(s, "topWorks"_L1, [&](const QJsonObject& e) {
            r.topWorks.append({textoDe(e.value("name"_L1)), textoDe(e.value("color"_L1)), veces(e)});
        });

        const QJsonValue tipo = so.value("type"_L1);
        if (tipo.isObject()) {
            const QJsonObject t = tipo.toObject();
            r.type = TipoTop{textoDe(t.value("type"_L1)), veces(t)};
        }

        const QJsonValue mes = so.value("month"_L1);
        if (mes.isObject()) {
            const QJsonObject m = mes.toObject();
            const Lector lm(m, "Resumen");
            l.conRuta(QStringLiteral("month"), [&] {
                MesTop t;
                t.year = lm.enteroRequerido("year"_L1);
                t.month = lm.enteroRequerido("month"_L1);
                // Screens index month names with it.
                if (t.month < 1 || t.month > 12) lm.fallar("month"_L1);
                t.times = veces(m);
                r.month = t;
                return 0;
            });
        }
        return 0;
    });
    return r;
}

}  // namespace lunavox
