/*
 * Checks the initial that inicialDe picks from a name and the 32-bit value hashEstable gives a
 * text. Qt Test runs each _data slot first, then calls the slot of the same name once per row.
 * There QFETCH reads the input and QTEST compares the result with the expected column.
 */
#include <QTest>

#include "nombres.h"

using namespace lunavox;

class TstNombres : public QObject {
    Q_OBJECT

private slots:
    void inicial_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("inicial");
        QTest::newRow("latino") << QStringLiteral("aimer") << QStringLiteral("A");
        QTest::newRow("macrón") << QStringLiteral("ōtsuki") << QStringLiteral("Ō");
        QTest::newRow("macrón detrás") << QStringLiteral("Kaitō") << QStringLiteral("K");
        // QString compares UTF-16 units, so the initial must stay as E plus U+0301; a precomposed
        // É would fail.
        QTest::newRow("acento combinado") << QStringLiteral("e\u0301ter") << QStringLiteral("E\u0301");
        QTest::newRow("japonés") << QStringLiteral("宇多田") << QStringLiteral("宇");
        QTest::newRow("emoji de dos unidades") << QStringLiteral("😀 hola") << QStringLiteral("😀");
        // Zero-width joiners bind three emoji into one character, so all eight UTF-16 units must
        // come back.
        QTest::newRow("emoji con uniones")
            << QStringLiteral("👩‍👩‍👧 familia") << QStringLiteral("👩‍👩‍👧");
        QTest::newRow("bandera") << QStringLiteral("🇯🇵x") << QStringLiteral("🇯🇵");
        QTest::newRow("espacios delante") << QStringLiteral("  \tyoasobi") << QStringLiteral("Y");
        QTest::newRow("vacío") << QString() << QStringLiteral("?");
        QTest::newRow("solo espacios") << QStringLiteral("   ") << QStringLiteral("?");
    }
    void inicial() {
        QFETCH(QString, nombre);
        QTEST(inicialDe(nombre), "inicial");
    }

    // Reference values of 32-bit FNV-1a over UTF-8: a hash over UTF-16 units
    // (or over another normal form) gives other numbers for every row but the
    // ASCII ones, and so other colours.
    void hash_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<quint32>("hash");
        QTest::newRow("vacío") << QString() << 0x811c9dc5u;
        QTest::newRow("ascii") << QStringLiteral("foobar") << 0xbf9cf968u;
        QTest::newRow("macrón precompuesto") << QStringLiteral("Kait\u014d") << 0xd5c5906au;
        // Must equal the row above, so both spellings need one normal form before hashing.
        QTest::newRow("macrón combinado") << QStringLiteral("Kaito\u0304") << 0xd5c5906au;
        QTest::newRow("japonés") << QStringLiteral("宇多田") << 0xaaf831c5u;
        // This value fits in int, so without the u suffix its type would not match the quint32
        // column.
        QTest::newRow("emoji") << QStringLiteral("😀") << 0x33a29608u;
    }
    void hash() {
        QFETCH(QString, texto);
        QTEST(hashEstable(texto), "hash");
    }
};

QTEST_GUILESS_MAIN(TstNombres)
#include "tst_nombres.moc"
