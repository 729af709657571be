#pragma once

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include "servicio.h"

class QWidget;

namespace lunavox::plataforma {

struct OpcionesVentana {
    std::optional<QSize> tamano;
    bool centrada = false;
    std::optional<QSize> tamanoMinimo;
    std::optional<QColor> fondo;
    std::optional<QString> titulo;
};

// The main window as the library sees it. Sizes are logical pixels. Events are
// signals so that the shell can follow resizes and maximising.
class ServicioVentana : public QObject, public Servicio {
    Q_OBJECT
public:
    static constexpr const char kNombre[] = "ventana";

    virtual QCoro::Task<> inicializar() = 0;

    // Applies the options, then calls `alEstarLista` without waiting for it.
    virtual QCoro::Task<> esperarListaParaMostrar(OpcionesVentana opciones,
                                                  std::function<QCoro::Task<>()> alEstarLista) = 0;

    // The library's root view goes in here.
    virtual void montar(QWidget* raiz) = 0;

    virtual QSize tamano() const = 0;
    virtual void ponerTamano(QSize tamano) = 0;
    virtual QRect limites() const = 0;
    virtual void ponerLimites(QRect limites) = 0;
    virtual void ponerTamanoMinimo(QSize tamano) = 0;
    virtual void centrar() = 0;

    virtual void maximizar() = 0;
    virtual void desmaximizar() = 0;
    virtual bool estaMaximizada() const = 0;
    virtual bool estaMinimizada() const = 0;
    virtual void ponerPantallaCompleta(bool si) = 0;
    virtual bool estaPantallaCompleta() const = 0;
    virtual void ponerSiempreEncima(bool si) = 0;
    virtual bool estaSiempreEncima() const = 0;
    // Hands the move of the window to the window system, following the pointer
    // that is pressed now; false where it cannot, and the caller moves it.
    virtual bool empezarMovimientoDelSistema() { return false; }

    virtual void mostrar() = 0;
    virtual void enfocar() = 0;
    virtual bool estaEnfocada() const = 0;
    virtual void ponerTitulo(const QString& titulo) = 0;
    virtual void ponerFondo(const QColor& color) = 0;

    // The top-level widget that holds the root view (null before there is one).
    virtual QWidget* ventanaRaiz() const = 0;

    // Whether the listener can see any of the window: shown, not minimised,
    // and not wholly covered by other windows as far as the desktop tells.
    // What animates or follows playback stops painting while it is false.
    bool estaVisible() const { return _visible; }

signals:
    void redimensionada();
    void movida();
    void maximizada();
    void desmaximizada();
    void minimizada();
    void restaurada();
    void pantallaCompletaCambiada(bool activa);
    void enfocada();
    void desenfocada();
    void cerrada();
    void visibilidadCambiada(bool visible);

protected:
    void ponerVisible(bool visible) {
        if (_visible == visible) return;
        _visible = visible;
        emit visibilidadCambiada(visible);
    }

private:
    bool _visible = true;
};

}  // namespace lunavox::plataforma
