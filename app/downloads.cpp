#include "downloads.h"

#include <qcoro/qcoronetworkreply.h>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "plataforma/directorio_app.h"
#include "plataforma/registro.h"
#include "sitio.h"

namespace lunavox {

namespace {

// A stalled transfer ends after this long without a byte, instead of keeping
// the song "downloading" forever.
constexpr int kSilencioMs = 30000;
// What the network layer may hold for us while the disk catches up, and the
// piece copied out of it at a time: together they bound the memory a download
// of any size takes (a few MB), at full loopback speed.
constexpr qint64 kBufferRed = 512 * 1024;
constexpr qsizetype kTrozo = 128 * 1024;

struct BorrarLuego {
    void operator()(QObject* o) const { o->deleteLater(); }
};

ErrorDescarga errorDeRed(QNetworkReply::NetworkError e) {
    switch (e) {
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::TimeoutError:
            return ErrorDescarga(QStringLiteral("La descarga se detuvo: el servidor dejó de enviar datos."));
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ProtocolFailure:
            return ErrorDescarga(QStringLiteral("La conexión se cortó antes de terminar la descarga."));
        case QNetworkReply::SslHandshakeFailedError:
            return ErrorDescarga(
                QStringLiteral("No se pudo establecer una conexión segura con el servidor."));
        default:
            return ErrorDescarga(QStringLiteral("Sin conexión: la descarga no pudo completarse."));
    }
}

ErrorDescarga errorDeDisco() {
    return ErrorDescarga(QStringLiteral("No se pudo guardar la canción en el disco."));
}

// Replaces the destination in one step (QFile::rename refuses an existing one).
bool mover(const QString& de, const QString& a) {
    return std::rename(QFile::encodeName(de).constData(), QFile::encodeName(a).constData()) == 0;
}

// A whole file or nothing: on a full disk QSaveFile can write short and still
// commit, so every byte written is checked, and a shortfall cancels the save
// and keeps the old file.
bool guardarEntero(const QString& ruta, const QByteArray& datos) {
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly)) return false;
    if (archivo.write(datos) != datos.size() || !archivo.flush() || archivo.error() != QFileDevice::NoError) {
        archivo.cancelWriting();
        return false;
    }
    return archivo.commit();
}

}  // namespace

ErrorDescarga::ErrorDescarga(QString mensaje, int codigo)
    : _mensaje(std::move(mensaje)), _codigo(codigo), _utf8(_mensaje.toUtf8()) {}

Downloads::Downloads(QObject* padre) : QObject(padre), _cliente(new QNetworkAccessManager(this)) {}

QString Downloads::_indice() const {
    return _dir + QStringLiteral("/descargas.json");
}
QString Downloads::_audio(qint64 id) const {
    return _dir + u'/' + QString::number(id) + QStringLiteral(".mp3");
}
QString Downloads::_portada(qint64 id) const {
    return _dir + u'/' + QString::number(id) + QStringLiteral(".img");
}
QString Downloads::_parcial(qint64 id) const {
    return _audio(id) + QStringLiteral(".part");
}

QCoro::Task<> Downloads::cargar() {
    _orden.clear();
    _descargadas.clear();
    auto* app = plataforma::servicio<plataforma::DirectorioApp>();
    if (!app) {
        qDebug() << "Descargas: no hay directorio de la aplicación";
        emit cambio();
        co_return;
    }
    _dir = QDir(app->ruta()).filePath(QStringLiteral("descargas"));
    if (!QDir().mkpath(_dir)) qDebug() << "Descargas: no se pudo crear" << _dir;

    QFile archivo(_indice());
    if (archivo.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(archivo.readAll());
        const QJsonArray lista = doc.array();  // empty unless the text was an array
        // A damaged entry costs only itself; the next save writes the index clean.
        for (const QJsonValue& v : lista) {
            if (!v.isObject()) continue;
            try {
                const Song s = Song::fromJson(v.toObject());
                if (QFileInfo::exists(_audio(s.id))) _poner(s);
            } catch (const std::exception&) {
            }
        }
    }
    _limpiarRestos();
    emit cambio();
}

void Downloads::_limpiarRestos() {
    // What a killed download leaves: a partial file, or a song (or its cover)
    // that never reached the index. Only the program's own names are touched.
    static const QRegularExpression propio(QStringLiteral("^(\\d+)\\.(mp3|mp3\\.part|img)$"));
    const QStringList nombres = QDir(_dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& nombre : nombres) {
        const QRegularExpressionMatch m = propio.match(nombre);
        if (!m.hasMatch()) continue;
        const bool parcial = m.captured(2) == QLatin1String("mp3.part");
        if (!parcial && descargada(m.captured(1).toLongLong())) continue;
        if (!QFile::remove(_dir + u'/' + nombre)) qDebug() << "Descargas: no se pudo borrar" << nombre;
    }
}

QList<Song> Downloads::canciones() const {
    QList<Song> res;
    res.reserve(_orden.size());
    for (auto it = _orden.crbegin(); it != _orden.crend(); ++it)
        res.append(_descargadas.value(*it));
    return res;
}

std::optional<QString> Downloads::rutaAudio(qint64 id) const {
    if (!descargada(id)) return std::nullopt;
    const QString ruta = _audio(id);
    if (QFileInfo(ruta).isFile()) return ruta;
    // Deleted behind the program's back (the whole folder, even): the song
    // streams, and is no longer listed as downloaded.
    QTimer::singleShot(0, const_cast<Downloads*>(this), [self = QPointer(const_cast<Downloads*>(this)), id] {
        if (self && self->descargada(id) && !QFileInfo(self->_audio(id)).isFile()) self->_olvidarPerdidas();
    });
    return std::nullopt;
}

void Downloads::_olvidarPerdidas() {
    // One gone usually means more (the folder was removed): all of them go.
    const QList<qint64> ids = _orden;
    for (qint64 id : ids) {
        if (QFileInfo(_audio(id)).isFile()) continue;
        _quitar(id);
        QFile::remove(_portada(id));
    }
    if (QFileInfo(_dir).isDir()) {
        [](QPointer<Downloads> self) -> QCoro::Task<> {
            try {
                if (self) co_await self->_guardarIndice();
            } catch (const ErrorDescarga& e) {
                qDebug() << "Descargas:" << e.mensaje();
            }
        }(this);
    }
    emit cambio();
}

std::optional<QString> Downloads::rutaPortada(qint64 id) const {
    if (!descargada(id)) return std::nullopt;
    const QString ruta = _portada(id);
    if (!QFileInfo(ruta).isFile()) return std::nullopt;
    return ruta;
}

void Downloads::_poner(const Song& s) {
    // A repeated id keeps its first position and takes the later record.
    if (!_descargadas.contains(s.id)) _orden.append(s.id);
    _descargadas.insert(s.id, s);
}

void Downloads::_quitar(qint64 id) {
    if (_descargadas.remove(id)) _orden.removeOne(id);
}

void Downloads::_borrarArchivos(qint64 id) {
    for (const QString& ruta : {_audio(id), _portada(id)}) {
        if (QFileInfo::exists(ruta) && !QFile::remove(ruta))
            qDebug() << "Descargas: no se pudo borrar" << ruta;
    }
}

QCoro::Task<> Downloads::descargar(Song song) {
    const qint64 id = song.id;
    if (descargada(id) || bajando(id) || song.url.isEmpty()) co_return;
    if (_dir.isEmpty()) throw ErrorDescarga(QStringLiteral("Las descargas todavía no están listas."));

    QPointer<Downloads> self(this);
    _progreso.insert(id, 0.0);
    emit cambio();
    // The folder may have been removed while the program runs.
    if (!QDir().mkpath(_dir)) qDebug() << "Descargas: no se pudo crear" << _dir;

    std::exception_ptr fallo;
    try {
        co_await _bajarAudio(song);
        if (!self) co_return;
        co_await _bajarPortada(song);
        if (!self) co_return;
        _poner(song);
        try {
            co_await _guardarIndice();
        } catch (...) {
            // Listed nowhere on disk, so it must not stay half there either.
            _quitar(id);
            _borrarArchivos(id);
            throw;
        }
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!self) co_return;
    if (fallo && QFileInfo::exists(_parcial(id))) QFile::remove(_parcial(id));
    _progreso.remove(id);
    emit cambio();
    if (fallo) std::rethrow_exception(fallo);
}

QCoro::Task<> Downloads::_bajarAudio(Song song) {
    const qint64 id = song.id;
    QPointer<Downloads> self(this);

    QNetworkRequest peticion{QUrl(song.url)};
    peticion.setTransferTimeout(kSilencioMs);
    const std::unique_ptr<QNetworkReply, BorrarLuego> respuesta(_cliente->get(peticion));
    QNetworkReply* r = respuesta.get();
    r->setReadBufferSize(kBufferRed);

    // The chunks are written as they arrive, from the reply's own signal. The
    // handler never resumes this coroutine itself: it only records a failure
    // and asks for the transfer to stop on the next turn of the loop.
    struct Estado {
        QFile parte;
        bool abierta = false;
        qint64 recibidos = 0;
        qint64 esperados = 0;
        // After a redirect Qt may keep showing the first hop's Content-Length
        // to the end; the length is then unknown (a cut still fails as an error).
        bool redirigida = false;
        QElapsedTimer desdeAviso;
        std::optional<ErrorDescarga> error;
        QByteArray trozo = QByteArray(kTrozo, Qt::Uninitialized);  // reused for every chunk
    };
    auto e = std::make_shared<Estado>();
    e->parte.setFileName(_parcial(id));

    auto fallar = [r, e](ErrorDescarga error) {
        e->error = std::move(error);
        QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    auto abrir = [r, e, fallar]() {
        const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (estado != 200) {
            fallar(ErrorDescarga(QStringLiteral("HTTP %1").arg(estado), estado));
            return false;
        }
        bool conLargo = false;
        const qint64 largo = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&conLargo);
        e->esperados = conLargo && largo > 0 && !e->redirigida ? largo : 0;
        // Unbuffered: chunks go straight to the file, without a second copy.
        if (!e->parte.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            fallar(errorDeDisco());
            return false;
        }
        e->abierta = true;
        e->desdeAviso.start();
        return true;
    };
    auto leer = [this, id, r, e, abrir, fallar]() {
        if (e->error) return;
        if (!e->abierta && !abrir()) return;
        while (r->bytesAvailable() > 0) {
            const qint64 n = r->read(e->trozo.data(), e->trozo.size());
            if (n <= 0) break;
            if (e->parte.write(e->trozo.constData(), n) != n) {
                fallar(errorDeDisco());
                return;
            }
            e->recibidos += n;
        }
        if (e->esperados > 0 && e->desdeAviso.elapsed() > kIntervaloProgresoMs) {
            e->desdeAviso.restart();
            _progreso.insert(id, std::min(1.0, double(e->recibidos) / double(e->esperados)));
            emit cambio();
        }
    };
    const QMetaObject::Connection conexion = connect(r, &QNetworkReply::readyRead, this, leer);
    connect(r, &QNetworkReply::redirected, r, [e] {
        e->redirigida = true;
        e->esperados = 0;
    });

    co_await r;
    disconnect(conexion);
    if (!self) co_return;

    const QVariant estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!e->error) {
        if (estado.isValid() && estado.toInt() != 200) {
            e->error = ErrorDescarga(QStringLiteral("HTTP %1").arg(estado.toInt()), estado.toInt());
        } else if (r->error() != QNetworkReply::NoError) {
            e->error = errorDeRed(r->error());
        } else if (!estado.isValid()) {
            e->error = ErrorDescarga(QStringLiteral("Sin conexión: la descarga no pudo completarse."));
        } else {
            leer();  // whatever arrived with the end of the reply (or an empty body)
        }
    }
    if (!e->error && e->esperados > 0 && e->recibidos != e->esperados)
        e->error = ErrorDescarga(QStringLiteral("La conexión se cortó antes de terminar la descarga."));
    if (e->abierta) {
        e->parte.close();
        if (!e->error && e->parte.error() != QFileDevice::NoError) e->error = errorDeDisco();
    }
    if (!e->error && !mover(_parcial(id), _audio(id))) e->error = errorDeDisco();
    if (e->error) {
        if (e->abierta || QFileInfo::exists(_parcial(id))) QFile::remove(_parcial(id));
        throw *e->error;
    }
}

QCoro::Task<> Downloads::_bajarPortada(Song song) {
    const qint64 id = song.id;
    // A picture left from an earlier download of this id is not this one's.
    if (QFileInfo::exists(_portada(id))) QFile::remove(_portada(id));
    if (!song.cover || song.cover->isEmpty()) co_return;

    QPointer<Downloads> self(this);
    QNetworkRequest peticion{QUrl(*song.cover)};
    peticion.setTransferTimeout(kSilencioMs);
    peticion.setRawHeader("Referer", sitio::referer().toUtf8());
    const std::unique_ptr<QNetworkReply, BorrarLuego> respuesta(_cliente->get(peticion));
    QNetworkReply* r = respuesta.get();
    co_await r;
    if (!self) co_return;
    // The cover is optional: any failure here leaves the song without one.
    if (r->error() != QNetworkReply::NoError ||
        r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return;
    if (!guardarEntero(_portada(id), r->readAll()))
        qDebug() << "Descargas: no se pudo guardar la portada de" << id;
}

QCoro::Task<> Downloads::_guardarIndice() {
    QList<Song> lista;
    lista.reserve(_orden.size());
    for (qint64 id : _orden)
        lista.append(_descargadas.value(id));
    // Written in one go to a temporary file that replaces the index, so the
    // file holds one complete array whatever happens, and overlapping
    // downloads cannot interleave inside it.
    if (!guardarEntero(_indice(), songsToJsonTexto(lista)))
        throw ErrorDescarga(QStringLiteral("No se pudo guardar el índice de descargas."));
    co_return;
}

QCoro::Task<> Downloads::descargarVarias(QList<Song> songs) {
    QPointer<Downloads> self(this);
    for (const Song& s : songs) {
        try {
            co_await descargar(s);
        } catch (...) {
        }
        if (!self) co_return;
    }
}

QCoro::Task<> Downloads::borrar(qint64 id) {
    _quitar(id);
    if (!_dir.isEmpty()) {
        _borrarArchivos(id);
        try {
            co_await _guardarIndice();
        } catch (const ErrorDescarga& e) {
            // The audio is gone, so the next load drops the stale entry anyway.
            qDebug() << "Descargas:" << e.mensaje();
        }
    }
    emit cambio();
}

QCoro::Task<> Downloads::borrarTodo() {
    // One index rewrite for the lot rather than one per song.
    const QList<qint64> ids = _orden;
    for (qint64 id : ids) {
        _quitar(id);
        if (!_dir.isEmpty()) _borrarArchivos(id);
    }
    if (!_dir.isEmpty()) {
        try {
            co_await _guardarIndice();
        } catch (const ErrorDescarga& e) {
            qDebug() << "Descargas:" << e.mensaje();
        }
    }
    emit cambio();
}

QCoro::Task<qint64> Downloads::espacioUsado() const {
    if (_dir.isEmpty()) co_return 0;
    qint64 total = 0;
    const QFileInfoList entradas = QDir(_dir).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& f : entradas)
        total += f.size();
    co_return total;
}

}  // namespace lunavox
