/*
 * Places cards in equal cells and rebuilds them when the picture width that fits changes. Each
 * cell keeps the function that makes its card, so _colocar can delete the card and make it again
 * at the new width. Adding, emptying, changing the last cell and resizing go through _colocar,
 * while heightForWidth repeats the same column arithmetic to give the layout the height needed.
 */
#include "ui/rejilla.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "theme.h"

namespace lunavox::ui {

RejillaTarjetas::RejillaTarjetas(QWidget* padre) : QWidget(padre) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

int RejillaTarjetas::columnas(int ancho, int celda) {
    // 300 / 176 gives 1, raised to 2 columns of 150 each.
    return std::max(2, ancho / celda);
}

int RejillaTarjetas::heightForWidth(int ancho) const {
    const int n = int(_celdas.size()) + (_final ? 1 : 0);
    if (n == 0 || ancho <= 0) return 0;
    // At 800 wide with 5 cards: 4 columns, cells 200 by 270.27, 2 rows, so 541 after rounding up.
    const int cols = columnas(ancho);
    const double alto = double(ancho) / cols / kProporcion;
    return int(std::ceil(double((n + cols - 1) / cols) * alto));
}

QSize RejillaTarjetas::sizeHint() const {
    const int ancho = width() > 0 ? width() : kCelda * 4;
    return {ancho, heightForWidth(ancho)};
}

void RejillaTarjetas::anadir(Hacer hacer) {
    Celda c{std::move(hacer), nullptr};
    c.widget = c.hacer(_ancho);
    c.widget->setParent(this);
    if (_altoNatural == 0 && _ancho == kAnchoImagen) _altoNatural = c.widget->sizeHint().height();
    c.widget->show();
    _celdas.append(std::move(c));
    _colocar();
    updateGeometry();
}

void RejillaTarjetas::vaciar() {
    for (Celda& c : _celdas)
        delete c.widget.data();
    _celdas.clear();
    _colocar();
    updateGeometry();
}

void RejillaTarjetas::ponerFinal(QWidget* w) {
    // Without this, passing the present widget again would delete it and then use it.
    if (_final == w) return;
    delete _final.data();
    _final = w;
    if (w) {
        w->setParent(this);
        w->show();
    }
    _colocar();
    updateGeometry();
}

int RejillaTarjetas::_anchoPara(int anchoCelda, int altoCelda) const {
    // The text under the picture keeps its size: only the picture shrinks.
    const int bajoImagen = _altoNatural > 0 ? _altoNatural - kAnchoImagen : 0;
    // With a natural height of 210 the text takes 60, so a cell 202 high allows a picture of at
    // most 142.
    return std::clamp(std::min(anchoCelda - theme::kEspacioL, altoCelda - bajoImagen), 1, kAnchoImagen);
}

void RejillaTarjetas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _colocar();
}

void RejillaTarjetas::_colocar() {
    if (width() <= 0) return;
    const int cols = columnas(width());
    const double anchoCelda = double(width()) / cols;
    const double altoCelda = anchoCelda / kProporcion;
    const int ancho = _anchoPara(int(anchoCelda), int(altoCelda));
    // Cards are replaced here, so a pointer got from tarjeta() may not survive a resize.
    if (ancho != _ancho) {
        _ancho = ancho;
        for (Celda& c : _celdas) {
            delete c.widget.data();
            c.widget = c.hacer(_ancho);
            c.widget->setParent(this);
            c.widget->show();
        }
    }
    auto poner = [&](QWidget* w, int i) {
        const QSize s = w->sizeHint().boundedTo(QSize(int(anchoCelda), int(altoCelda)));
        const int col = i % cols, fila = i / cols;
        const int x = int(col * anchoCelda + (anchoCelda - s.width()) / 2);
        w->setGeometry(x, int(fila * altoCelda), s.width(), s.height());
    };
    for (int i = 0; i < _celdas.size(); ++i)
        if (_celdas[i].widget) poner(_celdas[i].widget, i);
    if (_final) {
        const int i = int(_celdas.size());
        // 8 cards in 4 columns put it at column 0 of row 2, a row heightForWidth counts too.
        const int col = i % cols, fila = i / cols;
        _final->setGeometry(int(col * anchoCelda), int(fila * altoCelda), int(anchoCelda), int(altoCelda));
    }
}

}  // namespace lunavox::ui
