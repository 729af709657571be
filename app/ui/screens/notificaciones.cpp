/*
 * Draws the notifications page and the bell button that leads to it. The page gives its Cargando a
 * loader and a builder: the loader fetches the tray, starts marking it read on the server and
 * tells the session so, and the builder turns the tray into rows or an empty notice. Bell and page
 * hold no pointer to each other; the session's unread count links them, and the bell re-reads it
 * on each change signal. Rows and bell paint their own badges and hover state, so they must ask
 * for a repaint when the pointer enters or leaves.
 */
#include "ui/screens/notificaciones.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "lanzar.h"
#include "session.h"
#include "theme.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/enlaces.h"
#include "ui/iconos.h"
#include "ui/screens/coleccion_piezas.h"
#include "ui/scroll.h"

namespace lunavox::ui {

namespace {

constexpr int kInsignia = 40;
constexpr int kIconoInsignia = 20;
constexpr double kOpacidadInsignia = 0.18;
constexpr int kPunto = 9;
// Equals kMargenFila + kInsignia + kMargenFila (16 + 40 + 16), where a row's text starts; change
// it along with those so that the dividers stay aligned with the text.
constexpr int kSangriaDivisor = 72;
constexpr int kMargenFila = 16;
constexpr int kRellenoVertical = 12;
constexpr int kLineasCuerpo = 3;
constexpr int kEspacioVacio = 120;
constexpr int kIconoVacio = 56;
constexpr int kTamTitulo = 15;
constexpr int kTamCuerpo = 14;
constexpr int kTamHace = 12;

constexpr int kIconoCampana = 24;
constexpr int kAltoBadge = 16;
constexpr int kTamBadge = 10;

// Launched by cargar without being awaited, so a failure here does not keep the list from showing.
// Only ApiError is swallowed.
QCoro::Task<> marcarLeidas() {
    try {
        co_await Api::i().marcarNotificacionesLeidas();
    } catch (const ApiError&) {
        // The local count is already 0; the next refresh tells the truth.
    }
}

// The QPointers are taken by value, so the coroutine's frame owns its copies and can outlive both
// the page and the session.
QCoro::Task<std::optional<BandejaNotificaciones>> cargar(QPointer<PantallaNotificaciones> pantalla,
                                                         QPointer<Session> sesion) {
    // A failure here leaves by exception before anything is marked, so the unread count stays as
    // it was.
    BandejaNotificaciones b = co_await Api::i().notificaciones();
    // Runs on its own while the tray is returned. b is not altered, so its rows keep the read
    // flags they arrived with, and new notices still show their dot on this visit.
    if (b.sinLeer > 0) lanzar("Notificaciones", marcarLeidas());
    // Read now, whatever the count said before (a stale badge included).
    if (pantalla && sesion) sesion->avisosLeidos();
    co_return b;
}

QLabel* etiqueta(const QString& texto, const QFont& f, const QColor& c, QWidget* padre) {
    auto* l = etiquetaTexto(texto, f, c, padre);
    l->setWordWrap(true);
    // A word longer than the row is cut at its edge rather than widening it.
    l->setMinimumWidth(1);
    return l;
}

QWidget* divisor(QWidget* padre) {
    auto* w = new QWidget(padre);
    w->setFixedHeight(1);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(kSangriaDivisor, 0, 0, 0);
    auto* linea = new QWidget(w);
    // A plain child widget does not fill its background by itself; this makes it paint the
    // palette's Window colour. The outer widget stays unfilled, which leaves the inset on the left
    // blank.
    linea->setAutoFillBackground(true);
    QPalette pal = linea->palette();
    pal.setColor(QPalette::Window, theme::kDivisor);
    linea->setPalette(pal);
    h->addWidget(linea);
    return w;
}

// Made without a parent; the scroll area that receives it through setWidget becomes its owner.
QWidget* vacio() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("sinNotificaciones"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(theme::kEspacioXl, kEspacioVacio, theme::kEspacioXl, 0);
    v->setSpacing(theme::kEspacioL);
    auto* icono = new QLabel(w);
    // The device pixel ratio is passed so that the icon is rendered for the screen's density.
    icono->setPixmap(pixmapIcono(QStringLiteral("notifications_off"), kIconoVacio, theme::kTextoTenue,
                                 w->devicePixelRatioF()));
    icono->setAlignment(Qt::AlignCenter);
    icono->setAccessibleName(QStringLiteral("Sin notificaciones"));
    v->addWidget(icono);
    auto* t = etiqueta(QStringLiteral("No tienes notificaciones."), theme::fuente(theme::Estilo::Cuerpo),
                       theme::kTextoTenue, w);
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    v->addStretch(1);
    return w;
}

}  // namespace

namespace notificaciones {

// An empty string means no badge. 9 gives "9" and 10 gives "9+", so the text never exceeds two
// characters.
QString textoInsignia(qint64 n) {
    if (n <= 0) return {};
    if (n >= 10) return QStringLiteral("9+");
    return QString::number(n);
}

// ---------------------------------------------------------------------------
// Row

QString _Fila::icono(const QString& tipo) {
    // Any type other than a podcast reply, unknown ones included, gets the general bell; color
    // follows the same split.
    return tipo == QLatin1String("podcast_reply") ? QStringLiteral("podcasts")
                                                  : QStringLiteral("notifications");
}

QColor _Fila::color(const QString& tipo) {
    return tipo == QLatin1String("podcast_reply") ? theme::kAmbar : theme::kAcento;
}

_Fila::_Fila(Contexto ctx, Notificacion n, QWidget* padre) : QWidget(padre), _ctx(ctx), _n(std::move(n)) {
    // Only a row that can be pressed gets the button role, the hand cursor, the focus and the
    // hover; the others are plain text that Tab skips.
    if (pulsable()) {
        accesibleComoBoton(this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
    // The unread dot is only painted, so this description is how a screen reader learns of it.
    // Empty parts are left out to avoid stray separators: body "Hola", ago "2 h" and unread give
    // "Hola. 2 h. Sin leer".
    QStringList partes;
    if (!_n.body.isEmpty()) partes << _n.body;
    if (!_n.ago.isEmpty()) partes << _n.ago;
    if (!_n.read) partes << QStringLiteral("Sin leer");
    setAccessibleName(_n.title);
    setAccessibleDescription(partes.join(QStringLiteral(". ")));

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(kMargenFila, kRellenoVertical, kMargenFila, kRellenoVertical);
    h->setSpacing(kMargenFila);
    // The badge and the dot are painted: their room is kept here (spacing is
    // not added next to a spacer).
    h->addSpacing(kInsignia + kMargenFila);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    _titulo = etiqueta(_n.title, theme::fuente(kTamTitulo, _n.read ? QFont::Medium : QFont::ExtraBold),
                       theme::kTexto, this);
    _titulo->setObjectName(QStringLiteral("tituloNotificacion"));
    v->addWidget(_titulo);
    if (!_n.body.isEmpty()) {
        auto* cuerpo = new coleccion::EtiquetaLineas(kLineasCuerpo, this);
        cuerpo->setText(_n.body);
        cuerpo->ponerFuente(theme::fuente(kTamCuerpo));
        coleccion::colorTexto(cuerpo, theme::kGrisInactivo);
        v->addWidget(cuerpo);
    }
    if (!_n.ago.isEmpty()) v->addWidget(etiqueta(_n.ago, theme::fuente(kTamHace), theme::kTextoTenue, this));
    h->addLayout(v, 1);
    // Room for the painted dot, on top of the right margin. Read rows keep it too, so the text has
    // the same width in both states.
    h->addSpacing(kMargenFila + kPunto);
}

void _Fila::pulsar() {
    // mouseReleaseEvent calls this for any row, so the check here is what guards the dereference
    // of link.
    if (pulsable()) abrirEnlace(_ctx, *_n.link);
}

void _Fila::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (pulsable() && (underMouse() || hasFocus())) p.fillRect(rect(), theme::kHover);
    const QColor c = color(_n.type);
    const QRectF insignia(kMargenFila, kRellenoVertical, kInsignia, kInsignia);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::alfa(c, kOpacidadInsignia));
    p.drawEllipse(insignia);
    pintarIcono(p, insignia, icono(_n.type), kIconoInsignia, c);
    if (!_n.read) {
        // Right-aligned to the margin and level with the badge's centre: in a row 400 wide, x is
        // 400 - 16 - 9 = 375, and y is 12 + (40 - 9) / 2 = 27.5, which puts both centres at 32.
        const QRectF punto(width() - kMargenFila - kPunto, kRellenoVertical + (kInsignia - kPunto) / 2.0,
                           kPunto, kPunto);
        p.setBrush(theme::kAcento);
        p.drawEllipse(punto);
    }
}

void _Fila::mouseReleaseEvent(QMouseEvent* e) {
    // Acts on release and only inside the row, so dragging off before letting go cancels the
    // press.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) pulsar();
    QWidget::mouseReleaseEvent(e);
}

void _Fila::keyPressEvent(QKeyEvent* e) {
    if (pulsable() &&
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        pulsar();
        // Returning without the base call leaves the key accepted, so it does not travel on to the
        // parent. In a row that cannot be pressed, the same keys take the base path.
        return;
    }
    QWidget::keyPressEvent(e);
}

void _Fila::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    // paintEvent reads underMouse, so the hover fill needs a repaint on entering and again on
    // leaving.
    update();
}

void _Fila::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    update();
}

}  // namespace notificaciones

// ---------------------------------------------------------------------------
// Page

PantallaNotificaciones::PantallaNotificaciones(Contexto ctx, QWidget* padre) : QWidget(padre), _ctx(ctx) {
    setObjectName(QStringLiteral("pantallaNotificaciones"));
    setAccessibleName(QStringLiteral("Notificaciones"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    // Both pointers are captured weakly because the loader can still be running when the page or
    // the session goes away.
    QPointer<PantallaNotificaciones> self(this);
    QPointer<Session> sesion(_ctx.sesion);
    // The builder makes the entire content from the tray it receives, top bar included. It
    // captures its own copy of the context instead of the page, so it does not depend on this
    // object's members.
    _c = new Cargando<BandejaNotificaciones>(
        [self, sesion] { return cargar(self, sesion); },
        [ctx = _ctx](const BandejaNotificaciones& b, Cargando<BandejaNotificaciones>::Recargar recargar) {
            auto* pagina = new QWidget;
            auto* v = new QVBoxLayout(pagina);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(0);
            v->addWidget(new BarraSuperior(QStringLiteral("Notificaciones"), pagina));
            auto* area = new QScrollArea(pagina);
            area->setWidgetResizable(true);
            area->setFrameShape(QFrame::NoFrame);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            v->addWidget(area, 1);
            QWidget* contenido;
            if (b.items.isEmpty()) {
                contenido = vacio();
            } else {
                contenido = new QWidget;
                contenido->setObjectName(QStringLiteral("listaNotificaciones"));
                auto* lista = new QVBoxLayout(contenido);
                lista->setContentsMargins(0, 0, 0, theme::kEspacioXl);
                lista->setSpacing(0);
                for (int i = 0; i < b.items.size(); ++i) {
                    // A divider goes before each row but the first, so three rows get two and none
                    // trails the list.
                    if (i > 0) lista->addWidget(divisor(contenido));
                    lista->addWidget(new notificaciones::_Fila(ctx, b.items.at(i), contenido));
                }
                // Keeps a short list at the top instead of spreading its rows over the height of
                // the area.
                lista->addStretch(1);
            }
            area->setWidget(contenido);
            ScrollRaton::conRefresco(area, std::move(recargar));
            return pagina;
        },
        this);
    capa->addWidget(_c);
}

QCoro::Task<> PantallaNotificaciones::recargar() {
    return _c->recargar();
}

QList<notificaciones::_Fila*> PantallaNotificaciones::filas() const {
    // Without content yet the list is empty, just as it is for an empty tray, so callers cannot
    // tell the two apart from this alone.
    if (!_c->contenido()) return {};
    return _c->contenido()->findChildren<notificaciones::_Fila*>();
}

// ---------------------------------------------------------------------------
// Bell

BotonNotificaciones::BotonNotificaciones(Contexto ctx, QWidget* padre) : QAbstractButton(padre), _ctx(ctx) {
    setObjectName(QStringLiteral("botonNotificaciones"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setToolTip(QStringLiteral("Notificaciones"));
    setAccessibleName(QStringLiteral("Notificaciones"));
    setFixedSize(sizeHint());
    // A null session is allowed: nothing is connected and _seguir takes the count as 0.
    if (_ctx.sesion) connect(_ctx.sesion, &Session::cambio, this, &BotonNotificaciones::_seguir);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_ctx.paginas)
            _ctx.paginas->abrir(
                Destino{.tipo = Destino::Tipo::Notificaciones, .titulo = QStringLiteral("Notificaciones")});
    });
    // Sets the count and the description now, without waiting for the first signal.
    _seguir();
}

QSize BotonNotificaciones::sizeHint() const {
    return {theme::kBotonIcono, theme::kBotonIcono};
}

void BotonNotificaciones::_seguir() {
    const qint64 n = _ctx.sesion ? _ctx.sesion->sinLeer() : 0;
    // A signal that leaves the count alone causes no repaint. The description is empty only before
    // the first call, and testing it lets that call through even when the count already matches,
    // so "Ninguna sin leer" gets set.
    if (n == _sinLeer && !accessibleDescription().isEmpty()) return;
    _sinLeer = n;
    setAccessibleDescription(n > 0 ? QStringLiteral("%1 sin leer").arg(n)
                                   : QStringLiteral("Ninguna sin leer"));
    update();
}

void BotonNotificaciones::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? theme::kPulsado : theme::kHover);
        p.drawEllipse(r);
    }
    pintarIcono(p, r, _sinLeer > 0 ? QStringLiteral("notifications_active") : QStringLiteral("notifications"),
                kIconoCampana, theme::kTexto);
    const QString texto = insignia();
    if (texto.isEmpty()) return;
    QFont f = theme::fuente(kTamBadge, QFont::Black);
    const QFontMetrics m(f);
    // At least as wide as it is high, so one digit sits in a circle and a longer text stretches it
    // into a pill: a text 6 wide needs 14 and gets 16, while one 13 wide gets 21.
    const double ancho = std::max<double>(kAltoBadge, m.horizontalAdvance(texto) + 8);
    const QRectF badge(r.right() - ancho - 2, 3, ancho, kAltoBadge);
    // The outline has the page's background colour, which sets the badge apart from the bell
    // beneath it.
    p.setPen(QPen(theme::kFondo, 1.5));
    p.setBrush(theme::kAcento);
    p.drawRoundedRect(badge, kAltoBadge / 2.0, kAltoBadge / 2.0);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, texto);
}

void BotonNotificaciones::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    // As in the rows, the hover circle depends on underMouse and needs this repaint.
    update();
}

void BotonNotificaciones::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    update();
}

}  // namespace lunavox::ui
