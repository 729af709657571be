#include "texto_emoji.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <cmath>

namespace lunavox::ui {

namespace {

// The stand-in: a sun sign, in the text font and breaking lines as an
// ideograph does, which is how emoji break.
constexpr char16_t kSustituto = u'\u2600';

// Past these many entries a table starts again: a chat cycles through a few
// dozen emoji, not thousands.
constexpr int kMaxEntradas = 400;

struct Sello {
    QImage imagen;
    QPointF desde;  // the picture's top left from the glyph's origin on the baseline
};

// What is known of one font: its families as the text engine reads them,
// which characters come from a colour font, and each sequence's width and
// picture.
struct Tabla {
    struct Familia {
        QRawFont crudo;
        bool color;
    };
    QList<Familia> familias;
    QHash<char32_t, bool> deColor;
    double anchoSustituto = 0;
    QHash<QString, double> anchos;
    QHash<QPair<QString, double>, Sello> sellos;  // by sequence and pixel ratio
};

bool fuenteDeColor(const QRawFont& f) {
    // Bitmap colour fonts carry their pictures in these tables.
    return !f.fontTable("CBLC").isEmpty() || !f.fontTable("sbix").isEmpty();
}

Tabla& tabla(const QFont& fuente) {
    static QHash<QString, Tabla> tablas;
    const QString clave = fuente.key();
    auto it = tablas.find(clave);
    if (it != tablas.end()) return it.value();
    Tabla t;
    const QStringList familias =
        fuente.families().isEmpty() ? QStringList{fuente.family()} : fuente.families();
    for (const QString& nombre : familias) {
        QFont f(fuente);
        f.setFamilies({nombre});
        const QRawFont crudo = QRawFont::fromFont(f);
        // A family that is not installed resolves to another one: skipped.
        if (!crudo.isValid() || crudo.familyName().compare(nombre, Qt::CaseInsensitive) != 0) continue;
        t.familias.append({crudo, fuenteDeColor(crudo)});
    }
    t.anchoSustituto = QFontMetricsF(fuente).horizontalAdvance(QString(QChar(kSustituto)));
    return tablas.insert(clave, t).value();
}

double anchoDe(Tabla& t, const QFont& fuente, const QString& secuencia) {
    auto it = t.anchos.constFind(secuencia);
    if (it != t.anchos.cend()) return it.value();
    if (t.anchos.size() > kMaxEntradas) t.anchos.clear();
    return t.anchos.insert(secuencia, QFontMetricsF(fuente).horizontalAdvance(secuencia)).value();
}

const Sello& selloDe(Tabla& t, const QFont& fuente, const QString& secuencia, double dpr) {
    const QPair<QString, double> clave{secuencia, dpr};
    auto it = t.sellos.constFind(clave);
    if (it != t.sellos.cend()) return it.value();
    if (t.sellos.size() > kMaxEntradas) t.sellos.clear();
    const QFontMetricsF fm(fuente);
    // Whole pixels around the glyph, so that stamping lands it where drawing
    // it in place would.
    const QRectF caja = fm.boundingRect(secuencia)
                            .united(QRectF(0, -fm.ascent(), anchoDe(t, fuente, secuencia), fm.height()))
                            .adjusted(-2, -2, 2, 2);
    const QPointF desde(std::floor(caja.left()), std::floor(caja.top()));
    const QSizeF lado(std::ceil(caja.right()) - desde.x(), std::ceil(caja.bottom()) - desde.y());
    Sello s;
    s.desde = desde;
    s.imagen = QImage((lado * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    s.imagen.setDevicePixelRatio(dpr);
    s.imagen.fill(Qt::transparent);
    QPainter p(&s.imagen);
    p.setFont(fuente);
    p.drawText(-desde, secuencia);
    p.end();
    return t.sellos.insert(clave, s).value();
}

char32_t primero(QStringView s) {
    if (s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate())
        return QChar::surrogateToUcs4(s[0], s[1]);
    return s.isEmpty() ? 0 : s[0].unicode();
}

// No colour font covers anything below the general punctuation block.
bool puedeTenerEmoji(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x2000) return true;
    return false;
}

bool deColor(Tabla& t, char32_t c) {
    if (c < 0x2000) return false;
    auto it = t.deColor.constFind(c);
    if (it != t.deColor.cend()) return it.value();
    bool color = false;
    for (const Tabla::Familia& familia : std::as_const(t.familias)) {
        if (familia.crudo.supportsCharacter(uint(c))) {
            color = familia.color;
            break;
        }
    }
    if (t.deColor.size() > 4 * kMaxEntradas) t.deColor.clear();
    t.deColor.insert(c, color);
    return color;
}

}  // namespace

bool esEmojiDeColor(char32_t c, const QFont& f) {
    return c >= 0x2000 && deColor(tabla(f), c);
}

void TextoConEmoji::anadir(const QString& trozo, bool sellar) {
    if (!sellar || !puedeTenerEmoji(trozo)) {
        _texto += trozo;
        return;
    }
    // The font's table is found once for the whole piece, not per character.
    Tabla& t = tabla(_fuente);
    QTextBoundaryFinder grafemas(QTextBoundaryFinder::Grapheme, trozo);
    qsizetype desde = 0;
    for (qsizetype hasta = grafemas.toNextBoundary(); hasta != -1; hasta = grafemas.toNextBoundary()) {
        const QStringView g = QStringView(trozo).mid(desde, hasta - desde);
        if (!g.isEmpty() && deColor(t, primero(g))) {
            _emojis.append({int(_texto.size()), g.toString()});
            _texto += QChar(kSustituto);
        } else {
            _texto += g;
        }
        desde = hasta;
    }
}

QList<QTextLayout::FormatRange> TextoConEmoji::formatos() const {
    QList<QTextLayout::FormatRange> r;
    if (_emojis.isEmpty()) return r;
    Tabla& t = tabla(_fuente);
    r.reserve(_emojis.size());
    for (const Emoji& e : _emojis) {
        QTextCharFormat f;
        f.setForeground(Qt::transparent);
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(anchoDe(t, _fuente, e.secuencia) - t.anchoSustituto);
        r.append({e.pos, 1, f});
    }
    return r;
}

void TextoConEmoji::pintar(QPainter* p, const QTextLayout& capa, const QPointF& origen) const {
    if (_emojis.isEmpty()) return;
    Tabla& t = tabla(_fuente);
    const double dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    for (const Emoji& e : _emojis) {
        const QTextLine l = capa.lineForTextPosition(e.pos);
        if (!l.isValid()) continue;
        // Its left edge, whichever way the line runs.
        const double x = std::min(l.cursorToX(e.pos), l.cursorToX(e.pos + 1));
        const Sello& s = selloDe(t, _fuente, e.secuencia, dpr);
        p->drawImage(origen + QPointF(x, l.y() + l.ascent()) + s.desde, s.imagen);
    }
}

}  // namespace lunavox::ui
