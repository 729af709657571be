#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace lunavox::linux_ {

// Hosts the library's view inside the main window and starts the library's
// entry point once the event loop runs.
class VistaApp : public QWidget {
    Q_OBJECT
public:
    explicit VistaApp(QWidget* padre = nullptr);

    // Replaces whatever root was shown before.
    void montar(QWidget* raiz);
    QWidget* raiz() const { return _raiz; }

    // Starts the library (queued, so registration finishes first).
    void arrancarLuego();

private:
    QVBoxLayout* _capa;
    QPointer<QWidget> _raiz;
};

}  // namespace lunavox::linux_
