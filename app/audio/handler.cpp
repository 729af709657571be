// Queue, transport, start-up and the saved queue.

#include "audio/handler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "lanzar.h"
#include "plataforma/almacen_claves.h"
#include "plataforma/registro.h"
#include "plataforma/sesion_audio.h"

namespace lunavox {

using plataforma::EstadoProceso;
using plataforma::FuenteAudio;

namespace {

// The saved queue keeps this many songs before the current one and this many
// from it on, so that the stored text stays small however long the queue is.
constexpr int kGuardadasAntes = 50;
// Counts the current song itself, so a saved window holds at most 50 + 150 = 200 songs.
constexpr int kGuardadasDesde = 150;

constexpr auto kTresSegundos = std::chrono::milliseconds(3000);

}  // namespace

// Throws std::logic_error when no player service is registered, so past the constructor the rest
// of the code uses `_p` without checking it for null.
MusicHandler::MusicHandler(ArchivosLocales archivos, Reloj& reloj, QObject* padre)
    : ManejadorMedios(padre),
      _archivos(std::move(archivos)),
      _reloj(reloj),
      _cola(std::make_shared<const QList<Song>>()),
      _azar(std::random_device{}()) {
    auto* servicio = plataforma::servicio<plataforma::ServicioReproductor>();
    if (!servicio) throw std::logic_error("no hay servicio de reproducción de audio registrado");
    _p = servicio->crear();
    // The unique_ptr is the sole owner; with a QObject parent as well, the parent would delete the
    // player a second time.
    _p->setParent(nullptr);
    _escuchar();
}

MusicHandler::~MusicHandler() {
    // The player goes first, so that none of its last signals reaches a half-destroyed engine.
    if (_p) _p->disconnect(this);
    // Left to the automatic destruction, the player would outlive the queue and the observables,
    // since members go in reverse order of declaration.
    _p.reset();
}

// ---------------------------------------------------------------------------
// Start

QCoro::Task<> MusicHandler::iniciar() {
    // The engine may be destroyed while a coroutine waits. QPointer then turns null, so it is
    // checked after a wait before any member is touched.
    QPointer<MusicHandler> self(this);
    // May be null. The settings then keep their defaults, and restoring and saving the queue do
    // nothing.
    _prefs = plataforma::servicio<plataforma::AlmacenClaves>();

    // A stored real that is not a number reads as absent.
    const auto real = [this](const char* clave) -> std::optional<double> {
        // std::clamp would let a NaN through, since every comparison with it is false, and it
        // would reach the player as a volume or a speed.
        const std::optional<double> v = _prefs ? _prefs->real(QString::fromLatin1(clave)) : std::nullopt;
        return v && std::isfinite(*v) ? v : std::nullopt;
    };
    if (_prefs) {
        // Each within its range, whatever an older version or a hand wrote.
        _fundido.poner(int(std::clamp<qint64>(
            _prefs->entero(QString::fromLatin1(Claves::fundido)).value_or(0), 0, kFundidoMax)));
        _autoplay.poner(_prefs->booleano(QString::fromLatin1(Claves::autoplay)).value_or(true));
        _volumen.poner(std::clamp(real(Claves::volumen).value_or(1.0), 0.0, 1.0));
    }
    co_await _aplicarVolumen();
    if (!self) co_return;

    // A stored 3.0 becomes 2.0 and a missing value 1.0. The player is only told when the result
    // differs from 1.0; if it refuses, the observable goes back to 1.0 to match what is heard.
    const double v = std::clamp(real(Claves::velocidad).value_or(1.0), kVelocidadMin, kVelocidadMax);
    _velocidad.poner(v);
    if (v != 1.0) {
        try {
            co_await _p->ponerVelocidad(v);
        } catch (const std::exception&) {
            if (self) _velocidad.poner(1.0);
        }
        if (!self) co_return;
    }

    if (auto* sesion = plataforma::servicio<plataforma::SesionAudio>()) {
        // A session that cannot be configured does not stop the start-up; the `ruidoso` signal is
        // connected all the same.
        try {
            co_await sesion->configurar(plataforma::ConfiguracionSesionAudio::musica());
        } catch (const std::exception&) {
        }
        if (!self) co_return;
        connect(sesion, &plataforma::SesionAudio::ruidoso, this, [this] { lanzar("Audio", pause()); });
    }

    // The queue is restored before the periodic save starts, so no tick can write a half-restored
    // queue over the stored one.
    co_await _restaurarCola();
    if (!self) co_return;

    _temporizadorGuardado = _reloj.temporizador();
    connect(_temporizadorGuardado.get(), &Temporizador::disparo, this, [this] { _guardarCola(); });
    _temporizadorGuardado->iniciar(kIntervaloGuardado, false);
}

// Rebuilds the queue from the text `_guardarCola` wrote and loads its current song without playing
// it. Returns early, leaving the queue empty, when there is no store, no text or no readable song.
QCoro::Task<> MusicHandler::_restaurarCola() {
    if (!_prefs) co_return;
    const std::optional<QString> texto = _prefs->texto(QString::fromLatin1(Claves::cola));
    if (!texto) co_return;
    // A damaged saved queue ends the restore where it fails; what was applied stays.
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(texto->toUtf8());
        if (!doc.isObject()) co_return;
        const QJsonObject o = doc.object();
        const QJsonValue indice = o.value(QStringLiteral("index"));
        // Only a whole number counts as an index: 3 is taken, 3.5 or a string is not. Without one
        // the songs are still published, but none is loaded.
        const bool conIndice = indice.isDouble() && indice.toDouble() == double(qint64(indice.toDouble()));
        const qint64 guardado = conIndice ? qint64(indice.toDouble()) : 0;
        // A damaged song costs only itself; the current one keeps its place
        // among those that remain.
        const QJsonArray guardadas = o.value(QStringLiteral("songs")).toArray();
        QList<Song> songs;
        qint64 perdidasAntes = 0;
        for (qsizetype k = 0; k < guardadas.size(); ++k) {
            try {
                songs.append(Song::fromJson(guardadas.at(k).toObject()));
            } catch (const std::exception&) {
                // Only songs lost before the current one shift it. With index 3 and song 0
                // damaged, the current song is found at 3 - 1 = 2.
                if (k < guardado) ++perdidasAntes;
            }
        }
        if (songs.isEmpty()) co_return;

        _ordenOriginal = songs;
        _origen.poner(o.value(QStringLiteral("origen")).toString());
        _ponerCola(songs);

        // Must be set before `_cargar`, which keeps the pending position only when it equals the
        // one it is given.
        _posicionPendiente = Ms(std::max<qint64>(leerEntero(o.value(QStringLiteral("pos"))).value_or(0), 0));

        if (!conIndice) co_return;
        // When the current song is itself damaged, this lands on the one that followed it, or on
        // the last if none did.
        const int i = int(std::clamp<qint64>(guardado - perdidasAntes, 0, songs.size() - 1));
        co_await _cargar(i, _posicionPendiente, false);
    } catch (const std::exception&) {
    }
}

// Saves a window around the current song, with the index counted from the window's start. At song
// 100 of 400 it stores songs 50 to 249 and index 50. An empty queue is not written, so the last
// saved one stays.
void MusicHandler::_guardarCola() {
    const QList<Song>& lista = canciones();
    if (!_prefs || lista.isEmpty()) return;
    const int i = _indice.valor();
    const int desde = std::max(i - kGuardadasAntes, 0);
    const int hasta = std::min(int(lista.size()), i + kGuardadasDesde);
    const QList<Song> ventana = desde < hasta ? lista.mid(desde, hasta - desde) : QList<Song>();

    // The songs keep their stored key order, so the object is written by hand.
    QByteArray t = QByteArrayLiteral("{\"songs\":");
    t += songsToJsonTexto(ventana);
    t += ",\"index\":" + QByteArray::number(i - desde);
    t += ",\"pos\":" + QByteArray::number(qint64(_p->posicion().count()));
    t += ",\"origen\":";
    if (_origen.valor().isEmpty()) {
        t += "null";
    } else {
        // Wrapping the text in an array lets Qt do the quoting and escaping; cutting the first and
        // last byte then removes the brackets, so ["Mix"] leaves "Mix". An empty origin is written
        // as null, which the restore reads back as an empty string.
        const QByteArray a = QJsonDocument(QJsonArray{_origen.valor()}).toJson(QJsonDocument::Compact);
        t += a.mid(1, a.size() - 2);
    }
    t += '}';
    _prefs->ponerTexto(QString::fromLatin1(Claves::cola), QString::fromUtf8(t));
}

// ---------------------------------------------------------------------------
// Read-only members

std::optional<Song> MusicHandler::actual() const {
    const QList<Song>& lista = canciones();
    const int i = _indice.valor();
    // The index can briefly lie outside the list, because a new queue is published before its
    // index. Listeners that ask in between get no song instead of a bad access.
    if (i < 0 || i >= lista.size()) return std::nullopt;
    return lista.at(i);
}

bool MusicHandler::sonando() const {
    return _p->reproduciendo();
}
plataforma::EstadoReproductor MusicHandler::estado() const {
    return _p->estado();
}
plataforma::Ms MusicHandler::posicion() const {
    return _p->posicion();
}
plataforma::Ms MusicHandler::posicionBuffer() const {
    return _p->posicionBuffer();
}
std::optional<plataforma::Ms> MusicHandler::duracion() const {
    return _p->duracion();
}

// Adds up the songs after the current one, in seconds. What is left of the current song is not
// included, and a song of unknown length counts as 0.
int MusicHandler::segundosRestantesCola() const {
    const QList<Song>& lista = canciones();
    const int i = _indice.valor();
    if (i < 0) return 0;
    qint64 total = 0;
    for (int k = i + 1; k < lista.size(); ++k)
        total += lista.at(k).duration.value_or(0);
    return int(total);
}

qint64 MusicHandler::ahoraMs() const {
    return _reloj.ahora().toMSecsSinceEpoch();
}

// ---------------------------------------------------------------------------
// Loading

QCoro::Task<> MusicHandler::_cargar(int i, std::optional<Ms> desde, bool reproducir) {
    if (i < 0 || i >= canciones().size()) co_return;
    const quint64 carga = ++_cargaActual;
    QPointer<MusicHandler> self(this);

    _indice.poner(i);
    // A copy, because the queue may be replaced while this coroutine waits.
    const Song song = canciones().at(i);
    _cancionActual.poner(song);
    publicarElemento(_item(song));

    _idContado.reset();
    _fundiendoSalida = false;
    _cancelarRampa();
    // A position restored from the saved queue belongs to the load that carries it.
    if (desde != _posicionPendiente) _posicionPendiente.reset();

    // A downloaded file wins over the URL. The callback itself may be empty, and then the song is
    // streamed.
    const std::optional<QString> local = _archivos.rutaAudio ? _archivos.rutaAudio(song.id) : std::nullopt;
    FuenteAudio fuente = local ? FuenteAudio::archivo(*local, song.id) : FuenteAudio::url(song.url, song.id);

    try {
        // The volume has to be at zero before the source starts, or the first instant would sound
        // at full level before the ramp begins.
        if (_fundido.valor() > 0 && reproducir) {
            _factorFundido = 0.0;
            co_await _aplicarVolumen();
            if (!self || carga != _cargaActual) co_return;
        }
        _cargaEnCurso = carga;
        co_await _p->ponerFuente(std::move(fuente), desde, reproducir);
        if (!self) co_return;
        // Comes before the overtaken check because an overtaken load must still release its
        // number: the newer one may be waiting on the volume and not have set its own yet. If it
        // has, the numbers differ and it is left alone.
        if (_cargaEnCurso == carga) _cargaEnCurso = 0;
        if (carga != _cargaActual) co_return;
        _erroresSeguidos = 0;
        _posicionPendiente.reset();
        if (reproducir) {
            lanzar("Audio", _p->play());
            // Half of the fade length, capped at 4 s: a fade of 3 s ramps in 1500 ms, while one of
            // 12 s would give 6000 ms and gets 4000.
            if (_fundido.valor() > 0) _rampaVolumen(Ms(std::clamp(_fundido.valor() * 500, 300, 4000)), 1.0);
        }
    } catch (const plataforma::CargaInterrumpida&) {
        // Another load took over; it publishes and saves for both.
        if (self && _cargaEnCurso == carga) _cargaEnCurso = 0;
        co_return;
    } catch (const std::exception& e) {
        if (!self) co_return;
        if (_cargaEnCurso == carga) _cargaEnCurso = 0;
        if (carga != _cargaActual) co_return;
        // A load that was not meant to play, such as the one at start-up, fails quietly: it is
        // only marked as failed. Its pending position stays, so a later `play` can retry from
        // there.
        if (reproducir)
            _alFallar(QString::fromUtf8(e.what()), carga);
        else
            _cargaFallida = carga;
    }
    _emitirEstado();
    _guardarCola();
}

// ---------------------------------------------------------------------------
// Queue building

void MusicHandler::_ponerCola(QList<Song> nueva) {
    _cola.poner(std::make_shared<const QList<Song>>(std::move(nueva)));
    _publicarCola();
}

void MusicHandler::_mezclarDesde(QList<Song>& lista, int desde) {
    if (desde < 0) desde = 0;
    if (desde >= lista.size()) return;
    std::shuffle(lista.begin() + desde, lista.end(), _azar);
}

// Replaces the queue and starts playing. The order is kept before mixing, so that turning shuffle
// off can bring it back. A start of 9 in a list of 4 becomes 3; an empty list changes nothing.
QCoro::Task<> MusicHandler::reproducirLista(QList<Song> lista, QString origen, OpcionesLista opciones) {
    if (lista.isEmpty()) co_return;
    _ordenOriginal = lista;
    _origen.poner(origen);
    _aleatorio.poner(opciones.mezclar);
    int inicial = std::clamp(opciones.inicio.value_or(0), 0, int(lista.size()) - 1);
    if (opciones.mezclar) {
        _mezclarDesde(lista, 0);
        inicial = 0;
    }
    _ponerCola(std::move(lista));
    co_await _cargar(inicial);
}

QCoro::Task<> MusicHandler::reproducirCancion(Song song, QString desde) {
    QList<Song> lista{std::move(song)};
    co_await reproducirLista(std::move(lista), std::move(desde), OpcionesLista{});
}

void MusicHandler::anadirSiguiente(const Song& song) {
    if (canciones().isEmpty()) {
        lanzar("Audio", reproducirCancion(song));
        return;
    }
    QList<Song> nueva = canciones();
    // Right after the current song, so the index stays valid; with no song loaded (-1) it goes to
    // position 0.
    nueva.insert(std::clamp(_indice.valor() + 1, 0, int(nueva.size())), song);
    _ordenOriginal.append(song);
    _ponerCola(std::move(nueva));
}

void MusicHandler::anadirAlFinal(const Song& song) {
    if (canciones().isEmpty()) {
        lanzar("Audio", reproducirCancion(song));
        return;
    }
    QList<Song> nueva = canciones();
    nueva.append(song);
    _ordenOriginal.append(song);
    _ponerCola(std::move(nueva));
}

// `hasta` is the position in the list once the song has been taken out: moving 0 to 2 in A B C D
// gives B C A D. The index then follows the current song, so with B playing it goes from 1 to 0.
void MusicHandler::moverEnCola(int desde, int hasta) {
    const QList<Song>& lista = canciones();
    if (desde == hasta || desde < 0 || desde >= lista.size()) return;
    const std::optional<Song> antes = actual();
    QList<Song> nueva = lista;
    const Song movida = nueva.takeAt(desde);
    nueva.insert(std::clamp(hasta, 0, int(nueva.size())), movida);
    int i = -1;
    if (antes) {
        for (int k = 0; k < nueva.size(); ++k) {
            if (nueva.at(k).id == antes->id) {
                i = k;
                break;
            }
        }
    }
    _ponerCola(std::move(nueva));
    _indice.poner(i);
}

void MusicHandler::quitarDeCola(int i) {
    const QList<Song>& lista = canciones();
    const int actualIndice = _indice.valor();
    // The current song cannot be removed. Removing one before it moves the index back by one;
    // removing one after it leaves the index as it is.
    if (i == actualIndice || i < 0 || i >= lista.size()) return;
    QList<Song> nueva = lista;
    nueva.removeAt(i);
    _ponerCola(std::move(nueva));
    if (i < actualIndice) _indice.poner(actualIndice - 1);
}

// Drops what follows the current song and keeps it and the ones before. The original order is cut
// as well, or turning shuffle off would bring the dropped songs back.
void MusicHandler::vaciarCola() {
    const int i = _indice.valor();
    if (i < 0 || i >= canciones().size() - 1) return;
    QList<Song> nueva = canciones().mid(0, i + 1);
    _ordenOriginal = nueva;
    _ponerCola(std::move(nueva));
}

void MusicHandler::mezclarRestantes() {
    const int i = _indice.valor();
    // At least two songs must follow the current one: with 5 songs, index 2 mixes the last two and
    // index 3 does nothing.
    if (i < 0 || i >= canciones().size() - 2) return;
    QList<Song> nueva = canciones();
    _mezclarDesde(nueva, i + 1);
    _ponerCola(std::move(nueva));
}

QCoro::Task<> MusicHandler::irA(int i) {
    co_await _cargar(i);
}

// ---------------------------------------------------------------------------
// Transport

QCoro::Task<> MusicHandler::play() {
    QPointer<MusicHandler> self(this);
    // An idle player has no source to resume, so the current song is loaded again, at the restored
    // position if one is pending and otherwise where the player says it is.
    if (_p->proceso() == EstadoProceso::Inactivo && actual()) {
        const Ms desde = _posicionPendiente.value_or(_p->posicion());
        co_await _cargar(_indice.valor(), desde, true);
        if (self) _posicionPendiente.reset();
        co_return;
    }
    // Already playing: nothing to resume, and no fade dip either.
    if (_p->reproduciendo() && _p->proceso() != EstadoProceso::Completado) co_return;
    if (_fundido.valor() < 1) {
        lanzar("Audio", _p->play());
        co_return;
    }
    // Silence first, then play, then a short ramp of 400 ms, whatever the length of the fade.
    _factorFundido = 0.0;
    co_await _aplicarVolumen();
    if (!self) co_return;
    lanzar("Audio", _p->play());
    _rampaVolumen(Ms(400), 1.0);
}

QCoro::Task<> MusicHandler::pause() {
    QPointer<MusicHandler> self(this);
    co_await _p->pause();
    // Saved after the pause, so the stored position is where playback stopped and not one up to 15
    // s old.
    if (self) _guardarCola();
}

QCoro::Task<> MusicHandler::alternar() {
    if (sonando())
        co_await pause();
    else
        co_await play();
}

QCoro::Task<> MusicHandler::stop() {
    QPointer<MusicHandler> self(this);
    co_await _p->stop();
    if (self) co_await ManejadorMedios::stop();
}

QCoro::Task<> MusicHandler::seek(Ms posicion) {
    QPointer<MusicHandler> self(this);
    // A jump during the fade-out would otherwise go on at the lowered volume. The ramp is
    // cancelled first, so that no later step overwrites the restored factor.
    if (_fundiendoSalida) {
        _cancelarRampa();
        _fundiendoSalida = false;
        _factorFundido = 1.0;
        co_await _aplicarVolumen();
        if (!self) co_return;
    }
    co_await _p->seek(posicion);
}

QCoro::Task<> MusicHandler::saltar(Ms delta) {
    if (!actual()) co_return;
    const std::optional<Ms> fin = _p->duracion();
    Ms objetivo = std::max(_p->posicion() + delta, Ms(0));
    // A jump past the end lands 300 ms before it, so the song still ends by itself: at 195 s of
    // 200, +10 s goes to 199.7 s. With an unknown duration there is no upper limit.
    if (fin && objetivo > *fin) objetivo = std::max(*fin - Ms(300), Ms(0));
    co_await seek(objetivo);
}

// Tries the next song, then wrapping round, then similar songs; if none applies, nothing changes.
// Repeating one song does not hold back a skip, because `_alTerminar` handles that mode before it
// calls this.
QCoro::Task<> MusicHandler::skipToNext() {
    const int n = int(canciones().size());
    if (n == 0) co_return;
    if (_indice.valor() < n - 1)
        co_await _cargar(_indice.valor() + 1);
    else if (_repetir.valor() == ModoRepeticion::Todos)
        co_await _cargar(0);
    else if (_autoplay.valor())
        co_await _seguirConParecidas();
}

// Past 3 s it restarts the song; at 3 s or less it goes to the previous one. The first song
// restarts in either case, even when the whole queue repeats.
QCoro::Task<> MusicHandler::skipToPrevious() {
    if (_p->posicion() > kTresSegundos)
        co_await seek(Ms(0));
    else if (_indice.valor() > 0)
        co_await _cargar(_indice.valor() - 1);
    else
        co_await seek(Ms(0));
}

QCoro::Task<> MusicHandler::_alTerminar() {
    QPointer<MusicHandler> self(this);
    // The request to stop after this song beats both repeat modes and autoplay.
    if (!_pararAlAcabar.valor()) {
        if (_repetir.valor() == ModoRepeticion::Uno) {
            co_await _p->seek(Ms(0));
            if (self) co_await play();
            co_return;
        }
        // The same cases in which `skipToNext` has somewhere to go; otherwise the song is paused
        // and rewound below.
        if (_indice.valor() < canciones().size() - 1 || _repetir.valor() == ModoRepeticion::Todos ||
            _autoplay.valor()) {
            co_await skipToNext();
            co_return;
        }
    } else {
        cancelarTemporizador();
    }
    co_await _p->pause();
    if (self) co_await _p->seek(Ms(0));
}

// Turning it on mixes only the songs after the current one. Turning it off restores the original
// order and looks the current song up in it: if C plays and the order was A B C D, the index
// becomes 2. A current song missing from that order leaves the queue as it is.
QCoro::Task<> MusicHandler::setShuffleMode(ModoAleatorio modo) {
    const bool activo = modo != ModoAleatorio::Ninguno;
    if (activo == _aleatorio.valor()) co_return;
    _aleatorio.poner(activo);
    if (const std::optional<Song> a = actual()) {
        if (activo) {
            QList<Song> nueva = canciones();
            _mezclarDesde(nueva, _indice.valor() + 1);
            _cola.poner(std::make_shared<const QList<Song>>(std::move(nueva)));
        } else {
            const auto it = std::find_if(_ordenOriginal.cbegin(), _ordenOriginal.cend(),
                                         [&](const Song& s) { return s.id == a->id; });
            if (it != _ordenOriginal.cend()) {
                // Set directly and not through `_ponerCola`, so that `_publicarCola` runs once,
                // after the index also fits the new list.
                _cola.poner(std::make_shared<const QList<Song>>(_ordenOriginal));
                _indice.poner(int(it - _ordenOriginal.cbegin()));
            }
        }
        _publicarCola();
    }
    // The system's shuffle switch follows even when nothing is loaded.
    _emitirEstado();
}

QCoro::Task<> MusicHandler::alternarAleatorio() {
    co_await setShuffleMode(_aleatorio.valor() ? ModoAleatorio::Ninguno : ModoAleatorio::Todos);
}

QCoro::Task<> MusicHandler::setRepeatMode(ModoRepeticion modo) {
    _repetir.poner(modo);
    _emitirEstado();
    co_return;
}

// Cycles from none to all, to one and back to none.
QCoro::Task<> MusicHandler::siguienteModoRepetir() {
    ModoRepeticion siguiente = ModoRepeticion::Ninguno;
    switch (_repetir.valor()) {
        case ModoRepeticion::Ninguno:
            siguiente = ModoRepeticion::Todos;
            break;
        case ModoRepeticion::Todos:
            siguiente = ModoRepeticion::Uno;
            break;
        default:
            siguiente = ModoRepeticion::Ninguno;
            break;
    }
    co_await setRepeatMode(siguiente);
}

// ---------------------------------------------------------------------------
// The player's streams

void MusicHandler::_escuchar() {
    using plataforma::ReproductorAudio;
    connect(_p.get(), &ReproductorAudio::evento, this, [this](const plataforma::EventoReproduccion& e) {
        _emitirEstado();
        // During a load the player's errors are left to the exception `_cargar` catches, so one
        // failure is not handled twice.
        if (e.error && !_cargaEnCurso) _alFallar(*e.error, _cargaActual);
    });
    connect(_p.get(), &ReproductorAudio::reproduciendoCambiado, this, [this](bool) { _emitirEstado(); });
    connect(_p.get(), &ReproductorAudio::procesoCambiado, this, [this](EstadoProceso p) {
        // A repeated state is dropped. Two Completado in a row would otherwise run `_alTerminar`
        // twice and skip a song.
        if (p == _ultimoProceso) return;
        _ultimoProceso = p;
        if (p == EstadoProceso::Completado) lanzar("Audio", _alTerminar());
    });
    connect(_p.get(), &ReproductorAudio::duracionCambiada, this,
            [this](std::optional<Ms> d) { _alCambiarDuracion(d); });
    connect(_p.get(), &ReproductorAudio::posicionCambiada, this, [this](Ms pos) {
        // The engine handles each position before the screens hear of it.
        _cadaPosicion(pos);
        emit posicionCambiada(pos);
    });
    connect(_p.get(), &ReproductorAudio::estadoCambiado, this, &MusicHandler::estadoCambiado);
}

}  // namespace lunavox
