/*
 * Shows the user's library as a list or a grid, and the song pages for favourites, history and
 * downloads. PantallaBiblioteca makes its fixed widgets once; later changes in preferences,
 * session or downloads go through _programar to reconstruir, which compares _firma with the last
 * one and stops when they are equal. Otherwise _todas gathers the entries, filtrar applies the
 * search and biblioteca::Entradas turns them into widgets. The song pages fill a
 * ParametrosColeccion for a Coleccion: favourites and history load through Cargando, downloads
 * reads its store directly. The session and the downloads store may be null.
 */
#include "ui/screens/biblioteca.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QDataStream>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "api.h"
#include "downloads.h"
#include "lanzar.h"
#include "nombres.h"
#include "prefs.h"
#include "session.h"
#include "theme.h"
#include "ui/barra_superior.h"
#include "ui/contexto.h"
#include "ui/dialogos_playlist.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/catalogo.h"
#include "ui/screens/login.h"
#include "ui/scroll.h"

namespace lunavox::ui {

namespace {

// Radii are in pixels, while the icon and initial sizes are fractions of the cover's side: at
// 0.45, a cover of 100 px gets an icon of 45 px.
constexpr double kRadioEntrada = 6;
constexpr double kIconoEntrada = 0.45;
constexpr double kRadioCabecera = 8;
constexpr double kIconoCabecera = 0.4;
constexpr double kInicialArtista = 0.4;
constexpr int kAvatarCabecera = 36;
constexpr int kAltoChip = 34;
constexpr int kRellenoChip = 16;
constexpr int kIconoAccion = 22;
constexpr int kIconoTarjetaSesion = 36;
// 85 of 255, so the card's gradient is one third opaque and the page shows through it.
constexpr int kAlfaTarjetaSesion = 0x55;
constexpr QColor kFondoInicial{0x21, 0x25, 0x33};

// These titles serve twice: as the entry's text in the library and as the title and origin of the
// page it opens, so both stay the same.
const QString kFavoritas = QStringLiteral("Tus favoritas");
const QString kResumen = QStringLiteral("Tu resumen");
const QString kRecientes = QStringLiteral("Escuchado recientemente");
const QString kDescargas = QStringLiteral("Descargas");
const QString kEnEsteDispositivo = QStringLiteral("EN ESTE DISPOSITIVO");

const QList<QColor> kColoresFavoritas{theme::kAcento, theme::kVioleta};
const QList<QColor> kColoresResumen{theme::kAcento, theme::kVioleta, theme::kAzul};
const QList<QColor> kColoresHistorial{theme::kAzul, theme::kVioleta};
const QList<QColor> kColoresDescargas{theme::kVerde, theme::kAzul};

// Gives back a factory, not a widget: the side is known only when a row or a grid cell is laid
// out. The icon and colours are captured by value so the factory outlives this call, and the cover
// is made without a parent, for the caller to adopt.
std::function<QWidget*(int)> portadaIcono(const QString& icono, QList<QColor> colores) {
    return [icono, colores](int lado) {
        return new _PortadaIcono(icono, colores, lado, kRadioEntrada, kIconoEntrada);
    };
}

// The header cover of the library's own song lists.
std::function<QWidget*(int)> portadaCabecera(const QString& icono, QList<QColor> colores) {
    // The same factory as portadaIcono but with the header's larger radius and slightly smaller
    // icon fraction.
    return [icono, colores](int lado) {
        return new _PortadaIcono(icono, colores, lado, kRadioCabecera, kIconoCabecera);
    };
}

// A followed artist: their initial on a dark circle.
class PortadaInicial : public QWidget {
public:
    PortadaInicial(const QString& nombre, int lado, QWidget* padre = nullptr)
        : QWidget(padre), _inicial(inicialDe(nombre)) {
        // A side of 0 or less leaves the size to the layout; paintEvent then works from the real
        // size.
        if (lado > 0) setFixedSize(lado, lado);
        // The painted initial alone would not tell a screen reader which artist this is.
        setAccessibleName(nombre);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double lado = std::min(width(), height());
        // The largest centred square, so the circle stays round in any shape: in 60 x 40 the side
        // is 40 and the circle starts 10 px from the left. lado is a double, so the halves are not
        // cut.
        const QRectF r((width() - lado) / 2, (height() - lado) / 2, lado, lado);
        p.setPen(Qt::NoPen);
        p.setBrush(kFondoInicial);
        p.drawEllipse(r);
        p.setPen(theme::kTexto);
        p.setFont(theme::fuente(lado * kInicialArtista, QFont::Black));
        p.drawText(r, Qt::AlignCenter, _inicial);
    }

private:
    QString _inicial;
};

// A section chip: the accent fill when chosen, the raised surface otherwise, no check mark.
class ChipSeccion : public QAbstractButton {
public:
    // The choice is fixed at construction, and paintEvent reads _elegida rather than the checked
    // state. A chip therefore takes another colour only by being replaced, which _construirChips
    // does after a change of section.
    ChipSeccion(const QString& texto, bool elegida, QWidget* padre)
        : QAbstractButton(padre), _elegida(elegida) {
        setText(texto);
        setAccessibleName(texto);
        setCheckable(true);
        setChecked(elegida);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setFont(theme::fuente(theme::Estilo::Etiqueta));
        setFixedHeight(kAltoChip);
    }
    QSize sizeHint() const override {
        // The text's width plus the padding on both sides: a text of 80 px gives a chip of 112 x
        // 34.
        return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * kRellenoChip, kAltoChip};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fondo = _elegida ? theme::kAcento : theme::kSuperficieAlta;
        // Hover lightens just the chips that can be chosen; the chosen one keeps the plain accent.
        if (underMouse() && !_elegida) fondo = theme::mezcla(fondo, theme::kTexto, 0.08);
        // One pixel in on each side, so that the 1.5 px focus outline, centred on the edge, is not
        // cut off by the widget's border.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(_focoTeclado ? QPen(theme::kTexto, 1.5) : Qt::NoPen);
        p.setBrush(fondo);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(_elegida ? QColor(Qt::white) : theme::kTexto);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void focusInEvent(QFocusEvent* e) override {
        // The outline is for people moving with Tab or Shift+Tab; focus gained by a click leaves
        // it off.
        _focoTeclado = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        _focoTeclado = false;
        QAbstractButton::focusOutEvent(e);
    }

private:
    bool _elegida;
    bool _focoTeclado = false;
};

QWidget* textoVacio(const QString& texto) {
    // Made without a parent, so whoever asks for it has to place it in a layout or adopt it.
    auto* l = etiquetaTexto(texto, theme::fuente(theme::Estilo::Cuerpo), theme::kTextoTenue, nullptr);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setContentsMargins(theme::kEspacioXl, theme::kEspacioXxl, theme::kEspacioXl, theme::kEspacioXxl);
    return l;
}

void abrir(const Contexto& ctx, Destino d) {
    // Without a navigator in the context a tap does nothing.
    if (ctx.paginas) ctx.paginas->abrir(d);
}

// Without asking: the history page's own action.
QCoro::Task<> borrarHistorialLocal(Preferencias* prefs) {
    // There is nothing to wait for, but page actions are expected to return a task, hence the
    // coroutine. The pointer is used as given, so the preferences must be alive when the action
    // runs.
    prefs->borrarHistorial();
    co_return;
}

// A failed refresh keeps what is shown; a refused session signs out on its own.
QCoro::Task<> refrescarSinFallo(Session* s) {
    // Just ApiError is swallowed; any other exception still reaches the caller. The session must
    // outlive the wait, since nothing here watches it.
    try {
        co_await s->refrescarBiblioteca();
    } catch (const ApiError&) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Icon cover

_PortadaIcono::_PortadaIcono(QString icono, QList<QColor> colores, int lado, double radio, double fraccion,
                             QWidget* padre)
    : QWidget(padre),
      _icono(std::move(icono)),
      _colores(std::move(colores)),
      _radio(radio),
      _fraccion(fraccion) {
    // As in PortadaInicial, a side of 0 or less means that the layout decides the size.
    if (lado > 0) setFixedSize(lado, lado);
}

void _PortadaIcono::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lado = std::min(width(), height());
    const QRectF r((width() - lado) / 2, (height() - lado) / 2, lado, lado);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    // Spreads the colours evenly along the diagonal: two fall at 0 and 1, three at 0, 0.5 and 1. A
    // single colour goes at 0 on its own, because the division would be 0 by 0.
    for (qsizetype i = 0; i < _colores.size(); ++i)
        g.setColorAt(_colores.size() == 1 ? 0 : double(i) / double(_colores.size() - 1), _colores.at(i));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, _radio, _radio);
    pintarIcono(p, r, _icono, lado * _fraccion, Qt::white);
}

// ---------------------------------------------------------------------------
// Model

namespace biblioteca {

QStringList seccionesOfrecidas(bool conSesion, bool hayArtistas) {
    QStringList r{QStringLiteral("todo")};
    if (conSesion) r << QStringLiteral("mias") << QStringLiteral("seguidas");
    if (hayArtistas) r << QStringLiteral("artistas");
    return r;
}

QString etiquetaSeccion(const QString& clave) {
    if (clave == QLatin1String("mias")) return QStringLiteral("Creadas por ti");
    if (clave == QLatin1String("seguidas")) return QStringLiteral("Seguidas");
    if (clave == QLatin1String("artistas")) return QStringLiteral("Artistas");
    return QStringLiteral("Todo");
}

QStringList clavesOrden() {
    return {QStringLiteral("recientes"), QStringLiteral("nombre"), QStringLiteral("canciones")};
}

// Every use of a stored order goes through here, so an unknown or empty key behaves as "recientes"
// in the label, the menu and the sorting alike.
QString ordenValido(const QString& clave) {
    return clavesOrden().contains(clave) ? clave : QStringLiteral("recientes");
}

QString etiquetaOrden(const QString& clave) {
    const QString c = ordenValido(clave);
    if (c == QLatin1String("nombre")) return QStringLiteral("Nombre (A-Z)");
    if (c == QLatin1String("canciones")) return QStringLiteral("Número de canciones");
    return QStringLiteral("Recientes");
}

// Works on its own copy and leaves the caller's list alone. "recientes" does no sorting: it keeps
// the order in which the playlists came in.
QList<Playlist> ordenarPlaylists(QList<Playlist> playlists, const QString& orden) {
    const QString o = ordenValido(orden);
    if (o == QLatin1String("nombre")) {
        std::stable_sort(playlists.begin(), playlists.end(), [](const Playlist& a, const Playlist& b) {
            return a.title.toLower() < b.title.toLower();
        });
    } else if (o == QLatin1String("canciones")) {
        // Largest first. The stable sort keeps ties in their incoming order: counts 5, 12, 5
        // become 12, then the first 5, then the second.
        std::stable_sort(playlists.begin(), playlists.end(),
                         [](const Playlist& a, const Playlist& b) { return a.songCount > b.songCount; });
    }
    return playlists;
}

QStringList ordenarArtistas(QStringList artistas, const QString& orden) {
    // An artist here is just a name, with no song count to sort by, so "canciones" leaves the list
    // as stored, the same as "recientes".
    if (ordenValido(orden) == QLatin1String("nombre")) {
        std::stable_sort(artistas.begin(), artistas.end(),
                         [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    }
    return artistas;
}

QList<Entrada> filtrar(const QList<Entrada>& entradas, const QString& busqueda) {
    // Spaces around the search and its case do not count: " Rock " finds "Indie Rock". A search of
    // nothing but spaces becomes empty and gives back the whole list.
    const QString q = busqueda.trimmed().toLower();
    if (q.isEmpty()) return entradas;
    QList<Entrada> r;
    // Only the title is searched, so typing an owner's name or "playlist" does not match by the
    // subtitle. The entries that stay keep their order.
    for (const Entrada& e : entradas)
        if (e.titulo.toLower().contains(q)) r.append(e);
    return r;
}

QString subtituloPlaylist(const Playlist& p, std::optional<qint64> usuario) {
    // Either the playlist says it is the user's own, or its owner id equals the signed-in user's.
    // Both ids are optional, and a missing one must not count as a match.
    const bool tuya = p.isOwner || (usuario && p.ownerId && *p.ownerId == *usuario);
    const QString quien = tuya ? QStringLiteral("Tuya") : p.owner.value_or(QString());
    return QStringLiteral("Playlist · %1 · %2 canciones").arg(quien).arg(p.songCount);
}

int columnasRejilla(int ancho) {
    // Integer division drops the part column: with 700 px after the margin and a minimum cell of
    // 160, 700 / 160 gives 4. The floor of 2 covers narrow or not yet laid out widths, and keeps
    // the divisions by this number in Entradas away from zero.
    return std::max(2, (ancho - kMargenRejilla) / kAnchoCeldaMin);
}

// ---------------------------------------------------------------------------
// The entries, as rows or as a grid. A library holds tens of entries, so
// each is a widget of its own; they are made again when the entries, the
// mode or the grid's cell size change.

namespace {

// A list row: the cover, the title in bold and the subtitle, each on one line.
class Fila : public QWidget {
public:
    Fila(const Entrada& e, QWidget* padre) : QWidget(padre), _e(e) {
        accesibleComoBoton(this);
        setAccessibleName(e.titulo);
        setAccessibleDescription(e.subtitulo);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kPortadaFila + theme::kEspacioS);
        // An entry may come without a cover; its space stays reserved, because paintEvent places
        // the texts at a fixed distance from the left. The cover arrives with no parent, so the
        // row adopts it before giving it a place.
        if (e.portada) {
            QWidget* p = e.portada(kPortadaFila);
            p->setParent(this);
            p->setGeometry(theme::kEspacioS, theme::kEspacioXs, kPortadaFila, kPortadaFila);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_encima || _focoTeclado) {
            p.setPen(Qt::NoPen);
            // When the pointer and the keyboard focus are both on the row, the hover colour wins.
            p.setBrush(_encima ? theme::kHover : theme::kPulsado);
            p.drawRoundedRect(QRectF(rect()), theme::kRadioTarjeta, theme::kRadioTarjeta);
        }
        const int x = theme::kEspacioS + kPortadaFila + theme::kEspacioM;
        // Never below zero, so a row narrower than its cover elides the texts away instead of
        // drawing them with a negative width.
        const int ancho = std::max(0, width() - x - theme::kEspacioS);
        QFont ft = theme::fuente(theme::Estilo::CuerpoMedio);
        ft.setWeight(QFont::Bold);
        const QFont fs = theme::fuente(theme::Estilo::CuerpoPequeno);
        const QFontMetrics mt(ft), ms(fs);
        const int alto = mt.height() + 2 + ms.height();
        // Title, 2 px gap and subtitle are centred as one block: line heights of 20 and 16 make
        // 38, and in a row of 56 the block starts at 9.
        const int y = (height() - alto) / 2;
        p.setFont(ft);
        p.setPen(theme::kTexto);
        p.drawText(QRect(x, y, ancho, mt.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   mt.elidedText(_e.titulo, Qt::ElideRight, ancho));
        p.setFont(fs);
        p.setPen(theme::kTextoTenue);
        p.drawText(QRect(x, y + mt.height() + 2, ancho, ms.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   ms.elidedText(_e.subtitulo, Qt::ElideRight, ancho));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release and only inside the row, so dragging out before letting go cancels the
        // tap. An entry without an action leaves the event to QWidget.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _e.alTocar) {
            _e.alTocar();
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The keyboard's way to the same action, for the button role announced in the constructor;
        // other keys go on to QWidget.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
            _e.alTocar) {
            _e.alTocar();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void enterEvent(QEnterEvent*) override {
        _encima = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        _encima = false;
        update();
    }
    void focusInEvent(QFocusEvent* e) override {
        _focoTeclado = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
        update();
    }
    void focusOutEvent(QFocusEvent*) override {
        _focoTeclado = false;
        update();
    }

private:
    // A copy of its own, so the row keeps working when Entradas replaces its list while this row
    // still waits to be deleted.
    Entrada _e;
    bool _encima = false;
    bool _focoTeclado = false;
};

}  // namespace

// Holds the entries and one child widget for each, in the same order. _colocar is the single place
// that makes and positions them; it sets the widget's own height, so the surrounding scroll area
// knows how far to scroll.
class Entradas : public QWidget {
public:
    explicit Entradas(QWidget* padre) : QWidget(padre) {}

    // Replaces the contents. Setting _hecho to -1, which is neither list mode's 0 nor a positive
    // cell size, makes _colocar build new widgets even when the size has not changed; without it
    // the old entries would stay on screen.
    void poner(QList<Entrada> entradas, bool rejilla) {
        _entradas = std::move(entradas);
        _rejilla = rejilla;
        _hecho = -1;
        _colocar();
    }
    int columnas() const { return _rejilla ? columnasRejilla(width()) : 1; }
    bool rejilla() const { return _rejilla; }
    int cuantas() const { return int(_entradas.size()); }

protected:
    void resizeEvent(QResizeEvent*) override { _colocar(); }

private:
    // Side of a grid cell for the current width; 0 in list mode.
    int _celda() const {
        // A constant 0 in list mode means that changing the width just stretches the rows. A
        // grid's covers are made for a given side, so there a new cell size calls for new cards.
        if (!_rejilla) return 0;
        // Shares the whole width among the columns: 700 px after the margin in 4 columns gives
        // cells of 175, wider than a minimum of 160.
        return (width() - kMargenRejilla) / columnasRejilla(width());
    }

    void _colocar() {
        const int celda = _celda();
        // Building is the costly half, done when the entries, mode or cell size changed. The
        // positioning below runs on every call, because the width can change without any of them.
        if (celda != _hecho) {
            _hecho = celda;
            // Later, not now: the tap that led here may still be running in one of them.
            for (QWidget* w : std::as_const(_hijos)) {
                // Deletion waits for the event loop, so the old widgets are hidden now; otherwise
                // they would show among the new ones until then.
                w->hide();
                w->deleteLater();
            }
            // The positioning loops below go through _hijos, which must not hold widgets already
            // on their way out.
            _hijos.clear();
            for (const Entrada& e : _entradas) {
                QWidget* w = nullptr;
                if (_rejilla) {
                    Tarjeta::Opciones o;
                    o.titulo = e.titulo;
                    o.subtitulo = e.subtitulo;
                    o.alTocar = e.alTocar;
                    // Before the first layout the cell can be smaller than the spacing taken off
                    // here, so the image side is held at 1 or more.
                    o.anchoImagen = std::max(1, celda - theme::kEspacioL);
                    o.redonda = e.redonda;
                    o.lineasSubtitulo = 1;
                    // A blank widget takes the place of a missing cover, so the card has an image
                    // widget in either case.
                    w = new Tarjeta(e.portada ? e.portada(o.anchoImagen) : new QWidget, o, this);
                    w->setAccessibleName(e.titulo);
                    w->setAccessibleDescription(e.subtitulo);
                } else {
                    w = new Fila(e, this);
                }
                // Qt does not show a child added to a parent that is already visible, so a rebuild
                // on an open page needs this call.
                w->show();
                _hijos.append(w);
            }
        }
        const QList<QWidget*>& hijos = _hijos;
        if (_rejilla) {
            // The index gives the place: with 4 columns, entry 5 goes to column 5 % 4 = 1 and row
            // 5 / 4 = 1, the second cell of the second row.
            const int cols = columnasRejilla(width());
            const int alto = celda + kExtraAltoCelda;
            for (int i = 0; i < hijos.size(); ++i)
                hijos.at(i)->setGeometry(kMargenRejilla / 2 + (i % cols) * celda, (i / cols) * alto, celda,
                                         alto);
            // Rounds the rows up: 9 entries in 4 columns give (9 + 3) / 4 = 3 rows, and no entries
            // give a height of 0. When this runs inside resizeEvent the new height brings another
            // resize, which at the same width asks for the same height and so ends there.
            setFixedHeight(int((hijos.size() + cols - 1) / cols) * alto);
        } else {
            const int alto = kPortadaFila + theme::kEspacioS;
            for (int i = 0; i < hijos.size(); ++i)
                hijos.at(i)->setGeometry(0, i * alto, width(), alto);
            // The fixed height matches the rows exactly, and an empty list collapses to 0.
            setFixedHeight(int(hijos.size()) * alto);
        }
    }

    QList<Entrada> _entradas;
    QList<QWidget*> _hijos;
    bool _rejilla = false;
    // The cell size the current children were made for: 0 for rows, -1 when they must be made
    // again.
    int _hecho = -1;
};

}  // namespace biblioteca

// ---------------------------------------------------------------------------
// Library page

PantallaBiblioteca::PantallaBiblioteca(Contexto ctx, QWidget* padre) : QWidget(padre), _ctx(ctx) {
    setObjectName(QStringLiteral("pantallaBiblioteca"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    _area = new QScrollArea(this);
    // The contents follow the viewport's width; that is how Entradas gets the resize from which it
    // works out its columns.
    _area->setWidgetResizable(true);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contenido = new QWidget;
    _capa = new QVBoxLayout(contenido);
    _capa->setContentsMargins(theme::kEspacioL, theme::kEspacioL, theme::kEspacioL, theme::kEspacioXxl);
    _capa->setSpacing(theme::kEspacioM);
    _area->setWidget(contenido);
    _area->viewport()->setAutoFillBackground(false);
    capa->addWidget(_area);
    // The scroll area keeps this callback, which may run when the page is already being destroyed;
    // the guarded pointer turns it into a no-op then.
    QPointer<PantallaBiblioteca> yo(this);
    ScrollRaton::conRefresco(_area, [yo]() -> QCoro::Task<> {
        if (yo) co_await yo->refrescar();
    });

    // The widgets must exist before reconstruir fills them, and before a signal can lead there.
    _construir();
    // Preferences are dereferenced without a check here and throughout the page, so the context
    // must bring them. The session and the downloads store are optional, and the page shows less
    // without them.
    connect(&(*_ctx.prefs), &Preferencias::cambio, this, &PantallaBiblioteca::_programar);
    if (_ctx.sesion) connect(_ctx.sesion, &Session::cambio, this, &PantallaBiblioteca::_programar);
    if (_ctx.descargas) connect(_ctx.descargas, &Downloads::cambio, this, &PantallaBiblioteca::_programar);
    // Called directly and not through _programar, so the page has its contents before it is first
    // shown.
    reconstruir();
}

// Makes what lasts as long as the page, in top to bottom order: header, search field, chips, order
// row, entries, empty message and sign-in card. Whatever depends on the user or the preferences is
// left blank or hidden here for reconstruir to fill in.
void PantallaBiblioteca::_construir() {
    _cabecera = new QWidget(this);
    auto* h = new QHBoxLayout(_cabecera);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::kEspacioM);
    auto* titulo = etiquetaTexto(QStringLiteral("Tu biblioteca"),
                                 theme::fuente(theme::Estilo::TitularPequeno), theme::kTexto, _cabecera);
    titulo->setObjectName(QStringLiteral("tituloBiblioteca"));
    h->addWidget(titulo, 1);
    _botonBuscar = botonIcono(QStringLiteral("search"), QStringLiteral("Buscar en tu biblioteca"), _cabecera);
    connect(_botonBuscar, &QToolButton::clicked, this, [this] { abrirBuscador(!_buscando); });
    h->addWidget(_botonBuscar);
    _botonCrear = botonIcono(QStringLiteral("add"), QStringLiteral("Crear playlist"), _cabecera);
    connect(_botonCrear, &QToolButton::clicked, this,
            [this] { lanzar("Biblioteca: crear playlist", crear()); });
    h->addWidget(_botonCrear);
    _capa->addWidget(_cabecera);

    _filaCampo = new QWidget(this);
    auto* hf = new QHBoxLayout(_filaCampo);
    hf->setContentsMargins(0, 0, 0, 0);
    _campo = new QLineEdit(_filaCampo);
    _campo->setClearButtonEnabled(true);
    _campo->addAction(icono(QStringLiteral("search"), 20, theme::kTextoTenue), QLineEdit::LeadingPosition);
    _campo->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border-radius: %2px; padding: 6px 10px; }")
            .arg(theme::kSuperficieAlta.name())
            .arg(theme::kRadioCampo));
    _campo->setPlaceholderText(QStringLiteral("Buscar en tu biblioteca"));
    _campo->setAccessibleName(QStringLiteral("Buscar en tu biblioteca"));
    // Filters while typing: every change of the text goes to ponerBusqueda, which also receives
    // the changes made from code.
    connect(_campo, &QLineEdit::textChanged, this, &PantallaBiblioteca::ponerBusqueda);
    hf->addWidget(_campo);
    _filaCampo->hide();
    _capa->addWidget(_filaCampo);

    _chips = new QWidget(this);
    _chips->setObjectName(QStringLiteral("chipsBiblioteca"));
    // The layout attaches itself to _chips through its parent. _construirChips casts it back to
    // QHBoxLayout, so its type has to change in both places or in neither.
    new QHBoxLayout(_chips);
    _chips->layout()->setContentsMargins(0, 0, 0, 0);
    _chips->layout()->setSpacing(theme::kEspacioS);
    _capa->addWidget(_chips);

    auto* orden = new QWidget(this);
    auto* ho = new QHBoxLayout(orden);
    ho->setContentsMargins(0, 0, 0, 0);
    _botonOrden = new QToolButton(orden);
    _botonOrden->setToolTip(QStringLiteral("Ordenar"));
    _botonOrden->setAccessibleName(QStringLiteral("Ordenar"));
    _botonOrden->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _botonOrden->setIcon(icono(QStringLiteral("swap_vert"), 18, theme::kGrisInactivo));
    _botonOrden->setAutoRaise(true);
    _botonOrden->setCursor(Qt::PointingHandCursor);
    _botonOrden->setFont(theme::fuente(theme::Estilo::EtiquetaMedia));
    _botonOrden->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 6px 8px;"
                                              " border-radius: 8px; } QToolButton:hover { background: %2; }")
                                   .arg(theme::kGrisInactivo.name(), theme::kHover.name(QColor::HexArgb)));
    connect(_botonOrden, &QToolButton::clicked, this, [this] {
        // A new menu for each click, so the check mark follows the order stored at that moment. It
        // deletes itself on closing; otherwise the menus would pile up under the page.
        auto* m = new QMenu(this);
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->setAccessibleName(QStringLiteral("Ordenar"));
        m->setStyleSheet(QStringLiteral("QMenu { background: %1; }").arg(theme::kSuperficieAlta.name()));
        // Normalised first, so an unknown stored key still leaves "Recientes" checked.
        const QString actual = biblioteca::ordenValido((*_ctx.prefs).ordenBiblioteca());
        for (const QString& clave : biblioteca::clavesOrden()) {
            QAction* a = m->addAction(biblioteca::etiquetaOrden(clave));
            a->setCheckable(true);
            a->setChecked(clave == actual);
            connect(a, &QAction::triggered, this, [this, clave] { ponerOrden(clave); });
        }
        // Opens along the button's bottom left corner and returns at once; the choice arrives
        // later through the triggered connections.
        m->popup(_botonOrden->mapToGlobal(QPoint(0, _botonOrden->height())));
    });
    ho->addWidget(_botonOrden);
    ho->addStretch(1);
    _botonVista =
        botonIcono(QStringLiteral("grid_view"), QStringLiteral("Ver como rejilla"), orden, kIconoAccion);
    connect(_botonVista, &QToolButton::clicked, this, &PantallaBiblioteca::alternarVista);
    ho->addWidget(_botonVista);
    _capa->addWidget(orden);

    _vista = new biblioteca::Entradas(this);
    _vista->setObjectName(QStringLiteral("entradasBiblioteca"));
    _capa->addWidget(_vista);
    _vacio = etiquetaTexto({}, theme::fuente(theme::Estilo::Cuerpo), theme::kTextoTenue, this);
    _vacio->setObjectName(QStringLiteral("vacioBiblioteca"));
    _vacio->setAlignment(Qt::AlignCenter);
    _vacio->setWordWrap(true);
    _vacio->setContentsMargins(0, theme::kEspacioXxl, 0, theme::kEspacioXxl);
    _capa->addWidget(_vacio);

    // The sign-in card.
    auto* tarjeta = new QWidget(this);
    tarjeta->setObjectName(QStringLiteral("tarjetaSesion"));
    tarjeta->setMaximumWidth(biblioteca::kAnchoTarjetaSesion);
    QColor a = theme::kAcento, b = theme::kAzul;
    a.setAlpha(kAlfaTarjetaSesion);
    b.setAlpha(kAlfaTarjetaSesion);
    tarjeta->setAttribute(Qt::WA_StyledBackground);
    // The colours are written as #AARRGGBB through HexArgb, because the plain name() would lose
    // the alpha set above. The object name in the selector keeps the background off the card's
    // children.
    tarjeta->setStyleSheet(
        QStringLiteral(
            "#tarjetaSesion { border-radius: %1px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
            " stop:0 %2, stop:1 %3); }")
            .arg(theme::kRadioTarjeta * 2)
            .arg(a.name(QColor::HexArgb), b.name(QColor::HexArgb)));
    auto* vt = new QVBoxLayout(tarjeta);
    vt->setContentsMargins(theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioXl);
    vt->setSpacing(theme::kEspacioS);
    auto* ic = new QLabel(tarjeta);
    // Rendered for the screen's pixel ratio so the icon stays sharp on scaled displays.
    ic->setPixmap(pixmapIcono(QStringLiteral("library_music"), kIconoTarjetaSesion, theme::kTexto,
                              devicePixelRatioF()));
    vt->addWidget(ic);
    vt->addWidget(etiquetaTexto(QStringLiteral("Guarda tu música"),
                                theme::fuente(theme::Estilo::TituloGrande), theme::kTexto, tarjeta));
    auto* texto = etiquetaTexto(
        QStringLiteral("Inicia sesión para tener tus favoritas, tus playlists y tu historial en todos tus "
                       "dispositivos."),
        theme::fuente(theme::Estilo::Cuerpo), theme::kGrisInactivo, tarjeta);
    texto->setWordWrap(true);
    vt->addWidget(texto);
    auto* entrar = new QPushButton(QStringLiteral("Iniciar sesión"), tarjeta);
    entrar->setProperty("primario", true);
    entrar->setCursor(Qt::PointingHandCursor);
    connect(entrar, &QPushButton::clicked, this, [this] {
        if (_ctx.sesion) lanzar("Biblioteca: iniciar sesión", abrirLogin(*_ctx.sesion));
    });
    vt->addWidget(entrar, 0, Qt::AlignLeft);
    _tarjetaSesion = tarjeta;
    // With stretches of 1, 100 and 1 the card takes nearly the full width on a narrow page. Once
    // it reaches its maximum width, the space left over goes equally to both sides and centres it.
    auto* centro = new QHBoxLayout;
    centro->addStretch(1);
    centro->addWidget(tarjeta, 100);
    centro->addStretch(1);
    _capa->addLayout(centro);
    // Takes up the height left over, so a short library stays at the top of the page.
    _capa->addStretch(1);
}

void PantallaBiblioteca::_construirChips() {
    auto* h = static_cast<QHBoxLayout*>(_chips->layout());
    // Later, not now: the chip that was pressed is still in its click.
    while (QLayoutItem* it = h->takeAt(0)) {
        // takeAt hands over the layout item but not the widget in it, so the two are freed apart.
        // The closing stretch is an item without a widget, hence the check.
        if (QWidget* w = it->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    const QStringList ofrecidas = secciones();
    _chips->setVisible(ofrecidas.size() >= 2);
    if (ofrecidas.size() < 2) return;
    for (const QString& clave : ofrecidas) {
        auto* b = new ChipSeccion(biblioteca::etiquetaSeccion(clave), clave == _seccion, _chips);
        connect(b, &QAbstractButton::clicked, this, [this, clave] { ponerSeccion(clave); });
        h->addWidget(b);
    }
    // Keeps the chips to the left. The loop above removed the previous stretch with the rest, so
    // it is added anew.
    h->addStretch(1);
}

QStringList PantallaBiblioteca::secciones() const {
    // A session object can exist with nobody signed in, so both conditions count.
    const bool conSesion = _ctx.sesion && _ctx.sesion->conectado();
    return biblioteca::seccionesOfrecidas(conSesion, !(*_ctx.prefs).artistas().isEmpty());
}

QList<biblioteca::Entrada> PantallaBiblioteca::_todas() const {
    using biblioteca::Entrada;
    // Builds the unfiltered entries for the current section: the fixed ones first, then playlists,
    // then artists. The chosen order sorts inside the playlists and the artists, and does not move
    // one group past another.
    QList<Entrada> r;
    const Preferencias& prefs = *_ctx.prefs;
    Session* s = _ctx.sesion;
    // Where this is true, usuario() is read below without a further check, so a connected session
    // must have its user set.
    const bool conSesion = s && s->conectado();
    const QString orden = prefs.ordenBiblioteca();
    // The tap actions capture this copy and not the page, so they do not depend on the page
    // object. The pointers inside it must still be alive when the tap comes.
    const Contexto ctx = _ctx;
    using T = Destino::Tipo;

    if (_seccion == QLatin1String("todo")) {
        if (conSesion) {
            r.append({portadaIcono(QStringLiteral("favorite"), kColoresFavoritas), kFavoritas,
                      QStringLiteral("Playlist · %1 canciones").arg(s->usuario()->favorites),
                      [ctx] { abrir(ctx, {.tipo = T::Favoritas, .titulo = kFavoritas}); }});
            r.append({portadaIcono(QStringLiteral("auto_awesome"), kColoresResumen), kResumen,
                      QStringLiteral("Tus minutos, artistas y canción número 1"),
                      [ctx] { abrir(ctx, {.tipo = T::Resumen, .titulo = kResumen}); }});
        }
        // Signed in, the entry is offered even with nothing stored here, since the history comes
        // from the account. Signed out, it appears once this device has at least one song, with
        // their number.
        const qsizetype local = prefs.historial().size();
        if (conSesion || local > 0) {
            r.append({portadaIcono(QStringLiteral("history"), kColoresHistorial), kRecientes,
                      conSesion ? QStringLiteral("Tu historial")
                                : QStringLiteral("%1 canciones en este dispositivo").arg(local),
                      [ctx] { abrir(ctx, {.tipo = T::Historial, .titulo = kRecientes}); }});
        }
        const qsizetype descargadas = _ctx.descargas ? _ctx.descargas->cantidad() : 0;
        r.append({portadaIcono(QStringLiteral("download_done"), kColoresDescargas), kDescargas,
                  QStringLiteral("%1 canciones en este dispositivo").arg(descargadas),
                  [ctx] { abrir(ctx, {.tipo = T::Descargas, .titulo = kDescargas}); }});
    }

    QList<Playlist> playlists;
    if (s && (_seccion == QLatin1String("todo") || _seccion == QLatin1String("mias"))) playlists += s->mias();
    if (s && (_seccion == QLatin1String("todo") || _seccion == QLatin1String("seguidas")))
        playlists += s->seguidas();
    // Empty when signed out, so no playlist is called "Tuya" by comparing owner ids.
    const std::optional<qint64> usuario = conSesion ? std::optional<qint64>(s->usuario()->id) : std::nullopt;
    for (const Playlist& p : biblioteca::ordenarPlaylists(playlists, orden)) {
        // The cover and the action each keep a copy of the playlist, because both are used long
        // after this loop's variable is gone.
        r.append({[p](int lado) -> QWidget* { return new Mosaico(p, lado, kRadioEntrada); }, p.title,
                  biblioteca::subtituloPlaylist(p, usuario),
                  [ctx, p] { abrir(ctx, {.tipo = T::Playlist, .titulo = p.title, .id = p.id}); }});
    }
    if (_seccion == QLatin1String("todo") || _seccion == QLatin1String("artistas")) {
        for (const QString& a : biblioteca::ordenarArtistas(prefs.artistas(), orden)) {
            // An artist has no separate id here: the name is both the page title and the key that
            // opens it.
            Entrada e{[a](int lado) -> QWidget* { return new PortadaInicial(a, lado); }, a,
                      QStringLiteral("Artista"),
                      [ctx, a] { abrir(ctx, {.tipo = T::Artista, .titulo = a, .clave = a}); }};
            // Read by the grid's card. A list row ignores it, and there the roundness comes from
            // the cover, which paints a circle.
            e.redonda = true;
            r.append(e);
        }
    }
    return r;
}

QList<biblioteca::Entrada> PantallaBiblioteca::entradas() const {
    // Gathers the list again on each call and keeps nothing, so the result reflects the stores at
    // that moment. reconstruir gets here twice, once through _firma and once for the widgets.
    return biblioteca::filtrar(_todas(), _busqueda);
}

QWidget* PantallaBiblioteca::vista() const {
    return _vista;
}

int PantallaBiblioteca::columnas() const {
    return _vista->columnas();
}

// What the page shows, in a few bytes: a change of the session that leaves
// it alone (a favourite's heart elsewhere) does not rebuild the entries.
QByteArray PantallaBiblioteca::_firma() const {
    // Writes the values one after another into a buffer that is compared for equality and never
    // read back. Something newly shown on the page has to be added here too, or a change in it
    // alone would not bring a rebuild.
    QByteArray b;
    QDataStream d(&b, QIODevice::WriteOnly);
    d << _seccion << _busqueda << (*_ctx.prefs).bibliotecaEnRejilla() << secciones();
    Session* s = _ctx.sesion;
    // -1 stands for no user, which keeps signed out apart from a signed-in user whose other fields
    // are empty.
    d << (s && s->usuario() ? s->usuario()->id : qint64(-1));
    d << (s && s->usuario() ? s->usuario()->displayName : QString());
    d << (s && s->usuario() ? s->usuario()->avatar.value_or(QString()) : QString());
    for (const biblioteca::Entrada& e : entradas())
        d << e.titulo << e.subtitulo;
    // The entries above contribute only their texts. Covers are written from the playlists
    // themselves, so a new picture under the same title still causes a rebuild.
    if (s)
        for (const Playlist& p : s->mias() + s->seguidas())
            d << p.id << p.mosaic << p.cover.value_or(QString());
    return b;
}

void PantallaBiblioteca::_programar() {
    // Joins bursts of signals: if session and preferences both change in the same turn, the first
    // queues a rebuild and the second finds it pending.
    if (_pendiente) return;
    _pendiente = true;
    // A zero timer runs once the code that sent the signal has returned to the event loop. Having
    // the page as its context, it is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // A direct call to reconstruir or showEvent may have done the work meanwhile and cleared
        // the flag.
        if (_pendiente) reconstruir();
    });
}

void PantallaBiblioteca::reconstruir() {
    // Cleared before anything else, so that the early return below also counts as done and later
    // signals can queue again.
    _pendiente = false;
    // A section that is no longer offered (signed out, last artist unfollowed) goes back to "todo".
    if (!secciones().contains(_seccion)) _seccion = QStringLiteral("todo");
    // Taken after the section has been corrected, since the section is part of it. Comparing
    // before building is what leaves the widgets, and the focus in them, alone when a signal
    // concerns something else.
    const QByteArray firma = _firma();
    if (firma == _firmaVista) return;
    _firmaVista = firma;

    Session* s = _ctx.sesion;
    const bool conSesion = s && s->conectado();
    _construirCabecera();
    _botonCrear->setVisible(conSesion);
    _construirChips();
    _construirOrden();

    const QList<biblioteca::Entrada> lista = entradas();
    // The entries are replaced as a whole; there is no matching of old widgets with new ones.
    _vista->poner(lista, (*_ctx.prefs).bibliotecaEnRejilla());
    _vista->setVisible(!lista.isEmpty());
    // Trimmed as in filtrar, so a search made of spaces, which filters nothing, does not get the
    // "Nada coincide" message.
    const QString q = _busqueda.trimmed();
    _vacio->setText(q.isEmpty() ? QStringLiteral("Aquí no hay nada todavía.")
                                : QStringLiteral("Nada coincide con «%1».").arg(_busqueda));
    _vacio->setVisible(lista.isEmpty());
    // Depends on the session alone: signed out, the card shows under any section or search, below
    // the entries or the empty message.
    _tarjetaSesion->setVisible(!conSesion);
}

void PantallaBiblioteca::_construirCabecera() {
    auto* h = static_cast<QHBoxLayout*>(_cabecera->layout());
    if (_avatar) {
        // Deleting the widget also takes it out of the header's layout, so the new avatar does not
        // end up beside the old one.
        delete _avatar;
        _avatar = nullptr;
    }
    Session* s = _ctx.sesion;
    if (s && s->usuario()) {
        _avatar = Avatar::de(*s->usuario(), kAvatarCabecera, _cabecera);
        // Position 0 puts it before the title, which was added first when the header was built.
        h->insertWidget(0, _avatar);
    }
}

void PantallaBiblioteca::_construirOrden() {
    _botonOrden->setText(biblioteca::etiquetaOrden((*_ctx.prefs).ordenBiblioteca()));
    const bool rejilla = (*_ctx.prefs).bibliotecaEnRejilla();
    // The tooltip and icon describe the view that a click leads to, not the one on screen: in grid
    // mode the button offers the list.
    const QString ayuda = rejilla ? QStringLiteral("Ver como lista") : QStringLiteral("Ver como rejilla");
    _botonVista->setIcon(icono(rejilla ? QStringLiteral("view_list") : QStringLiteral("grid_view"),
                               kIconoAccion, theme::kTexto));
    _botonVista->setToolTip(ayuda);
    _botonVista->setAccessibleName(ayuda);
}

void PantallaBiblioteca::ponerSeccion(const QString& clave) {
    // Choosing the current section again does nothing, so the chips and entries stay as they are.
    // The section is kept in the page and not in the preferences.
    if (clave == _seccion) return;
    _seccion = clave;
    reconstruir();
}

void PantallaBiblioteca::abrirBuscador(bool abrir) {
    _buscando = abrir;
    // Shown before the focus is requested below, as a hidden field cannot take it.
    _filaCampo->setVisible(abrir);
    const QString ayuda =
        abrir ? QStringLiteral("Cerrar el buscador") : QStringLiteral("Buscar en tu biblioteca");
    _botonBuscar->setIcon(icono(abrir ? QStringLiteral("search_off") : QStringLiteral("search"),
                                theme::kIconoBoton, theme::kTexto));
    _botonBuscar->setToolTip(ayuda);
    _botonBuscar->setAccessibleName(ayuda);
    if (abrir) {
        _campo->setFocus();
    } else {
        // Closing also ends the filter, or a hidden search would go on hiding entries. Clearing a
        // field with text emits textChanged and so reaches ponerBusqueda; the call after it then
        // finds the search empty and returns.
        _campo->clear();
        ponerBusqueda({});
    }
}

void PantallaBiblioteca::ponerBusqueda(const QString& texto) {
    // Also ends the loop with the field: setText below emits textChanged, which comes back here
    // with the same text. For that, _busqueda must be assigned before the field is touched.
    if (texto == _busqueda) return;
    _busqueda = texto;
    // Does nothing while the user types, as the field already holds the text; it matters when the
    // search is set from code.
    if (_campo->text() != texto) _campo->setText(texto);
    reconstruir();
}

void PantallaBiblioteca::ponerOrden(const QString& clave) {
    (*_ctx.prefs).cambiarOrdenBiblioteca(clave);
    // Rebuilds now instead of waiting for the event loop. If the preference's signal has already
    // queued a rebuild, this clears the flag and the timer finds nothing to do.
    reconstruir();
}

void PantallaBiblioteca::alternarVista() {
    (*_ctx.prefs).cambiarBibliotecaEnRejilla(!(*_ctx.prefs).bibliotecaEnRejilla());
    reconstruir();
}

QCoro::Task<> PantallaBiblioteca::crear() {
    // The dialog can stay open for long and the page may be gone when it ends, so the page is
    // checked before _ctx is read.
    QPointer<PantallaBiblioteca> yo(this);
    const std::optional<Playlist> nueva = co_await crearPlaylist(this, _ctx.sesion);
    // No playlist means that none was created, and the user stays in the library.
    if (!yo || !nueva) co_return;
    abrir(_ctx, {.tipo = Destino::Tipo::Playlist, .titulo = nueva->title, .id = nueva->id});
}

QCoro::Task<> PantallaBiblioteca::refrescar() {
    Session* s = _ctx.sesion;
    // Signed out there is no library to fetch, so pulling to refresh ends at once.
    if (!s || !s->conectado()) co_return;
    co_await refrescarSinFallo(s);
}

void PantallaBiblioteca::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Brings a waiting rebuild forward to the moment of showing, so the page does not appear first
    // with old contents. The queued timer then finds the flag cleared.
    if (_pendiente) reconstruir();
}

// ---------------------------------------------------------------------------
// The song-list pages

namespace {

// A new collection page that keeps the filter, order and scroll of the one it replaces.
Coleccion* nuevaColeccion(QPointer<Coleccion>& actual, ParametrosColeccion p, const Contexto& ctx) {
    auto* c = new Coleccion(std::move(p), ctx);
    // Must come before the pointer is moved to the new page, while it still leads to the old one.
    // On the first load, or if the old page is gone, there is no state to carry over.
    if (actual) c->restaurar(actual->estado());
    actual = c;
    return c;
}

}  // namespace

PantallaFavoritas::PantallaFavoritas(Contexto ctx, QWidget* padre) : QWidget(padre), _ctx(ctx) {
    setObjectName(QStringLiteral("pantallaFavoritas"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // Cargando takes the loader, the function that turns loaded songs into a page, and its parent.
    // Each load makes a new Coleccion, and _coleccion remembers the latest so its state can pass
    // to the next.
    _c = new Cargando<QList<Song>>(
        []() -> QCoro::Task<std::optional<QList<Song>>> { co_return co_await Api::i().favoritas(); },
        [this](const QList<Song>& canciones, Cargando<QList<Song>>::Recargar) {
            ParametrosColeccion p;
            p.titulo = kFavoritas;
            p.etiqueta = QStringLiteral("PLAYLIST");
            if (_ctx.sesion && _ctx.sesion->usuario()) p.subtitulo = _ctx.sesion->usuario()->displayName;
            p.portada =
                portadaCabecera(QStringLiteral("favorite"), {theme::kAcento, theme::kVioleta, theme::kAzul});
            p.color = theme::kAcento;
            p.canciones = canciones;
            p.origen = kFavoritas;
            p.conPortadas = true;
            p.vacio = [] {
                return textoVacio(QStringLiteral("Las canciones que marques con ♥ aparecerán aquí."));
            };
            // Refreshing from the collection runs refrescar, which updates the session's library
            // besides this list.
            p.alRecargar = [this] { return refrescar(); };
            return nuevaColeccion(_coleccion, std::move(p), _ctx);
        },
        this);
    v->addWidget(_c);
}

QCoro::Task<> PantallaFavoritas::recargar() {
    return _c->recargar();
}

QCoro::Task<> PantallaFavoritas::refrescar() {
    // The page can be closed while its songs load; the check after the wait comes before _ctx is
    // read. The songs go first, and a failure of the later library refresh with an ApiError is
    // ignored.
    QPointer<PantallaFavoritas> yo(this);
    co_await recargar();
    if (!yo || !_ctx.sesion) co_return;
    co_await refrescarSinFallo(_ctx.sesion);
}

QCoro::Task<PantallaHistorial::Respuesta> PantallaHistorial::cargar(bool conSesion,
                                                                    const Preferencias* prefs) {
    // Starts out as the local answer and changes to the account's only once the request has
    // succeeded, so a failure halfway leaves it local.
    Respuesta r;
    r.local = true;
    if (conSesion) {
        try {
            r.canciones = co_await Api::i().historial();
            r.local = false;
        } catch (const ApiError& e) {
            // Falls back to this device just when there is no connection and something is stored.
            // Offline with 12 local songs shows those 12; offline with none, or with any other API
            // error, the error goes on to the caller.
            if (!e.sinConexion || prefs->historial().isEmpty()) throw;
        }
    }
    if (r.local) r.canciones = prefs->historial();
    co_return r;
}

PantallaHistorial::PantallaHistorial(Contexto ctx, QWidget* padre) : QWidget(padre), _ctx(ctx) {
    setObjectName(QStringLiteral("pantallaHistorial"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    _c = new Cargando<Respuesta>(
        [this]() -> QCoro::Task<std::optional<Respuesta>> {
            const bool conSesion = _ctx.sesion && _ctx.sesion->conectado();
            // Remembers which kind of session the load was made for; the session's signal is
            // compared with it below.
            _conSesion = conSesion;
            co_return co_await cargar(conSesion, _ctx.prefs);
        },
        [this](const Respuesta& r, Cargando<Respuesta>::Recargar) {
            // Kept so that a change in the preferences can renew the page without another request.
            _respuesta = r;
            return nuevaColeccion(_coleccion, _parametros(r), _ctx);
        },
        this);
    v->addWidget(_c);
    // The local list is shown as it is now, so clearing it empties the page at once.
    connect(&(*_ctx.prefs), &Preferencias::cambio, this, [this] {
        // An answer from the account does not depend on the local list, so it is left alone.
        // Before the first load there is neither an answer nor a collection to update.
        if (_respuesta && _respuesta->local && _coleccion)
            _coleccion->ponerParametros(_parametros(*_respuesta));
    });
    if (_ctx.sesion) {
        connect(_ctx.sesion, &Session::cambio, this, [this] {
            // The session also signals changes that do not touch the history. A reload follows
            // only a switch between signed in and signed out: loaded signed out, then signing in
            // makes true differ from false.
            if (_ctx.sesion->conectado() != _conSesion) lanzar("Historial: recargar", recargar());
        });
    }
}

ParametrosColeccion PantallaHistorial::_parametros(const Respuesta& r) {
    ParametrosColeccion p;
    p.titulo = kRecientes;
    p.origen = kRecientes;
    // Marks the list as this device's own, also when a signed-in user sees it for lack of
    // connection.
    if (r.local) p.etiqueta = kEnEsteDispositivo;
    p.portada = portadaCabecera(QStringLiteral("history"), kColoresHistorial);
    p.color = theme::kAzul;
    // For the local case the songs are read from the preferences again and not from the answer,
    // which is a copy from load time; a call after clearing the history therefore gives an empty
    // list.
    p.canciones = r.local ? (*_ctx.prefs).historial() : r.canciones;
    p.conPortadas = true;
    p.vacio = [] { return textoVacio(QStringLiteral("Lo que escuches aparecerá aquí.")); };
    p.alRecargar = [this] { return recargar(); };
    // Deleting is offered just for a local list that has songs. It does not appear over the
    // account's history, which this action would not touch, and it goes away once the list is
    // empty.
    if (r.local && !(*_ctx.prefs).historial().isEmpty()) {
        Preferencias* prefs = _ctx.prefs;
        p.acciones.append({QStringLiteral("delete"),
                           QStringLiteral("Borrar el historial de este dispositivo"),
                           [prefs] { return borrarHistorialLocal(prefs); }});
    }
    return p;
}

QCoro::Task<> PantallaHistorial::recargar() {
    return _c->recargar();
}

PantallaDescargas::PantallaDescargas(Contexto ctx, QWidget* padre) : QWidget(padre), _ctx(ctx) {
    setObjectName(QStringLiteral("pantallaDescargas"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // The songs are at hand in the store, so there is no loading step. The same Coleccion lasts as
    // long as the page and receives new parameters whenever the store changes.
    _coleccion = new Coleccion(_parametros(), _ctx, this);
    v->addWidget(_coleccion);
    if (_ctx.descargas)
        connect(_ctx.descargas, &Downloads::cambio, this,
                [this] { _coleccion->ponerParametros(_parametros()); });
}

ParametrosColeccion PantallaDescargas::_parametros() const {
    ParametrosColeccion p;
    p.titulo = kDescargas;
    p.origen = kDescargas;
    p.etiqueta = kEnEsteDispositivo;
    p.portada = portadaCabecera(QStringLiteral("download_done"), kColoresDescargas);
    p.color = theme::kVerde;
    // Without a store the list stays empty and the page shows its empty message. Unlike the other
    // two pages, this one sets no reload action, as there is nothing to fetch.
    if (_ctx.descargas) p.canciones = _ctx.descargas->canciones();
    p.conPortadas = true;
    p.vacio = [] {
        return textoVacio(QStringLiteral(
            "Descarga canciones desde su menú (⋮) o una playlist entera con el botón de descarga, y "
            "podrás escucharlas sin conexión."));
    };
    return p;
}

}  // namespace lunavox::ui
