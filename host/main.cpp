#include <QApplication>
#include <clocale>

#include "app_delegate.h"
#include "linux/vista_app.h"
#include "main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // libmpv refuses to start under a locale whose decimal separator is not '.'.
    std::setlocale(LC_NUMERIC, "C");

    lunavox::AppDelegate delegado(app);
    lunavox::MainWindow ventana;
    ventana.despertar();
    ventana.vista()->arrancarLuego();
    return app.exec();
}
