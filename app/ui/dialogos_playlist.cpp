/*
 * Runs the dialogs that create and edit a playlist and the sheet that adds a song to one. The
 * coroutines at the end are the entry points: they push a page on the root navigator, wait until
 * it closes, read its answer from a QVariantMap and then call the service. A page closes with its
 * values under string keys that both sides must spell alike; the sheet's new-playlist row instead
 * starts nuevaDesdeHoja while the sheet stays open. A wait can outlive the widgets, so those used
 * after one are held in QPointers and tested again.
 */
#include "dialogos_playlist.h"

#include <qcoro/qcorosignal.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "api.h"
#include "lanzar.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/componentes.h"
#include "ui/cuentas.h"
#include "ui/escritura.h"
#include "ui/iconos.h"
#include "ui/menus.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/piezas_hoja.h"
#include "ui/screens/login.h"

namespace lunavox::ui {

namespace {

constexpr int kLargoNombre = 150;
constexpr int kLargoDescripcion = 1000;
constexpr int kLineasDescripcionMin = 2;
constexpr int kLineasDescripcionMax = 5;
// The edit dialog's content width; the card adds its own padding around it.
constexpr int kAnchoContenidoEditar = 420;
// Stands for the padding on each side of the card's content; editarPlaylist adds it twice to turn
// the content width into the card's maximum width.
constexpr int kRellenoTarjetaDialogo = theme::kEspacioXl;

constexpr int kAnchoHojaPlaylists = theme::kAnchoDialogoMaximo;  // 560
// Shares of the window's height: in an 800 px window the sheet goes from 480 to 720 px.
constexpr double kFraccionInicial = 0.6;
constexpr double kFraccionMaxima = 0.9;
constexpr int kLadoFila = 48;
constexpr int kRadioFila = theme::kRadioPortada;
constexpr int kAltoAsa = 4;
constexpr int kAnchoAsa = 36;
constexpr double kTamTituloHoja = 18;
constexpr int kPesoTituloHoja = 800;

QString tenue(const QColor& c) {
    return QStringLiteral("color: %1;").arg(c.name());
}

// Fields on a dialog's card: the standard field panel would be the card's own
// colour, so these are filled one step lighter, with the same focus edge.
void estiloCampo(QWidget* campo) {
    // The resting border is transparent but already as wide as the focus one, so gaining focus
    // only changes its colour and the text does not shift.
    campo->setStyleSheet(
        QStringLiteral("%1 { background: %2; border: %3px solid transparent; border-radius: %4px; }"
                       "%1:focus { border-color: %5; }")
            .arg(QString::fromLatin1(campo->metaObject()->className()), theme::kSuperficieAviso.name())
            .arg(theme::kBordeFoco)
            .arg(theme::kRadioCampo)
            .arg(theme::kAcento.name()));
}

QLabel* tituloDialogo(const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setTextFormat(Qt::PlainText);
    l->setFont(theme::fuente(theme::Estilo::TituloGrande));
    return l;
}

// A switch with its title and subtitle; the whole row toggles it.
class FilaInterruptor : public QWidget {
public:
    FilaInterruptor(const QString& titulo, const QString& subtitulo, bool valor, QWidget* padre)
        : QWidget(padre) {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, theme::kEspacioXs, 0, theme::kEspacioXs);
        h->setSpacing(theme::kEspacioL);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto* t = new QLabel(titulo, this);
        t->setFont(theme::fuente(theme::Estilo::CuerpoMedio));
        auto* s = new QLabel(subtitulo, this);
        s->setWordWrap(true);
        s->setFont(theme::fuente(theme::Estilo::CuerpoPequeno));
        s->setStyleSheet(tenue(theme::kTextoTenue));
        textos->addWidget(t);
        textos->addWidget(s);
        h->addLayout(textos, 1);
        _caja = new QCheckBox(this);
        _caja->setProperty("interruptor", true);
        _caja->setChecked(valor);
        _caja->setAccessibleName(titulo);
        _caja->setAccessibleDescription(subtitulo);
        _caja->setCursor(Qt::PointingHandCursor);
        h->addWidget(_caja, 0, Qt::AlignVCenter);
        setCursor(Qt::PointingHandCursor);
    }
    QCheckBox* caja() const { return _caja; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Labels ignore the mouse, so a release over them reaches the row, while the check box
        // handles its own clicks and is not toggled twice. A press that is dragged off the row and
        // released outside changes nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _caja->toggle();
    }

private:
    QCheckBox* _caja;
};

// Lays out the closing buttons shared by both dialogs. Cancelling closes `d` without values, which
// the waiting coroutine reads as an empty name and takes as "do nothing".
QHBoxLayout* botones(QWidget* d, const QString& confirmar, std::function<void()> alConfirmar) {
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, theme::kEspacioS, 0, 0);
    fila->addStretch();
    auto* no = new QPushButton(QStringLiteral("Cancelar"), d);
    no->setObjectName(QStringLiteral("cancelar"));
    no->setProperty("plano", true);
    auto* si = new QPushButton(confirmar, d);
    si->setObjectName(QStringLiteral("confirmar"));
    si->setProperty("primario", true);
    QObject::connect(no, &QPushButton::clicked, d, [d] { Navegador::cerrar(d); });
    // `d` is the context object, so the handler is disconnected when the dialog dies; it captures
    // plain pointers to the dialog's fields and must not run after that.
    QObject::connect(si, &QPushButton::clicked, d, std::move(alConfirmar));
    fila->addWidget(no);
    fila->addWidget(si);
    return fila;
}

OpcionesRuta opcionesDialogo(const QString& nombre, int anchoMaximo = 0) {
    OpcionesRuta o;
    o.tipo = TipoRuta::Dialogo;
    o.fondo = theme::kSuperficieAlta;
    o.anchoMaximo = anchoMaximo;
    o.nombreAccesible = nombre;
    return o;
}

// Dialogs and sheets are placed from their size hints when pushed, before
// style sheets and wrapping have settled, and again whenever their navigator
// is resized. Content whose height changes later asks for that placement.
void recolocarTarjeta(QWidget* pagina) {
    // Drops the cached hints first and only then makes the navigator place its cards, since it
    // would otherwise measure the old heights. `pagina` may be any widget inside the card: the
    // walk goes up from it to the navigator. Outside a navigator nothing happens.
    Navegador* nav = Navegador::de(pagina);
    if (!nav) return;
    // Layouts cache their hints: those inside the page and those around it.
    for (QWidget* w = pagina; w && w != nav; w = w->parentWidget()) {
        w->updateGeometry();
        if (w->layout()) w->layout()->invalidate();
    }
    // (and each widget's own hint is cached by the layout holding it).
    for (QWidget* w : pagina->findChildren<QWidget*>()) {
        w->updateGeometry();
        if (w->layout()) w->layout()->invalidate();
    }
    // Old and new size are equal: the event only serves to run the navigator's resize handling.
    // sendEvent delivers it at once, so an event on the stack is enough and the placement is done
    // on return.
    QResizeEvent e(nav->size(), nav->size());
    QCoreApplication::sendEvent(nav, &e);
}

// A card page that asks for its placement once it is shown and laid out.
class PaginaTarjeta : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        // The zero timer waits for the event loop, when the show has finished and the hints
        // reflect the final styles. With `this` as context, the call is dropped if the page is
        // deleted first.
        QTimer::singleShot(0, this, [this] { recolocarTarjeta(this); });
    }
};

QLabel* etiquetaCampo(const QString& texto, QWidget* campo, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setFont(theme::fuente(theme::Estilo::EtiquetaMedia));
    l->setStyleSheet(tenue(theme::kTextoTenue));
    // The buddy ties the label to its field, and the accessible name below gives a screen reader
    // the same words when the field gets the focus.
    l->setBuddy(campo);
    campo->setAccessibleName(texto);
    return l;
}

// Builds the creation dialog without a parent, so the caller has to hand it to a navigator. It
// closes with "nombre" and "publica", the keys crearPlaylist reads.
QWidget* dialogoNueva() {
    auto* d = new PaginaTarjeta;
    d->setObjectName(QStringLiteral("dialogoNuevaPlaylist"));
    auto* v = new QVBoxLayout(d);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::kEspacioM);
    v->addWidget(tituloDialogo(QStringLiteral("Nueva playlist"), d));
    auto* nombre = new QLineEdit(d);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setPlaceholderText(QStringLiteral("Nombre de la playlist"));
    nombre->setAccessibleName(QStringLiteral("Nombre de la playlist"));
    // The limit and the counter's t.size() both count UTF-16 units, so a full field reads 150/150
    // even when one emoji has used up two of them.
    nombre->setMaxLength(kLargoNombre);
    estiloCampo(nombre);
    v->addWidget(nombre);
    auto* contador = new QLabel(QStringLiteral("0/%1").arg(kLargoNombre), d);
    contador->setObjectName(QStringLiteral("contador"));
    contador->setAlignment(Qt::AlignRight);
    contador->setFont(theme::fuente(theme::Estilo::EtiquetaPequena));
    contador->setStyleSheet(tenue(theme::kTextoTenue));
    QObject::connect(nombre, &QLineEdit::textChanged, contador, [contador](const QString& t) {
        contador->setText(QStringLiteral("%1/%2").arg(t.size()).arg(kLargoNombre));
    });
    v->addWidget(contador);
    auto* publica = new FilaInterruptor(QStringLiteral("Pública"),
                                        QStringLiteral("Cualquiera podrá verla y seguirla"), true, d);
    publica->caja()->setObjectName(QStringLiteral("publica"));
    v->addWidget(publica);
    // Shared by the Enter key and the "Crear" button. The name goes out untrimmed; crearPlaylist
    // trims it and treats a blank one like a cancel. The captured widgets are children of `d`, so
    // they live as long as its connections.
    const auto confirmar = [d, nombre, publica] {
        Navegador::cerrar(d, QVariantMap{{QStringLiteral("nombre"), nombre->text()},
                                         {QStringLiteral("publica"), publica->caja()->isChecked()}});
    };
    QObject::connect(nombre, &QLineEdit::returnPressed, d, confirmar);
    v->addLayout(botones(d, QStringLiteral("Crear"), confirmar));
    return d;
}

// Builds the edit dialog with the fields filled from `p`; like dialogoNueva it has no parent. Only
// the fields sit in the scroll area, so the title and the buttons stay in view when a long
// description makes the content taller than the card.
QWidget* dialogoEditar(const Playlist& p) {
    auto* d = new PaginaTarjeta;
    d->setObjectName(QStringLiteral("dialogoEditarPlaylist"));
    auto* exterior = new QVBoxLayout(d);
    exterior->setContentsMargins(0, 0, 0, 0);
    exterior->setSpacing(theme::kEspacioL);
    exterior->addWidget(tituloDialogo(QStringLiteral("Editar playlist"), d));

    auto* area = new AreaAjustada(d);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contenido = new QWidget;
    auto* v = new QVBoxLayout(contenido);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::kEspacioS);

    auto* nombre = new QLineEdit(p.title, contenido);
    nombre->setObjectName(QStringLiteral("nombre"));
    // Also cuts a text that is already there: a stored title of 160 units shows, and is saved, as
    // its first 150.
    nombre->setMaxLength(kLargoNombre);
    estiloCampo(nombre);
    v->addWidget(etiquetaCampo(QStringLiteral("Nombre"), nombre, contenido));
    v->addWidget(nombre);
    v->addSpacing(theme::kEspacioS);

    auto* descripcion =
        new CampoCreciente(kLineasDescripcionMin, kLineasDescripcionMax, kLargoDescripcion, contenido);
    // A missing description becomes empty text, and a stored one is cut to the limit before it
    // enters the field. Filling it before the connection below means this first change of height
    // asks for no placement.
    descripcion->setPlainText(CampoCreciente::cortar(p.description.value_or(QString()), kLargoDescripcion));
    // Typing can make the field grow or shrink, and the card must follow. Passing the field itself
    // is enough, as recolocarTarjeta climbs from it through the dialog up to the navigator.
    QObject::connect(descripcion, &CampoCreciente::altoCambiado, descripcion,
                     [descripcion] { recolocarTarjeta(descripcion); });
    descripcion->setObjectName(QStringLiteral("descripcion"));
    estiloCampo(descripcion);
    v->addWidget(etiquetaCampo(QStringLiteral("Descripción (opcional)"), descripcion, contenido));
    v->addWidget(descripcion);
    v->addSpacing(theme::kEspacioS);

    auto* publica = new FilaInterruptor(QStringLiteral("Pública"),
                                        QStringLiteral("Cualquiera puede verla, seguirla y buscarla"),
                                        p.isPublic, contenido);
    publica->caja()->setObjectName(QStringLiteral("publica"));
    v->addWidget(publica);
    auto* colaborativa =
        new FilaInterruptor(QStringLiteral("Colaborativa"),
                            QStringLiteral("Quien pueda verla puede añadir canciones (y quitar las suyas)"),
                            p.collaborative, contenido);
    colaborativa->caja()->setObjectName(QStringLiteral("colaborativa"));
    v->addWidget(colaborativa);
    // The area becomes the owner of `contenido`, which had no parent until now. setWidget also
    // turns on the content's autoFillBackground, so the reset below has to come after it.
    area->setWidget(contenido);
    // The card paints the background; a scroll area fills its own.
    contenido->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    exterior->addWidget(area, 1);

    // Sends all four values, changed or not, under the keys editarPlaylist reads. There is no
    // Enter shortcut for the name here; only the "Guardar" button confirms.
    const auto confirmar = [d, nombre, descripcion, publica, colaborativa] {
        Navegador::cerrar(d,
                          QVariantMap{{QStringLiteral("nombre"), nombre->text()},
                                      {QStringLiteral("descripcion"), descripcion->toPlainText()},
                                      {QStringLiteral("publica"), publica->caja()->isChecked()},
                                      {QStringLiteral("colaborativa"), colaborativa->caja()->isChecked()}});
    };
    exterior->addLayout(botones(d, QStringLiteral("Guardar"), confirmar));
    return d;
}

// One row of the picker: a 48 px picture, then a title and an optional line.
class FilaPlaylist : public EntradaLista {
public:
    // Takes over `imagen` by making it a child. An empty `linea` leaves out the second label and
    // the comma in the accessible name: "Rock" with "3 canciones" is read as "Rock, 3 canciones",
    // the new-playlist row just by its title.
    FilaPlaylist(QWidget* imagen, const QString& titulo, const QString& linea, bool negrita,
                 std::function<void()> alPulsar, QWidget* padre)
        : EntradaLista(padre) {
        connect(this, &QAbstractButton::clicked, this, std::move(alPulsar));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(linea.isEmpty() ? titulo : titulo + QStringLiteral(", ") + linea);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(theme::kEspacioXl, theme::kEspacioS, theme::kEspacioXl, theme::kEspacioS);
        h->setSpacing(theme::kEspacioL);
        imagen->setParent(this);
        h->addWidget(imagen, 0, Qt::AlignVCenter);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        _titulo = new QLabel(this);
        _titulo->setObjectName(QStringLiteral("titulo"));
        // Playlist names are typed by users; plain text keeps QLabel from rendering one that looks
        // like HTML.
        _titulo->setTextFormat(Qt::PlainText);
        // Ignored keeps the title's length out of the row's width. A long name is then elided
        // instead of widening the list, and swapping its text on a resize does not ask for another
        // width.
        _titulo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont f = theme::fuente(theme::Estilo::CuerpoMedio);
        if (negrita) f.setWeight(QFont::Bold);
        _titulo->setFont(f);
        // The label holds only the shortened text, so the whole title is kept here; without it a
        // row that gets wider could not show more again.
        _completo = titulo;
        _titulo->setText(titulo);
        textos->addWidget(_titulo);
        if (!linea.isEmpty()) {
            auto* l = new QLabel(linea, this);
            l->setTextFormat(Qt::PlainText);
            l->setObjectName(QStringLiteral("linea"));
            l->setFont(theme::fuente(theme::Estilo::CuerpoPequeno));
            l->setStyleSheet(tenue(theme::kTextoTenue));
            textos->addWidget(l);
        }
        h->addLayout(textos, 1);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QAbstractButton::resizeEvent(e);
        _titulo->setText(_titulo->fontMetrics().elidedText(_completo, Qt::ElideRight, _titulo->width()));
    }
    void paintEvent(QPaintEvent*) override {
        // A row at rest paints nothing and lets the card's colour through; the keyboard focus gets
        // the same fill as the pointer, plus the ring when theme::focoVisible says so.
        if (!underMouse() && !hasFocus()) return;
        QPainter p(this);
        p.fillRect(rect(), isDown() ? theme::kPulsado : theme::kHover);
        if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, QRectF(rect()), 0);
    }

private:
    QLabel* _titulo;
    QString _completo;
};

// The square that leads "Nueva playlist".
class CuadroNueva : public QWidget {
public:
    explicit CuadroNueva(QWidget* padre = nullptr) : QWidget(padre) { setFixedSize(kLadoFila, kLadoFila); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kSuperficieAviso);
        p.drawRoundedRect(QRectF(rect()), kRadioFila, kRadioFila);
        pintarIcono(p, QRectF(rect()), QStringLiteral("add"), theme::kIconoBoton, theme::kTexto);
    }
};

// Declared ahead because the sheet's first row starts it. It takes its arguments by value: the tap
// handler returns at the first wait, and references to its captures could dangle after that.
QCoro::Task<> nuevaDesdeHoja(QPointer<QWidget> hoja, QPointer<QWidget> ctx, Session* sesion, Song cancion);

// The picker's panel: opens at 60 % of the window's height and is dragged (by
// its handle and heading, or by scrolling past the list's ends) up to 90 %.
// Its list follows the session.
class HojaPlaylists : public QWidget {
public:
    // `sesion` may be null, which leaves only the new-playlist row; otherwise it is held as a
    // plain pointer and must outlive the sheet. The list is built after _area exists, because
    // _reconstruir reads its scroll bar.
    HojaPlaylists(Session* sesion, Song cancion, QPointer<QWidget> contexto)
        : _sesion(sesion), _cancion(std::move(cancion)), _contexto(std::move(contexto)) {
        setObjectName(QStringLiteral("hojaPlaylists"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, theme::kEspacioS, 0, 0);
        v->setSpacing(0);
        _asa = new QWidget(this);
        _asa->setObjectName(QStringLiteral("asa"));
        _asa->setFixedHeight(theme::kEspacioL);
        _asa->setCursor(Qt::SizeVerCursor);
        _asa->installEventFilter(this);
        v->addWidget(_asa);
        _area = new QScrollArea(this);
        _area->setWidgetResizable(true);
        _area->setFrameShape(QFrame::NoFrame);
        _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Keeps Tab on the rows, without a stop on the scroll area itself.
        _area->setFocusPolicy(Qt::NoFocus);
        _area->viewport()->installEventFilter(this);
        v->addWidget(_area, 1);
        _reconstruir();
        if (_sesion) connect(_sesion, &Session::cambio, this, [this] { _reconstruir(); });
    }

    double fraccion() const { return _fraccion; }

    QSize sizeHint() const override {
        const QWidget* ventana = window();
        const int alto = ventana ? ventana->height() : 0;
        // Both the navigator's placement and _recolocar take the height from here, so _fraccion is
        // the one value that decides it.
        return {kAnchoHojaPlaylists, int(alto * _fraccion)};
    }

    // Moves the panel's top edge by `dy` pixels (negative: up), within its range.
    void arrastrar(int dy) {
        const QWidget* ventana = window();
        if (!ventana || ventana->height() <= 0) return;
        // Going up is negative and has to add height: in an 800 px window, -80 turns 0.6 into 0.7,
        // and a further -400 would give 1.2 and stops at 0.9.
        const double nueva =
            std::clamp(_fraccion - double(dy) / ventana->height(), kFraccionInicial, kFraccionMaxima);
        // Comparing doubles exactly works at the limits, since clamp returns the very constant
        // already stored; pushing on against an end then costs no new placement.
        if (nueva == _fraccion) return;
        _fraccion = nueva;
        _recolocar();
    }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        // The height follows the window's; layouts cache size hints, so they
        // hear of a resize before the navigator places the card again.
        if (window() != this && !_ventana) {
            // Set once while that window lives, so showing the sheet again does not install the
            // filter anew. A sheet that is its own window needs none.
            _ventana = window();
            _ventana->installEventFilter(this);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kPistaInactiva);
        // Centres the bar in the strip that _asa occupies: it starts kEspacioS down and is
        // kEspacioL high, the values the constructor gives the layout, and both places must change
        // together. With a width of 560 the bar starts at x = 262.
        const QRectF asa((width() - kAnchoAsa) / 2.0, theme::kEspacioS + (theme::kEspacioL - kAltoAsa) / 2.0,
                         kAnchoAsa, kAltoAsa);
        p.drawRoundedRect(asa, kAltoAsa / 2.0, kAltoAsa / 2.0);
    }

    // Watches the window, the handle, the heading and the list's viewport. Returning true swallows
    // an event; what no branch takes goes on to its widget as usual.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == _ventana && e->type() == QEvent::Resize) {
            // Only drops the cached hint; the false below lets the window handle its own resize.
            updateGeometry();
            return false;
        }
        const bool zonaArrastre = o == _asa || o == _cabecera;
        if (zonaArrastre) {
            if (e->type() == QEvent::MouseButtonPress) {
                auto* m = static_cast<QMouseEvent*>(e);
                if (m->button() == Qt::LeftButton) {
                    _arrastrando = true;
                    // Global coordinates are needed because the handle moves with the panel: a
                    // local y would change with each placement and feed back into the drag.
                    _ultimoY = m->globalPosition().y();
                    return true;
                }
            } else if (e->type() == QEvent::MouseMove && _arrastrando) {
                auto* m = static_cast<QMouseEvent*>(e);
                const double y = m->globalPosition().y();
                // Works on the step since the last event, not on the distance from the press. Once
                // the panel is at a limit, turning the pointer back moves it at once, without
                // first making up the overshoot.
                arrastrar(qRound(y - _ultimoY));
                _ultimoY = y;
                return true;
            } else if (e->type() == QEvent::MouseButtonRelease && _arrastrando) {
                _arrastrando = false;
                return true;
            }
        }
        if (o == _area->viewport() && e->type() == QEvent::Wheel) {
            // Scrolling down grows the panel first; scrolling up at the list's
            // top shrinks it back.
            auto* w = static_cast<QWheelEvent*>(e);
            // Touchpads give pixels; a plain wheel gives angle units, where the usual notch of 120
            // counts as 60 px. Negative means scrolling down, which matches the sign arrastrar
            // expects for growing.
            const int dy = w->pixelDelta().isNull() ? w->angleDelta().y() / 2 : w->pixelDelta().y();
            QScrollBar* barra = _area->verticalScrollBar();
            // While the panel can grow, the list does not scroll. In an 800 px window the range is
            // 240 px, so about four wheel notches pass before the rows start to move.
            if (dy < 0 && _fraccion < kFraccionMaxima) {
                arrastrar(dy);
                return true;
            }
            // With the list scrolled down, the wheel first brings it back to the top; only then
            // does it shrink the panel, and at the lowest height the event falls through to the
            // list.
            if (dy > 0 && barra->value() == barra->minimum() && _fraccion > kFraccionInicial) {
                arrastrar(dy);
                return true;
            }
        }
        return QWidget::eventFilter(o, e);
    }

private:
    void _recolocar() {
        // The card this panel sits in keeps its bottom edge; only its top moves.
        QWidget* tarjeta = parentWidget();
        // Relies on how the navigator nests a sheet: the panel's parent is the card and the card's
        // parent is the layer it is placed in. Without both there is nothing to move yet.
        QWidget* capa = tarjeta ? tarjeta->parentWidget() : nullptr;
        if (!tarjeta || !capa) return;
        const int alto = std::min(sizeHint().height(), int(capa->height() * kFraccionMaxima));
        QRect g = tarjeta->geometry();
        // QRect::bottom() is the last row inside, hence the + 1. A card from 320 to 799 that
        // should be 560 high gets 799 + 1 - 560 = 240 as its top and still ends at 799.
        g.setTop(g.bottom() + 1 - alto);
        tarjeta->setGeometry(g);
        // The geometry was set by hand; this makes the layouts ask for the hint again, so that a
        // later placement uses the new fraction.
        updateGeometry();
    }

    // Builds a whole new list and swaps it in, first from the constructor and then at each change
    // of the session. The scroll position is carried over, so the rows do not jump under the
    // listener.
    void _reconstruir() {
        auto* lista = new QWidget;
        lista->setObjectName(QStringLiteral("listaPlaylists"));
        auto* v = new QVBoxLayout(lista);
        v->setContentsMargins(0, 0, 0, theme::kEspacioL);
        v->setSpacing(0);
        // The heading belongs to the list and is made again with it, so the pointer and the event
        // filter must move to the new label or it would stop working as a drag handle.
        _cabecera = new QLabel(QStringLiteral("Añadir a una playlist"), lista);
        _cabecera->setObjectName(QStringLiteral("titulo"));
        _cabecera->setFont(theme::fuente(kTamTituloHoja, kPesoTituloHoja));
        _cabecera->setContentsMargins(theme::kEspacioXl, theme::kEspacioS, theme::kEspacioXl,
                                      theme::kEspacioM);
        _cabecera->installEventFilter(this);
        v->addWidget(_cabecera);

        // The row handlers test this before they touch the sheet, because a tap may be handled
        // when the sheet is already gone.
        QPointer<QWidget> yo(this);
        auto* nueva = new FilaPlaylist(
            new CuadroNueva, QStringLiteral("Nueva playlist"), QString(), true,
            [yo, this] {
                if (yo)
                    lanzar("Nueva playlist desde el selector",
                           nuevaDesdeHoja(yo, _contexto, _sesion, _cancion));
            },
            lista);
        nueva->setObjectName(QStringLiteral("nuevaPlaylist"));
        v->addWidget(nueva);
        if (_sesion) {
            for (const Playlist& p : _sesion->mias()) {
                // The answer elegirPlaylist waits for. The title travels with the id so that the
                // notice can name the playlist without looking it up again.
                const QVariantMap elegida{{QStringLiteral("id"), p.id}, {QStringLiteral("titulo"), p.title}};
                auto* fila = new FilaPlaylist(
                    new Mosaico(p, kLadoFila, kRadioFila), p.title, textoCanciones(p.songCount), false,
                    [yo, elegida] {
                        if (yo) Navegador::cerrar(yo, elegida);
                    },
                    lista);
                fila->setObjectName(QStringLiteral("playlist%1").arg(p.id));
                v->addWidget(fila);
            }
        }
        v->addStretch(1);
        // Read before the old list is taken out, as the swap changes the scroll bar's range.
        const int scroll = _area->verticalScrollBar()->value();
        // The old list goes with its rows; a row whose tap is running keeps
        // its own values (captured by value), not the row.
        if (QWidget* vieja = _area->takeWidget()) vieja->deleteLater();
        _area->setWidget(lista);
        lista->setAutoFillBackground(false);
        _area->viewport()->setAutoFillBackground(false);
        // The scroll bar clamps the value to its range, so a list that became shorter ends at its
        // last position.
        _area->verticalScrollBar()->setValue(scroll);
    }

    Session* _sesion;
    Song _cancion;
    QPointer<QWidget> _contexto;
    QWidget* _asa;
    QScrollArea* _area;
    QLabel* _cabecera = nullptr;
    QPointer<QWidget> _ventana;
    double _fraccion = kFraccionInicial;
    bool _arrastrando = false;
    double _ultimoY = 0;
};

// Creates a playlist over the open sheet, adds the song to it and then closes the sheet without an
// answer. elegirPlaylist sees no "id" in that case and does not add the song a second time.
QCoro::Task<> nuevaDesdeHoja(QPointer<QWidget> hoja, QPointer<QWidget> ctx, Session* sesion, Song cancion) {
    const std::optional<Playlist> nueva = co_await crearPlaylist(hoja, sesion);
    // Nothing was created: the dialog was cancelled, or crearPlaylist has already shown the error.
    // The sheet stays open for another choice.
    if (!nueva) co_return;
    try {
        co_await Api::i().anadirAPlaylist(nueva->id, cancion.id);
    } catch (const ApiError& e) {
        // The sheet stays open after this failure, so the notice goes on it first and on the page
        // only if it is gone. The new playlist still exists, without the song.
        if (QWidget* donde = hoja ? hoja.data() : ctx.data()) aviso(donde, e.mensaje);
        co_return;
    }
    // crearPlaylist refreshed the library when the playlist was still empty; this second refresh
    // picks up the added song.
    if (sesion) co_await sesion->refrescarBiblioteca();
    // The order is reversed here because the sheet is about to close: the page below it is the one
    // that remains to carry the notice.
    QWidget* donde = ctx ? ctx.data() : hoja.data();
    if (donde) aviso(donde, QStringLiteral("Añadida a «%1»").arg(nueva->title));
    if (hoja) Navegador::cerrar(hoja);
}

}  // namespace

QCoro::Task<std::optional<Playlist>> crearPlaylist(QWidget* contexto, Session* sesion) {
    // `contexto` may be deleted during any of the waits below, so it is only used through this
    // pointer.
    QPointer<QWidget> ctx(contexto);
    Navegador* raiz = AppNav::raiz().navegador();
    // Checked before the dialog is built, which has no owner until it is pushed.
    if (!raiz) co_return std::nullopt;
    // Plain statements around each co_await: g++ 12 mishandles temporaries
    // inside a co_await expression.
    QWidget* dialogo = dialogoNueva();
    const OpcionesRuta o = opcionesDialogo(QStringLiteral("Nueva playlist"));
    const QVariant respuesta = co_await raiz->empujar(dialogo, o);
    const QVariantMap r = respuesta.toMap();
    const QString nombre = r.value(QStringLiteral("nombre")).toString().trimmed();
    // Covers a cancel, where the map is empty, and a name made only of spaces. "  Rock " is
    // created as "Rock".
    if (nombre.isEmpty()) co_return std::nullopt;
    const bool publica = r.value(QStringLiteral("publica")).toBool();
    Playlist nueva;
    try {
        nueva = co_await Api::i().crearPlaylist(nombre, publica);
    } catch (const ApiError& e) {
        if (ctx) aviso(ctx, e.mensaje);
        co_return std::nullopt;
    }
    // The refresh is skipped once the asking widget is gone, but the playlist is returned either
    // way, since it already exists on the service.
    if (ctx && sesion) co_await sesion->refrescarBiblioteca();
    co_return nueva;
}

// Asks for a session, opens the sheet and adds the song to the playlist picked. `cancion` is taken
// by value because it is needed again after the sheet has closed.
QCoro::Task<> elegirPlaylist(QWidget* contexto, Session* sesion, Song cancion) {
    QPointer<QWidget> ctx(contexto);
    const QString motivo = QStringLiteral("Inicia sesión para guardar canciones en tus playlists.");
    const bool dentro = co_await exigirSesion(contexto, sesion, motivo);
    // Signing in can take a while; even when it succeeds, no sheet opens if the page that asked
    // for it is gone.
    if (!dentro || !ctx) co_return;
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz) co_return;
    OpcionesRuta o;
    o.tipo = TipoRuta::Hoja;
    o.anchoMaximo = kAnchoHojaPlaylists;
    o.fondo = theme::kSuperficieAlta;
    o.nombreAccesible = QStringLiteral("Añadir a una playlist");
    auto* hoja = new HojaPlaylists(sesion, cancion, ctx);
    const QVariant respuesta = co_await raiz->empujar(hoja, o);
    const QVariantMap r = respuesta.toMap();
    // No id means the sheet was dismissed, or that nuevaDesdeHoja closed it after doing the work
    // itself.
    if (!r.contains(QStringLiteral("id"))) co_return;
    const qint64 id = r.value(QStringLiteral("id")).toLongLong();
    const QString titulo = r.value(QStringLiteral("titulo")).toString();
    try {
        // True when the song was in the playlist before; that is no error and only changes the
        // wording of the notice.
        const bool yaEstaba = co_await Api::i().anadirAPlaylist(id, cancion.id);
        if (ctx)
            aviso(ctx, yaEstaba ? QStringLiteral("Ya estaba en «%1»").arg(titulo)
                                : QStringLiteral("Añadida a «%1»").arg(titulo));
    } catch (const ApiError& e) {
        if (ctx) aviso(ctx, e.mensaje);
        // A failed add changed nothing in the library, so the refresh below is skipped.
        co_return;
    }
    if (sesion) co_await sesion->refrescarBiblioteca();
}

// Gives back the playlist as the service returns it, or nothing after a cancel, a blank name or an
// ApiError, which is shown to the listener. It takes no session and refreshes no library.
QCoro::Task<std::optional<Playlist>> editarPlaylist(QWidget* contexto, Playlist playlist) {
    QPointer<QWidget> ctx(contexto);
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz) co_return std::nullopt;
    QWidget* dialogo = dialogoEditar(playlist);
    // The limit applies to the whole card, so the padding of both sides is added to the 420 px of
    // content.
    const OpcionesRuta o = opcionesDialogo(QStringLiteral("Editar playlist"),
                                           kAnchoContenidoEditar + 2 * kRellenoTarjetaDialogo);
    const QVariant respuesta = co_await raiz->empujar(dialogo, o);
    const QVariantMap r = respuesta.toMap();
    const QString nombre = r.value(QStringLiteral("nombre")).toString().trimmed();
    if (nombre.isEmpty()) co_return std::nullopt;
    CambiosPlaylist cambios;
    cambios.titulo = nombre;
    // Always set, so a description that was cleared is sent as empty text and replaces the old
    // one.
    cambios.descripcion = r.value(QStringLiteral("descripcion")).toString().trimmed();
    cambios.publica = r.value(QStringLiteral("publica")).toBool();
    cambios.colaborativa = r.value(QStringLiteral("colaborativa")).toBool();
    try {
        co_return co_await Api::i().editarPlaylist(playlist.id, std::move(cambios));
    } catch (const ApiError& e) {
        if (ctx) aviso(ctx, e.mensaje);
        co_return std::nullopt;
    }
}

}  // namespace lunavox::ui
