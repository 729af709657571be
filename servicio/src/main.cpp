// lunavox-servicio: the stand-in web service for Lunavox Music.
#include <csignal>
#include <iostream>
#include <thread>

#include "servidor.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    servicio::Opciones op;
    bool ayuda = false;
    if (auto error = servicio::leerOpciones(args, op, ayuda)) {
        std::cerr << *error << "\n\n" << servicio::textoAyuda();
        return 2;
    }
    if (ayuda) {
        std::cout << servicio::textoAyuda();
        return 0;
    }
    // INT and TERM stop the server cleanly so the database is closed properly;
    // a dedicated thread waits for them instead of an async signal handler.
    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGINT);
    sigaddset(&senales, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &senales, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    servicio::Servidor servidor(op);
    std::thread vigia([&] {
        int s = 0;
        sigwait(&senales, &s);
        servidor.parar();
    });
    vigia.detach();
    try {
        return servidor.ejecutar();
    } catch (const std::exception& e) {
        std::cerr << "lunavox-servicio: " << e.what() << std::endl;
        return 1;
    }
}
