#pragma once

// The summary's small pieces: centred texts with a tight line height, the
// entrance effect that fades, lifts and scales a widget while it comes in,
// and the number-one song's cover with its glow.

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include "models.h"
#include "ui/contexto.h"

namespace lunavox::ui {

class Animacion;
class Cover;

namespace resumen {

// A text of the summary: plain, centred (unless told otherwise), wrapped
// with a line height of 1.1 and 3 pixels above and below. With `lineas`
// above 0 the last line that fits ends in an ellipsis.
class Texto : public QLabel {
    Q_OBJECT
public:
    Texto(const QString& texto, double tamano, int peso, QColor color = Qt::white, int lineas = 0,
          Qt::Alignment alineado = Qt::AlignHCenter, QWidget* padre = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    double tamano() const { return _tamano; }
    QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Lays the text out in `ancho`; gives the height it takes.
    double _disponer(double ancho, QList<std::pair<QString, double>>* lineas) const;

    double _tamano;
    QColor _color;
    int _lineas;
    Qt::Alignment _alineado;
};

// Draws its widget faded, moved down and scaled about its centre; the
// summary's entrances use it and take it away once they end.
class EfectoEntrada : public QGraphicsEffect {
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;
    void poner(double opacidad, double dx, double bajada, double escala);
    double opacidad() const { return _opacidad; }

protected:
    QRectF boundingRectFor(const QRectF& r) const override;
    void draw(QPainter* p) override;

private:
    double _opacidad = 1, _dx = 0, _bajada = 0, _escala = 1;
};

// Puts `w` at that stage of an entrance (moved by `dx` and `bajada`, scaled
// about its centre); at the end it paints directly again.
void entrada(QWidget* w, double opacidad, double dx, double bajada, double escala = 1.0);

// The number-one song's cover: it springs in from 0.6 of its size, and its
// page paints the glow behind it (a shadow may not fit inside the widget).
class PortadaBrillante : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDuracion = 1200;
    static constexpr double kDesde = 0.6;
    static constexpr double kDifuminado = 60;
    static constexpr double kExtension = 4;
    PortadaBrillante(const Song& cancion, int lado, QColor color, const Contexto& ctx,
                     QWidget* padre = nullptr);
    QSize sizeHint() const override { return {_lado, _lado}; }
    // Paints the glow in `p`, whose origin is `origen` in this widget.
    void pintarResplandor(QPainter& p, QPointF origen);
    double escala() const { return _escala; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _colocar();

    int _lado;
    QColor _color;
    Cover* _cover;
    Animacion* _anim;
    QImage _resplandor;
    QPixmap _resplandorFinal;
    double _escala = kDesde;
    bool _empezado = false;
};

}  // namespace resumen
}  // namespace lunavox::ui
