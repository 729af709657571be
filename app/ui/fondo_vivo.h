#pragma once

// The full-screen player's living background: the current cover, blurred
// and drifting slowly. The blur is made once per cover, on a small copy, and
// kept; each frame only draws that small picture moved and scaled.

#include <QGraphicsEffect>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <functional>

#include "ui/contexto.h"

class QPainter;

namespace lunavox::ui {

class Animacion;
class Ciclo;

// The player's colour layer over the background: the colour at 72 % at the
// top, mixed into the window's colour at 90 % halfway, the window's at the bottom.
void pintarVelo(QPainter& p, const QRectF& r, const QColor& c);

// A Gaussian-like blur (three box passes) of `imagen` with `sigma` in its own
// pixels, on a transparent margin so that the edges fade out.
QImage desenfocar(const QImage& imagen, double sigma);

// Widens `pequena` (RGB32) FondoVivo::kDivisor times into `grande` (RGB32,
// already sized) with bilinear filtering, pixel k of the small picture
// landing on pixel k × kDivisor. The small one needs two more rows and
// columns than `grande` divided by kDivisor. With `encima` (premultiplied
// ARGB, as large as `grande`) that picture is laid over the result in the
// same pass.
void ampliarSuave(const QImage& pequena, QImage& grande, const QImage* encima = nullptr);

// What lies over the living background, kept as a picture so that the
// background's frames can be composed with it straight into the window: a
// frame then paints nothing of the widgets above. Qt still paints the content
// itself whenever something in it asks to be painted, and then this picture
// is made again where it changed.
class CapaSobreFondo : public QGraphicsEffect {
public:
    explicit CapaSobreFondo(QWidget* contenido);
    // Whether the picture holds the whole content as it was last painted.
    bool lista() const { return _lista; }
    // Premultiplied ARGB, in device pixels.
    const QImage& imagen() const { return _imagen; }
    QWidget* contenido() const { return _contenido; }

protected:
    void draw(QPainter* p) override;

private:
    QPointer<QWidget> _contenido;
    QImage _imagen;
    bool _lista = false;
};

class FondoVivo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodo = 24000;
    static constexpr int kCruce = 900;
    static constexpr double kSigma = 50;
    // The side the cover is blurred at, and the side a sigma of 50 is meant for.
    static constexpr int kLadoPequeno = 96;
    static constexpr int kLadoReferencia = 1000;

    // The background is drawn at this fraction of the size.
    static constexpr int kDivisor = 4;

    explicit FondoVivo(Contexto ctx, QWidget* padre = nullptr);
    // The colour layer drawn over the cover (see pintarVelo).
    void ponerVelo(const QColor& c);
    ~FondoVivo() override;

    // The drift at progress `t` (0..1) for an area of `tamano`, centred on it.
    static QTransform deriva(double t, QSizeF tamano);
    // Whether the drift is taking frames (it pauses while it cannot be seen).
    bool animando() const;
    // Where the drift stands (0..1).
    double fase() const;
    bool tieneImagen() const { return !_imagen.isNull(); }
    // How many covers have been blurred in this process.
    static int desenfoques();

    // The widget whose subtree lies over the background (a sibling above
    // it, as large). With it the drift's frames are composed in the window
    // without repainting it, while nothing else covers the background.
    void ponerCapa(QWidget* contenido);
    CapaSobreFondo* capa() const { return _capa; }
    // Frames composed in the window, and how long each took, for benchmarks.
    static std::function<void(double ms)>& alComponer();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _reconstruir();
    void _cargar();
    void _ponerImagen(const QImage& img);
    void _decidir();
    void _fotograma();
    bool _componerEnLaVentana();
    bool _soloLaCapaEncima(const QWidget* ventana) const;
    void _dibujar(QImage& destino, double dpr, const QImage* encima = nullptr);

    Contexto _ctx;
    QString _clave;  // the cover shown (or awaited)
    QImage _imagen, _anterior;
    QImage _lienzo;  // the frame at a quarter of the size
    QImage _grande;  // the same, widened to the widget
    // What the frame shown was drawn from: a repaint with the same draws nothing again.
    struct Firma {
        double fase = -1, cruce = 0;
        qint64 imagen = 0, anterior = 0;
        QColor velo;
        QSize tamano;
        bool operator==(const Firma&) const = default;
    };
    Firma _firma;
    QColor _velo;
    double _cruce = 1;
    double _base = 0;
    Ciclo* _ciclo;
    Animacion* _fundido;
    QPointer<CapaSobreFondo> _capa;
};

}  // namespace lunavox::ui
