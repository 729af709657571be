#include "fondo_vivo.h"

#include <QCache>
#include <QEvent>
#include <QPainter>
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
    connect(_ciclo, &Ciclo::cambio, this, qOverload<>(&QWidget::update));
    if (_ctx.audio) connect(&_ctx.audio->indice(), &ObservableBase::cambio, this, &FondoVivo::_reconstruir);
    if (_ctx.imagenes)
        connect(_ctx.imagenes, &Imagenes::lista, this, [this](const QString& k) {
            if (k == _clave) _cargar();
        });
    _reconstruir();
}

FondoVivo::~FondoVivo() = default;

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
                update();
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

void ampliarSuave(const QImage& pequena, QImage& grande) {
    constexpr int f = FondoVivo::kDivisor;
    const int W = grande.width(), H = grande.height();
    if (W == 0 || H == 0) return;
    Q_ASSERT(pequena.width() >= W / f + 2 && pequena.height() >= H / f + 2);
    // Two rows of the small picture, widened: the one above and the one below.
    const int ancho = (W / f + 1) * f;
    std::vector<quint32> filas(size_t(2) * ancho);
    auto ensanchar = [&](int fila, quint32* destino) {
        const auto* o = reinterpret_cast<const quint32*>(pequena.constScanLine(fila));
        for (int k = 0; k * f < W; ++k) {
            quint32* d = destino + k * f;
            d[0] = o[k];
            for (int j = 1; j < f; ++j)
                d[j] = mezclarPixel(o[k], o[k + 1], quint32(256 * j / f));
        }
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
        if (w == 0)
            std::memcpy(d, a, size_t(W) * sizeof(quint32));
        else
            mezclarFila(a, b, d, W, w);
    }
}

void pintarVelo(QPainter& p, const QRectF& r, const QColor& c) {
    p.fillRect(r, degradadoVelo(r, c));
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
        _firma = firma;
        // One more row and column than the stretch reads: each large pixel
        // lies between four small ones.
        const QSize pequeno(grande.width() / kDivisor + 2, grande.height() / kDivisor + 2);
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
            q.drawImage(
                QRectF(-lado / 2 - margen * k, -lado / 2 - margen * k, img.width() * k, img.height() * k),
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
        if (_grande.size() != grande) _grande = QImage(grande, QImage::Format_RGB32);
        ampliarSuave(_lienzo, _grande);
        _grande.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), _grande);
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
