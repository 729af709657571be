/*
 * Stores artwork as one file per key in a single folder and hands out paths, not bytes. There is
 * no index: archivo and guardar find the same file because both derive its name from the key
 * through _ruta. The modification time serves as the time of last use, refreshed on each hit, and
 * every successful save ends by pruning from the oldest end.
 */
#include "cache_portadas.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "linux/identidad.h"

namespace lunavox::linux_ {

namespace {
const QString kExtension = QStringLiteral(".img");
}

QString CachePortadas::carpetaPorDefecto() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') +
           QString::fromLatin1(kNombreCarpeta) + QStringLiteral("/portadas");
}

CachePortadas::CachePortadas() : CachePortadas(carpetaPorDefecto()) {}

CachePortadas::CachePortadas(QString carpeta) : _carpeta(std::move(carpeta)) {}

QString CachePortadas::_ruta(const QString& clave) const {
    // The hash gives 40 hex digits whatever the key's length or characters, so the key cannot add
    // folders to the path. Changing it would leave existing entries unreachable by their keys.
    const QByteArray hash = QCryptographicHash::hash(clave.toUtf8(), QCryptographicHash::Sha1).toHex();
    return _carpeta + QLatin1Char('/') + QString::fromLatin1(hash) + kExtension;
}

std::optional<QString> CachePortadas::archivo(const QString& clave) {
    const QString ruta = _ruta(clave);
    QFile f(ruta);
    if (!f.exists() || f.size() == 0) return std::nullopt;
    // Being used keeps it from being the oldest.
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return ruta;
}

std::optional<QString> CachePortadas::guardar(const QString& clave, const QByteArray& datos) {
    if (datos.isEmpty() || !QDir().mkpath(_carpeta)) return std::nullopt;
    const QString ruta = _ruta(clave);
    // The bytes go to a temporary file that replaces the old one only on commit, so a failed write
    // leaves the earlier image in place.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(datos) != datos.size() || !f.commit()) return std::nullopt;
    _podar();
    return ruta;
}

void CachePortadas::_podar() {
    QDir dir(_carpeta);
    const QFileInfoList archivos =
        dir.entryInfoList({QStringLiteral("*") + kExtension}, QDir::Files, QDir::Time | QDir::Reversed);
    // The list runs from oldest to newest, so the surplus is at the front: 203 files remove
    // indexes 0 to 2. With 150 the signed bound is -50 and the loop does not run.
    for (qsizetype k = 0; k < archivos.size() - kMaximo; ++k)
        QFile::remove(archivos.at(k).absoluteFilePath());
}

void CachePortadas::vaciar() {
    QDir dir(_carpeta);
    for (const QFileInfo& i : dir.entryInfoList({QStringLiteral("*") + kExtension}, QDir::Files))
        QFile::remove(i.absoluteFilePath());
}

}  // namespace lunavox::linux_
