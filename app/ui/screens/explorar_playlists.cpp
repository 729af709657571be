/*
 * Fills a grid with playlists one page at a time, under chips that choose the order. The first
 * show, scrolling near the bottom, the retry button and a change of order all end in _mas(), which
 * requests the next page, hands the result to _anadir() and lets _pintar() choose between spinner,
 * error page and grid. _ocupado holds back a second request while one is running, and _fin stops
 * the paging. A change of order empties everything and bumps _generacion, so answers for the
 * former order are dropped.
 */
#include "ui/screens/explorar_playlists.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "api.h"
#include "lanzar.h"
#include "theme.h"
#include "ui/barra_superior.h"
#include "ui/chips.h"
#include "ui/componentes.h"
#include "ui/componentes_paginas.h"
#include "ui/rejilla.h"
#include "ui/screens/buscar_piezas.h"
#include "ui/scroll.h"

namespace lunavox::ui {

namespace {

struct Orden {
    const char* clave;
    const char* etiqueta;
    const char* icono;
};
// The constructor adds one chip per entry in this sequence, and chip() and _cambiarOrden() match
// them by index, so _chips[i] must stay the chip of kOrdenes[i]. The clave is also what the
// request sends as its order.
constexpr Orden kOrdenes[] = {{"plays", "Más populares", "whatshot"}, {"recent", "Más nuevas", "fiber_new"}};

QCoro::Task<QJsonObject> pedirPagina(const QString& orden, int pagina) {
    return Api::i().get(QStringLiteral("playlists"),
                        {{QStringLiteral("order"), orden},
                         {QStringLiteral("page"), QString::number(pagina)},
                         {QStringLiteral("limit"), QString::number(PantallaExplorarPlaylists::kPorPagina)}});
}

// A missing or non-array "playlists" reads as an empty list, which _mas() takes for the last page.
QList<Playlist> leerPlaylists(const QJsonObject& o) {
    QList<Playlist> r;
    for (const QJsonValue& p : o.value(QStringLiteral("playlists")).toArray())
        r.append(Playlist::fromJson(p.toObject()));
    return r;
}

}  // namespace

PantallaExplorarPlaylists::PantallaExplorarPlaylists(Contexto ctx, QWidget* padre)
    : QWidget(padre), _ctx(ctx) {
    setAccessibleName(QStringLiteral("Playlists de la comunidad"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::kEspacioS);
    v->addWidget(new BarraSuperior(QStringLiteral("Playlists de la comunidad"), this));

    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(theme::kEspacioL, 0, theme::kEspacioL, 0);
    fila->setSpacing(theme::kEspacioS);
    for (const Orden& o : kOrdenes) {
        const QString clave = QLatin1String(o.clave);
        auto* c = new ChipOpcion(QString::fromUtf8(o.etiqueta), QLatin1String(o.icono),
                                 ChipOpcion::estiloNormal(), this);
        c->ponerElegido(clave == _orden);
        connect(c, &QAbstractButton::clicked, this, [this, clave] { _cambiarOrden(clave); });
        fila->addWidget(c);
        _chips.append(c);
    }
    fila->addStretch(1);
    v->addLayout(fila);

    auto* contenido = new QWidget(this);
    _pila = new QStackedLayout(contenido);
    _cargando = girandoCentrado();
    _pila->addWidget(_cargando);
    _area = new QScrollArea;
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setWidgetResizable(true);
    auto* hoja = new QWidget;
    auto* hv = new QVBoxLayout(hoja);
    hv->setContentsMargins(theme::kEspacioS, 0, theme::kEspacioS, theme::kEspacioXl);
    _rejilla = new RejillaTarjetas(hoja);
    _rejilla->setAccessibleName(QStringLiteral("Playlists"));
    hv->addWidget(_rejilla);
    hv->addStretch(1);
    _area->setWidget(hoja);
    ScrollRaton::aplicar(_area);
    connect(_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _alDesplazar(); });
    _pila->addWidget(_area);
    v->addWidget(contenido, 1);
}

ChipOpcion* PantallaExplorarPlaylists::chip(const QString& orden) const {
    for (int i = 0; i < int(std::size(kOrdenes)); ++i)
        if (orden == QLatin1String(kOrdenes[i].clave)) return _chips.value(i);
    return nullptr;
}

// Derived from the stack's current page, so it can't disagree with what _pintar() last chose.
PantallaExplorarPlaylists::Vista PantallaExplorarPlaylists::vista() const {
    if (_pila->currentWidget() == _area) return Vista::Rejilla;
    if (_errorPagina && _pila->currentWidget() == _errorPagina) return Vista::Error;
    return Vista::Cargando;
}

// Loading waits for the first show; _empezado keeps later shows from asking for another page.
void PantallaExplorarPlaylists::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (_empezado) return;
    _empezado = true;
    lanzar("Playlists de la comunidad", _mas());
}

// With a maximum of 2000 the next page is requested above 1400. If the maximum is under 600 the
// threshold is negative, so even position 0 asks. Repeated calls while scrolling cost little,
// since _mas() returns at once when busy or finished.
void PantallaExplorarPlaylists::_alDesplazar() {
    QScrollBar* b = _area->verticalScrollBar();
    if (b->value() > b->maximum() - kMargenCarga) lanzar("Playlists de la comunidad", _mas());
}

// Loads the page after _pagina. The number advances only on success, so calling this again after a
// failure requests the same page.
QCoro::Task<> PantallaExplorarPlaylists::_mas() {
    if (_ocupado || _fin) co_return;
    _ocupado = true;
    _error.reset();
    // The order and its generation are copied before the wait, because _cambiarOrden() may change
    // both before the answer arrives.
    const int generacion = _generacion;
    const QString orden = _orden;
    const int pagina = _pagina + 1;
    // Painting before the request replaces an error page with the spinner as soon as a retry
    // begins.
    _pintar();
    QPointer<PantallaExplorarPlaylists> yo(this);
    QList<Playlist> nuevas;
    std::optional<QString> fallo;
    try {
        nuevas = leerPlaylists(co_await pedirPagina(orden, pagina));
    } catch (const ApiError& e) {
        fallo = e.mensaje;
    } catch (const ErrorLectura&) {
        fallo = textoIlegible();
    }
    // An answer for an order left meanwhile changes nothing, not even the
    // busy flag: the new order's own request holds it.
    if (!yo || generacion != _generacion) co_return;
    _ocupado = false;
    if (fallo) {
        _error = fallo;
    } else {
        _anadir(nuevas);
        _pagina = pagina;
        // A short page is the last one: 29 playlists end the paging, 30 do not. A list of exactly
        // 60 takes a third request, whose empty answer sets _fin.
        _fin = nuevas.size() < kPorPagina;
    }
    _pintar();
}

void PantallaExplorarPlaylists::_anadir(const QList<Playlist>& nuevas) {
    for (const Playlist& p : nuevas) {
        _playlists.append(p);
        // The grid receives a builder that takes a width instead of a finished card. It copies the
        // playlist and context, as the list passed in here does not outlive the request.
        _rejilla->anadir([ctx = _ctx, p](int ancho) { return buscar::tarjetaPlaylist(ctx, p, ancho, true); });
    }
}

void PantallaExplorarPlaylists::_cambiarOrden(const QString& orden) {
    if (orden == _orden) return;
    _orden = orden;
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i]->ponerElegido(QLatin1String(kOrdenes[i].clave) == _orden);
    // Disowns a request still on its way. That is why _ocupado can be cleared below without its
    // late answer touching the new list.
    ++_generacion;
    _playlists.clear();
    _rejilla->vaciar();
    _pagina = 0;
    _fin = false;
    _ocupado = false;
    _error.reset();
    // Moving the bar can run _alDesplazar() and start _mas() right here, so the state above must
    // be reset first. The call below then finds _ocupado set and returns.
    _area->verticalScrollBar()->setValue(0);
    lanzar("Playlists de la comunidad", _mas());
}

void PantallaExplorarPlaylists::_pintar() {
    // The trailing cell stays while more may come, after a failed page too.
    if (!_fin && !_playlists.isEmpty()) {
        // An existing trailing spinner is kept, so repeated paints neither rebuild it nor restart
        // its animation.
        if (!_rejilla->final_())
            _rejilla->ponerFinal(centrado(new Girador(nullptr, 24, theme::kAcento, 2.5, 900)));
    } else {
        _rejilla->ponerFinal(nullptr);
    }
    // Playlists already loaded win over an error: a failed later page leaves the grid in place,
    // and scrolling near the bottom tries again.
    if (!_playlists.isEmpty()) {
        _pila->setCurrentWidget(_area);
    } else if (_error) {
        if (_errorPagina) {
            // deleteLater() acts only later, so the old page leaves the stack now. A new one is
            // built each time because the message may differ.
            _pila->removeWidget(_errorPagina);
            _errorPagina->deleteLater();
        }
        _errorPagina = new ErrorReintentar(*_error, [this] { lanzar("Playlists de la comunidad", _mas()); });
        _pila->addWidget(_errorPagina);
        _pila->setCurrentWidget(_errorPagina);
    } else {
        _pila->setCurrentWidget(_cargando);
    }
}

}  // namespace lunavox::ui
