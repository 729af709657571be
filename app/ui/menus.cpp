/*
 * Shows a list of entries either as a pop-up at the mouse pointer or as a sheet opened by the
 * navigator, and builds the song menu's entries with the actions behind them. mostrarMenu picks
 * the form, waits for the index it reports, with -1 for nothing chosen, and then runs that entry's
 * callable. menuCancion is the path for songs: opcionesCancion makes the entries, cabeceraCancion
 * the header, and both go to mostrarMenu. The actions are coroutines, so a page, player or store
 * may vanish while they wait; those that show a message hold the page in a QPointer and test it
 * first.
 */
#include "menus.h"

#include <qcoro/qcorosignal.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "api.h"
#include "audio/handler.h"
#include "downloads.h"
#include "lanzar.h"
#include "senal.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/comentarios.h"
#include "ui/dialogos_playlist.h"
#include "ui/enlaces.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/piezas_hoja.h"
#include "ui/screens/login.h"
#include "ui/shell.h"

namespace lunavox::ui {

namespace {

// The pop-up form.
constexpr int kAltoItemMenu = 40;
constexpr int kIconoMenu = 20;
constexpr int kHuecoIconoMenu = 12;
constexpr double kTextoMenu = 14;
constexpr int kRadioMenu = 10;
constexpr int kRellenoMenu = 6;
constexpr int kMargenLateralMenu = 14;
constexpr int kMargenDerechoMenu = 24;
// Styled menus already begin an item's text after a column as wide as the
// icon plus this much; the item's left padding makes up the rest of the gap.
constexpr int kHolguraIconoEstilo = 4;

// The sheet form.
constexpr int kAnchoHoja = theme::kAnchoDialogoMaximo;  // 560
constexpr int kPortadaCabecera = 52;
constexpr int kLineasTitulo = 2;
constexpr int kIconoFila = 22;
constexpr int kAltoFila = 48;
constexpr int kEspacioFinalHoja = 8;

// The result may refer into `o`, so it must not be kept longer than the option itself.
const QColor& colorIcono(const OpcionMenu& o) {
    return o.color ? *o.color : theme::kGrisInactivo;
}

// The pop-up menu draws its icons at their designed size; the rest of the
// look comes from the application's style sheet for menus.
class EstiloMenu : public QProxyStyle {
public:
    // Changes the small icon size and nothing else; other metrics come from the style underneath.
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        if (m == PM_SmallIconSize) return kIconoMenu;
        return QProxyStyle::pixelMetric(m, o, w);
    }
};

// A widget does not take ownership of the style it is given, so one instance is shared by the
// menus and owned by the application. The QPointer turns null if that instance is destroyed, and
// the next call makes a new one.
QStyle* estiloMenu() {
    static QPointer<QStyle> estilo;
    if (!estilo) {
        auto* e = new EstiloMenu;
        e->setParent(qApp);
        estilo = e;
    }
    return estilo;
}

// Carries the outcome of a pop-up: the chosen entry, or -1 when it closed
// without one. A menu hides before it reports the chosen action, so the
// "nothing chosen" outcome waits until the hide's own event has run out.
class Eleccion : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The first call wins. When an entry is chosen, the hide has already queued a -1, which
    // arrives later and is dropped here; when the menu is dismissed, that -1 is the first call and
    // becomes the outcome.
    void elegir(int i) {
        if (_hecha) return;
        _hecha = true;
        emit hecha(i);
    }

signals:
    void hecha(int indice);

private:
    bool _hecha = false;
};

// Returns the index of the chosen entry, or -1. `opciones` is a reference and is read before the
// wait; the caller keeps the list alive in its own frame.
QCoro::Task<int> abrirPopup(Navegador* raiz, const QList<OpcionMenu>& opciones, QPointF puntero) {
    auto* menu = new QMenu(raiz);
    menu->setObjectName(QStringLiteral("menuEmergente"));
    menu->setStyle(estiloMenu());
    // Lets the corners outside the rounded border show what is behind, instead of a filled
    // rectangle.
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlag(Qt::FramelessWindowHint);
    menu->setWindowFlag(Qt::NoDropShadowWindowHint);
    menu->setFont(theme::fuente(kTextoMenu));
    // The item's left padding is 14 + 12 - 4 = 22. The style adds a column of 20 + 4, so the text
    // begins at 46, which is the margin of 14, the icon of 20 and the gap of 12. Each arg call
    // fills the lowest marker left, so the calls must stay in the order of the numbers.
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: %3px; padding: %4px 0; }"
                       "QMenu::item { padding: 0 %5px 0 %6px; border-radius: 0; height: %7px; }"
                       "QMenu::item:selected { background: %8; }"
                       "QMenu::icon { left: %9px; }")
            .arg(theme::kSuperficieAlta.name(), theme::kDivisor.name(QColor::HexArgb))
            .arg(kRadioMenu)
            .arg(kRellenoMenu)
            .arg(kMargenDerechoMenu)
            .arg(kMargenLateralMenu + kHuecoIconoMenu - kHolguraIconoEstilo)
            .arg(kAltoItemMenu)
            .arg(theme::kHover.name(QColor::HexArgb))
            .arg(kMargenLateralMenu));
    for (int i = 0; i < opciones.size(); ++i) {
        QAction* a =
            menu->addAction(icono(opciones[i].icono, kIconoMenu, colorIcono(opciones[i])), opciones[i].texto);
        // Ties the action to its place in the list, which is what the triggered handler reports.
        a->setData(i);
    }
    // Has no parent: it is released after the wait below. As the context of both connections and
    // of the timer, it also ends them when it goes.
    auto* eleccion = new Eleccion;
    QObject::connect(menu, &QMenu::triggered, eleccion,
                     [eleccion](QAction* a) { eleccion->elegir(a->data().toInt()); });
    QObject::connect(menu, &QMenu::aboutToHide, eleccion,
                     [eleccion] { QTimer::singleShot(0, eleccion, [eleccion] { eleccion->elegir(-1); }); });

    // Top-left corner at the pointer, moved back inside the window when the
    // menu would run past its right or bottom edge.
    const QWidget* ventana = raiz->window();
    // Measured after the entries, font and style sheet are in place, since the size depends on
    // them.
    const QSize tam = menu->sizeHint();
    const QRect area(ventana->mapToGlobal(QPoint(0, 0)), ventana->size());
    QPoint donde = ventana->mapToGlobal(puntero.toPoint());
    // QRect::right() is the last column inside the window, hence the + 1. With a window 1000 wide
    // at x = 0, a menu of 240 and the pointer at 900, the limit is 760 and the menu opens there.
    // The outer max wins over the limit, so a menu wider than the window starts at its left edge.
    donde.setX(std::max(area.left(), std::min(donde.x(), area.right() + 1 - tam.width())));
    donde.setY(std::max(area.top(), std::min(donde.y(), area.bottom() + 1 - tam.height())));
    // popup() returns at once, unlike exec(), so the coroutine waits for the outcome without a
    // nested event loop.
    menu->popup(donde);

    const int elegida = co_await qCoro(eleccion, &Eleccion::hecha);
    eleccion->deleteLater();
    menu->deleteLater();
    co_return elegida;
}

// Breaks between words, and inside a word when it is longer than the line. Measuring and trimming
// share these options so that they agree on where the lines end.
QTextOption opcionPartir() {
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

// A label that wraps to at most `lineas` lines and ends the last one with an
// ellipsis when the text goes on.
class TextoLineas : public QLabel {
public:
    TextoLineas(QString texto, int lineas, QWidget* padre)
        : QLabel(padre), _completo(unaLinea(std::move(texto))), _lineas(lineas) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        // Screen readers get the whole text even when the visible one is cut.
        setAccessibleName(_completo);
        // Ignoring the width hint keeps a long text from widening its container; the label takes
        // the width it is given and trims to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(_completo);
    }
    const QString& completo() const { return _completo; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Trims from the complete text, not from what is shown, so words come back when the label
        // grows.
        const QString t = _recortar(width());
        // Setting the text asks for a new layout, so an unchanged text is left alone.
        if (t != text()) setText(t);
    }
    bool hasHeightForWidth() const override { return true; }
    // Counts the lines the complete text needs at this width, stopping at _lineas. It does not use
    // the label's own text, which may still be trimmed for an earlier width. An empty text keeps
    // the height of one line.
    int heightForWidth(int ancho) const override {
        const QFontMetrics fm(font());
        QTextLayout capa(_completo, font());
        capa.setTextOption(opcionPartir());
        capa.beginLayout();
        int n = 0;
        while (n < _lineas) {
            QTextLine l = capa.createLine();
            if (!l.isValid()) break;
            l.setLineWidth(std::max(1, ancho));
            ++n;
        }
        capa.endLayout();
        return std::max(1, n) * fm.lineSpacing();
    }

private:
    QString _recortar(int ancho) const {
        // Without a width there is nothing to measure against yet; a later resize does the
        // trimming.
        if (ancho <= 0) return _completo;
        const QFontMetrics fm(font());
        QTextLayout capa(_completo, font());
        capa.setTextOption(opcionPartir());
        capa.beginLayout();
        // The lines as laid out here, joined by line breaks: the label itself
        // cannot break a word longer than a line.
        QStringList lineas;
        for (int n = 0; n < _lineas; ++n) {
            QTextLine l = capa.createLine();
            if (!l.isValid()) break;
            l.setLineWidth(ancho);
            const QString trozo = _completo.mid(l.textStart(), l.textLength());
            // On the last allowed line, everything left is handed to elidedText, not just this
            // line's part, so that it sees an overflow and adds the ellipsis. With two lines and
            // 50 characters, if the second line covers 20 to 38, the text from 20 to the end is
            // cut to the width.
            if (n == _lineas - 1 && l.textStart() + l.textLength() < _completo.size()) {
                lineas << fm.elidedText(_completo.mid(l.textStart()).trimmed(), Qt::ElideRight, ancho);
                break;
            }
            lineas << trozo.trimmed();
        }
        const QString salida = lineas.join(u'\n');
        capa.endLayout();
        return salida;
    }

    QString _completo;
    int _lineas;
};

// One entry of the sheet: its icon in the entry's colour, then its text.
class FilaOpcion : public EntradaLista {
public:
    FilaOpcion(const OpcionMenu& opcion, QWidget* padre) : EntradaLista(padre), _opcion(opcion) {
        // The row paints its text from _opcion; giving it to the button as well provides its name
        // to screen readers.
        setText(opcion.texto);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(kAltoFila);
        setFont(theme::fuente(theme::Estilo::CuerpoMedio));
    }
    QSize sizeHint() const override {
        return {2 * theme::kEspacioXl + kIconoFila + fontMetrics().horizontalAdvance(_opcion.texto),
                kAltoFila};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pressed colour replaces the hover one, so the row is filled once. Keyboard focus
        // highlights it just as the mouse does.
        if (underMouse() || hasFocus()) p.fillRect(rect(), isDown() ? theme::kPulsado : theme::kHover);
        if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, QRectF(rect()), 0);
        const int x = theme::kEspacioXl;
        const QRectF caja(x, (height() - kIconoFila) / 2.0, kIconoFila, kIconoFila);
        pintarIcono(p, caja, _opcion.icono, kIconoFila, colorIcono(_opcion));
        p.setPen(theme::kTexto);
        const int xt = x + kIconoFila + theme::kEspacioXl;
        // Starts after the margin, the icon and a gap, and leaves a margin on the right; a longer
        // text is elided to this width.
        const QRect rt(xt, 0, width() - xt - theme::kEspacioXl, height());
        p.drawText(rt, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(_opcion.texto, Qt::ElideRight, rt.width()));
    }

private:
    OpcionMenu _opcion;
};

// Builds the sheet, pushes it on the navigator and waits for it to close. Returns the index of the
// chosen entry, or -1.
QCoro::Task<int> abrirHoja(Navegador* raiz, const QList<OpcionMenu>& opciones, QWidget* cabecera) {
    auto* hoja = new QWidget;
    hoja->setObjectName(QStringLiteral("hojaMenu"));
    auto* capa = new QVBoxLayout(hoja);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* area = new AreaAjustada(hoja);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Focus goes to the first entry, not to the area around the entries.
    area->setFocusPolicy(Qt::NoFocus);
    capa->addWidget(area);
    auto* contenido = new QWidget;
    contenido->setAutoFillBackground(false);
    auto* v = new QVBoxLayout(contenido);
    v->setContentsMargins(0, 0, 0, kEspacioFinalHoja);
    v->setSpacing(0);
    if (cabecera) {
        // From here the header belongs to the sheet's content and is destroyed with it.
        cabecera->setParent(contenido);
        v->addWidget(cabecera);
        auto* divisor = new QFrame(contenido);
        divisor->setProperty("divisor", true);
        v->addWidget(divisor);
    }
    for (int i = 0; i < opciones.size(); ++i) {
        auto* fila = new FilaOpcion(opciones[i], contenido);
        // Closing with the index makes it the result of the empujar call awaited below.
        QObject::connect(fila, &QAbstractButton::clicked, hoja, [hoja, i] { Navegador::cerrar(hoja, i); });
        fila->setObjectName(QStringLiteral("opcion%1").arg(i));
        v->addWidget(fila);
    }
    // setWidget takes ownership of the content and turns its background filling on, which is why
    // that is switched off again afterwards.
    area->setWidget(contenido);
    // The sheet's card paints the background; a scroll area fills its own.
    contenido->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);

    OpcionesRuta o;
    o.tipo = TipoRuta::Hoja;
    o.anchoMaximo = kAnchoHoja;
    o.fondo = theme::kSuperficieAlta;
    o.nombreAccesible = QStringLiteral("Opciones");
    const QVariant r = co_await raiz->empujar(hoja, o);
    // A sheet closed without choosing an entry gives an invalid value, which becomes -1.
    co_return r.isValid() ? r.toInt() : -1;
}

// The pop-up needs a known pointer position, a mouse as the last device and a window of desktop
// width. Touch input or a narrow window gets the sheet.
bool comoPopup(const Navegador* raiz) {
    return ultimoPuntero().has_value() && tipoUltimoPuntero() == QInputDevice::DeviceType::Mouse &&
           raiz->window()->width() >= theme::kAnchoEscritorio;
}

// --- The song menu's actions. Each takes its values as parameters: the
// entries' callables may be gone before the action has finished.

QCoro::Task<> accionFavorita(QPointer<QWidget> ctx, Session* sesion, Song cancion) {
    if (!sesion) co_return;
    const bool dentro = co_await exigirSesion(ctx.data(), sesion);
    // The page may have been closed during the wait, even when the session is there.
    if (!dentro || !ctx) co_return;
    try {
        // The result is the song's new state and picks the message: true means it has just become
        // a favourite.
        const bool es = co_await sesion->alternarFavorita(cancion);
        if (ctx)
            aviso(ctx, es ? QStringLiteral("Añadida a tus favoritas")
                          : QStringLiteral("Quitada de tus favoritas"));
    } catch (const ApiError& e) {
        if (ctx) aviso(ctx, e.mensaje);
    }
}

// `colaVacia` was read when the entries were built. Asking the queue here, after adding the song,
// would give a different answer.
QCoro::Task<> accionCola(QPointer<QWidget> ctx, MusicHandler* audio, Song cancion, bool siguiente,
                         bool colaVacia) {
    if (!audio) co_return;
    // With an empty queue the engine starts the song itself: nothing to announce.
    if (siguiente)
        audio->anadirSiguiente(cancion);
    else
        audio->anadirAlFinal(cancion);
    if (!colaVacia && ctx)
        aviso(ctx, siguiente ? QStringLiteral("Sonará a continuación") : QStringLiteral("Añadida a la cola"));
}

// A failure is written to the log and not shown, so this action needs no page.
QCoro::Task<> accionBorrarDescarga(Downloads* descargas, qint64 id) {
    if (!descargas) co_return;
    try {
        co_await descargas->borrar(id);
    } catch (const std::exception& e) {
        qDebug() << "Menú: no se pudo quitar la descarga" << id << e.what();
    }
}

QCoro::Task<> accionDescargar(QPointer<QWidget> ctx, Downloads* descargas, Song cancion) {
    if (!descargas) co_return;
    // The store may be destroyed while the download is awaited; the tests below see that as null.
    QPointer<Downloads> vivas(descargas);
    const QString titulo = cancion.title;
    bool hecha = false;
    try {
        // After this, the loop tests the song again at each change signal, because the signal
        // alone does not say that this download has ended. The outcome is then read from the store
        // itself: it counts as done if the song is really there.
        co_await descargas->descargar(cancion);
        // The store returns at once for a song already on its way: follow that
        // download to its end instead of announcing it early.
        while (vivas && vivas->bajando(cancion.id))
            co_await proximaSenal(vivas.data(), &Downloads::cambio);
        // It also returns at once for a song it cannot download (no address).
        hecha = vivas && vivas->descargada(cancion.id);
    } catch (...) {
        // Any exception ends like a song that was not stored, so the listener gets one message
        // either way, provided the page still exists.
        hecha = false;
    }
    if (!ctx) co_return;
    aviso(ctx, hecha ? QStringLiteral("«%1» ya está en el dispositivo").arg(titulo)
                     : QStringLiteral("No se pudo descargar «%1»").arg(titulo));
}

// Nothing is awaited here; it is a coroutine so that the entry's callable returns a task like the
// others.
QCoro::Task<> accionAbrir(QPointer<QWidget> ctx, Paginas* paginas, Destino destino) {
    if (!ctx || !paginas) co_return;
    paginas->abrir(destino);
    co_return;
}

QCoro::Task<> accionRadio(QPointer<QWidget> ctx, MusicHandler* audio, Song cancion) {
    if (!audio) co_return;
    // The player may go away while the related songs are being fetched.
    QPointer<MusicHandler> vivo(audio);
    try {
        const QList<Song> parecidas = co_await Api::i().relacionadas(cancion.id);
        if (!ctx || !vivo) co_return;
        QList<Song> lista;
        lista.reserve(parecidas.size() + 1);
        // The chosen song plays first and the related ones follow: 20 of them make a queue of 21.
        // If none are found, the queue is the song alone.
        lista.append(cancion);
        lista.append(parecidas);
        const QString origen = QStringLiteral("Radio de «%1»").arg(cancion.title);
        co_await vivo->reproducirLista(std::move(lista), origen);
    } catch (const ApiError& e) {
        if (ctx) aviso(ctx, e.mensaje);
    }
}

QCoro::Task<> accionQuitar(QPointer<QWidget> ctx, PlaylistContexto playlist, qint64 id) {
    try {
        co_await Api::i().quitarDePlaylist(playlist.playlist.id, id);
        // Reached after the server has accepted the removal. The reload is skipped if the page has
        // gone or gave no callable for it.
        if (ctx && playlist.recargar) playlist.recargar();
    } catch (const ApiError& e) {
        if (ctx) aviso(ctx, e.mensaje);
    }
}

QString textoCompartir(const Song& s) {
    const QString sub = s.subtitle();
    // Without a subtitle the title stands alone, with no dash left hanging.
    return sub.isEmpty() ? s.title : QStringLiteral("%1 — %2").arg(s.title, sub);
}

}  // namespace

// Empty parts are left out, so the separator appears when both the subtitle and the duration are
// there and the result may be empty.
QString lineaCabecera(const Song& cancion) {
    QStringList partes;
    if (const QString sub = cancion.subtitle(); !sub.isEmpty()) partes << sub;
    if (cancion.duration) partes << formatoDuracion(cancion.duration);
    return partes.join(QStringLiteral(" · "));
}

// The widget comes back without a parent: the caller owns it until it is handed to mostrarMenu.
QWidget* cabeceraCancion(const Song& cancion, const Contexto& ctx) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("cabeceraMenu"));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(theme::kEspacioXl, theme::kEspacioL, theme::kEspacioXl, theme::kEspacioM);
    h->setSpacing(theme::kEspacioM);
    h->addWidget(Cover::song(cancion, kPortadaCabecera, ctx, theme::kRadioPortada, w), 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* titulo = new TextoLineas(cancion.title, kLineasTitulo, w);
    titulo->setObjectName(QStringLiteral("tituloCabecera"));
    QFont f = theme::fuente(theme::Estilo::TituloMedio);
    f.setWeight(QFont::Bold);
    titulo->setFont(f);
    textos->addWidget(titulo);
    const QString linea = unaLinea(lineaCabecera(cancion));
    // With nothing to say, no label is added and the title takes no extra space below it.
    if (!linea.isEmpty()) {
        auto* sub = new QLabel(w);
        sub->setObjectName(QStringLiteral("lineaCabecera"));
        sub->setTextFormat(Qt::PlainText);
        sub->setFont(theme::fuente(theme::Estilo::CuerpoPequeno));
        sub->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
        // As with the title, a long line must not widen the header.
        sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        sub->setText(linea);
        sub->setAccessibleName(linea);
        textos->addWidget(sub);
    }
    h->addLayout(textos, 1);
    return w;
}

// Takes ownership of `cabecera`, which may be null: it is deleted when no menu opens or when the
// pop-up form is used, and otherwise passes to the sheet. The entries are taken by value because
// the task outlives the call that started it.
QCoro::Task<> mostrarMenu(QWidget* contexto, QList<OpcionMenu> opciones, QWidget* cabecera) {
    QPointer<QWidget> ctx(contexto);
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz || opciones.isEmpty()) {
        delete cabecera;
        co_return;
    }
    int elegida = -1;
    if (comoPopup(raiz)) {
        delete cabecera;
        // comoPopup has just found a pointer position, with no wait in between, so the fallback
        // exists for the type's sake.
        elegida = co_await abrirPopup(raiz, opciones, ultimoPuntero().value_or(QPointF()));
    } else {
        tickHaptico();
        elegida = co_await abrirHoja(raiz, opciones, cabecera);
    }
    // Covers the -1 of a menu closed without a choice. The action is also dropped if the page that
    // asked for the menu was destroyed while it was open.
    if (elegida < 0 || elegida >= opciones.size() || !ctx) co_return;
    // The list lives in this frame, so the callable stays alive while its task runs.
    if (const auto& accion = opciones[elegida].accion) co_await accion();
}

// Builds the entries from the state at this moment: favourite, empty queue and download are read
// once, so the list should be made just before it is shown. The callables keep copies of the
// song's data and a QPointer to the page, because they run after this function has returned.
QList<OpcionMenu> opcionesCancion(const Contexto& c, QWidget* contexto, const Song& cancion,
                                  const std::optional<PlaylistContexto>& playlist) {
    const QPointer<QWidget> ctx(contexto);
    Paginas* paginas = c.paginas;
    Session* sesion = c.sesion;
    MusicHandler* audio = c.audio;
    Downloads* descargas = c.descargas;
    const Song s = cancion;

    // A missing service gives a plain default: without a session the song is not a favourite,
    // without a player the queue counts as empty, and without a download store it is neither
    // stored nor on its way.
    const bool favorita = sesion && sesion->esFavorita(s.id);
    const bool colaVacia = !audio || audio->canciones().isEmpty();
    const bool descargada = descargas && descargas->descargada(s.id);
    const bool bajando = descargas && descargas->bajando(s.id);

    QList<OpcionMenu> o;
    o.append({favorita ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
              favorita ? QStringLiteral("Quitar de favoritas") : QStringLiteral("Añadir a favoritas"),
              favorita ? std::optional<QColor>(theme::kAcento) : std::nullopt,
              [ctx, sesion, s] { return accionFavorita(ctx, sesion, s); }});
    o.append({QStringLiteral("playlist_add"), QStringLiteral("Añadir a una playlist"), std::nullopt,
              [ctx, sesion, s] { return elegirPlaylist(ctx, sesion, s); }});
    o.append({QStringLiteral("queue_play_next"), QStringLiteral("Reproducir a continuación"), std::nullopt,
              [ctx, audio, s, colaVacia] { return accionCola(ctx, audio, s, true, colaVacia); }});
    o.append({QStringLiteral("add_to_queue"), QStringLiteral("Añadir a la cola"), std::nullopt,
              [ctx, audio, s, colaVacia] { return accionCola(ctx, audio, s, false, colaVacia); }});
    // A stored song offers its removal; otherwise the entry downloads it. While a download is
    // running the label says so, and choosing it follows that download to its end and announces
    // the result.
    if (descargada) {
        o.append({QStringLiteral("download_done"), QStringLiteral("Quitar del dispositivo"),
                  std::optional<QColor>(theme::kVerde),
                  [descargas, id = s.id] { return accionBorrarDescarga(descargas, id); }});
    } else {
        o.append({QStringLiteral("download"),
                  bajando ? QStringLiteral("Descargando…")
                          : QStringLiteral("Descargar para escuchar sin conexión"),
                  std::nullopt, [ctx, descargas, s] { return accionDescargar(ctx, descargas, s); }});
    }
    o.append({QStringLiteral("lyrics"), QStringLiteral("Letra y detalles"), std::nullopt, [ctx, paginas, s] {
                  return accionAbrir(ctx, paginas,
                                     {.tipo = Destino::Tipo::Cancion, .titulo = s.title, .id = s.id});
              }});
    if (s.albumId) {
        // The album's id is copied out of the optional here, where it is known to have a value.
        o.append({QStringLiteral("album"), QStringLiteral("Ir al álbum"), std::nullopt,
                  [ctx, paginas, id = *s.albumId] {
                      return accionAbrir(ctx, paginas, {.tipo = Destino::Tipo::Album, .id = id});
                  }});
    }
    if (!s.artist.isEmpty()) {
        // The artist is identified by name: the same text serves as the page's title and its key.
        o.append({QStringLiteral("person"), QStringLiteral("Más de %1").arg(s.artist), std::nullopt,
                  [ctx, paginas, nombre = s.artist] {
                      return accionAbrir(ctx, paginas,
                                         {.tipo = Destino::Tipo::Artista, .titulo = nombre, .clave = nombre});
                  }});
    }
    o.append({QStringLiteral("radio"), QStringLiteral("Radio de esta canción"), std::nullopt,
              [ctx, audio, s] { return accionRadio(ctx, audio, s); }});
    // Needs both a playlist the menu was opened from and a song marked as removable.
    if (playlist && s.canRemove) {
        o.append({QStringLiteral("remove_circle_outline"), QStringLiteral("Quitar de esta playlist"),
                  std::nullopt, [ctx, p = *playlist, id = s.id] { return accionQuitar(ctx, p, id); }});
    }
    // Captures the whole context by value, since `c` is a reference that may be gone when the
    // entry is chosen.
    o.append({QStringLiteral("chat_bubble_outline"), QStringLiteral("Comentarios"), std::nullopt,
              [c, ctx, s] { return verComentarios(c, ctx, s); }});
    o.append({QStringLiteral("share"), QStringLiteral("Compartir"), std::nullopt,
              [ctx, texto = textoCompartir(s), ruta = QStringLiteral("/song/%1").arg(s.id)] {
                  return compartir(ctx, texto, ruta);
              }});
    return o;
}

// The parameters are values, not references, because the coroutine goes on after its caller has
// moved on.
QCoro::Task<> menuCancion(Contexto ctx, QWidget* contexto, Song cancion,
                          std::optional<PlaylistContexto> playlist) {
    QList<OpcionMenu> opciones = opcionesCancion(ctx, contexto, cancion, playlist);
    // Made for either form, before it is known which one will be used; mostrarMenu deletes it for
    // the pop-up.
    QWidget* cabecera = cabeceraCancion(cancion, ctx);
    co_await mostrarMenu(contexto, std::move(opciones), cabecera);
}

}  // namespace lunavox::ui

#include "menus.moc"
