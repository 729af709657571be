#include "fondo_vivo.h"

#include <QCache>
#include <QEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>
#include <numbers>

#include "audio/handler.h"
#include "downloads.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/imagenes.h"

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
    return _ciclo->enMarcha();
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
    if (_anterior.isNull() || !isVisible()) {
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

void pintarVelo(QPainter& p, const QRectF& r, const QColor& c) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, theme::alfa(c, 0.72));
    g.setColorAt(0.55, theme::alfa(theme::mezcla(c, theme::kFondo, 0.7), 0.9));
    g.setColorAt(1, theme::kFondo);
    p.fillRect(r, g);
}

void FondoVivo::paintEvent(QPaintEvent*) {
    // Everything here is soft: it is drawn at a quarter of the size and
    // stretched, so a frame costs one small drawing and one scaled copy.
    const QSize pequeno((width() + kDivisor - 1) / kDivisor, (height() + kDivisor - 1) / kDivisor);
    if (_lienzo.size() != pequeno) _lienzo = QImage(pequeno, QImage::Format_RGB32);
    {
        QPainter q(&_lienzo);
        q.fillRect(_lienzo.rect(), theme::kFondo);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        QTransform m;
        m.scale(1.0 / kDivisor, 1.0 / kDivisor);
        q.setTransform(deriva(fase(), size()) * m);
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
        q.resetTransform();
        q.setOpacity(1);
        if (_velo.isValid()) pintarVelo(q, QRectF(_lienzo.rect()), _velo);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, pequeno.width() * kDivisor, pequeno.height() * kDivisor), _lienzo);
}

void FondoVivo::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    _seguirVentana();
    _decidir();
}

void FondoVivo::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    _decidir();
}

// The window's own events tell when it is minimised or wholly covered.
void FondoVivo::_seguirVentana() {
    QWidget* sup = window();
    if (sup != _superior) {
        if (_superior) _superior->removeEventFilter(this);
        _superior = sup;
        if (sup) sup->installEventFilter(this);
    }
    QWindow* v = sup ? sup->windowHandle() : nullptr;
    if (v != _ventana) {
        if (_ventana) _ventana->removeEventFilter(this);
        _ventana = v;
        if (v) v->installEventFilter(this);
    }
}

bool FondoVivo::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
        case QEvent::Expose:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            // After the window has taken the new state.
            QMetaObject::invokeMethod(this, &FondoVivo::_decidir, Qt::QueuedConnection);
            break;
        default:
            break;
    }
    return QWidget::eventFilter(o, e);
}

void FondoVivo::_decidir() {
    QWidget* sup = window();
    const bool visible = isVisible() && !_imagen.isNull() && sup &&
                         !(sup->windowState() & Qt::WindowMinimized) &&
                         (!sup->windowHandle() || sup->windowHandle()->isExposed());
    if (visible && !_ciclo->enMarcha())
        _ciclo->iniciar();
    else if (!visible && _ciclo->enMarcha()) {
        // It carries on from where it stood when it shows again.
        _base = fase();
        _ciclo->parar();
    }
}

}  // namespace lunavox::ui
