#pragma once

#include <QPointer>
#include <QWidget>

#include "plataforma/hoja_compartir.h"

namespace lunavox::linux_ {

// Linux desktops have no system share sheet; this small dialog stands in for
// it: the text and the address, with copy and open-in-browser actions.
class HojaCompartirDialogo : public plataforma::HojaCompartir {
public:
    explicit HojaCompartirDialogo(QWidget* ventana) : _ventana(ventana) {}
    QCoro::Task<> compartir(QString texto, QUrl direccion) override;

private:
    QPointer<QWidget> _ventana;
};

}  // namespace lunavox::linux_
