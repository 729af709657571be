/*
 * Builds the program's look as one Tema value (palette, style sheet and style object) and installs
 * it on the application. The colour and font helpers come first; the palette, the sheet and the
 * custom painting then draw on them and on the constants of theme.h. Work is split between two
 * layers: the sheet styles menus, buttons and scroll bars, while the proxy style paints sliders,
 * field panels and switches. temaLunavox() allocates the style and aplicar() hands it to
 * QApplication, so a Tema is built first and then applied.
 */
#include "theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <cstdlib>
#include <iterator>

#include "nombres.h"
#include "ui/iconos.h"

namespace lunavox::theme {

// The remainder is taken before the absolute value, so even the lowest qint64 stays in range. With
// five colours, -7 % 5 is -2, which picks index 2, kAzul.
QColor colorDePaleta(qint64 n) {
    constexpr qint64 kColores = std::size(kPaletaNombres);
    return kPaletaNombres[std::abs(n % kColores)];
}

// A name keeps its colour only while hashEstable() and the order and length of kPaletaNombres stay
// the same; adding a colour there recolours existing names.
QColor colorDeNombre(const QString& nombre) {
    return colorDePaleta(hashEstable(nombre));
}

QColor alfa(QColor c, double opacidad) {
    c.setAlphaF(static_cast<float>(std::clamp(opacidad, 0.0, 1.0)));
    return c;
}

QColor mezcla(const QColor& c, const QColor& hacia, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Each channel moves linearly and is rounded. kAcento mixed 0.12 towards white keeps red at
    // 255, takes green from 61 to 84 and blue from 90 to 110. The clamp on t keeps the results
    // within 0..255.
    auto canal = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(canal(c.red(), hacia.red()), canal(c.green(), hacia.green()), canal(c.blue(), hacia.blue()),
                  canal(c.alpha(), hacia.alpha()));
}

QLinearGradient degradadoMarca(const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    // The stops lie along the diagonal of r in the painter's own coordinates, so a gradient kept
    // by a caller no longer fits once the rectangle moves or changes size.
    g.setColorAt(0, kAcento);
    g.setColorAt(kParadaVioleta, kVioleta);
    g.setColorAt(1, kAzul);
    return g;
}

// 16 pixels become 12 points and 11 become 8.25; QFont's pixel setter takes whole numbers only.
void ponerTamano(QFont& f, double pixeles) {
    // Logical pixels at the reference 96 dpi, so fractional sizes survive.
    f.setPointSizeF(pixeles * 72.0 / 96.0);
}

// The result is a copy of the application font at the time of the call: setting another
// application font later does not change fonts already handed out.
QFont fuente(double pixeles, int peso) {
    // The application font carries the family list (text, Japanese, emoji).
    QFont f = QApplication::font();
    ponerTamano(f, pixeles);
    // Weights are on the 1 to 1000 scale, so 400 is normal and 700 bold, and the number can be
    // cast directly.
    f.setWeight(static_cast<QFont::Weight>(peso));
    return f;
}

QFont fuente(Estilo estilo) {
    struct Def {
        double tamano;
        int peso;
        double espaciado;
    };
    // Indexed by the numeric value of Estilo, so rows must keep the order of the enumerators:
    // TitularPequeno is value 5 and gets {24, 800, -0.3}. A new style needs its row at the same
    // position, because nothing checks the two against each other.
    static constexpr Def kDefs[] = {
        {57, 400, -0.25}, {45, 400, 0},    {36, 400, 0},     // display
        {32, 800, -0.5},  {28, 800, -0.4}, {24, 800, -0.3},  // headlines
        {22, 700, 0},     {16, 600, 0.15}, {14, 500, 0.1},   // titles
        {16, 400, 0.5},   {14, 400, 0.25}, {12, 400, 0.4},   // body
        {14, 500, 0.1},   {12, 500, 0.5},  {11, 500, 0.5},   // labels
    };
    const Def& d = kDefs[static_cast<int>(estilo)];
    QFont f = fuente(d.tamano, d.peso);
    // Spacing is in pixels. Zero leaves the application font's own spacing in place.
    if (d.espaciado != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, d.espaciado);
    return f;
}

namespace {

// Alpha is written as QColor stores it, 0 to 255: kDivisor becomes rgba(255,255,255,18).
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Fusion underneath, with the controls whose look the design fixes drawn here:
// sliders, text-field panels and switches (check boxes marked "interruptor").
class EstiloLunavox : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style, which answers whatever the overrides below do
    // not handle.
    EstiloLunavox() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        switch (m) {
            // 28 pixels across the track, enough for the halo of radius 14 to be drawn without
            // being cut off on that axis.
            case PM_SliderThickness:
                return 2 * kRadioHalo;
            // The handle must be as long as the drawn thumb, 12 pixels: pintarDeslizador() insets
            // the track by half of that so its ends meet the handle's extreme positions.
            case PM_SliderLength:
            case PM_SliderControlThickness:
                return 2 * kRadioPulgar;
            // Only marked check boxes get the 40 by 24 switch size; the others, and calls without
            // a widget, fall through to Fusion's metric.
            case PM_IndicatorWidth:
                if (esInterruptor(w)) return 40;
                break;
            case PM_IndicatorHeight:
                if (esInterruptor(w)) return 24;
                break;
            default:
                break;
        }
        return QProxyStyle::pixelMetric(m, o, w);
    }

    int styleHint(StyleHint h, const QStyleOption* o, const QWidget* w, QStyleHintReturn* r) const override {
        // A click on a track jumps there, as media sliders do.
        if (h == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        // Turns off Qt's other reaction to a click on the track, moving one page step towards it.
        if (h == SH_Slider_PageSetButtons) return Qt::NoButton;
        if (h == SH_ToolTip_WakeUpDelay) return kRetardoAyudaGeneral;
        return QProxyStyle::styleHint(h, o, w, r);
    }

    void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p,
                       const QWidget* w) const override {
        switch (e) {
            case PE_PanelLineEdit: {
                p->save();
                p->setRenderHint(QPainter::Antialiasing);
                // The inset of 0.75 is half of kBordeFoco, so the outer edge of the focus stroke
                // falls on the widget's edge instead of being clipped. Change both together.
                const QRectF r = QRectF(o->rect).adjusted(0.75, 0.75, -0.75, -0.75);
                p->setPen(Qt::NoPen);
                p->setBrush(kSuperficieAlta);
                p->drawRoundedRect(r, kRadioCampo, kRadioCampo);
                if (o->state.testFlag(State_HasFocus)) {
                    p->setPen(QPen(kAcento, kBordeFoco));
                    p->setBrush(Qt::NoBrush);
                    p->drawRoundedRect(r, kRadioCampo, kRadioCampo);
                }
                p->restore();
                return;
            }
            // Draws nothing on purpose: the panel above already includes its focus border, and
            // Fusion's frame would appear on top of it.
            case PE_FrameLineEdit:
                return;
            case PE_IndicatorCheckBox:
                if (esInterruptor(w)) {
                    pintarInterruptor(o, p);
                    return;
                }
                break;
            default:
                break;
        }
        QProxyStyle::drawPrimitive(e, o, p, w);
    }

    void drawComplexControl(ComplexControl c, const QStyleOptionComplex* o, QPainter* p,
                            const QWidget* w) const override {
        if (c == CC_Slider) {
            // The cast gives null when the option is not a slider's, and the base style then draws
            // the control.
            if (const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(o)) {
                pintarDeslizador(s, p, w);
                return;
            }
        }
        QProxyStyle::drawComplexControl(c, o, p, w);
    }

private:
    // Reads a dynamic property, so a widget that never set it counts as an ordinary check box, and
    // so does a null widget.
    static bool esInterruptor(const QWidget* w) { return w && w->property("interruptor").toBool(); }

    void pintarDeslizador(const QStyleOptionSlider* s, QPainter* p, const QWidget* w) const {
        const QRect surco = subControlRect(CC_Slider, s, SC_SliderGroove, w);
        const QRect mango = subControlRect(CC_Slider, s, SC_SliderHandle, w);
        const bool horizontal = s->orientation == Qt::Horizontal;
        const QPointF centro = QRectF(mango).center();
        const bool activo = s->state.testFlag(State_Enabled);
        // The painter belongs to the caller, so the pen, brush and antialiasing set here are
        // undone by the restore() at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        QRectF pista;
        QRectF hecho;
        if (horizontal) {
            const double y = QRectF(surco).center().y() - kPistaDeslizador / 2.0;
            // Shortened by the thumb's radius at both ends, so the thumb's centre can reach each
            // end while the whole thumb stays inside. A groove 200 wide starting at 0 gives a
            // track from 6 to 194.
            pista =
                QRectF(surco.left() + kRadioPulgar, y, surco.width() - 2 * kRadioPulgar, kPistaDeslizador);
            // The filled part ends at the thumb's centre: with the track starting at 6 and the
            // centre at 100, it is 94 wide. For a horizontal slider, upsideDown means the minimum
            // is on the right, so the fill then runs from the thumb to the right end.
            hecho = QRectF(pista.left(), y, centro.x() - pista.left(), kPistaDeslizador);
            if (s->upsideDown) hecho = QRectF(centro.x(), y, pista.right() - centro.x(), kPistaDeslizador);
        } else {
            const double x = QRectF(surco).center().x() - kPistaDeslizador / 2.0;
            pista =
                QRectF(x, surco.top() + kRadioPulgar, kPistaDeslizador, surco.height() - 2 * kRadioPulgar);
            hecho = QRectF(x, centro.y(), kPistaDeslizador, pista.bottom() - centro.y());
            if (s->upsideDown) hecho = QRectF(x, pista.top(), kPistaDeslizador, centro.y() - pista.top());
        }
        const double radioPista = kPistaDeslizador / 2.0;
        p->setBrush(kPistaInactiva);
        p->drawRoundedRect(pista, radioPista, radioPista);
        p->setBrush(activo ? kTexto : kTextoTenue);
        p->drawRoundedRect(hecho, radioPista, radioPista);
        if (s->activeSubControls.testFlag(SC_SliderHandle) &&
            (s->state.testFlag(State_Sunken) || s->state.testFlag(State_MouseOver))) {
            // Pressing takes precedence over hovering and gives the stronger halo. It is painted
            // before the thumb so that it lies underneath.
            p->setBrush(s->state.testFlag(State_Sunken) ? kHaloDeslizador : alfa(kTexto, 0.08));
            p->drawEllipse(centro, kRadioHalo, kRadioHalo);
        }
        // Painted after the track and its fill, so the thumb covers the point where the two meet.
        p->setBrush(activo ? kTexto : kTextoTenue);
        p->drawEllipse(centro, kRadioPulgar, kRadioPulgar);
        if (s->state.testFlag(State_HasFocus)) {
            p->setPen(QPen(kAcento, 1.5));
            p->setBrush(Qt::NoBrush);
            // The radius of 9 leaves a gap around the thumb of 6 and still fits in the 28 pixel
            // thickness.
            p->drawEllipse(centro, kRadioPulgar + 3, kRadioPulgar + 3);
        }
        p->restore();
    }

    static void pintarInterruptor(const QStyleOption* o, QPainter* p) {
        const bool encendido = o->state.testFlag(State_On);
        // For a 40 by 24 indicator the track is 38 by 20 with fully round ends. The knob is then
        // 14 across, with its left edge at x = 4 when off and x = 22 when on, 3 pixels from the
        // track's edge either way.
        const QRectF r = QRectF(o->rect).adjusted(1, 2, -1, -2);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(encendido ? kAcento : kPistaInactiva);
        p->drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const double d = r.height() - 6;
        const double x = encendido ? r.right() - 3 - d : r.left() + 3;
        p->setBrush(encendido ? QColor(Qt::white) : kGrisInactivo);
        p->drawEllipse(QRectF(x, r.top() + 3, d, d));
        if (o->state.testFlag(State_HasFocus)) {
            p->setPen(QPen(kTexto, 1.2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(r.adjusted(-1, -1, 1, 1), r.height() / 2 + 1, r.height() / 2 + 1);
        }
        p->restore();
    }
};

QPalette paleta() {
    QPalette p;
    // Sets the role in the active, inactive and disabled groups at once, so a window that loses
    // focus keeps its colours.
    const auto todos = [&p](QPalette::ColorRole rol, const QColor& c) { p.setColor(QPalette::All, rol, c); };
    todos(QPalette::Window, kFondo);
    todos(QPalette::WindowText, kTexto);
    todos(QPalette::Base, kSuperficie);
    todos(QPalette::AlternateBase, kSuperficieAlta);
    todos(QPalette::Text, kTexto);
    todos(QPalette::Button, kSuperficieAlta);
    todos(QPalette::ButtonText, kTexto);
    todos(QPalette::BrightText, Qt::white);
    todos(QPalette::Highlight, kAcento);
    todos(QPalette::HighlightedText, Qt::white);
    todos(QPalette::ToolTipBase, kSuperficieAviso);
    todos(QPalette::ToolTipText, kTexto);
    todos(QPalette::PlaceholderText, kTextoTenue);
    todos(QPalette::Link, kAcento);
    todos(QPalette::LinkVisited, kVioleta);
    todos(QPalette::Light, kSuperficieAviso);
    todos(QPalette::Midlight, kSuperficieAlta);
    todos(QPalette::Mid, kSuperficie);
    todos(QPalette::Dark, kFondo);
    todos(QPalette::Shadow, Qt::black);
    // Has to follow the calls above, since they also write the disabled group and would overwrite
    // this grey.
    for (auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, rol, kGrisOscuro);
    return p;
}

QString hojaEstilo() {
    const QString texto = rgba(kTexto);
    const QString tenue = rgba(kTextoTenue);
    const QString divisor = rgba(kDivisor);
    const QString alta = rgba(kSuperficieAlta);
    const QString aviso = rgba(kSuperficieAviso);
    const QString acento = rgba(kAcento);
    const QString hover = rgba(kHover);
    const QString asa = rgba(alfa(Qt::white, 0.16));
    const QString asaHover = rgba(alfa(Qt::white, 0.28));
    QString h;
    // The multi-argument arg() fills all the places in one pass by position, so the order of the
    // arguments must match the numbers in the text; a number may appear more than once.
    h += QStringLiteral(
             "QToolTip { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
             " padding: 5px 8px; }\n")
             .arg(aviso, texto, divisor);
    h += QStringLiteral(
             "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
             " padding: 6px; }\n"
             "QMenu::item { padding: 8px 28px 8px 14px; border-radius: 6px; }\n"
             "QMenu::item:selected { background: %4; }\n"
             "QMenu::item:disabled { color: %5; }\n"
             "QMenu::separator { height: 1px; background: %3; margin: 5px 8px; }\n")
             .arg(alta, texto, divisor, aviso, tenue);
    // A bar of 10 less the 2 pixel margins leaves a handle 6 wide, so its radius of 3 makes round
    // ends. The zero-sized line controls remove the arrow buttons.
    h += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }\n"
             "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; margin: "
             "2px; }\n"
             "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; margin: "
             "2px; }\n"
             "QScrollBar::handle:hover { background: %2; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
             .arg(asa, asaHover);
    // The selector also matches subclasses such as lists and text editors, so whatever is behind
    // them shows through.
    h += QStringLiteral("QAbstractScrollArea { background: transparent; border: none; }\n");
    // Sets no background or border for QLineEdit, which leaves the field's panel to EstiloLunavox.
    h += QStringLiteral(
             "QLineEdit, QPlainTextEdit, QTextEdit { color: %1; padding: 10px 14px;"
             " selection-background-color: %2; selection-color: white; }\n")
             .arg(texto, acento);
    // A minimum height of 20 plus 8 of padding above and below gives 36, and half of that is the
    // radius of 18. The "primario" and "plano" variants depend on dynamic properties: set them
    // before the widget is first styled, or polish it again after a change.
    h += QStringLiteral(
             "QPushButton { background: %1; color: %2; border: none; border-radius: 18px; padding: 8px 18px;"
             " min-height: 20px; font-weight: 600; }\n"
             "QPushButton:hover { background: %3; }\n"
             "QPushButton:pressed { background: %4; }\n"
             "QPushButton:disabled { color: %5; }\n"
             "QPushButton[primario=\"true\"] { background: %6; color: white; }\n"
             "QPushButton[primario=\"true\"]:hover { background: %7; }\n"
             "QPushButton[plano=\"true\"] { background: transparent; color: %8; padding: 8px 12px; }\n"
             "QPushButton[plano=\"true\"]:hover { background: %9; }\n")
             .arg(alta, texto, aviso, rgba(kGrisOscuro), rgba(kGrisOscuro), acento,
                  rgba(mezcla(kAcento, Qt::white, 0.12)), tenue, hover);
    h += QStringLiteral("QCheckBox { color: %1; spacing: 10px; }\n").arg(texto);
    // Equal minimum and maximum heights keep the line at one pixel whatever the layout offers.
    h += QStringLiteral(
             "QFrame[divisor=\"true\"] { background: %1; border: none; min-height: 1px;"
             " max-height: 1px; }\n")
             .arg(divisor);
    return h;
}

}  // namespace

Tema temaLunavox() {
    Tema t;
    t.paleta = paleta();
    t.hojaEstilo = hojaEstilo();
    // Each call allocates a new style, and copies of the Tema share its pointer. Until aplicar()
    // passes it on, the caller is responsible for it.
    t.estilo = new EstiloLunavox;
    return t;
}

void aplicar(QApplication& app, Tema tema) {
    // The style goes first because changing it can reset the application's palette. QApplication
    // takes ownership and deletes the style it replaces, so a Tema should not be applied again
    // after another has taken its place. A null style keeps the current one.
    if (tema.estilo) QApplication::setStyle(tema.estilo);
    QApplication::setPalette(tema.paleta);
    app.setStyleSheet(tema.hojaEstilo);
}

}  // namespace lunavox::theme
