/*
 * Tells a user's listening summary as a story of full-window pages that turn by themselves.
 * PantallaResumen loads the data and puts a Historias in place of its spinner; secuencia picks
 * which pages the data can fill, and Historias builds one Pagina at a time through _hacer. Time
 * comes from the shared Reloj: _decidir alone starts and stops the page's clock, _fotograma
 * advances it, and ir changes page. Two animations meet on a page, the change of page and the
 * staggered entrance of its items, and Pagina::_entrada combines them. Choosing a year loads
 * everything again and replaces the story.
 */
#include "resumen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "api.h"
#include "audio/handler.h"
#include "lanzar.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/barra_superior.h"
#include "ui/chips.h"
#include "ui/componentes.h"
#include "ui/componentes_paginas.h"
#include "ui/cuentas.h"
#include "ui/enlaces.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/resumen_piezas.h"
#include "ui/shell.h"
#include "ui/visibilidad.h"

namespace lunavox::ui {

namespace resumen {

namespace {

constexpr QColor kOscuro{0x07, 0x08, 0x0D};
constexpr QColor kRosaClaro{0xFF, 0xD1, 0xDA};
constexpr QColor kFondoObras{0x0C, 0x0E, 0x15};
constexpr int kPasoEscalonado = 140;
constexpr int kBaseEscalonado = 500;
constexpr double kSubida = 28;
constexpr int kAltoBarra = 3;
constexpr int kRadioBarra = 2;
constexpr int kEntreBarras = 2;
constexpr int kMargenBarras = 12;
constexpr QColor kBlanco70{255, 255, 255, 179};
constexpr QColor kBlanco60{255, 255, 255, 153};
constexpr QColor kBlanco54{255, 255, 255, 138};
constexpr QColor kBlanco24{255, 255, 255, 61};
constexpr QColor kBlanco12{255, 255, 255, 31};

const QString kSitioResumen = QStringLiteral("/pages/resumen.php");

// Falls back to otro when colorHex yields no colour, so a page or bar has one to paint with.
QColor colorO(const std::optional<QString>& hex, QColor otro) {
    if (auto c = colorHex(hex)) return QColor::fromRgba(c->rgba());
    return otro;
}

QString unDecimal(double x) {
    return QString::number(x, 'f', 1);
}

QString veces(qint64 n) {
    return cuenta(n, QStringLiteral("vez"), QStringLiteral("veces"));
}

}  // namespace

// Decides which pages exist, and is the guard for _hacer: the pages that call first() on the songs
// or works are added only when that list has entries. With one song there is a Numero1 page but no
// Top, which would repeat it. With no plays at all the story is the single Vacio page.
QList<Tipo> secuencia(const Resumen& r) {
    if (r.plays == 0) return {Tipo::Vacio};
    QList<Tipo> t{Tipo::Portada, Tipo::Minutos};
    if (!r.topSongs.isEmpty()) t << Tipo::Numero1;
    if (r.topSongs.size() >= 2) t << Tipo::Top;
    if (!r.topArtists.isEmpty()) t << Tipo::Artistas;
    if (!r.topWorks.isEmpty()) t << Tipo::Obras;
    t << Tipo::Racha;
    if (r.type || r.month) t << Tipo::TipoYMes;
    t << Tipo::Final;
    return t;
}

// Rounds to the nearest minute instead of cutting: 89 seconds give 1 and 90 give 2.
qint64 minutos(const Resumen& r) {
    return std::llround(double(r.seconds) / 60.0);
}

QString periodo(std::optional<int> anio) {
    return anio ? QStringLiteral("en %1").arg(*anio) : QStringLiteral("desde siempre");
}

// Inserts a dot before each group of three digits, from the right. For 1234567 the first goes in
// at index 4 and the next at 1, giving 1.234.567; 123 starts at index 0 and stays as it is. The
// sign is set aside so that it never counts as a digit.
QString agrupado(qint64 n) {
    const bool negativo = n < 0;
    QString cifras = QString::number(negativo ? -n : n);
    for (qsizetype i = cifras.size() - 3; i > 0; i -= 3)
        cifras.insert(i, QLatin1Char('.'));
    return negativo ? QLatin1Char('-') + cifras : cifras;
}

// Picks the largest unit that reads well, and nothing below an hour. 1440 minutes or more are told
// in days. Below that, whole films are counted at 110 minutes each, so 220 give 2. Fewer than two
// films fall back to hours: 150 minutes read as 2.5.
std::optional<QString> comparacion(qint64 minutos) {
    if (minutos < 60) return std::nullopt;
    const double horas = minutos / 60.0;
    if (horas >= 24) return QStringLiteral("Eso son %1 días enteros de música").arg(unDecimal(horas / 24));
    const qint64 peliculas = minutos / 110;
    if (peliculas < 2) return QStringLiteral("Eso son %1 horas de música").arg(unDecimal(horas));
    return QStringLiteral("Te habría dado para ver %1 películas de Detective Kairo").arg(peliculas);
}

// The share is taken of the listed works' total. Times of 5, 3 and 1 give 500 / 9, rounded to 56.
// The sum is held at 1 or more so that works with no plays do not divide by zero.
int porcentajePrimera(const QList<Resumen::ObraTop>& obras) {
    if (obras.isEmpty()) return 0;
    qint64 suma = 0;
    for (const auto& o : obras)
        suma += o.times;
    return int(std::lround(obras.first().times * 100.0 / std::max<qint64>(1, suma)));
}

// Months count from 1. Any other number gives an empty text instead of reading outside the list.
QString nombreMes(int mes) {
    static const QStringList kMeses{
        QStringLiteral("enero"),   QStringLiteral("febrero"),   QStringLiteral("marzo"),
        QStringLiteral("abril"),   QStringLiteral("mayo"),      QStringLiteral("junio"),
        QStringLiteral("julio"),   QStringLiteral("agosto"),    QStringLiteral("septiembre"),
        QStringLiteral("octubre"), QStringLiteral("noviembre"), QStringLiteral("diciembre")};
    return mes >= 1 && mes <= 12 ? kMeses[mes - 1] : QString();
}

// The leading space matters: Contador puts the suffix straight after its number, as in "7 días".
QString textoRacha(qint64 racha) {
    return racha == 1 ? QStringLiteral(" día") : QStringLiteral(" días");
}

QString lineaDias(qint64 dias, std::optional<int> anio) {
    return QStringLiteral("Pusiste música %1 %2 %3")
        .arg(dias)
        .arg(dias == 1 ? QStringLiteral("día") : QStringLiteral("días"), periodo(anio));
}

QString textoCompartido(const Resumen& r, std::optional<int> anio) {
    QString t =
        QStringLiteral("Mi resumen en Lunavox Music: %1 %2").arg(textoMinutos(minutos(r)), periodo(anio));
    if (!r.topSongs.isEmpty())
        t += QStringLiteral(", y mi canción número 1 es «%1»").arg(r.topSongs.first().song.title);
    return t + QStringLiteral(" 🎵");
}

// Turns round the order the years arrive in; it does not sort them.
QList<qint64> aniosDeChips(const QList<qint64>& anios) {
    QList<qint64> r(anios.rbegin(), anios.rend());
    return r;
}

// ---------------------------------------------------------------------------

namespace {

// A gap made as a widget, since the column's own spacing is 0. It is an item of the page like the
// texts, so it also takes a turn in the staggered entrance. Taps pass through it to the story.
QWidget* hueco(int alto) {
    auto* w = new QWidget;
    w->setFixedHeight(alto);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

// `w` centred across the column at its own width.
QWidget* alCentro(QWidget* w) {
    auto* c = new QWidget;
    auto* h = new QHBoxLayout(c);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(w);
    h->addStretch(1);
    return c;
}

QWidget* texto(const QString& t, double tam, int peso, QColor color = Qt::white, int lineas = 0) {
    return new Texto(t, tam, peso, color, lineas);
}

// An icon of the icon font, painted.
class Icono : public QWidget {
public:
    Icono(QString nombre, int lado, QColor color) : _nombre(std::move(nombre)), _color(color) {
        setFixedSize(lado, lado);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        pintarIcono(p, rect(), _nombre, width(), _color);
    }

private:
    QString _nombre;
    QColor _color;
};

// The year chips take their taps for themselves: they never move the story.
class ZonaChips : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Accepting both events stops them from travelling up to Historias, where a release near a
    // chip would turn the page.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

// The closing page's pill buttons: white with dark text, or outlined.
class BotonPildora : public QAbstractButton {
public:
    BotonPildora(const QString& texto, QString icono, bool claro) : _icono(std::move(icono)), _claro(claro) {
        setText(texto);
        setAccessibleName(texto);
        setCursor(Qt::PointingHandCursor);
        setFont(theme::fuente(15, QFont::ExtraBold));
        setFocusPolicy(Qt::StrongFocus);
        // Hover events make the button repaint as the pointer enters and leaves; the paint code
        // picks its fill by underMouse().
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override {
        // Text, icon, the gap between them and the padding on both sides: a text 100 wide gives
        // 100 + 20 + 8 + 56 = 184.
        return {fontMetrics().horizontalAdvance(text()) + kIcono + kHueco + 2 * kRelleno, kAlto};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn one pixel inside the widget so that the outline is not cut at the edges.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor tinta = _claro ? kOscuro : QColor(Qt::white);
        if (_claro) {
            p.setPen(Qt::NoPen);
            p.setBrush(underMouse() ? QColor(0xE8, 0xEA, 0xF0) : QColor(Qt::white));
        } else {
            p.setPen(QPen(theme::alfa(Qt::white, 0.4), 1));
            p.setBrush(underMouse() ? QColor(255, 255, 255, 26) : QColor(Qt::transparent));
        }
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, r, r.height() / 2);
        // Icon, gap and text are centred as one block, so the label stays in the middle when the
        // button is wider than its hint.
        const double ancho = fontMetrics().horizontalAdvance(text()) + kIcono + kHueco;
        const double x = (width() - ancho) / 2;
        pintarIcono(p, QRectF(x, (height() - kIcono) / 2.0, kIcono, kIcono), _icono, kIcono, tinta);
        p.setPen(tinta);
        p.drawText(QRectF(x + kIcono + kHueco, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
    }

private:
    static constexpr int kIcono = 20, kHueco = 8, kRelleno = 28, kAlto = 48;
    QString _icono;
    bool _claro;
};

// The progress bars across the top: one per page.
class Barras : public QWidget {
public:
    explicit Barras(Historias* h) : QWidget(h), _h(h) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        const int n = int(_h->tipos().size());
        if (n == 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The gaps are taken off first and the rest shared out: at 300 wide with 3 pages, each bar
        // is (300 - 4) / 3, about 98.7. The return on zero pages above keeps this from dividing by
        // zero.
        const double ancho = (width() - (n - 1) * kEntreBarras) / double(n);
        for (int i = 0; i < n; ++i) {
            const QRectF r(i * (ancho + kEntreBarras), (height() - kAltoBarra) / 2.0, ancho, kAltoBarra);
            p.setBrush(kBlanco24);
            p.drawRoundedRect(r, kRadioBarra, kRadioBarra);
            // Pages already passed are full, the current one follows the story's clock, and later
            // ones stay empty.
            const double lleno = i < _h->actual() ? 1.0 : i == _h->actual() ? _h->progreso() : 0.0;
            if (lleno <= 0) continue;
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(r.topLeft(), QSizeF(r.width() * lleno, r.height())), kRadioBarra,
                              kRadioBarra);
        }
    }

private:
    Historias* _h;
};

}  // namespace

// ---------------------------------------------------------------------------

Contador::Contador(qint64 numero, QString sufijo, double tamano, QWidget* padre)
    : QWidget(padre), _numero(numero), _sufijo(std::move(sufijo)), _anim(new Animacion(this)) {
    setObjectName(QStringLiteral("contador"));
    _fuente = theme::fuente(tamano, QFont::Black);
    _fuente.setLetterSpacing(QFont::AbsoluteSpacing, -2);
    // The accessible name is the final figure from the start, not the number while it runs up.
    setAccessibleName(textoFinal());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString Contador::texto() const {
    return agrupado(std::llround(_valor)) + _sufijo;
}

QString Contador::textoFinal() const {
    return agrupado(_numero) + _sufijo;
}

QSize Contador::sizeHint() const {
    // Measured on the final text, so the layout does not shift as the number gains digits.
    const QFontMetricsF m(_fuente);
    return {int(std::ceil(m.horizontalAdvance(textoFinal()))) + 8,
            int(std::ceil(std::max(m.height(), 1.05 * _fuente.pixelSize())))};
}

void Contador::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A widget can be shown more than once, for instance when its window comes back; the count
    // runs on the first showing only.
    if (_empezado) return;
    _empezado = true;
    _anim->iniciar(0, double(_numero), kDuracion, theme::kCurvaSalida, [this](double v) {
        // Skips frames that would draw the same digits: from 41.7 to 42.3 both read 42. The last
        // frame is let through even then, so that the value ends exactly on the target.
        if (std::llround(v) == std::llround(_valor) && v != _numero) return;
        _valor = v;
        update();
    });
}

void Contador::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(_fuente);
    const QString t = texto();
    const QFontMetricsF m(_fuente);
    const double ancho = m.horizontalAdvance(t);
    const double x = (width() - ancho) / 2;
    // The gradient spans the text as it is now, not the widget, so both end colours show even
    // while the number is short.
    QLinearGradient g(x, 0, x + ancho, 0);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, kRosaClaro);
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, t);
}

// ---------------------------------------------------------------------------

BarraObra::BarraObra(double fraccion, QColor color, QWidget* padre)
    : QWidget(padre), _fraccion(std::clamp(fraccion, 0.0, 1.0)), _color(color), _anim(new Animacion(this)) {
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BarraObra::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Fills once, as Contador counts once; later showings keep the bar as it was.
    if (_empezado) return;
    _empezado = true;
    _anim->iniciar(0, _fraccion, kDuracion, theme::kCurvaSalida, [this](double v) {
        _relleno = v;
        update();
    });
}

void BarraObra::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlanco12);
    p.drawRoundedRect(rect(), 6, 6);
    // An empty bar draws nothing over its track, and the fill needs no checks above its full width
    // because the fraction was clamped to 0..1 on construction.
    if (_relleno <= 0) return;
    p.setBrush(_color);
    p.drawRoundedRect(QRectF(0, 0, width() * _relleno, height()), 6, 6);
}

// ---------------------------------------------------------------------------

Pagina::Pagina(Tipo tipo, QList<QColor> colores, QList<QWidget*> elementos, QWidget* padre)
    : QWidget(padre),
      _tipo(tipo),
      _colores(std::move(colores)),
      _elementos(std::move(elementos)),
      _deriva(new Ciclo(kDeriva, Ciclo::Modo::IdaYVuelta, this)),
      _escalonado(new Animacion(this)) {
    // Qt does not clear the background for this page, so paintEvent has to cover it with opaque
    // colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(_deriva, &Ciclo::cambio, this, &Pagina::_derivar);

    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("desplazamientoResumen"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    auto* lienzo = new QWidget;
    auto* h = new QHBoxLayout(lienzo);
    h->setContentsMargins(0, 0, 0, 0);
    auto* columna = new QWidget;
    columna->setMaximumWidth(kAnchoMaximo);
    auto* v = new QVBoxLayout(columna);
    v->setContentsMargins(28, 60, 28, 40);
    v->setSpacing(0);
    v->addStretch(1);
    for (QWidget* w : _elementos) {
        v->addWidget(w);
        // Items start unseen and 28 pixels low, so nothing flashes in its final place before the
        // entrance begins.
        entrada(w, 0, 0, kSubida);
    }
    v->addStretch(1);
    // The column takes all the width up to its maximum; the rest is split
    // evenly on both sides.
    h->addStretch(1);
    h->addWidget(columna, 1000);
    h->addStretch(1);
    // setWidget turns on the canvas's background fill, so it is switched off after this call; done
    // earlier it would have no effect.
    area->setWidget(lienzo);
    // The scroll area paints its widget's background; the gradient lies behind it.
    lienzo->setAutoFillBackground(false);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(area);
}

bool Pagina::derivando() const {
    return _deriva->enMarcha();
}

bool Pagina::entrando() const {
    return _escalonado->enMarcha();
}

void Pagina::terminarEntrada() {
    _escalonado->terminar();
}

// Called before the page is shown, it only sets what showEvent will do. On a page already shown,
// false stops the gradient and ends the entrance, and true restarts just the gradient, since an
// entrance is not repeated.
void Pagina::animar(bool si) {
    _animar = si;
    if (!si) {
        _deriva->parar();
        _escalonado->terminar();
    } else if (isVisible() && !_deriva->enMarcha()) {
        _deriva->iniciar();
    }
}

// Driven by the change of page. The items are placed again with the last entrance time, because
// their position and opacity depend on both animations.
void Pagina::aparecer(double opacidad, double escala) {
    _opacidad = opacidad;
    _escala = escala;
    _entrada(_t);
    update();
}

void Pagina::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (_animar && !_deriva->enMarcha()) _deriva->iniciar();
    if (_empezada) return;
    _empezada = true;
    const int n = int(_elementos.size());
    // Without animation the items go straight to their final state, and since the entrance is
    // already marked as begun they will not come in again later.
    if (!_animar) {
        _entrada(1);
        return;
    }
    // The time grows with the number of items: 5 of them take 5 * 140 + 500 = 1200 ms.
    _escalonado->iniciar(0, 1, n * kPasoEscalonado + kBaseEscalonado, QEasingCurve(QEasingCurve::Linear),
                         [this](double t) { _entrada(t); });
}

void Pagina::_derivar() {
    // The gradient moves a few pixels a frame: a whole-page repaint at a
    // lower rate looks the same and costs a fraction. Whatever else repaints
    // in between (texts coming in, counters) uses the gradient last painted,
    // so no seams show.
    const qint64 ahora = Reloj::i().ahora();
    // The test for 0 lets the first tick through, when nothing has been painted by the drift yet.
    if (ahora - _ultimaDeriva < kIntervaloDeriva && _ultimaDeriva != 0) return;
    _ultimaDeriva = ahora;
    _v = _deriva->valor();
    update();
}

void Pagina::_entrada(double t) {
    _t = t;
    const int n = int(_elementos.size());
    const QPointF centro = rect().center();
    for (int k = 0; k < n; ++k) {
        QWidget* w = _elementos[k];
        // Each item has its own window of 3 parts out of n + 2, starting one part after the item
        // before. With 5 items over 1200 ms a part is about 171 ms: the first item runs from 0 to
        // 514 ms and the last from 686 to 1200. The last window ends exactly at 1, so the entrance
        // finishes with it.
        const double e = tramo(t, double(k) / (n + 2), double(k + 3) / (n + 2), theme::kCurvaSalida);
        if (_escala == 1 && _opacidad >= 1) {
            entrada(w, e, 0, (1 - e) * kSubida);
            continue;
        }
        // The page comes in as a whole too: its items are moved and scaled
        // about its centre with it.
        const QPointF propio = w->mapTo(this, QPointF(w->rect().center()));
        // Scaling the page moves an item away from the centre as well as resizing it. At scale
        // 1.1, an item centred 200 pixels below the middle goes 20 further down. The rise of the
        // entrance is then added on top.
        const QPointF d = (propio - centro) * (_escala - 1);
        entrada(w, e * _opacidad, d.x(), d.y() + (1 - e) * kSubida, _escala);
    }
}

void Pagina::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The background is scaled about the same centre as the items, so the two stay together.
    if (_escala != 1) {
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.scale(_escala, _escala);
        p.translate(-c);
    }
    // Alignments (v − 1, top) to (1 − 0.6 v, bottom), in a box from −1 to 1.
    const double w = width(), h = height();
    // The ends of the gradient slide with _v. On a page 400 wide it runs from x = 0 to 400 at _v =
    // 0, and from 200 to 280 at _v = 1.
    QLinearGradient g(QPointF(_v * w / 2, 0), QPointF((2 - 0.6 * _v) * w / 2, h));
    const int n = int(_colores.size());
    // Faded in over the story's black: the colours darkened, drawn opaque.
    for (int i = 0; i < n; ++i)
        g.setColorAt(n == 1 ? 0.0 : double(i) / (n - 1),
                     theme::mezcla(_colores[i], Qt::black, 1 - _opacidad));
    p.fillRect(rect(), g);
    p.setOpacity(_opacidad);
    // The page paints the glow of its covers itself, so that it lies behind the items and can
    // reach beyond the cover's own widget.
    for (PortadaBrillante* c : findChildren<PortadaBrillante*>()) {
        QWidget* item = c;
        // A cover sits inside a centring wrapper, and the entrance effect is on the wrapper.
        // Climbing to the item that holds it finds the opacity the glow must share; without an
        // effect the glow takes the page's opacity alone.
        while (item && !_elementos.contains(item))
            item = item->parentWidget();
        auto* e = item ? qobject_cast<EfectoEntrada*>(item->graphicsEffect()) : nullptr;
        p.save();
        p.setOpacity(p.opacity() * (e ? e->opacidad() : 1.0));
        c->pintarResplandor(p, c->mapTo(this, QPointF(0, 0)));
        p.restore();
    }
}

// ---------------------------------------------------------------------------

Historias::Historias(const Contexto& ctx, Resumen r, std::optional<int> anio, CambiarAnio cambiar,
                     QWidget* padre)
    : QWidget(padre),
      _ctx(ctx),
      _r(std::move(r)),
      _anio(anio),
      _cambiar(std::move(cambiar)),
      _tipos(secuencia(_r)),
      _cambio(new Animacion(this)),
      _pulsacion(this, [this] {
          // Holding the press pauses the story; mouseReleaseEvent lifts the pause.
          _pausada = true;
          _decidir();
      }) {
    setObjectName(QStringLiteral("historiasResumen"));
    setAccessibleName(QStringLiteral("Tu resumen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The bars and the close button must exist before ir(0), since it places and updates them.
    _barras = new Barras(this);
    _barras->setObjectName(QStringLiteral("barrasResumen"));
    _cerrarBoton = botonIcono(QStringLiteral("close"), QStringLiteral("Cerrar"), this);
    _cerrarBoton->setObjectName(QStringLiteral("cerrarResumen"));
    connect(_cerrarBoton, &QToolButton::clicked, this, &Historias::_cerrar);
    connect(new Visibilidad(this, this), &Visibilidad::cambio, this, &Historias::_alVerse);
    _enMarcha = true;
    // Builds the first page before the story is on screen. _decidir finds it not visible and
    // leaves the clock still; showEvent starts it.
    ir(0);
}

Historias::~Historias() {
    // Reloj is shared and outlives the story. Going through _decidir gives back the request for
    // frames if the clock was running.
    _enMarcha = false;
    _decidir();
}

// Builds the page for one type from the summary: background colours and a column of items, which
// Pagina then lays out and animates. Call it after _actual is set, as the page's accessible name
// uses it, and only for types that secuencia chose.
QWidget* Historias::_hacer(Tipo t) {
    const qint64 mins = minutos(_r);
    const QString per = periodo(_anio);
    QList<QWidget*> items;
    QList<QColor> colores;
    switch (t) {
        case Tipo::Vacio:
            colores = {theme::kSuperficieAviso, kOscuro};
            items = {
                alCentro(new Icono(QStringLiteral("headphones"), 80, kBlanco54)),
                texto(QStringLiteral("Aún no hay resumen"), 28, QFont::Black),
                texto(QStringLiteral("No has escuchado nada %1 con tu cuenta. ¡Dale al play y vuelve más "
                                     "tarde!")
                          .arg(per),
                      16, QFont::Bold, kBlanco70)};
            break;
        case Tipo::Portada: {
            colores = {theme::kAcento, theme::kVioleta, QColor(0x15, 0x10, 0x2A)};
            auto* chips = new ZonaChips;
            chips->setObjectName(QStringLiteral("chipsAnios"));
            auto* fila = new QHBoxLayout(chips);
            fila->setContentsMargins(0, 0, 0, 0);
            fila->setSpacing(8);
            fila->addStretch(1);
            ChipOpcion::Estilo e;
            e.fondo = kBlanco24;
            e.fondoElegido = Qt::white;
            e.texto = Qt::white;
            e.textoElegido = kOscuro;
            e.icono = Qt::white;
            e.iconoElegido = kOscuro;
            // An empty year means all time and matches the "Siempre" chip. Tapping the chosen chip
            // does nothing. Tapping another calls _cambiar, which loads that year and replaces
            // this whole story, chips included.
            auto anadir = [&](const QString& nombre, std::optional<int> anio) {
                auto* c = new ChipOpcion(nombre, {}, e, chips);
                c->setObjectName(QStringLiteral("chipAnio"));
                c->ponerElegido(anio == _anio);
                connect(c, &QAbstractButton::clicked, this, [this, anio] {
                    if (anio != _anio && _cambiar) _cambiar(anio);
                });
                fila->addWidget(c);
            };
            for (qint64 a : aniosDeChips(_r.years))
                anadir(QString::number(a), int(a));
            anadir(QStringLiteral("Siempre"), std::nullopt);
            fila->addStretch(1);
            auto* logo = new LogoRedondo(110);
            logo->setAttribute(Qt::WA_TransparentForMouseEvents);
            items = {
                alCentro(logo),
                hueco(26),
                texto(QStringLiteral("Tu"), 30, QFont::Bold),
                texto(_anio ? QString::number(*_anio) : QStringLiteral("historia"), 76, QFont::Black),
                texto(QStringLiteral("en Lunavox Music"), 24, QFont::Bold),
                hueco(26),
                texto(QStringLiteral("Toca para avanzar · mantén para pausar"), 13, QFont::Bold, kBlanco60),
                hueco(18),
                chips};
            break;
        }
        case Tipo::Minutos: {
            colores = {theme::kAzul, QColor(0x1B, 0x1F, 0x5E)};
            items = {
                texto(QStringLiteral("Has escuchado"), 22, QFont::Bold), new Contador(mins, {}, 84),
                texto(mins == 1 ? QStringLiteral("minuto de música") : QStringLiteral("minutos de música"),
                      26, QFont::ExtraBold),
                hueco(24),
                texto(QStringLiteral("%1 · %2").arg(
                          formatoNumero(_r.plays) + (_r.plays == 1 ? QStringLiteral(" reproducción")
                                                                   : QStringLiteral(" reproducciones")),
                          cuenta(_r.distinct, QStringLiteral("canción distinta"),
                                 QStringLiteral("canciones distintas"))),
                      16, QFont::Bold, kBlanco70)};
            if (auto c = comparacion(mins)) {
                items << hueco(18);
                auto* t = texto(*c, 15, QFont::Bold, kBlanco60);
                t->setObjectName(QStringLiteral("comparacion"));
                items << t;
            }
            break;
        }
        case Tipo::Numero1: {
            // There is a first song here because secuencia adds this page only when topSongs has
            // one.
            const auto& top = _r.topSongs.first();
            const QColor c = colorO(top.song.color, theme::kAzul);
            colores = {c, theme::mezcla(c, Qt::black, 0.75)};
            // The cover takes 62 % of the story's width at the moment the page is built, held
            // between 120 and 300: 400 wide gives 248, 600 gives 300 and 150 gives 120.
            const int lado = std::min(int(width() * 0.62), 300);
            items = {texto(QStringLiteral("Tu canción número 1"), 22, QFont::Bold),
                     hueco(18),
                     alCentro(new PortadaBrillante(top.song, std::max(lado, 120), c, _ctx)),
                     hueco(22),
                     texto(top.song.title, 30, QFont::Black),
                     texto(top.song.artist.isEmpty() ? top.song.work.value_or(QString()) : top.song.artist,
                           18, QFont::Bold, kBlanco70),
                     hueco(12),
                     texto(QStringLiteral("La escuchaste %1").arg(veces(top.times)), 16, QFont::Bold)};
            break;
        }
        case Tipo::Top: {
            colores = {QColor(0x10, 0xB9, 0x81), QColor(0x06, 0x2B, 0x22)};
            items = {texto(QStringLiteral("Tus canciones más escuchadas"), 26, QFont::Black), hueco(18)};
            int puesto = 0;
            for (const auto& e : _r.topSongs) {
                auto* fila = new QWidget;
                fila->setObjectName(QStringLiteral("filaTop"));
                auto* h = new QHBoxLayout(fila);
                h->setContentsMargins(0, 5, 0, 5);
                h->setSpacing(0);
                auto* n = new Texto(QString::number(++puesto), 26, QFont::Black, Qt::white, 1, Qt::AlignLeft);
                // A fixed width for the number keeps the covers of all rows in one line.
                n->setFixedWidth(34);
                h->addWidget(n);
                auto* cov = Cover::song(e.song, 58, _ctx, 6);
                // The cover is display only here: a tap on it goes through and turns the page like
                // one anywhere else.
                cov->setAttribute(Qt::WA_TransparentForMouseEvents);
                h->addWidget(cov);
                h->addSpacing(14);
                auto* col = new QVBoxLayout;
                col->setSpacing(2);
                auto* titulo = new EtiquetaElidida(e.song.title);
                titulo->setFont(theme::fuente(17, QFont::ExtraBold));
                QPalette pal = titulo->palette();
                pal.setColor(QPalette::WindowText, Qt::white);
                titulo->setPalette(pal);
                auto* sub = new EtiquetaElidida(e.song.artist.isEmpty() ? e.song.work.value_or(QString())
                                                                        : e.song.artist);
                sub->setFont(theme::fuente(14, QFont::Medium));
                pal.setColor(QPalette::WindowText, kBlanco70);
                sub->setPalette(pal);
                col->addWidget(titulo);
                col->addWidget(sub);
                h->addLayout(col, 1);
                h->addSpacing(10);
                auto* vez = etiquetaTexto(QStringLiteral("%1×").arg(e.times),
                                          theme::fuente(15, QFont::ExtraBold), kBlanco70, nullptr);
                h->addWidget(vez);
                items << fila;
            }
            break;
        }
        case Tipo::Artistas: {
            colores = {theme::kVioleta, QColor(0x2A, 0x0F, 0x4D)};
            items = {texto(QStringLiteral("Tus artistas"), 28, QFont::Black), hueco(22)};
            int puesto = 0;
            for (const auto& a : _r.topArtists) {
                // Read before puesto is raised further down, so it holds for the first row alone,
                // which gets the larger type.
                const bool primero = puesto == 0;
                auto* fila = new QWidget;
                fila->setObjectName(QStringLiteral("filaArtista"));
                auto* h = new QHBoxLayout(fila);
                h->setContentsMargins(0, 6, 0, 6);
                h->setSpacing(0);
                auto* n = new Texto(QString::number(++puesto), primero ? 40 : 28, QFont::Black, kBlanco54, 1,
                                    Qt::AlignLeft);
                n->setFixedWidth(48);
                h->addWidget(n, 0, Qt::AlignVCenter);
                h->addSpacing(16);
                h->addWidget(new Texto(a.name, primero ? 28 : 21, QFont::Black, Qt::white, 2, Qt::AlignLeft),
                             1, Qt::AlignVCenter);
                h->addSpacing(10);
                h->addWidget(
                    etiquetaTexto(veces(a.times), theme::fuente(15, QFont::Bold), kBlanco70, nullptr), 0,
                    Qt::AlignVCenter);
                items << fila;
            }
            break;
        }
        case Tipo::Obras: {
            colores = {colorO(_r.topWorks.first().color, theme::kAzul), kFondoObras};
            // Bars are measured against the most played work, so 40 and 10 plays fill 1.0 and 0.25
            // of the width. Starting from 1 avoids dividing by zero when no work has plays.
            qint64 mayor = 1;
            for (const auto& o : _r.topWorks)
                mayor = std::max(mayor, o.times);
            items = {texto(QStringLiteral("Tus obras"), 28, QFont::Black),
                     texto(QStringLiteral("%1 % de lo que escuchas es %2")
                               .arg(porcentajePrimera(_r.topWorks))
                               .arg(_r.topWorks.first().name),
                           16, QFont::Bold, kBlanco70),
                     hueco(24)};
            for (const auto& o : _r.topWorks) {
                auto* bloque = new QWidget;
                bloque->setObjectName(QStringLiteral("bloqueObra"));
                auto* v = new QVBoxLayout(bloque);
                v->setContentsMargins(0, 0, 0, 14);
                v->setSpacing(6);
                auto* fila = new QHBoxLayout;
                auto* nombre = new EtiquetaElidida(o.name);
                nombre->setFont(theme::fuente(16, QFont::ExtraBold));
                QPalette pal = nombre->palette();
                pal.setColor(QPalette::WindowText, Qt::white);
                nombre->setPalette(pal);
                fila->addWidget(nombre, 1);
                fila->addWidget(etiquetaTexto(QString::number(o.times), theme::fuente(15, QFont::Bold),
                                              kBlanco70, nullptr));
                v->addLayout(fila);
                auto* barra = new BarraObra(double(o.times) / mayor, colorO(o.color, theme::kAcento));
                barra->setAccessibleName(QStringLiteral("%1: %2").arg(o.name).arg(o.times));
                v->addWidget(barra);
                items << bloque;
            }
            break;
        }
        case Tipo::Racha:
            colores = {QColor(0xFF, 0x9F, 0x43), QColor(0x5E, 0x2A, 0x0A)};
            items = {alCentro(new Icono(QStringLiteral("local_fire_department"), 90, Qt::white)),
                     texto(QStringLiteral("Tu racha más larga"), 22, QFont::Bold),
                     new Contador(_r.streak, textoRacha(_r.streak), 70),
                     texto(QStringLiteral("seguidos escuchando"), 20, QFont::Bold),
                     hueco(22),
                     texto(lineaDias(_r.days, _anio), 16, QFont::Bold, kBlanco70)};
            break;
        case Tipo::TipoYMes: {
            // Type and month can each be absent. With only a month, the page still needs a colour
            // and borrows the one for "ost".
            const QString tipo = _r.type ? _r.type->type : QStringLiteral("ost");
            colores = {QColor::fromRgba(LV::tipo(tipo).rgba()), kFondoObras};
            if (_r.type)
                items << texto(QStringLiteral("Lo tuyo son los"), 22, QFont::Bold)
                      << texto(LV::nombreTipo(_r.type->type) + QLatin1Char('s'), 54, QFont::Black)
                      << texto(textoEscuchas(_r.type->times), 16, QFont::Bold, kBlanco70);
            if (_r.month)
                items << hueco(36) << texto(QStringLiteral("Tu mes más musical fue"), 20, QFont::Bold)
                      << texto(nombreMes(int(_r.month->month)), 46, QFont::Black)
                      << texto(textoCanciones(_r.month->times), 16, QFont::Bold, kBlanco70);
            break;
        }
        case Tipo::Final: {
            colores = {theme::kVioleta, theme::kAcento, QColor(0x15, 0x10, 0x2A)};
            items = {alCentro(new Icono(QStringLiteral("favorite"), 70, Qt::white)),
                     texto(QStringLiteral("¡Gracias por escuchar!"), 32, QFont::Black),
                     texto(QStringLiteral("%1 %2 con la música de Tomo Kaizora").arg(textoMinutos(mins), per),
                           17, QFont::Bold, kBlanco70),
                     hueco(28)};
            // Without songs there is nothing to play, so the button is left out.
            if (!_r.topSongs.isEmpty()) {
                auto* b =
                    new BotonPildora(QStringLiteral("Escuchar mi top"), QStringLiteral("play_arrow"), true);
                b->setObjectName(QStringLiteral("escucharTop"));
                connect(b, &QAbstractButton::clicked, this, [this] {
                    QList<Song> lista;
                    for (const auto& e : _r.topSongs)
                        lista << e.song;
                    // The music is started before closing, and without a player the button just
                    // closes the story.
                    if (_ctx.audio)
                        lanzar("Resumen", _ctx.audio->reproducirLista(lista, QStringLiteral("Tu resumen")));
                    _cerrar();
                });
                items << alCentro(b);
            }
            items << hueco(12);
            auto* b = new BotonPildora(QStringLiteral("Compartir"), QStringLiteral("share"), false);
            b->setObjectName(QStringLiteral("compartirResumen"));
            connect(b, &QAbstractButton::clicked, this, [this] {
                lanzar("Compartir", compartir(this, textoCompartido(_r, _anio), kSitioResumen));
            });
            items << alCentro(b);
            break;
        }
    }
    // The page becomes a child of the story and takes the items into its layout.
    auto* p = new Pagina(t, colores, items, this);
    p->setAccessibleName(QStringLiteral("Página %1 de %2").arg(_actual + 1).arg(_tipos.size()));
    return p;
}

// Goes to page i and starts its clock from zero. Going back from the first page is held at 0, so
// that page starts its time again. Keys, taps and the end of a page's time all come through here.
void Historias::ir(int i) {
    i = std::max(i, 0);
    if (i >= _tipos.size()) {
        // Past the last page: the last page stays, its clock stopped.
        _acabada = true;
        _enMarcha = false;
        _decidir();
        _barras->update();
        return;
    }
    // Asking for the page already shown restarts its time without building it again.
    const bool otra = i != _actual || !_pagina;
    _actual = i;
    _acabada = false;
    _progreso = 0;
    // _decidir does nothing when the clock is already running, so the new starting point has to be
    // set here; otherwise the new page would go on from the old page's time.
    _base = 0;
    _inicio = Reloj::i().ahora();
    _enMarcha = true;
    if (otra) {
        // The old page goes before the new one is built, so there is one page at a time and the
        // new one fades in over the black painted by paintEvent.
        delete _pagina;
        auto* p = static_cast<Pagina*>(_hacer(_tipos[i]));
        _pagina = p;
        // Before show(), because the page's showEvent decides by this whether its items come in
        // animated or are placed at once.
        p->animar(_ventanaVisible);
        _colocar();
        // A new child is put on top of its siblings; lowering it keeps the bars and the close
        // button above.
        p->lower();
        // Set to unseen before show(), so that no frame paints the page at full strength.
        p->aparecer(0, kEscalaEntrada);
        p->show();
        // The animation belongs to the story and the page can be deleted while it runs, so the
        // step holds a pointer that turns null.
        QPointer<Pagina> vigilada(p);
        _cambio->iniciar(0, 1, kCambioMs, theme::kCurvaSalida, [vigilada](double t) {
            // The scale goes in a straight line from kEscalaEntrada at t = 0 to exactly 1 at t =
            // 1, as the opacity goes from 0 to 1.
            if (vigilada) vigilada->aparecer(t, kEscalaEntrada - (kEscalaEntrada - 1) * t);
        });
        // With the window out of sight nobody sees the change, so it is ended at once.
        if (!_ventanaVisible) _cambio->terminar();
    }
    _decidir();
    _barras->setAccessibleName(QStringLiteral("Página %1 de %2").arg(_actual + 1).arg(_tipos.size()));
    _barras->update();
}

// The one place that starts or stops the page's clock. Change any of the flags it reads and then
// call it. It acts only when the result differs from _corriendo, which keeps requests and releases
// of frames on Reloj in pairs.
void Historias::_decidir() {
    const bool correr = _enMarcha && !_pausada && _ventanaVisible && isVisible();
    if (correr == _corriendo) return;
    _corriendo = correr;
    Reloj& reloj = Reloj::i();
    if (correr) {
        // The time before a pause is kept in _base and counting begins again from now, so the
        // length of the pause does not count.
        _base = _progreso;
        _inicio = reloj.ahora();
        _conexion = connect(&reloj, &Reloj::fotograma, this, &Historias::_fotograma);
        reloj.pedirFotogramas();
    } else {
        _base = _progreso;
        disconnect(_conexion);
        reloj.soltarFotogramas();
    }
}

void Historias::_fotograma() {
    // Worked out from the clock rather than added up per frame, so slow frames do not lengthen a
    // page. Resumed at 0.4, half a page's time later it stands at 0.9. It is capped at 1, where
    // the next page is asked for.
    _progreso = std::min(1.0, _base + double(Reloj::i().ahora() - _inicio) / kPaginaMs);
    _barras->update();
    if (_progreso >= 1.0) ir(_actual + 1);
}

void Historias::_colocar() {
    if (_pagina) _pagina->setGeometry(rect());
    const int lado = _cerrarBoton->width();
    _cerrarBoton->move(width() - lado - 6, kMargenBarras - 2);
    // At 400 wide with a button of 40, the button sits at x = 354 and the bars take 330 from x =
    // 12, ending 12 short of it. Both are centred on y = 30 when the button is as high as it is
    // wide. A very narrow window gives the bars no width instead of a negative one.
    _barras->setGeometry(kMargenBarras, kMargenBarras, std::max(0, width() - lado - 2 * kMargenBarras - 6),
                         lado - 4);
    _barras->raise();
    _cerrarBoton->raise();
}

void Historias::resizeEvent(QResizeEvent*) {
    _colocar();
}

void Historias::paintEvent(QPaintEvent* e) {
    QPainter(this).fillRect(e->rect(), Qt::black);
}

void Historias::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    _pulsacion.pulsar(e->position().toPoint());
    e->accept();
}

void Historias::mouseMoveEvent(QMouseEvent* e) {
    _pulsacion.mover(e->position().toPoint());
}

void Historias::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    const bool toque = _pulsacion.soltar();
    // The pause is lifted before the check for a tap, because the release that ends a hold has to
    // resume the story even when it turns no page.
    if (_pausada) {
        _pausada = false;
        _decidir();
    }
    if (!toque) return;
    // The left part of the width, kZonaAtras of it, goes back; the rest goes forward.
    if (e->position().x() < width() * kZonaAtras)
        ir(_actual - 1);
    else
        ir(_actual + 1);
}

void Historias::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // isVisible() is one of the conditions for the clock, so showing and hiding both have to ask
    // again.
    _decidir();
}

void Historias::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    _decidir();
}

// A window minimised, hidden or wholly covered stops the story where it is.
void Historias::_alVerse(bool visto) {
    if (visto == _ventanaVisible) return;
    _ventanaVisible = visto;
    if (_pagina) _pagina->animar(visto);
    // The change of page is ended rather than left halfway while the window cannot be seen.
    if (!visto) _cambio->terminar();
    _decidir();
}

void Historias::_cerrar() {
    // The page on the navigator: the summary screen, or the story itself.
    QWidget* pagina = this;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<PantallaResumen*>(w)) pagina = w;
    Navegador::cerrar(pagina);
}

}  // namespace resumen

// ---------------------------------------------------------------------------

PantallaResumen::PantallaResumen(const Contexto& ctx, QWidget* padre) : QWidget(padre), _ctx(ctx) {
    setObjectName(QStringLiteral("pantallaResumen"));
    setAccessibleName(QStringLiteral("Tu resumen"));
    // A black background of its own, so that loading and the swap from spinner to story never show
    // the window's normal colour.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    _capa = new QVBoxLayout(this);
    _capa->setContentsMargins(0, 0, 0, 0);
}

PantallaResumen::~PantallaResumen() = default;

void PantallaResumen::keyPressEvent(QKeyEvent* e) {
    // The story's own keys first: the arrows turn its pages, Escape closes it;
    // the rest are the program's shortcuts, as over any full-window page.
    if (e->modifiers() == Qt::NoModifier) {
        switch (e->key()) {
            case Qt::Key_Escape:
                Navegador::cerrar(this);
                return;
            case Qt::Key_Left:
            case Qt::Key_Right:
                // While loading or on an error there is no story; the arrows then fall through to
                // the program's shortcuts.
                if (_historias) {
                    _historias->ir(_historias->actual() + (e->key() == Qt::Key_Left ? -1 : 1));
                    return;
                }
                break;
            default:
                break;
        }
    }
    auto& manejador = manejadorTeclas();
    if (manejador && manejador(e)) {
        e->accept();
        return;
    }
    // Ignored keys travel on to the parent widget.
    e->ignore();
}

void PantallaResumen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Taken at every showing, since the arrows and Escape reach this page only while it has the
    // focus.
    setFocus();
    if (_empezada) return;
    _empezada = true;
    lanzar("Resumen", _cargar());
}

void PantallaResumen::cambiarAnio(std::optional<int> anio) {
    _anio = anio;
    lanzar("Resumen", _cargar());
}

void PantallaResumen::_poner(QWidget* w) {
    // Deleted later, not now: the call often comes from inside the old content, such as a year
    // chip or the retry button still handling its click.
    if (_contenido) _contenido->deleteLater();
    _contenido = w;
    _capa->addWidget(w);
    w->show();
}

// Loads the summary for _anio and replaces the content, first with a spinner and then with the
// story or an error. It can be started again while an earlier load waits; _turno lets just the
// newest one touch the page.
QCoro::Task<> PantallaResumen::_cargar() {
    const int turno = ++_turno;
    QPointer<PantallaResumen> yo(this);
    _cargando = true;
    // Cleared before the old story is due for deletion, so that the arrow keys no longer reach it.
    _historias = nullptr;
    _poner(girandoCentrado());
    std::optional<int> anio = _anio;
    std::optional<Resumen> r;
    QString error;
    try {
        r = co_await Api::i().resumen(anio);
        // The first load asks for all time to learn which years exist, then loads the latest: with
        // 2022 and 2024, the story opens on 2024. Later loads skip this, or choosing "Siempre"
        // would jump back to a year. The page may be gone after the await, so yo is tested before
        // any member is read.
        if (yo && turno == _turno && _primeraCarga && !anio && !r->years.isEmpty()) {
            anio = int(*std::max_element(r->years.begin(), r->years.end()));
            r = co_await Api::i().resumen(anio);
        }
    } catch (const ApiError& e) {
        error = e.mensaje;
    } catch (...) {
        qDebug().noquote() << "Resumen: error";
        error = QString::fromLatin1(CargandoBase::kFalloGenerico);
    }
    if (!yo || turno != _turno) co_return;
    _cargando = false;
    if (!r) {
        auto* pagina = new QWidget;
        auto* v = new QVBoxLayout(pagina);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(new BarraSuperior);
        // The retry runs _cargar again with the same _anio.
        v->addWidget(centrado(new ErrorReintentar(error, [this] { lanzar("Resumen", _cargar()); })), 1);
        _poner(pagina);
        co_return;
    }
    // Cleared only after a success, so a retry after a failed first load still looks for the
    // latest year.
    _primeraCarga = false;
    _anio = anio;
    auto* h =
        new resumen::Historias(_ctx, std::move(*r), _anio, [this](std::optional<int> a) { cambiarAnio(a); });
    _historias = h;
    _poner(h);
}

QCoro::Task<> abrirResumen(const Contexto& ctx) {
    // Pushed on the root navigator, so the story covers the whole window. Without one there is
    // nothing to open on.
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz) co_return;
    // ctx is a reference and is read only before the co_await; using it after would need the
    // caller's object to last that long. When the page factory is absent or returns nothing, the
    // screen is built here.
    QWidget* p = ctx.paginas ? ctx.paginas->pagina(Destino{.tipo = Destino::Tipo::Resumen}) : nullptr;
    if (!p) p = new PantallaResumen(ctx);
    co_await raiz->empujar(p, opcionesResumen());
}

OpcionesRuta opcionesResumen() {
    OpcionesRuta o;
    o.transicion = Transicion::DesdeAbajo;
    o.nombreAccesible = QStringLiteral("Tu resumen");
    return o;
}

}  // namespace lunavox::ui
