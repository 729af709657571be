#include "visibilidad.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"

namespace lunavox::ui {

Visibilidad::Visibilidad(QWidget* w, QObject* padre) : QObject(padre ? padre : w), _w(w) {
    if (_w) _w->installEventFilter(this);
    _seguirVentana();
    _vista = aLaVista(_w);
}

Visibilidad::~Visibilidad() {
    if (_w) _w->removeEventFilter(this);
    if (_superior) _superior->removeEventFilter(this);
    if (_ventana) _ventana->removeEventFilter(this);
}

bool Visibilidad::aLaVista(const QWidget* w) {
    if (!w || !w->isVisible()) return false;
    const QWidget* sup = w->window();
    if (sup->isMinimized()) return false;
    auto* servicio = plataforma::Registro::i().obtener<plataforma::ServicioVentana>();
    if (servicio && servicio->ventanaRaiz() == sup) return servicio->estaVisible();
    const QWindow* v = sup->windowHandle();
    return !v || v->isExposed();
}

// Follows the window the widget is in now: its top-level widget, that
// widget's native window (made late, and made again when its flags change),
// and the window service when it is the main window.
void Visibilidad::_seguirVentana() {
    QWidget* sup = _w ? _w->window() : nullptr;
    if (sup == _w) sup = nullptr;  // its own events already come here
    if (sup != _superior) {
        if (_superior) _superior->removeEventFilter(this);
        _superior = sup;
        if (sup) sup->installEventFilter(this);
    }
    QWindow* v = _w ? _w->window()->windowHandle() : nullptr;
    if (v != _ventana) {
        if (_ventana) _ventana->removeEventFilter(this);
        _ventana = v;
        if (v) v->installEventFilter(this);
    }
    auto* servicio = plataforma::Registro::i().obtener<plataforma::ServicioVentana>();
    if (servicio != _servicio) {
        if (_servicio) disconnect(_servicio, nullptr, this, nullptr);
        _servicio = servicio;
        if (servicio)
            connect(servicio, &plataforma::ServicioVentana::visibilidadCambiada, this,
                    &Visibilidad::_decidir);
    }
}

bool Visibilidad::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::WinIdChange:
            if (o != _ventana) _seguirVentana();
            [[fallthrough]];
        case QEvent::Expose:
        case QEvent::WindowStateChange:
            _decidir();
            // Once more after the window has taken its new state: a
            // spontaneous hide comes before the minimised state does.
            if (!_revisando) {
                _revisando = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        _revisando = false;
                        _decidir();
                    },
                    Qt::QueuedConnection);
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(o, e);
}

void Visibilidad::_decidir() {
    const bool vista = aLaVista(_w);
    if (vista == _vista) return;
    _vista = vista;
    emit cambio(vista);
}

}  // namespace lunavox::ui
