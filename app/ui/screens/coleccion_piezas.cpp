/*
 * Supplies the drawing and sizing behind the page's labels, header background and icon buttons.
 * EtiquetaLineas wraps its text twice, once through QLabel to report a capped height to the layout
 * and once with QTextLayout to draw the lines that fit under the cap. boton builds a BotonRedondo
 * with an icon from iconoFijo, whose cache is shared by all callers, and the button then paints
 * its own round background by state.
 */
#include "ui/screens/coleccion_piezas.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>
#include <algorithm>

#include "theme.h"
#include "ui/iconos.h"

namespace lunavox::ui::coleccion {

namespace {

constexpr double kDegradadoAlto = 0.55;
constexpr double kDegradadoMedio = 0.15;

// Draws at twice the size with a pixel ratio of 2, so a `lado` of 24 makes a 48 px pixmap while
// the drawing coordinates stay 24 wide.
QIcon iconoContorno(const QString& nombre, int lado, const QColor& color) {
    QPixmap pm(lado * 2, lado * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    pintarIconoContorno(p, QRectF(0, 0, lado, lado), nombre, lado, color);
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pm);
}

}  // namespace

EtiquetaLineas::EtiquetaLineas(int lineas, QWidget* padre) : QLabel(padre), _lineas(lineas) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void EtiquetaLineas::ponerFuente(const QFont& f) {
    // Kept apart from the widget's font so that event can tell when a style has replaced it.
    _propia = f;
    setFont(f);
}

bool EtiquetaLineas::event(QEvent* e) {
    // The base class goes first, so a font set by the style is already in place when it is
    // compared with the chosen one.
    const bool r = QLabel::event(e);
    if ((e->type() == QEvent::Polish || e->type() == QEvent::StyleChange) && _propia && font() != *_propia)
        setFont(*_propia);
    return r;
}

int EtiquetaLineas::heightForWidth(int ancho) const {
    // Layouts ask again on every change below the header (a filter
    // keystroke resizes the list); wrapping the same text is not redone.
    if (ancho == _ancho && text() == _texto && font() == _fuente) return _alto;
    const int entero = QLabel::heightForWidth(ancho);
    // With a line spacing of 20 and two lines the cap is 40: text needing 100 reports 40, and text
    // needing 20 still reports 20.
    const int tope = QFontMetrics(font()).lineSpacing() * _lineas;
    _ancho = ancho;
    _texto = text();
    _fuente = font();
    _alto = std::min(entero, tope);
    return _alto;
}

void EtiquetaLineas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const QFontMetrics fm(font());
    QTextLayout capa(text(), font());
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WordWrap);
    capa.setTextOption(opcion);
    capa.beginLayout();
    QList<QTextLine> lineas;
    while (lineas.size() < _lineas) {
        QTextLine l = capa.createLine();
        if (!l.isValid()) break;
        // The width decides where this line ends, and so where the next createLine starts; it has
        // to be set before the loop goes round.
        l.setLineWidth(width());
        lineas << l;
    }
    capa.endLayout();
    int y = 0;
    for (int i = 0; i < lineas.size(); ++i) {
        const QTextLine& l = lineas[i];
        QString trozo = text().mid(l.textStart(), l.textLength()).trimmed();
        const bool ultima = i == lineas.size() - 1;
        // When text remains after the last line allowed, everything from that line's start is
        // elided to the width. If it starts at 30 and holds 25 of 80 characters, the text from 30
        // on is shortened.
        if (ultima && l.textStart() + l.textLength() < text().size())
            trozo = fm.elidedText(text().mid(l.textStart()).simplified(), Qt::ElideRight, width());
        const int anchoTrozo = fm.horizontalAdvance(trozo);
        int x = 0;
        // Centring uses the measured piece, since trimming or eliding changes its width; other
        // horizontal alignments are drawn from the left.
        if (alignment() & Qt::AlignHCenter) x = (width() - anchoTrozo) / 2;
        p.drawText(QRect(x, y, width() - x, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, trozo);
        y += fm.lineSpacing();
    }
}

// A minimum width of 0 lets a layout narrow the label below its longest word.
QSize EtiquetaLineas::minimumSizeHint() const {
    return {0, QFontMetrics(font()).lineSpacing()};
}

FondoCabecera::FondoCabecera(QWidget* padre) : QWidget(padre), _color(theme::kAzul) {}

void FondoCabecera::ponerColor(const QColor& c) {
    _color = c;
    update();
}

void FondoCabecera::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, theme::alfa(_color, kDegradadoAlto));
    g.setColorAt(0.5, theme::alfa(_color, kDegradadoMedio));
    g.setColorAt(1, theme::kFondo);
    // The upper gradient stops are see-through, so the page background goes under them; the last
    // stop is that same colour, which leaves no edge at the bottom.
    p.fillRect(rect(), theme::kFondo);
    p.fillRect(rect(), g);
}

// Keeps one icon per combination of arguments for the life of the process. The reference points
// into the hash and a later insert may move it, so copy the icon instead of holding on to it.
const QIcon& iconoFijo(const QString& nombre, int lado, const QColor& color, bool contorno,
                       bool igualDesactivado) {
    static QHash<QString, QIcon> hechos;
    // Every argument that changes the look has to be part of this key, or two different icons
    // would share one entry.
    const QString clave = QStringLiteral("%1/%2/%3/%4/%5")
                              .arg(nombre)
                              .arg(lado)
                              .arg(color.rgba())
                              .arg(contorno)
                              .arg(igualDesactivado);
    auto it = hechos.find(clave);
    if (it == hechos.end()) {
        QIcon i = contorno ? iconoContorno(nombre, lado, color) : icono(nombre, lado, color);
        // The done state of download-all is disabled yet keeps its green.
        if (igualDesactivado) i.addPixmap(i.pixmap(lado, lado), QIcon::Disabled);
        it = hechos.insert(clave, i);
    }
    return *it;
}

void colorTexto(QWidget* w, const QColor& c) {
    // Starts from the widget's present palette so that its other colours are kept.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

void BotonRedondo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled button gets no background even under the pointer, and pressed wins over hover or
    // focus.
    const bool activo = isEnabled();
    QColor fondo = Qt::transparent;
    if (activo && isDown())
        fondo = theme::kPulsado;
    else if (activo && (underMouse() || hasFocus()))
        fondo = theme::kHover;
    if (fondo.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        // The half-pixel inset keeps the smoothed edge of the circle inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QSize lado = iconSize();
    const QRect r(QPoint((width() - lado.width()) / 2, (height() - lado.height()) / 2), lado);
    icon().paint(&p, r, Qt::AlignCenter, activo ? QIcon::Normal : QIcon::Disabled);
}

QToolButton* boton(const QString& nombre, const QString& ayuda, QWidget* padre, int lado) {
    auto* b = new BotonRedondo(padre);
    // Makes Qt repaint the button when the pointer enters or leaves, so paintEvent reads
    // underMouse() again.
    b->setAttribute(Qt::WA_Hover);
    b->setIcon(iconoFijo(nombre, lado, theme::kTexto));
    b->setIconSize(QSize(lado, lado));
    b->setToolTip(ayuda);
    b->setAccessibleName(ayuda);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // Equal sides make the ellipse in BotonRedondo::paintEvent a circle; `lado` sizes the icon
    // alone.
    b->setFixedSize(theme::kBotonIcono, theme::kBotonIcono);
    return b;
}

}  // namespace lunavox::ui::coleccion
