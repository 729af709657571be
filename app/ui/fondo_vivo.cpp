#include "fondo_vivo.h"

#include <QBackingStore>
#include <QCache>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWindow>
#include <cmath>
#include <cstring>
#include <numbers>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "audio/handler.h"
#include "downloads.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/imagenes.h"
#include "ui/visibilidad.h"

namespace lunavox::ui {

namespace {

constexpr int kBlurCacheados = 12;
constexpr double kEscalaBase = 1.6;
constexpr double kEscalaVaiven = 0.15;
constexpr double kGiro = 0.25;
constexpr double kDerivaX = 30;
constexpr double kDerivaY = 40;

int gDesenfoques = 0;

// Blurred covers by the picture's key, for the process: reopening the
// player, or going back to a song, blurs nothing again.
QCache<QString, QImage>& desenfocadas() {
    static QCache<QString, QImage> c(kBlurCacheados);
    return c;
}

// One box pass of radius `r` along rows (or columns) of a premultiplied image.
void cajaEn(QImage& img, int r, bool filas) {
    const int w = img.width(), h = img.height();
    const int lineas = filas ? h : w;
    const int largo = filas ? w : h;
    std::vector<quint32> suma(4);
    std::vector<QRgb> copia(largo);
    const int ventana = 2 * r + 1;
    for (int l = 0; l < lineas; ++l) {
        auto px = [&](int k) -> QRgb& {
            return filas ? reinterpret_cast<QRgb*>(img.scanLine(l))[k]
                         : reinterpret_cast<QRgb*>(img.scanLine(k))[l];
        };
        for (int k = 0; k < largo; ++k)
            copia[k] = px(k);
        quint32 a = 0, rr = 0, g = 0, b = 0;
        auto leer = [&](int k) -> QRgb { return k < 0 || k >= largo ? 0u : copia[k]; };
        for (int k = -r; k <= r; ++k) {
            const QRgb c = leer(k);
            a += qAlpha(c), rr += qRed(c), g += qGreen(c), b += qBlue(c);
        }
        for (int k = 0; k < largo; ++k) {
            px(k) = qRgba(int(rr / ventana), int(g / ventana), int(b / ventana), int(a / ventana));
            const QRgb sale = leer(k - r), entra = leer(k + r + 1);
            a += qAlpha(entra) - qAlpha(sale);
            rr += qRed(entra) - qRed(sale);
            g += qGreen(entra) - qGreen(sale);
            b += qBlue(entra) - qBlue(sale);
        }
    }
}

}  // namespace

QImage desenfocar(const QImage& imagen, double sigma) {
    if (imagen.isNull()) return {};
    ++gDesenfoques;
    // Three box passes of this width have the variance of the Gaussian.
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    const int margen = int(std::ceil(3 * sigma));
    QImage img(imagen.width() + 2 * margen, imagen.height() + 2 * margen,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.drawImage(margen, margen, imagen);
    }
    for (int pasada = 0; pasada < 3; ++pasada) {
        cajaEn(img, r, true);
        cajaEn(img, r, false);
    }
    return img;
}

FondoVivo::FondoVivo(Contexto ctx, QWidget* padre)
    : QWidget(padre),
      _ctx(ctx),
      _ciclo(new Ciclo(kPeriodo, Ciclo::Modo::Repetir, this)),
      _fundido(new Animacion(this)) {
    setObjectName(QStringLiteral("fondoVivo"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    _ciclo->soloALaVista(this);
    connect(_ciclo, &Ciclo::cambio, this, &FondoVivo::_fotograma);
    if (_ctx.audio) connect(&_ctx.audio->indice(), &ObservableBase::cambio, this, &FondoVivo::_reconstruir);
    if (_ctx.imagenes)
        connect(_ctx.imagenes, &Imagenes::lista, this, [this](const QString& k) {
            if (k == _clave) _cargar();
        });
    _reconstruir();
}

FondoVivo::~FondoVivo() {
    if (_capa && _capa->contenido()) _capa->contenido()->setGraphicsEffect(nullptr);
}

void FondoVivo::ponerCapa(QWidget* contenido) {
    if (_capa && _capa->contenido()) _capa->contenido()->setGraphicsEffect(nullptr);
    _capa = nullptr;
    if (!contenido || contenido->graphicsEffect()) return;
    _capa = new CapaSobreFondo(contenido);
    contenido->setGraphicsEffect(_capa);
}

std::function<void(double)>& FondoVivo::alComponer() {
    static std::function<void(double)> f;
    return f;
}

int FondoVivo::desenfoques() {
    return gDesenfoques;
}

QTransform FondoVivo::deriva(double t, QSizeF tamano) {
    const double a = 2 * std::numbers::pi * t;
    QTransform m;
    m.translate(tamano.width() / 2, tamano.height() / 2);
    // Scale outermost, then the turn, then the shift.
    m.scale(kEscalaBase + kEscalaVaiven * std::sin(a), kEscalaBase + kEscalaVaiven * std::sin(a));
    m.rotateRadians(kGiro * std::sin(a / 2));
    m.translate(kDerivaX * std::cos(a), kDerivaY * std::sin(a));
    return m;
}

double FondoVivo::fase() const {
    return std::fmod(_base + (_ciclo->enMarcha() ? _ciclo->valor() : 0), 1.0);
}

bool FondoVivo::animando() const {
    return _ciclo->corriendo();
}

void FondoVivo::_reconstruir() {
    const std::optional<Song> s = _ctx.audio ? _ctx.audio->actual() : std::nullopt;
    QString clave;
    if (s) {
        if (_ctx.descargas)
            if (auto ruta = _ctx.descargas->rutaPortada(s->id)) clave = QStringLiteral("archivo:") + *ruta;
        if (clave.isEmpty() && s->cover && !s->cover->isEmpty())
            clave = Imagenes::clave(*s->cover, kLadoPequeno);
    }
    if (!s) {
        _clave.clear();
        _anterior = {};
        _imagen = {};
        _decidir();
        update();
        return;
    }
    if (clave == _clave) return;
    _clave = clave;
    _cargar();
}

void FondoVivo::_cargar() {
    if (_clave.isEmpty()) {
        _ponerImagen({});
        return;
    }
    if (QImage* hecha = desenfocadas().object(_clave)) {
        _ponerImagen(*hecha);
        return;
    }
    const std::optional<Song> s = _ctx.audio ? _ctx.audio->actual() : std::nullopt;
    if (!s || !_ctx.imagenes) return;
    std::optional<QImage> img;
    if (_clave.startsWith(QLatin1String("archivo:")))
        img = _ctx.imagenes->archivo(_clave.mid(8), kLadoPequeno);
    else if (s->cover)
        img = _ctx.imagenes->pedir(*s->cover, kLadoPequeno);
    if (!img) return;  // it arrives through `lista`
    const QImage borrosa = desenfocar(*img, kSigma * kLadoPequeno / kLadoReferencia);
    desenfocadas().insert(_clave, new QImage(borrosa));
    _ponerImagen(borrosa);
}

void FondoVivo::_ponerImagen(const QImage& img) {
    _anterior = _imagen;
    _imagen = img;
    if (_anterior.isNull() || !Visibilidad::aLaVista(this)) {
        _anterior = {};
        _cruce = 1;
    } else {
        _fundido->iniciar(
            0, 1, kCruce, QEasingCurve(QEasingCurve::Linear),
            [this](double v) {
                _cruce = v;
                _fotograma();
            },
            [this] { _anterior = {}; });
    }
    _decidir();
    update();
}

void FondoVivo::ponerVelo(const QColor& c) {
    _velo = c;
    update();
}

namespace {

QLinearGradient degradadoVelo(const QRectF& r, const QColor& c) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, theme::alfa(c, 0.72));
    g.setColorAt(0.55, theme::alfa(theme::mezcla(c, theme::kFondo, 0.7), 0.9));
    g.setColorAt(1, theme::kFondo);
    return g;
}

// `a` moved `w`/256 of the way to `b`, two channels at a time.
inline quint32 mezclarPixel(quint32 a, quint32 b, quint32 w) {
    const quint32 v = 256 - w;
    const quint32 rb = (((a & 0xff00ff) * v + (b & 0xff00ff) * w) >> 8) & 0xff00ff;
    const quint32 ag = (((a >> 8) & 0xff00ff) * v + ((b >> 8) & 0xff00ff) * w) & 0xff00ff00;
    return rb | ag;
}

}  // namespace

namespace {

// A row of `n` pixels, each `w`/256 of the way from `a` to `b`.
void mezclarFila(const quint32* a, const quint32* b, quint32* d, int n, quint32 w) {
    int x = 0;
#ifdef __SSE2__
    // Four pixels at a time, each channel in 16 bits: 255 × 256 still fits.
    const __m128i pw = _mm_set1_epi16(short(w));
    const __m128i pv = _mm_set1_epi16(short(256 - w));
    const __m128i cero = _mm_setzero_si128();
    for (; x + 4 <= n; x += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i bajo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, cero), pv),
                                                          _mm_mullo_epi16(_mm_unpacklo_epi8(vb, cero), pw)),
                                            8);
        const __m128i alto = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, cero), pv),
                                                          _mm_mullo_epi16(_mm_unpackhi_epi8(vb, cero), pw)),
                                            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(bajo, alto));
    }
#endif
    for (; x < n; ++x)
        d[x] = mezclarPixel(a[x], b[x], w);
}

}  // namespace

// `capa` (premultiplied) over the row `w`/256 of the way from `a` to `b`
// (opaque), `n` pixels, in one pass.
void mezclarBajoCapa(const quint32* a, const quint32* b, quint32 w, const quint32* capa, quint32* d, int n) {
    int x = 0;
#ifdef __SSE2__
    const __m128i cero = _mm_setzero_si128();
    const __m128i lleno = _mm_set1_epi16(255);
    const __m128i medio = _mm_set1_epi16(128);
    const __m128i alfa = _mm_set1_epi32(int(0xff000000));
    const __m128i pw = _mm_set1_epi16(short(w));
    const __m128i pv = _mm_set1_epi16(short(256 - w));
    auto mezclar = [&](__m128i va, __m128i vb) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(va, pv), _mm_mullo_epi16(vb, pw)), 8);
    };
    auto sobre = [&](__m128i f, __m128i c) {
        // Each pixel's alpha in its four lanes, then f × (255 − a) / 255 + c.
        const __m128i al =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(f, _mm_sub_epi16(lleno, al)), medio);
        t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        return _mm_add_epi16(t, c);
    };
    for (; x + 4 <= n; x += 4) {
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(capa + x));
        // Where the layer is opaque the background does not show at all.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(vc, alfa), alfa)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), vc);
            continue;
        }
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        __m128i bajo = mezclar(_mm_unpacklo_epi8(va, cero), _mm_unpacklo_epi8(vb, cero));
        __m128i alto = mezclar(_mm_unpackhi_epi8(va, cero), _mm_unpackhi_epi8(vb, cero));
        // Most of the layer is empty: the background as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(vc, cero)) != 0xffff) {
            bajo = sobre(bajo, _mm_unpacklo_epi8(vc, cero));
            alto = sobre(alto, _mm_unpackhi_epi8(vc, cero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(bajo, alto));
    }
#endif
    for (; x < n; ++x) {
        const quint32 c = capa[x];
        const quint32 inv = 255 - qAlpha(c);
        const quint32 f = mezclarPixel(a[x], b[x], w);
        quint32 rb = (f & 0xff00ff) * inv + 0x800080;
        rb = ((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
        quint32 ag = ((f >> 8) & 0xff00ff) * inv + 0x800080;
        ag = (ag + ((ag >> 8) & 0xff00ff)) & 0xff00ff00;
        d[x] = (rb | ag) + c;
    }
}

// A row of the small picture widened `f` times.
template <int f>
void ensancharFila(const quint32* o, quint32* d, int W) {
    int k = 0;
#ifdef __SSE2__
    if constexpr (f == 4) {
        // Four large pixels per small one, a, (3a + b) / 4, (a + b) / 2, (a + 3b) / 4,
        // in 16-bit channels. `d` has room for the last whole group.
        const __m128i cero = _mm_setzero_si128();
        for (; k * f < W; ++k) {
            const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(o[k])), cero);
            const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(o[k + 1])), cero);
            const __m128i ab = _mm_add_epi16(a, b);
            const __m128i d1 = _mm_srli_epi16(_mm_add_epi16(ab, _mm_add_epi16(a, a)), 2);
            const __m128i d2 = _mm_srli_epi16(ab, 1);
            const __m128i d3 = _mm_srli_epi16(_mm_add_epi16(ab, _mm_add_epi16(b, b)), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k * f),
                             _mm_packus_epi16(_mm_unpacklo_epi64(a, d1), _mm_unpacklo_epi64(d2, d3)));
        }
    }
#endif
    for (; k * f < W; ++k) {
        d[k * f] = o[k];
        for (int j = 1; j < f; ++j)
            d[k * f + j] = mezclarPixel(o[k], o[k + 1], quint32(256 * j / f));
    }
}

void ampliarSuave(const QImage& pequena, QImage& grande, const QImage* encima) {
    constexpr int f = FondoVivo::kDivisor;
    const int W = grande.width(), H = grande.height();
    if (W == 0 || H == 0) return;
    Q_ASSERT(pequena.width() >= W / f + 2 && pequena.height() >= H / f + 2);
    // Two rows of the small picture, widened: the one above and the one below.
    const int ancho = (W / f + 1) * f;
    std::vector<quint32> filas(size_t(2) * ancho);
    auto ensanchar = [&](int fila, quint32* destino) {
        ensancharFila<f>(reinterpret_cast<const quint32*>(pequena.constScanLine(fila)), destino, W);
    };
    int arriba = -1;
    quint32* a = filas.data();
    quint32* b = filas.data() + ancho;
    for (int y = 0; y < H; ++y) {
        const int m = y / f;
        if (m != arriba) {
            if (arriba >= 0 && m == arriba + 1)
                std::swap(a, b);
            else
                ensanchar(m, a);
            ensanchar(m + 1, b);
            arriba = m;
        }
        auto* d = reinterpret_cast<quint32*>(grande.scanLine(y));
        const auto w = quint32(256 * (y - m * f) / f);
        if (encima)
            mezclarBajoCapa(a, b, w, reinterpret_cast<const quint32*>(encima->constScanLine(y)), d, W);
        else if (w == 0) {
            std::memcpy(d, a, size_t(W) * sizeof(quint32));
        } else {
            mezclarFila(a, b, d, W, w);
        }
    }
}

void pintarVelo(QPainter& p, const QRectF& r, const QColor& c) {
    p.fillRect(r, degradadoVelo(r, c));
}

void FondoVivo::_dibujar(QImage& destino, double dpr, const QImage* encima) {
    // One more row and column than the stretch reads: each large pixel lies
    // between four small ones.
    const QSize pequeno(destino.width() / kDivisor + 2, destino.height() / kDivisor + 2);
    if (_lienzo.size() != pequeno) _lienzo = QImage(pequeno, QImage::Format_RGB32);
    QPainter q(&_lienzo);
    q.fillRect(_lienzo.rect(), theme::kFondo);
    q.setRenderHint(QPainter::SmoothPixmapTransform);
    // Logical pixels to the small picture, whose pixel k is read for the
    // large pixel k × kDivisor.
    const QTransform aLienzo = QTransform::fromScale(dpr, dpr) *
                               QTransform::fromTranslate(kDivisor / 2.0, kDivisor / 2.0) *
                               QTransform::fromScale(1.0 / kDivisor, 1.0 / kDivisor);
    q.setTransform(deriva(fase(), size()) * aLienzo);
    // The cover covers the area: a square as large as its longer side, centred.
    const double lado = std::max(width(), height());
    auto pintar = [&](const QImage& img, double opacidad) {
        if (img.isNull() || opacidad <= 0) return;
        // The blurred picture carries a faded margin around the cover itself.
        const double margen = (img.width() - kLadoPequeno) / 2.0;
        const double k = lado / kLadoPequeno;
        q.setOpacity(opacidad);
        q.drawImage(QRectF(-lado / 2 - margen * k, -lado / 2 - margen * k, img.width() * k, img.height() * k),
                    img);
    };
    pintar(_anterior, 1.0);
    pintar(_imagen, _anterior.isNull() ? 1.0 : _cruce);
    q.setOpacity(1);
    if (_velo.isValid()) {
        // The colour layer spans the widget; the rows past its edges take its end colours.
        q.setTransform(aLienzo);
        const QRectF area = aLienzo.inverted().mapRect(QRectF(_lienzo.rect()));
        q.fillRect(area, degradadoVelo(QRectF(rect()), _velo));
    }
    q.end();
    ampliarSuave(_lienzo, destino, encima);
}

void FondoVivo::paintEvent(QPaintEvent*) {
    // Everything here is soft: it is drawn at a quarter of the size and
    // widened with a plain bilinear stretch, so a frame costs one small
    // drawing and one pass over the large picture. Repaints of what lies
    // above it, between two frames, only copy the picture again.
    const double dpr = devicePixelRatioF();
    const QSize grande = (QSizeF(size()) * dpr).toSize();
    const Firma firma{fase(), _cruce, _imagen.cacheKey(), _anterior.cacheKey(), _velo, grande};
    if (!(firma == _firma) || _grande.size() != grande) {
        if (_grande.size() != grande) _grande = QImage(grande, QImage::Format_RGB32);
        _dibujar(_grande, dpr);
        _grande.setDevicePixelRatio(dpr);
        _firma = firma;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), _grande);
}

void FondoVivo::_fotograma() {
    if (!_componerEnLaVentana()) update();
}

// Nothing visible over the background but the content layer, up to the window.
bool FondoVivo::_soloLaCapaEncima(const QWidget* ventana) const {
    const QWidget* contenido = _capa ? _capa->contenido() : nullptr;
    const QRect zona(mapTo(ventana, QPoint()), size());
    for (const QWidget* w = this; w != ventana; w = w->parentWidget()) {
        const QWidget* padre = w->parentWidget();
        if (!padre || padre->graphicsEffect()) return false;
        bool encima = false;
        for (const QObject* o : padre->children()) {
            if (o == w) {
                encima = true;
                continue;
            }
            const auto* hermano = qobject_cast<const QWidget*>(o);
            if (!encima || !hermano || hermano == contenido || hermano->isWindow() || !hermano->isVisible())
                continue;
            if (QRect(hermano->mapTo(ventana, QPoint()), hermano->size()).intersects(zona)) return false;
        }
    }
    return true;
}

bool FondoVivo::_componerEnLaVentana() {
    if (!_capa || !_capa->lista() || !_capa->contenido() || !isVisible()) return false;
    QWidget* sup = window();
    QBackingStore* almacen = sup->backingStore();
    QWindow* ventana = sup->windowHandle();
    if (!almacen || !ventana || !ventana->isExposed() || !_soloLaCapaEncima(sup)) return false;
    const double dpr = devicePixelRatioF();
    QElapsedTimer reloj;
    reloj.start();
    const QSize grande = (QSizeF(size()) * dpr).toSize();
    const QRect zona(mapTo(sup, QPoint()), size());
    almacen->beginPaint(QRegion(zona));
    QPaintDevice* dispositivo = almacen->paintDevice();
    if (!dispositivo) {
        almacen->endPaint();
        return false;
    }
    const QImage& capa = _capa->imagen();
    auto* lienzo = dispositivo->devType() == QInternal::Image ? static_cast<QImage*>(dispositivo) : nullptr;
    const QRect enLienzo(QPoint(qRound(zona.x() * dpr), qRound(zona.y() * dpr)), grande);
    if (lienzo &&
        (lienzo->format() == QImage::Format_RGB32 ||
         lienzo->format() == QImage::Format_ARGB32_Premultiplied) &&
        qFuzzyCompare(lienzo->devicePixelRatio(), dpr) && lienzo->rect().contains(enLienzo) &&
        capa.size() == grande && _capa->contenido()->geometry() == geometry() &&
        _capa->contenido()->parentWidget() == parentWidget()) {
        // One pass: the frame is widened, with the layer laid over it,
        // straight into the window's pixels under the background.
        QImage vista(lienzo->bits() + qsizetype(enLienzo.y()) * lienzo->bytesPerLine() + enLienzo.x() * 4,
                     grande.width(), grande.height(), lienzo->bytesPerLine(), lienzo->format());
        _dibujar(vista, dpr, &capa);
        _firma = {};  // the stretched picture is made again when a repaint needs it
    } else {
        if (_grande.size() != grande) _grande = QImage(grande, QImage::Format_RGB32);
        _dibujar(_grande, dpr);
        _grande.setDevicePixelRatio(dpr);
        _firma = {fase(), _cruce, _imagen.cacheKey(), _anterior.cacheKey(), _velo, grande};
        QPainter p(dispositivo);
        p.setClipRect(zona);
        p.drawImage(zona.topLeft(), _grande);
        p.drawImage(_capa->contenido()->mapTo(sup, QPoint()), capa);
    }
    almacen->endPaint();
    almacen->flush(QRegion(zona), ventana);
    if (alComponer()) alComponer()(reloj.nsecsElapsed() / 1e6);
    return true;
}

// ---------------------------------------------------------------------------

CapaSobreFondo::CapaSobreFondo(QWidget* contenido) : QGraphicsEffect(contenido), _contenido(contenido) {}

void CapaSobreFondo::draw(QPainter* p) {
    QWidget* w = _contenido;
    const QTransform t = p->worldTransform();
    // Only a plain offset can be kept as a picture; anything else (a page
    // grabbed turned or scaled) is painted as it comes.
    if (!w || t.type() > QTransform::TxTranslate) {
        _lista = false;
        drawSource(p);
        return;
    }
    const double dpr = p->device() ? p->device()->devicePixelRatio() : 1.0;
    const QSize lado = (QSizeF(w->size()) * dpr).toSize();
    QRegion zona(w->rect());
    if (_lista && _imagen.size() == lado) {
        // What Qt repaints now: the painter's system clip, in device
        // pixels, brought back to the content's own coordinates.
        const QRegion sistema = p->paintEngine() ? p->paintEngine()->systemClip() : QRegion();
        if (!sistema.isEmpty()) {
            const QTransform aContenido = (t * QTransform::fromScale(dpr, dpr)).inverted();
            QRegion propia;
            for (const QRect& r : sistema)
                propia += aContenido.mapRect(QRectF(r)).toAlignedRect();
            zona &= propia;
        }
    } else {
        _imagen = QImage(lado, QImage::Format_ARGB32_Premultiplied);
        _imagen.setDevicePixelRatio(dpr);
        _imagen.fill(Qt::transparent);
    }
    if (!zona.isEmpty()) {
        QPainter borrar(&_imagen);
        borrar.setCompositionMode(QPainter::CompositionMode_Source);
        borrar.setClipRegion(zona);
        borrar.fillRect(w->rect(), Qt::transparent);
        borrar.end();
        w->render(&_imagen, zona.boundingRect().topLeft(), zona, QWidget::DrawChildren);
    }
    _lista = true;
    p->drawImage(QPoint(0, 0), _imagen);
}

void FondoVivo::_decidir() {
    // Out of sight the cycle pauses by itself and carries on from where it
    // stood (see Visibilidad); without a cover there is nothing to move.
    if (!_imagen.isNull())
        _ciclo->iniciar();
    else if (_ciclo->enMarcha()) {
        _base = fase();
        _ciclo->parar();
    }
}

}  // namespace lunavox::ui
