#include "imagenes.h"

#include <qcoro/qcorosignal.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "red.h"
#include "senal.h"
#include "sitio.h"

namespace lunavox::ui {

namespace {

constexpr int kMaxFallidas = 4096;

// Decodes at the smallest size that still covers the square, then crops the
// middle: the reader scales while decoding, so a large picture never lives
// in memory at full size.
QImage leer(QImageReader& lector, int lado) {
    lector.setAutoTransform(true);
    if (lado > 0) {
        const QSize original = lector.size();
        if (original.isValid() && !original.isEmpty()) {
            const double escala = std::max(double(lado) / original.width(), double(lado) / original.height());
            const QSize destino(std::max(lado, int(std::ceil(original.width() * escala))),
                                std::max(lado, int(std::ceil(original.height() * escala))));
            if (escala < 1.0) lector.setScaledSize(destino);
        }
    }
    QImage img = lector.read();
    if (img.isNull() || lado <= 0) return img;
    if (img.width() != lado || img.height() != lado) {
        const double escala = std::max(double(lado) / img.width(), double(lado) / img.height());
        if (escala > 1.0 || img.width() < lado || img.height() < lado)
            img = img.scaled(int(std::ceil(img.width() * escala)), int(std::ceil(img.height() * escala)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const int x = (img.width() - lado) / 2;
        const int y = (img.height() - lado) / 2;
        img = img.copy(x, y, lado, lado);
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

Imagenes& Imagenes::i() {
    static Imagenes* instancia = new Imagenes;
    return *instancia;
}

Imagenes::Imagenes(QObject* padre) : QObject(padre), _red(redImagenes()) {
    _cache.setMaxCost(kLimiteCache);
}

QString Imagenes::clave(const QString& direccion, int lado) {
    return QString::number(lado) + u'@' + direccion;
}

QImage Imagenes::decodificar(const QByteArray& datos, int lado) {
    QByteArray copia = datos;
    QBuffer buffer(&copia);
    buffer.open(QIODevice::ReadOnly);
    QImageReader lector(&buffer);
    return leer(lector, lado);
}

QImage Imagenes::decodificarArchivo(const QString& ruta, int lado) {
    QImageReader lector(ruta);
    return leer(lector, lado);
}

void Imagenes::_guardar(const QString& clave, const QImage& imagen) {
    const qint64 coste = std::max<qint64>(1, imagen.sizeInBytes());
    _cache.insert(clave, new QImage(imagen), coste);
}

std::optional<QImage> Imagenes::archivo(const QString& ruta, int lado) {
    const QString k = clave(QStringLiteral("file:") + ruta, lado);
    if (QImage* img = _cache.object(k)) return *img;
    QImage img = decodificarArchivo(ruta, lado);
    if (img.isNull()) return std::nullopt;
    _guardar(k, img);
    return img;
}

bool Imagenes::fallida(const QString& direccion, int lado) const {
    return _fallidas.contains(clave(direccion, lado));
}

std::optional<QImage> Imagenes::mayorEnCache(const QString& direccion) const {
    const QString fin = u'@' + direccion;
    int mayor = -1;
    QString mejor;
    for (const QString& k : _cache.keys()) {
        if (!k.endsWith(fin)) continue;
        const int lado = QStringView(k).left(k.size() - fin.size()).toInt();
        if (lado == 0) return *_cache.object(k);  // its own size: nothing is larger
        if (lado > mayor) {
            mayor = lado;
            mejor = k;
        }
    }
    if (mejor.isEmpty()) return std::nullopt;
    return *_cache.object(mejor);
}

std::optional<QImage> Imagenes::pedir(const QString& direccion, int lado) {
    if (direccion.isEmpty()) return std::nullopt;
    const QString k = clave(direccion, lado);
    if (QImage* img = _cache.object(k)) return *img;
    if (_fallidas.contains(k)) return std::nullopt;
    if (auto it = _pedidas.find(direccion); it != _pedidas.end()) {
        // On its way already: decoded at this size too when it arrives.
        it->insert(lado);
        return std::nullopt;
    }
    const QUrl url(direccion);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        _fallidas.insert(k);
        return std::nullopt;
    }
    _pedidas.insert(direccion, {lado});
    _espera.push_back(direccion);
    while (int(_espera.size()) > kEnEspera) {
        _pedidas.remove(_espera.front());
        _espera.pop_front();
    }
    _siguiente();
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>> Imagenes::esperar(QString direccion, int lado,
                                                     std::chrono::milliseconds limite) {
    const QString k = clave(direccion, lado);
    _fallidas.remove(k);
    if (std::optional<QImage> img = pedir(direccion, lado)) co_return img;
    if (_fallidas.contains(k)) co_return std::nullopt;
    // A flag, not `hecha` itself: pictures arriving in a burst would resume
    // the wait once for each.
    auto* bandera = new Observable<bool>(false);
    connect(this, &Imagenes::hecha, bandera, [bandera, k](const QString& otra) {
        if (otra == k) bandera->poner(true);
    });
    QTimer::singleShot(limite, bandera, [bandera] { bandera->poner(true); });
    QPointer<Imagenes> self(this);
    co_await esperarBandera(bandera);
    bandera->deleteLater();
    if (!self) co_return std::nullopt;
    if (QImage* img = _cache.object(k)) co_return *img;
    co_return std::nullopt;
}

void Imagenes::_siguiente() {
    while (_enCurso < kSimultaneas && !_espera.empty()) {
        // Newest first: what a scrolled list shows now matters more than what
        // it showed a moment ago.
        const QString direccion = std::move(_espera.back());
        _espera.pop_back();
        QNetworkRequest peticion{QUrl(direccion)};
        peticion.setRawHeader("Referer", sitio::referer().toUtf8());
        QNetworkReply* r = _red.get(peticion);
        ++_enCurso;
        connect(r, &QNetworkReply::finished, this, [this, r, direccion] { _alTerminar(r, direccion); });
    }
}

void Imagenes::_alTerminar(QNetworkReply* r, const QString& direccion) {
    r->deleteLater();
    --_enCurso;
    _siguiente();
    const QSet<int> lados = _pedidas.value(direccion);
    if (r->error() != QNetworkReply::NoError) {
        // No status line: the network or the server was away, not the picture.
        const bool sinRed = !r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        _pedidas.remove(direccion);
        for (int lado : lados)
            _terminar(clave(direccion, lado), QImage(), sinRed);
        return;
    }
    _decodificar(direccion, r->readAll(), lados);
}

void Imagenes::_decodificar(const QString& direccion, const QByteArray& datos, const QSet<int>& lados) {
    // Decoding a large picture takes milliseconds: off the interface thread,
    // so a fast scroll through covers never drops a frame for it.
    // Two threads of their own, not the global pool (a thread per core):
    // every thread that decodes keeps a malloc arena of its own for the life
    // of the process, and a screenful of covers filled one on each core.
    static QThreadPool* hilos = [] {
        auto* p = new QThreadPool(qApp);
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("decodificarImagenes"));
        return p;
    }();
    QPointer<Imagenes> self(this);
    hilos->start([self, direccion, datos, lados] {
        QHash<int, QImage> hechas;
        for (int lado : lados)
            hechas.insert(lado, decodificar(datos, lado));
        QMetaObject::invokeMethod(
            qApp,
            [self, direccion, datos, hechas = std::move(hechas)] {
                if (self) self->_alDecodificar(direccion, datos, hechas);
            },
            Qt::QueuedConnection);
    });
}

void Imagenes::_alDecodificar(const QString& direccion, const QByteArray& datos,
                              const QHash<int, QImage>& imagenes) {
    // Sizes asked while it was being decoded get the same bytes, not a new download.
    QSet<int> faltan = _pedidas.take(direccion);
    for (auto it = imagenes.cbegin(); it != imagenes.cend(); ++it)
        faltan.remove(it.key());
    if (!faltan.isEmpty()) {
        _pedidas.insert(direccion, faltan);
        _decodificar(direccion, datos, faltan);
    }
    for (auto it = imagenes.cbegin(); it != imagenes.cend(); ++it)
        _terminar(clave(direccion, it.key()), it.value());
}

void Imagenes::_terminar(const QString& k, const QImage& img, bool sinRed) {
    if (img.isNull()) {
        if (_fallidas.size() > kMaxFallidas) {
            _fallidas.clear();
            _sinRed.clear();
        }
        _fallidas.insert(k);
        if (sinRed) _sinRed.insert(k);
        emit fallo(k);
        emit hecha(k);
        return;
    }
    _guardar(k, img);
    emit lista(k);
    emit hecha(k);
    if (!_sinRed.isEmpty()) {
        for (const QString& f : std::as_const(_sinRed))
            _fallidas.remove(f);
        _sinRed.clear();
        emit reintentar();
    }
}

void Imagenes::vaciar() {
    _cache.clear();
    _fallidas.clear();
    _sinRed.clear();
    emit vaciada();
}

}  // namespace lunavox::ui
