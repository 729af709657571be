#include "componentes.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTimer>
#include <cmath>
#include <numbers>

#include "api.h"
#include "downloads.h"
#include "lanzar.h"
#include "session.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/screens/login.h"

namespace lunavox::ui {

namespace {

constexpr QColor kFinMarcador{0x21, 0x25, 0x33};
constexpr double kOpacidadTinte = 0.55;
constexpr double kOpacidadIcono = 0.54;
// Share of the side taken by the cover's placeholder icon and also by the avatar's initial: a 100
// px side gives 42 px.
constexpr double kFraccionIcono = 0.42;
// Used when a cover has no fixed side, both as the icon size and as the side of its size hint.
constexpr double kIconoSinLimite = 96;
constexpr double kMezclaAvatar = 0.45;
// Ring thickness as a share of the avatar's side: 50 px gives a 3 px ring around a 44 px circle.
constexpr double kGrosorAnillo = 0.06;
constexpr double kTamanoRol = 10;
constexpr double kEspaciadoRol = 0.5;
constexpr double kRadioRol = 4;
constexpr double kFondoRol = 0.20;
constexpr double kIconoPlay = 0.58;
constexpr int kCrecerFavorita = 250;
constexpr double kEscalaInicial = 0.5;
constexpr QColor kGrisCorazon{0xC3, 0xC9, 0xD6};

// Device pixels per logical pixel for the widget; without one it falls back to the application's
// ratio, and to 1.0 when no application object exists yet.
double dprDe(const QWidget* w) {
    if (w) return w->devicePixelRatioF();
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// Dynamic property that ties accesibleComoBoton, which sets it, to fabricaBotones, which looks for
// it.
constexpr char kPropiedadBoton[] = "lunavoxBoton";

// Presents a hand-painted widget as a button with a single press action, carried out by the
// widget's own mouse handlers, so a press from a screen reader and a click run the same code.
class AccesibleBoton : public QAccessibleWidget {
public:
    explicit AccesibleBoton(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& accion) override {
        QWidget* w = widget();
        if (accion != pressAction() || !w->isEnabled()) return;
        // The press runs after the request that asked for it has been
        // answered: what it sets off may rebuild the very widgets the
        // request is about.
        QTimer::singleShot(0, w, [w] {
            // The centre is sure to lie inside the widget, so the handlers that check rect() on
            // release count this as a click.
            const QPointF c = QRectF(w->rect()).center();
            QMouseEvent pulsar(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
            // The last argument lists the buttons still held, so the release carries none while
            // the press carries the left one.
            QMouseEvent soltar(QEvent::MouseButtonRelease, c, w->mapToGlobal(c), Qt::LeftButton, Qt::NoButton,
                               Qt::NoModifier);
            QCoreApplication::sendEvent(w, &pulsar);
            QCoreApplication::sendEvent(w, &soltar);
        });
    }
};

// Accessibility factory: Qt calls it for objects of many kinds, so it answers only for widgets
// carrying the mark.
QAccessibleInterface* fabricaBotones(const QString&, QObject* o) {
    if (o && o->isWidgetType() && o->property(kPropiedadBoton).toBool())
        return new AccesibleBoton(static_cast<QWidget*>(o));
    // A null answer lets Qt go on to its other factories and keep the standard interface for
    // everything else.
    return nullptr;
}

}  // namespace

void accesibleComoBoton(QWidget* w) {
    // The static initialiser runs on the first call only, so the factory is installed once however
    // many buttons are made.
    static const bool instalada = [] {
        QAccessible::installFactory(fabricaBotones);
        return true;
    }();
    Q_UNUSED(instalada);
    // Screen readers keep the first interface made for a widget, and giving
    // it a name or a tooltip makes one: this must come before either.
    w->setProperty(kPropiedadBoton, true);
}

QLabel* etiquetaTexto(const QString& texto, const QFont& fuente, const QColor& color, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    // Plain text keeps titles and names that contain markup from being rendered as rich text,
    // which QLabel would otherwise detect by itself.
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

void tickHaptico() {
    // Desktop pointers and keyboards have no actuator to tick; touch screens on
    // Linux give no haptic interface either. Kept as the one place to add it.
}

// Hands the request over to the page navigator; a context without one opens no menu.
void menuCancion(const Contexto& ctx, QWidget* ancla, QPoint punto, const Song& cancion,
                 const std::optional<PlaylistContexto>& contexto) {
    if (ctx.paginas) ctx.paginas->menuCancion(ancla, punto, cancion, contexto);
}

void pintarMarcador(QPainter& p, const QRectF& r, double radio, const QColor& tinte, const QString& icono,
                    double ladoIcono) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, theme::alfa(tinte, kOpacidadTinte));
    g.setColorAt(1, kFinMarcador);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, radio, radio);
    if (!icono.isEmpty()) pintarIcono(p, r, icono, ladoIcono, theme::alfa(Qt::white, kOpacidadIcono));
    p.restore();
}

// Stretches the image over the whole rectangle without keeping its proportions, clipped to rounded
// corners; a radius of half the width gives a circle, as Avatar uses it. A null image paints
// nothing, so callers need not check first.
void pintarImagenRedondeada(QPainter& p, const QRectF& r, double radio, const QImage& img, double opacidad) {
    if (img.isNull()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath camino;
    camino.addRoundedRect(r, radio, radio);
    p.setClipPath(camino);
    // Multiplies the opacity already set on the painter instead of replacing it: 0.5 outside and
    // 0.4 here give 0.2.
    p.setOpacity(p.opacity() * opacidad);
    p.drawImage(r, img);
    p.restore();
}

// ---------------------------------------------------------------------------
// Cover

Cover::Cover(Opciones opciones, QWidget* padre) : QWidget(padre), _o(std::move(opciones)) {
    // A side of 0 or less means no fixed size: the layout decides, and paintEvent fits the cover
    // to whatever it gets.
    if (_o.lado > 0) setFixedSize(_o.lado, _o.lado);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&Imagenes::i(), &Imagenes::lista, this, [this](const QString& k) {
        // The signal reaches every cover for every picture, so those with a local file, no address
        // or an image already in place leave at once.
        if (!_o.direccion || _o.archivo || !_imagen.isNull()) return;
        if (k != Imagenes::clave(*_o.direccion, ladoDecodificado())) return;
        if (auto img = Imagenes::i().pedir(*_o.direccion, ladoDecodificado())) {
            _imagen = *img;
            // Created on the first picture that arrives late, so covers filled straight from the
            // store carry no animation object.
            if (!_fundido) _fundido = new Animacion(this);
            _fundido->iniciar(0, 1, kFundidoImagen, QEasingCurve(QEasingCurve::Linear), [this](double v) {
                _opacidad = v;
                update();
            });
        }
    });
    connect(&Imagenes::i(), &Imagenes::vaciada, this, [this] {
        _imagen = QImage();
        // Clearing the flag lets _cargar ask again: visible covers do it now, hidden ones at their
        // next showEvent.
        _pedido = false;
        if (isVisible()) _cargar(false);
        update();
    });
    // A placeholder for a picture that could not be fetched offline.
    connect(&Imagenes::i(), &Imagenes::reintentar, this, [this] {
        // Only covers that have asked and are still empty try again; one never shown has _pedido
        // unset and waits for its showEvent.
        if (!_o.direccion || _o.archivo || !_imagen.isNull() || !_pedido) return;
        Imagenes::i().pedir(*_o.direccion, ladoDecodificado());
    });
}

Cover* Cover::song(const Song& cancion, int lado, const Contexto& ctx, double radio, QWidget* padre) {
    Opciones o;
    o.direccion = cancion.cover;
    // When there is a path to a downloaded cover, it takes precedence over the address in _cargar.
    if (ctx.descargas) o.archivo = ctx.descargas->rutaPortada(cancion.id);
    o.lado = lado;
    o.radio = radio;
    o.icono = QStringLiteral("music_note");
    if (auto c = colorHex(cancion.color)) o.tinte = QColor::fromRgba(c->rgba());
    return new Cover(std::move(o), padre);
}

// Side in device pixels, used both to request the picture and to build the key compared in the
// lista handler, so the two must be computed alike. A side of 50 at a ratio of 1.25 gives 62.5,
// rounded to 63; a cover without a fixed side gives 0.
int Cover::ladoDecodificado() const {
    if (_o.lado <= 0) return 0;
    return int(std::lround(_o.lado * dprDe(this)));
}

QSize Cover::sizeHint() const {
    return _o.lado > 0 ? QSize(_o.lado, _o.lado) : QSize(kIconoSinLimite, kIconoSinLimite);
}

// Loading waits until the cover is first shown, so rows and pages that are never opened request
// nothing.
void Cover::showEvent(QShowEvent*) {
    _cargar(true);
}

// Asks once: later calls return until the vaciada handler clears _pedido. It doesn't call update()
// itself, since a show is followed by a paint and the vaciada handler repaints on its own.
void Cover::_cargar(bool) {
    if (_pedido) return;
    _pedido = true;
    const int lado = ladoDecodificado();
    if (_o.archivo) {
        if (auto img = Imagenes::i().archivo(*_o.archivo, lado)) _imagen = *img;
        // With a local file the address is not consulted, even if the file yields no image; the
        // placeholder stays.
        return;
    }
    if (_o.direccion && !_o.direccion->isEmpty()) {
        if (auto img = Imagenes::i().pedir(*_o.direccion, lado)) _imagen = *img;
    }
}

void Cover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double lado = std::min(width(), height());
    // Centres the largest square that fits: in a 120 by 80 widget it is 80 wide and starts at x =
    // 20.
    const QRectF r((width() - lado) / 2, (height() - lado) / 2, lado, lado);
    // While the picture fades in, the placeholder is still painted below it, so the fade goes from
    // one to the other; at full opacity it is skipped.
    const bool opaca = !_imagen.isNull() && _opacidad >= 1.0;
    if (!opaca) {
        const double icono = _o.lado > 0 ? _o.lado * kFraccionIcono : kIconoSinLimite;
        pintarMarcador(p, r, _o.radio, _o.tinte.value_or(kTinteCover), _o.icono, icono);
    }
    pintarImagenRedondeada(p, r, _o.radio, _imagen, _opacidad);
}

// ---------------------------------------------------------------------------
// Mosaico

Mosaico::Mosaico(const Playlist& playlist, int lado, double radio, QWidget* padre)
    : QWidget(padre), _radio(radio) {
    setFixedSize(lado, lado);
    // The grid needs four pictures and a playlist without its own cover; otherwise a single Cover
    // shows playlist.image().
    _rejilla = !playlist.cover && playlist.mosaic.size() >= 4;
    if (_rejilla) {
        const int mitad = lado / 2;
        for (int i = 0; i < 4; ++i) {
            Cover::Opciones o;
            o.direccion = playlist.mosaic[i];
            o.lado = mitad;
            o.radio = 0;
            o.icono = QStringLiteral("music_note");
            auto* c = new Cover(std::move(o), this);
            // Column from i % 2 and row from i / 2: with a side of 120, tile 2 lands at (0, 60)
            // and tile 3 at (60, 60).
            c->move((i % 2) * mitad, (i / 2) * mitad);
        }
        // The rounded clip of the four tiles.
        QPainterPath camino;
        camino.addRoundedRect(QRectF(0, 0, lado, lado), radio, radio);
        // The tiles are child widgets with square corners, so a mask on the parent does the
        // rounding; painting a clip here would not affect them.
        setMask(QRegion(camino.toFillPolygon().toPolygon()));
    } else {
        Cover::Opciones o;
        o.direccion = playlist.image();
        o.lado = lado;
        o.radio = radio;
        o.icono = QStringLiteral("queue_music");
        new Cover(std::move(o), this);
    }
}

// Has nothing of its own to draw: the covers inside are child widgets that paint themselves.
void Mosaico::paintEvent(QPaintEvent*) {}

// ---------------------------------------------------------------------------
// Avatar

Avatar::Avatar(std::optional<Perfil> perfil, std::optional<QString> direccion, QString inicial, int lado,
               QWidget* padre)
    : QWidget(padre), _perfil(std::move(perfil)), _direccion(std::move(direccion)), _lado(lado) {
    // Reads the member, not the parameter: perfil was already moved from in the initialiser list.
    _inicial = _perfil ? _perfil->inicial() : inicial;
    setFixedSize(lado, lado);
    setAccessibleName(_perfil ? _perfil->displayName : _inicial);
    connect(&Imagenes::i(), &Imagenes::lista, this, [this](const QString& k) {
        // The key is rebuilt from the same address and size that _cargar uses; on a match _cargar
        // asks again and takes the picture now available.
        if (_direccion && k == Imagenes::clave(*_direccion, int(std::lround(_lado * dprDe(this))))) _cargar();
    });
    connect(&Imagenes::i(), &Imagenes::vaciada, this, [this] {
        _imagen = QImage();
        _cargar();
        update();
    });
    connect(&Imagenes::i(), &Imagenes::reintentar, this, [this] {
        if (_imagen.isNull()) _cargar();
    });
    // Unlike Cover, an avatar asks for its picture as soon as it is built, not when it is shown.
    _cargar();
}

Avatar* Avatar::de(const Perfil& perfil, int lado, QWidget* padre) {
    return new Avatar(perfil, perfil.avatar, perfil.inicial(), lado, padre);
}

// Copies the account into a Perfil so that both kinds of user take the same path; fields not
// copied keep their defaults.
Avatar* Avatar::de(const User& usuario, int lado, QWidget* padre) {
    Perfil perfil;
    perfil.id = usuario.id;
    perfil.username = usuario.username;
    perfil.displayName = usuario.displayName;
    perfil.avatar = usuario.avatar;
    perfil.role = usuario.role;
    return de(perfil, lado, padre);
}

// ---------------------------------------------------------------------------
// Logo

LogoRedondo::LogoRedondo(int lado, QWidget* padre)
    : QWidget(padre), _svg(new QSvgRenderer(QStringLiteral(":/lunavox/logo.svg"), this)) {
    setFixedSize(lado, lado);
    setAccessibleName(QStringLiteral("Lunavox Music"));
}

LogoRedondo::~LogoRedondo() = default;

void LogoRedondo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath c;
    c.addEllipse(QRectF(rect()));
    p.setClipPath(c);
    // If the SVG cannot be loaded, the circle is filled with the brand gradient instead of staying
    // empty.
    if (_svg->isValid())
        _svg->render(&p, QRectF(rect()));
    else
        p.fillPath(c, theme::degradadoMarca(rect()));
}

// With a profile the colour depends on its id alone, so changing the display name does not change
// it; otherwise it comes from the initial.
QColor Avatar::colorFondo(const std::optional<Perfil>& perfil, const QString& inicial) {
    return perfil ? theme::colorDePaleta(perfil->id) : theme::colorDeNombre(inicial);
}

// The role that earns a ring, or an empty string: ordinary users and avatars without a profile get
// none.
QString Avatar::anillo() const {
    if (!_perfil) return {};
    if (_perfil->role == QLatin1String("admin") || _perfil->role == QLatin1String("moderator"))
        return _perfil->role;
    return {};
}

void Avatar::_cargar() {
    if (!_direccion || _direccion->isEmpty()) return;
    if (auto img = Imagenes::i().pedir(*_direccion, int(std::lround(_lado * dprDe(this))))) {
        _imagen = *img;
        update();
    }
}

void Avatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF todo(0, 0, _lado, _lado);
    const QString rol = anillo();
    QRectF circulo = todo;
    if (!rol.isEmpty()) {
        const double grosor = _lado * kGrosorAnillo;
        QBrush anillo;
        if (rol == QLatin1String("admin")) {
            QLinearGradient g(todo.topLeft(), todo.bottomRight());
            g.setColorAt(0, theme::kAcento);
            g.setColorAt(theme::kParadaVioleta, theme::kVioleta);
            g.setColorAt(1, theme::kAzul);
            anillo = g;
        } else {
            QLinearGradient g(todo.topLeft(), todo.topRight());
            g.setColorAt(0, theme::kAzul);
            g.setColorAt(1, theme::kVerde);
            anillo = g;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(anillo);
        // The ring is a full disc; the picture or the initial's circle is painted over it, inset
        // by the thickness, so only the rim remains visible.
        p.drawEllipse(todo);
        circulo = todo.adjusted(grosor, grosor, -grosor, -grosor);
    }
    if (!_imagen.isNull()) {
        pintarImagenRedondeada(p, circulo, circulo.width() / 2, _imagen);
        return;
    }
    const QColor base = colorFondo(_perfil, _inicial);
    QLinearGradient g(circulo.topLeft(), circulo.bottomRight());
    g.setColorAt(0, base);
    g.setColorAt(1, theme::mezcla(base, theme::kFondo, kMezclaAvatar));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(circulo);
    QFont f = theme::fuente(_lado * kFraccionIcono, QFont::Black);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(circulo, Qt::AlignCenter, _inicial);
}

// ---------------------------------------------------------------------------
// EtiquetaRol

EtiquetaRol::EtiquetaRol(const QString& rol, QWidget* padre) : QWidget(padre) {
    if (rol == QLatin1String("admin")) {
        _texto = QStringLiteral("ADMIN");
        _color = theme::kAcento;
    } else if (rol == QLatin1String("moderator")) {
        _texto = QStringLiteral("MOD");
        _color = theme::kAzul;
    }
    if (_texto.isEmpty()) {
        setFixedSize(0, 0);
        // Hiding explicitly keeps the badge hidden when its parent is shown, and layouts then
        // leave no gap for it.
        hide();
    } else {
        setFixedSize(sizeHint());
        setAccessibleName(_texto);
    }
}

// Measures with the same font and letter spacing that paintEvent sets; changing one without the
// other would cut or misplace the text.
QSize EtiquetaRol::sizeHint() const {
    if (_texto.isEmpty()) return {0, 0};
    QFont f = theme::fuente(kTamanoRol, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, kEspaciadoRol);
    const QFontMetrics m(f);
    return {m.horizontalAdvance(_texto) + 2 * theme::kEspacioXs + 2, m.height() + 2};
}

void EtiquetaRol::paintEvent(QPaintEvent*) {
    if (_texto.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::alfa(_color, kFondoRol));
    p.drawRoundedRect(rect(), kRadioRol, kRadioRol);
    QFont f = theme::fuente(kTamanoRol, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, kEspaciadoRol);
    p.setFont(f);
    p.setPen(_color);
    p.drawText(rect(), Qt::AlignCenter, _texto);
}

// ---------------------------------------------------------------------------
// BotonPlay

BotonPlay::BotonPlay(std::function<void()> alPulsar, int lado, bool sonando, QWidget* padre)
    : QWidget(padre), _alPulsar(std::move(alPulsar)), _lado(lado), _sonando(sonando) {
    // Room for the raised shadow under the circle.
    setFixedSize(lado + 4, lado + 6);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Must precede ponerSonando, which sets the tooltip and the accessible name.
    accesibleComoBoton(this);
    ponerSonando(sonando);
}

// Changes only what the button shows and announces. A press does not flip it: the owner calls this
// when playback changes.
void BotonPlay::ponerSonando(bool si) {
    _sonando = si;
    const QString nombre = si ? QStringLiteral("Pausar") : QStringLiteral("Reproducir");
    setToolTip(nombre);
    setAccessibleName(nombre);
    update();
}

void BotonPlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c(2, 1, _lado, _lado);
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 26));
        // Three discs of about 10% black, each lower and wider, overlap to about 28% at the
        // darkest. The largest, i = 3, moves down 3 and grows 1.5, so it ends at 1 + lado + 4.5,
        // inside the lado + 6 height.
        p.drawEllipse(c.translated(0, i).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
    }
    p.setBrush(theme::kAcento);
    p.drawEllipse(c);
    pintarIcono(p, c, _sonando ? QStringLiteral("pause") : QStringLiteral("play_arrow"), _lado * kIconoPlay,
                Qt::white);
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, c.adjusted(-2, -2, 2, 2), _lado / 2.0 + 2);
}

// The press is the button's own: the card around it must not take it for
// the start of a long press, since the release never reaches the card.
void BotonPlay::mousePressEvent(QMouseEvent* e) {
    e->setAccepted(e->button() == Qt::LeftButton);
}

void BotonPlay::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the button cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _alPulsar) _alPulsar();
}

void BotonPlay::keyPressEvent(QKeyEvent* e) {
    // Without a callback the key goes to the base class, like any other key, so a parent can still
    // handle it.
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && _alPulsar)
        _alPulsar();
    else
        QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// BotonFavorita

QString unaLinea(QString texto) {
    for (QChar& c : texto)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return texto;
}

// Tooltips render text that looks like markup, so such text is escaped first: a song called
// "<b>Hi</b>" shows its tags instead of bold letters.
QString ayudaPlana(const QString& texto) {
    return Qt::mightBeRichText(texto) ? Qt::convertFromPlainText(texto, Qt::WhiteSpaceNormal) : texto;
}

BotonFavorita::BotonFavorita(const Song& cancion, int tamanoIcono, Contexto ctx, QWidget* padre)
    : QWidget(padre), _cancion(cancion), _icono(tamanoIcono), _ctx(ctx), _anim(new Animacion(this)) {
    setFixedSize(tamanoIcono + 16, tamanoIcono + 16);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    accesibleComoBoton(this);
    if (_ctx.sesion) connect(_ctx.sesion, &Session::cambio, this, [this] { _refrescar(true); });
    // Recorded before the first refresh, so a song that is already a favourite appears without the
    // growing effect.
    _era = favorita();
    _refrescar(false);
}

// Reuses the button for another song. Taking the new state as the previous one keeps a mere change
// of song from looking like a toggle.
void BotonFavorita::ponerCancion(const Song& cancion) {
    _cancion = cancion;
    _era = favorita();
    _anim->parar();
    // A stopped animation leaves the last scale it set, perhaps 0.7; without this the new heart
    // would stay small.
    _escala = 1.0;
    _refrescar(false);
}

bool BotonFavorita::favorita() const {
    return _ctx.sesion && _ctx.sesion->esFavorita(_cancion.id);
}

void BotonFavorita::_refrescar(bool animar) {
    const bool es = favorita();
    const QString texto = es ? QStringLiteral("Quitar de favoritas") : QStringLiteral("Añadir a favoritas");
    setToolTip(texto);
    setAccessibleName(texto);
    // The session may signal changes that don't concern this song; the heart grows only when its
    // own state differs from the one last seen.
    if (animar && es != _era) {
        _anim->iniciar(kEscalaInicial, 1.0, kCrecerFavorita, theme::kCurvaSalida, [this](double v) {
            _escala = v;
            update();
        });
    }
    _era = es;
    update();
}

// Asks for a session if needed, then toggles the favourite. It never sets the heart itself, which
// follows Session::cambio through _refrescar.
QCoro::Task<> BotonFavorita::pulsar() {
    QPointer<BotonFavorita> self(this);
    Session* sesion = _ctx.sesion;
    if (!sesion) co_return;
    const bool si = co_await exigirSesion(this, sesion);
    // The button may be destroyed while the login is open, so self is checked after the wait,
    // before any member is touched.
    if (!self || !si) co_return;
    tickHaptico();
    // A copy in the coroutine's frame: ponerCancion or the button's destruction during the request
    // cannot alter the song being toggled.
    const Song cancion = _cancion;
    try {
        co_await sesion->alternarFavorita(cancion);
    } catch (const ApiError& e) {
        if (self) aviso(self, e.mensaje);
    }
}

void BotonFavorita::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lado = _icono * _escala;
    const QRectF r = rect();
    if (favorita())
        pintarIcono(p, r, QStringLiteral("favorite"), lado, theme::kAcento);
    else
        pintarIcono(p, r, QStringLiteral("favorite_border"), lado, kGrisCorazon);
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, r, r.height() / 2);
}

void BotonFavorita::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        lanzar("Favorita", pulsar());
}

void BotonFavorita::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        lanzar("Favorita", pulsar());
    else
        QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// BarrasSonando

BarrasSonando::BarrasSonando(int lado, QColor color, QWidget* padre)
    : QWidget(padre), _lado(lado), _color(color) {
    setFixedSize(lado, lado);
}

// Height of bar i as a fraction of the full height, between 0.3 and 1, with t counted in cycles.
// The 2.1 radian shift, close to a third of a turn, keeps the bars out of step: at t = 0 they
// stand at about 0.65, 0.95 and 0.35.
double BarrasSonando::altura(double t, int i) {
    const double s = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * t + 2.1 * i);
    return 0.3 + 0.7 * s;
}

void BarrasSonando::pintar(QPainter& p, const QRectF& r, double t, const QColor& color) {
    // Each bar takes 2/9 of the width and the two gaps share the remaining third: at 18 px the
    // bars are 4 wide, 3 apart, and start at 0, 7 and 14.
    const double ancho = r.width() * 2.0 / 9.0;
    const double hueco = (r.width() - 3 * ancho) / 2.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int i = 0; i < 3; ++i) {
        const double h = altura(t, i) * r.height();
        p.drawRoundedRect(QRectF(r.left() + i * (ancho + hueco), r.bottom() - h, ancho, h), 1, 1);
    }
    p.restore();
}

void BarrasSonando::ponerAnimando(bool si) {
    if (si == _animando) return;
    _animando = si;
    // While hidden there is no cycle to drive; the stored flag is enough, as showEvent reads it.
    if (!_ciclo) return;
    if (si) {
        _ciclo->iniciar();
    } else {
        // Keeps the phase reached, so the bars freeze where they are and the next run adds its
        // value to that point.
        _base = _fase;
        _ciclo->parar();
    }
}

bool BarrasSonando::animando() const {
    return _animando;
}

// The cycle exists only between show and hide, so hidden bars cost no ticks; a repeated show keeps
// the running one.
void BarrasSonando::showEvent(QShowEvent*) {
    if (_ciclo) return;
    _ciclo = new Ciclo(kCiclo, Ciclo::Modo::Repetir, this);
    _ciclo->soloALaVista(this);
    connect(_ciclo, &Ciclo::cambio, this, [this] {
        // Wraps into one cycle: a base of 0.6 plus a value of 0.5 gives 0.1.
        _fase = std::fmod(_base + _ciclo->valor(), 1.0);
        update();
    });
    if (_animando) _ciclo->iniciar();
}

void BarrasSonando::hideEvent(QHideEvent*) {
    if (!_ciclo) return;
    _base = _fase;
    delete _ciclo;
    // Both showEvent and ponerAnimando test this pointer. _animando is left alone, so the bars
    // resume at the next show if they were moving.
    _ciclo = nullptr;
}

void BarrasSonando::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintar(p, QRectF(0, 0, _lado, _lado), _fase, _color);
}

}  // namespace lunavox::ui
