#pragma once

// The player pieces that are always on screen: the bar of the wide layout,
// the mini player card of the narrow one, and the controls they share with
// the larger player surfaces. None keeps playback state: each shows the
// engine's values and calls its operations.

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

class QLabel;
class QSlider;
class QToolButton;
class QHBoxLayout;

namespace lunavox::ui {

class Animacion;
class Ciclo;

// 5 s → "0:05", 207 s → "3:27", 4 500 s → "75:00".
QString tiempo(std::chrono::milliseconds d);
// 1.25 → "1,25×", 2.0 → "2×".
QString textoVelocidad(double v);

// The length text of the progress bar: the length, or "-" and what is left.
QString textoLongitud(std::chrono::milliseconds longitud, std::chrono::milliseconds transcurrido,
                      bool restante);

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
    ConColorDePortada(MusicHandler* audio, QObject* padre);
    QColor color() const { return _color; }

signals:
    void cambio(const QColor& color);

private:
    QCoro::Task<> _seguir();
    void _hacia(const QColor& c);

    MusicHandler* _audio;
    QColor _color;
    QColor _desde, _hasta;
    Animacion* _anim;
    int _turno = 0;
};

// Play / pause as a near-white circle, with a ring while loading.
class BotonReproducir : public QWidget {
    Q_OBJECT
public:
    BotonReproducir(MusicHandler* audio, int tamano, QWidget* padre = nullptr);
    bool cargando() const { return _cargando; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void _seguir();
    MusicHandler* _audio;
    int _tamano;
    bool _sonando = false;
    bool _cargando = false;
    double _escala = 1;
    Animacion* _anim;
    Ciclo* _giro;
};

// The transport row: shuffle, previous, play / pause, next, repeat.
class Controles : public QWidget {
    Q_OBJECT
public:
    Controles(MusicHandler* audio, int tamano, QWidget* padre = nullptr);
    QToolButton* aleatorio() const { return _aleatorio; }
    QToolButton* repetir() const { return _repetir; }

private:
    void _refrescar();
    MusicHandler* _audio;
    bool _grande;
    QToolButton* _aleatorio;
    QToolButton* _repetir;
};

// The position slider with the elapsed and length texts. Dragging moves the
// thumb and the text only; the seek happens when the drag ends.
class BarraProgreso : public QWidget {
    Q_OBJECT
public:
    BarraProgreso(MusicHandler* audio, bool compacta, QWidget* padre = nullptr);
    QSlider* deslizador() const { return _slider; }
    QString textoTranscurrido() const;
    QString textoLongitud() const;
    QToolButton* longitud() const { return _longitud; }

private:
    void _refrescar();
    std::chrono::milliseconds _largo() const;

    MusicHandler* _audio;
    QSlider* _slider;
    QLabel* _transcurrido;
    QToolButton* _longitud;
    std::optional<int> _arrastrado;
};

// The speaker button and, optionally, the volume slider; the wheel moves it.
class Volumen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPasoRueda = 0.05;
    Volumen(MusicHandler* audio, bool conDeslizador, QWidget* padre = nullptr);
    void ponerDeslizador(bool si);
    QToolButton* boton() const { return _boton; }

protected:
    void wheelEvent(QWheelEvent* e) override;

private:
    void _refrescar();
    MusicHandler* _audio;
    QToolButton* _boton;
    QSlider* _slider;
};

class BotonVelocidad : public QWidget {
    Q_OBJECT
public:
    BotonVelocidad(MusicHandler* audio, int tamano, QWidget* padre = nullptr);
    QString texto() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    MusicHandler* _audio;
    int _tamano;
};

class BotonTemporizador : public QWidget {
    Q_OBJECT
public:
    BotonTemporizador(MusicHandler* audio, int tamano, QWidget* padre = nullptr);
    bool armado() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    MusicHandler* _audio;
    int _tamano;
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
    bool _arrastrando = false;
};

}  // namespace lunavox::ui
