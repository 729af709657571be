/*
 * Builds the full-window sign-in page and the gate that account-only actions wait on. The main
 * button and Enter in the password field both launch iniciarSesion, which checks the fields, shows
 * the busy state, awaits the session's login and then closes the page or shows the error.
 * exigirSesion asks with a small dialog first, opens the page through abrirLogin and then reads
 * the outcome from the session, because the page hands back no result. Page and dialog both go
 * through the root navigator, so without one neither is shown. iniciarSesion and exigirSesion hold
 * QPointers across their awaits, since the widgets may be gone on resumption.
 */
#include "login.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "api.h"
#include "lanzar.h"
#include "plataforma/abridor_url.h"
#include "plataforma/registro.h"
#include "session.h"
#include "sitio.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"

namespace lunavox::ui {

namespace {

// Minimum height of the main button; "Crear cuenta en la web" takes 4 less, so 44.
constexpr int kAltoBoton = 48;
constexpr int kRueda = 18;
constexpr int kGiro = 900;
// Opacity of the violet at the centre of the background glow; paintEvent fades it to 0 at the rim.
constexpr double kGlow = 0.28;

// The opener is looked up on each call; when the platform gives none, the click has no effect.
void abrirPagina(const QString& nombre) {
    if (auto* abridor = plataforma::servicio<plataforma::AbridorUrl>()) abridor->abrir(sitio::pagina(nombre));
}

// A field with the mail or lock icon at its start. The icon is painted, not
// a child button: it is decoration, and screen readers should meet the
// field's own name only.
class CampoConIcono : public QLineEdit {
public:
    static constexpr int kIcono = theme::kIconoBoton - 2;
    static constexpr int kIzquierda = 14;  // the fields' own left padding

    CampoConIcono(QString icono, QWidget* padre) : QLineEdit(padre), _icono(std::move(icono)) {
        // This margin comes on top of the field's own padding: the icon begins at kIzquierda, and
        // the text at kIzquierda + kIcono + kEspacioS, which leaves a gap of kEspacioS between
        // them.
        setTextMargins(kIcono + theme::kEspacioS, 0, 0, 0);
    }

protected:
    // The icon goes on after the base class has painted, or the field's own background would cover
    // it.
    void paintEvent(QPaintEvent* e) override {
        QLineEdit::paintEvent(e);
        QPainter p(this);
        pintarIcono(p, QRectF(kIzquierda, (height() - kIcono) / 2.0, kIcono, kIcono), _icono, kIcono,
                    theme::kTextoTenue);
    }

private:
    QString _icono;
};

}  // namespace

QString PantallaLogin::textoCamposVacios() {
    return QStringLiteral("Escribe tu correo y tu contraseña.");
}

// The widget pointers have no initial value in the class, so each one must be set here before
// another method runs. _error and _rueda start hidden, which matches an empty message and _ocupado
// being false.
PantallaLogin::PantallaLogin(Session& sesion, QWidget* padre) : QWidget(padre), _sesion(sesion) {
    setObjectName(QStringLiteral("pantallaLogin"));
    setAccessibleName(QStringLiteral("Iniciar sesión"));
    auto* exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(0, 0, 0, 0);
    exterior->setSpacing(0);

    // The close bar sits outside the scroll area, so it stays in reach when the form is taller
    // than the window.
    auto* barra = new QWidget(this);
    auto* filaBarra = new QHBoxLayout(barra);
    filaBarra->setContentsMargins(theme::kEspacioS, theme::kEspacioS, theme::kEspacioS, 0);
    auto* cerrar = botonIcono(QStringLiteral("close"), QStringLiteral("Cerrar"), barra);
    cerrar->setObjectName(QStringLiteral("cerrarLogin"));
    connect(cerrar, &QToolButton::clicked, this, [this] { Navegador::cerrar(this); });
    filaBarra->addWidget(cerrar);
    filaBarra->addStretch();
    exterior->addWidget(barra);

    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Without this the area could paint its own background over the glow that paintEvent draws on
    // the page behind it.
    area->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    exterior->addWidget(area, 1);

    auto* lienzo = new QWidget;
    auto* centro = new QHBoxLayout(lienzo);
    centro->setContentsMargins(kMargen, 0, kMargen, kMargen);
    auto* columna = new QWidget(lienzo);
    columna->setMaximumWidth(kAnchoMaximo);
    // The column has the only stretch factor, so it takes the width first; once it reaches
    // kAnchoMaximo, the two stretches share the rest and keep it centred. In a window 1000 wide,
    // the margins leave 952, the column gets 400 and each side about 276.
    centro->addStretch();
    centro->addWidget(columna, 1);
    centro->addStretch();
    area->setWidget(lienzo);

    auto* v = new QVBoxLayout(columna);
    v->setContentsMargins(0, theme::kEspacioXl, 0, 0);
    v->setSpacing(theme::kEspacioM);
    auto* logo = new LogoRedondo(PantallaLogin::kLogo, columna);
    v->addWidget(logo, 0, Qt::AlignHCenter);
    v->addSpacing(theme::kEspacioS);

    auto* titulo = new QLabel(QStringLiteral("Entra en Lunavox Music"), columna);
    titulo->setFont(theme::fuente(theme::Estilo::TitularPequeno));
    titulo->setAlignment(Qt::AlignHCenter);
    v->addWidget(titulo);
    auto* lema = new QLabel(
        QStringLiteral("Con la misma cuenta de la web: tus favoritas y playlists te esperan."), columna);
    lema->setWordWrap(true);
    lema->setAlignment(Qt::AlignHCenter);
    lema->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
    v->addWidget(lema);
    v->addSpacing(theme::kEspacioS);

    _correo = new CampoConIcono(QStringLiteral("mail"), columna);
    _correo->setObjectName(QStringLiteral("correo"));
    _correo->setPlaceholderText(QStringLiteral("Correo electrónico"));
    _correo->setAccessibleName(QStringLiteral("Correo electrónico"));
    // Desktop credential managers look at these hints to fill the pair.
    _correo->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                 Qt::ImhNoPredictiveText);
    _correo->setProperty("autofill", QStringLiteral("email"));
    v->addWidget(_correo);

    _clave = new CampoConIcono(QStringLiteral("lock"), columna);
    _clave->setObjectName(QStringLiteral("clave"));
    _clave->setPlaceholderText(QStringLiteral("Contraseña"));
    _clave->setAccessibleName(QStringLiteral("Contraseña"));
    _clave->setEchoMode(QLineEdit::Password);
    _clave->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase |
                                Qt::ImhNoPredictiveText);
    _clave->setProperty("autofill", QStringLiteral("password"));
    _ojo = botonIcono(QStringLiteral("visibility"), QStringLiteral("Mostrar contraseña"), _clave, 20);
    _ojo->setObjectName(QStringLiteral("ojo"));
    _ojo->setCursor(Qt::PointingHandCursor);
    // Tab reaches the eye, but a click on it does not take the focus, so the listener can go on
    // typing in the password field.
    _ojo->setFocusPolicy(Qt::TabFocus);
    // The layout is set on the field itself, which places the eye inside it at the right edge.
    auto* filaClave = new QHBoxLayout(_clave);
    filaClave->setContentsMargins(0, 0, theme::kEspacioXs, 0);
    filaClave->addStretch();
    filaClave->addWidget(_ojo);
    // Keeps long passwords from running under the eye. The left margin is read back because
    // setTextMargins replaces all four, and CampoConIcono has already reserved room there for its
    // icon.
    _clave->setTextMargins(_clave->textMargins().left(), 0, theme::kBotonIcono, 0);
    connect(_ojo, &QToolButton::clicked, this, &PantallaLogin::_alternarMostrar);
    v->addWidget(_clave);
    // Enter in the e-mail field only moves on to the password; it does not submit.
    connect(_correo, &QLineEdit::returnPressed, _clave, qOverload<>(&QWidget::setFocus));
    connect(_clave, &QLineEdit::returnPressed, this, [this] { lanzar("Inicio de sesión", iniciarSesion()); });

    _error = new QLabel(columna);
    _error->setObjectName(QStringLiteral("errorLogin"));
    // The text can come from an ApiError, so any markup in it is shown literally instead of being
    // rendered.
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kAcento.name()));
    _error->hide();
    v->addWidget(_error);

    _entrar = new QPushButton(QStringLiteral("Iniciar sesión"), columna);
    _entrar->setObjectName(QStringLiteral("entrar"));
    _entrar->setProperty("primario", true);
    _entrar->setMinimumHeight(kAltoBoton);
    _entrar->setCursor(Qt::PointingHandCursor);
    connect(_entrar, &QPushButton::clicked, this, [this] { lanzar("Inicio de sesión", iniciarSesion()); });
    // A layout on the button centres the spinner over it. The spinner lets mouse events through,
    // and _ponerOcupado clears the button's text while it is visible so that the two do not
    // overlap.
    auto* capa = new QHBoxLayout(_entrar);
    capa->setContentsMargins(0, 0, 0, 0);
    _rueda = new Girador(_entrar, kRueda, Qt::white, 2.2, kGiro);
    _rueda->setAttribute(Qt::WA_TransparentForMouseEvents);
    _rueda->hide();
    capa->addWidget(_rueda, 0, Qt::AlignCenter);
    v->addWidget(_entrar);

    auto* olvido = new QPushButton(QStringLiteral("¿Has olvidado la contraseña?"), columna);
    olvido->setObjectName(QStringLiteral("olvido"));
    olvido->setProperty("plano", true);
    olvido->setCursor(Qt::PointingHandCursor);
    connect(olvido, &QPushButton::clicked, this, [] { abrirPagina(QStringLiteral("forgot-password.php")); });
    v->addWidget(olvido, 0, Qt::AlignHCenter);

    auto* divisor = new QFrame(columna);
    divisor->setFixedHeight(1);
    divisor->setStyleSheet(QStringLiteral("background: %1;").arg(theme::kDivisor.name(QColor::HexArgb)));
    v->addSpacing(theme::kEspacioS);
    v->addWidget(divisor);
    v->addSpacing(theme::kEspacioS);
    auto* sinCuenta = new QLabel(QStringLiteral("¿Todavía no tienes cuenta?"), columna);
    sinCuenta->setAlignment(Qt::AlignHCenter);
    sinCuenta->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
    v->addWidget(sinCuenta);
    auto* crear = new QPushButton(QStringLiteral("Crear cuenta en la web"), columna);
    crear->setObjectName(QStringLiteral("crearCuenta"));
    crear->setCursor(Qt::PointingHandCursor);
    crear->setMinimumHeight(kAltoBoton - 4);
    crear->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; }"
                       "QPushButton:hover { background: %2; }")
            .arg(theme::kPistaInactiva.name(QColor::HexArgb), theme::kHover.name(QColor::HexArgb)));
    connect(crear, &QPushButton::clicked, this, [] { abrirPagina(QStringLiteral("register.php")); });
    v->addWidget(crear);
    v->addStretch();

    // The eye is a child of the password field, so the order is spelled out: e-mail, password,
    // eye, main button.
    setTabOrder(_correo, _clave);
    setTabOrder(_clave, _ojo);
    setTabOrder(_ojo, _entrar);
    _correo->setFocus();
}

// Only the first show moves the focus; when the page is hidden and shown again, _mostrada keeps
// this from pulling it back to the e-mail field.
void PantallaLogin::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The focus set while the page was built does not survive its move into
    // the navigator; the e-mail field is where the listener starts.
    if (!_mostrada) {
        _mostrada = true;
        _correo->setFocus(Qt::OtherFocusReason);
    }
}

QString PantallaLogin::error() const {
    // isHidden tells whether the label itself was hidden, so a message is still reported while the
    // page is not on screen, where isVisible would be false.
    return _error->isHidden() ? QString() : _error->text();
}

// An empty text also hides the label, so the same call clears an earlier message and its space in
// the column.
void PantallaLogin::_ponerError(const QString& texto) {
    _error->setText(texto);
    _error->setVisible(!texto.isEmpty());
}

// Flag, button and spinner change together here. The accessible name is set apart from the text
// because the text is empty while busy, and the button would otherwise have no name.
void PantallaLogin::_ponerOcupado(bool si) {
    _ocupado = si;
    _entrar->setEnabled(!si);
    _entrar->setText(si ? QString() : QStringLiteral("Iniciar sesión"));
    _entrar->setAccessibleName(si ? QStringLiteral("Iniciando sesión…") : QStringLiteral("Iniciar sesión"));
    _rueda->setVisible(si);
}

void PantallaLogin::_alternarMostrar() {
    _mostrar = !_mostrar;
    _clave->setEchoMode(_mostrar ? QLineEdit::Normal : QLineEdit::Password);
    // An open eye offers to show; a crossed-out one offers to hide again.
    _ojo->setIcon(icono(_mostrar ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), 20,
                        theme::kGrisInactivo));
    // Like the icon, the text names what the next press does: after the first press the password
    // is readable and the text becomes "Ocultar contraseña".
    const QString texto =
        _mostrar ? QStringLiteral("Ocultar contraseña") : QStringLiteral("Mostrar contraseña");
    _ojo->setToolTip(texto);
    _ojo->setAccessibleName(texto);
}

QCoro::Task<> PantallaLogin::iniciarSesion() {
    // Disabling the button does not stop Enter in the password field, so this flag is what
    // prevents a second login while one is pending.
    if (_ocupado) co_return;
    const QString correo = _correo->text();
    const QString clave = _clave->text();
    // An e-mail of spaces counts as empty, but a password of spaces does not, since spaces can be
    // part of it.
    if (correo.trimmed().isEmpty() || clave.isEmpty()) {
        _ponerError(textoCamposVacios());
        co_return;
    }
    _ponerOcupado(true);
    _ponerError({});
    // The page can be closed and destroyed while the login is pending. self is then null, and no
    // member may be touched after the await before it has been checked.
    QPointer<PantallaLogin> self(this);
    Session& sesion = _sesion;
    bool bien = false;
    QString error;
    // Both outcomes are kept in locals, so the single check of self below covers success and
    // failure before the page is used again.
    try {
        co_await sesion.login(correo, clave);
        bien = true;
    } catch (const ApiError& e) {
        error = e.mensaje;
    } catch (...) {
        // An answer we could not read: the busy state ends without a message.
    }
    if (!self) co_return;
    // On success the busy state is left on, so no other login can start while the page closes.
    if (bien) {
        Navegador::cerrar(this);
        co_return;
    }
    // After the catch-all, error is still empty, and this call leaves the label hidden.
    _ponerError(error);
    _ponerOcupado(false);
}

void PantallaLogin::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kFondo);
    // The glow is centred on the middle of the top edge and reaches 70% of the longer side: at
    // 1000 by 600 the centre is (500, 0) and the radius 700. Both stops use the same violet, so
    // only its opacity changes, and beyond the radius the base fill shows unaltered.
    const QPointF centro(width() / 2.0, 0);
    const double radio = std::max(width(), height()) * 0.7;
    QRadialGradient g(centro, radio);
    g.setColorAt(0, theme::alfa(theme::kVioleta, kGlow));
    g.setColorAt(1, theme::alfa(theme::kVioleta, 0));
    p.fillRect(rect(), g);
}

// Returns at once when there is no root navigator. Nothing tells the caller whether the sign-in
// worked, so it must ask the session afterwards, as exigirSesion does.
QCoro::Task<> abrirLogin(Session& sesion) {
    auto* raiz = AppNav::raiz().navegador();
    if (!raiz) co_return;
    OpcionesRuta o;
    o.tipo = TipoRuta::Pagina;
    o.transicion = Transicion::DesdeAbajo;
    co_await raiz->empujar(new PantallaLogin(sesion), o);
}

QString motivoPorDefecto() {
    return QStringLiteral("Para esto necesitas tu cuenta de Lunavox Music.");
}

namespace {

// The "Inicia sesión" question; popped with true for "Iniciar sesión".
QWidget* dialogoSesion(const QString& motivo) {
    auto* d = new QWidget;
    d->setObjectName(QStringLiteral("dialogoSesion"));
    auto* v = new QVBoxLayout(d);
    v->setContentsMargins(theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioL);
    v->setSpacing(theme::kEspacioM);
    auto* titulo = new QLabel(QStringLiteral("Inicia sesión"), d);
    titulo->setFont(theme::fuente(theme::Estilo::TituloGrande));
    v->addWidget(titulo);
    auto* cuerpo = new QLabel(motivo, d);
    cuerpo->setObjectName(QStringLiteral("motivo"));
    cuerpo->setWordWrap(true);
    cuerpo->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kGrisInactivo.name()));
    v->addWidget(cuerpo);
    auto* fila = new QHBoxLayout;
    fila->addStretch();
    auto* no = new QPushButton(QStringLiteral("Ahora no"), d);
    no->setObjectName(QStringLiteral("ahoraNo"));
    no->setProperty("plano", true);
    auto* si = new QPushButton(QStringLiteral("Iniciar sesión"), d);
    si->setObjectName(QStringLiteral("iniciar"));
    si->setProperty("primario", true);
    // The bool passed on closing is what exigirSesion receives from empujar. With d as the context
    // object, both connections end with the dialog.
    QObject::connect(no, &QPushButton::clicked, d, [d] { Navegador::cerrar(d, false); });
    QObject::connect(si, &QPushButton::clicked, d, [d] { Navegador::cerrar(d, true); });
    fila->addWidget(no);
    fila->addWidget(si);
    v->addLayout(fila);
    return d;
}

}  // namespace

QCoro::Task<bool> exigirSesion(QWidget* contexto, Session* sesion, QString motivo) {
    if (!sesion) co_return false;
    if (sesion->conectado()) co_return true;
    // Guards the caller's widget across two awaits. A null contexto gets true when already signed
    // in, but past this point it counts as gone and gives false.
    QPointer<QWidget> quien(contexto);
    auto* raiz = AppNav::raiz().navegador();
    if (!raiz) co_return false;
    OpcionesRuta o;
    o.tipo = TipoRuta::Dialogo;
    o.fondo = theme::kSuperficieAlta;
    o.nombreAccesible = QStringLiteral("Inicia sesión");
    // Temporaries stay out of co_await expressions: g++ 12 may destroy them twice.
    const QString texto = motivo.isEmpty() ? motivoPorDefecto() : motivo;
    QWidget* dialogo = dialogoSesion(texto);
    const QVariant r = co_await raiz->empujar(dialogo, o);
    // A dialog closed without a value leaves an invalid QVariant, which toBool reads as false, so
    // that counts as "Ahora no".
    if (!r.toBool() || !quien) co_return false;
    co_await abrirLogin(*sesion);
    // The page may have been closed without signing in, or contexto destroyed meanwhile, so both
    // are checked anew.
    co_return quien && sesion->conectado();
}

}  // namespace lunavox::ui
