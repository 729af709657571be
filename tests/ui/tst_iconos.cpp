/*
 * Checks icon drawing by looking at the rendered pixels: a name must come out as a single glyph,
 * and a pixmap must carry the requested colour. The fonts are loaded once before the first case,
 * because names become glyphs only through the icon font's ligatures.
 */
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "ui/iconos.h"

using namespace lunavox;

namespace {
// Width of the inked area of `nombre` drawn 48 px high in a wide canvas.
int anchoTinta(const QString& nombre) {
    QImage img(400, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    ui::pintarIcono(p, QRectF(0, 0, 400, 64), nombre, 48, Qt::white);
    p.end();
    // Both limits start outside the image so the first inked pixel sets them. Ink from x = 176 to
    // x = 223 gives 223 - 176 + 1 = 48; with no ink `der` stays at -1 and the result is 0.
    int izq = img.width(), der = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) {
                izq = std::min(izq, x);
                der = std::max(der, x);
            }
    return der < 0 ? 0 : der - izq + 1;
}
}  // namespace

class TstIconos : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::cargarFuentes(); }

    void fuentesCargadas() {
        QCOMPARE(ui::familiaIconos(), QStringLiteral("Material Icons"));
        QCOMPARE(ui::familiaTexto(), QStringLiteral("Inter"));
    }

    // A ligature name must become one square glyph, not the letters of its name.
    void nombreSeVuelveUnGlifo_data() {
        QTest::addColumn<QString>("nombre");
        QTest::newRow("play_arrow") << QStringLiteral("play_arrow");
        QTest::newRow("favorite_border") << QStringLiteral("favorite_border");
        QTest::newRow("skip_next") << QStringLiteral("skip_next");
        // The profile's link chips and counts, and the notifications.
        for (const char* n :
             {"smart_display", "alternate_email", "photo_camera", "music_video", "forum", "public",
              "headphones", "mode_comment", "podcasts", "notifications_active", "notifications_off"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void nombreSeVuelveUnGlifo() {
        QFETCH(QString, nombre);
        const int ancho = anchoTinta(nombre);
        // A blank drawing measures 0 and fails the lower bound. A name spelled out in letters
        // would be wider than the 48-pixel square of one glyph and fail the upper one.
        QVERIFY2(ancho > 8 && ancho <= 48, qPrintable(QString::number(ancho)));
    }

    void pixmapTieneElColorPedido() {
        const QImage img = ui::pixmapIcono(QStringLiteral("pause"), 32, QColor(0xFF, 0x3D, 0x5A)).toImage();
        bool hayTinta = false;
        for (int y = 0; y < img.height() && !hayTinta; ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Only opaque pixels are compared, since the half-transparent edges can shift in
                // colour through rounding. `hayTinta` keeps an empty pixmap from passing without
                // any comparison.
                if (c.alpha() == 255) {
                    QCOMPARE(c.rgb(), QColor(0xFF, 0x3D, 0x5A).rgb());
                    hayTinta = true;
                    break;
                }
            }
        QVERIFY(hayTinta);
    }
};

QTEST_MAIN(TstIconos)
#include "tst_iconos.moc"
