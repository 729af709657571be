// Radio continuation, play counting, playback failures and what the engine
// publishes to the media session.

#include <QDebug>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <algorithm>

#include "api.h"
#include "audio/handler.h"
#include "lanzar.h"

namespace lunavox {

using plataforma::AccionSistema;
using plataforma::ControlMedios;
using plataforma::ElementoMedios;
using plataforma::EstadoMedios;

namespace {

// Position updates drive play counting and the fade-out, a failed load skips ahead or pauses, and
// a coroutine lengthens the queue with songs related to the current one. The snapshots for the
// media session are rebuilt from the engine's present values each time, not patched, except that a
// newly known duration goes into a copy of the published item. Work that crosses an await holds a
// guarded pointer to the handler, and the load number tells whether an answer or a failure still
// matters.
constexpr auto kUmbralLargo = std::chrono::milliseconds(30000);
constexpr auto kCancionCorta = std::chrono::milliseconds(60000);
constexpr auto kUmbralMinimo = std::chrono::milliseconds(5000);
constexpr int kFallosHastaPausa = 3;

}  // namespace

// Names other than "me_gusta" do nothing. The song is copied before the wait, so the callback gets
// the one that was current when the action arrived.
QCoro::Task<> MusicHandler::customAction(QString nombre, QVariantMap) {
    if (nombre != QLatin1String("me_gusta")) co_return;
    QPointer<MusicHandler> self(this);
    const std::optional<Song> a = actual();
    if (a && alMeGusta) {
        try {
            // A callback that throws is swallowed, so the state is published again whether or not
            // the like went through.
            co_await alMeGusta(*a);
        } catch (...) {
        }
        // The handler may have been destroyed during the wait; no member can be touched before
        // this check.
        if (!self) co_return;
    }
    _emitirEstado();
}

void MusicHandler::refrescarControles() {
    _emitirEstado();
}

void MusicHandler::_emitirEstado() {
    EstadoMedios e;
    const bool reproduciendo = _p->reproduciendo();
    e.controles = {ControlMedios::Anterior, reproduciendo ? ControlMedios::Pausar : ControlMedios::Reproducir,
                   ControlMedios::Siguiente};
    // Positions within `controles`, so they must follow if that list changes length or order.
    e.indicesCompactos = {0, 1, 2};
    e.acciones = {AccionSistema::Buscar, AccionSistema::AvanzarRapido, AccionSistema::RetrocederRapido};
    e.proceso = _p->proceso();
    e.reproduciendo = reproduciendo;
    e.posicion = _p->posicion();
    e.posicionBuffer = _p->posicionBuffer();
    e.velocidad = _p->velocidad();
    // A negative index means no current song, and the field then stays unset.
    if (_indice.valor() >= 0) e.indiceCola = _indice.valor();
    e.aleatorio = _aleatorio.valor() ? ModoAleatorio::Todos : ModoAleatorio::Ninguno;
    e.repeticion = _repetir.valor();
    e.volumen = _volumen.valor();
    e.continuaAlAcabar = _autoplay.valor();
    e.actualizado = ahoraMs();
    publicarEstado(std::move(e));
}

void MusicHandler::_publicarCola() {
    // The list is shared and immutable already; this publishes its items.
    QList<ElementoMedios> items;
    items.reserve(canciones().size());
    for (const Song& s : canciones())
        items.append(_item(s));
    publicarCola(std::move(items));
}

ElementoMedios MusicHandler::_item(const Song& song) const {
    ElementoMedios m;
    m.id = QString::number(song.id);
    m.titulo = song.title;
    // A missing work and an empty one both fall back to the fixed album name.
    m.album = song.work && !song.work->isEmpty() ? *song.work : QStringLiteral("Lunavox Music");
    m.artista = song.subtitle();
    // The catalogue counts in seconds and the item in milliseconds: 215 becomes 215000.
    if (song.duration) m.duracion = Ms(*song.duration * 1000);
    // A local cover file wins over the song's own address; the lookup is optional and may also
    // find nothing.
    const std::optional<QString> portada =
        _archivos.rutaPortada ? _archivos.rutaPortada(song.id) : std::nullopt;
    if (portada) {
        m.portada = QUrl::fromLocalFile(*portada);
    } else if (song.cover && !song.cover->isEmpty()) {
        const QUrl u(*song.cover, QUrl::StrictMode);
        // An address without a scheme is dropped, leaving the item without a cover.
        if (u.isValid() && !u.scheme().isEmpty()) m.portada = u;
    }
    m.reproducible = true;
    return m;
}

void MusicHandler::_alCambiarDuracion(std::optional<Ms> d) {
    // The catalogue's duration is a first guess; the player's wins.
    if (d && elementoActual() && elementoActual()->duracion != d) {
        ElementoMedios m = *elementoActual();
        m.duracion = d;
        publicarElemento(std::move(m));
    }
    // Listeners hear only of changes, including a change to no duration, which the block above
    // leaves out of the published item.
    if (d != _ultimaDuracion) {
        _ultimaDuracion = d;
        emit duracionCambiada(d);
    }
}

void MusicHandler::_cadaPosicion(Ms posicion) {
    const std::optional<Song> a = actual();
    if (!a) return;

    const std::optional<Ms> fin = _p->duracion();
    Ms umbral = kUmbralLargo;
    if (fin && *fin < kCancionCorta) {
        // A 45 s song gives 22 s. An 8 s song gives 4 s, which the minimum raises to 5 s. An
        // unknown duration keeps the 30 s threshold.
        const qint64 mitad = (fin->count() / 1000) / 2;  // whole seconds, rounded down
        umbral = std::max(kUmbralMinimo, Ms(mitad * 1000));
    }
    // Position updates keep coming after the threshold, so the remembered id stops the same song
    // from being counted on each of them.
    if (_idContado != a->id && posicion >= umbral) {
        _idContado = a->id;
        lanzar("Escuchas", Api::i().contarEscucha(a->id));
        if (alContarEscucha) alContarEscucha(*a);
    }

    _fundidoDeSalida(posicion);
}

QCoro::Task<> MusicHandler::_seguirConParecidas() {
    const std::optional<Song> semilla = actual();
    // One request at a time: a second call while the service is answering returns at once.
    if (!semilla || _continuando) co_return;
    QPointer<MusicHandler> self(this);
    // Any load while the service answers (a new list, another song) means the
    // listener moved on: the answer belongs to a queue that is gone.
    const quint64 carga = _cargaActual;
    const auto vigente = [&] { return self && carga == _cargaActual; };
    _continuando = true;
    QList<Song> parecidas;
    try {
        parecidas = co_await Api::i().relacionadas(semilla->id);
    } catch (const std::exception&) {
        if (!self) co_return;
        // Cleared before the check for a newer load, since a stale answer that left it set would
        // block later continuations.
        _continuando = false;
        if (vigente()) lanzar("Audio", _p->pause());
        co_return;
    }
    if (!self) co_return;
    _continuando = false;
    if (!vigente()) co_return;

    // Taken now: the queue may have been edited while the service answered.
    QSet<qint64> presentes;
    for (const Song& s : canciones())
        presentes.insert(s.id);
    QList<Song> nuevas;
    for (const Song& s : parecidas) {
        if (presentes.contains(s.id)) continue;
        presentes.insert(s.id);  // an answer listing a song twice adds it once
        nuevas.append(s);
    }
    if (nuevas.isEmpty()) {
        // Nothing new to go on with: a song that has ended stays ended, and the
        // player no longer says it plays.
        if (_p->proceso() == plataforma::EstadoProceso::Completado) lanzar("Audio", _p->pause());
        co_return;
    }
    // Shuffling before the cut makes the songs kept a random pick from the whole answer, not its
    // first entries.
    std::shuffle(nuevas.begin(), nuevas.end(), _azar);
    if (nuevas.size() > kMaxParecidas) nuevas.resize(kMaxParecidas);

    QList<Song> cola = canciones();
    cola.append(nuevas);
    // The original order receives the same songs in the same sequence as the queue.
    _ordenOriginal.append(nuevas);
    _origen.poner(QStringLiteral("Parecidas a «%1»").arg(semilla->title));
    _ponerCola(std::move(cola));
    // The index is read after the wait, like the queue. With the last of 10 songs current, index
    // 9, this loads index 10, the first song added.
    co_await _cargar(_indice.valor() + 1);
}

void MusicHandler::_alFallar(const QString& error, quint64 carga) {
    // One load may report several failures; only the first is counted and announced.
    if (carga == _cargaFallida) return;
    _cargaFallida = carga;
    qDebug().noquote() << QStringLiteral("Error de audio: %1").arg(error);
    ++_erroresSeguidos;
    const std::optional<Song> a = actual();
    emit errores(a ? QStringLiteral("No se pudo reproducir «%1».").arg(a->title)
                   : QStringLiteral("No se pudo reproducir la canción."));
    const int i = _indice.valor();
    // The first and second failures in a row move on to the next song, the third pauses. A failure
    // on the last song pauses at once, as there is nothing after it.
    if (_erroresSeguidos < kFallosHastaPausa && a && i < canciones().size() - 1) {
        lanzar("Audio", _cargar(i + 1));
        return;
    }
    lanzar("Audio", _p->pause());
}

}  // namespace lunavox
