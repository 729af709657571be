/*
 * Checks how the models turn JSON into records, write them back as JSON text and format values for
 * display. Fixtures are JSON literals that two small helpers parse, stopping the program if the
 * literal itself is malformed, so a typo is not mistaken for a reader fault. Most checks are table
 * driven: a slot ending in _data fills rows, and Qt Test runs the slot of the same name once per
 * row. Failures are checked through one dispatcher that picks a reader by name, and the thrown
 * ErrorLectura must carry the exact path of the bad value. The tests share no state, so they can
 * run alone or in any order.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include "models.h"

using namespace lunavox;

// Declared before the fixtures: moc's reader stumbles over the multi-line raw strings below.
class TstModels : public QObject {
    Q_OBJECT

private slots:
    // Qt Test links the two slots by name alone: renaming one without its _data partner leaves the
    // test without rows, and its QFETCH calls then find no data.
    void enteros_data();
    void enteros();
    void textoDeValores_data();
    void textoDeValores();
    void fallos_data();
    void fallos();
    void opcionalesNuncaFallan();

    void songConSoloId();
    void subtitulo_data();
    void subtitulo();
    void igualdadPorId();
    void playlistPublica_data();
    void playlistPublica();
    void playlistImagen();
    void usuario();
    void perfilInicial_data();
    void perfilInicial();
    void perfilStaff_data();
    void perfilStaff();
    void perfilCompleto();
    void comentarioFecha_data();
    void comentarioFecha();
    void comentarioRespuestas();
    void homeData();
    void letras();
    void resumen();

    void songJsonOrden();
    void songJsonIdaYVuelta();
    void songsTextoEscapes();
    void userJsonOrden();

    void colores_data();
    void colores();
    void duracion_data();
    void duracion();
    void duracionLarga_data();
    void duracionLarga();
    void numeros_data();
    void numeros();
    void tipos_data();
    void tipos();
};

namespace {

// Parses a literal whose root must be an object. qFatal ends the whole run at once, because a test
// that went on with an empty object could pass or fail for the wrong reason.
QJsonObject objeto(const char* json) {
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json), &e);
    if (e.error != QJsonParseError::NoError || !d.isObject()) qFatal("fixture mal escrita: %s", json);
    return d.object();
}

// A value inside an array, so that scalars can be written as JSON text too.
QJsonValue valor(const char* json) {
    // The marker is not valid JSON, so it cannot clash with a real fixture. Undefined is what
    // QJsonObject::value() gives for a missing key, which keeps "absent" distinct from null.
    if (QByteArray(json) == "<ausente>") return QJsonValue(QJsonValue::Undefined);
    // Text such as 42 becomes [42] and is taken back out at index 0. A parse error yields a null
    // document, so the isArray() check also catches malformed text.
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + json + "]");
    if (!d.isArray()) qFatal("fixture mal escrita: %s", json);
    return d.array().at(0);
}

// Reads one record of the named kind, for the failure table.
void leer(const QString& registro, const QJsonObject& o) {
    // The records are thrown away because only the exception matters here. A new reader needs its
    // own branch, and its name must match the first column of fallos_data() exactly; a misspelled
    // name ends the run instead of counting as a pass.
    if (registro == "Song")
        Song::fromJson(o);
    else if (registro == "songsFrom")
        songsFrom(o.value("v"));
    else if (registro == "Playlist")
        Playlist::fromJson(o);
    else if (registro == "User")
        User::fromJson(o);
    else if (registro == "Perfil")
        Perfil::fromJson(o);
    else if (registro == "PerfilCompleto")
        PerfilCompleto::fromJson(o);
    else if (registro == "Work")
        Work::fromJson(o);
    else if (registro == "Album")
        Album::fromJson(o);
    else if (registro == "Artist")
        Artist::fromJson(o);
    else if (registro == "Comentario")
        Comentario::fromJson(o);
    else if (registro == "Notificacion")
        Notificacion::fromJson(o);
    else if (registro == "HomeSection")
        HomeSection::fromJson(o);
    else if (registro == "HomeData")
        HomeData::fromJson(o);
    else if (registro == "SongDetail")
        SongDetail::fromJson(o);
    else if (registro == "Resumen")
        Resumen::fromJson(o);
    else
        qFatal("registro desconocido");
}

// Sets the optional fields as well as the basic ones, for the tests on defaults, exact text and
// round trips. The raw string hands \" and \n to the JSON parser untouched, so the title really
// holds quotes and the work a line break. Any change here must be repeated in the expected bytes
// of songJsonOrden().
Song cancionCompleta() {
    return Song::fromJson(
        objeto(R"({"id": 5, "title": "Gurenge \"TV\"", "artist": "LiSA", "cover": "http://x/c.jpg",
        "url": "http://x/a.mp3", "duration": 235, "type": "opening", "year": 2019, "episode": 1,
        "work": "Kimetsu\nno Yaiba", "workId": 9, "color": "#aa0011", "albumId": 3, "plays": 1200,
        "favorites": 7, "score": 9.5, "canRemove": true})"));
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared readers

void TstModels::enteros_data() {
    // Each row must stream its values in this column order and with these exact types, which is
    // why the numbers are wrapped in qint64(): QFETCH checks the type by name and does not
    // convert.
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("hay");
    QTest::addColumn<qint64>("esperado");

    QTest::newRow("número") << "42" << true << qint64(42);
    QTest::newRow("negativo") << "-7" << true << qint64(-7);
    // A number counts as whole by its value, not its spelling: 42.0 gives 42 and 1e3 gives 1000.
    QTest::newRow("entero escrito con decimales") << "42.0" << true << qint64(42);
    QTest::newRow("exponente entero") << "1e3" << true << qint64(1000);
    // This is 2^53 + 1, the first positive integer a double cannot hold. A reader that went
    // through double would return 9007199254740992 and fail this row.
    QTest::newRow("entero grande") << "9007199254740993" << true << qint64(9007199254740993LL);
    // A fraction yields no value instead of being cut to 1, and a number beyond qint64 yields none
    // instead of being clamped.
    QTest::newRow("fracción") << "1.5" << false << qint64(0);
    QTest::newRow("fuera de rango") << "1e300" << false << qint64(0);
    // Text is accepted too, but under stricter rules than numbers: an optional sign and decimal
    // digits only. So "+3" gives 3, while "4.0" is refused although the number 42.0 is accepted.
    QTest::newRow("texto decimal") << "\"42\"" << true << qint64(42);
    QTest::newRow("texto con signo") << "\"-3\"" << true << qint64(-3);
    QTest::newRow("texto con más") << "\"+3\"" << true << qint64(3);
    QTest::newRow("texto fraccionario") << "\"4.0\"" << false << qint64(0);
    QTest::newRow("texto con espacios") << "\" 42\"" << false << qint64(0);
    QTest::newRow("texto hexadecimal") << "\"0x1F\"" << false << qint64(0);
    QTest::newRow("texto vacío") << "\"\"" << false << qint64(0);
    QTest::newRow("solo signo") << "\"-\"" << false << qint64(0);
    // Twenty digits exceed the qint64 maximum of 9223372036854775807, so the text has no value;
    // wrapping round or saturating would both be wrong.
    QTest::newRow("texto desbordado") << "\"99999999999999999999\"" << false << qint64(0);
    QTest::newRow("otro texto") << "\"abc\"" << false << qint64(0);
    // Booleans are not taken as 1 or 0.
    QTest::newRow("verdadero") << "true" << false << qint64(0);
    QTest::newRow("nulo") << "null" << false << qint64(0);
    QTest::newRow("ausente") << "<ausente>" << false << qint64(0);
    QTest::newRow("lista") << "[1]" << false << qint64(0);
    QTest::newRow("objeto") << "{\"a\":1}" << false << qint64(0);
}

void TstModels::enteros() {
    QFETCH(QString, json);
    QFETCH(bool, hay);
    QFETCH(qint64, esperado);
    // The temporary QByteArray lives until the end of the full expression, so the pointer stays
    // valid for the whole call. Storing constData() in a variable first would leave it dangling.
    const auto n = leerEntero(valor(json.toUtf8().constData()));
    QCOMPARE(n.has_value(), hay);
    // QCOMPARE leaves the function on a mismatch, so at this point n is known to hold a value
    // whenever hay is true.
    if (hay) QCOMPARE(*n, esperado);
}

void TstModels::textoDeValores_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("esperado");

    // Text comes back without its JSON quotes, while scalars of other types take their JSON
    // spelling.
    QTest::newRow("texto") << "\"12b\""
                           << "12b";
    QTest::newRow("entero") << "12"
                            << "12";
    QTest::newRow("real") << "2.5"
                          << "2.5";
    QTest::newRow("booleano") << "false"
                              << "false";
    // Containers are written as compact JSON, without spaces after the commas.
    QTest::newRow("lista") << "[1,\"a\"]"
                           << "[1,\"a\"]";
    // Null becomes empty text, not the word null.
    QTest::newRow("nulo") << "null"
                          << "";
}

void TstModels::textoDeValores() {
    QFETCH(QString, json);
    QFETCH(QString, esperado);
    QCOMPARE(textoDe(valor(json.toUtf8().constData())), esperado);
}

void TstModels::fallos_data() {
    QTest::addColumn<QString>("registro");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("campo");  // the path the error must name

    // A path joins fields with dots and gives list positions in brackets, counted from zero. The
    // rows expect the full path from the object handed to the reader, not just the last field.
    QTest::newRow("song sin id") << "Song"
                                 << R"({"title": "x"})"
                                 << "id";
    QTest::newRow("song con id fraccionario") << "Song"
                                              << R"({"id": 1.5})"
                                              << "id";
    // The title may be missing, which gives empty text, but if it is present with the wrong type
    // the read fails. The cover in the next row behaves alike, although null is accepted there.
    QTest::newRow("song con título numérico") << "Song"
                                              << R"({"id": 1, "title": 3})"
                                              << "title";
    QTest::newRow("song con portada numérica") << "Song"
                                               << R"({"id": 1, "cover": 3})"
                                               << "cover";
    // With no element to blame, the path is the bare brackets. When the list sits in a named
    // field, as in the albums row further down, the field name stands alone without brackets.
    QTest::newRow("lista que no es lista") << "songsFrom"
                                           << R"({"v": {"id": 1}})"
                                           << "[]";
    QTest::newRow("lista con un texto") << "songsFrom"
                                        << R"({"v": [{"id": 1}, "x"]})"
                                        << "[1]";
    // The first song is good on purpose: the reader has to get past index 0 and report index 1,
    // then add the field that failed inside it.
    QTest::newRow("lista con una canción mala") << "songsFrom"
                                                << R"({"v": [{"id": 1}, {"id": "x"}]})"
                                                << "[1].id";
    QTest::newRow("playlist sin id") << "Playlist"
                                     << R"({"title": "x"})"
                                     << "id";
    QTest::newRow("user sin username") << "User"
                                       << R"({"id": 1})"
                                       << "username";
    QTest::newRow("user con username numérico") << "User"
                                                << R"({"id": 1, "username": 5})"
                                                << "username";
    // For a required field, null counts the same as a missing key.
    QTest::newRow("perfil sin username") << "Perfil"
                                         << R"({"id": 1, "username": null})"
                                         << "username";
    QTest::newRow("perfil completo sin user") << "PerfilCompleto"
                                              << R"({"top": []})"
                                              << "user";
    // The inner reader only knows "username"; the outer one has to put "user." in front for the
    // path to be complete.
    QTest::newRow("perfil completo con user malo") << "PerfilCompleto"
                                                   << R"({"user": {"id": 1}})"
                                                   << "user.username";
    QTest::newRow("perfil completo con bio numérica") << "PerfilCompleto"
                                                      << R"({"user": {"id": 1, "username": "a", "bio": 4}})"
                                                      << "user.bio";
    QTest::newRow("perfil completo con enlace que no es objeto")
        << "PerfilCompleto"
        << R"({"user": {"id": 1, "username": "a", "links": [1]}})"
        << "user.links[0]";
    QTest::newRow("perfil completo con favorita mala")
        << "PerfilCompleto"
        << R"({"user": {"id": 1, "username": "a"}, "favorites": [{}]})"
        << "favorites[0].id";
    QTest::newRow("work sin id") << "Work"
                                 << R"({"name": "x"})"
                                 << "id";
    QTest::newRow("album sin id") << "Album"
                                  << R"({})"
                                  << "id";
    QTest::newRow("artista sin nombre") << "Artist"
                                        << R"({"songCount": 2})"
                                        << "name";
    QTest::newRow("comentario sin user") << "Comentario"
                                         << R"({"id": 1, "body": "x"})"
                                         << "user";
    QTest::newRow("comentario con user texto") << "Comentario"
                                               << R"({"id": 1, "user": "ana"})"
                                               << "user";
    // Replies go through the same rules as comments, so a reply without a user fails, and the path
    // shows which reply it was.
    QTest::newRow("respuesta mala")
        << "Comentario"
        << R"({"id": 1, "user": {"id": 2, "username": "a"}, "replies": [{"id": 3}]})"
        << "replies[0].user";
    QTest::newRow("notificación sin id") << "Notificacion"
                                         << R"({"title": "x"})"
                                         << "id";
    QTest::newRow("sección sin título") << "HomeSection"
                                        << R"({"id": "top"})"
                                        << "title";
    QTest::newRow("sección con id numérico") << "HomeSection"
                                             << R"({"id": 1, "title": "x"})"
                                             << "id";
    QTest::newRow("portada con sección mala") << "HomeData"
                                              << R"({"sections": [1]})"
                                              << "sections[0]";
    // Three levels build this path: section 0, song 1 within it, and that song's missing id.
    QTest::newRow("portada con canción mala")
        << "HomeData"
        << R"({"sections": [{"id": "a", "title": "A", "songs": [{"id": 1}, {}]}]})"
        << "sections[0].songs[1].id";
    QTest::newRow("canción de la semana mala") << "HomeData"
                                               << R"({"songOfWeek": {"title": "x"}})"
                                               << "songOfWeek.id";
    QTest::newRow("portada con álbumes que no son lista") << "HomeData"
                                                          << R"({"albums": "x"})"
                                                          << "albums";
    QTest::newRow("detalle sin id") << "SongDetail"
                                    << R"({"title": "x"})"
                                    << "id";
    // A number is refused for the album here, whereas a song's episode accepts one and turns it
    // into text. The two fields follow different reading rules.
    QTest::newRow("detalle con álbum numérico") << "SongDetail"
                                                << R"({"id": 1, "album": 2})"
                                                << "album";
    QTest::newRow("resumen sin summary") << "Resumen"
                                         << R"({"years": [2024]})"
                                         << "summary";
    // One unreadable year fails the whole list. This differs from a song's own year, which is
    // optional and simply ends up absent.
    QTest::newRow("resumen con año ilegible") << "Resumen"
                                              << R"({"years": [2024, "x"], "summary": {}})"
                                              << "years[1]";
    // The entry holds the song's fields and the times count side by side, so the missing id
    // belongs directly to topSongs[0], with no "song" step in the path.
    QTest::newRow("resumen con canción mala") << "Resumen"
                                              << R"({"summary": {"topSongs": [{"times": 3}]}})"
                                              << "summary.topSongs[0].id";
    // The month may be absent or null, but once it is an object its year is required.
    QTest::newRow("resumen con mes sin año") << "Resumen"
                                             << R"({"summary": {"month": {"month": 3}}})"
                                             << "summary.month.year";
    // The month is also checked for range, so a readable integer such as 13 still fails, under the
    // month's own path.
    QTest::newRow("resumen con mes 13") << "Resumen"
                                        << R"({"summary": {"month": {"year": 2024, "month": 13}}})"
                                        << "summary.month.month";
}

// Runs one reader on one bad fixture and expects it to throw. Only ErrorLectura is caught, so any
// other exception escapes this slot and shows up as an error of its own.
void TstModels::fallos() {
    QFETCH(QString, registro);
    QFETCH(QString, json);
    QFETCH(QString, campo);
    const QJsonObject o = objeto(json.toUtf8().constData());
    try {
        leer(registro, o);
        // Reached only if the reader accepted the bad input. QFAIL records the failure, so a
        // reader that turns lenient does not slip through as a pass.
        QFAIL("la lectura debía fallar");
    } catch (const ErrorLectura& e) {
        // campo() must equal the path exactly, while the message only has to contain it, which
        // leaves its wording free to change.
        QCOMPARE(e.campo(), campo);
        QVERIFY2(QString::fromUtf8(e.what()).contains(campo), e.what());
    }
}

void TstModels::opcionalesNuncaFallan() {
    // Unreadable optional values are absent, never a failure.
    const Song s = Song::fromJson(objeto(R"({"id": 1, "duration": "larga", "year": 1.5, "plays": "mucho",
        "workId": [], "score": "alto", "canRemove": "true", "cover": null, "type": null})"));
    QVERIFY(!s.duration);
    QVERIFY(!s.year);
    // The play count is not optional, so unreadable text falls back to 0 instead of leaving the
    // field empty.
    QCOMPARE(s.plays, 0);
    QVERIFY(!s.workId);
    QVERIFY(!s.score);
    // The text "true" is not accepted as the boolean true.
    QVERIFY(!s.canRemove);
    QVERIFY(!s.cover);
    // A null type takes the same default as a missing one.
    QCOMPARE(s.type, "other");

    // Entries of the mosaic that are not text are dropped and the rest keep their order. A song
    // list is stricter: one bad element there fails the whole read.
    const Playlist p = Playlist::fromJson(objeto(R"({"id": 1, "mosaic": ["a", 3, null, "b"]})"));
    QCOMPARE(p.mosaic, QStringList({"a", "b"}));
}

// ---------------------------------------------------------------------------
// Records

void TstModels::songConSoloId() {
    // The id is the only required field, and it may come as text: "17" is read as 17.
    const Song s = Song::fromJson(objeto(R"({"id": "17"})"));
    QCOMPARE(s.id, 17);
    QCOMPARE(s.title, "");
    QCOMPARE(s.artist, "");
    QCOMPARE(s.url, "");
    QCOMPARE(s.type, "other");
    QCOMPARE(s.plays, 0);
    QCOMPARE(s.favorites, 0);
    // These must be truly absent, not empty text or 0, because absent values are later written as
    // null in the stored form.
    QVERIFY(!s.cover && !s.duration && !s.year && !s.episode && !s.work && !s.workId && !s.color &&
            !s.albumId);
    QVERIFY(!s.score);
    QVERIFY(!s.canRemove);

    const Song c = cancionCompleta();
    QCOMPARE(c.episode, QString("1"));  // the text form of a number
    QCOMPARE(c.score, 9.5);
    QVERIFY(c.canRemove);
}

void TstModels::subtitulo_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("esperado");
    // The artist wins whenever it has text, even if a work is present.
    QTest::newRow("artista") << R"({"id": 1, "artist": "LiSA", "work": "Obra"})"
                             << "LiSA";
    // An empty artist counts as none, so testing only for a missing key would give empty text here
    // instead of the work.
    QTest::newRow("sin artista, con obra") << R"({"id": 1, "artist": "", "work": "Obra"})"
                                           << "Obra";
    QTest::newRow("sin ninguno") << R"({"id": 1})"
                                 << "";
}

void TstModels::subtitulo() {
    QFETCH(QString, json);
    QFETCH(QString, esperado);
    QCOMPARE(Song::fromJson(objeto(json.toUtf8().constData())).subtitle(), esperado);
}

void TstModels::igualdadPorId() {
    // The first two songs differ in title and plays and even in how the id is written, yet they
    // count as equal. The third shares the first one's title but has another id, so it is
    // different.
    const Song a = Song::fromJson(objeto(R"({"id": 3, "title": "A", "plays": 1})"));
    const Song b = Song::fromJson(objeto(R"({"id": "3", "title": "B", "plays": 9})"));
    const Song c = Song::fromJson(objeto(R"({"id": 4, "title": "A"})"));
    QVERIFY(a == b);
    QVERIFY(a != c);
    // Equal songs must have equal hashes, or QHash and QSet would treat the same id as two
    // entries.
    QCOMPARE(qHash(a), qHash(b));
    // indexOf() uses the same equality: it passes over id 4 at index 0 and finds id 3 at index 1,
    // although that song has another title.
    QCOMPARE(QList<Song>({c, b}).indexOf(a), 1);
}

void TstModels::playlistPublica_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("publica");
    // Public is the default, and just the JSON boolean false turns it off. Text "false", 0 and
    // null leave the playlist public, so a plain conversion to bool would break these rows.
    QTest::newRow("ausente") << R"({"id": 1})" << true;
    QTest::newRow("nulo") << R"({"id": 1, "isPublic": null})" << true;
    QTest::newRow("true") << R"({"id": 1, "isPublic": true})" << true;
    QTest::newRow("texto false") << R"({"id": 1, "isPublic": "false"})" << true;
    QTest::newRow("cero") << R"({"id": 1, "isPublic": 0})" << true;
    QTest::newRow("false") << R"({"id": 1, "isPublic": false})" << false;
}

void TstModels::playlistPublica() {
    QFETCH(QString, json);
    QFETCH(bool, publica);
    QCOMPARE(Playlist::fromJson(objeto(json.toUtf8().constData())).isPublic, publica);
}

void TstModels::playlistImagen() {
    // The cover comes first, then the first mosaic entry. With neither there is no image at all,
    // as opposed to an empty address.
    QCOMPARE(Playlist::fromJson(objeto(R"({"id": 1, "cover": "c", "mosaic": ["m"]})")).image(), QString("c"));
    QCOMPARE(Playlist::fromJson(objeto(R"({"id": 1, "mosaic": ["m", "n"]})")).image(), QString("m"));
    QVERIFY(!Playlist::fromJson(objeto(R"({"id": 1, "mosaic": []})")).image());

    const Playlist p = Playlist::fromJson(objeto(R"({"id": 2, "title": "Mix", "owner": "ana", "ownerId": "8",
        "songCount": 12, "followers": 3, "collaborative": true, "isOwner": true, "isFollowing": false})"));
    QCOMPARE(p.owner, QString("ana"));
    QCOMPARE(p.ownerId, 8);
    QCOMPARE(p.songCount, 12);
    QCOMPARE(p.followers, 3);
    QVERIFY(p.collaborative && p.isOwner && !p.isFollowing);
}

void TstModels::usuario() {
    // A missing displayName falls back to the username and a missing role to "user". Without a
    // stats object the counters are 0.
    const User sinNombre = User::fromJson(objeto(R"({"id": 1, "username": "ana"})"));
    QCOMPARE(sinNombre.displayName, "ana");
    QCOMPARE(sinNombre.role, "user");
    QCOMPARE(sinNombre.email, "");
    QCOMPARE(sinNombre.favorites, 0);
    QCOMPARE(sinNombre.plays, 0);

    // The counters sit inside "stats" in the JSON but directly on the User. Each is read
    // separately, so "2" as text gives 2 and the missing plays stays 0.
    const User u = User::fromJson(objeto(
        R"({"id": 2, "username": "ana", "displayName": "Ana", "role": "admin", "stats": {"favorites": 4, "playlists": "2"}})"));
    QCOMPARE(u.displayName, "Ana");
    QCOMPARE(u.favorites, 4);
    QCOMPARE(u.playlists, 2);
    QCOMPARE(u.plays, 0);
}

void TstModels::perfilInicial_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("inicial");
    QTest::newRow("latino") << "ana"
                            << "A";
    // The username in this test is "u", so "?" shows that an empty displayName is kept as it is.
    // The fallback to the username would have given "U".
    QTest::newRow("vacío") << ""
                           << "?";
    QTest::newRow("tilde precompuesta") << QString::fromUtf8("ñandú") << QString::fromUtf8("Ñ");
    // Here the letter and its accent are two code points but one visible character. The initial
    // must keep both and uppercase the letter.
    QTest::newRow("tilde combinada") << QString::fromUtf8("e\u0301lan") << QString::fromUtf8("E\u0301");
    // The emoji takes two UTF-16 units, so taking the first QChar would cut it in half.
    QTest::newRow("emoji de dos unidades") << QString::fromUtf8("😀 hola") << QString::fromUtf8("😀");
    // A flag is a pair of code points, four UTF-16 units in all. Cutting by code point would show
    // half of the pair, so the initial has to follow visible character boundaries.
    QTest::newRow("bandera") << QString::fromUtf8("🇯🇵x") << QString::fromUtf8("🇯🇵");
    QTest::newRow("japonés") << QString::fromUtf8("さくら") << QString::fromUtf8("さ");
}

void TstModels::perfilInicial() {
    QFETCH(QString, nombre);
    QFETCH(QString, inicial);
    // The object is built directly instead of from JSON text, so the name reaches the reader
    // without any escaping.
    QJsonObject o{{"id", 1}, {"username", "u"}, {"displayName", nombre}};
    QCOMPARE(Perfil::fromJson(o).inicial(), inicial);
}

void TstModels::perfilStaff_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("staff");
    // Staff means exactly "admin" or "moderator", matched with case. "Admin" and the default role
    // do not qualify.
    QTest::newRow("admin") << R"({"id": 1, "username": "a", "role": "admin"})" << true;
    QTest::newRow("moderator") << R"({"id": 1, "username": "a", "role": "moderator"})" << true;
    QTest::newRow("Admin en mayúscula") << R"({"id": 1, "username": "a", "role": "Admin"})" << false;
    QTest::newRow("sin rol") << R"({"id": 1, "username": "a"})" << false;
}

void TstModels::perfilStaff() {
    QFETCH(QString, json);
    QFETCH(bool, staff);
    QCOMPARE(Perfil::fromJson(objeto(json.toUtf8().constData())).esStaff(), staff);
}

void TstModels::perfilCompleto() {
    // The JSON nests bio, links, stats and isMe under "user", while the record keeps them beside
    // the user instead of inside it. The song lists and playlists come from the outer object.
    const PerfilCompleto p = PerfilCompleto::fromJson(objeto(R"({
        "user": {"id": 4, "username": "kai", "bio": "hola", "isMe": true,
                 "stats": {"plays": 10, "comments": "3", "rating": "alto"},
                 "links": [{"name": "Web", "type": "web", "value": "https://k.example"},
                           {"name": 7, "type": "discord"}]},
        "top": [{"id": 1}], "recent": null, "favorites": [{"id": 2}, {"id": 3}],
        "playlists": [{"id": 9, "title": "P"}]})"));
    QCOMPARE(p.user.username, "kai");
    QCOMPARE(p.user.displayName, "kai");
    QCOMPARE(p.bio, QString("hola"));
    QVERIFY(!p.banner);
    QVERIFY(p.isMe);
    // The unreadable rating still counts as an entry, hence three. stat() returns 0 both for it
    // and for the missing favorites, so a 0 does not tell the two cases apart.
    QCOMPARE(p.stats.size(), 3);
    QCOMPARE(p.stat("plays"), 10);
    QCOMPARE(p.stat("comments"), 3);
    QCOMPARE(p.stat("rating"), 0);
    QCOMPARE(p.stat("favorites"), 0);
    QCOMPARE(p.links.size(), 2);
    QCOMPARE(p.links[0].value, "https://k.example");
    // Link fields are read leniently: a number becomes its text form and a missing value becomes
    // empty text. A username with a number would fail instead.
    QCOMPARE(p.links[1].name, "7");
    QCOMPARE(p.links[1].value, "");
    QCOMPARE(p.top.size(), 1);
    // A null list is read as an empty one.
    QVERIFY(p.recent.isEmpty());
    QCOMPARE(p.favorites.size(), 2);
    QCOMPARE(p.playlists.at(0).title, "P");
}

void TstModels::comentarioFecha_data() {
    QTest::addColumn<QString>("creado");  // JSON text of the value
    QTest::addColumn<QDateTime>("esperado");

    // Without a zone the time is taken as local, and a space is accepted where ISO 8601 has a T.
    QTest::newRow("con espacio, hora local")
        << "\"2024-05-01 18:30:00\"" << QDateTime(QDate(2024, 5, 1), QTime(18, 30), Qt::LocalTime);
    QTest::newRow("ISO en UTC") << "\"2024-05-01T18:30:00Z\""
                                << QDateTime(QDate(2024, 5, 1), QTime(18, 30), Qt::UTC);
    // The offset +02:00 is 7200 seconds and must be kept as an offset, not converted to UTC or
    // local time. Milliseconds survive as well.
    QTest::newRow("con zona y milisegundos")
        << "\"2024-05-01 18:30:00.250+02:00\""
        << QDateTime(QDate(2024, 5, 1), QTime(18, 30, 0, 250), Qt::OffsetFromUTC, 7200);
    // The extra text after the seconds makes the whole date unreadable; the valid part in front is
    // not salvaged.
    QTest::newRow("solo espacio primero") << "\"2024-05-01 18:30:00 x\"" << QDateTime();
    QTest::newRow("no es fecha") << "\"ayer\"" << QDateTime();
    // A bare number gives no date, and no error either, since the creation time is optional.
    QTest::newRow("número") << "1714588200" << QDateTime();
    QTest::newRow("nulo") << "null" << QDateTime();
    QTest::newRow("ausente") << "<ausente>" << QDateTime();
}

void TstModels::comentarioFecha() {
    QFETCH(QString, creado);
    QFETCH(QDateTime, esperado);
    QJsonObject o = objeto(R"({"id": 1, "body": "hola", "user": {"id": 2, "username": "ana"}})");
    const QJsonValue v = valor(creado.toUtf8().constData());
    // For the absent case the key is left out entirely, which is a different input from the
    // explicit null in the row before it.
    if (!v.isUndefined()) o.insert("createdAt", v);
    const Comentario c = Comentario::fromJson(o);
    // An invalid QDateTime in the table stands for "no value expected".
    QCOMPARE(c.createdAt.has_value(), esperado.isValid());
    if (esperado.isValid()) {
        QCOMPARE(*c.createdAt, esperado);
        // QDateTime equality compares instants, so 18:30 in UTC equals 20:30 at +02:00. The time
        // spec needs its own check to catch a date that was converted on the way.
        QCOMPARE(c.createdAt->timeSpec(), esperado.timeSpec());
    }
}

void TstModels::comentarioRespuestas() {
    // Replies are comments themselves and can nest. The fixture goes two levels deep to show that
    // the inner list is read too, not only the first layer.
    const Comentario c = Comentario::fromJson(objeto(R"({"id": 1, "user": {"id": 2, "username": "ana"},
        "ago": "hace 2 min", "mine": true,
        "replies": [{"id": 3, "body": "sí", "user": {"id": 4, "username": "bo", "role": "moderator"},
                     "replies": [{"id": 5, "user": {"id": 2, "username": "ana"}}]}]})"));
    QCOMPARE(c.body, "");
    QCOMPARE(c.ago, "hace 2 min");
    QVERIFY(c.mine);
    QCOMPARE(c.replies.size(), 1);
    QCOMPARE(c.replies[0].body, "sí");
    // The flag belongs to each comment by itself: the parent is marked as mine, but the reply
    // without the key is not.
    QVERIFY(!c.replies[0].mine);
    QVERIFY(c.replies[0].user.esStaff());
    QCOMPARE(c.replies[0].replies.at(0).id, 5);

    const Notificacion n = Notificacion::fromJson(objeto(R"({"id": "8", "type": "follow", "read": true})"));
    QCOMPARE(n.id, 8);
    QCOMPARE(n.type, "follow");
    QCOMPARE(n.title, "");
    QVERIFY(n.read);
    QVERIFY(!n.link);
}

void TstModels::homeData() {
    // A song of the week that is not an object is treated as absent. An object without a valid id
    // is an error instead, as the failure table shows.
    const HomeData vacia = HomeData::fromJson(objeto(R"({"songOfWeek": "no", "sections": null})"));
    QVERIFY(!vacia.songOfWeek);
    QVERIFY(vacia.sections.isEmpty() && vacia.playlists.isEmpty() && vacia.albums.isEmpty() &&
            vacia.works.isEmpty());

    const HomeData h = HomeData::fromJson(objeto(R"({"songOfWeek": {"id": 7},
        "sections": [{"id": "nuevas", "title": "Nuevas", "songs": [{"id": 1}, {"id": 2}]}, {"id": "b", "title": "B"}],
        "playlists": [{"id": 3}], "albums": [{"id": 4, "year": "2001", "songCount": 11}],
        "works": [{"id": 5, "name": "Obra"}, {"id": 6, "color": "#ffffff", "songCount": 2}]})"));
    QCOMPARE(h.songOfWeek->id, 7);
    QCOMPARE(h.sections.size(), 2);
    QCOMPARE(h.sections[0].songs.size(), 2);
    // A section needs its id and title but may come without songs.
    QVERIFY(h.sections[1].songs.isEmpty());
    QCOMPARE(h.albums[0].year, 2001);
    QCOMPARE(h.albums[0].songCount, 11);
    // A work without a colour gets this fixed default, so the field holds usable text even when
    // the JSON says nothing.
    QCOMPARE(h.works[0].color, "#1e4d9c");
    QCOMPARE(h.works[1].color, "#ffffff");

    const Artist a = Artist::fromJson(objeto(R"({"name": "LiSA", "songCount": "4"})"));
    QCOMPARE(a.songCount, 4);
    QVERIFY(!a.cover);
}

void TstModels::letras() {
    // Of the five entries only "es" survives: "ja" is just spaces, "en" is empty, "romaji" is not
    // text, and "de" is not among the languages the reader takes.
    const SongDetail d = SongDetail::fromJson(objeto(R"({"id": 3, "title": "T", "album": "Disco",
        "rating": 8.5, "ratingCount": "12", "myRating": 9,
        "lyrics": {"ja": "   ", "es": "una línea\n", "de": "Zeile", "romaji": 5, "en": ""}})"));
    QCOMPARE(d.song.id, 3);
    QCOMPARE(d.song.title, "T");
    QCOMPARE(d.album, QString("Disco"));
    QCOMPARE(d.rating, 8.5);
    QCOMPARE(d.ratingCount, 12);
    QCOMPARE(d.myRating, 9);
    QCOMPARE(d.lyrics.size(), 1);
    QCOMPARE(d.lyrics[0].idioma, "es");
    // The blank check does not trim what is kept: the final line break is still there.
    QCOMPARE(d.lyrics[0].texto, "una línea\n");
    QVERIFY(!d.letra("ja"));

    // QJsonObject keeps its keys sorted, which would give en, es, ja, romaji. The expected order
    // is the reader's own, so it must look the languages up one by one rather than walk the
    // object.
    const SongDetail orden = SongDetail::fromJson(
        objeto(R"({"id": 3, "lyrics": {"en": "e", "es": "s", "romaji": "r", "ja": "j"}, "rating": "9"})"));
    QStringList idiomas;
    for (const auto& l : orden.lyrics)
        idiomas << l.idioma;
    QCOMPARE(idiomas, QStringList({"ja", "romaji", "es", "en"}));
    // The rating has to be a JSON number: "9" as text gives 0, although the count "12" is accepted
    // as text. A missing personal rating stays absent, so it can be told apart from a rating of 0.
    QCOMPARE(orden.rating, 0.0);
    QVERIFY(!orden.myRating);
    QCOMPARE(orden.letra("romaji"), QString("r"));
}

void TstModels::resumen() {
    // Years sit beside "summary" and everything else inside it. Integers written as text are mixed
    // in on purpose, since both spellings must give the same numbers.
    const Resumen r = Resumen::fromJson(objeto(R"({"years": [2023, "2024"], "summary": {
        "plays": 420, "seconds": "90000", "distinct": 80, "days": 30, "streak": 6,
        "topSongs": [{"id": 1, "title": "A", "times": 40}, {"id": 2}],
        "topArtists": [{"name": "LiSA", "times": 50}, {"name": 12}],
        "topWorks": [{"name": "Obra", "color": "#123456", "times": "7"}],
        "type": {"type": "opening", "times": 99},
        "month": {"year": 2024, "month": "3", "times": 70}}})"));
    QCOMPARE(r.years, QList<qint64>({2023, 2024}));
    QCOMPARE(r.plays, 420);
    QCOMPARE(r.seconds, 90000);
    QCOMPARE(r.streak, 6);
    QCOMPARE(r.topSongs.size(), 2);
    QCOMPARE(r.topSongs[0].song.title, "A");
    QCOMPARE(r.topSongs[0].times, 40);
    // A missing count is 0 and does not drop the song from the ranking.
    QCOMPARE(r.topSongs[1].times, 0);
    // Names in the rankings are converted to text, so 12 becomes "12".
    QCOMPARE(r.topArtists[1].name, "12");
    QCOMPARE(r.topWorks[0].color, "#123456");
    QCOMPARE(r.topWorks[0].times, 7);
    QCOMPARE(r.type->type, "opening");
    QCOMPARE(r.month->month, 3);
    QCOMPARE(r.month->times, 70);

    // A type that is plain text instead of an object, and a month that is null, are both left
    // absent without failing the rest.
    const Resumen vacio = Resumen::fromJson(objeto(R"({"summary": {"type": "opening", "month": null}})"));
    QVERIFY(vacio.years.isEmpty());
    QCOMPARE(vacio.plays, 0);
    QVERIFY(!vacio.type);
    QVERIFY(!vacio.month);
}

// ---------------------------------------------------------------------------
// Stored forms

void TstModels::songJsonOrden() {
    // The comparison is byte for byte, so it fixes the key order, the compact layout and the
    // escapes. Going through QJsonObject would sort the keys. The episode comes out as "1" in
    // quotes because it was stored as text, and score and canRemove are left out.
    QCOMPARE(cancionCompleta().toJsonTexto(),
             QByteArray(R"({"id":5,"title":"Gurenge \"TV\"","artist":"LiSA","cover":"http://x/c.jpg",)"
                        R"("url":"http://x/a.mp3","duration":235,"type":"opening","year":2019,"episode":"1",)"
                        R"("work":"Kimetsu\nno Yaiba","workId":9,"color":"#aa0011","albumId":3,"plays":1200,)"
                        R"("favorites":7})"));
    // Absent values are written as null instead of being omitted, so the keys are the same for a
    // full and a bare song.
    QCOMPARE(
        Song::fromJson(objeto(R"({"id": 8})")).toJsonTexto(),
        QByteArray(R"({"id":8,"title":"","artist":"","cover":null,"url":"","duration":null,"type":"other",)"
                   R"("year":null,"episode":null,"work":null,"workId":null,"color":null,"albumId":null,)"
                   R"("plays":0,"favorites":0})"));
    // The object form carries the same content as the text.
    QCOMPARE(QJsonDocument::fromJson(cancionCompleta().toJsonTexto()).object(), cancionCompleta().toJson());
}

void TstModels::songJsonIdaYVuelta() {
    const Song original = cancionCompleta();
    // Both stored forms are read back, since toJson() and toJsonTexto() could drift apart.
    for (const QJsonObject& o :
         {original.toJson(), QJsonDocument::fromJson(original.toJsonTexto()).object()}) {
        const Song s = Song::fromJson(o);
        // Fields are compared one by one because Song equality looks only at the id and would pass
        // even if the rest were lost.
        QCOMPARE(s.id, original.id);
        QCOMPARE(s.title, original.title);
        QCOMPARE(s.artist, original.artist);
        QCOMPARE(s.cover, original.cover);
        QCOMPARE(s.url, original.url);
        QCOMPARE(s.duration, original.duration);
        QCOMPARE(s.type, original.type);
        QCOMPARE(s.year, original.year);
        QCOMPARE(s.episode, original.episode);
        QCOMPARE(s.work, original.work);
        QCOMPARE(s.workId, original.workId);
        QCOMPARE(s.color, original.color);
        QCOMPARE(s.albumId, original.albumId);
        QCOMPARE(s.plays, original.plays);
        QCOMPARE(s.favorites, original.favorites);
        // Not part of the stored form.
        QVERIFY(!s.score);
        // The original had both extra values set, so finding them unset shows that they were not
        // written.
        QVERIFY(!s.canRemove);
    }
}

void TstModels::songsTextoEscapes() {
    // Mixes what a hand-built JSON writer can get wrong: quotes, backslashes, tabs, a raw control
    // character, line breaks, text outside ASCII and an emoji beyond 16 bits. The space after \x01
    // matters, because the f of "fin" is a hex digit and would otherwise join the escape.
    QJsonObject raro{{"id", 1},
                     {"title", QString::fromUtf8("comillas \" barra \\ tab \t control \x01 fin")},
                     {"artist", QString::fromUtf8("さくら 🌸 ñ")},
                     {"work", QString::fromUtf8("línea\r\nsiguiente / \u2028")}};
    const QList<Song> lista{Song::fromJson(raro), Song::fromJson(objeto(R"({"id": 2})"))};
    const QByteArray texto = songsToJsonTexto(lista);
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(texto, &e);
    // Checked before reading on, so that a badly escaped character is reported as a syntax error
    // and not as a puzzling difference further down.
    QCOMPARE(e.error, QJsonParseError::NoError);
    const QList<Song> vuelta = songsFrom(d.array());
    // Ends the test on a wrong size, before the lines below index into the list.
    QCOMPARE(vuelta.size(), 2);
    QCOMPARE(vuelta[0].title, lista[0].title);
    QCOMPARE(vuelta[0].artist, lista[0].artist);
    QCOMPARE(vuelta[0].work, lista[0].work);
    QCOMPARE(vuelta[1].id, 2);
    // An empty list must still be a valid JSON array, not empty text.
    QCOMPARE(songsToJsonTexto({}), QByteArray("[]"));
}

void TstModels::userJsonOrden() {
    // The input lists plays first, while the text below must have favorites, playlists, plays: the
    // order comes from the writer and not from what was read.
    const User u =
        User::fromJson(objeto(R"({"id": 2, "username": "ana", "displayName": "Ana", "email": "a@b.c",
        "banner": "http://x/b.jpg", "role": "moderator", "stats": {"plays": 5, "favorites": 3, "playlists": 1}})"));
    // The counters go back under "stats", where fromJson() looks for them, and the missing avatar
    // is written as null.
    QCOMPARE(u.toJsonTexto(),
             QByteArray(R"({"id":2,"username":"ana","displayName":"Ana","email":"a@b.c","avatar":null,)"
                        R"("banner":"http://x/b.jpg","role":"moderator",)"
                        R"("stats":{"favorites":3,"playlists":1,"plays":5}})"));
    // Object equality ignores key order, so this checks content only; the order is covered by the
    // byte comparison above.
    QCOMPARE(QJsonDocument::fromJson(u.toJsonTexto()).object(), u.toJson());
    // The written text must be readable by the same reader, with the null avatar coming back as
    // absent.
    const User v = User::fromJson(QJsonDocument::fromJson(u.toJsonTexto()).object());
    QCOMPARE(v.id, u.id);
    QCOMPARE(v.username, u.username);
    QCOMPARE(v.displayName, u.displayName);
    QCOMPARE(v.email, u.email);
    QCOMPARE(v.avatar, u.avatar);
    QCOMPARE(v.banner, u.banner);
    QCOMPARE(v.role, u.role);
    QCOMPARE(v.favorites, 3);
    QCOMPARE(v.playlists, 1);
    QCOMPARE(v.plays, 5);
}

// ---------------------------------------------------------------------------
// Formatting

void TstModels::colores_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("hay");
    QTest::addColumn<uint>("rgba");
    // Six digits give an opaque colour: 1E4D9C becomes 0xFF1E4D9C, with FF as the alpha byte.
    QTest::newRow("con almohadilla") << "#1e4d9c" << true << 0xFF1E4D9Cu;
    QTest::newRow("mayúsculas sin almohadilla") << "1E4D9C" << true << 0xFF1E4D9Cu;
    // One # is accepted wherever it stands, not only in front, but two of them are refused.
    QTest::newRow("almohadilla en medio") << "1e4#d9c" << true << 0xFF1E4D9Cu;
    QTest::newRow("dos almohadillas") << "##1e4d9c" << false << 0u;
    QTest::newRow("cinco cifras") << "#1e4d9" << false << 0u;
    QTest::newRow("siete cifras") << "#1e4d9cf" << false << 0u;
    QTest::newRow("no hexadecimal") << "#1e4g9c" << false << 0u;
    // This has six characters, so a length check alone lets it through, and Qt's number parsing
    // would accept the plus sign. Each character has to be a hex digit.
    QTest::newRow("con signo") << "+1e4d9" << false << 0u;
    QTest::newRow("vacío") << "" << false << 0u;
}

void TstModels::colores() {
    QFETCH(QString, texto);
    QFETCH(bool, hay);
    QFETCH(uint, rgba);
    const auto c = colorHex(texto);
    QCOMPARE(c.has_value(), hay);
    if (hay) {
        QCOMPARE(c->rgba(), rgba);
        // The name is normalised to lower case with a leading #, however the input was written.
        // The literal works because the valid rows all hold the same colour; a row with another
        // one needs an expected name column.
        QCOMPARE(c->nombre(), "#1e4d9c");
    }
    // No text in means no colour out. It does not depend on the row, so it simply repeats with
    // each one.
    QVERIFY(!colorHex(std::nullopt));
}

void TstModels::duracion_data() {
    QTest::addColumn<int>("segundos");  // -1000 means none
    QTest::addColumn<QString>("esperado");
    QTest::newRow("ninguna") << -1000 << "";
    // Zero and negative durations give empty text, the same as no duration, rather than "0:00".
    QTest::newRow("cero") << 0 << "";
    QTest::newRow("negativa") << -5 << "";
    QTest::newRow("59") << 59 << "0:59";
    QTest::newRow("60") << 60 << "1:00";
    QTest::newRow("75") << 75 << "1:15";
    // Minutes do not roll over into hours: 3725 = 62 * 60 + 5, shown as 62:05 with the seconds
    // padded to two digits.
    QTest::newRow("más de una hora") << 3725 << "62:05";
    QTest::newRow("75 minutos") << 4500 << "75:00";
}

void TstModels::duracion() {
    QFETCH(int, segundos);
    QFETCH(QString, esperado);
    // The table column is a plain int, so the marker is turned into a real nullopt here. The
    // negative row must use another number, or it would test the same case twice.
    const std::optional<qint64> s = segundos == -1000 ? std::nullopt : std::optional<qint64>(segundos);
    QCOMPARE(formatoDuracion(s), esperado);
}

void TstModels::duracionLarga_data() {
    QTest::addColumn<qint64>("segundos");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("cero") << qint64(0) << "";
    QTest::newRow("negativa") << qint64(-1) << "";
    // Anything above zero gives text, even when it is less than a minute; only zero and below come
    // out empty.
    QTest::newRow("59 segundos") << qint64(59) << "0 min";
    QTest::newRow("una hora justa") << qint64(3600) << "1 h 0 min";
    // 7380 = 2 * 3600 + 3 * 60, so two hours and three minutes. The minutes are shown even when
    // they are 0, as in the row before.
    QTest::newRow("dos horas y tres") << qint64(7380) << "2 h 3 min";
    // The 59 seconds left over are dropped. Rounding them up would give 60 minutes and push the
    // hours to 101.
    QTest::newRow("muchas horas") << qint64(100 * 3600 + 59 * 60 + 59) << "100 h 59 min";
}

void TstModels::duracionLarga() {
    QFETCH(qint64, segundos);
    QFETCH(QString, esperado);
    QCOMPARE(formatoDuracionLarga(segundos), esperado);
}

void TstModels::numeros_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("cero") << qint64(0) << "0";
    QTest::newRow("999") << qint64(999) << "999";
    // An exact multiple has no decimal, while 1001 shows "1.0K": the decimal is dropped only when
    // nothing is left over, not whenever it rounds to 0.
    QTest::newRow("1000") << qint64(1000) << "1K";
    QTest::newRow("1001") << qint64(1001) << "1.0K";
    // Halves round up: 1.05 becomes 1.1, and 1049 stays at 1.0.
    QTest::newRow("1050") << qint64(1050) << "1.1K";
    QTest::newRow("1049") << qint64(1049) << "1.0K";
    QTest::newRow("1200") << qint64(1200) << "1.2K";
    QTest::newRow("3000") << qint64(3000) << "3K";
    QTest::newRow("999900") << qint64(999900) << "999.9K";
    QTest::newRow("999949") << qint64(999949) << "999.9K";
    // 999.95 thousand would round to 1000.0K, so the switch to M comes at 999950 instead of one
    // million, and the result is shown as a plain 1M. The row before it, 999949, is the last value
    // that stays in K.
    QTest::newRow("999950 no es 1000.0K") << qint64(999950) << "1M";
    QTest::newRow("1000000") << qint64(1000000) << "1M";
    QTest::newRow("1500000") << qint64(1500000) << "1.5M";
    QTest::newRow("2000000") << qint64(2000000) << "2M";
    QTest::newRow("2345678") << qint64(2345678) << "2.3M";
    QTest::newRow("999949999") << qint64(999949999) << "999.9M";
    // There is no unit above M, so here the figure stays in millions and only loses its decimal:
    // 999.95 rounds to 1000.
    QTest::newRow("999950000 no es 1000.0M") << qint64(999950000) << "1000M";
    QTest::newRow("999999999 no es 1000.0M") << qint64(999999999) << "1000M";
    QTest::newRow("miles de millones") << qint64(1250000000) << "1250M";
    // Negative numbers are printed in full, with no abbreviation even past a thousand.
    QTest::newRow("negativo") << qint64(-1500) << "-1500";
}

void TstModels::numeros() {
    QFETCH(qint64, n);
    QFETCH(QString, esperado);
    QCOMPARE(formatoNumero(n), esperado);
}

void TstModels::tipos_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<uint>("rgba");
    QTest::addColumn<QString>("nombre");
    // Each known type has its own colour and label, and the colours are compared with the alpha
    // byte included.
    QTest::newRow("opening") << "opening" << 0xFF3B6FE0u << "Opening";
    QTest::newRow("ending") << "ending" << 0xFF8B5CF6u << "Ending";
    QTest::newRow("ost") << "ost" << 0xFF10B981u << "Soundtrack";
    QTest::newRow("character_song") << "character_song" << 0xFFE5484Du << "Character Song";
    QTest::newRow("special_theme") << "special_theme" << 0xFFD97706u << "Special Theme";
    QTest::newRow("other") << "other" << 0xFF64748Bu << "Otro";
    // An unknown type falls back to the colour and label of "other" instead of failing, so a type
    // added to the data later still displays.
    QTest::newRow("desconocido") << "insert_song" << 0xFF64748Bu << "Otro";
    // Matching is case sensitive, so "Opening" is treated as unknown although its label is spelled
    // that way.
    QTest::newRow("mayúsculas") << "Opening" << 0xFF64748Bu << "Otro";
}

void TstModels::tipos() {
    QFETCH(QString, tipo);
    QFETCH(uint, rgba);
    QFETCH(QString, nombre);
    QCOMPARE(LV::tipo(tipo).rgba(), rgba);
    QCOMPARE(LV::nombreTipo(tipo), nombre);
}

// Generates main() with a QCoreApplication, so the tests need no display. The moc output is
// included after it because the Q_OBJECT class lives in this source file, and its generated code
// needs the full class definition above.
QTEST_GUILESS_MAIN(TstModels)
#include "tst_models.moc"
