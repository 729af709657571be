/*
 * Tests how versions are compared and how the update lookup turns a server's version file into an
 * offer or into nothing. A local server plays the download site, and a fixed app-information
 * service in the registry supplies the installed version. Both are reset before each test, so a
 * row sets only the answer it is about. The lookup is a coroutine, which the tests run to its end
 * before they look at the result and at the request the server received.
 */
#include <QtTest>

#include "actualizaciones.h"
#include "api.h"
#include "esperar.h"
#include "plataforma/registro.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"

using namespace lunavox;
using pruebas::RespuestaPrueba;

// Lets QTest carry the optional in a data column and hand it back through QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

class TstActualizaciones : public QObject {
    Q_OBJECT

    std::unique_ptr<pruebas::ServidorPrueba> _servidor;
    // Not owned here: the registry receives the object in init(), so the pointer is good only
    // until the registry is emptied.
    pruebas::InfoAppFija* _info = nullptr;

    // Runs one lookup against the local server and blocks until it ends. The 10 second default is
    // far above what a local answer needs, so only a test that passes its own limit runs into it.
    std::optional<Actualizacion> consultar(
        std::chrono::milliseconds limite = std::chrono::milliseconds(10000)) {
        return pruebas::esperar(buscarActualizacion({_servidor->origen(), limite}));
    }

private slots:
    void initTestCase() {
        _servidor = std::make_unique<pruebas::ServidorPrueba>();
        QVERIFY2(_servidor->escuchar(), qPrintable(_servidor->error()));
    }

    void init() {
        // Emptied first, so that the version registered below is the one the lookup finds, even
        // after the test that leaves the registry empty.
        plataforma::Registro::i().vaciar();
        auto info = std::make_unique<pruebas::InfoAppFija>();
        _info = info.get();
        _info->version_ = QStringLiteral("1.2.0");
        plataforma::Registro::i().registrar<plataforma::InfoApp>(std::move(info));
        _servidor->limpiar();
        // A session is present on purpose: buscar() can then show that the lookup does not send
        // it.
        Api::i().token = QStringLiteral("secreto");
    }

    void cleanup() { Api::i().token.reset(); }

    void esMasNueva_data() {
        QTest::addColumn<QString>("publicada");
        QTest::addColumn<QString>("instalada");
        QTest::addColumn<bool>("nueva");
        QTest::newRow("números, no texto") << "1.10.0"
                                           << "1.9.3" << true;
        QTest::newRow("pieza que falta cuenta 0") << "1.2"
                                                  << "1.2.0" << false;
        QTest::newRow("tercera pieza nueva") << "1.2.1"
                                             << "1.2" << true;
        QTest::newRow("cuarta pieza no cuenta") << "1.2.0.5"
                                                << "1.2.0" << false;
        // The last piece is "0-beta", which is not a number and counts 0. That makes 2.0.0-beta
        // equal to 2.0.0, not newer.
        QTest::newRow("sufijo no numérico cuenta 0") << "2.0.0-beta"
                                                     << "2.0.0" << false;
        QTest::newRow("igual") << "1.2.0"
                               << "1.2.0" << false;
        QTest::newRow("más vieja") << "1.1.9"
                                   << "1.2.0" << false;
        QTest::newRow("mayor manda") << "2.0.0"
                                     << "1.99.99" << true;
        QTest::newRow("vacía") << ""
                               << "1.0.0" << false;
        // "dev" reads as 0.0.0, so even 0.0.1 is newer than it.
        QTest::newRow("instalada ilegible") << "0.0.1"
                                            << "dev" << true;
    }
    void esMasNueva() {
        QFETCH(QString, publicada);
        QFETCH(QString, instalada);
        QFETCH(bool, nueva);
        // The qualifier is needed because inside the class the plain name means this test slot.
        QCOMPARE(lunavox::esMasNueva(publicada, instalada), nueva);
    }

    void buscar_data() {
        QTest::addColumn<RespuestaPrueba>("respuesta");
        QTest::addColumn<std::optional<QString>>("version");  // none: no update offered
        QTest::addColumn<QString>("direccion");               // after the origin

        auto archivo = [](const QByteArray& cuerpo, QByteArray tipo = "application/json; charset=utf-8") {
            return RespuestaPrueba::texto(cuerpo, 200, tipo);
        };
        const std::optional<QString> ninguna;
        // The mac entry has a higher version, so taking the wrong platform's entry would show up
        // as 9.0.0.
        QTest::newRow("más nueva")
            << archivo(R"({"archivos":{"linux":{"version":"1.3.0","nombre":"Lunavox-1.3.0.AppImage"},
                          "mac":{"version":"9.0.0","nombre":"x.dmg"}}})")
            << std::optional<QString>("1.3.0") << "/descargas/Lunavox-1.3.0.AppImage";
        QTest::newRow("espacios codificados")
            << archivo(R"({"archivos":{"linux":{"version":"1.3","nombre":"Lunavox Music 1.3.tar.gz"}}})")
            << std::optional<QString>("1.3") << "/descargas/Lunavox%20Music%201.3.tar.gz";
        // The name is one path segment: its slash becomes %2F and its question mark %3F, so
        // neither can start a new segment or a query.
        QTest::newRow("barra dentro del nombre")
            << archivo(R"({"archivos":{"linux":{"version":"1.3","nombre":"a/b?c.zip"}}})")
            << std::optional<QString>("1.3") << "/descargas/a%2Fb%3Fc.zip";
        // The installed version is 1.2.0 and the missing third piece counts 0, so 1.2 is the same
        // version.
        QTest::newRow("la misma versión")
            << archivo(R"({"archivos":{"linux":{"version":"1.2","nombre":"a"}}})") << ninguna << "";
        QTest::newRow("sin entrada linux")
            << archivo(R"({"archivos":{"mac":{"version":"9.0.0","nombre":"x.dmg"}}})") << ninguna << "";
        QTest::newRow("sin archivos") << archivo(R"({"version":"9.0.0"})") << ninguna << "";
        // A version must be text: the number 2 would be newer than 1.2.0, yet it gives no offer.
        QTest::newRow("versión numérica")
            << archivo(R"({"archivos":{"linux":{"version":2,"nombre":"a"}}})") << ninguna << "";
        QTest::newRow("sin nombre") << archivo(R"({"archivos":{"linux":{"version":"2.0"}}})") << ninguna
                                    << "";
        QTest::newRow("JSON roto") << archivo(R"({"archivos":)") << ninguna << "";
        QTest::newRow("una lista") << archivo("[]") << ninguna << "";
        QTest::newRow("404") << RespuestaPrueba::texto("no", 404, "text/plain") << ninguna << "";
        QTest::newRow("sin conexión") << [] {
            RespuestaPrueba r;
            r.corte = RespuestaPrueba::Corte::SinRespuesta;
            return r;
        }() << ninguna << "";
        // Without a declared set the bytes are ISO 8859-1: 0xE9 is "é".
        QTest::newRow("latin-1 por defecto")
            << archivo("{\"archivos\":{\"linux\":{\"version\":\"1.3\",\"nombre\":\"caf\xe9.zip\"}}}",
                       "application/json")
            << std::optional<QString>("1.3") << "/descargas/caf%C3%A9.zip";
        // The same name as two UTF-8 bytes, with the character set quoted and in capitals; the
        // address must come out equal to that of the row above.
        QTest::newRow("UTF-8 declarado")
            << archivo("{\"archivos\":{\"linux\":{\"version\":\"1.3\",\"nombre\":\"caf\xc3\xa9.zip\"}}}",
                       "application/json; charset=\"UTF-8\"")
            << std::optional<QString>("1.3") << "/descargas/caf%C3%A9.zip";
    }
    void buscar() {
        QFETCH(RespuestaPrueba, respuesta);
        QFETCH(std::optional<QString>, version);
        QFETCH(QString, direccion);
        _servidor->responder(respuesta);

        const std::optional<Actualizacion> a = consultar();
        // Compared first, so that the expected version is read below only when there is one.
        QCOMPARE(a.has_value(), version.has_value());
        if (a) {
            QCOMPARE(a->version, *version);
            QCOMPARE(a->url, _servidor->origen() + direccion);
        }
        // Checked for the rows without an offer as well, since the request goes out whatever the
        // answer turns out to be.
        const pruebas::PeticionRecibida p = _servidor->ultima();
        QCOMPARE(p.metodo, QByteArray("GET"));
        QCOMPARE(p.ruta(), QByteArray("/descargas/version.json"));
        // A plain request: no token and no API headers.
        QVERIFY(!p.tiene("Authorization"));
        QVERIFY(!p.cabecera("User-Agent").startsWith("LunavoxMusicApp"));
    }

    void tardarDemasiadoEsNinguna() {
        RespuestaPrueba lenta =
            RespuestaPrueba::texto(R"({"archivos":{"linux":{"version":"9","nombre":"a"}}})");
        // The answer would offer version 9 after 2000 ms, but the lookup may take only 200 ms.
        // Ending in under 1900 ms shows that the limit stopped it and not the arrival of the
        // answer.
        lenta.retrasoMs = 2000;
        _servidor->responder(lenta);
        QElapsedTimer reloj;
        reloj.start();
        QVERIFY(!consultar(std::chrono::milliseconds(200)));
        QVERIFY(reloj.elapsed() < 1900);
    }

    void sinInformacionDeLaAppEsNinguna() {
        // Without the app-information service there is no installed version to compare with, so
        // even version 9 is not offered.
        plataforma::Registro::i().vaciar();
        _servidor->responder(
            RespuestaPrueba::texto(R"({"archivos":{"linux":{"version":"9","nombre":"a"}}})"));
        QVERIFY(!consultar());
    }
};

QTEST_GUILESS_MAIN(TstActualizaciones)
#include "tst_actualizaciones.moc"
