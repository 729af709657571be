/*
 * Shows the current song in a small window and lets the pointer move that window. Each change of
 * the audio's index or current song discards the content and builds a new one for that song. A
 * rebuild ends by fitting the transport row to the width left over, and a resize repeats just that
 * fitting. Presses that no child takes reach the widget itself, which offers the move to the
 * window system first and otherwise follows the pointer.
 */
#include "mini_ventana.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "audio/handler.h"
#include "lanzar.h"
#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"
#include "theme.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/componentes_paginas.h"
#include "ui/reproductor_barra.h"
#include "ui/reproductor_controles.h"
#include "ventana.h"

namespace lunavox::ui {

namespace {

constexpr int kMargen = theme::kEspacioM;
constexpr int kIconoVolver = 20;
constexpr double kTamTitulo = 15;
constexpr int kPesoTitulo = 800;
// Below this the transport would be too small to hit.
constexpr double kEscalaMinima = 0.5;

plataforma::ServicioVentana* servicioVentana() {
    return plataforma::servicio<plataforma::ServicioVentana>();
}

// Shrinks what the transport row holds by `escala`: fixed sizes, icons and
// the gaps between them. The play button is built at its scaled size.
void encoger(QWidget* fila, double escala) {
    // Sizes are multiplied as they stand, so the row must be freshly built: two passes at 0.5
    // would leave a 40-pixel button at 10.
    if (escala >= 1) return;
    for (auto* b : fila->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        b->setFixedSize(QSize(qRound(b->width() * escala), qRound(b->height() * escala)));
        b->setIconSize(b->iconSize() * escala);
    }
    // Fixed spacers are the gaps; stretches have another policy and keep sharing the free room.
    if (QLayout* capa = fila->layout())
        for (int i = 0; i < capa->count(); ++i)
            if (QSpacerItem* e = capa->itemAt(i)->spacerItem();
                e && e->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed)
                e->changeSize(qRound(e->sizeHint().width() * escala), 0, QSizePolicy::Fixed,
                              QSizePolicy::Minimum);
}

}  // namespace

MiniVentana::MiniVentana(Contexto ctx, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _color(new ConColorDePortada(ctx, this)) {
    setObjectName(QStringLiteral("miniVentana"));
    setAccessibleName(QStringLiteral("Mini reproductor"));
    // Qt skips erasing the background with this set, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(_color, &ConColorDePortada::cambio, this, qOverload<>(&QWidget::update));
    // Without audio nothing is connected, and the placeholder texts built below stay.
    if (_ctx.audio) {
        connect(&_ctx.audio->indice(), &ObservableBase::cambio, this, &MiniVentana::_reconstruir);
        // A new queue can keep the position and change the song.
        connect(&_ctx.audio->cancionActual(), &ObservableBase::cambio, this, &MiniVentana::_reconstruir);
    }
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    _reconstruir();
}

QColor MiniVentana::colorFondo() const {
    const QColor base = _color->color().isValid() ? _color->color() : theme::kFondo;
    return theme::mezcla(base, theme::kFondo, kMezclaFondo);
}

void MiniVentana::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, colorFondo());
    g.setColorAt(1, theme::kFondo);
    p.fillRect(rect(), g);
}

void MiniVentana::_reconstruir() {
    // The old content leaves the layout at once but is deleted from the event loop, so a handler
    // still running in one of its widgets can finish.
    if (_contenido) {
        layout()->removeWidget(_contenido);
        _contenido->deleteLater();
    }
    // The old row goes with the old content, so its pointer is dropped and _ajustarControles
    // builds another; a zero width makes it measure again.
    _controles = nullptr;
    _anchoNatural = 0;
    _escala = 1;
    const std::optional<Song> s = _ctx.audio ? _ctx.audio->actual() : std::nullopt;

    _contenido = new QWidget(this);
    auto* v = new QVBoxLayout(_contenido);
    v->setContentsMargins(kMargen, kMargen, kMargen, theme::kEspacioS);
    v->setSpacing(theme::kEspacioS);
    auto* arriba = new QHBoxLayout;
    arriba->setSpacing(kMargen);
    v->addLayout(arriba, 1);

    if (s) {
        auto* portada = Cover::song(*s, kPortada, _ctx, kRadioPortada, _contenido);
        portada->setObjectName(QStringLiteral("portadaMini"));
        // Mouse events pass through the cover and both labels, so pressing them drags the window
        // as the bare background does.
        portada->setAttribute(Qt::WA_TransparentForMouseEvents);
        arriba->addWidget(portada, 0, Qt::AlignTop);
    }

    _columna = new QWidget(_contenido);
    // Ignored keeps a long title from widening the window: the column takes whatever the cover and
    // the buttons leave.
    _columna->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(_columna);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    auto* titulo = new EtiquetaElidida(s ? unaLinea(s->title) : QStringLiteral("Nada sonando"), _columna);
    titulo->setObjectName(QStringLiteral("tituloMini"));
    titulo->setFont(theme::fuente(kTamTitulo, kPesoTitulo));
    titulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* sub = new EtiquetaElidida(s ? unaLinea(s->subtitle()) : QStringLiteral("Lunavox Music"), _columna);
    sub->setObjectName(QStringLiteral("subtituloMini"));
    sub->setFont(theme::fuente(theme::Estilo::CuerpoPequeno));
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
    sub->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(titulo);
    col->addWidget(sub);
    auto* filaControles = new QWidget(_columna);
    _filaControles = new QHBoxLayout(filaControles);
    _filaControles->setContentsMargins(0, 0, 0, 0);
    col->addWidget(filaControles);
    col->addStretch(1);
    arriba->addWidget(_columna, 1);

    auto* derecha = new QVBoxLayout;
    derecha->setSpacing(0);
    _volver = botonIcono(QStringLiteral("open_in_full"), QStringLiteral("Volver a la ventana completa"),
                         _contenido, kIconoVolver);
    _volver->setObjectName(QStringLiteral("volverVentanaCompleta"));
    connect(_volver, &QToolButton::clicked, this, [] { lanzar("Mini reproductor", salirModoMini()); });
    derecha->addWidget(_volver, 0, Qt::AlignRight);
    if (s) {
        auto* favorita = new BotonFavorita(*s, kIconoFavorita, _ctx, _contenido);
        favorita->setObjectName(QStringLiteral("favoritaMini"));
        derecha->addWidget(favorita, 0, Qt::AlignHCenter);
    }
    derecha->addStretch(1);
    arriba->addLayout(derecha);

    auto* progreso = new BarraProgreso(_ctx.audio, true, _contenido);
    progreso->setObjectName(QStringLiteral("progresoMini"));
    v->addWidget(progreso);

    layout()->addWidget(_contenido);
    _ajustarControles();
}

// The scale is free width over natural width, held between 0.5 and 1. With a natural width of 200,
// 150 free pixels give 0.75 and a size of 26 (34 × 0.75 = 25.5, rounded); 80 would give 0.4 and is
// raised to 0.5.
void MiniVentana::_ajustarControles() {
    if (!_filaControles || !_columna) return;
    // The room the column has: the window less the margins, the cover and the
    // right-hand buttons.
    const bool conPortada = _ctx.audio && _ctx.audio->actual();
    // With a cover four margins are taken off: left, right, after the cover and before the
    // buttons; without one, three. The terms mirror the layout in _reconstruir and must change
    // with it.
    const int libre =
        width() - 2 * kMargen - (conPortada ? kPortada + kMargen : 0) - theme::kBotonIcono - kMargen;
    // Measured on a throwaway row at full size, once per rebuild.
    if (_anchoNatural == 0) {
        Controles prueba(_ctx.audio, kControles);
        _anchoNatural = prueba.sizeHint().width();
    }
    const double escala =
        std::clamp(_anchoNatural > 0 ? double(libre) / _anchoNatural : 1.0, kEscalaMinima, 1.0);
    // Steps under 0.02 keep the row, so resizing does not rebuild it at each pixel.
    if (_controles && std::abs(escala - _escala) < 0.02) return;
    _escala = escala;
    if (_controles) {
        _filaControles->removeWidget(_controles);
        _controles->deleteLater();
    } else {
        // First row since the rebuild: the stretch goes in once, and later rows are inserted
        // before it at index 0.
        _filaControles->addStretch(1);
    }
    _controles = new Controles(_ctx.audio, qRound(kControles * _escala), _filaControles->parentWidget());
    _controles->setObjectName(QStringLiteral("controlesMini"));
    encoger(_controles, _escala);
    // Left-aligned: the row keeps its own width, the rest stays empty.
    if (QLayout* capa = _controles->layout())
        if (capa->count() > 0 && capa->itemAt(0)->spacerItem())
            capa->itemAt(0)->spacerItem()->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _controles->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _filaControles->insertWidget(0, _controles);
}

void MiniVentana::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _ajustarControles();
}

void MiniVentana::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // Accepting makes this widget the receiver of the moves and the release that follow.
    e->accept();
    auto* v = servicioVentana();
    if (!v) return;
    // The window system moves the window itself where it can (its own
    // snapping and screen edges); elsewhere the window follows the pointer.
    if (v->empezarMovimientoDelSistema()) return;
    _arrastre = true;
    _desde = e->globalPosition().toPoint();
    _limitesAlEmpezar = v->limites();
}

// Each move is worked out from the press, not from the previous move, so errors cannot add up:
// pressed at (500, 300) and now at (520, 290), the window is put 20 right of and 10 above its
// starting limits. Screen coordinates are needed because local ones shift with the window.
void MiniVentana::mouseMoveEvent(QMouseEvent* e) {
    if (!_arrastre) return QWidget::mouseMoveEvent(e);
    if (auto* v = servicioVentana())
        v->ponerLimites(_limitesAlEmpezar.translated(e->globalPosition().toPoint() - _desde));
    e->accept();
}

void MiniVentana::mouseReleaseEvent(QMouseEvent* e) {
    _arrastre = false;
    QWidget::mouseReleaseEvent(e);
}

}  // namespace lunavox::ui
