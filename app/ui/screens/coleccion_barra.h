#pragma once

// The collection page's collapsing top bar: transparent over the header, the
// accent laid over the background and the title faded in once the page is
// scrolled past the header.

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace lunavox::ui {

class Animacion;

class BarraColeccion : public QWidget {
public:
    static constexpr int kAnim = 200;

    BarraColeccion(const QColor& color, QWidget* padre);

    void ponerTitulo(const QString& titulo);
    // Fades the title and the background in (compact) or out.
    void ponerCompacta(bool compacta);
    // The back button shows only where there is a page to go back to.
    void ponerConAtras(bool si);
    double opacidadTitulo() const { return _opTitulo; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _color;
    QToolButton* _atras;
    QLabel* _titulo;
    Animacion* _animTitulo;
    Animacion* _animFondo;
    double _opTitulo = 0;
    double _opFondo = 0;
};

}  // namespace lunavox::ui
