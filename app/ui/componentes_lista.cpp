/*
 * Shows songs as a list whose rows are painted, not built from widgets. The model holds the songs
 * and the text screen readers hear, a delegate paints a row, and the view turns presses, keys and
 * hovering into actions. Painting, tooltips and clicks share one layout calculation, so what is
 * drawn and what reacts stay in the same place. Audio, downloads, session and arriving pictures
 * trigger repaints, and the delegate reads their current state as it paints. The view also drives
 * two animations, the fade of arriving covers and the bars of the playing song.
 */
#include "componentes_lista.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <cmath>

#include "api.h"
#include "audio/handler.h"
#include "downloads.h"
#include "lanzar.h"
#include "session.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/componentes.h"
#include "ui/cuentas.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/screens/login.h"

namespace lunavox::ui {

namespace {

// Gap in pixels between a row's edge and its first or last element; it also pads the trailing icon
// on both sides.
constexpr int kMargen = 8;
constexpr int kHueco = 12;
constexpr int kAnchoDuracion = 48;
constexpr int kIconoDescarga = 14;
constexpr int kLargaMs = 500;
// Travel in pixels, counted as horizontal plus vertical, beyond which a press stops being a long
// press and its release stops being a click.
constexpr int kMoverAntesDeLarga = 8;
constexpr double kTitulo = 14.5;
constexpr double kSubtitulo = 12.5;
constexpr double kGrosorAnillo = 2.0;

// Gives 0 when there is no widget, which the layout then treats as a very narrow window.
int anchoVentana(const QWidget* w) {
    return w && w->window() ? w->window()->width() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Model

ModeloCanciones::ModeloCanciones(QObject* padre) : QAbstractListModel(padre) {}

// The songs are swapped inside a full reset because the view listens for modelReset to recompute
// its height and the state of the bars.
void ModeloCanciones::ponerCanciones(QList<Song> canciones) {
    beginResetModel();
    _canciones = std::move(canciones);
    endResetModel();
}

void ModeloCanciones::ponerNumerada(bool si) {
    if (si == _numerada) return;
    _numerada = si;
    // The empty check matters: with no songs the last row would be -1, and dataChanged would carry
    // invalid indexes.
    if (!_canciones.isEmpty()) emit dataChanged(index(0), index(int(_canciones.size()) - 1));
}

// The model needs its own copy of the trailing element because data() adds its text to what a
// screen reader hears; the delegate holds another copy for painting.
void ModeloCanciones::ponerFinal(std::optional<ElementoFinal> final_) {
    _final = std::move(final_);
    if (!_canciones.isEmpty()) emit dataChanged(index(0), index(int(_canciones.size()) - 1));
}

void ModeloCanciones::ponerInicial(std::optional<ElementoInicial> inicial) {
    _inicial = std::move(inicial);
    if (!_canciones.isEmpty()) emit dataChanged(index(0), index(int(_canciones.size()) - 1));
}

// A flat list: a valid parent has no children, so it reports 0 rows.
int ModeloCanciones::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : int(_canciones.size());
}

// Joins title, subtitle and duration with commas and skips an empty subtitle or duration, so no
// stray separator is read out.
QString ModeloCanciones::textoAccesible(const Song& s) {
    QStringList partes{s.title};
    if (!s.subtitle().isEmpty()) partes << s.subtitle();
    const QString d = formatoDuracion(s.duration);
    if (!d.isEmpty()) partes << d;
    return partes.join(QStringLiteral(", "));
}

QVariant ModeloCanciones::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= _canciones.size()) return {};
    const Song& s = _canciones.at(indice.row());
    switch (rol) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            QString t = textoAccesible(s);
            // The leading text goes in front and the trailing text at the end, so the spoken order
            // follows the row from left to right.
            if (_inicial && _inicial->texto) t = _inicial->texto(indice.row()) + QStringLiteral(", ") + t;
            if (_final) {
                const QString extra = _final->textoDe(indice.row(), s);
                if (!extra.isEmpty()) t += QStringLiteral(", ") + extra;
            }
            return t;
        }
        case RolCancion:
            // This role carries the row number, not the song; a caller has to look the song up in
            // the model with it.
            return QVariant::fromValue(indice.row());
        case RolPosicion:
            // Positions are counted from 1 for display, so row 0 gives 1; an unnumbered list gives
            // an empty value.
            return _numerada ? QVariant(indice.row() + 1) : QVariant();
        default:
            return {};
    }
}

// ---------------------------------------------------------------------------
// Layout

DisposicionFila DisposicionFila::de(const QRect& fila, const Song& s, int ventana, bool numerada,
                                    bool conPortada, int anchoFinal, int anchoInicial) {
    // Works from both ends: `x` moves right past the leading elements, `derecha` moves left past
    // the trailing ones, and title and subtitle get what remains between them. The order of the
    // steps is therefore the order on screen.
    DisposicionFila d;
    d.ancha = fila.width() >= theme::kAnchoFilaAncha;
    int x = fila.left() + kMargen;
    const int cy = fila.center().y();
    auto centrado = [&](int ancho, int alto) {
        // QRect::center() rounds up towards the top for even heights, so a pixel is added back. In
        // a 60 px row at 0 the centre is 29; a 40 px cover starts at 29 - 20 + 1 = 10 and leaves
        // 10 px above and below.
        return QRect(x, cy - alto / 2 + (fila.height() % 2 == 0), ancho, alto);
    };
    if (anchoInicial > 0) {
        d.inicio = centrado(anchoInicial, fila.height());
        x += anchoInicial;
    }
    if (numerada) {
        d.posicion = centrado(SongTile::kPosicion, SongTile::kPosicion);
        x += SongTile::kPosicion;
    }
    if (conPortada) {
        d.portada = centrado(SongTile::kPortada, SongTile::kPortada);
        x += SongTile::kPortada + kHueco;
    }
    const int inicioPrincipal = x;

    // From the right end inwards.
    int derecha = fila.right() - kMargen + 1;
    // `derecha` is the first pixel not available, hence the + 1 above, as QRect::right() is the
    // last pixel inside. A row 800 px wide at 0 starts with 799 - 8 + 1 = 792, and a 48 px element
    // then covers 744 to 791.
    auto aLaIzquierda = [&](int ancho, int alto) {
        derecha -= ancho;
        return QRect(derecha, cy - alto / 2, ancho, alto);
    };
    d.mas = aLaIzquierda(SongTile::kMas, SongTile::kMas);
    // Depends on the window's width, not the row's, and on a known duration above zero. When it is
    // off no room is kept, so the elements further left move right by the column's width.
    d.conDuracion = s.duration.value_or(0) > 0 && ventana > theme::kAnchoConDuracion;
    if (d.conDuracion) d.duracion = aLaIzquierda(kAnchoDuracion, SongTile::kAlto / 2);
    if (d.ancha) {
        // The 16 extra pixels are 8 on each side of the icon; this rectangle is also the heart's
        // click area.
        d.corazon = aLaIzquierda(SongTile::kCorazon + 16, SongTile::kCorazon + 16);
        // The column keeps its room when empty, so the work column lines up
        // down the list.
        d.conEscuchas = s.plays > 0;
        derecha -= kHueco;
        d.escuchas = aLaIzquierda(SongTile::kEscuchas, SongTile::kAlto / 2);
        d.conObra = s.work && !s.work->isEmpty() && !s.artist.isEmpty();
        if (d.conObra) {
            derecha -= kHueco;
            d.obra = aLaIzquierda(SongTile::kObra, SongTile::kAlto / 2);
        } else if (anchoFinal > 0) {
            // A row without a work keeps the column's room, so that the
            // trailing element lines up down the list.
            derecha -= kHueco + SongTile::kObra;
        }
    }
    if (anchoFinal > 0) {
        derecha -= kHueco;
        d.fin = aLaIzquierda(anchoFinal, SongTile::kAlto / 2);
    }
    // In a very narrow row the two ends can cross, so the width is held at 0 instead of going
    // negative.
    const int ancho = std::max(0, derecha - kHueco - inicioPrincipal);
    const int alto = fila.height();
    // The two lines form a 38 px block around the middle. In a 60 px row the title covers 11 to 30
    // and the subtitle 31 to 48, which leaves 11 px above and below.
    d.titulo = QRect(inicioPrincipal, fila.top() + alto / 2 - 19, ancho, 20);
    d.subtitulo = QRect(inicioPrincipal, fila.top() + alto / 2 + 1, ancho, 18);
    return d;
}

// ---------------------------------------------------------------------------
// Delegate

SongTile::SongTile(Contexto ctx, QObject* padre) : QStyledItemDelegate(padre), _ctx(ctx) {}

// Compares by id, so a song that appears twice in the list is marked in both rows.
bool SongTile::esActual(const Song& s) const {
    if (!_ctx.audio) return false;
    const auto a = _ctx.audio->actual();
    return a && a->id == s.id;
}

// The height is fixed because the view is told that its items are uniform and computes its full
// height as rows times this value.
QSize SongTile::sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex&) const {
    return {opcion.rect.width() > 0 ? opcion.rect.width() : theme::kAnchoFilaAncha, kAlto};
}

// The common source of row geometry for paint, helpEvent and the view's click handling. A model of
// another type gives an empty layout, in which no rectangle contains a point.
DisposicionFila SongTile::disposicion(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const {
    auto* m = qobject_cast<const ModeloCanciones*>(indice.model());
    if (!m) return {};
    const Song& s = m->cancion(indice.row());
    return DisposicionFila::de(opcion.rect, s, anchoVentana(opcion.widget), m->numerada(), _conPortada,
                               _final ? _final->ancho : 0, _inicial ? _inicial->ancho : 0);
}

void SongTile::paint(QPainter* p, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const {
    auto* m = qobject_cast<const ModeloCanciones*>(indice.model());
    if (!m) return;
    const Song& s = m->cancion(indice.row());
    const DisposicionFila d = disposicion(opcion, indice);
    const bool actual = esActual(s);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (opcion.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        p->setPen(Qt::NoPen);
        // A row with both focus and hover gets the focus colour.
        p->setBrush((opcion.state & QStyle::State_HasFocus) ? theme::kPulsado : theme::kHover);
        p->drawRoundedRect(QRectF(opcion.rect).adjusted(2, 1, -2, -1), theme::kRadioAzulejo * 2,
                           theme::kRadioAzulejo * 2);
    }

    // The callback paints between its own save and restore, so a pen, font or clip it sets does
    // not leak into the rest of the row.
    if (_inicial && _inicial->pintar && !d.inicio.isEmpty()) {
        p->save();
        _inicial->pintar(*p, d.inicio, indice.row());
        p->restore();
    }

    // Leading slot.
    if (m->numerada()) {
        // The playing row shows the bars in place of its number. Their phase is pushed in by the
        // view through ponerFase, as the delegate has no timer of its own.
        if (actual) {
            const QRectF barras(d.posicion.center().x() - 7, d.posicion.center().y() - 7, 14, 14);
            BarrasSonando::pintar(*p, barras, _fase, theme::kAcento);
        } else {
            p->setFont(theme::fuente(13));
            p->setPen(theme::kTextoTenue);
            p->drawText(d.posicion, Qt::AlignCenter, QString::number(indice.row() + 1));
        }
    }

    // Cover: the downloaded file first, then the address; the placeholder
    // under a picture that is still fading in.
    if (_conPortada) {
        const double dpr = opcion.widget ? opcion.widget->devicePixelRatioF() : 1.0;
        // The side is in device pixels, so a screen with ratio 2 asks for a picture twice as wide.
        // It is also part of the key used to look up the arrival time below.
        const int lado = int(std::lround(kPortada * dpr));
        std::optional<QImage> img;
        std::optional<QString> archivo = _ctx.descargas ? _ctx.descargas->rutaPortada(s.id) : std::nullopt;
        double opacidad = 1.0;
        if (archivo) img = Imagenes::i().archivo(*archivo, lado);
        // The address is a fallback for songs with no downloaded cover path. If a path exists but
        // its picture is not there, the row shows the placeholder and does not ask for the
        // address.
        if (!archivo && s.cover && !s.cover->isEmpty()) {
            img = Imagenes::i().pedir(*s.cover, lado);
            if (img) {
                // A cover fades in when its arrival was recorded: 100 ms after it, 100 / 250 gives
                // an opacity of 0.4. A picture with no record is drawn at full opacity at once, so
                // scrolling back does not repeat the fade.
                auto it = _llegadas.constFind(Imagenes::clave(*s.cover, lado));
                if (it != _llegadas.cend())
                    opacidad = std::clamp(double(Reloj::i().ahora() - *it) / kFundidoImagen, 0.0, 1.0);
            }
        }
        // The placeholder is drawn first and the picture over it, so a half transparent cover
        // blends with the placeholder and not with the bare background.
        if (!img || opacidad < 1.0) {
            QColor tinte = kTinteCover;
            if (auto c = colorHex(s.color)) tinte = QColor::fromRgba(c->rgba());
            pintarMarcador(*p, d.portada, theme::kRadioPortada, tinte, QStringLiteral("music_note"),
                           kPortada * 0.42);
        }
        if (img) pintarImagenRedondeada(*p, d.portada, theme::kRadioPortada, *img, opacidad);
    }

    // Title.
    QFont ft = theme::fuente(kTitulo, QFont::DemiBold);
    p->setFont(ft);
    p->setPen(actual ? theme::kAcento : theme::kTexto);
    p->drawText(d.titulo, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(ft).elidedText(unaLinea(s.title), Qt::ElideRight, d.titulo.width()));

    // Second line: download state, type, subtitle.
    QFont fs = theme::fuente(kSubtitulo);
    p->setFont(fs);
    const QFontMetrics ms(fs);
    // From here `x` is the cursor of the second line: the download mark, the type and the
    // separator each advance it, and the subtitle takes what is left.
    int x = d.subtitulo.left();
    const int yc = d.subtitulo.center().y();
    if (_ctx.descargas && _ctx.descargas->descargada(s.id)) {
        pintarIcono(*p, QRectF(x, yc - kIconoDescarga / 2.0, kIconoDescarga, kIconoDescarga),
                    QStringLiteral("download_done"), kIconoDescarga, theme::kVerde);
        x += kIconoDescarga + theme::kEspacioXs;
    } else if (_ctx.descargas && _ctx.descargas->bajando(s.id)) {
        const double f = _ctx.descargas->progreso().value(s.id);
        // The ring is inset by 1 px because its 2 px pen is drawn centred on the outline; this way
        // the stroke stays within the 14 px icon box.
        const QRectF anillo(x + 1, yc - kIconoDescarga / 2.0 + 1, kIconoDescarga - 2, kIconoDescarga - 2);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(theme::alfa(theme::kVerde, 0.25), kGrosorAnillo));
        p->drawEllipse(anillo);
        p->setPen(QPen(theme::kVerde, kGrosorAnillo, Qt::SolidLine, Qt::FlatCap));
        // Qt measures arcs in sixteenths of a degree, with 90 at twelve o'clock and negative spans
        // running clockwise. Progress 0.25 gives a span of -1440, a quarter turn from the top.
        p->drawArc(anillo, 90 * 16, -int(std::clamp(f, 0.0, 1.0) * 360 * 16));
        x += kIconoDescarga + theme::kEspacioXs;
    }
    // The type \"other\" gets neither label nor separator, so the subtitle starts right after the
    // download mark.
    if (s.type != QLatin1String("other")) {
        const QString tipo = LV::nombreTipo(s.type);
        p->setPen(QColor::fromRgba(LV::tipo(s.type).rgba()));
        p->drawText(QRect(x, d.subtitulo.top(), d.subtitulo.right() - x, d.subtitulo.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, tipo);
        x += ms.horizontalAdvance(tipo);
        const QString punto = QStringLiteral(" · ");
        p->setPen(theme::kTextoTenue);
        p->drawText(QRect(x, d.subtitulo.top(), std::max(0, d.subtitulo.right() - x), d.subtitulo.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, punto);
        x += ms.horizontalAdvance(punto);
    }
    p->setPen(theme::kTextoTenue);
    // A long type label can use up the line; the width then stops at 0.
    const int resto = std::max(0, d.subtitulo.right() - x);
    p->drawText(QRect(x, d.subtitulo.top(), resto, d.subtitulo.height()), Qt::AlignLeft | Qt::AlignVCenter,
                ms.elidedText(unaLinea(s.subtitle()), Qt::ElideRight, resto));

    // The trailing element: its icon at the far end, its text before it.
    if (_final && !d.fin.isEmpty()) {
        QRect resto = d.fin;
        if (!_final->icono.isEmpty()) {
            // The icon's slot includes its padding but cannot exceed the room given. With a 20 px
            // icon in a 100 px element, 36 px go to the icon and 64 to the text; if nothing is
            // left the text is skipped.
            const int lado = std::min(_final->ladoIcono + kMargen * 2, resto.width());
            pintarIcono(*p, QRect(resto.right() - lado + 1, resto.top(), lado, resto.height()), _final->icono,
                        _final->ladoIcono, theme::kTextoTenue);
            resto.setRight(resto.right() - lado);
        }
        const QString t = _final->textoDe(indice.row(), s);
        if (!t.isEmpty() && resto.width() > 0) {
            p->setFont(fs);
            p->setPen(theme::kTextoTenue);
            p->drawText(resto, Qt::AlignRight | Qt::AlignVCenter,
                        ms.elidedText(t, Qt::ElideRight, resto.width()));
        }
    }

    // Wide columns.
    if (d.conObra) {
        p->setPen(theme::kTextoTenue);
        p->drawText(d.obra, Qt::AlignLeft | Qt::AlignVCenter,
                    ms.elidedText(unaLinea(*s.work), Qt::ElideRight, d.obra.width()));
    }
    if (d.conEscuchas) {
        p->setPen(theme::kTextoTenue);
        p->drawText(d.escuchas, Qt::AlignRight | Qt::AlignVCenter, formatoNumero(s.plays));
    }
    if (d.ancha) {
        // Read from the session on each paint; the view repaints when the session changes, so the
        // row keeps no favourite state.
        const bool fav = _ctx.sesion && _ctx.sesion->esFavorita(s.id);
        pintarIcono(*p, d.corazon, fav ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
                    kCorazon, fav ? theme::kAcento : theme::kGrisOscuro);
    }
    if (d.conDuracion) {
        QFont fd = theme::fuente(13);
        p->setFont(fd);
        p->setPen(theme::kTextoTenue);
        p->drawText(d.duracion, Qt::AlignRight | Qt::AlignVCenter, formatoDuracion(s.duration));
    }
    pintarIcono(*p, d.mas, QStringLiteral("more_vert"), 20, theme::kTextoTenue);
    p->restore();
}

bool SongTile::helpEvent(QHelpEvent* e, QAbstractItemView* vista, const QStyleOptionViewItem& opcion,
                         const QModelIndex& indice) {
    auto* m = qobject_cast<const ModeloCanciones*>(indice.model());
    // Events other than tooltips, and models of another type, go to the base delegate.
    if (!m || e->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(e, vista, opcion, indice);
    const Song& s = m->cancion(indice.row());
    const DisposicionFila d = disposicion(opcion, indice);
    QString texto;
    if (d.mas.contains(e->pos()))
        texto = QStringLiteral("Más opciones");
    else if (d.conEscuchas && d.escuchas.contains(e->pos()))
        texto = textoEscuchas(s.plays);
    else if (_final && d.fin.contains(e->pos())) {
        // The help text wins; without one the element's own text is shown in full, which helps
        // when the row had to shorten it.
        texto = _final->ayuda;
        const QString t = _final->textoDe(indice.row(), s);
        if (texto.isEmpty()) texto = t;
    } else if (d.ancha && d.corazon.contains(e->pos()))
        texto = _ctx.sesion && _ctx.sesion->esFavorita(s.id) ? QStringLiteral("Quitar de favoritas")
                                                             : QStringLiteral("Añadir a favoritas");
    // Over a part with no tip, the previous tooltip is hidden so that it does not linger there,
    // and the event counts as handled.
    if (texto.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(e->globalPos(), ayudaPlana(texto), vista);
    return true;
}

// Records when the picture with this key arrived; paint measures the fade from that moment. A
// repeated key overwrites the time and so restarts its fade.
void SongTile::marcarLlegada(const QString& clave) {
    _llegadas.insert(clave, Reloj::i().ahora());
}

// Drops arrivals whose fade is over, so the table does not keep growing. This changes nothing on
// screen, since a missing record already means full opacity; younger records stay until a later
// call.
void SongTile::olvidarLlegadas() {
    const qint64 ahora = Reloj::i().ahora();
    for (auto it = _llegadas.begin(); it != _llegadas.end();) {
        if (ahora - *it >= kFundidoImagen)
            it = _llegadas.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------------------
// View

void prepararVistaLista(QListView* vista) {
    // Lets Qt measure one row and reuse the size, which holds just as long as the delegate gives
    // the same height for all of them.
    vista->setUniformItemSizes(true);
    vista->setMouseTracking(true);
    vista->setFrameShape(QFrame::NoFrame);
    vista->setSelectionMode(QAbstractItemView::SingleSelection);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vista->setAttribute(Qt::WA_Hover);
    // The rows are painted on the viewport, so it needs hover events as well as the view itself.
    vista->viewport()->setAttribute(Qt::WA_Hover);
    vista->setStyleSheet(QStringLiteral("QListView { background: transparent; outline: none; }"));
}

ListaCanciones::ListaCanciones(Contexto ctx, QWidget* padre)
    : QListView(padre), _ctx(ctx), _modelo(new ModeloCanciones(this)), _delegado(new SongTile(ctx, this)) {
    setModel(_modelo);
    setItemDelegate(_delegado);
    prepararVistaLista(this);
    setAccessibleName(QStringLiteral("Canciones"));

    // The signal gives a key, not a row. The arrival is stamped before the repaints start, and the
    // animation merely supplies those repaints: its value is ignored, because paint works out each
    // cover's opacity from its own arrival time.
    connect(&Imagenes::i(), &Imagenes::lista, this, [this](const QString& k) {
        _delegado->marcarLlegada(k);
        if (!_fundido) _fundido = new Animacion(this);
        _fundido->iniciar(
            0, 1, kFundidoImagen, QEasingCurve(QEasingCurve::Linear),
            [this](double) { viewport()->update(); }, [this] { _delegado->olvidarLlegadas(); });
    });
    if (_ctx.audio) {
        // A song change alters the title colour and the leading slot of two rows, the old and the
        // new, so the whole viewport is repainted. A change of playing state below just starts or
        // stops the bars.
        connect(&_ctx.audio->cancionActual(), &ObservableBase::cambio, this, [this] {
            _seguirBarras();
            viewport()->update();
        });
        connect(_ctx.audio, &MusicHandler::estadoCambiado, this, [this] { _seguirBarras(); });
    }
    if (_ctx.descargas)
        connect(_ctx.descargas, &Downloads::cambio, viewport(), qOverload<>(&QWidget::update));
    if (_ctx.sesion) connect(_ctx.sesion, &Session::cambio, viewport(), qOverload<>(&QWidget::update));
    connect(_modelo, &QAbstractItemModel::modelReset, this, [this] {
        _actualizarAlto();
        _seguirBarras();
    });
}

// When set, the view grows to hold all its rows and shows no vertical bar, for use inside a page
// that does the scrolling.
void ListaCanciones::ajustarAlContenido(bool si) {
    _ajustar = si;
    setVerticalScrollBarPolicy(si ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setProperty("scrollRaton", !si);
    _actualizarAlto();
}

void ListaCanciones::_actualizarAlto() {
    if (!_ajustar) return;
    setFixedHeight(_modelo->rowCount() * SongTile::kAlto + 2);
}

// Must use the same formula as _actualizarAlto, or a layout would be offered a height that differs
// from the fixed one.
QSize ListaCanciones::sizeHint() const {
    if (_ajustar) return {theme::kAnchoFilaAncha, _modelo->rowCount() * SongTile::kAlto + 2};
    return QListView::sizeHint();
}

// Brings the animation in line with the current state and can be called at any time: it does
// nothing if already right. The bars need a visible view, playing audio and a current song.
// `_ciclo` exists just while they move, so the pointer doubles as the running flag.
void ListaCanciones::_seguirBarras() {
    const bool animar = isVisible() && _ctx.audio && _ctx.audio->sonando() && _ctx.audio->actual();
    if (!animar) {
        if (_ciclo) {
            // Saves the phase before the cycle is deleted, so the bars resume where they froze. A
            // base of 0.7 and a cycle at 0.5 make 1.2, which wraps to 0.2.
            _base = std::fmod(_base + _ciclo->valor(), 1.0);
            delete _ciclo;
            _ciclo = nullptr;
        }
        return;
    }
    if (_ciclo) return;
    _ciclo = new Ciclo(BarrasSonando::kCiclo, Ciclo::Modo::Repetir, this);
    _ciclo->soloALaVista(viewport());
    connect(_ciclo, &Ciclo::cambio, this, [this] {
        _delegado->ponerFase(std::fmod(_base + _ciclo->valor(), 1.0));
        if (!_ctx.audio) return;
        // Asked again on each tick because the song can change or end while the cycle runs.
        const auto a = _ctx.audio->actual();
        if (!a) return;
        // Only the current row moves; the others stay as they were painted.
        const auto& canciones = _modelo->canciones();
        const QRect visible = viewport()->rect();
        // Starts at the row under the top left corner and stops at the first one below the
        // viewport, so a tick costs the visible rows and not the whole list.
        const QModelIndex primera = indexAt(visible.topLeft());
        const int desde = primera.isValid() ? primera.row() : 0;
        for (int i = desde; i < canciones.size(); ++i) {
            const QRect r = visualRect(_modelo->index(i));
            if (r.top() > visible.bottom()) break;
            if (canciones[i].id == a->id) viewport()->update(r);
        }
    });
    _ciclo->iniciar();
}

void ListaCanciones::ponerInicial(std::optional<ElementoInicial> inicial) {
    // The delegate paints the element and reserves its width, while the model speaks its text, so
    // both must get it. The delegate is given its copy first because the next line moves the value
    // away.
    _delegado->ponerInicial(inicial);
    _modelo->ponerInicial(std::move(inicial));
    viewport()->update();
}

void ListaCanciones::ponerFinal(std::optional<ElementoFinal> final_) {
    // Copy first, then move, as for the leading element; swapping the two lines would hand the
    // delegate a moved-from value.
    _delegado->ponerFinal(final_);
    _modelo->ponerFinal(std::move(final_));
    viewport()->update();
}

DisposicionFila ListaCanciones::disposicionFila(int fila) const {
    const QModelIndex i = _modelo->index(fila);
    if (!i.isValid()) return {};
    QStyleOptionViewItem o;
    // Fills in the widget as well, from which the layout reads the window's width. Without it the
    // width would be 0 and the click areas could differ from the painted columns.
    initViewItemOption(&o);
    o.rect = visualRect(i);
    return _delegado->disposicion(o, i);
}

void ListaCanciones::tocar(int fila) {
    if (fila >= 0 && fila < _modelo->rowCount() && _alTocar) _alTocar(fila);
}

void ListaCanciones::abrirMenu(int fila, QPoint global) {
    if (fila < 0 || fila >= _modelo->rowCount()) return;
    menuCancion(_ctx, this, global, _modelo->cancion(fila), _playlist);
}

// The song is taken by value because the coroutine outlives the call: a reference into the model
// could dangle once the list is replaced during an await.
QCoro::Task<> ListaCanciones::_alternarFavorita(Song s) {
    QPointer<ListaCanciones> self(this);
    Session* sesion = _ctx.sesion;
    if (!sesion) co_return;
    // The view can be destroyed while the listener signs in, so `self` is checked after the wait.
    // From here on the code uses the local session pointer and does not touch members.
    if (!co_await exigirSesion(this, sesion) || !self) co_return;
    try {
        co_await sesion->alternarFavorita(std::move(s));
    } catch (const ApiError& e) {
        // Checked again, since the view may also have gone during the request; the message then
        // has nowhere to appear.
        if (self) aviso(self, e.mensaje);
    }
}

void ListaCanciones::mousePressEvent(QMouseEvent* e) {
    QListView::mousePressEvent(e);
    _pulsada = indexAt(e->position().toPoint());
    _puntoPulsado = e->position().toPoint();
    _largaHecha = false;
    if (e->button() != Qt::LeftButton || !_pulsada.isValid()) return;
    // A ticket for the delayed check, which cannot be recalled but can be made stale. If this
    // press takes 5 and the release raises the counter to 6, the check wakes after 500 ms, sees 5
    // against 6 and does nothing.
    const int turno = ++_turnoLarga;
    Reloj::i().despues(kLargaMs, this, [this, turno] {
        if (turno != _turnoLarga || !_pulsada.isValid()) return;
        // Tells the coming release that the press was already used, so letting go does not also
        // play the song.
        _largaHecha = true;
        abrirMenu(_pulsada.row(), viewport()->mapToGlobal(_puntoPulsado));
    });
}

void ListaCanciones::mouseMoveEvent(QMouseEvent* e) {
    // Moving 5 px across and 4 down makes 9, over the limit of 8, so the pending long press is
    // dropped. Moves with no button held also pass here, as mouse tracking is on; raising the
    // counter then has no effect.
    if ((e->position().toPoint() - _puntoPulsado).manhattanLength() > kMoverAntesDeLarga) ++_turnoLarga;
    QListView::mouseMoveEvent(e);
}

void ListaCanciones::mouseReleaseEvent(QMouseEvent* e) {
    QListView::mouseReleaseEvent(e);
    // Raised before the checks below, so a release that is not a click still cancels the long
    // press.
    ++_turnoLarga;
    const QModelIndex aqui = indexAt(e->position().toPoint());
    // A click needs the left button, no long press already served, and a release on the row that
    // was pressed.
    if (e->button() != Qt::LeftButton || _largaHecha || !aqui.isValid() || aqui != _pulsada) return;
    if ((e->position().toPoint() - _puntoPulsado).manhattanLength() > kMoverAntesDeLarga) return;
    const DisposicionFila d = disposicionFila(aqui.row());
    const QPoint p = e->position().toPoint();
    const auto& final_ = _delegado->final_();
    // Without a callback the trailing element is not a target of its own, and a click on it plays
    // the row like the rest of its surface.
    if (final_ && final_->alPulsar && d.fin.contains(p)) {
        final_->alPulsar(aqui.row());
    } else if (d.mas.contains(p)) {
        abrirMenu(aqui.row(), viewport()->mapToGlobal(d.mas.bottomLeft()));
    } else if (d.ancha && d.corazon.contains(p)) {
        lanzar("Favorita", _alternarFavorita(_modelo->cancion(aqui.row())));
    } else {
        tocar(aqui.row());
    }
}

// Opens the same menu as the long press and the row's button, at the pointer; outside the rows
// nothing opens.
void ListaCanciones::contextMenuEvent(QContextMenuEvent* e) {
    const QModelIndex i = indexAt(e->pos());
    if (i.isValid()) {
        abrirMenu(i.row(), e->globalPos());
        e->accept();
    }
}

void ListaCanciones::keyPressEvent(QKeyEvent* e) {
    // Keys act on the current row. With none, or for other keys, the event goes to the base view,
    // which handles moving through the list.
    const QModelIndex i = currentIndex();
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (i.isValid()) {
                tocar(i.row());
                return;
            }
            break;
        case Qt::Key_Menu:
            if (i.isValid()) {
                abrirMenu(i.row(), viewport()->mapToGlobal(visualRect(i).center()));
                return;
            }
            break;
        default:
            break;
    }
    QListView::keyPressEvent(e);
}

void ListaCanciones::showEvent(QShowEvent* e) {
    QListView::showEvent(e);
    // Runs after the base handler; the bars depend on visibility, so they start here if the song
    // was already playing.
    _seguirBarras();
}

void ListaCanciones::hideEvent(QHideEvent* e) {
    QListView::hideEvent(e);
    // Hiding stops the cycle and saves its phase, so a hidden list does not keep ticking.
    _seguirBarras();
}

void ListaCanciones::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    // Wide and narrow rows change with the width.
    viewport()->update();
}

}  // namespace lunavox::ui
