#pragma once

// For tests of the secure store on a real keyring: what the keyring holds, as
// another program sees it, and the stores a new start of the program has.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <memory>
#include <optional>

#include "linux/almacen_llavero.h"
#include "linux/almacen_qsettings.h"
#include "plataforma/registro.h"

namespace lunavox::pruebas {

// What the keyring holds for the program's entry `clave`, read with another
// program; nothing when there is no such entry.
inline std::optional<QString> enLlavero(const QString& clave) {
    QProcess p;
    p.start(QStringLiteral("secret-tool"),
            {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("app.lunavox.Music"),
             QStringLiteral("user"), clave, QStringLiteral("type"), QStringLiteral("plaintext")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A file's bytes; empty when it cannot be read.
inline QByteArray contenido(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stores a start of the program has, made afresh as a new process would;
// the settings store, to plant or read its file.
inline linux_::AlmacenQSettings* registrarServicios() {
    plataforma::Registro::i().vaciar();
    auto ajustes = std::make_unique<linux_::AlmacenQSettings>();
    auto* p = ajustes.get();
    plataforma::Registro::i().registrar<plataforma::AlmacenClaves>(std::move(ajustes));
    plataforma::Registro::i().registrar<plataforma::AlmacenSeguro>(
        std::make_unique<linux_::AlmacenLlavero>());
    return p;
}

}  // namespace lunavox::pruebas
