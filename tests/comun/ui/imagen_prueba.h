#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace lunavox::pruebas {

// A square PNG of one colour, as a cover served by a test server.
inline QByteArray pngDe(const QColor& color, int lado = 40) {
    QImage img(lado, lado, QImage::Format_RGB32);
    img.fill(color);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png;
}

}  // namespace lunavox::pruebas
