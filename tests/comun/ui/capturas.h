#pragma once

#include <QDir>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace lunavox::pruebas {

// Saves a picture of `w` as `nombre`.png when LUNAVOX_CAPTURAS names a folder;
// does nothing otherwise. It first lets covers arrive from loopback.
inline void capturar(QWidget* w, const QString& nombre) {
    const QString carpeta = qEnvironmentVariable("LUNAVOX_CAPTURAS");
    if (carpeta.isEmpty()) return;
    QDir().mkpath(carpeta);
    QTest::qWait(600);
    w->grab().save(QDir(carpeta).filePath(nombre + ".png"));
}

}  // namespace lunavox::pruebas
