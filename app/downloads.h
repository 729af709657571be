#pragma once

// Songs kept on disk for listening without network: "{id}.mp3" (the audio as
// served), "{id}.img" (the cover, when it could be fetched) and the index
// "descargas.json", all inside the "descargas" folder of the application
// directory.
//
// The index is one JSON array of songs in their stored form, oldest download
// first. It is always replaced whole and atomically, so a killed process
// leaves either the previous or the new array, never a mix. Audio is streamed
// to "{id}.mp3.part" and renamed when complete; a failed download leaves
// neither file behind and no index entry.
//
// One instance, created by the start-up and loaded by the intro; a change
// notifier: cambio() after every change.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <optional>

#include "models.h"

class QNetworkAccessManager;

namespace lunavox {

// Why a download did not complete: "HTTP 404", a network or a file failure.
class ErrorDescarga : public std::exception {
public:
    explicit ErrorDescarga(QString mensaje, int codigo = 0);

    const QString& mensaje() const { return _mensaje; }
    int codigo() const { return _codigo; }  // HTTP status when the server answered with one
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _mensaje;
    int _codigo = 0;
    QByteArray _utf8;
};

class Downloads : public QObject {
    Q_OBJECT
public:
    // Progress of one download is published at most this often.
    static constexpr int kIntervaloProgresoMs = 150;

    explicit Downloads(QObject* padre = nullptr);

    // Creates the folder and reads the index; entries whose audio is gone are
    // dropped, and so is a damaged entry (silently), while the others are
    // kept. Leftovers of killed downloads (partial files, songs and covers the
    // index does not list) are removed.
    QCoro::Task<> cargar();

    QList<Song> canciones() const;  // most recently downloaded first
    qsizetype cantidad() const { return _orden.size(); }
    bool descargada(qint64 songId) const { return _descargadas.contains(songId); }
    bool bajando(qint64 songId) const { return _progreso.contains(songId); }
    // "{id}.mp3" when the song is downloaded and the file is there. A listed
    // song whose file is gone is no longer listed (shortly after the call).
    std::optional<QString> rutaAudio(qint64 songId) const;
    // "{id}.img" when the song is downloaded and the file is there now.
    std::optional<QString> rutaPortada(qint64 songId) const;
    // Downloads in progress, 0.0 to 1.0; stays 0.0 when the size is unknown.
    const QHash<qint64, double>& progreso() const { return _progreso; }
    // Empty until cargar has run.
    const QString& directorio() const { return _dir; }

    // Returns at once for a song already downloaded or downloading, or without
    // an address. Fails with ErrorDescarga (also before cargar has run).
    QCoro::Task<> descargar(Song song);
    // One after the other; a failure skips to the next song. Never fails.
    QCoro::Task<> descargarVarias(QList<Song> songs);
    QCoro::Task<> borrar(qint64 songId);
    QCoro::Task<> borrarTodo();
    // Bytes of every file directly in the folder (index and leftovers included).
    QCoro::Task<qint64> espacioUsado() const;

signals:
    void cambio();

private:
    QString _indice() const;
    QString _audio(qint64 songId) const;
    QString _portada(qint64 songId) const;
    QString _parcial(qint64 songId) const;

    QCoro::Task<> _bajarAudio(Song song);
    QCoro::Task<> _bajarPortada(Song song);
    void _poner(const Song& song);
    void _quitar(qint64 songId);
    void _borrarArchivos(qint64 songId);
    void _limpiarRestos();
    void _olvidarPerdidas();
    // Throws ErrorDescarga when the index cannot be written.
    QCoro::Task<> _guardarIndice();

    QString _dir;
    QList<qint64> _orden;  // keys of _descargadas, oldest first
    QHash<qint64, Song> _descargadas;
    QHash<qint64, double> _progreso;
    QNetworkAccessManager* _cliente;
};

}  // namespace lunavox
