#pragma once

#include <QLayout>
#include <QList>

namespace lunavox::ui {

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

}  // namespace lunavox::ui
