/*
 * Builds the home page from the feed in Portada, the session and the local preferences, and
 * rebuilds it when one of them changes. Their signals reach _programar(), which merges them into
 * one reconstruir(); that compares a signature of the inputs and calls _construir() to show
 * content, error or spinner. Each content page is made anew by _contenido() and swapped into the
 * scroll area, while the chip row _atajos is a single widget carried from page to page. Widths
 * follow the top-level window, watched through an event filter.
 */
#include "ui/screens/inicio.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "api.h"
#include "audio/handler.h"
#include "downloads.h"
#include "lanzar.h"
#include "portada.h"
#include "prefs.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/componentes_paginas.h"
#include "ui/screens/inicio_controles.h"
#include "ui/screens/inicio_secciones.h"
#include "ui/scroll.h"

namespace lunavox::ui {

namespace {

constexpr int kEspacioFinal = 32;

}  // namespace

PantallaInicio::PantallaInicio(Contexto ctx, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _pila(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("pantallaInicio"));
    // Must be set before reconstruir() runs at the end of the constructor, since building the
    // header asks it for the hour.
    reloj = [] { return QTime::currentTime(); };
    azar = inicio::azarDelSistema();
    _area = new QScrollArea(this);
    _area->setObjectName(QStringLiteral("paginaInicio"));
    _area->setFrameShape(QFrame::NoFrame);
    _area->setWidgetResizable(true);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setStyleSheet(QStringLiteral("QScrollArea#paginaInicio { background: transparent; }"));
    _area->viewport()->setAutoFillBackground(false);
    // The refresh callback holds a guarded pointer, so a pull that fires after the screen is gone
    // does nothing.
    QPointer<PantallaInicio> yo(this);
    ScrollRaton::conRefresco(_area, [yo]() -> QCoro::Task<> {
        if (yo) co_await yo->refrescar();
    });
    _pila->addWidget(_area);
    _atajos = new inicio::Atajos(this, _ctx);

    connect(&Portada::i(), &Portada::cambio, this, [this] {
        // The counter stands for the feed's contents in _firma(), so each change signal from
        // Portada leads to a rebuild without comparing the feed itself.
        ++_generacionPortada;
        _programar();
    });
    connect(&Preferencias::i(), &Preferencias::cambio, this, &PantallaInicio::_programar);
    if (_ctx.sesion) connect(_ctx.sesion, &Session::cambio, this, &PantallaInicio::_programar);
    if (_ctx.descargas) {
        // Downloads only touch the chip row, so they refresh it in place and leave the page alone.
        connect(_ctx.descargas, &Downloads::cambio, this, [this] { _atajos->refrescar(); });
    }
    // The greeting follows the clock while the screen stays open.
    auto* minuto = new QTimer(this);
    minuto->setInterval(60 * 1000);
    connect(minuto, &QTimer::timeout, this, &PantallaInicio::actualizarSaludo);
    minuto->start();
    reconstruir();
}

PantallaInicio::~PantallaInicio() {
    // The chip row may sit in no page at all (error or loading state).
    if (_atajos && !_atajos->parent()) delete _atajos;
}

QString PantallaInicio::saludo() const {
    return _cabecera ? _cabecera->saludo() : QString();
}

// Changes the greeting in place, without a rebuild. There is no header while the error or the
// spinner is shown.
void PantallaInicio::actualizarSaludo() {
    if (_cabecera) _cabecera->ponerSaludo(inicio::saludo(reloj().hour()));
}

bool PantallaInicio::sorprendiendo() const {
    return _atajos && _atajos->sorprendiendo();
}

QCoro::Task<> PantallaInicio::sorprender() {
    if (_atajos) co_await _atajos->sorprender();
}

int PantallaInicio::columnasRapidos() const {
    return _rapidos ? _rapidos->columnas() : 0;
}

int PantallaInicio::altoRapido() const {
    return _rapidos ? _rapidos->altoFila() : 0;
}

int PantallaInicio::cuantosRapidos() const {
    return _rapidos ? _rapidos->cuantos() : 0;
}

// Loads the feed first, then the library; without a session object it ends after the feed. The
// screen may be destroyed during the first wait, hence the check after it. Nothing of the screen
// is used after the second.
QCoro::Task<> PantallaInicio::refrescar() {
    QPointer<PantallaInicio> yo(this);
    Session* sesion = _ctx.sesion;
    co_await Portada::i().cargar();
    if (!yo || !sesion) co_return;
    try {
        co_await sesion->refrescarBiblioteca();
    } catch (...) {
        // A library that could not refresh keeps what it had; the feed is what this pull was for.
    }
}

// Several signals in one turn of the event loop give one rebuild: the first sets _pendiente and
// the rest return. A direct reconstruir() in between clears the flag, and the timer then does
// nothing.
void PantallaInicio::_programar() {
    if (_pendiente) return;
    _pendiente = true;
    QTimer::singleShot(0, this, [this] {
        if (_pendiente) reconstruir();
    });
}

int PantallaInicio::_anchoVentana() const {
    const QWidget* v = window();
    return v ? v->width() : width();
}

// Whatever a section newly depends on must be added here, or its changes will not redraw the page.
// Only the leading playlists or history entries count, so a change further down causes no rebuild.
// With a session open, the local history is left out altogether.
QByteArray PantallaInicio::_firma() const {
    // Everything the page is built from; an unchanged signature needs no rebuild.
    QByteArray firma;
    // The stream writes each string with its length, so neighbouring fields can't run together:
    // "ab", "c" and "a", "bc" give different signatures.
    QDataStream d(&firma, QIODevice::WriteOnly);
    const Portada& portada = Portada::i();
    d << _generacionPortada << portada.datos().has_value() << portada.error().value_or(QString());
    const Session* s = _ctx.sesion;
    const bool conSesion = s && s->conectado();
    d << conSesion;
    if (conSesion) {
        const User& u = *s->usuario();
        d << u.id << u.username << u.displayName << u.avatar.value_or(QString());
        for (const Playlist& p : s->mias().mid(0, inicio::kPlaylistsRapidas))
            d << p.id << p.title << p.cover.value_or(QString()) << p.mosaic;
    } else {
        for (const Song& c : Preferencias::i().historial().mid(0, inicio::kHistorialInicio))
            d << c.id << c.title << c.subtitle() << c.cover.value_or(QString());
    }
    d << Preferencias::i().artistas();
    return firma;
}

void PantallaInicio::reconstruir() {
    _pendiente = false;
    const QByteArray firma = _firma();
    // An equal signature means the page on screen is still right. The loading state is exempt and
    // always goes through _construir().
    if (firma == _firmaVista && _estado != Estado::Cargando) return;
    _firmaVista = firma;
    _construir();
}

// Data decides first: if the feed holds both data and an error, the content is shown. The error
// page needs an error and no data, and the spinner covers having neither.
void PantallaInicio::_construir() {
    const Portada& portada = Portada::i();
    if (!portada.datos()) {
        if (_pagina) {
            // The chip row is reused by the next page, so it must leave this one before the
            // deletion takes the page's children with it.
            _atajos->setParent(nullptr);
            _area->takeWidget()->deleteLater();
            _pagina = nullptr;
        }
        // Both lived in the page just dropped. The minute timer and the resize handlers test them
        // for null, so they must not keep pointing there.
        _cabecera = nullptr;
        _rapidos = nullptr;
        if (portada.error()) {
            _estado = Estado::Error;
            if (_error) _error->deleteLater();
            // Centred in the page, as every other load error is.
            _error = new QWidget(this);
            auto* v = new QVBoxLayout(_error);
            v->addStretch(1);
            // Retrying only reloads Portada; this screen follows through its change signal. The
            // callback captures nothing, so it does not depend on the error widget that started
            // it.
            v->addWidget(new ErrorReintentar(
                             *portada.error(), [] { lanzar("Inicio", Portada::i().cargar()); }, _error),
                         0, Qt::AlignCenter);
            v->addStretch(1);
            _pila->addWidget(_error);
            _pila->setCurrentWidget(_error);
        } else {
            _estado = Estado::Cargando;
            if (!_cargando) {
                _cargando = new QWidget(this);
                auto* v = new QVBoxLayout(_cargando);
                v->addWidget(new Girador(_cargando, 36, theme::kAcento, 3.5, 1000), 0, Qt::AlignCenter);
                _pila->addWidget(_cargando);
            }
            _pila->setCurrentWidget(_cargando);
        }
        return;
    }

    // Swapping the page keeps the scroll position and paints once, at the end.
    QScrollBar* barra = _area->verticalScrollBar();
    const int posicion = barra->value();
    setUpdatesEnabled(false);
    _atajos->setParent(nullptr);
    QWidget* nueva = _contenido();
    // setWidget() deletes the widget it replaces at once. Taking the old page out first allows
    // deleteLater(), so code still running inside one of its widgets can finish.
    QWidget* vieja = _area->takeWidget();
    _area->setWidget(nueva);
    _pagina = nueva;
    if (vieja) vieja->deleteLater();
    _estado = Estado::Contenido;
    _pila->setCurrentWidget(_area);
    if (_error) {
        _error->deleteLater();
        _error = nullptr;
    }
    // The new page gets its final widths and height before the scroll position is restored. The
    // bar clamps to its range, so restoring 900 while the range still ended at 0 would jump to the
    // top.
    _ajustarAncho();
    if (auto* capa = nueva->layout()) capa->activate();
    // heightForWidth() is -1 when the layout's height does not depend on its width; the size
    // hint's height is used then.
    nueva->resize(_area->viewport()->width(), nueva->heightForWidth(_area->viewport()->width()) > 0
                                                  ? nueva->heightForWidth(_area->viewport()->width())
                                                  : nueva->sizeHint().height());
    barra->setValue(posicion);
    setUpdatesEnabled(true);
}

// Requires feed data, which _construir() checks beforehand. The page has no parent until the
// caller puts it in the scroll area. Sections append themselves to the layout, so the order of the
// calls is the order on screen.
QWidget* PantallaInicio::_contenido() {
    const std::optional<User> usuario =
        _ctx.sesion && _ctx.sesion->conectado() ? _ctx.sesion->usuario() : std::optional<User>();
    const inicio::Entrada e{*Portada::i().datos(), usuario, _ctx, QPointer<PantallaInicio>(this)};

    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("contenidoInicio"));
    auto* v = new QVBoxLayout(pagina);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    _cabecera = new inicio::Cabecera(_ctx, usuario, inicio::saludo(reloj().hour()), pagina);
    v->addWidget(_cabecera);
    _atajos->refrescar();
    v->addWidget(_atajos);
    _rapidos = inicio::seccionRapidos(v, e);
    inicio::seccionHistorial(v, e);
    inicio::seccionSemana(v, e);
    inicio::seccionMixes(v, e);
    inicio::seccionResumen(v, e);
    inicio::seccionArtistas(v, e);
    inicio::seccionesFeed(v, e);
    inicio::seccionPlaylists(v, e);
    inicio::seccionAlbumes(v, e);
    inicio::seccionObras(v, e);
    inicio::seccionPodcast(v, e);

    v->addSpacing(kEspacioFinal);
    v->addStretch(1);
    return pagina;
}

// The screen comes as a guarded pointer: if it is destroyed while the playlist loads, nothing is
// played. An ApiError is shown as a notice if the screen still exists, while other standard
// exceptions are only logged. Without a player the loaded playlist is dropped.
QCoro::Task<> PantallaInicio::_reproducirPlaylist(QPointer<PantallaInicio> pantalla, qint64 id,
                                                  MusicHandler* audio) {
    try {
        const PlaylistConCanciones p = co_await Api::i().playlist(id);
        if (!pantalla) co_return;
        if (audio)
            co_await audio->reproducirLista(p.songs, QStringLiteral("Playlist «%1»").arg(p.playlist.title));
    } catch (const ApiError& e) {
        if (pantalla) aviso(pantalla, e.mensaje);
    } catch (const std::exception& e) {
        qDebug() << "La playlist no se pudo leer:" << e.what();
    }
}

void PantallaInicio::_ajustarAncho() {
    const int ancho = _anchoVentana();
    if (_cabecera) _cabecera->ajustar(ancho);
    if (_rapidos) _rapidos->ajustar(ancho);
}

// By now the screen sits in its real window, which it may not have done when constructed, so the
// watch and the widths are renewed.
void PantallaInicio::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    _vigilarVentana();
    _ajustarAncho();
}

void PantallaInicio::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _ajustarAncho();
}

// Qt sends ParentChange only to the widget that was itself moved. A move of some ancestor is
// picked up at the next show.
void PantallaInicio::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ParentChange) _vigilarVentana();
}

// Moves the event filter from the former top-level window to the current one. When the screen is
// its own window no filter is needed, as resizeEvent() already covers it.
void PantallaInicio::_vigilarVentana() {
    QWidget* v = window();
    if (v == _ventana) return;
    if (_ventana) _ventana->removeEventFilter(this);
    _ventana = v;
    if (_ventana && _ventana != this) _ventana->installEventFilter(this);
}

// The window's width can change without this screen being resized, so its resize is observed here.
// The event is passed on to the base class, not consumed.
bool PantallaInicio::eventFilter(QObject* o, QEvent* e) {
    if (o == _ventana && e->type() == QEvent::Resize) _ajustarAncho();
    return QWidget::eventFilter(o, e);
}

}  // namespace lunavox::ui
