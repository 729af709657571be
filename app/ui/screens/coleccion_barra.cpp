/*
 * Builds a fixed-height bar holding a back button and a title, and paints its own background over
 * a translucent widget. ponerCompacta starts two separate animations: one writes _opTitulo and the
 * label's opacity, the other writes _opFondo and asks for a repaint, where paintEvent fills the
 * bar at that opacity. Both values start at 0, so a new bar shows its button but neither title nor
 * fill.
 */
#include "ui/screens/coleccion_barra.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include "theme.h"
#include "ui/animacion.h"
#include "ui/navegador.h"
#include "ui/screens/coleccion_piezas.h"

namespace lunavox::ui {

namespace {

constexpr double kFondoBarra = 0.35;

}  // namespace

BarraColeccion::BarraColeccion(const QColor& color, QWidget* padre)
    : QWidget(padre), _color(theme::mezcla(theme::kFondo, color, kFondoBarra)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("barraColeccion"));
    setFixedHeight(theme::kAltoBarraSuperior);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(theme::kEspacioS, 0, theme::kEspacioL, 0);
    h->setSpacing(theme::kEspacioS);
    _atras =
        coleccion::boton(QStringLiteral("arrow_back"), QStringLiteral("Atrás"), this, theme::kIconoBoton);
    connect(_atras, &QToolButton::clicked, this, [this] {
        if (Navegador* n = Navegador::de(this)) n->sacarSiPuede();
    });
    h->addWidget(_atras);
    _titulo = new QLabel(this);
    _titulo->setTextFormat(Qt::PlainText);
    _titulo->setFont(theme::fuente(18, QFont::ExtraBold));
    coleccion::colorTexto(_titulo, theme::kTexto);
    // With its width hint ignored, a long title cannot widen the bar; the stretch of 1 gives it
    // whatever room is left.
    _titulo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(_titulo, 1);
    // Matches the initial _opTitulo of 0, so the first fade in starts from what is on screen.
    opacidadWidget(_titulo, 0);
    _animTitulo = new Animacion(this);
    _animFondo = new Animacion(this);
}

void BarraColeccion::ponerTitulo(const QString& titulo) {
    _titulo->setText(titulo);
}

void BarraColeccion::ponerCompacta(bool compacta) {
    // The label is held through a QPointer, so an animation step that comes after its destruction
    // updates _opTitulo and touches nothing else.
    QPointer<QLabel> titulo = _titulo;
    _animTitulo->hacia(compacta ? 1 : 0, kAnim, theme::kCurvaSalida, [this, titulo](double v) {
        _opTitulo = v;
        if (titulo) opacidadWidget(titulo, v);
    });
    _animFondo->hacia(compacta ? 1 : 0, kAnim, theme::kCurvaSalida, [this](double v) {
        _opFondo = v;
        update();
    });
}

void BarraColeccion::ponerConAtras(bool si) {
    _atras->setVisible(si);
    // Without the button the left margin grows to equal the right one, so the title does not sit
    // against the edge.
    layout()->setContentsMargins(si ? theme::kEspacioS : theme::kEspacioL, 0, theme::kEspacioL, 0);
}

void BarraColeccion::paintEvent(QPaintEvent*) {
    if (_opFondo <= 0) return;
    QPainter p(this);
    p.fillRect(rect(), theme::alfa(_color, _opFondo));
}

}  // namespace lunavox::ui
