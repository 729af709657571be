#pragma once

// The keyboard help and the what's-new dialog, and the tables they show. The
// shortcuts themselves are the shell's (Shell::_tecla, in atajos.cpp).

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace lunavox::ui {

struct FilaAtajo {
    QString tecla;
    QString descripcion;
};
struct SeccionAtajos {
    QString titulo;
    QList<FilaAtajo> filas;
};
// The help table, sections in order.
const QList<SeccionAtajos>& tablaAtajos();

struct FilaNovedad {
    QString icono;
    QString titulo;
    QString descripcion;
};
struct EntradaNovedades {
    QString version;
    QList<FilaNovedad> filas;
};
// The what's-new table, one entry per version that has one.
const QList<EntradaNovedades>& tablaNovedades();
bool hayNovedades(const QString& version);
// The entry for `version`; the first one when there is none for it.
const EntradaNovedades& entradaNovedades(const std::optional<QString>& version);

// "Atajos de teclado" on the root navigator over `contexto`'s window;
// completes when it is closed.
QCoro::Task<> mostrarAtajos(QWidget* contexto);
// "Novedades de la versión …" for `version` (or the first entry); completes
// when it is closed.
QCoro::Task<> mostrarNovedades(QWidget* contexto, std::optional<QString> version = std::nullopt);

}  // namespace lunavox::ui
