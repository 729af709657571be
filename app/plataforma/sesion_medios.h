#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "reproductor_audio.h"
#include "servicio.h"

class QTimer;

namespace lunavox::plataforma {

// The media session's own repeat and shuffle values. The system may send Grupo.
enum class ModoRepeticion { Ninguno, Todos, Uno, Grupo };
enum class ModoAleatorio { Ninguno, Todos, Grupo };

// Buttons offered to the system, in the order they are shown.
enum class ControlMedios { Anterior, Reproducir, Pausar, Siguiente };
// Requests the system may send besides the buttons.
enum class AccionSistema { Buscar, AvanzarRapido, RetrocederRapido };

// What the system shows for one song.
struct ElementoMedios {
    QString id;  // the song id in decimal
    QString titulo;
    QString album;
    QString artista;
    std::optional<Ms> duracion;
    std::optional<QUrl> portada;  // file: when on disk, else the remote address
    bool reproducible = true;
    friend bool operator==(const ElementoMedios&, const ElementoMedios&) = default;
};

// The published playback state.
struct EstadoMedios {
    QList<ControlMedios> controles;
    QList<AccionSistema> acciones;
    QList<int> indicesCompactos;
    EstadoProceso proceso = EstadoProceso::Inactivo;
    bool reproduciendo = false;
    Ms posicion{0};
    Ms posicionBuffer{0};
    double velocidad = 1.0;
    std::optional<int> indiceCola;
    ModoAleatorio aleatorio = ModoAleatorio::Ninguno;
    ModoRepeticion repeticion = ModoRepeticion::Ninguno;
    // Not shown by every system, but the desktop's controls need them: the
    // listener's volume and whether "next" on the last song goes on (radio).
    double volumen = 1.0;
    bool continuaAlAcabar = false;
    // When `posicion` was taken (ms since the epoch), so that readers can tell
    // where playback is now: posicion + (now − actualizado) × velocidad.
    qint64 actualizado = 0;

    Ms posicionAhora(qint64 ahoraMs) const;
};

// The media session's configuration. The defaults are the program's own.
struct ConfiguracionMedios {
    bool reanudarAlPulsar = true;
    QString idCanal = QStringLiteral("app.lunavox.Music.reproduccion");
    QString nombreCanal = QStringLiteral("Reproducción");
    QString descripcionCanal = QStringLiteral("Controles de la música que está sonando");
    QString colorNotificacion = QStringLiteral("#FF3D5A");
    QString iconoNotificacion = QStringLiteral("drawable/ic_notificacion");
    bool insigniaNotificacion = false;
    bool abrirAlPulsar = true;
    bool notificacionFija = false;
    bool pararServicioEnPausa = true;
    Ms avanceRapido{10000};
    Ms retrocesoRapido{10000};
    bool precargarPortadas = false;
};

// The side of the playback engine that the media session talks to: the
// commands the system sends, and the three values it shows (state, current
// item, queue). Commands a handler does not take do nothing.
class ManejadorMedios : public QObject {
    Q_OBJECT
public:
    explicit ManejadorMedios(QObject* padre = nullptr);
    ~ManejadorMedios() override;

    virtual QCoro::Task<> play();
    virtual QCoro::Task<> pause();
    // The standard stop: the published state becomes idle.
    virtual QCoro::Task<> stop();
    virtual QCoro::Task<> seek(Ms posicion);
    virtual QCoro::Task<> skipToNext();
    virtual QCoro::Task<> skipToPrevious();
    virtual QCoro::Task<> setShuffleMode(ModoAleatorio modo);
    virtual QCoro::Task<> setRepeatMode(ModoRepeticion modo);
    virtual QCoro::Task<> setSpeed(double velocidad);
    virtual QCoro::Task<> setVolume(double volumen);
    virtual QCoro::Task<> customAction(QString nombre, QVariantMap extras);

    // Standard seeking: one interval from the published position, within 0 and
    // the current item's duration, through seek. A held request repeats every
    // second until it is released.
    QCoro::Task<> fastForward();
    QCoro::Task<> rewind();
    void seekForward(bool empieza);
    void seekBackward(bool empieza);

    const EstadoMedios& estadoMedios() const { return _estado; }
    const std::optional<ElementoMedios>& elementoActual() const { return _elemento; }
    const QList<ElementoMedios>& colaMedios() const { return _colaMedios; }

    // Set by the media session when it creates the handler.
    void configurar(const ConfiguracionMedios& config) { _config = config; }
    const ConfiguracionMedios& configuracion() const { return _config; }

signals:
    void estadoMediosCambiado();
    void elementoActualCambiado();
    void colaMediosCambiada();

protected:
    void publicarEstado(EstadoMedios estado);
    void publicarElemento(std::optional<ElementoMedios> elemento);
    void publicarCola(QList<ElementoMedios> cola);
    // Milliseconds since the epoch; handlers on another clock say so here.
    virtual qint64 ahoraMs() const;

private:
    QCoro::Task<> _saltarDesdePublicada(Ms delta);
    void _sostener(int sentido, bool empieza);

    EstadoMedios _estado;
    std::optional<ElementoMedios> _elemento;
    QList<ElementoMedios> _colaMedios;
    ConfiguracionMedios _config;
    QTimer* _sostenido = nullptr;
    int _sentidoSostenido = 0;
};

// The system's now-playing information and media keys. It creates the
// playback engine through the factory, keeps it for the process, shows what it
// publishes and routes the system's commands to it.
class SesionMedios : public Servicio {
public:
    static constexpr const char kNombre[] = "sesion_medios";
    using Fabrica = std::function<std::unique_ptr<ManejadorMedios>()>;

    virtual QCoro::Task<ManejadorMedios*> inicializar(Fabrica fabrica, ConfiguracionMedios config) = 0;
};

namespace detalle {
QCoro::Task<ManejadorMedios*> iniciarSesionMedios(SesionMedios::Fabrica fabrica, ConfiguracionMedios config);

template <class H>
QCoro::Task<H*> comoTipo(QCoro::Task<ManejadorMedios*> t) {
    co_return static_cast<H*>(co_await std::move(t));
}
}  // namespace detalle

// The typed form the start-up uses:
//   MusicHandler* h = co_await plataforma::iniciarSesionMedios<MusicHandler>(
//       [&] { return std::make_unique<MusicHandler>(...); }, plataforma::ConfiguracionMedios{});
// Without a media session service the handler is still made (and kept for the
// process), so that the program plays without system controls.
// Not a coroutine itself: g++ 12 destroys a parameter moved into a lambda
// capture inside a coroutine twice.
template <class H>
QCoro::Task<H*> iniciarSesionMedios(std::function<std::unique_ptr<H>()> fabrica, ConfiguracionMedios config) {
    return detalle::comoTipo<H>(detalle::iniciarSesionMedios(
        [f = std::move(fabrica)]() -> std::unique_ptr<ManejadorMedios> { return f(); }, std::move(config)));
}

}  // namespace lunavox::plataforma
