/*
 * Declares the Linux implementations of five small platform interfaces, most of them stateless.
 * The screen one alone holds something, a pointer to a window it does not own.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include "plataforma/abridor_url.h"
#include "plataforma/directorio_app.h"
#include "plataforma/info_app.h"
#include "plataforma/info_pantalla.h"
#include "plataforma/portapapeles.h"

namespace lunavox::linux_ {

// $XDG_DATA_HOME/lunavox-music
class DirectorioXdg : public plataforma::DirectorioApp {
public:
    QString ruta() const override;
};

class InfoAppCompilada : public plataforma::InfoApp {
public:
    QString nombre() const override;
    QString version() const override;
};

class AbridorEscritorio : public plataforma::AbridorUrl {
public:
    bool abrir(const QUrl& direccion) override;
};

class PortapapelesQt : public plataforma::Portapapeles {
public:
    void copiar(const QString& texto) override;
    QString texto() const override;
};

// The screen the main window is on, or the primary one before it is shown.
class InfoPantallaQt : public plataforma::InfoPantalla {
public:
    explicit InfoPantallaQt(QWidget* ventana) : _ventana(ventana) {}
    QRect areaDisponible() const override;
    double escala() const override;

private:
    // Turns null by itself when the window is destroyed, so later queries fall back to the primary
    // screen instead of reading a dangling pointer.
    QPointer<QWidget> _ventana;
};

}  // namespace lunavox::linux_
