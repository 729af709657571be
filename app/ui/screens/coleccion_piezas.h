#pragma once

// Small pieces of the collection page and its top bar: the header's wrapped
// labels and background, the round icon buttons and their icons.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <optional>

namespace lunavox::ui::coleccion {

// A label that wraps to at most `lineas` lines, the last one elided. The text
// stays whole for screen readers.
class EtiquetaLineas : public QLabel {
public:
    EtiquetaLineas(int lineas, QWidget* padre);
    // The application's style sheet may put the font back when it polishes
    // the label, so the chosen font is applied again after each polish.
    void ponerFuente(const QFont& f);
    bool event(QEvent* e) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _lineas;
    std::optional<QFont> _propia;
    mutable int _ancho = -1;
    mutable int _alto = 0;
    mutable QString _texto;
    mutable QFont _fuente;
};

// The header's background: the accent fading into the page background.
class FondoCabecera : public QWidget {
public:
    explicit FondoCabecera(QWidget* padre);
    void ponerColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _color;
};

// Icons of the action row are drawn from the icon font once per look.
const QIcon& iconoFijo(const QString& nombre, int lado, const QColor& color, bool contorno = false,
                       bool igualDesactivado = false);

// Label colours through the palette: cheaper than a style sheet per label.
void colorTexto(QWidget* w, const QColor& c);

// A round icon button painted here: no style sheet of its own, so pages with
// many of them are cheap to build and to move between parents.
class BotonRedondo : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override;
};

// An icon-only button; its tooltip is also its accessible name.
QToolButton* boton(const QString& nombre, const QString& ayuda, QWidget* padre, int lado);

}  // namespace lunavox::ui::coleccion
