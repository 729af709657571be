#pragma once

// Choice chips: a row of pills of which one is chosen (the search filters,
// the ranking measures and types, the explorer's orders).

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace lunavox::ui {

class ChipOpcion : public QAbstractButton {
    Q_OBJECT
public:
    struct Estilo {
        QColor fondo;
        QColor fondoElegido;
        QColor texto;
        QColor textoElegido;
        QColor icono;
        QColor iconoElegido;
        QColor borde;  // none when invalid
        int alto = 36;
        double tamanoTexto = 13.5;
    };
    // Dark pills, the chosen one in the accent colour (filters, measures, orders).
    static Estilo estiloNormal();
    // Small outlined pills on the darkest surface, the chosen one filled with `color`.
    static Estilo estiloCompacto(const QColor& color);

    ChipOpcion(const QString& texto, const QString& icono, Estilo estilo, QWidget* padre = nullptr);

    // Shown as chosen; a chip is never unchosen by a click of its own.
    void ponerElegido(bool si);
    bool elegido() const { return isChecked(); }
    QString texto() const { return _texto; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {}

private:
    QString _texto, _icono;
    Estilo _e;
};

}  // namespace lunavox::ui
