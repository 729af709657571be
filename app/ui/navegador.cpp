/*
 * Keeps a stack of pages, dialogs and sheets, each wrapped in a route that places, animates and
 * dismisses it. A push adds a route and waits on a small separate object for the result. A pop
 * takes the route off the stack, hands over its result, plays the exit and moves focus to the new
 * top. The stack therefore changes before the exit ends, and a leaving route lives on as a mere
 * child widget until it is deleted.
 */
#include "navegador.h"

#include <qcoro/qcorosignal.h>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "lanzar.h"
#include "theme.h"
#include "ui/animacion.h"

namespace lunavox::ui {

namespace {

bool gSinAnimaciones = false;

// How far a page that fades in travels forwards while it does.
constexpr int kRecorridoFundido = 28;
// How far a dialog card rises while it fades in.
constexpr int kRecorridoDialogo = 14;
constexpr int kMargenDialogo = 24;
constexpr int kRellenoDialogo = 24;
constexpr double kAltoMaximoHoja = 0.9;

// The card of a dialog or a sheet. Clicks on it stay on it; clicks beside it
// reach the route, which dismisses.
class Tarjeta : public QWidget {
public:
    Tarjeta(TipoRuta tipo, QColor fondo, QWidget* padre) : QWidget(padre), _tipo(tipo), _fondo(fondo) {
        setAttribute(Qt::WA_NoSystemBackground);
        auto* capa = new QVBoxLayout(this);
        const int relleno = tipo == TipoRuta::Dialogo ? kRellenoDialogo : 0;
        capa->setContentsMargins(relleno, relleno, relleno, relleno);
        capa->setSpacing(0);
    }
    QVBoxLayout* capa() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fondo);
        if (_tipo == TipoRuta::Hoja) {
            // Only the top corners are round: the card runs off the bottom edge.
            const double r = theme::kRadioHoja;
            // The rectangle is made r taller, which puts the lower round corners below the widget,
            // where they are clipped.
            p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
        } else {
            p.drawRoundedRect(QRectF(rect()), theme::kRadioDialogo, theme::kRadioDialogo);
        }
    }
    // Accepted here, or the press would travel on to the Ruta around it and could dismiss it.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

private:
    TipoRuta _tipo;
    QColor _fondo;
};

// Focuses the first visible, enabled descendant that Tab can reach, or the root itself when there
// is none. The focus chain is a ring through the whole window, so outsiders are skipped and
// meeting the root again ends the search.
void enfocarDentro(QWidget* raiz) {
    if (!raiz) return;
    for (QWidget* w = raiz->nextInFocusChain(); w && w != raiz; w = w->nextInFocusChain()) {
        if (!raiz->isAncestorOf(w)) continue;
        if (w->isVisibleTo(raiz) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    raiz->setFocus(Qt::OtherFocusReason);
}

// Carries a route's result to whoever awaits its push. It belongs to neither
// the route nor the navigator, so the result arrives even when both are gone
// by the time the (queued) delivery runs.
class Entrega : public QObject {
    Q_OBJECT
signals:
    void lista(QVariant resultado);
};

}  // namespace

// One entry of a navigator's stack: the layer that holds a page, with its
// transition and, for dialogs and sheets, the scrim and the card.
class Ruta : public QWidget {
    Q_OBJECT
public:
    // Adding the page to a layout makes it a descendant of the route, so deleting the route
    // deletes the page too.
    Ruta(Navegador* nav, QWidget* pagina, OpcionesRuta opciones)
        : QWidget(nav), _nav(nav), _pagina(pagina), _opciones(std::move(opciones)), _animacion(this) {
        // It holds focus only when nothing inside can (so Escape still reaches
        // it); Tab never stops on it.
        setFocusPolicy(Qt::ClickFocus);
        if (_opciones.tipo == TipoRuta::Pagina) {
            auto* capa = new QVBoxLayout(this);
            capa->setContentsMargins(0, 0, 0, 0);
            capa->addWidget(pagina);
        } else {
            QColor fondo = _opciones.fondo.isValid() ? _opciones.fondo : theme::kSuperficieAlta;
            _tarjeta = new Tarjeta(_opciones.tipo, fondo, this);
            _tarjeta->capa()->addWidget(pagina);
            if (!_opciones.nombreAccesible.isEmpty()) _tarjeta->setAccessibleName(_opciones.nombreAccesible);
            setAttribute(Qt::WA_NoSystemBackground);
        }
        pagina->show();
    }

    QWidget* pagina() const { return _pagina; }
    // Delivers the result once; later calls do nothing.
    void entregar(const QVariant& resultado) {
        if (_entrega) emit _entrega->lista(resultado);
        _entrega.clear();
    }
    void ponerEntrega(Entrega* e) { _entrega = e; }
    const OpcionesRuta& opciones() const { return _opciones; }
    bool opaca() const { return _opciones.tipo == TipoRuta::Pagina; }
    bool saliendo() const { return _saliendo; }

    int duracion() const {
        if (_opciones.duracion >= 0) return _opciones.duracion;
        switch (_opciones.tipo) {
            case TipoRuta::Dialogo:
                return theme::kAnimDialogo;
            case TipoRuta::Hoja:
                return theme::kAnimHoja;
            case TipoRuta::Pagina:
                break;
        }
        return _opciones.transicion == Transicion::DesdeAbajo ? 380 : theme::kTransicionPagina;
    }

    void entrar(std::function<void()> alTerminar) {
        _colocar(0);
        show();
        raise();
        if (gSinAnimaciones || _opciones.transicion == Transicion::Ninguna) {
            _ponerProgreso(1);
            alTerminar();
            return;
        }
        _animacion.iniciar(
            0, 1, duracion(), theme::kCurvaSalida, [this](double t) { _ponerProgreso(t); },
            std::move(alTerminar));
    }

    // The exit starts from the current progress: a route closed at 0.4 of its entry goes from 0.4
    // to 0 without a jump. Meanwhile mouse events pass through to what is below.
    void salir(std::function<void()> alTerminar) {
        _saliendo = true;
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (gSinAnimaciones || _opciones.transicion == Transicion::Ninguna) {
            alTerminar();
            return;
        }
        _animacion.iniciar(
            _progreso, 0, duracion(), QEasingCurve(QEasingCurve::InCubic),
            [this](double t) { _ponerProgreso(t); }, std::move(alTerminar));
    }

    void recolocar() { _colocar(_progreso); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (opaca()) return;
        QPainter p(this);
        p.fillRect(rect(), theme::alfa(theme::kVelo, theme::kVelo.alphaF() * _progreso));
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Accepted whether or not it dismisses, so the press does not travel on to the navigator
        // and its parents.
        e->accept();
        if (!opaca() && _opciones.descartable && !_saliendo) _nav->sacarPagina(_pagina);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && !opaca() && _opciones.descartable) {
            if (!_saliendo) _nav->sacarPagina(_pagina);
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    void _ponerProgreso(double t) {
        _progreso = t;
        // A fading page turns transparent as a whole; a dialog fades just its card, since the
        // scrim is painted with its own alpha. Sheets slide without fading.
        if (opaca()) {
            if (_opciones.transicion == Transicion::Fundido) opacidadWidget(this, t);
        } else if (_tarjeta) {
            if (_opciones.tipo == TipoRuta::Dialogo) opacidadWidget(_tarjeta, t);
            update();
        }
        _colocar(t);
    }

    // Turns progress into geometry, with the resting place at 1. A fading page at 0.5 stands 14
    // pixels to the right; a page from below starts a full height down.
    void _colocar(double t) {
        const QRect area = _nav->rect();
        if (opaca()) {
            QRect r = area;
            if (_opciones.transicion == Transicion::Fundido)
                r.translate(qRound((1 - t) * kRecorridoFundido), 0);
            if (_opciones.transicion == Transicion::DesdeAbajo)
                r.translate(0, qRound((1 - t) * area.height()));
            setGeometry(r);
            return;
        }
        setGeometry(area);
        if (!_tarjeta) return;
        if (_opciones.tipo == TipoRuta::Hoja) {
            const int anchoMax = _opciones.anchoMaximo > 0 ? _opciones.anchoMaximo : theme::kAnchoHojaMaximo;
            const int ancho = std::min(anchoMax, area.width());
            int alto = _tarjeta->hasHeightForWidth() ? _tarjeta->heightForWidth(ancho)
                                                     : _tarjeta->sizeHint().height();
            // In an area 700 high, a sheet wanting 800 gets 630; its top slides from 700, just out
            // of view, up to 70.
            alto = std::min(alto, int(area.height() * kAltoMaximoHoja));
            const int y = area.height() - alto + qRound((1 - t) * alto);
            _tarjeta->setGeometry((area.width() - ancho) / 2, y, ancho, alto);
        } else {
            const int anchoMax =
                _opciones.anchoMaximo > 0 ? _opciones.anchoMaximo : theme::kAnchoDialogoMaximo;
            // An area 400 wide allows a card of 352 at most, leaving 24 on each side; one narrower
            // than 48 gives 0, not a negative width.
            const int ancho = std::max(0, std::min(anchoMax, area.width() - 2 * kMargenDialogo));
            int alto = _tarjeta->hasHeightForWidth() ? _tarjeta->heightForWidth(ancho)
                                                     : _tarjeta->sizeHint().height();
            alto = std::min(alto, area.height() - 2 * kMargenDialogo);
            // A card 200 high in an area 600 high starts at 214 and rises to 200.
            const int y = (area.height() - alto) / 2 + qRound((1 - t) * kRecorridoDialogo);
            _tarjeta->setGeometry((area.width() - ancho) / 2, y, ancho, alto);
        }
    }

    Navegador* _nav;
    QPointer<Entrega> _entrega;
    QPointer<QWidget> _pagina;
    OpcionesRuta _opciones;
    Tarjeta* _tarjeta = nullptr;
    Animacion _animacion;
    double _progreso = 0;
    bool _saliendo = false;
};

// ---------------------------------------------------------------------------

Navegador::Navegador(ClaveNavegador* clave, QWidget* padre) : QWidget(padre), _clave(clave) {
    if (clave) clave->_navegador = this;
}

Navegador::~Navegador() {
    // Pages going down with it must not reach it through its key any more.
    if (_clave && _clave->_navegador == this) _clave->_navegador = nullptr;
    _atrasPrimera = {};
    // Whoever awaits a push hears that it is over before its page goes.
    const auto rutas = _rutas;
    // Emptied before delivering from the copy, so code that runs meanwhile finds no routes to pop.
    _rutas.clear();
    for (auto it = rutas.rbegin(); it != rutas.rend(); ++it)
        (*it)->entregar(QVariant());
}

void Navegador::sinAnimaciones(bool si) {
    gSinAnimaciones = si;
}

// A QCoro task starts running when called, so the page shows even before the caller awaits; the
// task resumes once the route's result arrives. A null page completes with an invalid QVariant and
// leaves the stack alone.
QCoro::Task<QVariant> Navegador::empujar(QWidget* pagina, OpcionesRuta opciones) {
    if (!pagina) co_return QVariant();
    auto* ruta = new Ruta(this, pagina, std::move(opciones));
    auto* entrega = new Entrega;
    ruta->ponerEntrega(entrega);
    QPointer<Ruta> vigilada(ruta);
    _rutas.append(ruta);
    emit cambiado();
    // The route is a child of this navigator, so a live route also proves that the captured this
    // is alive. The pages it covers are hidden when the entry has ended.
    ruta->entrar([this, vigilada] {
        if (vigilada) _colocar();
    });
    if (!ruta->opaca())
        enfocarDentro(ruta);
    else
        enfocarDentro(pagina);
    const QVariant resultado = co_await qCoro(entrega, &Entrega::lista);
    entrega->deleteLater();
    co_return resultado;
}

void Navegador::poner(QWidget* pagina, OpcionesRuta opciones) {
    lanzar("Navegación", empujar(pagina, std::move(opciones)));
}

QWidget* Navegador::cima() const {
    for (auto it = _rutas.rbegin(); it != _rutas.rend(); ++it)
        if (!(*it)->saliendo()) return (*it)->pagina();
    return nullptr;
}

QWidget* Navegador::pagina(int i) const {
    return i >= 0 && i < _rutas.size() ? _rutas[i]->pagina() : nullptr;
}

TipoRuta Navegador::tipoCima() const {
    return _rutas.isEmpty() ? TipoRuta::Pagina : _rutas.last()->opciones().tipo;
}

void Navegador::sacar(QVariant resultado) {
    if (_rutas.size() <= 1) return;
    _quitar(_rutas.last(), std::move(resultado), true);
}

// Returns true when a route was popped. Otherwise it runs the _atrasPrimera callback, if one is
// set, and returns false either way.
bool Navegador::sacarSiPuede() {
    if (puedeSacar()) {
        sacar();
        return true;
    }
    if (_atrasPrimera) _atrasPrimera();
    return false;
}

// Just the last removal is animated: from four routes, the top two go at once and the second plays
// its exit.
void Navegador::sacarHastaLaPrimera() {
    while (_rutas.size() > 1)
        _quitar(_rutas.last(), QVariant(), _rutas.size() == 2);
}

// Closes a page wherever it stands above the first. With A, B, C and D stacked, closing B removes
// D and C at once with invalid results, then B with resultado and its exit. A page not on the
// stack gives -1, so closing it again does nothing.
void Navegador::sacarPagina(QWidget* pagina, QVariant resultado) {
    const int i = [&] {
        for (int k = 0; k < _rutas.size(); ++k)
            if (_rutas[k]->pagina() == pagina) return k;
        return -1;
    }();
    if (i <= 0) return;  // the first route never pops
    while (_rutas.size() > i + 1)
        _quitar(_rutas.last(), QVariant(), false);
    _quitar(_rutas.last(), std::move(resultado), true);
}

// The order matters: once off the stack, the route is no longer hidden by _colocar and can play
// its exit. Its result is delivered before that, so whoever awaits the push need not wait for the
// animation.
void Navegador::_quitar(Ruta* ruta, QVariant resultado, bool animar) {
    _rutas.removeOne(ruta);
    // What lies below shows again before the route leaves, so it is revealed.
    _colocar();
    emit cambiado();
    QPointer<Ruta> vigilada(ruta);
    ruta->entregar(resultado);
    auto fin = [vigilada] {
        if (vigilada) vigilada->deleteLater();
    };
    if (animar)
        ruta->salir(fin);
    else
        fin();
    if (!_rutas.isEmpty()) {
        Ruta* cima = _rutas.last();
        enfocarDentro(cima->opaca() ? cima->pagina() : cima);
    }
}

// For page A, page B and dialog C the topmost opaque index is 1: A is hidden, B and C show. With
// no opaque route the index stays 0 and all show.
void Navegador::_colocar() {
    // Everything from the topmost opaque page up stays shown; what it covers is
    // hidden, which also keeps it out of the accessibility tree.
    int primeraVisible = 0;
    for (int k = int(_rutas.size()) - 1; k >= 0; --k) {
        if (_rutas[k]->opaca()) {
            primeraVisible = k;
            break;
        }
    }
    // A page still fading in leaves the one below it visible meanwhile.
    for (int k = 0; k < _rutas.size(); ++k) {
        Ruta* r = _rutas[k];
        r->setVisible(k >= primeraVisible);
        r->recolocar();
    }
}

void Navegador::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    for (Ruta* r : _rutas)
        r->recolocar();
    // Routes playing their exit are off the stack but still children, so they are found here.
    for (QObject* hijo : children())
        if (auto* r = qobject_cast<Ruta*>(hijo); r && r->saliendo()) r->recolocar();
}

// With _encerrarFoco set, Tab goes round inside the top route. The walk follows the window's focus
// ring until it is back at its start, and true is returned even if no other widget qualifies, so
// focus does not move outside.
bool Navegador::focusNextPrevChild(bool siguiente) {
    if (!_encerrarFoco || _rutas.isEmpty()) return QWidget::focusNextPrevChild(siguiente);
    QWidget* raiz = _rutas.last();
    QWidget* actual = focusWidget();
    if (!actual || !raiz->isAncestorOf(actual)) actual = raiz;
    QWidget* w = actual;
    do {
        w = siguiente ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != actual && raiz->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(siguiente ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w != actual);
    return true;
}

// The search begins at the parent, so a navigator passed in yields the one around it, not itself;
// null yields null.
Navegador* Navegador::de(const QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* n = qobject_cast<Navegador*>(p)) return n;
    return nullptr;
}

// Lets a page be closed without knowing its navigator; outside one, nothing happens and resultado
// is dropped.
void Navegador::cerrar(QWidget* pagina, QVariant resultado) {
    if (Navegador* n = de(pagina)) n->sacarPagina(pagina, std::move(resultado));
}

}  // namespace lunavox::ui

#include "navegador.moc"
