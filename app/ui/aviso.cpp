/*
 * Shows short notices at the bottom of a window, one at a time. The free functions look up the
 * window's host and hand it the text; without a host the call ends there. The host fills its label
 * and button, places itself, fades in and sets a timer that hides it again. Showing and hiding
 * both advance _turno, and the timer and the end of the fade-out compare the number they captured
 * with the present one, so a leftover from an earlier notice can't hide a newer one.
 */
#include "aviso.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "theme.h"
#include "ui/animacion.h"

namespace lunavox::ui {

namespace {
constexpr int kAltoMinimo = 48;
constexpr int kRellenoHorizontal = 16;
constexpr int kRellenoVertical = 12;
}  // namespace

void aviso(QWidget* contexto, const QString& texto) {
    aviso(contexto, texto, theme::kDuracionAviso, std::nullopt);
}

void aviso(QWidget* contexto, const QString& texto, int duracionMs, std::optional<AccionAviso> accion) {
    if (AnfitrionAvisos* anfitrion = AnfitrionAvisos::de(contexto))
        anfitrion->mostrar(texto, duracionMs, std::move(accion));
}

AnfitrionAvisos* AnfitrionAvisos::de(QWidget* contexto) {
    if (!contexto) return nullptr;
    QWidget* ventana = contexto->window();
    // The context may be the host itself, which is returned directly: findChild looks at
    // descendants, so a host that is its own window would not find itself.
    if (auto* propio = qobject_cast<AnfitrionAvisos*>(contexto)) return propio;
    return ventana ? ventana->findChild<AnfitrionAvisos*>() : nullptr;
}

AnfitrionAvisos::AnfitrionAvisos(QWidget* padre)
    : QWidget(padre),
      _texto(new QLabel(this)),
      _accion(new QPushButton(this)),
      _animacion(new Animacion(this)) {
    setObjectName(QStringLiteral("avisos"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(kRellenoHorizontal, kRellenoVertical, kRellenoVertical, kRellenoVertical);
    capa->setSpacing(theme::kEspacioS);
    _texto->setTextFormat(Qt::PlainText);
    _texto->setWordWrap(true);
    _texto->setFont(theme::fuente(theme::Estilo::CuerpoMedio));
    QPalette p = _texto->palette();
    p.setColor(QPalette::WindowText, theme::kTexto);
    _texto->setPalette(p);
    capa->addWidget(_texto, 1);
    _accion->setProperty("plano", true);
    _accion->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kAcento.name()));
    _accion->setCursor(Qt::PointingHandCursor);
    _accion->hide();
    capa->addWidget(_accion);
    connect(_accion, &QPushButton::clicked, this, [this] {
        // Copied first because the action may show another notice, and mostrar() overwrites
        // _alPulsar while the copy is still running.
        auto f = _alPulsar;
        ocultar();
        if (f) f();
    });
    hide();
    if (padre) padre->installEventFilter(this);
}

QString AnfitrionAvisos::texto() const {
    // Empty from the moment the fade-out starts, even though the label is still on screen with its
    // old text.
    return _mostrando ? _texto->text() : QString();
}

void AnfitrionAvisos::mostrar(const QString& texto, int duracionMs, std::optional<AccionAviso> accion) {
    const int turno = ++_turno;
    _texto->setText(texto);
    _alPulsar = accion ? accion->alPulsar : std::function<void()>();
    _accion->setText(accion ? accion->texto : QString());
    _accion->setVisible(accion.has_value());
    _mostrando = true;
    // Placed after the text and button are set, since the size hint depends on both.
    _colocar();
    show();
    raise();
    _animacion->iniciar(0, 1, theme::kAnimAviso, theme::kCurvaSalida,
                        [this](double t) { opacidadWidget(this, t); });
    QAccessibleEvent alerta(_texto, QAccessible::Alert);
    QAccessible::updateAccessibility(&alerta);
    Reloj::i().despues(duracionMs, this, [this, turno] {
        if (turno == _turno) ocultar();
    });
}

void AnfitrionAvisos::ocultar() {
    // A second call during the fade-out returns here, so the fade is not restarted.
    if (!_mostrando) return;
    _mostrando = false;
    const int turno = ++_turno;
    // Starts from the present opacity, so a notice dismissed halfway through its fade-in doesn't
    // jump to full first.
    _animacion->iniciar(
        _animacion->valor(), 0, theme::kAnimAviso, theme::kCurvaSalida,
        [this](double t) { opacidadWidget(this, t); },
        [this, turno] {
            if (turno == _turno) hide();
        });
}

void AnfitrionAvisos::_colocar() {
    QWidget* padre = parentWidget();
    if (!padre) return;
    const int disponible = padre->width() - 2 * theme::kMargenAviso;
    const int natural = sizeHint().width();
    // A short text is widened to the minimum and a long one stops at the maximum, but the room in
    // the parent wins over both. A parent narrower than the two margins gives 0, not a negative
    // width.
    const int ancho = std::max(
        0, std::min({disponible, theme::kAnchoAvisoMaximo, std::max(natural, theme::kAnchoAvisoMinimo)}));
    const int alto =
        std::max(kAltoMinimo, heightForWidth(ancho) > 0 ? heightForWidth(ancho) : sizeHint().height());
    const int x = (padre->width() - ancho) / 2;
    // Above the bottom controls that the notice would otherwise sit on.
    int abajo = padre->height();
    for (QWidget* w : padre->findChildren<QWidget*>()) {
        if (w == this || !w->property(kEvitarAvisos).toBool() || !w->isVisibleTo(padre)) continue;
        const QRect r(w->mapTo(padre, QPoint(0, 0)), w->size());
        // A control beside the notice, or one without height, doesn't push it up. In a parent 800
        // high with an overlapping bar whose top is at 740, abajo becomes 740.
        if (r.right() < x || r.left() > x + ancho || r.height() <= 0) continue;
        abajo = std::min(abajo, r.top());
    }
    setGeometry(x, std::max(0, abajo - theme::kMargenAviso - alto), ancho, alto);
}

bool AnfitrionAvisos::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == parentWidget() && evento->type() == QEvent::Resize && isVisible()) _colocar();
    // A child added later is stacked on top of its siblings, so the host raises itself again.
    if (objeto == parentWidget() && evento->type() == QEvent::ChildAdded && isVisible()) raise();
    return false;
}

void AnfitrionAvisos::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kSuperficieAviso);
    p.drawRoundedRect(QRectF(rect()), theme::kRadioAviso, theme::kRadioAviso);
}

}  // namespace lunavox::ui
