#pragma once

// The player pieces that are always on screen: the bar of the wide layout
// and the mini player card of the narrow one. None keeps playback state:
// each shows the engine's values and calls its operations.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QDateTime>
#include <QWidget>
#include <chrono>
#include <optional>

#include "models.h"
#include "observable.h"
#include "ui/componentes.h"
#include "ui/entorno_shell.h"
#include "ui/reproductor_controles.h"

class QLabel;
class QSlider;
class QToolButton;
class QHBoxLayout;

namespace lunavox::ui {

class Animacion;
class Ciclo;

// Which tools the bar shows for the width its tools area has.
struct HerramientasVisibles {
    bool velocidad = false, mini = false, completa = false, deslizadorVolumen = false;
    static HerramientasVisibles para(int ancho);
};

// What the mini player card does when a drag ends with this velocity (px/s).
enum class GestoMini { Nada, Abrir, Siguiente, Anterior };
GestoMini gestoMini(double vx, double vy, bool horizontal);

// The colour of the current song's cover, animated from one song to the next.
class ConColorDePortada : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimacion = 600;
    ConColorDePortada(const Contexto& ctx, QObject* padre);
    QColor color() const { return _color; }

signals:
    void cambio(const QColor& color);

private:
    QCoro::Task<> _seguir();
    void _hacia(const QColor& c);

    MusicHandler* _audio;
    Imagenes* _imagenes;
    QColor _color;
    QColor _desde, _hasta;
    Animacion* _anim;
    int _turno = 0;
};

// The 88-pixel bar across the bottom of the wide layout.
class BarraReproductor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAlto = 88;
    BarraReproductor(Contexto ctx, Observable<PanelLateral>& panel, QWidget* padre = nullptr);

    QWidget* herramientas() const { return _herramientas; }
    QWidget* zonaCancion() const { return _cancion; }
    // The tooltips of the tool buttons shown now, left to right.
    QStringList herramientasMostradas() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void _reconstruirCancion();
    void _ajustarHerramientas();
    void _refrescarPaneles();

    Contexto _ctx;
    Observable<PanelLateral>& _panel;
    QWidget* _cancion;
    QWidget* _herramientas;
    QToolButton* _letra;
    QToolButton* _cola;
    BotonVelocidad* _velocidad;
    BotonTemporizador* _temporizador;
    Volumen* _volumen;
    QToolButton* _mini;
    QToolButton* _completa;
};

// The floating card of the narrow layout: tap or fling up opens the player,
// flings sideways skip.
class MiniReproductor : public QWidget {
    Q_OBJECT
public:
    static constexpr double kUmbralAbrir = -200;
    static constexpr double kUmbralSaltar = 300;
    MiniReproductor(Contexto ctx, QWidget* padre = nullptr);

    // Ends a drag with this velocity, as the gesture would.
    void soltar(double vx, double vy, bool horizontal);
    double progreso() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void _reconstruir();
    QRectF _pista() const;
    int _tramoProgreso() const;

    Contexto _ctx;
    ConColorDePortada* _color;
    QWidget* _fila;
    QLabel* _titulo = nullptr;
    QLabel* _subtitulo = nullptr;
    QPoint _inicio;
    QPoint _ultimo;
    qint64 _tInicio = 0;
    qint64 _tUltimo = 0;
    QPointF _velocidad;
    int _ultimoTramo = -1;  // the progress line's painted width
    bool _arrastrando = false;
};

}  // namespace lunavox::ui
