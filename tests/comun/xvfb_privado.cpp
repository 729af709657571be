/*
 * Runs a private X server, and on request a window manager on it, as child processes of the test.
 * The server reports its display through a pipe, and that display is what the window manager is
 * then started on. Starting again first stops whatever was running, and stopping ends the window
 * manager before the server it is connected to.
 */
#include "xvfb_privado.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <string>

namespace lunavox::pruebas {

QString XvfbPrivado::arrancar(QSize pantalla) {
    parar();
    int tubo[2];
    if (pipe(tubo) != 0) return {};
    const std::string geometria =
        std::to_string(pantalla.width()) + 'x' + std::to_string(pantalla.height()) + "x24";
    _pid = fork();
    if (_pid == 0) {
        // A test that crashes never reaches parar(); the server must not outlive
        // it, or ctest keeps waiting on the pipes it inherited.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl(). If it died between fork()
        // and here, the child already belongs to process 1 and leaves by itself.
        if (getppid() == 1) _exit(127);
        close(tubo[0]);
        const std::string fd = std::to_string(tubo[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometria.c_str(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end closed, read() sees end of file if Xvfb exits early,
    // instead of waiting out the timeout.
    close(tubo[1]);
    if (_pid < 0) {
        close(tubo[0]);
        return {};
    }
    // Xvfb writes the display number it took once it accepts clients.
    pollfd p{tubo[0], POLLIN, 0};
    QByteArray numero;
    // The 10 seconds apply to each wait for a byte, not to the whole number.
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(tubo[0], &c, 1) != 1 || c == '\n') break;
        numero += c;
    }
    close(tubo[0]);
    _pantalla = numero.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(numero);
    return _pantalla;
}

bool XvfbPrivado::gestorVentanas() {
    if (_pantalla.isEmpty()) return false;
    QTemporaryDir dir;
    if (!dir.isValid()) return false;
    // openbox runs its start-up command once it has taken the screen.
    const std::string listo = dir.filePath(QStringLiteral("listo")).toStdString();
    const std::string orden = "touch " + listo;
    const std::string pantalla = _pantalla.toStdString();
    _gestor = fork();
    if (_gestor == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1) _exit(127);
        setenv("DISPLAY", pantalla.c_str(), 1);
        execlp("openbox", "openbox", "--startup", orden.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (_gestor < 0) return false;
    // Up to 200 waits of 50 ms, about 10 seconds in total.
    for (int i = 0; i < 200; ++i) {
        if (QFileInfo::exists(QString::fromStdString(listo))) return true;
        // An early exit is reaped here, and the pid is forgotten so that parar() does not signal
        // it.
        if (waitpid(_gestor, nullptr, WNOHANG) == _gestor) {
            _gestor = -1;
            return false;
        }
        usleep(50 * 1000);
    }
    return false;
}

void XvfbPrivado::parar() {
    if (_gestor > 0) {
        kill(_gestor, SIGTERM);
        waitpid(_gestor, nullptr, 0);
    }
    _gestor = -1;
    _pantalla.clear();
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
    _pid = -1;
}

}  // namespace lunavox::pruebas
