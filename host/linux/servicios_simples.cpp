/*
 * Answers small questions from the program through Qt and compiled constants: where its data goes,
 * what it is called, how to open a link, what the clipboard holds and how big the screen is.
 * Nothing is stored between calls, and fixed values stand in where Qt has no clipboard or screen
 * to give.
 */
#include "servicios_simples.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include "config.h"
#include "identidad.h"

namespace lunavox::linux_ {

QString DirectorioXdg::ruta() const {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QString::fromLatin1(kNombreCarpeta));
}

QString InfoAppCompilada::nombre() const {
    return QString::fromLatin1(kNombreVisible);
}
QString InfoAppCompilada::version() const {
    return QString::fromLatin1(config::kVersion);
}

bool AbridorEscritorio::abrir(const QUrl& direccion) {
    if (!admitida(direccion)) {
        qDebug() << "Dirección no admitida para abrir en el navegador";
        return false;
    }
    return QDesktopServices::openUrl(direccion);
}

void PortapapelesQt::copiar(const QString& texto) {
    if (auto* p = QGuiApplication::clipboard()) p->setText(texto);
}

QString PortapapelesQt::texto() const {
    auto* p = QGuiApplication::clipboard();
    return p ? p->text() : QString();
}

namespace {
// The primary screen can be null as well, so both callers test the result before using it.
QScreen* pantallaDe(const QWidget* w) {
    if (w && w->screen()) return w->screen();
    return QGuiApplication::primaryScreen();
}
}  // namespace

QRect InfoPantallaQt::areaDisponible() const {
    QScreen* s = pantallaDe(_ventana);
    return s ? s->availableGeometry() : QRect(0, 0, 1280, 820);
}

double InfoPantallaQt::escala() const {
    QScreen* s = pantallaDe(_ventana);
    return s ? s->devicePixelRatio() : 1.0;
}

}  // namespace lunavox::linux_
