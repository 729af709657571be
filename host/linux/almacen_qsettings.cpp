/*
 * Keeps settings in an INI file through a single QSettings object that all the methods share. The
 * put methods first turn a value into a form that the matching reader accepts, then go through
 * escribir, which stores and syncs it. The readers check the type of the stored QVariant before
 * parsing, so a value of the wrong shape comes back as nullopt and not as zero, false or an empty
 * text. The two sides depend on each other: a change in how a value is written needs the same
 * change in its reader.
 */
#include "almacen_qsettings.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <cmath>

#include "identidad.h"

namespace lunavox::linux_ {

QString AlmacenQSettings::rutaPorDefecto() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QString::fromLatin1(kNombreCarpeta) + u'/' +
                               QString::fromLatin1(kArchivoAjustes));
}

AlmacenQSettings::AlmacenQSettings() : AlmacenQSettings(rutaPorDefecto()) {}

AlmacenQSettings::AlmacenQSettings(const QString& archivo)
    : _ajustes(std::make_unique<QSettings>(archivo, QSettings::IniFormat)) {}

bool AlmacenQSettings::vacio() const {
    return _ajustes->allKeys().isEmpty();
}

bool AlmacenQSettings::contiene(const QString& clave) const {
    return _ajustes->contains(clave);
}

std::optional<QString> AlmacenQSettings::texto(const QString& clave) const {
    const QVariant v = _ajustes->value(clave);
    if (v.metaType() == QMetaType::fromType<QString>()) return v.toString();
    // An unquoted text with commas comes back split; join it as it was written.
    if (v.metaType() == QMetaType::fromType<QStringList>())
        return v.toStringList().join(QStringLiteral(", "));
    return std::nullopt;
}

std::optional<bool> AlmacenQSettings::booleano(const QString& clave) const {
    const QVariant v = _ajustes->value(clave);
    // A value set by this process can still be the bool it was given; once read from the file it
    // is the text "true" or "false". Both forms have to be accepted, and any other text, such as
    // "1", counts as absent.
    if (v.metaType() == QMetaType::fromType<bool>()) return v.toBool();
    if (v.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
    const QString s = v.toString();
    if (s == QLatin1String("true")) return true;
    if (s == QLatin1String("false")) return false;
    return std::nullopt;
}

std::optional<qint64> AlmacenQSettings::entero(const QString& clave) const {
    const QVariant v = _ajustes->value(clave);
    if (v.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
    bool ok = false;
    // The whole text must be a number that fits: " 42 " gives 42, while "4.5" or a value beyond 64
    // bits clears ok and gives nullopt.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> AlmacenQSettings::real(const QString& clave) const {
    const QVariant v = _ajustes->value(clave);
    if (v.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

std::optional<QStringList> AlmacenQSettings::textos(const QString& clave) const {
    // A missing key and a stored empty list both read as an invalid QVariant. Asking for the key
    // first tells them apart: nullopt for the first, an empty list for the second.
    if (!_ajustes->contains(clave)) return std::nullopt;
    const QVariant v = _ajustes->value(clave);
    if (v.metaType() == QMetaType::fromType<QStringList>()) return v.toStringList();
    // INI writes a one-element list as a plain text and an empty one as invalid.
    if (v.metaType() == QMetaType::fromType<QString>()) return QStringList{v.toString()};
    if (!v.isValid()) return QStringList{};
    return std::nullopt;
}

// A failed write is only logged; the caller gets no result to check.
void AlmacenQSettings::escribir(const QString& clave, const QVariant& valor) {
    _ajustes->setValue(clave, valor);
    _ajustes->sync();
    if (_ajustes->status() != QSettings::NoError)
        qDebug().noquote() << "No se pudieron guardar los ajustes en" << _ajustes->fileName();
}

void AlmacenQSettings::ponerTexto(const QString& clave, const QString& valor) {
    escribir(clave, valor);
}
void AlmacenQSettings::ponerBooleano(const QString& clave, bool valor) {
    escribir(clave, valor);
}
void AlmacenQSettings::ponerEntero(const QString& clave, qint64 valor) {
    // Stored as text because entero accepts nothing but a QString, and a number set in this
    // process would come back as a number.
    escribir(clave, QString::number(valor));
}
void AlmacenQSettings::ponerReal(const QString& clave, double valor) {
    // What could not be read back as a number is not written.
    if (!std::isfinite(valor)) return;
    // Seventeen significant digits bring any double back exactly: 0.1 is written as
    // 0.10000000000000001 and reads as 0.1 again.
    escribir(clave, QString::number(valor, 'g', 17));
}
void AlmacenQSettings::ponerTextos(const QString& clave, const QStringList& valor) {
    escribir(clave, valor);
}

// QSettings also removes the keys below the given one: removing "a" takes "a/b" with it.
void AlmacenQSettings::quitar(const QString& clave) {
    _ajustes->remove(clave);
    _ajustes->sync();
}

}  // namespace lunavox::linux_
