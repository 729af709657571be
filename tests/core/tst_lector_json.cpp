// The byte reader against the reference: every answer read straight from its
// bytes must end exactly as reading it through QJsonDocument does (the same
// records, the same ApiError, the same ErrorLectura), malformed input included.
// A record handed over as a parsed object is written back to bytes and read by
// the same tables, so these also hold that trip to account: whatever the
// document order, repeated keys or text, a parsed object and its bytes agree,
// and a stored form reads back as the answer it came from.

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <functional>

#include "api.h"
#include "lector_json.h"

using namespace lunavox;

namespace {

// Every unit of a string, so that lone surrogates and control characters show.
QString unidades(const QString& s) {
    QString r;
    // Printable ASCII stays as it is and the rest becomes a backslash and four hex digits: é gives
    // \00e9. The backslash is escaped too, so text that already reads \00e9 cannot pass for an é.
    for (const QChar c : s)
        r += c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\\'
                 ? QString(c)
                 : QStringLiteral("\\%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return r;
}
QString unidades(const std::optional<QString>& s) {
    // The quotes tell a present text from a missing one: an empty string gives "" and the word
    // none gives "none", while an absent value gives a bare none.
    return s ? u'"' + unidades(*s) + u'"' : QStringLiteral("none");
}
QString numero(const std::optional<qint64>& n) {
    return n ? QString::number(*n) : QStringLiteral("none");
}

// The tests compare these texts and not the records, so a field left out here would go unchecked.
// A new field of a record must be added to its `describir` as well.
QString describir(const Song& s) {
    return QStringLiteral("{%1 %2 %3 %4 %5 %6 %7 %8 %9 ")
               .arg(s.id)
               .arg(unidades(s.title), unidades(s.artist), unidades(s.cover), unidades(s.url),
                    numero(s.duration), unidades(s.type), numero(s.year), unidades(s.episode)) +
           QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8}")
               .arg(unidades(s.work), numero(s.workId), unidades(s.color), numero(s.albumId))
               .arg(s.plays)
               .arg(s.favorites)
               .arg(s.score ? QString::number(*s.score, 'g', 17) : QStringLiteral("none"))
               .arg(s.canRemove);
}

// Songs are listed in order, so a reader that returned the right songs in another order would be
// caught.
QString describir(const QList<Song>& songs) {
    QStringList l;
    for (const Song& s : songs)
        l << describir(s);
    return l.join(u',');
}

// The total is shown apart from the songs because it is a field of its own in the answer and need
// not match the length of the list.
QString describir(const PaginaCanciones& p) {
    return QStringLiteral("total %1 [%2]").arg(p.total).arg(describir(p.songs));
}

QString describir(const Playlist& p) {
    // Each mosaic entry goes through `unidades` before joining, so damaged text in any of them
    // shows.
    QStringList mosaico;
    for (const QString& m : p.mosaic)
        mosaico << unidades(m);
    return QStringLiteral("P%1|%2|%3|%4|%5|%6|%7|%8|")
               .arg(p.id)
               .arg(unidades(p.title), unidades(p.description), unidades(p.cover))
               .arg(p.isPublic)
               .arg(p.collaborative)
               .arg(unidades(p.owner), numero(p.ownerId)) +
           QStringLiteral("%1|%2|%3|%4|%5")
               .arg(p.songCount)
               .arg(p.followers)
               .arg(mosaico.join(u';'))
               .arg(p.isOwner)
               .arg(p.isFollowing);
}

QString describir(const Album& a) {
    return QStringLiteral("A%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(a.id)
        .arg(unidades(a.title), unidades(a.cover), numero(a.year), unidades(a.work), unidades(a.color))
        .arg(a.songCount)
        .arg(unidades(a.description));
}

QString describir(const HomeData& h) {
    // The song of the week is optional, and its absence gets a text of its own. The marks before
    // each section, playlist, album and work keep a record that lands in the wrong list from
    // looking the same.
    QString r = h.songOfWeek ? describir(*h.songOfWeek) : QStringLiteral("sin canción");
    for (const HomeSection& s : h.sections)
        r += QStringLiteral(" §%1|%2[%3]").arg(unidades(s.id), unidades(s.title), describir(s.songs));
    for (const Playlist& p : h.playlists)
        r += u' ' + describir(p);
    for (const Album& a : h.albums)
        r += u' ' + describir(a);
    for (const Work& w : h.works)
        r += QStringLiteral(" W%1|%2|%3|%4|%5")
                 .arg(w.id)
                 .arg(unidades(w.name), unidades(w.color), unidades(w.cover))
                 .arg(w.songCount);
    return r;
}

QString describir(const AlbumConCanciones& a) {
    return describir(a.album) + QStringLiteral(" [%1]").arg(describir(a.songs));
}

QString describir(const PlaylistConCanciones& p) {
    return describir(p.playlist) + QStringLiteral(" [%1]").arg(describir(p.songs));
}

QString describir(const Perfil& p) {
    return QStringLiteral("U%1|%2|%3|%4|%5")
        .arg(p.id)
        .arg(unidades(p.username), unidades(p.displayName), unidades(p.avatar), unidades(p.role));
}

QString describir(const User& u) {
    return QStringLiteral("U%1|%2|%3|%4|%5|%6|%7|")
               .arg(u.id)
               .arg(unidades(u.username), unidades(u.displayName), unidades(u.email), unidades(u.avatar),
                    unidades(u.banner), unidades(u.role)) +
           QStringLiteral("%1|%2|%3").arg(u.favorites).arg(u.playlists).arg(u.plays);
}

QString describir(const PerfilCompleto& p) {
    QString r = describir(p.user) +
                QStringLiteral(" %1|%2|%3 stats{").arg(unidades(p.bio), unidades(p.banner)).arg(p.isMe);
    for (auto it = p.stats.cbegin(); it != p.stats.cend(); ++it)
        r += QStringLiteral("%1=%2;").arg(unidades(it.key())).arg(it.value());
    r += QStringLiteral("} links[");
    for (const PerfilCompleto::Enlace& e : p.links)
        r += QStringLiteral("%1|%2|%3;").arg(unidades(e.name), unidades(e.type), unidades(e.value));
    r += QStringLiteral("] top[%1] recent[%2] favorites[%3] playlists[")
             .arg(describir(p.top), describir(p.recent), describir(p.favorites));
    for (const Playlist& l : p.playlists)
        r += describir(l) + u';';
    return r + u']';
}

// Replies are comments too, so this calls itself for each one and ends at comments without
// replies. A date that is missing prints as none, which keeps it apart from any real date.
QString describir(const Comentario& c) {
    QString r = QStringLiteral("C%1|%2|%3|%4|%5|%6[")
                    .arg(c.id)
                    .arg(unidades(c.body), describir(c.user), unidades(c.ago),
                         c.createdAt ? c.createdAt->toString(Qt::ISODateWithMs) : QStringLiteral("none"))
                    .arg(c.mine);
    for (const Comentario& h : c.replies)
        r += describir(h) + u';';
    return r + u']';
}

QString describir(const Notificacion& n) {
    return QStringLiteral("N%1|%2|%3|%4|%5|%6|%7")
        .arg(n.id)
        .arg(unidades(n.type), unidades(n.title), unidades(n.body), unidades(n.link))
        .arg(n.read)
        .arg(unidades(n.ago));
}

QString describir(const Artist& a) {
    return QStringLiteral("R%1|%2|%3").arg(unidades(a.name)).arg(a.songCount).arg(unidades(a.cover));
}

QString describir(const SongDetail& d) {
    // Seventeen significant digits are enough to tell any two doubles apart, so a rating that is
    // off in its last bit is noticed.
    QString r = describir(d.song) + QStringLiteral(" %1|%2|%3|%4 lyrics[")
                                        .arg(unidades(d.album), QString::number(d.rating, 'g', 17))
                                        .arg(d.ratingCount)
                                        .arg(numero(d.myRating));
    // Lyrics are written in the order of the list, which makes the order of the languages part of
    // what is compared.
    for (const SongDetail::Letra& l : d.lyrics)
        r += QStringLiteral("%1=%2;").arg(l.idioma, unidades(l.texto));
    return r + u']';
}

QString describir(const Resumen& r) {
    QStringList anos;
    for (qint64 a : r.years)
        anos << QString::number(a);
    QString t = QStringLiteral("years[%1] %2|%3|%4|%5|%6 songs[")
                    .arg(anos.join(u','))
                    .arg(r.plays)
                    .arg(r.seconds)
                    .arg(r.distinct)
                    .arg(r.days)
                    .arg(r.streak);
    for (const Resumen::CancionTop& c : r.topSongs)
        t += describir(c.song) + QStringLiteral("x%1;").arg(c.times);
    t += QStringLiteral("] artists[");
    for (const Resumen::ArtistaTop& a : r.topArtists)
        t += QStringLiteral("%1x%2;").arg(unidades(a.name)).arg(a.times);
    t += QStringLiteral("] works[");
    for (const Resumen::ObraTop& o : r.topWorks)
        t += QStringLiteral("%1|%2x%3;").arg(unidades(o.name), unidades(o.color)).arg(o.times);
    t += u']';
    // The type and the month are optional. Each absence is spelled out, so a missing month cannot
    // be mistaken for one full of zeros.
    t += r.type ? QStringLiteral(" type %1x%2").arg(unidades(r.type->type)).arg(r.type->times)
                : QStringLiteral(" no type");
    t += r.month
             ? QStringLiteral(" month %1-%2x%3").arg(r.month->year).arg(r.month->month).arg(r.month->times)
             : QStringLiteral(" no month");
    return t;
}

// How one read ended, as text.
template <class F>
QString desenlace(F&& leer) {
    // What `leer` returns picks the `describir` overload. An ApiError keeps its message and code,
    // and an ErrorLectura its record and field, so two reads agree only if they fail for the same
    // reason at the same place. Any other exception is let through and fails the test.
    try {
        return describir(leer());
    } catch (const ApiError& e) {
        return QStringLiteral("ApiError %1 (%2)").arg(e.mensaje).arg(e.codigo);
    } catch (const ErrorLectura& e) {
        return QStringLiteral("ErrorLectura %1 %2").arg(e.registro(), e.campo());
    }
}

// Each answer kind with its reference read and its byte read.
struct Lecturas {
    QString referencia;
    QString bytes;
};

// The reference parses the whole body and checks the envelope before it builds a record, while the
// byte read does both from the bytes. Each runs in its own `desenlace`, so when one throws, the
// other still gives a text to compare.
Lecturas canciones(int codigo, const QByteArray& cuerpo) {
    return {desenlace([&] { return PaginaCanciones::fromJson(Api::leerRespuesta(codigo, cuerpo)); }),
            desenlace([&] { return Api::leerCanciones(codigo, cuerpo); })};
}
Lecturas home(int codigo, const QByteArray& cuerpo) {
    return {desenlace([&] { return HomeData::fromJson(Api::leerRespuesta(codigo, cuerpo)); }),
            desenlace([&] { return Api::leerHome(codigo, cuerpo); })};
}
Lecturas album(int codigo, const QByteArray& cuerpo) {
    return {desenlace([&] { return AlbumConCanciones::fromJson(Api::leerRespuesta(codigo, cuerpo)); }),
            desenlace([&] { return Api::leerAlbum(codigo, cuerpo); })};
}
Lecturas playlist(int codigo, const QByteArray& cuerpo) {
    return {desenlace([&] { return PlaylistConCanciones::fromJson(Api::leerRespuesta(codigo, cuerpo)); }),
            desenlace([&] { return Api::leerPlaylist(codigo, cuerpo); })};
}

// One record read from a parsed object and straight from the same bytes. The
// bytes hold one object, which must be well formed: malformed input is the
// envelope's business, told above.
template <class T>
Lecturas registro(const QByteArray& cuerpo) {
    const QJsonDocument d = QJsonDocument::fromJson(cuerpo);
    // A badly written fixture stops the run here. Otherwise `object()` would give an empty object,
    // and the row would compare something other than what it says.
    if (!d.isObject()) qFatal("fixture mal escrita: %s", cuerpo.constData());
    return {desenlace([&] { return T::fromJson(d.object()); }), desenlace([&] {
                LectorJson l(cuerpo);
                const T r = T::fromJson(l);
                // Called before returning, so that an error raised at the end of the input counts
                // as the outcome of the read instead of the record.
                l.terminar();
                return r;
            })};
}

// A songs answer whose one song carries `miembros` after its id.
QByteArray conCancion(const QByteArray& miembros) {
    // The id comes first, so a row can repeat it or add faulty fields after it. `"title":1` gives
    // {"ok":true,"songs":[{"id":7,"title":1}],"total":1}. The text is pasted in unchecked, which
    // lets rows break the JSON on purpose.
    return R"({"ok":true,"songs":[{"id":7,)" + miembros + R"(}],"total":1})";
}

QByteArray anidado(int niveles) {
    // Lists inside lists, with an empty one in the middle: 3 gives [[[]]]. The nesting rows count
    // levels with this.
    return QByteArray(niveles, '[') + QByteArray(niveles, ']');
}

QByteArray cancion(int i) {
    // The number picks the shape of some fields. Song 3 has a null cover, year 2001 and episode 3,
    // while song 4 has a cover, the year as the text "2002" and the episode "OVA". QJsonObject
    // keeps its keys sorted, so the bytes come out in alphabetical order whatever the order
    // written here.
    return QJsonDocument(
               QJsonObject{{"id", i},
                           {"title", QStringLiteral("Canción número %1 — «ñ» 🎵").arg(i)},
                           {"artist", QStringLiteral("Artista %1").arg(i % 7)},
                           {"cover", i % 3 ? QJsonValue(QStringLiteral("https://x.example/c/%1.jpg").arg(i))
                                           : QJsonValue()},
                           {"url", QStringLiteral("https://x.example/a/%1.mp3").arg(i)},
                           {"duration", 90 + i},
                           {"type", "opening"},
                           {"year", i % 2 ? QJsonValue(2001) : QJsonValue(QStringLiteral("2002"))},
                           {"episode", i % 4 ? QJsonValue(i) : QJsonValue(QStringLiteral("OVA"))},
                           {"work", QStringLiteral("Obra %1").arg(i)},
                           {"workId", i},
                           {"color", "#1e4d9c"},
                           {"albumId", i * 2},
                           {"plays", i * 37},
                           {"favorites", i * 3},
                           {"score", 4.5},
                           {"canRemove", i % 2 == 0}})
        .toJson(QJsonDocument::Compact);
}

QByteArray respuestaCanciones() {
    QByteArray s = R"({"ok":true,"total":3,"songs":[)";
    // Songs 1 to 3 cover years as numbers and as text, and a null cover in the third.
    for (int i = 1; i <= 3; ++i)
        s += (i > 1 ? "," : "") + cancion(i);
    return s + "]}";
}

QByteArray respuestaHome() {
    // Each list pairs a sparse record with a fuller one, so both the defaults and the stored
    // values are read. Some numbers come as text ("5", "8", "12") or as a real (2.0), and one
    // mosaic holds a number between two texts.
    return R"({"songOfWeek":)" + cancion(9) + R"(,"sections":[{"id":"mix","title":"Mezcla","songs":[)" +
           cancion(1) + "," + cancion(2) +
           R"(]}],"playlists":[{"id":1,"title":"Lista","songCount":3},{"id":"5","title":"Otra","description":null,)"
           R"("cover":"c.jpg","isPublic":false,"collaborative":true,"owner":"ana","ownerId":"8","followers":2.0,)"
           R"("mosaic":["a.jpg",3,"b.jpg"],"isOwner":true,"isFollowing":false}],)"
           R"("albums":[{"id":2,"title":"Álbum","year":2020},{"id":6,"cover":null,"year":"1999","work":"Obra",)"
           R"("color":"#123456","songCount":"12","description":"Texto"}],)"
           R"("works":[{"id":3,"name":"Obra","color":"#ffffff"},{"id":4,"color":null,"cover":"w.jpg","songCount":7}]})";
}

}  // namespace

// Rows carry an input but no expected result: the reference read sets it at run time. A row's name
// therefore describes the input and does not promise an outcome, and a new case needs only its
// bytes.
class TstLectorJson : public QObject {
    Q_OBJECT

private slots:
    void cancionesComoLaReferencia_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("codigo");

        // Most rows are ordinary answers, so the status defaults to 200 and only the rows about
        // HTTP errors give another.
        const auto fila = [](const char* nombre, const QByteArray& cuerpo, int codigo = 200) {
            QTest::newRow(nombre) << cuerpo << codigo;
        };
        // Plain answers and the envelope.
        fila("respuesta real", respuestaCanciones());
        fila("sin canciones", R"({"total":0})");
        fila("canciones nulas", R"({"songs":null,"total":2})");
        fila("objeto vacío", "{}");
        fila("ok falso con error", R"({"ok":false,"error":"No existe","songs":[]})");
        // Two problems at once: the service says no, and the song has neither an id nor a textual
        // title. Both reads must choose the same one to report.
        fila("ok falso sin error", R"({"ok":false,"songs":[{"title":1}]})");
        fila("error en blanco", R"({"ok":false,"error":"  "})");
        fila("error no textual", R"({"ok":false,"error":5})");
        fila("ok no booleano", R"({"ok":0,"songs":[]})");
        // The body is a good answer under an error status, so the status has to count even when
        // the JSON can be read.
        fila("estado 500", R"({"songs":[{"id":1}]})", 500);
        fila("estado 404 sin json", "<html>404</html>", 404);
        fila("lista arriba", "[1,2]");
        fila("texto arriba", R"("x")");
        fila("vacío", "");
        fila("solo espacios", " \n\t ");
        // The byte order mark sits in a literal of its own because a raw string does not process
        // \x escapes.
        fila("marca de orden",
             "\xef\xbb\xbf"
             R"({"songs":[{"id":3}]})");
        // Puts the four whitespace characters JSON allows (space, tab, carriage return and line
        // feed) around the tokens, including before the first and after the last.
        fila("espacios de todo tipo",
             " \t\r\n{ \t\r\n\"songs\" \t\r\n: \t\r\n[ {\"id\" : 3 } ] \t\r\n} \t\r\n");
        // C's `isspace` accepts a vertical tab but JSON does not, so a reader that relied on it
        // would part from the reference here.
        fila("espacio vertical", "{}\v");
        fila("basura detrás", "{} x");
        fila("dos objetos", "{}{}");
        // The length is given because a plain literal would end at the zero byte, leaving just the
        // two braces of the "objeto vacío" row.
        fila("nulo detrás", QByteArray("{}\0", 3));

        // Reading failures and their order.
        fila("songs no es lista", R"({"songs":{"id":1}})");
        fila("elemento no objeto", R"({"songs":[{"id":1},2]})");
        fila("sin id", R"({"songs":[{"id":1},{"title":"x"}]})");
        fila("título numérico", conCancion(R"("title":1)"));
        // Three fields of the wrong type, in the order color, title, cover. A reader going through
        // the bytes meets color first, but the one to report is the one the reference reaches
        // first in its own field order.
        fila("varios fallos", conCancion(R"("color":2,"title":1,"cover":false)"));
        // A reader going through the bytes meets the numeric title before the stray x. The
        // reference parses everything first, so the field error has to be held back until the rest
        // proves well formed.
        fila("fallo y luego basura", R"({"songs":[{"title":1}]} x)");
        // Here the refusal comes after the bad song. The envelope is judged before the records, so
        // the reader cannot throw at the title either.
        fila("fallo y luego ok falso", R"({"songs":[{"title":1}],"ok":false,"error":"Cerrado"})");
        // JSON allows no leading zero, so 01 makes the whole text malformed after the title has
        // already failed.
        fila("fallo y luego mal formado", R"({"songs":[{"title":1}],"total":01})");
        fila("total fraccionario", R"({"songs":[],"total":12.9})");
        fila("total textual", R"({"songs":[],"total":"41"})");
        fila("total enorme", R"({"songs":[],"total":1e300})");
        // This is 2^53 + 1, which a double cannot hold: passing through one would turn the final 3
        // into a 2.
        fila("total grande exacto", R"({"songs":[],"total":9007199254740993})");

        // Duplicate keys: the last one counts.
        fila("clave repetida arriba", R"({"songs":[{"title":1}],"songs":[{"id":2}]})");
        // The reverse of the row above: the good list comes first and the value that counts is not
        // a list.
        fila("clave repetida buena y mala", R"({"songs":[{"id":2}],"songs":5})");
        fila("ok repetido", R"({"ok":false,"ok":true,"songs":[]})");
        // `conCancion` has already written the id 7, so this second one is the one that counts.
        fila("id repetido", conCancion(R"("id":"x")"));
        fila("título repetido", conCancion(R"("title":1,"title":"Bien")"));
        // A null that comes later must clear the earlier text. A reader that skipped nulls would
        // keep a.jpg.
        fila("portada repetida nula", conCancion(R"("cover":"a.jpg","cover":null)"));
        fila("tipo repetido nulo", conCancion(R"("type":"ending","type":null)"));
        fila("clave escapada igual", conCancion("\"title\":\"A\",\"\\u0074itle\":\"B\""));

        // Strings.
        fila("escapes", conCancion("\"title\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""));
        // Neither \x nor \U is a JSON escape: only the lowercase u takes hex digits.
        fila("escape desconocido", conCancion("\"title\":\"\\x\\U0041\""));
        fila("escape de control", conCancion("\"title\":\"\\\x01\""));
        fila("escape de byte alto", conCancion("\"title\":\"\\\xc3\""));
        // C3 A9 is é in UTF-8. If the backslash takes only the first byte as the escaped
        // character, the second is left behind as a stray continuation byte.
        fila("escape y utf8 partido", conCancion("\"title\":\"\\\xc3\xa9\""));
        fila("escape de nulo", conCancion(QByteArray("\"title\":\"\\\0\"", 11)));
        fila("escape u corto", conCancion("\"title\":\"\\u12\""));
        fila("escape u no hex", conCancion("\"title\":\"\\u00g0\""));
        fila("escape u mayúsculas", conCancion("\"title\":\"\\u00C9\\uABCD\\uabcd\""));
        // D83D and DE00 together make one character, U+1F600. The rows after it leave one half
        // alone, which a QString can hold and `unidades` makes visible.
        fila("par sustituto", conCancion("\"title\":\"\\ud83d\\ude00\""));
        fila("sustituto alto solo", conCancion("\"title\":\"\\ud800\""));
        fila("sustituto bajo solo", conCancion("\"title\":\"\\udc00x\""));
        fila("sustituto alto y letra", conCancion("\"title\":\"\\ud83dx\""));
        // The JSON standard forbids raw bytes below 0x20 inside a string but allows 0x7F. What
        // counts here is what the reference does with each.
        fila("control crudo", conCancion("\"title\":\"a\x01\tb\x7f\""));
        // The zero byte forces an explicit length: nine bytes up to the opening quote of the
        // value, then a, the zero, b and the closing quote make 13.
        fila("nulo crudo", conCancion(QByteArray("\"title\":\"a\0b\"", 13)));
        fila("utf8 de 2 3 y 4 bytes", conCancion("\"title\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""));
        // EF BF BE is U+FFFE, which is not assigned to any character but is well-formed UTF-8.
        fila("no carácter", conCancion("\"title\":\"\xef\xbf\xbe\""));
        // C0 AF spells the slash, 2F, in two bytes instead of one. The next row does it in three.
        // UTF-8 forbids both, although simple decoding arithmetic would accept them.
        fila("utf8 sobrelargo", conCancion("\"title\":\"\xc0\xaf\""));
        fila("utf8 sobrelargo de 3", conCancion("\"title\":\"\xe0\x80\xaf\""));
        fila("utf8 sustituto", conCancion("\"title\":\"\xed\xa0\x80\""));
        // These bytes would decode to U+110000, one past the last code point, U+10FFFF.
        fila("utf8 pasado el máximo", conCancion("\"title\":\"\xf4\x90\x80\x80\""));
        // The first two bytes of the three that make €. The closing quote comes where the third
        // should be and must not be swallowed as part of the character.
        fila("utf8 cortado", conCancion("\"title\":\"\xe2\x82\""));
        fila("latin1 crudo", conCancion("\"title\":\"\xe9\""));
        fila("continuación suelta", conCancion("\"title\":\"\x80\""));
        fila("utf8 inválido en clave", conCancion("\"t\xe9\":1"));
        // No record reads the key or the value in these two rows. The reference still parses them,
        // so the byte reader cannot skip unknown members without checking their text.
        fila("utf8 inválido en clave ignorada", "{\"x\xe9\":1}");
        fila("utf8 inválido en valor ignorado", "{\"x\":\"\xe9\"}");
        // The key is título, not title, so its number belongs to no field of the song.
        fila("clave utf8", conCancion("\"t\xc3\xadtulo\":1"));
        fila("texto sin cerrar", "{\"songs\":[{\"id\":1,\"title\":\"abc");
        // The input ends right after a backslash, so the reader must check for the end again
        // before it looks at the escaped byte.
        fila("barra al final", "{\"songs\":[{\"id\":1,\"title\":\"abc\\");

        // Numbers.
        fila("exponente", conCancion(R"("duration":1e2,"year":2.0e3,"plays":1E5)"));
        // 15e-1 is 1.5 and 0.1e+4 is 1000: whether a number is whole depends on its value, not on
        // its having a point or an exponent.
        fila("exponente con signo", conCancion(R"("duration":15e-1,"year":0.1e+4)"));
        // The JSON grammar asks for a digit after the point, while the usual C conversions accept
        // 1. and 1.e3, so a reader that leaned on them could differ here.
        fila("punto sin cifras", conCancion(R"("duration":1.,"year":1.e3)"));
        fila("sin parte entera", conCancion(R"("duration":.5,"year":-.5)"));
        fila("menos cero", conCancion(R"("duration":-0,"year":-0.0)"));
        fila("cero a la izquierda", conCancion(R"("duration":01)"));
        fila("más delante", conCancion(R"("duration":+1)"));
        fila("solo menos", conCancion(R"("duration":-)"));
        fila("exponente vacío", conCancion(R"("duration":1e)"));
        fila("exponente solo signo", conCancion(R"("duration":1e+)"));
        // 1e400 is beyond the largest double, about 1.8e308. The next row, 1e-400, is below the
        // smallest one above zero.
        fila("desbordamiento", conCancion(R"("duration":1e400)"));
        fila("subdesbordamiento", conCancion(R"("duration":1e-400)"));
        // The two ends of qint64. Negating a value accumulated as positive would overflow on the
        // lower one.
        fila("entero máximo", conCancion(R"("plays":9223372036854775807,"favorites":-9223372036854775808)"));
        // One more than the largest qint64, so it can no longer be read as an exact integer.
        fila("entero pasado el máximo", conCancion(R"("plays":9223372036854775808)"));
        // 9.2e18 still fits below 2^63. The other is written as the largest qint64, but with its
        // .0 it is read as a double, which rounds up to 2^63, just out of range.
        fila("real casi máximo", conCancion(R"("plays":9.2e18,"favorites":9223372036854775807.0)"));
        // These 23 digits fit no 64-bit integer, so the number can be held only as a double.
        fila("veinte cifras", conCancion(R"("plays":12345678901234567890123)"));
        fila("hexadecimal", conCancion(R"("plays":0x10)"));
        fila("infinito", conCancion(R"("plays":inf)"));
        // The song keeps its episode as text, yet these rows send numbers, a boolean, a list and
        // an object. Whatever the reference makes of each, the byte reader must match it to the
        // character.
        fila("episodio numérico", conCancion(R"("episode":12)"));
        fila("episodio real", conCancion(R"("episode":1.25)"));
        fila("episodio exponente", conCancion(R"("episode":1e5)"));
        fila("episodio real grande", conCancion(R"("episode":1e300)"));
        fila("episodio booleano", conCancion(R"("episode":true)"));
        // The odd spaces and the keys in the order b, a tell a copy of the raw bytes from the
        // parsed value, whose keys Qt sorts.
        fila("episodio lista", conCancion(R"("episode":[1, "a" ,{"b":2,"a":1}])"));
        fila("episodio objeto repetido", conCancion(R"("episode":{"b":1,"a":2,"b":3})"));
        fila("puntuación entera", conCancion(R"("score":4)"));
        fila("puntuación textual", conCancion(R"("score":"4")"));
        // The input ends within a number, with no following byte to mark where the digits stop.
        fila("número al final", R"({"songs":[],"total":1)");

        // Literals and structure.
        fila("literales", conCancion(R"("canRemove":true,"cover":null)"));
        fila("literal corto", conCancion(R"("canRemove":tru)"));
        // The first four letters are a valid true, so the extra e is noticed only by checking what
        // follows the literal.
        fila("literal largo", conCancion(R"("canRemove":truee)"));
        fila("literal mayúscula", conCancion(R"("canRemove":True)"));
        fila("nulo corto", conCancion(R"("cover":nul)"));
        fila("coma final en objeto", conCancion(R"("plays":1,)"));
        fila("coma final en lista", R"({"songs":[{"id":1},]})");
        fila("coma inicial en lista", R"({"songs":[,{"id":1}]})");
        fila("coma inicial en objeto", R"({,"songs":[]})");
        fila("dos comas", R"({"songs":[{"id":1},,{"id":2}]})");
        fila("falta coma", R"({"songs":[{"id":1} {"id":2}]})");
        fila("falta dos puntos", R"({"songs" []})");
        fila("clave sin comillas", R"({songs:[]})");
        fila("clave vacía", R"({"":1,"songs":[]})");
        fila("objeto sin cerrar", R"({"songs":[])");
        fila("lista sin cerrar", R"({"songs":[{"id":1})");
        // A second brace closes where the list's bracket is due, so counting openings and closings
        // without telling them apart is not enough.
        fila("cierre cruzado", R"({"songs":[{"id":1}}])");

        // Nesting: the limit is 1024 levels, the answer's object included.
        fila("anidado 1024", R"({"x":)" + anidado(1023) + "}");
        fila("anidado 1025", R"({"x":)" + anidado(1024) + "}");
        // `conCancion` adds three levels: the answer, the songs list and the song. So 1021 lists
        // reach 1024 here, and 1022 pass the limit in the next row.
        fila("anidado en canción 1024", conCancion(R"("episode":)" + anidado(1021)));
        fila("anidado en canción 1025", conCancion(R"("episode":)" + anidado(1022)));
        // One object and 1024 lists make 1025 levels. The excess makes the whole text malformed,
        // which must win over the title error seen earlier.
        fila("anidado tras fallo", R"({"songs":[{"title":1}],"x":)" + anidado(1024) + "}");
    }

    void cancionesComoLaReferencia() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, codigo);
        const Lecturas l = canciones(codigo, cuerpo);
        QCOMPARE(l.bytes, l.referencia);
    }

    void registrosComoLaReferencia_data() {
        // The reading function is a column, so one test body serves home, album and playlist
        // answers.
        QTest::addColumn<std::function<Lecturas(int, const QByteArray&)>>("leer");
        QTest::addColumn<QByteArray>("cuerpo");
        using Leer = std::function<Lecturas(int, const QByteArray&)>;
        // Wrapped once here because a row must stream exactly the column's type, and a bare
        // function is not a std::function.
        const Leer h = home, a = album, p = playlist;

        QTest::newRow("home real") << h << respuestaHome();
        QTest::newRow("home vacío") << h << QByteArray("{}");
        QTest::newRow("home canción de la semana no objeto") << h << QByteArray(R"({"songOfWeek":5})");
        QTest::newRow("home canción de la semana mala") << h << QByteArray(R"({"songOfWeek":{"title":"x"}})");
        QTest::newRow("home sección sin id") << h << QByteArray(R"({"sections":[{"title":"x"}]})");
        QTest::newRow("home sección sin id y canción mala")
            << h << QByteArray(R"({"sections":[{"songs":[{"id":1},{"title":2}],"title":"x"}]})");
        QTest::newRow("home sección con canción mala")
            << h
            << QByteArray(R"({"sections":[{"id":"a","title":"b","songs":[{"id":1},{"id":2,"url":3}]}]})");
        // Three faults in different lists. The one to report depends on the order in which
        // HomeData reads its fields, not on works coming first in the bytes.
        QTest::newRow("home fallos en orden de lectura")
            << h << QByteArray(R"({"works":[{"name":"x"}],"playlists":7,"sections":[3]})");
        QTest::newRow("home listas nulas")
            << h << QByteArray(R"({"sections":null,"playlists":null,"albums":null,"works":null})");
        QTest::newRow("home lista no objeto") << h << QByteArray(R"({"albums":[{"id":1},"x"]})");
        QTest::newRow("home álbum sin id") << h << QByteArray(R"({"albums":[{"id":1},{"title":"x"}]})");
        // The first list holds a work without an id, and the second replaces it whole, error
        // included.
        QTest::newRow("home repetido") << h << QByteArray(R"({"works":[{"name":"x"}],"works":[{"id":4}]})");
        QTest::newRow("home ok falso") << h << QByteArray(R"({"ok":false,"works":3})");
        // The numeric works is seen first, but the unclosed list after it makes the text
        // malformed, and that comes before any field error.
        QTest::newRow("home mal formado tras fallo") << h << QByteArray(R"({"works":3,"x":[})");
        QTest::newRow("álbum") << a << QByteArray(R"({"album":{"id":3,"title":"X"},"songs":[{"id":1}]})");
        // The album is missing and the song has no id, so both reads must agree on which failure
        // comes first.
        QTest::newRow("álbum ausente") << a << QByteArray(R"({"songs":[{"title":1}]})");
        QTest::newRow("álbum nulo") << a << QByteArray(R"({"album":null})");
        QTest::newRow("álbum sin id") << a << QByteArray(R"({"album":{"title":"X"}})");
        QTest::newRow("álbum canciones malas") << a << QByteArray(R"({"album":{"id":3},"songs":"x"})");
        QTest::newRow("playlist") << p
                                  << QByteArray(
                                         R"({"songs":[{"id":1,"canRemove":true}],"playlist":{"id":2}})");
        QTest::newRow("playlist ausente") << p << QByteArray(R"({"songs":[]})");
        QTest::newRow("playlist mal formada") << p << QByteArray(R"({"playlist":{"id":2,}})");
        QTest::newRow("playlist con todo")
            << p
            << QByteArray(R"({"playlist":{"id":2,"title":"T","description":"D","cover":"c","isPublic":false,)"
                          R"("collaborative":true,"owner":"o","ownerId":3,"songCount":4,"followers":5,)"
                          R"("mosaic":["m1",null,"m2"],"isOwner":true,"isFollowing":true}})");
        // Each value has a type other than the usual one: a whole number written as a real, text
        // and a number for booleans, a fraction for an id, and text for a list. Some may be
        // tolerated and others rejected, as the reference decides.
        QTest::newRow("playlist valores raros")
            << p
            << QByteArray(R"({"playlist":{"id":2.0,"isPublic":"no","collaborative":1,"mosaic":"x",)"
                          R"("ownerId":1.5,"songCount":"x","isOwner":null}})");
        // All five fields are faulty, in the order owner, cover, description, title, id, so
        // stopping at the first one met in the bytes could name the wrong field.
        QTest::newRow("playlist fallos en orden")
            << p << QByteArray(R"({"playlist":{"owner":1,"cover":2,"description":3,"title":4,"id":5}})");
        // The second mosaic must replace the first and not be added to it: the result is b alone.
        // The numeric title is likewise undone by the later text.
        QTest::newRow("playlist repetida")
            << p
            << QByteArray(R"({"playlist":{"id":2,"mosaic":["a"],"mosaic":["b"],"title":1,"title":"T"}})");
        QTest::newRow("playlist sin id") << p << QByteArray(R"({"playlist":{"id":null,"title":"T"}})");
        QTest::newRow("álbum fallos en orden")
            << a << QByteArray(R"({"album":{"id":1,"description":2,"color":3,"work":4,"cover":5}})");
        QTest::newRow("home obras")
            << h
            << QByteArray(
                   "{\"works\":[{\"id\":1,\"color\":null},{\"id\":2,\"color\":\"#000000\",\"name\":null}]}");
        QTest::newRow("home obra con color mal")
            << h << QByteArray(R"({"works":[{"id":1,"color":5,"name":6}]})");
    }

    void registrosComoLaReferencia() {
        QFETCH(std::function<Lecturas(int, const QByteArray&)>, leer);
        QFETCH(QByteArray, cuerpo);
        // The status is fixed at 200: these rows are about the content, and the songs rows already
        // cover the other codes.
        const Lecturas l = leer(200, cuerpo);
        QCOMPARE(l.bytes, l.referencia);
    }

    // The records only the smaller answers carry, whose tables nest objects in
    // objects: a repeated nested object must start over as a whole.
    void otrosRegistrosComoLaReferencia_data() {
        QTest::addColumn<std::function<Lecturas(const QByteArray&)>>("leer");
        QTest::addColumn<QByteArray>("cuerpo");
        using Leer = std::function<Lecturas(const QByteArray&)>;
        // Each instance of `registro` reads one type both ways. There is no envelope and no status
        // here, so the functions take just the bytes.
        const Leer u = registro<User>, pc = registro<PerfilCompleto>, c = registro<Comentario>,
                   n = registro<Notificacion>, ar = registro<Artist>, d = registro<SongDetail>,
                   r = registro<Resumen>;

        QTest::newRow("usuario") << u
                                 << QByteArray(
                                        R"({"id":1,"username":"rei","displayName":"綾波 レイ","email":"r@x",)"
                                        R"("avatar":"a.png","banner":null,"role":"admin",)"
                                        R"("stats":{"favorites":3,"playlists":"4","plays":5.5}})");
        QTest::newRow("usuario sin nombre visible")
            << u << QByteArray(R"({"displayName":null,"username":"ōta","id":2})");
        // The second stats has no favorites, so the 3 from the first must not survive next to the
        // new plays.
        QTest::newRow("usuario stats repetidas")
            << u
            << QByteArray(R"({"id":1,"username":"a","stats":{"favorites":3,"plays":9},"stats":{"plays":2}})");
        QTest::newRow("usuario stats no objeto")
            << u << QByteArray(R"({"id":1,"username":"a","stats":[1,2]})");
        // The faulty fields come as role, email, username and id, so the bytes and the record's
        // own order may point to different first errors.
        QTest::newRow("usuario fallos al revés")
            << u << QByteArray(R"({"role":1,"email":2,"username":3,"id":"x"})");
        QTest::newRow("usuario nombre numérico")
            << u << QByteArray(R"({"id":1,"username":"a","displayName":7})");

        // The keys of stats are free text, here with accents both raw and escaped, and must be
        // decoded like any string. Their values mix numbers, numbers as text, a fraction and null.
        QTest::newRow("perfil completo")
            << pc
            << QByteArray(
                   R"({"ok":true,"user":{"id":4,"username":"asuka","bio":"Hola\nmundo","isMe":true,)"
                   R"("stats":{"plays":"12","ñandú":3,"\u00e9":1.5,"x":null},)"
                   R"("links":[{"name":"Web","type":"url","value":"https://x"},{"name":5,"value":[1]}]},)"
                   R"("top":[{"id":1,"title":"残酷な天使のテーゼ"}],"recent":null,)"
                   R"("playlists":[{"id":9,"title":"Lista"}]})");
        // The second user has no bio, stats or links, so those of the first must all go. The top
        // list between the two belongs to the outer object and must stay.
        QTest::newRow("perfil completo usuario repetido")
            << pc
            << QByteArray(
                   R"({"user":{"id":4,"username":"a","bio":"b","stats":{"x":1},"links":[{"name":"n"}]},)"
                   R"("top":[{"id":1}],"user":{"id":5,"username":"c"}})");
        QTest::newRow("perfil completo sin usuario") << pc << QByteArray(R"({"top":[{"title":1}]})");
        QTest::newRow("perfil completo fallos en orden")
            << pc
            << QByteArray(R"({"top":[{"id":1,"url":2}],"user":{"links":3,"bio":4,"username":"a","id":1}})");
        QTest::newRow("perfil completo enlace no objeto")
            << pc << QByteArray(R"({"user":{"id":1,"username":"a","links":[{"name":"n"},"x"]}})");

        // The reply is a comment inside a comment, and its date is not a date. The outer one
        // separates date and time with a space instead of a T.
        QTest::newRow("comentario")
            << c
            << QByteArray(
                   R"({"id":1,"body":"¡Qué temazo!","user":{"id":2,"username":"kaji"},"ago":"hace 1 h",)"
                   R"("createdAt":"2024-05-01 18:30:00","mine":true,)"
                   R"("replies":[{"id":3,"user":{"id":4,"username":"misato"},"createdAt":"no"}]})");
        // The avatar belongs to the first user only. If it turned up on user 3, the nested record
        // would have been filled in over the old one.
        QTest::newRow("comentario usuario repetido")
            << c
            << QByteArray(
                   R"({"id":1,"user":{"id":2,"username":"a","avatar":"x"},"user":{"id":3,"username":"b"}})");
        // The missing username is two levels down, in the user of a reply, so the error must name
        // the same record and field from both sides.
        QTest::newRow("comentario respuesta mala")
            << c
            << QByteArray(R"({"id":1,"user":{"id":2,"username":"a"},"replies":[{"id":3,"user":{"id":4}}]})");
        QTest::newRow("comentario usuario nulo") << c << QByteArray(R"({"id":1,"user":null})");
        QTest::newRow("comentario fecha numérica")
            << c << QByteArray(R"({"id":1,"user":{"id":2,"username":"a"},"createdAt":2024})");

        QTest::newRow("notificación")
            << n
            << QByteArray(
                   R"({"id":1,"type":"reply","title":"Respuesta","body":"«hola»","link":"/s/1","read":true})");
        QTest::newRow("notificación fallos al revés") << n << QByteArray(R"({"link":1,"body":2,"id":3})");
        QTest::newRow("artista") << ar << QByteArray(R"({"name":"澤野弘之","songCount":"41","cover":null})");
        QTest::newRow("artista sin nombre") << ar << QByteArray(R"({"songCount":3})");

        // The lyrics mix plain text, text of only spaces, text ending in a line break, and a
        // number, in an order and with languages that the reader must sort out as the reference
        // does.
        QTest::newRow("detalle")
            << d
            << QByteArray(
                   R"({"id":7,"title":"Tank!","album":"Cowboy Bebop","rating":4.25,"ratingCount":"8",)"
                   R"("myRating":null,"lyrics":{"en":"x","ja":"  ","es":"Una línea\n","de":"nein","romaji":5}})");
        // The second lyrics holds only en, so the ja and es texts of the first must disappear.
        QTest::newRow("detalle letras repetidas")
            << d << QByteArray(R"({"id":7,"lyrics":{"ja":"一","es":"uno"},"lyrics":{"en":"two"}})");
        // The album's fault comes before the title's in the bytes, but the song and the detail
        // around it are read as separate sets of fields, so the order of the bytes does not
        // decide.
        QTest::newRow("detalle canción y álbum malos") << d << QByteArray(R"({"album":3,"id":7,"title":4})");
        QTest::newRow("detalle sin id") << d << QByteArray(R"({"album":"A","rating":"x"})");

        QTest::newRow("resumen")
            << r
            << QByteArray(
                   R"({"years":[2024,"2023"],"summary":{"plays":10,"seconds":"600","distinct":3,"days":2,)"
                   R"("streak":1,"topSongs":[{"id":1,"title":"Ｇｏ！","times":4}],)"
                   R"("topArtists":[{"name":"FLOW","times":"2"},{"name":3}],)"
                   R"("topWorks":[{"name":"Naruto","color":"#ff8800","times":2}],)"
                   R"("type":{"type":"opening","times":6},"month":{"year":2024,"month":"5","times":9}}})");
        // The second summary has just days. The plays, the top song and the month of the first
        // must return to their defaults, while years, outside it, is read as usual.
        QTest::newRow("resumen sumario repetido")
            << r
            << QByteArray(R"({"summary":{"plays":10,"topSongs":[{"id":1}],"month":{"year":1,"month":2}},)"
                          R"("summary":{"days":4},"years":[1]})");
        QTest::newRow("resumen mes fuera de rango")
            << r << QByteArray(R"({"summary":{"month":{"year":2024,"month":13}}})");
        QTest::newRow("resumen año malo y sumario ausente") << r << QByteArray(R"({"years":[2024,"x"]})");
        // topWorks fails first in the bytes and topSongs fails later, at its second element. The
        // reference's reading order picks which is reported.
        QTest::newRow("resumen canción top mala")
            << r << QByteArray(R"({"summary":{"topWorks":[1],"topSongs":[{"id":1},{"title":"x"}]}})");
        QTest::newRow("resumen tipo y mes no objetos")
            << r << QByteArray(R"({"summary":{"type":"x","month":[]}})");
    }

    void otrosRegistrosComoLaReferencia() {
        QFETCH(std::function<Lecturas(const QByteArray&)>, leer);
        QFETCH(QByteArray, cuerpo);
        const Lecturas l = leer(cuerpo);
        QCOMPARE(l.bytes, l.referencia);
        // Two empty texts would also be equal, so this makes sure that something was actually
        // read.
        QVERIFY2(!l.bytes.isEmpty(), "nada leído");
    }

    // A song as the service sends it, then in its stored form read back the
    // ways the program reads it (downloads index, history and saved queue, the
    // reader itself): the same song, but for what the stored form leaves out.
    void cancionGuardadaComoRespuesta_data() {
        QTest::addColumn<QByteArray>("cancion");
        QTest::newRow("completa") << cancion(2);
        QTest::newRow("japonés") << QJsonDocument(QJsonObject{{"id", 3},
                                                              {"title", "紅蓮華"},
                                                              {"artist", "LiSA"},
                                                              {"work", "鬼滅の刃"},
                                                              {"episode", "第1話"},
                                                              {"type", "opening"},
                                                              {"color", "#AA0011"}})
                                        .toJson(QJsonDocument::Compact);
        // The id comes as text and nothing else is present, so every other field must survive the
        // round trip as its default.
        QTest::newRow("solo id") << QByteArray(R"({"id":"17"})");
        QTest::newRow("nulos") << QByteArray(
            R"({"id":1,"cover":null,"duration":null,"type":null,"work":null})");
        // The title holds a quote, a backslash, a control character, a tab and half a surrogate
        // pair, all of which writing must escape or keep. The artist has an é followed by a
        // combining accent, which must not be merged or normalised.
        QTest::newRow("escapes y controles") << QByteArray(
            "{\"id\":4,\"title\":\"\\\"a\\\\b\\u0001\\t\\ud800\",\"artist\":\"\\u00e9\\u0301\"}");
        // 2^53 + 1 and the largest qint64 would both change if writing or reading went through a
        // double.
        QTest::newRow("enteros grandes") << QByteArray(
            R"({"id":9007199254740993,"plays":9223372036854775807,"favorites":-1,"year":"2001"})");
        QTest::newRow("episodio numérico y real")
            << QByteArray(R"({"id":5,"episode":12.5,"score":3,"canRemove":true})");
    }

    void cancionGuardadaComoRespuesta() {
        QFETCH(QByteArray, cancion);
        const PaginaCanciones p = Api::leerCanciones(200, R"({"songs":[)" + cancion + "]}");
        // Checked before `first()`, which must not be called on an empty list.
        QCOMPARE(p.songs.size(), 1);
        Song esperada = p.songs.first();
        // The stored form leaves out the score and canRemove. They are reset before the expected
        // text is made, or every song that had them would seem to have been lost in storage.
        esperada.score.reset();
        esperada.canRemove = false;
        const QString texto = describir(esperada);

        const QByteArray guardada = esperada.toJsonTexto();
        QCOMPARE(describir(Song::fromJson(QJsonDocument::fromJson(guardada).object())), texto);
        // Two copies of the same song, so the separator between elements is tested as well.
        const QByteArray lista = songsToJsonTexto({esperada, esperada});
        QCOMPARE(describir(songsFrom(QJsonDocument::fromJson(lista).array())), texto + u',' + texto);
        LectorJson l(guardada);
        QCOMPARE(describir(Song::fromJson(l)), texto);
        // QJsonObject's own form of the same song reads back alike.
        QCOMPARE(describir(Song::fromJson(esperada.toJson())), texto);
    }

    // The signed-in user as the service sends it and as the session keeps it.
    void usuarioGuardadoComoRespuesta_data() {
        QTest::addColumn<QByteArray>("usuario");
        QTest::newRow("completo") << QByteArray(
            R"({"id":1,"username":"shinji","displayName":"碇 シンジ","email":"s@x",)"
            R"("avatar":"a.png","banner":"b.png","role":"moderator",)"
            R"("stats":{"favorites":3,"playlists":4,"plays":5}})");
        QTest::newRow("mínimo") << QByteArray(R"({"id":"2","username":"ōkami"})");
        // The display name is empty rather than missing, and plays is not a number. Whatever the
        // first read makes of them must come back the same from the stored form.
        QTest::newRow("nulos y stats raras")
            << QByteArray(R"({"id":3,"username":"a","displayName":"","avatar":null,"stats":{"plays":"x"}})");
    }

    // Unlike with songs, nothing is reset before comparing: each field that `describir` shows for
    // a user has to survive in both stored forms.
    void usuarioGuardadoComoRespuesta() {
        QFETCH(QByteArray, usuario);
        LectorJson l(usuario);
        const User u = User::fromJson(l);
        const QString texto = describir(u);
        QCOMPARE(describir(User::fromJson(QJsonDocument::fromJson(u.toJsonTexto()).object())), texto);
        QCOMPARE(describir(User::fromJson(u.toJson())), texto);
    }

    // Real answers damaged at random: whatever the damage makes of them
    // (still fine, a reading failure, malformed), both paths must agree.
    void respuestasDanadas_data() {
        QTest::addColumn<std::function<Lecturas(int, const QByteArray&)>>("leer");
        QTest::addColumn<QByteArray>("cuerpo");
        using Leer = std::function<Lecturas(int, const QByteArray&)>;
        // Converted explicitly for the same reason as in the earlier tables: the row must hold the
        // column's exact type.
        QTest::newRow("canciones") << Leer(canciones) << respuestaCanciones();
        QTest::newRow("home") << Leer(home) << respuestaHome();
    }

    void respuestasDanadas() {
        QFETCH(std::function<Lecturas(int, const QByteArray&)>, leer);
        QFETCH(QByteArray, cuerpo);
        // Bytes that matter to a JSON reader, and a few that never should.
        static const QByteArray kBytes = QByteArray("{}[]\",:\\u0123456789-+.eEtrufalsn \t\n\x01\x7f") +
                                         QByteArray("\x80\xbf\xc3\xa9\xed\xa0\xf0\x9f\x00", 9);
        QRandomGenerator azar(20240501);  // fixed: a failure can be replayed
        // Counts the laps whose damage left the reference's outcome as it was, for the check at
        // the end.
        int iguales = 0;
        for (int vuelta = 0; vuelta < 3000; ++vuelta) {
            QByteArray b = cuerpo;
            for (int cambios = 1 + azar.bounded(3); cambios > 0; --cambios) {
                // Drawn again for each change because the previous one may have altered the
                // length. Three changes remove at most 9 bytes, so the body never becomes empty
                // and the range stays valid.
                const int i = azar.bounded(int(b.size()));
                switch (azar.bounded(4)) {
                    case 0:
                        // Near the end there may be fewer bytes left than asked for, and `remove`
                        // then cuts up to the end.
                        b.remove(i, 1 + azar.bounded(3));
                        break;
                    case 1:
                        b.insert(i, kBytes[azar.bounded(int(kBytes.size()))]);
                        break;
                    case 2:
                        // The byte drawn may equal the one already there, so a lap can leave the
                        // body untouched.
                        b[i] = kBytes[azar.bounded(int(kBytes.size()))];
                        break;
                    default:
                        // Copies 1 to 12 bytes of the body to another place. This keeps fragments
                        // of valid JSON, and so can produce repeated members or extra brackets
                        // that single bytes would rarely form.
                        b.insert(i, b.mid(azar.bounded(int(b.size())), 1 + azar.bounded(12)));
                }
            }
            const Lecturas l = leer(200, b);
            // Compared by hand instead of with QCOMPARE so that the message can carry the damaged
            // body. Percent encoding makes every byte visible, while JSON's punctuation is left
            // readable.
            if (l.bytes != l.referencia)
                QFAIL(qPrintable(
                    QStringLiteral("%1\n  bytes:      %2\n  referencia: %3")
                        .arg(QString::fromLatin1(b.toPercentEncoding("{}[]\",:")), l.bytes, l.referencia)));
            // The undamaged reference is the same on every lap; the count goes up when the damaged
            // body ends just like it.
            iguales += l.referencia == leer(200, cuerpo).referencia;
        }
        // The damage must mostly change the outcome, or this tests nothing.
        QVERIFY2(iguales < 1500, qPrintable(QString::number(iguales)));
    }
};

QTEST_GUILESS_MAIN(TstLectorJson)
#include "tst_lector_json.moc"
