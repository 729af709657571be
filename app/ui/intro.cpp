/*
 * Draws an animated opening screen and hands over from it to the page built underneath. The intro
 * widget holds the clocks, the status text and the page, while a child scene reads them at paint
 * time and keeps its drawings cached. Each clock change calls the scene's `tic`, which chooses how
 * much to repaint, and `paintEvent` then paints from the background up to the status text. Showing
 * the intro starts the clocks, `marcarListo` builds the page below the scene, and `salir`
 * photographs that page, runs the exit clock and waits for `terminada`. When the exit ends the
 * scene is deleted and the live page is left in view.
 */
#include "intro.h"

#include <qcoro/qcorosignal.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QConicalGradient>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QtMath>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "marcas.h"
#include "theme.h"
#include "ui/animacion.h"

namespace lunavox::ui {

namespace {

constexpr char kEstadoInicial[] = "Preparando tu música…";
constexpr char kLogo[] = ":/lunavox/logo.svg";

// Scene geometry, as fractions of the window where not in pixels.
constexpr double kFraccionDisco = 0.55;
// The settled logo glow reaches 0.1968 * d + 53.5 pixels from the centre, and the disc's layer
// reaches d / 2. At 180 that is 88.9 against 90, so a minimum below about 177 would cut the glow
// off at the layer's border.
constexpr int kDiscoMinimo = 180;
constexpr int kDiscoMaximo = 340;
constexpr double kLadoCaja = 1.25;    // of d: the square holding glow, disc and logo
// Keep this below kLadoCaja. Once the entrance is over `tic` repaints little more than the box and
// the bars, so a wider glow would leave an outer edge that no longer breathes with the rest.
constexpr double kLadoBrillo = 1.2;   // of d
constexpr double kLadoLogo = 0.82;    // of d
constexpr double kMenguaLogo = 0.52;  // how much the logo shrinks into the label
constexpr double kRadioBlob = 0.45;   // of the longer side
constexpr int kHueco = 28;
constexpr int kDesplazamientoTitulo = 24;
constexpr int kAltoBarras = 26;
constexpr int kHuecoEstado = 14;
constexpr double kTamanoEstado = 13.5;
// Together with the bar width and margins this gives a row of 7 * (5 + 2 * 2.5) = 70 pixels.
constexpr int kBarras = 7;
constexpr double kAnchoBarra = 5;
constexpr double kMargenBarra = 2.5;
constexpr double kRadioBarra = 3;
constexpr double kSombraLogoDifuminado = 30;
constexpr double kSombraLogoOpacidad = 0.53;
constexpr double kEscalaSalidaPagina = 0.06;
constexpr double kEscalaSalidaEscena = 0.35;
// The blobs are soft gradients: drawn small and stretched they look the same,
// and they drift slowly, so they are redrawn a few times a second only.
constexpr int kReduccionFondo = 8;
constexpr int kRefrescoFondoMs = 250;
constexpr int kFranja = 64;

QEasingCurve elastica() {
    QEasingCurve c(QEasingCurve::OutElastic);
    c.setAmplitude(1.0);
    c.setPeriod(0.4);
    return c;
}

// Progress of the parts of the entrance. `disco` and `logoEscala` come from curves that overshoot,
// so they can pass 1 on the way, and code that needs a plain share has to clamp them first.
struct Etapas {
    double logoOpacidad, logoEscala, disco, titulo, barras;
};

// Splits the entrance progress into stages that overlap: the title starts at 0.45 while the disc
// is still springing until 0.6, and the bars start at 0.7 before the title ends at 0.8. The curves
// are static because this runs again for each band painted.
Etapas etapas(double e) {
    static const QEasingCurve salida(QEasingCurve::OutCubic);
    static const QEasingCurve rebote(QEasingCurve::OutBack);
    static const QEasingCurve muelle = elastica();
    return {tramo(e, 0.0, 0.2, salida), 0.55 + 0.45 * tramo(e, 0.0, 0.45, muelle), tramo(e, 0.2, 0.6, rebote),
            tramo(e, 0.45, 0.8, salida), tramo(e, 0.7, 1.0, salida)};
}

QFont fuenteMarca(double pixeles, double espaciado) {
    QFont f = theme::fuente(pixeles, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, espaciado);
    return f;
}

// Where everything goes for one window size.
struct Disposicion {
    double S = 0, L = 0, d = 0;
    QRectF caja, palabra, musica, barras, estado, columna;
    QFont fuenteLunavox, fuenteEstado;
    double tamanoMusica = 0;

    // Stacks the parts downwards from a top edge that centres the whole column. A 1000 by 600
    // window gives S = 600, a disc of 330, a box of 412.5 and both title fonts at their upper
    // limits, 44 and 26.
    explicit Disposicion(QSizeF t) {
        S = std::min(t.width(), t.height());
        L = std::max(t.width(), t.height());
        d = Intro::diametroDisco(t.toSize());
        fuenteLunavox = fuenteMarca(std::clamp(S * 0.085, 28.0, 44.0), -0.5);
        tamanoMusica = std::clamp(S * 0.05, 16.0, 26.0);
        fuenteEstado = theme::fuente(kTamanoEstado);
        const double altoPalabra = QFontMetricsF(fuenteLunavox).height();
        // Only the height is wanted here, so a fixed letter spacing will do even though the
        // painted word spreads wider as the title appears.
        const double altoMusica = QFontMetricsF(fuenteMarca(tamanoMusica, 2)).height();
        const double altoEstado = QFontMetricsF(fuenteEstado).height();
        const double lado = kLadoCaja * d;
        // This sum has to list the same heights and gaps as the steps of `y` below, or the column
        // would no longer be centred.
        const double alto =
            lado + kHueco + altoPalabra + altoMusica + kHueco + kAltoBarras + kHuecoEstado + altoEstado;
        double y = (t.height() - alto) / 2;
        const double cx = t.width() / 2;
        caja = QRectF(cx - lado / 2, y, lado, lado);
        y += lado + kHueco;
        palabra = QRectF(0, y, t.width(), altoPalabra);
        y += altoPalabra;
        musica = QRectF(0, y, t.width(), altoMusica);
        y += altoMusica + kHueco;
        const double anchoBarras = kBarras * (kAnchoBarra + 2 * kMargenBarra);
        barras = QRectF(cx - anchoBarras / 2, y, anchoBarras, kAltoBarras);
        y += kAltoBarras + kHuecoEstado;
        estado = QRectF(0, y, t.width(), altoEstado);
        // The full-width strip that entrance repaints cover and that bands are tested against. It
        // reaches 24 pixels further down because the title starts that far below its place, plus 2
        // pixels of slack at both ends.
        columna = QRectF(0, caja.top(), t.width(), estado.bottom() - caja.top())
                      .adjusted(0, -2, 0, kDesplazamientoTitulo + 2);
    }
};

// The red glow around the logo: a circle blurred as a box shadow is, its edge
// following the Gaussian's integral.
QRadialGradient brilloLogo(QPointF centro, double radio, double difuminado) {
    // For a blur of 30 this gives 30 * 0.57735 + 0.5 = 17.82, so the fade runs about 53.5 pixels
    // to each side of the edge. `pintarEscena` and `pixmapSombraLogo` repeat this sum to size
    // their circles and must change with it.
    const double sigma = difuminado * 0.57735 + 0.5;
    const double exterior = radio + 3 * sigma;
    QRadialGradient g(centro, exterior);
    constexpr int kPasos = 18;
    for (int i = 0; i <= kPasos; ++i) {
        // The 19 stops run from 3 sigma inside the edge to 3 sigma outside. At the edge itself
        // erfc(0) is 1, so the intensity is 0.5 and the alpha 0.53 * 0.5 = 0.265.
        const double r = (radio - 3 * sigma) + (6 * sigma) * i / kPasos;
        const double intensidad = 0.5 * std::erfc((r - radio) / (sigma * std::sqrt(2.0)));
        // With a small radius the first stops fall below zero: 35.4 - 53.5 is about -18. They are
        // clamped to the centre, where a later stop replaces an earlier one at the same position.
        g.setColorAt(std::clamp(r / exterior, 0.0, 1.0),
                     theme::alfa(theme::kAcento, kSombraLogoOpacidad * intensidad));
    }
    return g;
}

// Gives the scene the role of static text, so assistive tools read its accessible name, which the
// intro keeps equal to the status.
class AccesibleEscena : public QAccessibleWidget {
public:
    explicit AccesibleEscena(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
};

QAccessibleInterface* fabricaAccesible(const QString& clase, QObject* objeto) {
    // The match is on the full class name with its namespaces, so renaming or moving the class
    // means changing this string too. For other classes the null result lets Qt go on to its other
    // factories.
    if (clase == QLatin1String("lunavox::ui::EscenaIntro") && objeto && objeto->isWidgetType())
        return new AccesibleEscena(static_cast<QWidget*>(objeto));
    return nullptr;
}

}  // namespace

// The painted scene. It owns only caches; all state lives in the intro.
class EscenaIntro : public QWidget {
    Q_OBJECT
public:
    explicit EscenaIntro(Intro* intro) : QWidget(intro), _intro(intro) {
        // Qt will not clear the widget before painting, so both paths of `paintEvent` must cover
        // the pixels they are asked for with opaque colour.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The factory is registered for the whole process, and the static keeps a second scene
        // from registering it again.
        static const bool instalada = [] {
            QAccessible::installFactory(fabricaAccesible);
            return true;
        }();
        Q_UNUSED(instalada);
        setAccessibleDescription(QStringLiteral("Lunavox Music"));
    }

    void tic() {
        const qint64 ahora = Reloj::i().ahora();
        if (ahora == _ultimoTic) return;  // the clocks of one frame share one repaint
        _ultimoTic = ahora;
        // Both fades change the picture beyond the moving parts, the exit everywhere and the
        // status in its own row, so neither can use the small region below.
        if (_intro->_salida->enMarcha() || _intro->_fundidoEstado->enMarcha()) {
            update();
            return;
        }
        // When the background is due the whole widget is repainted, because the blobs reach
        // everywhere. The time is stamped in `pintarFondo`, when the refresh is really drawn.
        if (ahora - _ultimoFondo >= kRefrescoFondoMs) {
            _fondoSucio = true;
            update();
            return;
        }
        // On an ordinary frame only the box and the bars move, so the status row is left alone.
        // The bars get one extra pixel on each side, the same margin `pintarEscena` tests with.
        const Disposicion& dis = disposicion();
        QRegion region(dis.caja.toAlignedRect());
        region += dis.barras.toAlignedRect().adjusted(-1, -1, 1, 1);
        if (_intro->_entrada->enMarcha()) region += dis.columna.toAlignedRect();
        update(region);
    }

    // Drops what depends on the window size. The getters rebuild each piece on the next paint that
    // asks for it, so a run of resizes without a paint costs nothing here.
    void invalidar() {
        _disposicion.reset();
        _disco = QPixmap();
        _brilloDisco = QPixmap();
        _brillo = QPixmap();
        _logo = QPixmap();
        _sombraLogo = QPixmap();
        _capaCaja = QImage();
        _fondoSucio = true;
    }

protected:
    void resizeEvent(QResizeEvent*) override { invalidar(); }

    void paintEvent(QPaintEvent* e) override {
        marcar("primer_fotograma");
        QPainter p(this);
        const double s = _intro->_salida->valor();
        // Both halves are needed: the exit may be running while its value is still 0, and after it
        // stops the value stays above 0, which must not bring the full scene back.
        if (!_intro->_salida->enMarcha() && s <= 0) {
            // In bands: the raster engine hands any fill taller than about a
            // hundred lines to a thread pool, and waking its threads every
            // frame costs more than the drawing itself.
            for (const QRect& r : e->region()) {
                // `QRect::bottom()` is the last row inside, hence the `+ 1`. A rectangle of 150
                // rows from 0 is painted as 0 to 63, 64 to 127 and 128 to 149, the last band being
                // 149 + 1 - 128 = 22 rows high.
                for (int y = r.top(); y <= r.bottom(); y += kFranja) {
                    // `pintarEscena` sets a clip and render hints, and the save and restore pair
                    // keeps them from leaking into the next band.
                    p.save();
                    pintarEscena(p, QRect(r.left(), y, r.width(), std::min(kFranja, r.bottom() + 1 - y)));
                    p.restore();
                }
            }
            return;
        }
        // Hand-over: the revealed page zooms in from 1.06 while the scene fades
        // and grows; the scene is composed first so it fades as one layer.
        p.fillRect(rect(), theme::kFondo);
        const QPointF centro = QRectF(rect()).center();
        // There is no picture when no page was built, and then the scene fades out over the plain
        // ground colour.
        if (!_intro->_instantanea.isNull()) {
            static const QEasingCurve curva(QEasingCurve::OutCubic);
            // The scale goes from 1.06 at s = 0 to exactly 1 at s = 1, so the picture lines up
            // with the live page at the moment the scene is removed.
            const double escala = 1.0 + kEscalaSalidaPagina * (1.0 - curva.valueForProgress(s));
            p.save();
            p.setOpacity(s);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.translate(centro);
            p.scale(escala, escala);
            p.translate(-centro);
            p.drawPixmap(rect(), _intro->_instantanea);
            p.restore();
        }
        const double dpr = devicePixelRatioF();
        // The layer is reused from frame to frame without being cleared, as the background drawn
        // first covers it with opaque pixels.
        if (_capa.size() != size() * dpr) {
            _capa = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            _capa.setDevicePixelRatio(dpr);
        }
        {
            QPainter c(&_capa);
            pintarEscena(c, rect());
        }
        // Grows from 1 to 1.35 while the opacity falls from 1 to 0. Halfway through, the scene is
        // at 1.175 times its size and half transparent.
        const double escala = 1.0 + kEscalaSalidaEscena * s;
        p.setOpacity(1.0 - s);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(centro);
        p.scale(escala, escala);
        p.translate(-centro);
        p.drawImage(QRectF(rect()), _capa);
    }

private:
    const Disposicion& disposicion() {
        if (!_disposicion) _disposicion = std::make_unique<Disposicion>(QSizeF(size()));
        return *_disposicion;
    }

    // Paints the part of the scene inside `zona`, in widget coordinates. It is called once per
    // band, so costly work has to sit in the cached getters, and the state it reads must stay the
    // same between the bands of a frame.
    void pintarEscena(QPainter& p, const QRect& zona) {
        const Disposicion& dis = disposicion();
        const double g = _intro->_giro->valor();
        const Etapas et = etapas(_intro->_entrada->valor());
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(zona);
        pintarFondo(p);
        // The column spans the full width, so a band is skipped only when it lies wholly above or
        // below it. The background is already painted by then.
        if (!zona.intersects(dis.columna.toAlignedRect())) return;

        const double disco01 = std::clamp(et.disco, 0.0, 1.0);
        const QPointF centro = dis.caja.center();
        const double d = dis.d;

        // Glow behind the disc, breathing with the turn.
        const double opacidadBrillo = disco01 * (0.55 + 0.2 * std::sin(2 * M_PI * g));
        const double escalaDisco = std::clamp(et.disco, 0.0, 1.2);
        // The clock must have stopped as well, because the overshooting curve passes 1 in the
        // middle of the entrance, when the disc is still moving. Before the entrance starts
        // `disco` is below the limit, so the animated branch is used.
        const bool quieto = !_intro->_entrada->enMarcha() && et.disco > 0.9999;
        if (quieto) {
            // Settled: glow, grooves, the turning sheen and the rim are worked
            // out pixel by pixel into one layer, copied without any transform.
            const QPixmap& brillo = pixmapBrillo(d);
            const QSizeF lb = QSizeF(brillo.size()) / brillo.devicePixelRatio();
            p.setOpacity(opacidadBrillo);
            // Rounded to whole coordinates, so the picture is copied rather than resampled between
            // pixels.
            p.drawPixmap(QPoint(qRound(centro.x() - lb.width() / 2), qRound(centro.y() - lb.height() / 2)),
                         brillo);
            p.setOpacity(1);
            const QImage& capa = capaCaja(d, g);
            const QSizeF l = QSizeF(capa.size()) / capa.devicePixelRatio();
            p.drawImage(QPoint(qRound(centro.x() - l.width() / 2), qRound(centro.y() - l.height() / 2)),
                        capa);
        } else {
            if (opacidadBrillo > 0) {
                const QPixmap& brillo = pixmapBrillo(d);
                const QSizeF lado = QSizeF(brillo.size()) / brillo.devicePixelRatio();
                p.setOpacity(opacidadBrillo);
                p.drawPixmap(
                    QPoint(qRound(centro.x() - lado.width() / 2), qRound(centro.y() - lado.height() / 2)),
                    brillo);
                p.setOpacity(1);
            }
            // The disc, turning and springing in.
            if (escalaDisco > 0) {
                const QPixmap& base = pixmapDisco(d);
                p.save();
                p.translate(centro);
                p.scale(escalaDisco, escalaDisco);
                // Pictures whose edges are transparent need no edge antialiasing.
                p.setRenderHint(QPainter::Antialiasing, false);
                // The still part goes down before the rotation. The sheen and the rim come after
                // it, so they turn while the grooves do not need to.
                p.drawPixmap(QRectF(-d / 2, -d / 2, d, d), base, QRectF(base.rect()));
                p.rotate(360.0 * g);
                const QPixmap& brillo = pixmapBrilloDisco(d);
                p.drawPixmap(QRectF(-d / 2, -d / 2, d, d), brillo, QRectF(brillo.rect()));
                p.setRenderHint(QPainter::Antialiasing, true);
                // A 2-pixel pen on radius d / 2 - 1 covers d / 2 - 2 to d / 2, which keeps the rim
                // inside the disc's square.
                p.setPen(QPen(QBrush(theme::degradadoMarca(QRectF(-d / 2, -d / 2, d, d))), 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QPointF(0, 0), d / 2 - 1, d / 2 - 1);
                p.restore();
            }
        }

        // The logo, which ends as the disc's label.
        if (et.logoOpacidad > 0) {
            // Shrinks as the disc arrives. Settled, the factor is 1 - 0.52 = 0.48, so with d = 300
            // the logo goes from 246 pixels to a label of about 118.
            const double escala = et.logoEscala * (1 - kMenguaLogo * disco01);
            const double lado = kLadoLogo * d;
            p.save();
            p.setOpacity(et.logoOpacidad);
            if (quieto) {
                // Settled: its glow is part of the disc's layer; only the label turns.
                const double l = lado * escala;
                // One picture is cached, and each phase asks for one size: about 271 pixels during
                // the entrance and 119 after it for d = 300 at ratio 1. Asking for both sizes
                // within a phase would render the SVG again on each call.
                const QPixmap& etiqueta = pixmapLogo(l);
                p.translate(centro);
                p.rotate(360.0 * g);
                // The picture's own edge is transparent, so its square needs no
                // antialiasing (which would send it down the slow coverage path).
                p.setRenderHint(QPainter::Antialiasing, false);
                p.drawPixmap(QRectF(-l / 2, -l / 2, l, l), etiqueta, QRectF(etiqueta.rect()));
            } else {
                p.translate(centro);
                // The turn is scaled by the disc's progress, so the logo starts upright and
                // reaches the full angle just as the settled branch, which uses 360 * g, takes
                // over.
                p.rotate(360.0 * g * disco01);
                p.scale(escala, escala);
                const double exterior = lado / 2 + 3 * (kSombraLogoDifuminado * 0.57735 + 0.5);
                p.setPen(Qt::NoPen);
                p.setBrush(brilloLogo(QPointF(0, 0), lado / 2, kSombraLogoDifuminado));
                p.drawEllipse(QPointF(0, 0), exterior, exterior);
                const QPixmap& logo = pixmapLogo(lado * 1.1);
                p.setRenderHint(QPainter::Antialiasing, false);
                p.drawPixmap(QRectF(-lado / 2, -lado / 2, lado, lado), logo, QRectF(logo.rect()));
            }
            p.restore();
        }

        // The wordmark, rising into place.
        const QRectF marca = dis.palabra.united(dis.musica).adjusted(0, 0, 0, kDesplazamientoTitulo);
        if (et.titulo > 0 && zona.intersects(marca.toAlignedRect())) {
            p.save();
            p.setOpacity(et.titulo);
            p.translate(0, (1 - et.titulo) * kDesplazamientoTitulo);
            p.setFont(dis.fuenteLunavox);
            p.setPen(theme::kTexto);
            p.drawText(dis.palabra, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Lunavox"));
            // The letters spread from a spacing of 2 to 12 as the title appears, so the font and
            // the bounds of the text are worked out anew for each paint.
            const QFont fm = fuenteMarca(dis.tamanoMusica, 2 + 10 * et.titulo);
            p.setFont(fm);
            const QString musica = QStringLiteral("MUSIC");
            QRectF tinta =
                QFontMetricsF(fm).boundingRect(dis.musica, Qt::AlignHCenter | Qt::AlignTop, musica);
            // The gradient is fitted to the measured word and not to the row, which is as wide as
            // the window and would show only a middle slice of the colours.
            p.setPen(QPen(QBrush(theme::degradadoMarca(tinta)), 0));
            p.drawText(dis.musica, Qt::AlignHCenter | Qt::AlignTop, musica);
            p.restore();
        }

        if (et.barras > 0 && zona.intersects(dis.barras.united(dis.estado).toAlignedRect())) {
            p.save();
            p.setOpacity(et.barras);
            if (zona.intersects(dis.barras.toAlignedRect().adjusted(-1, -1, 1, 1)))
                pintarBarras(p, dis.barras, g);
            if (!zona.intersects(dis.estado.toAlignedRect())) {
                p.restore();
                return;
            }
            p.setFont(dis.fuenteEstado);
            // Without a running fade the new text counts as fully shown. During one, the two texts
            // share the row: at t = 0.25 the old one has 0.75 of the opacity and the new one 0.25.
            const double t = _intro->_fundidoEstado->enMarcha() ? _intro->_fundidoEstado->valor() : 1.0;
            if (t < 1 && !_intro->_estadoAnterior.isEmpty()) {
                p.setOpacity(et.barras * (1 - t));
                p.setPen(theme::kTextoTenue);
                p.drawText(dis.estado, Qt::AlignHCenter | Qt::AlignTop, _intro->_estadoAnterior);
            }
            p.setOpacity(et.barras * t);
            p.setPen(theme::kTextoTenue);
            p.drawText(dis.estado, Qt::AlignHCenter | Qt::AlignTop, _intro->_estado);
            p.restore();
        }
    }

    void pintarFondo(QPainter& p) {
        const double dpr = devicePixelRatioF();
        // Rounds up and adds a spare cell, so the enlarged picture always passes the right and
        // bottom edges. A width of 800 gives 101 cells, or 808 pixels.
        const QSize bajo((width() + kReduccionFondo - 1) / kReduccionFondo + 1,
                         (height() + kReduccionFondo - 1) / kReduccionFondo + 1);
        // The first band of a frame clears the flag, and the bands after it copy the same picture,
        // so no seam can show between them.
        if (_fondoSucio || _fondo.size() != bajo) {
            _fondoSucio = false;
            _ultimoFondo = Reloj::i().ahora();
            if (_fondo.size() != bajo) _fondo = QImage(bajo, QImage::Format_RGB32);
            // The blobs are translucent, so the old ones have to be wiped or the colours would
            // pile up with each refresh.
            _fondo.fill(theme::kFondo);
            QPainter b(&_fondo);
            b.setRenderHint(QPainter::Antialiasing);
            b.scale(1.0 / kReduccionFondo, 1.0 / kReduccionFondo);
            const double f = _intro->_fondo->valor();
            const double sn = std::sin(M_PI * f);
            const double W = width(), H = height();
            const double R = std::max(W, H) * kRadioBlob;
            struct Blob {
                QColor color;
                double opacidad, x, y, radio;
            };
            // `f` moves the centres one way and `sn`, which is 0 at both ends and 1 halfway, adds
            // a bulge to the path. The red blob goes from 15% to 25% of the width, and from 20%
            // down to 28% and back.
            const Blob blobs[] = {
                {theme::kAcento, 0.28, 0.15 + 0.1 * f, 0.2 + 0.08 * sn, R},
                {theme::kVioleta, 0.24, 0.85 - 0.12 * f, 0.35 + 0.1 * f, 0.9 * R},
                {theme::kAzul, 0.26, 0.5 + 0.1 * sn, 0.9 - 0.1 * f, R},
            };
            b.setPen(Qt::NoPen);
            for (const Blob& blob : blobs) {
                const QPointF c(blob.x * W, blob.y * H);
                QRadialGradient gr(c, blob.radio);
                gr.setColorAt(0, theme::alfa(blob.color, blob.opacidad));
                gr.setColorAt(1, theme::alfa(blob.color, 0));
                b.setBrush(gr);
                b.drawEllipse(c, blob.radio, blob.radio);
            }
            b.end();
            // Stretched once per refresh with the image scaler; every frame
            // then copies the part it repaints.
            ampliar(_fondo, _fondoGrande, bajo * kReduccionFondo * dpr, qRound(kReduccionFondo * dpr));
            // Set after the call because `ampliar` may replace the image, and a new one starts
            // with a ratio of 1.
            _fondoGrande.setDevicePixelRatio(dpr);
        }
        p.drawImage(QPoint(0, 0), _fondoGrande);
    }

    // Enlarges the small background by repeating its pixels. Its gradients
    // change by less than one colour level across a block, so this looks the
    // same as filtering, at a fraction of the cost.
    static void ampliar(const QImage& origen, QImage& destino, QSize tamano, int factor) {
        if (destino.size() != tamano) destino = QImage(tamano, QImage::Format_RGB32);
        std::vector<QRgb> fila(size_t(tamano.width()));
        for (int y = 0; y < tamano.height(); ++y) {
            // A source row is widened once and then copied for the rows that follow: with a factor
            // of 8, rows 0 to 7 share one widening. The indices are clamped because the factor is
            // rounded. At ratio 1.05 it is 8, not 8.4, so a width of 848 asks for cell 105 when
            // the last is 100.
            if (y % factor == 0) {
                const auto* o = reinterpret_cast<const QRgb*>(
                    origen.constScanLine(std::min(y / factor, origen.height() - 1)));
                for (int x = 0; x < tamano.width(); ++x)
                    fila[size_t(x)] = o[std::min(x / factor, origen.width() - 1)];
            }
            std::memcpy(destino.scanLine(y), fila.data(), fila.size() * sizeof(QRgb));
        }
    }

    static void pintarBarras(QPainter& p, const QRectF& caja, double g) {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < kBarras; ++i) {
            // Three whole waves per turn, so the bars do not jump when the turn starts over. The
            // 0.9 radians between neighbours make the wave travel along the row.
            const double h = std::sin(0.9 * i + 6 * M_PI * g) * 0.5 + 0.5;
            // Between 6 and 26 pixels, the upper end being kAltoBarras. A taller bar would leave
            // the area that `tic` repaints.
            const double alto = 6 + 20 * h;
            const QRectF barra(caja.left() + i * (kAnchoBarra + 2 * kMargenBarra) + kMargenBarra,
                               caja.bottom() - alto, kAnchoBarra, alto);
            QLinearGradient gr(barra.bottomLeft(), barra.topLeft());
            gr.setColorAt(0, theme::kAcento);
            gr.setColorAt(1, theme::kVioleta);
            p.setBrush(gr);
            p.drawRoundedRect(barra, kRadioBarra, kRadioBarra);
        }
    }

    // The disc's still part: the black circle and its grooves.
    const QPixmap& pixmapDisco(double d) {
        const double dpr = devicePixelRatioF();
        const int lado = qCeil(d * dpr);
        // The width in device pixels is the cache key, here and in the other getters. A disc of
        // 330 at ratio 1.25 needs 413 pixels, so a change of ratio alone also redraws it.
        if (_disco.width() == lado) return _disco;
        _disco = QPixmap(lado, lado);
        _disco.setDevicePixelRatio(dpr);
        _disco.fill(Qt::transparent);
        QPainter p(&_disco);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = d / 2;
        const QPointF c(r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kDisco);
        p.drawEllipse(c, r, r);
        // Grooves from half the radius out, 0.035 apart.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme::alfa(Qt::white, 0.09), 1));
        // Draws 14 circles, from 0.5 to 0.955 of the radius.
        for (double k = 0.5; k < 0.97; k += 0.035)
            p.drawEllipse(c, r * k, r * k);
        return _disco;
    }

    // The settled disc at turn `g`: the grooves, the turning sheen, the
    // rim, and the logo's glow over them. What does not
    // change is worked out once per size (each pixel's angle and coverage),
    // so a frame is a few table look-ups per pixel.
    const QImage& capaCaja(double d, double g) {
        const QPixmap& disco = pixmapDisco(d);
        const double dpr = disco.devicePixelRatio();
        const int lado = disco.width();
        if (_capaCaja.width() != lado) {
            // No turn matches -1, so the freshly emptied layer cannot be returned as finished by
            // the comparison with `g` further down.
            _claveCaja = -1;
            _capaCaja = QImage(lado, lado, QImage::Format_ARGB32_Premultiplied);
            _capaCaja.setDevicePixelRatio(dpr);
            _baseCaja = QImage(lado, lado, QImage::Format_ARGB32_Premultiplied);
            _baseCaja.fill(Qt::transparent);
            const QPixmap& base = pixmapDisco(d);
            const int desplazamiento = (lado - base.width()) / 2;
            {
                QPainter bp(&_baseCaja);
                bp.drawImage(QPoint(desplazamiento, desplazamiento),
                             base.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
            }
            const double c = lado / 2.0;
            const double radioAro = base.width() / 2.0 - 1 * dpr;  // centre line of the 2-pixel rim
            _indiceAngulo.assign(size_t(lado) * lado, 0);
            _dentro.assign(size_t(lado) * lado, 0);
            _aro.clear();
            for (int y = 0; y < lado; ++y)
                for (int x = 0; x < lado; ++x) {
                    // Measured at the pixel's centre, hence the half.
                    const double dx = x + 0.5 - c, dy = y + 0.5 - c;
                    double a = std::atan2(dy, dx) / (2 * M_PI);  // clockwise on screen, y pointing down
                    if (a < 0) a += 1;
                    const double rr = std::hypot(dx, dy);
                    const size_t i = size_t(y) * lado + x;
                    // The angle from 0 to 1 becomes a table index: six o'clock is 0.25, index 512.
                    // The limit catches an angle that rounds up to exactly 1.
                    _indiceAngulo[i] = quint16(std::min(int(a * kPasosBrillo), kPasosBrillo - 1));
                    // A one-pixel ramp ending the sheen at the rim's centre line. A pixel lying
                    // right on that line gets 0.5, stored as 128.
                    _dentro[i] = quint8(qRound(std::clamp(radioAro - rr + 0.5, 0.0, 1.0) * 255));
                    // Full cover near the centre line, then a one-pixel fall to nothing. At ratio
                    // 1 a pixel is fully covered up to 0.5 away and not at all from 1.5.
                    const double cubre = std::clamp(1 * dpr + 0.5 - std::abs(rr - radioAro), 0.0, 1.0);
                    if (cubre > 0)
                        _aro.push_back({quint32(i), float(dx), float(dy), quint16(qRound(cubre * 256))});
                }
            _radioCaja = base.width() / 2.0;
            _capaCaja.fill(Qt::transparent);
            _filasCaja.assign(size_t(lado), {0, 0});
            for (int y = 0; y < lado; ++y) {
                const auto* b = reinterpret_cast<const QRgb*>(_baseCaja.constScanLine(y));
                int x0 = lado, x1 = 0;
                for (int x = 0; x < lado; ++x)
                    if (qAlpha(b[x]) || _dentro[size_t(y) * lado + x]) {
                        x0 = std::min(x0, x);
                        x1 = x + 1;
                    }
                // A row with nothing to draw leaves x0 at `lado` and x1 at 0. Taking the smaller
                // value makes it the empty span 0 to 0, which the pixel loop skips.
                _filasCaja[size_t(y)] = {std::min(x0, x1), x1};
            }
            // The settled logo: its glow (round, so it never turns) and the label.
            const double ladoEtiqueta = kLadoLogo * d * (1 - kMenguaLogo);
            const QPixmap& sombra = pixmapSombraLogo(ladoEtiqueta);
            _sombraCaja = QImage(lado, lado, QImage::Format_ARGB32_Premultiplied);
            _sombraCaja.fill(Qt::transparent);
            {
                QPainter sp(&_sombraCaja);
                sp.drawImage(QPoint((lado - sombra.width()) / 2, (lado - sombra.height()) / 2),
                             sombra.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
            }

            // The sheen's stops, clockwise from three o'clock.
            const double paradas[][2] = {{0, 0},       {0.08, 0.13}, {0.18, 0}, {0.5, 0},
                                         {0.58, 0.09}, {0.68, 0},    {1, 0}};
            for (int i = 0; i < kPasosBrillo; ++i) {
                const double t = double(i) / kPasosBrillo;
                double v = 0;
                for (int k = 0; k + 1 < 7; ++k)
                    if (t >= paradas[k][0] && t <= paradas[k + 1][0]) {
                        // Linear between two stops. At t = 0.04 the value is halfway to 0.13, that
                        // is 0.065, stored as 17. The peaks become 33 and 23.
                        const double u = (t - paradas[k][0]) / (paradas[k + 1][0] - paradas[k][0]);
                        v = paradas[k][1] + u * (paradas[k + 1][1] - paradas[k][1]);
                    }
                _alfaBrillo[i] = quint8(qRound(v * 255));
            }
            // Qt paints the brand gradient once into a strip one pixel high, and the rim then
            // reads its colours from a table instead of evaluating stops for each pixel.
            QImage tira(kPasosAro, 1, QImage::Format_ARGB32_Premultiplied);
            QPainter tp(&tira);
            QLinearGradient lineal(0, 0, kPasosAro, 0);
            lineal.setStops(theme::degradadoMarca(QRectF(0, 0, 1, 1)).stops());
            tp.fillRect(tira.rect(), lineal);
            tp.end();
            for (int i = 0; i < kPasosAro; ++i)
                _colorAro[i] = tira.pixel(i, 0);
        }
        if (_claveCaja == g) return _capaCaja;  // one per frame, whatever the bands
        _claveCaja = g;

        // x over y, premultiplied, with y's share given as 0..256.
        const auto escalar = [](QRgb p, uint k) {
            // Scales two channels per multiplication, each with 8 empty bits above it to grow
            // into. `k` must not exceed 256, which leaves the colour unchanged; with 128, a
            // channel of 200 becomes 100.
            return (((p & 0xff00ff) * k >> 8) & 0xff00ff) | (((p >> 8 & 0xff00ff) * k) & 0xff00ff00);
        };
        // The turn in table steps, so 0.25 is 512. Subtracting the floor keeps it in range for
        // whatever `g` comes in.
        const int giro = int((g - std::floor(g)) * kPasosBrillo);
        // The arrays are walked with one running index, which works because rows of 32-bit pixels
        // have no padding.
        const auto* base = reinterpret_cast<const QRgb*>(_baseCaja.constBits());
        const auto* sombra = reinterpret_cast<const QRgb*>(_sombraCaja.constBits());
        auto* px = reinterpret_cast<QRgb*>(_capaCaja.bits());
        for (int y = 0; y < lado; ++y) {
            const auto [desde, hasta] = _filasCaja[size_t(y)];
            for (size_t i = size_t(y) * lado + desde, fin = size_t(y) * lado + hasta; i < fin; ++i) {
                QRgb v = base[i];
                if (const uint dentro = _dentro[i]) {
                    // Turns the sheen by shifting the look-up instead of the picture. The mask
                    // wraps negative results: index 100 at a quarter turn is 100 - 512 = -412,
                    // which becomes 1636.
                    const uint a =
                        (_alfaBrillo[(_indiceAngulo[i] - giro) & (kPasosBrillo - 1)] * dentro) >> 8;
                    // The multiplication writes `a` into all four bytes, which is premultiplied
                    // white. With a = 32 a full channel becomes 32 + 223 = 255, so no byte
                    // overflows into its neighbour.
                    if (a) v = a * 0x01010101u + escalar(v, 256 - a);
                }
                if (const QRgb sm = sombra[i]) v = sm + escalar(v, 256 - qAlpha(sm));
                px[i] = v;
            }
        }
        // The rim, coloured by the brand gradient turned with the disc.
        const double r = _radioCaja;
        const double cosf = std::cos(2 * M_PI * g), senf = std::sin(2 * M_PI * g);
        for (const PixelAro& q : _aro) {
            // Turns the pixel's offset back by the current angle, which looks up the colour it has
            // on the unturned disc.
            const double xr = q.dx * cosf + q.dy * senf, yr = -q.dx * senf + q.dy * cosf;
            // Position along the diagonal of the disc's square: 0 at the top left corner, 0.5 at
            // the centre, 1 at the bottom right. The rim itself only reaches from about 0.15 to
            // 0.85.
            const double u = std::clamp((xr + yr + 2 * r) / (4 * r), 0.0, 1.0);
            const QRgb c = _colorAro[std::min(int(u * kPasosAro), kPasosAro - 1)];
            px[q.indice] = escalar(c, q.cubre) + escalar(px[q.indice], 256 - q.cubre);
        }
        return _capaCaja;
    }

    // The sheen: two soft highlights across from each other. Stops are given
    // clockwise from three o'clock; the conical gradient runs the other way.
    const QPixmap& pixmapBrilloDisco(double d) {
        const double dpr = devicePixelRatioF();
        const int lado = qCeil(d * dpr);
        if (_brilloDisco.width() == lado) return _brilloDisco;
        _brilloDisco = QPixmap(lado, lado);
        _brilloDisco.fill(Qt::transparent);
        QPainter p(&_brilloDisco);
        p.setRenderHint(QPainter::Antialiasing);
        // This pixmap keeps a ratio of 1, so the scaling is done by hand. Whoever draws it must
        // give the source rectangle in pixels, as `pintarEscena` does.
        p.scale(dpr, dpr);
        const double r = d / 2;
        const QPointF c(r, r);
        QConicalGradient brillo(c, 0);
        const struct {
            double parada;
            double opacidad;
        } paradas[] = {{0, 0}, {0.08, 0.13}, {0.18, 0}, {0.5, 0}, {0.58, 0.09}, {0.68, 0}};
        for (const auto& pa : paradas)
            brillo.setColorAt(1.0 - pa.parada, theme::alfa(Qt::white, pa.opacidad));
        // The stop at 0 was mirrored to position 1, which is the same direction as position 0.
        // Giving both the same transparent white leaves no seam at three o'clock.
        brillo.setColorAt(0, theme::alfa(Qt::white, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(brillo);
        p.drawEllipse(c, r - 1, r - 1);
        return _brilloDisco;
    }

    // The settled logo's glow, drawn once.
    const QPixmap& pixmapSombraLogo(double lado) {
        const double dpr = devicePixelRatioF();
        const double exterior = lado / 2 + 3 * (kSombraLogoDifuminado * 0.57735 + 0.5);
        const int px = qCeil(2 * exterior * dpr);
        if (_sombraLogo.width() == px) return _sombraLogo;
        _sombraLogo = QPixmap(px, px);
        _sombraLogo.setDevicePixelRatio(dpr);
        _sombraLogo.fill(Qt::transparent);
        QPainter p(&_sombraLogo);
        p.setRenderHint(QPainter::Antialiasing);
        // Taken from the rounded-up pixel size and not from `exterior`, so the glow stays centred
        // in its picture.
        const QPointF c(px / dpr / 2, px / dpr / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(brilloLogo(c, lado / 2, kSombraLogoDifuminado));
        p.drawEllipse(c, exterior, exterior);
        return _sombraLogo;
    }

    const QPixmap& pixmapBrillo(double d) {
        const double dpr = devicePixelRatioF();
        const double lado = kLadoBrillo * d;
        const int px = qCeil(lado * dpr);
        if (_brillo.width() == px) return _brillo;
        _brillo = QPixmap(px, px);
        _brillo.setDevicePixelRatio(dpr);
        _brillo.fill(Qt::transparent);
        QPainter p(&_brillo);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(lado / 2, lado / 2);
        QRadialGradient g(c, lado / 2);
        g.setColorAt(0, theme::alfa(theme::kVioleta, 0.40));
        g.setColorAt(0.5, theme::alfa(theme::kAcento, 0.13));
        g.setColorAt(1, theme::alfa(theme::kAcento, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, lado / 2, lado / 2);
        return _brillo;
    }

    // The logo at `lado` (its largest while it springs in, its label size after).
    const QPixmap& pixmapLogo(double lado) {
        const double dpr = devicePixelRatioF();
        const int px = qCeil(lado * dpr);
        if (_logo.width() == px) return _logo;
        _logo = QPixmap(px, px);
        _logo.fill(Qt::transparent);
        QPainter p(&_logo);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer svg(QString::fromLatin1(kLogo));
        svg.render(&p, QRectF(0, 0, px, px));
        return _logo;
    }

    // The parent widget, not owned. The scene reads the intro's private clocks and texts through
    // it.
    Intro* _intro;
    std::unique_ptr<Disposicion> _disposicion;
    QImage _fondo;
    // Used only by the exit, to fade the scene as a whole.
    QImage _capa;
    QPixmap _disco, _brilloDisco, _brillo, _logo, _sombraLogo;
    QImage _fondoGrande;
    QImage _capaCaja, _baseCaja, _sombraCaja;
    double _claveCaja = -1;
    std::vector<std::pair<int, int>> _filasCaja;  // per row, the span of pixels the disc touches
    double _radioCaja = 0;
    // One pixel of the rim: its place in the layer, its offset from the centre so that the
    // gradient can be turned, and its cover, where 256 hides what lies below.
    struct PixelAro {
        quint32 indice;
        float dx, dy;
        quint16 cubre;  // 0..256
    };
    std::vector<quint16> _indiceAngulo;
    std::vector<quint8> _dentro;  // how much of the pixel lies inside the rim, 0..255
    std::vector<PixelAro> _aro;
    // Must stay a power of two, because the look-up wraps with a mask, and small enough for its
    // indices to fit in 16 bits.
    static constexpr int kPasosBrillo = 2048;
    static constexpr int kPasosAro = 512;
    quint8 _alfaBrillo[kPasosBrillo] = {};
    QRgb _colorAro[kPasosAro] = {};
    bool _fondoSucio = true;
    qint64 _ultimoFondo = -kRefrescoFondoMs;
    qint64 _ultimoTic = -1;
};

// ---------------------------------------------------------------------------

Intro::Intro(std::function<QWidget*()> construir, QWidget* padre)
    : QWidget(padre),
      _construir(std::move(construir)),
      _entrada(new Ciclo(kEntradaMs, Ciclo::Modo::UnaVez, this)),
      _giro(new Ciclo(kGiroMs, Ciclo::Modo::Repetir, this)),
      _fondo(new Ciclo(kFondoMs, Ciclo::Modo::IdaYVuelta, this)),
      _salida(new Ciclo(kSalidaMs, Ciclo::Modo::UnaVez, this)),
      _fundidoEstado(new Animacion(this)),
      _estado(QString::fromUtf8(kEstadoInicial)) {
    setObjectName(QStringLiteral("intro"));
    auto* escena = new EscenaIntro(this);
    escena->setObjectName(QStringLiteral("escenaIntro"));
    escena->setAccessibleName(_estado);
    _escena = escena;
    for (Ciclo* c : {_entrada, _giro, _fondo, _salida}) {
        c->soloALaVista(this);
        // The scene is the receiver, so Qt drops these connections by itself when the scene is
        // deleted at the end of the exit.
        connect(c, &Ciclo::cambio, escena, &EscenaIntro::tic);
    }
    connect(_salida, &Ciclo::terminado, this, &Intro::_alTerminarSalida);
}

Intro::~Intro() = default;

// The size is 55% of the shorter side, rounded down, within 180 and 340: 600 gives 330, 300 would
// give 165 and is raised to 180, and 800 would give 440 and is lowered to 340.
int Intro::diametroDisco(QSize tamano) {
    const int S = std::min(tamano.width(), tamano.height());
    return std::clamp(int(std::floor(S * kFraccionDisco)), kDiscoMinimo, kDiscoMaximo);
}

// The status fade is not counted, so this can be false while a text is still changing.
bool Intro::relojesEnMarcha() const {
    return _entrada->enMarcha() || _giro->enMarcha() || _fondo->enMarcha() || _salida->enMarcha();
}

// Repeating the current text starts no fade. One previous text is kept, so a change during a fade
// drops the oldest text and fades from the latest one. Once the scene is gone the text is just
// stored.
void Intro::ponerEstado(const QString& texto) {
    if (texto == _estado) return;
    _estadoAnterior = _estado;
    _estado = texto;
    if (_escena) {
        _escena->setAccessibleName(texto);
        _fundidoEstado->iniciar(0, 1, theme::kFundidoTexto, QEasingCurve(QEasingCurve::Linear),
                                [this](double) {
                                    if (_escena) static_cast<EscenaIntro*>(_escena)->tic();
                                });
    }
}

void Intro::marcarListo() {
    if (_listo) return;
    // Set before the page is built, so a call made from inside `_construir` returns at once
    // instead of building a second page.
    _listo = true;
    if (_construir) {
        QWidget* pagina = _construir();
        if (pagina) {
            pagina->setParent(this);
            pagina->setGeometry(rect());
            pagina->show();
            _pagina = pagina;
            // A newly added child lies on top of its siblings, so the scene has to be raised again
            // to keep covering the page.
            if (_escena) _escena->raise();
        }
    }
    // From here on clicks go through the scene to the page, even though the scene is still what is
    // seen.
    if (_escena) _escena->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_pagina) _pagina->setFocus(Qt::OtherFocusReason);
}

// Can be called more than once. A call during the exit only waits for its end, one after it
// returns at once, and one before `marcarListo` runs that first.
QCoro::Task<> Intro::salir() {
    if (!_listo) marcarListo();
    if (!_escena) co_return;
    if (!_salida->enMarcha()) {
        if (_pagina) {
            // Lay the page out now so the picture taken of it is final.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // The exit zooms this picture rather than the live page, so the page need not be
            // painted anew for each frame.
            _instantanea = _pagina->grab();
        }
        _salida->iniciar();
    }
    co_await qCoro(this, &Intro::terminada);
}

// Runs when the exit clock ends. The clocks and the status fade are stopped before the scene they
// drive is deleted.
void Intro::_alTerminarSalida() {
    _giro->parar();
    _fondo->parar();
    _entrada->parar();
    _fundidoEstado->parar();
    _instantanea = QPixmap();
    if (_escena) {
        delete _escena;
        _escena = nullptr;
    }
    marcar("inicio_mostrado");
    // Emitted last, so code waiting in `salir` resumes with the scene gone and the page uncovered.
    emit terminada();
}

void Intro::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Hiding and showing the intro again sends another show event, which must not restart the
    // entrance.
    if (_mostrada) return;
    _mostrada = true;
    _entrada->iniciar();
    _giro->iniciar();
    _fondo->iniciar();
    if (_alMostrarse) {
        // Moved out, so it can run only once. The call is queued to run after this event has
        // returned, and the guarded pointer covers an intro destroyed in between.
        auto f = std::move(_alMostrarse);
        QPointer<Intro> yo(this);
        QMetaObject::invokeMethod(
            this,
            [yo, f] {
                if (yo) f(yo);
            },
            Qt::QueuedConnection);
    }
}

void Intro::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The new size reaches the scene's own `resizeEvent`, which drops its caches. The page is
    // resized even while covered, so it already fits when it is revealed.
    if (_escena) _escena->setGeometry(rect());
    if (_pagina) _pagina->setGeometry(rect());
}

}  // namespace lunavox::ui

#include "intro.moc"
