#pragma once

// Song lists: a model of songs, the SongTile delegate that paints each row
// and the view that holds them. Rows are painted, never widgets, so a list
// of ten thousand songs costs one view.

#include <qcoro/qcorotask.h>
#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QRect>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

#include "models.h"
#include "ui/componentes.h"

class QPainter;

namespace lunavox::ui {

class Animacion;
class Ciclo;

// What a row shows after its main column, the same for every row of a list:
// a short grey text computed per row (a ranking's measure), an icon (a drag
// handle), or both, the icon at the far end.
struct ElementoFinal {
    int ancho = 0;  // the column's width
    std::function<QString(int fila, const Song&)> texto;
    QString icono;  // an icon font name
    int ladoIcono = 20;
    QString ayuda;  // its tooltip and, with the text, what a screen reader hears
    // A click on it; without one the click falls to the row.
    std::function<void(int fila)> alPulsar;

    QString textoDe(int fila, const Song& s) const { return texto ? texto(fila, s) : QString(); }
};

// A column before everything else in every row, painted per row (a ranking's
// position); `texto` is what a screen reader hears first.
struct ElementoInicial {
    int ancho = 0;
    std::function<void(QPainter&, const QRect&, int fila)> pintar;
    std::function<QString(int fila)> texto;
};

class ModeloCanciones : public QAbstractListModel {
    Q_OBJECT
public:
    enum Rol { RolCancion = Qt::UserRole + 1, RolPosicion };

    explicit ModeloCanciones(QObject* padre = nullptr);

    void ponerCanciones(QList<Song> canciones);
    const QList<Song>& canciones() const { return _canciones; }
    const Song& cancion(int fila) const { return _canciones.at(fila); }
    // Rows numbered from 1 in the leading slot, or none.
    void ponerNumerada(bool si);
    bool numerada() const { return _numerada; }

    int rowCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;

    // The trailing text of each row, read after the rest.
    void ponerFinal(std::optional<ElementoFinal> final_);
    // The leading column's text, read before the rest.
    void ponerInicial(std::optional<ElementoInicial> inicial);

    // "title, subtitle, duration": what a screen reader reads for a row.
    static QString textoAccesible(const Song& s);

private:
    QList<Song> _canciones;
    bool _numerada = false;
    std::optional<ElementoFinal> _final;
    std::optional<ElementoInicial> _inicial;
};

// Where each part of a row goes, for a row rectangle and a window width.
struct DisposicionFila {
    bool ancha = false;
    QRect posicion, portada, titulo, subtitulo, obra, escuchas, corazon, duracion, mas;
    QRect fin;     // the trailing element, when the list has one
    QRect inicio;  // the leading column, when the list has one
    bool conObra = false, conEscuchas = false, conDuracion = false;

    static DisposicionFila de(const QRect& fila, const Song& s, int anchoVentana, bool numerada,
                              bool conPortada, int anchoFinal = 0, int anchoInicial = 0);
};

// Paints one song row.
class SongTile : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kAlto = 64;
    static constexpr int kPortada = 48;
    static constexpr int kPosicion = 30;
    static constexpr int kObra = 190;
    static constexpr int kEscuchas = 70;
    static constexpr int kCorazon = 18;
    static constexpr int kMas = 36;

    SongTile(Contexto ctx, QObject* padre = nullptr);

    void ponerConPortada(bool si) { _conPortada = si; }
    bool conPortada() const { return _conPortada; }
    void ponerFinal(std::optional<ElementoFinal> final_) { _final = std::move(final_); }
    const std::optional<ElementoFinal>& final_() const { return _final; }
    void ponerInicial(std::optional<ElementoInicial> inicial) { _inicial = std::move(inicial); }
    // The now-playing bars' cycle position, moved by the view.
    void ponerFase(double f) { _fase = f; }

    void paint(QPainter* p, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;
    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;
    bool helpEvent(QHelpEvent* e, QAbstractItemView* vista, const QStyleOptionViewItem& opcion,
                   const QModelIndex& indice) override;

    DisposicionFila disposicion(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const;
    bool esActual(const Song& s) const;

    // A picture that arrived late fades in from this moment.
    void marcarLlegada(const QString& clave);
    void olvidarLlegadas();

private:
    Contexto _ctx;
    bool _conPortada = true;
    std::optional<ElementoFinal> _final;
    std::optional<ElementoInicial> _inicial;
    double _fase = 0;
    QHash<QString, qint64> _llegadas;
};

// Rows of one height that the rows' delegate paints, hover on, one row picked
// at a time, scrolled by pixel, on the page's own background.
void prepararVistaLista(QListView* vista);

// A list of songs. Enter or a click plays (the tap action), the menu key, a
// right click, a long press and the "more" button open the song menu.
class ListaCanciones : public QListView {
    Q_OBJECT
public:
    explicit ListaCanciones(Contexto ctx, QWidget* padre = nullptr);

    ModeloCanciones* modelo() const { return _modelo; }
    SongTile* delegado() const { return _delegado; }
    void ponerCanciones(QList<Song> canciones) { _modelo->ponerCanciones(std::move(canciones)); }
    // What a tap on a row does; the row is given.
    void alTocar(std::function<void(int)> f) { _alTocar = std::move(f); }
    void ponerContextoPlaylist(std::optional<PlaylistContexto> c) { _playlist = std::move(c); }
    // The same trailing element on every row, or none.
    void ponerFinal(std::optional<ElementoFinal> final_);
    // The same leading column on every row, or none.
    void ponerInicial(std::optional<ElementoInicial> inicial);
    // Where the parts of row `fila` are painted now, in viewport coordinates.
    DisposicionFila disposicionFila(int fila) const;
    // Grows with its rows instead of scrolling (inside a scrolling page).
    void ajustarAlContenido(bool si);

    void abrirMenu(int fila, QPoint global);
    void tocar(int fila);

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void _seguirBarras();
    QCoro::Task<> _alternarFavorita(Song s);
    void _actualizarAlto();

    Contexto _ctx;
    ModeloCanciones* _modelo;
    SongTile* _delegado;
    std::function<void(int)> _alTocar;
    std::optional<PlaylistContexto> _playlist;
    Ciclo* _ciclo = nullptr;
    Animacion* _fundido = nullptr;
    double _base = 0;
    QPersistentModelIndex _pulsada;
    QPoint _puntoPulsado;
    bool _largaHecha = false;
    int _turnoLarga = 0;
    bool _ajustar = false;
};

}  // namespace lunavox::ui
