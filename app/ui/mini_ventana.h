#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include "ui/contexto.h"

class QHBoxLayout;
class QToolButton;

namespace lunavox::ui {

class ConColorDePortada;
class Controles;

// The whole window while the mini player shows: the current song over its
// cover colour, the transport, the way back to the full window, the
// favourite and the progress. Pressing anywhere that is not a control moves
// the window.
class MiniVentana : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPortada = 64;
    static constexpr int kRadioPortada = 8;
    static constexpr int kControles = 34;
    static constexpr int kIconoFavorita = 18;
    static constexpr double kMezclaFondo = 0.2;

    explicit MiniVentana(Contexto ctx, QWidget* padre = nullptr);

    // How much the transport row is shrunk to fit (1: its own size).
    double escalaControles() const { return _escala; }
    Controles* controles() const { return _controles; }
    QToolButton* volver() const { return _volver; }
    QColor colorFondo() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void _reconstruir();
    void _ajustarControles();

    Contexto _ctx;
    ConColorDePortada* _color;
    QWidget* _contenido = nullptr;
    QWidget* _columna = nullptr;
    QHBoxLayout* _filaControles = nullptr;
    Controles* _controles = nullptr;
    QToolButton* _volver = nullptr;
    int _anchoNatural = 0;
    double _escala = 1;
    // A drag the window system did not take: moved here, from where it began.
    bool _arrastre = false;
    QPoint _desde;
    QRect _limitesAlEmpezar;
};

}  // namespace lunavox::ui
