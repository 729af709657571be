/*
 * Lays out the full-screen player: a background tinted with the cover's colour, a main column for
 * the current song and, on wide windows, a box that switches between lyrics and queue. Resizes
 * pass through _disponer, which rebuilds when the window crosses the wide limit and otherwise just
 * adjusts sizes and visibility. An index change rebuilds the main column alone, since the panels
 * in the box follow the handler themselves. When no song is left the page closes itself. The cover
 * is a widget of its own that scales with play and pause and turns flicks and double clicks into
 * handler calls.
 */
#include "reproductor_pantalla.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "audio/handler.h"
#include "lanzar.h"
#include "prefs.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/comentarios.h"
#include "ui/componentes.h"
#include "ui/enlaces.h"
#include "ui/fondo_vivo.h"
#include "ui/iconos.h"
#include "ui/menus.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor.h"
#include "ui/reproductor_barra.h"
#include "ui/reproductor_controles.h"
#include "ui/reproductor_paneles.h"
#include "ui/shell.h"

namespace lunavox::ui {

namespace {

constexpr int kPortadaMin = 110;
constexpr int kPortadaMax = 520;
constexpr int kMargenEstrecho = 48;
// Height kept free for the rest of the main column when the cover's side is worked out. Rows added
// to that column need it raised, or the cover will crowd them on low windows.
constexpr int kResto = 380;
constexpr double kRadioGrande = 12;
constexpr int kAnchoTitulos = 560;
constexpr int kAnchoControles = 600;
constexpr int kAnchoHerramientas = 560;
// Window widths from which the volume button, and then its slider, are shown. At 400 there is
// neither, at 500 the button alone, at 600 both.
constexpr int kConVolumen = 420;
constexpr int kConDeslizador = 560;
constexpr int kBotonCerrar = 32;
constexpr int kIconoHerramienta = 24;
constexpr int kCorazon = 28;
constexpr int kPlay = 64;
constexpr int kMargenCaja = 16;
constexpr int kRadioCaja = 16;
constexpr int kRelleno = 8;
constexpr double kLetraCaja = 22;
constexpr double kLetraHoja = 20;
constexpr double kAltoHoja = 0.8;
constexpr int kRecorridoSombra = 18;
constexpr int kMoverParaArrastrar = 10;
// Horizontal speed, in pixels per second, that a release must exceed to change song.
constexpr double kUmbralSalto = 300;
inline constexpr QColor kFondoHoja{0x12, 0x14, 0x1D};
inline constexpr QColor kNegroCaja{0, 0, 0, 64};  // black at 25 %

// Layers above the background: the cover's colour fading into the window's.
class Degradado : public QWidget {
public:
    explicit Degradado(QWidget* padre) : QWidget(padre) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void ponerColor(const QColor& c) {
        _c = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        pintarVelo(p, QRectF(rect()), _c);
    }

private:
    QColor _c = theme::kSuperficieAviso;
};

// The panel box of the wide layout: black at 25 % with round corners.
class Caja : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kNegroCaja);
        p.drawRoundedRect(QRectF(rect()), kRadioCaja, kRadioCaja);
    }
};

// A narrow layout sheet, 80 % as tall as the window.
class HojaPanel : public QWidget {
public:
    explicit HojaPanel(QWidget* ventana) : _ventana(ventana) {}
    QSize sizeHint() const override {
        // A window 1000 tall gives a sheet of 800. The fixed sizes serve when the window is
        // already gone, which the QPointer reports as null.
        const int alto = _ventana ? int(_ventana->height() * kAltoHoja) : 600;
        return {_ventana ? _ventana->width() : 480, alto};
    }

private:
    QPointer<QWidget> _ventana;
};

QToolButton* botonSegmento(const QString& icono_, const QString& texto, QWidget* padre) {
    auto* b = new QToolButton(padre);
    b->setText(texto);
    b->setAccessibleName(texto);
    b->setIcon(icono(icono_, 18, theme::kTexto));
    b->setIconSize(QSize(18, 18));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setCheckable(true);
    // Exclusive among buttons with the same parent, so both segments must be created on the same
    // widget.
    b->setAutoExclusive(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Translucent colours are written with their alpha in front (HexArgb); the plain name() would
    // drop it and paint them solid.
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: 1px solid %2;"
                                    " padding: 6px 12px; font-weight: 600; }"
                                    "QToolButton:checked { background: %3; color: %4; }")
                         .arg(theme::kGrisInactivo.name(), theme::kPistaInactiva.name(QColor::HexArgb),
                              theme::alfa(theme::kAcento, 0.22).name(QColor::HexArgb), theme::kTexto.name()));
    return b;
}

// `w` centred in the column, as wide as it may be up to its maximum.
void centrar(QVBoxLayout* columna, QWidget* w) {
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addStretch(0);
    // Expanding makes the widget grow up to its maximum width, and the stretches on both sides
    // share what is left. The vertical policy is kept as it was.
    w->setSizePolicy(QSizePolicy::Expanding, w->sizePolicy().verticalPolicy());
    fila->addWidget(w, 1);
    fila->addStretch(0);
    columna->addLayout(fila);
}

}  // namespace

int ladoPortadaReproductor(QSize ventana, bool ancho) {
    // The height limit applies to both layouts. Wide at 1280x800: min(400, 420) is 400. Narrow at
    // 400x800: min(352, 420) is 352. Narrow at 400x450: min(352, 70) is 70, raised to the minimum
    // of 110.
    const int primero = ancho ? ventana.height() / 2 : ventana.width() - kMargenEstrecho;
    return std::clamp(std::min(primero, ventana.height() - kResto), kPortadaMin, kPortadaMax);
}

// ---------------------------------------------------------------------------
// PortadaReproductor

PortadaReproductor::PortadaReproductor(const Song& cancion, Contexto ctx, bool entrar, QWidget* padre)
    : QWidget(padre),
      _ctx(ctx),
      // Unbounded: it takes whatever square the current size and scale give it.
      _cover(Cover::song(cancion, 0, ctx, kRadioGrande, this)),
      _animEscala(new Animacion(this)),
      _animEntrada(new Animacion(this)) {
    setObjectName(QStringLiteral("portadaReproductor"));
    // The name the bar's cover flies to.
    _cover->setObjectName(QString::fromLatin1(kPortadaActual));
    _cover->setAccessibleName(QStringLiteral("Portada de %1").arg(cancion.title));
    // Lets presses on the picture fall through to this widget, which handles the flicks and double
    // clicks.
    _cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Doble clic para reproducir o pausar"));
    // The starting scale is set directly, so opening the player on a paused song shows the smaller
    // cover without animating to it.
    _sonando = _ctx.audio && _ctx.audio->estado().reproduciendo;
    _escala = _sonando ? 1.0 : kEscalaPausa;
    if (_ctx.audio)
        connect(_ctx.audio, &MusicHandler::estadoCambiado, this, &PortadaReproductor::_seguirEstado);
    if (entrar) {
        // Hidden and shrunk before the animation starts, so that the cover does not appear once at
        // full size first.
        opacidadWidget(_cover, 0);
        _entrada = kEscalaEntrada;
        _animEntrada->iniciar(
            0, 1, kAnimEntrada, theme::kCurvaSalida,
            [this](double t) {
                // Runs in a straight line from kEscalaEntrada at t = 0 to 1 at t = 1. It is kept
                // apart from _escala so that a pause during the entrance can animate on its own.
                _entrada = kEscalaEntrada + (1 - kEscalaEntrada) * t;
                opacidadWidget(_cover, t);
                _colocar();
            },
            [this] { opacidadWidget(_cover, 1); });
    }
}

void PortadaReproductor::ponerLado(int lado) {
    if (lado == _lado) return;
    _lado = lado;
    // Leaves a margin of kRecorridoSombra around the cover for its shadow: a side of 400 makes a
    // widget of 436. The size stays the same while the cover scales, so the column does not move
    // with it.
    setFixedSize(lado + 2 * kRecorridoSombra, lado + 2 * kRecorridoSombra);
    _colocar();
}

void PortadaReproductor::_seguirEstado() {
    const bool sonando = _ctx.audio && _ctx.audio->estado().reproduciendo;
    // The state signal can come without a change in playing. Returning here keeps such signals
    // from restarting the animation.
    if (sonando == _sonando) return;
    _sonando = sonando;
    _animEscala->hacia(sonando ? 1.0 : kEscalaPausa, kAnimPausa, theme::kCurvaRebote, [this](double v) {
        _escala = v;
        _colocar();
    });
    // If hacia left nothing running, the field still ends at the exact target.
    if (!_animEscala->enMarcha()) _escala = sonando ? 1.0 : kEscalaPausa;
}

void PortadaReproductor::_colocar() {
    const int l = int(std::lround(_lado * escala()));
    const QPoint centro = rect().center();
    // QRect::center rounds down for even sizes, which the + 1 makes up for. With a side of 400 the
    // widget is 436, its centre 217, and 217 - 200 + 1 = 18, exactly the margin on both sides.
    _cover->setGeometry(centro.x() - l / 2 + 1, centro.y() - l / 2 + 1, l, l);
    update();
}

void PortadaReproductor::resizeEvent(QResizeEvent*) {
    _colocar();
}

void PortadaReproductor::paintEvent(QPaintEvent*) {
    // A deep, soft shadow: rings fading outwards under the cover. Drawn once
    // per size and kept, since the background below repaints it every frame.
    const QRect r = _cover->geometry();
    // The width alone is the key because the cover is square. While the scale animates the width
    // changes, and the shadow is drawn again for the new one.
    if (_sombra.isNull() || _sombraLado != r.width()) {
        _sombraLado = r.width();
        _sombra = QPixmap(r.size() + QSize(2, 2) * kRecorridoSombra * 2);
        _sombra.fill(Qt::transparent);
        QPainter s(&_sombra);
        s.setRenderHint(QPainter::Antialiasing);
        s.setPen(Qt::NoPen);
        const QRectF base(2 * kRecorridoSombra, 2 * kRecorridoSombra, r.width(), r.height());
        // Six translucent rings, k from 18 down to 3. They overlap, so the shadow is darkest next
        // to the cover, where all six lie, and faintest at the outer edge, where there is one.
        for (int k = kRecorridoSombra; k > 0; k -= 3) {
            s.setBrush(QColor(0, 0, 0, 14));
            s.drawRoundedRect(base.adjusted(-k, -k, k, k), kRadioGrande + k, kRadioGrande + k);
        }
    }
    QPainter p(this);
    // Takes off the pixmap's own margin of 36, but just 27 vertically, so the shadow falls 9
    // pixels below the cover.
    p.drawPixmap(r.topLeft() - QPoint(2 * kRecorridoSombra, 2 * kRecorridoSombra - kRecorridoSombra / 2),
                 _sombra);
}

void PortadaReproductor::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    _pulsado = true;
    _inicio = _ultimo = e->position().toPoint();
    _tUltimo = Reloj::i().ahora();
    _vx = 0;
}

void PortadaReproductor::mouseMoveEvent(QMouseEvent* e) {
    if (!_pulsado) return;
    const QPoint p = e->position().toPoint();
    const qint64 t = Reloj::i().ahora();
    // Two moves within the same clock tick would divide by zero. Such a move is skipped without
    // storing its point, so its distance counts in the next sample.
    if (t > _tUltimo) {
        // Speed between the last two samples, not over the whole drag: 6 pixels to the left in 16
        // ms is -375 per second, beyond the limit for a jump.
        _vx = (p.x() - _ultimo.x()) * 1000.0 / double(t - _tUltimo);
        _tUltimo = t;
        _ultimo = p;
    }
}

void PortadaReproductor::mouseReleaseEvent(QMouseEvent* e) {
    if (!_pulsado || e->button() != Qt::LeftButton) return;
    _pulsado = false;
    const QPoint d = e->position().toPoint() - _inicio;
    // A jump needs distance, direction and speed: at least 10 pixels, no more vertical than
    // horizontal, and then the limit below. A slow drag or a vertical one does nothing.
    if (!_ctx.audio || std::abs(d.x()) < kMoverParaArrastrar || std::abs(d.x()) < std::abs(d.y())) return;
    if (_vx < -kUmbralSalto)
        lanzar("Portada", _ctx.audio->skipToNext());
    else if (_vx > kUmbralSalto)
        lanzar("Portada", _ctx.audio->skipToPrevious());
}

// Qt sends the second press of a double click here instead of to mousePressEvent. _pulsado
// therefore stays false and the release that follows cannot change song.
void PortadaReproductor::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && _ctx.audio) lanzar("Portada", _ctx.audio->alternar());
}

// ---------------------------------------------------------------------------
// PantallaReproductor

PantallaReproductor::PantallaReproductor(Contexto ctx, QWidget* padre)
    : QWidget(padre),
      _ctx(ctx),
      _colorPortada(new ConColorDePortada(ctx, this)),
      _degradado(new Degradado(this)),
      _contenido(new QWidget(this)),
      _fila(new QHBoxLayout(_contenido)) {
    setObjectName(QStringLiteral("pantallaReproductor"));
    setAccessibleName(QStringLiteral("Reproductor"));
    setFocusPolicy(Qt::StrongFocus);
    _fila->setContentsMargins(0, 0, 0, 0);
    _fila->setSpacing(0);
    _color = _colorPortada->color();
    static_cast<Degradado*>(_degradado)->ponerColor(_color);
    connect(_colorPortada, &ConColorDePortada::cambio, this, [this](const QColor& c) {
        _color = c;
        // The gradient gets the colour even while hidden, so it is up to date if the animated
        // background is switched off.
        static_cast<Degradado*>(_degradado)->ponerColor(c);
        if (_fondo) _fondo->ponerVelo(c);
    });
    if (_ctx.audio)
        connect(&_ctx.audio->indice(), &ObservableBase::cambio, this,
                &PantallaReproductor::_alCambiarCancion);
    if (_ctx.prefs) connect(_ctx.prefs, &Preferencias::cambio, this, &PantallaReproductor::_seguirFondo);
    _seguirFondo();
    // Set before the first layout, so that _alCambiarCancion can tell a new song from the one the
    // page opened with.
    _idMostrado = _ctx.audio && _ctx.audio->actual() ? std::optional(_ctx.audio->actual()->id) : std::nullopt;
    _disponer(true);
    if (!_idMostrado) _cerrar();
}

void PantallaReproductor::_seguirFondo() {
    // Without preferences the animated background is used.
    const bool quiere = !_ctx.prefs || _ctx.prefs->fondoAnimado();
    if (quiere && !_fondo) {
        // The living background draws the colour layer itself, in the same pass.
        _fondo = new FondoVivo(_ctx, this);
        _fondo->ponerVelo(_color);
        _fondo->setGeometry(rect());
        // Created after the content, the background would lie on top of it; lowering it puts it
        // underneath.
        _fondo->lower();
        _fondo->ponerCapa(_contenido);
        _fondo->show();
        _degradado->hide();
    } else if (!quiere && _fondo) {
        // The pointer is cleared right away because paintEvent, resizeEvent and the colour handler
        // use it to know which background is active. With it null, paintEvent fills the page
        // again.
        delete _fondo;
        _fondo = nullptr;
        _degradado->show();
    }
}

void PantallaReproductor::_cerrar() {
    // The index can change again before the page is gone; a second close could take another page
    // off the navigator.
    if (_cerrando) return;
    _cerrando = true;
    _contenido->hide();
    // After the frame in which the queue emptied.
    QTimer::singleShot(0, this, [this] { Navegador::cerrar(this); });
}

void PantallaReproductor::_alCambiarCancion() {
    const std::optional<Song> s = _ctx.audio ? _ctx.audio->actual() : std::nullopt;
    if (!s) {
        _cerrar();
        return;
    }
    // The entrance animation is for a different song. When the same song merely moves to another
    // index, the column is rebuilt with the cover already in place.
    const bool otra = _idMostrado != s->id;
    _idMostrado = s->id;
    _construirPrincipal(otra);
}

void PantallaReproductor::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // These layers overlap and belong to no layout of the page, so they are sized by hand.
    // _disponer comes last, since it works from the new size.
    if (_fondo) _fondo->setGeometry(rect());
    _degradado->setGeometry(rect());
    _contenido->setGeometry(rect());
    _disponer(false);
}

void PantallaReproductor::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
    // The navigator hands the first control the focus as the page arrives;
    // the keys belong to the page itself, so it takes it back right after.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void PantallaReproductor::keyPressEvent(QKeyEvent* e) {
    auto& manejador = manejadorTeclas();
    if (manejador && manejador(e)) {
        e->accept();
        return;
    }
    // Left unaccepted, the key goes on to the parent widget.
    e->ignore();
}

void PantallaReproductor::paintEvent(QPaintEvent*) {
    if (_fondo) return;  // it covers the page
    QPainter p(this);
    p.fillRect(rect(), theme::kFondo);
}

void PantallaReproductor::_disponer(bool forzar) {
    const bool ancho = width() > theme::kAnchoEscritorio;
    // Most steps of a resize stay on the same side of the limit. They keep the widgets, and with
    // them the lyrics' scroll and the chosen panel, and just refit the column.
    if (!forzar && ancho == _ancho && _dispuesto) {
        _ajustarPrincipal();
        return;
    }
    _ancho = ancho;
    _dispuesto = true;
    if (_caja) {
        _fila->removeWidget(_caja);
        // Deleted at once: this runs from the constructor and from resizes, not from a signal of
        // the box's own buttons. The chosen segment survives in _panel.
        delete _caja;
        _caja = nullptr;
    }
    _construirPrincipal(false);
    if (_ancho) _construirCaja();
}

void PantallaReproductor::_construirCaja() {
    auto* marco = new QWidget(_contenido);
    auto* m = new QVBoxLayout(marco);
    m->setContentsMargins(0, kMargenCaja, kMargenCaja, kMargenCaja);
    auto* caja = new Caja(marco);
    caja->setObjectName(QStringLiteral("cajaPanel"));
    m->addWidget(caja);
    auto* v = new QVBoxLayout(caja);
    v->setContentsMargins(kMargenCaja, kMargenCaja, kMargenCaja, 0);
    v->setSpacing(theme::kEspacioS);
    auto* selector = new QHBoxLayout;
    selector->setSpacing(0);
    auto* letra = botonSegmento(QStringLiteral("lyrics"), QStringLiteral("Letra"), caja);
    letra->setObjectName(QStringLiteral("segmentoLetra"));
    auto* cola = botonSegmento(QStringLiteral("queue_music"), QStringLiteral("Cola"), caja);
    cola->setObjectName(QStringLiteral("segmentoCola"));
    // Follows _panel, which elegirPanel may have set while there was no box. setChecked does not
    // emit clicked, so the panel is not built here but by the call to `poner` below.
    letra->setChecked(_panel == PanelReproductor::Letra);
    cola->setChecked(_panel == PanelReproductor::Cola);
    selector->addWidget(letra);
    selector->addWidget(cola);
    v->addLayout(selector);
    auto* cuerpo = new QWidget(caja);
    cuerpo->setObjectName(QStringLiteral("cuerpoCaja"));
    auto* c = new QVBoxLayout(cuerpo);
    c->setContentsMargins(0, 0, 0, 0);
    v->addWidget(cuerpo, 1);
    // Builds the chosen panel from scratch, so the hidden one does not exist and does no work. The
    // old one can be deleted directly because the clicked segment lies outside `cuerpo`.
    auto poner = [this, c, cuerpo] {
        while (QLayoutItem* it = c->takeAt(0)) {
            delete it->widget();
            delete it;
        }
        if (_panel == PanelReproductor::Letra)
            c->addWidget(new PanelLetra(_ctx, kLetraCaja, cuerpo));
        else
            c->addWidget(new PanelCola(_ctx, kRelleno, cuerpo));
    };
    connect(letra, &QToolButton::clicked, this, [this, poner] {
        // A click on the segment already chosen keeps its panel, which would otherwise be reloaded
        // and lose its scroll position.
        if (_panel == PanelReproductor::Letra) return;
        _panel = PanelReproductor::Letra;
        poner();
    });
    connect(cola, &QToolButton::clicked, this, [this, poner] {
        if (_panel == PanelReproductor::Cola) return;
        _panel = PanelReproductor::Cola;
        poner();
    });
    poner();
    _caja = marco;
    // The main column has a stretch of 5 against this 4: of 1350 pixels, about 750 go to the
    // column and 600 to the box, as far as their minimum sizes allow.
    _fila->addWidget(marco, 4);
}

void PantallaReproductor::elegirPanel(PanelReproductor p) {
    if (!_caja) {
        // Without a box the choice is stored and takes effect when a wide layout is next built.
        _panel = p;
        return;
    }
    auto* b = _caja->findChild<QToolButton*>(p == PanelReproductor::Letra ? QStringLiteral("segmentoLetra")
                                                                          : QStringLiteral("segmentoCola"));
    // Goes through the button, so that its checked state, _panel and the visible panel change
    // together.
    if (b) b->click();
}

void PantallaReproductor::_construirPrincipal(bool entrar) {
    const std::optional<Song> actual = _ctx.audio ? _ctx.audio->actual() : std::nullopt;
    if (_principal) {
        _fila->removeWidget(_principal);
        // Deferred, since the index change that leads here may have been started by a button
        // inside this very column. The pointers are cleared now so that nothing sizes the old one.
        _principal->deleteLater();
        _principal = nullptr;
        _portada = nullptr;
    }
    if (!actual) return;
    // A copy for the lambdas below: the menu, sharing and comments act on the song this column was
    // built for.
    const Song s = *actual;
    MusicHandler* audio = _ctx.audio;
    auto* p = new QWidget(_contenido);
    p->setObjectName(QStringLiteral("principal"));
    auto* col = new QVBoxLayout(p);
    col->setContentsMargins(theme::kEspacioXl, theme::kEspacioL, theme::kEspacioXl, 0);
    col->setSpacing(theme::kEspacioM);

    // Top row: close, where the music comes from, the song's menu.
    auto* arriba = new QHBoxLayout;
    auto* cerrar =
        reproductor::boton(QStringLiteral("keyboard_arrow_down"), QStringLiteral("Cerrar"), kBotonCerrar, p);
    cerrar->setObjectName(QStringLiteral("cerrarReproductor"));
    connect(cerrar, &QToolButton::clicked, this, [this] { Navegador::cerrar(this); });
    arriba->addWidget(cerrar);
    auto* centro = new QVBoxLayout;
    centro->setSpacing(2);
    auto* desde = new QLabel(QStringLiteral("REPRODUCIENDO DESDE"), p);
    desde->setTextFormat(Qt::PlainText);
    QFont fd = theme::fuente(11, QFont::DemiBold);
    fd.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    desde->setFont(fd);
    desde->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
    desde->setAlignment(Qt::AlignCenter);
    const QString origen = audio->origen().valor();
    auto* etiquetaOrigen = new Elidida(origen.isEmpty() ? QStringLiteral("Lunavox Music") : origen, p);
    etiquetaOrigen->setObjectName(QStringLiteral("origenReproductor"));
    etiquetaOrigen->setFont(theme::fuente(14, QFont::Bold));
    etiquetaOrigen->setAlignment(Qt::AlignCenter);
    // Bound to the label, not to the page: the connection ends when the label is deleted with its
    // column. With `this` as context, old handlers would go on writing to deleted labels.
    connect(&audio->origen(), &ObservableBase::cambio, etiquetaOrigen, [audio, etiquetaOrigen] {
        const QString o = audio->origen().valor();
        etiquetaOrigen->ponerTexto(o.isEmpty() ? QStringLiteral("Lunavox Music") : o);
    });
    centro->addWidget(desde);
    centro->addWidget(etiquetaOrigen);
    arriba->addLayout(centro, 1);
    auto* mas = reproductor::boton(QStringLiteral("more_vert"), QStringLiteral("Más opciones"), 24, p);
    mas->setObjectName(QStringLiteral("masOpciones"));
    const Contexto ctx = _ctx;
    connect(mas, &QToolButton::clicked, this,
            [ctx, mas, s] { menuCancion(ctx, mas, mas->mapToGlobal(mas->rect().bottomLeft()), s); });
    arriba->addWidget(mas);
    col->addLayout(arriba);
    // This stretch and the one after the cover share the spare height and keep the cover centred
    // between the top row and the titles.
    col->addStretch(1);

    _portada = new PortadaReproductor(s, _ctx, entrar, p);
    col->addWidget(_portada, 0, Qt::AlignHCenter);
    col->addStretch(1);

    // Titles: either opens the song's page.
    auto* titulos = new QWidget(p);
    titulos->setMaximumWidth(kAnchoTitulos);
    auto* ft = new QHBoxLayout(titulos);
    ft->setContentsMargins(0, 0, 0, 0);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* titulo = new Elidida(s.title, titulos);
    titulo->setObjectName(QStringLiteral("tituloReproductor"));
    titulo->setFont(theme::fuente(22, QFont::Black));
    auto* sub = new Elidida(s.subtitle(), titulos);
    sub->setObjectName(QStringLiteral("subtituloReproductor"));
    sub->setFont(theme::fuente(15));
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
    for (QLabel* l : {static_cast<QLabel*>(titulo), static_cast<QLabel*>(sub)}) {
        l->setCursor(Qt::PointingHandCursor);
        l->setToolTip(QStringLiteral("Ver canción"));
        // These labels have no click signal, so the page watches their mouse releases in
        // eventFilter, which knows them by the object names set above.
        l->installEventFilter(this);
    }
    textos->addWidget(titulo);
    textos->addWidget(sub);
    ft->addLayout(textos, 1);
    ft->addWidget(new BotonFavorita(s, kCorazon, _ctx, titulos), 0, Qt::AlignVCenter);
    centrar(col, titulos);

    auto* controles = new QWidget(p);
    controles->setMaximumWidth(kAnchoControles);
    auto* fc = new QVBoxLayout(controles);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->addWidget(new BarraProgreso(audio, false, controles));
    fc->addWidget(new Controles(audio, kPlay, controles));
    centrar(col, controles);

    // Tools, spread evenly.
    _filaHerramientas = new QWidget(p);
    _filaHerramientas->setObjectName(QStringLiteral("herramientasReproductor"));
    _filaHerramientas->setMaximumWidth(kAnchoHerramientas);
    auto* fh = new QHBoxLayout(_filaHerramientas);
    fh->setContentsMargins(0, 0, 0, 0);
    // A stretch goes between the tools, and also before the first and after the last. The lyrics,
    // queue and volume buttons at the end have none between them and stay together as a group.
    auto espaciar = [fh] { fh->addStretch(1); };
    espaciar();
    fh->addWidget(new BotonTemporizador(audio, kIconoHerramienta, _filaHerramientas));
    espaciar();
    fh->addWidget(new BotonVelocidad(audio, kIconoHerramienta, _filaHerramientas));
    espaciar();
    auto* compartir_ = reproductor::boton(QStringLiteral("share"), QStringLiteral("Compartir"),
                                          kIconoHerramienta, _filaHerramientas);
    connect(compartir_, &QToolButton::clicked, this, [this, s] {
        lanzar("Compartir", compartir(this, QStringLiteral("%1 — %2").arg(s.title, s.subtitle()),
                                      QStringLiteral("/song/%1").arg(s.id)));
    });
    fh->addWidget(compartir_);
    espaciar();
    auto* comentarios =
        reproductor::boton(QStringLiteral("chat_bubble_outline"), QStringLiteral("Comentarios"),
                           kIconoHerramienta, _filaHerramientas);
    connect(comentarios, &QToolButton::clicked, this,
            [this, s] { lanzar("Comentarios", verComentarios(_ctx, this, s)); });
    fh->addWidget(comentarios);
    espaciar();
    _letra = reproductor::boton(QStringLiteral("lyrics"), QStringLiteral("Letra"), kIconoHerramienta,
                                _filaHerramientas);
    connect(_letra, &QToolButton::clicked, this, [this] { abrirHoja(PanelReproductor::Letra); });
    fh->addWidget(_letra);
    _cola = reproductor::boton(QStringLiteral("queue_music"), QStringLiteral("Cola"), kIconoHerramienta,
                               _filaHerramientas);
    connect(_cola, &QToolButton::clicked, this, [this] { abrirHoja(PanelReproductor::Cola); });
    fh->addWidget(_cola);
    _volumen = new Volumen(audio, width() >= kConDeslizador, _filaHerramientas);
    fh->addWidget(_volumen);
    espaciar();
    centrar(col, _filaHerramientas);
    _espacioFinal = new QWidget(p);
    col->addWidget(_espacioFinal);

    _principal = p;
    // Inserted at the front because on a song change the box is already in the row; appending
    // would put the column to its right.
    _fila->insertWidget(0, p, 5);
    // The new cover has no side until ponerLado runs, and a song change brings no resize to set
    // it.
    _ajustarPrincipal();
}

void PantallaReproductor::_ajustarPrincipal() {
    // The tool and spacer pointers used below are set in the same build as _principal, so this one
    // check stands for them too.
    if (!_principal) return;
    const int w = width();
    if (_portada) _portada->ponerLado(ladoPortadaReproductor(size(), _ancho));
    // On wide windows the box offers both panels, so the buttons that open them as sheets are
    // hidden.
    _letra->setVisible(!_ancho);
    _cola->setVisible(!_ancho);
    _volumen->setVisible(w >= kConVolumen);
    _volumen->ponerDeslizador(w >= kConDeslizador);
    _espacioFinal->setFixedHeight(_ancho ? theme::kEspacioXl : theme::kEspacioM);
}

QStringList PantallaReproductor::herramientas() const {
    QStringList r;
    if (!_filaHerramientas) return r;
    auto* capa = _filaHerramientas->layout();
    for (int i = 0; i < capa->count(); ++i) {
        QWidget* w = capa->itemAt(i)->widget();
        // Stretches have no widget and are skipped. isHidden looks at the widget's own flag, so
        // the list is right even before the page is on screen.
        if (!w || w->isHidden()) continue;
        // The volume control wraps its button, and the tooltip is read from there.
        if (auto* v = qobject_cast<Volumen*>(w))
            r << v->boton()->toolTip();
        else
            r << w->toolTip();
    }
    return r;
}

bool PantallaReproductor::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
        (o->objectName() == QLatin1String("tituloReproductor") ||
         o->objectName() == QLatin1String("subtituloReproductor"))) {
        // Asks for the song again instead of keeping a copy, since the filter serves whichever
        // column is current. Without a song or pages nothing opens, but the release is still
        // consumed.
        const std::optional<Song> s = _ctx.audio ? _ctx.audio->actual() : std::nullopt;
        if (s && _ctx.paginas)
            _ctx.paginas->abrir(Destino{.tipo = Destino::Tipo::Cancion, .titulo = s->title, .id = s->id});
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void PantallaReproductor::abrirHoja(PanelReproductor p) {
    // The sheet goes on the root navigator, which also gives it its width and, through HojaPanel,
    // 80 % of its height. Without one nothing is created.
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz) return;
    auto* hoja = new HojaPanel(raiz);
    const QString nombre = p == PanelReproductor::Letra ? QStringLiteral("Letra") : QStringLiteral("Cola");
    hoja->setObjectName(p == PanelReproductor::Letra ? QStringLiteral("hojaLetra")
                                                     : QStringLiteral("hojaCola"));
    auto* v = new QVBoxLayout(hoja);
    v->setContentsMargins(0, theme::kEspacioXl, 0, 0);
    auto* titulo = new QLabel(nombre, hoja);
    titulo->setTextFormat(Qt::PlainText);
    titulo->setFont(theme::fuente(18, QFont::Bold));
    titulo->setContentsMargins(theme::kEspacioXl, 0, theme::kEspacioXl, theme::kEspacioS);
    v->addWidget(titulo);
    // The sheet gets a panel of its own, with the smaller lyrics size. _panel is not changed, so
    // opening a sheet does not affect what the wide box shows later.
    if (p == PanelReproductor::Letra)
        v->addWidget(new PanelLetra(_ctx, kLetraHoja, hoja), 1);
    else
        v->addWidget(new PanelCola(_ctx, kRelleno, hoja), 1);
    OpcionesRuta o;
    o.tipo = TipoRuta::Hoja;
    // Lets the sheet take the navigator's whole width; the lower bound keeps the value positive
    // before the navigator has a size.
    o.anchoMaximo = std::max(1, raiz->width());
    o.fondo = kFondoHoja;
    o.nombreAccesible = nombre;
    raiz->poner(hoja, o);
}

}  // namespace lunavox::ui
