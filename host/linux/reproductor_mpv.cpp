#include "reproductor_mpv.h"

#include <mpv/client.h>

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>

#include "linux/identidad.h"
#include "linux/mpv_dinamico.h"
#include "plataforma/palabras.h"

namespace lunavox::linux_ {

using plataforma::EstadoProceso;
using plataforma::Ms;

namespace {

// Observed properties, by reply number; requests are numbered after these.
enum : uint64_t {
    kObsPosicion = 1,
    kObsDuracion,
    kObsEsperaDatos,
    kObsInactivo,
    kObsDispositivos,
    kPrimeraPeticion = 100
};

// The speeds mpv accepts.
constexpr double kVelocidadMpvMin = 0.01;
constexpr double kVelocidadMpvMax = 100.0;

// Longest wait for the output to drain at the end of a song.
constexpr int kMaxVaciado = 3000;

// A stream that ends this far before its duration was cut, not finished.
constexpr Ms kCorte{2000};
// Buffered position changes are told at most this coarsely.
constexpr Ms kPasoBuffer{1000};

Ms deSegundos(double s) {
    return Ms(qint64(std::llround(std::max(0.0, s) * 1000.0)));
}
QByteArray segundos(Ms ms) {
    return QByteArray::number(double(ms.count()) / 1000.0, 'f', 3);
}

// The names in mpv's "audio-device-list", "auto" left out.
QStringList nombresDispositivos(const mpv_node& lista) {
    QStringList nombres;
    if (lista.format != MPV_FORMAT_NODE_ARRAY) return nombres;
    for (int k = 0; k < lista.u.list->num; ++k) {
        const mpv_node& d = lista.u.list->values[k];
        if (d.format != MPV_FORMAT_NODE_MAP) continue;
        for (int j = 0; j < d.u.list->num; ++j) {
            if (std::strcmp(d.u.list->keys[j], "name") == 0 &&
                d.u.list->values[j].format == MPV_FORMAT_STRING) {
                const QString nombre = QString::fromUtf8(d.u.list->values[j].u.string);
                if (nombre != QLatin1String("auto")) nombres.append(nombre);
            }
        }
    }
    return nombres;
}

QString textoError(const FuncionesMpv* mpv, int error) {
    if (!mpv) return QStringLiteral("error %1 del motor de audio").arg(error);
    return QString::fromUtf8(mpv->error_string(error));
}

}  // namespace

struct ReproductorMpv::Espera {
    std::shared_ptr<Pendiente> p;
    bool await_ready() const noexcept { return p->hecho; }
    void await_suspend(std::coroutine_handle<> h) noexcept { p->h = h; }
    void await_resume() const noexcept {}
};

ReproductorMpv::Espera ReproductorMpv::_esperar(std::shared_ptr<Pendiente> p) {
    return Espera{std::move(p)};
}

void ReproductorMpv::_completar(const std::shared_ptr<Pendiente>& p) {
    if (!p || p->hecho) return;
    p->hecho = true;
    if (p->h) std::exchange(p->h, nullptr).resume();
}

double ReproductorMpv::volumenMpv(double ganancia) {
    return 100.0 * std::cbrt(std::clamp(ganancia, 0.0, 1.0));
}

QByteArray ReproductorMpv::agente() {
    return QByteArray("LunavoxMusicApp/1.0 (") + plataforma::kPalabras.sufijoAgente + ')';
}

ReproductorMpv::ReproductorMpv(OpcionesMpv opciones) : _opciones(std::move(opciones)) {
    _esperaFin.setSingleShot(true);
    _esperaFin.setInterval(kMaxVaciado);
    connect(&_esperaFin, &QTimer::timeout, this, &ReproductorMpv::_completarFin);
    // The library is opened with the first song (or the saved queue's), not
    // before: it and the codec libraries it brings hold some 20 MB that the
    // home screen never needs. The first song waits once for the opening.
}

QCoro::Task<bool> ReproductorMpv::_arrancar() {
    if (!_arrancado) {
        QPointer<ReproductorMpv> self(this);
        co_await cargarMpv();
        if (!self) co_return false;
        if (!_arrancado) _crear();
    }
    co_return _h != nullptr;
}

void ReproductorMpv::_crear() {
    _arrancado = true;
    _mpv = funcionesMpv();
    if (!_mpv) {
        _errorInicio = QStringLiteral("no se pudo iniciar el motor de audio: %1").arg(errorCargaMpv());
        return;
    }
    // mpv refuses to start unless numbers are written with a '.'.
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0) std::setlocale(LC_NUMERIC, "C");
    _h = _mpv->create();
    if (!_h) {
        _errorInicio = QStringLiteral("no se pudo iniciar el motor de audio");
        return;
    }
    const QByteArray nombre = QByteArray(kNombreVisible);
    const QByteArray ua = agente();
    const OpcionesMpv propias = {
        // Audio only: embedded cover art must never open a window.
        {"vo", "null"},
        {"vid", "no"},
        {"audio-display", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"pause", "yes"},
        // Nothing of the user's own mpv set-up, no scripts, no key bindings.
        {"config", "no"},
        {"load-scripts", "no"},
        {"osc", "no"},
        {"ytdl", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        // A song's file never makes mpv open others.
        {"access-references", "no"},
        {"load-unsafe-playlists", "no"},
        // Without a working output the song still advances, silently, instead
        // of every song failing one after the other.
        {"audio-fallback-to-null", "yes"},
        {"audio-client-name", nombre},
        {"user-agent", ua},
        {"network-timeout", "20"},
        // Local files too are read ahead into memory: fewer small reads while
        // playing, and less CPU per minute of music.
        {"cache", "yes"},
        {"demuxer-max-bytes", "32MiB"},
        {"demuxer-max-back-bytes", "8MiB"},
    };
    // What was asked before mpv started.
    OpcionesMpv estado = {{"volume", QByteArray::number(_volumen, 'f', 3)}};
    if (_velocidad != 1.0) estado.append({"speed", QByteArray::number(_velocidad, 'g', 6)});
    for (const auto& [clave, valor] : propias + estado + _opciones) {
        const int r = _mpv->set_option_string(_h, clave.constData(), valor.constData());
        if (r < 0) qDebug().noquote() << "mpv: opción" << clave << "rechazada:" << textoError(_mpv, r);
    }
    const int r = _mpv->initialize(_h);
    if (r < 0) {
        _errorInicio = QStringLiteral("no se pudo iniciar el motor de audio: %1").arg(textoError(_mpv, r));
        _mpv->terminate_destroy(_h);
        _h = nullptr;
        return;
    }
    _mpv->request_log_messages(_h, "error");
    _mpv->observe_property(_h, kObsPosicion, "time-pos", MPV_FORMAT_DOUBLE);
    _mpv->observe_property(_h, kObsDuracion, "duration", MPV_FORMAT_DOUBLE);
    _mpv->observe_property(_h, kObsEsperaDatos, "paused-for-cache", MPV_FORMAT_FLAG);
    _mpv->observe_property(_h, kObsInactivo, "idle-active", MPV_FORMAT_FLAG);
    _mpv->observe_property(_h, kObsDispositivos, "audio-device-list", MPV_FORMAT_NODE);
    _siguientePeticion = kPrimeraPeticion;
    // Runs on any of mpv's threads: it only asks this object's thread to drain.
    _mpv->set_wakeup_callback(
        _h,
        [](void* ctx) {
            auto* self = static_cast<ReproductorMpv*>(ctx);
            if (self->_drenajePedido.exchange(true)) return;
            QMetaObject::invokeMethod(self, "_drenar", Qt::QueuedConnection);
        },
        this);
}

DispositivosMpv& DispositivosMpv::i() {
    static DispositivosMpv unico;
    return unico;
}

void DispositivosMpv::_poner(const QStringList& nombres) {
    if (_visto && nombres == _lista) return;
    _visto = true;
    _lista = nombres;
    emit cambio(_lista);
}

ReproductorMpv::~ReproductorMpv() {
    if (!_h) return;
    _mpv->set_wakeup_callback(_h, nullptr, nullptr);
    _mpv->terminate_destroy(_h);
}

// ---------------------------------------------------------------------------
// Requests

std::shared_ptr<ReproductorMpv::Pendiente> ReproductorMpv::_pedirPropiedad(const char* nombre, int formato,
                                                                           void* valor) {
    auto p = std::make_shared<Pendiente>();
    if (!_h) {
        p->error = MPV_ERROR_UNINITIALIZED;
        p->hecho = true;
        return p;
    }
    const quint64 id = _siguientePeticion++;
    const int r = _mpv->set_property_async(_h, id, nombre, mpv_format(formato), valor);
    if (r < 0) {
        p->error = r;
        p->hecho = true;
    } else {
        _peticiones.insert(id, p);
    }
    return p;
}

std::shared_ptr<ReproductorMpv::Pendiente> ReproductorMpv::_pedirOrden(const QList<QByteArray>& args) {
    auto p = std::make_shared<Pendiente>();
    if (!_h) {
        p->error = MPV_ERROR_UNINITIALIZED;
        p->hecho = true;
        return p;
    }
    std::vector<const char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    const quint64 id = _siguientePeticion++;
    const int r = _mpv->command_async(_h, id, argv.data());
    if (r < 0) {
        p->error = r;
        p->hecho = true;
    } else {
        _peticiones.insert(id, p);
    }
    return p;
}

std::shared_ptr<ReproductorMpv::Pendiente> ReproductorMpv::_cargarArchivo(const QString& direccion, Ms inicio,
                                                                          bool sonar) {
    auto p = std::make_shared<Pendiente>();
    const QByteArray url = direccion.toUtf8();
    const QByteArray start = segundos(inicio);

    // Named arguments: the positional form of loadfile changed between mpv versions.
    // Every file says whether it starts paused, so that it starts as meant
    // without a second request once it is loaded.
    char kStart[] = "start", kPause[] = "pause", kSi[] = "yes", kNo[] = "no";
    mpv_node opcionValores[2];
    char* opcionClaves[2] = {kStart, kPause};
    opcionValores[0].format = MPV_FORMAT_STRING;
    opcionValores[0].u.string = const_cast<char*>(start.constData());
    opcionValores[1].format = MPV_FORMAT_STRING;
    opcionValores[1].u.string = sonar ? kNo : kSi;
    mpv_node_list opcionLista{2, opcionValores, opcionClaves};

    char kName[] = "name", kUrl[] = "url", kFlags[] = "flags", kOptions[] = "options";
    char kLoadfile[] = "loadfile", kReplace[] = "replace";
    mpv_node valores[4];
    char* claves[4] = {kName, kUrl, kFlags, kOptions};
    valores[0].format = MPV_FORMAT_STRING;
    valores[0].u.string = kLoadfile;
    valores[1].format = MPV_FORMAT_STRING;
    valores[1].u.string = const_cast<char*>(url.constData());
    valores[2].format = MPV_FORMAT_STRING;
    valores[2].u.string = kReplace;
    valores[3].format = MPV_FORMAT_NODE_MAP;
    valores[3].u.list = &opcionLista;
    mpv_node_list lista{4, valores, claves};
    mpv_node orden;
    orden.format = MPV_FORMAT_NODE_MAP;
    orden.u.list = &lista;

    mpv_node resultado;
    const int r = _mpv->command_node(_h, &orden, &resultado);
    if (r < 0) throw plataforma::ErrorReproductor(textoError(_mpv, r).toStdString());
    qint64 entrada = -1;
    if (resultado.format == MPV_FORMAT_NODE_MAP) {
        for (int k = 0; k < resultado.u.list->num; ++k) {
            if (std::strcmp(resultado.u.list->keys[k], "playlist_entry_id") == 0 &&
                resultado.u.list->values[k].format == MPV_FORMAT_INT64)
                entrada = resultado.u.list->values[k].u.int64;
        }
    }
    _mpv->free_node_contents(&resultado);

    _entradaEsperada = entrada;
    _direccion = direccion;
    _posicion = inicio;
    _buffer = Ms(0);
    _bufferAvisado = Ms(0);
    _relojBuffer.invalidate();
    _esperandoDatos = false;
    _saltando = false;
    _terminando = false;
    _esperaFin.stop();
    if (_duracion) {
        _duracion.reset();
        emit duracionCambiada(_duracion);
    }
    _ponerProceso(EstadoProceso::Cargando);
    _emitirEvento();
    emit posicionCambiada(_posicion);
    return p;
}

void ReproductorMpv::_interrumpirCarga() {
    if (!_carga) return;
    std::shared_ptr<Pendiente> c = std::move(_carga);
    c->interrumpida = true;
    _completar(c);
}

void ReproductorMpv::_recargar(Ms desde) {
    if (!_h || _direccion.isEmpty()) return;
    try {
        _cargarArchivo(_direccion, desde, _reproduciendo);
    } catch (const plataforma::ErrorReproductor& e) {
        _ponerProceso(EstadoProceso::Inactivo);
        _emitirEvento(QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Operations

QCoro::Task<std::optional<Ms>> ReproductorMpv::ponerFuente(plataforma::FuenteAudio fuente,
                                                           std::optional<Ms> inicio, bool reproducir) {
    QString direccion;
    if (fuente.tipo == plataforma::FuenteAudio::Tipo::Url) {
        // Only streams: a service-given address must not make mpv read local
        // files, run filter graphs or open other protocols.
        const QUrl u(fuente.direccion, QUrl::StrictMode);
        const QString esquema = u.scheme().toLower();
        if (!u.isValid() || u.host().isEmpty() ||
            (esquema != QLatin1String("http") && esquema != QLatin1String("https")))
            throw plataforma::ErrorReproductor("dirección de audio no admitida");
        direccion = QString::fromUtf8(u.toEncoded());
    } else {
        if (!QDir::isAbsolutePath(fuente.direccion))
            throw plataforma::ErrorReproductor("ruta de audio no absoluta");
        direccion = QDir::cleanPath(fuente.direccion);
    }

    // The first song may wait for mpv to start; a stop or another song asked
    // meanwhile wins over this one.
    const quint64 generacion = ++_generacion;
    QPointer<ReproductorMpv> self(this);
    const bool arrancado = co_await _arrancar();
    if (!self || generacion != _generacion) throw plataforma::CargaInterrumpida();
    if (!arrancado) throw plataforma::ErrorReproductor(_errorInicio.toStdString());

    _interrumpirCarga();
    _fuente = std::move(fuente);
    std::shared_ptr<Pendiente> p =
        _cargarArchivo(direccion, inicio.value_or(Ms(0)), reproducir || _reproduciendo);
    p->reproducir = reproducir;
    _carga = p;
    co_await _esperar(p);
    if (p->interrumpida) throw plataforma::CargaInterrumpida();
    if (p->error < 0 || !p->texto.isEmpty())
        throw plataforma::ErrorReproductor(
            (p->texto.isEmpty() ? textoError(_mpv, p->error) : p->texto).toStdString());
    co_return p->duracion;
}

QCoro::Task<> ReproductorMpv::play() {
    if (!_h) {
        // Before mpv has started, the next song starts playing.
        if (!_arrancado) _ponerReproduciendo(true);
        co_return;
    }
    _ponerReproduciendo(true);
    if (_proceso == EstadoProceso::Completado) _recargar(Ms(0));
    int no = 0;
    co_await _esperar(_pedirPropiedad("pause", MPV_FORMAT_FLAG, &no));
}

QCoro::Task<> ReproductorMpv::pause() {
    if (!_h) {
        if (!_arrancado) _ponerReproduciendo(false);
        co_return;
    }
    _ponerReproduciendo(false);
    int si = 1;
    co_await _esperar(_pedirPropiedad("pause", MPV_FORMAT_FLAG, &si));
}

QCoro::Task<> ReproductorMpv::stop() {
    ++_generacion;  // drops a first song still waiting for mpv to start
    if (!_h) {
        if (!_arrancado) _ponerReproduciendo(false);
        co_return;
    }
    _interrumpirCarga();
    _terminando = false;
    _esperaFin.stop();
    _ponerReproduciendo(false);
    int si = 1;
    _pedirPropiedad("pause", MPV_FORMAT_FLAG, &si);
    QList<QByteArray> parar;  // not a braced list: g++ 12 miscompiles arrays of literals in coroutines
    parar << "stop";
    std::shared_ptr<Pendiente> p = _pedirOrden(parar);
    _entradaEsperada = -1;
    _entradaActual = -1;
    if (_duracion) {
        _duracion.reset();
        emit duracionCambiada(_duracion);
    }
    _ponerProceso(EstadoProceso::Inactivo);
    _emitirEvento();
    co_await _esperar(p);
}

QCoro::Task<> ReproductorMpv::seek(Ms posicion) {
    posicion = std::max(posicion, Ms(0));
    if (!_h) {
        // Nothing is loaded before mpv starts: as when idle.
        if (!_arrancado) _posicion = posicion;
        co_return;
    }
    if (_terminando) {
        // The file is already gone from mpv; only its sound is still playing out.
        _terminando = false;
        _esperaFin.stop();
        _recargar(posicion);
        co_return;
    }
    if (_proceso == EstadoProceso::Completado) {
        _recargar(posicion);
        co_return;
    }
    if (_proceso == EstadoProceso::Inactivo) {
        _posicion = posicion;  // where a later load from idle starts
        co_return;
    }
    if (_duracion) posicion = std::min(posicion, *_duracion);
    _posicion = posicion;
    // Reports still on their way speak of the old place; they are dropped until
    // mpv has moved.
    _saltando = true;
    emit posicionCambiada(_posicion);
    QList<QByteArray> orden;
    orden << "seek" << segundos(posicion) << "absolute";
    std::shared_ptr<Pendiente> p = _pedirOrden(orden);
    co_await _esperar(p);
    if (p->error < 0) _saltando = false;
}

QCoro::Task<> ReproductorMpv::ponerVolumen(double ganancia) {
    _volumen = volumenMpv(ganancia);
    if (!_h) co_return;  // mpv starts with it
    double v = _volumen;
    co_await _esperar(_pedirPropiedad("volume", MPV_FORMAT_DOUBLE, &v));
}

QCoro::Task<> ReproductorMpv::ponerVelocidad(double velocidad) {
    if (!_h) {
        if (_arrancado) throw plataforma::ErrorReproductor(_errorInicio.toStdString());
        // Kept for when mpv starts, within the range it accepts then.
        if (!(velocidad >= kVelocidadMpvMin && velocidad <= kVelocidadMpvMax))
            throw plataforma::ErrorReproductor("velocidad no admitida");
        _velocidad = velocidad;
        co_return;
    }
    double v = velocidad;
    std::shared_ptr<Pendiente> p = _pedirPropiedad("speed", MPV_FORMAT_DOUBLE, &v);
    co_await _esperar(p);
    if (p->error < 0) throw plataforma::ErrorReproductor(textoError(_mpv, p->error).toStdString());
    _velocidad = velocidad;
}

// ---------------------------------------------------------------------------
// Events

void ReproductorMpv::_drenar() {
    // Cleared first: a wakeup that comes while draining queues another drain.
    _drenajePedido = false;
    QPointer<ReproductorMpv> self(this);
    while (_h) {
        mpv_event* e = _mpv->wait_event(_h, 0);
        if (e->event_id == MPV_EVENT_NONE) break;
        _alEvento(*e);
        if (!self) return;
    }
}

void ReproductorMpv::_alEvento(const mpv_event& e) {
    switch (e.event_id) {
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* m = static_cast<const mpv_event_log_message*>(e.data);
            _ultimoErrorLog = QStringLiteral("%1: %2").arg(QString::fromUtf8(m->prefix),
                                                           QString::fromUtf8(m->text).trimmed());
            break;
        }
        case MPV_EVENT_SET_PROPERTY_REPLY:
        case MPV_EVENT_COMMAND_REPLY: {
            std::shared_ptr<Pendiente> p = _peticiones.take(e.reply_userdata);
            if (p) {
                p->error = e.error;
                _completar(p);
            }
            break;
        }
        case MPV_EVENT_START_FILE:
            _entradaActual = static_cast<const mpv_event_start_file*>(e.data)->playlist_entry_id;
            _ultimoErrorLog.clear();
            break;
        case MPV_EVENT_FILE_LOADED: {
            if (_entradaActual != _entradaEsperada || _entradaEsperada < 0) break;
            _entradaEsperada = -1;
            double d = 0;
            const std::optional<Ms> duracion = _mpv->get_property(_h, "duration", MPV_FORMAT_DOUBLE, &d) >= 0
                                                   ? std::optional<Ms>(deSegundos(d))
                                                   : std::nullopt;
            if (duracion != _duracion) {
                _duracion = duracion;
                emit duracionCambiada(_duracion);
            }
            _ponerProceso(EstadoProceso::Almacenando);
            _emitirEvento();
            emit posicionCambiada(_posicion);
            if (std::shared_ptr<Pendiente> c = std::move(_carga)) {
                c->duracion = _duracion;
                if (c->reproducir) _ponerReproduciendo(true);
                _completar(c);
            }
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            _saltando = false;
            // After a load or a seek, playback can go on.
            if (_proceso == EstadoProceso::Almacenando && !_esperandoDatos)
                _ponerProceso(EstadoProceso::Listo);
            _emitirEvento();
            break;
        case MPV_EVENT_END_FILE:
            _alTerminarArchivo(e);
            break;
        case MPV_EVENT_PROPERTY_CHANGE:
            _alCambiarPropiedad(e);
            break;
        default:
            break;
    }
}

void ReproductorMpv::_alTerminarArchivo(const mpv_event& e) {
    const auto* f = static_cast<const mpv_event_end_file*>(e.data);
    const qint64 entrada = f->playlist_entry_id;
    const bool fallo = f->reason == MPV_END_FILE_REASON_ERROR;
    QString texto;
    if (fallo) {
        texto = textoError(_mpv, f->error);
        if (!_ultimoErrorLog.isEmpty()) texto += QStringLiteral(" (%1)").arg(_ultimoErrorLog);
    }

    if (entrada == _entradaEsperada && entrada >= 0) {
        // Ended before it was loaded.
        _entradaEsperada = -1;
        if (f->reason == MPV_END_FILE_REASON_REDIRECT) {
            // A playlist instead of a song: mpv would go on to play what it lists.
            _pedirOrden({"stop"});
            texto = QStringLiteral("la dirección no es de un archivo de audio");
        } else if (!fallo && f->reason == MPV_END_FILE_REASON_EOF) {
            texto = QStringLiteral("archivo vacío");
        }
        const bool interrumpida = texto.isEmpty();
        if (!interrumpida) {
            if (_duracion) {
                _duracion.reset();
                emit duracionCambiada(_duracion);
            }
            _ponerProceso(EstadoProceso::Inactivo);
        }
        if (std::shared_ptr<Pendiente> c = std::move(_carga)) {
            c->interrumpida = interrumpida;
            c->texto = texto;
            _completar(c);
        } else if (!interrumpida) {
            _emitirEvento(texto);  // a reload after the end, that nobody waits for
        }
        return;
    }
    if (entrada != _entradaActual || entrada < 0) return;  // replaced long ago
    _entradaActual = -1;

    switch (f->reason) {
        case MPV_END_FILE_REASON_EOF:
            if (_duracion && *_duracion - _posicion > kCorte) {
                // A cut network stream reports an ordinary end.
                _ponerProceso(EstadoProceso::Inactivo);
                _emitirEvento(QStringLiteral("la transmisión se cortó en %1 de %2 ms")
                                  .arg(_posicion.count())
                                  .arg(_duracion->count()));
                break;
            }
            // mpv says the file ended when it has handed its last samples to
            // the output, which still has a few hundred milliseconds to play.
            // The song is over when mpv falls idle, with the output drained.
            _terminando = true;
            _esperaFin.start();
            break;
        case MPV_END_FILE_REASON_ERROR:
            _ponerProceso(EstadoProceso::Inactivo);
            _emitirEvento(texto);
            break;
        default:
            break;  // stopped or replaced: whoever did it set the state
    }
}

void ReproductorMpv::_completarFin() {
    if (!_terminando) return;
    _terminando = false;
    _esperaFin.stop();
    if (_duracion) _posicion = *_duracion;
    emit posicionCambiada(_posicion);
    _ponerProceso(EstadoProceso::Completado);
    _emitirEvento();
}

void ReproductorMpv::_alCambiarPropiedad(const mpv_event& e) {
    const auto* p = static_cast<const mpv_event_property*>(e.data);
    const bool cargado = _proceso == EstadoProceso::Almacenando || _proceso == EstadoProceso::Listo;
    switch (e.reply_userdata) {
        case kObsPosicion:
            if (p->format != MPV_FORMAT_DOUBLE || !cargado || _carga || _saltando) break;
            _posicion = deSegundos(*static_cast<double*>(p->data));
            emit posicionCambiada(_posicion);
            _leerBuffer();
            break;
        case kObsDuracion: {
            // While loading it still speaks of the previous file; after the end it is gone.
            if (!cargado || _carga || p->format != MPV_FORMAT_DOUBLE) break;
            const std::optional<Ms> d = deSegundos(*static_cast<double*>(p->data));
            if (d == _duracion) break;
            _duracion = d;
            emit duracionCambiada(_duracion);
            _emitirEvento();
            break;
        }
        case kObsInactivo:
            if (p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) != 0) _completarFin();
            break;
        case kObsDispositivos:
            if (p->format == MPV_FORMAT_NODE)
                DispositivosMpv::i()._poner(nombresDispositivos(*static_cast<const mpv_node*>(p->data)));
            break;
        case kObsEsperaDatos:
            _esperandoDatos = p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) != 0;
            if (cargado) _ponerProceso(_esperandoDatos ? EstadoProceso::Almacenando : EstadoProceso::Listo);
            break;
        default:
            break;
    }
}

void ReproductorMpv::_leerBuffer() {
    // Read along with the position, at most once a second: observing it would
    // wake the loop for every packet read.
    if (_relojBuffer.isValid() && _relojBuffer.elapsed() < kPasoBuffer.count()) return;
    _relojBuffer.start();
    double t = 0;
    if (_mpv->get_property(_h, "demuxer-cache-time", MPV_FORMAT_DOUBLE, &t) < 0) return;
    _buffer = deSegundos(t);
    if (std::chrono::abs(_buffer - _bufferAvisado) >= kPasoBuffer) {
        _bufferAvisado = _buffer;
        _emitirEvento();
    }
}

// ---------------------------------------------------------------------------
// State

void ReproductorMpv::_ponerProceso(EstadoProceso p) {
    if (p == _proceso) return;
    _proceso = p;
    // The combined state first: a listener of the processing state may start
    // the next song at once, and the end of this one must be told before that.
    emit estadoCambiado(estado());
    emit procesoCambiado(p);
}

void ReproductorMpv::_ponerReproduciendo(bool r) {
    if (r == _reproduciendo) return;
    _reproduciendo = r;
    emit reproduciendoCambiado(r);
    emit estadoCambiado(estado());
}

void ReproductorMpv::_emitirEvento(std::optional<QString> error) {
    plataforma::EventoReproduccion e;
    e.proceso = _proceso;
    e.posicion = _posicion;
    e.posicionBuffer = _buffer;
    e.duracion = _duracion;
    if (_fuente) e.etiqueta = _fuente->etiqueta;
    e.error = std::move(error);
    emit evento(e);
}

}  // namespace lunavox::linux_
