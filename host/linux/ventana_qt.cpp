/*
 * Drives a QMainWindow for the window service: the setters act on the widget and the event filter
 * turns the widget's events into the service's signals. Visibility is worked out from the widget,
 * its native QWindow and the X11 cover watcher, and is decided again as their events arrive. The
 * native window can be replaced during the widget's life, so Show and WinIdChange move the filter
 * and the watcher to the current handle.
 */
#include "ventana_qt.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "plataforma/info_pantalla.h"
#include "plataforma/registro.h"
#include "tapado_x11.h"
#include "vista_app.h"

namespace lunavox::linux_ {

VentanaQt::VentanaQt(QMainWindow* ventana, VistaApp* vista)
    : _ventana(ventana), _objeto(ventana), _vista(vista), _tapado(new TapadoX11(ventana)) {
    // TapadoX11 takes the window only to follow it; this parent is what owns and deletes it.
    _tapado->setParent(this);
    connect(_tapado, &TapadoX11::cambio, this, &VentanaQt::_decidirVisible);
    if (_ventana) _ventana->installEventFilter(this);
    _decidirVisible();
}

VentanaQt::~VentanaQt() {
    if (_ventana) _ventana->removeEventFilter(this);
}

QCoro::Task<> VentanaQt::inicializar() {
    co_return;
}

QCoro::Task<> VentanaQt::esperarListaParaMostrar(plataforma::OpcionesVentana opciones,
                                                 std::function<QCoro::Task<>()> alEstarLista) {
    // The minimum goes first because ponerTamano grows a size to the current minimum, and centring
    // goes after the size because it uses the frame's extent.
    if (opciones.tamanoMinimo) ponerTamanoMinimo(*opciones.tamanoMinimo);
    if (opciones.tamano) ponerTamano(*opciones.tamano);
    if (opciones.fondo) ponerFondo(*opciones.fondo);
    if (opciones.titulo) ponerTitulo(*opciones.titulo);
    if (opciones.centrada) centrar();
    if (alEstarLista) alEstarLista();  // started, not awaited
    co_return;
}

void VentanaQt::montar(QWidget* raiz) {
    if (_vista) _vista->montar(raiz);
}

QSize VentanaQt::tamano() const {
    return _ventana ? _ventana->size() : QSize();
}

void VentanaQt::ponerTamano(QSize tamano) {
    // Each side is raised on its own: a request of 300x500 with a minimum of 400x300 gives
    // 400x500.
    if (_ventana) _ventana->resize(tamano.expandedTo(_ventana->minimumSize()));
}

QRect VentanaQt::limites() const {
    return _ventana ? _ventana->geometry() : QRect();
}

void VentanaQt::ponerLimites(QRect limites) {
    if (_ventana) _ventana->setGeometry(limites);
}

void VentanaQt::ponerTamanoMinimo(QSize tamano) {
    if (_ventana) _ventana->setMinimumSize(tamano);
}

void VentanaQt::centrar() {
    if (!_ventana) return;
    _ponerEnElCentro();
    // Before the window is shown its frame is not known: it was centred
    // without its title bar, which the window manager adds above it.
    _centrarConMarco = !_ventana->isVisible() || _ventana->frameGeometry() == _ventana->geometry();
}

void VentanaQt::_ponerEnElCentro() {
    QRect area;
    // Without a screen service, or with an invalid area, the window stays where it is.
    if (auto* pantalla = plataforma::servicio<plataforma::InfoPantalla>()) area = pantalla->areaDisponible();
    if (!area.isValid()) return;
    // On a 1920x1080 area at the origin, an unframed 1280x820 window goes to (320, 130); with a 30
    // pixel title bar the frame is 850 high and goes to y 115.
    QRect marco = _ventana->frameGeometry();
    marco.moveCenter(area.center());
    _ventana->move(marco.topLeft());
}

void VentanaQt::maximizar() {
    // Both bits change in one call, so a minimised window comes back already maximised.
    if (_ventana)
        _ventana->setWindowState((_ventana->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void VentanaQt::desmaximizar() {
    if (_ventana) _ventana->setWindowState(_ventana->windowState() & ~Qt::WindowMaximized);
}

bool VentanaQt::estaMaximizada() const {
    return _ventana && _ventana->isMaximized();
}
bool VentanaQt::estaMinimizada() const {
    return _ventana && _ventana->isMinimized();
}

void VentanaQt::ponerPantallaCompleta(bool si) {
    if (!_ventana) return;
    Qt::WindowStates estado = _ventana->windowState();
    // Only the full screen bit changes, so a maximised window is still maximised on leaving full
    // screen.
    _ventana->setWindowState(si ? (estado | Qt::WindowFullScreen) : (estado & ~Qt::WindowFullScreen));
}

bool VentanaQt::estaPantallaCompleta() const {
    return _ventana && _ventana->isFullScreen();
}

void VentanaQt::ponerSiempreEncima(bool si) {
    // Wayland compositors keep no window above the others at a client's ask;
    // changing the flag would only unmap and map the window again.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    if (!_ventana || estaSiempreEncima() == si) return;
    const bool visible = _ventana->isVisible();
    _ventana->setWindowFlag(Qt::WindowStaysOnTopHint, si);
    // Changing flags hides a window; bring it back as it was.
    if (visible) _ventana->show();
}

bool VentanaQt::estaSiempreEncima() const {
    return _ventana && _ventana->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

bool VentanaQt::empezarMovimientoDelSistema() {
    QWindow* w = _ventana ? _ventana->windowHandle() : nullptr;
    // False when there is no native window yet or the platform declines the move.
    return w && w->startSystemMove();
}

void levantarVentana(QWidget* ventana) {
    if (!ventana || !ventana->isVisible()) return;
    // Only the minimised bit goes, so a window minimised while maximised returns maximised.
    if (ventana->isMinimized()) ventana->setWindowState(ventana->windowState() & ~Qt::WindowMinimized);
    ventana->raise();
    ventana->activateWindow();
}

void VentanaQt::mostrar() {
    if (_ventana) _ventana->show();
}

void VentanaQt::enfocar() {
    if (!_ventana) return;
    // Unlike levantarVentana, this neither restores a minimised window nor checks that it is
    // shown.
    _ventana->raise();
    _ventana->activateWindow();
}

bool VentanaQt::estaEnfocada() const {
    return _ventana && _ventana->isActiveWindow();
}

void VentanaQt::ponerTitulo(const QString& titulo) {
    if (_ventana) _ventana->setWindowTitle(titulo);
}

void VentanaQt::ponerFondo(const QColor& color) {
    if (!_ventana) return;
    QPalette p = _ventana->palette();
    p.setColor(QPalette::Window, color);
    _ventana->setPalette(p);
    _ventana->setAutoFillBackground(true);
}

QWidget* VentanaQt::ventanaRaiz() const {
    return _ventana;
}

void VentanaQt::_seguirVentanaNativa() {
    QWindow* nativa = _ventana ? _ventana->windowHandle() : nullptr;
    // _nativa is a QPointer, so a destroyed handle reads as null here and only a living one has
    // its filter removed.
    if (nativa != _nativa) {
        if (_nativa) _nativa->removeEventFilter(this);
        _nativa = nativa;
        if (nativa) nativa->installEventFilter(this);
    }
    // Runs even when the handle is the same: the X window behind it or its event mask may be new.
    if (nativa) _tapado->seguir();
}

void VentanaQt::_decidirVisible() {
    const QWindow* nativa = _ventana ? _ventana->windowHandle() : nullptr;
    ponerVisible(nativa && _ventana->isVisible() && !_ventana->isMinimized() && nativa->isExposed() &&
                 !_tapado->tapada());
}

bool VentanaQt::eventFilter(QObject* objeto, QEvent* evento) {
    // A window unmapped (minimised, on another desktop) is no longer exposed.
    if (objeto == _nativa && evento->type() == QEvent::Expose) {
        // A window made anew has its event mask set again once its flags are
        // applied, after it was first followed: follow it again when it shows.
        _tapado->seguir();
        // Expose comes both when the window gains and when it loses exposure, so isExposed is
        // asked anew.
        _decidirVisible();
        return false;
    }
    // The window still sends events while ~QWidget runs, when it is no longer
    // a QMainWindow: neither compared through the QPointer nor touched then.
    if (objeto != _objeto || !qobject_cast<QMainWindow*>(objeto)) return false;
    if (_centrarConMarco && (evento->type() == QEvent::Move || evento->type() == QEvent::Resize) &&
        _ventana->isVisible() && _ventana->frameGeometry() != _ventana->geometry()) {
        // Cleared before moving, because that move can send a Move event through this same filter.
        _centrarConMarco = false;
        if (!(_ventana->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) _ponerEnElCentro();
    }
    switch (evento->type()) {
        case QEvent::Resize:
            emit redimensionada();
            break;
        case QEvent::Move:
            emit movida();
            break;
        case QEvent::WindowStateChange: {
            const auto antes = static_cast<QWindowStateChangeEvent*>(evento)->oldState();
            const auto ahora = _ventana->windowState();
            // The XOR leaves the flags that differ: going from maximised to maximised and full
            // screen gives just full screen, so maximizada is not emitted again.
            const auto cambio = antes ^ ahora;
            if (cambio.testFlag(Qt::WindowMaximized))
                ahora.testFlag(Qt::WindowMaximized) ? emit maximizada() : emit desmaximizada();
            if (cambio.testFlag(Qt::WindowMinimized))
                ahora.testFlag(Qt::WindowMinimized) ? emit minimizada() : emit restaurada();
            if (cambio.testFlag(Qt::WindowFullScreen))
                emit pantallaCompletaCambiada(ahora.testFlag(Qt::WindowFullScreen));
            _decidirVisible();
            break;
        }
        case QEvent::Show:
        case QEvent::WinIdChange:
            _seguirVentanaNativa();
            _decidirVisible();
            break;
        case QEvent::Hide:
            _decidirVisible();
            break;
        case QEvent::ActivationChange:
            _ventana->isActiveWindow() ? emit enfocada() : emit desenfocada();
            break;
        // The filter runs before the window's own close handling, which can still refuse, so this
        // tells of a request to close.
        case QEvent::Close:
            emit cerrada();
            break;
        default:
            break;
    }
    return false;
}

}  // namespace lunavox::linux_
