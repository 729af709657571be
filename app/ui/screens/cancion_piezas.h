#pragma once

// The song page's own pieces: the fact chips under the title and the ten
// rating squares.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace lunavox::ui {

class Animacion;

namespace cancion {

// A fully rounded pill filled with its colour at 22 %, its text bold in the
// colour lightened towards white. With an action it is a button (an icon
// before the text, the pointer hand, keyboard focus); without one, a fact.
class Chip : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTamanoTexto = 12.5;
    static constexpr double kOpacidadFondo = 0.22;
    static constexpr double kHaciaBlanco = 0.55;
    static constexpr int kRellenoX = 10;
    static constexpr int kRellenoY = 5;
    static constexpr int kIcono = 14;

    Chip(QString texto, QColor color, QString icono = {}, std::function<void()> accion = {},
         QWidget* padre = nullptr);

    QString texto() const { return _texto; }
    QColor color() const { return _color; }
    QColor colorTexto() const;
    bool conAccion() const { return bool(_accion); }
    void pulsar();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString _texto;
    QColor _color;
    QString _icono;
    std::function<void()> _accion;
    bool _encima = false;
};

// Rating square `numero` (1..10): gold with a black number when lit, dark
// with a grey number otherwise; the change of colour is animated.
class CasillaNota : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLado = 34;
    static constexpr int kRadio = 8;
    static constexpr int kAnimColor = 150;
    static constexpr QColor kOro{0xF5, 0xB8, 0x3D};
    static constexpr QColor kOscuro{0x21, 0x25, 0x33};
    static constexpr QColor kNumeroApagado{0xC3, 0xC9, 0xD6};

    CasillaNota(int numero, std::function<void(int)> alPulsar, QWidget* padre = nullptr);

    int numero() const { return _numero; }
    bool encendida() const { return _encendida; }
    // Lit or not; animated unless the page is being built.
    void ponerEncendida(bool si, bool animar = true);
    // The fill colour painted now (between dark and gold while animating).
    QColor colorActual() const;
    void pulsar();

    QSize sizeHint() const override { return {kLado, kLado}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int _numero;
    std::function<void(int)> _alPulsar;
    bool _encendida = false;
    double _oro = 0;  // 0 dark … 1 gold
    Animacion* _anim;
};

}  // namespace cancion
}  // namespace lunavox::ui
