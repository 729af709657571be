/*
 * Keeps one root widget filling the view, deleting the one it replaces, and queues the start of
 * the library on the event loop.
 */
#include "vista_app.h"

#include <QMetaObject>
#include <QVBoxLayout>

#include "lanzar.h"
#include "main.h"

namespace lunavox::linux_ {

VistaApp::VistaApp(QWidget* padre) : QWidget(padre), _capa(new QVBoxLayout(this)) {
    _capa->setContentsMargins(0, 0, 0, 0);
    _capa->setSpacing(0);
    setAttribute(Qt::WA_StyledBackground);
}

void VistaApp::montar(QWidget* raiz) {
    // Mounting the same root again must stop here, or it would be deleted while still shown.
    if (_raiz == raiz) return;
    if (_raiz) _raiz->deleteLater();
    _raiz = raiz;
    if (raiz) _capa->addWidget(raiz);
}

void VistaApp::arrancarLuego() {
    QMetaObject::invokeMethod(
        this,
        [] {
            lunavox::comprobarServiciosPropios();
            // Lives on its own; it ends once the interface is mounted.
            lunavox::lanzar("Arranque", lunavox::main());
        },
        Qt::QueuedConnection);
}

}  // namespace lunavox::linux_
