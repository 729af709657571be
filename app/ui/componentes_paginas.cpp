/*
 * Builds the shared pieces of the app's pages: loading and error screens, elided titles, picture
 * cards, horizontal carousels and a spinner. A page based on CargandoBase starts with the spinner,
 * launches its load the first time it is shown, and then swaps its whole body for content or for
 * an error with a retry button. A Carrusel reserves room for its full set of cards but builds each
 * one when scrolling, resizing or keyboard focus brings it near the view. Its scroll bar is the
 * shared state: wheel, arrow buttons and focus moves all change it, and its signals then build
 * cards and update the arrows. A Tarjeta drives its hover background and play button from animated
 * values and hands taps and menus to the callbacks in its options.
 */
#include "componentes_paginas.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDebug>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "audio/handler.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/iconos.h"

namespace lunavox::ui {

namespace {

constexpr int kIconoError = 48;
// Fraction of the play button's own height by which it sits too low while hidden; it rises by that
// much as it fades in.
constexpr double kSubidaPlay = 0.30;
constexpr int kFlecha = 36;
// Top edge of the arrows as a fraction of the carousel's height: at 236 px they start at y = 70.
constexpr double kAltoFlecha = 0.30;
// Pixels of slack at either end of the scroll range within which the arrow for that end stays
// hidden.
constexpr int kUmbralFlecha = 4;
constexpr int kAltoCarruselCanciones = 236;
constexpr int kAnchoTarjetaCancion = 150;
constexpr int kRadioTarjetaCancion = 8;

// The centred accent spinner of a loading page.
QWidget* indicadorDeCarga() {
    auto* g = new Girador(nullptr, 36, theme::kAcento, 3.5, 1000);
    g->setAccessibleName(QStringLiteral("Cargando"));
    return g;
}

// Puts the top bar above the body and centres the body in what is left, with equal stretches on
// both sides. The layout gives the body its new parent, so callers can pass a widget made without
// one.
QWidget* paginaConBarra(QWidget* cuerpo) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new BarraSuperior(QString(), w));
    v->addStretch();
    v->addWidget(cuerpo, 0, Qt::AlignCenter);
    v->addStretch();
    return w;
}

}  // namespace

// ---------------------------------------------------------------------------

QString textoIlegible() {
    return QStringLiteral("La respuesta del servicio no se ha podido leer.");
}

// The stretches of 1 and 2 place the widget above the middle: with 300 px to spare, 100 go above
// it and 200 below.
QWidget* centrado(QWidget* w) {
    auto* c = new QWidget;
    auto* v = new QVBoxLayout(c);
    v->addStretch(1);
    v->addWidget(w, 0, Qt::AlignHCenter);
    v->addStretch(2);
    return c;
}

QWidget* girandoCentrado() {
    return centrado(new Girador(nullptr, 36, theme::kAcento, 3.5, 1000));
}

ErrorReintentar::ErrorReintentar(const QString& error, std::function<void()> reintentar, QWidget* padre)
    : QWidget(padre) {
    setObjectName(QStringLiteral("errorReintentar"));
    auto* v = new QVBoxLayout(this);
    v->setSpacing(theme::kEspacioM);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        pixmapIcono(QStringLiteral("wifi_off"), kIconoError, theme::kTextoTenue, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    _texto = new QLabel(error, this);
    // Plain text, so that markup characters inside an error message are shown as they are instead
    // of being interpreted.
    _texto->setTextFormat(Qt::PlainText);
    _texto->setWordWrap(true);
    _texto->setAlignment(Qt::AlignCenter);
    v->addWidget(_texto);
    _boton =
        new QPushButton(icono(QStringLiteral("refresh"), 18, Qt::white), QStringLiteral("Reintentar"), this);
    _boton->setProperty("primario", true);
    _boton->setCursor(Qt::PointingHandCursor);
    // The callback is moved into the connection, which lives as long as the button; an empty one
    // makes the click do nothing.
    connect(_boton, &QPushButton::clicked, this, [f = std::move(reintentar)] {
        if (f) f();
    });
    v->addWidget(_boton, 0, Qt::AlignHCenter);
}

QString ErrorReintentar::texto() const {
    return _texto->text();
}

EtiquetaElidida::EtiquetaElidida(QString texto, QWidget* padre) : QLabel(padre) {
    setTextFormat(Qt::PlainText);
    // With the Ignored policy and a minimum width of zero, a layout may squeeze the label below
    // the width of its text. Without both, a long title would force its container to widen instead
    // of being elided.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ponerTexto(std::move(texto));
}

// _texto keeps the full string while the QLabel holds the shortened one, so each new width is
// elided from the original and not from an already cut text. The accessible name also gets the
// full string.
void EtiquetaElidida::ponerTexto(QString texto) {
    _texto = std::move(texto);
    setAccessibleName(_texto);
    setToolTip(QString());
    const int ancho = contentsRect().width();
    // With no width yet there is nothing to elide against, so the full text goes in and
    // resizeEvent shortens it later.
    setText(width() > 0 ? fontMetrics().elidedText(_texto, Qt::ElideRight, ancho) : _texto);
}

QSize EtiquetaElidida::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void EtiquetaElidida::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    // Within the margins, where the label draws its text.
    const QString corto = fontMetrics().elidedText(_texto, Qt::ElideRight, contentsRect().width());
    setText(corto);
    // The whole title where it does not fit.
    setToolTip(corto == _texto ? QString() : _texto);
}

Titular::Titular(const QString& titulo, std::function<void()> verTodo, QWidget* padre)
    : QWidget(padre), _titulo(titulo) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    auto* t = new EtiquetaElidida(titulo, this);
    QFont f = theme::fuente(theme::Estilo::TituloGrande);
    f.setWeight(QFont::ExtraBold);
    t->setFont(f);
    // The stretch gives the title all the width the button does not take, and the title is the
    // part that shrinks when room runs out.
    h->addWidget(t, 1);
    // An empty callback means no button at all, rather than a button that does nothing.
    if (verTodo) {
        _verTodo = new QPushButton(QStringLiteral("Ver todo"), this);
        _verTodo->setProperty("plano", true);
        _verTodo->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
        _verTodo->setCursor(Qt::PointingHandCursor);
        connect(_verTodo, &QPushButton::clicked, this, std::move(verTodo));
        h->addWidget(_verTodo);
    }
}

// ---------------------------------------------------------------------------

CargandoBase::CargandoBase(QWidget* padre) : QWidget(padre), _capa(new QVBoxLayout(this)) {
    _capa->setContentsMargins(0, 0, 0, 0);
    _mostrarCargando();
}

// Qt sends a show event each time the page reappears, so _empezado limits the load to the first
// one. It is set before _empezar runs, so a show event arriving during that call cannot start a
// second load.
void CargandoBase::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (_empezado) return;
    _empezado = true;
    _empezar();
}

// takeAt hands over the layout item, which must be deleted here, but deleting an item does not
// delete its widget. The widget goes through deleteLater because this can run from a click on the
// retry button inside the very page being removed, and that button has to outlive its own signal.
void CargandoBase::_vaciar() {
    while (auto* item = _capa->takeAt(0)) {
        if (auto* w = item->widget()) w->deleteLater();
        delete item;
    }
    _contenido = nullptr;
}

void CargandoBase::_mostrarCargando() {
    _vaciar();
    _estado = Estado::Cargando;
    _capa->addWidget(paginaConBarra(indicadorDeCarga()));
}

void CargandoBase::_mostrarError(const QString& texto, std::function<void()> reintentar) {
    _vaciar();
    _estado = Estado::Error;
    _capa->addWidget(paginaConBarra(new ErrorReintentar(texto, std::move(reintentar))));
}

// A null pointer means the load ended without an exception but with nothing to show. Both cases
// are logged differently and give the user the same generic text.
QString CargandoBase::_falloGenerico(std::exception_ptr fallo) {
    if (fallo)
        registrarFallo("Cargando", fallo);
    else
        qDebug().noquote() << "Cargando: la carga terminó sin nada que mostrar";
    return QString::fromUtf8(kFalloGenerico);
}

// Takes over w through the layout. _vaciar runs first because it resets _contenido, so the
// assignment has to follow it. A null w leaves an empty page in the Listo state. Do not pass the
// widget already on display: _vaciar would schedule its deletion.
void CargandoBase::_mostrarContenido(QWidget* w) {
    _vaciar();
    _estado = Estado::Listo;
    _contenido = w;
    if (w) _capa->addWidget(w);
}

// ---------------------------------------------------------------------------

Tarjeta::Tarjeta(QWidget* imagen, Opciones opciones, QWidget* padre)
    : QWidget(padre),
      _o(std::move(opciones)),
      _animHover(new Animacion(this)),
      _animPlay(new Animacion(this)),
      _pulsacion(this, [this] {
          if (_o.alMenu) _o.alMenu();
      }) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    accesibleComoBoton(this);
    // carruselCanciones uses the same sum, picture width plus kEspacioL, for the width of its
    // slots. Change both together, or cards will overlap or be cut.
    setFixedWidth(_o.anchoImagen + theme::kEspacioL);
    setAccessibleName(_o.subtitulo.isEmpty() ? _o.titulo : _o.titulo + QStringLiteral(", ") + _o.subtitulo);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(theme::kEspacioS, theme::kEspacioS, theme::kEspacioS, theme::kEspacioS);
    v->setSpacing(theme::kEspacioS);
    // The frame holds both the picture and the play button, so the button's position is measured
    // in picture coordinates and the shadow is applied to the frame as a whole.
    _marco = new QWidget(this);
    _marco->setFixedSize(_o.anchoImagen, _o.anchoImagen);
    auto* sombra = new QGraphicsDropShadowEffect(_marco);
    sombra->setBlurRadius(18);
    sombra->setOffset(0, 6);
    sombra->setColor(QColor(0, 0, 0, 110));
    _marco->setGraphicsEffect(sombra);
    if (imagen) {
        imagen->setParent(_marco);
        imagen->setGeometry(0, 0, _o.anchoImagen, _o.anchoImagen);
        QPainterPath camino;
        // Half the width as radius turns the square into a circle: a 150 px picture gets a radius
        // of 75. The mask clips the picture widget itself, whatever it paints.
        const double r = _o.redonda ? _o.anchoImagen / 2.0 : 8;
        camino.addRoundedRect(QRectF(0, 0, _o.anchoImagen, _o.anchoImagen), r, r);
        imagen->setMask(QRegion(camino.toFillPolygon().toPolygon()));
    }
    v->addWidget(_marco);
    auto* titulo = new QLabel(this);
    titulo->setTextFormat(Qt::PlainText);
    QFont ft = theme::fuente(theme::Estilo::TituloPequeno);
    ft.setBold(true);
    titulo->setFont(ft);
    // The text can be elided once, here, because the card's width is fixed and never needs a new
    // cut. The tooltip carries the title for the cases where it does not fit.
    titulo->setText(QFontMetrics(ft).elidedText(unaLinea(_o.titulo), Qt::ElideRight, _o.anchoImagen));
    titulo->setToolTip(ayudaPlana(_o.titulo));
    v->addWidget(titulo);
    if (!_o.subtitulo.isEmpty()) {
        auto* sub = new QLabel(this);
        sub->setTextFormat(Qt::PlainText);
        sub->setWordWrap(_o.lineasSubtitulo > 1);
        const QFont fs = theme::fuente(theme::Estilo::CuerpoPequeno);
        sub->setFont(fs);
        sub->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
        const QFontMetrics m(fs);
        QString texto = _o.subtitulo;
        // A single line is cut with an ellipsis. With more, the label wraps and its height is
        // capped: two lines at a spacing of 16 px allow 32 px.
        if (_o.lineasSubtitulo <= 1) {
            texto = m.elidedText(texto, Qt::ElideRight, _o.anchoImagen);
        } else {
            // Elide the last allowed line of the wrapped text.
            const int alto = m.lineSpacing() * _o.lineasSubtitulo;
            sub->setMaximumHeight(alto);
        }
        sub->setText(texto);
        v->addWidget(sub);
    }
    v->addStretch();
    // Without alReproducir there is no button and _play stays null, which is why _colocarPlay and
    // _ponerEncima test it. The button starts transparent and hidden, matching the state a
    // finished fade-out leaves.
    if (_o.alReproducir) {
        _play = new BotonPlay(_o.alReproducir, kPlay, false, _marco);
        opacidadWidget(_play, 0);
        _play->hide();
        _colocarPlay();
    }
}

// Anchors the button to the picture's bottom right corner, kEspacioS from both edges, and lowers
// it according to _mostrarPlay. For a 40 px button the offset is 12 px at 0, 6 px at 0.5 and none
// at 1.
void Tarjeta::_colocarPlay() {
    if (!_play) return;
    const int x = _o.anchoImagen - _play->width() - theme::kEspacioS;
    const int y0 = _o.anchoImagen - _play->height() - theme::kEspacioS;
    _play->move(x, y0 + int((1.0 - _mostrarPlay) * kSubidaPlay * _play->height()));
}

void Tarjeta::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _colocarPlay();
}

void Tarjeta::enterEvent(QEnterEvent*) {
    _ponerEncima(true);
}

void Tarjeta::leaveEvent(QEvent*) {
    _ponerEncima(false);
}

void Tarjeta::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A page or carousel that scrolls moves the card from under a still
    // pointer, and no leave event comes for that.
    for (const QMetaObject::Connection& c : std::as_const(_desplazamientos))
        disconnect(c);
    // The list is rebuilt on each show, since the card may have been moved under other parents
    // meanwhile. Dropping the old connections first keeps repeated shows from piling up
    // duplicates.
    _desplazamientos.clear();
    // Goes up through all the ancestors because scroll areas nest: a card in a carousel inside a
    // scrolling page can be moved by either one.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area) continue;
        for (QScrollBar* b : {area->verticalScrollBar(), area->horizontalScrollBar()})
            _desplazamientos << connect(b, &QScrollBar::valueChanged, this, [this] {
                // _encima is tested first, so cards that are not hovered skip the coordinate
                // mapping on each scroll step. This can only end a hover, never start one.
                if (_encima && !rect().contains(mapFromGlobal(QCursor::pos()))) _ponerEncima(false);
            });
    }
}

// Single entry point for hover changes, called by the enter and leave events and by the scroll
// watchers. The background and the play button use separate animations, so each can turn back from
// wherever it is when the pointer returns midway.
void Tarjeta::_ponerEncima(bool si) {
    _encima = si;
    _animHover->hacia(si ? 1 : 0, kAnimHover, theme::kCurvaSalida, [this](double v) {
        _hover = v;
        update();
    });
    if (!_play) return;
    if (si) {
        _play->show();
        _animPlay->hacia(1, kAnimPlay, theme::kCurvaSalida, [this](double v) {
            _mostrarPlay = v;
            opacidadWidget(_play, v);
            _colocarPlay();
        });
        return;
    }
    _animPlay->hacia(
        0, kAnimPlay, theme::kCurvaSalida,
        [this](double v) {
            _mostrarPlay = v;
            opacidadWidget(_play, v);
            _colocarPlay();
        },
        [this] {
            // Hiding takes the invisible button out of the way of clicks, which then reach the
            // card. The value is checked so that a button still partly visible is not hidden.
            if (_mostrarPlay <= 0) _play->hide();
        });
}

void Tarjeta::paintEvent(QPaintEvent*) {
    const bool foco = theme::focoVisible(this);
    if (_hover <= 0 && !foco) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Keyboard focus counts as a full hover: with _hover at 0.4 and focus visible, the background
    // is painted at 1.0.
    p.setBrush(theme::alfa(theme::kSuperficieAlta, std::max(_hover, foco ? 1.0 : 0.0)));
    p.drawRoundedRect(rect(), theme::kRadioTarjeta, theme::kRadioTarjeta);
    if (foco) theme::pintarAnilloFoco(p, QRectF(rect()), theme::kRadioTarjeta);
}

void Tarjeta::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    _pulsacion.pulsar(e->position().toPoint());
}

void Tarjeta::mouseMoveEvent(QMouseEvent* e) {
    _pulsacion.mover(e->position().toPoint());
}

void Tarjeta::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A tap needs both soltar() to accept the press and the pointer to be still inside the card,
    // so dragging off before releasing cancels it. soltar() comes first in the condition so that
    // it runs on each left release, wherever the pointer is.
    if (_pulsacion.soltar() && rect().contains(e->position().toPoint()) && _o.alTocar) _o.alTocar();
}

void Tarjeta::keyPressEvent(QKeyEvent* e) {
    const bool menu =
        e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() & Qt::ShiftModifier);
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
        _o.alTocar) {
        _o.alTocar();
    } else if (menu && _o.alMenu) {
        _o.alMenu();
    } else {
        // Keys the card has no use for, including a menu key when there is no menu, go to the base
        // class, which lets them travel on to the parent.
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

void Tarjeta::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The focus ring is drawn by paintEvent, so gaining or losing focus has to ask for a repaint.
    update();
}

void Tarjeta::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void Tarjeta::contextMenuEvent(QContextMenuEvent* e) {
    if (_o.alMenu) {
        _o.alMenu();
        e->accept();
    }
}

// ---------------------------------------------------------------------------

Carrusel::Carrusel(int cuantos, int anchoElemento, int alto, Hacer hacer, QWidget* padre)
    : QWidget(padre),
      _cuantos(cuantos),
      _ancho(anchoElemento),
      _alto(alto),
      _hacer(std::move(hacer)),
      _area(new QScrollArea(this)),
      _fila(new QWidget),
      _animScroll(new Animacion(this)),
      _animAnterior(new Animacion(this)),
      _animSiguiente(new Animacion(this)) {
    setFixedHeight(alto);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setWidgetResizable(false);
    _area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The row gets its final width before any card exists, so the scroll range is right from the
    // start: 20 cards of 150 px make 3000 px. A negative count is treated as zero here and in
    // _hechos.
    _fila->setFixedSize(std::max(0, cuantos) * anchoElemento, alto);
    _fila->setAttribute(Qt::WA_TranslucentBackground);
    _area->setWidget(_fila);
    _area->viewport()->setAutoFillBackground(false);
    _fila->setAutoFillBackground(false);
    // One slot per card, null until _crearVisibles builds it; the index in this list is the card's
    // position in the row.
    _hechos.resize(std::max(0, cuantos));
    new RuedaHorizontal(_area);

    // The arrows are children of the carousel and not of the scrolled row, so they stay in place
    // while the cards move under them.
    auto flecha = [this](const QString& icono, const QString& ayuda) {
        auto* b = botonIcono(icono, ayuda, this, 22);
        b->setFixedSize(kFlecha, kFlecha);
        b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: %2px; }"
                                        "QToolButton:hover { background: %3; }")
                             .arg(theme::alfa(theme::kFondo, 0.8).name(QColor::HexArgb))
                             .arg(kFlecha / 2)
                             .arg(theme::kSuperficieAlta.name()));
        opacidadWidget(b, 0);
        b->hide();
        // The keyboard moves along the cards with the arrow keys instead.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    _anterior = flecha(QStringLiteral("chevron_left"), QStringLiteral("Anteriores"));
    _siguiente = flecha(QStringLiteral("chevron_right"), QStringLiteral("Siguientes"));
    connect(_anterior, &QToolButton::clicked, this, [this] { desplazar(false); });
    connect(_siguiente, &QToolButton::clicked, this, [this] { desplazar(true); });
    // Wheel, animation and focus moves all end up changing this bar, so cards are built from one
    // place whatever caused the scroll.
    connect(_area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        _crearVisibles();
        _flechas();
    });
    connect(_area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _flechas(); });
}

int Carrusel::hechos() const {
    int n = 0;
    for (const auto& w : _hechos)
        n += w ? 1 : 0;
    return n;
}

// Builds the missing cards in view plus one or so on each side. With 100 px cards, the bar at 250
// and a 300 px viewport, desde is 2 - 1 = 1 and hasta is 5 + 1 = 6. Built cards are kept, so
// calling it again is cheap. A slot whose _hacer returns null stays empty and is asked for again
// next time.
void Carrusel::_crearVisibles() {
    if (_ancho <= 0) return;
    const int x = _area->horizontalScrollBar()->value();
    const int desde = std::max(0, x / _ancho - 1);
    const int hasta = std::min(_cuantos - 1, (x + _area->viewport()->width()) / _ancho + 1);
    for (int i = desde; i <= hasta; ++i) {
        if (_hechos[i]) continue;
        QWidget* w = _hacer ? _hacer(i) : nullptr;
        if (!w) continue;
        w->setParent(_fila);
        w->setGeometry(i * _ancho, 0, _ancho, _alto);
        // One stop of the Tab chain per carousel: its current card; the
        // arrows move between the cards.
        if (w->focusPolicy() != Qt::NoFocus)
            w->setFocusPolicy(i == _actual ? Qt::StrongFocus : Qt::ClickFocus);
        w->installEventFilter(this);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        w->show();
        _hechos[i] = w;
    }
}

// Watches the cards for focus and navigation keys before they handle them. FocusIn is only noted
// and still reaches the card, while a key that moves the focus is consumed.
bool Carrusel::eventFilter(QObject* o, QEvent* e) {
    const int i = int(_hechos.indexOf(qobject_cast<QWidget*>(o)));
    if (i < 0) return QWidget::eventFilter(o, e);
    if (e->type() == QEvent::FocusIn) {
        _ponerActual(i);
    } else if (e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        // In a right-to-left layout the two arrow keys swap their direction.
        const bool derecha = layoutDirection() == Qt::LeftToRight;
        int paso = 0;
        if (tecla == Qt::Key_Right) paso = derecha ? 1 : -1;
        if (tecla == Qt::Key_Left) paso = derecha ? -1 : 1;
        // Home and End are turned into relative steps: from card 3 of 10 they give -3 and 6,
        // landing on 0 and 9. A step of zero, such as Home on the first card, is not consumed.
        if (tecla == Qt::Key_Home) paso = -i;
        if (tecla == Qt::Key_End) paso = _cuantos - 1 - i;
        if (paso != 0) {
            enfocar(i + paso);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// Keeps one card reachable with Tab by demoting the old one to ClickFocus before promoting the new
// one. Index i must be valid; its slot may still be empty, and then _crearVisibles gives the card
// its policy when it builds it.
void Carrusel::_ponerActual(int i) {
    if (i == _actual) return;
    if (_actual >= 0 && _actual < _hechos.size() && _hechos[_actual])
        _hechos[_actual]->setFocusPolicy(Qt::ClickFocus);
    _actual = i;
    if (_hechos[i]) _hechos[i]->setFocusPolicy(Qt::StrongFocus);
}

// Moves focus to card i, clamped to the row, so pressing Right on the last card stays there. It
// scrolls just enough to show the card whole: with 100 px cards, a 300 px viewport and the bar at
// 0, card 4 ends at 500 and the bar goes to 200.
void Carrusel::enfocar(int i) {
    if (_cuantos <= 0) return;
    i = std::clamp(i, 0, _cuantos - 1);
    // The card comes into view first, so that it exists.
    auto* barra = _area->horizontalScrollBar();
    const int izquierda = i * _ancho, derecha = izquierda + _ancho;
    const int vista = _area->viewport()->width();
    if (izquierda < barra->value())
        barra->setValue(izquierda);
    else if (derecha > barra->value() + vista)
        barra->setValue(derecha - vista);
    // Needed even after the scroll above: when the bar does not move, no valueChanged arrives to
    // build the card.
    _crearVisibles();
    if (!_hechos[i]) return;
    _ponerActual(i);
    _hechos[i]->setFocus(Qt::TabFocusReason);
}

// With a maximum of 1000, the next arrow shows up to position 995 and is gone from 996 on. Neither
// arrow shows without a mouse over the carousel.
bool Carrusel::flechaVisible(bool siguiente) const {
    if (!_raton) return false;
    auto* barra = _area->horizontalScrollBar();
    if (siguiente) return barra->value() < barra->maximum() - kUmbralFlecha;
    return barra->value() > barra->minimum() + kUmbralFlecha;
}

void Carrusel::_flechas() {
    auto ajustar = [this](QToolButton* b, Animacion* a, bool ver) {
        if (ver) b->show();
        // A fading-out arrow already ignores clicks.
        b->setAttribute(Qt::WA_TransparentForMouseEvents, !ver);
        // This runs on each scroll step, so an arrow already at its target, or on its way there,
        // is left alone. Restarting the animation each time would keep the fade from progressing.
        if (a->destino() == (ver ? 1.0 : 0.0) && (a->enMarcha() || a->valor() == (ver ? 1.0 : 0.0))) return;
        a->hacia(
            ver ? 1 : 0, kAnimFlechas, theme::kCurvaSalida, [b](double v) { opacidadWidget(b, v); },
            [b, a] {
                if (a->valor() <= 0) b->hide();
            });
    };
    ajustar(_anterior, _animAnterior, flechaVisible(false));
    ajustar(_siguiente, _animSiguiente, flechaVisible(true));
}

void Carrusel::desplazar(bool siguiente) {
    auto* barra = _area->horizontalScrollBar();
    const double paso = _area->viewport()->width() * kPaso * (siguiente ? 1 : -1);
    // Clicks made during a scroll add up, because the next step starts from where the current one
    // was heading. With steps of 800 px, two quick clicks from 0 aim at 1600, however far the
    // first had got. The movement itself starts from the bar's present value, so it does not jump.
    const int base = _animScroll->enMarcha() ? int(_animScroll->destino()) : barra->value();
    const int destino = std::clamp(int(std::lround(base + paso)), barra->minimum(), barra->maximum());
    _animScroll->iniciar(barra->value(), destino, kAnimDesplazar, theme::kCurvaSalida,
                         [barra](double v) { barra->setValue(int(std::lround(v))); });
}

void Carrusel::enterEvent(QEnterEvent* e) {
    // A touch never counts as hovering.
    if (e->pointingDevice() && e->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen) return;
    _raton = true;
    _flechas();
}

void Carrusel::leaveEvent(QEvent*) {
    _raton = false;
    _flechas();
}

void Carrusel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _area->setGeometry(rect());
    const int y = int(height() * kAltoFlecha);
    _anterior->move(kMargenFlecha, y);
    _siguiente->move(width() - kMargenFlecha - kFlecha, y);
    // The arrows overlap the scroll area, so they must be above it in the stacking order to be
    // seen and clicked.
    _anterior->raise();
    _siguiente->raise();
    // A wider viewport can uncover empty slots without the bar's value changing, so they are
    // filled here.
    _crearVisibles();
    _flechas();
}

void Carrusel::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    _crearVisibles();
}

// ---------------------------------------------------------------------------

RuedaHorizontal::RuedaHorizontal(QAbstractScrollArea* area) : QObject(area), _area(area) {
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
}

bool RuedaHorizontal::eventFilter(QObject*, QEvent* e) {
    if (e->type() != QEvent::Wheel) return false;
    auto* rueda = static_cast<QWheelEvent*>(e);
    auto* barra = _area->horizontalScrollBar();
    if (!_area->isVisible() && !_area->testAttribute(Qt::WA_WState_Polished)) return false;
    QPoint delta = rueda->pixelDelta();
    if (delta.isNull()) delta = rueda->angleDelta() / 8 * 2;  // 15° notches → 30 px
    int cantidad = delta.x();
    // Shift makes an ordinary vertical wheel scroll sideways, but only when the device reports no
    // horizontal movement of its own.
    if (cantidad == 0 && (rueda->modifiers() & Qt::ShiftModifier)) cantidad = delta.y();
    if (cantidad == 0) {
        // Leave it to the page's vertical scroller.
        rueda->ignore();
        return true;
    }
    // A positive delta moves back towards the start: from 100, a delta of 30 goes to 70.
    const int nuevo = std::clamp(barra->value() - cantidad, barra->minimum(), barra->maximum());
    if (nuevo == barra->value()) {
        // At its end the list cannot use it: the page gets it, not the list's
        // own scroll area.
        rueda->ignore();
        return true;
    }
    barra->setValue(nuevo);
    rueda->accept();
    return true;
}

Girador::Girador(QWidget* padre, int lado, const QColor& color, double grosor, int vueltaMs)
    : QWidget(padre),
      _ciclo(new Ciclo(vueltaMs, Ciclo::Modo::Repetir, this)),
      _color(color),
      _grosor(grosor) {
    setFixedSize(lado, lado);
    // The cycle runs between the show and hide events, so a hidden spinner does not keep asking
    // for repaints.
    _ciclo->soloALaVista(this);
    connect(_ciclo, &Ciclo::cambio, this, qOverload<>(&QWidget::update));
}

void Girador::showEvent(QShowEvent*) {
    _ciclo->iniciar();
}
void Girador::hideEvent(QHideEvent*) {
    _ciclo->parar();
}

void Girador::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, _grosor);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Keeps the round caps inside the square.
    const double margen = std::ceil(_grosor) - 1;
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so the negative
    // start makes the arc turn clockwise. At a cycle value of 0.25 it starts at -1440, which is
    // six o'clock, and spans a fixed three quarters of the circle.
    p.drawArc(QRectF(rect()).adjusted(margen, margen, -margen, -margen), int(-_ciclo->valor() * 360 * 16),
              270 * 16);
}

// ---------------------------------------------------------------------------

Carrusel* carruselCanciones(const Contexto& ctx, QList<Song> lista, QString origen) {
    MusicHandler* audio = ctx.audio;
    const int n = int(lista.size());
    return new Carrusel(n, kAnchoTarjetaCancion + theme::kEspacioL, kAltoCarruselCanciones,
                        [lista, origen, ctx, audio](int i) -> QWidget* {
                            const Song& s = lista.at(i);
                            // Plays the whole list starting at this card, not just its song. The
                            // tap and the play button share it, and with no audio handler both do
                            // nothing.
                            auto reproducir = [lista, origen, audio, i] {
                                OpcionesLista o;
                                o.inicio = i;
                                if (audio) lanzar("Carrusel", audio->reproducirLista(lista, origen, o));
                            };
                            Tarjeta::Opciones o;
                            o.titulo = s.title;
                            o.subtitulo = s.subtitle();
                            o.alTocar = reproducir;
                            o.alReproducir = reproducir;
                            o.anchoImagen = kAnchoTarjetaCancion;
                            o.lineasSubtitulo = 2;
                            // The menu opens on the card, which exists only once the options are made.
                            auto ancla = std::make_shared<QPointer<QWidget>>();
                            o.alMenu = [ctx, ancla, s] {
                                if (*ancla) menuCancion(ctx, *ancla, QCursor::pos(), s);
                            };
                            auto* t = new Tarjeta(
                                Cover::song(s, kAnchoTarjetaCancion, ctx, kRadioTarjetaCancion), o);
                            *ancla = t;
                            return t;
                        });
}

}  // namespace lunavox::ui
