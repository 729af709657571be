/*
 * Tests the API client end to end against a local HTTP or HTTPS server. Each test sets the
 * server's answer, runs a client coroutine to its end, and then checks the result or the error,
 * the request that arrived, or both. The client is one shared object, so its address, time limit
 * and session are set again before every test. Operations with different result types are wrapped
 * into one callable type that yields text, which lets a single table drive them all. Separate
 * tables cover the error envelope, network failures, redirects, request form, reading of answers
 * and required keys.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QtTest>
#include <functional>

#include "api.h"
#include "esperar.h"
#include "servidor_prueba.h"

using namespace lunavox;
using namespace std::chrono_literals;
using pruebas::esperar;
using pruebas::PeticionRecibida;
using pruebas::RespuestaPrueba;
using pruebas::ServidorPrueba;

// One call of an operation, its result reduced to text for comparison.
using Llamada = std::function<QCoro::Task<QString>()>;
// QTest stores column values as metatypes, so the callable needs this before a table can hold it.
Q_DECLARE_METATYPE(Llamada)

namespace {

const QByteArray kAgente = "LunavoxMusicApp/1.0 (linux)";

// Runs a request to its end and turns its failure into a value: the ApiError if one was thrown,
// nothing if the call succeeded. An exception of another type is not caught here and goes on to
// the caller.
std::optional<ApiError> falloDe(QCoro::Task<QJsonObject> tarea) {
    try {
        esperar(std::move(tarea));
    } catch (const ApiError& e) {
        return e;
    }
    return std::nullopt;
}

// Joins ids in list order, so 9, 3, 7 gives "9,3,7" and a change of order is visible. An empty
// list gives empty text, which is why some expected results below begin or end with a space.
QString ids(const QList<Song>& songs) {
    QStringList l;
    for (const Song& s : songs)
        l << QString::number(s.id);
    return l.join(u',');
}

// Wraps an operation so that a table row can hold it; the result becomes text.
template <class F>
Llamada llamar(F f) {
    // The coroutine uses f through the lambda object, which must therefore stay alive until the
    // task ends. The tests keep the fetched callable in a local variable while they wait for its
    // task.
    return [f]() -> QCoro::Task<QString> { co_return co_await f(Api::i()); };
}

// For rows where only the request matters.
template <class F>
Llamada enviar(F f) {
    // The result is dropped but the task is still awaited, so a failure reaches the test. The
    // table of required keys relies on that. As with llamar(), the lambda object must outlive its
    // task.
    return [f]() -> QCoro::Task<QString> {
        co_await f(Api::i());
        co_return QString();
    };
}

// Small answers that the playlist and comment operations can read. Those operations fail when
// their main key is missing, so rows that only check the request still need a readable answer.
const char kPlaylist[] = R"({"playlist":{"id":4,"title":"Mix"}})";
const char kComentario[] = R"({"comment":{"id":1,"body":"x","user":{"id":2,"username":"ana"}}})";

}  // namespace

class TstApi : public QObject {
    Q_OBJECT

    ServidorPrueba _servidor;

    static Api& api() { return Api::i(); }

private slots:
    void initTestCase() { QVERIFY2(_servidor.escuchar(), qPrintable(_servidor.error())); }

    // Undoes what earlier tests changed. Some point the client at another server or cut its limit
    // to a few hundred milliseconds, and because the client is shared those settings would
    // otherwise carry over.
    void init() {
        _servidor.limpiar();
        // Replaces the handler a previous test may have installed; the handler of redirecciones()
        // would otherwise go on redirecting later requests.
        _servidor.alRecibir({});
        api().ponerBase(_servidor.origen() + QStringLiteral("/api/v1"));
        api().ponerLimite(20s);
        api().token.reset();
    }

    void cabeceras_data() {
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<QString>("token");
        QTest::newRow("GET sin sesión") << QByteArray("GET") << QString();
        QTest::newRow("GET con sesión") << QByteArray("GET") << QStringLiteral("tok-123");
        QTest::newRow("POST sin sesión") << QByteArray("POST") << QString();
        QTest::newRow("POST con sesión") << QByteArray("POST") << QStringLiteral("tok-123");
        QTest::newRow("DELETE con sesión") << QByteArray("DELETE") << QStringLiteral("tok-123");
    }

    void cabeceras() {
        QFETCH(QByteArray, metodo);
        QFETCH(QString, token);
        // The row without a session leaves the token unset instead of storing empty text, so what
        // is tested is the absence of the header.
        if (!token.isEmpty()) api().token = token;

        // POST and DELETE are picked by name and everything else becomes a GET, so a row for
        // another method needs its own branch here.
        QCoro::Task<QJsonObject> t = metodo == "POST"     ? api().post(QStringLiteral("chat"))
                                     : metodo == "DELETE" ? api().eliminar(QStringLiteral("playlists/4"))
                                                          : api().get(QStringLiteral("home"));
        QCOMPARE(esperar(std::move(t)).value(QStringLiteral("ok")), QJsonValue(true));

        const PeticionRecibida p = _servidor.ultima();
        QCOMPARE(p.metodo, metodo);
        QCOMPARE(p.cabecera("Accept"), QByteArray("application/json"));
        QCOMPARE(p.cabecera("User-Agent"), kAgente);
        // The header must be missing altogether without a session, not present with an empty
        // value.
        QCOMPARE(p.tiene("Authorization"), !token.isEmpty());
        if (!token.isEmpty()) QCOMPARE(p.cabecera("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(p.tiene("Content-Type"), metodo == "POST");
        if (metodo == "POST") QCOMPARE(p.cabecera("Content-Type"), QByteArray("application/json"));
        // A POST without fields still sends an empty JSON object, which is why it carries a
        // content type; GET and DELETE send neither.
        QCOMPARE(p.cuerpo, metodo == "POST" ? QByteArray("{}") : QByteArray());
    }

    void consultaTrasLaExistenteEnOrden() {
        // The path already has a query, so the parameters must be joined to it with "&" and not
        // with a second "?". They are given as q, type, a, which is not alphabetical, so sorting
        // them would show.
        esperar(
            api().get(QStringLiteral("search?x=1"), {{QStringLiteral("q"), QStringLiteral("a+b&c=d %20é")},
                                                     {QStringLiteral("type"), QStringLiteral("songs")},
                                                     {QStringLiteral("a"), QStringLiteral("1")}}));
        QCOMPARE(_servidor.ultima().ruta(), QByteArray("/api/v1/search"));
        // In the value of q, "+" becomes %2B, "&" becomes %26, "=" becomes %3D and the space %20.
        // The "%20" written in the text is literal, so its percent sign is encoded too and gives
        // %2520. The é becomes its two UTF-8 bytes, %C3%A9.
        QCOMPARE(_servidor.ultima().consulta(),
                 QByteArray("x=1&q=a%2Bb%26c%3Dd%20%2520%C3%A9&type=songs&a=1"));
    }

    void envoltura_data() {
        QTest::addColumn<RespuestaPrueba>("respuesta");
        QTest::addColumn<QString>("mensaje");  // empty: the call succeeds
        QTest::addColumn<int>("codigo");

        QTest::newRow("200 sin ok") << RespuestaPrueba::texto(R"({"songs":[]})") << QString() << 200;
        QTest::newRow("200 ok true") << RespuestaPrueba::texto(R"({"ok":true})") << QString() << 200;
        // Only a literal false marks a failure: the number 0 is not a boolean, so the call
        // succeeds.
        QTest::newRow("ok no booleano cuenta como éxito")
            << RespuestaPrueba::texto(R"({"ok":0})") << QString() << 200;
        QTest::newRow("200 ok false con error")
            << RespuestaPrueba::texto(R"({"ok":false,"error":"Ya existe una playlist así."})")
            << QStringLiteral("Ya existe una playlist así.") << 200;
        // A failure without a usable error text gets the general message. The code stays 200,
        // because it is the HTTP status and not a verdict on the call.
        QTest::newRow("200 ok false sin error")
            << RespuestaPrueba::texto(R"({"ok":false})") << QStringLiteral("Algo ha fallado.") << 200;
        // A body that is not JSON gives a message with the status in it, so a 404 page reads
        // "(404)". The general message is kept for answers that could be read.
        QTest::newRow("404 sin JSON") << RespuestaPrueba::texto("<html>Not found</html>", 404, "text/html")
                                      << QStringLiteral("Respuesta no válida del servidor (404).") << 404;
        QTest::newRow("500 ok false")
            << RespuestaPrueba::texto(R"({"ok":false})", 500) << QStringLiteral("Algo ha fallado.") << 500;
        QTest::newRow("400 con error") << RespuestaPrueba::texto(R"({"error":"Falta el título."})", 400)
                                       << QStringLiteral("Falta el título.") << 400;
        QTest::newRow("401 con error")
            << RespuestaPrueba::texto(R"({"ok":false,"error":"Sesión caducada."})", 401)
            << QStringLiteral("Sesión caducada.") << 401;
        QTest::newRow("422 error nulo")
            << RespuestaPrueba::texto(R"({"error":null})", 422) << QStringLiteral("Algo ha fallado.") << 422;
        // Blank text counts as no error text, so the user sees the general message and not two
        // spaces.
        QTest::newRow("503 error vacío")
            << RespuestaPrueba::texto(R"({"error":"  "})", 503) << QStringLiteral("Algo ha fallado.") << 503;
        QTest::newRow("error no es texto") << RespuestaPrueba::texto(R"({"ok":false,"error":{"x":1}})")
                                           << QStringLiteral("Algo ha fallado.") << 200;
        // The top level must be an object. An array is refused even though the object inside it
        // says ok.
        QTest::newRow("array JSON") << RespuestaPrueba::texto(R"([{"ok":true}])")
                                    << QStringLiteral("Respuesta no válida del servidor (200).") << 200;
        // The byte C3 announces a two-byte character, but the "(" after it cannot continue one.
        // The whole answer is refused, not read with a replacement character.
        QTest::newRow("UTF-8 no válido") << RespuestaPrueba::texto("{\"title\":\"a\xC3(\"}")
                                         << QStringLiteral("Respuesta no válida del servidor (200).") << 200;
        // C0 AF is a two-byte spelling of "/", which UTF-8 forbids because a one-byte form exists.
        QTest::newRow("UTF-8 sobrelargo") << RespuestaPrueba::texto("{\"title\":\"\xC0\xAF\"}")
                                          << QStringLiteral("Respuesta no válida del servidor (200).") << 200;
        QTest::newRow("cuerpo vacío") << RespuestaPrueba::texto("", 200)
                                      << QStringLiteral("Respuesta no válida del servidor (200).") << 200;
        QTest::newRow("JSON cortado") << RespuestaPrueba::texto(R"({"ok":true,)", 502)
                                      << QStringLiteral("Respuesta no válida del servidor (502).") << 502;
    }

    // A row with no message expects success and ends early. The others must fail with exactly the
    // given message and status.
    void envoltura() {
        QFETCH(RespuestaPrueba, respuesta);
        QFETCH(QString, mensaje);
        QFETCH(int, codigo);
        _servidor.responder(respuesta);

        const std::optional<ApiError> e = falloDe(api().get(QStringLiteral("home")));
        if (mensaje.isEmpty()) {
            QVERIFY2(!e, e ? qPrintable(e->mensaje) : "");
            return;
        }
        QVERIFY(e);
        QCOMPARE(e->mensaje, mensaje);
        QCOMPARE(e->codigo, codigo);
        // The server did answer, however badly, so this must not be reported as a lost connection.
        QCOMPARE(e->sinConexion, false);
        QCOMPARE(QString::fromUtf8(e->what()), mensaje);
    }

    // The text in "caso" selects the set-up in fallosDeRed(), so a new row needs a branch there
    // with the same text. Without one the request would meet a server that answers normally, and
    // the check for an error would fail.
    void fallosDeRed_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensaje");
        const QString sinRed = QStringLiteral("Sin conexión a internet.");
        const QString lento = QStringLiteral("El servidor tarda demasiado en responder.");
        QTest::newRow("conexión rechazada") << QStringLiteral("rechazada") << sinRed;
        QTest::newRow("cortada sin respuesta") << QStringLiteral("cortada") << sinRed;
        QTest::newRow("cortada a mitad del cuerpo") << QStringLiteral("mitad") << sinRed;
        QTest::newRow("sin respuesta dentro del límite") << QStringLiteral("lenta") << lento;
        QTest::newRow("goteo que nunca calla pero no acaba") << QStringLiteral("goteo") << lento;
        QTest::newRow("certificado no confiable") << QStringLiteral("tls")
                                                  << QStringLiteral(
                                                         "No se pudo establecer una conexión segura con el "
                                                         "servidor. Revisa la red (o la fecha y hora "
                                                         "del dispositivo).");
    }

    void fallosDeRed() {
        QFETCH(QString, caso);
        QFETCH(QString, mensaje);
        api().token = QStringLiteral("secreto-XYZ");
        // Declared outside the branches because the request is sent after them, when the server
        // must still exist. It listens only in the TLS case.
        ServidorPrueba seguro(ServidorPrueba::Modo::Https);

        if (caso == QLatin1String("rechazada")) {
            // Port 0 lets the system choose a free port. The number is read while the socket still
            // listens, then the socket is closed, so that nothing answers there and the connection
            // is refused.
            QTcpServer libre;
            QVERIFY(libre.listen(QHostAddress::LocalHost, 0));
            const quint16 puerto = libre.serverPort();
            libre.close();
            api().ponerBase(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(puerto));
        } else if (caso == QLatin1String("cortada")) {
            RespuestaPrueba r;
            r.corte = RespuestaPrueba::Corte::SinRespuesta;
            _servidor.responder(r);
        } else if (caso == QLatin1String("mitad")) {
            RespuestaPrueba r = RespuestaPrueba::texto(R"({"songs":[],"total":0,"relleno":"0123456789"})");
            // The answer stops partway through its body. That has to count as a lost connection
            // and not as an unreadable answer, which would carry another message and the status.
            r.corte = RespuestaPrueba::Corte::AMitadDeCuerpo;
            _servidor.responder(r);
        } else if (caso == QLatin1String("lenta")) {
            api().ponerLimite(300ms);
            RespuestaPrueba r = RespuestaPrueba::texto(R"({"ok":true})");
            // The answer would come after 5000 ms, far beyond the 300 ms limit, so the limit
            // always comes first.
            r.retrasoMs = 5000;
            _servidor.responder(r);
        } else if (caso == QLatin1String("goteo")) {
            // Never silent for more than 40 ms, so only a limit on the whole exchange catches it.
            api().ponerLimite(400ms);
            // The padding makes the body long enough to outlast the limit: 400 ms is only ten
            // pauses of 40 ms. A much shorter body could arrive complete and the call would
            // succeed.
            RespuestaPrueba r =
                RespuestaPrueba::texto(R"({"ok":true,"relleno":"0123456789012345678901234567"})");
            r.goteoMs = 40;
            _servidor.responder(r);
        } else if (caso == QLatin1String("tls")) {
            // Nothing adds this server's certificate to the accepted authorities here, so the
            // client must refuse the connection. httpsConfiable() is the opposite case.
            QVERIFY2(seguro.escuchar(), qPrintable(seguro.error()));
            api().ponerBase(seguro.origen() + QStringLiteral("/api/v1"));
        }

        const std::optional<ApiError> e = falloDe(api().get(QStringLiteral("home")));
        QVERIFY(e);
        QCOMPARE(e->mensaje, mensaje);
        // Code 0 means that no usable HTTP exchange took place. The flag below is set for
        // time-outs and refused certificates too, not only when the network is down.
        QCOMPARE(e->codigo, 0);
        QCOMPARE(e->sinConexion, true);
        // Error texts can end up on screen or in logs, so the session token must not appear in
        // them.
        QVERIFY(!QByteArray(e->what()).contains("secreto"));
        // The client may give up while the server is still sending or waiting to send. Closing the
        // connections keeps that leftover work out of the next row.
        _servidor.cerrarConexiones();
    }

    // With its certificate accepted, the same kind of server works over HTTPS and receives the
    // token. This shows that the TLS failure above comes from the certificate check and not from
    // HTTPS itself.
    void httpsConfiable() {
        ServidorPrueba seguro(ServidorPrueba::Modo::Https);
        QVERIFY2(seguro.escuchar(), qPrintable(seguro.error()));
        // The default configuration belongs to the whole process, so a copy is kept to put back
        // later.
        const QSslConfiguration antes = QSslConfiguration::defaultConfiguration();
        QSslConfiguration conf = antes;
        conf.addCaCertificate(seguro.certificado());
        // Put in place before the request, so that the connection it opens takes the added
        // authority into account.
        QSslConfiguration::setDefaultConfiguration(conf);
        api().ponerBase(seguro.origen() + QStringLiteral("/api/v1"));
        api().token = QStringLiteral("tok-tls");

        const std::optional<ApiError> e = falloDe(api().get(QStringLiteral("home")));
        // Restored before any check of the result. A failed check leaves the slot at once, and
        // later tests would then go on accepting this certificate.
        QSslConfiguration::setDefaultConfiguration(antes);
        QVERIFY2(!e, e ? qPrintable(e->mensaje) : "");
        QCOMPARE(seguro.ultima().cabecera("Authorization"), QByteArray("Bearer tok-tls"));
    }

    void redirecciones_data() {
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("ajena");
        // A redirect that is followed makes two requests, the first one and the one to the new
        // address; one that is refused makes a single request.
        QTest::addColumn<int>("peticiones");   // reaching our own server
        QTest::addColumn<QString>("mensaje");  // empty: the call succeeds
        QTest::newRow("GET al mismo origen se sigue con el token")
            << QByteArray("GET") << 302 << false << 2 << QString();
        QTest::newRow("GET 308 al mismo origen") << QByteArray("GET") << 308 << false << 2 << QString();
        QTest::newRow("GET a otro origen no se sigue")
            << QByteArray("GET") << 302 << true << 1
            << QStringLiteral("Respuesta no válida del servidor (302).");
        // Status 307 asks for the same method and body again, so following it could perform the
        // action twice. The client reports the redirect as an answer it cannot use.
        QTest::newRow("POST no se repite en otra dirección")
            << QByteArray("POST") << 307 << false << 1
            << QStringLiteral("Respuesta no válida del servidor (307).");
    }

    void redirecciones() {
        QFETCH(QByteArray, metodo);
        QFETCH(int, estado);
        QFETCH(bool, ajena);
        QFETCH(int, peticiones);
        QFETCH(QString, mensaje);
        // The second server has a port of its own, and a different port is enough to make a
        // different origin.
        ServidorPrueba otro;
        QVERIFY(otro.escuchar());
        api().token = QStringLiteral("tok-redir");
        const QByteArray destino =
            ((ajena ? otro.origen() : _servidor.origen()) + QStringLiteral("/api/v1/home-nueva")).toUtf8();
        // The new address gets a normal answer and every other path gets the redirect, so a
        // followed redirect ends after one hop. The values are captured by copy because the
        // handler stays installed after this slot returns, until init() replaces it.
        _servidor.alRecibir([destino, estado](const PeticionRecibida& p) {
            if (p.ruta() == "/api/v1/home-nueva") return RespuestaPrueba::texto(R"({"ok":true,"nueva":1})");
            RespuestaPrueba r = RespuestaPrueba::texto("", estado);
            r.cabeceras.append({"Location", destino});
            return r;
        });

        const std::optional<ApiError> e = falloDe(metodo == "POST" ? api().post(QStringLiteral("chat"))
                                                                   : api().get(QStringLiteral("home")));
        // Checked in every row: the other origin must see no request at all, and so cannot receive
        // the token.
        QCOMPARE(otro.peticiones().size(), 0);
        QCOMPARE(_servidor.peticiones().size(), peticiones);
        if (mensaje.isEmpty()) {
            QVERIFY2(!e, e ? qPrintable(e->mensaje) : "");
            QCOMPARE(_servidor.ultima().ruta(), QByteArray("/api/v1/home-nueva"));
            QCOMPARE(_servidor.ultima().cabecera("Authorization"), QByteArray("Bearer tok-redir"));
        } else {
            QVERIFY(e);
            // The redirect itself becomes the final answer. Its body is not JSON, so the error is
            // the one for an unreadable answer, with the redirect's status in it.
            QCOMPARE(e->mensaje, mensaje);
            QCOMPARE(e->sinConexion, false);
        }
    }

    // The wire form of every operation: method, target with its query in
    // order, and the body with its keys in order.
    void formaDePeticion_data() {
        QTest::addColumn<Llamada>("llamada");
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<QByteArray>("destino");
        QTest::addColumn<QByteArray>("cuerpo");

        // Adds the common path prefix, so rows show only what differs. GET and DELETE rows leave
        // out the last argument, which means that an empty body is expected.
        auto fila = [](const char* nombre, Llamada l, const char* resp, const char* metodo,
                       const char* destino, const char* cuerpo = "") {
            QTest::newRow(nombre) << l << QByteArray(resp) << QByteArray(metodo)
                                  << QByteArray("/api/v1/") + destino << QByteArray(cuerpo);
        };
        // Enough for operations that have a default for everything they read. Those with a
        // required key get an answer of their own, or they would fail before the request is
        // checked.
        const char* vacia = R"({"ok":true})";
        fila("home", enviar([](Api& a) { return a.home(); }), vacia, "GET", "home");
        // Order and page are sent even when the caller does not set them, while unset filters are
        // left out of the query.
        fila("canciones por defecto", enviar([](Api& a) { return a.canciones(80); }), vacia, "GET",
             "songs?order=plays&page=1&limit=80");
        // The query order is fixed by the operation, and the limit comes from the first argument.
        // In the artist, "&" and "+" are encoded, since as they stand they would split the query
        // or could be read as a space.
        fila("canciones con todo", enviar([](Api& a) {
                 return a.canciones(100, {.tipo = QStringLiteral("opening"),
                                          .obra = 7,
                                          .artista = QStringLiteral("Aimer & Co+"),
                                          .orden = QStringLiteral("recent"),
                                          .pagina = 2});
             }),
             vacia, "GET",
             "songs?type=opening&work=7&artist=Aimer%20%26%20Co%2B&order=recent&page=2&limit=100");
        fila("canciones de un artista",
             enviar([](Api& a) { return a.canciones(100, {.artista = QStringLiteral("LiSA")}); }), vacia,
             "GET", "songs?artist=LiSA&order=plays&page=1&limit=100");
        fila("relacionadas", enviar([](Api& a) { return a.relacionadas(12); }), vacia, "GET",
             "songs/12/related");
        fila("cancion", enviar([](Api& a) { return a.cancion(12); }), R"({"song":{"id":12}})", "GET",
             "songs/12");
        fila("valorar", enviar([](Api& a) { return a.valorar(12, 4); }), R"({"rating":4.5})", "POST",
             "songs/12/rate", R"({"score":4})");
        fila("alternarFavorita", enviar([](Api& a) { return a.alternarFavorita(12); }), vacia, "POST",
             "songs/12/favorite", "{}");
        fila("contarEscucha", enviar([](Api& a) { return a.contarEscucha(12); }), vacia, "POST",
             "songs/12/play", "{}");
        fila("comentarios", enviar([](Api& a) { return a.comentarios(12); }), R"({"comments":[]})", "GET",
             "songs/12/comments");
        fila("comentar", enviar([](Api& a) { return a.comentar(12, QStringLiteral("¡Qué tema!")); }),
             kComentario, "POST", "songs/12/comments", "{\"body\":\"\xC2\xA1Qu\xC3\xA9 tema!\"}");
        // The parent_id key appears only for a reply; the row above has no such key, not a null
        // one.
        fila("comentar en respuesta", enviar([](Api& a) { return a.comentar(12, QStringLiteral("Sí"), 5); }),
             kComentario, "POST", "songs/12/comments", "{\"body\":\"S\xC3\xAD\",\"parent_id\":5}");
        fila("denunciarComentario",
             enviar([](Api& a) { return a.denunciarComentario(9, QStringLiteral("spam")); }), vacia, "POST",
             "comments/9/report", R"({"reason":"spam"})");
        fila("chat", enviar([](Api& a) { return a.chat(); }), R"({"messages":[]})", "GET", "chat");
        // Zero means "from the start" and gives the same request as no value; only a real id such
        // as 41 adds the after parameter.
        fila("chat despuesDe 0", enviar([](Api& a) { return a.chat({.despuesDe = 0}); }),
             R"({"messages":[]})", "GET", "chat");
        fila("chat despuesDe 41", enviar([](Api& a) { return a.chat({.despuesDe = 41}); }),
             R"({"messages":[]})", "GET", "chat?after=41");
        fila("enviarChat", enviar([](Api& a) { return a.enviarChat(QStringLiteral("hola")); }), vacia, "POST",
             "chat", R"({"message":"hola"})");
        fila("buscar", enviar([](Api& a) { return a.buscar(QStringLiteral("op ed")); }), vacia, "GET",
             "search?q=op%20ed");
        fila("buscarTipo",
             enviar([](Api& a) { return a.buscarTipo(QStringLiteral("op"), QStringLiteral("albums")); }),
             vacia, "GET", "search?q=op&type=albums");
        fila("ranking", enviar([](Api& a) { return a.ranking(QStringLiteral("week")); }), vacia, "GET",
             "rankings?tab=week");
        fila("ranking por tipo",
             enviar([](Api& a) { return a.ranking(QStringLiteral("plays"), QStringLiteral("ending")); }),
             vacia, "GET", "rankings?tab=plays&type=ending");
        fila("album", enviar([](Api& a) { return a.album(3); }), R"({"album":{"id":3}})", "GET", "albums/3");
        fila("playlist", enviar([](Api& a) { return a.playlist(4); }), kPlaylist, "GET", "playlists/4");
        // The missing description is sent as an explicit null instead of being left out.
        fila("crearPlaylist", enviar([](Api& a) { return a.crearPlaylist(QStringLiteral("Mix"), false); }),
             kPlaylist, "POST", "playlists", R"({"title":"Mix","description":null,"is_public":false})");
        fila("editarPlaylist", enviar([](Api& a) {
                 return a.editarPlaylist(4, {.titulo = QStringLiteral("Mix 2"),
                                             .descripcion = QStringLiteral("Para correr"),
                                             .publica = true,
                                             .colaborativa = true});
             }),
             kPlaylist, "POST", "playlists/4",
             R"({"title":"Mix 2","description":"Para correr","is_public":true,"is_collaborative":true})");
        // An edit sends all four keys whatever the caller set. Fields left out go as null or
        // false, so a caller who wants to keep a description or the collaborative flag has to pass
        // the current value.
        fila("editarPlaylist sin descripción", enviar([](Api& a) {
                 return a.editarPlaylist(4, {.titulo = QStringLiteral("Mix"), .publica = false});
             }),
             kPlaylist, "POST", "playlists/4",
             R"({"title":"Mix","description":null,"is_public":false,"is_collaborative":false})");
        fila("duplicarPlaylist", enviar([](Api& a) { return a.duplicarPlaylist(4); }), kPlaylist, "POST",
             "playlists/4/clone", "{}");
        fila("borrarPlaylist", enviar([](Api& a) { return a.borrarPlaylist(4); }), vacia, "DELETE",
             "playlists/4");
        // The ids are deliberately unsorted: their order is the content of this request and must
        // reach the server unchanged.
        fila("ordenarPlaylist", enviar([](Api& a) {
                 return a.ordenarPlaylist(4, {3, 1, 2});
             }),
             vacia, "POST", "playlists/4/order", R"({"song_ids":[3,1,2]})");
        fila("seguirPlaylist", enviar([](Api& a) { return a.seguirPlaylist(4); }), vacia, "POST",
             "playlists/4/follow", "{}");
        fila("anadirAPlaylist", enviar([](Api& a) { return a.anadirAPlaylist(4, 12); }), vacia, "POST",
             "playlists/4/songs", R"({"song_id":12})");
        fila("quitarDePlaylist", enviar([](Api& a) { return a.quitarDePlaylist(4, 12); }), vacia, "DELETE",
             "playlists/4/songs/12");
        fila("favoritas", enviar([](Api& a) { return a.favoritas(); }), vacia, "GET", "me/favorites");
        fila("historial", enviar([](Api& a) { return a.historial(); }), vacia, "GET", "me/history");
        fila("misPlaylists", enviar([](Api& a) { return a.misPlaylists(); }), vacia, "GET", "me/playlists");
        fila("notificaciones", enviar([](Api& a) { return a.notificaciones(); }), vacia, "GET",
             "me/notifications");
        fila("marcarNotificacionesLeidas", enviar([](Api& a) { return a.marcarNotificacionesLeidas(); }),
             vacia, "POST", "me/notifications/read", "{}");
        // Without a year the parameter is left out, and the server decides which one it means.
        fila("resumen", enviar([](Api& a) { return a.resumen(); }), R"({"summary":{}})", "GET", "me/summary");
        fila("resumen de un año", enviar([](Api& a) { return a.resumen(2024); }), R"({"summary":{}})", "GET",
             "me/summary?year=2024");
        const char* perfil = R"({"user":{"id":1,"username":"x"}})";
        // A user name is a single path segment. Its slash must become %2F, or the request would
        // address something below the user "ana maría".
        fila("perfil con espacio y barra",
             enviar([](Api& a) { return a.perfil(QStringLiteral("ana maría/dj")); }), perfil, "GET",
             "users/ana%20mar%C3%ADa%2Fdj");
        // A bare "?" would start the query and "#" would cut off the rest as a fragment. The
        // percent sign becomes %25, so that what follows it is not taken for an escape.
        fila("perfil con ? # % y +", enviar([](Api& a) { return a.perfil(QStringLiteral("a?b#c%+")); }),
             perfil, "GET", "users/a%3Fb%23c%25%2B");
        // Endpoints other parts of the program reach through the generic operations.
        fila("auth/login", enviar([](Api& a) {
                 return a.post(QStringLiteral("auth/login"),
                               {{QStringLiteral("email"), QStringLiteral("a@b.es")},
                                {QStringLiteral("password"), QStringLiteral("pw")},
                                {QStringLiteral("device"), QStringLiteral("App Linux")}});
             }),
             vacia, "POST", "auth/login", R"({"device":"App Linux","email":"a@b.es","password":"pw"})");
        fila("auth/logout", enviar([](Api& a) { return a.post(QStringLiteral("auth/logout")); }), vacia,
             "POST", "auth/logout", "{}");
        fila("me", enviar([](Api& a) { return a.get(QStringLiteral("me")); }), vacia, "GET", "me");
        // Query parameters, unlike the JSON keys above, keep the order in which the caller lists
        // them.
        fila("playlists públicas", enviar([](Api& a) {
                 return a.get(QStringLiteral("playlists"),
                              {{QStringLiteral("order"), QStringLiteral("recent")},
                               {QStringLiteral("page"), QStringLiteral("2")},
                               {QStringLiteral("limit"), QStringLiteral("30")}});
             }),
             vacia, "GET", "playlists?order=recent&page=2&limit=30");
    }

    void formaDePeticion() {
        QFETCH(Llamada, llamada);
        QFETCH(QByteArray, respuesta);
        QFETCH(QByteArray, metodo);
        QFETCH(QByteArray, destino);
        QFETCH(QByteArray, cuerpo);
        _servidor.responder(RespuestaPrueba::texto(respuesta));
        api().token = QStringLiteral("tok");

        // An answer that the operation cannot read throws here, before any check, so each row's
        // answer must suit its operation.
        esperar(llamada());
        // One operation makes exactly one request, with no preliminary call and no retry.
        QCOMPARE(_servidor.peticiones().size(), 1);
        const PeticionRecibida p = _servidor.ultima();
        QCOMPARE(p.metodo, metodo);
        // Compares the raw target, path and query together and still encoded, so differences in
        // escaping are seen as well.
        QCOMPARE(p.destino, destino);
        QCOMPARE(p.cuerpo, cuerpo);
        QCOMPARE(p.tiene("Content-Type"), metodo == "POST");
        QCOMPARE(p.cabecera("Authorization"), QByteArray("Bearer tok"));
    }

    // What each operation makes of its answer: defaults, whole parts, literal flags.
    void lectura_data() {
        QTest::addColumn<Llamada>("llamada");
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("esperado");

        auto fila = [](const char* nombre, Llamada l, const char* resp, const char* esperado) {
            QTest::newRow(nombre) << l << QByteArray(resp) << QString::fromUtf8(esperado);
        };
        // Gives the ids, a space and the total, so one text covers both parts of a page.
        auto pagina = llamar([](Api& a) -> QCoro::Task<QString> {
            const PaginaCanciones p = co_await a.canciones(80);
            co_return ids(p.songs) + u' ' + QString::number(p.total);
        });
        // The id "2" sent as text is read as the number 2, and the total 12.9 loses its decimals,
        // not rounded up to 13. The result is "1,2 12".
        fila("canciones: total con decimales", pagina, R"({"songs":[{"id":1},{"id":"2"}],"total":12.9})",
             "1,2 12");
        fila("canciones: sin total", pagina, R"({"songs":[{"id":1}]})", "1 0");
        // Missing lists and totals are not errors here: they read as an empty list and 0, which
        // leaves just the space and the zero.
        fila("canciones: nada", pagina, "{}", " 0");
        auto favorita = llamar([](Api& a) -> QCoro::Task<QString> {
            co_return (co_await a.alternarFavorita(1)) ? QStringLiteral("sí") : QStringLiteral("no");
        });
        fila("favorita: true", favorita, R"({"isFavorite":true})", "sí");
        // Flags count only as a literal true. The text "true" here, and the number 1 in the
        // playlist row further down, both read as false.
        fila("favorita: texto true no cuenta", favorita, R"({"isFavorite":"true"})", "no");
        fila("favorita: ausente", favorita, "{}", "no");
        fila("seguir: true", llamar([](Api& a) -> QCoro::Task<QString> {
                 co_return (co_await a.seguirPlaylist(1)) ? QStringLiteral("sí") : QStringLiteral("no");
             }),
             R"({"isFollowing":true})", "sí");
        auto ya = llamar([](Api& a) -> QCoro::Task<QString> {
            co_return (co_await a.anadirAPlaylist(1, 2)) ? QStringLiteral("ya estaba")
                                                         : QStringLiteral("nueva");
        });
        fila("añadir: ya estaba", ya, R"({"already":true})", "ya estaba");
        fila("añadir: 1 no es true", ya, R"({"already":1})", "nueva");
        auto valorar = llamar(
            [](Api& a) -> QCoro::Task<QString> { co_return QString::number(co_await a.valorar(1, 5)); });
        fila("valorar: entero", valorar, R"({"rating":4})", "4");
        fila("valorar: real", valorar, R"({"rating":4.25})", "4.25");
        // The operation already yields text, so its task is handed on as it is, and llamar()
        // awaits it.
        auto denunciar = llamar([](Api& a) { return a.denunciarComentario(1, QStringLiteral("spam")); });
        // The server's msg is optional; without it the user gets a fixed thank-you.
        fila("denunciar: sin msg", denunciar, "{}", "Gracias por avisar.");
        fila("denunciar: con msg", denunciar, R"({"msg":"Lo revisaremos."})", "Lo revisaremos.");
        auto bandeja = llamar([](Api& a) -> QCoro::Task<QString> {
            const BandejaNotificaciones b = co_await a.notificaciones();
            QStringList t;
            for (const Notificacion& n : b.items)
                t << n.title;
            co_return t.join(u',') + u' ' + QString::number(b.sinLeer);
        });
        // The second notice has no title and reads as empty text, so the joined titles are
        // "Hola,". The unread count 3.7 becomes 3, which gives "Hola, 3".
        fila("notificaciones", bandeja, R"({"unread":3.7,"items":[{"id":1,"title":"Hola"},{"id":2}]})",
             "Hola, 3");
        fila("notificaciones: vacías", bandeja, "{}", " 0");
        auto mias = llamar([](Api& a) -> QCoro::Task<QString> {
            const BibliotecaPlaylists b = co_await a.misPlaylists();
            co_return QStringLiteral("%1 %2").arg(b.mias.size()).arg(b.seguidas.size());
        });
        fila("misPlaylists", mias, R"({"own":[{"id":1},{"id":2}],"followed":[{"id":3}]})", "2 1");
        // A null list and a missing one both read as empty, so an account without playlists is not
        // an error.
        fila("misPlaylists: nulas y ausentes", mias, R"({"own":null})", "0 0");
        fila("playlist con canciones", llamar([](Api& a) -> QCoro::Task<QString> {
                 const PlaylistConCanciones p = co_await a.playlist(4);
                 co_return p.playlist.title + u' ' + ids(p.songs);
             }),
             R"({"playlist":{"id":4,"title":"Mix"},"songs":[{"id":8},{"id":9}]})", "Mix 8,9");
        // The answer has no songs, which is allowed, so only the title and the separating space
        // remain.
        fila("album con canciones", llamar([](Api& a) -> QCoro::Task<QString> {
                 const AlbumConCanciones p = co_await a.album(3);
                 co_return p.album.title + u' ' + ids(p.songs);
             }),
             R"({"album":{"id":3,"title":"OST"}})", "OST ");
        fila("cancion", llamar([](Api& a) -> QCoro::Task<QString> {
                 const SongDetail d = co_await a.cancion(12);
                 co_return QStringLiteral("%1 %2 %3").arg(d.song.id).arg(d.song.title).arg(d.rating);
             }),
             R"({"song":{"id":12,"title":"Gurenge","rating":4.5}})", "12 Gurenge 4.5");
        fila("relacionadas",
             llamar([](Api& a) -> QCoro::Task<QString> { co_return ids(co_await a.relacionadas(1)); }),
             R"({"songs":[{"id":5},{"id":6}]})", "5,6");
        // The ids are neither rising nor falling, so sorting in either direction would change the
        // text.
        fila("historial en el orden recibido",
             llamar([](Api& a) -> QCoro::Task<QString> { co_return ids(co_await a.historial()); }),
             R"({"songs":[{"id":9},{"id":3},{"id":7}]})", "9,3,7");
        fila("chat", llamar([](Api& a) -> QCoro::Task<QString> {
                 const QList<Comentario> m = co_await a.chat();
                 // value(0) gives a default comment when the list is empty, so a reading mistake
                 // shows as a text mismatch and not as an access out of range.
                 co_return m.value(0).user.username + u' ' + m.value(0).body;
             }),
             R"({"messages":[{"id":1,"body":"hola","user":{"id":2,"username":"ana"}}]})", "ana hola");
        // The operation returns the server's whole object, so callers pick out the keys they need,
        // here the id.
        fila("enviarChat devuelve el objeto", llamar([](Api& a) -> QCoro::Task<QString> {
                 co_return QString::number((co_await a.enviarChat(QStringLiteral("x"))).value("id").toInt());
             }),
             R"({"ok":true,"id":31})", "31");
        fila("perfil", llamar([](Api& a) -> QCoro::Task<QString> {
                 const PerfilCompleto p = co_await a.perfil(QStringLiteral("ana"));
                 co_return p.user.displayName + u' ' + ids(p.top);
             }),
             R"({"user":{"id":1,"username":"ana","displayName":"Ana"},"top":[{"id":4}]})", "Ana 4");
    }

    void lectura() {
        QFETCH(Llamada, llamada);
        QFETCH(QByteArray, respuesta);
        QFETCH(QString, esperado);
        _servidor.responder(RespuestaPrueba::texto(respuesta));
        // Failures are not caught: every row here must succeed, and an exception would fail the
        // test.
        QCOMPARE(esperar(llamada()), esperado);
    }

    // A required key that is missing or of the wrong kind fails the operation with
    // a reading error that names it; the request itself did not fail.
    void claveRequerida_data() {
        QTest::addColumn<Llamada>("llamada");
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("campo");

        auto fila = [](const char* nombre, Llamada l, const char* resp, const char* campo) {
            QTest::newRow(nombre) << l << QByteArray(resp) << QString::fromUtf8(campo);
        };
        // The path names the deepest point that could be checked: "song" when the object is
        // missing or is not an object, "song.id" when it is there but has no id.
        auto cancion = enviar([](Api& a) { return a.cancion(1); });
        fila("cancion sin song", cancion, "{}", "song");
        fila("cancion con song de texto", cancion, R"({"song":"x"})", "song");
        fila("cancion sin id", cancion, R"({"song":{"title":"t"}})", "song.id");
        auto valorar = enviar([](Api& a) { return a.valorar(1, 3); });
        fila("valorar sin rating", valorar, R"({"ok":true})", "rating");
        // The rating must be a number. Text is not converted here, although lectura_data() shows
        // that a song id sent as text is accepted.
        fila("valorar con rating de texto", valorar, R"({"rating":"4"})", "rating");
        auto comentarios = enviar([](Api& a) { return a.comentarios(1); });
        fila("comentarios sin comments", comentarios, "{}", "comments");
        // Items are numbered from 0, and an item of the wrong kind is named by its position alone.
        fila("comentarios con un número", comentarios, R"({"comments":[1]})", "comments[0]");
        fila("comentario sin usuario", comentarios, R"({"comments":[{"id":1}]})", "comments[0].user");
        fila("comentar sin comment", enviar([](Api& a) { return a.comentar(1, QStringLiteral("x")); }), "{}",
             "comment");
        // Null is refused for a required list, while the optional lists of misPlaylists() read
        // null as empty.
        fila("chat con messages nulo", enviar([](Api& a) { return a.chat(); }), R"({"messages":null})",
             "messages");
        fila("crearPlaylist sin playlist",
             enviar([](Api& a) { return a.crearPlaylist(QStringLiteral("x"), true); }), "{}", "playlist");
        fila("duplicarPlaylist sin playlist", enviar([](Api& a) { return a.duplicarPlaylist(4); }), "{}",
             "playlist");
        fila("album sin album", enviar([](Api& a) { return a.album(1); }), R"({"songs":[]})", "album");
        // The first song is fine and the second lacks its id, so the path must say index 1. One
        // bad item fails the whole answer; it is not skipped.
        fila("playlist con canción sin id", enviar([](Api& a) { return a.playlist(4); }),
             R"({"playlist":{"id":4},"songs":[{"id":1},{"title":"sin id"}]})", "songs[1].id");
        // The songs list may be missing, but if it is there it must be a list: text in its place
        // fails.
        fila("relacionadas con songs de texto", enviar([](Api& a) { return a.relacionadas(1); }),
             R"({"songs":"x"})", "songs");
        fila("misPlaylists con own de texto", enviar([](Api& a) { return a.misPlaylists(); }),
             R"({"own":"x"})", "own");
        fila("notificación sin id", enviar([](Api& a) { return a.notificaciones(); }),
             R"({"items":[{"title":"x"}]})", "items[0].id");
        fila("perfil sin user", enviar([](Api& a) { return a.perfil(QStringLiteral("x")); }), "{}", "user");
    }

    void claveRequerida() {
        QFETCH(Llamada, llamada);
        QFETCH(QByteArray, respuesta);
        QFETCH(QString, campo);
        _servidor.responder(RespuestaPrueba::texto(respuesta));
        try {
            esperar(llamada());
            QFAIL("the operation should have failed");
        } catch (const ErrorLectura& e) {
            // The field is compared exactly, and the message must contain it too, so that a log
            // line alone is enough to find the key.
            QCOMPARE(e.campo(), campo);
            QVERIFY(QString::fromUtf8(e.what()).contains(campo));
        } catch (const ApiError& e) {
            // Reports this case with its own text, because an ApiError would mean that the request
            // was judged to have failed, when only the reading should have.
            QFAIL(qPrintable(QStringLiteral("ApiError instead of a reading error: ") + e.mensaje));
        }
    }

    // Covers a refusal from the server, an answer that is not JSON and a connection that breaks
    // off.
    void contarEscuchaNoFallaNunca_data() {
        QTest::addColumn<RespuestaPrueba>("respuesta");
        RespuestaPrueba cortada;
        cortada.corte = RespuestaPrueba::Corte::SinRespuesta;
        QTest::newRow("500") << RespuestaPrueba::texto(R"({"ok":false,"error":"x"})", 500);
        QTest::newRow("HTML") << RespuestaPrueba::texto("<html>", 502, "text/html");
        QTest::newRow("conexión cortada") << cortada;
    }

    void contarEscuchaNoFallaNunca() {
        QFETCH(RespuestaPrueba, respuesta);
        _servidor.responder(respuesta);
        // There is no result to compare: an exception coming out of here would fail the test, so
        // reaching the next line is the proof.
        esperar(api().contarEscucha(3));
        // Makes sure that the call was silent because it swallowed the failure, and not because it
        // sent nothing.
        QCOMPARE(_servidor.ultima().destino, QByteArray("/api/v1/songs/3/play"));
        _servidor.cerrarConexiones();
    }

    void peticionesSimultaneas() {
        // Requests overlap freely; each gets its own answer back.
        _servidor.alRecibir([](const PeticionRecibida& p) {
            // Each answer repeats the target of its own request, which shows whether answers and
            // callers were mixed up.
            RespuestaPrueba r =
                RespuestaPrueba::json({{QStringLiteral("destino"), QString::fromUtf8(p.destino)}});
            // The first request is answered last, about 150 ms after the others, so answers handed
            // out in order of arrival would reach the wrong callers.
            r.retrasoMs = p.destino.endsWith("/1") ? 150 : 0;
            return r;
        });
        auto todas = []() -> QCoro::Task<QStringList> {
            // QCoro tasks start running when they are created, so all three requests are under way
            // before the first co_await. Awaiting each call where it is made would run them one
            // after another and test nothing about overlap.
            auto a = Api::i().get(QStringLiteral("x/1"));
            auto b = Api::i().get(QStringLiteral("x/2"));
            auto c = Api::i().get(QStringLiteral("x/3"));
            QStringList r;
            r << (co_await a).value("destino").toString() << (co_await b).value("destino").toString()
              << (co_await c).value("destino").toString();
            co_return r;
        };
        // The parentheses keep the commas of the list from being taken for separate macro
        // arguments.
        QCOMPARE(esperar(todas()), (QStringList{"/api/v1/x/1", "/api/v1/x/2", "/api/v1/x/3"}));
    }

    void conexionReutilizada() {
        // Each request finishes before the next one starts, so a single connection is enough for
        // all five.
        for (int i = 0; i < 5; ++i)
            esperar(api().get(QStringLiteral("home")));
        QCOMPARE(_servidor.peticiones().size(), 5);
        // Every request must carry the connection number of the first, which fails if the client
        // opens a new connection for any of them.
        for (const PeticionRecibida& p : _servidor.peticiones())
            QCOMPARE(p.conexion, _servidor.peticiones().first().conexion);
    }
};

// Provides an application object without a graphical interface: sockets and coroutines need its
// event loop, but no display is required.
QTEST_GUILESS_MAIN(TstApi)
#include "tst_api.moc"
