#pragma once

// Pieces shared by the sheets and dialogs that list entries one under another
// (the song menu, the playlist picker).

#include <QAbstractButton>
#include <QKeyEvent>
#include <QScrollArea>

namespace lunavox::ui {

// A scroll area exactly as tall as what it holds, so that the sheet or dialog
// it sits in is as tall as its content until the navigator caps it.
class AreaAjustada : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const QSize s = widget() ? widget()->sizeHint() : QSize();
        return s + QSize(2 * frameWidth(), 2 * frameWidth());
    }
    QSize minimumSizeHint() const override { return {0, 0}; }
    // Wrapped text inside is as tall as the width it gets makes it.
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    int heightForWidth(int ancho) const override {
        return widget()->heightForWidth(ancho - 2 * frameWidth()) + 2 * frameWidth();
    }
};

// An entry of such a list: Enter picks it, and the arrow keys walk the
// entries the way Tab does.
class EntradaLista : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                click();
                return;
            case Qt::Key_Down:
                focusNextChild();
                return;
            case Qt::Key_Up:
                focusPreviousChild();
                return;
            default:
                QAbstractButton::keyPressEvent(e);
        }
    }
};

}  // namespace lunavox::ui
