// Emoji stamped into laid-out text: which sequences are stamped, that the
// stand-ins lay out exactly as the emoji would, and that painting puts the
// emoji where drawing the plain text would.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

#include "theme.h"
#include "ui/iconos.h"
#include "ui/texto_emoji.h"

using namespace lunavox;
using ui::TextoConEmoji;

namespace {

QFont fuente() {
    return theme::fuente(15);
}

// Lays `texto` out in lines `ancho` wide.
void maquetar(QTextLayout& capa, double ancho) {
    QTextOption op;
    op.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    capa.setTextOption(op);
    capa.beginLayout();
    double y = 0;
    for (QTextLine l = capa.createLine(); l.isValid(); l = capa.createLine()) {
        l.setLineWidth(ancho);
        l.setPosition(QPointF(0, y));
        y += 24;
    }
    capa.endLayout();
}

// The columns holding anything but the background, and how many pixels are
// strongly coloured (emoji are; white text is not).
struct Tinta {
    int izquierda = -1, derecha = -1, arriba = -1, abajo = -1, coloreados = 0;
};
Tinta tinta(const QImage& img, const QRect& zona) {
    Tinta t;
    for (int y = zona.top(); y <= zona.bottom(); ++y) {
        for (int x = zona.left(); x <= zona.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == Qt::black) continue;
            if (t.izquierda < 0 || x < t.izquierda) t.izquierda = x;
            t.derecha = std::max(t.derecha, x);
            if (t.arriba < 0) t.arriba = y;
            t.abajo = y;
            if (c.hsvSaturation() > 120 && c.value() > 80) ++t.coloreados;
        }
    }
    return t;
}

}  // namespace

class TstTextoEmoji : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
        if (!ui::esEmojiDeColor(U'\U0001F319', fuente())) QSKIP("no hay fuente de emoji en color");
    }

    void secuencias_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("sellos");
        QTest::addColumn<QString>("maquetado");
        const QString s(QChar(0x2600));
        QTest::newRow("sin emoji") << QStringLiteral("hola, ¿qué tal?") << QStringList{}
                                   << QStringLiteral("hola, ¿qué tal?");
        QTest::newRow("uno") << QStringLiteral("buenas 🌙 noches") << QStringList{QStringLiteral("🌙")}
                             << QStringLiteral("buenas %1 noches").arg(s);
        QTest::newRow("seguidos") << QStringLiteral("😂😂")
                                  << QStringList{QStringLiteral("😂"), QStringLiteral("😂")} << s + s;
        // A family joined by zero-width joiners, a skin tone and two flags are
        // one sequence each.
        QTest::newRow("unidos") << QStringLiteral("👨‍👩‍👧 👍🏽 🇪🇸🇯🇵")
                                << QStringList{QStringLiteral("👨‍👩‍👧"),
                                               QStringLiteral("👍🏽"), QStringLiteral("🇪🇸"),
                                               QStringLiteral("🇯🇵")}
                                << QStringLiteral("%1 %1 %1%1").arg(s);
        // The text font draws these itself, and Japanese is not colour.
        QTest::newRow("del texto") << QStringLiteral("☀ 日本語") << QStringList{}
                                   << QStringLiteral("☀ 日本語");
    }
    void secuencias() {
        QFETCH(QString, texto);
        QFETCH(QStringList, sellos);
        QFETCH(QString, maquetado);
        TextoConEmoji t(fuente());
        t.anadir(texto);
        QStringList hechos;
        for (const auto& e : t.emojis()) {
            QCOMPARE(t.texto().at(e.pos), QChar(0x2600));
            hechos << e.secuencia;
        }
        QCOMPARE(hechos, sellos);
        QCOMPARE(t.texto(), maquetado);
        // Unstamped pieces keep every character.
        TextoConEmoji literal(fuente());
        literal.anadir(texto, false);
        QCOMPARE(literal.texto(), texto);
        QVERIFY(literal.emojis().isEmpty());
    }

    // Lines break where they would with the emoji themselves, just as wide.
    void mismaMaqueta() {
        const QString texto = QStringLiteral(
            "El ending 🎶 de la segunda temporada 😭😭 es lo mejor que he oído 🔥 este año, sin exagerar "
            "🙌. La parte del piano al final me mata cada vez 🎹🎹🎹 de verdad 👏🏽👏🏽");
        TextoConEmoji t(fuente());
        t.anadir(texto);
        for (double ancho : {140.0, 233.0, 360.0, 900.0}) {
            QTextLayout plano(texto, fuente());
            maquetar(plano, ancho);
            QTextLayout sellado(t.texto(), fuente());
            sellado.setFormats(t.formatos());
            maquetar(sellado, ancho);
            QCOMPARE(sellado.lineCount(), plano.lineCount());
            for (int n = 0; n < plano.lineCount(); ++n)
                QVERIFY2(
                    std::abs(sellado.lineAt(n).naturalTextWidth() - plano.lineAt(n).naturalTextWidth()) < 0.5,
                    qPrintable(QStringLiteral("ancho %1, línea %2").arg(ancho).arg(n)));
        }
    }

    // The stamp lands where the emoji is drawn in place, and the stand-in
    // leaves no mark.
    void pintaDondeElTexto() {
        const QString texto = QStringLiteral("ab 🌙 cd");
        TextoConEmoji t(fuente());
        t.anadir(texto);
        QTextLayout plano(texto, fuente());
        maquetar(plano, 400);
        QTextLayout sellado(t.texto(), fuente());
        sellado.setFormats(t.formatos());
        maquetar(sellado, 400);
        for (double dpr : {1.0, 2.0}) {
            QImage a(QSize(200, 40) * dpr, QImage::Format_ARGB32_Premultiplied),
                b(QSize(200, 40) * dpr, QImage::Format_ARGB32_Premultiplied);
            a.setDevicePixelRatio(dpr);
            b.setDevicePixelRatio(dpr);
            a.fill(Qt::black);
            b.fill(Qt::black);
            const QPointF origen(10.3, 6);
            {
                QPainter p(&a);
                p.setPen(Qt::white);
                plano.draw(&p, origen);
                QPainter q(&b);
                q.setPen(Qt::white);
                sellado.draw(&q, origen);
                t.pintar(&q, sellado, origen);
            }
            // The emoji's columns, between the two words.
            const double x0 = origen.x() + plano.lineAt(0).cursorToX(3),
                         x1 = origen.x() + plano.lineAt(0).cursorToX(5);
            const QRect zona(QPoint(int(x0 * dpr), 0), QPoint(int(x1 * dpr) - 1, int(40 * dpr) - 1));
            const Tinta enSitio = tinta(a, zona), sellada = tinta(b, zona);
            QVERIFY(enSitio.coloreados > 20);
            QVERIFY2(sellada.coloreados > enSitio.coloreados * 0.8,
                     qPrintable(QStringLiteral("%1 / %2").arg(sellada.coloreados).arg(enSitio.coloreados)));
            QVERIFY(std::abs(sellada.izquierda - enSitio.izquierda) <= dpr);
            QVERIFY(std::abs(sellada.derecha - enSitio.derecha) <= dpr);
            QVERIFY(std::abs(sellada.arriba - enSitio.arriba) <= dpr);
            QVERIFY(std::abs(sellada.abajo - enSitio.abajo) <= dpr);
            // The words around it are where they were.
            const QRect antes(QPoint(0, 0), QPoint(zona.left() - 1, zona.bottom()));
            QCOMPARE(tinta(b, antes).derecha, tinta(a, antes).derecha);
        }
    }
};

QTEST_MAIN(TstTextoEmoji)
#include "tst_texto_emoji.moc"
