#pragma once

// The two panels of the player: the current song's lyrics and the play
// queue. The full-screen player shows them beside the song (wide) or in
// sheets (narrow); the shell shows the same panels in its side panel.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "models.h"
#include "ui/componentes_lista.h"
#include "ui/contexto.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace lunavox::ui {

class Animacion;
class Letras;

// The lyrics of the current song, following it while it plays.
class PanelLetra : public QWidget {
    Q_OBJECT
public:
    PanelLetra(Contexto ctx, double tamanoBase, QWidget* padre = nullptr);
    Letras* letras() const { return _letras; }
    // The song whose lyrics are shown (or asked for); none without a current song.
    std::optional<qint64> idMostrado() const { return _id; }

private:
    void _reconstruir();
    QCoro::Task<> _pedir(qint64 id, int turno);
    void _mostrar(QWidget* w);
    void _progreso();

    Contexto _ctx;
    double _base;
    std::optional<qint64> _id;
    std::optional<qint64> _conLetra;  // the song whose lyrics view is shown
    Letras* _letras = nullptr;
    QWidget* _contenido = nullptr;
    int _turno = 0;
};

// The list of the songs after the current one: tap to jump, swipe left to
// remove, drag the handle to reorder.
class ListaCola : public ListaCanciones {
    Q_OBJECT
public:
    // Past this fraction of the row's width a swipe removes the row.
    static constexpr double kUmbralQuitar = 0.35;

    ListaCola(Contexto ctx, QWidget* padre = nullptr);
    // Where the upcoming songs start in the queue (the current index + 1).
    void ponerPrimera(int posicion) { _primera = posicion; }
    // "cola-{id}-{position}": equal songs at different places stay apart.
    QString idFila(int fila) const;

    // A row dropped from place `a` into gap `b` (gaps counted before the row
    // is taken out): the queue move, or none when nothing moves.
    static std::optional<std::pair<int, int>> movimiento(int indice, int a, int b);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    enum class Gesto { Ninguno, Quizas, Deslizar, Reordenar };
    int _hueco(int y) const;
    void _terminarDeslizar();

    Contexto _ctx;
    int _primera = 0;
    Gesto _gesto = Gesto::Ninguno;
    int _fila = -1;
    QString _idGesto;
    QPoint _inicio;
    int _dx = 0;
    int _y = 0;
    Animacion* _anim;
};

class PanelCola : public QWidget {
    Q_OBJECT
public:
    PanelCola(Contexto ctx, int rellenoVertical, QWidget* padre = nullptr);

    ListaCola* lista() const { return _lista; }
    // The texts shown now, top to bottom (headings and lines), for checks.
    QStringList textos() const;

    void abrirMenu();

private:
    void _reconstruir();

    Contexto _ctx;
    int _relleno;
    QVBoxLayout* _capa;
    QWidget* _cuerpo = nullptr;
    ListaCanciones* _actual = nullptr;
    ListaCola* _lista = nullptr;
    bool _pendiente = false;
};

// Saves the whole queue as a new playlist: sign-in, the create dialog, then
// each song in order; songs the service refuses are skipped and not counted.
// `contexto` is the panel that asked: nothing more is shown once it is gone.
QCoro::Task<> guardarColaComoPlaylist(Contexto ctx, QWidget* contexto);

}  // namespace lunavox::ui
