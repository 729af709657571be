/*
 * Assembles a playback handler over fakes and offers helpers that build song lists for it. The
 * constructor fills the process-wide registry first and creates the handler afterwards, and calls
 * on the handler run to their end through esperar, so a test can check the result on the next
 * statement.
 */
#include "motor_prueba.h"

#include "esperar.h"
#include "plataforma/registro.h"

namespace lunavox::pruebas {

MotorPrueba::MotorPrueba(bool iniciarYa) {
    auto& registro = plataforma::Registro::i();
    registro.vaciar();
    almacen = registrarAlmacenMemoria();
    auto servicio = std::make_unique<ServicioReproductorFalso>(reloj);
    // The registry takes ownership on the next statement, so a plain pointer is kept to reach the
    // player later.
    ServicioReproductorFalso* s = servicio.get();
    registro.registrar<plataforma::ServicioReproductor>(std::move(servicio));
    auto sesion = std::make_unique<SesionAudioFalsa>();
    sesionAudio = sesion.get();
    registro.registrar<plataforma::SesionAudio>(std::move(sesion));

    // The lookups read the test's maps at each call, so a file added after construction is found
    // too. They capture this, so the object must stay where it was built.
    ArchivosLocales archivos{[this](qint64 id) -> std::optional<QString> {
                                 if (audios.contains(id)) return audios.value(id);
                                 return std::nullopt;
                             },
                             [this](qint64 id) -> std::optional<QString> {
                                 if (portadas.contains(id)) return portadas.value(id);
                                 return std::nullopt;
                             }};
    h = std::make_unique<MusicHandler>(std::move(archivos), reloj);
    // Read only once the handler exists: ultimo is null until crear() has made a player.
    p = s->ultimo;
    if (iniciarYa) iniciar();
}

MotorPrueba::~MotorPrueba() {
    // The handler goes first, while the registry is still filled and the clock it was given still
    // lives.
    h.reset();
    plataforma::Registro::i().vaciar();
}

void MotorPrueba::iniciar() {
    esperar(h->iniciar());
}

void MotorPrueba::reproducir(const QList<Song>& lista, int inicio) {
    esperar(h->reproducirLista(lista, QStringLiteral("Pruebas"), OpcionesLista{.inicio = inicio}));
}

// Ids are consecutive: n = 3 with primerId = 10 gives 10, 11 and 12, and n = 0 an empty list.
QList<Song> cancionesPrueba(int n, qint64 primerId, std::optional<qint64> duracion) {
    QList<Song> r;
    for (int k = 0; k < n; ++k) {
        Song s;
        s.id = primerId + k;
        s.title = QStringLiteral("Canción %1").arg(s.id);
        s.artist = QStringLiteral("Artista %1").arg(s.id);
        s.url = QStringLiteral("http://127.0.0.1:9/audio/%1.mp3").arg(s.id);
        s.duration = duracion;
        s.work = QStringLiteral("Obra");
        r.append(s);
    }
    return r;
}

QList<qint64> idsDe(const QList<Song>& songs) {
    QList<qint64> r;
    for (const Song& s : songs)
        r.append(s.id);
    return r;
}

}  // namespace lunavox::pruebas
