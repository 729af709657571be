/*
 * Draws the pill buttons of a choice and provides their two looks. A style is stored in each chip
 * and read by both sizeHint, which measures, and paintEvent, which draws with the same paddings
 * and font. A click does not change the checked state, so the owner has to call ponerElegido when
 * the choice changes.
 */
#include "ui/chips.h"

#include <QPainter>
#include <QPainterPath>

#include "theme.h"
#include "ui/iconos.h"

namespace lunavox::ui {

namespace {
constexpr int kIcono = 18;
constexpr int kRelleno = 14;
constexpr int kHuecoIcono = 6;
constexpr QColor kBordeCompacto{255, 255, 255, 38};
}  // namespace

ChipOpcion::Estilo ChipOpcion::estiloNormal() {
    Estilo e;
    e.fondo = theme::kSuperficieAlta;
    e.fondoElegido = theme::kAcento;
    e.texto = theme::kTexto;
    e.textoElegido = Qt::white;
    e.icono = theme::kGrisInactivo;
    e.iconoElegido = Qt::white;
    return e;
}

ChipOpcion::Estilo ChipOpcion::estiloCompacto(const QColor& color) {
    Estilo e;
    e.fondo = theme::kFondoTarjetaMini;
    e.fondoElegido = color;
    e.texto = theme::kGrisInactivo;
    e.textoElegido = Qt::white;
    e.icono = theme::kGrisInactivo;
    e.iconoElegido = Qt::white;
    e.borde = kBordeCompacto;
    e.alto = 30;
    e.tamanoTexto = 12.5;
    return e;
}

ChipOpcion::ChipOpcion(const QString& texto, const QString& icono, Estilo estilo, QWidget* padre)
    : QAbstractButton(padre), _texto(texto), _icono(icono), _e(std::move(estilo)) {
    setCheckable(true);
    setText(texto);
    setAccessibleName(texto);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChipOpcion::ponerElegido(bool si) {
    setChecked(si);
    update();
}

QSize ChipOpcion::sizeHint() const {
    const QFontMetrics m(theme::fuente(_e.tamanoTexto, QFont::DemiBold));
    // Must add up the same widths paintEvent uses: a text 50 wide with an icon needs 28 + 50 + 24
    // = 102.
    int ancho = kRelleno * 2 + m.horizontalAdvance(_texto);
    if (!_icono.isEmpty()) ancho += kIcono + kHuecoIcono;
    return {ancho, _e.alto};
}

void ChipOpcion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool si = isChecked();
    // Half a pixel in, so that a one-pixel outline falls on whole pixels instead of blurring over
    // two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radio = r.height() / 2;
    p.setPen(!si && _e.borde.isValid() ? QPen(_e.borde, 1) : Qt::NoPen);
    QColor fondo = si ? _e.fondoElegido : _e.fondo;
    // Only an unchosen chip reacts to the pointer.
    if (!si && underMouse()) fondo = fondo.lighter(130);
    p.setBrush(fondo);
    p.drawRoundedRect(r, radio, radio);
    if (hasFocus()) {
        p.setPen(QPen(theme::kTexto, theme::kBordeFoco));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radio - 1, radio - 1);
    }
    double x = kRelleno;
    if (!_icono.isEmpty()) {
        pintarIcono(p, QRectF(x, 0, kIcono, height()), _icono, kIcono, si ? _e.iconoElegido : _e.icono);
        x += kIcono + kHuecoIcono;
    }
    p.setFont(theme::fuente(_e.tamanoTexto, QFont::DemiBold));
    p.setPen(si ? _e.textoElegido : _e.texto);
    // The extra pixel gives the text some room beyond its measured advance: a chip 102 wide with
    // an icon leaves 102 - 38 - 14 + 1 = 51 for a text of 50.
    p.drawText(QRectF(x, 0, width() - x - kRelleno + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, _texto);
}

}  // namespace lunavox::ui
