#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

class QWidget;

namespace lunavox::linux_ {

// Tells when other windows wholly cover a window on X11. Qt keeps a covered
// window "exposed", so this asks the X server for the window's visibility
// events. Without a compositor the server reports a fully obscured window;
// with one (every window drawn off screen and composed) it never does, and
// the window just goes on painting. Elsewhere (Wayland, offscreen) it does
// nothing and `tapada()` stays false.
class TapadoX11 : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TapadoX11(QWidget* ventana);
    ~TapadoX11() override;

    bool tapada() const { return _tapada; }

    // Asks for the events on the window's current native window; Qt resets
    // the window's event mask when it makes the window again or changes its
    // flags, so this is called again then.
    void seguir();

    bool nativeEventFilter(const QByteArray& tipo, void* mensaje, qintptr* resultado) override;

signals:
    void cambio(bool tapada);

private:
    QPointer<QWidget> _ventana;
    quint32 _id = 0;  // the X window followed
    bool _tapada = false;
    bool _activo = false;
};

}  // namespace lunavox::linux_
