#pragma once

#include <QWidget>

class QLabel;
class QHBoxLayout;
class QToolButton;

namespace lunavox::ui {

// Whether `w` sits on a page pushed above its navigator's first one (or is
// that page): where a back button belongs.
bool sobrePrimeraPagina(const QWidget* w);

// A page's top bar: transparent and flat, the back button when the page can
// go back, the title at the start, and room for actions at the end.
class BarraSuperior : public QWidget {
    Q_OBJECT
public:
    explicit BarraSuperior(const QString& titulo = {}, QWidget* padre = nullptr);

    void ponerTitulo(const QString& titulo);
    QString titulo() const;
    // Actions go at the end, in the order added.
    void anadirAccion(QWidget* accion);

protected:
    void showEvent(QShowEvent* e) override;

private:
    QToolButton* _atras;
    QLabel* _titulo;
    QHBoxLayout* _acciones;
};

// An icon-only button: its tooltip is also its accessible name.
QToolButton* botonIcono(const QString& icono, const QString& ayuda, QWidget* padre = nullptr,
                        int tamanoIcono = 0);

// A plain page with a title and, optionally, a line of text under it: the
// stand-in for screens that are not there yet (see paginaPendiente).
class PaginaSimple : public QWidget {
    Q_OBJECT
public:
    explicit PaginaSimple(const QString& titulo, QWidget* padre = nullptr);
    PaginaSimple(const QString& titulo, const QString& texto, QWidget* padre = nullptr);
    QString titulo() const { return _titulo; }
    QString texto() const { return _texto; }

private:
    QString _titulo;
    QString _texto;
};

}  // namespace lunavox::ui
