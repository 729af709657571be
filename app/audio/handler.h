#pragma once

// The playback engine: one long-lived object that owns the audio player, the
// play queue and every playback setting. Screens, shortcuts and the system's
// media controls drive playback only through its operations, and follow it
// through its observable values and signals.
//
// The queue is never changed in place: every change builds a new list and
// publishes it. `cola` holds a shared pointer to an immutable list, and a new
// list is always a new pointer, so listeners of `cola` hear every change even
// when the songs (compared by id) are the same.
//
// When `cola` and `indice` change together, `cola` is set first.
//
// Everything runs on the main event loop; operations that wait are
// coroutines. Timers (ramps, the sleep timer, the periodic queue save) run on
// the engine's Reloj, which tests replace.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "audio/reloj.h"
#include "models.h"
#include "observable.h"
#include "plataforma/reproductor_audio.h"
#include "plataforma/sesion_medios.h"

namespace lunavox {

namespace plataforma {
class AlmacenClaves;
}

// What the engine asks the downloads store: the local audio file and cover of
// a song id, when there are.
struct ArchivosLocales {
    std::function<std::optional<QString>(qint64 songId)> rutaAudio;
    std::function<std::optional<QString>(qint64 songId)> rutaPortada;

    // From any store with rutaAudio and rutaPortada (Downloads); the store must
    // outlive the engine.
    template <class Almacen>
    static ArchivosLocales de(const Almacen& almacen) {
        return {[&almacen](qint64 id) { return almacen.rutaAudio(id); },
                [&almacen](qint64 id) { return almacen.rutaPortada(id); }};
    }
};

// Named arguments of reproducirLista: {.inicio = 3} or {.mezclar = true}.
struct OpcionesLista {
    std::optional<int> inicio = std::nullopt;  // clamped into the list; ignored when mixing
    bool mezclar = false;
};

class MusicHandler : public plataforma::ManejadorMedios {
    Q_OBJECT
public:
    using Ms = plataforma::Ms;
    using Cola = std::shared_ptr<const QList<Song>>;
    using ModoRepeticion = plataforma::ModoRepeticion;
    using ModoAleatorio = plataforma::ModoAleatorio;

    // Keys of the engine's own settings in the key-value store.
    struct Claves {
        static constexpr const char fundido[] = "fundido";
        static constexpr const char autoplay[] = "autoplay";
        static constexpr const char volumen[] = "volumen";
        static constexpr const char velocidad[] = "velocidad";
        static constexpr const char cola[] = "cola";
    };

    static constexpr double kVelocidadMin = 0.5;
    static constexpr double kVelocidadMax = 2.0;
    static constexpr int kFundidoMax = 12;  // seconds
    static constexpr int kMaxParecidas = 15;
    static constexpr Ms kTickRampa{50};
    static constexpr Ms kIntervaloGuardado{15000};

    // Makes the audio player through the registered player service (which must
    // be there). The engine is meant to be made by the media session service
    // (plataforma::iniciarSesionMedios) and to live for the process.
    explicit MusicHandler(ArchivosLocales archivos, Reloj& reloj = Reloj::sistema(),
                          QObject* padre = nullptr);
    ~MusicHandler() override;

    // Once, during the intro: stored settings, audio session, saved queue and
    // the periodic save.
    QCoro::Task<> iniciar();

    // --- Observable values
    const Observable<Cola>& cola() const { return _cola; }
    const QList<Song>& canciones() const { return *_cola.valor(); }
    const Observable<int>& indice() const { return _indice; }  // -1 until a song is loaded
    // The song last loaded (none before the first load). Whatever shows or acts
    // on the song that plays follows this and not `indice`: a new queue that
    // starts at the position of the old one changes the song, not the index.
    const Observable<std::optional<Song>>& cancionActual() const { return _cancionActual; }
    const Observable<bool>& aleatorio() const { return _aleatorio; }
    const Observable<ModoRepeticion>& repetir() const { return _repetir; }
    const Observable<QString>& origen() const { return _origen; }
    const Observable<double>& volumen() const { return _volumen; }
    const Observable<int>& fundido() const { return _fundido; }  // seconds; 0 = no fades
    const Observable<double>& velocidad() const { return _velocidad; }
    const Observable<std::optional<QDateTime>>& finTemporizador() const { return _finTemporizador; }
    const Observable<bool>& pararAlAcabar() const { return _pararAlAcabar; }
    const Observable<bool>& autoplay() const { return _autoplay; }

    // --- Read-only members
    std::optional<Song> actual() const;
    bool sonando() const;
    plataforma::EstadoReproductor estado() const;
    Ms posicion() const;
    Ms posicionBuffer() const;
    std::optional<Ms> duracion() const;
    int segundosRestantesCola() const;

    // --- Callbacks wired by the start-up
    std::function<void(const Song&)> alContarEscucha;  // a play was counted
    std::function<QCoro::Task<>(Song)> alMeGusta;      // the media action "me_gusta"

    // --- Queue building
    using OpcionesLista = lunavox::OpcionesLista;
    QCoro::Task<> reproducirLista(QList<Song> lista, QString origen = {}, OpcionesLista opciones = {});
    QCoro::Task<> reproducirCancion(Song song, QString desde = {});
    void anadirSiguiente(const Song& song);
    void anadirAlFinal(const Song& song);
    void moverEnCola(int desde, int hasta);
    void quitarDeCola(int i);
    void vaciarCola();
    void mezclarRestantes();
    QCoro::Task<> irA(int i);

    // --- Transport (also what the system's media controls call)
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> alternar();
    QCoro::Task<> stop() override;
    QCoro::Task<> seek(Ms posicion) override;
    QCoro::Task<> saltar(Ms delta);
    QCoro::Task<> skipToNext() override;
    QCoro::Task<> skipToPrevious() override;
    QCoro::Task<> setShuffleMode(ModoAleatorio modo) override;
    QCoro::Task<> alternarAleatorio();
    QCoro::Task<> setRepeatMode(ModoRepeticion modo) override;
    QCoro::Task<> siguienteModoRepetir();
    QCoro::Task<> customAction(QString nombre, QVariantMap extras = {}) override;
    QCoro::Task<> setSpeed(double v) override { return cambiarVelocidad(v); }
    QCoro::Task<> setVolume(double v) override { return cambiarVolumen(v); }

    // --- Volume, fades, speed, sleep timer
    QCoro::Task<> cambiarVolumen(double v);
    QCoro::Task<> alternarSilencio();
    QCoro::Task<> cambiarFundido(int segundos);
    QCoro::Task<> cambiarVelocidad(double v);
    void programarTemporizador(Ms duracion);
    void temporizadorAlAcabarCancion();
    void cancelarTemporizador();

    QCoro::Task<> cambiarAutoplay(bool v);

    // Re-publishes the playback state (every change of the session calls it).
    void refrescarControles();

signals:
    // Texts for the listener; nobody listening means they are lost.
    void errores(const QString& texto);
    // The player's streams, for the screens.
    void estadoCambiado(const lunavox::plataforma::EstadoReproductor& estado);
    void posicionCambiada(lunavox::plataforma::Ms posicion);
    void duracionCambiada(std::optional<lunavox::plataforma::Ms> duracion);  // equal values dropped

protected:
    qint64 ahoraMs() const override;

private:
    // Queue and transport
    QCoro::Task<> _cargar(int i, std::optional<Ms> desde = {}, bool reproducir = true);
    QCoro::Task<> _restaurarCola();
    void _guardarCola();
    QCoro::Task<> _alTerminar();
    void _escuchar();
    void _ponerCola(QList<Song> nueva);
    void _mezclarDesde(QList<Song>& lista, int desde);

    // Volume
    QCoro::Task<> _aplicarVolumen();
    void _rampaVolumen(Ms duracion, double objetivo);
    void _pasoRampa();
    void _cancelarRampa();
    QCoro::Task<> _alDispararApagado();
    void _fundidoDeSalida(Ms posicion);

    // Radio, counting, failures, media session
    QCoro::Task<> _seguirConParecidas();
    void _alFallar(const QString& error, quint64 carga);
    void _emitirEstado();
    void _publicarCola();
    plataforma::ElementoMedios _item(const Song& song) const;
    void _cadaPosicion(Ms posicion);
    void _alCambiarDuracion(std::optional<Ms> duracion);

    ArchivosLocales _archivos;
    Reloj& _reloj;
    std::unique_ptr<plataforma::ReproductorAudio> _p;
    plataforma::AlmacenClaves* _prefs = nullptr;

    Observable<Cola> _cola;
    Observable<int> _indice{-1};
    Observable<std::optional<Song>> _cancionActual;
    Observable<bool> _aleatorio{false};
    Observable<ModoRepeticion> _repetir{ModoRepeticion::Ninguno};
    Observable<QString> _origen;
    Observable<double> _volumen{1.0};
    Observable<int> _fundido{0};
    Observable<double> _velocidad{1.0};
    Observable<std::optional<QDateTime>> _finTemporizador;
    Observable<bool> _pararAlAcabar{false};
    Observable<bool> _autoplay{true};

    QList<Song> _ordenOriginal;
    std::optional<Ms> _posicionPendiente;
    // Every _cargar takes a new number; one that finds a newer number after a
    // wait has been overtaken and stops there.
    quint64 _cargaActual = 0;

    double _factorFundido = 1.0;
    std::unique_ptr<Temporizador> _temporizadorRampa;
    int _pasosRampa = 0;
    int _hechosRampa = 0;
    double _inicioRampa = 1.0;
    double _objetivoRampa = 1.0;
    bool _fundiendoSalida = false;
    std::unique_ptr<Temporizador> _temporizadorApagado;
    double _volumenAntesDeSilencio = 0.7;

    std::optional<qint64> _idContado;
    int _erroresSeguidos = 0;
    // A failed load counts once, however many errors the player reports for
    // it: while the engine's load is under way its own outcome speaks for it
    // (_cargaEnCurso is its number), and once a load's failure is counted
    // (_cargaFallida) later errors until the next load are the same failure.
    quint64 _cargaEnCurso = 0;
    std::optional<quint64> _cargaFallida;
    // One continuation at a time.
    bool _continuando = false;

    std::unique_ptr<Temporizador> _temporizadorGuardado;
    plataforma::EstadoProceso _ultimoProceso = plataforma::EstadoProceso::Inactivo;
    std::optional<Ms> _ultimaDuracion;
    std::mt19937 _azar;
};

}  // namespace lunavox
