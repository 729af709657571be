/*
 * Holds the playback state, current item and queue that a handler publishes, and supplies default
 * commands that a derived handler overrides. The publish calls store a value and then signal, so a
 * listener reads the new value back through the getters. Relative jumps are worked out here from
 * the published position and end in the virtual seek. The start-up function gives the handler's
 * factory to the session service when one is registered, or builds and keeps the handler itself.
 */
#include "sesion_medios.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "lanzar.h"
#include "registro.h"

namespace lunavox::plataforma {

Ms EstadoMedios::posicionAhora(qint64 ahoraMs) const {
    // Only a playing, ready source advances with the clock; a zero timestamp means none was taken,
    // so the stored position stands.
    if (!reproduciendo || proceso != EstadoProceso::Listo || actualizado <= 0) return posicion;
    // A clock set back would give a negative elapsed time, which counts as 0. With position 60000,
    // 2000 ms elapsed and speed 1.5, the result is 63000.
    const qint64 pasado = std::max<qint64>(0, ahoraMs - actualizado);
    return posicion + Ms(qint64(double(pasado) * velocidad));
}

ManejadorMedios::ManejadorMedios(QObject* padre) : QObject(padre) {}
ManejadorMedios::~ManejadorMedios() = default;

QCoro::Task<> ManejadorMedios::play() {
    co_return;
}
QCoro::Task<> ManejadorMedios::pause() {
    co_return;
}

QCoro::Task<> ManejadorMedios::stop() {
    // Starts from a copy so that the controls, position and modes stay as last published.
    EstadoMedios e = _estado;
    e.proceso = EstadoProceso::Inactivo;
    e.reproduciendo = false;
    e.actualizado = ahoraMs();
    publicarEstado(std::move(e));
    co_return;
}

QCoro::Task<> ManejadorMedios::seek(Ms) {
    co_return;
}
QCoro::Task<> ManejadorMedios::skipToNext() {
    co_return;
}
QCoro::Task<> ManejadorMedios::skipToPrevious() {
    co_return;
}
QCoro::Task<> ManejadorMedios::setShuffleMode(ModoAleatorio) {
    co_return;
}
QCoro::Task<> ManejadorMedios::setRepeatMode(ModoRepeticion) {
    co_return;
}
QCoro::Task<> ManejadorMedios::setSpeed(double) {
    co_return;
}
QCoro::Task<> ManejadorMedios::setVolume(double) {
    co_return;
}
QCoro::Task<> ManejadorMedios::customAction(QString, QVariantMap) {
    co_return;
}

QCoro::Task<> ManejadorMedios::fastForward() {
    return _saltarDesdePublicada(_config.avanceRapido);
}
QCoro::Task<> ManejadorMedios::rewind() {
    return _saltarDesdePublicada(-_config.retrocesoRapido);
}

QCoro::Task<> ManejadorMedios::_saltarDesdePublicada(Ms delta) {
    Ms objetivo = _estado.posicionAhora(ahoraMs()) + delta;
    // At 115 s of a 120 s song, +10 s gives 125 s and is cut to 120 s. Without a known duration
    // there is no upper limit.
    if (_elemento && _elemento->duracion) objetivo = std::min(objetivo, *_elemento->duracion);
    // A rewind of 10 s from 4 s gives -6 s and becomes 0.
    objetivo = std::max(objetivo, Ms(0));
    co_await seek(objetivo);
}

void ManejadorMedios::seekForward(bool empieza) {
    _sostener(+1, empieza);
}
void ManejadorMedios::seekBackward(bool empieza) {
    _sostener(-1, empieza);
}

void ManejadorMedios::_sostener(int sentido, bool empieza) {
    if (!empieza) {
        if (_sentidoSostenido == sentido && _sostenido) _sostenido->stop();
        _sentidoSostenido = 0;
        return;
    }
    // The timer is made on the first hold and reused; as a child of the handler it is deleted with
    // it.
    if (!_sostenido) {
        _sostenido = new QTimer(this);
        _sostenido->setInterval(1000);
        connect(_sostenido, &QTimer::timeout, this, [this] {
            if (_sentidoSostenido > 0)
                lanzar("Controles multimedia", fastForward());
            else if (_sentidoSostenido < 0)
                lanzar("Controles multimedia", rewind());
        });
    }
    _sentidoSostenido = sentido;
    _sentidoSostenido > 0 ? fastForward() : rewind();
    _sostenido->start();
}

void ManejadorMedios::publicarEstado(EstadoMedios estado) {
    _estado = std::move(estado);
    emit estadoMediosCambiado();
}

void ManejadorMedios::publicarElemento(std::optional<ElementoMedios> elemento) {
    // Publishing an equal item again is silent, whereas the state and the queue signal on each
    // call.
    if (elemento == _elemento) return;
    _elemento = std::move(elemento);
    emit elementoActualCambiado();
}

void ManejadorMedios::publicarCola(QList<ElementoMedios> cola) {
    _colaMedios = std::move(cola);
    emit colaMediosCambiada();
}

qint64 ManejadorMedios::ahoraMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

namespace detalle {

QCoro::Task<ManejadorMedios*> iniciarSesionMedios(SesionMedios::Fabrica fabrica, ConfiguracionMedios config) {
    if (auto* sesion = servicio<SesionMedios>())
        co_return co_await sesion->inicializar(std::move(fabrica), config);
    // Nobody to hand it to: it still lives for the process.
    static std::vector<std::unique_ptr<ManejadorMedios>> sinSesion;
    // The configuration goes in before the handler is returned, since its jumps take their length
    // from it.
    std::unique_ptr<ManejadorMedios> m = fabrica();
    m->configurar(config);
    sinSesion.push_back(std::move(m));
    // The pointer stays valid as the vector grows, because only the owning pointers move, not the
    // handlers.
    co_return sinSesion.back().get();
}

}  // namespace detalle

}  // namespace lunavox::plataforma
