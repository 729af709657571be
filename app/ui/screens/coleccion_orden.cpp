/*
 * Shows songs as fixed-height rows and runs the handle drag itself with mouse events. A press on a
 * handle sets _arrastrada, moves update _hueco and _yArrastre, paintEvent draws the landing line
 * and a floating copy of the row, and release clears the state. The list does not reorder its own
 * songs: drags and Ctrl+arrows report a row and a gap to alMover, and the rows change when
 * ponerCanciones is called with the new order.
 */
#include "ui/screens/coleccion_orden.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

#include "theme.h"
#include "ui/componentes_lista.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"

namespace lunavox::ui {

// Holds a copy of the songs and replaces it whole. The painted rows read the songs directly, so
// data serves only text and accessibility roles.
class ListaOrden::Modelo : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    QList<Song> canciones;
    void poner(const QList<Song>& c) {
        // The reset makes the view drop its current index, which is why ponerCanciones saves the
        // row first and restores it afterwards.
        beginResetModel();
        canciones = c;
        endResetModel();
    }
    int rowCount(const QModelIndex& padre) const override {
        // A flat list: only the invalid root index has children.
        return padre.isValid() ? 0 : int(canciones.size());
    }
    QVariant data(const QModelIndex& i, int rol) const override {
        if (!i.isValid() || i.row() >= canciones.size()) return {};
        if (rol == Qt::DisplayRole || rol == Qt::AccessibleTextRole)
            return ModeloCanciones::textoAccesible(canciones.at(i.row()));
        if (rol == Qt::AccessibleDescriptionRole)
            return QStringLiteral("Posición %1 de %2. Control y flechas para moverla.")
                .arg(i.row() + 1)
                .arg(canciones.size());
        return {};
    }
};

namespace {

class DelegadoOrden : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height must stay kAlto for each row, since _huecoEn and paintEvent turn heights into
    // gaps by that constant instead of asking the view.
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override {
        return {std::max(o.rect.width(), 1), ListaOrden::kAlto};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        // The song comes from the view and not through the index, so this delegate draws nothing
        // in another kind of widget.
        auto* vista = qobject_cast<const ListaOrden*>(o.widget);
        if (!vista) return;
        pintarFila(*p, o.rect, vista->canciones().at(i.row()), o.state, vista->devicePixelRatioF());
    }
    // Static and free of any index, so ListaOrden::paintEvent can draw the dragged row at a place
    // where no item stands.
    static void pintarFila(QPainter& p, const QRect& r, const Song& s, QStyle::State estado, double dpr) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (estado & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            p.setPen(Qt::NoPen);
            // Focus wins over hover when a row has both.
            p.setBrush((estado & QStyle::State_HasFocus) ? theme::kPulsado : theme::kHover);
            p.drawRoundedRect(QRectF(r).adjusted(2, 1, -2, -1), theme::kRadioAzulejo * 2,
                              theme::kRadioAzulejo * 2);
        }
        const int cy = r.center().y();
        const QRect portada(r.left() + theme::kEspacioL, cy - ListaOrden::kPortada / 2, ListaOrden::kPortada,
                            ListaOrden::kPortada);
        // The image is asked for in device pixels so it stays sharp on dense screens: 44 at a
        // ratio of 1.5 asks for 66.
        const int lado = int(std::lround(ListaOrden::kPortada * dpr));
        std::optional<QImage> img;
        if (s.cover && !s.cover->isEmpty()) img = Imagenes::i().pedir(*s.cover, lado);
        if (img) {
            pintarImagenRedondeada(p, portada, theme::kRadioPortada, *img);
        } else {
            // Reached when there is no cover or pedir has no image to give; the song's own colour
            // replaces the default tint if it parses.
            QColor tinte = kTinteCover;
            if (auto c = colorHex(s.color)) tinte = QColor::fromRgba(c->rgba());
            pintarMarcador(p, portada, theme::kRadioPortada, tinte, QStringLiteral("music_note"),
                           ListaOrden::kPortada * 0.42);
        }
        // Must stay the same rectangle as ListaOrden::asa, or the drawn handle and the area that
        // reacts to the mouse would drift apart.
        const QRect asa(r.right() - ListaOrden::kAsa - theme::kEspacioS, r.top(), ListaOrden::kAsa,
                        r.height());
        pintarIcono(p, asa, QStringLiteral("drag_handle"), 24, theme::kTextoTenue);
        const int x = portada.right() + theme::kEspacioM;
        // Never negative, even when the row is too narrow for the cover and the handle together.
        const int ancho = std::max(0, asa.left() - theme::kEspacioS - x);
        QFont ft = theme::fuente(14.5, QFont::DemiBold);
        p.setFont(ft);
        p.setPen(theme::kTexto);
        // The title spans cy - 19 to cy + 1 and the subtitle the 18 px below it, so the pair is
        // centred on the row.
        p.drawText(QRect(x, cy - 19, ancho, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(ft).elidedText(s.title, Qt::ElideRight, ancho));
        QFont fs = theme::fuente(12.5);
        p.setFont(fs);
        p.setPen(theme::kTextoTenue);
        p.drawText(QRect(x, cy + 1, ancho, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(fs).elidedText(s.subtitle(), Qt::ElideRight, ancho));
        p.restore();
    }
};

}  // namespace

ListaOrden::ListaOrden(Contexto ctx, QWidget* padre)
    : QListView(padre), _ctx(ctx), _modelo(new Modelo(this)) {
    setModel(_modelo);
    setItemDelegate(new DelegadoOrden(this));
    prepararVistaLista(this);
    setAccessibleName(QStringLiteral("Ordenar canciones"));
    // A drag by the handle must not turn into a scroll gesture.
    setProperty("scrollRaton", false);
    // The delegate asks for covers while painting, so this signal has to repaint the viewport for
    // a cover that arrives later to replace its placeholder.
    connect(&Imagenes::i(), &Imagenes::lista, viewport(), qOverload<>(&QWidget::update));
}

void ListaOrden::ponerCanciones(const QList<Song>& canciones) {
    // Remembers the row number, not the song; if the order changed, the same place stays current,
    // and a row beyond a shorter list is not restored.
    const int actual = currentIndex().row();
    _modelo->poner(canciones);
    if (actual >= 0 && actual < canciones.size()) setCurrentIndex(_modelo->index(actual));
}

const QList<Song>& ListaOrden::canciones() const {
    return _modelo->canciones;
}

QRect ListaOrden::asa(int fila) const {
    const QRect r = visualRect(_modelo->index(fila));
    return QRect(r.right() - kAsa - theme::kEspacioS, r.top(), kAsa, r.height());
}

int ListaOrden::_huecoEn(int y) const {
    const int n = int(_modelo->canciones.size());
    // Adds the scroll offset, then rounds to the nearest row boundary: unscrolled, y = 29 gives
    // gap 0, y = 30 gives 1 and y = 90 gives 2. The clamp keeps a pointer above or below the rows
    // within 0..n.
    const int arriba = y + verticalOffset();
    return std::clamp((arriba + kAlto / 2) / kAlto, 0, n);
}

void ListaOrden::mousePressEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    // Only the left button on a handle starts a drag; other presses keep the normal list
    // behaviour.
    if (e->button() == Qt::LeftButton && i.isValid() && asa(i.row()).contains(e->position().toPoint())) {
        _arrastrada = i.row();
        _hueco = i.row();
        _yArrastre = e->position().toPoint().y();
        setCurrentIndex(i);
        viewport()->setCursor(Qt::ClosedHandCursor);
        viewport()->update();
        e->accept();
        return;
    }
    QListView::mousePressEvent(e);
}

void ListaOrden::mouseMoveEvent(QMouseEvent* e) {
    if (_arrastrada < 0) {
        const QModelIndex i = indexAt(e->position().toPoint());
        const bool sobreAsa = i.isValid() && asa(i.row()).contains(e->position().toPoint());
        viewport()->setCursor(sobreAsa ? Qt::OpenHandCursor : Qt::ArrowCursor);
        QListView::mouseMoveEvent(e);
        return;
    }
    // Each move within half a row, 30 px, of the top or bottom also shifts the scroll bar's value
    // by 15.
    _yArrastre = e->position().toPoint().y();
    _hueco = _huecoEn(_yArrastre);
    // Near the edges the list follows the drag.
    if (_yArrastre < kAlto / 2)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - kAlto / 4);
    else if (_yArrastre > viewport()->height() - kAlto / 2)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + kAlto / 4);
    viewport()->update();
}

void ListaOrden::mouseReleaseEvent(QMouseEvent* e) {
    if (_arrastrada < 0) {
        QListView::mouseReleaseEvent(e);
        return;
    }
    // The drag is cleared before alMover runs, so a handler that replaces the songs or asks for
    // arrastrada() finds no drag in progress.
    const int desde = _arrastrada;
    const int hasta = _huecoEn(e->position().toPoint().y());
    _arrastrada = -1;
    _hueco = -1;
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->update();
    // Gaps `desde` and `desde` + 1 are the two edges of the row itself, so dropping there changes
    // nothing; a plain click on the handle ends this way.
    if (alMover && hasta != desde && hasta != desde + 1) alMover(desde, hasta);
}

void ListaOrden::keyPressEvent(QKeyEvent* e) {
    const int fila = currentIndex().row();
    if (fila >= 0 && (e->modifiers() & Qt::ControlModifier)) {
        if (e->key() == Qt::Key_Up && fila > 0) {
            if (alMover) alMover(fila, fila - 1);
            // Set after the callback, because a ponerCanciones call made inside it puts the old
            // row number back; this keeps the moved song current for the next key press.
            setCurrentIndex(_modelo->index(fila - 1));
            return;
        }
        if (e->key() == Qt::Key_Down && fila + 1 < _modelo->canciones.size()) {
            // Gap `fila` + 1 is the row's own lower edge, so one step down needs `fila` + 2: row 1
            // goes to gap 3 and ends up as row 2.
            if (alMover) alMover(fila, fila + 2);
            setCurrentIndex(_modelo->index(fila + 1));
            return;
        }
    }
    QListView::keyPressEvent(e);
}

void ListaOrden::paintEvent(QPaintEvent* e) {
    // The rows are painted first so that the line and the floating row lie on top of them.
    QListView::paintEvent(e);
    // The upper check covers a song list that was replaced by a shorter one during the drag.
    if (_arrastrada < 0 || _arrastrada >= _modelo->canciones.size()) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // Where the row would land, then the row itself under the pointer.
    const int yHueco = _hueco * kAlto - verticalOffset();
    // The gap's content height less the scroll offset is the line's place in the viewport, the
    // reverse of what _huecoEn does.
    p.setPen(QPen(theme::kAcento, 2));
    p.drawLine(theme::kEspacioL, yHueco, viewport()->width() - theme::kEspacioL, yHueco);
    const QRect fila(0, _yArrastre - kAlto / 2, viewport()->width(), kAlto);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kSuperficieAlta);
    p.drawRoundedRect(QRectF(fila).adjusted(2, 1, -2, -1), theme::kRadioAzulejo * 2,
                      theme::kRadioAzulejo * 2);
    DelegadoOrden::pintarFila(p, fila, _modelo->canciones.at(_arrastrada), QStyle::State_None,
                              devicePixelRatioF());
}

}  // namespace lunavox::ui
