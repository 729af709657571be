// How every record is read: one table of keys per JSON object, walked over the
// bytes of the document. A record handed over as a QJsonObject (a stored form
// already parsed, a caller's own object) is written back to its bytes and read
// the same way, so that there is one set of rules.

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>
#include <cmath>

#include "campos_json.h"
#include "lector_json.h"
#include "registros.h"

namespace lunavox {

using namespace Qt::Literals::StringLiterals;
using campos::Campo;
using campos::kRequerido;
using campos::Tabla;

// ---------------------------------------------------------------------------
// Shared readers

namespace {

// True for an optional sign followed by at least one ASCII digit and nothing else: "-12" and "+7"
// pass, while "", "-", " 12" and "1.5" do not. enteroDeTexto() needs this stricter test because
// toLongLong() by itself ignores surrounding whitespace.
bool esDecimal(const QString& s) {
    int i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) ++i;
    // Catches both the empty text and a lone sign; the loop below would have no character to look
    // at and would let them through.
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9')) return false;
    return true;
}

std::optional<qint64> enteroDeTexto(const QString& s) {
    if (!esDecimal(s)) return std::nullopt;
    bool ok = false;
    // The text is well formed by now, so ok turns false only on overflow: "9223372036854775807"
    // reads, "9223372036854775808" gives none.
    const qint64 n = s.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// What toInteger answers when it cannot: a value that really is this number
// only takes the slower exact path below.
constexpr qint64 kSinEntero = std::numeric_limits<qint64>::min() + 0x5eed;

// The bytes of a parsed value, for the one reader.
QByteArray bytesDe(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Reads a whole document that holds one record.
template <class F>
auto desdeBytes(const QByteArray& bytes, F&& leer) {
    // The reader keeps raw pointers into `bytes`, so the bytes must outlive it. Here they do: a
    // temporary passed by the caller lives until the whole call has returned, and what `leer`
    // returns must own its data.
    LectorJson l(bytes);
    return leer(l);
}

template <class R>
R leido(LectorJson& l) {
    // The record starts from its default values and is filled in place; a failure leaves by
    // exception, so a half-read record is never returned. The call below is qualified, so it finds
    // only the leerEn() overloads declared before this template: a new record needs its
    // declaration ahead of it.
    R r;
    campos::leerEn(l, r);
    return r;
}

template <class R>
R leido(const QJsonObject& o) {
    // Inside the lambda the argument is a LectorJson, which selects the overload above rather than
    // this one again.
    return desdeBytes(bytesDe(o), [](LectorJson& l) { return leido<R>(l); });
}

}  // namespace

// The integer a parsed value stands for, or none. Numbers count when they are whole and fit in 64
// bits, and text counts when it is a plain decimal, so 42, 42.0 and "42" all give 42, while 4.5,
// true and null give none.
std::optional<qint64> leerEntero(const QJsonValue& v) {
    // toInteger answers only for numbers that are whole and fit, which is the
    // common case and settles it in one call.
    if (const qint64 rapido = v.toInteger(kSinEntero); rapido != kSinEntero) return rapido;
    // What gets this far is text, numbers with a fraction or out of range, the other kinds, and
    // the single integer that happens to equal kSinEntero.
    switch (v.type()) {
        case QJsonValue::Double: {
            // The parser keeps whole numbers that fit as integers; only true
            // doubles need the range and fraction checks.
            const QVariant var = v.toVariant();
            if (var.metaType() == QMetaType::fromType<qlonglong>()) return var.toLongLong();
            const double d = v.toDouble();
            // 2.5 truncates to 2 and differs, so it gives none.
            if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
            // 2^63 is exactly representable; anything at or above it does not fit.
            if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
            // Only values from -2^63 up to, but not including, 2^63 reach the cast; converting a
            // double outside that range would be undefined behaviour.
            return static_cast<qint64>(d);
        }
        case QJsonValue::String:
            return enteroDeTexto(v.toString());
        default:
            return std::nullopt;  // booleans, arrays and objects never read as integers
    }
}

// The text form of a parsed value: strings as they are, booleans as words, numbers in their
// shortest exact form, and arrays and objects as compact JSON. formaTextoDe() gives the same forms
// straight from the reader, except that it answers none for null where this answers a null string.
QString textoDe(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            // Whether the number was stored as an integer decides its form
            // (1e17 written as a double stays "1e+17"), so ask the variant.
            const QVariant var = v.toVariant();
            // A stored integer prints all its digits, so 100000000000000000 stays that way instead
            // of taking the exponent form.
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

namespace campos {

// Rejects a value without saying where it stood, since a field reader knows neither its record nor
// its key. fallo() can add both: with an empty field, bajoClave() gives just the key.
void valorNoValido() {
    throw ErrorLectura(QString(), QString());
}

// Puts a key in front of the path of an inner failure, so a path grows from the inside out. An
// index attaches directly and a name takes a dot: "songs" with "[3].id" gives "songs[3].id",
// "user" with "id" gives "user.id".
QString bajoClave(QLatin1StringView clave, const QString& campo) {
    if (campo.isEmpty()) return QString(clave);
    if (campo.startsWith(u'[')) return QString(clave) + campo;
    return QString(clave) + u'.' + campo;
}

// The path step of a list element, counted from zero. The opening bracket matters: bajoClave()
// looks for it to leave out the dot.
QString enLugar(qsizetype i) {
    return QStringLiteral("[%1]").arg(i);
}

namespace detalle {

// Rebuilds an inner failure as seen from one level up, with `clave` in front of its path. A
// non-null `registro` replaces the record named so far; with a null one the inner name is kept, or
// "respuesta" if there was none.
ErrorLectura fallo(const char* registro, QLatin1StringView clave, const ErrorLectura& e) {
    QString nombre = registro                 ? QString::fromLatin1(registro)
                     : e.registro().isEmpty() ? QStringLiteral("respuesta")
                                              : e.registro();
    return ErrorLectura(std::move(nombre), bajoClave(clave, e.campo()));
}

// A failure of the key itself, with no inner path to extend. A null `registro` is named
// "respuesta", as in fallo().
ErrorLectura falta(const char* registro, QLatin1StringView clave) {
    return ErrorLectura(registro ? QString::fromLatin1(registro) : QStringLiteral("respuesta"),
                        QString(clave));
}

}  // namespace detalle

// The reader's counterpart of leerEntero(). Whatever its kind, exactly one value is consumed, even
// when the answer is none, so the caller can go straight on to the next key or element.
std::optional<qint64> enteroDe(LectorJson& l) {
    switch (l.tipo()) {
        case LectorJson::Tipo::Numero: {
            const LectorJson::Numero n = l.numero();
            if (n.entero) return n.n;
            return std::nullopt;
        }
        case LectorJson::Tipo::Texto:
            return enteroDeTexto(l.texto());
        default:
            // The value must still be passed over; otherwise the next clave() or elemento() would
            // start in the middle of it.
            l.saltar();
            return std::nullopt;
    }
}

// The next value as text, consumed whatever its kind; none only for null. A number keeps the
// distinction textoDe() makes: integers print in full, others in the shortest form that reads back
// the same.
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
    // fromRawData() does not copy: the array borrows the document's bytes, which stay alive
    // throughout this call. saltar() has already checked them in full.
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), bytes.size()));
    // Only arrays and objects get here, so one test tells them apart. Writing them again drops
    // whitespace and sorts keys: {"b": 1, "a": 2} becomes {"a":2,"b":1}.
    return d.isArray() ? textoDe(d.array()) : textoDe(d.object());
}

}  // namespace campos

namespace {

using namespace campos;

// The displayed name of an account without one of its own.
template <class R>
void nombreDeUsuario(R& r) {
    // Copies whatever `username` holds at this moment, so it gives the right name only once that
    // member has been filled.
    r.displayName = r.username;
}

// ---------------------------------------------------------------------------
// Song

// In the order of the record's fields, which is also the order of its failures.
constexpr std::array<Campo<Song>, 17> kCamposSong{{
    {"id"_L1, entero<&Song::id>, kRequerido},
    {"title"_L1, texto<&Song::title>},
    {"artist"_L1, texto<&Song::artist>},
    {"cover"_L1, texto<&Song::cover>},
    {"url"_L1, texto<&Song::url>},
    {"duration"_L1, entero<&Song::duration>},
    {"type"_L1, texto<&Song::type>},
    {"year"_L1, entero<&Song::year>},
    {"episode"_L1, formaTexto<&Song::episode>},
    {"work"_L1, texto<&Song::work>},
    {"workId"_L1, entero<&Song::workId>},
    {"color"_L1, texto<&Song::color>},
    {"albumId"_L1, entero<&Song::albumId>},
    {"plays"_L1, entero<&Song::plays>},
    {"favorites"_L1, entero<&Song::favorites>},
    {"score"_L1, real<&Song::score>},
    {"canRemove"_L1, bandera<&Song::canRemove>},
}};

// Computed at compile time from kCamposSong. leerEn() for Song passes the table and this index
// together, and both must describe the same rows. The other tables are passed without an index.
constexpr campos::Indice kIndiceSong = campos::Indice::de(kCamposSong);

// ---------------------------------------------------------------------------
// Playlist

// Covers of the first songs; anything that is not an address is dropped.
bool mosaico(LectorJson& l, Playlist& p) {
    // Emptied before anything else, so that a repeated key replaces the earlier list instead of
    // adding to it. The other list readers below do the same.
    p.mosaic.clear();
    if (l.tipo() != LectorJson::Tipo::Lista) {
        l.saltar();
        return false;
    }
    // Strings are kept in order, just as they are written, and other elements are skipped one by
    // one: ["a", 3, "b"] gives "a" and "b". An empty list still answers true.
    l.abrirLista();
    while (l.elemento())
        if (l.tipo() == LectorJson::Tipo::Texto)
            p.mosaic.append(l.texto());
        else
            l.saltar();
    return true;
}

constexpr Campo<Playlist> kCamposPlaylist[] = {
    {"id"_L1, entero<&Playlist::id>, kRequerido},
    {"title"_L1, texto<&Playlist::title>},
    {"description"_L1, texto<&Playlist::description>},
    {"cover"_L1, texto<&Playlist::cover>},
    // Public unless the literal false.
    {"isPublic"_L1, bandera<&Playlist::isPublic>},
    {"collaborative"_L1, bandera<&Playlist::collaborative>},
    {"owner"_L1, texto<&Playlist::owner>},
    {"ownerId"_L1, entero<&Playlist::ownerId>},
    {"ownerUsername"_L1, texto<&Playlist::ownerUsername>},
    {"songCount"_L1, entero<&Playlist::songCount>},
    {"followers"_L1, entero<&Playlist::followers>},
    {"mosaic"_L1, mosaico},
    {"isOwner"_L1, bandera<&Playlist::isOwner>},
    {"isFollowing"_L1, bandera<&Playlist::isFollowing>},
};

// ---------------------------------------------------------------------------
// User

constexpr Campo<User> kCamposStatsUser[] = {
    {"favorites"_L1, entero<&User::favorites>},
    {"playlists"_L1, entero<&User::playlists>},
    {"plays"_L1, entero<&User::plays>},
};

// "stats": a nested object; anything else counts zero.
bool statsDeUser(LectorJson& l, User& u) {
    // Zeroed before looking at the value, so that neither a value of another kind nor a second
    // "stats" leaves counts from an earlier one.
    u.favorites = u.playlists = u.plays = 0;
    if (l.tipo() != LectorJson::Tipo::Objeto) {
        l.saltar();
        return false;
    }
    // The nested object has no type of its own: its three keys write directly into the same User.
    leerObjeto(l, u, Tabla<User>{"User", kCamposStatsUser});
    return true;
}

constexpr Campo<User> kCamposUser[] = {
    {"id"_L1, entero<&User::id>, kRequerido},
    {"username"_L1, texto<&User::username>, kRequerido},
    {"displayName"_L1, texto<&User::displayName>, false, nombreDeUsuario<User>},
    {"email"_L1, texto<&User::email>},
    {"avatar"_L1, texto<&User::avatar>},
    {"banner"_L1, texto<&User::banner>},
    {"role"_L1, texto<&User::role>},
    {"stats"_L1, statsDeUser},
};

// ---------------------------------------------------------------------------
// Perfil, PerfilCompleto

constexpr std::array<Campo<Perfil>, 5> kCamposPerfil{{
    {"id"_L1, entero<&Perfil::id>, kRequerido},
    {"username"_L1, texto<&Perfil::username>, kRequerido},
    {"displayName"_L1, texto<&Perfil::displayName>, false, nombreDeUsuario<Perfil>},
    {"avatar"_L1, texto<&Perfil::avatar>},
    {"role"_L1, texto<&Perfil::role>},
}};

// Every key of "stats", each value an integer (0 when unreadable).
bool statsDePerfil(LectorJson& l, PerfilCompleto& p) {
    p.stats.clear();
    if (l.tipo() != LectorJson::Tipo::Objeto) {
        l.saltar();
        return false;
    }
    l.abrirObjeto();
    QByteArrayView k;
    while (l.clave(k)) {
        // The key is copied before its value is read, because the view from clave() is good only
        // until the next call on the reader.
        const QString clave = QString::fromUtf8(k);
        // An unreadable value keeps its key, with 0: {"plays": "12", "x": null} gives plays 12 and
        // x 0.
        p.stats.insert(clave, enteroDe(l).value_or(0));
    }
    return true;
}

constexpr Campo<PerfilCompleto::Enlace> kCamposEnlace[] = {
    {"name"_L1, formaTexto<&PerfilCompleto::Enlace::name>},
    {"type"_L1, formaTexto<&PerfilCompleto::Enlace::type>},
    {"value"_L1, formaTexto<&PerfilCompleto::Enlace::value>},
};

bool enlaces(LectorJson& l, PerfilCompleto& p) {
    // The links of an earlier "links" key go first; what follows describes the whole list.
    p.links.clear();
    return lista(l, [&](qsizetype i) {
        objetoEn(l, i, "", [&] {
            leerObjeto(l, anadido(p.links), Tabla<PerfilCompleto::Enlace>{"PerfilCompleto", kCamposEnlace});
        });
    });
}

// The "user" object of a profile: the public user and what only the profile shows.
constexpr auto kCamposUsuarioCompleto =
    unir(comoParte<&PerfilCompleto::user, kCamposPerfil>(), std::array<Campo<PerfilCompleto>, 5>{{
                                                                {"bio"_L1, texto<&PerfilCompleto::bio>},
                                                                {"banner"_L1, texto<&PerfilCompleto::banner>},
                                                                {"isMe"_L1, bandera<&PerfilCompleto::isMe>},
                                                                {"stats"_L1, statsDePerfil},
                                                                {"links"_L1, enlaces},
                                                            }});

bool usuarioCompleto(LectorJson& l, PerfilCompleto& p) {
    // Unlike the optional members, a "user" of any other kind is an error and not merely absent.
    if (l.tipo() != LectorJson::Tipo::Objeto) valorNoValido();
    // The keys of a profile may come in any order, so "top" or "playlists" may already have been
    // read when "user" arrives. Everything "user" fills goes back to its defaults, which also
    // drops an earlier "user", while the four lists from the sibling keys are carried across. A
    // new sibling key in kCamposPerfilCompleto needs its member moved here too, or it is lost when
    // it precedes "user".
    PerfilCompleto nuevo;
    nuevo.top = std::move(p.top);
    nuevo.recent = std::move(p.recent);
    nuevo.favorites = std::move(p.favorites);
    nuevo.playlists = std::move(p.playlists);
    p = std::move(nuevo);
    // Reads into the whole record: the public keys go to p.user, while the others, such as "bio",
    // go to members of p itself.
    leerObjeto(l, p, Tabla<PerfilCompleto>{"PerfilCompleto", kCamposUsuarioCompleto});
    return true;
}

constexpr Campo<PerfilCompleto> kCamposPerfilCompleto[] = {
    {"user"_L1, usuarioCompleto, kRequerido},
    {"top"_L1, registros<&PerfilCompleto::top>},
    {"recent"_L1, registros<&PerfilCompleto::recent>},
    {"favorites"_L1, registros<&PerfilCompleto::favorites>},
    {"playlists"_L1, registros<&PerfilCompleto::playlists>},
};

// ---------------------------------------------------------------------------
// Work, Album, Artist

constexpr Campo<Work> kCamposWork[] = {
    {"id"_L1, entero<&Work::id>, kRequerido},   {"name"_L1, texto<&Work::name>},
    {"color"_L1, texto<&Work::color>},          {"cover"_L1, texto<&Work::cover>},
    {"songCount"_L1, entero<&Work::songCount>},
};

constexpr Campo<Album> kCamposAlbum[] = {
    {"id"_L1, entero<&Album::id>, kRequerido},
    {"title"_L1, texto<&Album::title>},
    {"cover"_L1, texto<&Album::cover>},
    {"year"_L1, entero<&Album::year>},
    {"work"_L1, texto<&Album::work>},
    {"color"_L1, texto<&Album::color>},
    {"songCount"_L1, entero<&Album::songCount>},
    {"description"_L1, texto<&Album::description>},
};

constexpr Campo<Artist> kCamposArtist[] = {
    {"name"_L1, texto<&Artist::name>, kRequerido},
    {"songCount"_L1, entero<&Artist::songCount>},
    {"cover"_L1, texto<&Artist::cover>},
};

// ---------------------------------------------------------------------------
// Comentario, Notificacion

// The service writes "2024-05-01 18:30:00"; ISO 8601 wants the "T". None when
// it does not parse.
bool fecha(LectorJson& l, Comentario& c) {
    // Cleared first, so a null or unparsable value leaves no date, not even one from an earlier
    // duplicate key.
    c.createdAt.reset();
    std::optional<QString> texto = formaTextoDe(l);
    if (!texto) return false;
    const qsizetype espacio = texto->indexOf(QLatin1Char(' '));
    // Only the first space is replaced, giving "2024-05-01T18:30:00"; a text that already has the
    // "T" and no space passes unchanged.
    if (espacio >= 0) (*texto)[espacio] = QLatin1Char('T');
    const QDateTime dt = QDateTime::fromString(*texto, Qt::ISODateWithMs);
    // A text without a zone or offset is taken by Qt as local time.
    if (dt.isValid()) c.createdAt = dt;
    return c.createdAt.has_value();
}

constexpr Campo<Comentario> kCamposComentario[] = {
    {"id"_L1, entero<&Comentario::id>, kRequerido},
    {"body"_L1, texto<&Comentario::body>},
    {"user"_L1, registro<&Comentario::user>, kRequerido},
    {"ago"_L1, texto<&Comentario::ago>},
    {"createdAt"_L1, fecha},
    {"mine"_L1, bandera<&Comentario::mine>},
    {"replies"_L1, registros<&Comentario::replies>},
};

constexpr Campo<Notificacion> kCamposNotificacion[] = {
    {"id"_L1, entero<&Notificacion::id>, kRequerido},
    {"type"_L1, texto<&Notificacion::type>},
    {"title"_L1, texto<&Notificacion::title>},
    {"body"_L1, texto<&Notificacion::body>},
    {"link"_L1, texto<&Notificacion::link>},
    {"read"_L1, bandera<&Notificacion::read>},
    {"ago"_L1, texto<&Notificacion::ago>},
};

// ---------------------------------------------------------------------------
// Home

constexpr Campo<HomeSection> kCamposHomeSection[] = {
    {"id"_L1, texto<&HomeSection::id>, kRequerido},
    {"title"_L1, texto<&HomeSection::title>, kRequerido},
    {"songs"_L1, registros<&HomeSection::songs>},
};

// A song when the value is an object; anything else is none.
bool cancionDeLaSemana(LectorJson& l, HomeData& h) {
    // Forgets the song of an earlier duplicate key, so that a later null really means none.
    h.songOfWeek.reset();
    if (l.tipo() != LectorJson::Tipo::Objeto) {
        l.saltar();
        return false;
    }
    // The song is built inside the optional and read in place. Once the value is an object it must
    // read as a song: a failure goes up to the caller instead of turning into none.
    leerEn(l, h.songOfWeek.emplace());
    return true;
}

constexpr Campo<HomeData> kCamposHomeData[] = {
    {"songOfWeek"_L1, cancionDeLaSemana},
    {"sections"_L1, registros<&HomeData::sections>},
    {"playlists"_L1, registros<&HomeData::playlists>},
    {"albums"_L1, registros<&HomeData::albums>},
    {"works"_L1, registros<&HomeData::works>},
};

// ---------------------------------------------------------------------------
// SongDetail

struct Letras {
    // A holding place for the texts, which may come in any order in the document; letras() takes
    // them out in a fixed one. Each is none until a string has been read for it.
    std::optional<QString> ja, romaji, es, en;
};

// Only a string counts; anything else is no lyrics in that language.
template <auto M>
bool letra(LectorJson& l, Letras& r) {
    if (l.tipo() == LectorJson::Tipo::Texto) {
        r.*M = l.texto();
        return true;
    }
    l.saltar();
    // A later duplicate that is not a string erases the earlier text, since the last occurrence
    // counts.
    r.*M = std::nullopt;
    return false;
}

constexpr Campo<Letras> kCamposLetras[] = {
    {"ja"_L1, letra<&Letras::ja>},
    {"romaji"_L1, letra<&Letras::romaji>},
    {"es"_L1, letra<&Letras::es>},
    {"en"_L1, letra<&Letras::en>},
};

// The languages in their order; only the texts that are not blank.
bool letras(LectorJson& l, SongDetail& d) {
    d.lyrics.clear();
    if (l.tipo() != LectorJson::Tipo::Objeto) {
        l.saltar();
        return false;
    }
    Letras t;
    // The table carries the name "SongDetail" because Letras is only a local helper, not a record
    // callers know.
    leerObjeto(l, t, Tabla<Letras>{"SongDetail", kCamposLetras});
    // The order comes from this list, not from the document: "es" written before "ja" still ends
    // up after it. Trimming serves only the blank test, so "  \n" is left out but a kept text
    // retains its outer whitespace and line breaks.
    for (const auto& [idioma, texto] : {std::pair{"ja", &t.ja}, std::pair{"romaji", &t.romaji},
                                        std::pair{"es", &t.es}, std::pair{"en", &t.en}})
        if (*texto && !(*texto)->trimmed().isEmpty()) d.lyrics.append({QString::fromLatin1(idioma), **texto});
    return true;
}

// The song's own keys first: their failures are told first, as the song's.
constexpr auto kCamposSongDetail = unir(comoParte<&SongDetail::song, kCamposSong>("Song"),
                                        std::array<Campo<SongDetail>, 5>{{
                                            {"album"_L1, texto<&SongDetail::album>},
                                            {"rating"_L1, real<&SongDetail::rating>},
                                            {"ratingCount"_L1, entero<&SongDetail::ratingCount>},
                                            {"myRating"_L1, entero<&SongDetail::myRating>},
                                            {"lyrics"_L1, letras},
                                        }});

// ---------------------------------------------------------------------------
// Resumen

constexpr auto kCamposCancionTop =
    unir(comoParte<&Resumen::CancionTop::song, kCamposSong>(),
         std::array<Campo<Resumen::CancionTop>, 1>{{{"times"_L1, entero<&Resumen::CancionTop::times>}}});

constexpr Campo<Resumen::ArtistaTop> kCamposArtistaTop[] = {
    {"name"_L1, formaTexto<&Resumen::ArtistaTop::name>},
    {"times"_L1, entero<&Resumen::ArtistaTop::times>},
};

constexpr Campo<Resumen::ObraTop> kCamposObraTop[] = {
    {"name"_L1, formaTexto<&Resumen::ObraTop::name>},
    {"color"_L1, formaTexto<&Resumen::ObraTop::color>},
    {"times"_L1, entero<&Resumen::ObraTop::times>},
};

constexpr Campo<Resumen::TipoTop> kCamposTipoTop[] = {
    {"type"_L1, formaTexto<&Resumen::TipoTop::type>},
    {"times"_L1, entero<&Resumen::TipoTop::times>},
};

// Screens index month names with it: 1 to 12 or the read fails.
bool mesDelAno(LectorJson& l, Resumen::MesTop& m) {
    const std::optional<qint64> n = enteroDe(l);
    // Back to the default before judging the new value, so an unreadable duplicate does not leave
    // the previous month standing.
    m.month = Resumen::MesTop{}.month;
    if (!n) return false;
    // Two outcomes are kept apart: a value that is no integer answers false, while an integer out
    // of range, such as 0 or 13, throws. The text "5" is accepted as 5.
    if (*n < 1 || *n > 12) valorNoValido();
    m.month = *n;
    return true;
}

constexpr Campo<Resumen::MesTop> kCamposMesTop[] = {
    {"year"_L1, entero<&Resumen::MesTop::year>, kRequerido},
    {"month"_L1, mesDelAno, kRequerido},
    {"times"_L1, entero<&Resumen::MesTop::times>},
};

// The entries of a list in the summary, each an object read with its table.
template <auto M, class T, std::size_t N>
bool entradas(LectorJson& l, Resumen& r, const Campo<T> (&tabla)[N]) {
    // M selects the list member of the summary, and the element type and length follow from the
    // table, so a caller names only the member.
    QList<T>& destino = r.*M;
    destino.clear();
    return lista(l, [&](qsizetype i) {
        objetoEn(l, i, "", [&] { leerObjeto(l, anadido(destino), Tabla<T>{"Resumen", tabla}); });
    });
}

bool cancionesTop(LectorJson& l, Resumen& r) {
    // Written out instead of calling entradas(), which takes its table as a built-in array;
    // kCamposCancionTop is the result of unir(), which cannot be one.
    r.topSongs.clear();
    return lista(l, [&](qsizetype i) {
        objetoEn(l, i, "", [&] {
            leerObjeto(l, anadido(r.topSongs), Tabla<Resumen::CancionTop>{"Resumen", kCamposCancionTop});
        });
    });
}

bool artistasTop(LectorJson& l, Resumen& r) {
    return entradas<&Resumen::topArtists>(l, r, kCamposArtistaTop);
}

bool obrasTop(LectorJson& l, Resumen& r) {
    return entradas<&Resumen::topWorks>(l, r, kCamposObraTop);
}

// An object read with its table into an optional member; anything else is none.
template <auto M, class T, std::size_t N>
bool siObjeto(LectorJson& l, Resumen& r, const Campo<T> (&tabla)[N]) {
    (r.*M).reset();
    // Only a value of another kind counts as none. An object has to satisfy its table: "month":
    // null leaves the member empty, but {"month": 13} throws.
    if (l.tipo() != LectorJson::Tipo::Objeto) {
        l.saltar();
        return false;
    }
    // Read into a local and moved in at the end, so the member stays empty if the reading throws
    // halfway.
    T t;
    leerObjeto(l, t, Tabla<T>{"Resumen", tabla});
    r.*M = std::move(t);
    return true;
}

bool tipoTop(LectorJson& l, Resumen& r) {
    return siObjeto<&Resumen::type>(l, r, kCamposTipoTop);
}

bool mesTop(LectorJson& l, Resumen& r) {
    return siObjeto<&Resumen::month>(l, r, kCamposMesTop);
}

// One of two tables for the same record: these keys stand inside "summary", while kCamposResumen
// lists those around it. Both write into one Resumen.
constexpr Campo<Resumen> kCamposSumario[] = {
    {"plays"_L1, entero<&Resumen::plays>},
    {"seconds"_L1, entero<&Resumen::seconds>},
    {"distinct"_L1, entero<&Resumen::distinct>},
    {"days"_L1, entero<&Resumen::days>},
    {"streak"_L1, entero<&Resumen::streak>},
    {"topSongs"_L1, cancionesTop},
    {"topArtists"_L1, artistasTop},
    {"topWorks"_L1, obrasTop},
    {"type"_L1, tipoTop},
    {"month"_L1, mesTop},
};

// Every year is required to be an integer.
bool anos(LectorJson& l, Resumen& r) {
    r.years.clear();
    return lista(l, [&](qsizetype i) {
        const std::optional<qint64> ano = enteroDe(l);
        // Throws here instead of through valorNoValido() so that the position is kept: a bad third
        // year is reported at "[2]", which bajoClave() joins to its key as "years[2]".
        if (!ano) throw ErrorLectura(QString(), enLugar(i));
        r.years.append(*ano);
    });
}

// "summary": a required object whose keys are the summary's own.
bool sumario(LectorJson& l, Resumen& r) {
    // A summary of another kind is an error, as "user" is in a full profile.
    if (l.tipo() != LectorJson::Tipo::Objeto) valorNoValido();
    // "years" belongs to the outer object and may come before "summary", so it is carried over
    // while all the rest starts afresh. Any further key added beside "summary" needs the same
    // care.
    Resumen nuevo;
    nuevo.years = std::move(r.years);
    r = std::move(nuevo);
    leerObjeto(l, r, Tabla<Resumen>{"Resumen", kCamposSumario});
    return true;
}

constexpr Campo<Resumen> kCamposResumen[] = {
    {"years"_L1, anos},
    {"summary"_L1, sumario, kRequerido},
};

}  // namespace

// ---------------------------------------------------------------------------
// Each record's own reading, and its forms for callers

namespace campos {

// These overloads tie each record to its table and to the name its failures carry. They read in
// place and leido() picks among them by type, so they expect a newly made record. User,
// PerfilCompleto, HomeData and Resumen have none here and call leerObjeto() from their own
// fromJson().
void leerEn(LectorJson& l, Song& s) {
    leerObjeto(l, s, Tabla<Song>{"Song", kCamposSong, &kIndiceSong});
}
void leerEn(LectorJson& l, Playlist& p) {
    leerObjeto(l, p, Tabla<Playlist>{"Playlist", kCamposPlaylist});
}
void leerEn(LectorJson& l, Perfil& p) {
    leerObjeto(l, p, Tabla<Perfil>{"Perfil", kCamposPerfil});
}
void leerEn(LectorJson& l, Work& w) {
    leerObjeto(l, w, Tabla<Work>{"Work", kCamposWork});
}
void leerEn(LectorJson& l, Album& a) {
    leerObjeto(l, a, Tabla<Album>{"Album", kCamposAlbum});
}
void leerEn(LectorJson& l, Artist& a) {
    leerObjeto(l, a, Tabla<Artist>{"Artist", kCamposArtist});
}
void leerEn(LectorJson& l, Comentario& c) {
    leerObjeto(l, c, Tabla<Comentario>{"Comentario", kCamposComentario});
}
void leerEn(LectorJson& l, Notificacion& n) {
    leerObjeto(l, n, Tabla<Notificacion>{"Notificacion", kCamposNotificacion});
}
void leerEn(LectorJson& l, HomeSection& s) {
    leerObjeto(l, s, Tabla<HomeSection>{"HomeSection", kCamposHomeSection});
}
// The song's keys and the detail's own stand side by side in one JSON object; the joined table
// sends the former into d.song.
void leerEn(LectorJson& l, SongDetail& d) {
    leerObjeto(l, d, Tabla<SongDetail>{"SongDetail", kCamposSongDetail});
}

}  // namespace campos

// Reads a list of songs where the reader stands and leaves it just after the value. Null gives an
// empty list, and any other kind but a list throws, with "[]" as the field.
QList<Song> songsFrom(LectorJson& l) {
    if (l.tipo() == LectorJson::Tipo::Nulo) {
        l.nulo();
        return {};
    }
    if (l.tipo() != LectorJson::Tipo::Lista) throw ErrorLectura(QStringLiteral("Song"), QStringLiteral("[]"));
    QList<Song> res;
    // Each song is read directly into its slot in the result, without a copy. If one fails, the
    // exception discards the whole list, so callers never get only the songs before it.
    lista(l, [&](qsizetype i) { objetoEn(l, i, "Song", [&] { leerEn(l, res.emplaceBack()); }); });
    return res;
}

QList<Song> songsFrom(const QJsonValue& v) {
    // An absent key reads as undefined, so it gives an empty list just as null does.
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isArray()) throw ErrorLectura(QStringLiteral("Song"), QStringLiteral("[]"));
    // Kept in a named local because the reader points into these bytes until songsFrom() returns.
    const QByteArray bytes = QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    LectorJson l(bytes);
    return songsFrom(l);
}

Song Song::fromJson(LectorJson& l) {
    return leido<Song>(l);
}
Song Song::fromJson(const QJsonObject& o) {
    return leido<Song>(o);
}

Playlist Playlist::fromJson(LectorJson& l) {
    return leido<Playlist>(l);
}
Playlist Playlist::fromJson(const QJsonObject& o) {
    return leido<Playlist>(o);
}

// Calls leerObjeto() with its table directly instead of going through leido(), which would need a
// leerEn() for User.
User User::fromJson(LectorJson& l) {
    User u;
    leerObjeto(l, u, Tabla<User>{"User", kCamposUser});
    return u;
}
User User::fromJson(const QJsonObject& o) {
    return desdeBytes(bytesDe(o), [](LectorJson& l) { return User::fromJson(l); });
}

Perfil Perfil::fromJson(LectorJson& l) {
    return leido<Perfil>(l);
}
Perfil Perfil::fromJson(const QJsonObject& o) {
    return leido<Perfil>(o);
}

// `sobre` gathers the envelope members that stand beside the record's own keys, in the same pass
// over the bytes; SobreJson::leer() recognises them.
PerfilCompleto PerfilCompleto::fromJson(LectorJson& l, SobreJson* sobre) {
    PerfilCompleto p;
    leerObjeto(l, p, Tabla<PerfilCompleto>{"PerfilCompleto", kCamposPerfilCompleto}, sobre);
    return p;
}
// No envelope is handed over here, so a caller starting from a QJsonObject has to look at "ok" and
// "error" itself.
PerfilCompleto PerfilCompleto::fromJson(const QJsonObject& o) {
    return desdeBytes(bytesDe(o), [](LectorJson& l) { return PerfilCompleto::fromJson(l); });
}

Work Work::fromJson(LectorJson& l) {
    return leido<Work>(l);
}
Work Work::fromJson(const QJsonObject& o) {
    return leido<Work>(o);
}

Album Album::fromJson(LectorJson& l) {
    return leido<Album>(l);
}
Album Album::fromJson(const QJsonObject& o) {
    return leido<Album>(o);
}

Artist Artist::fromJson(LectorJson& l) {
    return leido<Artist>(l);
}
Artist Artist::fromJson(const QJsonObject& o) {
    return leido<Artist>(o);
}

Comentario Comentario::fromJson(LectorJson& l) {
    return leido<Comentario>(l);
}
Comentario Comentario::fromJson(const QJsonObject& o) {
    return leido<Comentario>(o);
}

Notificacion Notificacion::fromJson(LectorJson& l) {
    return leido<Notificacion>(l);
}
Notificacion Notificacion::fromJson(const QJsonObject& o) {
    return leido<Notificacion>(o);
}

HomeSection HomeSection::fromJson(LectorJson& l) {
    return leido<HomeSection>(l);
}
HomeSection HomeSection::fromJson(const QJsonObject& o) {
    return leido<HomeSection>(o);
}

// Takes the envelope by reference, so reading an answer this way means supplying one; the caller
// decides afterwards what "ok" and "error" mean for it.
HomeData HomeData::fromJson(LectorJson& l, SobreJson& sobre) {
    HomeData h;
    leerObjeto(l, h, Tabla<HomeData>{"HomeData", kCamposHomeData}, &sobre);
    return h;
}
// Repeats the reading with the same table instead of calling the form above, which cannot be
// called without an envelope. The two must keep using the same table and name.
HomeData HomeData::fromJson(const QJsonObject& o) {
    return desdeBytes(bytesDe(o), [](LectorJson& l) {
        HomeData h;
        leerObjeto(l, h, Tabla<HomeData>{"HomeData", kCamposHomeData});
        return h;
    });
}

SongDetail SongDetail::fromJson(LectorJson& l) {
    return leido<SongDetail>(l);
}
SongDetail SongDetail::fromJson(const QJsonObject& o) {
    return leido<SongDetail>(o);
}

// The envelope is optional here, as with PerfilCompleto: its members stand beside "years" and
// "summary", not inside the summary.
Resumen Resumen::fromJson(LectorJson& l, SobreJson* sobre) {
    Resumen r;
    leerObjeto(l, r, Tabla<Resumen>{"Resumen", kCamposResumen}, sobre);
    return r;
}
Resumen Resumen::fromJson(const QJsonObject& o) {
    return desdeBytes(bytesDe(o), [](LectorJson& l) { return Resumen::fromJson(l); });
}

}  // namespace lunavox
