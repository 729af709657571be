// The media session's artwork cache on disk.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "linux/cache_portadas.h"

using lunavox::linux_::CachePortadas;

// Exercises the artwork cache on real temporary folders, a new one per test, so no entry carries
// over. One entry goes through a miss, a store, a hit and a clear; then the cache is filled to its
// limit to see which entry gives way to a new one; last, the default folder is worked out from the
// environment.
class TstMprisPortadas : public QObject {
    Q_OBJECT

private slots:
    void guardarYLeer() {
        QTemporaryDir dir;
        CachePortadas cache(dir.filePath(QStringLiteral("portadas")));
        const QString clave = QStringLiteral("https://cdn.example/portadas/../../etc/passwd?x=1");
        QVERIFY(!cache.archivo(clave));
        const std::optional<QString> ruta = cache.guardar(clave, "imagen");
        QVERIFY(ruta);
        // Named by a hash, inside the folder, whatever the address says.
        QCOMPARE(QFileInfo(*ruta).absolutePath(), QDir(cache.carpeta()).absolutePath());
        QVERIFY(
            QFileInfo(*ruta).fileName().contains(QRegularExpression(QStringLiteral("^[0-9a-f]{40}\\.img$"))));
        QCOMPARE(cache.archivo(clave), ruta);
        QFile f(*ruta);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("imagen"));
        // Empty data is refused: no path comes back.
        QVERIFY(!cache.guardar(QStringLiteral("vacía"), QByteArray()));
        cache.vaciar();
        QVERIFY(!cache.archivo(clave));
    }

    void seQuedaPequena() {
        QTemporaryDir dir;
        CachePortadas cache(dir.path());
        const QDateTime antes = QDateTime::currentDateTimeUtc().addDays(-1);
        // Filled to exactly kMaximo, so the next new key has to push one entry out.
        for (int k = 0; k < CachePortadas::kMaximo; ++k) {
            const std::optional<QString> r = cache.guardar(QStringLiteral("u%1").arg(k), "x");
            QVERIFY(r);
            // Older and older entries, the first one the oldest.
            QFile f(*r);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Set by hand, one second apart, because files written in a quick loop could share a
            // timestamp and leave the oldest undecided.
            f.setFileTime(antes.addSecs(k), QFileDevice::FileModificationTime);
        }
        QVERIFY(cache.archivo(QStringLiteral("u0")));  // used now: no longer the oldest
        QVERIFY(cache.guardar(QStringLiteral("nueva"), "x"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), CachePortadas::kMaximo);
        QVERIFY(cache.archivo(QStringLiteral("u0")));
        // Reading u0 above made u1 the oldest, so u1 makes room for the new entry.
        QVERIFY(!cache.archivo(QStringLiteral("u1")));
        QVERIFY(cache.archivo(QStringLiteral("nueva")));
    }

    void carpetaPorDefectoEnLaCacheXdg() {
        QTemporaryDir dir;
        // Stays set for the rest of the process, though the folder goes when this test ends.
        qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
        QCOMPARE(CachePortadas::carpetaPorDefecto(), dir.path() + QStringLiteral("/lunavox-music/portadas"));
    }
};

QTEST_GUILESS_MAIN(TstMprisPortadas)
#include "tst_mpris_portadas.moc"
