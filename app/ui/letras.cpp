/*
 * Shows a song's lyrics in one scrolling text, under a header of language chips and icon buttons,
 * and keeps the text moving along with the song. Progress values enter through alProgreso, become
 * a scroll target and drive a single animation on the scroll bar, while scrolling by hand ends in
 * _deLaMano, which switches the following off. The text size lives in the preferences: a size
 * button writes the new scale there, and the change signal leads back to _aplicarEscala, which
 * sets the font and rebuilds the buttons. With no lyrics the constructor stops early and _area
 * stays null, which is what the null tests are for.
 */
#include "letras.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "prefs.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/capa_fluida.h"
#include "ui/componentes.h"
#include "ui/iconos.h"

namespace lunavox::ui {

namespace {

constexpr double kEscalaMin = 0.7;
constexpr double kEscalaMax = 1.8;
// A press is allowed while the scale is clearly inside its bounds, so a value
// stored as 1.7999… still counts as the top.
constexpr double kHolgura = 0.01;
constexpr double kInicioSeguir = 0.08;
constexpr double kTramoSeguir = 0.84;
// In scroll bar units: a new target this close to the current one does not start another
// animation.
constexpr int kToleranciaSeguir = 2;
constexpr int kAnchoBoton = 36;
constexpr int kAltoBoton = 40;
constexpr int kRadioTinta = 20;
constexpr int kMaxRellenoDerecho = 40;
// The header's right margin is the text's right padding less this, held to 0..kMaxRellenoDerecho:
// a padding of 24 gives 16, 60 gives 40 and 4 gives 0.
constexpr int kAjusteRellenoDerecho = 8;

// HexArgb keeps the alpha of the translucent colours. The checked rule comes last because it
// weighs the same as the hover rule, so a checked chip keeps its accent colour under the pointer.
QString estiloChip() {
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: none; border-radius: 15px;"
               " padding: 5px 14px; font-weight: 600; }"
               "QPushButton:hover { background: %3; }"
               "QPushButton:checked { background: %4; color: white; }")
        .arg(theme::kPulsado.name(QColor::HexArgb), theme::kGrisInactivo.name(),
             theme::kPistaInactiva.name(QColor::HexArgb), theme::kAcento.name());
}

// The lyrics as selectable, read-only text that scrolls itself, with the
// view's padding around it.
class TextoLetras : public QTextEdit {
public:
    TextoLetras(QMargins relleno, QWidget* padre) : QTextEdit(padre) {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Has to follow setReadOnly, which resets the interaction flags and would drop selection
        // by keyboard.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        // Dragging the text selects it; the wheel, the keys and the bar scroll.
        setProperty("scrollRaton", false);
        // Without this the document's own default margin would add to `relleno`.
        document()->setDocumentMargin(0);
        // Protected in the scroll area's class, so it can be called here but not from Letras.
        setViewportMargins(relleno);
        setStyleSheet(
            QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(theme::kTexto.name()));
        viewport()->setAutoFillBackground(false);
    }
};

}  // namespace

QString nombreIdioma(const QString& codigo) {
    if (codigo == QLatin1String("ja")) return QStringLiteral("Japonés");
    if (codigo == QLatin1String("romaji")) return QStringLiteral("Romaji");
    if (codigo == QLatin1String("es")) return QStringLiteral("Español");
    if (codigo == QLatin1String("en")) return QStringLiteral("Inglés");
    return codigo;
}

QString idiomaInicial(const QList<SongDetail::Letra>& letras) {
    for (const auto& l : letras)
        if (l.idioma == QLatin1String("romaji")) return l.idioma;
    // first() must not be called on an empty list, hence the empty code for a song without lyrics.
    return letras.isEmpty() ? QString() : letras.first().idioma;
}

// With `maximo` 1000, p = 0.29 gives (0.29 - 0.08) / 0.84 = 0.25, so 250. The clamp comes before
// the scaling, so a progress outside 0..1 still lands inside the range, and a negative `maximo`
// counts as 0.
int objetivoSeguimiento(double p, int maximo) {
    return int(std::lround(std::clamp((p - kInicioSeguir) / kTramoSeguir, 0.0, 1.0) * std::max(0, maximo)));
}

// Rounding brings an uneven stored value back to tenths and keeps floating-point errors from
// adding up: 1.23 one step up is 1.33, which becomes 1.3. A step up from 1.8 gives 1.9 and is
// clamped back to 1.8.
double pasoEscala(double escala, int sentido) {
    return std::clamp(std::round((escala + 0.1 * sentido) * 10) / 10, kEscalaMin, kEscalaMax);
}

// ---------------------------------------------------------------------------
// BotonLetra

BotonLetra::BotonLetra(const QString& ayuda, const QString& icono, const QColor& color,
                       std::function<void()> accion, QWidget* padre)
    : QWidget(padre) {
    setFixedSize(kAnchoBoton, kAltoBoton);
    setAttribute(Qt::WA_Hover);
    // Screen readers hear a button with the tooltip's name.
    accesibleComoBoton(this);
    ponerTodo(ayuda, icono, color, std::move(accion));
}

// Replaces the button's whole state at once, so look and behaviour cannot drift apart. An empty
// action is a valid value and means disabled.
void BotonLetra::ponerTodo(const QString& ayuda, const QString& icono, const QColor& color,
                           std::function<void()> accion) {
    _icono = icono;
    _color = color;
    _accion = std::move(accion);
    setToolTip(ayuda);
    setAccessibleName(ayuda);
    // This, the focus policy and the cursor follow from the stored action. They read _accion
    // because the parameter has already been moved from.
    setEnabled(bool(_accion));
    setFocusPolicy(_accion ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(_accion ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize BotonLetra::sizeHint() const {
    return {kAnchoBoton, kAltoBoton};
}

void BotonLetra::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_accion && _encima) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kHover);
        p.drawEllipse(QRectF(rect()).center(), kRadioTinta, kRadioTinta);
    }
    pintarIcono(p, rect(), _icono, kIcono, _accion ? _color : theme::kGrisOscuro);
}

void BotonLetra::mouseReleaseEvent(QMouseEvent* e) {
    // Qt keeps sending mouse events to the widget that was pressed, so the position is tested:
    // letting go outside the button cancels the press.
    if (_accion && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        auto accion = _accion;  // the action may replace this button's own
        accion();
    }
}

void BotonLetra::keyPressEvent(QKeyEvent* e) {
    if (_accion && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // The copy keeps the function alive while it runs. Pressing a size button, for example,
        // changes the scale, and the resulting signal reaches ponerTodo on this same button, which
        // overwrites _accion in the middle of the call.
        auto accion = _accion;
        accion();
        return;
    }
    // Other keys go to the base class, which ignores them so that a parent can handle them.
    QWidget::keyPressEvent(e);
}

void BotonLetra::enterEvent(QEnterEvent*) {
    _encima = true;
    update();
}

void BotonLetra::leaveEvent(QEvent*) {
    _encima = false;
    update();
}

// ---------------------------------------------------------------------------
// Letras

Letras::Letras(QList<SongDetail::Letra> letras, Contexto ctx, double tamanoBase, QMargins relleno,
               bool conProgreso, QWidget* padre)
    : QWidget(padre), _letras(std::move(letras)), _ctx(ctx), _base(tamanoBase), _conProgreso(conProgreso) {
    setObjectName(QStringLiteral("letras"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    if (_letras.isEmpty()) {
        auto* vacio = new QLabel(QStringLiteral("Esta canción todavía no tiene letra."), this);
        vacio->setObjectName(QStringLiteral("sinLetra"));
        vacio->setTextFormat(Qt::PlainText);
        vacio->setAlignment(Qt::AlignCenter);
        vacio->setWordWrap(true);
        vacio->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
        capa->addWidget(vacio, 1);
        // The buttons, the text and the animation keep their null defaults, and none of the
        // signals below are connected.
        return;
    }
    _idioma = idiomaInicial(_letras);

    auto* cabecera = new QWidget(this);
    cabecera->setObjectName(QStringLiteral("cabeceraLetras"));
    auto* fila = new QHBoxLayout(cabecera);
    fila->setContentsMargins(relleno.left(), relleno.top(),
                             std::clamp(relleno.right() - kAjusteRellenoDerecho, 0, kMaxRellenoDerecho), 0);
    fila->setSpacing(theme::kEspacioS);
    // The language chips wrap in a narrow column rather than push the size
    // buttons out of it.
    auto* idiomas = new QWidget(cabecera);
    idiomas->setObjectName(QStringLiteral("idiomasLetras"));
    auto* capaIdiomas = new CapaFluida(theme::kEspacioS, idiomas);
    for (const auto& l : _letras) {
        auto* chip = new QPushButton(nombreIdioma(l.idioma), idiomas);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(estiloChip());
        // Read back by _mostrarTexto to find the chip of the language on show.
        chip->setProperty("idioma", l.idioma);
        const QString codigo = l.idioma;
        // A click first toggles the chip itself; ponerIdioma then sets every chip from _idioma, so
        // clicking the current language leaves it checked. setChecked does not emit clicked, so
        // this does not loop.
        connect(chip, &QPushButton::clicked, this, [this, codigo] { ponerIdioma(codigo); });
        capaIdiomas->addWidget(chip);
        _chips << chip;
    }
    fila->addWidget(idiomas, 1, Qt::AlignVCenter);
    if (_conProgreso) {
        // Created blank, like the two size buttons: _refrescarBotones gives them their icon, name
        // and action at the end of the constructor.
        _seguir = new BotonLetra({}, {}, {}, {}, cabecera);
        _seguir->setObjectName(QStringLiteral("seguirCancion"));
        fila->addWidget(_seguir);
    }
    _menor = new BotonLetra({}, {}, {}, {}, cabecera);
    _menor->setObjectName(QStringLiteral("letraMenor"));
    _mayor = new BotonLetra({}, {}, {}, {}, cabecera);
    _mayor->setObjectName(QStringLiteral("letraMayor"));
    fila->addWidget(_menor);
    fila->addWidget(_mayor);
    capa->addWidget(cabecera);

    _area = new TextoLetras(relleno, this);
    _area->setObjectName(QStringLiteral("areaLetras"));
    capa->addWidget(_area, 1);
    _anim = new Animacion(this);

    // Whatever the listener does to the scroll view by hand stops the following:
    // the wheel, the keys, the scroll bar, a drag.
    QScrollBar* barra = _area->verticalScrollBar();
    // Neither this signal nor sliderPressed is raised by setValue, so the animation's own steps do
    // not count as scrolling by hand.
    connect(barra, &QScrollBar::actionTriggered, this, [this] { _deLaMano(); });
    connect(barra, &QScrollBar::sliderPressed, this, [this] { _deLaMano(); });
    // A new width or text size moves the song's place: follow it there.
    connect(barra, &QScrollBar::rangeChanged, this, [this] {
        if (_siguiendo && _conProgreso) alProgreso(_ultimoProgreso);
    });
    connect(QScroller::scroller(_area->viewport()), &QScroller::stateChanged, this,
            [this](QScroller::State s) {
                if (s == QScroller::Dragging) _deLaMano();
            });
    // Wheel events arrive at the viewport, not at this widget, so they have to be watched there.
    _area->viewport()->installEventFilter(this);

    if (_ctx.prefs) connect(_ctx.prefs, &Preferencias::cambio, this, &Letras::_aplicarEscala);
    // The text goes in first; _aplicarEscala then sets the font for it and also fills the header's
    // buttons.
    _mostrarTexto();
    _aplicarEscala();
}

double Letras::tamanoTexto() const {
    return _base * (_ctx.prefs ? _ctx.prefs->escalaLetra() : 1.0);
}

QString Letras::textoMostrado() const {
    return _area ? _area->toPlainText() : QString();
}

void Letras::ponerIdioma(const QString& codigo) {
    if (!_area) return;
    _idioma = codigo;
    _mostrarTexto();
}

void Letras::_mostrarTexto() {
    for (auto* c : _chips)
        c->setChecked(c->property("idioma").toString() == _idioma);
    // A code without lyrics leaves the earlier text in place, with no chip checked. If a code
    // appears twice, the last entry wins.
    for (const auto& l : _letras)
        if (l.idioma == _idioma) _area->setPlainText(l.texto.trimmed());
    _area->setAccessibleName(QStringLiteral("Letra en %1").arg(nombreIdioma(_idioma)));
    // setPlainText rebuilds the text's blocks, so the line height has to be set again.
    _formatear();
}

void Letras::_formatear() {
    QTextCursor c(_area->document());
    c.select(QTextCursor::Document);
    QTextBlockFormat bloque;
    // Proportional heights are percentages: 1.65 becomes 165. Merging changes this property alone
    // and keeps the rest of each block's format.
    bloque.setLineHeight(kAltoLinea * 100, QTextBlockFormat::ProportionalHeight);
    c.mergeBlockFormat(bloque);
}

void Letras::_aplicarEscala() {
    if (!_area) return;
    const QFont f = theme::fuente(tamanoTexto(), QFont::DemiBold);
    // When the size is unchanged the text is not laid out again; the buttons are refreshed either
    // way.
    if (f != _area->document()->defaultFont()) {
        _area->setFont(f);
        _area->document()->setDefaultFont(f);
        _formatear();
    }
    _refrescarBotones();
}

void Letras::_refrescarBotones() {
    const double e = _ctx.prefs ? _ctx.prefs->escalaLetra() : 1.0;
    Preferencias* prefs = _ctx.prefs;
    // Makes the action for one step. It reads the scale when pressed, not when built, and without
    // preferences it is empty, which disables both buttons.
    auto paso = [prefs](int sentido) -> std::function<void()> {
        if (!prefs) return {};
        return [prefs, sentido] { prefs->cambiarEscalaLetra(pasoEscala(prefs->escalaLetra(), sentido)); };
    };
    // At 0.7 the test 0.7 > 0.71 fails and the button is disabled; at 0.8 it works. The larger
    // button mirrors this at the top, where 1.8 < 1.79 fails.
    _menor->ponerTodo(QStringLiteral("Letra más pequeña"), QStringLiteral("text_decrease"),
                      theme::kGrisInactivo, e > kEscalaMin + kHolgura ? paso(-1) : std::function<void()>{});
    _mayor->ponerTodo(QStringLiteral("Letra más grande"), QStringLiteral("text_increase"),
                      theme::kGrisInactivo, e < kEscalaMax - kHolgura ? paso(+1) : std::function<void()>{});
    if (_seguir) {
        if (_siguiendo)
            _seguir->ponerTodo(QStringLiteral("Dejar de seguir la canción"), QStringLiteral("lock_clock"),
                               theme::kAcento, [this] { ponerSiguiendo(false); });
        else
            _seguir->ponerTodo(QStringLiteral("Seguir la canción"), QStringLiteral("swipe_vertical"),
                               theme::kGrisInactivo, [this] { ponerSiguiendo(true); });
    }
}

void Letras::ponerSiguiendo(bool si) {
    // Repeated wheel steps end here once the following is off, without rebuilding the buttons.
    if (si == _siguiendo) return;
    _siguiendo = si;
    // A running animation would otherwise keep pulling the text away from where the hand puts it.
    if (!si) _anim->parar();
    _refrescarBotones();
    // Back on: straight to where the song is, animated.
    if (si) alProgreso(_ultimoProgreso);
}

void Letras::_deLaMano() {
    // Ignores whatever is raised while the animation moves the bar, and views without progress,
    // which have nothing to follow.
    if (_moviendo || !_conProgreso) return;
    ponerSiguiendo(false);
}

void Letras::alProgreso(double p) {
    // Stored before the tests, so that turning the following back on, or a change of range, starts
    // from the latest position even if this value moved nothing.
    _ultimoProgreso = p;
    if (!_siguiendo || !_area || !_area->isVisible()) return;
    // Long texts are laid out a piece at a time: finish it, so the range is whole.
    _area->document()->size();
    QScrollBar* barra = _area->verticalScrollBar();
    // The whole text fits, so there is nothing to scroll.
    if (barra->maximum() <= 0) return;
    const int objetivo = objetivoSeguimiento(p, barra->maximum());
    // While an animation runs, the new target is compared with where it is heading, not with where
    // the bar is. With the bar at 100 on its way to 300, a target of 301 changes nothing, while
    // 310 starts a new animation. Comparing with the bar would restart it at nearly every progress
    // value.
    const int desde = _anim->enMarcha() ? int(std::lround(_anim->destino())) : barra->value();
    if (std::abs(objetivo - desde) <= kToleranciaSeguir) return;
    // Starts from the bar's real position, so a change of target in mid-flight does not jump.
    _anim->iniciar(barra->value(), objetivo, kScrollSeguir, theme::kCurvaSalida, [this, barra](double v) {
        _moviendo = true;
        barra->setValue(int(std::lround(v)));
        _moviendo = false;
    });
}

bool Letras::eventFilter(QObject* o, QEvent* e) {
    // The event is only observed: it goes on to the viewport, which still scrolls.
    if (_area && o == _area->viewport() && e->type() == QEvent::Wheel) _deLaMano();
    return QWidget::eventFilter(o, e);
}

}  // namespace lunavox::ui
