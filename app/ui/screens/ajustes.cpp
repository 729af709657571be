/*
 * Builds the settings page as one scrolling column of titled sections, whose rows show a title, a
 * subtitle and an optional control, and keeps it in step with the preferences, the session and the
 * audio engine. The constructor lays everything out once, then connects the change signals. From
 * then on a control writes to its owner, the owner's signal runs a refresh method, and that method
 * copies the stored value back into the widgets with their signals blocked, so a refresh is never
 * taken for a user's choice. The account rows are rebuilt rather than refreshed, and the downloads
 * block follows its own signal. Slow work runs in coroutines that hold a guarded pointer and check
 * it after waiting, because the page may be gone by then.
 */
#include "ui/screens/ajustes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "audio/handler.h"
#include "downloads.h"
#include "lanzar.h"
#include "nombres.h"
#include "plataforma/abridor_url.h"
#include "plataforma/base_datos_local.h"
#include "plataforma/info_app.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "session.h"
#include "sitio.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/reproductor_barra.h"
#include "ui/reproductor_hojas.h"
#include "ui/screens/catalogo.h"
#include "ui/screens/login.h"

namespace lunavox::ui {

namespace {

constexpr int kAltoFila = 64;
constexpr int kIconoFila = 24;
constexpr int kAvatarCuenta = 44;
// Size of the initial as a fraction of the picture's side: 44 × 0.42 gives a font size of 18.48.
constexpr double kInicialCuenta = 0.42;
constexpr int kLogo = 40;
// In seconds. The slider starts at 0, which is shown as off.
constexpr int kFundidoMaximo = 12;
// The lyrics scale is handled in tenths because a QSlider holds whole numbers only.
constexpr int kDecimasMin = 7;   // lyrics scale 0.7
constexpr int kDecimasMax = 18;  // lyrics scale 1.8
constexpr double kMuestraBase = 16;
// Width kept for the value beside a slider, so the slider does not change length when the text
// goes from "No" to "12 s".
constexpr int kAnchoValor = 44;
// The same 28 px that the drop-down's style sheet leaves as right padding, so a long entry does
// not run under the chevron. Change both together.
constexpr int kAnchoFlecha = 28;
constexpr int kIconoFlecha = 18;
constexpr qint64 kMegabyte = 1048576;

// Subtitles for rows whose action was not handed to the page; such rows are shown but cannot be
// pressed.
const QString kNovedadesProximas = QStringLiteral("Llegará en una próxima versión");
const QString kAtajosProximos =
    QStringLiteral("La lista de atajos de teclado llegará en una próxima versión");

// Does nothing when the platform has registered no URL opener.
void abrirEnNavegador(const QUrl& url) {
    if (auto* abridor = plataforma::servicio<plataforma::AbridorUrl>()) abridor->abrir(url);
}

// The account picture: the avatar, or the initial on the accent red.
QWidget* avatarCuenta(const User& u, QWidget* padre) {
    if (u.avatar && !u.avatar->isEmpty()) {
        QWidget* a = Avatar::de(u, kAvatarCuenta, padre);
        a->setAccessibleName(QStringLiteral("Tu foto"));
        return a;
    }
    auto* l =
        etiquetaTexto(inicialDe(u.displayName), theme::fuente(kAvatarCuenta * kInicialCuenta, QFont::Black),
                      theme::kTexto, padre);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(kAvatarCuenta, kAvatarCuenta);
    // A radius of half the side (22 for 44) turns the square label into a circle.
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                         .arg(theme::kAcento.name())
                         .arg(kAvatarCuenta / 2));
    l->setAccessibleName(QStringLiteral("Tu inicial"));
    return l;
}

// The drop-down with the program's chevron in place of the style's arrow.
class Desplegable : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* e) override {
        // The base class paints first, so the chevron lands on top of the finished box.
        QComboBox::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        pintarIcono(p, QRectF(width() - kAnchoFlecha, 0, kAnchoFlecha, height()),
                    QStringLiteral("expand_more"), kIconoFlecha, theme::kTextoTenue);
    }
};

// Both steps are 1 because one unit is already a meaningful change here, a second of crossfade or
// a tenth of scale. Qt's default page step of 10 would jump across nearly the whole range on a
// click in the groove.
QSlider* deslizador(int desde, int hasta, const QString& nombre, QWidget* padre) {
    auto* s = new QSlider(Qt::Horizontal, padre);
    s->setRange(desde, hasta);
    s->setSingleStep(1);
    s->setPageStep(1);
    s->setAccessibleName(nombre);
    s->setCursor(Qt::PointingHandCursor);
    return s;
}

// The accessible name starts as the visible text; a caller can replace it where the text alone
// says too little, as the "Normal" speed button does.
QPushButton* botonTexto(const QString& t, QWidget* padre) {
    auto* b = new QPushButton(t, padre);
    b->setProperty("plano", true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(t);
    return b;
}

// "¿Borrar todas las descargas?"; true on "Borrar".
QCoro::Task<bool> confirmarBorrarDescargas(QWidget* contexto) {
    // Named first: g++ 12 destroys temporaries built in a co_await's argument list twice.
    const QString titulo = QStringLiteral("¿Borrar todas las descargas?");
    const QString cuerpo =
        QStringLiteral("Las canciones seguirán en la app, pero ya no podrás escucharlas sin conexión.");
    const QString si = QStringLiteral("Borrar");
    co_return co_await confirmar(contexto, titulo, cuerpo, si);
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts

namespace ajustes {

// Megabytes of 1048576 bytes, with one decimal below 10 and none from there on. 9.94 MB rounds to
// 9.9 and reads "9.9", and 25.4 MB reads "25". A negative count is treated as 0 and reads "0.0".
QString textoMegas(qint64 bytes) {
    const double mb = double(std::max<qint64>(0, bytes)) / double(kMegabyte);
    // Rounded the way it is written, so 9.96 MB reads "10", not "10.0".
    if (std::round(mb * 10) / 10 < 10) return QString::number(mb, 'f', 1);
    return QString::number(mb, 'f', 0);
}

// Zero and negative values both mean that the crossfade is off, as in etiquetaFundido, so the
// row's subtitle and the value by the slider agree.
QString subtituloFundido(int segundos) {
    if (segundos <= 0) return QStringLiteral("Desactivado");
    return QStringLiteral("La canción baja de volumen sus últimos %1 s y la siguiente entra suave")
        .arg(segundos);
}

QString etiquetaFundido(int segundos) {
    return segundos <= 0 ? QStringLiteral("No") : QStringLiteral("%1 s").arg(segundos);
}

// The exact comparison works because 1.0 has an exact binary form and is the very value that the
// "Normal" button sends. _refrescarMotor uses the same test to show or hide that button.
QString subtituloVelocidad(double velocidad) {
    return velocidad == 1.0 ? QStringLiteral("Normal") : textoVelocidad(velocidad);
}

// Rounds instead of truncating, since a decimal scale times 100 can fall just short of the whole
// number: 1.15 * 100 is 114.999… in a double and must read "115 %".
QString etiquetaEscala(double escala) {
    return QStringLiteral("%1 %").arg(std::lround(escala * 100));
}

// Zero or less gives the text for an empty history; _refrescarPreferencias disables the row in
// that same case.
QString subtituloHistorial(qsizetype canciones) {
    if (canciones <= 0) return QStringLiteral("No hay nada apuntado");
    return QStringLiteral("%1 canciones escuchadas en este dispositivo").arg(canciones);
}

// ---------------------------------------------------------------------------
// Row

Fila::Fila(const QString& icono, const QString& titulo, const QString& subtitulo, QWidget* padre)
    : QWidget(padre), _nombreIcono(icono) {
    setMinimumHeight(kAltoFila);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(theme::kEspacioL, theme::kEspacioS, theme::kEspacioL, theme::kEspacioS);
    h->setSpacing(theme::kEspacioL);
    // A row without an icon has no icon label at all, which makes the title its first QLabel
    // child. The account and app rows depend on this when they look up the title to make it bold.
    if (!icono.isEmpty()) {
        _icono = new QLabel(this);
        _icono->setFixedSize(kIconoFila, kIconoFila);
        _icono->setPixmap(pixmapIcono(icono, kIconoFila, theme::kGrisInactivo, devicePixelRatioF()));
        h->addWidget(_icono, 0, Qt::AlignVCenter);
    }
    _textos = new QVBoxLayout;
    _textos->setSpacing(2);
    _titulo = etiquetaTexto(titulo, theme::fuente(theme::Estilo::CuerpoMedio), theme::kTexto, this);
    _titulo->setWordWrap(true);
    _subtitulo =
        etiquetaTexto(subtitulo, theme::fuente(theme::Estilo::CuerpoPequeno), theme::kTextoTenue, this);
    _subtitulo->setWordWrap(true);
    // An empty subtitle is hidden so that it takes no height and the title stays centred in the
    // row.
    _subtitulo->setVisible(!subtitulo.isEmpty());
    _textos->addWidget(_titulo);
    _textos->addWidget(_subtitulo);
    // The texts take all the spare width, which pushes whatever ponerFinal adds to the right edge.
    h->addLayout(_textos, 1);
    _nombrar();
}

void Fila::ponerTitulo(const QString& t) {
    _titulo->setText(t);
    _nombrar();
}

void Fila::ponerSubtitulo(const QString& t) {
    _subtitulo->setText(t);
    _subtitulo->setVisible(!t.isEmpty());
    _nombrar();
}

// Puts a widget at the row's right end in place of the one before; null just removes it. The old
// one is deleted later, not at once, because it may be the sender of the signal being handled.
void Fila::ponerFinal(QWidget* w) {
    if (_final) _final->deleteLater();
    _final = w;
    if (w) static_cast<QHBoxLayout*>(layout())->addWidget(w, 0, Qt::AlignVCenter);
}

// Adds the widget to the text column, so it lines up with the title and subtitle. Repeated calls
// stack downwards and replace nothing.
void Fila::ponerDebajo(QWidget* w) {
    _textos->addWidget(w);
}

// Makes the row respond to a click. With `comoBoton` it also takes keyboard focus and is presented
// as a button; without it, the row is only a larger mouse target for a control inside it that has
// its own focus.
void Fila::ponerAlTocar(std::function<void()> alTocar, bool comoBoton) {
    if (comoBoton) {
        accesibleComoBoton(this);
        setFocusPolicy(Qt::StrongFocus);
    }
    _alTocar = std::move(alTocar);
    setCursor(Qt::PointingHandCursor);
    _nombrar();
}

// Tints the title and the icon. The icon is drawn again because its colour is baked into the
// pixmap, while the title takes its colour from the palette.
void Fila::ponerColor(const QColor& color) {
    QPalette pal = _titulo->palette();
    pal.setColor(QPalette::WindowText, color);
    _titulo->setPalette(pal);
    if (_icono) _icono->setPixmap(pixmapIcono(_nombreIcono, kIconoFila, color, devicePixelRatioF()));
}

QString Fila::titulo() const {
    return _titulo->text();
}
QString Fila::subtitulo() const {
    return _subtitulo->text();
}

// Copies the visible texts to the accessible name and description. Every method that changes one
// of the two texts must end here, or a screen reader would go on reading the old one.
void Fila::_nombrar() {
    setAccessibleName(_titulo->text());
    setAccessibleDescription(_subtitulo->text());
}

void Fila::paintEvent(QPaintEvent*) {
    // A row with no action, or a disabled one, paints no highlight, so it does not look pressable.
    if (!_alTocar || !isEnabled()) return;
    if (!_encima && !_focoTeclado) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Hover wins when the mouse and the keyboard focus are on the same row.
    p.setBrush(_encima ? theme::kHover : theme::kPulsado);
    p.drawRoundedRect(QRectF(rect()), theme::kRadioTarjeta, theme::kRadioTarjeta);
}

// Acts on release, and only if the pointer is still inside, so dragging off the row before letting
// go cancels the click. The row's own members are not touched after the callback, which may have
// replaced this row.
void Fila::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && _alTocar && isEnabled() &&
        rect().contains(e->position().toPoint())) {
        tickHaptico();
        _alTocar();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// Return, Enter and Space do what a click does. Other keys, and all keys on a row without an
// action, go to the base class so that they can travel on to the parent.
void Fila::keyPressEvent(QKeyEvent* e) {
    const bool pulsar = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (pulsar && _alTocar && isEnabled()) {
        _alTocar();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Fila::focusInEvent(QFocusEvent* e) {
    // Only a focus reached from the keyboard is marked: a click needs no mark.
    _focoTeclado = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(e);
}

void Fila::focusOutEvent(QFocusEvent* e) {
    _focoTeclado = false;
    update();
    QWidget::focusOutEvent(e);
}

void Fila::enterEvent(QEnterEvent* e) {
    _encima = true;
    update();
    QWidget::enterEvent(e);
}

void Fila::leaveEvent(QEvent* e) {
    _encima = false;
    update();
    QWidget::leaveEvent(e);
}

void Fila::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // This also arrives when a parent widget is enabled or disabled, so the title greys out with
    // its surroundings. The repaint clears a highlight left from before.
    if (e->type() == QEvent::EnabledChange) {
        const QColor c = isEnabled() ? theme::kTexto : theme::kGrisOscuro;
        QPalette pal = _titulo->palette();
        pal.setColor(QPalette::WindowText, c);
        _titulo->setPalette(pal);
        update();
    }
}

}  // namespace ajustes

// ---------------------------------------------------------------------------
// Downloads block

BloqueDescargas::BloqueDescargas(Downloads* descargas, QWidget* padre)
    : QWidget(padre),
      confirmar(confirmarBorrarDescargas),
      _descargas(descargas),
      _resumen(new ajustes::Fila(QStringLiteral("storage"), {}, {}, this)),
      _borrar(new ajustes::Fila(QStringLiteral("cleaning_services"),
                                QStringLiteral("Borrar todas las descargas"), {}, this)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(_resumen);
    v->addWidget(_borrar);
    _borrar->ponerColor(theme::kAcento);
    // The row starts the member coroutine, which asks first; nothing is deleted straight from the
    // click.
    _borrar->ponerAlTocar([this] { lanzar("Ajustes: borrar descargas", borrarTodo()); });
    // With no download store the block still builds: it shows zero songs and hides the delete row.
    if (descargas) connect(descargas, &Downloads::cambio, this, &BloqueDescargas::_refrescar);
    _refrescar();
}

// Redraws the count at once and starts a new measurement of the space used, which arrives later
// through _medir. The delete row is visible only while there is something to delete.
void BloqueDescargas::_refrescar() {
    const qsizetype n = _descargas ? _descargas->cantidad() : 0;
    _resumen->ponerTitulo(QStringLiteral("%1 canciones descargadas").arg(n));
    // Until the new count of bytes arrives the block reads 0, as a first build does.
    _bytes = 0;
    _resumen->ponerSubtitulo(QStringLiteral("Ocupan %1 MB en este dispositivo").arg(ajustes::textoMegas(0)));
    _borrar->setVisible(n > 0);
    // Raising the turn number makes any measurement still running out of date.
    lanzar("Ajustes: espacio usado", _medir(++_turno));
}

// Writes the measured size only if the block still exists and no newer refresh has begun. If two
// changes start turns 1 and 2 and turn 1 finishes last, its number differs from _turno and its
// stale size is dropped.
QCoro::Task<> BloqueDescargas::_medir(int turno) {
    if (!_descargas) co_return;
    QPointer<BloqueDescargas> yo(this);
    const qint64 bytes = co_await _descargas->espacioUsado();
    if (!yo || turno != _turno) co_return;
    _bytes = bytes;
    _resumen->ponerSubtitulo(
        QStringLiteral("Ocupan %1 MB en este dispositivo").arg(ajustes::textoMegas(bytes)));
}

// Asks through the `confirmar` member, which the constructor sets to the standard dialog and which
// can be swapped for another question. After the wait, the block, the answer and the store are all
// checked before deleting. The rows are not updated here; they follow Downloads::cambio.
QCoro::Task<> BloqueDescargas::borrarTodo() {
    if (!_descargas) co_return;
    QPointer<BloqueDescargas> yo(this);
    const bool si = co_await confirmar(this);
    if (!yo || !si || !_descargas) co_return;
    co_await _descargas->borrarTodo();
}

// ---------------------------------------------------------------------------
// Page

PantallaAjustes::PantallaAjustes(Contexto ctx, Acciones acciones, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _acciones(std::move(acciones)) {
    setObjectName(QStringLiteral("pantallaAjustes"));
    // Must come before the connections and the two refreshes below, which use the widgets it
    // creates. `prefs` has to be non-null, since it is read without a check; the session and the
    // audio engine may be null.
    _construir();
    connect(_ctx.prefs, &Preferencias::cambio, this, &PantallaAjustes::_refrescarPreferencias);
    if (_ctx.sesion) connect(_ctx.sesion, &Session::cambio, this, &PantallaAjustes::_construirCuenta);
    if (_ctx.audio) {
        // The three engine values share one slot: _refrescarMotor reads them all again whichever
        // of them changed.
        for (const ObservableBase* o : {static_cast<const ObservableBase*>(&_ctx.audio->fundido()),
                                        static_cast<const ObservableBase*>(&_ctx.audio->velocidad()),
                                        static_cast<const ObservableBase*>(&_ctx.audio->autoplay())})
            connect(o, &ObservableBase::cambio, this, &PantallaAjustes::_refrescarMotor);
    }
    _refrescarPreferencias();
    _refrescarMotor();
}

// The label is drawn in capitals, but its accessible name keeps the original spelling. secciones()
// finds these labels by object name and returns that spelling.
void PantallaAjustes::_seccion(const QString& titulo) {
    auto* l =
        etiquetaTexto(titulo.toUpper(), theme::fuente(theme::Estilo::EtiquetaPequena), theme::kAcento, this);
    QFont f = l->font();
    f.setWeight(QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    l->setFont(f);
    l->setObjectName(QStringLiteral("seccionAjustes"));
    l->setAccessibleName(titulo);
    l->setContentsMargins(theme::kEspacioL, theme::kEspacioXl, theme::kEspacioL, theme::kEspacioXs);
    _lista->addWidget(l);
}

// Rows appear in the order of the calls, below the last section title, so _lista must already
// exist.
ajustes::Fila* PantallaAjustes::_fila(const QString& icono, const QString& titulo, const QString& subtitulo) {
    auto* f = new ajustes::Fila(icono, titulo, subtitulo, this);
    _lista->addWidget(f);
    return f;
}

// Adds a row ending in a switch. `leer` gives the stored value, now and at each refresh, and
// `cambiar` stores a new one. The pair is kept in _interruptores so that _refrescarPreferencias
// can update every switch without knowing them one by one.
QCheckBox* PantallaAjustes::_interruptor(const QString& titulo, const QString& subtitulo,
                                         std::function<bool()> leer, std::function<void(bool)> cambiar) {
    auto* f = _fila({}, titulo, subtitulo);
    auto* c = new QCheckBox(f);
    c->setProperty("interruptor", true);
    c->setAccessibleName(titulo);
    c->setAccessibleDescription(subtitulo);
    c->setCursor(Qt::PointingHandCursor);
    // Set before the signal is connected, so showing the stored value does not write it back.
    c->setChecked(leer());
    // `toggled` and not `clicked`, because a press on the row calls toggle(), which does not emit
    // `clicked`. It also fires on setChecked, which is why the refresh methods block signals.
    connect(c, &QCheckBox::toggled, this, [cambiar = std::move(cambiar)](bool v) { cambiar(v); });
    f->ponerFinal(c);
    // The whole row flips the switch; only the switch is what the keyboard and
    // screen readers reach, so the row is not a second button for it.
    f->ponerAlTocar([c] { c->toggle(); }, false);
    _interruptores.append({c, std::move(leer)});
    return c;
}

// Creates every widget once, from top to bottom. Within it, _lista must exist before the first
// section and _capaCuenta before the account rows are built.
void PantallaAjustes::_construir() {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, theme::kEspacioS, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(new BarraSuperior(QStringLiteral("Ajustes"), this));

    _area = new QScrollArea(this);
    _area->setWidgetResizable(true);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fondo = new QWidget;
    fondo->setAutoFillBackground(false);
    auto* centro = new QHBoxLayout(fondo);
    centro->setContentsMargins(theme::kEspacioS, 0, theme::kEspacioS, kEspacioFinal);
    auto* columna = new QWidget(fondo);
    // In a wide window the column stops growing here and the rest of the width stays empty at the
    // sides.
    columna->setMaximumWidth(kAnchoMaximo);
    _lista = new QVBoxLayout(columna);
    _lista->setContentsMargins(0, 0, 0, 0);
    _lista->setSpacing(0);
    centro->addWidget(columna, 1);
    _area->setWidget(fondo);
    _area->viewport()->setAutoFillBackground(false);
    capa->addWidget(_area, 1);

    // May be null. The handlers below capture this plain pointer, so the engine has to outlive the
    // page.
    MusicHandler* audio = _ctx.audio;

    // Account.
    _seccion(QStringLiteral("Cuenta"));
    _cuenta = new QWidget(this);
    _capaCuenta = new QVBoxLayout(_cuenta);
    _capaCuenta->setContentsMargins(0, 0, 0, 0);
    _capaCuenta->setSpacing(0);
    _lista->addWidget(_cuenta);
    _construirCuenta();

    // Playback.
    _seccion(QStringLiteral("Reproducción"));
    _filaFundido = _fila({}, QStringLiteral("Fundido entre canciones"), {});
    {
        auto* fila = new QWidget(_filaFundido);
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        _fundido = deslizador(0, kFundidoMaximo, QStringLiteral("Fundido entre canciones"), fila);
        _valorFundido = etiquetaTexto({}, theme::fuente(theme::Estilo::EtiquetaMedia), theme::kTexto, fila);
        _valorFundido->setMinimumWidth(kAnchoValor);
        _valorFundido->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(_fundido, 1);
        h->addWidget(_valorFundido);
        _filaFundido->ponerDebajo(fila);
        // The text follows the slider at once, without waiting for the engine to take the value.
        // When the engine reports its change, _refrescarMotor sets the slider with signals
        // blocked, so the two do not call each other in a loop.
        connect(_fundido, &QSlider::valueChanged, this, [this, audio](int v) {
            _valorFundido->setText(ajustes::etiquetaFundido(v));
            _fundido->setAccessibleDescription(ajustes::etiquetaFundido(v));
            if (audio) lanzar("Ajustes: fundido", audio->cambiarFundido(v));
        });
        _fundido->setEnabled(audio != nullptr);
    }
    // Unlike the other switches, this one reads and writes the audio engine, not the preferences.
    // It is kept in a member so that _refrescarPreferencias can skip it and _refrescarMotor can
    // update it.
    _autoplay = _interruptor(
        QStringLiteral("Reproducción automática"),
        QStringLiteral("Cuando se acaba la cola, sigue con canciones parecidas"),
        [audio] { return audio ? audio->autoplay().valor() : true; },
        [audio](bool v) {
            if (audio) lanzar("Ajustes: reproducción automática", audio->cambiarAutoplay(v));
        });
    _autoplay->setEnabled(audio != nullptr);
    _interruptor(
        QStringLiteral("Seguir donde lo dejaste"),
        QStringLiteral("Al abrir la app, la última canción vuelve a sonar sola"),
        [p = _ctx.prefs] { return p->reanudar(); }, [p = _ctx.prefs](bool v) { p->cambiarReanudar(v); });

    _filaVelocidad = _fila({}, QStringLiteral("Velocidad de reproducción"), {});
    _normal = botonTexto(QStringLiteral("Normal"), _filaVelocidad);
    _normal->setAccessibleName(QStringLiteral("Velocidad normal"));
    connect(_normal, &QPushButton::clicked, this, [audio] {
        if (audio) lanzar("Ajustes: velocidad", audio->cambiarVelocidad(1.0));
    });
    _filaVelocidad->ponerFinal(_normal);
    // The row opens the speed sheet only when there is an engine to receive the choice; otherwise
    // it stays plain text.
    if (audio)
        _filaVelocidad->ponerAlTocar(
            [this, audio] { lanzar("Ajustes: hoja de velocidad", elegirVelocidad(this, audio)); });

    auto* temporizador = _fila({}, QStringLiteral("Temporizador de apagado"),
                               QStringLiteral("Para la música pasado un tiempo"));
    if (audio)
        temporizador->ponerAlTocar(
            [this, audio] { lanzar("Ajustes: temporizador", elegirTemporizador(this, audio)); });

    // Look.
    _seccion(QStringLiteral("Aspecto"));
    {
        auto* f =
            _fila({}, QStringLiteral("Pantalla de inicio"), QStringLiteral("La que se ve al abrir la app"));
        _pestana = new Desplegable(f);
        _pestana->setAccessibleName(QStringLiteral("Pantalla de inicio"));
        _pestana->setCursor(Qt::PointingHandCursor);
        const QStringList pestanas{QStringLiteral("Inicio"), QStringLiteral("Buscar"),
                                   QStringLiteral("Biblioteca"), QStringLiteral("Rankings"),
                                   QStringLiteral("Comunidad")};
        // The item's data is its position, and that number is what the preference stores.
        // Reordering the list would give saved values a different meaning.
        for (int i = 0; i < pestanas.size(); ++i)
            _pestana->addItem(pestanas.at(i), i);
        _pestana->setStyleSheet(
            QStringLiteral("QComboBox { background: %1; color: %2; border: none;"
                           " border-radius: %3px; padding: 6px 28px 6px 12px; min-width: 90px; }"
                           "QComboBox::drop-down { subcontrol-origin: padding;"
                           " subcontrol-position: center right; width: 24px; border: none; }"
                           "QComboBox QAbstractItemView { background: %1; color: %2;"
                           " selection-background-color: %4; }")
                .arg(theme::kSuperficieAlta.name(), theme::kTexto.name())
                .arg(theme::kRadioCampo)
                .arg(theme::kSuperficieAviso.name()));
        // `activated` fires only for a choice made by the user, not when the index is set from
        // code.
        connect(_pestana, &QComboBox::activated, this, [this](int i) {
            const QVariant v = _pestana->itemData(i);
            _ctx.prefs->cambiarPestanaInicial(v.isValid() ? v.toInt() : 0);
        });
        f->ponerFinal(_pestana);
    }
    _interruptor(
        QStringLiteral("Fondo animado en el reproductor"),
        QStringLiteral("La portada, difuminada y en movimiento. Quítalo si el dispositivo va justo"),
        [p = _ctx.prefs] { return p->fondoAnimado(); },
        [p = _ctx.prefs](bool v) { p->cambiarFondoAnimado(v); });
    _interruptor(
        QStringLiteral("Mostrar el tiempo que queda"),
        QStringLiteral("En vez de la duración de la canción (también tocando el tiempo)"),
        [p = _ctx.prefs] { return p->tiempoRestante(); },
        [p = _ctx.prefs](bool v) { p->cambiarTiempoRestante(v); });
    {
        auto* f = _fila({}, QStringLiteral("Tamaño de las letras de canciones"), {});
        auto* fila = new QWidget(f);
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        _escala =
            deslizador(kDecimasMin, kDecimasMax, QStringLiteral("Tamaño de las letras de canciones"), fila);
        _valorEscala = etiquetaTexto({}, theme::fuente(theme::Estilo::EtiquetaMedia), theme::kTexto, fila);
        _valorEscala->setMinimumWidth(kAnchoValor);
        _valorEscala->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(_escala, 1);
        h->addWidget(_valorEscala);
        f->ponerDebajo(fila);
        _muestra =
            etiquetaTexto(QStringLiteral("Aa"), theme::fuente(kMuestraBase, QFont::Bold), theme::kTexto, f);
        _muestra->setAccessibleName(QStringLiteral("Muestra del tamaño de las letras"));
        _muestra->setAlignment(Qt::AlignCenter);
        // Room for the two letters at the largest scale, kept from the start so that the slider
        // beside them does not shrink as the sample grows.
        _muestra->setMinimumWidth(int(kMuestraBase * Preferencias::kEscalaMax * 2));
        f->ponerFinal(_muestra);
        // Only stores the scale: position 7 becomes 0.7. The percentage and the sample are set by
        // _refrescarPreferencias when the preferences report the change.
        connect(_escala, &QSlider::valueChanged, this,
                [p = _ctx.prefs](int decimas) { p->cambiarEscalaLetra(decimas / 10.0); });
    }
    _interruptor(
        QStringLiteral("Abrir la ventana en grande"),
        QStringLiteral("Al abrir, ocupa toda la pantalla menos la barra de tareas"),
        [p = _ctx.prefs] { return p->abrirMaximizada(); },
        [p = _ctx.prefs](bool v) { p->cambiarAbrirMaximizada(v); });
    _interruptor(
        QStringLiteral("Barra lateral compacta"),
        QStringLiteral("Solo iconos, para dejar más sitio a la música (Ctrl+B)"),
        [p = _ctx.prefs] { return p->barraCompacta(); },
        [p = _ctx.prefs](bool v) { p->cambiarBarraCompacta(v); });

    // Sound. The equaliser exists on another platform only; the row says so and does nothing.
    _seccion(QStringLiteral("Sonido"));
    _fila({}, QStringLiteral("Ecualizador"), QStringLiteral("Por ahora solo está disponible en Android."));

    // Downloads.
    _seccion(QStringLiteral("Descargas"));
    _interruptor(
        QStringLiteral("Descargar mis favoritas"),
        QStringLiteral("Cada canción que marques con ♥ se guarda para escucharla sin conexión"),
        [p = _ctx.prefs] { return p->descargarFavoritas(); },
        [p = _ctx.prefs](bool v) { p->cambiarDescargarFavoritas(v); });
    _lista->addWidget(new BloqueDescargas(_ctx.descargas, this));

    // Data on this computer.
    _seccion(QStringLiteral("Datos de este dispositivo"));
    // Created without a subtitle: _refrescarPreferencias fills in the count and disables the row
    // when the history is empty.
    _filaHistorial = _fila({}, QStringLiteral("Borrar el historial local"), {});
    _filaHistorial->ponerAlTocar([this] {
        _ctx.prefs->borrarHistorial();
        aviso(this, QStringLiteral("Historial local borrado"));
    });
    _fila({}, QStringLiteral("Borrar las búsquedas recientes"), {})->ponerAlTocar([this] {
        lanzar("Ajustes: búsquedas", borrarBusquedas());
    });
    _fila({}, QStringLiteral("Vaciar la caché de portadas"),
          QStringLiteral("Libera memoria; las portadas se vuelven a cargar al verlas"))
        ->ponerAlTocar([this] { vaciarCache(); });

    // About.
    _seccion(QStringLiteral("Acerca de"));
    {
        auto* f = _fila({}, QStringLiteral("Lunavox Music"), {});
        QFont negrita = theme::fuente(theme::Estilo::CuerpoMedio);
        negrita.setWeight(QFont::Bold);
        // The first QLabel child is the title, as this row has no icon. Look it up before adding
        // other labels to the row.
        f->findChild<QLabel*>()->setFont(negrita);
        auto* info = plataforma::servicio<plataforma::InfoApp>();
        const QString version = info ? info->version() : QString();
        // An ellipsis stands in for the version when the service is absent or has none to give.
        f->ponerSubtitulo(
            QStringLiteral("Versión %1").arg(version.isEmpty() ? QStringLiteral("…") : version));
        auto* logo = new LogoRedondo(kLogo, f);
        // The cast holds because Fila always installs a QHBoxLayout. Index 0 places the logo
        // before the texts.
        static_cast<QHBoxLayout*>(f->layout())->insertWidget(0, logo, 0, Qt::AlignVCenter);
    }
    _fila({}, QStringLiteral("Buscar actualizaciones"), {})->ponerAlTocar([this] {
        lanzar("Ajustes: actualizaciones", buscarActualizaciones());
    });
    {
        auto* f = _fila({}, QStringLiteral("Novedades de esta versión"),
                        _acciones.mostrarNovedades ? QString() : kNovedadesProximas);
        if (_acciones.mostrarNovedades) f->ponerAlTocar([this] { _acciones.mostrarNovedades(this); });
    }
    {
        auto* f = _fila({}, QStringLiteral("Abrir la web"), {});
        auto* icono = new QLabel(f);
        icono->setPixmap(
            pixmapIcono(QStringLiteral("open_in_new"), kIconoFila, theme::kTextoTenue, devicePixelRatioF()));
        f->ponerFinal(icono);
        f->ponerAlTocar([] { abrirEnNavegador(QUrl(sitio::origen())); });
    }
    {
        // The row promises the shortcut list, with a chevron and a press, only if the caller
        // supplied the action that shows it.
        const bool hay = bool(_acciones.mostrarAtajos);
        auto* f =
            _fila({}, QStringLiteral("Atajos de teclado"),
                  hay ? QStringLiteral("Espacio, flechas, Ctrl+F… Pulsa F1 en cualquier momento para verlos")
                      : kAtajosProximos);
        if (hay) {
            auto* chevron = new QLabel(f);
            chevron->setPixmap(pixmapIcono(QStringLiteral("chevron_right"), kIconoFila, theme::kTextoTenue,
                                           devicePixelRatioF()));
            f->ponerFinal(chevron);
            f->ponerAlTocar([this] { _acciones.mostrarAtajos(this); });
        }
    }
    // Takes up the spare height when the rows are shorter than the window, so they stay together
    // at the top.
    _lista->addStretch(1);
}

// Builds the rows for the signed-in user, or a single sign-in row. It runs once from _construir
// and then on each notice from the session.
void PantallaAjustes::_construirCuenta() {
    Session* s = _ctx.sesion;
    // Empty when nobody is signed in or there is no session; otherwise the user's id.
    const std::optional<qint64> ahora =
        s && s->usuario() ? std::optional<qint64>(s->usuario()->id) : std::nullopt;
    // Session notifies for every favourite and playlist; the rows change only
    // with who is signed in (or their record).
    if (_cuentaHecha && ahora == _usuarioMostrado && !ahora) return;
    // Reached on the first build, when the user changes, and on every notice while someone is
    // signed in, so that an edited name or picture shows up. Only a notice that finds the page
    // still signed out stops above.
    _cuentaHecha = true;
    _usuarioMostrado = ahora;
    // The old rows may be running the handler that led here (sign-out): they go later.
    while (QLayoutItem* it = _capaCuenta->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            w->hide();
            // Until the event loop deletes it, the old row is still a child of the page. The mark
            // keeps fila() from returning it in place of its replacement, which may have the same
            // title.
            w->setProperty("retirada", true);
            w->deleteLater();
        }
        // takeAt hands over ownership of the layout item, which is separate from the widget it
        // held.
        delete it;
    }
    if (!s || !s->usuario()) {
        auto* f = new ajustes::Fila(QStringLiteral("login"), QStringLiteral("Iniciar sesión"),
                                    QStringLiteral("Para tener tus favoritas y playlists"), _cuenta);
        // Without a session the row is shown but cannot be pressed.
        if (s) f->ponerAlTocar([s] { lanzar("Ajustes: iniciar sesión", abrirLogin(*s)); });
        _capaCuenta->addWidget(f);
        return;
    }
    const User u = *s->usuario();
    auto* f =
        new ajustes::Fila({}, u.displayName, QStringLiteral("@%1 · %2").arg(u.username, u.email), _cuenta);
    f->setObjectName(QStringLiteral("filaCuenta"));
    QFont negrita = theme::fuente(theme::Estilo::CuerpoMedio);
    negrita.setWeight(QFont::Bold);
    // Done before the avatar is added, while the title is still the first label in the row.
    f->findChild<QLabel*>()->setFont(negrita);
    static_cast<QHBoxLayout*>(f->layout())->insertWidget(0, avatarCuenta(u, f), 0, Qt::AlignVCenter);
    auto* salir = botonTexto(QStringLiteral("Cerrar sesión"), f);
    connect(salir, &QPushButton::clicked, this, [this] { lanzar("Ajustes: cerrar sesión", cerrarSesion()); });
    f->ponerFinal(salir);
    _capaCuenta->addWidget(f);

    auto* web = new ajustes::Fila(QStringLiteral("open_in_new"), QStringLiteral("Editar perfil en la web"),
                                  {}, _cuenta);
    web->ponerAlTocar([] { abrirEnNavegador(sitio::pagina(QStringLiteral("perfil"))); });
    _capaCuenta->addWidget(web);
}

// Copies the stored preferences into the widgets. Runs once at the end of construction and again
// on every Preferencias::cambio.
void PantallaAjustes::_refrescarPreferencias() {
    const Preferencias& prefs = *_ctx.prefs;
    for (const auto& [c, valor] : _interruptores) {
        // The autoplay switch belongs to the engine and is updated in _refrescarMotor.
        if (!valor || c == _autoplay) continue;
        const QSignalBlocker b(c);
        c->setChecked(valor());
    }
    {
        const QSignalBlocker b(_pestana);
        // A stored tab outside the list is brought to the nearest end: with five entries, 9
        // selects the last one, index 4, and -1 selects the first.
        _pestana->setCurrentIndex(std::clamp(prefs.pestanaInicial(), 0, _pestana->count() - 1));
    }
    const double escala = prefs.escalaLetra();
    {
        const QSignalBlocker b(_escala);
        // Back to tenths, rounded so that a product just under the whole number does not lose a
        // step: 1.8 gives 18.
        _escala->setValue(int(std::lround(escala * 10)));
    }
    _valorEscala->setText(ajustes::etiquetaEscala(escala));
    _escala->setAccessibleDescription(ajustes::etiquetaEscala(escala));
    QFont f = _muestra->font();
    // The sample grows with the scale: 16 × 0.7 is 11.2 and 16 × 1.8 is 28.8.
    theme::ponerTamano(f, kMuestraBase * escala);
    _muestra->setFont(f);
    const qsizetype n = prefs.historial().size();
    _filaHistorial->ponerSubtitulo(ajustes::subtituloHistorial(n));
    _filaHistorial->setEnabled(n > 0);
}

// Copies the engine's crossfade, speed and autoplay into the widgets. With no engine it shows a
// crossfade of 0 and normal speed, and leaves the autoplay switch as it was built.
void PantallaAjustes::_refrescarMotor() {
    const int fundido = _ctx.audio ? _ctx.audio->fundido().valor() : 0;
    const double velocidad = _ctx.audio ? _ctx.audio->velocidad().valor() : 1.0;
    _filaFundido->ponerSubtitulo(ajustes::subtituloFundido(fundido));
    {
        const QSignalBlocker b(_fundido);
        _fundido->setValue(fundido);
    }
    // Set by hand because the blocked signal above did not run the slider's own handler.
    _valorFundido->setText(ajustes::etiquetaFundido(fundido));
    _fundido->setAccessibleDescription(ajustes::etiquetaFundido(fundido));
    _filaVelocidad->ponerSubtitulo(ajustes::subtituloVelocidad(velocidad));
    // The button offers a way back to normal speed, so it is hidden when already there.
    _normal->setVisible(velocidad != 1.0);
    if (_ctx.audio) {
        const QSignalBlocker b(_autoplay);
        _autoplay->setChecked(_ctx.audio->autoplay().valor());
    }
}

// Finds a row by the title it shows now, leaving out account rows that await deletion. Returns the
// first match, or null when there is none.
ajustes::Fila* PantallaAjustes::fila(const QString& titulo) const {
    for (ajustes::Fila* f : findChildren<ajustes::Fila*>())
        if (f->titulo() == titulo && !f->property("retirada").toBool()) return f;
    return nullptr;
}

// Matches the accessible name, which _interruptor sets to the row's title. Null when no switch has
// it.
QCheckBox* PantallaAjustes::interruptor(const QString& titulo) const {
    for (const auto& par : _interruptores)
        if (par.first->accessibleName() == titulo) return par.first;
    return nullptr;
}

QStringList PantallaAjustes::secciones() const {
    QStringList r;
    for (QLabel* l : findChildren<QLabel*>(QStringLiteral("seccionAjustes")))
        r.append(l->accessibleName());
    return r;
}

// Waits for the logout and then shows the notice, if the page is still there. The account rows are
// not touched here: they are rebuilt when the session reports the change.
QCoro::Task<> PantallaAjustes::cerrarSesion() {
    Session* s = _ctx.sesion;
    if (!s) co_return;
    QPointer<PantallaAjustes> yo(this);
    co_await s->logout();
    if (!yo) co_return;
    aviso(this, QStringLiteral("Has cerrado la sesión"));
}

QCoro::Task<> PantallaAjustes::borrarBusquedas() {
    QPointer<PantallaAjustes> yo(this);
    co_await _ctx.prefs->borrarBusquedas();
    if (!yo) co_return;
    aviso(this, QStringLiteral("Búsquedas recientes borradas"));
}

// Uses the check handed in with the actions when there is one, and the program's own otherwise. No
// result shows the notice that this is the latest version; a result opens its address in the
// browser. If the page closes during the wait, neither happens.
QCoro::Task<> PantallaAjustes::buscarActualizaciones() {
    QPointer<PantallaAjustes> yo(this);
    aviso(this, QStringLiteral("Buscando…"));
    std::optional<lunavox::Actualizacion> nueva;
    if (_acciones.buscarActualizacion)
        nueva = co_await _acciones.buscarActualizacion();
    else
        nueva = co_await lunavox::buscarActualizacion();
    if (!yo) co_return;
    if (!nueva) {
        aviso(this, QStringLiteral("Ya tienes la última versión"));
        co_return;
    }
    abrirEnNavegador(QUrl(nueva->url));
}

// Empties the picture cache and the local base, skipping whichever is absent; the notice is shown
// in any case.
void PantallaAjustes::vaciarCache() {
    if (_ctx.imagenes) _ctx.imagenes->vaciar();
    // The media session's artwork files are a cache of the same pictures.
    if (auto* base = plataforma::servicio<plataforma::BaseDatosLocal>()) base->vaciar();
    aviso(this, QStringLiteral("Caché de portadas vaciada"));
}

}  // namespace lunavox::ui
