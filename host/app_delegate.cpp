/*
 * Sets Qt's application-wide properties when constructed: whether closing the last window quits,
 * and the names and desktop file taken from linux/identidad.h.
 */
#include "app_delegate.h"

#include <QApplication>

#include "linux/identidad.h"

namespace lunavox {

AppDelegate::AppDelegate(QApplication& app) {
    app.setQuitOnLastWindowClosed(terminarTrasCerrarUltimaVentana());
    QApplication::setApplicationName(QString::fromLatin1(linux_::kNombreCarpeta));
    QApplication::setApplicationDisplayName(QString::fromLatin1(linux_::kNombreVisible));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(linux_::kIdEscritorio));
}

}  // namespace lunavox
