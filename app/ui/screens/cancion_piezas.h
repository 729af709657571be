#pragma once

// The song page's own pieces: a layout that wraps its items onto new lines,
// the fact chips under the title and the ten rating squares.

#include <QColor>
#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace lunavox::ui {

class Animacion;

namespace cancion {

// Items side by side, wrapping to a new line when the width runs out. An
// item wider than the whole line is given the line's width.
class CapaFluida : public QLayout {
public:
    CapaFluida(int espacio, QWidget* padre = nullptr);
    ~CapaFluida() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int i) const override { return _items.value(i); }
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override { return _colocar(QRect(0, 0, ancho, 0), false); }
    void setGeometry(const QRect& r) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int _colocar(const QRect& r, bool mover) const;
    QList<QLayoutItem*> _items;
    int _espacio;
};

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
