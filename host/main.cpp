/*
 * Starts the program: makes the application, then asks InstanciaUnica whether this process is the
 * first, and ends early if its links were handed over or the first one fails to answer. Otherwise
 * it builds the window, wakes it, passes on the links and queues the library's start for the event
 * loop.
 */
#include <QApplication>
#include <QTextStream>
#include <clocale>

#include "app_delegate.h"
#include "linux/instancia_unica.h"
#include "linux/vista_app.h"
#include "main_window.h"
#include "ui/enlaces.h"

int main(int argc, char* argv[]) {
    const QVariantMap datosArranque = lunavox::linux_::InstanciaUnica::datosDelArranque();
    // Must come before the locale is set: on Unix QApplication loads the environment's locale and
    // would undo it.
    QApplication app(argc, argv);
    // libmpv refuses to start under a locale whose decimal separator is not '.'.
    std::setlocale(LC_NUMERIC, "C");

    lunavox::AppDelegate delegado(app);

    // One program per session: a later start hands its links to the first and ends.
    const QStringList enlaces = lunavox::linux_::enlacesDeArgumentos(app.arguments().mid(1));
    lunavox::linux_::InstanciaUnica instancia;
    switch (instancia.tomar(enlaces, datosArranque)) {
        case lunavox::linux_::InstanciaUnica::Resultado::Entregada:
            return 0;
        case lunavox::linux_::InstanciaUnica::Resultado::Fallo:
            QTextStream(stderr) << "Lunavox Music ya está abierto pero no responde: " << instancia.error()
                                << Qt::endl;
            return 1;
        case lunavox::linux_::InstanciaUnica::Resultado::Primera:
        case lunavox::linux_::InstanciaUnica::Resultado::SinBus:
            break;
    }

    lunavox::MainWindow ventana;
    lunavox::linux_::atenderInstancia(instancia, &ventana);
    ventana.despertar();
    for (const QString& enlace : enlaces)
        lunavox::ui::recibirEnlace(enlace);
    // vista() is null until despertar has run.
    ventana.vista()->arrancarLuego();
    return app.exec();
}
