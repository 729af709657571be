/*
 * Makes scroll areas draggable through QScroller and builds pull-to-refresh on the overshoot it
 * reports. An application-wide filter reacts to areas being polished or shown and sets up each
 * accepted one once, marking it with a property. For refresh, a helper per area follows the
 * viewport's scroll events, shows the pull on a round indicator and arms itself past the
 * threshold. When the drag ends while armed, it runs the page's coroutine and keeps the indicator
 * turning until that finishes.
 */
#include "scroll.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollEvent>
#include <QScroller>
#include <QScrollerProperties>
#include <QTextEdit>

#include "theme.h"
#include "ui/animacion.h"

namespace lunavox::ui {

namespace {

constexpr int kLadoIndicador = 36;
constexpr double kGrosorIndicador = 2.5;
constexpr int kVueltaMs = 900;

bool admite(QAbstractScrollArea* area) {
    if (!area || !area->viewport()) return false;
    // An area without the property is accepted; only an explicit false refuses it.
    if (area->property("scrollRaton").isValid() && !area->property("scrollRaton").toBool()) return false;
    // Dragging in editable text selects it.
    if (auto* t = qobject_cast<QTextEdit*>(area); t && !t->isReadOnly()) return false;
    if (auto* t = qobject_cast<QPlainTextEdit*>(area); t && !t->isReadOnly()) return false;
    // Pop-up lists (combo boxes, completers) are clicked, not dragged.
    if (area->window() && area->window()->windowType() == Qt::Popup) return false;
    return true;
}

// The accent circle that grows with the pull and turns while refreshing.
class Indicador : public QWidget {
public:
    explicit Indicador(QAbstractScrollArea* area)
        : QWidget(area), _giro(kVueltaMs, Ciclo::Modo::Repetir, this) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kLadoIndicador, kLadoIndicador);
        setObjectName(QStringLiteral("indicadorRefresco"));
        setAccessibleName(QStringLiteral("Actualizando"));
        connect(&_giro, &Ciclo::cambio, this, qOverload<>(&QWidget::update));
        hide();
    }
    // Takes the pull as a fraction of the threshold, so 1 means that letting go will refresh.
    // Pulls of 2 % or less stay hidden, unless a refresh is running.
    void ponerTiron(double t) {
        _tiron = std::clamp(t, 0.0, 1.0);
        colocar();
        setVisible(_tiron > 0.02 || _girando);
        update();
    }
    void girar(bool si) {
        _girando = si;
        if (si)
            _giro.iniciar();
        else
            _giro.parar();
        setVisible(si || _tiron > 0.02);
        update();
    }
    bool girando() const { return _girando; }
    void colocar() {
        auto* area = static_cast<QAbstractScrollArea*>(parentWidget());
        // With no pull the circle sits at -36, just above the viewport; a full pull brings it to
        // `kEspacioL`, and half a pull halfway between. While refreshing it stays at that lowest
        // place whatever the pull.
        const int y =
            _girando ? theme::kEspacioL : int(-kLadoIndicador + _tiron * (kLadoIndicador + theme::kEspacioL));
        move((area->width() - width()) / 2, area->viewport()->y() + y);
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kSuperficieAlta);
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        const QRectF arco = QRectF(rect()).adjusted(10, 10, -10, -10);
        p.setPen(QPen(theme::kAcento, kGrosorIndicador, Qt::SolidLine, Qt::RoundCap));
        if (_girando) {
            // Qt counts arcs in sixteenths of a degree and anticlockwise, so the negative start
            // makes the 270° arc turn clockwise.
            p.drawArc(arco, int(-_giro.valor() * 360 * 16), 270 * 16);
        } else {
            // Starts at twelve o'clock and grows clockwise up to 300°; half a pull draws 150°.
            p.drawArc(arco, 90 * 16, int(-_tiron * 300 * 16));
        }
    }

private:
    Ciclo _giro;
    double _tiron = 0;
    bool _girando = false;
};

// Follows one area's overshoot at the top and refreshes on release past the threshold.
class Refresco : public QObject {
public:
    // The area is the parent, so the helper goes away with it.
    Refresco(QAbstractScrollArea* area, std::function<QCoro::Task<>()> f)
        : QObject(area), _area(area), _f(std::move(f)), _indicador(new Indicador(area)) {
        // The scroller sends its scroll events to the viewport, not to the area.
        area->installEventFilter(this);
        area->viewport()->installEventFilter(this);
        QScroller* s = QScroller::scroller(area->viewport());
        // Starting from the current properties keeps the metrics that `aplicar` has already set.
        QScrollerProperties pr = s->scrollerProperties();
        pr.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                           QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
        s->setScrollerProperties(pr);
        connect(s, &QScroller::stateChanged, this, [this](QScroller::State estado) {
            // Leaving the dragging state is the release. The flag is cleared before running, so
            // the later change from scrolling to inactive does not start a second refresh.
            if (estado != QScroller::Dragging && _armado && !_indicador->girando()) {
                _armado = false;
                _correr();
            }
        });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Scroll && o == _area->viewport()) {
            const auto* se = static_cast<QScrollEvent*>(e);
            // Overshoot past the top is negative: -90 becomes a pull of 90, over the threshold of
            // 72. Overshoot at the bottom gives 0.
            const double tiron = std::max(0.0, -se->overshootDistance().y());
            if (!_indicador->girando()) _indicador->ponerTiron(tiron / ScrollRaton::kUmbralRefresco);
            const bool arrastrando = QScroller::scroller(_area->viewport())->state() == QScroller::Dragging;
            // Updated only during the drag, because the content springing back after release would
            // disarm it. Moving back under the threshold before letting go does cancel the
            // refresh.
            if (arrastrando) _armado = tiron >= ScrollRaton::kUmbralRefresco;
        } else if (e->type() == QEvent::Resize && o == _area) {
            _indicador->colocar();
        }
        return false;
    }

private:
    void _correr() {
        _indicador->girar(true);
        // The lambda captures nothing and takes its data as parameters: those are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the first wait.
        [](QPointer<Refresco> yo, std::function<QCoro::Task<>()> f) -> QCoro::Task<> {
            try {
                co_await f();
            } catch (...) {
                // The page shows its own failures; the spinner just stops.
            }
            // The area, and this helper with it, may have been destroyed during the wait.
            if (!yo) co_return;
            yo->_indicador->girar(false);
            // Comes after the turning stops, since the indicator stays visible while it turns; the
            // remaining pull would keep it on screen too.
            yo->_indicador->ponerTiron(0);
        }(this, _f);
    }

    QAbstractScrollArea* _area;
    std::function<QCoro::Task<>()> _f;
    Indicador* _indicador;
    bool _armado = false;
};

ScrollRaton* gInstalado = nullptr;

}  // namespace

void ScrollRaton::instalar(QApplication& app) {
    if (gInstalado) return;
    gInstalado = new ScrollRaton(&app);
    app.installEventFilter(gInstalado);
}

void ScrollRaton::aplicar(QAbstractScrollArea* area) {
    // Polish and show both lead here, so the mark avoids a second setup. A refused area is not
    // marked and is tried again the next time it is shown, for example once its text is read-only.
    if (!admite(area) || area->property("_scrollRatonPuesto").toBool()) return;
    area->setProperty("_scrollRatonPuesto", true);
    QWidget* vista = area->viewport();
    // Touch screens get the touch gesture; mice, trackpads and styluses the
    // left-button one.
    QScroller::grabGesture(vista, QScroller::LeftMouseButtonGesture);
    QScroller* s = QScroller::scroller(vista);
    QScrollerProperties pr = s->scrollerProperties();
    // Presses reach the rows at once; a drag only starts past the threshold.
    pr.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    // In metres, so 4 millimetres of movement turn a press into a drag.
    pr.setScrollMetric(QScrollerProperties::DragStartDistance, 0.004);
    pr.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.45);
    // A fraction of the viewport's size, not pixels.
    pr.setScrollMetric(QScrollerProperties::OvershootDragDistanceFactor, 0.25);
    pr.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0.1);
    pr.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                       QVariant::fromValue(QScrollerProperties::OvershootWhenScrollable));
    s->setScrollerProperties(pr);
}

void ScrollRaton::conRefresco(QAbstractScrollArea* area, std::function<QCoro::Task<>()> alRefrescar) {
    if (!area) return;
    // Overrides an earlier false, which would make `aplicar` refuse the area.
    area->setProperty("scrollRaton", true);
    aplicar(area);
    new Refresco(area, std::move(alRefrescar));
}

bool ScrollRaton::eventFilter(QObject* objeto, QEvent* evento) {
    // Both events are watched and passed on; the filter only takes the chance to set the area up.
    if (evento->type() == QEvent::Polish || evento->type() == QEvent::Show) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(objeto)) aplicar(area);
    }
    return false;
}

}  // namespace lunavox::ui
