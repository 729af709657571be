/*
 * Builds and paints the interactive pieces of the home page: the header, a row of action chips,
 * the quick-picks grid, the card for the song of the week and a wide banner. The tappable pieces
 * derive from Pulsable, which turns mouse and key events into the alTocar and alMenu callbacks
 * that subclasses and owners fill in. A tap then leaves through abrir() for a page, AppNav for a
 * tab or lanzar() for a coroutine. The header and the grid choose their layout from the window's
 * width rather than their own, so their owner passes it to ajustar(). Atajos::refrescar() must run
 * again when the downloads change.
 */
#include "ui/screens/inicio_controles.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "audio/handler.h"
#include "downloads.h"
#include "lanzar.h"
#include "nombres.h"
#include "theme.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/componentes_paginas.h"
#include "ui/iconos.h"
#include "ui/menus.h"
#include "ui/nav.h"
#include "ui/screens/inicio.h"
#include "ui/screens/inicio_destinos.h"
#include "ui/screens/notificaciones.h"

namespace lunavox::ui::inicio {

namespace {

// Sizes and colours that only these widgets use.
constexpr QColor kColorCabecera = theme::kVioleta;
constexpr double kOpacidadCabecera = 0.25;
constexpr int kAvatar = 38;
// The window width the header assumes until its first ajustar() call from outside.
constexpr int kAnchoUnaLinea = 600;
constexpr double kTamSaludo = 26;
constexpr double kTamSaludoPequeno = 14;
constexpr double kTamNombre = 28;

// Together with kAltoChip this sets the row's vertical margins: (52 - 38) / 2 = 7 above and below
// the chips. Changing one height alone moves those margins.
constexpr int kAltoAtajos = 52;
constexpr int kAltoChip = 38;
constexpr int kIconoChip = 18;
constexpr int kRadioRapido = 6;
// The tile height when a column is exactly the window's width divided by the column count.
// Narrower tiles come out proportionally lower, as _colocar() works out.
constexpr double kAltoReferenciaRapido = 62;

constexpr int kRadioSemana = 16;
constexpr int kCoverSemana = 110;
constexpr int kRadioCoverSemana = 10;
constexpr int kPlaySemana = 48;
constexpr QColor kColorSemanaPorDefecto = theme::kAzul;
constexpr QColor kSombraSemana{0, 0, 0, 130};

constexpr int kRadioBanner = 16;

}  // namespace

QLabel* etiquetaLinea(const QString& texto, const QFont& fuente, const QColor& color, QWidget* padre) {
    auto* l = new EtiquetaElidida(texto, padre);
    l->setFont(fuente);
    // The colour goes in through the palette's WindowText role, which is the one a label draws its
    // text with, so no style sheet is needed.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// Draws `texto` wrapped in at most `lineas` lines inside `r`, the last one elided.
void textoEnLineas(QPainter& p, const QRectF& r, const QString& texto, const QFont& fuente, int lineas,
                   Qt::Alignment vertical) {
    QTextLayout capa(texto, fuente);
    QTextOption opcion;
    // Breaks at word boundaries where it can and inside a word that is wider than the line, so
    // that a long unbroken title still wraps.
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    capa.setTextOption(opcion);
    capa.beginLayout();
    QList<QTextLine> hechas;
    const QFontMetricsF fm(fuente);
    while (hechas.size() < lineas) {
        QTextLine l = capa.createLine();
        // The layout has run out of text before reaching `lineas`.
        if (!l.isValid()) break;
        // The width must be set before the next createLine(), since it decides how much text this
        // line takes and where the following one starts.
        l.setLineWidth(r.width());
        hechas.append(l);
    }
    capa.endLayout();
    if (hechas.isEmpty()) return;
    const double alto = hechas.size() * fm.lineSpacing();
    double y = r.top();
    // The block's height is lines times line spacing. Two lines of 20 in a 62-high rectangle start
    // (62 - 40) / 2 = 11 below its top; without AlignVCenter they start at the top.
    if (vertical & Qt::AlignVCenter) y = r.top() + (r.height() - alto) / 2;
    p.setFont(fuente);
    for (qsizetype i = 0; i < hechas.size(); ++i) {
        const QTextLine& l = hechas.at(i);
        // The last line takes all the text that remains, not just its own share, so that eliding
        // it shows the cut. If a title needs three lines and two are allowed, the second is given
        // the text of lines two and three and ends in an ellipsis.
        QString parte = texto.mid(l.textStart(), i + 1 == hechas.size() ? -1 : l.textLength());
        if (i + 1 == hechas.size()) parte = fm.elidedText(parte.trimmed(), Qt::ElideRight, r.width());
        p.drawText(QRectF(r.left(), y, r.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   parte.trimmed());
        y += fm.lineSpacing();
    }
}

// Something that reacts to a tap (click, Enter, Space) and, optionally, to a

// ---------------------------------------------------------------------------

Pulsable::Pulsable(QWidget* padre)
    : QWidget(padre), _pulsacion(this, [this] {
          // Looked up when the call comes, not now, because subclasses and owners set alMenu after
          // this constructor has run.
          if (alMenu) alMenu();
      }) {
    setCursor(Qt::PointingHandCursor);
    // Lets the Tab key reach the widget, which keyPressEvent() and the focus ring in the
    // subclasses rely on.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    accesibleComoBoton(this);
}

void Pulsable::mousePressEvent(QMouseEvent* e) {
    // Other buttons go to the base class, which ignores them and lets the parent have them. The
    // left press is kept here, so this widget also receives the moves and the release that follow.
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    _pulsacion.pulsar(e->position().toPoint());
}

void Pulsable::mouseMoveEvent(QMouseEvent* e) {
    _pulsacion.mover(e->position().toPoint());
    QWidget::mouseMoveEvent(e);
}

void Pulsable::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    // Three conditions make a tap: soltar() accepts the press, the release falls inside the
    // widget, and there is a callback. Dragging out before letting go therefore does nothing.
    // soltar() comes first so that it runs on every left release, wherever the pointer is.
    if (_pulsacion.soltar() && rect().contains(e->position().toPoint()) && alTocar) alTocar();
}

void Pulsable::contextMenuEvent(QContextMenuEvent*) {
    if (alMenu) alMenu();
}

void Pulsable::keyPressEvent(QKeyEvent* e) {
    // Without a callback the key is not consumed: it falls through to the base class, which
    // ignores it and so passes it to the parent.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && alTocar) {
        alTocar();
        return;
    }
    if (e->key() == Qt::Key_Menu && alMenu) {
        alMenu();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Pulsable::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    update();
}

void Pulsable::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    // Drops the press under way, so that a press begun here does not carry on once the pointer has
    // left.
    _pulsacion.cancelar();
    update();
}

// ---------------------------------------------------------------------------
// Header

Cabecera::Cabecera(const Contexto& ctx, const std::optional<User>& usuario, QString saludo, QWidget* padre)
    : QWidget(padre), _ctx(ctx) {
    setObjectName(QStringLiteral("cabeceraInicio"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(theme::kEspacioL, theme::kEspacioXl, theme::kEspacioS, theme::kEspacioS);
    h->setSpacing(theme::kEspacioM);
    // Set before the labels and the bell are built: the bell's visibility and ponerSaludo() both
    // read it.
    _conSesion = usuario.has_value();
    if (usuario) {
        auto* av = new Avatar(std::nullopt, usuario->avatar, inicialDe(usuario->displayName), kAvatar, this);
        av->setFixedSize(kAvatar, kAvatar);
        av->setCursor(Qt::PointingHandCursor);
        accesibleComoBoton(av);
        av->setToolTip(QStringLiteral("Tu perfil"));
        av->setAccessibleName(QStringLiteral("Tu perfil"));
        // The avatar's clicks are handled by the header itself, in eventFilter().
        av->installEventFilter(this);
        _avatar = av;
        // Filled in only when there is a session; the code that reads it checks _conSesion or
        // comes from the avatar, which exists only then.
        _usuario = *usuario;
        h->addWidget(av);
    }
    QFont grande = theme::fuente(kTamSaludo, QFont::Black);
    // Both versions of the greeting are built up front, one line and two lines, and ajustar()
    // shows one or the other. The text arrives later through ponerSaludo().
    _unaLinea = etiquetaTexto({}, grande, theme::kTexto, this);
    _unaLinea->setObjectName(QStringLiteral("saludoUnaLinea"));
    // Without an explicit minimum, a label that does not wrap asks for its full text width, and a
    // long name would stop the header from narrowing with the window.
    _unaLinea->setMinimumWidth(1);
    auto* dos = new QWidget(this);
    auto* v = new QVBoxLayout(dos);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    _saludoPequeno =
        etiquetaTexto({}, theme::fuente(kTamSaludoPequeno, QFont::Medium), theme::kTextoTenue, dos);
    _saludoPequeno->setObjectName(QStringLiteral("saludoPequeno"));
    _nombre = etiquetaTexto(usuario ? usuario->displayName : QString(),
                            theme::fuente(kTamNombre, QFont::Black), theme::kTexto, dos);
    _nombre->setObjectName(QStringLiteral("nombreGrande"));
    _nombre->setMinimumWidth(1);
    v->addWidget(_saludoPequeno);
    v->addWidget(_nombre);
    _dosLineas = dos;
    h->addWidget(_unaLinea, 1);
    h->addWidget(_dosLineas, 1);

    // The notifications bell, signed in.
    _ranura = new QWidget(this);
    _ranura->setObjectName(QStringLiteral("ranuraNotificaciones"));
    _ranura->setVisible(_conSesion);
    auto* r = new QHBoxLayout(_ranura);
    r->setContentsMargins(0, 0, 0, 0);
    if (_conSesion) r->addWidget(new BotonNotificaciones(_ctx, _ranura));
    h->addWidget(_ranura);

    auto* ajustes = botonIcono(QStringLiteral("settings"), QStringLiteral("Ajustes"), this);
    ajustes->setObjectName(QStringLiteral("botonAjustes"));
    QObject::connect(ajustes, &QToolButton::clicked, this, [this] { abrir(_ctx, paginaAjustes()); });
    h->addWidget(ajustes);
    // Needs both greeting labels to exist already, as does ajustar() below.
    ponerSaludo(std::move(saludo));
    ajustar(kAnchoUnaLinea);
}

void Cabecera::ponerSaludo(QString saludo) {
    _saludo = std::move(saludo);
    // Both values go into a single arg() call, so a "%1" or "%2" inside the name is left as it is
    // instead of being replaced in a second pass.
    _unaLinea->setText(_conSesion ? QStringLiteral("%1, %2").arg(_saludo, _usuario.displayName) : _saludo);
    _saludoPequeno->setText(_saludo);
}

void Cabecera::ajustar(int anchoVentana) {
    // Exactly one of the two versions is visible afterwards. Signed out, _nombre is empty, so the
    // two-line version would carry only the small greeting.
    const bool una = inicio::cabeceraEnUnaLinea(_conSesion, anchoVentana);
    _unaLinea->setVisible(una);
    _dosLineas->setVisible(!una);
}

bool Cabecera::eventFilter(QObject* o, QEvent* e) {
    if (o == _avatar && e->type() == QEvent::MouseButtonRelease) {
        abrir(_ctx, paginaPerfil(_usuario));
        // Consumes the release so that the avatar does not process it too.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void Cabecera::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fades from the tinted top to a fully transparent bottom edge, so that the header blends into
    // the page without a visible border.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, theme::alfa(kColorCabecera, kOpacidadCabecera));
    g.setColorAt(1, theme::alfa(theme::kFondo, 0));
    p.fillRect(rect(), g);
}

// ---------------------------------------------------------------------------
// Quick actions

Chip::Chip(QString icono, QString texto, QColor color, QWidget* padre)
    : Pulsable(padre), _icono(std::move(icono)), _texto(std::move(texto)), _color(color) {
    setAccessibleName(_texto);
    const QFontMetrics fm(fuente());
    // The sum follows paintEvent() from left to right: margin, icon, gap, text, margin, plus 2
    // spare pixels. It uses the same fuente() as the painting; with another font the label could
    // be cut.
    setFixedSize(theme::kEspacioL + kIconoChip + theme::kEspacioS + fm.horizontalAdvance(_texto) +
                     theme::kEspacioL + 2,
                 kAltoChip);
    _girador = new Girador(this, kIconoChip, theme::kAcento, 2.2, 900);
    // The spinner occupies the same rectangle as the icon, which paintEvent() leaves out while the
    // chip is busy.
    _girador->setGeometry(theme::kEspacioL, (kAltoChip - kIconoChip) / 2, kIconoChip, kIconoChip);
    _girador->hide();
}

void Chip::ponerOcupado(bool si) {
    _girador->setVisible(si);
    update();
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(encima() ? theme::mezcla(theme::kSuperficieAlta, theme::kTexto, 0.06)
                        : theme::kSuperficieAlta);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, QRectF(rect()), height() / 2.0);
    const QRectF ic(theme::kEspacioL, (height() - kIconoChip) / 2.0, kIconoChip, kIconoChip);
    if (!ocupado()) pintarIcono(p, ic, _icono, kIconoChip, _color);
    p.setPen(theme::kTexto);
    p.setFont(fuente());
    p.drawText(QRectF(ic.right() + theme::kEspacioS, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
               _texto);
}

QFont Chip::fuente() {
    return theme::fuente(theme::Estilo::EtiquetaMedia);
}

bool Chip::ocupado() const {
    // The spinner's visibility is the busy state; there is no separate flag. isVisible() is also
    // false while the chip or one of its ancestors is hidden, so this should not be used to decide
    // whether work is running.
    return _girador->isVisible();
}

Atajos::Atajos(PantallaInicio* pantalla, Contexto ctx)
    : QScrollArea(nullptr), _pantalla(pantalla), _ctx(ctx) {
    setObjectName(QStringLiteral("atajosInicio"));
    setFixedHeight(kAltoAtajos);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width, which may exceed the viewport's, and that is what makes it
    // scroll. In exchange, refrescar() has to resize it by hand.
    setWidgetResizable(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    new RuedaHorizontal(this);
    auto* fila = new QWidget;
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(theme::kEspacioL, (kAltoAtajos - kAltoChip) / 2, theme::kEspacioL,
                          (kAltoAtajos - kAltoChip) / 2);
    h->setSpacing(theme::kEspacioS);
    _sorpresa = new Chip(QStringLiteral("casino"), QStringLiteral("Sorpréndeme"), theme::kAmbar, fila);
    _sorpresa->alTocar = [this] { lanzar("Inicio", sorprender()); };
    auto* top =
        new Chip(QStringLiteral("leaderboard"), QStringLiteral("Lo más escuchado"), theme::kAcento, fila);
    top->alTocar = [] { AppNav::cambiarPestana(3); };
    auto* historial = new Chip(QStringLiteral("history"), QStringLiteral("Historial"), theme::kAzul, fila);
    historial->alTocar = [this] { abrir(_ctx, paginaHistorial()); };
    _descargas =
        new Chip(QStringLiteral("download_done"), QStringLiteral("Mezclar descargas"), theme::kVerde, fila);
    _descargas->alTocar = [this] {
        if (!_ctx.descargas || !_ctx.audio) return;
        // Read at the moment of the tap, because the list may have changed since the chip was last
        // shown or hidden; an empty one plays nothing.
        const QList<Song> todas = _ctx.descargas->canciones();
        if (todas.isEmpty()) return;
        OpcionesLista o;
        o.mezclar = true;
        lanzar("Inicio", _ctx.audio->reproducirLista(todas, QStringLiteral("Descargas"), o));
    };
    auto* playlists =
        new Chip(QStringLiteral("queue_music"), QStringLiteral("Playlists"), theme::kGrisInactivo, fila);
    playlists->alTocar = [this] { abrir(_ctx, paginaExplorarPlaylists()); };
    for (QWidget* w :
         {static_cast<QWidget*>(_sorpresa), static_cast<QWidget*>(top), static_cast<QWidget*>(historial),
          static_cast<QWidget*>(_descargas), static_cast<QWidget*>(playlists)})
        h->addWidget(w);
    h->addStretch(1);
    setWidget(fila);
    // Must come after setWidget(), since it resizes the row through widget().
    refrescar();
}

void Atajos::refrescar() {
    _descargas->setVisible(_ctx.descargas && !_ctx.descargas->canciones().isEmpty());
    // The scroll area does not resize its content, so the row has to take its new size here
    // whenever the downloads chip appears or disappears.
    widget()->adjustSize();
}

QCoro::Task<> Atajos::sorprender() {
    // A second tap while the first is still running ends here. The chip stays clickable while
    // busy, so this flag is what prevents two runs at once.
    if (_sorprendiendo) co_return;
    _sorprendiendo = true;
    _sorpresa->ponerOcupado(true);
    // The row can be destroyed while the coroutine is suspended, for example by a rebuild of the
    // screen. The guard lives in the coroutine's own frame, so it can be checked afterwards
    // without touching `this`.
    QPointer<Atajos> yo(this);
    const inicio::Azar azar = _pantalla && _pantalla->azar ? _pantalla->azar : inicio::azarDelSistema();
    // The namespace is needed: inside this class a plain sorprender would find the member function
    // and hide the free one that picks and plays the songs.
    co_await inicio::sorprender(_pantalla, _ctx.audio, azar);
    if (!yo) co_return;
    _sorprendiendo = false;
    _sorpresa->ponerOcupado(false);
}

// ---------------------------------------------------------------------------
// Quick picks

Rapido::Rapido(QWidget* imagen, QString titulo, QWidget* padre)
    : Pulsable(padre), _imagen(imagen), _titulo(std::move(titulo)) {
    setAccessibleName(_titulo);
    setToolTip(ayudaPlana(_titulo));
    // The picture becomes a child of the tile, which then owns it. It may be null, in which case
    // the title starts at the left margin.
    if (_imagen) _imagen->setParent(this);
}

void Rapido::resizeEvent(QResizeEvent*) {
    if (!_imagen) return;
    // Flush with the left edge and centred vertically, since a row may be taller than the picture
    // but never shorter.
    _imagen->setGeometry(0, (height() - kLadoRapido) / 2, kLadoRapido, kLadoRapido);
}

void Rapido::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath camino;
    camino.addRoundedRect(QRectF(rect()), kRadioRapido, kRadioRapido);
    p.fillPath(camino, encima() ? theme::mezcla(theme::kSuperficieAlta, theme::kTexto, 0.06)
                                : theme::kSuperficieAlta);
    if (_imagen) {
        // Rounds the picture's outer corners with the tile's.
        QPainterPath mascara;
        // The rectangle runs kRadioRapido past the picture's right edge, so its right-hand rounded
        // corners fall outside. Only the left corners are cut and the side next to the title stays
        // straight.
        mascara.addRoundedRect(QRectF(_imagen->geometry()).adjusted(0, 0, kRadioRapido, 0), kRadioRapido,
                               kRadioRapido);
        // A mask is given in the picture's own coordinates, whereas the path was built in the
        // tile's, hence the shift by its position.
        _imagen->setMask(mascara.translated(-_imagen->pos()).toFillPolygon().toPolygon());
    }
    const int x = (_imagen ? _imagen->width() : 0) + theme::kEspacioM;
    p.setPen(theme::kTexto);
    QFont f = theme::fuente(theme::Estilo::EtiquetaMedia);
    f.setWeight(QFont::Bold);
    textoEnLineas(p, QRectF(x, 0, width() - x - theme::kEspacioS, height()), _titulo, f, 2);
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, QRectF(rect()), kRadioRapido);
}

IconoDegradado::IconoDegradado(QString icono, QList<QColor> colores, QWidget* padre)
    : QWidget(padre), _icono(std::move(icono)), _colores(std::move(colores)) {}

void IconoDegradado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
    // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour is put at 0, as the
    // formula would divide by zero.
    for (qsizetype i = 0; i < _colores.size(); ++i)
        g.setColorAt(_colores.size() == 1 ? 0 : double(i) / double(_colores.size() - 1), _colores.at(i));
    p.fillRect(rect(), g);
    pintarIcono(p, QRectF(rect()), _icono, std::min(width(), height()) * 0.45, theme::kTexto);
}

Rapidos::Rapidos(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("rapidosInicio"));
}

void Rapidos::anadir(Rapido* r) {
    // Hands ownership to the grid. The tile gets its place and size in _colocar(), not here.
    r->setParent(this);
    _tiles.append(r);
}

void Rapidos::ajustar(int anchoVentana) {
    // At least 1, because _colocar() divides by a ratio derived from this width.
    _anchoVentana = std::max(1, anchoVentana);
    _colocar();
}

void Rapidos::_colocar() {
    const int c = columnas();
    const int espacio = theme::kEspacioS;
    // The width left after the gaps between columns, kept as a fraction so that rounding happens
    // once, at the tile edges.
    const double ancho = (width() - espacio * (c - 1)) / double(c);
    // Width over height = (window width / columns) / 62.
    const double razon = (_anchoVentana / double(c)) / kAltoReferenciaRapido;
    // Never shorter than the picture: beside a sidebar the ratio alone
    // would cut it.
    _altoFila = std::max(kLadoRapido, int(std::round(ancho / razon)));
    for (int i = 0; i < _tiles.size(); ++i) {
        const int fila = i / c, col = i % c;
        // Rounds both edges instead of the width, so errors do not add up and the gaps stay equal.
        // Three columns sharing 301 pixels, gaps aside, come out 100, 101 and 100 wide and end
        // exactly at the right edge.
        const int x = int(std::round(col * (ancho + espacio)));
        const int x2 = int(std::round(col * (ancho + espacio) + ancho));
        _tiles[i]->setGeometry(x, fila * (_altoFila + espacio), x2 - x, _altoFila);
    }
    // Rounds up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows. With no tiles it gives 0, and the
    // grid's height is then 0 as well.
    const int filas = int((_tiles.size() + c - 1) / c);
    const int alto = filas ? filas * _altoFila + (filas - 1) * espacio : 0;
    // Skipped when the height is already right, so that placing the tiles again does not ask the
    // parent for a new layout.
    if (height() != alto) setFixedHeight(alto);
}

int Rapidos::columnas() const {
    return inicio::columnasRapidos(_anchoVentana);
}

// ---------------------------------------------------------------------------
// Song of the week

CancionSemana::CancionSemana(const Song& s, const Contexto& ctx, QWidget* padre)
    : Pulsable(padre), _cancion(s), _ctx(ctx) {
    setObjectName(QStringLiteral("cancionSemana"));
    setAccessibleName(QStringLiteral("Canción de la semana: %1, %2").arg(s.title, s.subtitle()));
    const std::optional<Color> c = colorHex(s.color);
    // A colour that colorHex() cannot give falls back to the default, so the gradient has a valid
    // first stop.
    _color = c ? QColor::fromRgba(c->rgba()) : kColorSemanaPorDefecto;
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(theme::kEspacioL, theme::kEspacioL, theme::kEspacioL + theme::kEspacioXs,
                          theme::kEspacioL);
    h->setSpacing(theme::kEspacioL);
    auto* cover = Cover::song(s, kCoverSemana, ctx, kRadioCoverSemana, this);
    cover->setFixedSize(kCoverSemana, kCoverSemana);
    auto* sombra = new QGraphicsDropShadowEffect(cover);
    sombra->setBlurRadius(24);
    sombra->setOffset(0, 8);
    sombra->setColor(kSombraSemana);
    // The cover takes ownership of the effect.
    cover->setGraphicsEffect(sombra);
    h->addWidget(cover);
    auto* v = new QVBoxLayout;
    v->setSpacing(theme::kEspacioXs);
    v->addStretch(1);
    auto* marca = new QWidget(this);
    auto* mh = new QHBoxLayout(marca);
    mh->setContentsMargins(0, 0, 0, 0);
    mh->setSpacing(theme::kEspacioXs);
    auto* chispa = new QLabel(marca);
    chispa->setPixmap(pixmapIcono(QStringLiteral("auto_awesome"), 14, theme::kAmbar, devicePixelRatioF()));
    mh->addWidget(chispa);
    QFont fe = theme::fuente(theme::Estilo::EtiquetaPequena);
    fe.setWeight(QFont::ExtraBold);
    fe.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    mh->addWidget(
        etiquetaLinea(QStringLiteral("CANCIÓN DE LA SEMANA"), fe, theme::alfa(theme::kTexto, 0.8), marca), 1);
    v->addWidget(marca);
    _titulo = etiquetaTexto(s.title, theme::fuente(theme::Estilo::TitularPequeno), theme::kTexto, this);
    QFont ft = _titulo->font();
    ft.setWeight(QFont::Black);
    _titulo->setFont(ft);
    _titulo->setWordWrap(true);
    // Room for two lines of the title plus 2 spare pixels. It is measured with the heavier `ft`,
    // the font the label ends up using, so the weight has to be set first.
    _titulo->setMaximumHeight(QFontMetrics(ft).lineSpacing() * 2 + 2);
    v->addWidget(_titulo);
    v->addWidget(etiquetaLinea(s.subtitle(), theme::fuente(theme::Estilo::Cuerpo),
                               theme::alfa(theme::kTexto, 0.75), this));
    v->addStretch(1);
    h->addLayout(v, 1);
    // The button and a tap anywhere else on the card share tocar(), so both play the same song
    // under the same source name.
    auto* play = new BotonPlay([this] { tocar(); }, kPlaySemana, false, this);
    h->addWidget(play, 0, Qt::AlignVCenter);
    alTocar = [this] { tocar(); };
    alMenu = [this] { menuCancion(_ctx, this, QCursor::pos(), _cancion); };
}

void CancionSemana::tocar() {
    if (_ctx.audio)
        lanzar("Inicio", _ctx.audio->reproducirCancion(_cancion, QStringLiteral("Canción de la semana")));
}

void CancionSemana::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
    g.setColorAt(0, theme::alfa(_color, 0.9));
    g.setColorAt(0.5, theme::alfa(theme::kVioleta, 0.7));
    g.setColorAt(1, theme::kSuperficieAlta);
    QPainterPath c;
    c.addRoundedRect(QRectF(rect()), kRadioSemana, kRadioSemana);
    p.fillPath(c, g);
    if (encima()) p.fillPath(c, theme::kHover);
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, QRectF(rect()), kRadioSemana);
}

// ---------------------------------------------------------------------------
// A wide card

Banda::Banda(Opciones o, QWidget* padre) : Pulsable(padre), _o(std::move(o)) {
    // Reads _o and not the parameter, which has been moved from by now; the rest of the
    // constructor does the same.
    setAccessibleName(_o.titulo + QStringLiteral(", ") + _o.linea);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(theme::kEspacioL, theme::kEspacioL, theme::kEspacioL, theme::kEspacioL);
    h->setSpacing(theme::kEspacioM + theme::kEspacioXs);
    auto* ic = new QLabel(this);
    ic->setPixmap(pixmapIcono(_o.icono, 30, _o.colorIcono, devicePixelRatioF()));
    h->addWidget(ic);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    QFont ft = theme::fuente(theme::Estilo::TituloMedio);
    ft.setWeight(QFont::ExtraBold);
    v->addWidget(etiquetaLinea(_o.titulo, ft, theme::kTexto, this));
    auto* l = etiquetaTexto(_o.linea, theme::fuente(theme::Estilo::CuerpoPequeno),
                            _o.degradado ? theme::alfa(theme::kTexto, 0.85) : theme::kTextoTenue, this);
    l->setWordWrap(true);
    v->addWidget(l);
    h->addLayout(v, 1);
    auto* fin = new QLabel(this);
    // With a gradient the trailing icon is large and bright, as the card's main mark; on the plain
    // surface it is a small, dim one.
    fin->setPixmap(pixmapIcono(_o.iconoFinal, _o.degradado ? 32 : 20,
                               _o.degradado ? theme::kTexto : theme::kTextoTenue, devicePixelRatioF()));
    h->addWidget(fin);
}

void Banda::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath c;
    c.addRoundedRect(QRectF(rect()), kRadioBanner, kRadioBanner);
    if (_o.degradado) {
        // Works on a copy: the caller supplies the colours, while the end points are replaced with
        // the card's current corners so that the gradient follows every resize.
        QLinearGradient g = *_o.degradado;
        g.setStart(0, 0);
        g.setFinalStop(width(), height());
        p.fillPath(c, g);
    } else {
        p.fillPath(c, theme::kSuperficieAlta);
    }
    if (encima()) p.fillPath(c, theme::kHover);
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, QRectF(rect()), kRadioBanner);
}

}  // namespace lunavox::ui::inicio
