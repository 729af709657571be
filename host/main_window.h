#pragma once

#include <QMainWindow>

namespace lunavox {

namespace linux_ {
class VistaApp;
}

// The one main window. It holds nothing of its own; `despertar` installs the
// library's view and registers the platform services.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* padre = nullptr);

    void despertar();
    linux_::VistaApp* vista() const { return _vista; }

private:
    linux_::VistaApp* _vista = nullptr;
};

}  // namespace lunavox
