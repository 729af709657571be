/*
 * Opens the full-window player and works out the colour that goes with a cover. abrirReproductor
 * pushes the page, flies the cover into it, waits for the page to be popped and flies the cover
 * back; reproductorAbierto stays true from the push to the pop. A flight is an overlay that paints
 * snapshots while the real covers are transparent, and it looks its target up again at each step.
 * colorDePortada takes a song's cover through colorPrimario and ajustarColorPortada and keeps the
 * result in a map by address, falling back to colorBase.
 */
#include "reproductor.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "theme.h"
#include "ui/animacion.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/imagenes.h"
#include "ui/nav.h"
#include "ui/navegador.h"

namespace lunavox::ui {

namespace {

constexpr int kDuracionEntrada = 380;
constexpr int kPortadaProvisional = 320;
constexpr double kRadioPortadaGrande = 12;
constexpr int kLadoMuestra = 64;
constexpr double kLuminosidad = 0.38;
constexpr double kSaturacionMin = 0.25;
constexpr double kSaturacionMax = 0.75;
constexpr double kFactorSaturacion = 0.9;

QHash<QString, QColor>& coloresPortada() {
    static QHash<QString, QColor> mapa;
    return mapa;
}

double radioDe(const QWidget* w) {
    if (auto* c = qobject_cast<const Cover*>(w)) return c->opciones().radio;
    return 0;
}

QRectF rectEn(const QWidget* capa, const QWidget* w) {
    return QRectF(capa->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), QSizeF(w->size()));
}

QRectF mezclar(const QRectF& a, const QRectF& b, double t) {
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    return {m(a.x(), b.x()), m(a.y(), b.y()), m(a.width(), b.width()), m(a.height(), b.height())};
}

// Stands in for the full-screen player until its screen exists: the title and
// the cover, large, so the cover has somewhere to land.
QWidget* paginaProvisional(QWidget* origen) {
    auto* pagina = new PaginaSimple(QStringLiteral("Reproduciendo"));
    // A full-window page: nothing of the shell shows through while it slides.
    QPalette paleta = pagina->palette();
    paleta.setColor(QPalette::Window, theme::kFondo);
    pagina->setPalette(paleta);
    pagina->setAutoFillBackground(true);
    auto* capa = qobject_cast<QVBoxLayout*>(pagina->layout());
    if (auto* c = qobject_cast<Cover*>(origen); c && capa) {
        Cover::Opciones o = c->opciones();
        o.lado = kPortadaProvisional;
        o.radio = kRadioPortadaGrande;
        auto* grande = new Cover(o, pagina);
        // The shared name is what lets elementoCompartido find this cover as the landing place.
        grande->setObjectName(QString::fromLatin1(kPortadaActual));
        grande->setAccessibleName(c->accessibleName());
        capa->insertWidget(1, grande, 0, Qt::AlignCenter);
        capa->addStretch(1);
    }
    return pagina;
}

}  // namespace

// Gives the first visible, non-empty widget named etiqueta, starting with dentro itself, which
// findChildren leaves out. excepto rules out a whole subtree: itself and its descendants.
QWidget* elementoCompartido(QWidget* dentro, const QString& etiqueta, const QWidget* excepto) {
    if (!dentro) return nullptr;
    auto valido = [&](QWidget* w) {
        return w->isVisible() && !w->size().isEmpty() &&
               (!excepto || (w != excepto && !excepto->isAncestorOf(w)));
    };
    if (dentro->objectName() == etiqueta && valido(dentro)) return dentro;
    for (QWidget* w : dentro->findChildren<QWidget*>(etiqueta))
        if (valido(w)) return w;
    return nullptr;
}

VueloElemento::VueloElemento(QWidget* capa, QWidget* desde, std::function<QWidget*()> hacia, int ms,
                             const QEasingCurve& curva)
    : QWidget(capa), _desde(desde), _hacia(std::move(hacia)), _anim(new Animacion(this)) {
    setObjectName(QStringLiteral("vueloPortada"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(capa->rect());
    // Taken before the source turns transparent. Both ends start at the source's place, so with no
    // target yet the picture stays where it is.
    _imagenDesde = desde->grab();
    _rectDesde = _rectHacia = rectEn(capa, desde);
    _radioDesde = _radioHacia = radioDe(desde);
    opacidadWidget(desde, 0);
    _seguir();
    show();
    raise();
    _anim->iniciar(
        0, 1, ms, curva,
        [this](double t) {
            _t = t;
            _seguir();
            update();
        },
        [this] { _aterrizar(); });
}

VueloElemento::~VueloElemento() {
    // Covers the overlay being destroyed in mid-flight with its parent, which would otherwise
    // leave the real covers transparent.
    _mostrarExtremos();
}

QRectF VueloElemento::marco() const {
    return mezclar(_rectDesde, _rectHacia, _t);
}

void VueloElemento::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = marco();
    const double radio = _radioDesde + (_radioHacia - _radioDesde) * _t;
    QPainterPath camino;
    camino.addRoundedRect(r, radio, radio);
    p.setClipPath(camino);
    p.drawPixmap(r, _imagenDesde, _imagenDesde.rect());
    if (!_imagenHacia.isNull()) {
        // Only the arriving picture fades; the first stays at full strength beneath it, so the
        // frame does not turn see-through halfway.
        p.setOpacity(_t);
        p.drawPixmap(r, _imagenHacia, _imagenHacia.rect());
    }
}

// Where the target stands now; it keeps the last place it was seen at.
void VueloElemento::_seguir() {
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    // Asked again at each step: the target may appear late, move with its sliding page or be
    // replaced by another widget.
    QWidget* h = _hacia ? _hacia() : nullptr;
    if (!h || h->width() <= 0 || h->height() <= 0) return;
    // On a new target the former one is shown again, and the snapshot is taken before the new one
    // is hidden.
    if (h != _destino) {
        if (_destino) opacidadWidget(_destino, 1);
        _destino = h;
        _imagenHacia = h->grab();
        _radioHacia = radioDe(h);
        opacidadWidget(h, 0);
    }
    _rectHacia = rectEn(parentWidget(), h);
}

void VueloElemento::_aterrizar() {
    _mostrarExtremos();
    hide();
    // Deferred, because this runs inside a callback of the animation that the overlay itself
    // holds.
    deleteLater();
}

void VueloElemento::_mostrarExtremos() {
    if (_desde) opacidadWidget(_desde, 1);
    if (_destino) opacidadWidget(_destino, 1);
}

VueloElemento* volarElemento(QWidget* capa, QWidget* desde, std::function<QWidget*()> hacia, int ms,
                             const QEasingCurve& curva) {
    if (!capa || !desde) return nullptr;
    return new VueloElemento(capa, desde, std::move(hacia), ms, curva);
}

Observable<bool>& reproductorAbierto() {
    static Observable<bool> abierto(false);
    return abierto;
}

QCoro::Task<> abrirReproductor(Paginas* paginas) {
    if (reproductorAbierto().valor()) co_return;
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz) co_return;
    // Raised before the first suspension, so a second call while the player is open returns at
    // once; set after the navigator check, so a failed open leaves it false.
    reproductorAbierto().poner(true);
    const QString etiqueta = QString::fromLatin1(kPortadaActual);
    // Looked up before the push, while the new page's cover, which may bear the same name, can't
    // be found instead.
    QWidget* origen = elementoCompartido(raiz->window(), etiqueta);
    QWidget* pagina = nullptr;
    if (paginas) pagina = paginas->pagina(Destino{.tipo = Destino::Tipo::Reproductor});
    if (!pagina) pagina = paginaProvisional(origen);
    pagina->setObjectName(QStringLiteral("pantallaReproductor"));
    QPointer<QWidget> vigilada(pagina);
    QPointer<Navegador> capa(raiz);
    OpcionesRuta o;
    o.transicion = Transicion::DesdeAbajo;
    o.duracion = kDuracionEntrada;
    // QCoro tasks start on the call, not on co_await, so the push is under way before the flight
    // is laid over it.
    auto ruta = raiz->empujar(pagina, o);
    if (origen)
        volarElemento(
            raiz, origen, [vigilada, etiqueta] { return elementoCompartido(vigilada, etiqueta); },
            kDuracionEntrada, theme::kCurvaSalida);
    co_await std::move(ruta);
    // The page is on its way out but still shown: its cover flies back to
    // whichever surface shows the current song now.
    if (capa && vigilada) {
        if (QWidget* desde = elementoCompartido(vigilada, etiqueta))
            volarElemento(
                capa, desde,
                [capa, vigilada, etiqueta]() -> QWidget* {
                    // The leaving page is still in the window, so it is excluded, or the cover
                    // would find itself as its target.
                    return capa ? elementoCompartido(capa->window(), etiqueta, vigilada) : nullptr;
                },
                kDuracionEntrada, QEasingCurve(QEasingCurve::InCubic));
    }
    // Lowered as the return flight begins, not when it lands: volarElemento does not wait.
    reproductorAbierto().poner(false);
}

QColor colorBase(const Song& cancion) {
    if (auto c = colorHex(cancion.color)) return QColor::fromRgba(c->rgba());
    return theme::kAzul;
}

std::optional<QColor> colorPrimario(const QImage& imagen) {
    if (imagen.isNull()) return std::nullopt;
    // Squeezing to 64 by 64 bounds the work at 4096 pixels, and RGB32 lets each row be read as
    // QRgb.
    const QImage m = imagen.scaled(kLadoMuestra, kLadoMuestra, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    // A quantiser over 36 hue sectors: each pixel votes for its hue with its
    // colourfulness, so a large grey background does not win over the
    // colour that gives the picture its character.
    constexpr int kSectores = 36;
    std::array<double, kSectores> peso{};
    std::array<double, kSectores> sumaS{}, sumaH{};
    double grises = 0;
    for (int y = 0; y < m.height(); ++y) {
        const auto* fila = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < m.width(); ++x) {
            const QColor c = QColor::fromRgb(fila[x]);
            const double s = c.hsvSaturationF();
            const double v = c.valueF();
            const double croma = s * v;
            // Saturation 0.5 at value 0.2 gives 0.1 and does not vote. A pixel without hue reports
            // -1, which can't index a sector.
            if (croma < 0.12 || c.hsvHue() < 0) {
                grises += 1;
                continue;
            }
            const int sector = std::min(kSectores - 1, c.hsvHue() * kSectores / 360);
            peso[sector] += croma;
            sumaS[sector] += c.hslSaturationF() * croma;
            sumaH[sector] += c.hsvHue() * croma;
        }
    }
    int mejor = -1;
    double maximo = 0;
    // Two adjacent sectors of 4 score 4 + 2 = 6 each and beat a lone 5; on a tie the lower index
    // stays.
    for (int i = 0; i < kSectores; ++i) {
        // Neighbouring sectors count too, so a hue on a border is not split.
        const double p = peso[i] + 0.5 * (peso[(i + 1) % kSectores] + peso[(i + kSectores - 1) % kSectores]);
        if (p > maximo) {
            maximo = p;
            mejor = i;
        }
    }
    if (mejor < 0 || peso[mejor] <= 0) {
        // A grey picture: a grey primary.
        return QColor::fromHslF(0, 0, 0.7);
    }
    // The averages use the winning sector alone, which spans 10 degrees, so hues 359 and 1 are
    // never averaged into 180. Hue 20 at weight 0.6 and 26 at 0.2 give 21.5.
    const double hue = sumaH[mejor] / peso[mejor];
    const double sat = sumaS[mejor] / peso[mejor];
    // Dark schemes take their primary as a light tone of the source colour.
    return QColor::fromHslF(std::clamp(hue / 360.0, 0.0, 1.0), std::clamp(sat, 0.0, 1.0), 0.8);
}

QColor ajustarColorPortada(const QColor& primario) {
    const double h = std::max(0.0, double(primario.hslHueF()));
    // Full saturation gives 0.9, cut to 0.75; 0.5 gives 0.45; 0 is raised to 0.25.
    const double s =
        std::clamp(kFactorSaturacion * primario.hslSaturationF(), kSaturacionMin, kSaturacionMax);
    return QColor::fromHslF(h, s, kLuminosidad);
}

void olvidarColoresPortada() {
    coloresPortada().clear();
}

// The song is taken by value, so it lasts through the wait; imagenes is a reference and must
// outlive the coroutine.
QCoro::Task<QColor> colorDePortada(Song cancion, Imagenes& imagenes, int limiteMs) {
    const QColor base = colorBase(cancion);
    if (!cancion.cover || cancion.cover->isEmpty()) co_return base;
    const QString direccion = *cancion.cover;
    if (auto it = coloresPortada().constFind(direccion); it != coloresPortada().cend()) co_return *it;
    // The picture the covers already show, else the download they share.
    std::optional<QImage> img = imagenes.mayorEnCache(direccion);
    if (!img) img = co_await imagenes.esperar(direccion, kLadoMuestra, std::chrono::milliseconds(limiteMs));
    // Failures return the base colour without storing it, so a later call tries the cover again.
    if (!img) co_return base;
    const auto primario = colorPrimario(*img);
    if (!primario) co_return base;
    const QColor c = ajustarColorPortada(*primario);
    coloresPortada().insert(direccion, c);
    co_return c;
}

}  // namespace lunavox::ui
