/*
 * Paints and drives two hand-drawn widgets, a pill with text and a numbered square. Left clicks
 * and the Space, Return or Enter keys meet in each one's pulsar(), which runs the callback given
 * at construction. The square does not light itself when pressed: its owner answers the callback
 * by calling ponerEncendida, which moves _oro between 0 and 1, and both its fill and its number
 * take their colours from that one value. Sizes and painting of the pill share the same padding
 * and icon constants, so sizeHint and paintEvent must change together.
 */
#include "ui/screens/cancion_piezas.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "theme.h"
#include "ui/animacion.h"
#include "ui/componentes.h"
#include "ui/iconos.h"

namespace lunavox::ui::cancion {

namespace {

constexpr int kHuecoIcono = 4;

// Mixes each channel in a straight line: t = 0 gives `a`, t = 1 gives `b`, and the result is
// opaque because alpha is not passed on. Halfway between kOscuro and kOro, red goes from 33 to 245
// and lands on 139.
QColor mezclar(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

bool esPulsar(const QKeyEvent* e) {
    return e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

}  // namespace

// ---------------------------------------------------------------------------
// Chip

Chip::Chip(QString texto, QColor color, QString icono, std::function<void()> accion, QWidget* padre)
    : QWidget(padre),
      _texto(unaLinea(std::move(texto))),
      _color(color),
      _icono(std::move(icono)),
      _accion(std::move(accion)) {
    // With Maximum the chip can shrink below sizeHint but does not grow past it, so spare width in
    // a row stays outside the pill.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (_accion) {
        accesibleComoBoton(this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
    setAccessibleName(_texto);
    setToolTip(ayudaPlana(_texto));
}

QColor Chip::colorTexto() const {
    return mezclar(_color, Qt::white, kHaciaBlanco);
}

QSize Chip::sizeHint() const {
    const QFontMetrics fm(theme::fuente(kTamanoTexto, QFont::Bold));
    // The last pixel is slack that paintEvent gives back to the text box. A 60-pixel text without
    // icon asks for 20 + 60 + 1 = 81, and painting then leaves 81 - 10 - 10 + 1 = 62 for it, so
    // rounding does not elide a text that fits.
    int ancho = 2 * kRellenoX + fm.horizontalAdvance(_texto) + 1;
    if (!_icono.isEmpty()) ancho += kIcono + kHuecoIcono;
    return {ancho, std::max(fm.height(), kIcono) + 2 * kRellenoY};
}

QSize Chip::minimumSizeHint() const {
    // Counts padding and icon but no text, since paintEvent can elide the text as far as needed.
    return {2 * kRellenoX + (_icono.isEmpty() ? 0 : kIcono + kHuecoIcono), sizeHint().height()};
}

void Chip::pulsar() {
    if (_accion) _accion();
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radio = r.height() / 2;
    QColor fondo = _color;
    // Hovering raises the fill from 0.22 to 0.32, but only on a chip with an action; a plain fact
    // does not react.
    fondo.setAlphaF(float(kOpacidadFondo + (_accion && _encima ? 0.1 : 0.0)));
    p.setPen(Qt::NoPen);
    p.setBrush(fondo);
    p.drawRoundedRect(r, radio, radio);
    const QColor texto = colorTexto();
    double x = kRellenoX;
    if (!_icono.isEmpty()) {
        pintarIcono(p, QRectF(x, 0, kIcono, height()), _icono, kIcono, texto);
        x += kIcono + kHuecoIcono;
    }
    const QFont f = theme::fuente(kTamanoTexto, QFont::Bold);
    p.setFont(f);
    p.setPen(texto);
    // The clamp keeps the box from getting a negative width when the chip is narrower than its
    // padding and icon.
    const QRectF caja(x, 0, std::max(0.0, width() - x - kRellenoX + 1), height());
    p.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(_texto, Qt::ElideRight, int(caja.width())));
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, r, radio);
}

void Chip::mouseReleaseEvent(QMouseEvent* e) {
    // The release must fall inside the chip, so dragging off it before letting go cancels the
    // press.
    if (_accion && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        pulsar();
    else
        QWidget::mouseReleaseEvent(e);
}

void Chip::keyPressEvent(QKeyEvent* e) {
    if (_accion && esPulsar(e))
        pulsar();
    else
        QWidget::keyPressEvent(e);
}

void Chip::enterEvent(QEnterEvent*) {
    _encima = true;
    update();
}

void Chip::leaveEvent(QEvent*) {
    _encima = false;
    update();
}

// ---------------------------------------------------------------------------
// CasillaNota

CasillaNota::CasillaNota(int numero, std::function<void(int)> alPulsar, QWidget* padre)
    : QWidget(padre), _numero(numero), _alPulsar(std::move(alPulsar)), _anim(new Animacion(this)) {
    setFixedSize(kLado, kLado);
    accesibleComoBoton(this);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const QString nombre = QStringLiteral("Valorar con %1").arg(numero);
    setAccessibleName(nombre);
    setToolTip(nombre);
}

void CasillaNota::ponerEncendida(bool si, bool animar) {
    const bool cambia = si != _encendida;
    _encendida = si;
    // The animation is stopped before _oro is written, because one still running would overwrite
    // the final colour on its next step.
    if (!animar) {
        _anim->parar();
        _oro = si ? 1 : 0;
        update();
        return;
    }
    // A repeated call with the same state returns here and leaves a change of colour already under
    // way to finish.
    if (!cambia) return;
    _anim->hacia(si ? 1 : 0, kAnimColor, QEasingCurve(QEasingCurve::Linear), [this](double v) {
        _oro = v;
        update();
    });
}

QColor CasillaNota::colorActual() const {
    return mezclar(kOscuro, kOro, _oro);
}

void CasillaNota::pulsar() {
    if (_alPulsar) _alPulsar(_numero);
}

void CasillaNota::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(colorActual());
    p.drawRoundedRect(r, kRadio, kRadio);
    p.setFont(theme::fuente(13, QFont::Bold));
    // The number darkens from grey to black in step with the fill, which keeps it readable
    // throughout the animation.
    p.setPen(mezclar(kNumeroApagado, Qt::black, _oro));
    p.drawText(r, Qt::AlignCenter, QString::number(_numero));
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, r, kRadio);
}

void CasillaNota::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        pulsar();
    else
        QWidget::mouseReleaseEvent(e);
}

void CasillaNota::keyPressEvent(QKeyEvent* e) {
    if (esPulsar(e))
        pulsar();
    else
        QWidget::keyPressEvent(e);
}

}  // namespace lunavox::ui::cancion
