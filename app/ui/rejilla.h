#pragma once

// A grid of cards that fills its width: as many columns of at least one cell
// width as fit (never fewer than two), cells of a fixed width-to-height ratio,
// each card scaled down to fit its cell and aligned to its top.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace lunavox::ui {

class RejillaTarjetas : public QWidget {
    Q_OBJECT
public:
    // Makes a card whose picture is `anchoImagen` wide.
    using Hacer = std::function<QWidget*(int anchoImagen)>;

    static constexpr int kCelda = 176;
    static constexpr double kProporcion = 0.74;  // width : height
    static constexpr int kAnchoImagen = 150;

    explicit RejillaTarjetas(QWidget* padre = nullptr);

    // max(2, ⌊ancho / celda⌋).
    static int columnas(int ancho, int celda = kCelda);

    void anadir(Hacer hacer);
    void vaciar();
    int cuantas() const { return int(_celdas.size()); }
    // A last cell after the cards (a progress ring), or none.
    void ponerFinal(QWidget* w);
    QWidget* final_() const { return _final.data(); }

    int columnas() const { return columnas(width()); }
    QWidget* tarjeta(int i) const { return _celdas.value(i).widget.data(); }
    // The picture width the cards are made at for the present width.
    int anchoImagen() const { return _ancho; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Celda {
        Hacer hacer;
        QPointer<QWidget> widget;
    };
    int _anchoPara(int anchoCelda, int altoCelda) const;
    void _colocar();

    QList<Celda> _celdas;
    QPointer<QWidget> _final;
    int _ancho = kAnchoImagen;
    int _altoNatural = 0;  // a card's height at the full picture width
};

}  // namespace lunavox::ui
