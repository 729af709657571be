#pragma once

// The collection page's reorder mode: its rows and how they move.

#include <QListView>
#include <functional>

#include "models.h"
#include "ui/componentes.h"

namespace lunavox::ui {

// The reorder mode's rows: cover, title, artist or work, and a handle at the
// end; a row drags by its handle only. Ctrl+Up / Ctrl+Down move the current
// row from the keyboard.
class ListaOrden : public QListView {
    Q_OBJECT
public:
    static constexpr int kAlto = 60;
    static constexpr int kPortada = 44;
    static constexpr int kAsa = 40;

    explicit ListaOrden(Contexto ctx, QWidget* padre = nullptr);
    void ponerCanciones(const QList<Song>& canciones);
    const QList<Song>& canciones() const;
    // A drop: the row taken at `desde` goes to the gap `hasta` (0..n).
    std::function<void(int desde, int hasta)> alMover;
    // A row's handle, in viewport coordinates.
    QRect asa(int fila) const;
    // The gap a drag would drop into at this viewport height; -1 while not dragging.
    int hueco() const { return _hueco; }
    int arrastrada() const { return _arrastrada; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int _huecoEn(int y) const;
    Contexto _ctx;
    class Modelo;
    Modelo* _modelo;
    int _arrastrada = -1;
    int _hueco = -1;
    int _yArrastre = 0;
};

}  // namespace lunavox::ui
