/*
 * Builds the player's lyrics and queue panels from the state of the audio handler, and saves the
 * queue as a playlist. The lyrics panel listens to the index: it puts up a spinner, asks the
 * service for the song and swaps in a Letras view, while a turn number drops answers that a later
 * change has overtaken. The queue panel folds bursts of change signals into one deferred rebuild
 * that replaces its whole body. The upcoming list turns drags into moves and removals on the
 * handler and paints them over the base rows; it does not edit its own rows.
 */
#include "reproductor_paneles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "api.h"
#include "audio/handler.h"
#include "formato.h"
#include "lanzar.h"
#include "session.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/cuentas.h"
#include "ui/dialogos_playlist.h"
#include "ui/iconos.h"
#include "ui/letras.h"
#include "ui/menus.h"
#include "ui/screens/login.h"
#include "ui/visibilidad.h"

namespace lunavox::ui {

namespace {

constexpr int kLadoGirador = 32;
constexpr int kRelleno = 20;
// Pixels of movement that leave a press undecided in ListaCola. Beyond it, mouseMoveEvent makes
// the press a swipe or gives the gesture up.
constexpr int kMoverAntesDeGesto = 8;
constexpr int kAnimDeslizar = 200;
constexpr int kAnchoAsa = 40;
constexpr int kIconoBorrar = 22;

QLabel* etiqueta(const QString& texto, QWidget* padre, const QColor& color, QFont fuente,
                 const char* nombre = nullptr) {
    auto* l = new QLabel(texto, padre);
    // The queue's origin reaches one of these labels, so text is taken literally; with automatic
    // detection a tag inside it would be read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    if (nombre) l->setObjectName(QString::fromLatin1(nombre));
    return l;
}

QLabel* textoCentrado(const QString& texto, QWidget* padre, const char* nombre) {
    auto* l = etiqueta(texto, padre, theme::kTextoTenue, theme::fuente(theme::Estilo::Cuerpo), nombre);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// takeAt hands the item to the caller, hence the delete. The widget goes through deleteLater, so
// one that is still handling an event can finish. Widgets inside a nested layout are not reached,
// so use this on flat layouts.
void vaciar(QLayout* capa) {
    while (QLayoutItem* it = capa->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// PanelLetra

PanelLetra::PanelLetra(Contexto ctx, double tamanoBase, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _base(tamanoBase) {
    setObjectName(QStringLiteral("panelLetra"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    if (_ctx.audio) {
        connect(&_ctx.audio->indice(), &ObservableBase::cambio, this, &PanelLetra::_reconstruir);
        // Out of sight the text does not follow the song; it catches up when seen.
        auto* vista = new Visibilidad(this);
        connect(vista, &Visibilidad::cambio, this, [this](bool si) {
            if (si) _progreso();
        });
        connect(_ctx.audio, &MusicHandler::posicionCambiada, this, [this, vista] {
            if (vista->vista()) _progreso();
        });
    }
    // The signals above report later changes, so the first content has to be asked for here.
    _reconstruir();
}

// Swaps the panel's single content; null leaves it empty. The cast makes _letras null for the
// spinner and the failure text, which is how _progreso and _pedir tell that no lyrics view is up.
void PanelLetra::_mostrar(QWidget* w) {
    vaciar(layout());
    _letras = qobject_cast<Letras*>(w);
    _contenido = w;
    if (w) layout()->addWidget(w);
}

void PanelLetra::_reconstruir() {
    const std::optional<Song> actual = _ctx.audio ? _ctx.audio->actual() : std::nullopt;
    // Raised before the check for a song, so that even an emptied queue invalidates the requests
    // still on their way.
    const int turno = ++_turno;
    if (!actual) {
        _id.reset();
        _conLetra.reset();
        _mostrar(nullptr);
        return;
    }
    _id = actual->id;
    // The same song keeps what it shows while it is asked for again.
    if (_conLetra != actual->id) {
        // Cleared together with the old view: until _pedir succeeds no song counts as shown, so a
        // failed request starts again from the spinner at the next index change.
        _conLetra.reset();
        auto* espera = new QWidget(this);
        auto* c = new QVBoxLayout(espera);
        c->addStretch(1);
        c->addWidget(new Girador(espera, kLadoGirador, theme::kAcento, 3, 1000), 0, Qt::AlignCenter);
        c->addStretch(1);
        espera->setObjectName(QStringLiteral("cargandoLetra"));
        espera->setAccessibleName(QStringLiteral("Cargando la letra"));
        _mostrar(espera);
    }
    lanzar("Letra", _pedir(actual->id, turno));
}

QCoro::Task<> PanelLetra::_pedir(qint64 id, int turno) {
    // The panel can be destroyed while the request is awaited, and a coroutine does not stop for
    // that. No member may be touched after the co_await before this pointer is checked.
    QPointer<PanelLetra> yo(this);
    std::optional<SongDetail> detalle;
    try {
        detalle = co_await Api::i().cancion(id);
    } catch (const ApiError&) {
    }
    // The pointer is tested first because reading _turno needs a living panel. Skipping from song
    // A to B raises the turn from 1 to 2, so A's late answer, still holding 1, ends here and
    // cannot cover B.
    if (!yo || turno != _turno) co_return;
    if (!detalle) {
        // A failure while the lyrics of this song are shown keeps them.
        if (_conLetra == id) co_return;
        _mostrar(textoCentrado(QStringLiteral("No se pudo cargar la letra."), this, "falloLetra"));
        co_return;
    }
    // The same song came back, for instance after its index moved: the view on screen stays
    // instead of being replaced by a fresh one.
    if (_conLetra == id && _letras) co_return;
    _conLetra = id;
    _mostrar(new Letras(detalle->lyrics, _ctx, _base, QMargins(kRelleno, kRelleno, kRelleno, kRelleno), true,
                        this));
    // Places the new view at the current position at once; otherwise it would sit at its start
    // until the next position signal.
    _progreso();
}

void PanelLetra::_progreso() {
    if (!_letras || !_ctx.audio) return;
    const std::optional<Song> s = _ctx.audio->actual();
    // Without a catalogue duration the text stays at its top.
    const double total = s && s->duration && *s->duration > 0 ? double(*s->duration) * 1000 : 0;
    // Passes a fraction of the song, not a time. A duration of 200 becomes a total of 200000, so a
    // position count of 50000 gives 0.25.
    _letras->alProgreso(total > 0 ? double(_ctx.audio->posicion().count()) / total : 0);
}

// ---------------------------------------------------------------------------
// ListaCola

ListaCola::ListaCola(Contexto ctx, QWidget* padre)
    : ListaCanciones(ctx, padre), _ctx(ctx), _anim(new Animacion(this)) {
    setObjectName(QStringLiteral("listaCola"));
    setAccessibleName(QStringLiteral("A continuación"));
    // Dragging belongs to the rows here (reorder, swipe); the wheel and the
    // bar scroll.
    setProperty("scrollRaton", false);
    // The handle is the row's end element. mousePressEvent compares the press with that area
    // (`fin`) to choose between reordering and a possible swipe.
    ElementoFinal asa;
    asa.ancho = kAnchoAsa;
    asa.icono = QStringLiteral("drag_handle");
    asa.ayuda = QStringLiteral("Arrastrar para reordenar");
    ponerFinal(asa);
}

QString ListaCola::idFila(int fila) const {
    // A row that no longer exists gets an empty id, which differs from the id stored at the press,
    // so a gesture on a vanished row ends without touching the queue. Otherwise row 2 with
    // _primera 3 and song 91 gives "cola-91-5".
    if (fila < 0 || fila >= modelo()->rowCount()) return {};
    return QStringLiteral("cola-%1-%2").arg(modelo()->cancion(fila).id).arg(_primera + fila);
}

std::optional<std::pair<int, int>> ListaCola::movimiento(int indice, int a, int b) {
    // The gaps just above and just below a row both leave it where it is. Going down, taking the
    // row out shifts the later ones up by one, hence the missing + 1: with index 2, row 0 into gap
    // 3 is {3, 5}. Going up nothing shifts: row 3 into gap 1 is {6, 4}.
    if (b == a || b == a + 1) return std::nullopt;
    if (b > a) return std::pair{indice + 1 + a, indice + b};
    return std::pair{indice + 1 + a, indice + 1 + b};
}

int ListaCola::_hueco(int y) const {
    // Adding half a row rounds to the nearest boundary: the upper half of a row means the gap
    // above it, the lower half the gap below. If rows were 60 high, content y 80 would give gap 1
    // and 95 gap 2. The clamp keeps a pointer outside the rows on the first or last gap.
    const int alto = SongTile::kAlto;
    const int enContenido = y + verticalOffset();
    return std::clamp((enContenido + alto / 2) / alto, 0, modelo()->rowCount());
}

void ListaCola::mousePressEvent(QMouseEvent* e) {
    _gesto = Gesto::Ninguno;
    _dx = 0;
    const QPoint p = e->position().toPoint();
    const QModelIndex i = indexAt(p);
    if (e->button() == Qt::LeftButton && i.isValid()) {
        _fila = i.row();
        // Remembers the song and its queue position, not just the row number, because the rows can
        // be replaced before the button is released.
        _idGesto = idFila(_fila);
        _inicio = p;
        _y = p.y();
        // A press on the handle is kept from the base list, so it cannot also count as a tap on
        // the song.
        if (disposicionFila(_fila).fin.contains(p)) {
            _gesto = Gesto::Reordenar;
            setCursor(Qt::ClosedHandCursor);
            viewport()->update();
            e->accept();
            return;
        }
        // Not yet known to be a tap or a swipe. The base list gets the press as well, since a tap
        // is its business.
        _gesto = Gesto::Quizas;
    }
    ListaCanciones::mousePressEvent(e);
}

void ListaCola::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (_gesto == Gesto::Reordenar) {
        _y = p.y();
        viewport()->update();
        e->accept();
        return;
    }
    if (_gesto == Gesto::Quizas) {
        const QPoint d = p - _inicio;
        // Only a mostly horizontal move to the left becomes a swipe. From the press, (-9, 3) is
        // one, (2, 9) gives the gesture up, and (-5, 2) is still undecided with a length of 7.
        if (d.x() < -kMoverAntesDeGesto && std::abs(d.x()) > std::abs(d.y()))
            _gesto = Gesto::Deslizar;
        else if (d.manhattanLength() > kMoverAntesDeGesto)
            _gesto = Gesto::Ninguno;
    }
    if (_gesto == Gesto::Deslizar) {
        // Stops at zero, so a swipe taken back to the right returns the row to its place and no
        // further.
        _dx = std::min(0, p.x() - _inicio.x());
        viewport()->update();
    }
    ListaCanciones::mouseMoveEvent(e);
}

void ListaCola::mouseReleaseEvent(QMouseEvent* e) {
    if (_gesto == Gesto::Reordenar) {
        _gesto = Gesto::Ninguno;
        unsetCursor();
        viewport()->update();
        e->accept();
        // The rows may have changed under the drag: act only on the row it began with.
        if (_ctx.audio && idFila(_fila) == _idGesto) {
            // _primera is the current index plus one, so one less is the index that `movimiento`
            // expects. It returns none for a drop in the same place, and the handler is then left
            // alone.
            if (auto m = movimiento(_primera - 1, _fila, _hueco(e->position().toPoint().y())))
                _ctx.audio->moverEnCola(m->first, m->second);
        }
        return;
    }
    if (_gesto == Gesto::Deslizar) {
        ListaCanciones::mouseReleaseEvent(e);  // moved too far to be a tap
        _terminarDeslizar();
        return;
    }
    _gesto = Gesto::Ninguno;
    ListaCanciones::mouseReleaseEvent(e);
}

void ListaCola::_terminarDeslizar() {
    const int ancho = std::max(1, viewport()->width());
    // _dx is negative during a swipe. In a view 400 wide the limit is 140: a swipe of 150 removes
    // the row, one of 130 lets it slide back.
    const bool quitar = -_dx > ancho * kUmbralQuitar;
    // Copied for the closing callback, since a new press during the animation overwrites the
    // members.
    const QString id = _idGesto;
    const int fila = _fila;
    _gesto = Gesto::Deslizar;  // still painted while it slides out or back
    _anim->iniciar(
        _dx, quitar ? -ancho : 0, kAnimDeslizar, theme::kCurvaSalida,
        [this](double v) {
            _dx = int(std::lround(v));
            viewport()->update();
        },
        [this, quitar, id, fila] {
            _gesto = Gesto::Ninguno;
            _dx = 0;
            viewport()->update();
            // The queue may have changed during the slide. The id holds song and position, so a
            // match means the same song is still at the same place.
            if (quitar && _ctx.audio && idFila(fila) == id) _ctx.audio->quitarDeCola(_primera + fila);
        });
}

void ListaCola::paintEvent(QPaintEvent* e) {
    ListaCanciones::paintEvent(e);
    // _fila outlives the gesture and the rows can shrink under it, so it is checked before a model
    // index is made from it.
    if (_fila < 0 || _fila >= modelo()->rowCount()) return;
    const bool deslizando = _gesto == Gesto::Deslizar && _dx < 0;
    const bool reordenando = _gesto == Gesto::Reordenar;
    if (!deslizando && !reordenando) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QModelIndex i = modelo()->index(_fila);
    QStyleOptionViewItem o;
    initViewItemOption(&o);
    o.rect = visualRect(i);
    const QRect fila = o.rect;
    // Hides the row the base class has just painted; otherwise it would show in its old place as
    // well as under the pointer.
    p.fillRect(fila, theme::kFondo);
    if (deslizando) {
        // What the swipe uncovers: the accent at 30 % and the bin near the end.
        p.fillRect(fila, theme::alfa(theme::kAcento, 0.3));
        const QRectF icono(fila.right() - theme::kEspacioXl - kIconoBorrar, fila.top(), kIconoBorrar,
                           fila.height());
        pintarIcono(p, icono, QStringLiteral("delete"), kIconoBorrar, theme::kTexto);
        p.save();
        // Keeps the shifted copy inside its own row while the painter's translation moves it left.
        p.setClipRect(fila);
        p.translate(_dx, 0);
        p.fillRect(fila, theme::kFondo);
        itemDelegate()->paint(&p, o, i);
        p.restore();
        return;
    }
    // Reordering: the place it would land, and the row under the pointer.
    const int hueco = _hueco(_y);
    // The reverse of _hueco: from gap number to viewport coordinates, less the scroll. The line is
    // two pixels thick, one on each side of the boundary.
    const int yHueco = hueco * SongTile::kAlto - verticalOffset();
    p.fillRect(QRect(0, yHueco - 1, viewport()->width(), 2), theme::kAcento);
    o.rect.moveTop(_y - SongTile::kAlto / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kSuperficieAlta);
    p.drawRoundedRect(QRectF(o.rect), theme::kRadioPortada, theme::kRadioPortada);
    itemDelegate()->paint(&p, o, i);
}

// ---------------------------------------------------------------------------
// PanelCola

PanelCola::PanelCola(Contexto ctx, int rellenoVertical, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _relleno(rellenoVertical), _capa(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("panelCola"));
    _capa->setContentsMargins(0, _relleno, 0, _relleno);
    _capa->setSpacing(0);
    if (_ctx.audio) {
        // One rebuild for a burst (the queue and the index change together).
        auto pronto = [this] {
            // The first signal queues the rebuild and the rest find the flag set. Running later
            // also means the lists are not replaced while one of their own handlers is calling the
            // audio handler. A queued call bound to `this` is dropped if the panel goes first.
            if (_pendiente) return;
            _pendiente = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Lowered before rebuilding, so a change that arrives during the rebuild
                    // queues another one.
                    _pendiente = false;
                    _reconstruir();
                },
                Qt::QueuedConnection);
        };
        connect(&_ctx.audio->cola(), &ObservableBase::cambio, this, pronto);
        connect(&_ctx.audio->indice(), &ObservableBase::cambio, this, pronto);
        connect(&_ctx.audio->origen(), &ObservableBase::cambio, this, pronto);
        connect(&_ctx.audio->autoplay(), &ObservableBase::cambio, this, pronto);
    }
    _reconstruir();
}

QStringList PanelCola::textos() const {
    QStringList t;
    if (!_cuerpo) return t;
    // findChildren follows the order of creation, so _reconstruir has to create its labels from
    // top to bottom. Visibility is asked relative to the body, which works even while the panel
    // itself is not on screen.
    for (auto* l : _cuerpo->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->isVisibleTo(_cuerpo)) t << l->text();
    return t;
}

void PanelCola::_reconstruir() {
    if (_cuerpo) {
        _capa->removeWidget(_cuerpo);
        _cuerpo->deleteLater();
    }
    // Both pointed into the old body, and the empty-queue return below leaves them null for
    // lista() and other readers.
    _actual = nullptr;
    _lista = nullptr;
    _cuerpo = new QWidget(this);
    _capa->addWidget(_cuerpo);
    auto* c = new QVBoxLayout(_cuerpo);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(theme::kEspacioXs);

    MusicHandler* audio = _ctx.audio;
    const QList<Song> cola = audio ? audio->canciones() : QList<Song>{};
    const int indice = audio ? audio->indice().valor() : -1;
    // Covers an index that does not fit the queue as well as an empty queue; cola.at(indice)
    // further down relies on this.
    if (cola.isEmpty() || indice < 0 || indice >= cola.size()) {
        c->addWidget(textoCentrado(QStringLiteral("La cola está vacía."), _cuerpo, "colaVacia"), 1);
        return;
    }

    auto* cabecera = new QHBoxLayout;
    cabecera->setContentsMargins(theme::kEspacioL, 0, theme::kEspacioS, 0);
    QFont fCabecera = theme::fuente(16, QFont::Bold);
    cabecera->addWidget(etiqueta(QStringLiteral("Sonando ahora"), _cuerpo, theme::kTexto, fCabecera), 1);
    auto* menu = botonIcono(QStringLiteral("more_horiz"), QStringLiteral("Opciones de la cola"), _cuerpo);
    menu->setObjectName(QStringLiteral("opcionesCola"));
    connect(menu, &QToolButton::clicked, this, &PanelCola::abrirMenu);
    cabecera->addWidget(menu);
    c->addLayout(cabecera);

    _actual = new ListaCanciones(_ctx, _cuerpo);
    _actual->setObjectName(QStringLiteral("cancionActual"));
    _actual->setAccessibleName(QStringLiteral("Sonando ahora"));
    _actual->ajustarAlContenido(true);
    _actual->ponerCanciones({cola.at(indice)});
    _actual->alTocar([audio](int) { lanzar("Cola", audio->alternar()); });
    c->addWidget(_actual);

    // Songs after the current one: five songs at index 1 leave 3, and the last song leaves 0,
    // which selects the other heading and no list.
    const int n = int(cola.size()) - indice - 1;
    const QString origen = audio->origen().valor();
    QString titulo =
        n > 0 ? QStringLiteral("A continuación") : QStringLiteral("No hay más canciones en la cola");
    if (n > 0 && !origen.isEmpty()) titulo += QStringLiteral(" · ") + origen;
    auto* rotulo =
        etiqueta(titulo, _cuerpo, theme::kTexto, theme::fuente(14, QFont::Bold), "tituloSiguientes");
    rotulo->setContentsMargins(theme::kEspacioL, theme::kEspacioM, theme::kEspacioL, 0);
    rotulo->setWordWrap(true);
    c->addWidget(rotulo);

    const QFont fGris = theme::fuente(theme::Estilo::CuerpoPequeno);
    if (n > 0) {
        QString linea = textoCanciones(n);
        const int restantes = audio->segundosRestantesCola();
        if (restantes > 0) linea += QStringLiteral(" · ") + formatoDuracionLarga(restantes);
        auto* l = etiqueta(linea, _cuerpo, theme::kTextoTenue, fGris, "cuentaSiguientes");
        l->setContentsMargins(theme::kEspacioL, 0, theme::kEspacioL, theme::kEspacioXs);
        c->addWidget(l);
    } else if (audio->autoplay().valor()) {
        auto* l = etiqueta(QStringLiteral("Al acabar seguirán sonando canciones parecidas."), _cuerpo,
                           theme::kTextoTenue, fGris, "lineaAutoplay");
        l->setContentsMargins(theme::kEspacioL, 0, theme::kEspacioL, 0);
        l->setWordWrap(true);
        c->addWidget(l);
    }

    if (n > 0) {
        _lista = new ListaCola(_ctx, _cuerpo);
        // The list's row 0 is this queue position. Ids, drops and removals add it to the row, so
        // it must match the slice given on the next line.
        _lista->ponerPrimera(indice + 1);
        _lista->ponerCanciones(cola.mid(indice + 1));
        // The index is the one of this build, which is one reason why an index change has to
        // rebuild the list.
        _lista->alTocar([audio, indice](int fila) { lanzar("Cola", audio->irA(indice + 1 + fila)); });
        c->addWidget(_lista, 1);
    } else {
        c->addStretch(1);
    }
}

void PanelCola::abrirMenu() {
    MusicHandler* audio = _ctx.audio;
    if (!audio) return;
    const Contexto ctx = _ctx;
    // An option can be chosen after the panel has been deleted, so the save option checks it
    // first. The lambdas reach captures through the lambda object, not the coroutine frame: code
    // added after a co_await must not count on them unless the option is still alive.
    QPointer<PanelCola> yo(this);
    QList<OpcionMenu> opciones{
        {QStringLiteral("shuffle"), QStringLiteral("Mezclar lo que viene"), std::nullopt,
         [audio]() -> QCoro::Task<> {
             audio->mezclarRestantes();
             co_return;
         }},
        {QStringLiteral("playlist_add"), QStringLiteral("Guardar como playlist"), std::nullopt,
         [ctx, yo]() -> QCoro::Task<> {
             if (yo) co_await guardarColaComoPlaylist(ctx, yo);
         }},
        {QStringLiteral("clear_all"), QStringLiteral("Quitar lo que viene después"), std::nullopt,
         [audio]() -> QCoro::Task<> {
             audio->vaciarCola();
             co_return;
         }},
    };
    lanzar("Menú de la cola", mostrarMenu(this, std::move(opciones), nullptr));
}

QCoro::Task<> guardarColaComoPlaylist(Contexto ctx, QWidget* contexto) {
    if (!ctx.audio || !ctx.sesion) co_return;
    // A snapshot: the queue can move on during the dialogs and requests below, and what is saved
    // is the queue as it was when asked.
    const QList<Song> copia = ctx.audio->canciones();
    if (copia.isEmpty()) co_return;
    QPointer<QWidget> vivo(contexto);
    Session* sesion = ctx.sesion;
    const bool dentro = co_await exigirSesion(
        contexto, sesion, QStringLiteral("Inicia sesión para guardar la cola como playlist."));
    if (!dentro || !vivo) co_return;
    const std::optional<Playlist> nueva = co_await crearPlaylist(vivo, sesion);
    if (!nueva) co_return;
    if (vivo)
        aviso(vivo, QStringLiteral("Guardando %1 canciones en «%2»…").arg(copia.size()).arg(nueva->title));
    int guardadas = 0;
    // Awaiting one song before sending the next keeps the queue's order in the playlist. The loop
    // does not look at the panel, so closing it midway does not cut the playlist short.
    for (const Song& s : copia) {
        try {
            co_await Api::i().anadirAPlaylist(nueva->id, s.id);
            ++guardadas;
        } catch (const ApiError&) {
            // Refused: skipped, and not counted.
        }
    }
    if (!vivo) co_return;
    // The songs are already stored by now, so a failed refresh is ignored and the result is still
    // reported.
    try {
        co_await sesion->refrescarBiblioteca();
    } catch (const ApiError&) {
    }
    // Checked again because the refresh was awaited. With 12 songs and 2 refused it reports 10.
    // The title is filled in last, as a "%2" inside it would otherwise be taken for the next
    // placeholder.
    if (vivo) aviso(vivo, QStringLiteral("%1 canciones guardadas en «%2»").arg(guardadas).arg(nueva->title));
}

}  // namespace lunavox::ui
