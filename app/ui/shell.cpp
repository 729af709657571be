/*
 * Builds the main window's widgets, switches them between a wide and a narrow arrangement by
 * width, and routes keys, pointer presses and back requests. The constructor creates the widgets,
 * then connects signals and application-wide handlers, and lays out last because that step reads
 * nearly all of them. The side panel follows one observable, which decides its content and its
 * animated width. Mini mode covers the hidden normal layout with another widget, so the tabs keep
 * their state. Tasks that wait are coroutines holding a guarded pointer, checked after the wait
 * before the shell is used again.
 */
#include "shell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTabletEvent>
#include <QTimer>
#include <QToolButton>
#include <QTouchEvent>
#include <QVBoxLayout>

#include "api.h"
#include "lanzar.h"
#include "plataforma/abridor_url.h"
#include "plataforma/info_app.h"
#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"
#include "prefs.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/barra_inferior.h"
#include "ui/barra_lateral.h"
#include "ui/barra_superior.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor.h"

namespace lunavox::ui {

namespace {

constexpr char kNombre[] = "Lunavox Music";
constexpr int kRetardoActualizacionMs = 6000;
constexpr int kDuracionAvisoActualizacion = 12000;
constexpr int kRetardoNovedadesMs = 2000;

// Empty until the first press; then in scene coordinates, which for widgets are relative to their
// window.
std::optional<QPointF> gUltimoPuntero;
QInputDevice::DeviceType gTipoUltimoPuntero = QInputDevice::DeviceType::Mouse;

// Draws the window's colour over the corners of the tab stacks (so they read
// as a card with round corners) and a hairline along the edge. It lies above
// the pages and lets every click through.
class Esquinas : public QWidget {
public:
    explicit Esquinas(QWidget* padre) : QWidget(padre) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Subtracting the rounded shape from the full rectangle leaves just the four corner
        // pieces, so the pages below are not painted over.
        QPainterPath fuera;
        fuera.addRect(rect());
        QPainterPath dentro;
        dentro.addRoundedRect(QRectF(rect()), theme::kRadioPestanas, theme::kRadioPestanas);
        p.fillPath(fuera.subtracted(dentro), theme::kFondo);
        p.setPen(QPen(theme::kDivisor, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-pixel line on pixel centres, which keeps it sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadioPestanas,
                          theme::kRadioPestanas);
    }
};

// The side panel's card: surface colour, round corners.
class Tarjeta : public QWidget {
public:
    explicit Tarjeta(QWidget* padre) : QWidget(padre) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kSuperficie);
        // The strip at the right and bottom stays unpainted, leaving a gap between the card and
        // its neighbours.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, -theme::kMargenPestanas, -theme::kMargenPestanas),
                          theme::kRadioPestanas, theme::kRadioPestanas);
    }
};

// A slot that holds at most one widget and takes no room while empty.
QWidget* ranura(QWidget* padre, const char* nombre) {
    auto* r = new QWidget(padre);
    r->setObjectName(QString::fromLatin1(nombre));
    auto* capa = new QVBoxLayout(r);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    // Starts hidden; `_disponer` shows it once it has content and the width calls for it.
    r->hide();
    return r;
}

// Looks at the layout and not at visibility, since a slot can be filled while hidden.
bool ocupada(QWidget* r) {
    return r->layout()->count() > 0;
}

// A null widget leaves the slot empty; any other becomes the slot's child through its layout.
void llenar(QWidget* r, QWidget* w) {
    if (w) r->layout()->addWidget(w);
}

plataforma::ServicioVentana* ventana() {
    return plataforma::servicio<plataforma::ServicioVentana>();
}

}  // namespace

// One handler for the whole program, held in a static, so it outlives any shell that sets it.
std::function<bool(QKeyEvent*)>& manejadorTeclas() {
    static std::function<bool(QKeyEvent*)> f;
    return f;
}

std::optional<QPointF> ultimoPuntero() {
    return gUltimoPuntero;
}
QInputDevice::DeviceType tipoUltimoPuntero() {
    return gTipoUltimoPuntero;
}

Shell::Shell(EntornoShell* entorno, QWidget* padre)
    : QWidget(padre), _entorno(entorno), _animPanel(new Animacion(this)) {
    setObjectName(QStringLiteral("shell"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme::kFondo);
    setPalette(pal);
    setAutoFillBackground(true);

    _normal = new QWidget(this);
    _normal->setObjectName(QStringLiteral("disposicionNormal"));
    auto* columna = new QVBoxLayout(_normal);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    columna->addLayout(fila, 1);

    _barra = new BarraLateral(_entorno, _normal);
    fila->addWidget(_barra);

    auto* marco = new QWidget(_normal);
    marco->setObjectName(QStringLiteral("marcoPestanas"));
    auto* capaMarco = new QVBoxLayout(marco);
    capaMarco->setSpacing(0);
    _pestanas = new QStackedWidget(marco);
    _pestanas->setObjectName(QStringLiteral("pestanas"));
    capaMarco->addWidget(_pestanas);
    _esquinas = new Esquinas(marco);
    _pestanas->installEventFilter(this);
    fila->addWidget(marco, 1);

    for (int i = 0; i < AppNav::kTabs; ++i) {
        auto* nav = new Navegador(&AppNav::claves()[i], _pestanas);
        nav->setObjectName(QStringLiteral("navegador%1").arg(i));
        nav->encerrarFoco(true);
        QWidget* raiz = _entorno ? _entorno->raizPestana(i) : nullptr;
        // A tab with no root page, or a shell with no environment, gets a placeholder, so each
        // navigator has a first page.
        if (!raiz) raiz = paginaPendiente(etiquetaPestana(i));
        // The root page is the starting point of its stack, so it appears without animation.
        OpcionesRuta sinTransicion;
        sinTransicion.transicion = Transicion::Ninguna;
        nav->poner(raiz, sinTransicion);
        _navegadores[i] = nav;
        _pestanas->addWidget(nav);
    }
    // The stored tab is brought into range, because an index outside the stack would select
    // nothing.
    _pestanas->setCurrentIndex(std::clamp(AppNav::pestana().valor(), 0, AppNav::kTabs - 1));
    connect(&AppNav::pestana(), &ObservableBase::cambio, this, [this] {
        _pestanas->setCurrentIndex(std::clamp(AppNav::pestana().valor(), 0, AppNav::kTabs - 1));
    });

    _panel = new Tarjeta(_normal);
    _panel->setObjectName(QStringLiteral("panelLateral"));
    auto* capaPanel = new QVBoxLayout(_panel);
    capaPanel->setContentsMargins(0, theme::kMargenPestanas, theme::kMargenPestanas, theme::kMargenPestanas);
    capaPanel->setSpacing(0);
    auto* cabecera = new QWidget(_panel);
    cabecera->setFixedHeight(theme::kAltoCabeceraPanel);
    auto* capaCabecera = new QHBoxLayout(cabecera);
    capaCabecera->setContentsMargins(theme::kEspacioL, 0, theme::kEspacioS, 0);
    _tituloPanel = new QLabel(cabecera);
    _tituloPanel->setTextFormat(Qt::PlainText);
    QFont ft = theme::fuente(theme::Estilo::TituloMedio);
    ft.setWeight(QFont::Bold);
    _tituloPanel->setFont(ft);
    capaCabecera->addWidget(_tituloPanel, 1);
    auto* cerrar = botonIcono(QStringLiteral("close"), QStringLiteral("Cerrar"), cabecera);
    cerrar->setObjectName(QStringLiteral("cerrarPanel"));
    // The button only changes the observable. The closing itself happens in `_alCambiarPanel`, the
    // same path as any other change of panel.
    connect(cerrar, &QToolButton::clicked, this, [this] { _panelLateral.poner(PanelLateral::Ninguno); });
    capaCabecera->addWidget(cerrar);
    capaPanel->addWidget(cabecera);
    auto* cuerpo = new QWidget(_panel);
    // `_alCambiarPanel` finds this widget by its name, so both strings must stay equal.
    cuerpo->setObjectName(QStringLiteral("cuerpoPanel"));
    auto* capaCuerpo = new QVBoxLayout(cuerpo);
    capaCuerpo->setContentsMargins(0, 0, 0, 0);
    capaPanel->addWidget(cuerpo, 1);
    // Width zero is where the first opening animation starts from.
    _panel->setFixedWidth(0);
    _panel->hide();
    fila->addWidget(_panel);
    connect(&_panelLateral, &ObservableBase::cambio, this, &Shell::_alCambiarPanel);

    _ranuraMini = ranura(_normal, "ranuraMiniReproductor");
    columna->addWidget(_ranuraMini);
    _ranuraBarra = ranura(_normal, "ranuraBarraReproductor");
    columna->addWidget(_ranuraBarra);
    _inferior = new BarraInferior(_normal);
    columna->addWidget(_inferior);
    // The slots are filled before the final `_disponer`, which checks whether they hold something
    // to decide visibility and margins.
    if (_entorno) {
        llenar(_ranuraBarra, _entorno->barraReproductor(_panelLateral));
        llenar(_ranuraMini, _entorno->miniReproductor());
    }

    connect(&AppNav::modoMini(), &ObservableBase::cambio, this, &Shell::_alCambiarModoMini);

    // Start: the engine's messages, the window's events, the title, the key
    // handler, the pointer route, then the two delayed tasks.
    if (_entorno) {
        connect(_entorno, &EntornoShell::mensaje, this, [this](const QString& t) { aviso(this, t); });
        connect(_entorno, &EntornoShell::cancionCambiada, this, &Shell::_titularVentana);
    }
    if (auto* v = ventana()) {
        // Shared by resizing, maximizing and restoring. Nothing is saved in mini mode, so the
        // small window's size does not replace the normal one.
        const auto guardar = [this] {
            if (!AppNav::modoMini().valor() && _entorno) _entorno->guardarGeometriaPronto();
        };
        connect(v, &plataforma::ServicioVentana::redimensionada, this, guardar);
        connect(v, &plataforma::ServicioVentana::maximizada, this, guardar);
        connect(v, &plataforma::ServicioVentana::desmaximizada, this, guardar);
    }
    _titularVentana();
    // The key handler and the navigator's callback are stored outside the shell. The guarded
    // pointer turns them into no-ops once it is gone; the key handler then reports the key as
    // unhandled.
    QPointer<Shell> yo(this);
    manejadorTeclas() = [yo](QKeyEvent* e) { return yo && yo->_tecla(e); };
    // On the application object the filter sees events of other widgets too, before they handle
    // them. Presses and shortcuts depend on this.
    qApp->installEventFilter(this);
    if (Navegador* raiz = AppNav::raiz().navegador())
        raiz->alPedirAtrasEnLaPrimera([yo] {
            if (yo) yo->atrasDelSistema();
        });
    Reloj::i().despues(kRetardoActualizacionMs, this,
                       [this] { lanzar("Actualización", _avisoActualizacion()); });

    // Needs the sidebar, slots, panel and corners to exist, so it must stay after them.
    _disponer();
}

// Takes back what the constructor registered with longer-lived objects, except the key handler,
// whose guarded pointer covers it.
Shell::~Shell() {
    qApp->removeEventFilter(this);
    if (Navegador* raiz = AppNav::raiz().navegador()) raiz->alPedirAtrasEnLaPrimera({});
}

Navegador* Shell::navegador(int pestana) const {
    // An index out of range gives null, so callers must check.
    return pestana >= 0 && pestana < AppNav::kTabs ? _navegadores[pestana] : nullptr;
}

// A song "A" with subtitle "B" gives "A · B — Lunavox Music". An empty subtitle drops its dot, and
// no song leaves the program's name alone.
QString Shell::tituloVentana(const std::optional<Song>& cancion) {
    const QString nombre = QString::fromUtf8(kNombre);
    if (!cancion) return nombre;
    QString t = cancion->title;
    const QString sub = cancion->subtitle();
    if (!sub.isEmpty()) t += QStringLiteral(" · ") + sub;
    return t + QStringLiteral(" — ") + nombre;
}

int Shell::anchoPanelPara(int ancho) {
    // The panel takes a share of the window, kept between a minimum and a maximum so that it stays
    // readable in small windows and modest in large ones.
    return std::clamp(int(std::lround(ancho * theme::kFraccionPanel)), theme::kPanelMinimo,
                      theme::kPanelMaximo);
}

int Shell::anchoPanelActual() const {
    // Also zero while the whole normal layout is hidden, since visibility depends on the parents.
    return _panel->isVisible() ? _panel->width() : 0;
}

void Shell::_titularVentana() {
    if (auto* v = ventana())
        v->ponerTitulo(tituloVentana(_entorno ? _entorno->cancionActual() : std::nullopt));
}

void Shell::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The normal layout and the mini player belong to no layout of the shell, so their size has to
    // be set by hand.
    _normal->setGeometry(rect());
    if (_miniVentana) _miniVentana->setGeometry(rect());
    _disponer();
}

// Applies the arrangement for the current width. It can run any number of times, because it
// derives everything from the width, the slots and the panel's observable.
void Shell::_disponer() {
    const int ancho = width();
    _escritorio = ancho >= theme::kAnchoEscritorio;
    _forzada = ancho < theme::kAnchoBarraForzada;
    _barra->setVisible(_escritorio);
    _barra->ponerForzada(_forzada);
    _inferior->setVisible(!_escritorio);
    // The full player bar belongs to the wide arrangement and the mini player to the narrow one;
    // an empty slot stays hidden in both.
    _ranuraBarra->setVisible(_escritorio && ocupada(_ranuraBarra));
    _ranuraMini->setVisible(!_escritorio && ocupada(_ranuraMini));
    auto* marco = _pestanas->parentWidget();
    const int m = _escritorio ? theme::kMargenPestanas : 0;
    // The left margin is zero in both arrangements. The bottom one appears only in the wide
    // arrangement without a player bar, where the card would otherwise touch the window's edge.
    marco->layout()->setContentsMargins(0, m, m, _escritorio && !ocupada(_ranuraBarra) ? m : 0);
    _esquinas->setVisible(_escritorio);
    // A resize overrides a running opening: the animation stops and the panel jumps to its width.
    // With no panel chosen nothing is touched, so a closing animation can finish.
    if (_escritorio && _panelLateral.valor() != PanelLateral::Ninguno) {
        _animPanel->parar();
        _panel->setFixedWidth(anchoPanelPara(ancho));
        _panel->show();
    } else if (!_escritorio) {
        // Only hidden: the observable keeps its value, so widening the window brings the panel
        // back.
        _panel->hide();
    }
}

void Shell::_alCambiarPanel() {
    const PanelLateral tipo = _panelLateral.valor();
    if (tipo != PanelLateral::Ninguno) {
        _tituloPanel->setText(tipo == PanelLateral::Letra ? QStringLiteral("Letra") : QStringLiteral("Cola"));
        // The content is rebuilt only when the kind changes. Closing keeps it, so opening the same
        // panel again shows the same widget.
        if (tipo != _panelMostrado) {
            QWidget* cuerpo = _panel->findChild<QWidget*>(QStringLiteral("cuerpoPanel"));
            while (QLayoutItem* it = cuerpo->layout()->takeAt(0)) {
                // Taking an item out of the layout does not delete its widget, so both need
                // freeing. The widget goes later, as it may still be handling an event.
                if (it->widget()) it->widget()->deleteLater();
                delete it;
            }
            if (_entorno) llenar(cuerpo, _entorno->panel(tipo));
            _panelMostrado = tipo;
        }
    }
    // The narrow arrangement has no panel, but the content is already up to date for when
    // `_disponer` shows it.
    if (!_escritorio) return;
    const int objetivo = tipo == PanelLateral::Ninguno ? 0 : anchoPanelPara(width());
    // Shown before the animation reads its starting width, which is zero the first time.
    if (objetivo > 0) _panel->show();
    // Starts from the current width, so a change halfway continues smoothly: a closing panel
    // caught at 180 pixels opens from 180.
    _animPanel->iniciar(
        _panel->isVisible() ? _panel->width() : 0, objetivo, theme::kAnimPanel, theme::kCurvaSalida,
        [this](double v) { _panel->setFixedWidth(qRound(v)); },
        [this, objetivo] {
            // Hidden at the end and not at the start, or the closing would not be seen.
            if (objetivo == 0) _panel->hide();
        });
}

void Shell::_alCambiarModoMini() {
    if (AppNav::modoMini().valor()) {
        // Built on entering mini mode and deleted on leaving it, so each visit gets a new one.
        if (!_miniVentana && _entorno) {
            _miniVentana = _entorno->miniVentana();
            if (_miniVentana) {
                _miniVentana->setParent(this);
                _miniVentana->setGeometry(rect());
                _miniVentana->show();
            }
        }
        // Without a mini player to show, hiding the normal layout would leave
        // a blank window with no way back: the request is turned down.
        if (!_miniVentana) {
            AppNav::modoMini().poner(false);
            return;
        }
        // The normal layout stays alive underneath: stacks and scroll positions survive.
        _normal->hide();
        // Whatever lay over the shell (the full-screen player, a dialog)
        // would cover the mini player.
        if (Navegador* raiz = AppNav::raiz().navegador()) raiz->sacarHastaLaPrimera();
        // The focused widget may have just been hidden with the normal layout; the shell takes the
        // focus to keep receiving keys.
        setFocus(Qt::OtherFocusReason);
    } else {
        // Deleted later, since the request to leave may come from a button inside the mini player
        // itself.
        if (_miniVentana) _miniVentana->deleteLater();
        _miniVentana = nullptr;
        _normal->show();
        setFocus(Qt::OtherFocusReason);
    }
}

void Shell::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Restoring or showing the window again sends more show events; the start tasks run for the
    // first one only.
    if (_mostrada) return;
    _mostrada = true;
    setFocus(Qt::OtherFocusReason);
    // After the first frame.
    QTimer::singleShot(0, this, [this] { lanzar("Novedades", _novedades()); });
}

void Shell::keyPressEvent(QKeyEvent* e) {
    // The shell's shortcuts go first, then the back key, and the rest is left to the base class.
    if (_tecla(e)) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Back) {
        // The desktop's own back key is the system's back request.
        if (Navegador* raiz = AppNav::raiz().navegador())
            raiz->sacarSiPuede();
        else
            atrasDelSistema();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Steps back inside the player or the current tab and tells whether it used the request. Unlike
// `atrasDelSistema`, it does not change tab or ask to leave.
bool Shell::atras() {
    if (reproductorAbierto().valor()) {
        if (Navegador* raiz = AppNav::raiz().navegador(); raiz && raiz->puedeSacar()) raiz->sacar();
        // An open player uses up the request even if there was nothing to take out, so the tab
        // behind does not move unseen.
        return true;
    }
    Navegador* nav = AppNav::actual();
    if (nav && nav->puedeSacar()) {
        nav->sacar();
        return true;
    }
    return false;
}

// Tries the nearest step first. On the third tab with one page above its root, the first request
// closes that page, the second goes to the first tab, and the third asks to leave if that tab is
// at its root.
void Shell::atrasDelSistema() {
    Navegador* nav = AppNav::actual();
    if (nav && nav->puedeSacar()) {
        nav->sacar();
        return;
    }
    if (AppNav::pestana().valor() != 0) {
        AppNav::cambiarPestana(0);
        return;
    }
    emit salidaPedida();
}

void Shell::pantallaCompleta() {
    // Full screen belongs to the normal layout, so the request is ignored in mini mode.
    if (AppNav::modoMini().valor()) return;
    if (auto* v = ventana()) v->ponerPantallaCompleta(!v->estaPantallaCompleta());
}

QCoro::Task<> Shell::meGusta() {
    if (!_entorno) co_return;
    // Copied before waiting: if another song starts while the user signs in, the one chosen at the
    // time of the request is still the one changed.
    const std::optional<Song> cancion = _entorno->cancionActual();
    if (!cancion) co_return;
    QPointer<Shell> yo(this);
    // A local copy, because the coroutine may resume after the shell and its members are gone.
    EntornoShell* entorno = _entorno;
    const bool conSesion = co_await entorno->exigirSesion(this);
    // Ends quietly when the user does not sign in or the shell was closed meanwhile.
    if (!conSesion || !yo) co_return;
    QString mensaje;
    try {
        const bool favorita = co_await entorno->alternarFavorita(*cancion);
        mensaje =
            favorita ? QStringLiteral("Añadida a tus favoritas") : QStringLiteral("Quitada de tus favoritas");
    } catch (const ApiError& e) {
        mensaje = e.mensaje;
    } catch (const std::exception& e) {
        mensaje = QString::fromUtf8(e.what());
    }
    // Success and failure end in the same notice; only the text differs.
    if (yo) aviso(yo, mensaje);
}

// Shows the news of a version once: it compares the running version with the last one recorded and
// stops at the first condition that does not hold.
QCoro::Task<> Shell::_novedades() {
    QPointer<Shell> yo(this);
    try {
        auto* info = plataforma::servicio<plataforma::InfoApp>();
        if (!info) co_return;
        const QString version = info->version();
        Preferencias& prefs = Preferencias::i();
        const std::optional<QString> vista = prefs.versionVista();
        if (vista && *vista == version) co_return;
        // Recorded before showing anything, so a failure or a closed window during the wait does
        // not bring the news back at the next start.
        prefs.marcarVersionVista(version);
        // A fresh installation is not told what is new.
        if (!vista && prefs.primeraVez()) co_return;
        // Also reached with no recorded version when this is not the first use, so an existing
        // user still gets the news.
        if (!_entorno || !_entorno->hayNovedades(version)) co_return;
        co_await esperar(kRetardoNovedadesMs);
        // The window may have closed during the pause, and the news needs it as parent.
        if (!yo) co_return;
        yo->_entorno->mostrarNovedades(yo, version);
    } catch (...) {
        // Never surfaces.
    }
}

// Looks for a newer version and offers it in a long notice with a download button. No result or a
// failed search passes in silence.
QCoro::Task<> Shell::_avisoActualizacion() {
    QPointer<Shell> yo(this);
    try {
        if (!_entorno) co_return;
        const std::optional<Actualizacion> nueva = co_await _entorno->buscarActualizacion();
        if (!nueva || !yo) co_return;
        // The button may be pressed long after this coroutine has ended, so its action keeps its
        // own copy of the address.
        const QUrl descarga = nueva->descarga;
        aviso(yo, QStringLiteral("Hay una versión nueva de la app: %1").arg(nueva->version),
              kDuracionAvisoActualizacion,
              AccionAviso{QStringLiteral("Descargar"), [descarga] {
                              if (auto* a = plataforma::servicio<plataforma::AbridorUrl>())
                                  a->abrir(descarga);
                          }});
    } catch (...) {
        // Never surfaces.
    }
}

bool Shell::eventFilter(QObject* objeto, QEvent* evento) {
    // The corners are a sibling of the tab stack and belong to no layout, so they copy its
    // geometry whenever it moves or changes size, and are raised to stay above the pages.
    if (objeto == _pestanas && (evento->type() == QEvent::Resize || evento->type() == QEvent::Move)) {
        _esquinas->setGeometry(_pestanas->geometry());
        _esquinas->raise();
        return false;
    }
    switch (evento->type()) {
        case QEvent::KeyPress:
            // The result decides whether the focused control still gets the key: true stops it
            // here.
            return _teclaAntesQueElControl(objeto, static_cast<QKeyEvent*>(evento));
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            _puntero(objeto, evento);
            break;
        default:
            break;
    }
    return false;  // pointer events are never consumed
}

void Shell::_puntero(QObject*, QEvent* evento) {
    // The three event types that lead here all derive from `QPointerEvent`, which makes the cast
    // valid.
    auto* e = static_cast<QPointerEvent*>(evento);
    // A press that bubbles to parents passes here once per widget: act once.
    const QPointF donde = e->pointCount() > 0 ? e->point(0).globalPosition() : QPointF();
    // Time, type and rounded global position are mixed into one number. Global coordinates matter:
    // the local ones change from a widget to its parent, while these stay equal for the same
    // press.
    const qulonglong marca = e->timestamp() ^ (qulonglong(evento->type()) << 56) ^
                             (qulonglong(qRound(donde.x())) << 16) ^ (qulonglong(qRound(donde.y())) << 36);
    if (marca == _ultimaPulsacion) return;
    _ultimaPulsacion = marca;
    // Stored for mouse, touch and stylus alike, before the part below that concerns only mouse
    // buttons.
    if (e->pointCount() > 0) gUltimoPuntero = e->point(0).scenePosition();
    if (e->pointingDevice()) gTipoUltimoPuntero = e->pointingDevice()->type();
    if (evento->type() != QEvent::MouseButtonPress) return;
    const Qt::MouseButtons botones = static_cast<QMouseEvent*>(evento)->buttons();
    if (botones & Qt::BackButton) atras();
    // The forward button opens the player only if it is closed and a song is loaded.
    if ((botones & Qt::ForwardButton) && !reproductorAbierto().valor() && _entorno &&
        _entorno->cancionActual())
        _entorno->abrirReproductor();
}

}  // namespace lunavox::ui
