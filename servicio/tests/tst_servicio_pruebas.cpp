// Test mode: faults injected through /__pruebas/fallos reach exactly the
// requests they were meant for, and then stop.
#include <QElapsedTimer>
#include <QtTest>

#include "servicio_prueba.h"

// Each test plants a fault through the control address, makes the requests it should and should
// not touch, and leaves the removal to cleanup.
class TstServicioPruebas : public QObject {
    Q_OBJECT

private:
    ServicioDePrueba _s;

    // A failed QCOMPARE in here returns only from this helper: the failure is recorded, but the
    // calling test goes on.
    void fallo(const QJsonObject& f) {
        auto r = _s.post("/__pruebas/fallos", f);
        QCOMPARE(r.estado, 200);
    }

private slots:
    void initTestCase() { QVERIFY2(_s.arrancar(), qPrintable(_s.error)); }
    // Runs after each test and each data row. It matters for faults that are not used up, such as
    // the one metodoYPrefijo leaves with a use to spare, which would otherwise reach the next
    // test.
    void cleanup() { _s.borrar("/__pruebas/fallos"); }

    void estadoDuranteNPeticiones() {
        fallo({{"ruta", "/api/v1/home"},
               {"tipo", "estado"},
               {"estado", 503},
               {"veces", 2},
               {"cuerpo", "{\"ok\":false,\"error\":\"En mantenimiento\"}"}});
        QCOMPARE(_s.get("/api/v1/rankings").estado, 200);  // another path is not touched
        for (int i = 0; i < 2; ++i) {
            auto r = _s.get("/api/v1/home");
            QCOMPARE(r.estado, 503);
            QCOMPARE(r.json["error"].toString(), QString("En mantenimiento"));
        }
        // The two uses are spent, so the third request gets the real answer, and the fault must
        // also be gone from the list.
        QCOMPARE(_s.get("/api/v1/home").estado, 200);
        QVERIFY(_s.get("/__pruebas/fallos").json["fallos"].toArray().isEmpty());
    }

    void cuerpoNoJson() {
        fallo({{"ruta", "/api/v1/chat"},
               {"tipo", "estado"},
               {"estado", 404},
               {"cuerpo", "<html>no</html>"},
               {"tipo_contenido", "text/html"}});
        auto r = _s.get("/api/v1/chat");
        QCOMPARE(r.estado, 404);
        QVERIFY(!r.esJson);
    }

    // The fault needs both the method and the path prefix to match. The GET fits the prefix only,
    // so it passes and uses nothing up; the two POSTs take the count from 3 to 1.
    void metodoYPrefijo() {
        fallo({{"ruta", "/api/v1/songs/*"},
               {"metodo", "POST"},
               {"tipo", "estado"},
               {"estado", 500},
               {"veces", 3}});
        QCOMPARE(_s.get("/api/v1/songs/1").estado, 200);
        QCOMPARE(_s.post("/api/v1/songs/1/play", {}).estado, 500);
        auto r = _s.post("/api/v1/songs/2/play", {});
        QCOMPARE(r.estado, 500);
        // The default of true makes a missing "ok" fail the check; the body must say false
        // explicitly.
        QCOMPARE(r.json["ok"].toBool(true), false);
        auto lista = objetos(_s.get("/__pruebas/fallos").json, "fallos");
        QCOMPARE(lista.size(), 1);
        QCOMPARE(lista[0]["veces"].toInt(), 1);
    }

    void retraso() {
        fallo({{"ruta", "/api/v1/home"}, {"tipo", "retraso"}, {"ms", 400}});
        QElapsedTimer t;
        // Started after the fault is planted, so only the delayed request is measured.
        t.start();
        QCOMPARE(_s.get("/api/v1/home").estado, 200);
        QVERIFY(t.elapsed() >= 400);
    }

    void conexionCortada() {
        fallo({{"ruta", "/api/v1/home"}, {"tipo", "cortar"}});
        // Status 0 stands for no HTTP answer at all. The fault gives no count and still strikes
        // just once, as the next request shows.
        QCOMPARE(_s.get("/api/v1/home").estado, 0);
        QCOMPARE(_s.get("/api/v1/home").estado, 200);
    }

    void sinLongitud_data() {
        QTest::addColumn<QString>("ruta");
        QTest::newRow("json") << "/api/v1/songs/1";
        QTest::newRow("picture") << "/imagenes/albumes/1.png";
    }
    // The normal answer is fetched before the fault is planted, to prove that the length is
    // usually sent and to have a body to compare with. Only the framing may change, not the bytes.
    void sinLongitud() {
        QFETCH(QString, ruta);
        auto normal = _s.get(ruta.toStdString());
        QVERIFY(normal.tieneCabecera("Content-Length"));
        fallo({{"ruta", ruta}, {"tipo", "sin_longitud"}});
        auto r = _s.get(ruta.toStdString());
        QCOMPARE(r.estado, 200);
        QVERIFY(!r.tieneCabecera("Content-Length"));
        QCOMPARE(r.cabecera("Transfer-Encoding"), std::string("chunked"));
        QCOMPARE(r.cuerpo, normal.cuerpo);
    }

    void tokenCaducado() {
        std::string t = _s.entrar("ana");
        QCOMPARE(_s.get("/api/v1/me", t).estado, 200);
        // The fault names /api/v1/me, but its effect stays with the token: /me/favorites, which
        // the path does not match, refuses it afterwards too. Signing in again gives a token that
        // works.
        fallo({{"ruta", "/api/v1/me"}, {"tipo", "token_caducado"}});
        auto r = _s.get("/api/v1/me", t);
        QCOMPARE(r.estado, 401);
        QVERIFY(r.json["error"].toString().contains("caducado"));
        // Expired stays expired; public endpoints still answer.
        QCOMPARE(_s.get("/api/v1/me/favorites", t).estado, 401);
        QCOMPARE(_s.get("/api/v1/home", t).estado, 200);
        QCOMPARE(_s.get("/api/v1/me", _s.entrar("ana")).estado, 200);
    }

    void controlRechazaLoQueNoEntiende_data() {
        QTest::addColumn<QString>("cuerpo");
        QTest::newRow("no path") << R"({"tipo":"estado"})";
        QTest::newRow("relative path") << R"({"ruta":"api","tipo":"estado"})";
        QTest::newRow("unknown kind") << R"({"ruta":"/x","tipo":"explotar"})";
        QTest::newRow("delay without ms") << R"({"ruta":"/x","tipo":"retraso"})";
        QTest::newRow("bad count") << R"({"ruta":"/x","tipo":"estado","veces":0})";
        QTest::newRow("not JSON") << "ruta=/x";
    }
    // Sends the body raw because one row is not JSON. After each refusal the list must still be
    // empty, so a rejected fault is not stored halfway.
    void controlRechazaLoQueNoEntiende() {
        QFETCH(QString, cuerpo);
        auto r = _s.postCrudo("/__pruebas/fallos", cuerpo.toStdString(), "application/json");
        QCOMPARE(r.estado, 400);
        QVERIFY(!r.json["error"].toString().isEmpty());
        QVERIFY(_s.get("/__pruebas/fallos").json["fallos"].toArray().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstServicioPruebas)
#include "tst_servicio_pruebas.moc"
