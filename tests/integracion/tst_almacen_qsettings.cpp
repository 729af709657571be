/*
 * Checks that settings written to an INI file come back with the same value and type through a
 * second store object opened on the same path. The cases share one path in a temporary folder, and
 * the file is removed before each case and data row, so no case sees another's keys. The getters
 * return optionals, which lets the cases tell an empty or false value from a missing one.
 */
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

#include "linux/almacen_qsettings.h"

using lunavox::linux_::AlmacenQSettings;

// What is written must read back the same after the file is reopened: INI
// keeps everything as text, which is where types get lost.
class TstAlmacenQSettings : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    QString archivo() const { return _dir.filePath(QStringLiteral("ajustes.ini")); }

private slots:
    // Qt Test calls this before each data row too. On the first run there is no file yet; the
    // failed removal is ignored.
    void init() { QFile::remove(archivo()); }

    void vacioHastaLaPrimeraEscritura() {
        {
            AlmacenQSettings a(archivo());
            QVERIFY(a.vacio());
            // The value is false on purpose: a stored false still makes the store non-empty.
            a.ponerBooleano(QStringLiteral("reanudar"), false);
            QVERIFY(!a.vacio());
        }
        AlmacenQSettings b(archivo());
        QVERIFY(!b.vacio());
    }

    void textosSobrevivenAlReabrir_data() {
        QTest::addColumn<QString>("valor");
        // An empty text must read back as present and empty, not as absent.
        QTest::newRow("vacío") << QString();
        QTest::newRow("con comas") << QStringLiteral("uno, dos,tres");
        QTest::newRow("json") << QStringLiteral("[{\"id\":1,\"title\":\"A, \\\"b\\\"\",\"cover\":null}]");
        QTest::newRow("acentos y japonés") << QStringLiteral("canción 君の名は ñ");
        // Text that looks like a boolean must still come back as text.
        QTest::newRow("parece booleano") << QStringLiteral("true");
        QTest::newRow("barras y saltos") << QStringLiteral("a\\b\nc=d;e#f");
    }
    void textosSobrevivenAlReabrir() {
        QFETCH(QString, valor);
        // The temporary store is destroyed at the end of this statement, before b is built.
        AlmacenQSettings(archivo()).ponerTexto(QStringLiteral("t"), valor);
        AlmacenQSettings b(archivo());
        // The placeholder makes a missing key fail even in the empty row, where a default of
        // QString() would compare equal and hide the loss.
        QCOMPARE(b.texto(QStringLiteral("t")).value_or(QStringLiteral("<ausente>")), valor);
    }

    void listasSobrevivenAlReabrir_data() {
        QTest::addColumn<QStringList>("valor");
        QTest::newRow("vacía") << QStringList{};
        QTest::newRow("una") << QStringList{QStringLiteral("Aimer")};
        QTest::newRow("varias") << QStringList{QStringLiteral("Aimer"), QStringLiteral("LiSA")};
        // Must return two entries; splitting the stored text at commas would give three: Yoko,
        // Kanno and b.
        QTest::newRow("con coma dentro") << QStringList{QStringLiteral("Yoko, Kanno"), QStringLiteral("b")};
    }
    void listasSobrevivenAlReabrir() {
        QFETCH(QStringList, valor);
        AlmacenQSettings(archivo()).ponerTextos(QStringLiteral("l"), valor);
        AlmacenQSettings b(archivo());
        QCOMPARE(b.textos(QStringLiteral("l")).value_or(QStringList{QStringLiteral("<ausente>")}), valor);
    }

    void realesNoNumericos() {
        {
            // Plants the texts through QSettings directly, since ponerReal does not store a NaN.
            // The inner scope ends before the store opens the file.
            QSettings ini(archivo(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("nan"), QStringLiteral("nan"));
            ini.setValue(QStringLiteral("inf"), QStringLiteral("-inf"));
        }
        AlmacenQSettings a(archivo());
        QVERIFY(!a.real(QStringLiteral("nan")));
        QVERIFY(!a.real(QStringLiteral("inf")));
        a.ponerReal(QStringLiteral("v"), 0.5);
        // Writing NaN must leave the earlier 0.5 in place, neither replacing nor erasing it.
        a.ponerReal(QStringLiteral("v"), std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(AlmacenQSettings(archivo()).real(QStringLiteral("v")), std::optional<double>(0.5));
    }

    void tiposYAusencias() {
        {
            AlmacenQSettings a(archivo());
            a.ponerBooleano(QStringLiteral("b"), true);
            a.ponerEntero(QStringLiteral("i"), -2);
            a.ponerReal(QStringLiteral("r"), 1.25);
            // A whole number given as a real must read back as a real, 900.
            a.ponerReal(QStringLiteral("w"), 900);
            a.ponerTexto(QStringLiteral("t"), QStringLiteral("recientes"));
        }
        AlmacenQSettings b(archivo());
        QCOMPARE(b.booleano(QStringLiteral("b")), std::optional<bool>(true));
        QCOMPARE(b.entero(QStringLiteral("i")), std::optional<qint64>(-2));
        QCOMPARE(b.real(QStringLiteral("r")), std::optional<double>(1.25));
        QCOMPARE(b.real(QStringLiteral("w")), std::optional<double>(900));
        // A value of another type reads as absent, never as a wrong value.
        QVERIFY(!b.booleano(QStringLiteral("t")));
        QVERIFY(!b.entero(QStringLiteral("t")));
        QVERIFY(!b.real(QStringLiteral("b")));
        QVERIFY(!b.texto(QStringLiteral("nada")));
        QVERIFY(!b.textos(QStringLiteral("nada")));
        b.quitar(QStringLiteral("t"));
        QVERIFY(!AlmacenQSettings(archivo()).contiene(QStringLiteral("t")));
    }
};

QTEST_GUILESS_MAIN(TstAlmacenQSettings)
#include "tst_almacen_qsettings.moc"
