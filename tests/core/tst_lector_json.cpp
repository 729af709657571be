// The byte reader against the reference: every answer read straight from its
// bytes must end exactly as reading it through QJsonDocument does (the same
// records, the same ApiError, the same ErrorLectura), malformed input included.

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
    for (const QChar c : s)
        r += c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\\'
                 ? QString(c)
                 : QStringLiteral("\\%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return r;
}
QString unidades(const std::optional<QString>& s) {
    return s ? u'"' + unidades(*s) + u'"' : QStringLiteral("none");
}
QString numero(const std::optional<qint64>& n) {
    return n ? QString::number(*n) : QStringLiteral("none");
}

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

QString describir(const QList<Song>& songs) {
    QStringList l;
    for (const Song& s : songs)
        l << describir(s);
    return l.join(u',');
}

QString describir(const PaginaCanciones& p) {
    return QStringLiteral("total %1 [%2]").arg(p.total).arg(describir(p.songs));
}

QString describir(const Playlist& p) {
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

// How one read ended, as text.
template <class F>
QString desenlace(F&& leer) {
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

// A songs answer whose one song carries `miembros` after its id.
QByteArray conCancion(const QByteArray& miembros) {
    return R"({"ok":true,"songs":[{"id":7,)" + miembros + R"(}],"total":1})";
}

QByteArray anidado(int niveles) {
    return QByteArray(niveles, '[') + QByteArray(niveles, ']');
}

QByteArray cancion(int i) {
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
    for (int i = 1; i <= 3; ++i)
        s += (i > 1 ? "," : "") + cancion(i);
    return s + "]}";
}

QByteArray respuestaHome() {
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

class TstLectorJson : public QObject {
    Q_OBJECT

private slots:
    void cancionesComoLaReferencia_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("codigo");

        const auto fila = [](const char* nombre, const QByteArray& cuerpo, int codigo = 200) {
            QTest::newRow(nombre) << cuerpo << codigo;
        };
        // Plain answers and the envelope.
        fila("respuesta real", respuestaCanciones());
        fila("sin canciones", R"({"total":0})");
        fila("canciones nulas", R"({"songs":null,"total":2})");
        fila("objeto vacío", "{}");
        fila("ok falso con error", R"({"ok":false,"error":"No existe","songs":[]})");
        fila("ok falso sin error", R"({"ok":false,"songs":[{"title":1}]})");
        fila("error en blanco", R"({"ok":false,"error":"  "})");
        fila("error no textual", R"({"ok":false,"error":5})");
        fila("ok no booleano", R"({"ok":0,"songs":[]})");
        fila("estado 500", R"({"songs":[{"id":1}]})", 500);
        fila("estado 404 sin json", "<html>404</html>", 404);
        fila("lista arriba", "[1,2]");
        fila("texto arriba", R"("x")");
        fila("vacío", "");
        fila("solo espacios", " \n\t ");
        fila("marca de orden",
             "\xef\xbb\xbf"
             R"({"songs":[{"id":3}]})");
        fila("espacios de todo tipo",
             " \t\r\n{ \t\r\n\"songs\" \t\r\n: \t\r\n[ {\"id\" : 3 } ] \t\r\n} \t\r\n");
        fila("espacio vertical", "{}\v");
        fila("basura detrás", "{} x");
        fila("dos objetos", "{}{}");
        fila("nulo detrás", QByteArray("{}\0", 3));

        // Reading failures and their order.
        fila("songs no es lista", R"({"songs":{"id":1}})");
        fila("elemento no objeto", R"({"songs":[{"id":1},2]})");
        fila("sin id", R"({"songs":[{"id":1},{"title":"x"}]})");
        fila("título numérico", conCancion(R"("title":1)"));
        fila("varios fallos", conCancion(R"("color":2,"title":1,"cover":false)"));
        fila("fallo y luego basura", R"({"songs":[{"title":1}]} x)");
        fila("fallo y luego ok falso", R"({"songs":[{"title":1}],"ok":false,"error":"Cerrado"})");
        fila("fallo y luego mal formado", R"({"songs":[{"title":1}],"total":01})");
        fila("total fraccionario", R"({"songs":[],"total":12.9})");
        fila("total textual", R"({"songs":[],"total":"41"})");
        fila("total enorme", R"({"songs":[],"total":1e300})");
        fila("total grande exacto", R"({"songs":[],"total":9007199254740993})");

        // Duplicate keys: the last one counts.
        fila("clave repetida arriba", R"({"songs":[{"title":1}],"songs":[{"id":2}]})");
        fila("clave repetida buena y mala", R"({"songs":[{"id":2}],"songs":5})");
        fila("ok repetido", R"({"ok":false,"ok":true,"songs":[]})");
        fila("id repetido", conCancion(R"("id":"x")"));
        fila("título repetido", conCancion(R"("title":1,"title":"Bien")"));
        fila("portada repetida nula", conCancion(R"("cover":"a.jpg","cover":null)"));
        fila("tipo repetido nulo", conCancion(R"("type":"ending","type":null)"));
        fila("clave escapada igual", conCancion("\"title\":\"A\",\"\\u0074itle\":\"B\""));

        // Strings.
        fila("escapes", conCancion("\"title\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""));
        fila("escape desconocido", conCancion("\"title\":\"\\x\\U0041\""));
        fila("escape de control", conCancion("\"title\":\"\\\x01\""));
        fila("escape de byte alto", conCancion("\"title\":\"\\\xc3\""));
        fila("escape y utf8 partido", conCancion("\"title\":\"\\\xc3\xa9\""));
        fila("escape de nulo", conCancion(QByteArray("\"title\":\"\\\0\"", 11)));
        fila("escape u corto", conCancion("\"title\":\"\\u12\""));
        fila("escape u no hex", conCancion("\"title\":\"\\u00g0\""));
        fila("escape u mayúsculas", conCancion("\"title\":\"\\u00C9\\uABCD\\uabcd\""));
        fila("par sustituto", conCancion("\"title\":\"\\ud83d\\ude00\""));
        fila("sustituto alto solo", conCancion("\"title\":\"\\ud800\""));
        fila("sustituto bajo solo", conCancion("\"title\":\"\\udc00x\""));
        fila("sustituto alto y letra", conCancion("\"title\":\"\\ud83dx\""));
        fila("control crudo", conCancion("\"title\":\"a\x01\tb\x7f\""));
        fila("nulo crudo", conCancion(QByteArray("\"title\":\"a\0b\"", 13)));
        fila("utf8 de 2 3 y 4 bytes", conCancion("\"title\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""));
        fila("no carácter", conCancion("\"title\":\"\xef\xbf\xbe\""));
        fila("utf8 sobrelargo", conCancion("\"title\":\"\xc0\xaf\""));
        fila("utf8 sobrelargo de 3", conCancion("\"title\":\"\xe0\x80\xaf\""));
        fila("utf8 sustituto", conCancion("\"title\":\"\xed\xa0\x80\""));
        fila("utf8 pasado el máximo", conCancion("\"title\":\"\xf4\x90\x80\x80\""));
        fila("utf8 cortado", conCancion("\"title\":\"\xe2\x82\""));
        fila("latin1 crudo", conCancion("\"title\":\"\xe9\""));
        fila("continuación suelta", conCancion("\"title\":\"\x80\""));
        fila("utf8 inválido en clave", conCancion("\"t\xe9\":1"));
        fila("utf8 inválido en clave ignorada", "{\"x\xe9\":1}");
        fila("utf8 inválido en valor ignorado", "{\"x\":\"\xe9\"}");
        fila("clave utf8", conCancion("\"t\xc3\xadtulo\":1"));
        fila("texto sin cerrar", "{\"songs\":[{\"id\":1,\"title\":\"abc");
        fila("barra al final", "{\"songs\":[{\"id\":1,\"title\":\"abc\\");

        // Numbers.
        fila("exponente", conCancion(R"("duration":1e2,"year":2.0e3,"plays":1E5)"));
        fila("exponente con signo", conCancion(R"("duration":15e-1,"year":0.1e+4)"));
        fila("punto sin cifras", conCancion(R"("duration":1.,"year":1.e3)"));
        fila("sin parte entera", conCancion(R"("duration":.5,"year":-.5)"));
        fila("menos cero", conCancion(R"("duration":-0,"year":-0.0)"));
        fila("cero a la izquierda", conCancion(R"("duration":01)"));
        fila("más delante", conCancion(R"("duration":+1)"));
        fila("solo menos", conCancion(R"("duration":-)"));
        fila("exponente vacío", conCancion(R"("duration":1e)"));
        fila("exponente solo signo", conCancion(R"("duration":1e+)"));
        fila("desbordamiento", conCancion(R"("duration":1e400)"));
        fila("subdesbordamiento", conCancion(R"("duration":1e-400)"));
        fila("entero máximo", conCancion(R"("plays":9223372036854775807,"favorites":-9223372036854775808)"));
        fila("entero pasado el máximo", conCancion(R"("plays":9223372036854775808)"));
        fila("real casi máximo", conCancion(R"("plays":9.2e18,"favorites":9223372036854775807.0)"));
        fila("veinte cifras", conCancion(R"("plays":12345678901234567890123)"));
        fila("hexadecimal", conCancion(R"("plays":0x10)"));
        fila("infinito", conCancion(R"("plays":inf)"));
        fila("episodio numérico", conCancion(R"("episode":12)"));
        fila("episodio real", conCancion(R"("episode":1.25)"));
        fila("episodio exponente", conCancion(R"("episode":1e5)"));
        fila("episodio real grande", conCancion(R"("episode":1e300)"));
        fila("episodio booleano", conCancion(R"("episode":true)"));
        fila("episodio lista", conCancion(R"("episode":[1, "a" ,{"b":2,"a":1}])"));
        fila("episodio objeto repetido", conCancion(R"("episode":{"b":1,"a":2,"b":3})"));
        fila("puntuación entera", conCancion(R"("score":4)"));
        fila("puntuación textual", conCancion(R"("score":"4")"));
        fila("número al final", R"({"songs":[],"total":1)");

        // Literals and structure.
        fila("literales", conCancion(R"("canRemove":true,"cover":null)"));
        fila("literal corto", conCancion(R"("canRemove":tru)"));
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
        fila("cierre cruzado", R"({"songs":[{"id":1}}])");

        // Nesting: the limit is 1024 levels, the answer's object included.
        fila("anidado 1024", R"({"x":)" + anidado(1023) + "}");
        fila("anidado 1025", R"({"x":)" + anidado(1024) + "}");
        fila("anidado en canción 1024", conCancion(R"("episode":)" + anidado(1021)));
        fila("anidado en canción 1025", conCancion(R"("episode":)" + anidado(1022)));
        fila("anidado tras fallo", R"({"songs":[{"title":1}],"x":)" + anidado(1024) + "}");
    }

    void cancionesComoLaReferencia() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, codigo);
        const Lecturas l = canciones(codigo, cuerpo);
        QCOMPARE(l.bytes, l.referencia);
    }

    void registrosComoLaReferencia_data() {
        QTest::addColumn<std::function<Lecturas(int, const QByteArray&)>>("leer");
        QTest::addColumn<QByteArray>("cuerpo");
        using Leer = std::function<Lecturas(int, const QByteArray&)>;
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
        QTest::newRow("home fallos en orden de lectura")
            << h << QByteArray(R"({"works":[{"name":"x"}],"playlists":7,"sections":[3]})");
        QTest::newRow("home listas nulas")
            << h << QByteArray(R"({"sections":null,"playlists":null,"albums":null,"works":null})");
        QTest::newRow("home lista no objeto") << h << QByteArray(R"({"albums":[{"id":1},"x"]})");
        QTest::newRow("home álbum sin id") << h << QByteArray(R"({"albums":[{"id":1},{"title":"x"}]})");
        QTest::newRow("home repetido") << h << QByteArray(R"({"works":[{"name":"x"}],"works":[{"id":4}]})");
        QTest::newRow("home ok falso") << h << QByteArray(R"({"ok":false,"works":3})");
        QTest::newRow("home mal formado tras fallo") << h << QByteArray(R"({"works":3,"x":[})");
        QTest::newRow("álbum") << a << QByteArray(R"({"album":{"id":3,"title":"X"},"songs":[{"id":1}]})");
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
        QTest::newRow("playlist valores raros")
            << p
            << QByteArray(R"({"playlist":{"id":2.0,"isPublic":"no","collaborative":1,"mosaic":"x",)"
                          R"("ownerId":1.5,"songCount":"x","isOwner":null}})");
        QTest::newRow("playlist fallos en orden")
            << p << QByteArray(R"({"playlist":{"owner":1,"cover":2,"description":3,"title":4,"id":5}})");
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
        const Lecturas l = leer(200, cuerpo);
        QCOMPARE(l.bytes, l.referencia);
    }

    // Real answers damaged at random: whatever the damage makes of them
    // (still fine, a reading failure, malformed), both paths must agree.
    void respuestasDanadas_data() {
        QTest::addColumn<std::function<Lecturas(int, const QByteArray&)>>("leer");
        QTest::addColumn<QByteArray>("cuerpo");
        using Leer = std::function<Lecturas(int, const QByteArray&)>;
        QTest::newRow("canciones") << Leer(canciones) << respuestaCanciones();
        QTest::newRow("home") << Leer(home) << respuestaHome();
    }

    void respuestasDanadas() {
        QFETCH(std::function<Lecturas(int, const QByteArray&)>, leer);
        QFETCH(QByteArray, cuerpo);
        // Bytes that matter to a JSON reader, and a few that never should.
        static const QByteArray kBytes = QByteArray("{}[]\",:\\u0123456789-+.eEtrufalsn \t\n\x01\x7f", 41) +
                                         QByteArray("\x80\xbf\xc3\xa9\xed\xa0\xf0\x9f\x00", 9);
        QRandomGenerator azar(20240501);  // fixed: a failure can be replayed
        int iguales = 0;
        for (int vuelta = 0; vuelta < 3000; ++vuelta) {
            QByteArray b = cuerpo;
            for (int cambios = 1 + azar.bounded(3); cambios > 0; --cambios) {
                const int i = azar.bounded(int(b.size()));
                switch (azar.bounded(4)) {
                    case 0:
                        b.remove(i, 1 + azar.bounded(3));
                        break;
                    case 1:
                        b.insert(i, kBytes[azar.bounded(int(kBytes.size()))]);
                        break;
                    case 2:
                        b[i] = kBytes[azar.bounded(int(kBytes.size()))];
                        break;
                    default:
                        b.insert(i, b.mid(azar.bounded(int(b.size())), 1 + azar.bounded(12)));
                }
            }
            const Lecturas l = leer(200, b);
            if (l.bytes != l.referencia)
                QFAIL(qPrintable(
                    QStringLiteral("%1\n  bytes:      %2\n  referencia: %3")
                        .arg(QString::fromLatin1(b.toPercentEncoding("{}[]\",:")), l.bytes, l.referencia)));
            iguales += l.referencia == leer(200, cuerpo).referencia;
        }
        // The damage must mostly change the outcome, or this tests nothing.
        QVERIFY2(iguales < 1500, qPrintable(QString::number(iguales)));
    }
};

QTEST_GUILESS_MAIN(TstLectorJson)
#include "tst_lector_json.moc"
