#pragma once

// The full-screen player: the current song large over its tinted, living
// background, with the lyrics and queue panels beside it in a wide window
// and in sheets in a narrow one.

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "models.h"
#include "ui/contexto.h"

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace lunavox::ui {

class Animacion;
class BotonFavorita;
class ConColorDePortada;
class Cover;
class FondoVivo;
class PanelCola;
class PanelLetra;
class Volumen;

enum class PanelReproductor { Letra, Cola };

// The cover's side for a window of `ventana` in the wide layout or not:
// half the height (wide) or the width less 48 (narrow), never more than the
// height less 380, and within 110..520.
int ladoPortadaReproductor(QSize ventana, bool ancho);

// The cover of the full-screen player: smaller while paused, with a bounce;
// a new song's cover fades in growing. A double click plays or pauses, a
// quick horizontal drag skips.
class PortadaReproductor : public QWidget {
    Q_OBJECT
public:
    static constexpr double kEscalaPausa = 0.88;
    static constexpr double kEscalaEntrada = 0.94;
    static constexpr int kAnimPausa = 450;
    static constexpr int kAnimEntrada = 350;

    PortadaReproductor(const Song& cancion, Contexto ctx, bool entrar, QWidget* padre = nullptr);
    void ponerLado(int lado);
    int lado() const { return _lado; }
    double escala() const { return _escala * _entrada; }
    Cover* cover() const { return _cover; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void _seguirEstado();
    void _colocar();

    Contexto _ctx;
    Cover* _cover;
    int _lado = 0;
    double _escala = 1;   // paused or playing
    double _entrada = 1;  // the new song's growth
    bool _sonando = false;
    Animacion* _animEscala;
    Animacion* _animEntrada;
    QPoint _inicio, _ultimo;
    qint64 _tUltimo = 0;
    double _vx = 0;
    bool _pulsado = false;
    QPixmap _sombra;
    int _sombraLado = 0;
};

class PantallaReproductor : public QWidget {
    Q_OBJECT
public:
    explicit PantallaReproductor(Contexto ctx, QWidget* padre = nullptr);

    bool ancho() const { return _ancho; }
    PanelReproductor panelElegido() const { return _panel; }
    void elegirPanel(PanelReproductor p);
    QColor color() const { return _color; }
    PortadaReproductor* portada() const { return _portada; }
    FondoVivo* fondo() const { return _fondo; }
    QWidget* cajaPanel() const { return _caja; }
    // The tooltips of the tool row's buttons shown now, in order.
    QStringList herramientas() const;

    // Opens the narrow layout's sheet for a panel; finishes when it closes.
    void abrirHoja(PanelReproductor p);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void _alCambiarCancion();
    void _disponer(bool forzar);
    void _construirPrincipal(bool entrar);
    void _construirCaja();
    void _ajustarPrincipal();
    void _seguirFondo();
    void _cerrar();

    Contexto _ctx;
    ConColorDePortada* _colorPortada;
    QColor _color;
    bool _ancho = false;
    bool _dispuesto = false;
    PanelReproductor _panel = PanelReproductor::Letra;
    std::optional<qint64> _idMostrado;
    FondoVivo* _fondo = nullptr;
    QWidget* _degradado;
    QWidget* _contenido;
    QHBoxLayout* _fila;
    QWidget* _principal = nullptr;
    QWidget* _caja = nullptr;
    PortadaReproductor* _portada = nullptr;
    QWidget* _filaHerramientas = nullptr;
    QToolButton* _letra = nullptr;
    QToolButton* _cola = nullptr;
    Volumen* _volumen = nullptr;
    QWidget* _espacioFinal = nullptr;
    bool _cerrando = false;
};

}  // namespace lunavox::ui
