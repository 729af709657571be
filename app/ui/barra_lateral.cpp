/*
 * Builds the side navigation bar: the brand, five tab destinations, a header and a scrolling list
 * of library entries. The bar is compact when the shell forces it or the preference asks for it,
 * and the children ask compacta() while painting instead of keeping a copy. A tab change updates
 * the destinations in place, while a change of preferences, session or forced state throws away
 * the header and list rows and builds them anew. Width changes go through _actualizarAncho(),
 * which may animate them. Clicking a list row ends in _abrir() with the destination stored for
 * that row.
 */
#include "barra_lateral.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "lanzar.h"
#include "nombres.h"
#include "prefs.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/iconos.h"
#include "ui/nav.h"

namespace lunavox::ui {

namespace {

constexpr char kLogo[] = ":/lunavox/logo.svg";
constexpr int kAltoMarca = 72;
constexpr int kAltoItem = 56;
constexpr int kAltoCabecera = 52;
// These offsets centre the pictures in the compact width and are used in the wide bar too, so
// nothing shifts sideways while the width is animated.
constexpr int kXIcono = (theme::kBarraLateralCompacta - theme::kIconoDestino) / 2;  // 24
constexpr int kXImagen = (theme::kBarraLateralCompacta - theme::kImagenItem) / 2;   // 16
constexpr int kXLogo = (theme::kBarraLateralCompacta - theme::kLogoBarra) / 2;      // 19
constexpr int kXIndicador = 8;
constexpr int kMargenHover = 8;

// The leading picture of an entry when no picture component is given: a
// gradient tile with an icon, a round initial, or a playlist placeholder.
class Imagen : public QWidget {
public:
    enum class Forma { Azulejo, Redonda, Marcador };
    Imagen(Forma forma, QList<QColor> colores, QString icono, QString texto, QWidget* padre)
        : QWidget(padre),
          _forma(forma),
          _colores(std::move(colores)),
          _icono(std::move(icono)),
          _texto(std::move(texto)) {
        setFixedSize(theme::kImagenItem, theme::kImagenItem);
        // Lets clicks and hover through to the row that holds the picture.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QLinearGradient g(r.topLeft(), r.bottomRight());
        // The colours are spread evenly from 0 to 1, except that the middle one of three sits at
        // kParadaVioleta. At least two colours are needed, because the position divides by the
        // count minus one.
        for (int i = 0; i < _colores.size(); ++i)
            g.setColorAt(
                _colores.size() == 3 && i == 1 ? theme::kParadaVioleta : double(i) / (_colores.size() - 1),
                _colores[i]);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        if (_forma == Forma::Redonda)
            p.drawEllipse(r);
        else
            p.drawRoundedRect(r, theme::kRadioAzulejo, theme::kRadioAzulejo);
        // A text takes precedence over the icon, so a round initial can leave the icon name empty.
        if (!_texto.isEmpty()) {
            p.setFont(theme::fuente(r.height() * 0.42, QFont::Black));
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, _texto);
        } else {
            const double lado = _forma == Forma::Marcador ? r.height() * 0.42 : theme::kIconoAzulejo;
            pintarIcono(p, r, _icono, lado,
                        _forma == Forma::Marcador ? theme::alfa(Qt::white, 0.54) : Qt::white);
        }
    }

private:
    Forma _forma;
    QList<QColor> _colores;
    QString _icono;
    QString _texto;
};

// A round initial on the colour its name picks, as an avatar without a picture
// (or a followed artist's badge) is drawn everywhere else.
QWidget* imagenInicial(const QString& nombre, const QString& claveColor, QWidget* padre) {
    // The colour key is separate from the name: an artist is keyed by the full name, the profile
    // by its initial. The gradient runs from that colour to the same one blended with the
    // background.
    const QColor c = theme::colorDeNombre(claveColor);
    return new Imagen(Imagen::Forma::Redonda, {c, theme::mezcla(c, theme::kFondo, 0.45)}, {},
                      inicialDe(nombre), padre);
}

// Shows its tooltip after a delay of its own, and only while it has one.
class AyudaConRetardo : public QObject {
public:
    AyudaConRetardo(QWidget* w, std::function<QString()> texto, int retardo)
        : QObject(w), _w(w), _texto(std::move(texto)) {
        _temporizador.setSingleShot(true);
        _temporizador.setInterval(retardo);
        connect(&_temporizador, &QTimer::timeout, this, [this] {
            // The text is asked for when the delay ends, not when the pointer enters, so a bar
            // that was widened meanwhile yields an empty text and shows nothing.
            const QString t = _texto();
            if (!t.isEmpty() && _w->underMouse()) QToolTip::showText(QCursor::pos(), ayudaPlana(t), _w);
        });
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::ToolTip:
                // Returning true stops the event here, so Qt's own tooltip doesn't appear besides
                // this one.
                return true;  // ours, on our own clock
            case QEvent::Enter:
                _temporizador.start();
                break;
            case QEvent::Leave:
            case QEvent::MouseButtonPress:
            case QEvent::Hide:
                // Leaving, pressing or hiding cancels a pending tooltip as well as one already
                // shown.
                _temporizador.stop();
                QToolTip::hideText();
                break;
            default:
                break;
        }
        // The other events go on to the widget, which still needs them for its hover and click
        // handling.
        return false;
    }

private:
    QWidget* _w;
    std::function<QString()> _texto;
    QTimer _temporizador;
};

// One tab destination.
class DestinoLateral : public QAbstractButton {
public:
    DestinoLateral(int indice, BarraLateral* barra)
        : QAbstractButton(barra), _indice(indice), _barra(barra), _indicador(new Animacion(this)) {
        setCheckable(true);
        setAutoExclusive(false);
        setText(etiquetaPestana(indice));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(theme::kAltoDestino);
        setFocusPolicy(Qt::TabFocus);
        // The label is painted in the wide bar, so the tooltip has text only in the compact one.
        ayudaRetardada(
            this, [this] { return _barra->compacta() ? text() : QString(); }, theme::kRetardoAyuda);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // The click has already toggled the button. The state is reset to the current tab
            // before asking for the new one, so pressing the selected tab leaves it checked.
            setChecked(AppNav::pestana().valor() == _indice);
            AppNav::cambiarPestana(_indice);
        });
        // Set directly, so the first painting shows the selected tab's indicator at full height
        // without an animation.
        _altoIndicador = seleccionada() ? theme::kIndicadorAlto : 0;
        setChecked(seleccionada());
    }

    bool seleccionada() const { return AppNav::pestana().valor() == _indice; }

    // Called by the bar for every destination when the tab changes. The indicator moves from its
    // present height to the new target, shrinking on the old tab and growing on the new one.
    void actualizar() {
        setChecked(seleccionada());
        _indicador->hacia(seleccionada() ? theme::kIndicadorAlto : 0, theme::kAnimIndicador,
                          theme::kCurvaSalida, [this](double v) {
                              _altoIndicador = v;
                              update();
                          });
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool sel = seleccionada();
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::kHover);
            p.drawRoundedRect(QRectF(rect()).adjusted(kMargenHover - 2, 2, -(kMargenHover - 2), -2),
                              theme::kRadioTarjeta, theme::kRadioTarjeta);
        }
        if (theme::focoVisible(this))
            theme::pintarAnilloFoco(p, QRectF(rect()).adjusted(kMargenHover - 2, 2, -(kMargenHover - 2), -2),
                                    theme::kRadioTarjeta);
        if (_altoIndicador > 0.5) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::kAcento);
            // Centred vertically, so the indicator grows and shrinks from its middle.
            const QRectF barra(kXIndicador, (height() - _altoIndicador) / 2, theme::kIndicadorAncho,
                               _altoIndicador);
            p.drawRoundedRect(barra, theme::kIndicadorAncho / 2.0, theme::kIndicadorAncho / 2.0);
        }
        const QRectF icono(kXIcono, (height() - theme::kIconoDestino) / 2, theme::kIconoDestino,
                           theme::kIconoDestino);
        pintarIconoPestana(p, icono, _indice, sel, sel ? theme::kTexto : theme::kTextoTenue);
        // Follows the compact state, not the present width: when the bar widens the label appears
        // at once, elided to the room there is, and gains letters as the animation goes on.
        if (!_barra->compacta()) {
            QFont f = theme::fuente(theme::Estilo::Etiqueta);
            f.setWeight(sel ? QFont::Bold : QFont::Medium);
            p.setFont(f);
            p.setPen(sel ? theme::kTexto : theme::kTextoTenue);
            // One kEspacioL separates the icon from the label and another is kept free at the
            // right edge, hence twice in the width.
            const QRectF texto(icono.right() + theme::kEspacioL, 0,
                               width() - icono.right() - 2 * theme::kEspacioL, height());
            p.drawText(texto, Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(texto.width())));
        }
    }
    void enterEvent(QEnterEvent* e) override {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    int _indice;
    BarraLateral* _barra;
    Animacion* _indicador;
    double _altoIndicador = 0;
};

// One library entry: the picture, and when wide the title and subtitle.
class ItemLateral : public QAbstractButton {
public:
    ItemLateral(QWidget* imagen, QString titulo, QString subtitulo, BarraLateral* barra, QWidget* padre)
        : QAbstractButton(padre),
          _titulo(std::move(titulo)),
          _subtitulo(std::move(subtitulo)),
          _barra(barra) {
        setFixedHeight(kAltoItem);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Title and subtitle joined, as in "Rock · Ana", or the title alone. It serves as the
        // accessible name, which entradas() reads back, and as the tooltip in the compact bar.
        const QString completo =
            _subtitulo.isEmpty() ? _titulo : _titulo + QStringLiteral(" · ") + _subtitulo;
        setText(completo);
        setAccessibleName(completo);
        // The row becomes the picture's parent, so the picture is destroyed with the row on the
        // next rebuild. Size and position are set here because no layout manages it.
        imagen->setParent(this);
        imagen->setFixedSize(theme::kImagenItem, theme::kImagenItem);
        imagen->move(kXImagen, (kAltoItem - theme::kImagenItem) / 2);
        // Set here as well as in Imagen, since the picture may be one supplied by EntornoShell,
        // and clicks on it must reach the row.
        imagen->setAttribute(Qt::WA_TransparentForMouseEvents);
        ayudaRetardada(
            this, [this, completo] { return _barra->compacta() ? completo : QString(); },
            theme::kRetardoAyuda);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::kHover);
            p.drawRoundedRect(QRectF(rect()).adjusted(kMargenHover - 2, 2, -(kMargenHover - 2), -2),
                              theme::kRadioTarjeta, theme::kRadioTarjeta);
        }
        if (theme::focoVisible(this))
            theme::pintarAnilloFoco(p, QRectF(rect()).adjusted(kMargenHover - 2, 2, -(kMargenHover - 2), -2),
                                    theme::kRadioTarjeta);
        // In the compact bar the picture, a child widget that paints itself, is all that shows
        // besides the hover and focus shapes.
        if (_barra->compacta()) return;
        const double x = kXImagen + theme::kImagenItem + theme::kEspacioM;
        const double ancho = width() - x - theme::kEspacioM;
        QFont ft = theme::fuente(theme::Estilo::TituloPequeno);
        ft.setWeight(QFont::DemiBold);
        const QFontMetricsF mt(ft);
        // Without a subtitle the title is centred in the whole height of the row.
        if (_subtitulo.isEmpty()) {
            p.setFont(ft);
            p.setPen(theme::kTexto);
            p.drawText(QRectF(x, 0, ancho, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       mt.elidedText(_titulo, Qt::ElideRight, ancho));
            return;
        }
        const QFont fs = theme::fuente(12.5);
        const QFontMetricsF ms(fs);
        // The two lines and the 2 pixels between them are centred as one block. With line heights
        // of 20 and 16 the block is 38, so in a row of 56 the title starts at 9 and the subtitle
        // at 31.
        const double alto = mt.height() + 2 + ms.height();
        const double y = (height() - alto) / 2;
        p.setFont(ft);
        p.setPen(theme::kTexto);
        p.drawText(QRectF(x, y, ancho, mt.height()), Qt::AlignLeft | Qt::AlignTop,
                   mt.elidedText(_titulo, Qt::ElideRight, ancho));
        p.setFont(fs);
        p.setPen(theme::kTextoTenue);
        p.drawText(QRectF(x, y + mt.height() + 2, ancho, ms.height()), Qt::AlignLeft | Qt::AlignTop,
                   ms.elidedText(_subtitulo, Qt::ElideRight, ancho));
    }
    void enterEvent(QEnterEvent* e) override {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    QString _titulo, _subtitulo;
    BarraLateral* _barra;
};

// The logo and, when wide, the brand name over the small accent "MUSIC".
class Marca : public QWidget {
public:
    Marca(BarraLateral* barra) : QWidget(barra), _barra(barra), _logo(QString::fromLatin1(kLogo)) {
        setFixedHeight(kAltoMarca);
        setAccessibleName(QStringLiteral("Lunavox Music"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF logo(kXLogo, (height() - theme::kLogoBarra) / 2, theme::kLogoBarra, theme::kLogoBarra);
        _logo.render(&p, logo);
        if (_barra->compacta()) return;
        const QFont fn = theme::fuente(17, QFont::ExtraBold);
        QFont fm = theme::fuente(10, QFont::ExtraBold);
        fm.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
        const QFontMetricsF mn(fn), mm(fm);
        const double x = logo.right() + theme::kEspacioM;
        // The 4 pixels taken off pull the two lines together, and the second line's position below
        // subtracts the same 4. Line heights of 22 and 13 give a block of 31, starting at 20.5 in
        // the 72 of the brand.
        const double alto = mn.height() + mm.height() - 4;
        const double y = (height() - alto) / 2;
        p.setFont(fn);
        p.setPen(theme::kTexto);
        // Drawing at a point places the baseline there, so the ascent is added to the top of the
        // line.
        p.drawText(QPointF(x, y + mn.ascent()), QStringLiteral("Lunavox"));
        p.setFont(fm);
        p.setPen(theme::kAcento);
        p.drawText(QPointF(x + 1, y + mn.height() - 4 + mm.ascent()), QStringLiteral("MUSIC"));
    }

private:
    BarraLateral* _barra;
    QSvgRenderer _logo;
};

QFrame* divisor(QWidget* padre) {
    auto* f = new QFrame(padre);
    f->setProperty("divisor", true);
    f->setFrameShape(QFrame::NoFrame);
    f->setFixedHeight(1);
    return f;
}

}  // namespace

QString etiquetaPestana(int i) {
    // An index outside 0 to 4 gives an empty string.
    return i >= 0 && i < 5 ? QString::fromUtf8(kPestanas[i].etiqueta) : QString();
}

void pintarIconoPestana(QPainter& p, const QRectF& r, int i, bool seleccionada, const QColor& color) {
    // The index must be valid for kPestanas: unlike etiquetaPestana(), this does not check it.
    const InfoPestana& info = kPestanas[i];
    const QString nombre = QString::fromLatin1(seleccionada ? info.iconoSeleccionado : info.icono);
    // A tab marked contorno is drawn as an outline while unselected. Other tabs differ by icon
    // name and colour alone.
    if (!seleccionada && info.contorno)
        pintarIconoContorno(p, r, nombre, r.height(), color, 1.6);
    else
        pintarIcono(p, r, nombre, r.height(), color);
}

void ayudaRetardada(QWidget* w, std::function<QString()> texto, int retardoMs) {
    // The helper makes itself a child of the widget and is destroyed with it, so no pointer needs
    // to be kept.
    new AyudaConRetardo(w, std::move(texto), retardoMs);
}

// ---------------------------------------------------------------------------

BarraLateral::BarraLateral(EntornoShell* entorno, QWidget* padre)
    : QWidget(padre), _entorno(entorno), _animAncho(new Animacion(this)) {
    setObjectName(QStringLiteral("barraLateral"));
    setAccessibleName(QStringLiteral("Navegación"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    _marca = new Marca(this);
    capa->addWidget(_marca);
    for (int i = 0; i < 5; ++i) {
        auto* d = new DestinoLateral(i, this);
        d->setObjectName(QStringLiteral("destino%1").arg(i));
        _destinos.append(d);
        capa->addWidget(d);
    }
    capa->addSpacing(theme::kEspacioM);
    auto* linea = divisor(this);
    auto* filaLinea = new QHBoxLayout;
    filaLinea->setContentsMargins(theme::kEspacioL, 0, theme::kEspacioL, 0);
    filaLinea->addWidget(linea);
    capa->addLayout(filaLinea);
    capa->addSpacing(theme::kEspacioS);
    // Only the empty header and its layout are made here. _reconstruirCabecera() fills them, and
    // relies on the layout being a QHBoxLayout.
    _cabecera = new QWidget(this);
    _cabecera->setFixedHeight(kAltoCabecera);
    new QHBoxLayout(_cabecera);
    capa->addWidget(_cabecera);

    auto* desplazable = new QScrollArea(this);
    desplazable->setObjectName(QStringLiteral("listaBiblioteca"));
    desplazable->setWidgetResizable(true);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable->setFrameShape(QFrame::NoFrame);
    _contenidoLista = new QWidget;
    _contenidoLista->setAccessibleName(QStringLiteral("Tu biblioteca"));
    _lista = new QVBoxLayout(_contenidoLista);
    _lista->setContentsMargins(0, 0, 0, theme::kEspacioS);
    _lista->setSpacing(0);
    desplazable->setWidget(_contenidoLista);
    // The list takes the height the fixed parts above leave over, and scrolls when its rows need
    // more.
    capa->addWidget(desplazable, 1);

    // The cast holds because the loop above puts nothing but DestinoLateral objects in _destinos.
    connect(&AppNav::pestana(), &ObservableBase::cambio, this, [this] {
        for (QAbstractButton* d : _destinos)
            static_cast<DestinoLateral*>(d)->actualizar();
    });
    // Preferences decide both the compact state and the artists in the list, so the width and the
    // rows are brought up to date together.
    connect(&Preferencias::i(), &Preferencias::cambio, this, [this] {
        _actualizarAncho(true);
        reconstruir();
    });
    if (_entorno) connect(_entorno, &EntornoShell::sesionCambiada, this, &BarraLateral::reconstruir);
    // Recorded before the first width is set, so that _actualizarAncho() sees a change only when
    // the state really differs from what is shown. The first width is set without animation.
    _compactaMostrada = compacta();
    setFixedWidth(anchoObjetivo());
    reconstruir();
}

bool BarraLateral::compacta() const {
    // Forcing wins over the preference without changing it, so the user's choice is back as soon
    // as the forcing ends.
    return _forzada || Preferencias::i().barraCompacta();
}

int BarraLateral::anchoObjetivo() const {
    return compacta() ? theme::kBarraLateralCompacta : theme::kBarraLateralAncha;
}

void BarraLateral::ponerForzada(bool forzada) {
    if (forzada == _forzada) return;
    _forzada = forzada;
    // A hidden bar takes its new width at once, with no animation.
    _actualizarAncho(isVisible());
    // Needed even when the preference was already compact and the width stays the same, because
    // the header's button differs between the forced and the chosen state.
    reconstruir();
}

void BarraLateral::_actualizarAncho(bool animar) {
    const bool compactaAhora = compacta();
    const int objetivo = anchoObjetivo();
    if (compactaAhora != _compactaMostrada) {
        _compactaMostrada = compactaAhora;
        // The rows and destinations read compacta() while painting, so they must be repainted when
        // it flips, even before the width has moved.
        for (QWidget* w : findChildren<QWidget*>())
            w->update();
        _marca->update();
    }
    if (!animar) {
        // Stopped first, or a running animation would go on to overwrite the width set here.
        _animAncho->parar();
        setFixedWidth(objetivo);
        return;
    }
    // Being at the target width is not enough to stop here: if the bar is toggled back before the
    // animation's first step, the width still matches but the animation is heading elsewhere.
    if (width() == objetivo && !_animAncho->enMarcha()) return;
    // Starts from the present width, so reversing halfway continues from there. Rounded because a
    // widget's width is a whole number of pixels.
    _animAncho->iniciar(width(), objetivo, theme::kAnimBarraLateral, theme::kCurvaSalida,
                        [this](double v) { setFixedWidth(qRound(v)); });
}

QStringList BarraLateral::entradas() const {
    QStringList r;
    // The names come in display order. The stretch at the end has no widget, so the cast gives
    // null and it is skipped.
    for (int i = 0; i < _lista->count(); ++i)
        if (auto* w = qobject_cast<QAbstractButton*>(_lista->itemAt(i)->widget())) r << w->accessibleName();
    return r;
}

void BarraLateral::_reconstruirCabecera() {
    auto* capa = static_cast<QHBoxLayout*>(_cabecera->layout());
    while (QLayoutItem* it = capa->takeAt(0)) {
        // Possibly the very button being clicked: it goes once the click is over.
        if (QWidget* w = it->widget()) {
            w->hide();
            // The old button lives on until its deferred deletion, and its replacement gets the
            // same object name. Clearing the name makes a lookup find the new one.
            w->setObjectName(QString());
            w->deleteLater();
        }
        // takeAt() hands over the layout item but not its widget, so the two are disposed of
        // separately.
        delete it;
    }
    if (compacta()) {
        capa->setContentsMargins(0, 0, 0, 0);
        QToolButton* b = nullptr;
        // While the bar is forced compact, changing the preference could not widen it, so the
        // button opens tab 2 instead. Otherwise it turns the preference off, and the change signal
        // widens the bar and rebuilds this header.
        if (_forzada) {
            b = botonIcono(QStringLiteral("library_music"), QStringLiteral("Tu biblioteca"), _cabecera);
            connect(b, &QToolButton::clicked, this, [] { AppNav::cambiarPestana(2); });
        } else {
            b = botonIcono(QStringLiteral("keyboard_double_arrow_right"),
                           QStringLiteral("Ensanchar la barra (Ctrl+B)"), _cabecera);
            connect(b, &QToolButton::clicked, this, [] { Preferencias::i().cambiarBarraCompacta(false); });
        }
        b->setObjectName(QStringLiteral("botonBiblioteca"));
        capa->addStretch(1);
        capa->addWidget(b);
        capa->addStretch(1);
        return;
    }
    capa->setContentsMargins(theme::kEspacioS, 0, theme::kEspacioS, 0);
    capa->setSpacing(theme::kEspacioXs);
    auto* encoger = botonIcono(QStringLiteral("keyboard_double_arrow_left"),
                               QStringLiteral("Encoger la barra (Ctrl+B)"), _cabecera);
    encoger->setObjectName(QStringLiteral("botonBiblioteca"));
    // Changes the preference alone. The bar's own handler for that change does the narrowing and
    // replaces this button.
    connect(encoger, &QToolButton::clicked, this, [] { Preferencias::i().cambiarBarraCompacta(true); });
    capa->addWidget(encoger);
    auto* titulo = new QLabel(QStringLiteral("Tu biblioteca"), _cabecera);
    titulo->setTextFormat(Qt::PlainText);
    QFont f = theme::fuente(theme::Estilo::TituloMedio);
    f.setWeight(QFont::Bold);
    titulo->setFont(f);
    capa->addWidget(titulo, 1);
    // Creating a playlist is offered only while there is a user. The rebuild on sesionCambiada
    // adds or removes the button.
    if (_entorno && _entorno->usuario()) {
        auto* crear = botonIcono(QStringLiteral("add"), QStringLiteral("Crear playlist"), _cabecera);
        crear->setObjectName(QStringLiteral("botonCrearPlaylist"));
        connect(crear, &QToolButton::clicked, this, [this] {
            // The bar is passed as a parameter, not captured, because the temporary lambda is gone
            // once the coroutine is suspended while its parameters live on with it. The QPointer
            // turns null if the bar is destroyed during the wait.
            [](QPointer<BarraLateral> yo) -> QCoro::Task<> {
                const auto nueva = co_await yo->_entorno->crearPlaylist(yo);
                // The bar is checked before anything of it is used. An empty result means there is
                // no new playlist to open.
                if (!yo || !nueva) co_return;
                yo->_abrir(Destino{Destino::Tipo::Playlist, nueva->title, {}, nueva->id});
            }(this);
        });
        capa->addWidget(crear);
    }
}

// Replaces the header and all the rows, which keeps the order of entries in one place: profile and
// summary, the three fixed entries, playlists, then artists.
void BarraLateral::reconstruir() {
    _reconstruirCabecera();
    while (QLayoutItem* it = _lista->takeAt(0)) {
        // Out of the layout an old row keeps its place and width until it is
        // deleted, and would paint its text under the new rows meanwhile.
        if (QWidget* w = it->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    auto anadir = [this](QWidget* imagen, const QString& titulo, const QString& subtitulo, Destino destino) {
        auto* item = new ItemLateral(imagen, titulo, subtitulo, this, _contenidoLista);
        // The destination is captured by value, since the parameter ends with this call and the
        // click comes later.
        connect(item, &QAbstractButton::clicked, this, [this, destino] { _abrir(destino); });
        _lista->addWidget(item);
    };
    auto azulejo = [this](QList<QColor> colores, const QString& icono) {
        return new Imagen(Imagen::Forma::Azulejo, std::move(colores), icono, {}, _contenidoLista);
    };
    using T = Destino::Tipo;
    // Without an EntornoShell the list is built as if nobody were signed in, which leaves the
    // fixed entries and the artists.
    const std::optional<User> usuario = _entorno ? _entorno->usuario() : std::nullopt;
    if (usuario) {
        QWidget* av = _entorno->avatar(*usuario, theme::kImagenItem);
        // EntornoShell may return no avatar. The round initial then stands in, coloured by that
        // same initial.
        if (!av) av = imagenInicial(usuario->displayName, inicialDe(usuario->displayName), _contenidoLista);
        anadir(av, usuario->displayName, QStringLiteral("Tu perfil"),
               Destino{T::Perfil, usuario->displayName, usuario->username, usuario->id});
        anadir(azulejo({theme::kAcento, theme::kVioleta, theme::kAzul}, QStringLiteral("auto_awesome")),
               QStringLiteral("Tu resumen"), {}, Destino{T::Resumen, QStringLiteral("Tu resumen"), {}, 0});
    }
    // This entry and the next two don't depend on the user, so they are shown when signed out too.
    anadir(azulejo({theme::kAcento, theme::kVioleta}, QStringLiteral("favorite")),
           QStringLiteral("Tus favoritas"), {},
           Destino{T::Favoritas, QStringLiteral("Tus favoritas"), {}, 0});
    anadir(azulejo({theme::kAzul, theme::kVioleta}, QStringLiteral("history")),
           QStringLiteral("Escuchado recientemente"), {},
           Destino{T::Historial, QStringLiteral("Escuchado recientemente"), {}, 0});
    anadir(azulejo({theme::kVerde, theme::kAzul}, QStringLiteral("download_done")),
           QStringLiteral("Descargas"), {}, Destino{T::Descargas, QStringLiteral("Descargas"), {}, 0});
    if (usuario) {
        for (const Playlist& pl : _entorno->playlists()) {
            QWidget* m = _entorno->mosaico(pl, theme::kImagenItem);
            // A playlist without a mosaic gets the placeholder tile. One without an owner gets an
            // empty subtitle, so its row shows the title alone.
            if (!m)
                m = new Imagen(Imagen::Forma::Marcador,
                               {theme::alfa(theme::kAzul, 0.55), theme::kSuperficieAviso},
                               QStringLiteral("queue_music"), {}, _contenidoLista);
            anadir(m, pl.title, pl.owner.value_or(QString()), Destino{T::Playlist, pl.title, {}, pl.id});
        }
    }
    // Artists come from the preferences, not the session, so they are listed with or without a
    // user. The name also serves as the colour key.
    for (const QString& artista : Preferencias::i().artistas())
        anadir(imagenInicial(artista, artista, _contenidoLista), artista, QStringLiteral("Artista"),
               Destino{T::Artista, artista, artista, 0});
    // Takes up the spare height so that a short list stays at the top. The next rebuild removes it
    // along with the rows.
    _lista->addStretch(1);
}

void BarraLateral::_abrir(const Destino& d) {
    abrirDestino(_entorno, d);
}

}  // namespace lunavox::ui
