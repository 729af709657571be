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
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/componentes_lista.h"
#include "ui/enlaces.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/navegador.h"
#include "ui/scroll.h"

namespace lunavox::ui {

namespace {

constexpr int kMargenLateral = 20;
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
constexpr double kDegradadoAlto = 0.55;
constexpr double kDegradadoMedio = 0.15;
constexpr double kFondoBarra = 0.35;
constexpr double kEspaciadoEtiqueta = 1.2;
constexpr int kAnillo = 18;
constexpr double kGrosorAnillo = 2.0;
constexpr int kVueltaAnillo = 1000;

const QString kPropio = QStringLiteral("propio");

// A label that wraps to at most `lineas` lines, the last one elided. The text
// stays whole for screen readers.
class EtiquetaLineas : public QLabel {
public:
    EtiquetaLineas(int lineas, QWidget* padre) : QLabel(padre), _lineas(lineas) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    // The application's style sheet may put the font back when it polishes
    // the label, so the chosen font is applied again after each polish.
    void ponerFuente(const QFont& f) {
        _propia = f;
        setFont(f);
    }
    bool event(QEvent* e) override {
        const bool r = QLabel::event(e);
        if ((e->type() == QEvent::Polish || e->type() == QEvent::StyleChange) && _propia &&
            font() != *_propia)
            setFont(*_propia);
        return r;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override {
        // Layouts ask again on every change below the header (a filter
        // keystroke resizes the list); wrapping the same text is not redone.
        if (ancho == _ancho && text() == _texto && font() == _fuente) return _alto;
        const int entero = QLabel::heightForWidth(ancho);
        const int tope = QFontMetrics(font()).lineSpacing() * _lineas;
        _ancho = ancho;
        _texto = text();
        _fuente = font();
        _alto = std::min(entero, tope);
        return _alto;
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        const QFontMetrics fm(font());
        QTextLayout capa(text(), font());
        QTextOption opcion;
        opcion.setWrapMode(QTextOption::WordWrap);
        capa.setTextOption(opcion);
        capa.beginLayout();
        QList<QTextLine> lineas;
        while (lineas.size() < _lineas) {
            QTextLine l = capa.createLine();
            if (!l.isValid()) break;
            l.setLineWidth(width());
            lineas << l;
        }
        capa.endLayout();
        int y = 0;
        for (int i = 0; i < lineas.size(); ++i) {
            const QTextLine& l = lineas[i];
            QString trozo = text().mid(l.textStart(), l.textLength()).trimmed();
            const bool ultima = i == lineas.size() - 1;
            if (ultima && l.textStart() + l.textLength() < text().size())
                trozo = fm.elidedText(text().mid(l.textStart()).simplified(), Qt::ElideRight, width());
            const int anchoTrozo = fm.horizontalAdvance(trozo);
            int x = 0;
            if (alignment() & Qt::AlignHCenter) x = (width() - anchoTrozo) / 2;
            p.drawText(QRect(x, y, width() - x, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, trozo);
            y += fm.lineSpacing();
        }
    }

private:
    int _lineas;
    std::optional<QFont> _propia;
    mutable int _ancho = -1;
    mutable int _alto = 0;
    mutable QString _texto;
    mutable QFont _fuente;
};

// The header's background: the accent fading into the page background.
class FondoCabecera : public QWidget {
public:
    explicit FondoCabecera(QWidget* padre) : QWidget(padre) {}
    void ponerColor(const QColor& c) {
        _color = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, theme::alfa(_color, kDegradadoAlto));
        g.setColorAt(0.5, theme::alfa(_color, kDegradadoMedio));
        g.setColorAt(1, theme::kFondo);
        p.fillRect(rect(), theme::kFondo);
        p.fillRect(rect(), g);
    }

private:
    QColor _color = theme::kAzul;
};

// The collapsing top bar: transparent over the header, the accent laid over
// the background once the page is scrolled.
class FondoBarra : public QWidget {
public:
    explicit FondoBarra(QWidget* padre) : QWidget(padre) { setAttribute(Qt::WA_TranslucentBackground); }
    void ponerColor(const QColor& c) {
        _color = theme::mezcla(theme::kFondo, c, kFondoBarra);
        update();
    }
    void ponerOpacidad(double o) {
        _opacidad = o;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (_opacidad <= 0) return;
        QPainter p(this);
        p.fillRect(rect(), theme::alfa(_color, _opacidad));
    }

private:
    QColor _color = theme::kFondo;
    double _opacidad = 0;
};

QIcon iconoContorno(const QString& nombre, int lado, const QColor& color);

// Icons of the action row are drawn from the icon font once per look.
const QIcon& iconoFijo(const QString& nombre, int lado, const QColor& color, bool contorno = false,
                       bool igualDesactivado = false) {
    static QHash<QString, QIcon> hechos;
    const QString clave = QStringLiteral("%1/%2/%3/%4/%5")
                              .arg(nombre)
                              .arg(lado)
                              .arg(color.rgba())
                              .arg(contorno)
                              .arg(igualDesactivado);
    auto it = hechos.find(clave);
    if (it == hechos.end()) {
        QIcon i = contorno ? iconoContorno(nombre, lado, color) : icono(nombre, lado, color);
        // The done state of download-all is disabled yet keeps its green.
        if (igualDesactivado) i.addPixmap(i.pixmap(lado, lado), QIcon::Disabled);
        it = hechos.insert(clave, i);
    }
    return *it;
}

QIcon iconoContorno(const QString& nombre, int lado, const QColor& color) {
    QPixmap pm(lado * 2, lado * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    pintarIconoContorno(p, QRectF(0, 0, lado, lado), nombre, lado, color);
    p.end();
    return QIcon(pm);
}

// Label colours through the palette: cheaper than a style sheet per label.
void colorTexto(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

// A round icon button painted here: no style sheet of its own, so pages with
// many of them are cheap to build and to move between parents.
class BotonRedondo : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool activo = isEnabled();
        QColor fondo = Qt::transparent;
        if (activo && isDown())
            fondo = theme::kPulsado;
        else if (activo && (underMouse() || hasFocus()))
            fondo = theme::kHover;
        if (fondo.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fondo);
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        const QSize lado = iconSize();
        const QRect r(QPoint((width() - lado.width()) / 2, (height() - lado.height()) / 2), lado);
        icon().paint(&p, r, Qt::AlignCenter, activo ? QIcon::Normal : QIcon::Disabled);
    }
};

// An icon-only button; its tooltip is also its accessible name.
QToolButton* boton(const QString& nombre, const QString& ayuda, QWidget* padre, int lado) {
    auto* b = new BotonRedondo(padre);
    b->setAttribute(Qt::WA_Hover);
    b->setIcon(iconoFijo(nombre, lado, theme::kTexto));
    b->setIconSize(QSize(lado, lado));
    b->setToolTip(ayuda);
    b->setAccessibleName(ayuda);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(theme::kBotonIcono, theme::kBotonIcono);
    return b;
}

QString claveArtista(const Song& s) {
    if (!s.artist.isEmpty()) return s.artist.toLower();
    return s.work.value_or(QString()).toLower();
}

}  // namespace

// ---------------------------------------------------------------------------
// Reorder list

class ListaOrden::Modelo : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    QList<Song> canciones;
    void poner(const QList<Song>& c) {
        beginResetModel();
        canciones = c;
        endResetModel();
    }
    int rowCount(const QModelIndex& padre) const override {
        return padre.isValid() ? 0 : int(canciones.size());
    }
    QVariant data(const QModelIndex& i, int rol) const override {
        if (!i.isValid() || i.row() >= canciones.size()) return {};
        if (rol == Qt::DisplayRole || rol == Qt::AccessibleTextRole)
            return ModeloCanciones::textoAccesible(canciones.at(i.row()));
        if (rol == Qt::AccessibleDescriptionRole)
            return QStringLiteral("Posición %1 de %2. Control y flechas para moverla.")
                .arg(i.row() + 1)
                .arg(canciones.size());
        return {};
    }
};

namespace {

class DelegadoOrden : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override {
        return {std::max(o.rect.width(), 1), ListaOrden::kAlto};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        auto* vista = qobject_cast<const ListaOrden*>(o.widget);
        if (!vista) return;
        pintarFila(*p, o.rect, vista->canciones().at(i.row()), o.state, vista->devicePixelRatioF());
    }
    static void pintarFila(QPainter& p, const QRect& r, const Song& s, QStyle::State estado, double dpr) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (estado & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            p.setPen(Qt::NoPen);
            p.setBrush((estado & QStyle::State_HasFocus) ? theme::kPulsado : theme::kHover);
            p.drawRoundedRect(QRectF(r).adjusted(2, 1, -2, -1), theme::kRadioAzulejo * 2,
                              theme::kRadioAzulejo * 2);
        }
        const int cy = r.center().y();
        const QRect portada(r.left() + theme::kEspacioL, cy - ListaOrden::kPortada / 2, ListaOrden::kPortada,
                            ListaOrden::kPortada);
        const int lado = int(std::lround(ListaOrden::kPortada * dpr));
        std::optional<QImage> img;
        if (s.cover && !s.cover->isEmpty()) img = Imagenes::i().pedir(*s.cover, lado);
        if (img) {
            pintarImagenRedondeada(p, portada, theme::kRadioPortada, *img);
        } else {
            QColor tinte = kTinteCover;
            if (auto c = colorHex(s.color)) tinte = QColor::fromRgba(c->rgba());
            pintarMarcador(p, portada, theme::kRadioPortada, tinte, QStringLiteral("music_note"),
                           ListaOrden::kPortada * 0.42);
        }
        const QRect asa(r.right() - ListaOrden::kAsa - theme::kEspacioS, r.top(), ListaOrden::kAsa,
                        r.height());
        pintarIcono(p, asa, QStringLiteral("drag_handle"), 24, theme::kTextoTenue);
        const int x = portada.right() + theme::kEspacioM;
        const int ancho = std::max(0, asa.left() - theme::kEspacioS - x);
        QFont ft = theme::fuente(14.5, QFont::DemiBold);
        p.setFont(ft);
        p.setPen(theme::kTexto);
        p.drawText(QRect(x, cy - 19, ancho, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(ft).elidedText(s.title, Qt::ElideRight, ancho));
        QFont fs = theme::fuente(12.5);
        p.setFont(fs);
        p.setPen(theme::kTextoTenue);
        p.drawText(QRect(x, cy + 1, ancho, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(fs).elidedText(s.subtitle(), Qt::ElideRight, ancho));
        p.restore();
    }
};

}  // namespace

ListaOrden::ListaOrden(Contexto ctx, QWidget* padre)
    : QListView(padre), _ctx(ctx), _modelo(new Modelo(this)) {
    setModel(_modelo);
    setItemDelegate(new DelegadoOrden(this));
    prepararVistaLista(this);
    setAccessibleName(QStringLiteral("Ordenar canciones"));
    // A drag by the handle must not turn into a scroll gesture.
    setProperty("scrollRaton", false);
    connect(&Imagenes::i(), &Imagenes::lista, viewport(), qOverload<>(&QWidget::update));
}

void ListaOrden::ponerCanciones(const QList<Song>& canciones) {
    const int actual = currentIndex().row();
    _modelo->poner(canciones);
    if (actual >= 0 && actual < canciones.size()) setCurrentIndex(_modelo->index(actual));
}

const QList<Song>& ListaOrden::canciones() const {
    return _modelo->canciones;
}

QRect ListaOrden::asa(int fila) const {
    const QRect r = visualRect(_modelo->index(fila));
    return QRect(r.right() - kAsa - theme::kEspacioS, r.top(), kAsa, r.height());
}

int ListaOrden::_huecoEn(int y) const {
    const int n = int(_modelo->canciones.size());
    const int arriba = y + verticalOffset();
    return std::clamp((arriba + kAlto / 2) / kAlto, 0, n);
}

void ListaOrden::mousePressEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && i.isValid() && asa(i.row()).contains(e->position().toPoint())) {
        _arrastrada = i.row();
        _hueco = i.row();
        _yArrastre = e->position().toPoint().y();
        setCurrentIndex(i);
        viewport()->setCursor(Qt::ClosedHandCursor);
        viewport()->update();
        e->accept();
        return;
    }
    QListView::mousePressEvent(e);
}

void ListaOrden::mouseMoveEvent(QMouseEvent* e) {
    if (_arrastrada < 0) {
        const QModelIndex i = indexAt(e->position().toPoint());
        const bool sobreAsa = i.isValid() && asa(i.row()).contains(e->position().toPoint());
        viewport()->setCursor(sobreAsa ? Qt::OpenHandCursor : Qt::ArrowCursor);
        QListView::mouseMoveEvent(e);
        return;
    }
    _yArrastre = e->position().toPoint().y();
    _hueco = _huecoEn(_yArrastre);
    // Near the edges the list follows the drag.
    if (_yArrastre < kAlto / 2)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - kAlto / 4);
    else if (_yArrastre > viewport()->height() - kAlto / 2)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + kAlto / 4);
    viewport()->update();
}

void ListaOrden::mouseReleaseEvent(QMouseEvent* e) {
    if (_arrastrada < 0) {
        QListView::mouseReleaseEvent(e);
        return;
    }
    const int desde = _arrastrada;
    const int hasta = _huecoEn(e->position().toPoint().y());
    _arrastrada = -1;
    _hueco = -1;
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->update();
    if (alMover && hasta != desde && hasta != desde + 1) alMover(desde, hasta);
}

void ListaOrden::keyPressEvent(QKeyEvent* e) {
    const int fila = currentIndex().row();
    if (fila >= 0 && (e->modifiers() & Qt::ControlModifier)) {
        if (e->key() == Qt::Key_Up && fila > 0) {
            if (alMover) alMover(fila, fila - 1);
            setCurrentIndex(_modelo->index(fila - 1));
            return;
        }
        if (e->key() == Qt::Key_Down && fila + 1 < _modelo->canciones.size()) {
            if (alMover) alMover(fila, fila + 2);
            setCurrentIndex(_modelo->index(fila + 1));
            return;
        }
    }
    QListView::keyPressEvent(e);
}

void ListaOrden::paintEvent(QPaintEvent* e) {
    QListView::paintEvent(e);
    if (_arrastrada < 0 || _arrastrada >= _modelo->canciones.size()) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // Where the row would land, then the row itself under the pointer.
    const int yHueco = _hueco * kAlto - verticalOffset();
    p.setPen(QPen(theme::kAcento, 2));
    p.drawLine(theme::kEspacioL, yHueco, viewport()->width() - theme::kEspacioL, yHueco);
    const QRect fila(0, _yArrastre - kAlto / 2, viewport()->width(), kAlto);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kSuperficieAlta);
    p.drawRoundedRect(QRectF(fila).adjusted(2, 1, -2, -1), theme::kRadioAzulejo * 2,
                      theme::kRadioAzulejo * 2);
    DelegadoOrden::pintarFila(p, fila, _modelo->canciones.at(_arrastrada), QStyle::State_None,
                              devicePixelRatioF());
}

// ---------------------------------------------------------------------------
// Collection page

struct Coleccion::Claves {
    std::vector<QString> texto, titulo, artista;
    QHash<QString, std::vector<int>> ordenes;  // sort key → positions of the whole list

    const std::vector<int>& orden(const QList<Song>& canciones, const QString& clave) {
        auto it = ordenes.find(clave);
        if (it != ordenes.end()) return *it;
        const bool porTitulo = clave == QLatin1String("titulo");
        const bool porArtista = clave == QLatin1String("artista");
        preparar(canciones, false, porTitulo, porArtista);
        std::vector<int> p(static_cast<size_t>(canciones.size()));
        std::iota(p.begin(), p.end(), 0);
        if (porTitulo) {
            std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return titulo[a] < titulo[b]; });
        } else if (porArtista) {
            std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return artista[a] < artista[b]; });
        } else if (clave == QLatin1String("escuchas")) {
            std::stable_sort(p.begin(), p.end(),
                             [&](int a, int b) { return canciones.at(a).plays > canciones.at(b).plays; });
        } else if (clave == QLatin1String("duracion")) {
            std::stable_sort(p.begin(), p.end(), [&](int a, int b) {
                return canciones.at(a).duration.value_or(0) < canciones.at(b).duration.value_or(0);
            });
        }
        return *ordenes.insert(clave, std::move(p));
    }

    void preparar(const QList<Song>& canciones, bool conTexto, bool conTitulo, bool conArtista) {
        const size_t n = size_t(canciones.size());
        if (conTexto && texto.size() != n) {
            texto.clear();
            texto.reserve(n);
            QString t;
            for (const Song& s : canciones) {
                t.clear();
                t += s.title;
                t += QLatin1Char(' ');
                t += s.artist;
                t += QLatin1Char(' ');
                if (s.work) t += *s.work;
                texto.push_back(t.toLower());
            }
        }
        if (conTitulo && titulo.size() != n) {
            titulo.clear();
            titulo.reserve(n);
            for (const Song& s : canciones)
                titulo.push_back(s.title.toLower());
        }
        if (conArtista && artista.size() != n) {
            artista.clear();
            artista.reserve(n);
            for (const Song& s : canciones)
                artista.push_back(claveArtista(s));
        }
    }
};

Coleccion::Coleccion(ParametrosColeccion parametros, Contexto ctx, QWidget* padre)
    : QWidget(padre), _p(std::move(parametros)), _ctx(ctx) {
    setObjectName(QStringLiteral("coleccion"));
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

int Coleccion::_tamPortada(int anchoVentana) {
    return std::clamp(int(anchoVentana * kFraccionPortada), kPortadaMin, kPortadaMax);
}

QStringList Coleccion::clavesOrden() {
    return {kPropio, QStringLiteral("titulo"), QStringLiteral("artista"), QStringLiteral("escuchas"),
            QStringLiteral("duracion")};
}

QString Coleccion::etiquetaOrden(const QString& clave) {
    if (clave == QLatin1String("titulo")) return QStringLiteral("Título (A-Z)");
    if (clave == QLatin1String("artista")) return QStringLiteral("Artista (A-Z)");
    if (clave == QLatin1String("escuchas")) return QStringLiteral("Más escuchadas");
    if (clave == QLatin1String("duracion")) return QStringLiteral("Duración");
    return QStringLiteral("Orden de la lista");
}

QList<Song> Coleccion::cancionesVisibles(const QList<Song>& canciones, const QString& filtro,
                                         const QString& orden) {
    Claves claves;
    return _visiblesCon(canciones, claves, filtro, orden);
}

// Keys are made once per song list, on first need; a keystroke then only compares.
QList<Song> Coleccion::_visiblesCon(const QList<Song>& canciones, Claves& k, const QString& filtro,
                                    const QString& orden) {
    const QString f = filtro.trimmed().toLower();
    const bool porTitulo = orden == QLatin1String("titulo");
    const bool porArtista = orden == QLatin1String("artista");
    const bool ordenar = orden != kPropio && canciones.size() > 1;
    const qsizetype n = canciones.size();
    k.preparar(canciones, !f.isEmpty(), ordenar && porTitulo, ordenar && porArtista);

    if (f.isEmpty() && !ordenar) return canciones;

    // The whole list's order for a key is worked out once and kept; a filter
    // then keeps the sorted positions whose text matches, which is the same
    // as sorting the filtered songs (the sort is stable).
    std::vector<int> todas;
    const std::vector<int>* base = &todas;
    if (ordenar) {
        base = &k.orden(canciones, orden);
    } else {
        todas.resize(size_t(n));
        std::iota(todas.begin(), todas.end(), 0);
    }
    std::vector<int> pos;
    pos.reserve(base->size());
    for (int i : *base)
        if (f.isEmpty() || k.texto[size_t(i)].contains(f)) pos.push_back(i);
    QList<Song> r;
    r.reserve(qsizetype(pos.size()));
    for (int i : pos)
        r.append(canciones.at(i));
    return r;
}

QString Coleccion::lineaMeta(const std::optional<QString>& subtitulo, const QList<Song>& visibles) {
    QStringList partes;
    if (subtitulo && !subtitulo->isEmpty()) partes << *subtitulo;
    partes << (visibles.size() == 1 ? QStringLiteral("1 canción")
                                    : QStringLiteral("%1 canciones").arg(visibles.size()));
    qint64 total = 0;
    for (const Song& s : visibles)
        total += std::max<qint64>(0, s.duration.value_or(0));
    if (total > 0) partes << formatoDuracionLarga(total);
    return partes.join(QStringLiteral(" · "));
}

// --- Building

void Coleccion::_construir() {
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
    _lista->ajustarAlContenido(true);
    _lista->alTocar([this](int fila) {
        if (!_ctx.audio || fila < 0 || fila >= _visibles.size()) return;
        _ctx.audio->reproducirLista(_visibles, _p.origen, {.inicio = fila});
    });
    // Rows keep a small inset of their own; the rest lines them up with the header.
    auto* margen = new QHBoxLayout;
    margen->setContentsMargins(kMargenLateral - kMargenFila, 0, kMargenLateral - kMargenFila, 0);
    margen->addWidget(_lista);
    v->addLayout(margen);
    // Keyboard moves inside the list bring the row into the page's view.
    connect(_lista->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) {
                if (!i.isValid()) return;
                const QRect r = _lista->visualRect(i);
                const QPoint arriba = _lista->viewport()->mapTo(_contenido, r.center());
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
    if (_p.alRecargar) {
        auto recargar = _p.alRecargar;
        ScrollRaton::conRefresco(_area, [recargar] { return recargar(); });
    }

    _construirBarra();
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
    _campo->setText(_filtro);
    connect(_campo, &QLineEdit::textChanged, this, [this](const QString& t) { ponerFiltro(t); });
    hf->addWidget(_campo);
    auto* v = static_cast<QVBoxLayout*>(_contenido->layout());
    v->insertWidget(v->indexOf(_filaAcciones) + 1, _filaFiltro);
}

void Coleccion::_construirCabecera() {
    auto* fondo = new FondoCabecera(_contenido);
    fondo->ponerColor(_p.color.value_or(theme::kAzul));
    _cabecera = fondo;
    _cabecera->setObjectName(QStringLiteral("cabeceraColeccion"));
    auto* capa = new QBoxLayout(QBoxLayout::LeftToRight, _cabecera);
    capa->setContentsMargins(kMargenLateral, theme::kAltoBarraSuperior + theme::kEspacioS, kMargenLateral,
                             kMargenLateral);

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
    auto* fondo = new FondoBarra(_vistaNormal);
    fondo->ponerColor(_p.color.value_or(theme::kAzul));
    _barra = fondo;
    _barra->setObjectName(QStringLiteral("barraColeccion"));
    _barra->setFixedHeight(theme::kAltoBarraSuperior);
    auto* h = new QHBoxLayout(_barra);
    h->setContentsMargins(theme::kEspacioS, 0, theme::kEspacioL, 0);
    h->setSpacing(theme::kEspacioS);
    _atras = boton(QStringLiteral("arrow_back"), QStringLiteral("Atrás"), _barra, theme::kIconoBoton);
    connect(_atras, &QToolButton::clicked, this, [this] {
        if (Navegador* n = Navegador::de(this)) n->sacarSiPuede();
    });
    h->addWidget(_atras);
    _tituloBarra = new QLabel(_barra);
    _tituloBarra->setTextFormat(Qt::PlainText);
    _tituloBarra->setFont(theme::fuente(18, QFont::ExtraBold));
    colorTexto(_tituloBarra, theme::kTexto);
    _tituloBarra->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(_tituloBarra, 1);
    opacidadWidget(_tituloBarra, 0);
    _animTitulo = new Animacion(this);
    _animFondo = new Animacion(this);
    _barra->raise();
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
    _guardar->setMinimumWidth(_guardar->sizeHint().width());
    connect(_guardar, &QPushButton::clicked, this, [this] { _guardarOrden(); });
    auto* capaBoton = new QHBoxLayout(_guardar);
    capaBoton->setContentsMargins(0, 0, 0, 0);
    _anilloGuardar = new Girador(_guardar, kAnillo, Qt::white, kGrosorAnillo, kVueltaAnillo);
    _anilloGuardar->setFixedSize(kAnillo, kAnillo);
    capaBoton->addWidget(_anilloGuardar, 0, Qt::AlignCenter);
    _anilloGuardar->hide();
    h->addWidget(_guardar);
    v->addWidget(barra);
    _listaOrden = new ListaOrden(_ctx, _vistaOrden);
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
    _orden = clavesOrden().contains(e.orden) ? e.orden : kPropio;
    if (e.buscando && _p.canciones.size() > kMinFiltro) {
        abrirFiltro(true);
        _campo->setText(e.filtro);  // sets _filtro through the field
    } else {
        _buscando = false;
        _filtro.clear();
    }
    _recalcular();
    if (e.desplazamiento > 0) {
        // The content grows to its height when laid out; scroll once it can.
        QScrollBar* barra = _area->verticalScrollBar();
        const int destino = e.desplazamiento;
        auto conexion = std::make_shared<QMetaObject::Connection>();
        *conexion = connect(barra, &QScrollBar::rangeChanged, this, [barra, destino, conexion](int, int max) {
            barra->setValue(std::min(destino, max));
            if (max >= destino) QObject::disconnect(*conexion);
        });
        barra->setValue(destino);
    }
}

void Coleccion::ponerParametros(ParametrosColeccion parametros) {
    const EstadoColeccion e = estado();
    _p = std::move(parametros);
    _cache.reset();
    // Rebuild everything the parameters decide; the page state stays.
    delete _pila;
    delete _animTitulo;
    delete _animFondo;
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    _portada = nullptr;
    _vacio = nullptr;
    _filaFiltro = nullptr;
    _campo = nullptr;
    _vistaOrden = nullptr;
    _guardar = nullptr;
    _anilloGuardar = nullptr;
    _listaOrden = nullptr;
    _botones.clear();
    _ordenando.reset();
    _guardando = false;
    _compacta = false;
    _opTitulo = _opFondo = 0;
    _ladoPortada = 0;
    _buscando = false;
    _filtro.clear();
    _construir();
    restaurar(e);
}

void Coleccion::ponerFiltro(const QString& texto) {
    if (texto == _filtro) return;
    _filtro = texto;
    if (_campo && _campo->text() != texto) _campo->setText(texto);
    _recalcular();
}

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
    if (!_cache) _cache = std::make_shared<Claves>();
    _visibles = _visiblesCon(_p.canciones, *_cache, _filtro, _orden);

    _lista->modelo()->ponerNumerada(_p.numerada && _orden == kPropio && _filtro.isEmpty());
    _lista->delegado()->ponerConPortada(_p.conPortadas);
    _lista->ponerContextoPlaylist(_p.contexto);
    _lista->ponerCanciones(_visibles);
    _lista->setVisible(!_visibles.isEmpty());

    if (_vacio) {
        delete _vacio;
        _vacio = nullptr;
    }
    if (_visibles.isEmpty()) {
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
    _tituloBarra->setText(_p.titulo);
    const bool conDescripcion = _p.descripcion && !_p.descripcion->trimmed().isEmpty();
    _descripcion->setVisible(conDescripcion);
    if (conDescripcion) _descripcion->setText(_p.descripcion->trimmed());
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
    if (_ctx.audio) sonando = _ctx.audio->origen().valor() == _p.origen && _ctx.audio->sonando();
    _play->ponerSonando(sonando);
    _play->setAccessibleName(sonando ? QStringLiteral("Pausar") : QStringLiteral("Reproducir"));
}

void Coleccion::_actualizarDescargas() {
    if (!_descargas) return;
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
    const int anchoVentana = window() ? window()->width() : width();
    const bool ancha = anchoVentana > kAnchoAncho;
    const int lado = _tamPortada(anchoVentana);
    auto* capa = static_cast<QBoxLayout*>(_cabecera->layout());
    if (ancha != _ancha || _ladoPortada == 0) {
        _ancha = ancha;
        capa->setDirection(ancha ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        capa->setSpacing(ancha ? kHuecoAncho : kHuecoEstrecho);
        capa->setAlignment(_marcoPortada, ancha ? Qt::AlignBottom : Qt::AlignHCenter);
        capa->setAlignment(_textos, Qt::Alignment());
        const Qt::Alignment al =
            ancha ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignHCenter | Qt::AlignVCenter;
        for (QLabel* l : {_etiqueta, _titulo, _descripcion, _meta})
            l->setAlignment(al);
        QFont ft = theme::fuente(ancha ? theme::Estilo::TitularGrande : theme::Estilo::TitularPequeno);
        ft.setWeight(QFont::Black);
        static_cast<EtiquetaLineas*>(_titulo)->ponerFuente(ft);
    }
    if (lado != _ladoPortada) {
        _ladoPortada = lado;
        delete _portada;
        _portada = _p.portada ? _p.portada(lado) : nullptr;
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
    const bool encima = sobrePrimeraPagina(this);
    _atras->setVisible(encima);
    _barra->layout()->setContentsMargins(encima ? theme::kEspacioS : theme::kEspacioL, 0, theme::kEspacioL,
                                         0);
    _disposicion();
}

bool Coleccion::eventFilter(QObject* o, QEvent* e) {
    if (o == _vistaNormal && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) _colocarBarra();
    return QWidget::eventFilter(o, e);
}

void Coleccion::_alDesplazar() {
    const bool compacta = _area->verticalScrollBar()->value() > kUmbralCompacta;
    if (compacta == _compacta) return;
    _compacta = compacta;
    auto* fondo = static_cast<FondoBarra*>(_barra);
    QPointer<QLabel> titulo = _tituloBarra;
    _animTitulo->hacia(compacta ? 1 : 0, kAnimBarra, theme::kCurvaSalida, [this, titulo](double v) {
        _opTitulo = v;
        if (titulo) opacidadWidget(titulo, v);
    });
    _animFondo->hacia(compacta ? 1 : 0, kAnimBarra, theme::kCurvaSalida, [this, fondo](double v) {
        _opFondo = v;
        fondo->ponerOpacidad(v);
    });
}

// --- Actions

void Coleccion::reproducir() {
    if (_visibles.isEmpty() || !_ctx.audio) return;
    if (_ctx.audio->origen().valor() == _p.origen && _ctx.audio->actual()) {
        _ctx.audio->alternar();
        return;
    }
    _ctx.audio->reproducirLista(_visibles, _p.origen, {.inicio = 0});
}

void Coleccion::mezclar() {
    if (_visibles.isEmpty() || !_ctx.audio) return;
    _ctx.audio->reproducirLista(_visibles, _p.origen, {.mezclar = true});
}

void Coleccion::descargarTodo() {
    if (_visibles.isEmpty() || !_ctx.descargas) return;
    aviso(this, QStringLiteral("Descargando %1 canciones…").arg(_visibles.size()));
    _ctx.descargas->descargarVarias(_visibles);
}

QStringList Coleccion::opcionesMas() const {
    QStringList r;
    if (_p.alOrdenar && _p.canciones.size() > 1) r << QStringLiteral("Ordenar canciones");
    if (_p.rutaWeb) r << QStringLiteral("Compartir");
    for (const AccionColeccion& a : _p.acciones)
        r << a.texto;
    return r;
}

bool Coleccion::elegirOpcion(const QString& texto) {
    if (!opcionesMas().contains(texto)) return false;
    if (texto == QLatin1String("Ordenar canciones") && _p.alOrdenar) {
        entrarOrdenar();
        return true;
    }
    if (texto == QLatin1String("Compartir") && _p.rutaWeb) {
        compartir(this, _p.titulo, *_p.rutaWeb);
        return true;
    }
    for (const AccionColeccion& a : _p.acciones) {
        if (a.texto == texto && a.accion) {
            // The action's callable is copied so that it outlives a rebuild of this page.
            auto accion = a.accion;
            auto correr = [](std::function<QCoro::Task<>()> f) -> QCoro::Task<> { co_await f(); };
            correr(std::move(accion));
            return true;
        }
    }
    return false;
}

QMenu* Coleccion::menuMas() {
    if (_menu) _menu->deleteLater();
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
        a->setChecked(clave == _orden);
        connect(a, &QAction::triggered, this, [this, clave] { ponerOrden(clave); });
    }
    _menu = m;
    return m;
}

// --- Reorder mode

void Coleccion::entrarOrdenar() {
    if (!_p.alOrdenar) return;
    _ordenando = _p.canciones;
    abrirFiltro(false);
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
    _ordenando.reset();
    _mostrarOrden(false);
}

QList<Song> Coleccion::movida(QList<Song> lista, int desde, int hasta) {
    if (desde < 0 || desde >= lista.size()) return lista;
    hasta = std::clamp(hasta, 0, int(lista.size()));
    if (desde < hasta) hasta -= 1;
    const Song s = lista.takeAt(desde);
    lista.insert(hasta, s);
    return lista;
}

void Coleccion::moverOrden(int desde, int hasta) {
    if (!_ordenando) return;
    _ordenando = movida(*_ordenando, desde, hasta);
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
    if (!_ordenando || _guardando || !_p.alOrdenar) co_return;
    QPointer<Coleccion> self(this);
    auto guardar = _p.alOrdenar;
    const QList<Song> lista = *_ordenando;
    _ponerGuardando(true);
    try {
        co_await guardar(lista);
        if (!self) co_return;
        _ponerGuardando(false);
        salirOrdenar();
        aviso(this, QStringLiteral("Orden guardado"));
    } catch (const ApiError& e) {
        if (!self) co_return;
        _ponerGuardando(false);
        aviso(this, e.mensaje);
    } catch (...) {
        if (self) _ponerGuardando(false);
    }
}

}  // namespace lunavox::ui
