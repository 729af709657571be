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

namespace {

const QByteArray kAgente = "LunavoxMusicApp/1.0 (linux)";

std::optional<ApiError> falloDe(QCoro::Task<QJsonObject> tarea) {
    try {
        esperar(std::move(tarea));
    } catch (const ApiError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace

class TstApi : public QObject {
    Q_OBJECT

    ServidorPrueba _servidor;

    static Api& api() { return Api::i(); }

private slots:
    void initTestCase() { QVERIFY2(_servidor.escuchar(), qPrintable(_servidor.error())); }

    void init() {
        _servidor.limpiar();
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
        if (!token.isEmpty()) api().token = token;

        QCoro::Task<QJsonObject> t = metodo == "POST"     ? api().post(QStringLiteral("chat"))
                                     : metodo == "DELETE" ? api().eliminar(QStringLiteral("playlists/4"))
                                                          : api().get(QStringLiteral("home"));
        QCOMPARE(esperar(std::move(t)).value(QStringLiteral("ok")), QJsonValue(true));

        const PeticionRecibida p = _servidor.ultima();
        QCOMPARE(p.metodo, metodo);
        QCOMPARE(p.cabecera("Accept"), QByteArray("application/json"));
        QCOMPARE(p.cabecera("User-Agent"), kAgente);
        QCOMPARE(p.tiene("Authorization"), !token.isEmpty());
        if (!token.isEmpty()) QCOMPARE(p.cabecera("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(p.tiene("Content-Type"), metodo == "POST");
        if (metodo == "POST") QCOMPARE(p.cabecera("Content-Type"), QByteArray("application/json"));
        QCOMPARE(p.cuerpo, metodo == "POST" ? QByteArray("{}") : QByteArray());
    }

    void consultaTrasLaExistenteEnOrden() {
        esperar(
            api().get(QStringLiteral("search?x=1"), {{QStringLiteral("q"), QStringLiteral("a+b&c=d %20é")},
                                                     {QStringLiteral("type"), QStringLiteral("songs")},
                                                     {QStringLiteral("a"), QStringLiteral("1")}}));
        QCOMPARE(_servidor.ultima().ruta(), QByteArray("/api/v1/search"));
        QCOMPARE(_servidor.ultima().consulta(),
                 QByteArray("x=1&q=a%2Bb%26c%3Dd%20%2520%C3%A9&type=songs&a=1"));
    }

    void envoltura_data() {
        QTest::addColumn<RespuestaPrueba>("respuesta");
        QTest::addColumn<QString>("mensaje");  // empty: the call succeeds
        QTest::addColumn<int>("codigo");

        QTest::newRow("200 sin ok") << RespuestaPrueba::texto(R"({"songs":[]})") << QString() << 200;
        QTest::newRow("200 ok true") << RespuestaPrueba::texto(R"({"ok":true})") << QString() << 200;
        QTest::newRow("ok no booleano cuenta como éxito")
            << RespuestaPrueba::texto(R"({"ok":0})") << QString() << 200;
        QTest::newRow("200 ok false con error")
            << RespuestaPrueba::texto(R"({"ok":false,"error":"Ya existe una playlist así."})")
            << QStringLiteral("Ya existe una playlist así.") << 200;
        QTest::newRow("200 ok false sin error")
            << RespuestaPrueba::texto(R"({"ok":false})") << QStringLiteral("Algo ha fallado.") << 200;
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
        QTest::newRow("503 error vacío")
            << RespuestaPrueba::texto(R"({"error":"  "})", 503) << QStringLiteral("Algo ha fallado.") << 503;
        QTest::newRow("error no es texto") << RespuestaPrueba::texto(R"({"ok":false,"error":{"x":1}})")
                                           << QStringLiteral("Algo ha fallado.") << 200;
        QTest::newRow("array JSON") << RespuestaPrueba::texto(R"([{"ok":true}])")
                                    << QStringLiteral("Respuesta no válida del servidor (200).") << 200;
        QTest::newRow("UTF-8 no válido") << RespuestaPrueba::texto("{\"title\":\"a\xC3(\"}")
                                         << QStringLiteral("Respuesta no válida del servidor (200).") << 200;
        QTest::newRow("UTF-8 sobrelargo") << RespuestaPrueba::texto("{\"title\":\"\xC0\xAF\"}")
                                          << QStringLiteral("Respuesta no válida del servidor (200).") << 200;
        QTest::newRow("cuerpo vacío") << RespuestaPrueba::texto("", 200)
                                      << QStringLiteral("Respuesta no válida del servidor (200).") << 200;
        QTest::newRow("JSON cortado") << RespuestaPrueba::texto(R"({"ok":true,)", 502)
                                      << QStringLiteral("Respuesta no válida del servidor (502).") << 502;
    }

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
        QCOMPARE(e->sinConexion, false);
        QCOMPARE(QString::fromUtf8(e->what()), mensaje);
    }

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
        ServidorPrueba seguro(ServidorPrueba::Modo::Https);

        if (caso == QLatin1String("rechazada")) {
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
            r.corte = RespuestaPrueba::Corte::AMitadDeCuerpo;
            _servidor.responder(r);
        } else if (caso == QLatin1String("lenta")) {
            api().ponerLimite(300ms);
            RespuestaPrueba r = RespuestaPrueba::texto(R"({"ok":true})");
            r.retrasoMs = 5000;
            _servidor.responder(r);
        } else if (caso == QLatin1String("goteo")) {
            // Never silent for more than 40 ms, so only a limit on the whole exchange catches it.
            api().ponerLimite(400ms);
            RespuestaPrueba r =
                RespuestaPrueba::texto(R"({"ok":true,"relleno":"0123456789012345678901234567"})");
            r.goteoMs = 40;
            _servidor.responder(r);
        } else if (caso == QLatin1String("tls")) {
            QVERIFY2(seguro.escuchar(), qPrintable(seguro.error()));
            api().ponerBase(seguro.origen() + QStringLiteral("/api/v1"));
        }

        const std::optional<ApiError> e = falloDe(api().get(QStringLiteral("home")));
        QVERIFY(e);
        QCOMPARE(e->mensaje, mensaje);
        QCOMPARE(e->codigo, 0);
        QCOMPARE(e->sinConexion, true);
        QVERIFY(!QByteArray(e->what()).contains("secreto"));
        _servidor.cerrarConexiones();
    }

    void httpsConfiable() {
        ServidorPrueba seguro(ServidorPrueba::Modo::Https);
        QVERIFY2(seguro.escuchar(), qPrintable(seguro.error()));
        const QSslConfiguration antes = QSslConfiguration::defaultConfiguration();
        QSslConfiguration conf = antes;
        conf.addCaCertificate(seguro.certificado());
        QSslConfiguration::setDefaultConfiguration(conf);
        api().ponerBase(seguro.origen() + QStringLiteral("/api/v1"));
        api().token = QStringLiteral("tok-tls");

        const std::optional<ApiError> e = falloDe(api().get(QStringLiteral("home")));
        QSslConfiguration::setDefaultConfiguration(antes);
        QVERIFY2(!e, e ? qPrintable(e->mensaje) : "");
        QCOMPARE(seguro.ultima().cabecera("Authorization"), QByteArray("Bearer tok-tls"));
    }

    void redirecciones_data() {
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("ajena");
        QTest::addColumn<int>("peticiones");   // reaching our own server
        QTest::addColumn<QString>("mensaje");  // empty: the call succeeds
        QTest::newRow("GET al mismo origen se sigue con el token")
            << QByteArray("GET") << 302 << false << 2 << QString();
        QTest::newRow("GET 308 al mismo origen") << QByteArray("GET") << 308 << false << 2 << QString();
        QTest::newRow("GET a otro origen no se sigue")
            << QByteArray("GET") << 302 << true << 1
            << QStringLiteral("Respuesta no válida del servidor (302).");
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
        ServidorPrueba otro;
        QVERIFY(otro.escuchar());
        api().token = QStringLiteral("tok-redir");
        const QByteArray destino =
            ((ajena ? otro.origen() : _servidor.origen()) + QStringLiteral("/api/v1/home-nueva")).toUtf8();
        _servidor.alRecibir([destino, estado](const PeticionRecibida& p) {
            if (p.ruta() == "/api/v1/home-nueva") return RespuestaPrueba::texto(R"({"ok":true,"nueva":1})");
            RespuestaPrueba r = RespuestaPrueba::texto("", estado);
            r.cabeceras.append({"Location", destino});
            return r;
        });

        const std::optional<ApiError> e = falloDe(metodo == "POST" ? api().post(QStringLiteral("chat"))
                                                                   : api().get(QStringLiteral("home")));
        QCOMPARE(otro.peticiones().size(), 0);
        QCOMPARE(_servidor.peticiones().size(), peticiones);
        if (mensaje.isEmpty()) {
            QVERIFY2(!e, e ? qPrintable(e->mensaje) : "");
            QCOMPARE(_servidor.ultima().ruta(), QByteArray("/api/v1/home-nueva"));
            QCOMPARE(_servidor.ultima().cabecera("Authorization"), QByteArray("Bearer tok-redir"));
        } else {
            QVERIFY(e);
            QCOMPARE(e->mensaje, mensaje);
            QCOMPARE(e->sinConexion, false);
        }
    }

    void conexionReutilizada() {
        for (int i = 0; i < 5; ++i)
            esperar(api().get(QStringLiteral("home")));
        QCOMPARE(_servidor.peticiones().size(), 5);
        for (const PeticionRecibida& p : _servidor.peticiones())
            QCOMPARE(p.conexion, _servidor.peticiones().first().conexion);
    }
};

QTEST_GUILESS_MAIN(TstApi)
#include "tst_api.moc"
