#include "reproductor.h"

#include <qcoro/qcoronetworkreply.h>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cmath>

#include "sitio.h"
#include "theme.h"
#include "ui/barra_superior.h"
#include "ui/imagenes.h"
#include "ui/nav.h"
#include "ui/navegador.h"

namespace lunavox::ui {

namespace {

constexpr int kDuracionEntrada = 380;
constexpr int kLadoMuestra = 64;
constexpr double kLuminosidad = 0.38;
constexpr double kSaturacionMin = 0.25;
constexpr double kSaturacionMax = 0.75;
constexpr double kFactorSaturacion = 0.9;

QHash<QString, QColor>& coloresPortada() {
    static QHash<QString, QColor> mapa;
    return mapa;
}

QNetworkAccessManager& red() {
    static auto* r = new QNetworkAccessManager;
    return *r;
}

}  // namespace

Observable<bool>& reproductorAbierto() {
    static Observable<bool> abierto(false);
    return abierto;
}

HacerPantallaReproductor& ganchoPantallaReproductor() {
    static HacerPantallaReproductor gancho;
    return gancho;
}

QCoro::Task<> abrirReproductor() {
    if (reproductorAbierto().valor()) co_return;
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz) co_return;
    reproductorAbierto().poner(true);
    QWidget* pagina = nullptr;
    if (auto& g = ganchoPantallaReproductor()) pagina = g();
    if (!pagina) pagina = new PaginaSimple(QStringLiteral("Reproduciendo"));
    pagina->setObjectName(QStringLiteral("pantallaReproductor"));
    OpcionesRuta o;
    o.transicion = Transicion::DesdeAbajo;
    o.duracion = kDuracionEntrada;
    co_await raiz->empujar(pagina, o);
    reproductorAbierto().poner(false);
}

QColor colorBase(const Song& cancion) {
    if (auto c = colorHex(cancion.color)) return QColor::fromRgba(c->rgba());
    return theme::kAzul;
}

std::optional<QColor> colorPrimario(const QImage& imagen) {
    if (imagen.isNull()) return std::nullopt;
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
    const double hue = sumaH[mejor] / peso[mejor];
    const double sat = sumaS[mejor] / peso[mejor];
    // Dark schemes take their primary as a light tone of the source colour.
    return QColor::fromHslF(std::clamp(hue / 360.0, 0.0, 1.0), std::clamp(sat, 0.0, 1.0), 0.8);
}

QColor ajustarColorPortada(const QColor& primario) {
    const double h = std::max(0.0, double(primario.hslHueF()));
    const double s =
        std::clamp(kFactorSaturacion * primario.hslSaturationF(), kSaturacionMin, kSaturacionMax);
    return QColor::fromHslF(h, s, kLuminosidad);
}

void olvidarColoresPortada() {
    coloresPortada().clear();
}

QCoro::Task<QColor> colorDePortada(Song cancion, int limiteMs) {
    const QColor base = colorBase(cancion);
    if (!cancion.cover || cancion.cover->isEmpty()) co_return base;
    const QString direccion = *cancion.cover;
    if (auto it = coloresPortada().constFind(direccion); it != coloresPortada().cend()) co_return *it;
    try {
        QNetworkRequest peticion{QUrl(direccion)};
        peticion.setRawHeader("Referer", sitio::referer().toUtf8());
        peticion.setTransferTimeout(limiteMs);
        QPointer<QNetworkReply> r = red().get(peticion);
        QTimer limite;
        limite.setSingleShot(true);
        QObject::connect(&limite, &QTimer::timeout, r.data(), [r] {
            if (r) r->abort();
        });
        limite.start(limiteMs);
        co_await qCoro(r.data()).waitForFinished(std::chrono::milliseconds(limiteMs + 1000));
        if (!r) co_return base;
        r->deleteLater();
        if (r->error() != QNetworkReply::NoError || !r->isFinished()) co_return base;
        const QImage img = Imagenes::decodificar(r->readAll(), kLadoMuestra);
        const auto primario = colorPrimario(img);
        if (!primario) co_return base;
        const QColor c = ajustarColorPortada(*primario);
        coloresPortada().insert(direccion, c);
        co_return c;
    } catch (...) {
        co_return base;
    }
}

}  // namespace lunavox::ui
