// Audio, pictures, the update file and the web pages: byte ranges, formats,
// determinism and the addresses the program opens.
#include <QUrl>
#include <QtTest>

#include "servicio_prueba.h"

// The tests share one running service and the two songs that initTestCase picks. Qt Test runs that
// slot before any other, data slots included, so _mp3, _wav and _mp3Completo are already filled
// when a test or a table of rows reads them.
class TstServicioMedios : public QObject {
    Q_OBJECT

private:
    // Started once and not reset between tests, so whatever one test writes, such as the account
    // made in registroYPerfilEnLaWeb, is still there for later ones.
    ServicioDePrueba _s;
    std::string _mp3, _wav;  // paths of short songs, so generating them is quick
    // Length in seconds that the API gives for _wav; wavConSuDuracion works out the expected size
    // of the file from it.
    int _duracionWav = 0;
    // Whole body of _mp3, fetched once. The range tests cut their expected slices from it, and
    // audioCompleto compares a later download with it.
    std::string _mp3Completo;

    // Keeps only the path of an absolute address, because _s.get takes paths; scheme, host, port
    // and any query are dropped.
    std::string ruta(const QString& url) { return QUrl(url).path().toStdString(); }

private slots:
    // Looks through up to ten pages of 100 songs of one type for the shortest MP3 and the shortest
    // WAV, then downloads the MP3 as the reference for later tests.
    void initTestCase() {
        QVERIFY2(_s.arrancar(), qPrintable(_s.error));
        // These are also upper limits: the comparisons are strict, so a song of 1000 seconds or
        // more is not picked, and of two equally short songs the first one stays.
        int mejorMp3 = 1000, mejorWav = 1000;
        for (int pagina = 1; pagina <= 10; ++pagina) {
            auto r = _s.get("/api/v1/songs?type=ost&limit=100&page=" + std::to_string(pagina));
            for (const auto& s : objetos(r.json, "songs")) {
                int d = s["duration"].toInt();
                QString url = s["url"].toString();
                if (url.endsWith(".mp3") && d < mejorMp3) {
                    mejorMp3 = d;
                    _mp3 = ruta(url);
                }
                if (url.endsWith(".wav") && d < mejorWav) {
                    mejorWav = d;
                    _wav = ruta(url);
                    _duracionWav = d;
                }
            }
        }
        // With no WAV among the songs of that type, the search widens to the whole catalogue and
        // takes the first WAV found, whatever its length. Both loops test _wav because the page
        // loop checks its condition only between pages, and a later WAV on the same page would
        // otherwise replace the first.
        if (_wav.empty()) {
            for (int pagina = 1; pagina <= 10 && _wav.empty(); ++pagina)
                for (const auto& s :
                     objetos(_s.get("/api/v1/songs?limit=100&page=" + std::to_string(pagina)).json, "songs"))
                    if (s["url"].toString().endsWith(".wav") && _wav.empty()) {
                        _wav = ruta(s["url"].toString());
                        _duracionWav = s["duration"].toInt();
                    }
        }
        // A failure here makes Qt Test skip the test functions, which could do nothing useful with
        // an empty path.
        QVERIFY(!_mp3.empty() && !_wav.empty());
        auto r = _s.get(_mp3);
        QCOMPARE(r.estado, 200);
        _mp3Completo = r.cuerpo;
    }

    void audioCompleto() {
        auto r = _s.get(_mp3);
        QCOMPARE(r.cabecera("Content-Type"), std::string("audio/mpeg"));
        QCOMPARE(r.cabecera("Accept-Ranges"), std::string("bytes"));
        QCOMPARE(std::stoull(r.cabecera("Content-Length")), r.cuerpo.size());
        QVERIFY(r.cuerpo.size() > 10000);
        // An MPEG audio frame sync opens the file.
        QCOMPARE(static_cast<unsigned char>(r.cuerpo[0]), 0xFF);
        // The sync is eleven set bits: the whole first byte and the top three of the second. The
        // mask drops the lower five, which vary with the kind of frame; a second byte of 0xFB, for
        // instance, gives 0xE0.
        QCOMPARE(static_cast<unsigned char>(r.cuerpo[1]) & 0xE0, 0xE0);
        // Generated once, then the same bytes from the cache.
        QCOMPARE(r.cuerpo, _mp3Completo);
    }

    // Rows describe the expected slice without knowing the file size: negative values are resolved
    // in rangos against the real length. The zeros in the 416 rows are fillers, since that branch
    // returns before reading them.
    void rangos_data() {
        QTest::addColumn<QString>("rango");
        QTest::addColumn<int>("estado");
        QTest::addColumn<qint64>("desde");  // -1: from the end
        QTest::addColumn<qint64>("largo");  // -1: to the end
        QTest::newRow("no range") << "" << 200 << qint64(0) << qint64(-1);
        QTest::newRow("first bytes") << "bytes=0-99" << 206 << qint64(0) << qint64(100);
        QTest::newRow("middle") << "bytes=1000-1999" << 206 << qint64(1000) << qint64(1000);
        QTest::newRow("open end") << "bytes=5000-" << 206 << qint64(5000) << qint64(-1);
        // For a file of 20000 bytes, desde -300 becomes offset 19700, and the expected header is
        // "bytes 19700-19999/20000".
        QTest::newRow("suffix") << "bytes=-300" << 206 << qint64(-300) << qint64(300);
        // The end is cut back to the last byte, so the answer is a normal 206 with everything from
        // offset 10 on.
        QTest::newRow("end past the file") << "bytes=10-999999999" << 206 << qint64(10) << qint64(-1);
        QTest::newRow("start past the file") << "bytes=999999999-" << 416 << qint64(0) << qint64(0);
        // A 200 here means the whole file and no Content-Range, just as if no range had been asked
        // for.
        QTest::newRow("several ranges are ignored") << "bytes=0-1,5-6" << 200 << qint64(0) << qint64(-1);
        // Ranges the HTTP library cannot read are refused before they reach the service.
        QTest::newRow("reversed") << "bytes=50-10" << 416 << qint64(0) << qint64(0);
        QTest::newRow("other unit") << "items=0-5" << 416 << qint64(0) << qint64(0);
    }
    void rangos() {
        QFETCH(QString, rango);
        QFETCH(int, estado);
        QFETCH(qint64, desde);
        QFETCH(qint64, largo);
        httplib::Headers h;
        // The "no range" row sends no Range header at all, which is a different request from one
        // with an empty header.
        if (!rango.isEmpty()) h.emplace("Range", rango.toStdString());
        auto r = _s.get(_mp3, {}, h);
        QCOMPARE(r.estado, estado);
        const qint64 tam = static_cast<qint64>(_mp3Completo.size());
        if (estado == 416) {
            if (rango.contains("999999999"))
                QCOMPARE(r.cabecera("Content-Range"), "bytes */" + std::to_string(tam));
            // A refusal must carry at most a short message, not the audio itself.
            QVERIFY(r.cuerpo.size() < 4096);
            return;
        }
        // The start has to be resolved first because the open length on the next line is measured
        // from it: with 20000 bytes, "bytes=5000-" gives a = 5000 and n = 15000.
        qint64 a = desde < 0 ? tam + desde : desde;
        qint64 n = largo < 0 ? tam - a : largo;
        QCOMPARE(static_cast<qint64>(r.cuerpo.size()), n);
        QCOMPARE(std::stoll(r.cabecera("Content-Length")), n);
        QVERIFY(r.cuerpo == _mp3Completo.substr(static_cast<size_t>(a), static_cast<size_t>(n)));
        // The last position in Content-Range is inclusive, hence a + n - 1: 100 bytes from 0 read
        // "bytes 0-99/size". A 200 must not carry the header.
        if (estado == 206)
            QCOMPARE(r.cabecera("Content-Range"), "bytes " + std::to_string(a) + "-" +
                                                      std::to_string(a + n - 1) + "/" + std::to_string(tam));
        else
            QVERIFY(!r.tieneCabecera("Content-Range"));
    }

    // Asks for the first 44 bytes only, the length of the WAV header, and checks the size of the
    // whole file from the header fields and Content-Range without downloading the samples.
    void wavConSuDuracion() {
        auto r = _s.get(_wav, {}, {{"Range", "bytes=0-43"}});
        QCOMPARE(r.estado, 206);
        QCOMPARE(r.cabecera("Content-Type"), std::string("audio/wav"));
        const std::string& h = r.cuerpo;
        QCOMPARE(h.substr(0, 4), std::string("RIFF"));
        QCOMPARE(h.substr(8, 4), std::string("WAVE"));
        // Reads four bytes as a little-endian number. The cast to uint8_t comes first because char
        // may be signed: 44100 is stored as 44 AC 00 00 in hexadecimal, and a sign-extended AC
        // would fill the upper bits with ones.
        auto u32 = [&](size_t i) {
            return uint32_t(uint8_t(h[i])) | uint32_t(uint8_t(h[i + 1])) << 8 |
                   uint32_t(uint8_t(h[i + 2])) << 16 | uint32_t(uint8_t(h[i + 3])) << 24;
        };
        QCOMPARE(u32(24), 44100u);
        // Offset 40 holds the size of the sample data. At 4 bytes per sample frame a second takes
        // 176400 bytes, so a 30-second song must declare exactly 5292000.
        QCOMPARE(u32(40), uint32_t(_duracionWav) * 44100u * 4u);
        // Takes what follows the slash in "bytes 0-43/total".
        QString total = QString::fromStdString(r.cabecera("Content-Range")).section('/', 1);
        // The file is the header plus the samples and nothing after them, so a player can trust
        // either figure.
        QCOMPARE(total.toULongLong(), 44ull + u32(40));
    }

    void audioQueNoExiste_data() {
        QTest::addColumn<QString>("ruta");
        QTest::newRow("unknown song") << "/audio/99999999.mp3";
        // Asks for a song that does exist under the extension it is not offered in; the id alone
        // must not be enough to get audio.
        QTest::newRow("wrong format") << QString::fromStdString(_mp3).replace(".mp3", ".wav");
        QTest::newRow("no such podcast") << "/audio/podcast/99.mp3";
    }
    void audioQueNoExiste() {
        QFETCH(QString, ruta);
        QCOMPARE(_s.get(ruta.toStdString()).estado, 404);
    }

    void imagenes_data() {
        QTest::addColumn<QString>("campo");
        QTest::newRow("album cover") << "albums";
        QTest::newRow("work cover") << "works";
        QTest::newRow("avatar") << "avatar";
        QTest::newRow("banner") << "banner";
        QTest::newRow("artist") << "artist";
    }
    // Takes each address from the API's own answers, so the test fails if the service announces a
    // picture it cannot deliver.
    void imagenes() {
        QFETCH(QString, campo);
        auto home = _s.get("/api/v1/home").json;
        QString url;
        if (campo == "albums") url = objetos(home, "albums").first()["cover"].toString();
        if (campo == "works") url = objetos(home, "works").first()["cover"].toString();
        if (campo == "avatar") url = _s.get("/api/v1/users/ana").json["user"].toObject()["avatar"].toString();
        if (campo == "banner") url = _s.get("/api/v1/users/ana").json["user"].toObject()["banner"].toString();
        if (campo == "artist")
            url = objetos(_s.get("/api/v1/search?q=kosaka&type=artists").json, "artists")
                      .first()["cover"]
                      .toString();
        // ruta discards the origin, so it has to be checked before the path is requested.
        QVERIFY(url.startsWith(QString::fromStdString(_s.origen())));
        auto a = _s.get(ruta(url));
        QCOMPARE(a.estado, 200);
        QCOMPARE(a.cabecera("Content-Type"), std::string("image/png"));
        // The fixed eight-byte PNG signature, which shows that the body matches the declared type.
        QCOMPARE(a.cuerpo.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        QCOMPARE(std::stoull(a.cabecera("Content-Length")), a.cuerpo.size());
        // A second request must give identical bytes, whether the picture is drawn again or kept.
        QCOMPARE(_s.get(ruta(url)).cuerpo, a.cuerpo);
    }

    void imagenesQueNoHay() {
        // A user without avatar has a null avatar and no picture behind the address.
        auto quique = _s.get("/api/v1/users/quique").json["user"].toObject();
        QVERIFY(quique["avatar"].isNull());
        // The path is put together by hand from the user's id because the API gives no address to
        // follow.
        QCOMPARE(_s.get("/imagenes/avatares/" + std::to_string(quique["id"].toInteger()) + ".png").estado,
                 404);
        QCOMPARE(_s.get("/imagenes/albumes/99999.png").estado, 404);
        QCOMPARE(_s.get("/imagenes/otra_cosa/1.png").estado, 404);
    }

    void direccionesSiguenAlHost() {
        // Links in the JSON are built from the Host of the request, so a client that came in as
        // localhost gets localhost links, port included.
        auto r = _s.get("/api/v1/songs/3", {}, {{"Host", "localhost:" + std::to_string(_s.puerto())}});
        QVERIFY(r.json["song"].toObject()["url"].toString().startsWith(
            QString("http://localhost:%1/audio/").arg(_s.puerto())));
        // A Host that is not a plain host name falls back to the loopback origin.
        auto raro = _s.get("/api/v1/songs/3", {}, {{"Host", "evil\"/><x"}});
        QVERIFY(
            raro.json["song"].toObject()["url"].toString().startsWith(QString::fromStdString(_s.origen())));
    }

    void ficheroDeVersion() {
        auto r = _s.get("/descargas/version.json");
        QCOMPARE(r.estado, 200);
        QVERIFY(r.esJson);
        for (const char* plataforma : {"mac", "linux"}) {
            auto e = r.json["archivos"].toObject()[plataforma].toObject();
            QVERIFY(!e["version"].toString().isEmpty());
            QString nombre = e["nombre"].toString();
            QVERIFY(!nombre.isEmpty());
            // The name goes into the path percent-encoded, so spaces or other special characters
            // in it cannot break the address.
            auto p = _s.get("/descargas/" + QUrl::toPercentEncoding(nombre).toStdString());
            QCOMPARE(p.estado, 200);
            QCOMPARE(static_cast<unsigned char>(p.cuerpo[0]), 0x1F);  // gzip
            QCOMPARE(static_cast<unsigned char>(p.cuerpo[1]), 0x8B);
        }
        QCOMPARE(_s.get("/descargas/otro.tar.gz").estado, 404);
    }

    // Each row pairs a path with a text that tells its page apart, since a wrong page could also
    // answer with the right status.
    void paginasWeb_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("texto");
        QTest::newRow("front") << "/" << 200 << "Lunavox Music";
        QTest::newRow("song") << "/song/3" << 200 << "<audio";
        QTest::newRow("missing song") << "/song/99999999" << 404 << "No encontramos esa canción.";
        QTest::newRow("playlist") << "/playlist/1" << 200 << "Openings para el gimnasio";
        // Without a session, a private playlist gets a 404 and a "not found" message, so the
        // answer does not reveal that it exists.
        QTest::newRow("private playlist") << "/playlist/2" << 404 << "No encontramos esa playlist.";
        QTest::newRow("album") << "/album/1" << 200 << "Álbum";
        QTest::newRow("user") << "/u/ana" << 200 << "Ana Morales";
        // Unlike a private playlist, the profile itself stays visible: the status is 200 and a
        // notice stands in for the music.
        QTest::newRow("user keeping music private")
            << "/u/oscar" << 200 << "Este perfil no enseña su música.";
        QTest::newRow("podcast") << "/podcast" << 200 << "Lunavox Podcast";
        QTest::newRow("profile editing asks to sign in") << "/perfil" << 200 << "Contraseña";
        QTest::newRow("password recovery") << "/forgot-password.php" << 200 << "¿Has olvidado la contraseña?";
        QTest::newRow("registration") << "/register.php" << 200 << "Crea tu cuenta";
        QTest::newRow("summary") << "/pages/resumen.php" << 200 << "Tu resumen";
        QTest::newRow("unknown") << "/no/existe" << 404 << "No encontramos esta página";
    }
    void paginasWeb() {
        QFETCH(QString, ruta);
        QFETCH(int, estado);
        QFETCH(QString, texto);
        auto r = _s.get(ruta.toStdString());
        QCOMPARE(r.estado, estado);
        // rfind with position 0 is a prefix test, so a charset after the type is accepted.
        QVERIFY(r.cabecera("Content-Type").rfind("text/html", 0) == 0);
        QVERIFY2(QString::fromStdString(r.cuerpo).contains(texto), qPrintable(texto));
        QVERIFY(QString::fromStdString(r.cuerpo).contains("lang=\"es\""));
    }

    void direccionesAntiguas_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("destino");
        QTest::newRow("song") << "/pages/song.php?id=12"
                              << "/song/12";
        QTest::newRow("playlist") << "/pages/playlist.php?id=3"
                                  << "/playlist/3";
        QTest::newRow("album") << "/pages/album.php?id=2"
                               << "/album/2";
        QTest::newRow("user") << "/pages/user.php?u=ana_1"
                              << "/u/ana_1";
    }
    // Checks the redirect itself and does not follow it. Only the end of Location is compared, so
    // it may be absolute or relative.
    void direccionesAntiguas() {
        QFETCH(QString, ruta);
        QFETCH(QString, destino);
        auto r = _s.get(ruta.toStdString());
        QCOMPARE(r.estado, 301);
        QVERIFY(QString::fromStdString(r.cabecera("Location")).endsWith(destino));
    }

    // One account goes through the whole path: created by the web form, used to sign in through
    // the API, refused when its name is taken again, and edited with the cookie from the first
    // step. Each step relies on the one before.
    void registroYPerfilEnLaWeb() {
        auto alta = _s.postCrudo(
            "/register.php", "usuario=nueva_1&nombre=Nueva+<b>&email=nueva%40ejemplo.org&password=secreta123",
            "application/x-www-form-urlencoded");
        QCOMPARE(alta.estado, 200);
        QVERIFY(QString::fromStdString(alta.cuerpo).contains("¡Cuenta creada!"));
        // What a listener typed is shown as text, never as markup.
        QVERIFY(alta.cuerpo.find("Nueva <b>") == std::string::npos);
        QVERIFY(alta.cabecera("Set-Cookie").find("HttpOnly") != std::string::npos);
        auto app =
            _s.post("/api/v1/auth/login", {{"email", "nueva@ejemplo.org"}, {"password", "secreta123"}});
        QCOMPARE(app.estado, 200);
        // The email is new and only the user name repeats, so the 400 can come only from the name.
        QCOMPARE(_s.postCrudo("/register.php",
                              "usuario=nueva_1&nombre=X&email=otra%40ejemplo.org&password=secreta123",
                              "application/x-www-form-urlencoded")
                     .estado,
                 400);
        // Editing the profile in the browser changes what the API says.
        std::string cookie = alta.cabecera("Set-Cookie").substr(0, alta.cabecera("Set-Cookie").find(';'));
        // The cookie was cut at the first semicolon, leaving the name=value pair that a browser
        // would send back without attributes such as HttpOnly. A client of its own is used to send
        // that header with the form.
        auto c = httplib::Client("127.0.0.1", _s.puerto());
        auto ed = c.Post("/perfil", {{"Cookie", cookie}}, "nombre=Nueva+Nombre&bio=Hola",
                         "application/x-www-form-urlencoded");
        QVERIFY(ed && ed->status == 200);
        QCOMPARE(_s.get("/api/v1/users/nueva_1").json["user"].toObject()["displayName"].toString(),
                 QString("Nueva Nombre"));
    }
};

QTEST_GUILESS_MAIN(TstServicioMedios)
#include "tst_servicio_medios.moc"
