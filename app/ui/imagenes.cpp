#include "imagenes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <cmath>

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

Imagenes::Imagenes(QObject* padre) : QObject(padre), _red(new QNetworkAccessManager(this)) {
    _cache.setMaxCost(kLimiteCache);
    _red->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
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

std::optional<QImage> Imagenes::pedir(const QString& direccion, int lado) {
    if (direccion.isEmpty()) return std::nullopt;
    const QString k = clave(direccion, lado);
    if (QImage* img = _cache.object(k)) return *img;
    if (_fallidas.contains(k) || _pedidas.contains(k)) return std::nullopt;
    const QUrl url(direccion);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        _fallidas.insert(k);
        return std::nullopt;
    }
    _pedidas.insert(k);
    _espera.push_back({k, direccion, lado});
    while (int(_espera.size()) > kEnEspera) {
        _pedidas.remove(_espera.front().clave);
        _espera.pop_front();
    }
    _siguiente();
    return std::nullopt;
}

void Imagenes::_siguiente() {
    while (_enCurso < kSimultaneas && !_espera.empty()) {
        // Newest first: what a scrolled list shows now matters more than what
        // it showed a moment ago.
        Pendiente p = std::move(_espera.back());
        _espera.pop_back();
        QNetworkRequest peticion{QUrl(p.direccion)};
        peticion.setRawHeader("Referer", sitio::referer().toUtf8());
        QNetworkReply* r = _red->get(peticion);
        ++_enCurso;
        connect(r, &QNetworkReply::finished, this,
                [this, r, k = p.clave, lado = p.lado] { _alTerminar(r, k, lado); });
    }
}

void Imagenes::_alTerminar(QNetworkReply* r, const QString& k, int lado) {
    r->deleteLater();
    --_enCurso;
    _siguiente();
    if (r->error() != QNetworkReply::NoError) {
        _alDecodificar(k, QImage());
        return;
    }
    // Decoding a large picture takes milliseconds: off the interface thread,
    // so a fast scroll through covers never drops a frame for it.
    QPointer<Imagenes> self(this);
    QThreadPool::globalInstance()->start([self, k, lado, datos = r->readAll()] {
        QImage img = decodificar(datos, lado);
        QMetaObject::invokeMethod(
            qApp,
            [self, k, img = std::move(img)] {
                if (self) self->_alDecodificar(k, img);
            },
            Qt::QueuedConnection);
    });
}

void Imagenes::_alDecodificar(const QString& k, const QImage& img) {
    // Still asked for until here, so nobody fetches it twice meanwhile.
    _pedidas.remove(k);
    if (img.isNull()) {
        if (_fallidas.size() > kMaxFallidas) _fallidas.clear();
        _fallidas.insert(k);
        emit fallo(k);
    } else {
        _guardar(k, img);
        emit lista(k);
    }
}

void Imagenes::vaciar() {
    _cache.clear();
    _fallidas.clear();
    emit vaciada();
}

}  // namespace lunavox::ui
