#pragma once

// The player controls every player surface shares (the bar, the mini card,
// the full player): play / pause, the transport row, the progress bar, the
// volume, the speed and the sleep timer. None keeps playback state: each
// shows the engine's values and calls its operations.

#include <QLabel>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

class QSlider;
class QToolButton;

namespace lunavox {
class MusicHandler;
}

namespace lunavox::ui {

class Animacion;
class Ciclo;
class Visibilidad;

// 5 s → "0:05", 207 s → "3:27", 4 500 s → "75:00".
QString tiempo(std::chrono::milliseconds d);
// 1.25 → "1,25×", 2.0 → "2×".
QString textoVelocidad(double v);

// The length text of the progress bar: the length, or "-" and what is left.
QString textoLongitud(std::chrono::milliseconds longitud, std::chrono::milliseconds transcurrido,
                      bool restante);

namespace reproductor {

// The icon side of the bar's tool buttons.
inline constexpr int kIconoHerramienta = 20;

// An icon button of the player surfaces, with the pointing hand.
QToolButton* boton(const QString& icono, const QString& ayuda, int lado, QWidget* padre);
// A toggle's icon: the accent while on, grey while off.
void pintarBoton(QToolButton* b, const QString& icono, int lado, bool activo);
// The tooltip, which is also the name screen readers say.
void ponerAyuda(QWidget* w, const QString& texto);

}  // namespace reproductor

// A one-line plain text elided to whatever width its column gets; screen
// readers hear all of it.
class Elidida : public QLabel {
public:
    Elidida(QString texto, QWidget* padre);
    void ponerTexto(QString texto);
    QString textoEntero() const { return _texto; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QString _texto;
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
    Visibilidad* _vista;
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
    bool eventFilter(QObject* o, QEvent* e) override;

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
    void keyPressEvent(QKeyEvent*) override;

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
    void keyPressEvent(QKeyEvent*) override;

private:
    MusicHandler* _audio;
    int _tamano;
};

}  // namespace lunavox::ui
