/*
 * Shows a list of songs as one scrolling page: a header with cover and texts, a row of buttons, an
 * optional filter field and the rows, with a title bar floating on top. _construir makes the
 * widgets from the parameters in _p; _recalcular then derives _visibles from the songs, the filter
 * and the sort, and playing, shuffling and downloading work on that list. Reordering happens in a
 * second view of the same stack, on a copy of the songs. ponerParametros swaps the parameters by
 * rebuilding the widgets and restoring filter, sort and scroll.
 */
#include "ui/screens/coleccion.h"

#include <QAbstractListModel>
#include <QAction>
#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <numeric>
#include <vector>

#include "api.h"
#include "audio/handler.h"
#include "downloads.h"
#include "lanzar.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/componentes_lista.h"
#include "ui/cuentas.h"
#include "ui/enlaces.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/navegador.h"
#include "ui/screens/coleccion_piezas.h"
#include "ui/scroll.h"

namespace lunavox::ui {

namespace {

constexpr int kMargenLateral = 20;
// Taken off the side margin where the list is placed: 20 - 8 = 12 px outside the rows, and their
// own inset makes up the other 8.
constexpr int kMargenFila = 8;
constexpr int kMargenVacio = 48;
constexpr int kHuecoAncho = 24;
constexpr int kHuecoEstrecho = 20;
constexpr int kPortadaMin = 160;
constexpr int kPortadaMax = 232;
constexpr double kFraccionPortada = 0.55;
constexpr int kLineasTitulo = 3;
constexpr int kLineasMeta = 4;
constexpr int kRetrasoClaves = 100;
constexpr int kPlay = 56;
constexpr int kIconoAleatorio = 30;
constexpr int kIconoDescargas = 28;
constexpr int kIconoAccion = 24;
constexpr int kSombraDesplazamiento = 12;
constexpr int kSombraDifuminado = 40;
constexpr double kSombraOpacidad = 0.54;
constexpr double kEspaciadoEtiqueta = 1.2;
constexpr int kAnillo = 18;
constexpr double kGrosorAnillo = 2.0;
constexpr int kVueltaAnillo = 1000;

}  // namespace

using coleccion::boton;
using coleccion::colorTexto;
using coleccion::EtiquetaLineas;
using coleccion::FondoCabecera;
using coleccion::iconoFijo;
using coleccion::kPropio;

// ---------------------------------------------------------------------------
// Collection page

Coleccion::Coleccion(ParametrosColeccion parametros, Contexto ctx, QWidget* padre)
    : QWidget(padre), _p(std::move(parametros)), _ctx(ctx) {
    setObjectName(QStringLiteral("coleccion"));
    // _construir has to come first, because _recalcular writes into the widgets it makes. The
    // connections below hang on this object and not on those widgets, so they outlast the rebuild
    // in ponerParametros.
    _construir();
    _recalcular();
    if (_ctx.audio) {
        connect(&_ctx.audio->origen(), &ObservableBase::cambio, this, &Coleccion::_actualizarPlay);
        connect(&_ctx.audio->cancionActual(), &ObservableBase::cambio, this, &Coleccion::_actualizarPlay);
        connect(_ctx.audio, &MusicHandler::estadoCambiado, this, &Coleccion::_actualizarPlay);
    }
    if (_ctx.descargas) connect(_ctx.descargas, &Downloads::cambio, this, &Coleccion::_actualizarDescargas);
    // The filter's and the sorts' keys are made once the page has shown, so
    // that neither the opening nor the first keystroke waits for them.
    QTimer::singleShot(kRetrasoClaves, this, [this] { _prepararEnReposo(0); });
}

Coleccion::~Coleccion() = default;

// The cover's side follows the window's width within limits: 390 px gives 214, 280 gives 154 and
// is raised to 160, 800 gives 440 and is cut to 232.
int Coleccion::_tamPortada(int anchoVentana) {
    return std::clamp(int(anchoVentana * kFraccionPortada), kPortadaMin, kPortadaMax);
}

// --- Building

void Coleccion::_construir() {
    // The stack starts with the normal view alone; entrarOrdenar adds the reorder view when it is
    // first needed. Widgets made here are deleted and made again by ponerParametros, so a member
    // pointing to one must be set again here or reset there.
    _pila = new QStackedLayout(this);
    _pila->setContentsMargins(0, 0, 0, 0);

    _vistaNormal = new QWidget(this);
    auto* capaNormal = new QVBoxLayout(_vistaNormal);
    capaNormal->setContentsMargins(0, 0, 0, 0);
    _area = new QScrollArea(_vistaNormal);
    _area->setWidgetResizable(true);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    capaNormal->addWidget(_area);

    // Made without a parent: the scroll area takes ownership in setWidget, once the content is
    // filled.
    _contenido = new QWidget;
    _contenido->setObjectName(QStringLiteral("contenidoColeccion"));
    auto* v = new QVBoxLayout(_contenido);
    v->setContentsMargins(0, 0, 0, theme::kEspacioXl);
    v->setSpacing(0);

    _construirCabecera();
    v->addWidget(_cabecera);
    _construirAcciones();
    v->addWidget(_filaAcciones);

    _lista = new ListaCanciones(_ctx, _contenido);
    // The list grows to the height of its rows, so the outer area does the scrolling and the
    // header moves away together with the songs.
    _lista->ajustarAlContenido(true);
    _lista->alTocar([this](int fila) {
        // The row number indexes _visibles, the filtered and sorted list, and not _p.canciones.
        // Playback gets that same list, so what follows the touched song is what the page shows.
        if (!_ctx.audio || fila < 0 || fila >= _visibles.size()) return;
        lanzar("Colección", _ctx.audio->reproducirLista(_visibles, _p.origen, {.inicio = fila}));
    });
    // Rows keep a small inset of their own; the rest lines them up with the header.
    _margenLista = new QHBoxLayout;
    _margenLista->setContentsMargins(kMargenLateral - kMargenFila, 0, kMargenLateral - kMargenFila, 0);
    _margenLista->addWidget(_lista);
    v->addLayout(_margenLista);
    // Keyboard moves inside the list bring the row into the page's view.
    connect(_lista->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) {
                if (!i.isValid()) return;
                const QRect r = _lista->visualRect(i);
                const QPoint arriba = _lista->viewport()->mapTo(_contenido, r.center());
                // The point is the row's centre in the content's coordinates. A vertical margin of
                // one full row height is more than the half row needed, so the whole row shows
                // with a little space beyond it.
                _area->ensureVisible(arriba.x(), arriba.y(), 0, SongTile::kAlto);
            });

    _textoVacio = new QLabel(_contenido);
    _textoVacio->setAlignment(Qt::AlignCenter);
    _textoVacio->setWordWrap(true);
    _textoVacio->setTextFormat(Qt::PlainText);
    _textoVacio->setFont(theme::fuente(theme::Estilo::Cuerpo));
    colorTexto(_textoVacio, theme::kTextoTenue);
    _textoVacio->setContentsMargins(theme::kEspacioXl, kMargenVacio, theme::kEspacioXl, kMargenVacio);
    _textoVacio->hide();
    v->addWidget(_textoVacio);
    v->addStretch(1);

    _area->setWidget(_contenido);
    connect(_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &Coleccion::_alDesplazar);
    connect(_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &Coleccion::_reservarBarra);
    if (_p.alRecargar) {
        // The callable is copied into the refresh handler, so the handler doesn't depend on _p,
        // which ponerParametros can replace while a refresh is running.
        auto recargar = _p.alRecargar;
        ScrollRaton::conRefresco(_area, [recargar] { return recargar(); });
    }

    // The bar comes after the scroll area because both share _vistaNormal and the bar has to lie
    // above it.
    _construirBarra();
    _reservarBarra();
    _pila->addWidget(_vistaNormal);
    _pila->setCurrentWidget(_vistaNormal);
    _disposicion();
}

// The filter row is made the first time it opens.
void Coleccion::_construirFiltro() {
    _filaFiltro = new QWidget(_contenido);
    auto* hf = new QHBoxLayout(_filaFiltro);
    hf->setContentsMargins(kMargenLateral, 0, kMargenLateral, theme::kEspacioS);
    _campo = new QLineEdit(_filaFiltro);
    _campo->setClearButtonEnabled(true);
    _campo->addAction(iconoFijo(QStringLiteral("search"), 20, theme::kTextoTenue),
                      QLineEdit::LeadingPosition);
    _campo->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border-radius: %2px; padding: 6px 10px; }")
            .arg(theme::kSuperficieAlta.name())
            .arg(theme::kRadioCampo));
    _campo->setPlaceholderText(QStringLiteral("Buscar en «%1»").arg(_p.titulo));
    _campo->setAccessibleName(QStringLiteral("Buscar en la lista"));
    // The text goes in before the signal is connected, so filling the new field doesn't run
    // ponerFiltro.
    _campo->setText(_filtro);
    connect(_campo, &QLineEdit::textChanged, this, [this](const QString& t) { ponerFiltro(t); });
    hf->addWidget(_campo);
    // The cast relies on _construir giving _contenido a QVBoxLayout. The row goes right below the
    // buttons, wherever they sit in that layout.
    auto* v = static_cast<QVBoxLayout*>(_contenido->layout());
    v->insertWidget(v->indexOf(_filaAcciones) + 1, _filaFiltro);
    // The new row was built with plain margins; this gives it the same reserve on the right as the
    // others.
    _reservarBarra();
}

// The rows below the header keep the scroll bar's room while it is hidden, so
// that nothing moves sideways when a longer list (or the filter's row)
// brings it in.
void Coleccion::_reservarBarra() {
    QScrollBar* barra = _area->verticalScrollBar();
    // A range above zero means the bar is present and already narrows the content, so nothing is
    // reserved. With a bar 10 px wide, the list's right margin is 12 while it shows and 22 while
    // it is hidden, which leaves the rows' edge in the same place.
    const int reserva = barra->maximum() > barra->minimum() ? 0 : barra->sizeHint().width();
    if (_filaAcciones)
        _filaAcciones->layout()->setContentsMargins(kMargenLateral, theme::kEspacioM,
                                                    theme::kEspacioM + reserva, theme::kEspacioM);
    // The filter row doesn't exist until it is first opened, and ponerParametros sets its pointer
    // back to null, hence the test.
    if (_filaFiltro)
        _filaFiltro->layout()->setContentsMargins(kMargenLateral, 0, kMargenLateral + reserva,
                                                  theme::kEspacioS);
    if (_margenLista)
        _margenLista->setContentsMargins(kMargenLateral - kMargenFila, 0,
                                         kMargenLateral - kMargenFila + reserva, 0);
}

void Coleccion::_construirCabecera() {
    auto* fondo = new FondoCabecera(_contenido);
    fondo->ponerColor(_p.color.value_or(theme::kAzul));
    _cabecera = fondo;
    _cabecera->setObjectName(QStringLiteral("cabeceraColeccion"));
    auto* capa = new QBoxLayout(QBoxLayout::LeftToRight, _cabecera);
    // The top margin adds the height of the floating bar, which is not part of this layout and
    // would otherwise cover the cover or the texts.
    capa->setContentsMargins(kMargenLateral, theme::kAltoBarraSuperior + theme::kEspacioS, kMargenLateral,
                             kMargenLateral);

    // The shadow belongs to this frame and not to the cover, so _disposicion can replace the cover
    // for another size and keep the shadow. The frame's empty layout is where the cover is added.
    _marcoPortada = new QWidget(_cabecera);
    auto* sombra = new QGraphicsDropShadowEffect(_marcoPortada);
    sombra->setColor(theme::alfa(Qt::black, kSombraOpacidad));
    sombra->setOffset(0, kSombraDesplazamiento);
    sombra->setBlurRadius(kSombraDifuminado);
    _marcoPortada->setGraphicsEffect(sombra);
    new QVBoxLayout(_marcoPortada);
    _marcoPortada->layout()->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(_marcoPortada);

    _textos = new QWidget(_cabecera);
    auto* t = new QVBoxLayout(_textos);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(theme::kEspacioXs);
    // The stretch above the texts takes the spare height and pushes them down, in line with the
    // cover's lower edge in the wide layout.
    t->addStretch(1);
    _etiqueta = new QLabel(_textos);
    _etiqueta->setTextFormat(Qt::PlainText);
    QFont fe = theme::fuente(theme::Estilo::EtiquetaPequena);
    fe.setWeight(QFont::ExtraBold);
    fe.setLetterSpacing(QFont::AbsoluteSpacing, kEspaciadoEtiqueta);
    _etiqueta->setFont(fe);
    colorTexto(_etiqueta, theme::kTexto);
    t->addWidget(_etiqueta);
    _titulo = new EtiquetaLineas(kLineasTitulo, _textos);
    colorTexto(_titulo, theme::kTexto);
    t->addWidget(_titulo);
    _descripcion = new EtiquetaLineas(kLineasTitulo, _textos);
    static_cast<EtiquetaLineas*>(_descripcion)->ponerFuente(theme::fuente(theme::Estilo::CuerpoMedio));
    colorTexto(_descripcion, theme::kTextoTenue);
    t->addWidget(_descripcion);
    _meta = new EtiquetaLineas(kLineasMeta, _textos);
    static_cast<EtiquetaLineas*>(_meta)->ponerFuente(theme::fuente(theme::Estilo::CuerpoPequeno));
    colorTexto(_meta, theme::kTextoTenue);
    t->addWidget(_meta);
    capa->addWidget(_textos, 1);
}

void Coleccion::_construirAcciones() {
    _filaAcciones = new QWidget(_contenido);
    _filaAcciones->setObjectName(QStringLiteral("accionesColeccion"));
    auto* h = new QHBoxLayout(_filaAcciones);
    h->setContentsMargins(kMargenLateral, theme::kEspacioM, theme::kEspacioM, theme::kEspacioM);
    h->setSpacing(theme::kEspacioS);

    _play = new BotonPlay([this] { reproducir(); }, kPlay, false, _filaAcciones);
    _play->setAccessibleName(QStringLiteral("Reproducir"));
    h->addWidget(_play);
    _aleatorio =
        boton(QStringLiteral("shuffle"), QStringLiteral("Aleatorio"), _filaAcciones, kIconoAleatorio);
    _aleatorio->setIcon(iconoFijo(QStringLiteral("shuffle"), kIconoAleatorio, theme::kGrisInactivo));
    _aleatorio->setFixedSize(kIconoAleatorio + theme::kEspacioL, kIconoAleatorio + theme::kEspacioL);
    connect(_aleatorio, &QToolButton::clicked, this, &Coleccion::mezclar);
    h->addWidget(_aleatorio);
    _descargas = boton(QStringLiteral("download_for_offline"), QStringLiteral("Descargar todo"),
                       _filaAcciones, kIconoDescargas);
    _descargas->setFixedSize(kIconoDescargas + theme::kEspacioL, kIconoDescargas + theme::kEspacioL);
    connect(_descargas, &QToolButton::clicked, this, &Coleccion::descargarTodo);
    h->addWidget(_descargas);
    if (_p.botones) {
        // The extra buttons come from a factory because a rebuild deletes the previous ones with
        // their row: each call has to supply new widgets. Null entries are skipped, and the row
        // becomes the parent, and so the owner, of the rest.
        for (QWidget* b : _p.botones()) {
            if (!b) continue;
            b->setParent(_filaAcciones);
            h->addWidget(b, 0, Qt::AlignVCenter);
            _botones << b;
        }
    }
    h->addStretch(1);

    _botonFiltro =
        boton(QStringLiteral("search"), QStringLiteral("Buscar en la lista"), _filaAcciones, kIconoAccion);
    connect(_botonFiltro, &QToolButton::clicked, this, [this] { abrirFiltro(!_buscando); });
    // Visibility is decided on the full list and not on the filtered one, so the button can't
    // vanish while a filter leaves few rows. restaurar uses the same limit before it reopens the
    // filter.
    _botonFiltro->setVisible(_p.canciones.size() > kMinFiltro);
    h->addWidget(_botonFiltro);

    _botonOrden = boton(QStringLiteral("sort"), QStringLiteral("Ordenar"), _filaAcciones, kIconoAccion);
    connect(_botonOrden, &QToolButton::clicked, this, [this] {
        QMenu* m = menuOrden();
        m->popup(_botonOrden->mapToGlobal(QPoint(0, _botonOrden->height())));
    });
    _botonOrden->setVisible(_p.canciones.size() > kMinOrden);
    h->addWidget(_botonOrden);

    _botonMas =
        boton(QStringLiteral("more_vert"), QStringLiteral("Más opciones"), _filaAcciones, kIconoAccion);
    _botonMas->setIcon(iconoFijo(QStringLiteral("more_vert"), kIconoAccion, theme::kGrisInactivo));
    connect(_botonMas, &QToolButton::clicked, this, [this] {
        QMenu* m = menuMas();
        m->popup(_botonMas->mapToGlobal(QPoint(0, _botonMas->height())));
    });
    _botonMas->setVisible(_p.rutaWeb || !_p.acciones.isEmpty() || _p.alOrdenar);
    h->addWidget(_botonMas);
}

void Coleccion::_construirBarra() {
    _barra = new BarraColeccion(_p.color.value_or(theme::kAzul), _vistaNormal);
    _barra->raise();
    // The bar lies outside the layouts, so nothing resizes it by itself; eventFilter watches
    // _vistaNormal and places it again when that view changes size or is shown.
    _vistaNormal->installEventFilter(this);
}

void Coleccion::_construirOrden() {
    _vistaOrden = new QWidget(this);
    _vistaOrden->setObjectName(QStringLiteral("vistaOrden"));
    auto* v = new QVBoxLayout(_vistaOrden);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* barra = new QWidget(_vistaOrden);
    barra->setFixedHeight(theme::kAltoBarraSuperior);
    auto* h = new QHBoxLayout(barra);
    h->setContentsMargins(theme::kEspacioS, 0, theme::kEspacioL, 0);
    h->setSpacing(theme::kEspacioS);
    auto* cerrar = botonIcono(QStringLiteral("close"), QStringLiteral("Cerrar"), barra);
    connect(cerrar, &QToolButton::clicked, this, &Coleccion::salirOrdenar);
    h->addWidget(cerrar);
    auto* titulo = new QLabel(QStringLiteral("Ordenar canciones"), barra);
    titulo->setFont(theme::fuente(18, QFont::ExtraBold));
    colorTexto(titulo, theme::kTexto);
    h->addWidget(titulo, 1);
    _guardar = new QPushButton(QStringLiteral("Guardar"), barra);
    _guardar->setProperty("primario", true);
    _guardar->setCursor(Qt::PointingHandCursor);
    _guardar->setAccessibleName(QStringLiteral("Guardar"));
    // The width is fixed as a minimum while the button still has its text. _ponerGuardando empties
    // the text during a save, and without this the button would shrink around the ring.
    _guardar->setMinimumWidth(_guardar->sizeHint().width());
    connect(_guardar, &QPushButton::clicked, this, [this] { lanzar("Colección", _guardarOrden()); });
    // A layout inside the button keeps the ring centred on it, where the text was.
    auto* capaBoton = new QHBoxLayout(_guardar);
    capaBoton->setContentsMargins(0, 0, 0, 0);
    _anilloGuardar = new Girador(_guardar, kAnillo, Qt::white, kGrosorAnillo, kVueltaAnillo);
    _anilloGuardar->setFixedSize(kAnillo, kAnillo);
    capaBoton->addWidget(_anilloGuardar, 0, Qt::AlignCenter);
    _anilloGuardar->hide();
    h->addWidget(_guardar);
    v->addWidget(barra);
    _listaOrden = new ListaOrden(_ctx, _vistaOrden);
    // The list reports the move and moverOrden applies it to _ordenando, then hands the result
    // back; _ordenando is the copy that gets saved.
    _listaOrden->alMover = [this](int desde, int hasta) { moverOrden(desde, hasta); };
    v->addWidget(_listaOrden, 1);
}

// --- State

EstadoColeccion Coleccion::estado() const {
    return {.filtro = _filtro,
            .buscando = _buscando,
            .orden = _orden,
            .desplazamiento = _area ? _area->verticalScrollBar()->value() : 0};
}

void Coleccion::restaurar(const EstadoColeccion& e) {
    // A sort key that clavesOrden doesn't offer falls back to the list's own order.
    _orden = clavesOrden().contains(e.orden) ? e.orden : kPropio;
    // A filter is restored only if the list is still long enough to have its button. On a shorter
    // list the button is hidden, and a filter brought back there would have no control to close
    // it.
    if (e.buscando && _p.canciones.size() > kMinFiltro) {
        abrirFiltro(true);
        _campo->setText(e.filtro);  // sets _filtro through the field
    } else {
        _buscando = false;
        _filtro.clear();
    }
    // Needed even after the field was set: an empty filter causes no text change, so ponerFiltro
    // would not have run, and the restored sort has to be applied too.
    _recalcular();
    if (e.desplazamiento > 0) {
        // The content grows to its height when laid out; scroll once it can.
        QScrollBar* barra = _area->verticalScrollBar();
        const int destino = e.desplazamiento;
        // The slot must be able to disconnect itself, but its handle exists only after connect
        // returns; the shared pointer lets the lambda reach it later. With a target of 900, a
        // range growing to 400 scrolls to 400, and one growing to 1200 scrolls to 900 and ends the
        // connection.
        auto conexion = std::make_shared<QMetaObject::Connection>();
        *conexion = connect(barra, &QScrollBar::rangeChanged, this, [barra, destino, conexion](int, int max) {
            barra->setValue(std::min(destino, max));
            if (max >= destino) QObject::disconnect(*conexion);
        });
        // Covers a range that is already large enough; a scroll bar limits the value to its
        // present range.
        barra->setValue(destino);
    }
}

void Coleccion::ponerParametros(ParametrosColeccion parametros) {
    // The state is read first because the scroll position lives in a widget that is about to be
    // deleted.
    const EstadoColeccion e = estado();
    _p = std::move(parametros);
    // The cached keys belong to the old songs; _recalcular makes a new cache when it finds none.
    _cache.reset();
    // Rebuild everything the parameters decide; the page state stays.
    delete _pila;
    // The old layout and widgets must be gone before _construir runs, since a widget accepts one
    // layout at a time. Taking the direct children is enough, as each deletes its own descendants.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // These were deleted with the children. _disposicion deletes _portada and _recalcular deletes
    // _vacio before replacing them, so a stale pointer here would be freed twice.
    _portada = nullptr;
    _vacio = nullptr;
    _filaFiltro = nullptr;
    _margenLista = nullptr;
    _campo = nullptr;
    // Null makes entrarOrdenar build the reorder view again, and makes _ponerGuardando and
    // _mostrarOrden do nothing if a save ends after this rebuild.
    _vistaOrden = nullptr;
    _guardar = nullptr;
    _anilloGuardar = nullptr;
    _listaOrden = nullptr;
    _botones.clear();
    _ordenando.reset();
    _guardando = false;
    // The new bar has not been told to be compact. Starting from false lets _alDesplazar see the
    // change when the restored scroll passes the limit.
    _compacta = false;
    // Zero tells _disposicion that nothing has been laid out, so it sets the direction and fonts
    // and makes a cover even if the width is unchanged.
    _ladoPortada = 0;
    // restaurar opens the filter through abrirFiltro, which returns at once if _buscando already
    // matches. Left true, it would skip building the field, and restaurar would then write to a
    // null _campo.
    _buscando = false;
    _filtro.clear();
    _construir();
    restaurar(e);
}

// The field and this method call each other: typing comes in through textChanged, and a change
// from code is written to the field, which signals again. The first test ends that loop, so
// _filtro must be set before the field is touched.
void Coleccion::ponerFiltro(const QString& texto) {
    if (texto == _filtro) return;
    _filtro = texto;
    if (_campo && _campo->text() != texto) _campo->setText(texto);
    _recalcular();
}

// An unknown key counts as the list's own order. Choosing the sort already in use does nothing.
void Coleccion::ponerOrden(const QString& clave) {
    const QString c = clavesOrden().contains(clave) ? clave : kPropio;
    if (c == _orden) return;
    _orden = c;
    _recalcular();
}

void Coleccion::abrirFiltro(bool abrir) {
    if (abrir == _buscando) return;
    _buscando = abrir;
    if (abrir && !_filaFiltro) _construirFiltro();
    if (_filaFiltro) _filaFiltro->setVisible(abrir);
    _botonFiltro->setIcon(iconoFijo(abrir ? QStringLiteral("search_off") : QStringLiteral("search"),
                                    kIconoAccion, theme::kTexto));
    if (abrir) {
        _campo->setFocus(Qt::OtherFocusReason);
    } else {
        // The field shows the filter as typed: it empties with it.
        if (_campo) _campo->clear();
        ponerFiltro(QString());
    }
}

// One piece per turn of the event loop: the filter's texts, then each
// sort's order, so that no single step holds a frame.
void Coleccion::_prepararEnReposo(int paso) {
    // Short lists are left out. With five keys, step 0 makes the filter's texts, steps 1 to 4 make
    // the orders of the keys at those positions, and step 5 ends the chain; the key at position 0
    // is not prepared here. Using this as the timer's context stops the chain if the page is
    // deleted.
    if (!_cache || _p.canciones.size() <= kMinOrden) return;
    const QStringList claves = clavesOrden();
    if (paso == 0)
        _cache->preparar(_p.canciones, true, false, false);
    else if (paso < claves.size())
        _cache->orden(_p.canciones, claves.at(paso));
    else
        return;
    QTimer::singleShot(0, this, [this, paso] { _prepararEnReposo(paso + 1); });
}

void Coleccion::_recalcular() {
    if (!_cache) _cache = std::make_shared<coleccion::Claves>();
    _visibles = coleccion::visiblesCon(_p.canciones, *_cache, _filtro, _orden);

    // The numbers stand for a song's place in the list, so they show only in the list's own order
    // and with no filter.
    _lista->modelo()->ponerNumerada(_p.numerada && _orden == kPropio && _filtro.isEmpty());
    _lista->delegado()->ponerConPortada(_p.conPortadas);
    _lista->ponerContextoPlaylist(_p.contexto);
    _lista->ponerCanciones(_visibles);
    _lista->setVisible(!_visibles.isEmpty());

    // The empty-state widget is thrown away on each pass and made again below if still needed, so
    // the factory must return a new widget each time.
    if (_vacio) {
        delete _vacio;
        _vacio = nullptr;
    }
    if (_visibles.isEmpty()) {
        // A filter without matches comes before the page's own empty state, so a search that finds
        // nothing in a full list doesn't read as an empty list.
        if (!_filtro.isEmpty()) {
            _textoVacio->setText(QStringLiteral("Nada coincide con «%1».").arg(_filtro));
            _textoVacio->show();
        } else if (_p.vacio) {
            _textoVacio->hide();
            _vacio = _p.vacio();
            if (_vacio) {
                auto* v = static_cast<QVBoxLayout*>(_contenido->layout());
                v->insertWidget(v->indexOf(_textoVacio), _vacio);
            }
        } else {
            _textoVacio->setText(QStringLiteral("Aquí todavía no hay canciones."));
            _textoVacio->show();
        }
    } else {
        _textoVacio->hide();
    }

    // Texts of the header.
    const bool conEtiqueta = _p.etiqueta && !_p.etiqueta->isEmpty();
    _etiqueta->setVisible(conEtiqueta);
    if (conEtiqueta) _etiqueta->setText(*_p.etiqueta);
    _titulo->setText(_p.titulo);
    _barra->ponerTitulo(_p.titulo);
    const bool conDescripcion = _p.descripcion && !_p.descripcion->trimmed().isEmpty();
    _descripcion->setVisible(conDescripcion);
    if (conDescripcion) _descripcion->setText(_p.descripcion->trimmed());
    // The line is made from _visibles, so it describes the rows on show and changes with the
    // filter.
    _meta->setText(lineaMeta(_p.subtitulo, _visibles));

    _aleatorio->setEnabled(!_visibles.isEmpty());
    _botonOrden->setIcon(icono(QStringLiteral("sort"), kIconoAccion,
                               _orden == kPropio ? theme::kGrisInactivo : theme::kAcento));
    _botonFiltro->setIcon(icono(_buscando ? QStringLiteral("search_off") : QStringLiteral("search"),
                                kIconoAccion, theme::kTexto));
    _actualizarPlay();
    _actualizarDescargas();
}

void Coleccion::_actualizarPlay() {
    if (!_play) return;
    bool sonando = false;
    // Both must hold: the music comes from this page's origin and is sounding. When this list is
    // paused the button offers to play, and reproducir resumes it.
    if (_ctx.audio) sonando = _ctx.audio->origen().valor() == _p.origen && _ctx.audio->sonando();
    _play->ponerSonando(sonando);
    _play->setAccessibleName(sonando ? QStringLiteral("Pausar") : QStringLiteral("Reproducir"));
}

void Coleccion::_actualizarDescargas() {
    if (!_descargas) return;
    // An empty list doesn't count as downloaded, though the loop would find no song missing;
    // without this test it would show the green mark. The loop stops at the first song that isn't
    // downloaded.
    bool todas = !_visibles.isEmpty() && _ctx.descargas;
    if (todas) {
        for (const Song& s : _visibles) {
            if (!_ctx.descargas->descargada(s.id)) {
                todas = false;
                break;
            }
        }
    }
    const QString texto = todas ? QStringLiteral("Descargada") : QStringLiteral("Descargar todo");
    if (todas) {
        _descargas->setIcon(
            iconoFijo(QStringLiteral("download_done"), kIconoDescargas, theme::kVerde, false, true));
        // Once everything on show is downloaded there is nothing left to press. Clearing a filter
        // can bring back songs that are missing, and the button becomes active again.
        _descargas->setEnabled(false);
    } else {
        _descargas->setIcon(
            iconoFijo(QStringLiteral("download_for_offline"), kIconoDescargas, theme::kGrisInactivo, true));
        _descargas->setEnabled(!_visibles.isEmpty());
    }
    _descargas->setToolTip(texto);
    _descargas->setAccessibleName(texto);
    // A disabled tool button greys its icon; the done state keeps its green.
    _descargas->setProperty("hecha", todas);
}

// --- Layout

void Coleccion::_disposicion() {
    // The window's width decides, not the page's, so the cover and the direction follow the window
    // even if the page takes up part of it.
    const int anchoVentana = window() ? window()->width() : width();
    const bool ancha = anchoVentana > kAnchoAncho;
    const int lado = _tamPortada(anchoVentana);
    auto* capa = static_cast<QBoxLayout*>(_cabecera->layout());
    // The direction and fonts change only when the width crosses the limit, or on the first pass
    // after a build, when _ladoPortada is 0.
    if (ancha != _ancha || _ladoPortada == 0) {
        _ancha = ancha;
        capa->setDirection(ancha ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        capa->setSpacing(ancha ? kHuecoAncho : kHuecoEstrecho);
        capa->setAlignment(_marcoPortada, ancha ? Qt::AlignBottom : Qt::AlignHCenter);
        // No alignment lets the texts fill the space they are given; the labels align their text
        // themselves just below.
        capa->setAlignment(_textos, Qt::Alignment());
        const Qt::Alignment al =
            ancha ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignHCenter | Qt::AlignVCenter;
        for (QLabel* l : {_etiqueta, _titulo, _descripcion, _meta})
            l->setAlignment(al);
        QFont ft = theme::fuente(ancha ? theme::Estilo::TitularGrande : theme::Estilo::TitularPequeno);
        ft.setWeight(QFont::Black);
        static_cast<EtiquetaLineas*>(_titulo)->ponerFuente(ft);
    }
    // The cover is made for an exact size, so it is replaced only when the side changes: windows
    // of 800 and 1000 px both give 232 and keep it, while going from 390 to 400 px changes 214 to
    // 220 and makes a new one.
    if (lado != _ladoPortada) {
        _ladoPortada = lado;
        delete _portada;
        _portada = _p.portada ? _p.portada(lado) : nullptr;
        // The parameters may give no cover maker, or it may return null; a plain Cover fills the
        // place then.
        if (!_portada) {
            Cover::Opciones o;
            o.lado = lado;
            o.radio = theme::kRadioTarjeta;
            _portada = new Cover(std::move(o));
        }
        _portada->setFixedSize(lado, lado);
        _marcoPortada->layout()->addWidget(_portada);
        _marcoPortada->setFixedSize(lado, lado);
    }
    _colocarBarra();
}

void Coleccion::_colocarBarra() {
    if (!_barra || !_vistaNormal) return;
    int ancho = _vistaNormal->width();
    // The bar stops short of the scroll bar so as not to cover its top: a view of 400 px with a 10
    // px scroll bar gets a bar of 390.
    if (_area && _area->verticalScrollBar()->isVisible()) ancho -= _area->verticalScrollBar()->width();
    _barra->setGeometry(0, 0, std::max(0, ancho), theme::kAltoBarraSuperior);
    _barra->raise();
}

void Coleccion::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _disposicion();
}

void Coleccion::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Worked out at each show and not when built, as the page may be created before it has its
    // place in a window; the layout below needs that window's width too.
    _barra->ponerConAtras(sobrePrimeraPagina(this));
    _disposicion();
}

bool Coleccion::eventFilter(QObject* o, QEvent* e) {
    // The event is only observed: the result comes from the base class, so the view still handles
    // its own resize and show.
    if (o == _vistaNormal && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) _colocarBarra();
    return QWidget::eventFilter(o, e);
}

void Coleccion::_alDesplazar() {
    const bool compacta = _area->verticalScrollBar()->value() > kUmbralCompacta;
    // Scrolling signals at each step, so the bar is told only when the limit is crossed. A value
    // equal to the limit is not compact yet.
    if (compacta == _compacta) return;
    _compacta = compacta;
    _barra->ponerCompacta(compacta);
}

// --- Actions

void Coleccion::reproducir() {
    if (_visibles.isEmpty() || !_ctx.audio) return;
    // If the current song came from this origin, the button pauses or resumes it; otherwise the
    // visible list starts from its first row. A filter or sort changed meanwhile doesn't restart
    // the music or alter what is playing.
    if (_ctx.audio->origen().valor() == _p.origen && _ctx.audio->actual()) {
        lanzar("Colección", _ctx.audio->alternar());
        return;
    }
    lanzar("Colección", _ctx.audio->reproducirLista(_visibles, _p.origen, {.inicio = 0}));
}

void Coleccion::mezclar() {
    if (_visibles.isEmpty() || !_ctx.audio) return;
    // Unlike reproducir, this starts the list again even when it is already playing from this
    // page.
    lanzar("Colección", _ctx.audio->reproducirLista(_visibles, _p.origen, {.mezclar = true}));
}

void Coleccion::descargarTodo() {
    if (_visibles.isEmpty() || !_ctx.descargas) return;
    aviso(this, QStringLiteral("Descargando %1…").arg(textoCanciones(_visibles.size())));
    lanzar("Colección", _ctx.descargas->descargarVarias(_visibles));
}

QStringList Coleccion::opcionesMas() const {
    QStringList r;
    // The options are told apart by their text, so the wording and conditions here must agree with
    // menuMas and elegirOpcion.
    if (_p.alOrdenar && _p.canciones.size() > 1) r << QStringLiteral("Ordenar canciones");
    if (_p.rutaWeb) r << QStringLiteral("Compartir");
    for (const AccionColeccion& a : _p.acciones)
        r << a.texto;
    return r;
}

bool Coleccion::elegirOpcion(const QString& texto) {
    // Rejects texts not on offer now, which also keeps out reordering with fewer than two songs.
    // The two built-in options are tried before the page's actions, and among actions with equal
    // texts the first that has a callable runs.
    if (!opcionesMas().contains(texto)) return false;
    if (texto == QLatin1String("Ordenar canciones") && _p.alOrdenar) {
        entrarOrdenar();
        return true;
    }
    if (texto == QLatin1String("Compartir") && _p.rutaWeb) {
        lanzar("Colección", compartir(this, _p.titulo, *_p.rutaWeb));
        return true;
    }
    for (const AccionColeccion& a : _p.acciones) {
        if (a.texto == texto && a.accion) {
            // The action's callable is copied so that it outlives a rebuild of this page.
            auto accion = a.accion;
            // The lambda captures nothing and takes the callable as a parameter, which the
            // coroutine keeps in its own frame. A capture would live in the lambda object, which
            // is gone once this method returns.
            auto correr = [](std::function<QCoro::Task<>()> f) -> QCoro::Task<> { co_await f(); };
            correr(std::move(accion));
            return true;
        }
    }
    return false;
}

QMenu* Coleccion::menuMas() {
    if (_menu) _menu->deleteLater();
    // The menu is made anew each time, so its entries follow the current parameters.
    auto* m = new QMenu(this);
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->setAccessibleName(QStringLiteral("Más opciones"));
    auto entrada = [&](const QString& icon, const QString& texto) {
        QAction* a = m->addAction(icono(icon, 20, theme::kTexto), texto);
        connect(a, &QAction::triggered, this, [this, texto] { elegirOpcion(texto); });
    };
    if (_p.alOrdenar && _p.canciones.size() > 1)
        entrada(QStringLiteral("swap_vert"), QStringLiteral("Ordenar canciones"));
    if (_p.rutaWeb) entrada(QStringLiteral("share"), QStringLiteral("Compartir"));
    for (const AccionColeccion& a : _p.acciones)
        entrada(a.icono, a.texto);
    _menu = m;
    return m;
}

QMenu* Coleccion::menuOrden() {
    if (_menu) _menu->deleteLater();
    auto* m = new QMenu(this);
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->setAccessibleName(QStringLiteral("Ordenar"));
    for (const QString& clave : clavesOrden()) {
        QAction* a = m->addAction(etiquetaOrden(clave));
        a->setCheckable(true);
        // The mark is read when the menu is made; choosing the marked entry again ends at the
        // equality test in ponerOrden.
        a->setChecked(clave == _orden);
        connect(a, &QAction::triggered, this, [this, clave] { ponerOrden(clave); });
    }
    _menu = m;
    return m;
}

// --- Reorder mode

void Coleccion::entrarOrdenar() {
    if (!_p.alOrdenar) return;
    // Works on a copy of the full list in its own order, never on _visibles: saving a filtered
    // list would leave songs out.
    _ordenando = _p.canciones;
    abrirFiltro(false);
    // abrirFiltro does nothing when the row is closed, so the filter is also cleared directly.
    // Emptying _filtro before the field makes the field's signal return early in ponerFiltro,
    // which leaves one _recalcular for filter and sort together.
    _filtro.clear();
    if (_campo) _campo->clear();
    _orden = kPropio;
    _recalcular();
    if (!_vistaOrden) {
        _construirOrden();
        _pila->addWidget(_vistaOrden);
    }
    _listaOrden->ponerCanciones(*_ordenando);
    _ponerGuardando(false);
    _mostrarOrden(true);
}

void Coleccion::salirOrdenar() {
    // The moves exist only in _ordenando, so dropping it discards them; _p.canciones was never
    // touched.
    _ordenando.reset();
    _mostrarOrden(false);
}

void Coleccion::moverOrden(int desde, int hasta) {
    // A move that arrives after the mode has ended is ignored.
    if (!_ordenando) return;
    _ordenando = coleccion::movida(*_ordenando, desde, hasta);
    if (_listaOrden) _listaOrden->ponerCanciones(*_ordenando);
}

void Coleccion::_mostrarOrden(bool si) {
    if (!_vistaOrden) return;
    _pila->setCurrentWidget(si ? _vistaOrden : _vistaNormal);
    if (si) _listaOrden->setFocus(Qt::OtherFocusReason);
}

void Coleccion::_ponerGuardando(bool si) {
    _guardando = si;
    if (!_guardar) return;
    _guardar->setEnabled(!si);
    _guardar->setText(si ? QString() : QStringLiteral("Guardar"));
    _anilloGuardar->setVisible(si);
}

QCoro::Task<> Coleccion::_guardarOrden() {
    // A second press during a save is dropped here, so two saves can't overlap.
    if (!_ordenando || _guardando || !_p.alOrdenar) co_return;
    // The page can be closed or rebuilt while the save waits. self turns null if the page is
    // deleted, and is checked before members are used again; the local copies of the callable and
    // the list stay valid in the coroutine either way.
    QPointer<Coleccion> self(this);
    auto guardar = _p.alOrdenar;
    const QList<Song> lista = *_ordenando;
    _ponerGuardando(true);
    try {
        co_await guardar(lista);
        if (!self) co_return;
        // The button goes back to normal before leaving, so the view is ready if reordering is
        // opened again.
        _ponerGuardando(false);
        salirOrdenar();
        aviso(this, QStringLiteral("Orden guardado"));
    } catch (const ApiError& e) {
        if (!self) co_return;
        // _ordenando is kept and the reorder view stays open, so the moves are not lost and saving
        // can be tried again.
        _ponerGuardando(false);
        aviso(this, e.mensaje);
    } catch (...) {
        if (self) _ponerGuardando(false);
    }
}

}  // namespace lunavox::ui
