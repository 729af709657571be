// The executable itself: options, a data folder that survives restarts, the
// demo accounts it prints, and no test controls outside test mode.
#include <QProcess>
#include <QtTest>

#include "servicio_prueba.h"

// Runs the service binary as a separate process and judges it by exit code, printed text and HTTP
// replies. The option cases use a bare QProcess and expect the program to end by itself; the
// others go through ServicioDePrueba, which starts it and carries the requests. Each test function
// builds its own instances, so no state passes from one to another.
class TstServicioArranque : public QObject {
    Q_OBJECT

private slots:
    void opciones_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("salida");
        QTest::addColumn<QString>("texto");
        QTest::newRow("help") << QStringList{"--ayuda"} << 0 << "Uso: lunavox-servicio";
        QTest::newRow("unknown option") << QStringList{"--nada"} << 2 << "Opción desconocida";
        QTest::newRow("bad port") << QStringList{"--puerto", "70000"} << 2 << "Puerto no válido";
        QTest::newRow("too few songs") << QStringList{"--canciones", "3"} << 2 << "canciones";
        QTest::newRow("short demo password") << QStringList{"--clave-demo", "corta"} << 2 << "8 caracteres";
        QTest::newRow("origin without scheme") << QStringList{"--origen", "ejemplo.org"} << 2 << "http://";
    }
    void opciones() {
        QFETCH(QStringList, args);
        QFETCH(int, salida);
        QFETCH(QString, texto);
        QProcess p;
        // With both channels merged, the text is found whether the service writes it to stdout or
        // stderr.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(LUNAVOX_SERVICIO_BIN), args);
        // The exit code means something only once the process has ended, so a service that took
        // the options and kept running fails here after 10 seconds.
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), salida);
        QVERIFY(QString::fromUtf8(p.readAll()).contains(texto));
    }

    void datosQueSobrevivenYControlesApagados() {
        QTemporaryDir dir;
        QString id;
        {
            // This instance lives only inside the block, so the second one opens the folder after
            // it is gone; just the playlist id is carried out.
            ServicioDePrueba s;
            QVERIFY2(s.arrancar({}, dir.path()), qPrintable(s.error));
            QVERIFY(s.salida().contains("ana@demo.lunavox"));
            QVERIFY(s.salida().contains("Sembrando"));
            QCOMPARE(s.get("/__pruebas/fallos").estado, 404);
            QCOMPARE(s.post("/__pruebas/escuchas", {}).estado, 404);
            std::string t = s.entrar("zoe");
            // The playlist is public because it is read back after the restart without a token.
            auto r = s.post("/api/v1/playlists", {{"title", "Sigue aquí"}, {"is_public", true}}, t);
            QCOMPARE(r.estado, 201);
            id = QString::number(r.json["playlist"].toObject()["id"].toInteger());
        }
        ServicioDePrueba s;
        QVERIFY2(s.arrancar({}, dir.path()), qPrintable(s.error));
        QVERIFY(!s.salida().contains("Sembrando"));
        auto r = s.get("/api/v1/playlists/" + id.toStdString());
        QCOMPARE(r.estado, 200);
        QCOMPARE(r.json["playlist"].toObject()["title"].toString(), QString("Sigue aquí"));

        // A second service on the same port fails with a message instead of running.
        QProcess otro;
        otro.setProcessChannelMode(QProcess::MergedChannels);
        // A separate data folder leaves the port as the only thing the two processes compete for.
        otro.start(QStringLiteral(LUNAVOX_SERVICIO_BIN),
                   {"--puerto", QString::number(s.puerto()), "--datos", dir.path() + "/otro"});
        QVERIFY(otro.waitForFinished(60000));
        QCOMPARE(otro.exitCode(), 1);
        QVERIFY(QString::fromUtf8(otro.readAll()).contains("No se pudo escuchar"));
    }

    void origenFijo() {
        ServicioDePrueba s;
        // The option ends in a slash, yet the expected address has a single one before "audio".
        QVERIFY2(s.arrancar({"--origen", "http://musica.example:9000/"}), qPrintable(s.error));
        auto r = s.get("/api/v1/songs/1");
        QVERIFY(r.json["song"].toObject()["url"].toString().startsWith("http://musica.example:9000/audio/"));
    }
};

QTEST_GUILESS_MAIN(TstServicioArranque)
#include "tst_servicio_arranque.moc"
