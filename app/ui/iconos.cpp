#include "iconos.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace lunavox::ui {

namespace {

// Where the Debian packages put the fonts; the project's deps script installs them.
const char* const kArchivosIconos[] = {
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
};
const char* const kArchivosTexto[] = {
    "/usr/share/fonts/opentype/inter/Inter-Regular.otf",   "/usr/share/fonts/opentype/inter/Inter-Medium.otf",
    "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",  "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
    "/usr/share/fonts/opentype/inter/Inter-ExtraBold.otf", "/usr/share/fonts/opentype/inter/Inter-Black.otf",
    "/usr/share/fonts/opentype/inter/Inter-Italic.otf",
};

QString gFamiliaTexto;
QString gFamiliaIconos;

QString cargar(const char* const* archivos, std::size_t n, const QString& familiaEsperada) {
    // Fonts installed on the system are in its font list already (the first
    // text drawn reads that list anyway); adding the same files again would
    // parse each of them before the first frame.
    if (QFontDatabase::families().contains(familiaEsperada)) return familiaEsperada;
    QString familia;
    for (std::size_t i = 0; i < n; ++i) {
        const QString ruta = QString::fromLatin1(archivos[i]);
        if (!QFile::exists(ruta)) continue;
        const int id = QFontDatabase::addApplicationFont(ruta);
        if (id < 0) continue;
        const QStringList familias = QFontDatabase::applicationFontFamilies(id);
        if (familia.isEmpty() && !familias.isEmpty()) familia = familias.first();
    }
    if (familia.isEmpty() && QFontDatabase::families().contains(familiaEsperada)) familia = familiaEsperada;
    return familia;
}

}  // namespace

void cargarFuentes() {
    if (!gFamiliaIconos.isEmpty() || !gFamiliaTexto.isEmpty()) return;
    gFamiliaIconos = cargar(kArchivosIconos, std::size(kArchivosIconos), QStringLiteral("Material Icons"));
    gFamiliaTexto = cargar(kArchivosTexto, std::size(kArchivosTexto), QStringLiteral("Inter"));
    if (gFamiliaIconos.isEmpty()) qDebug() << "No se encontró la fuente de iconos";
    if (gFamiliaTexto.isEmpty()) {
        gFamiliaTexto = QApplication::font().family();
    } else {
        QFont f(gFamiliaTexto);
        f.setPointSizeF(QApplication::font().pointSizeF());
        f.setHintingPreference(QFont::PreferNoHinting);
        // Japanese lyrics and emoji fall back through these families.
        f.setFamilies(
            {gFamiliaTexto, QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Color Emoji")});
        QApplication::setFont(f);
    }
}

QString familiaTexto() {
    return gFamiliaTexto;
}
QString familiaIconos() {
    return gFamiliaIconos.isEmpty() ? QStringLiteral("Material Icons") : gFamiliaIconos;
}

void pintarIcono(QPainter& p, const QRectF& rect, const QString& nombre, double tamano, const QColor& color) {
    QFont f(familiaIconos());
    f.setPixelSize(qMax(1, qRound(tamano)));
    f.setStyleStrategy(QFont::PreferAntialias);
    p.save();
    p.setFont(f);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, nombre);
    p.restore();
}

void pintarIconoContorno(QPainter& p, const QRectF& rect, const QString& nombre, double tamano,
                         const QColor& color, double grosor) {
    QFont f(familiaIconos());
    f.setPixelSize(qMax(1, qRound(tamano)));
    QPainterPath forma;
    forma.addText(QPointF(0, 0), f, nombre);
    // The glyph sits in an em square; centre that square, not the ink, so the
    // outline lines up with the filled form of the same icon.
    const QFontMetricsF fm(f);
    const double ancho = fm.horizontalAdvance(nombre);
    const QPointF origen(rect.center().x() - ancho / 2, rect.center().y() + (fm.ascent() - fm.descent()) / 2);
    // Stroking grows the shape by half the pen; shrink it back about its centre.
    const QRectF caja = forma.boundingRect();
    const double k = caja.width() > 0 ? std::max(0.5, (caja.width() - grosor) / caja.width()) : 1.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origen + caja.center());
    p.scale(k, k);
    p.translate(-caja.center());
    p.setPen(QPen(color, grosor / k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(forma);
    p.restore();
}

QPixmap pixmapIcono(const QString& nombre, int tamano, const QColor& color, double dpr) {
    QPixmap pm(QSize(tamano, tamano) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    pintarIcono(p, QRectF(0, 0, tamano, tamano), nombre, tamano, color);
    return pm;
}

QIcon icono(const QString& nombre, int tamano, const QColor& color) {
    QIcon i;
    i.addPixmap(pixmapIcono(nombre, tamano, color, 1.0));
    i.addPixmap(pixmapIcono(nombre, tamano, color, 2.0));
    return i;
}

}  // namespace lunavox::ui
