/*
 * Draws a listener's profile page and the screen that loads it. PantallaPerfil asks Api for the
 * data through a Cargando, which builds a new _Perfil from each result, so a reload replaces the
 * whole page and the screen carries the scroll position across. _Perfil stacks the header, bio,
 * links, counts and music sections in one scroll area, skipping sections whose data is empty. A
 * bar and its background float above that area outside the layout: resize and show events place
 * them, and the vertical scroll bar drives their fade and title. The small painted widgets compute
 * their width hint with the same sums their painting uses, so the two must change together.
 */
#include "ui/screens/perfil.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "api.h"
#include "audio/handler.h"
#include "lanzar.h"
#include "plataforma/abridor_url.h"
#include "plataforma/registro.h"
#include "theme.h"
#include "ui/barra_superior.h"
#include "ui/capa_fluida.h"
#include "ui/componentes.h"
#include "ui/componentes_lista.h"
#include "ui/cuentas.h"
#include "ui/enlaces.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/screens/inicio_destinos.h"
#include "ui/screens/resumen.h"
#include "ui/scroll.h"

namespace lunavox::ui {

namespace {

constexpr int kMargen = 20;
constexpr int kMargenFila = 8;  // the song rows' own inset
constexpr int kHuecoAvatar = 16;
constexpr int kTamNombre = 30;
constexpr int kTamUsuario = 15;
constexpr double kSombraInicio = 0.15;
constexpr int kSombraAvatar = 28;
constexpr int kSombraAvatarY = 6;
constexpr double kOpacidadSombraAvatar = 0.55;
constexpr double kInterlineadoBio = 1.4;

constexpr int kAltoChip = 34;
constexpr int kRadioChip = 17;
constexpr int kIconoChip = 16;
constexpr int kRellenoChip = 12;
constexpr int kHuecoChip = 8;

constexpr int kAltoDato = 44;
constexpr int kRadioDato = 12;
constexpr int kIconoDato = 18;
constexpr int kRellenoDato = 14;

constexpr int kAltoResumen = 76;
constexpr int kRadioResumen = 16;
constexpr int kIconoResumen = 30;

constexpr int kAnchoTarjeta = 150;
constexpr int kRadioTarjeta = 8;
constexpr int kAltoCarrusel = 236;
constexpr int kLineasSubtitulo = 2;
constexpr int kEspacioFinal = 32;
constexpr double kOpacidadFondoChip = 1.0;
// Text widths are measured in whole pixels and drawn in fractions: the room
// asked for keeps a little over, so a text that fits is never elided.
constexpr int kHolgura = 3;
// Pixels of scrolling over which the bar's background goes from transparent to opaque.
constexpr int kTramoFundido = 48;

// A one-line name that asks for its whole width and elides when it gets less,
// so what follows it (the role badge) sits right after it.
class NombreElidido : public EtiquetaElidida {
public:
    using EtiquetaElidida::EtiquetaElidida;
    // Measures the full text rather than the elided one, so the layout knows the width at which
    // nothing is cut. The height stays that of the base label.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(textoCompleto()) + kHolgura,
                EtiquetaElidida::sizeHint().height()};
    }
};

// What lies under the top bar once the header has scrolled away: the page
// background, faded in, so the bar's buttons never sit over the rows.
class FondoBarra : public QWidget {
public:
    using QWidget::QWidget;
    // An unchanged value returns early, so scrolling on past the header costs no repaint. At 0 the
    // widget is hidden outright. A first call with 0 also returns early and leaves visibility
    // alone, which is why the page hides it itself on creation.
    void ponerOpacidad(double o) {
        if (o == _opacidad) return;
        _opacidad = o;
        setVisible(o > 0);
        update();
    }
    double opacidad() const { return _opacidad; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), theme::alfa(theme::kFondo, _opacidad));
    }

private:
    double _opacidad = 0;
};

// Wraps a widget in a box whose layout supplies the margins. The layout takes the widget as its
// child, but the box itself comes back without a parent: the caller must add it to a layout for it
// to be owned.
QWidget* conMargen(QWidget* w, int izq, int arriba, int der, int abajo) {
    auto* caja = new QWidget;
    auto* v = new QVBoxLayout(caja);
    v->setContentsMargins(izq, arriba, der, abajo);
    v->addWidget(w);
    return caja;
}

QWidget* titular(const QString& texto, std::function<void()> verTodo = {}) {
    return conMargen(new Titular(texto, std::move(verTodo)), kMargen, theme::kEspacioXl, kMargen,
                     theme::kEspacioS);
}

// The pen is centred on the outline, so the rectangle is drawn in by half its width; otherwise the
// outer half would be clipped at the widget's edge. Call it last in a paintEvent, since it
// replaces the pen and brush and must lie over the background.
void pintarFoco(QPainter& p, const QWidget* w, double radio) {
    if (!w->hasFocus()) return;
    p.setPen(QPen(theme::kTexto, theme::kBordeFoco));
    p.setBrush(Qt::NoBrush);
    const double m = theme::kBordeFoco / 2;
    p.drawRoundedRect(QRectF(w->rect()).adjusted(m, m, -m, -m), radio, radio);
}

// Return is the main key and Enter the one on the numeric keypad; Qt reports them separately, so
// both are tested.
bool esPulsacion(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
}

// The bio as written, markup shown as typed, lines 1.4 apart.
QLabel* etiquetaBio(const QString& bio, QWidget* padre) {
    auto* l = new QLabel(padre);
    // Line height can be set through rich text but not on a plain label, hence the HTML. The bio
    // is escaped before it goes in, so "<b>" appears as those three characters.
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setFont(theme::fuente(theme::Estilo::Cuerpo));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, theme::kTexto);
    l->setPalette(pal);
    // pre-wrap keeps the line breaks and runs of spaces that HTML would collapse. The bio is
    // substituted last, so a "%1" typed in it is left as it is. 1.4 becomes 140 percent, rounded
    // so that a product slightly under 140 is not truncated to 139.
    l->setText(QStringLiteral("<div style=\"line-height:%1%; white-space:pre-wrap;\">%2</div>")
                   .arg(int(std::lround(kInterlineadoBio * 100)))
                   .arg(bio.toHtmlEscaped()));
    // Screen readers get the plain bio instead of the HTML around it.
    l->setAccessibleName(bio);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    // A word longer than the page is cut at its edge rather than widening it.
    l->setMinimumWidth(1);
    return l;
}

QWidget* tarjetaPlaylist(const Contexto& ctx, const Playlist& p) {
    Tarjeta::Opciones o;
    o.titulo = p.title;
    o.subtitulo = textoCanciones(p.songCount);
    if (!p.isPublic) o.subtitulo += QStringLiteral(" · privada");
    // The context and the playlist are captured by value, because the card is pressed long after
    // this function's references are gone.
    o.alTocar = [ctx, p] { inicio::abrir(ctx, inicio::paginaPlaylist(p)); };
    o.anchoImagen = kAnchoTarjeta;
    o.lineasSubtitulo = kLineasSubtitulo;
    return new Tarjeta(new Mosaico(p, kAnchoTarjeta, kRadioTarjeta), o);
}

// A free coroutine with its argument by value: the name is kept in the coroutine's own frame and
// lasts through the wait. The captures of a coroutine lambda would instead live in the lambda
// object, which may be gone by then.
QCoro::Task<std::optional<PerfilCompleto>> cargarPerfil(QString usuario) {
    co_return co_await Api::i().perfil(std::move(usuario));
}

}  // namespace

namespace perfil {

// The comparison is strict: a window exactly kAnchoAvatarGrande wide still gets the small avatar,
// and one pixel more gets the large one.
int ladoAvatar(int anchoVentana) {
    return anchoVentana > kAnchoAvatarGrande ? kAvatarGrande : kAvatarPequeno;
}

// Types are matched exactly, case included; whatever is not listed gets the "public" icon.
QString iconoEnlace(const QString& tipo) {
    if (tipo == QLatin1String("youtube")) return QStringLiteral("smart_display");
    if (tipo == QLatin1String("twitter")) return QStringLiteral("alternate_email");
    if (tipo == QLatin1String("instagram")) return QStringLiteral("photo_camera");
    if (tipo == QLatin1String("tiktok")) return QStringLiteral("music_video");
    if (tipo == QLatin1String("discord")) return QStringLiteral("forum");
    return QStringLiteral("public");
}

bool soloMuestra(const PerfilCompleto::Enlace& e) {
    return e.type == QLatin1String("discord");
}

// For a type that is just shown, the value is what the reader needs, so it stands in for the name.
// Other links show their name and keep the value for the tooltip and for opening.
QString textoEnlace(const PerfilCompleto::Enlace& e) {
    return soloMuestra(e) ? e.value : e.name;
}

// ---------------------------------------------------------------------------
// Header

Cabecera::Cabecera(const PerfilCompleto& p, QWidget* padre)
    : QWidget(padre), _usuario(p.user), _direccion(p.banner) {
    setObjectName(QStringLiteral("cabeceraPerfil"));
    setFixedHeight(kAltoCabecera);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(kMargen, 0, kMargen, theme::kEspacioL);
    // The stretch takes the spare height and pushes the avatar and names to the bottom of the
    // fixed-height header, where the shading is strongest.
    v->addStretch(1);
    auto* h = new QHBoxLayout;
    h->setSpacing(kHuecoAvatar);
    // The shadow belongs to this frame and not to the avatar, because ajustar() deletes and
    // recreates the avatar when the size changes. The frame and its effect stay.
    _marcoAvatar = new QWidget(this);
    auto* ma = new QVBoxLayout(_marcoAvatar);
    ma->setContentsMargins(0, 0, 0, 0);
    auto* sombra = new QGraphicsDropShadowEffect(_marcoAvatar);
    sombra->setBlurRadius(kSombraAvatar);
    sombra->setOffset(0, kSombraAvatarY);
    sombra->setColor(theme::alfa(Qt::black, kOpacidadSombraAvatar));
    _marcoAvatar->setGraphicsEffect(sombra);
    h->addWidget(_marcoAvatar, 0, Qt::AlignBottom);

    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(theme::kEspacioS);
    auto* nombre = new NombreElidido(p.user.displayName, this);
    nombre->setObjectName(QStringLiteral("nombrePerfil"));
    // Preferred lets the layout give the name less than its hint, at which point it elides. With
    // stretch 0 here and the row's spare width going to the stretch at the end, the role badge
    // stays next to the name.
    nombre->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    nombre->setFont(theme::fuente(kTamNombre, QFont::Black));
    QPalette pal = nombre->palette();
    pal.setColor(QPalette::WindowText, theme::kTexto);
    nombre->setPalette(pal);
    fila->addWidget(nombre, 0);
    auto* rol = new EtiquetaRol(p.user.role, this);
    fila->addWidget(rol, 0, Qt::AlignVCenter);
    fila->addStretch(1);
    textos->addLayout(fila);
    auto* usuario = new EtiquetaElidida(QStringLiteral("@") + p.user.username, this);
    usuario->setObjectName(QStringLiteral("usuarioPerfil"));
    usuario->setFont(theme::fuente(kTamUsuario, QFont::Medium));
    pal.setColor(QPalette::WindowText, theme::kGrisInactivo);
    usuario->setPalette(pal);
    textos->addWidget(usuario);
    h->addLayout(textos, 1);
    h->setAlignment(textos, Qt::AlignBottom);
    v->addLayout(h);

    if (_direccion && !_direccion->isEmpty()) {
        // The signal reports images by key, whichever widget asked for them, so the key is
        // compared with this banner's. Both connections are made just when there is an address,
        // which is what lets the handlers dereference _direccion without checking.
        connect(&Imagenes::i(), &Imagenes::lista, this, [this](const QString& k) {
            if (k == Imagenes::clave(*_direccion, 0)) _cargarBanner();
        });
        // When the image store is emptied the held banner is dropped too and requested again. The
        // repaint shows the brand gradient if the image does not come back at once.
        connect(&Imagenes::i(), &Imagenes::vaciada, this, [this] {
            _banner = QImage();
            _cargarBanner();
            update();
        });
        _cargarBanner();
    }
    // One pixel over the threshold selects the large size, so the header has an avatar from the
    // start. _colocar() corrects the size once the window's real width is known.
    ajustar(kAnchoAvatarGrande + 1);
}

// Requires _direccion to hold an address. If the image is not at hand nothing changes here: the
// gradient stays, and the ready signal calls this again.
void Cabecera::_cargarBanner() {
    if (auto img = Imagenes::i().pedir(*_direccion, 0)) {
        _banner = *img;
        update();
    }
}

// Called on each resize, but the avatar is rebuilt just when the width crosses the threshold,
// since otherwise the side is the one already in use.
void Cabecera::ajustar(int anchoVentana) {
    const int lado = perfil::ladoAvatar(anchoVentana);
    if (lado == _lado) return;
    _lado = lado;
    // Deleting the old avatar at once also takes it out of the frame's layout, so the new one is
    // not laid out beside it. On the first call the pointer is still null and delete does nothing.
    delete _avatar;
    _avatar = Avatar::de(_usuario, lado, _marcoAvatar);
    _avatar->setObjectName(QStringLiteral("avatarPerfil"));
    _marcoAvatar->layout()->addWidget(_avatar);
    _marcoAvatar->setFixedSize(lado, lado);
}

void Cabecera::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    if (!_banner.isNull()) {
        // Stretched across, cropped rather than distorted.
        const QSizeF img = _banner.deviceIndependentSize();
        // The larger ratio makes the image cover both dimensions, and the excess is cropped
        // equally from both sides. For a header of 1000x250 and an image of 800x400 the ratios are
        // 1.25 and 0.625: the scale is 1.25, the visible part 800x200, and it starts at (0, 100).
        const double escala = std::max(r.width() / img.width(), r.height() / img.height());
        const QSizeF visto(r.width() / escala, r.height() / escala);
        const QRectF origen((img.width() - visto.width()) / 2, (img.height() - visto.height()) / 2,
                            visto.width(), visto.height());
        const double dpr = _banner.devicePixelRatio();
        // The source rectangle counts the image's real pixels while the sums above use logical
        // ones, hence the factor. At a ratio of 2, a crop starting at y 100 is read from y 200.
        p.drawImage(r, _banner,
                    QRectF(origen.x() * dpr, origen.y() * dpr, origen.width() * dpr, origen.height() * dpr));
    } else {
        p.fillRect(r, theme::degradadoMarca(r));
    }
    // Laid over banner and gradient alike: slightly darkened at the top, and exactly the page
    // background at the bottom, so the header runs into the page without an edge.
    QLinearGradient sombra(r.topLeft(), r.bottomLeft());
    sombra.setColorAt(0, theme::alfa(Qt::black, kSombraInicio));
    sombra.setColorAt(1, theme::kFondo);
    p.fillRect(r, sombra);
}

// ---------------------------------------------------------------------------
// Link chip

ChipEnlace::ChipEnlace(PerfilCompleto::Enlace enlace, QWidget* padre)
    : QWidget(padre), _enlace(std::move(enlace)), _texto(unaLinea(textoEnlace(_enlace))) {
    // The text is computed from _enlace and not from the parameter, which has been moved from by
    // then. _enlace must therefore stay declared before _texto in the class.
    setFixedHeight(kAltoChip);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // A chip that cannot be pressed gets no button role, hand cursor, keyboard focus or hover, so
    // nothing suggests an action. Its accessible name says Discord instead, since the text alone
    // would not tell what it is.
    if (pulsable()) {
        accesibleComoBoton(this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(ayudaPlana(_enlace.value));
        setAccessibleName(_texto);
    } else {
        setAccessibleName(QStringLiteral("Discord: %1").arg(_texto));
    }
    setAttribute(Qt::WA_Hover, pulsable());
}

// Adds up what paintEvent() lays out: padding 12, icon 16, gap 4 + 2, text, slack 3, padding 12. A
// text of 100 pixels gives 149; painting then starts the text at 34 and leaves it 103, so it fits
// without eliding.
QSize ChipEnlace::sizeHint() const {
    const QFontMetrics m(theme::fuente(13, QFont::DemiBold));
    return {kRellenoChip + kIconoChip + kHuecoChip / 2 + 2 + m.horizontalAdvance(_texto) + kHolgura +
                kRellenoChip,
            kAltoChip};
}

// Checks again that the chip can be pressed, because a mouse release gets here without asking.
// With no URL opener registered the press does nothing.
void ChipEnlace::pulsar() {
    if (!pulsable()) return;
    const QUrl direccion(_enlace.value);
    if (auto* abridor = plataforma::servicio<plataforma::AbridorUrl>()) abridor->abrir(direccion);
}

void ChipEnlace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor fondo = pulsable() && underMouse() ? theme::mezcla(theme::kSuperficieAlta, Qt::white, 0.06)
                                                    : theme::alfa(theme::kSuperficieAlta, kOpacidadFondoChip);
    p.setBrush(fondo);
    p.drawRoundedRect(QRectF(rect()), kRadioChip, kRadioChip);
    const QRectF icono(kRellenoChip, (height() - kIconoChip) / 2.0, kIconoChip, kIconoChip);
    pintarIcono(p, icono, iconoEnlace(_enlace.type), kIconoChip, theme::kGrisInactivo);
    const QFont f = theme::fuente(13, QFont::DemiBold);
    p.setFont(f);
    p.setPen(theme::kTexto);
    // The mirror of sizeHint(). The width is held at 0 or more, because a very narrow chip would
    // otherwise produce a negative one.
    const QRectF texto(icono.right() + kHuecoChip / 2 + 2, 0,
                       std::max(0.0, width() - icono.right() - kHuecoChip / 2 - 2 - kRellenoChip), height());
    p.drawText(texto, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(_texto, Qt::ElideRight, int(texto.width())));
    pintarFoco(p, this, kRadioChip);
}

void ChipEnlace::mouseReleaseEvent(QMouseEvent* e) {
    // Acts on release, and just while the pointer is still inside, so a press can be cancelled by
    // dragging off the chip.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) pulsar();
    QWidget::mouseReleaseEvent(e);
}

void ChipEnlace::keyPressEvent(QKeyEvent* e) {
    if (pulsable() && esPulsacion(e)) {
        pulsar();
        // Returning here keeps the key from the base class, which would pass it on to the parent
        // widgets.
        return;
    }
    QWidget::keyPressEvent(e);
}

void ChipEnlace::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    // The background depends on underMouse(), so entering has to ask for a repaint; leaving does
    // the same.
    update();
}

void ChipEnlace::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    update();
}

}  // namespace perfil

// ---------------------------------------------------------------------------
// Counts

_Dato::_Dato(QString icono, qint64 valor, QString etiqueta, QWidget* padre)
    : QWidget(padre),
      _icono(std::move(icono)),
      _numero(formatoNumero(valor)),
      _etiqueta(std::move(etiqueta)) {
    setFixedHeight(kAltoDato);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(_numero + u' ' + _etiqueta);
}

// Must match paintEvent(): both use the same two fonts, paddings and gaps. The number is measured
// in bold 15 and the label in regular 13, so a change of either font belongs in both places.
QSize _Dato::sizeHint() const {
    const QFontMetrics n(theme::fuente(15, QFont::Bold));
    const QFontMetrics e(theme::fuente(13));
    return {kRellenoDato + kIconoDato + theme::kEspacioS + n.horizontalAdvance(_numero) + theme::kEspacioXs +
                e.horizontalAdvance(_etiqueta) + kHolgura + kRellenoDato,
            kAltoDato};
}

void _Dato::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kSuperficieAlta);
    p.drawRoundedRect(QRectF(rect()), kRadioDato, kRadioDato);
    const QRectF icono(kRellenoDato, (height() - kIconoDato) / 2.0, kIconoDato, kIconoDato);
    pintarIcono(p, icono, _icono, kIconoDato, theme::kAcento);
    const QFont fn = theme::fuente(15, QFont::Bold);
    const QFont fe = theme::fuente(13);
    double x = icono.right() + theme::kEspacioS;
    p.setFont(fn);
    p.setPen(theme::kTexto);
    // The number is drawn whole with a little slack in its box, but x advances by its bare width
    // so the gap to the label stays exact. When the widget is too narrow it is the label that
    // elides.
    const int anchoNumero = QFontMetrics(fn).horizontalAdvance(_numero);
    p.drawText(QRectF(x, 0, anchoNumero + kHolgura, height()), Qt::AlignLeft | Qt::AlignVCenter, _numero);
    x += anchoNumero + theme::kEspacioXs;
    p.setFont(fe);
    p.setPen(theme::kTextoTenue);
    const QRectF resto(x, 0, std::max(0.0, width() - x - kRellenoDato), height());
    p.drawText(resto, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(fe).elidedText(_etiqueta, Qt::ElideRight, int(resto.width())));
}

// ---------------------------------------------------------------------------
// Summary card

_BotonResumen::_BotonResumen(std::function<void()> alPulsar, QWidget* padre)
    : QWidget(padre), _alPulsar(std::move(alPulsar)) {
    accesibleComoBoton(this);
    setObjectName(QStringLiteral("botonResumen"));
    setFixedHeight(kAltoResumen);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("Tu resumen"));
    setAccessibleDescription(QStringLiteral("Tus canciones, artistas y minutos del año, en historias"));
}

void _BotonResumen::pulsar() {
    // An empty function is allowed and makes the card do nothing when pressed.
    if (_alPulsar) _alPulsar();
}

void _BotonResumen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath forma;
    forma.addRoundedRect(r, kRadioResumen, kRadioResumen);
    p.fillPath(forma, theme::degradadoMarca(r));
    if (underMouse()) p.fillPath(forma, theme::alfa(Qt::white, 0.06));
    const QRectF icono(kMargen - 2, (height() - kIconoResumen) / 2.0, kIconoResumen, kIconoResumen);
    pintarIcono(p, icono, QStringLiteral("auto_awesome"), kIconoResumen, Qt::white);
    // The chevron's 24-pixel box is moved 4 pixels into the right margin. On a card 400 wide it
    // spans 360 to 384. The texts get what is left between the icon and this box.
    const QRectF chevron(width() - kMargen - 24 + 4, (height() - 24) / 2.0, 24, 24);
    pintarIcono(p, chevron, QStringLiteral("chevron_right"), 24, Qt::white);
    const double x = icono.right() + theme::kEspacioL;
    const double ancho = std::max(0.0, chevron.left() - theme::kEspacioS - x);
    const QFont ft = theme::fuente(17, QFont::Bold);
    const QFont fs = theme::fuente(13);
    const QFontMetrics mt(ft), ms(fs);
    // The two lines and their gap of 2 are centred as one block. With line heights of 22 and 17
    // the block is 41 high and starts at (76 - 41) / 2 = 17.5.
    const double alto = mt.height() + 2 + ms.height();
    const double y = (height() - alto) / 2;
    p.setFont(ft);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, y, ancho, mt.height()), Qt::AlignLeft | Qt::AlignVCenter,
               mt.elidedText(QStringLiteral("Tu resumen"), Qt::ElideRight, int(ancho)));
    p.setFont(fs);
    p.setPen(theme::alfa(Qt::white, 0.88));
    // The visible subtitle is the accessible description set in the constructor, so changing it
    // there changes both.
    p.drawText(QRectF(x, y + mt.height() + 2, ancho, ms.height()), Qt::AlignLeft | Qt::AlignVCenter,
               ms.elidedText(accessibleDescription(), Qt::ElideRight, int(ancho)));
    pintarFoco(p, this, kRadioResumen);
}

void _BotonResumen::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) pulsar();
    QWidget::mouseReleaseEvent(e);
}

void _BotonResumen::keyPressEvent(QKeyEvent* e) {
    if (esPulsacion(e)) {
        pulsar();
        return;
    }
    QWidget::keyPressEvent(e);
}

void _BotonResumen::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    update();
}

void _BotonResumen::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    update();
}

// ---------------------------------------------------------------------------
// The page

_Perfil::_Perfil(Contexto ctx, PerfilCompleto datos, Recargar recargar, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _datos(std::move(datos)), _recargar(std::move(recargar)) {
    setObjectName(QStringLiteral("perfil"));
    _construir();
}

QString _Perfil::textoNoEnsena() {
    return QStringLiteral("Este perfil no enseña su música.");
}

// Runs once, from the constructor, after _datos and _recargar have been filled. New data is not
// applied to an existing page; it gets a new one.
void _Perfil::_construir() {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    _area = new QScrollArea(this);
    // The content takes the width of the viewport, so texts wrap and rows elide instead of
    // scrolling sideways.
    _area->setWidgetResizable(true);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    capa->addWidget(_area);

    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoPerfil"));
    auto* v = new QVBoxLayout(contenido);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const PerfilCompleto& d = _datos;
    const QString nombre = d.user.displayName;

    _cabecera = new perfil::Cabecera(d, contenido);
    v->addWidget(_cabecera);

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(kMargen, theme::kEspacioL, kMargen, 0);
    cuerpo->setSpacing(theme::kEspacioL);
    // A bio made of nothing but white space counts as none and leaves no gap.
    const QString bio = d.bio.value_or(QString()).trimmed();
    if (!bio.isEmpty()) {
        auto* b = etiquetaBio(bio, contenido);
        b->setObjectName(QStringLiteral("bioPerfil"));
        cuerpo->addWidget(b);
    }
    if (!d.links.isEmpty()) {
        auto* enlaces = new QWidget(contenido);
        enlaces->setObjectName(QStringLiteral("enlacesPerfil"));
        enlaces->setAccessibleName(QStringLiteral("Enlaces"));
        auto* fila = new CapaFluida(kHuecoChip, enlaces);
        for (const PerfilCompleto::Enlace& e : d.links)
            fila->addWidget(new perfil::ChipEnlace(e, enlaces));
        cuerpo->addWidget(enlaces);
    }
    {
        auto* datos = new QWidget(contenido);
        datos->setObjectName(QStringLiteral("datosPerfil"));
        auto* fila = new CapaFluida(kHuecoChip, datos);
        fila->addWidget(new _Dato(QStringLiteral("headphones"), d.stat(QStringLiteral("plays")),
                                  QStringLiteral("escuchas"), datos));
        fila->addWidget(new _Dato(QStringLiteral("favorite"), d.stat(QStringLiteral("favorites")),
                                  QStringLiteral("favoritas"), datos));
        fila->addWidget(new _Dato(QStringLiteral("queue_music"), d.stat(QStringLiteral("playlists")),
                                  QStringLiteral("playlists"), datos));
        fila->addWidget(new _Dato(QStringLiteral("mode_comment"), d.stat(QStringLiteral("comments")),
                                  QStringLiteral("comentarios"), datos));
        cuerpo->addWidget(datos);
    }
    // The callback may hold this because the button is a descendant of the page and goes with it.
    if (d.isMe) cuerpo->addWidget(new _BotonResumen([this] { abrirResumen(); }, contenido));
    v->addLayout(cuerpo);

    MusicHandler* audio = _ctx.audio;
    if (!d.top.isEmpty()) {
        v->addWidget(titular(QStringLiteral("Lo que más escucha")));
        auto* lista = new ListaCanciones(_ctx, contenido);
        lista->setObjectName(QStringLiteral("topPerfil"));
        lista->setAccessibleName(QStringLiteral("Lo que más escucha"));
        lista->ajustarAlContenido(true);
        lista->modelo()->ponerNumerada(true);
        lista->ponerCanciones(d.top.mid(0, perfil::kCancionesTop));
        // The list shows at most kCancionesTop songs, but playing queues the whole top. The
        // pressed index is valid in both, since mid(0, n) keeps the positions: row 3 is song 3 of
        // the full list.
        const QList<Song> top = d.top;
        const QString origen = QStringLiteral("Lo que más escucha %1").arg(nombre);
        lista->alTocar([top, origen, audio](int i) {
            if (audio) lanzar("Perfil", audio->reproducirLista(top, origen, {.inicio = i}));
        });
        auto* margen = new QHBoxLayout;
        // The rows bring 8 pixels of their own inset, so an outer margin of 20 - 8 = 12 lines
        // their content up with the rest of the page at 20. The carousels below use the same sum.
        margen->setContentsMargins(kMargen - kMargenFila, 0, kMargen - kMargenFila, 0);
        margen->addWidget(lista);
        v->addLayout(margen);
    }
    if (!d.playlists.isEmpty()) {
        v->addWidget(titular(QStringLiteral("Playlists")));
        const QList<Playlist> ps = d.playlists;
        // The carousel asks for its cards by index through this function, so it holds its own
        // copies of the context and the list and does not depend on the page's data.
        auto* c = new Carrusel(int(ps.size()), kAnchoTarjeta + theme::kEspacioL, kAltoCarrusel,
                               [ctx = _ctx, ps](int i) { return tarjetaPlaylist(ctx, ps.at(i)); });
        c->setObjectName(QStringLiteral("playlistsPerfil"));
        c->setAccessibleName(QStringLiteral("Playlists"));
        v->addWidget(conMargen(c, kMargen - kMargenFila, 0, kMargen - kMargenFila, 0));
    }
    if (!d.favorites.isEmpty()) {
        const Destino todas =
            inicio::paginaLista(QStringLiteral("Favoritas de %1").arg(nombre), d.favorites, theme::kAcento);
        v->addWidget(
            titular(QStringLiteral("Sus favoritas"), [ctx = _ctx, todas] { inicio::abrir(ctx, todas); }));
        auto* c = carruselCanciones(_ctx, d.favorites, QStringLiteral("Favoritas de %1").arg(nombre));
        c->setObjectName(QStringLiteral("favoritasPerfil"));
        c->setAccessibleName(QStringLiteral("Sus favoritas"));
        v->addWidget(conMargen(c, kMargen - kMargenFila, 0, kMargen - kMargenFila, 0));
    }
    // Someone else's profile that keeps its music to itself says so, above
    // the listening it cannot hide.
    if (d.top.isEmpty() && d.favorites.isEmpty() && d.playlists.isEmpty() && !d.isMe) {
        // The listener's own profile goes without this text even when all three lists are empty.
        // Recent listening is not part of the condition, so it can still follow below.
        _vacio = new QLabel(textoNoEnsena(), contenido);
        _vacio->setObjectName(QStringLiteral("textoVacioPerfil"));
        _vacio->setAlignment(Qt::AlignCenter);
        _vacio->setWordWrap(true);
        _vacio->setFont(theme::fuente(theme::Estilo::Cuerpo));
        QPalette pal = _vacio->palette();
        pal.setColor(QPalette::WindowText, theme::kTextoTenue);
        _vacio->setPalette(pal);
        v->addWidget(
            conMargen(_vacio, kMargen, theme::kEspacioXxl + theme::kEspacioS, kMargen, theme::kEspacioS));
    }
    if (!d.recent.isEmpty()) {
        v->addWidget(titular(QStringLiteral("Escuchado hace poco")));
        auto* c = carruselCanciones(_ctx, d.recent, QStringLiteral("Lo último de %1").arg(nombre));
        c->setObjectName(QStringLiteral("recientesPerfil"));
        c->setAccessibleName(QStringLiteral("Escuchado hace poco"));
        v->addWidget(conMargen(c, kMargen - kMargenFila, 0, kMargen - kMargenFila, 0));
    }
    v->addSpacing(kEspacioFinal);
    // Takes the leftover height when the page is shorter than the window, so the sections stay
    // together at the top.
    v->addStretch(1);
    _area->setWidget(contenido);
    // Without a reload function there is no pull-to-refresh. The callback copies the function
    // instead of holding this, because reloading builds another page to take this one's place.
    if (_recargar) {
        auto recargar = _recargar;
        ScrollRaton::conRefresco(_area, [recargar] { return recargar(); });
    }

    // The bar floats over the header, transparent; only its share button.
    _fondoBarra = new FondoBarra(this);
    // The explicit hide is needed because a child is otherwise shown together with its parent, and
    // opacity 0 is already the starting value.
    _fondoBarra->hide();
    _barra = new BarraSuperior(QString(), this);
    _barra->setObjectName(QStringLiteral("barraPerfil"));
    auto* compartirBoton = botonIcono(QStringLiteral("share"), QStringLiteral("Compartir perfil"), _barra);
    compartirBoton->setObjectName(QStringLiteral("compartirPerfil"));
    connect(compartirBoton, &QToolButton::clicked, this, [this] { lanzar("Perfil", compartir()); });
    _barra->anadirAccion(compartirBoton);
    _barra->raise();
    // Connected last, because _alDesplazar() uses both the bar and its background without checking
    // them.
    connect(_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &_Perfil::_alDesplazar);
}

double _Perfil::opacidadBarra() const {
    // The member is a plain QWidget because FondoBarra is local to this file. _construir() creates
    // no other type there, so the cast holds.
    return static_cast<FondoBarra*>(_fondoBarra)->opacidad();
}

void _Perfil::_alDesplazar(int valor) {
    // The background comes in over the last stretch of the header, and the
    // name with it, once the header's own name has gone under the bar.
    const int hasta = perfil::kAltoCabecera - theme::kAltoBarraSuperior;
    // The fade ends when the header's bottom edge reaches the bar's. If that point is 200, a
    // scroll of 152 gives 0, 176 gives 0.5 and 200 or more gives 1.
    const double o = std::clamp((valor - (hasta - kTramoFundido)) / double(kTramoFundido), 0.0, 1.0);
    static_cast<FondoBarra*>(_fondoBarra)->ponerOpacidad(o);
    // Room for the title: the bar's width less three icon buttons and two large gaps, and 0 while
    // the bar is still narrower than that.
    const int libre = std::max(0, _barra->width() - 3 * theme::kBotonIcono - 2 * theme::kEspacioL);
    // The clamp yields exactly 1 from the end of the fade on, so the title appears there and is
    // cleared as soon as the scroll goes back above it.
    _barra->ponerTitulo(o >= 1 ? QFontMetrics(theme::fuente(theme::Estilo::TituloGrande))
                                     .elidedText(unaLinea(_datos.user.displayName), Qt::ElideRight, libre)
                               : QString());
}

QCoro::Task<> _Perfil::compartir() {
    // The ui:: is required: without it the name would find this very method, which hides the free
    // function. The same goes for abrirResumen() below.
    return ui::compartir(this, QStringLiteral("%1 en Lunavox Music").arg(_datos.user.displayName),
                         QStringLiteral("/u/%1").arg(_datos.user.username));
}

void _Perfil::abrirResumen() {
    lanzar("Resumen", ui::abrirResumen(_ctx));
}

void _Perfil::_colocar() {
    // The bar stops short of a visible scroll bar, so it does not cover the scroll bar's top end.
    const int barra = _area->verticalScrollBar()->isVisible() ? _area->verticalScrollBar()->width() : 0;
    _barra->setGeometry(0, 0, width() - barra, theme::kAltoBarraSuperior);
    _fondoBarra->setGeometry(_barra->geometry());
    // The avatar's size follows the whole window's width, not the page's, which may be narrower.
    const QWidget* v = window();
    _cabecera->ajustar(v ? v->width() : width());
}

void _Perfil::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _colocar();
}

void _Perfil::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Placed again on showing, because until the page is inside its window, window() may be the
    // page itself and the scroll bar's visibility is not settled.
    _colocar();
}

// ---------------------------------------------------------------------------

PantallaPerfil::PantallaPerfil(Contexto ctx, QString usuario, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _usuario(std::move(usuario)) {
    setObjectName(QStringLiteral("pantallaPerfil"));
    setAccessibleName(QStringLiteral("Perfil"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    _c = new Cargando<PerfilCompleto>(
        [nombre = _usuario] { return cargarPerfil(nombre); },
        [this](const PerfilCompleto& p, Cargando<PerfilCompleto>::Recargar recargar) -> QWidget* {
            // A pull-to-refresh keeps the place the listener had scrolled to.
            const int antes = _perfil ? _perfil->area()->verticalScrollBar()->value() : 0;
            auto* pagina = new _Perfil(_ctx, p, std::move(recargar));
            _perfil = pagina;
            if (antes > 0) {
                // A new page has no scroll range until it is laid out, and a value set now would
                // be clamped to 0, so the position is restored as the range grows. With 900 to
                // restore, a maximum of 400 gives 400, and a later one of 1500 gives 900 and ends
                // the connection. If the new page is shorter, it stays at its end.
                QScrollBar* barra = pagina->area()->verticalScrollBar();
                // The handler has to disconnect itself, but the connection exists just after
                // connect() returns. The shared pointer lets the lambda hold the place where it
                // will be stored.
                auto conexion = std::make_shared<QMetaObject::Connection>();
                *conexion =
                    connect(barra, &QScrollBar::rangeChanged, barra, [barra, antes, conexion](int, int max) {
                        barra->setValue(std::min(antes, max));
                        if (max >= antes) disconnect(*conexion);
                    });
            }
            return pagina;
        },
        this);
    v->addWidget(_c);
}

// Hands back the loader's own task, so a caller can wait for the reload; the new page is built by
// the function given in the constructor.
QCoro::Task<> PantallaPerfil::recargar() {
    return _c->recargar();
}

}  // namespace lunavox::ui
