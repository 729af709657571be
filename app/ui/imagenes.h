#pragma once

#include <qcoro/qcorotask.h>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <deque>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace lunavox::ui {

// The one picture loader and cache of the process, for covers and avatars.
// Pictures are decoded at the pixel size they are drawn at (the square they
// fill, cropped to cover it), so a long list holds small images only, and the
// cache is bounded by bytes. Remote pictures arrive later through `lista`.
// An address is downloaded once however many sizes are asked of it while it
// is on its way.
class Imagenes : public QObject {
    Q_OBJECT
public:
    static Imagenes& i();

    // Bytes of decoded pictures kept at most.
    static constexpr qint64 kLimiteCache = 24ll * 1024 * 1024;
    // Requests in flight at once; the rest wait, newest first.
    static constexpr int kSimultaneas = 6;
    // Waiting requests kept; the oldest go when a fast scroll asks for more.
    static constexpr int kEnEspera = 256;

    // The picture at `direccion` decoded to `lado` × `lado` device pixels
    // (0: its own size). Answers at once when cached; otherwise starts the
    // download (once) and answers none until `lista` reports it.
    std::optional<QImage> pedir(const QString& direccion, int lado);
    // A local file, read at once; none when it cannot be read.
    std::optional<QImage> archivo(const QString& ruta, int lado);
    // Whether the download for this address and size failed.
    bool fallida(const QString& direccion, int lado) const;
    // The largest picture of this address decoded so far, at any size.
    std::optional<QImage> mayorEnCache(const QString& direccion) const;
    // The picture at `lado`, waiting at most `limite` for it; none when it
    // fails or takes longer (the download goes on, for next time). A failed
    // download is tried again.
    QCoro::Task<std::optional<QImage>> esperar(QString direccion, int lado, std::chrono::milliseconds limite);

    static QString clave(const QString& direccion, int lado);
    // Decodes `datos` (or a file) scaled and cropped to cover a square of `lado`.
    static QImage decodificar(const QByteArray& datos, int lado);
    static QImage decodificarArchivo(const QString& ruta, int lado);

    qint64 bytesEnCache() const { return _cache.totalCost(); }
    // Forgets every decoded picture; the pictures on screen let go of theirs
    // too (`vaciada`) and ask again.
    void vaciar();

signals:
    void vaciada();
    void lista(const QString& clave);
    void fallo(const QString& clave);
    // After either of the two.
    void hecha(const QString& clave);

private:
    explicit Imagenes(QObject* padre = nullptr);
    void _siguiente();
    void _alTerminar(QNetworkReply* r, const QString& direccion);
    void _decodificar(const QString& direccion, const QByteArray& datos, const QSet<int>& lados);
    void _alDecodificar(const QString& direccion, const QByteArray& datos,
                        const QHash<int, QImage>& imagenes);
    void _terminar(const QString& clave, const QImage& imagen);
    void _guardar(const QString& clave, const QImage& imagen);

    QNetworkAccessManager& _red;
    QCache<QString, QImage> _cache;
    // The sizes asked of each address waiting, in flight or being decoded.
    QHash<QString, QSet<int>> _pedidas;
    QSet<QString> _fallidas;
    std::deque<QString> _espera;  // addresses, oldest first
    int _enCurso = 0;
};

}  // namespace lunavox::ui
