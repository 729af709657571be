/*
 * Lays out and paints the summary's short texts, runs widget entrances through a graphics effect,
 * and draws a cover whose glow is painted by the page around it. A text is measured and painted by
 * the same line-breaking routine, so the height given to the parent layout fits the lines drawn at
 * that width. Entrances are driven from outside one step at a time, and the effect is installed
 * only while some value differs from rest. For the cover, the scale is the shared state: the
 * spring changes it, and both the cover's geometry and the glow read it.
 */
#include "resumen_piezas.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>
#include <cmath>

#include "theme.h"
#include "ui/animacion.h"
#include "ui/componentes.h"
#include "ui/fondo_vivo.h"

namespace lunavox::ui::resumen {

namespace {
constexpr double kAlturaLinea = 1.1;
constexpr int kMargenTexto = 3;
// The glow is blurred on a copy this many times smaller, then drawn enlarged.
constexpr int kReduccionResplandor = 4;
}  // namespace

Texto::Texto(const QString& texto, double tamano, int peso, QColor color, int lineas, Qt::Alignment alineado,
             QWidget* padre)
    : QLabel(padre), _tamano(tamano), _color(color), _lineas(lineas), _alineado(alineado) {
    setTextFormat(Qt::PlainText);
    setText(texto);
    setFont(theme::fuente(tamano, peso));
    setWordWrap(true);
    setAlignment(alineado | Qt::AlignVCenter);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Breaks the text with the label's own font but counts height in steps of 1.1 × the size, not the
// font's line spacing. Three lines at size 20 give 3 × 22 + 6 = 72. Empty text still takes one
// line. With a null `lineas` it only measures.
double Texto::_disponer(double ancho, QList<std::pair<QString, double>>* lineas) const {
    const double alto = kAlturaLinea * _tamano;
    const QString t = text();
    QTextLayout capa(t, font());
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    capa.setTextOption(o);
    capa.beginLayout();
    int n = 0;
    for (;;) {
        QTextLine l = capa.createLine();
        if (!l.isValid()) break;
        // A zero or negative width still gives the layout a usable line width.
        l.setLineWidth(std::max(1.0, ancho));
        ++n;
        if (lineas) {
            QString trozo = t.mid(l.textStart(), l.textLength());
            // Text is cut only when the line limit is reached and characters remain. Then
            // everything from this line's start is elided, not just its own slice, so the ellipsis
            // shows that more follows. A text that fits its limit exactly stays whole.
            const bool ultima = _lineas > 0 && n == _lineas && l.textStart() + l.textLength() < t.size();
            if (ultima) trozo = fontMetrics().elidedText(t.mid(l.textStart()), Qt::ElideRight, int(ancho));
            lineas->append({trozo.trimmed(), l.naturalTextWidth()});
        }
        // Stopping here also keeps the cut lines out of the measured height.
        if (_lineas > 0 && n == _lineas) break;
    }
    capa.endLayout();
    return std::max(1, n) * alto + 2 * kMargenTexto;
}

int Texto::heightForWidth(int ancho) const {
    return int(std::ceil(_disponer(ancho, nullptr)));
}

QSize Texto::sizeHint() const {
    const int natural = fontMetrics().horizontalAdvance(text()) + 2;
    // A text up to 560 pixels asks for one line; a 900-pixel one asks for 560 and the height of
    // its wrapped lines.
    const int ancho = std::min(natural, 560);
    return {ancho, heightForWidth(ancho)};
}

QSize Texto::minimumSizeHint() const {
    // The zero width lets a layout squeeze the text freely; the height follows the current width.
    return {0, heightForWidth(std::max(1, width()))};
}

void Texto::paintEvent(QPaintEvent*) {
    QList<std::pair<QString, double>> lineas;
    _disponer(width(), &lineas);
    QPainter p(this);
    p.setFont(font());
    p.setPen(_color);
    const double alto = kAlturaLinea * _tamano;
    double y = kMargenTexto;
    for (const auto& [linea, _] : lineas) {
        p.drawText(QRectF(0, y, width(), alto), int(_alineado | Qt::AlignVCenter) | Qt::TextSingleLine,
                   linea);
        y += alto;
    }
}

// ---------------------------------------------------------------------------

void EfectoEntrada::poner(double opacidad, double dx, double bajada, double escala) {
    // Equal values return early, so a repeated step costs no repaint.
    if (opacidad == _opacidad && dx == _dx && bajada == _bajada && escala == _escala) return;
    _opacidad = opacidad;
    _dx = dx;
    _bajada = bajada;
    _escala = escala;
    // The effect's area depends on the values just stored, so Qt has to be told before the repaint
    // or the moved parts would be clipped.
    updateBoundingRect();
    update();
}

QRectF EfectoEntrada::boundingRectFor(const QRectF& r) const {
    // Growth is shared by both sides: 200 wide at scale 1.2 adds 20 left and 20 right. Scales
    // below 1 count as 1, so the rectangle does not shrink. A `_dx` of -30 extends only the left
    // edge.
    const double dx = r.width() * (std::max(_escala, 1.0) - 1) / 2;
    const double dy = r.height() * (std::max(_escala, 1.0) - 1) / 2;
    return r.adjusted(-dx + std::min(0.0, _dx), -dy + std::min(0.0, _bajada), dx + std::max(0.0, _dx),
                      dy + std::max(0.0, _bajada));
}

void EfectoEntrada::draw(QPainter* p) {
    if (_opacidad <= 0) return;
    QPoint desplazamiento;
    const QPixmap px = sourcePixmap(Qt::DeviceCoordinates, &desplazamiento, QGraphicsEffect::NoPad);
    if (px.isNull()) return;
    // The pixmap comes in device coordinates, so the painter's transform is replaced while drawing
    // and put back afterwards.
    const QTransform antes = p->worldTransform();
    const double dpr = px.devicePixelRatio();
    const QRectF r(desplazamiento, px.size() / dpr);
    // Read from the last step to the first: the centre goes to the origin, the scale applies
    // there, and the centre returns to its place plus the offset. Scaling without this would also
    // shift the widget.
    QTransform t;
    t.translate(r.center().x() + _dx * dpr, r.center().y() + _bajada * dpr);
    t.scale(_escala, _escala);
    t.translate(-r.center().x(), -r.center().y());
    p->setWorldTransform(t);
    p->setOpacity(_opacidad);
    p->drawPixmap(desplazamiento, px);
    p->setWorldTransform(antes);
}

void entrada(QWidget* w, double opacidad, double dx, double bajada, double escala) {
    if (!w) return;
    // Another kind of effect gives null here. It is left alone at rest, and replaced when an
    // entrance begins.
    auto* e = qobject_cast<EfectoEntrada*>(w->graphicsEffect());
    if (opacidad >= 1 && dx == 0 && bajada == 0 && escala == 1) {
        // Qt deletes the effect when it is taken off, so `e` must not be used after this.
        if (e) w->setGraphicsEffect(nullptr);
        return;
    }
    if (!e) w->setGraphicsEffect(e = new EfectoEntrada(w));
    e->poner(opacidad, dx, bajada, escala);
}

// ---------------------------------------------------------------------------

PortadaBrillante::PortadaBrillante(const Song& cancion, int lado, QColor color, const Contexto& ctx,
                                   QWidget* padre)
    : QWidget(padre), _lado(lado), _color(color), _anim(new Animacion(this)) {
    setObjectName(QStringLiteral("portadaNumero1"));
    setFixedSize(lado, lado);
    _cover = Cover::song(cancion, lado, ctx, 14, this);
    _cover->setAccessibleName(QStringLiteral("Portada de %1").arg(cancion.title));
    // Presses fall through to this widget, so the cover does not swallow them.
    _cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The glow: the cover's rounded square grown by the spread, in the colour
    // at 70 %, blurred once.
    const double lado0 = (lado + 2 * kExtension) / kReduccionResplandor;
    // A side of 240 gives (240 + 8) / 4 = 62 pixels; a fraction is rounded up so the shape is not
    // cut. Corner radius and blur are divided by the same factor, to look right once enlarged.
    QImage forma(int(std::ceil(lado0)), int(std::ceil(lado0)), QImage::Format_ARGB32_Premultiplied);
    forma.fill(Qt::transparent);
    {
        QPainter p(&forma);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::alfa(color, 0.7));
        const double radio = (14 + kExtension) / kReduccionResplandor;
        p.drawRoundedRect(QRectF(0, 0, lado0, lado0), radio, radio);
    }
    // A blur radius of 60 is a Gaussian of sigma ≈ 0.58 × 60 + 0.5.
    _resplandor = desenfocar(forma, (0.57735 * kDifuminado + 0.5) / kReduccionResplandor);
    _colocar();
}

void PortadaBrillante::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Show events come again after each hiding; the flag lets the spring run once.
    if (_empezado) return;
    _empezado = true;
    _anim->iniciar(kDesde, 1.0, kDuracion, theme::kCurvaElastica, [this](double v) {
        _escala = v;
        _colocar();
        // The glow lies on the page behind.
        if (parentWidget())
            window()->update(QRect(mapTo(window(), QPoint(0, 0)), size()).adjusted(-120, -120, 120, 120));
    });
}

void PortadaBrillante::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _colocar();
}

void PortadaBrillante::_colocar() {
    // A side of 240 at scale 0.6 gives 144, placed 48 in from each edge. The cover keeps at least
    // one pixel.
    const int l = std::max(1, int(std::lround(_lado * _escala)));
    _cover->setGeometry((width() - l) / 2, (height() - l) / 2, l, l);
}

void PortadaBrillante::pintarResplandor(QPainter& p, QPointF origen) {
    if (_resplandor.isNull() || !isVisible()) return;
    const double lado = (_lado + 2 * kExtension) * _escala;
    // The room the blurred image has on each side beyond the grown square, in full-size pixels. If
    // it were 110 wide for a side of 240, that is (440 - 248) / 2 = 96, times the scale.
    const double margen =
        (_resplandor.width() * kReduccionResplandor - (_lado + 2 * kExtension)) / 2 * _escala;
    const QPointF centro = origen + QPointF(width() / 2.0, height() / 2.0);
    const double total = lado + 2 * margen;
    const QRectF destino(centro.x() - total / 2, centro.y() - total / 2, total, total);
    // While the size changes, a cached copy would be remade at each step, so the small image is
    // stretched directly.
    if (_escala != 1 || p.transform().isScaling()) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(destino, _resplandor);
        p.restore();
        return;
    }
    // At rest the glow is drawn from a copy at its shown size: the page
    // repaints it with every step of the drift.
    const int lado1 = int(std::lround(total));
    // The cached copy is made on first use and again only if the rounded size changes.
    if (_resplandorFinal.width() != lado1)
        _resplandorFinal = QPixmap::fromImage(
            _resplandor.scaled(lado1, lado1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.drawPixmap(destino.topLeft(), _resplandorFinal);
}

}  // namespace lunavox::ui::resumen
