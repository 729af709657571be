#pragma once

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models.h"
#include "observable.h"

class QEasingCurve;

namespace lunavox::ui {

class Animacion;
class Imagenes;
class Paginas;

// True while the full-screen player is on the root navigator. Opening and
// closing the player are the only writers, besides the shell when it closes
// the player itself.
Observable<bool>& reproductorAbierto();

// Opens the full-screen player (once, however often it is called) and
// finishes when it is gone. Its page is the one `paginas` makes for the
// player (PantallaReproductor); without pages a plain full-window page with
// the cover stands in. The current song's cover flies from the surface that
// shows it (bar or mini player) to the player's own, and back on closing.
QCoro::Task<> abrirReproductor(Paginas* paginas);

// The name every surface gives the current song's cover, so that it travels
// between them: the bar, the mini player and the full-screen player.
inline constexpr char kPortadaActual[] = "portada-actual";

// The shown widget named `etiqueta` inside `dentro` (itself included), leaving
// out whatever lies inside `excepto`.
QWidget* elementoCompartido(QWidget* dentro, const QString& etiqueta, const QWidget* excepto = nullptr);

// A picture of one widget flying over `capa` to wherever `hacia` answers on
// each frame, so a target that is still sliding in (or not laid out yet) is
// followed. Both ends stay invisible meanwhile and show again on landing;
// the departing picture cross-fades into the arriving one. It removes
// itself when it lands.
class VueloElemento : public QWidget {
    Q_OBJECT
public:
    VueloElemento(QWidget* capa, QWidget* desde, std::function<QWidget*()> hacia, int ms,
                  const QEasingCurve& curva);
    ~VueloElemento() override;
    // Where the picture is now, in `capa`'s coordinates.
    QRectF marco() const;
    QWidget* destino() const { return _destino; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _seguir();
    void _aterrizar();
    void _mostrarExtremos();

    QPointer<QWidget> _desde;
    QPointer<QWidget> _destino;
    std::function<QWidget*()> _hacia;
    Animacion* _anim;
    QPixmap _imagenDesde, _imagenHacia;
    QRectF _rectDesde, _rectHacia;
    double _radioDesde = 0, _radioHacia = 0;
    double _t = 0;
};

VueloElemento* volarElemento(QWidget* capa, QWidget* desde, std::function<QWidget*()> hacia, int ms,
                             const QEasingCurve& curva);

// The accent colour of a song's cover: the dominant colour of the picture,
// brought to a fixed lightness and a bounded saturation. Never fails: a cover
// that cannot be had within `limiteMs` gives the song's own colour, and is
// tried again next time. The picture comes from `imagenes`: one the covers
// already decoded, else the download they share. Results are kept per
// address for the process.
QCoro::Task<QColor> colorDePortada(Song cancion, Imagenes& imagenes, int limiteMs = 6000);
// The colour of a song without its cover: its own, else the theme's blue.
QColor colorBase(const Song& cancion);
// The dominant colour of a picture, as a dark colour scheme would take it.
std::optional<QColor> colorPrimario(const QImage& imagen);
// The dominant colour adjusted for tinting surfaces.
QColor ajustarColorPortada(const QColor& primario);
// Forgets the stored colours (tests).
void olvidarColoresPortada();

}  // namespace lunavox::ui
