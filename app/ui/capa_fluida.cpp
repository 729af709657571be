/*
 * Lays items out left to right and wraps them into lines. One private pass works out the
 * positions; it either moves the items, for setGeometry, or only measures, for heightForWidth, so
 * both agree on where lines break.
 */
#include "ui/capa_fluida.h"

#include <algorithm>

namespace lunavox::ui {

CapaFluida::CapaFluida(int espacio, QWidget* padre) : QLayout(padre), _espacio(espacio) {
    setContentsMargins(0, 0, 0, 0);
}

CapaFluida::~CapaFluida() {
    qDeleteAll(_items);
}

void CapaFluida::addItem(QLayoutItem* item) {
    _items.append(item);
}

QLayoutItem* CapaFluida::takeAt(int i) {
    // The caller owns what it takes; null for a bad index ends a loop that empties the layout.
    return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr;
}

void CapaFluida::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    _colocar(r, true);
}

QSize CapaFluida::sizeHint() const {
    int ancho = 0, alto = 0;
    for (auto* it : _items) {
        if (it->isEmpty()) continue;
        const QSize s = it->sizeHint();
        ancho += (ancho ? _espacio : 0) + s.width();
        alto = std::max(alto, s.height());
    }
    return {ancho, alto};
}

QSize CapaFluida::minimumSize() const {
    QSize m;
    for (auto* it : _items)
        if (!it->isEmpty()) m = m.expandedTo(it->minimumSize());
    return m;
}

int CapaFluida::_colocar(const QRect& r, bool mover) const {
    int x = r.x(), y = r.y(), altoLinea = 0;
    for (auto* it : _items) {
        if (it->isEmpty()) continue;
        QSize s = it->sizeHint();
        s.setWidth(std::min(s.width(), std::max(1, r.width())));
        // The first item of a line never wraps, or one as wide as the line would leave a blank
        // line above it. In 100 pixels with a gap of 8, items 40 wide start at 0 and 48; a third
        // would end at 136, so it moves down.
        if (x > r.x() && x + s.width() > r.x() + r.width()) {
            x = r.x();
            y += altoLinea + _espacio;
            altoLinea = 0;
        }
        if (mover) it->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + _espacio;
        altoLinea = std::max(altoLinea, s.height());
    }
    return y + altoLinea - r.y();
}

}  // namespace lunavox::ui
