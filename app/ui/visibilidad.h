#pragma once

// Whether the listener can see a widget: it is shown, and its window is
// neither hidden, minimised nor wholly covered. Whatever animates or follows
// playback pauses while it cannot be seen, so a window out of sight paints
// nothing and wakes for nothing.
//
// The main window's state comes from the window service (which learns about
// covering windows from the desktop); any other window's from Qt: minimised,
// or not exposed.

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace lunavox::plataforma {
class ServicioVentana;
}

namespace lunavox::ui {

class Visibilidad : public QObject {
    Q_OBJECT
public:
    // Follows `w`; it belongs to `padre`, or to `w` without one.
    explicit Visibilidad(QWidget* w, QObject* padre = nullptr);
    ~Visibilidad() override;

    bool vista() const { return _vista; }

    // The same question asked once, of any widget.
    static bool aLaVista(const QWidget* w);

signals:
    void cambio(bool vista);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void _seguirVentana();
    void _decidir();

    QPointer<QWidget> _w;
    QPointer<QWidget> _superior;
    QPointer<QWindow> _ventana;
    QPointer<plataforma::ServicioVentana> _servicio;
    bool _vista = false;
    bool _revisando = false;
};

}  // namespace lunavox::ui
