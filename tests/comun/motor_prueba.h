#pragma once

#include <QHash>
#include <QList>
#include <memory>
#include <optional>

#include "almacen_memoria.h"
#include "audio/handler.h"
#include "models.h"
#include "reloj_falso.h"
#include "reproductor_falso.h"

namespace lunavox::pruebas {

// The playback engine on the test's clock and the fake player, over a fresh
// registry with an in-memory store and a fake audio session. Local files are
// whatever the test puts in `audios` and `portadas`.
class MotorPrueba {
public:
    explicit MotorPrueba(bool iniciar = true);
    ~MotorPrueba();

    RelojFalso reloj;
    AlmacenMemoria* almacen = nullptr;
    SesionAudioFalsa* sesionAudio = nullptr;
    QHash<qint64, QString> audios;
    QHash<qint64, QString> portadas;
    std::unique_ptr<MusicHandler> h;
    ReproductorFalso* p = nullptr;

    // Runs the engine's iniciar to the end.
    void iniciar();
    void avanzar(std::chrono::milliseconds d) { reloj.avanzar(d); }
    // Plays songs 1..n (ids from `primerId`) from position `inicio`.
    void reproducir(const QList<Song>& lista, int inicio = 0);
};

// Songs with ids primerId, primerId+1… titled "Canción {id}", each with a
// catalogue duration in seconds (none when empty).
QList<Song> cancionesPrueba(int n, qint64 primerId = 1, std::optional<qint64> duracion = 180);
QList<qint64> idsDe(const QList<Song>& songs);

}  // namespace lunavox::pruebas
