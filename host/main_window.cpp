#include "main_window.h"

#include "linux/registrar.h"
#include "linux/vista_app.h"
#include "plataforma/registro.h"

namespace lunavox {

namespace {
// Any frame will do: the start-up applies the saved geometry before showing.
constexpr QRect kMarcoInicial(0, 0, 1280, 820);
}  // namespace

MainWindow::MainWindow(QWidget* padre) : QMainWindow(padre) {
    setGeometry(kMarcoInicial);
}

void MainWindow::despertar() {
    // 1-4: install the hosting view without letting it resize the window.
    _vista = new linux_::VistaApp(this);
    const QRect marco = geometry();
    setCentralWidget(_vista);
    setGeometry(marco);
    // 5.
    linux_::RegisterGeneratedPlugins(plataforma::Registro::i(), this, _vista);
    // 6. Nothing else to wake in the base class on this platform.
}

}  // namespace lunavox
