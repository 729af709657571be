#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace lunavox::ui {

// Loads the text and icon fonts into the application. Safe to call again.
void cargarFuentes();

// Family names actually available after loading (fallbacks when a font is missing).
QString familiaTexto();
QString familiaIconos();

// Draws the icon named `nombre` (a ligature of the icon font, e.g. "play_arrow")
// centred in `rect`, `tamano` logical pixels high.
void pintarIcono(QPainter& p, const QRectF& rect, const QString& nombre, double tamano, const QColor& color);

// The icon's outline only, stroked `grosor` pixels wide: the "not selected"
// form of icons whose font has only the filled shape.
void pintarIconoContorno(QPainter& p, const QRectF& rect, const QString& nombre, double tamano,
                         const QColor& color, double grosor = 1.5);

// The same icon as a pixmap for the given device pixel ratio.
QPixmap pixmapIcono(const QString& nombre, int tamano, const QColor& color, double dpr = 1.0);
QIcon icono(const QString& nombre, int tamano, const QColor& color);

}  // namespace lunavox::ui
