/*
 * Publishes the player on the session bus under the MPRIS interfaces, so the desktop can show and
 * control it. Two adaptors on one object turn D-Bus reads and calls into SesionMpris methods,
 * which read the media handler's state or launch its asynchronous commands. In the other
 * direction, the handler's signals schedule a comparison with the properties last announced, and
 * only the differences are sent. Covers are fetched into the local cache on the side, and the end
 * of a fetch schedules the same comparison. No property change is announced until inicializar has
 * taken a bus name.
 */
#include "sesion_mpris.h"

#include <qcoro/qcoronetworkreply.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "lanzar.h"
#include "linux/identidad.h"
#include "linux/reproductor_mpv.h"
#include "linux/ventana_qt.h"
#include "plataforma/base_datos_local.h"
#include "plataforma/registro.h"
#include "red.h"
#include "sitio.h"

namespace lunavox::linux_ {

using plataforma::EstadoProceso;
using plataforma::ModoAleatorio;
using plataforma::ModoRepeticion;
using plataforma::Ms;

namespace {

constexpr char kInterfazRaiz[] = "org.mpris.MediaPlayer2";
constexpr char kInterfazReproductor[] = "org.mpris.MediaPlayer2.Player";
// The path MPRIS reserves for "no track", used as the track id while there is no current item.
constexpr char kSinPista[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// Both the range published to clients and the one ponerVelocidad clamps to, so the two cannot
// drift apart.
constexpr double kVelocidadMin = 0.5;
constexpr double kVelocidadMax = 2.0;
// A published position this far from where playback should be is a jump.
constexpr Ms kSalto{1000};
constexpr qint64 kMaxPortada = 8 * 1024 * 1024;
// Qt applies this to a transfer that makes no progress, not to the whole download.
constexpr int kLimitePortadaMs = 20000;

// MPRIS counts time in microseconds and the player in milliseconds: 1500 ms goes out as 1 500 000.
qlonglong us(Ms ms) {
    return qlonglong(ms.count()) * 1000;
}

}  // namespace

// org.mpris.MediaPlayer2
class AdaptadorRaizMpris : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool Fullscreen READ fullscreen)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // The adaptor becomes a child of objeto, which is itself a child of the session, so _s
    // outlives it. Qt finds the adaptors to export among the object's children.
    AdaptadorRaizMpris(QObject* objeto, SesionMpris* s) : QDBusAbstractAdaptor(objeto), _s(s) {}
    bool canQuit() const { return true; }
    bool canRaise() const { return _s->puedeLevantar(); }
    // The desktop's full-screen request has no meaning for a music player's window.
    bool fullscreen() const { return false; }
    bool canSetFullscreen() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QString::fromLatin1(kNombreVisible); }
    QString desktopEntry() const { return QString::fromLatin1(kIdEscritorio); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public slots:
    // Slot and property names here are what clients call on the bus; renaming one breaks the
    // interface.
    void Raise() { _s->levantar(); }
    void Quit() { _s->salir(); }

private:
    SesionMpris* _s;
};

// org.mpris.MediaPlayer2.Player
class AdaptadorReproductorMpris : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    AdaptadorReproductorMpris(QObject* objeto, SesionMpris* s) : QDBusAbstractAdaptor(objeto), _s(s) {
        // Emitting the adaptor's own signal is what puts Seeked on the bus. The position arrives
        // already in microseconds.
        connect(s, &SesionMpris::seeked, this, &AdaptadorReproductorMpris::Seeked);
    }
    QString playbackStatus() const { return _s->estadoReproduccion(); }
    QString loopStatus() const { return _s->modoBucle(); }
    void setLoopStatus(const QString& v) { _s->ponerModoBucle(v); }
    double rate() const { return _s->velocidad(); }
    void setRate(double v) { _s->ponerVelocidad(v); }
    bool shuffle() const { return _s->aleatorio(); }
    void setShuffle(bool v) { _s->ponerAleatorio(v); }
    QVariantMap metadata() const { return _s->metadatos(); }
    double volume() const { return _s->volumen(); }
    void setVolume(double v) { _s->ponerVolumen(v); }
    qlonglong position() const { return _s->posicionUs(); }
    double minimumRate() const { return kVelocidadMin; }
    double maximumRate() const { return kVelocidadMax; }
    bool canGoNext() const { return _s->puedeSiguiente(); }
    bool canGoPrevious() const { return _s->puedeAnterior(); }
    bool canPlay() const { return _s->hayElemento(); }
    bool canPause() const { return _s->hayElemento(); }
    bool canSeek() const { return _s->puedeBuscar(); }
    bool canControl() const { return true; }
public slots:
    void Next() { _s->siguiente(); }
    void Previous() { _s->anterior(); }
    void Pause() { _s->pausar(); }
    void PlayPause() { _s->alternar(); }
    void Stop() { _s->parar(); }
    void Play() { _s->reproducir(); }
    // Takes an offset relative to the current position, while SetPosition takes an absolute one;
    // both are in microseconds.
    void Seek(qlonglong offset) { _s->desplazar(offset); }
    void SetPosition(const QDBusObjectPath& pista, qlonglong posicion) {
        _s->ponerPosicion(pista.path(), posicion);
    }
    // Accepts the call and does nothing, in keeping with the empty list of supported URI schemes.
    void OpenUri(const QString&) {}
signals:
    void Seeked(qlonglong Position);

private:
    SesionMpris* _s;
};

SesionMpris::SesionMpris(QWidget* ventana) : _ventana(ventana) {}

SesionMpris::~SesionMpris() {
    // The name is set only once both the object and the service are registered. The failure paths
    // of inicializar leave no object published, so with an empty name there is nothing to undo.
    if (!_nombreBus.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(kRuta));
        bus.unregisterService(_nombreBus);
    }
}

QCoro::Task<plataforma::ManejadorMedios*> SesionMpris::inicializar(Fabrica fabrica,
                                                                   plataforma::ConfiguracionMedios config) {
    // Every way out of this method returns the handler: failing to reach the bus costs the desktop
    // controls, not playback. The signals are connected before the bus is tried, so the slots also
    // run without one, and _programarAviso then returns early because _nombreBus is empty.
    _manejador = fabrica();
    _manejador->configurar(config);
    connect(_manejador.get(), &plataforma::ManejadorMedios::estadoMediosCambiado, this,
            &SesionMpris::_alCambiarEstado);
    connect(_manejador.get(), &plataforma::ManejadorMedios::elementoActualCambiado, this,
            &SesionMpris::_alCambiarElemento);
    connect(_manejador.get(), &plataforma::ManejadorMedios::colaMediosCambiada, this,
            &SesionMpris::_programarAviso);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qDebug().noquote() << "Sin bus de sesión: no habrá controles del escritorio";
        co_return _manejador.get();
    }
    // The adaptors are attached before the object is registered, so both interfaces are complete
    // when it appears on the bus.
    _objeto = new QObject(this);
    new AdaptadorRaizMpris(_objeto, this);
    new AdaptadorReproductorMpris(_objeto, this);
    if (!bus.registerObject(QString::fromLatin1(kRuta), _objeto)) {
        qDebug().noquote() << "No se pudo publicar el reproductor en el bus:" << bus.lastError().message();
        co_return _manejador.get();
    }
    QString nombre = QString::fromLatin1(kNombreBus);
    // The plain name is refused when another process owns it, for example a second copy of the
    // program. With process id 4321 the next attempt ends in ".instance4321", and if that fails
    // too the object is withdrawn.
    if (!bus.registerService(nombre)) {
        nombre += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus.registerService(nombre)) {
            qDebug().noquote() << "No se pudo tomar un nombre en el bus:" << bus.lastError().message();
            bus.unregisterObject(QString::fromLatin1(kRuta));
            co_return _manejador.get();
        }
    }
    _nombreBus = nombre;
    // The baseline for _avisar: clients read the initial values themselves, so the first signal
    // carries only what has changed since this point.
    _avisado = _propiedadesReproductor();
    co_return _manejador.get();
}

// ---------------------------------------------------------------------------
// Values

bool SesionMpris::hayElemento() const {
    return _manejador && _manejador->elementoActual().has_value();
}

QString SesionMpris::estadoReproduccion() const {
    if (!_manejador) return QStringLiteral("Stopped");
    const plataforma::EstadoMedios& e = _manejador->estadoMedios();
    // An inactive process is Stopped whatever the playing flag says; in any other process state
    // the flag alone chooses between Playing and Paused.
    if (e.proceso == EstadoProceso::Inactivo) return QStringLiteral("Stopped");
    return e.reproduciendo ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QString SesionMpris::modoBucle() const {
    if (!_manejador) return QStringLiteral("None");
    switch (_manejador->estadoMedios().repeticion) {
        case ModoRepeticion::Uno:
            return QStringLiteral("Track");
        case ModoRepeticion::Todos:
            return QStringLiteral("Playlist");
        default:
            return QStringLiteral("None");
    }
}

void SesionMpris::ponerModoBucle(const QString& modo) {
    if (!_manejador) return;
    // "None" keeps this initial value, while an unknown word returns without touching the current
    // mode.
    ModoRepeticion m = ModoRepeticion::Ninguno;
    if (modo == QLatin1String("Track"))
        m = ModoRepeticion::Uno;
    else if (modo == QLatin1String("Playlist"))
        m = ModoRepeticion::Todos;
    else if (modo != QLatin1String("None"))
        return;
    lanzar("Controles multimedia", _manejador->setRepeatMode(m));
}

double SesionMpris::velocidad() const {
    return _manejador ? _manejador->estadoMedios().velocidad : 1.0;
}

void SesionMpris::ponerVelocidad(double v) {
    // NaN compares false with everything, so it would slip past both the zero test and the clamp
    // below.
    if (!_manejador || !std::isfinite(v)) return;
    // A rate of 0 is how a client asks for a pause.
    if (v <= 0.0) {
        lanzar("Controles multimedia", _manejador->pause());
        return;
    }
    // A request for 3.0 becomes 2.0 and one for 0.1 becomes 0.5.
    lanzar("Controles multimedia", _manejador->setSpeed(std::clamp(v, kVelocidadMin, kVelocidadMax)));
}

bool SesionMpris::aleatorio() const {
    return _manejador && _manejador->estadoMedios().aleatorio != ModoAleatorio::Ninguno;
}

void SesionMpris::ponerAleatorio(bool si) {
    if (_manejador)
        lanzar("Controles multimedia",
               _manejador->setShuffleMode(si ? ModoAleatorio::Todos : ModoAleatorio::Ninguno));
}

double SesionMpris::volumen() const {
    return _manejador ? _manejador->estadoMedios().volumen : 1.0;
}

void SesionMpris::ponerVolumen(double v) {
    // Negative gains become 0 and those above 1.0 become 1.0; NaN and infinities are ignored.
    if (_manejador && std::isfinite(v))
        lanzar("Controles multimedia", _manejador->setVolume(std::clamp(v, 0.0, 1.0)));
}

qlonglong SesionMpris::posicionUs() const {
    if (!_manejador) return 0;
    // Worked out from the wall clock at each read, so the value moves on between two state
    // changes.
    return us(_manejador->estadoMedios().posicionAhora(QDateTime::currentMSecsSinceEpoch()));
}

bool SesionMpris::puedeSiguiente() const {
    if (!hayElemento()) return false;
    const plataforma::EstadoMedios& e = _manejador->estadoMedios();
    // With three songs this is 2: index 1 can go on, while index 2 needs repeat-all or
    // continuaAlAcabar. An empty queue gives -1, which no index from 0 up is below.
    const int ultimo = int(_manejador->colaMedios().size()) - 1;
    return (e.indiceCola && *e.indiceCola < ultimo) || e.repeticion == ModoRepeticion::Todos ||
           e.continuaAlAcabar;
}

bool SesionMpris::puedeAnterior() const {
    // True on the first item of the queue too; what happens there is left to skipToPrevious.
    return hayElemento();
}

bool SesionMpris::puedeBuscar() const {
    return hayElemento() && _manejador->elementoActual()->duracion.has_value();
}

QString SesionMpris::idPista() const {
    if (!hayElemento()) return QString::fromLatin1(kSinPista);
    // Object paths take [A-Za-z0-9_] only; song ids are decimal, anything else is dropped.
    QString id = _manejador->elementoActual()->id;
    id.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")));
    // Id "12345" ends the path as "cancion/12345". An id with nothing left becomes "_", because an
    // object path may not end in a slash.
    return QStringLiteral("/app/lunavox/Music/cancion/") + (id.isEmpty() ? QStringLiteral("_") : id);
}

// Needs a current item, since it is dereferenced unchecked; metadatos tests for one first. An
// empty result for a remote cover can mean that it is still on its way: _traerPortada schedules a
// new announcement when it finishes.
std::optional<QString> SesionMpris::_portadaMostrada() const {
    const std::optional<QUrl>& portada = _manejador->elementoActual()->portada;
    if (!portada || !portada->isValid()) return std::nullopt;
    const QString esquema = portada->scheme().toLower();
    if (esquema == QLatin1String("file")) return portada->toString(QUrl::FullyEncoded);
    if (esquema != QLatin1String("http") && esquema != QLatin1String("https")) return std::nullopt;
    // This fully encoded form is also the key in _trayendo, _fallidas and the cache. Another
    // encoding in one of those places would make the lookups miss.
    const QString clave = portada->toString(QUrl::FullyEncoded);
    if (auto* cache = plataforma::servicio<plataforma::BaseDatosLocal>()) {
        if (const std::optional<QString> ruta = cache->archivo(clave))
            return QUrl::fromLocalFile(*ruta).toString();
    }
    // Until it is on disk, or when it could not be fetched, the desktop may fetch it itself.
    return _fallidas.contains(clave) || !plataforma::servicio<plataforma::BaseDatosLocal>()
               ? std::optional<QString>(clave)
               : std::nullopt;
}

QVariantMap SesionMpris::metadatos() const {
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(idPista())));
    // Without an item the map holds just the "no track" id, so clients drop the previous song's
    // details.
    if (!hayElemento()) return m;
    const plataforma::ElementoMedios& e = *_manejador->elementoActual();
    m.insert(QStringLiteral("xesam:title"), e.titulo);
    m.insert(QStringLiteral("xesam:album"), e.album);
    // MPRIS defines the artist as a list of strings, hence the list of one.
    if (!e.artista.isEmpty()) m.insert(QStringLiteral("xesam:artist"), QStringList{e.artista});
    if (e.duracion) m.insert(QStringLiteral("mpris:length"), qlonglong(us(*e.duracion)));
    if (const std::optional<QString> arte = _portadaMostrada())
        m.insert(QStringLiteral("mpris:artUrl"), *arte);
    return m;
}

// These are the properties whose changes are announced. Position is left out because it moves
// constantly: clients count forward on their own and rely on Seeked for jumps. The properties with
// constant values are left out too.
QVariantMap SesionMpris::_propiedadesReproductor() const {
    return {
        {QStringLiteral("PlaybackStatus"), estadoReproduccion()},
        {QStringLiteral("LoopStatus"), modoBucle()},
        {QStringLiteral("Rate"), velocidad()},
        {QStringLiteral("Shuffle"), aleatorio()},
        {QStringLiteral("Metadata"), metadatos()},
        {QStringLiteral("Volume"), volumen()},
        {QStringLiteral("CanGoNext"), puedeSiguiente()},
        {QStringLiteral("CanGoPrevious"), puedeAnterior()},
        {QStringLiteral("CanPlay"), hayElemento()},
        {QStringLiteral("CanPause"), hayElemento()},
        {QStringLiteral("CanSeek"), puedeBuscar()},
    };
}

// ---------------------------------------------------------------------------
// Changes

void SesionMpris::_alCambiarEstado() {
    const plataforma::EstadoMedios& ahora = _manejador->estadoMedios();
    const QString pista = idPista();
    if (_estadoAnterior && pista == _pistaAnterior) {
        // Compares the new position with where the previous state would be at the new state's
        // timestamp. If that gives 12 000 ms, a reported 12 300 is ordinary drift, while 45 000
        // emits Seeked with 45 000 000. A change of track is not compared, since its position
        // starts afresh.
        const Ms esperada = _estadoAnterior->posicionAhora(ahora.actualizado);
        if (std::chrono::abs(ahora.posicion - esperada) > kSalto) emit seeked(us(ahora.posicion));
    }
    // Stored after the comparison, which needs the old values, and on every change, so that the
    // next estimate starts from the latest state.
    _estadoAnterior = ahora;
    _pistaAnterior = pista;
    _programarAviso();
}

void SesionMpris::_alCambiarElemento() {
    const std::optional<plataforma::ElementoMedios>& e = _manejador->elementoActual();
    if (e && e->portada && plataforma::servicio<plataforma::BaseDatosLocal>()) {
        const QString esquema = e->portada->scheme().toLower();
        const QString clave = e->portada->toString(QUrl::FullyEncoded);
        // Fetches only a remote cover that is not already on its way, has not failed before and is
        // not in the cache. Without a local database there is nowhere to keep it, and
        // _portadaMostrada hands out the remote address instead.
        if ((esquema == QLatin1String("http") || esquema == QLatin1String("https")) &&
            !_trayendo.contains(clave) && !_fallidas.contains(clave) &&
            !plataforma::servicio<plataforma::BaseDatosLocal>()->archivo(clave))
            lanzar("Controles multimedia", _traerPortada(*e->portada));
    }
    _programarAviso();
}

void SesionMpris::_programarAviso() {
    if (_avisoProgramado || _nombreBus.isEmpty()) return;
    // Changes that come together (state, item, queue) go out as one signal.
    _avisoProgramado = true;
    // A zero timer fires once control is back in the event loop, after the handler has finished
    // its run of signals. With this object as its context, it is dropped if the session is
    // destroyed first.
    QTimer::singleShot(0, this, &SesionMpris::_avisar);
}

void SesionMpris::_avisar() {
    _avisoProgramado = false;
    const QVariantMap ahora = _propiedadesReproductor();
    QVariantMap cambios;
    // Metadata is compared as one value, so a cover that arrives late sends the whole map again,
    // title and album included.
    for (auto it = ahora.cbegin(); it != ahora.cend(); ++it)
        if (_avisado.value(it.key()) != it.value()) cambios.insert(it.key(), it.value());
    _avisado = ahora;
    if (cambios.isEmpty()) return;
    QDBusMessage m = QDBusMessage::createSignal(QString::fromLatin1(kRuta),
                                                QStringLiteral("org.freedesktop.DBus.Properties"),
                                                QStringLiteral("PropertiesChanged"));
    // The last argument lists properties invalidated without a value; it is empty because each
    // change carries its new value.
    m << QString::fromLatin1(kInterfazReproductor) << cambios << QStringList();
    QDBusConnection::sessionBus().send(m);
}

// Takes the address by value: the caller's item may change while the coroutine is suspended, and a
// reference would not survive that.
QCoro::Task<> SesionMpris::_traerPortada(QUrl url) {
    const QString clave = url.toString(QUrl::FullyEncoded);
    // Marked before the request starts, so that another change of item during the download does
    // not fetch the same cover twice.
    _trayendo.insert(clave);
    QNetworkRequest pedido(url);
    pedido.setTransferTimeout(kLimitePortadaMs);
    pedido.setHeader(QNetworkRequest::UserAgentHeader, ReproductorMpv::agente());
    pedido.setRawHeader("Referer", sitio::referer().toUtf8());
    QPointer<SesionMpris> self(this);
    QNetworkReply* r = redImagenes().get(pedido);
    connect(r, &QNetworkReply::downloadProgress, r, [r](qint64 recibido, qint64 total) {
        // The total is -1 when the server does not announce a size, so the bytes received are
        // checked as well. Aborting finishes the reply with an error, which is handled below like
        // any other failure.
        if (recibido > kMaxPortada || total > kMaxPortada) r->abort();
    });
    co_await r;
    // The session may have been destroyed during the wait, so no member is touched before this
    // test.
    if (!self) co_return;
    r->deleteLater();
    _trayendo.remove(clave);
    const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray datos =
        r->error() == QNetworkReply::NoError && estado == 200 ? r->readAll() : QByteArray();
    auto* cache = plataforma::servicio<plataforma::BaseDatosLocal>();
    // An empty body, an error, a status other than 200 or a failed save all count as failure. The
    // key in _fallidas stops further fetches and makes _portadaMostrada give the desktop the
    // remote address.
    if (datos.isEmpty() || !cache || !cache->guardar(clave, datos)) _fallidas.insert(clave);
    // Needed on success and failure alike: either way the cover reported in the metadata can now
    // differ from the one announced.
    _programarAviso();
}

// ---------------------------------------------------------------------------
// Commands

void SesionMpris::siguiente() {
    if (_manejador) lanzar("Controles multimedia", _manejador->skipToNext());
}
void SesionMpris::anterior() {
    if (_manejador) lanzar("Controles multimedia", _manejador->skipToPrevious());
}
void SesionMpris::pausar() {
    if (_manejador) lanzar("Controles multimedia", _manejador->pause());
}
void SesionMpris::alternar() {
    if (!_manejador) return;
    // Decides on the playing flag rather than on the published status, so a stopped player whose
    // flag is still set gets a pause.
    if (_manejador->estadoMedios().reproduciendo)
        lanzar("Controles multimedia", _manejador->pause());
    else
        lanzar("Controles multimedia", _manejador->play());
}
void SesionMpris::parar() {
    if (_manejador) lanzar("Controles multimedia", _manejador->stop());
}
void SesionMpris::reproducir() {
    if (_manejador) lanzar("Controles multimedia", _manejador->play());
}

void SesionMpris::desplazar(qlonglong desplazamientoUs) {
    if (!hayElemento()) return;
    // At 30 000 ms an offset of -45 000 000 gives -15 000, which becomes a seek to 0. A target
    // exactly at the end is still a seek.
    const Ms objetivo = Ms(posicionUs() / 1000 + desplazamientoUs / 1000);
    const std::optional<Ms> fin = _manejador->elementoActual()->duracion;
    // Past the end is the next track; before the start is the start.
    if (fin && objetivo > *fin) {
        lanzar("Controles multimedia", _manejador->skipToNext());
        return;
    }
    lanzar("Controles multimedia", _manejador->seek(std::max(objetivo, Ms(0))));
}

void SesionMpris::ponerPosicion(const QString& pista, qlonglong posicionUs) {
    // The track id guards against a late request: one meant for the previous song no longer
    // matches and is ignored.
    if (!hayElemento() || pista != idPista() || posicionUs < 0) return;
    const Ms objetivo(posicionUs / 1000);
    const std::optional<Ms> fin = _manejador->elementoActual()->duracion;
    // Unlike desplazar, a target past the end is ignored here and does not skip to the next track.
    if (fin && objetivo > *fin) return;
    lanzar("Controles multimedia", _manejador->seek(objetivo));
}

void SesionMpris::levantar() {
    levantarVentana(_ventana);
}

void SesionMpris::salir() {
    // As if the listener closed the window, which ends the program; later,
    // so the desktop gets its answer first.
    // A window the start-up has not shown yet cannot be closed (and would be
    // shown later), so then the program is ended directly.
    QTimer::singleShot(0, qApp, [ventana = _ventana] {
        // The timer hangs on the application and the lambda keeps its own copy of _ventana, so
        // this runs even if the session is gone by then.
        if (ventana && ventana->isVisible())
            ventana->close();
        else
            QCoreApplication::quit();
    });
}

}  // namespace lunavox::linux_

#include "sesion_mpris.moc"
