/*
 * Follows one X window through raw XCB: seguir adds visibility events to that window's event mask,
 * the native filter picks those events out of Qt's stream, and cambio is emitted only when the
 * covered state flips. The filter ignores everything until seguir has stored an id. Without an X11
 * connection no filter is installed and seguir returns at once.
 */
#include "tapado_x11.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace lunavox::linux_ {

namespace {

xcb_connection_t* conexion() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

TapadoX11::TapadoX11(QWidget* ventana) : _ventana(ventana) {
    _activo = conexion() != nullptr;
    if (_activo) qGuiApp->installNativeEventFilter(this);
}

TapadoX11::~TapadoX11() {
    if (_activo && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

void TapadoX11::seguir() {
    xcb_connection_t* c = conexion();
    if (!c || !_ventana || !_ventana->windowHandle()) return;
    // The native window is made anew when the window's flags change (the
    // mini player), and QWidget::winId keeps the old one: ask the handle.
    const auto id = quint32(_ventana->windowHandle()->winId());
    // The mask is per client: Qt's own bits are kept, this one added.
    const xcb_get_window_attributes_cookie_t pregunta = xcb_get_window_attributes(c, id);
    xcb_get_window_attributes_reply_t* atributos = xcb_get_window_attributes_reply(c, pregunta, nullptr);
    if (!atributos) return;
    const quint32 mascara = atributos->your_event_mask;
    std::free(atributos);
    // The covered state belonged to the old X window and the new one has not reported yet, so it
    // starts as uncovered; a stale true would otherwise hold until the next event.
    if (id != _id && _tapada) {
        _tapada = false;
        emit cambio(false);
    }
    _id = id;
    if (mascara & XCB_EVENT_MASK_VISIBILITY_CHANGE) return;
    const quint32 nueva = mascara | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &nueva);
    xcb_flush(c);
}

bool TapadoX11::nativeEventFilter(const QByteArray& tipo, void* mensaje, qintptr*) {
    if (_id == 0 || tipo != "xcb_generic_event_t") return false;
    const auto* evento = static_cast<const xcb_generic_event_t*>(mensaje);
    // The top bit of response_type marks events sent by a client with SendEvent; masking it leaves
    // the event code.
    if ((evento->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return false;
    const auto* v = reinterpret_cast<const xcb_visibility_notify_event_t*>(evento);
    if (v->window != _id) return false;
    const bool tapada = v->state == XCB_VISIBILITY_FULLY_OBSCURED;
    if (tapada != _tapada) {
        _tapada = tapada;
        emit cambio(tapada);
    }
    return false;
}

}  // namespace lunavox::linux_
