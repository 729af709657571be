/*
 * Draws the two compact player surfaces, a wide bar and a floating card, and turns clicks and
 * drags on them into engine operations, panel changes or the opening of the full-screen player.
 * Both rebuild their song area from scratch when the audio handler reports another current song,
 * and run the same rebuild once while being constructed. The card also asks a colour follower for
 * its tint, which goes first to the song's own colour and then to the one taken from its cover.
 * Operations are coroutines handed to lanzar, so the widgets do not wait for them. A null audio
 * handler is accepted and shows as no song.
 */
#include "reproductor_barra.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "audio/handler.h"
#include "lanzar.h"
#include "prefs.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/componentes_paginas.h"
#include "ui/enlaces.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/reproductor.h"
#include "ui/reproductor_hojas.h"
#include "ui/visibilidad.h"
#include "ventana.h"

namespace lunavox::ui {

using std::chrono::milliseconds;

namespace {

using reproductor::boton;
using reproductor::kIconoHerramienta;
using reproductor::pintarBoton;

// Tint for no song, and for a song whose own colour cannot be read until its cover has given one.
constexpr QColor kSinColor{0x21, 0x25, 0x33};
constexpr int kPortadaBarra = 58;
constexpr int kPortadaMini = 42;
constexpr int kCorazonBarra = 20;
constexpr int kCorazonMini = 22;
constexpr int kAnchoControles = 720;
constexpr int kIconoVentana = 18;
constexpr int kCruceTitulo = 250;
constexpr double kOpacidadMini = 0.75;
// Manhattan distance in pixels that a press may wander and still count as a tap: 10 is a tap, 11
// starts a drag.
constexpr int kMoverParaArrastrar = 10;

// Widths in pixels of the tools area from which each optional tool fits. As the area narrows, the
// volume slider goes first, then the mini player button, then full screen and last the speed
// button.
enum Umbral { kVelocidad = 240, kCompleta = 288, kMini = 336, kDeslizador = 446 };

}  // namespace

// The values follow the field order of the struct (speed, mini, full screen, slider), which is not
// the order of the thresholds. A width of 300 gives speed and full screen, but neither the mini
// button nor the slider.
HerramientasVisibles HerramientasVisibles::para(int w) {
    return {w >= kVelocidad, w >= kMini, w >= kCompleta, w >= kDeslizador};
}

// Negative speeds point up or left. A vertical drag at -250 px/s opens the player, while a
// downward one does nothing. Sideways, -350 goes to the next song and 350 to the previous one. The
// comparisons are strict, so exactly 300 or -200 does nothing.
GestoMini gestoMini(double vx, double vy, bool horizontal) {
    if (!horizontal) return vy < MiniReproductor::kUmbralAbrir ? GestoMini::Abrir : GestoMini::Nada;
    if (vx < -MiniReproductor::kUmbralSaltar) return GestoMini::Siguiente;
    if (vx > MiniReproductor::kUmbralSaltar) return GestoMini::Anterior;
    return GestoMini::Nada;
}

// ---------------------------------------------------------------------------

ConColorDePortada::ConColorDePortada(const Contexto& ctx, QObject* padre)
    : QObject(padre),
      _audio(ctx.audio),
      _imagenes(ctx.imagenes),
      _color(kSinColor),
      _anim(new Animacion(this)) {
    if (_audio)
        connect(&_audio->cancionActual(), &ObservableBase::cambio, this,
                [this] { lanzar("Reproducción", _seguir()); });
    lanzar("Reproducción", _seguir());
}

// Starts the move to a colour from the one shown at this moment, so a change that comes halfway
// through an animation goes on from the mixed colour without a jump.
void ConColorDePortada::_hacia(const QColor& c) {
    // A repeated request for the colour already being approached must not restart the 600 ms, and
    // one for the colour already at rest needs no animation.
    if (c == _hasta && _anim->enMarcha()) return;
    if (c == _color && !_anim->enMarcha()) return;
    _desde = _color;
    _hasta = c;
    _anim->iniciar(0, 1, kAnimacion, theme::kCurvaSalida, [this](double t) {
        _color = theme::mezcla(_desde, _hasta, t);
        emit cambio(_color);
    });
}

// Runs once per song change, so several runs may be waiting for covers at the same time. The turn
// number taken here tells the newest run from those that a later song has overtaken.
QCoro::Task<> ConColorDePortada::_seguir() {
    const int turno = ++_turno;
    const auto s = _audio ? _audio->actual() : std::nullopt;
    if (!s) {
        _hacia(kSinColor);
        co_return;
    }
    // The song's own colour is shown straight away, because the cover's may take as long as the
    // time limit of colorDePortada.
    if (auto c = colorHex(s->color))
        _hacia(QColor::fromRgba(c->rgba()));
    else
        _hacia(kSinColor);
    // Taken before the co_await: this object may be destroyed while the coroutine is suspended,
    // and the guard is what tells afterwards.
    QPointer<ConColorDePortada> self(this);
    if (!_imagenes) co_return;
    const QColor c = co_await colorDePortada(*s, *_imagenes);
    // The guard must be tested before _turno, which is a member. If turn 4 is still waiting when a
    // new song makes _turno 5, the result of turn 4 is dropped and cannot tint the new song.
    if (!self || turno != _turno) co_return;
    _hacia(c);
}

// ---------------------------------------------------------------------------

BarraReproductor::BarraReproductor(Contexto ctx, Observable<PanelLateral>& panel, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _panel(panel) {
    setObjectName(QStringLiteral("barraReproductor"));
    setProperty(kEvitarAvisos, true);
    setAccessibleName(QStringLiteral("Reproductor"));
    setFixedHeight(kAlto);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(theme::kEspacioM, 0, theme::kEspacioM, 0);
    h->setSpacing(0);

    _cancion = new QWidget(this);
    _cancion->setObjectName(QStringLiteral("zonaCancion"));
    _cancion->setMinimumWidth(0);
    _cancion->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The three zones take stretch factors of 30, 36 and 34. Their Ignored horizontal policy
    // leaves their contents out of the sum, so the widths follow those shares and a long title
    // cannot push the controls aside: 1000 free pixels become 300, 360 and 340.
    h->addWidget(_cancion, 30);

    auto* centro = new QWidget(this);
    centro->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* columnaCentro = new QHBoxLayout(centro);
    columnaCentro->setContentsMargins(0, 0, 0, 0);
    auto* controles = new QWidget(centro);
    controles->setMaximumWidth(kAnchoControles);
    auto* v = new QVBoxLayout(controles);
    v->setContentsMargins(0, theme::kEspacioS, 0, theme::kEspacioS);
    v->setSpacing(2);
    v->addWidget(new Controles(_ctx.audio, 36, controles));
    v->addWidget(new BarraProgreso(_ctx.audio, true, controles));
    columnaCentro->addWidget(controles);
    h->addWidget(centro, 36);

    _herramientas = new QWidget(this);
    _herramientas->setObjectName(QStringLiteral("herramientas"));
    _herramientas->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The layout sets the width of this area, so its own resize event is the moment to decide
    // again which tools fit.
    _herramientas->installEventFilter(this);
    auto* t = new QHBoxLayout(_herramientas);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(0);
    t->addStretch();
    _letra = boton(QStringLiteral("lyrics"), QStringLiteral("Letra"), kIconoHerramienta, _herramientas);
    _cola = boton(QStringLiteral("queue_music"), QStringLiteral("Cola"), kIconoHerramienta, _herramientas);
    _velocidad = new BotonVelocidad(_ctx.audio, kIconoHerramienta, _herramientas);
    _temporizador = new BotonTemporizador(_ctx.audio, kIconoHerramienta, _herramientas);
    _volumen = new Volumen(_ctx.audio, true, _herramientas);
    _mini = boton(QStringLiteral("picture_in_picture_alt"), QStringLiteral("Mini reproductor flotante"),
                  kIconoVentana, _herramientas);
    _completa = boton(QStringLiteral("open_in_full"), QStringLiteral("Pantalla completa"), kIconoVentana,
                      _herramientas);
    for (QWidget* w :
         {static_cast<QWidget*>(_letra), static_cast<QWidget*>(_cola), static_cast<QWidget*>(_velocidad),
          static_cast<QWidget*>(_temporizador), static_cast<QWidget*>(_volumen), static_cast<QWidget*>(_mini),
          static_cast<QWidget*>(_completa)})
        t->addWidget(w);
    h->addWidget(_herramientas, 34);

    // One observable holds the open panel, so pressing the button of the panel on show closes it
    // and pressing the other replaces it. The buttons are recoloured by the observable's signal
    // and not here, which also covers changes made elsewhere.
    connect(_letra, &QToolButton::clicked, this, [this] {
        _panel.poner(_panel.valor() == PanelLateral::Letra ? PanelLateral::Ninguno : PanelLateral::Letra);
    });
    connect(_cola, &QToolButton::clicked, this, [this] {
        _panel.poner(_panel.valor() == PanelLateral::Cola ? PanelLateral::Ninguno : PanelLateral::Cola);
    });
    connect(_mini, &QToolButton::clicked, this, [] { lanzar("Mini reproductor", entrarModoMini()); });
    connect(_completa, &QToolButton::clicked, this,
            [this] { lanzar("Reproductor", abrirReproductor(_ctx.paginas)); });
    connect(&_panel, &ObservableBase::cambio, this, &BarraReproductor::_refrescarPaneles);
    if (_ctx.audio)
        connect(&_ctx.audio->cancionActual(), &ObservableBase::cambio, this,
                &BarraReproductor::_reconstruirCancion);
    // Sets up the state at construction. _reconstruirCancion uses _mini and _completa, so it has
    // to come after the tools have been created.
    _refrescarPaneles();
    _reconstruirCancion();
    _ajustarHerramientas();
}

void BarraReproductor::_refrescarPaneles() {
    pintarBoton(_letra, QStringLiteral("lyrics"), kIconoHerramienta, _panel.valor() == PanelLateral::Letra);
    pintarBoton(_cola, QStringLiteral("queue_music"), kIconoHerramienta,
                _panel.valor() == PanelLateral::Cola);
}

// Replaces the contents of the song zone. deleteLater keeps the old children alive until control
// is back in the event loop, so a child whose own event led here is not destroyed under its
// handler.
void BarraReproductor::_reconstruirCancion() {
    for (auto* hijo : _cancion->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        hijo->deleteLater();
    // The layout has to go at once, unlike the children: a widget holds one layout, and Qt would
    // refuse the new one while the old is installed. Deleting it leaves the widgets alone, and a
    // null layout is fine.
    delete _cancion->layout();
    const auto s = _ctx.audio ? _ctx.audio->actual() : std::nullopt;
    // Without a song both buttons keep their place, disabled and with a fainter icon, so the row
    // of tools does not shift.
    _mini->setEnabled(s.has_value());
    _completa->setEnabled(s.has_value());
    _mini->setIcon(icono(QStringLiteral("picture_in_picture_alt"), kIconoVentana,
                         s ? theme::kGrisInactivo : theme::alfa(theme::kGrisInactivo, 0.35)));
    _completa->setIcon(icono(QStringLiteral("open_in_full"), kIconoVentana,
                             s ? theme::kGrisInactivo : theme::alfa(theme::kGrisInactivo, 0.35)));
    if (!s) return;
    auto* h = new QHBoxLayout(_cancion);
    h->setContentsMargins(0, 0, theme::kEspacioM, 0);
    h->setSpacing(0);
    auto* portada = Cover::song(*s, kPortadaBarra, _ctx, theme::kRadioPortada, _cancion);
    // Same text as kPortadaActual. The flying cover is looked up by this name and eventFilter
    // recognises the click by it, so the uses must change together.
    portada->setObjectName(QStringLiteral("portada-actual"));
    portada->setCursor(Qt::PointingHandCursor);
    accesibleComoBoton(portada);
    portada->setAccessibleName(QStringLiteral("Abrir el reproductor"));
    portada->installEventFilter(this);
    h->addWidget(portada);
    h->addSpacing(theme::kEspacioM);
    auto* textos = new QWidget(_cancion);
    textos->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* v = new QVBoxLayout(textos);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addStretch();
    auto* titulo = new EtiquetaElidida(s->title, textos);
    titulo->setObjectName(QStringLiteral("tituloActual"));
    titulo->setFont(theme::fuente(14, QFont::Bold));
    titulo->setCursor(Qt::PointingHandCursor);
    titulo->installEventFilter(this);
    auto* sub = new EtiquetaElidida(s->subtitle(), textos);
    sub->setFont(theme::fuente(12.5));
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
    v->addWidget(titulo);
    v->addWidget(sub);
    v->addStretch();
    h->addWidget(textos, 1);
    h->addWidget(new BotonFavorita(*s, kCorazonBarra, _ctx, _cancion));
}

// Handles the resize of the tools area and the clicks on the cover and the title. The last two are
// told by object name because they are created anew for each song and no pointer to them is kept.
// A handled release returns true and goes no further, while the resize continues to the base
// class.
bool BarraReproductor::eventFilter(QObject* o, QEvent* e) {
    if (o == _herramientas && e->type() == QEvent::Resize) _ajustarHerramientas();
    if (e->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton) {
            if (o->objectName() == QLatin1String("portada-actual")) {
                lanzar("Reproductor", abrirReproductor(_ctx.paginas));
                return true;
            }
            if (o->objectName() == QLatin1String("tituloActual")) {
                // The song page is reached the way a link to it is.
                if (const auto s = _ctx.audio ? _ctx.audio->actual() : std::nullopt)
                    abrirEnlace(_ctx, QStringLiteral("/song/%1").arg(s->id));
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

// The width of the area comes from its stretch share and not from its buttons, so hiding one here
// cannot alter the width that decided it, and no chain of resizes follows.
void BarraReproductor::_ajustarHerramientas() {
    const auto v = HerramientasVisibles::para(_herramientas->width());
    _velocidad->setVisible(v.velocidad);
    _mini->setVisible(v.mini);
    _completa->setVisible(v.completa);
    _volumen->ponerDeslizador(v.deslizadorVolumen);
}

// Asks isHidden and not isVisible, so the answer is also right while the bar itself is not on
// screen. The volume slider is no button and is listed as "deslizador" right after the volume
// button.
QStringList BarraReproductor::herramientasMostradas() const {
    QStringList r;
    for (QWidget* w :
         {static_cast<QWidget*>(_letra), static_cast<QWidget*>(_cola), static_cast<QWidget*>(_velocidad),
          static_cast<QWidget*>(_temporizador), static_cast<QWidget*>(_volumen->boton()),
          static_cast<QWidget*>(_mini), static_cast<QWidget*>(_completa)})
        if (!w->isHidden()) r << w->toolTip();
    if (!_volumen->findChild<QSlider*>()->isHidden())
        r.insert(r.indexOf(_volumen->boton()->toolTip()) + 1, "deslizador");
    return r;
}

void BarraReproductor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kFondo);
    p.fillRect(QRect(0, 0, width(), 1), theme::kDivisor);
}

// ---------------------------------------------------------------------------

MiniReproductor::MiniReproductor(Contexto ctx, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _color(new ConColorDePortada(ctx, this)), _fila(new QWidget(this)) {
    setObjectName(QStringLiteral("miniReproductor"));
    setProperty(kEvitarAvisos, true);
    setCursor(Qt::PointingHandCursor);
    auto* exterior = new QVBoxLayout(this);
    // The margins leave room for the shadow around the card. paintEvent and _pista apply the same
    // insets by hand, so the three places must change together.
    exterior->setContentsMargins(theme::kEspacioS, 0, theme::kEspacioS, 6);
    exterior->addWidget(_fila);
    auto* sombra = new QGraphicsDropShadowEffect(this);
    sombra->setBlurRadius(16);
    sombra->setOffset(0, 4);
    sombra->setColor(QColor(0, 0, 0, 120));
    setGraphicsEffect(sombra);
    connect(_color, &ConColorDePortada::cambio, this, qOverload<>(&QWidget::update));
    if (_ctx.audio) {
        connect(&_ctx.audio->cancionActual(), &ObservableBase::cambio, this, &MiniReproductor::_reconstruir);
        // The card (and its shadow) is painted again only when the progress
        // line gains a whole pixel, and never out of sight.
        auto seguir = [this] {
            // Compares the line as last painted with the line as it would be now. On a 400-pixel
            // track, a song of 240 seconds gains a pixel every 0.6 seconds, however often the
            // position is reported.
            if (_ultimoTramo != _tramoProgreso() && Visibilidad::aLaVista(this)) update();
        };
        connect(_ctx.audio, &MusicHandler::posicionCambiada, this, seguir);
        connect(_ctx.audio, &MusicHandler::duracionCambiada, this, seguir);
    }
    _reconstruir();
}

QRectF MiniReproductor::_pista() const {
    const QRectF tarjeta = QRectF(rect()).adjusted(theme::kEspacioS, 0, -theme::kEspacioS, -6);
    return {tarjeta.left(), tarjeta.bottom() - 2, tarjeta.width(), 2};
}

// Used both for painting and for deciding whether to paint, so the two agree on the rounding: a
// 400-pixel track at 0.5012 gives 200.48, hence 200.
int MiniReproductor::_tramoProgreso() const {
    return int(std::lround(_pista().width() * progreso()));
}

// An unknown or zero length gives 0 instead of a division by zero, and a position beyond the
// length is held at 1.
double MiniReproductor::progreso() const {
    if (!_ctx.audio) return 0;
    const auto d = _ctx.audio->duracion();
    if (!d || d->count() <= 0) return 0;
    return std::clamp(double(_ctx.audio->posicion().count()) / double(d->count()), 0.0, 1.0);
}

// Hides the card when nothing is loaded and otherwise refills the row, dropping the old layout at
// once and the old children later, as the bar does.
void MiniReproductor::_reconstruir() {
    const auto s = _ctx.audio ? _ctx.audio->actual() : std::nullopt;
    setVisible(s.has_value());
    for (auto* hijo : _fila->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        hijo->deleteLater();
    delete _fila->layout();
    if (!s) return;
    auto* h = new QHBoxLayout(_fila);
    h->setContentsMargins(theme::kEspacioS, theme::kEspacioS, theme::kEspacioS, theme::kEspacioS + 2);
    h->setSpacing(0);
    auto* portada = Cover::song(*s, kPortadaMini, _ctx, theme::kRadioPortada, _fila);
    portada->setObjectName(QStringLiteral("portada-actual"));
    // Presses on the cover and the texts pass through to the card, so a tap or a drag may begin on
    // them. The heart and the play button keep their own clicks.
    portada->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(portada);
    h->addSpacing(10);
    auto* textos = new QWidget(_fila);
    textos->setAttribute(Qt::WA_TransparentForMouseEvents);
    textos->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* v = new QVBoxLayout(textos);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    _titulo = new EtiquetaElidida(s->title, textos);
    _titulo->setFont(theme::fuente(14, QFont::Bold));
    _subtitulo = new EtiquetaElidida(s->subtitle(), textos);
    _subtitulo->setFont(theme::fuente(12.5));
    _subtitulo->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
    v->addWidget(_titulo);
    v->addWidget(_subtitulo);
    h->addWidget(textos, 1);
    opacidadWidget(textos, 0);
    // The texts were made transparent just before, so they do not flash at full strength. The
    // animation is a child of the widget it fades: if the song changes midway both go together,
    // and the captured pointer does not outlive its target.
    auto* cruce = new Animacion(textos);
    cruce->iniciar(0, 1, kCruceTitulo, theme::kCurvaSalida,
                   [textos](double t) { opacidadWidget(textos, t); });
    h->addWidget(new BotonFavorita(*s, kCorazonMini, _ctx, _fila));
    auto* play = new BotonReproducir(_ctx.audio, 30, _fila);
    h->addWidget(play);
    update();
}

// The cover's colour goes over the card's base colour at 75 %, which keeps a bright cover from
// taking over entirely. The card outline then serves as the clip, so the progress line follows the
// rounded corners.
void MiniReproductor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tarjeta = QRectF(rect()).adjusted(theme::kEspacioS, 0, -theme::kEspacioS, -6);
    QPainterPath camino;
    camino.addRoundedRect(tarjeta, theme::kRadioTarjeta, theme::kRadioTarjeta);
    p.fillPath(camino, theme::kFondoTarjetaMini);
    p.fillPath(camino, theme::alfa(_color->color(), kOpacidadMini));
    // The 2-pixel progress line along the bottom of the card.
    p.setClipPath(camino);
    const QRectF pista = _pista();
    p.fillRect(pista, theme::alfa(Qt::white, 0.24));
    // Stored while painting, so that the next position report is compared with what is really on
    // screen.
    _ultimoTramo = _tramoProgreso();
    p.fillRect(QRectF(pista.left(), pista.top(), _ultimoTramo, 2), theme::kTexto);
}

void MiniReproductor::soltar(double vx, double vy, bool horizontal) {
    if (!_ctx.audio) return;
    switch (gestoMini(vx, vy, horizontal)) {
        case GestoMini::Abrir:
            lanzar("Reproductor", abrirReproductor(_ctx.paginas));
            break;
        case GestoMini::Siguiente:
            lanzar("Reproducción", _ctx.audio->skipToNext());
            break;
        case GestoMini::Anterior:
            lanzar("Reproducción", _ctx.audio->skipToPrevious());
            break;
        case GestoMini::Nada:
            break;
    }
}

// Starts a gesture afresh; the speed must be cleared, or a short drag could inherit that of the
// previous one.
void MiniReproductor::mousePressEvent(QMouseEvent* e) {
    _inicio = _ultimo = e->position().toPoint();
    _tInicio = _tUltimo = Reloj::i().ahora();
    _velocidad = {};
    _arrastrando = false;
}

void MiniReproductor::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    const qint64 t = Reloj::i().ahora();
    // Once set, this stays set until the next press: a drag that returns to its starting point is
    // still not a tap.
    if ((p - _inicio).manhattanLength() > kMoverParaArrastrar) _arrastrando = true;
    // The speed comes from the last two moves, in pixels per second: 12 pixels in 8 ms are 1500.
    // Two moves in the same millisecond keep the earlier speed, which avoids a division by zero.
    if (t > _tUltimo) {
        const double dt = (t - _tUltimo) / 1000.0;
        _velocidad = QPointF((p - _ultimo).x() / dt, (p - _ultimo).y() / dt);
    }
    _ultimo = p;
    _tUltimo = t;
}

void MiniReproductor::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (!_arrastrando) {
        lanzar("Reproductor", abrirReproductor(_ctx.paginas));
        return;
    }
    // The direction is judged by the whole path from the press, the speed by its last stretch. A
    // path of 80 across and 30 up is horizontal, and an exact diagonal counts as vertical.
    const QPoint d = e->position().toPoint() - _inicio;
    soltar(_velocidad.x(), _velocidad.y(), std::abs(d.x()) > std::abs(d.y()));
}

}  // namespace lunavox::ui
