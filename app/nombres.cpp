/*
 * Two stateless functions derive a name's initial and its hash.
 */
#include "nombres.h"

#include <QTextBoundaryFinder>

namespace lunavox {

QString inicialDe(const QString& nombre) {
    qsizetype i = 0;
    while (i < nombre.size() && nombre.at(i).isSpace())
        ++i;
    if (i == nombre.size()) return QStringLiteral("?");
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, nombre);
    f.setPosition(i);
    const qsizetype fin = f.toNextBoundary();
    // Upper-casing can lengthen the result: "ß" becomes "SS".
    return nombre.mid(i, fin > i ? fin - i : 1).toUpper();
}

quint32 hashEstable(const QString& texto) {
    quint32 h = 2166136261u;
    for (const char c : texto.normalized(QString::NormalizationForm_C).toUtf8()) {
        // Without the cast, bytes above 127 would sign-extend where char is signed, changing the
        // hash.
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

}  // namespace lunavox
