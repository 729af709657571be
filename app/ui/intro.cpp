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

#include "theme.h"
#include "ui/animacion.h"

namespace lunavox::ui {

namespace {

constexpr char kEstadoInicial[] = "Preparando tu música…";
constexpr char kLogo[] = ":/lunavox/logo.svg";

// Scene geometry, as fractions of the window where not in pixels.
constexpr double kFraccionDisco = 0.55;
constexpr int kDiscoMinimo = 180;
constexpr int kDiscoMaximo = 340;
constexpr double kLadoCaja = 1.25;    // of d: the square holding glow, disc and logo
constexpr double kLadoBrillo = 1.2;   // of d
constexpr double kLadoLogo = 0.82;    // of d
constexpr double kMenguaLogo = 0.52;  // how much the logo shrinks into the label
constexpr double kRadioBlob = 0.45;   // of the longer side
constexpr int kHueco = 28;
constexpr int kDesplazamientoTitulo = 24;
constexpr int kAltoBarras = 26;
constexpr int kHuecoEstado = 14;
constexpr double kTamanoEstado = 13.5;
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
constexpr int kRefrescoFondoMs = 100;

QEasingCurve elastica() {
    QEasingCurve c(QEasingCurve::OutElastic);
    c.setAmplitude(1.0);
    c.setPeriod(0.4);
    return c;
}

struct Etapas {
    double logoOpacidad, logoEscala, disco, titulo, barras;
};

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

    explicit Disposicion(QSizeF t) {
        S = std::min(t.width(), t.height());
        L = std::max(t.width(), t.height());
        d = Intro::diametroDisco(t.toSize());
        fuenteLunavox = fuenteMarca(std::clamp(S * 0.085, 28.0, 44.0), -0.5);
        tamanoMusica = std::clamp(S * 0.05, 16.0, 26.0);
        fuenteEstado = theme::fuente(kTamanoEstado);
        const double altoPalabra = QFontMetricsF(fuenteLunavox).height();
        const double altoMusica = QFontMetricsF(fuenteMarca(tamanoMusica, 2)).height();
        const double altoEstado = QFontMetricsF(fuenteEstado).height();
        const double lado = kLadoCaja * d;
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
        columna = QRectF(0, caja.top(), t.width(), estado.bottom() - caja.top())
                      .adjusted(0, -2, 0, kDesplazamientoTitulo + 2);
    }
};

// The red glow around the logo: a circle blurred as a box shadow is, its edge
// following the Gaussian's integral.
QRadialGradient brilloLogo(QPointF centro, double radio, double difuminado) {
    const double sigma = difuminado * 0.57735 + 0.5;
    const double exterior = radio + 3 * sigma;
    QRadialGradient g(centro, exterior);
    constexpr int kPasos = 18;
    for (int i = 0; i <= kPasos; ++i) {
        const double r = (radio - 3 * sigma) + (6 * sigma) * i / kPasos;
        const double intensidad = 0.5 * std::erfc((r - radio) / (sigma * std::sqrt(2.0)));
        g.setColorAt(std::clamp(r / exterior, 0.0, 1.0),
                     theme::alfa(theme::kAcento, kSombraLogoOpacidad * intensidad));
    }
    return g;
}

class AccesibleEscena : public QAccessibleWidget {
public:
    explicit AccesibleEscena(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
};

QAccessibleInterface* fabricaAccesible(const QString& clase, QObject* objeto) {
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
        setAttribute(Qt::WA_OpaquePaintEvent);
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
        if (_intro->_salida->enMarcha() || _intro->_fundidoEstado->enMarcha()) {
            update();
            return;
        }
        if (ahora - _ultimoFondo >= kRefrescoFondoMs) {
            _fondoSucio = true;
            update();
            return;
        }
        const Disposicion& dis = disposicion();
        QRegion region(dis.caja.toAlignedRect());
        region += dis.barras.toAlignedRect().adjusted(-1, -1, 1, 1);
        if (_intro->_entrada->enMarcha()) region += dis.columna.toAlignedRect();
        update(region);
    }

    void invalidar() {
        _disposicion.reset();
        _disco = QPixmap();
        _brillo = QPixmap();
        _logo = QPixmap();
        _fondoSucio = true;
    }

protected:
    void resizeEvent(QResizeEvent*) override { invalidar(); }

    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const double s = _intro->_salida->valor();
        if (!_intro->_salida->enMarcha() && s <= 0) {
            pintarEscena(p, e->rect());
            return;
        }
        // Hand-over: the revealed page zooms in from 1.06 while the scene fades
        // and grows; the scene is composed first so it fades as one layer.
        p.fillRect(rect(), theme::kFondo);
        const QPointF centro = QRectF(rect()).center();
        if (!_intro->_instantanea.isNull()) {
            static const QEasingCurve curva(QEasingCurve::OutCubic);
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
        if (_capa.size() != size() * dpr) {
            _capa = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            _capa.setDevicePixelRatio(dpr);
        }
        {
            QPainter c(&_capa);
            pintarEscena(c, rect());
        }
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

    void pintarEscena(QPainter& p, const QRect& zona) {
        const Disposicion& dis = disposicion();
        const double g = _intro->_giro->valor();
        const Etapas et = etapas(_intro->_entrada->valor());
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(zona);
        pintarFondo(p);
        if (!zona.intersects(dis.columna.toAlignedRect())) return;

        const double disco01 = std::clamp(et.disco, 0.0, 1.0);
        const QPointF centro = dis.caja.center();
        const double d = dis.d;

        // Glow behind the disc, breathing with the turn.
        const double opacidadBrillo = disco01 * (0.55 + 0.2 * std::sin(2 * M_PI * g));
        if (opacidadBrillo > 0) {
            const QPixmap& brillo = pixmapBrillo(d);
            const double lado = kLadoBrillo * d;
            p.setOpacity(opacidadBrillo);
            p.drawPixmap(QRectF(centro.x() - lado / 2, centro.y() - lado / 2, lado, lado), brillo,
                         QRectF(brillo.rect()));
            p.setOpacity(1);
        }

        // The disc, turning and springing in.
        const double escalaDisco = std::clamp(et.disco, 0.0, 1.2);
        if (escalaDisco > 0) {
            p.save();
            p.translate(centro);
            p.rotate(360.0 * g);
            p.scale(escalaDisco, escalaDisco);
            const QPixmap& disco = pixmapDisco(d);
            p.drawPixmap(QRectF(-d / 2, -d / 2, d, d), disco, QRectF(disco.rect()));
            p.restore();
        }

        // The logo, which ends as the disc's label.
        if (et.logoOpacidad > 0) {
            const double escala = et.logoEscala * (1 - kMenguaLogo * disco01);
            const double lado = kLadoLogo * d;
            p.save();
            p.setOpacity(et.logoOpacidad);
            p.translate(centro);
            p.rotate(360.0 * g * disco01);
            p.scale(escala, escala);
            const double exterior = lado / 2 + 3 * (kSombraLogoDifuminado * 0.57735 + 0.5);
            p.setPen(Qt::NoPen);
            p.setBrush(brilloLogo(QPointF(0, 0), lado / 2, kSombraLogoDifuminado));
            p.drawEllipse(QPointF(0, 0), exterior, exterior);
            const QPixmap& logo = pixmapLogo(lado);
            p.drawPixmap(QRectF(-lado / 2, -lado / 2, lado, lado), logo, QRectF(logo.rect()));
            p.restore();
        }

        // The wordmark, rising into place.
        if (et.titulo > 0) {
            p.save();
            p.setOpacity(et.titulo);
            p.translate(0, (1 - et.titulo) * kDesplazamientoTitulo);
            p.setFont(dis.fuenteLunavox);
            p.setPen(theme::kTexto);
            p.drawText(dis.palabra, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Lunavox"));
            const QFont fm = fuenteMarca(dis.tamanoMusica, 2 + 10 * et.titulo);
            p.setFont(fm);
            const QString musica = QStringLiteral("MUSIC");
            QRectF tinta =
                QFontMetricsF(fm).boundingRect(dis.musica, Qt::AlignHCenter | Qt::AlignTop, musica);
            p.setPen(QPen(QBrush(theme::degradadoMarca(tinta)), 0));
            p.drawText(dis.musica, Qt::AlignHCenter | Qt::AlignTop, musica);
            p.restore();
        }

        if (et.barras > 0) {
            p.save();
            p.setOpacity(et.barras);
            pintarBarras(p, dis.barras, g);
            p.setFont(dis.fuenteEstado);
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
        const QSize bajo((width() + kReduccionFondo - 1) / kReduccionFondo + 1,
                         (height() + kReduccionFondo - 1) / kReduccionFondo + 1);
        if (_fondoSucio || _fondo.size() != bajo) {
            _fondoSucio = false;
            _ultimoFondo = Reloj::i().ahora();
            if (_fondo.size() != bajo) _fondo = QImage(bajo, QImage::Format_RGB32);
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
        }
        Q_UNUSED(dpr);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, (bajo.width()) * kReduccionFondo, bajo.height() * kReduccionFondo), _fondo);
        p.restore();
    }

    static void pintarBarras(QPainter& p, const QRectF& caja, double g) {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < kBarras; ++i) {
            const double h = std::sin(0.9 * i + 6 * M_PI * g) * 0.5 + 0.5;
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

    const QPixmap& pixmapDisco(double d) {
        const double dpr = devicePixelRatioF();
        const int lado = qCeil(d * dpr);
        if (_disco.width() == lado) return _disco;
        _disco = QPixmap(lado, lado);
        _disco.fill(Qt::transparent);
        QPainter p(&_disco);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        const double r = d / 2;
        const QPointF c(r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kDisco);
        p.drawEllipse(c, r, r);
        // Grooves from half the radius out, 0.035 apart.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme::alfa(Qt::white, 0.09), 1));
        for (double k = 0.5; k < 0.97; k += 0.035)
            p.drawEllipse(c, r * k, r * k);
        // Sheen: two soft highlights across from each other. Stops are given
        // clockwise from three o'clock; the conical gradient runs the other way.
        QConicalGradient brillo(c, 0);
        const struct {
            double parada;
            double opacidad;
        } paradas[] = {{0, 0}, {0.08, 0.13}, {0.18, 0}, {0.5, 0}, {0.58, 0.09}, {0.68, 0}};
        for (const auto& pa : paradas)
            brillo.setColorAt(1.0 - pa.parada, theme::alfa(Qt::white, pa.opacidad));
        brillo.setColorAt(0, theme::alfa(Qt::white, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(brillo);
        p.drawEllipse(c, r, r);
        // The rim.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(theme::degradadoMarca(QRectF(0, 0, d, d))), 2));
        p.drawEllipse(c, r - 1, r - 1);
        return _disco;
    }

    const QPixmap& pixmapBrillo(double d) {
        const double dpr = devicePixelRatioF();
        const double lado = kLadoBrillo * d;
        const int px = qCeil(lado * dpr);
        if (_brillo.width() == px) return _brillo;
        _brillo = QPixmap(px, px);
        _brillo.fill(Qt::transparent);
        QPainter p(&_brillo);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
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

    const QPixmap& pixmapLogo(double lado) {
        // Drawn once at its largest (the spring overshoots a little) and scaled down.
        const double dpr = devicePixelRatioF();
        const int px = qCeil(lado * 1.1 * dpr);
        if (_logo.width() == px) return _logo;
        _logo = QPixmap(px, px);
        _logo.fill(Qt::transparent);
        QPainter p(&_logo);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer svg(QString::fromLatin1(kLogo));
        svg.render(&p, QRectF(0, 0, px, px));
        return _logo;
    }

    Intro* _intro;
    std::unique_ptr<Disposicion> _disposicion;
    QImage _fondo;
    QImage _capa;
    QPixmap _disco, _brillo, _logo;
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
    for (Ciclo* c : {_entrada, _giro, _fondo, _salida})
        connect(c, &Ciclo::cambio, escena, &EscenaIntro::tic);
    connect(_salida, &Ciclo::terminado, this, &Intro::_alTerminarSalida);
}

Intro::~Intro() = default;

int Intro::diametroDisco(QSize tamano) {
    const int S = std::min(tamano.width(), tamano.height());
    return std::clamp(int(std::floor(S * kFraccionDisco)), kDiscoMinimo, kDiscoMaximo);
}

bool Intro::relojesEnMarcha() const {
    return _entrada->enMarcha() || _giro->enMarcha() || _fondo->enMarcha() || _salida->enMarcha();
}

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
    _listo = true;
    if (_construir) {
        QWidget* pagina = _construir();
        if (pagina) {
            pagina->setParent(this);
            pagina->setGeometry(rect());
            pagina->show();
            _pagina = pagina;
            if (_escena) _escena->raise();
        }
    }
    if (_escena) _escena->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_pagina) _pagina->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> Intro::salir() {
    if (!_listo) marcarListo();
    if (!_escena) co_return;
    if (!_salida->enMarcha()) {
        if (_pagina) {
            // Lay the page out now so the picture taken of it is final.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            _instantanea = _pagina->grab();
        }
        _salida->iniciar();
    }
    co_await qCoro(this, &Intro::terminada);
}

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
    emit terminada();
}

void Intro::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (_mostrada) return;
    _mostrada = true;
    _entrada->iniciar();
    _giro->iniciar();
    _fondo->iniciar();
    if (_alMostrarse) {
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
    if (_escena) _escena->setGeometry(rect());
    if (_pagina) _pagina->setGeometry(rect());
}

}  // namespace lunavox::ui

#include "intro.moc"
