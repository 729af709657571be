#pragma once

#include <QWidget>

class QAbstractButton;

namespace lunavox::ui {

// The narrow layout's bottom navigation bar: the five tabs with their labels
// always shown and the selected tab's filled icon.
class BarraInferior : public QWidget {
    Q_OBJECT
public:
    explicit BarraInferior(QWidget* padre = nullptr);
    QAbstractButton* destino(int i) const { return _destinos[i]; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QAbstractButton* _destinos[5];
};

}  // namespace lunavox::ui
