// The listening summary's arithmetic on a small history of known plays.
#include <QtTest>

#include "servicio_prueba.h"

// initTestCase replaces one user's history with seven known plays, and the tests compare the
// summary with figures worked out by hand from them. Nothing may add plays for that user
// afterwards, or the totals stop matching.
class TstServicioResumen : public QObject {
    Q_OBJECT

private:
    ServicioDePrueba _s;
    std::string _pablo;
    // Index 0 holds song 1, so a song's index is its id minus one.
    QList<QJsonObject> _canciones;  // songs 1..4

    // An empty year leaves the parameter out, which asks for the summary of all time.
    QJsonObject resumen(const QString& anio) {
        auto r = _s.get(
            "/api/v1/me/summary" + (anio.isEmpty() ? std::string() : "?year=" + anio.toStdString()), _pablo);
        return r.json;
    }

private slots:
    void initTestCase() {
        QVERIFY2(_s.arrancar(), qPrintable(_s.error));
        _pablo = _s.entrar("pablo_nuevo");
        QVERIFY(!_pablo.empty());
        for (int id = 1; id <= 4; ++id)
            _canciones << _s.get("/api/v1/songs/" + std::to_string(id)).json["song"].toObject();
        // Three days in a row, a gap, one more day in March, one in April;
        // two consecutive days the next year. Each play lasts 100 seconds.
        QJsonArray escuchas;
        auto escucha = [&](int cancion, const char* fecha) {
            escuchas.append(QJsonObject{{"cancion", cancion}, {"fecha", fecha}, {"segundos", 100}});
        };
        escucha(1, "2024-03-01 10:00:00");
        escucha(1, "2024-03-02 11:00:00");
        escucha(2, "2024-03-03 12:00:00");
        escucha(1, "2024-03-05 09:30:00");
        escucha(3, "2024-04-10 18:00:00");
        escucha(4, "2025-06-01 10:00:00");
        escucha(4, "2025-06-02 10:00:00");
        // Earlier plays are deleted first, so the history holds exactly these seven.
        auto r = _s.post("/__pruebas/escuchas",
                         {{"usuario", "pablo_nuevo"}, {"borrar_antes", true}, {"escuchas", escuchas}});
        QCOMPARE(r.estado, 200);
        QCOMPARE(r.json["insertadas"].toInt(), 7);
    }

    void cuentas_data() {
        QTest::addColumn<QString>("anio");
        QTest::addColumn<int>("plays");
        QTest::addColumn<int>("distintas");
        QTest::addColumn<int>("dias");
        QTest::addColumn<int>("racha");
        QTest::addColumn<int>("mesAnio");
        QTest::addColumn<int>("mes");
        QTest::addColumn<int>("vecesMes");
        // Five plays of songs 1, 2 and 3 on five different days. 1 to 3 March make the streak of
        // 3, which the missing 4 March ends; March leads with 4 plays against 1 in April.
        QTest::newRow("2024") << "2024" << 5 << 3 << 5 << 3 << 2024 << 3 << 4;
        QTest::newRow("2025") << "2025" << 2 << 1 << 2 << 2 << 2025 << 6 << 2;
        // The streak of 3 from 2024 beats the 2 days of 2025, and March 2024 with 4 plays beats
        // June 2025 with 2.
        QTest::newRow("all time") << "" << 7 << 4 << 7 << 3 << 2024 << 3 << 4;
    }
    void cuentas() {
        QFETCH(QString, anio);
        QFETCH(int, plays);
        QFETCH(int, distintas);
        QFETCH(int, dias);
        QFETCH(int, racha);
        QFETCH(int, mesAnio);
        QFETCH(int, mes);
        QFETCH(int, vecesMes);
        QJsonObject r = resumen(anio);
        // The list of years does not depend on the year asked for, so it is the same in each row.
        QCOMPARE(r["years"].toArray(), (QJsonArray{2024, 2025}));
        QJsonObject s = r["summary"].toObject();
        QCOMPARE(s["plays"].toInt(), plays);
        // Each play lasts 100 seconds, so 2024 adds up to 500.
        QCOMPARE(s["seconds"].toInt(), plays * 100);
        QCOMPARE(s["distinct"].toInt(), distintas);
        QCOMPARE(s["days"].toInt(), dias);
        QCOMPARE(s["streak"].toInt(), racha);
        QJsonObject m = s["month"].toObject();
        QCOMPARE(m["year"].toInt(), mesAnio);
        QCOMPARE(m["month"].toInt(), mes);
        QCOMPARE(m["times"].toInt(), vecesMes);
    }

    void topsDe2024() {
        QJsonObject s = resumen("2024")["summary"].toObject();
        auto top = objetos(s, "topSongs");
        QCOMPARE(top.size(), 3);
        QCOMPARE(top[0]["id"].toInt(), 1);
        QCOMPARE(top[0]["times"].toInt(), 3);
        QVERIFY(top[0].contains("title") && top[0].contains("cover"));
        // Ties go to the song played last.
        QCOMPARE(top[1]["id"].toInt(), 3);
        // Songs 2 and 3 have one play each; song 3 was heard on 10 April and song 2 on 3 March, so
        // song 2 comes last.
        QCOMPARE(top[2]["id"].toInt(), 2);

        // Artists, works and the type, counted from the songs' own data.
        QMap<QString, int> artistas, obras, tipos;
        // Indexes into _canciones for the five plays of 2024 in date order: songs 1, 1, 2, 1 and
        // 3. The expected counts come from the catalogue, so the test holds whatever artists those
        // songs have.
        for (int k : {0, 0, 1, 0, 2}) {
            ++artistas[_canciones[k]["artist"].toString()];
            // A song without a work adds to no work, so these counts may sum to less than five.
            if (_canciones[k]["work"].isString()) ++obras[_canciones[k]["work"].toString()];
            ++tipos[_canciones[k]["type"].toString()];
        }
        auto topArtistas = objetos(s, "topArtists");
        QCOMPARE(topArtistas.size(), artistas.size());
        int suma = 0;
        for (const auto& a : topArtistas) {
            QCOMPARE(a["times"].toInt(), artistas.value(a["name"].toString()));
            suma += a["times"].toInt();
        }
        // Each play counts for one artist entry, so none may be lost or counted twice.
        QCOMPARE(suma, 5);
        for (int i = 1; i < topArtistas.size(); ++i)
            QVERIFY(topArtistas[i]["times"].toInt() <= topArtistas[i - 1]["times"].toInt());
        auto topObras = objetos(s, "topWorks");
        QCOMPARE(topObras.size(), obras.size());
        for (const auto& o : topObras) {
            QCOMPARE(o["times"].toInt(), obras.value(o["name"].toString()));
            QVERIFY(o["color"].toString().startsWith('#'));
        }
        int masVeces = 0;
        // Only the highest count is fixed. If two types tie, the service may name either, and the
        // last check accepts any type with that count.
        for (int v : tipos)
            masVeces = std::max(masVeces, v);
        QJsonObject tipo = s["type"].toObject();
        QCOMPARE(tipo["times"].toInt(), masVeces);
        QCOMPARE(tipos.value(tipo["type"].toString()), masVeces);
    }

    // A year without plays is still a valid question: the counts are zero, the lists are empty,
    // and the favourite type and month are null because there is nothing to choose from.
    void anioSinEscuchas() {
        QJsonObject r = resumen("2023");
        QCOMPARE(r["year"].toInt(), 2023);
        QJsonObject s = r["summary"].toObject();
        QCOMPARE(s["plays"].toInt(), 0);
        QCOMPARE(s["streak"].toInt(), 0);
        QVERIFY(s["topSongs"].toArray().isEmpty());
        QVERIFY(s["type"].isNull());
        QVERIFY(s["month"].isNull());
    }

    void soloLasEscuchasPropias() {
        // Other listeners' plays never leak into this summary, and plays made
        // without signing in belong to nobody.
        _s.post("/api/v1/songs/1/play", {});
        // Both plays are of song 1, which is also in this user's history, so a summary that
        // ignored who listened would count more than 7.
        _s.post("/api/v1/songs/1/play", {}, _s.entrar("bruno"));
        QCOMPARE(resumen("")["summary"].toObject()["plays"].toInt(), 7);
    }

    // The exact history of this account is not fixed here, so the checks are lower bounds.
    void cuentaSembradaConHistoria() {
        auto r = _s.get("/api/v1/me/summary", _s.entrar("ana")).json;
        QVERIFY(r["years"].toArray().size() >= 2);
        QVERIFY(r["summary"].toObject()["plays"].toInt() > 100);
        QVERIFY(r["summary"].toObject()["streak"].toInt() >= 2);
    }
};

QTEST_GUILESS_MAIN(TstServicioResumen)
#include "tst_servicio_resumen.moc"
