// Catalogue search through real HTTP: folding of accents and case, word
// prefixes in any order, the ranking (title matches first), input that looks
// like index syntax, an index that follows edits, and a data folder seeded
// before the index existed.
#include <sqlite3.h>

#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

#include "servicio_prueba.h"

namespace {

// Decomposition form D splits "ō" into "o" plus a combining mark, and removing the marks (\p{Mn})
// leaves the bare letter, so "KŌSAKA" becomes "kosaka". Without the decomposition the accented
// letter would be a single character and the removal would miss it.
QString normalizado(QString s) {
    s = s.normalized(QString::NormalizationForm_D);
    s.remove(QRegularExpression(QStringLiteral("\\p{Mn}")));
    return s.toLower();
}

// Whatever is neither a letter nor a digit separates words: "kōsaka, rin!" gives "kosaka" and
// "rin". Skipping empty parts drops the piece after the "!", and text made only of punctuation
// gives an empty list.
QStringList palabras(const QString& s) {
    return normalizado(s).split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")), Qt::SkipEmptyParts);
}

// Every word of the query starts some word of `texto`.
bool coincide(const QString& consulta, const QString& texto) {
    const QStringList de = palabras(texto);
    // Each query word is tried against all the words of the text, so order does not matter: "ri
    // kos" matches "Kōsaka Rin". Two query words may also match the same word.
    for (const QString& q : palabras(consulta))
        if (std::none_of(de.begin(), de.end(), [&](const QString& w) { return w.startsWith(q); }))
            return false;
    // A query without words, such as "%%", arrives here with nothing checked and so matches any
    // text.
    return true;
}

// 0: the title begins with the query's words in order (the last one may be
// cut short); 1: the title holds every word; 2: the rest.
int nivel(const QString& consulta, const QString& titulo) {
    const QStringList q = palabras(consulta), t = palabras(titulo);
    // A query with more words than the title cannot be its beginning; this test also keeps t[i]
    // within range in the loop.
    bool alPrincipio = q.size() <= t.size();
    // Only the last query word may be a prefix; earlier ones must be equal. For "Kōsaka Rin",
    // "kosaka ri" gives level 0, while "kos ri" fails on its first word and falls to level 1
    // through coincide().
    for (int i = 0; alPrincipio && i < q.size(); ++i)
        alPrincipio = i + 1 == q.size() ? t[i].startsWith(q[i]) : t[i] == q[i];
    if (alPrincipio) return 0;
    return coincide(consulta, titulo) ? 1 : 2;
}

// Percent-encoding keeps characters such as "%", "&" or quotes inside the q parameter: "%%"
// travels as "%25%25". With no type given, the parameter is left out and the request covers the
// whole overview.
std::string busqueda(const QString& q, const QString& tipo = {}) {
    std::string r = "/api/v1/search?q=" + QUrl::toPercentEncoding(q).toStdString();
    if (!tipo.isEmpty()) r += "&type=" + tipo.toStdString();
    return r;
}

// Keeps the order of the list, which lets callers compare whole results, and turns a missing field
// into an empty string.
QStringList nombres(const QList<QJsonObject>& lista, const char* campo) {
    QStringList r;
    for (const auto& o : lista)
        r << o[campo].toString();
    return r;
}

}  // namespace

// One service is started in initTestCase() and shared by the tests that follow; only the rebuild
// of the index uses instances of its own. The test that edits playlists deletes the one it
// creates, so the shared data does not keep it. Expected results come from the small matching and
// ranking functions above, which work on the returned text without using the service's index.
class TstServicioBusqueda : public QObject {
    Q_OBJECT

    ServicioDePrueba _s;

    // QVERIFY returns from the enclosing function without a value, so it cannot be used here; a
    // status other than 200 is logged to explain the failure that the caller then sees.
    QList<QJsonObject> buscar(const QString& q, const QString& tipo, const char* grupo) {
        const Respuesta r = _s.get(busqueda(q, tipo));
        if (r.estado != 200) qWarning() << "estado" << r.estado << QString::fromStdString(r.cuerpo);
        return objetos(r.json, grupo);
    }

private slots:
    // When initTestCase() fails, Qt Test runs none of the test functions, so they can rely on a
    // started service.
    void initTestCase() { QVERIFY2(_s.arrancar(), qPrintable(_s.error)); }

    void encuentra_data() {
        QTest::addColumn<QString>("consulta");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("accent in the record") << "kaito"
                                              << "songs"
                                              << "work"
                                              << "Kaitō Ringo to Kagami no Shiro";
        QTest::newRow("accent and capitals in the query") << "KŌSAKA"
                                                          << "artists"
                                                          << "name"
                                                          << "Kōsaka Rin";
        QTest::newRow("words in another order") << "rin kosaka"
                                                << "artists"
                                                << "name"
                                                << "Kōsaka Rin";
        QTest::newRow("prefixes of each word") << "kos ri"
                                               << "artists"
                                               << "name"
                                               << "Kōsaka Rin";
        QTest::newRow("punctuation between words") << "kōsaka, rin!"
                                                   << "artists"
                                                   << "name"
                                                   << "Kōsaka Rin";
        QTest::newRow("user by name") << "ana"
                                      << "users"
                                      << "username"
                                      << "ana";
        QTest::newRow("album by its work") << "hiyori kobo"
                                           << "albums"
                                           << "title"
                                           << "Hiyori Kōbō Theme Song Collection";
    }
    void encuentra() {
        QFETCH(QString, consulta);
        QFETCH(QString, tipo);
        QFETCH(QString, campo);
        QFETCH(QString, esperado);
        // The same string serves as the type parameter and as the name of the group in the reply.
        // The pointer from qPrintable lasts until the end of the statement, which covers the call.
        const auto lista = buscar(consulta, tipo, qPrintable(tipo));
        QVERIFY2(nombres(lista, qPrintable(campo)).contains(esperado),
                 qPrintable(nombres(lista, qPrintable(campo)).join(" | ")));
    }

    void soloPrefijosDePalabra() {
        // "saka" sits inside "Kōsaka": a catalogue search does not find it.
        const auto artistas = buscar("saka", "artists", "artists");
        QVERIFY(!nombres(artistas, "name").contains("Kōsaka Rin"));
        // Other artists may be returned, provided one of their words really starts with "saka".
        for (const QString& n : nombres(artistas, "name"))
            QVERIFY2(coincide("saka", n), qPrintable(n));
    }

    void losTitulosPrimero_data() {
        QTest::addColumn<QString>("consulta");
        QTest::newRow("one word") << "kaito";
        QTest::newRow("a short prefix") << "ko";
        QTest::newRow("two words") << "no sora";
        QTest::newRow("a common word") << "hashi";
    }
    void losTitulosPrimero() {
        QFETCH(QString, consulta);
        const auto canciones = buscar(consulta, "songs", "songs");
        // The start values let the first song pass: level 0 is the best there is, and no play
        // count exceeds the maximum.
        int anterior = 0;
        qint64 escuchasAnteriores = std::numeric_limits<qint64>::max();
        for (const auto& s : canciones) {
            const QString titulo = s["title"].toString();
            // The spaces keep the last word of one field from joining the first of the next. A
            // song may match through its artist or work alone, or with the query's words spread
            // over the fields.
            QVERIFY2(coincide(consulta, titulo + " " + s["artist"].toString() + " " + s["work"].toString()),
                     qPrintable(titulo));
            const int n = nivel(consulta, titulo);
            QVERIFY2(n >= anterior, qPrintable(titulo + " quedó detrás de un resultado peor"));
            const qint64 escuchas = s["plays"].toInteger();
            // Plays are compared only within one level. Levels 0, 0, 1 with 50, 20 and 90 plays
            // are in order, because the 90 opens a new level; levels 0, 1, 0 would already have
            // failed above.
            if (n == anterior)
                QVERIFY2(escuchas <= escuchasAnteriores, qPrintable(titulo + ": más escuchada detrás"));
            anterior = n;
            escuchasAnteriores = escuchas;
        }
        // The whole overview holds at most 20 songs and 10 of the rest.
        const auto todo = _s.get(busqueda(consulta)).json;
        QVERIFY(objetos(todo, "songs").size() <= 20);
        QVERIFY(objetos(todo, "albums").size() <= 10);
    }

    void unTituloQueEmpiezaGanaAUnaObra() {
        // A song whose title starts with a word outranks songs that only share
        // their work's or artist's name with it.
        const auto cancion = _s.get("/api/v1/songs/12").json["song"].toObject();
        // The word is taken from whatever title song 12 has, so the test does not depend on a
        // particular text.
        const QString primera = palabras(cancion["title"].toString()).first();
        const auto canciones = buscar(primera, "songs", "songs");
        QVERIFY(!canciones.isEmpty());
        // The first result need not be song 12 itself; any title starting with that word will do.
        QCOMPARE(nivel(primera, canciones.first()["title"].toString()), 0);
    }

    void textoQueNoEsSintaxis_data() {
        QTest::addColumn<QString>("consulta");
        // These queries hold characters or words with a meaning in LIKE patterns or full-text
        // queries. They must count as plain text: "titulo:kai" asks for two words, and "kaito OR"
        // also needs a word starting with "or".
        QTest::newRow("wildcards") << "%%";
        QTest::newRow("star") << "kai*";
        QTest::newRow("open quote") << "\"kai";
        QTest::newRow("operator") << "kaito OR";
        QTest::newRow("near") << "NEAR(kai";
        QTest::newRow("column filter") << "titulo:kai";
        QTest::newRow("minus") << "-kaito";
        QTest::newRow("only punctuation") << "¿¡?!";
    }
    void textoQueNoEsSintaxis() {
        QFETCH(QString, consulta);
        const Respuesta r = _s.get(busqueda(consulta));
        QCOMPARE(r.estado, 200);
        // For the rows without any word this loop accepts every song, so there the status is the
        // real check.
        for (const auto& s : objetos(r.json, "songs"))
            QVERIFY2(coincide(consulta, s["title"].toString() + " " + s["artist"].toString() + " " +
                                            s["work"].toString()),
                     qPrintable(s["title"].toString()));
    }

    void sigueLosCambios() {
        const std::string t = _s.entrar("zoe");
        auto r = _s.post("/api/v1/playlists", {{"title", "Zumbido lunar"}, {"is_public", true}}, t);
        QCOMPARE(r.estado, 201);
        const std::string ruta =
            "/api/v1/playlists/" + std::to_string(r.json["playlist"].toObject()["id"].toInteger());
        // The whole list is compared, so a duplicate entry would fail too. buscar() sends no
        // token, which shows that the public playlist is found anonymously.
        QCOMPARE(nombres(buscar("zumbido", "playlists", "playlists"), "title"), QStringList{"Zumbido lunar"});
        QCOMPARE(_s.post(ruta, {{"title", "Trueno lunar"}}, t).estado, 200);
        // The old word must stop matching as well; an index that only added the new title would
        // still return the playlist here.
        QVERIFY(buscar("zumbido", "playlists", "playlists").isEmpty());
        QCOMPARE(nombres(buscar("trueno", "playlists", "playlists"), "title"), QStringList{"Trueno lunar"});
        // A private playlist is never found, by anyone.
        QCOMPARE(_s.post(ruta, {{"is_public", false}}, t).estado, 200);
        // The search carries the owner's token, the case where a private playlist would be most
        // likely to show up.
        QVERIFY(objetos(_s.get(busqueda("trueno", "playlists"), t).json, "playlists").isEmpty());
        QCOMPARE(_s.borrar(ruta, t).estado, 200);
        QVERIFY(buscar("trueno", "playlists", "playlists").isEmpty());
    }

    void datosSembradosSinIndice() {
        // A data folder seeded by a service that had no search index: the
        // index is built from the rows on the next start.
        QTemporaryDir dir;
        {
            // The block ends this instance before the database file is opened directly below.
            ServicioDePrueba s;
            QVERIFY2(s.arrancar({}, dir.path()), qPrintable(s.error));
        }
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(qPrintable(dir.filePath("lunavox.sqlite")), &db), SQLITE_OK);
        for (const char* t : {"songs", "artists", "albums", "playlists", "users"}) {
            // For "songs" this drops the triggers songs_fts_ai, songs_fts_ad and songs_fts_au and
            // then the table songs_fts, leaving the rows of songs in place. sqlite3_exec stops at
            // the first statement that fails, so a missing trigger or table fails the test.
            const std::string sql = std::string("DROP TRIGGER ") + t + "_fts_ai; DROP TRIGGER " + t +
                                    "_fts_ad; DROP TRIGGER " + t + "_fts_au; DROP TABLE " + t + "_fts;";
            QCOMPARE(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // The handle is closed before the service starts again on the same file.
        sqlite3_close(db);
        ServicioDePrueba s;
        QVERIFY2(s.arrancar({}, dir.path()), qPrintable(s.error));
        const auto artistas = objetos(s.get(busqueda("kosaka", "artists")).json, "artists");
        QVERIFY(nombres(artistas, "name").contains("Kōsaka Rin"));
        QVERIFY(!objetos(s.get(busqueda("kaito", "songs")).json, "songs").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstServicioBusqueda)
#include "tst_servicio_busqueda.moc"
