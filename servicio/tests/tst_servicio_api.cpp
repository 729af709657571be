// The JSON API through real HTTP: envelope and statuses, sign-in and
// ownership refusals, toggles and counters, limits and rankings.
#include <QRegularExpression>
#include <QtTest>

#include "servicio_prueba.h"

namespace {
const std::string kApi = "/api/v1/";
}  // namespace

// Exercises one running service from start to end. Qt Test runs the slots in the order they are
// declared and the database is not reset between them, so playlists, comments, ratings and
// messages left by one slot are visible to the next. That is why the slots mostly compare against
// values read just before, or use a song of their own. Moving a slot or adding writes can change
// what later ones find. The service stops when the fixture member is destroyed.
class TstServicioApi : public QObject {
    Q_OBJECT

private:
    ServicioDePrueba _s;
    // Session tokens shared by the slots. A slot that signs out must open its own session, or
    // every later request with the shared token would get a 401.
    std::string _ana, _bruno, _admin;

    std::string api(const std::string& ruta) { return kApi + ruta; }
    // Creates a playlist and returns its id. A failed creation gives 0, which then shows up as
    // failures in the caller's own checks.
    int64_t crearPlaylist(const std::string& token, const QString& titulo, bool publica,
                          bool colaborativa = false) {
        // The null description checks in passing that the field may be empty.
        auto r = _s.post(api("playlists"),
                         {{"title", titulo}, {"description", QJsonValue()}, {"is_public", publica}}, token);
        int64_t id = r.json["playlist"].toObject()["id"].toInteger();
        // The collaborative flag is set through a second request, the edit route, which takes the
        // title and visibility again along with it.
        if (colaborativa)
            _s.post(
                api("playlists/" + std::to_string(id)),
                {{"title", titulo}, {"description", ""}, {"is_public", publica}, {"is_collaborative", true}},
                token);
        return id;
    }

private slots:
    void initTestCase() {
        // A failure in initTestCase makes Qt Test skip all the other slots, so none of them runs
        // against a service that is not there.
        QVERIFY2(_s.arrancar(), qPrintable(_s.error));
        _ana = _s.entrar("ana");
        _bruno = _s.entrar("bruno");
        _admin = _s.entrar("admin");
        // An empty token would turn later requests into signed-out ones and give misleading
        // failures, so the logins are checked here.
        QVERIFY(!_ana.empty() && !_bruno.empty() && !_admin.empty());
    }

    // Each row pairs a route with the top-level keys its answer must have. The ids and the user
    // name rely on the data the service seeds into a fresh folder.
    void sobreYClaves_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QStringList>("claves");
        QTest::newRow("home") << "home"
                              << QStringList{"songOfWeek", "sections", "playlists", "albums", "works"};
        QTest::newRow("songs") << "songs?type=opening&order=recent&page=1&limit=5"
                               << QStringList{"songs", "total"};
        QTest::newRow("related") << "songs/3/related" << QStringList{"songs"};
        QTest::newRow("song") << "songs/3" << QStringList{"song"};
        QTest::newRow("comments") << "songs/1/comments" << QStringList{"comments"};
        QTest::newRow("chat") << "chat" << QStringList{"messages"};
        QTest::newRow("search") << "search?q=ki"
                                << QStringList{"songs", "artists", "albums", "playlists", "users"};
        QTest::newRow("rankings") << "rankings?tab=week" << QStringList{"songs"};
        QTest::newRow("album") << "albums/1" << QStringList{"album", "songs"};
        QTest::newRow("playlists") << "playlists?order=plays&page=1&limit=30" << QStringList{"playlists"};
        QTest::newRow("playlist") << "playlists/1" << QStringList{"playlist", "songs"};
        QTest::newRow("profile") << "users/ana"
                                 << QStringList{"user", "top", "recent", "favorites", "playlists"};
    }
    void sobreYClaves() {
        QFETCH(QString, ruta);
        QFETCH(QStringList, claves);
        // No token is sent, so these routes must all work for a signed-out listener.
        auto r = _s.get(api(ruta.toStdString()));
        QCOMPARE(r.estado, 200);
        QVERIFY(r.esJson);
        QCOMPARE(r.json["ok"].toBool(), true);
        for (const auto& k : claves)
            QVERIFY2(r.json.contains(k), qPrintable(k));
        // Only the start is compared, which leaves room for a charset after the type.
        QVERIFY(r.cabecera("Content-Type").rfind("application/json", 0) == 0);
    }

    // Checks field names rather than values: a renamed key would still be valid JSON but would
    // leave the client with a gap. The home page is read both as Ana and signed out.
    void recordsCarryWhatTheClientReads() {
        auto home = _s.get(api("home"), _ana).json;
        QStringList ids;
        for (const auto& s : objetos(home, "sections"))
            ids << s["id"].toString();
        for (const char* id : {"recent", "forYou", "opening", "ending", "ost"})
            QVERIFY2(ids.contains(id), id);
        QVERIFY(!_s.get(api("home")).json["sections"].toArray().isEmpty());
        // Taking the first section further down needs a list that is not empty.
        QVERIFY(!ids.isEmpty());
        // Signed out, the personal sections are not there.
        QStringList fuera;
        for (const auto& s : objetos(_s.get(api("home")).json, "sections"))
            fuera << s["id"].toString();
        QVERIFY(!fuera.contains("recent") && !fuera.contains("forYou"));

        QJsonObject s = objetos(home, "sections").first()["songs"].toArray().first().toObject();
        for (const char* k : {"id", "title", "artist", "cover", "url", "duration", "type", "year", "episode",
                              "work", "workId", "color", "albumId", "plays", "favorites"})
            QVERIFY2(s.contains(k), k);
        // The port changes with each start, so this fails if the link carries any address other
        // than the one the client is using.
        QVERIFY(s["url"].toString().startsWith(QString::fromStdString(_s.origen()) + "/audio/"));
        QVERIFY(QRegularExpression("^#[0-9a-f]{6}$").match(s["color"].toString()).hasMatch());

        // Playlist 1 is seeded as Ana's, which the owner checks below depend on.
        auto p = _s.get(api("playlists/1"), _ana).json["playlist"].toObject();
        for (const char* k :
             {"id", "title", "description", "cover", "isPublic", "collaborative", "owner", "ownerId",
              "ownerUsername", "songCount", "followers", "mosaic", "isOwner", "isFollowing"})
            QVERIFY2(p.contains(k), k);
        // The owner's profile opens by user name, not by the name shown.
        QCOMPARE(p["owner"].toString(), QString("Ana Morales"));
        QCOMPARE(p["ownerUsername"].toString(), QString("ana"));
        QVERIFY(p["isOwner"].toBool());
        // A playlist with few covers may have a shorter mosaic, even an empty one.
        QVERIFY(p["mosaic"].toArray().size() <= 4);

        auto d = _s.get(api("songs/3"), _ana).json["song"].toObject();
        for (const char* k : {"album", "rating", "ratingCount", "myRating", "lyrics"})
            QVERIFY2(d.contains(k), k);
        // Any subset of the four languages is accepted, so a song without lyrics passes too.
        for (const auto& k : d["lyrics"].toObject().keys())
            QVERIFY(QStringList({"ja", "romaji", "es", "en"}).contains(k));

        auto u = _s.get(api("me"), _ana).json["user"].toObject();
        QCOMPARE(u["username"].toString(), QString("ana"));
        QVERIFY(u["stats"].toObject().contains("plays"));
    }

    // Rows that should fail, with the exact status. A bad id in the path counts as something that
    // does not exist and gives 404, while a bad query value or body field gives 400.
    void errores_data() {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("cuerpo");
        QTest::addColumn<int>("estado");
        QTest::newRow("unknown song") << "GET"
                                      << "songs/999999"
                                      << "" << 404;
        QTest::newRow("id not a number") << "GET"
                                         << "songs/abc"
                                         << "" << 404;
        // The number is too large for a 64-bit integer; it must be refused as unknown, not wrap
        // round to some existing id.
        QTest::newRow("id overflows") << "GET"
                                      << "songs/99999999999999999999999"
                                      << "" << 404;
        QTest::newRow("unknown album") << "GET"
                                       << "albums/0"
                                       << "" << 404;
        QTest::newRow("unknown user") << "GET"
                                      << "users/nadie_de_nadie"
                                      << "" << 404;
        QTest::newRow("unknown path") << "GET"
                                      << "no/existe"
                                      << "" << 404;
        QTest::newRow("bad order") << "GET"
                                   << "songs?order=alfabetico"
                                   << "" << 400;
        QTest::newRow("bad page") << "GET"
                                  << "songs?page=-3"
                                  << "" << 400;
        QTest::newRow("bad work") << "GET"
                                  << "songs?work=uno"
                                  << "" << 400;
        QTest::newRow("bad ranking") << "GET"
                                     << "rankings?tab=siempre"
                                     << "" << 400;
        QTest::newRow("bad search kind") << "GET"
                                         << "search?q=hola&type=todo_junto"
                                         << "" << 400;
        QTest::newRow("bad chat after") << "GET"
                                        << "chat?after=x"
                                        << "" << 400;
        // The JSON stops after the colon, so it cannot be parsed at all; the next row parses but
        // is not an object.
        QTest::newRow("broken JSON") << "POST"
                                     << "songs/1/rate"
                                     << "{\"score\":" << 400;
        QTest::newRow("array body") << "POST"
                                    << "songs/1/rate"
                                    << "[1,2]" << 400;
        // Scores run from 1 to 10, so 11 is the first value past the top.
        QTest::newRow("score out of range") << "POST"
                                            << "songs/1/rate"
                                            << "{\"score\":11}" << 400;
        // A fraction is refused, not rounded to 7 or 8.
        QTest::newRow("score not integer") << "POST"
                                           << "songs/1/rate"
                                           << "{\"score\":7.5}" << 400;
        // Three blanks count as empty, so the title is judged after trimming.
        QTest::newRow("empty playlist title") << "POST"
                                              << "playlists"
                                              << "{\"title\":\"   \"}" << 400;
        // The flag must be a real JSON boolean; text is not converted.
        QTest::newRow("public not a flag") << "POST"
                                           << "playlists"
                                           << "{\"title\":\"x\",\"is_public\":\"si\"}" << 400;
        // Playlist 1 exists and belongs to the caller, so the 404 can come only from the song.
        QTest::newRow("add unknown song") << "POST"
                                          << "playlists/1/songs"
                                          << "{\"song_id\":987654}" << 404;
        // Blank credentials are a malformed request and give 400; the next row is well formed but
        // wrong and gives 401.
        QTest::newRow("empty login") << "POST"
                                     << "auth/login"
                                     << "{\"email\":\"  \",\"password\":\"\"}" << 400;
        QTest::newRow("wrong password") << "POST"
                                        << "auth/login"
                                        << "{\"email\":\"ana@demo.lunavox\",\"password\":\"otra\"}" << 401;
    }
    void errores() {
        QFETCH(QString, metodo);
        QFETCH(QString, ruta);
        QFETCH(QString, cuerpo);
        QFETCH(int, estado);
        // Everything is sent with a valid session, so a missing account cannot hide the error
        // under test. Bodies go through postCrudo() because some are deliberately not valid JSON.
        auto r = metodo == "GET"
                     ? _s.get(api(ruta.toStdString()), _ana)
                     : _s.postCrudo(api(ruta.toStdString()), cuerpo.toStdString(), "application/json", _ana);
        QCOMPARE(r.estado, estado);
        QVERIFY2(r.esJson, r.cuerpo.c_str());
        // The default of true makes an answer without the "ok" field fail as well.
        QCOMPARE(r.json["ok"].toBool(true), false);
        QVERIFY(!r.json["error"].toString().isEmpty());
    }

    void cuerpoDemasiadoGrande() {
        // The text is 307200 characters long, which also exceeds the 2000 allowed in a comment.
        // Expecting 413 and not 400 shows that the size limit is applied before the comment's own
        // rules.
        std::string enorme = "{\"body\":\"" + std::string(300 * 1024, 'a') + "\"}";
        auto r = _s.postCrudo(api("songs/1/comments"), enorme, "application/json", _ana);
        QCOMPARE(r.estado, 413);
        QVERIFY(r.esJson);
        QCOMPARE(r.json["ok"].toBool(true), false);
    }

    // Lists routes that need an account. The route doubles as the row name, except for the
    // deletions, which have names of their own because "playlists/1" is already taken by a POST
    // row.
    void cuentaObligatoria_data() {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("ruta");
        for (const char* r :
             {"me", "me/favorites", "me/history", "me/playlists", "me/notifications", "me/summary"})
            QTest::newRow(r) << "GET" << r;
        for (const char* r : {"me/notifications/read", "songs/1/rate", "songs/1/favorite", "songs/1/comments",
                              "comments/1/report", "chat", "playlists", "playlists/1", "playlists/1/clone",
                              "playlists/1/order", "playlists/1/follow", "playlists/1/songs", "auth/logout"})
            QTest::newRow(r) << "POST" << r;
        QTest::newRow("delete playlist") << "DELETE"
                                         << "playlists/1";
        QTest::newRow("remove song") << "DELETE"
                                     << "playlists/1/songs/1";
    }
    void cuentaObligatoria() {
        QFETCH(QString, metodo);
        QFETCH(QString, ruta);
        // The second token has the right shape, 64 hexadecimal digits, but belongs to no session,
        // so the service must look it up and not just check its form.
        for (const std::string& token : {std::string(), std::string(64, 'a')}) {
            auto r = metodo == "GET"    ? _s.get(api(ruta.toStdString()), token)
                     : metodo == "POST" ? _s.post(api(ruta.toStdString()), {{"score", 5}}, token)
                                        : _s.borrar(api(ruta.toStdString()), token);
            QCOMPARE(r.estado, 401);
            QCOMPARE(r.json["ok"].toBool(true), false);
            QVERIFY(!r.json["error"].toString().isEmpty());
        }
        // Nothing changed on the way: the playlist is still there with its song.
        QCOMPARE(_s.get(api("playlists/1"), _ana).estado, 200);
    }

    void tokenQueCaducaConLogout() {
        // A separate login, so that signing out here leaves the shared tokens alone.
        std::string t = _s.entrar("carla_art");
        QCOMPARE(t.size(), size_t(64));
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(QString::fromStdString(t)).hasMatch());
        QCOMPARE(_s.get(api("me"), t).estado, 200);
        QCOMPARE(_s.post(api("auth/logout"), {}, t).estado, 200);
        auto r = _s.get(api("me"), t);
        QCOMPARE(r.estado, 401);
        // Public endpoints still answer with a stale token, as a signed-out listener.
        QCOMPARE(_s.get(api("home"), t).estado, 200);
        // Another session of the same account is untouched.
        QVERIFY(_s.get(api("me"), _s.entrar("carla_art")).estado == 200);
    }

    void loginRecortaElCorreo() {
        auto r = _s.post(
            api("auth/login"),
            {{"email", "  ANA@demo.lunavox "}, {"password", "lunavox-demo"}, {"device", "App Linux"}});
        QCOMPARE(r.estado, 200);
        QCOMPARE(r.json["user"].toObject()["username"].toString(), QString("ana"));
        QVERIFY(!r.json["user"].toObject().contains("pass_hash"));
        // Searches the raw body as well, so that a password hash under some other key would also
        // be caught.
        QVERIFY(r.cuerpo.find("argon2") == std::string::npos);
    }

    // Follows a private and a public playlist through what others may do with them. Strangers get
    // 404 for the private one, the same as for an id that does not exist, and 403 for changes to
    // the public one, which they can see.
    void propiedadDeLasPlaylists() {
        int64_t privada = crearPlaylist(_ana, "Privada de Ana", false);
        std::string p = "playlists/" + std::to_string(privada);
        QCOMPARE(_s.get(api(p), _ana).estado, 200);
        QCOMPARE(_s.get(api(p), _bruno).estado, 404);
        QCOMPARE(_s.get(api(p)).estado, 404);
        QCOMPARE(_s.post(api(p + "/follow"), {}, _bruno).estado, 404);

        int64_t publica = crearPlaylist(_ana, "Pública de Ana", true);
        std::string q = "playlists/" + std::to_string(publica);
        // The default of true means a missing "already" field fails the check.
        QCOMPARE(_s.post(api(q + "/songs"), {{"song_id", 10}}, _ana).json["already"].toBool(true), false);
        QCOMPARE(_s.post(api(q), {{"title", "Robada"}}, _bruno).estado, 403);
        QCOMPARE(_s.post(api(q + "/songs"), {{"song_id", 11}}, _bruno).estado, 403);
        QCOMPARE(_s.borrar(api(q + "/songs/10"), _bruno).estado, 403);
        QCOMPARE(_s.post(api(q + "/order"), {{"song_ids", QJsonArray{10}}}, _bruno).estado, 403);
        QCOMPARE(_s.borrar(api(q), _bruno).estado, 403);
        // Read again after the five refusals: the title is unchanged and the song is still listed,
        // so none of them took partial effect.
        auto vista = _s.get(api(q), _bruno).json;
        QCOMPARE(vista["playlist"].toObject()["title"].toString(), QString("Pública de Ana"));
        QCOMPARE(vista["playlist"].toObject()["isOwner"].toBool(), false);
        QCOMPARE(objetos(vista, "songs").first()["canRemove"].toBool(true), false);

        // Following is a toggle, and the owner hears about it.
        QCOMPARE(_s.post(api(q + "/follow"), {}, _bruno).json["isFollowing"].toBool(), true);
        QCOMPARE(_s.get(api(q), _bruno).json["playlist"].toObject()["isFollowing"].toBool(), true);
        QCOMPARE(_s.post(api(q + "/follow"), {}, _bruno).json["isFollowing"].toBool(), false);
        // Owners cannot follow their own playlist.
        QCOMPARE(_s.post(api(q + "/follow"), {}, _ana).estado, 400);
        // The follow was undone above, yet its notice must remain. Notices link to the web page,
        // whose path uses the singular, so "/playlists/12" is compared as "/playlist/12".
        bool avisada = false;
        for (const auto& n : objetos(_s.get(api("me/notifications"), _ana).json, "items"))
            avisada = avisada || n["link"].toString() ==
                                     QString::fromStdString("/" + q).replace("playlists", "playlist");
        QVERIFY(avisada);

        // A copy belongs to whoever made it.
        auto copia = _s.post(api(q + "/clone"), {}, _bruno);
        QCOMPARE(copia.estado, 201);
        auto c = copia.json["playlist"].toObject();
        // Comparing with Bruno's own account id proves that the copy did not keep Ana as its
        // owner.
        QCOMPARE(c["ownerId"].toInteger(),
                 _s.get(api("me"), _bruno).json["user"].toObject()["id"].toInteger());
        QCOMPARE(c["songCount"].toInt(), 1);
        // Deleting the copy leaves the original in place, as the next deletion by Ana shows.
        QCOMPARE(_s.borrar(api("playlists/" + std::to_string(c["id"].toInteger())), _bruno).estado, 200);

        QCOMPARE(_s.borrar(api(q), _ana).estado, 200);
        QCOMPARE(_s.get(api(q), _ana).estado, 404);
    }

    // In a collaborative playlist another account may add songs and remove those it added, while
    // the owner may remove any. The songs are tracked by who added them, so the order of the
    // requests matters here.
    void playlistColaborativa() {
        int64_t id = crearPlaylist(_ana, "Entre todos", true, true);
        std::string p = "playlists/" + std::to_string(id);
        QCOMPARE(_s.post(api(p + "/songs"), {{"song_id", 20}}, _ana).estado, 200);
        QCOMPARE(_s.post(api(p + "/songs"), {{"song_id", 21}}, _bruno).estado, 200);
        // Adding a song twice is not an error: the answer says so and the count stays at 2. Song
        // 21 also stays Bruno's, which the canRemove check below confirms.
        auto yaEstaba = _s.post(api(p + "/songs"), {{"song_id", 21}}, _ana);
        QCOMPARE(yaEstaba.json["already"].toBool(), true);
        QCOMPARE(yaEstaba.json["songCount"].toInt(), 2);
        auto vista = objetos(_s.get(api(p), _bruno).json, "songs");
        QCOMPARE(vista.size(), 2);
        QCOMPARE(vista[0]["canRemove"].toBool(), false);  // Ana's
        QCOMPARE(vista[1]["canRemove"].toBool(), true);   // his own
        QCOMPARE(_s.borrar(api(p + "/songs/20"), _bruno).estado, 403);
        QCOMPARE(_s.borrar(api(p + "/songs/21"), _bruno).estado, 200);
        // The same removal a second time finds nothing and gives 404.
        QCOMPARE(_s.borrar(api(p + "/songs/21"), _bruno).estado, 404);
        // The owner may remove anything and reorder.
        _s.post(api(p + "/songs"), {{"song_id", 22}}, _bruno);
        _s.post(api(p + "/songs"), {{"song_id", 23}}, _ana);
        // At this point the list is 20, 22, 23. Naming 23 and 20 moves them to the front in that
        // order and leaves 22 behind them.
        QCOMPARE(_s.post(api(p + "/order"), {{"song_ids", QJsonArray{23, 20}}}, _ana).estado, 200);
        QList<qint64> orden;
        for (const auto& s : objetos(_s.get(api(p), _ana).json, "songs"))
            orden << s["id"].toInteger();
        QCOMPARE(orden, (QList<qint64>{23, 20, 22}));  // unnamed songs keep their order at the end
        // Song 99 is not in this playlist, so the whole order is refused.
        QCOMPARE(_s.post(api(p + "/order"), {{"song_ids", QJsonArray{23, 99}}}, _ana).estado, 400);
        // Bruno added song 22, so this removal relies on Ana being the owner.
        QCOMPARE(_s.borrar(api(p + "/songs/22"), _ana).estado, 200);
    }

    // Each row gives a text field and the longest text it accepts. Staff may write chat messages
    // ten times as long, hence the two chat rows.
    void limitesDeTexto_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<int>("maximo");
        QTest::addColumn<bool>("staff");
        QTest::newRow("comment") << "songs/2/comments"
                                 << "body" << 2000 << false;
        QTest::newRow("chat") << "chat"
                              << "message" << 500 << false;
        QTest::newRow("chat, staff") << "chat"
                                     << "message" << 5000 << true;
        QTest::newRow("playlist title") << "playlists"
                                        << "title" << 150 << false;
    }
    void limitesDeTexto() {
        QFETCH(QString, ruta);
        QFETCH(QString, clave);
        QFETCH(int, maximo);
        QFETCH(bool, staff);
        const std::string& t = staff ? _admin : _ana;
        // Characters, not bytes: "é" is two bytes.
        QString justo = QString(maximo - 1, 'a') + QStringLiteral("é");
        QVERIFY(_s.post(api(ruta.toStdString()), {{clave, justo}}, t).estado < 300);
        // One more character must fail, which fixes the limit from both sides.
        auto r = _s.post(api(ruta.toStdString()), {{clave, justo + "a"}}, t);
        QCOMPARE(r.estado, 400);
        // The message must name the limit, so the user knows how much to cut.
        QVERIFY(r.json["error"].toString().contains(QString::number(maximo)));
        // 600 characters is over the ordinary limit of 500, so this passes only through the staff
        // allowance.
        if (!staff && clave == "message")
            QVERIFY(_s.post(api("chat"), {{"message", QString(600, 'b')}}, _admin).estado == 201);
    }

    void valoracionYMedia() {
        auto antes = _s.get(api("songs/4"), _bruno).json["song"].toObject();
        double media = antes["rating"].toDouble();
        int n = antes["ratingCount"].toInt();
        // The sums below assume that Bruno has not rated song 4 yet, so no other slot may rate it
        // for him first.
        QVERIFY(antes["myRating"].isNull());
        auto r = _s.post(api("songs/4/rate"), {{"score", 10}}, _bruno);
        QCOMPARE(r.estado, 200);
        // The new score joins the old ones: an average of 8 over 4 ratings becomes (8 * 4 + 10) /
        // 5 = 8.4. The tolerance leaves room for averages that arrive rounded.
        double esperada = (media * n + 10) / (n + 1);
        QVERIFY2(std::abs(r.json["rating"].toDouble() - esperada) < 0.02,
                 qPrintable(QString::number(r.json["rating"].toDouble())));
        // A second rating replaces the first: same count, new average.
        auto r2 = _s.post(api("songs/4/rate"), {{"score", 1}}, _bruno);
        // Still n + 1 in the divisor, because the 10 is gone: in the same example (8 * 4 + 1) / 5
        // = 6.6. Counting both ratings would give 43 / 6, about 7.17.
        double esperada2 = (media * n + 1) / (n + 1);
        QVERIFY(std::abs(r2.json["rating"].toDouble() - esperada2) < 0.02);
        auto despues = _s.get(api("songs/4"), _bruno).json["song"].toObject();
        QCOMPARE(despues["ratingCount"].toInt(), n + 1);
        QCOMPARE(despues["myRating"].toInt(), 1);
    }

    void favoritaYEscucha() {
        auto antes = _s.get(api("songs/6")).json["song"].toObject();
        auto a = _s.post(api("songs/6/favorite"), {}, _bruno);
        // Bruno may or may not have song 6 among his favorites at the start, so the first answer
        // decides whether the counter should go up or down.
        bool ahora = a.json["isFavorite"].toBool();
        QCOMPARE(a.json["favorites"].toInt(), antes["favorites"].toInt() + (ahora ? 1 : -1));
        auto b = _s.post(api("songs/6/favorite"), {}, _bruno);
        QCOMPARE(b.json["isFavorite"].toBool(), !ahora);
        // Two toggles cancel out, so the counter must be back at its first value.
        QCOMPARE(b.json["favorites"].toInt(), antes["favorites"].toInt());
        // A third toggle leaves a known state, which the favorites list must reflect whichever way
        // it went.
        bool esFavorita = _s.post(api("songs/6/favorite"), {}, _bruno).json["isFavorite"].toBool();
        bool enLista = false;
        for (const auto& s : objetos(_s.get(api("me/favorites"), _bruno).json, "songs"))
            enLista |= s["id"].toInt() == 6;
        QCOMPARE(enLista, esFavorita);

        int plays = antes["plays"].toInt();
        // A play counts with or without an account: from 100 the two requests give 101 and 102.
        // The signed-in one also has to appear in Bruno's history, newest first.
        QCOMPARE(_s.post(api("songs/6/play"), {}).json["plays"].toInt(), plays + 1);
        QCOMPARE(_s.post(api("songs/6/play"), {}, _bruno).json["plays"].toInt(), plays + 2);
        QCOMPARE(objetos(_s.get(api("me/history"), _bruno).json, "songs").first()["id"].toInt(), 6);
    }

    // Builds a thread on song 7 and checks that replies never nest deeper than one level, then
    // uses its comments to test reports.
    void comentariosConUnNivel() {
        auto r = _s.post(api("songs/7/comments"), {{"body", "  Primer comentario  "}}, _ana);
        QCOMPARE(r.estado, 201);
        auto c = r.json["comment"].toObject();
        QCOMPARE(c["body"].toString(), QString("Primer comentario"));
        QVERIFY(c["mine"].toBool());
        qint64 padre = c["id"].toInteger();
        auto resp =
            _s.post(api("songs/7/comments"), {{"body", "Una respuesta"}, {"parent_id", padre}}, _bruno);
        QCOMPARE(resp.estado, 201);
        // Answering a reply joins the same thread.
        auto otra = _s.post(api("songs/7/comments"),
                            {{"body", "Respuesta a la respuesta"},
                             {"parent_id", resp.json["comment"].toObject()["id"].toInteger()}},
                            _ana);
        // The parent sent was Bruno's reply, but the one stored is the first comment of the
        // thread.
        QCOMPARE(otra.json["comment"].toObject()["parentId"].toInteger(), padre);
        // The parent exists but belongs to song 7, so from song 8 it counts as not found.
        QCOMPARE(_s.post(api("songs/8/comments"), {{"body", "Otro hilo"}, {"parent_id", padre}}, _ana).estado,
                 404);
        // A single character is too short for a comment.
        QCOMPARE(_s.post(api("songs/7/comments"), {{"body", "x"}}, _ana).estado, 400);

        // Stays empty if the thread is not listed, and the reply count below then fails.
        QJsonObject hilo;
        for (const auto& h : objetos(_s.get(api("songs/7/comments"), _ana).json, "comments"))
            if (h["id"].toInteger() == padre) hilo = h;
        auto respuestas = objetos(hilo, "replies");
        QCOMPARE(respuestas.size(), 2);
        // Replies come oldest first: Bruno's, then Ana's. The reading account decides "mine".
        QVERIFY(!respuestas[0]["mine"].toBool() && respuestas[1]["mine"].toBool());
        for (const auto& x : respuestas)
            QVERIFY(x["replies"].toArray().isEmpty());

        qint64 idResp = respuestas[0]["id"].toInteger();
        auto denuncia =
            _s.post(api("comments/" + std::to_string(idResp) + "/report"), {{"reason", "Spam"}}, _ana);
        QCOMPARE(denuncia.estado, 200);
        QVERIFY(!denuncia.json["msg"].toString().isEmpty());
        // Nobody can report their own comment; the one above was Bruno's, so Ana's report went
        // through.
        QCOMPARE(
            _s.post(api("comments/" + std::to_string(padre) + "/report"), {{"reason", "Spam"}}, _ana).estado,
            400);
        QCOMPARE(_s.post(api("comments/99999999/report"), {{"reason", "Spam"}}, _ana).estado, 404);
    }

    // Checks the polling contract of the chat: a client keeps the last id it has seen and asks for
    // what came after it.
    void chatDespuesDe() {
        auto todos = objetos(_s.get(api("chat")).json, "messages");
        QVERIFY(todos.size() >= 2 && todos.size() <= 50);
        // Ids must rise strictly, or the last one could not serve as the point to continue from.
        for (int i = 1; i < todos.size(); ++i)
            QVERIFY(todos[i]["id"].toInteger() > todos[i - 1]["id"].toInteger());
        int64_t ultimo = todos.last()["id"].toInteger();
        // The id given is itself left out; otherwise each poll would repeat the last message.
        QVERIFY(_s.get(api("chat?after=" + std::to_string(ultimo))).json["messages"].toArray().isEmpty());
        auto enviado = _s.post(api("chat"), {{"message", "  hola @bruno  "}}, _ana);
        QCOMPARE(enviado.estado, 201);
        auto nuevos = objetos(_s.get(api("chat?after=" + std::to_string(ultimo)), _ana).json, "messages");
        // Exactly one message, so nothing else may write to the chat while this slot runs.
        QCOMPARE(nuevos.size(), 1);
        QCOMPARE(nuevos[0]["body"].toString(), QString("hola @bruno"));
        QVERIFY(nuevos[0]["mine"].toBool());
        QCOMPARE(_s.post(api("chat"), {{"message", "   "}}, _ana).estado, 400);
        // The mention reached Bruno.
        QCOMPARE(objetos(_s.get(api("me/notifications"), _bruno).json, "items").first()["type"].toString(),
                 QString("mention"));
    }

    void notificacionesLeidas() {
        std::string t = _s.entrar("ana");
        auto n = _s.get(api("me/notifications"), t).json;
        // Ana has at least the notice of Bruno's follow from an earlier slot, and no slot before
        // this one marks her notices as read.
        QVERIFY(n["unread"].toInt() > 0);
        int sinLeer = 0;
        for (const auto& i : objetos(n, "items"))
            sinLeer += i["read"].toBool() ? 0 : 1;
        // The counter is compared with the unread items listed, so the two agree only while the
        // list is long enough to hold them all.
        QCOMPARE(n["unread"].toInt(), sinLeer);
        QCOMPARE(_s.post(api("me/notifications/read"), {}, t).estado, 200);
        QCOMPARE(_s.get(api("me/notifications"), t).json["unread"].toInt(), 0);
    }

    void rankingsOrdenados_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("tipo");
        // Each ranking runs twice, over all songs and over endings alone, which makes eight rows.
        for (const char* t : {"week", "plays", "rating", "favorites"}) {
            QTest::newRow(t) << t << "";
            QTest::newRow(qPrintable(QString(t) + " ending")) << t << "ending";
        }
    }
    void rankingsOrdenados() {
        QFETCH(QString, tab);
        QFETCH(QString, tipo);
        std::string ruta =
            "rankings?tab=" + tab.toStdString() + (tipo.isEmpty() ? "" : "&type=" + tipo.toStdString());
        auto canciones = objetos(_s.get(api(ruta)).json, "songs");
        // Even the filtered rankings need ten songs, so a filter that drops too much does not pass
        // unnoticed.
        QVERIFY(canciones.size() >= 10);
        for (int i = 0; i < canciones.size(); ++i) {
            QVERIFY(canciones[i]["score"].isDouble());
            // Equal scores may follow one another; only a rise is an error.
            if (i > 0) QVERIFY(canciones[i]["score"].toDouble() <= canciones[i - 1]["score"].toDouble());
            if (!tipo.isEmpty()) QCOMPARE(canciones[i]["type"].toString(), tipo);
            // In these two rankings the score has a known meaning, the total of plays or an
            // average from 1 to 10, so its value is checked as well as its order.
            if (tab == "plays")
                QCOMPARE(canciones[i]["score"].toInteger(), canciones[i]["plays"].toInteger());
            if (tab == "rating")
                QVERIFY(canciones[i]["score"].toDouble() >= 1 && canciones[i]["score"].toDouble() <= 10);
        }
    }

    // Plays the last song of the weekly ranking until it must overtake the one above, which shows
    // that new plays reach that ranking.
    void semanaCuentaLasEscuchas() {
        auto canciones = objetos(_s.get(api("rankings?tab=week")).json, "songs");
        auto ultima = canciones.last();
        double distancia = canciones[canciones.size() - 2]["score"].toDouble() - ultima["score"].toDouble();
        // One request is sent per play, so a large gap would make the slot too slow; it is skipped
        // instead.
        if (distancia > 500) QSKIP("las dos últimas del ranking están demasiado lejos para adelantar una");
        std::string ruta = "songs/" + std::to_string(ultima["id"].toInteger()) + "/play";
        // Counting from 0 up to the gap plus one sends two plays more than the gap: for a gap of
        // 3, five plays. The song therefore ends ahead and not tied, where the order could go
        // either way.
        for (int i = 0; i <= distancia + 1; ++i)
            _s.post(api(ruta), {});
        auto despues = objetos(_s.get(api("rankings?tab=week")).json, "songs");
        int pos = -1;
        for (int i = 0; i < despues.size(); ++i)
            if (despues[i]["id"] == ultima["id"]) pos = i;
        // Being anywhere but last is enough, since the song may pass more than one.
        QVERIFY(pos >= 0 && pos < canciones.size() - 1);
    }

    void paginasDeCanciones() {
        auto p1 = _s.get(api("songs?limit=7&page=1&order=recent")).json;
        auto p2 = _s.get(api("songs?limit=7&page=2&order=recent")).json;
        QCOMPARE(p1["songs"].toArray().size(), 7);
        QCOMPARE(p1["total"].toInt(), p2["total"].toInt());
        // The last song of one page and the first of the next must differ, or an error of one in
        // the offset would repeat a song.
        QVERIFY(p1["songs"].toArray().last().toObject()["id"] !=
                p2["songs"].toArray().first().toObject()["id"]);
        // An oversized limit is cut to 100, not refused. The catalogue must hold at least 100
        // songs for this to pass.
        QCOMPARE(_s.get(api("songs?limit=1000")).json["songs"].toArray().size(), 100);
        QString artista = _s.get(api("songs/5")).json["song"].toObject()["artist"].toString();
        auto deArtista =
            _s.get(api("songs?limit=100&artist=" + QUrl::toPercentEncoding(artista).toStdString())).json;
        QVERIFY(deArtista["total"].toInt() >= 1);
        for (const auto& s : objetos(deArtista, "songs"))
            QCOMPARE(s["artist"].toString(), artista);
        // An unknown type is a filter that matches nothing and gives an empty result, unlike an
        // unknown order, which gives 400.
        auto sinNada = _s.get(api("songs?type=no_existe")).json;
        QCOMPARE(sinNada["total"].toInt(), 0);
    }
};

// The guiless main creates a QCoreApplication, so the suite runs without a display.
QTEST_GUILESS_MAIN(TstServicioApi)
#include "tst_servicio_api.moc"
