/*
 * Runs the search page: a text field, a row of type filters and a body with one view at a time.
 * Typing, Enter, a recent search, the clear button and the filters all end in _buscar, which
 * stores the query, asks the service and keeps the answer only if query and type are still the
 * current ones. _pintar then derives the view from that state, and _mostrar swaps it in. Two
 * counters hold this together: _turnoEscritura cancels waiting keystrokes, and _generacion tells
 * _pintar that the same kind of view has new content. Queries shorter than buscar::kMinimo show
 * the explore page.
 */
#include "ui/screens/buscar.h"
#include "ui/cuentas.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "api.h"
#include "audio/handler.h"
#include "lanzar.h"
#include "portada.h"
#include "prefs.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/chips.h"
#include "ui/componentes_lista.h"
#include "ui/componentes_paginas.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/rejilla.h"
#include "ui/screens/buscar_piezas.h"
#include "ui/screens/inicio_destinos.h"
#include "ui/scroll.h"

namespace lunavox::ui {

namespace {

// Opacity of the body while a search is on its way, so older results stay readable but look
// outdated.
constexpr double kAtenuado = 0.6;
constexpr int kFundido = 150;
constexpr int kAltoCampo = 48;
constexpr int kAltoCarruselTarjetas = 236;
constexpr int kAltoCarruselArtistas = 200;
constexpr int kAnchoTarjeta = 150;
// Stretch factors of the two columns of the wide summary: 2 and 3 give the best result about 2/5
// of the width and the songs about 3/5.
constexpr int kPartesMejor = 2;
constexpr int kPartesCanciones = 3;
constexpr int kPlayLista = 40;
constexpr QColor kColorObraPorDefecto = theme::kAzul;

// The one filter key that is not a result group: _buscar sends it to the general search and passes
// the other keys on to the service as the type.
const QString kTodo = QStringLiteral("todo");

QLabel* titulo(const QString& texto, QWidget* padre) {
    auto* t = new QLabel(texto, padre);
    t->setTextFormat(Qt::PlainText);
    QFont f = theme::fuente(theme::Estilo::TituloGrande);
    f.setWeight(QFont::ExtraBold);
    t->setFont(f);
    return t;
}

// Reads one group of an answer. A key that is missing or does not hold an array gives an empty
// list, because toArray() then returns an empty array, so callers need no check of their own.
template <class T>
QList<T> leerGrupo(const QJsonObject& o, const char* clave) {
    QList<T> r;
    const QJsonArray a = o.value(QLatin1String(clave)).toArray();
    r.reserve(a.size());
    for (const QJsonValue& v : a)
        r.append(T::fromJson(v.toObject()));
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------

bool FocoBuscador::enfocar() {
    // False tells the caller that there is no field to focus. Otherwise the old query is selected
    // whole, so the next key typed replaces it.
    if (!_campo) return false;
    _campo->setFocus(Qt::ShortcutFocusReason);
    _campo->selectAll();
    return true;
}

// One shared object, built on first use; the search page registers its field here in its
// constructor, so code without a pointer to the page can still reach it.
FocoBuscador& focoBuscador() {
    static FocoBuscador f;
    return f;
}

namespace buscar {

bool Resultados::vacio() const {
    return songs.isEmpty() && artists.isEmpty() && albums.isEmpty() && playlists.isEmpty() && users.isEmpty();
}

// Serves both the general search and the search by type: groups the answer does not bring stay
// empty, and _pintar looks at the group that the current filter needs.
Resultados Resultados::de(const QJsonObject& o) {
    Resultados r;
    r.songs = leerGrupo<Song>(o, "songs");
    r.artists = leerGrupo<Artist>(o, "artists");
    r.albums = leerGrupo<Album>(o, "albums");
    r.playlists = leerGrupo<Playlist>(o, "playlists");
    r.users = leerGrupo<Perfil>(o, "users");
    return r;
}

// The query goes in with a single arg() call. A second one chained after it would also look for
// place markers inside the listener's own text.
QString textoVacio(const QString& consulta) {
    return QStringLiteral("No hay nada que coincida con «%1».\nPrueba con otras palabras.").arg(consulta);
}

QString origen(const QString& consulta) {
    return QStringLiteral("Búsqueda «%1»").arg(consulta);
}

}  // namespace buscar

// ---------------------------------------------------------------------------

const QStringList& PantallaBuscar::tipos() {
    // This order is also the order of the chips: filtro() and _cambiarTipo() match a type to its
    // chip by position, so _chips must be filled from this list and in step with it.
    static const QStringList t{kTodo, "songs", "playlists", "albums", "artists", "users"};
    return t;
}

// An unknown key gives an empty string.
QString PantallaBuscar::nombreTipo(const QString& tipo) {
    static const QHash<QString, QString> n{
        {kTodo, "Todo"},       {"songs", "Canciones"},  {"playlists", "Playlists"},
        {"albums", "Álbumes"}, {"artists", "Artistas"}, {"users", "Usuarios"}};
    return n.value(tipo);
}

PantallaBuscar::PantallaBuscar(Contexto ctx, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _fundido(new Animacion(this)) {
    setAccessibleName(QStringLiteral("Buscar"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(theme::kEspacioL, theme::kEspacioL, theme::kEspacioL, 0);
    v->setSpacing(theme::kEspacioM);

    _campo = new QLineEdit(this);
    _campo->setPlaceholderText(QStringLiteral("Canciones, playlists, artistas, usuarios…"));
    _campo->setAccessibleName(QStringLiteral("Buscar"));
    _campo->setMinimumHeight(kAltoCampo);
    _campo->setFont(theme::fuente(15));
    _campo->addAction(icono(QStringLiteral("search"), 22, theme::kTextoTenue), QLineEdit::LeadingPosition);
    _limpiar = _campo->addAction(icono(QStringLiteral("close"), 20, theme::kTextoTenue),
                                 QLineEdit::TrailingPosition);
    _limpiar->setText(QStringLiteral("Borrar la búsqueda"));
    _limpiar->setToolTip(_limpiar->text());
    _limpiar->setVisible(false);
    connect(_limpiar, &QAction::triggered, this, [this] { _limpiarCampo(); });
    // textChanged also fires for setText() and clear(), so the clear button follows the field
    // however it changes. The debounce below hangs on textEdited, which only the listener's own
    // editing fires; otherwise _usar() and _limpiarCampo() would start a second, delayed search.
    connect(_campo, &QLineEdit::textChanged, this,
            [this](const QString& t) { _limpiar->setVisible(!t.isEmpty()); });
    connect(_campo, &QLineEdit::textEdited, this, [this] { _alEscribir(); });
    connect(_campo, &QLineEdit::returnPressed, this, [this] { _alEnviar(); });
    focoBuscador().registrar(_campo);
    v->addWidget(_campo);

    // Filter chips, scrolling sideways when the window is too narrow for them.
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    auto* fila = new QWidget;
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::kEspacioS);
    // The chip captures its key by value, since the loop variable is gone by the time it is
    // clicked.
    for (const QString& t : tipos()) {
        auto* c = new ChipOpcion(nombreTipo(t), {}, ChipOpcion::estiloNormal(), fila);
        c->ponerElegido(t == _tipo);
        connect(c, &QAbstractButton::clicked, this, [this, t] { _cambiarTipo(t); });
        h->addWidget(c);
        _chips.append(c);
    }
    h->addStretch(1);
    area->setWidget(fila);
    area->setFixedHeight(_chips.first()->sizeHint().height());
    new RuedaHorizontal(area);
    _filtros = area;
    _filtros->setAccessibleName(QStringLiteral("Filtros"));
    _filtros->hide();
    v->addWidget(_filtros);

    _cuerpo = new QWidget(this);
    _capa = new QVBoxLayout(_cuerpo);
    _capa->setContentsMargins(0, 0, 0, 0);
    // The effect stays disabled while the body is at full opacity; _atenuar() turns it on for a
    // fade and off again once the body is back at 1.0.
    _opacidad = new QGraphicsOpacityEffect(_cuerpo);
    _opacidad->setOpacity(1.0);
    _opacidad->setEnabled(false);
    _cuerpo->setGraphicsEffect(_opacidad);
    v->addWidget(_cuerpo, 1);

    _recientes = _ctx.prefs->busquedas();
    // The explore page has tiles for the works of the cover data, so it is rebuilt when that data
    // appears or goes away. _conPortada remembers which of the two the page on show was built
    // with; a change that keeps the data present does not rebuild it.
    connect(&Portada::i(), &Portada::cambio, this, [this] {
        if (_vista == Vista::Explorar && _conPortada != Portada::i().datos().has_value()) _pintar(true);
    });
    // Has to come last: painting uses the filters, the body's layout, the opacity effect and the
    // recent searches set up above.
    _pintar(true);
}

PantallaBuscar::~PantallaBuscar() {
    // Pending debounces check this counter; none may run a search any more.
    ++_turnoEscritura;
}

// An unknown type is at position -1 and gives null.
ChipOpcion* PantallaBuscar::filtro(const QString& tipo) const {
    const int i = int(tipos().indexOf(tipo));
    return i >= 0 ? _chips.value(i) : nullptr;
}

double PantallaBuscar::opacidadCuerpo() const {
    return _opacidad->isEnabled() ? _opacidad->opacity() : 1.0;
}

// ---------------------------------------------------------------------------
// Typing and searching

void PantallaBuscar::_alEscribir() {
    // Debounce: each edit takes a new turn and the delayed call searches only if its turn is still
    // the latest. Typing three letters quickly takes, say, turns 1, 2 and 3; the calls for 1 and 2
    // find 3 in the counter and do nothing, so one search runs, with the text the field holds by
    // then.
    const int turno = ++_turnoEscritura;
    Reloj::i().despues(buscar::kEsperaMs, this, [this, turno] {
        if (turno == _turnoEscritura) lanzar("Búsqueda", _buscar(_campo->text()));
    });
}

void PantallaBuscar::_alEnviar() {
    // Taking a turn voids the waiting debounce, which would otherwise repeat this search a moment
    // later.
    ++_turnoEscritura;
    lanzar("Búsqueda", _buscar(_campo->text()));
    // Relies on _buscar() having run up to its first await already: a QCoro task starts at once,
    // so _consulta holds the trimmed text of the field by now. Calling this before the search
    // would record the previous query.
    _recordar();
}

void PantallaBuscar::_limpiarCampo() {
    ++_turnoEscritura;
    _campo->clear();
    lanzar("Búsqueda", _buscar(QString()));
}

// setText() does not fire textEdited, so the search is launched here by hand, without the typing
// delay. The new turn drops any edit still waiting, which would search the same text again.
void PantallaBuscar::_usar(const QString& texto) {
    ++_turnoEscritura;
    _campo->setText(texto);
    _campo->setCursorPosition(int(texto.size()));
    lanzar("Búsqueda", _buscar(texto));
}

void PantallaBuscar::_cambiarTipo(const QString& tipo) {
    if (tipo == _tipo) return;
    _tipo = tipo;
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i]->ponerElegido(tipos().at(i) == _tipo);
    // Results of another filter cannot fill the new view, so they go at once and _pintar() shows
    // the spinner instead of dimming them.
    _resultados.reset();
    ++_generacion;
    lanzar("Búsqueda", _buscar(_consulta));
}

// Takes the text by value on purpose: callers pass _consulta itself, which is reassigned below,
// and a reference would also have to outlive the await.
QCoro::Task<> PantallaBuscar::_buscar(QString texto) {
    const QString q = texto.trimmed();
    const QString tipo = _tipo;
    // Stored before the await, so that an older search still in flight sees on its return that it
    // has been overtaken.
    _consulta = q;
    if (q.size() < buscar::kMinimo) {
        // The explore page shows; nothing of an older search may dim it.
        _resultados.reset();
        _error.reset();
        _cargando = false;
        ++_generacion;
        _pintar();
        co_return;
    }
    // Painted before the request goes out. With results from before, _generacion has not moved, so
    // the view stays and only dims; without them, the spinner takes its place.
    _cargando = true;
    _error.reset();
    _pintar();
    QPointer<PantallaBuscar> yo(this);
    std::optional<buscar::Resultados> r;
    std::optional<QString> fallo;
    try {
        // One await per statement: some compilers miscompile an await
        // inside a conditional expression.
        QJsonObject o;
        if (tipo == kTodo)
            o = co_await Api::i().buscar(q);
        else
            o = co_await Api::i().buscarTipo(q, tipo);
        r = buscar::Resultados::de(o);
    } catch (const ApiError& e) {
        fallo = e.mensaje;
    } catch (const ErrorLectura&) {
        fallo = textoIlegible();
    }
    if (!yo || q != _consulta || tipo != _tipo) co_return;
    // A failure does not touch _resultados: results already on show stay, and _pintar() gives the
    // page to the error only when there are none.
    if (r) _resultados = std::move(r);
    if (fallo) _error = fallo;
    _cargando = false;
    ++_generacion;
    _pintar();
}

// Called on Enter and when a song is played, not from the debounce, so the fragments searched
// while typing do not fill the recent list. It saves _consulta, the text last searched, rather
// than what the field holds.
void PantallaBuscar::_recordar() {
    if (_consulta.size() < buscar::kMinimo) return;
    _recientes = _ctx.prefs->recordarBusqueda(_consulta);
}

// The list and the index belong together: playback gets the whole list and starts at that
// position. The query is recorded even when there is no audio.
void PantallaBuscar::_tocar(const QList<Song>& lista, int indice) {
    _recordar();
    if (_ctx.audio)
        lanzar("Búsqueda", _ctx.audio->reproducirLista(lista, buscar::origen(_consulta), {.inicio = indice}));
}

void PantallaBuscar::_aleatorio() {
    if (_ctx.audio && _resultados)
        lanzar("Búsqueda",
               _ctx.audio->reproducirLista(_resultados->songs, buscar::origen(_consulta), {.mezclar = true}));
}

// ---------------------------------------------------------------------------
// The body

bool PantallaBuscar::_ancha() const {
    return window() && window()->width() > theme::kAnchoEscritorio;
}

void PantallaBuscar::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The settings screen may have cleared them meanwhile.
    const QStringList leidas = _ctx.prefs->busquedas();
    // The page updates its own copy whenever it records or clears a search, so a different count
    // here means the stored list changed elsewhere.
    if (leidas.size() != _recientes.size()) {
        _recientes = leidas;
        if (_vista == Vista::Explorar) _pintar(true);
    }
}

void PantallaBuscar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The summary is the view whose layout depends on the width. It is rebuilt when the window
    // crosses the desktop limit, not at each step of a resize; _vistaAncha holds the side it was
    // built for.
    if (_vista == Vista::Resumen && _ancha() != _vistaAncha) _pintar(true);
}

void PantallaBuscar::_atenuar() {
    // Compared with where the fade is heading, not where it stands: an answer
    // that comes before the dimming has moved must still turn it back.
    const double hacia = _cargando ? kAtenuado : 1.0;
    if (hacia == _opacidadDestino) return;
    _opacidadDestino = hacia;
    _opacidad->setEnabled(true);
    // Starts from the current opacity, so a fade that is turned back midway does not jump: if the
    // answer comes at 0.8, the body goes from 0.8 up to 1.0.
    _fundido->iniciar(
        _opacidad->opacity(), hacia, kFundido, theme::kCurvaSalida,
        [this](double o) { _opacidad->setOpacity(o); },
        [this, hacia] {
            // A full-opacity effect still paints through a pixmap.
            if (hacia >= 1.0) _opacidad->setEnabled(false);
        });
}

// Chooses the view from _consulta, _error, _resultados and _tipo, and rebuilds the body only if
// needed. `forzar` is for changes that neither the view nor _generacion reflects, such as the
// recent searches, the cover data or the window's width.
void PantallaBuscar::_pintar(bool forzar) {
    _filtros->setVisible(_consulta.size() >= buscar::kMinimo);
    _atenuar();
    Vista v;
    if (_consulta.size() < buscar::kMinimo)
        v = Vista::Explorar;
    else if (_error && !_resultados)
        v = Vista::Error;
    else if (!_resultados)
        v = Vista::Cargando;
    else if (_tipo == kTodo)
        v = _resultados->vacio() ? Vista::Vacio : Vista::Resumen;
    else if (_tipo == QLatin1String("songs"))
        v = _resultados->songs.isEmpty() ? Vista::Vacio : Vista::Canciones;
    else if (_tipo == QLatin1String("users"))
        v = _resultados->users.isEmpty() ? Vista::Vacio : Vista::Usuarios;
    else {
        // Types not named here or above count as artists, and _rejilla() does the same. A new key
        // in tipos() needs its own case in both.
        const bool vacia = _tipo == QLatin1String("playlists") ? _resultados->playlists.isEmpty()
                           : _tipo == QLatin1String("albums")  ? _resultados->albums.isEmpty()
                                                               : _resultados->artists.isEmpty();
        v = vacia ? Vista::Vacio : Vista::Rejilla;
    }
    // Same view and same generation means the content is still right and _atenuar() above was all
    // there was to do. Example: results are shown at generation 4 and a new query starts; 4 equals
    // 4, so they only dim. The answer raises it to 5, and the view is rebuilt even if it is again
    // a summary.
    const bool cambio = v != _vista || _generacion != _generacionVista;
    if (!forzar && !cambio && _contenido) return;
    // Short queries raise _generacion too, yet the explore page does not depend on the text, so it
    // is kept instead of being rebuilt while the first letters are typed.
    if (!forzar && v == Vista::Explorar && _vista == Vista::Explorar && _contenido) return;
    _generacionVista = _generacion;
    switch (v) {
        case Vista::Explorar:
            _mostrar(v, _explorar());
            break;
        case Vista::Error:
            _mostrar(v, new ErrorReintentar(*_error, [this] { lanzar("Búsqueda", _buscar(_consulta)); }));
            break;
        case Vista::Cargando:
            _mostrar(v, girandoCentrado());
            break;
        case Vista::Vacio: {
            auto* t = new QLabel(buscar::textoVacio(_consulta));
            // The text includes the query, and a label left to detect the format by itself could
            // read a query with tags in it as rich text.
            t->setTextFormat(Qt::PlainText);
            t->setAlignment(Qt::AlignCenter);
            t->setWordWrap(true);
            t->setFont(theme::fuente(15));
            t->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
            _mostrar(v, centrado(t));
            break;
        }
        case Vista::Resumen:
            _mostrar(v, _resumen());
            break;
        case Vista::Canciones:
            _mostrar(v, _lista());
            break;
        case Vista::Rejilla:
            _mostrar(v, _rejilla());
            break;
        case Vista::Usuarios:
            _mostrar(v, _usuarios());
            break;
    }
}

// Takes ownership of `w` through the layout. The old content is hidden at once but deleted later,
// because the call often comes from a click on a button inside it, whose handler is still running.
void PantallaBuscar::_mostrar(Vista v, QWidget* w) {
    if (_contenido) {
        _contenido->hide();
        _contenido->deleteLater();
    }
    _vista = v;
    _vistaAncha = _ancha();
    _contenido = w;
    _capa->addWidget(w);
}

// Wraps a page so that it scrolls vertically and fits the width; the scroll area becomes the owner
// of the page.
QWidget* PantallaBuscar::_desplazable(QWidget* pagina) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(pagina);
    ScrollRaton::aplicar(area);
    return area;
}

QWidget* PantallaBuscar::_explorar() {
    auto* pagina = new QWidget;
    auto* v = new QVBoxLayout(pagina);
    v->setContentsMargins(0, theme::kEspacioS, 0, theme::kEspacioXl);
    v->setSpacing(theme::kEspacioL);

    if (!_recientes.isEmpty()) {
        auto* cabeza = new QHBoxLayout;
        cabeza->addWidget(titulo(QStringLiteral("Búsquedas recientes"), pagina), 1);
        auto* borrar = new QPushButton(QStringLiteral("Borrar"), pagina);
        borrar->setProperty("plano", true);
        borrar->setCursor(Qt::PointingHandCursor);
        borrar->setAccessibleName(QStringLiteral("Borrar las búsquedas recientes"));
        connect(borrar, &QPushButton::clicked, this, [this] {
            lanzar("Búsquedas recientes", _ctx.prefs->borrarBusquedas());
            // Emptied here too, so that the repaint does not wait for the stored list. The repaint
            // has to be forced, since _pintar() otherwise keeps an explore page that is already on
            // show.
            _recientes.clear();
            _pintar(true);
        });
        cabeza->addWidget(borrar);
        v->addLayout(cabeza);
        auto* chips = new buscar::FilaFluida(theme::kEspacioS, pagina);
        for (const QString& r : _recientes)
            chips->anadir(new buscar::ChipReciente(r, [this, r] { _usar(r); }));
        v->addWidget(chips);
    }

    // A copy for the closures below, which open other pages and need nothing from this one.
    const Contexto ctx = _ctx;
    v->addWidget(new buscar::BannerPlaylists([ctx] { inicio::abrir(ctx, inicio::paginaExplorarPlaylists()); },
                                             pagina));
    v->addWidget(titulo(QStringLiteral("Explorar todo"), pagina));

    QList<buscar::Categoria*> tiles;
    for (const char* t : {"opening", "ending", "ost", "character_song", "special_theme"}) {
        const QString tipo = QLatin1String(t);
        tiles.append(new buscar::Categoria(
            LV::nombreTipo(tipo) + QStringLiteral("s"), QColor::fromRgba(LV::tipo(tipo).rgba()), std::nullopt,
            [ctx, tipo] {
                inicio::abrir(
                    ctx, {.tipo = Destino::Tipo::TipoCancion, .titulo = LV::nombreTipo(tipo), .clave = tipo});
            }));
    }
    // Noted while building, so that the handler of Portada::cambio compares against what this page
    // really shows.
    _conPortada = Portada::i().datos().has_value();
    if (_conPortada)
        for (const Work& w : Portada::i().datos()->works) {
            // Works whose colour cannot be read keep the default one.
            QColor color = kColorObraPorDefecto;
            if (const auto c = colorHex(w.color)) color = QColor::fromRgba(c->rgba());
            tiles.append(new buscar::Categoria(w.name, color, w.cover,
                                               [ctx, w] { inicio::abrir(ctx, inicio::paginaObra(w)); }));
        }
    v->addWidget(new buscar::RejillaCategorias(tiles, pagina));
    v->addStretch(1);
    return _desplazable(pagina);
}

QWidget* PantallaBuscar::_resumen() {
    // Valid only while the page is being built: the next answer replaces _resultados while these
    // widgets may still be on show. The closures below therefore hold their own copies of the
    // lists.
    const buscar::Resultados& r = *_resultados;
    auto* pagina = new QWidget;
    auto* v = new QVBoxLayout(pagina);
    v->setContentsMargins(0, theme::kEspacioS, 0, theme::kEspacioXl);
    v->setSpacing(theme::kEspacioL);

    if (!r.songs.isEmpty()) {
        const QList<Song> todas = r.songs;
        auto* mejor = new buscar::MejorResultado(
            todas.first(), [this, todas] { _tocar(todas, 0); }, _ctx);
        auto* lista = new ListaCanciones(_ctx);
        lista->ajustarAlContenido(true);
        // The rows are the first songs of `todas`, so a row's index is also valid in the full
        // list: tapping the third row gives 2 and plays all the songs found from todas[2], not
        // just the visible ones.
        lista->ponerCanciones(todas.mid(0, buscar::kCancionesResumen));
        lista->alTocar([this, todas](int i) { _tocar(todas, i); });
        lista->setAccessibleName(QStringLiteral("Canciones"));
        // Builds a heading with its widget below; the stretch keeps both at the top when the other
        // column is taller. The layout has no parent until the caller adds it to another one.
        auto columna = [&](const QString& t, QWidget* w) {
            auto* c = new QVBoxLayout;
            c->setSpacing(theme::kEspacioM);
            c->addWidget(titulo(t, pagina));
            c->addWidget(w);
            c->addStretch(1);
            return c;
        };
        if (_ancha()) {
            auto* h = new QHBoxLayout;
            h->setSpacing(theme::kEspacioXl);
            h->addLayout(columna(QStringLiteral("Mejor resultado"), mejor), kPartesMejor);
            h->addLayout(columna(QStringLiteral("Canciones"), lista), kPartesCanciones);
            v->addLayout(h);
        } else {
            v->addLayout(columna(QStringLiteral("Mejor resultado"), mejor));
            v->addLayout(columna(QStringLiteral("Canciones"), lista));
        }
        // The button appears only when the summary leaves songs out, and leads to them by
        // switching the filter.
        if (todas.size() > buscar::kCancionesResumen) {
            auto* todasBoton = new QPushButton(QStringLiteral("Ver todas las canciones"), pagina);
            todasBoton->setProperty("contorno", true);
            todasBoton->setCursor(Qt::PointingHandCursor);
            todasBoton->setStyleSheet(
                QStringLiteral("QPushButton { background: transparent; border: 1px solid %1;"
                               " border-radius: 18px; padding: 8px 18px; }"
                               "QPushButton:hover { background: %2; }")
                    .arg(theme::kGrisOscuro.name(), theme::kHover.name(QColor::HexArgb)));
            connect(todasBoton, &QPushButton::clicked, this,
                    [this] { _cambiarTipo(QStringLiteral("songs")); });
            v->addWidget(todasBoton, 0, Qt::AlignLeft);
        }
    }
    // The section heading switches to the filter of its type, where the whole group is shown.
    auto seccion = [&](const QString& t, const QString& tipo) {
        v->addWidget(new Titular(
            t, [this, tipo] { _cambiarTipo(tipo); }, pagina));
    };
    if (!r.playlists.isEmpty()) {
        seccion(QStringLiteral("Playlists"), QStringLiteral("playlists"));
        const QList<Playlist> ps = r.playlists;
        // The carousel gets the count and a function that builds the card for an index, so that
        // function keeps its own list to index into.
        v->addWidget(new Carrusel(
            int(ps.size()), kAnchoTarjeta + theme::kEspacioL, kAltoCarruselTarjetas,
            [ctx = _ctx, ps](int i) { return buscar::tarjetaPlaylist(ctx, ps.at(i), kAnchoTarjeta); }));
    }
    if (!r.artists.isEmpty()) {
        seccion(QStringLiteral("Artistas"), QStringLiteral("artists"));
        const QList<Artist> as = r.artists;
        v->addWidget(new Carrusel(
            int(as.size()), kAnchoTarjeta + theme::kEspacioL, kAltoCarruselArtistas,
            [ctx = _ctx, as](int i) { return buscar::tarjetaArtista(ctx, as.at(i), kAnchoTarjeta); }));
    }
    if (!r.albums.isEmpty()) {
        seccion(QStringLiteral("Álbumes"), QStringLiteral("albums"));
        const QList<Album> as = r.albums;
        v->addWidget(new Carrusel(
            int(as.size()), kAnchoTarjeta + theme::kEspacioL, kAltoCarruselTarjetas,
            [ctx = _ctx, as](int i) { return buscar::tarjetaAlbum(ctx, as.at(i), kAnchoTarjeta); }));
    }
    if (!r.users.isEmpty()) {
        seccion(QStringLiteral("Usuarios"), QStringLiteral("users"));
        for (const Perfil& u : r.users.mid(0, buscar::kUsuariosResumen))
            v->addWidget(new buscar::FilaUsuario(_ctx, u, pagina));
    }
    v->addStretch(1);
    return _desplazable(pagina);
}

// Not wrapped by _desplazable(): the list takes the remaining height and scrolls by itself, so the
// count and the buttons above it stay in place.
QWidget* PantallaBuscar::_lista() {
    const QList<Song> todas = _resultados->songs;
    auto* pagina = new QWidget;
    auto* v = new QVBoxLayout(pagina);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::kEspacioS);
    auto* cabeza = new QHBoxLayout;
    auto* n = new QLabel(textoCanciones(todas.size()), pagina);
    n->setFont(theme::fuente(15, QFont::DemiBold));
    cabeza->addWidget(n, 1);
    auto* mezclar = new QPushButton(QStringLiteral("Aleatorio"), pagina);
    mezclar->setProperty("plano", true);
    mezclar->setIcon(icono(QStringLiteral("shuffle"), 20, theme::kTexto));
    mezclar->setCursor(Qt::PointingHandCursor);
    connect(mezclar, &QPushButton::clicked, this, [this] { _aleatorio(); });
    cabeza->addWidget(mezclar);
    auto* play = new BotonPlay([this, todas] { _tocar(todas, 0); }, kPlayLista, false, pagina);
    play->setAccessibleName(QStringLiteral("Reproducir"));
    cabeza->addWidget(play);
    v->addLayout(cabeza);
    auto* lista = new ListaCanciones(_ctx, pagina);
    lista->ponerCanciones(todas);
    lista->alTocar([this, todas](int i) { _tocar(todas, i); });
    lista->setAccessibleName(QStringLiteral("Canciones"));
    ScrollRaton::aplicar(lista);
    v->addWidget(lista, 1);
    return pagina;
}

// Each card is handed over as a function of its width, which the grid supplies, and each function
// holds a copy of its item because _resultados may be replaced while the grid exists.
QWidget* PantallaBuscar::_rejilla() {
    auto* rejilla = new RejillaTarjetas;
    rejilla->setAccessibleName(nombreTipo(_tipo));
    const buscar::Resultados& r = *_resultados;
    if (_tipo == QLatin1String("playlists"))
        for (const Playlist& p : r.playlists)
            rejilla->anadir([ctx = _ctx, p](int ancho) { return buscar::tarjetaPlaylist(ctx, p, ancho); });
    else if (_tipo == QLatin1String("albums"))
        for (const Album& a : r.albums)
            rejilla->anadir([ctx = _ctx, a](int ancho) { return buscar::tarjetaAlbum(ctx, a, ancho); });
    else
        for (const Artist& a : r.artists)
            rejilla->anadir([ctx = _ctx, a](int ancho) { return buscar::tarjetaArtista(ctx, a, ancho); });
    return _desplazable(rejilla);
}

// The full list of users, without the limit that the summary applies.
QWidget* PantallaBuscar::_usuarios() {
    auto* pagina = new QWidget;
    auto* v = new QVBoxLayout(pagina);
    v->setContentsMargins(0, 0, 0, theme::kEspacioXl);
    v->setSpacing(theme::kEspacioXs);
    for (const Perfil& u : _resultados->users)
        v->addWidget(new buscar::FilaUsuario(_ctx, u, pagina));
    v->addStretch(1);
    return _desplazable(pagina);
}

}  // namespace lunavox::ui
