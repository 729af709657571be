// Play counting, radio continuation, playback failures and what the engine
// publishes to the media session. The service client talks to a loopback server.

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "api.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "servidor_prueba.h"

using namespace lunavox;
using namespace std::chrono_literals;
using pruebas::cancionesPrueba;
using pruebas::esperar;
using pruebas::idsDe;
using pruebas::MotorPrueba;
using pruebas::PeticionRecibida;
using pruebas::RespuestaPrueba;
using pruebas::ServidorPrueba;
using Ms = plataforma::Ms;
using plataforma::ControlMedios;
using plataforma::EstadoProceso;

// Runs a MusicHandler, held by a MotorPrueba, against a fake player and a clock the tests move by
// hand, while its service calls travel as HTTP to one server kept for the whole run. A test
// usually loads songs with reproducir, moves time with avanzar or awaits a handler call, then
// compares the queue, the index, the signals and the requests the server logged. The answers to
// related-songs requests come from fixture members that init resets, so a test sets them before it
// triggers a continuation. Anything that crosses the socket is either awaited through the handler
// or polled with QTRY_COMPARE, because the request may arrive after the call that caused it.
class TstHandlerMedios : public QObject {
    Q_OBJECT

    ServidorPrueba _servidor;
    QList<Song> _parecidas;     // what the server answers for any related-songs request
    int _fallaParecidas = 0;    // an HTTP status to answer with instead, when not 0
    int _retrasoParecidas = 0;  // ms the server takes to answer them

    // Matches the path ending alone, so requests for any song count. The log is emptied before
    // each test, which makes this a per-test total.
    int pedidasParecidas() const {
        int n = 0;
        for (const PeticionRecibida& p : _servidor.peticiones())
            if (p.ruta().endsWith("/related")) ++n;
        return n;
    }

    // The path must match in full and the method must be POST: id 5 counts only
    // "/api/v1/songs/5/play".
    int escuchasContadas(qint64 id) const {
        int n = 0;
        for (const PeticionRecibida& p : _servidor.peticiones())
            if (p.metodo == "POST" &&
                p.ruta() == QByteArray("/api/v1/songs/%1/play").replace("%1", QByteArray::number(id)))
                ++n;
        return n;
    }

private slots:
    void initTestCase() {
        QVERIFY2(_servidor.escuchar(), qPrintable(_servidor.error()));
        // The members are read when a request arrives, not when the callback is installed, so each
        // test can change the answer after the server has started.
        _servidor.alRecibir([this](const PeticionRecibida& p) {
            if (p.ruta().endsWith("/related")) {
                // A failure is chosen before the delay is looked at, so error answers never take
                // _retrasoParecidas into account.
                if (_fallaParecidas)
                    return RespuestaPrueba::json({{"ok", false}, {"error", "No"}}, _fallaParecidas);
                QJsonArray songs;
                for (const Song& s : _parecidas)
                    songs.append(s.toJson());
                RespuestaPrueba r = RespuestaPrueba::json({{"ok", true}, {"songs", songs}});
                r.retrasoMs = _retrasoParecidas;
                return r;
            }
            // Every other request, play counts included, gets a bare success.
            return RespuestaPrueba::json({{"ok", true}});
        });
        // The base carries the version prefix, which is why the paths compared in the tests start
        // with "/api/v1".
        Api::i().ponerBase(_servidor.origen() + QStringLiteral("/api/v1"));
    }

    // Qt Test calls this before each test function and again before each data row, so rows can't
    // see each other's requests. The server, its callback and the client's base address stay as
    // they are.
    void init() {
        _servidor.limpiar();
        _parecidas.clear();
        _fallaParecidas = 0;
        _retrasoParecidas = 0;
    }

    // The rows fit a mark at half the duration in whole seconds, held between 5 and 30 s: 59.9 s
    // gives 29 s, 9 s gives 4 raised to 5, and 3 minutes is capped at 30. An unknown duration uses
    // 30 s.
    void contar_data() {
        QTest::addColumn<int>("duracionMs");  // as the player reports it; -1: unknown
        QTest::addColumn<int>("umbralMs");
        QTest::newRow("3 minutos a 0:30") << 180000 << 30000;
        QTest::newRow("60 s a 0:30") << 60000 << 30000;
        QTest::newRow("59,9 s a 0:29") << 59900 << 29000;
        QTest::newRow("40 s a 0:20") << 40000 << 20000;
        QTest::newRow("9 s a 0:05") << 9000 << 5000;
        QTest::newRow("sin duración a 0:30") << -1 << 30000;
    }

    void contar() {
        QFETCH(int, duracionMs);
        QFETCH(int, umbralMs);
        MotorPrueba m;
        // Positions come every 10 ms so that the two sides of the mark, one step apart, can be
        // told apart.
        m.p->intervaloPosicion = Ms(10);
        m.p->duraciones.insert(1, duracionMs < 0 ? std::nullopt : std::optional<Ms>(duracionMs));
        QList<Song> contadas;
        m.h->alContarEscucha = [&](const Song& s) { contadas.append(s); };
        m.reproducir(cancionesPrueba(2));
        // Stops one step short of the mark: in the 9 s row, 4990 ms must count nothing and the
        // next 10 ms must count once.
        m.avanzar(Ms(umbralMs - 10));
        QCOMPARE(contadas.size(), 0);
        m.avanzar(Ms(10));
        QCOMPARE(contadas.size(), 1);
        QCOMPARE(contadas.first().id, 1);
        // The callback has already run by now, but the POST reaches the server through the event
        // loop, so it is polled.
        QTRY_COMPARE(escuchasContadas(1), 1);
    }

    // A play belongs to a load of the song: pausing, seeking back to the start and repeating all
    // pass the mark again without counting again.
    void contarUnaVezPorCarga() {
        MotorPrueba m;
        int contadas = 0;
        m.h->alContarEscucha = [&](const Song&) { ++contadas; };
        esperar(m.h->setRepeatMode(plataforma::ModoRepeticion::Uno));
        m.reproducir(cancionesPrueba(2));
        m.avanzar(40s);
        esperar(m.h->pause());
        esperar(m.h->play());
        esperar(m.h->seek(Ms(0)));
        m.avanzar(40s);
        m.avanzar(300s);  // two more rounds of repeat one, never loaded again
        // A single load shows that the repeats reused the loaded song, which is what makes one
        // count the right answer.
        QCOMPARE(m.p->cargas.size(), 1);
        QCOMPARE(contadas, 1);
        // Played again from a list, it counts again, the moment a seek passes the mark.
        m.reproducir(cancionesPrueba(2));
        // No time passes after this load, so the second count can only come from the jump to 100
        // s, beyond the 30 s mark.
        esperar(m.h->seek(Ms(100000)));
        QCOMPARE(contadas, 2);
        QTRY_COMPARE(escuchasContadas(1), 2);
    }

    // Leaves alContarEscucha unset: the server must hear of the play whether or not anyone listens
    // locally. The one song here has id 5.
    void sinAlContarEscuchaSeAvisaIgual() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(1, 5));
        m.avanzar(31s);
        QTRY_COMPARE(escuchasContadas(5), 1);
    }

    void radio() {
        // 40 related songs, 10 of them already queued: 15 of the other 30 are added.
        MotorPrueba m;
        const QList<Song> cola = cancionesPrueba(10);
        _parecidas = cancionesPrueba(30, 101) + cola;
        // Reversing puts the ten queued songs first. If the handler took 15 before dropping
        // duplicates, it would keep only five new ones, 130 down to 126.
        std::reverse(_parecidas.begin(), _parecidas.end());
        // Index 9 is the last song, so the skip has nowhere to go inside the queue and must ask
        // for related ones.
        m.reproducir(cola, 9);
        esperar(m.h->skipToNext());

        const QList<Song>& ahora = m.h->canciones();
        QCOMPARE(ahora.size(), 25);
        QCOMPARE(idsDe(ahora.mid(0, 10)), idsDe(cola));
        // A set drops repeats, so a size of 15 proves that no song was added twice.
        QSet<qint64> nuevas;
        for (const Song& s : ahora.mid(10)) {
            QVERIFY(s.id >= 101 && s.id <= 130);
            nuevas.insert(s.id);
        }
        QCOMPARE(nuevas.size(), 15);
        QCOMPARE(m.h->indice().valor(), 10);
        // The order of the added songs is not fixed by the test, so the player's song is compared
        // with whatever the queue holds at 10.
        QCOMPARE(m.p->etiqueta(), std::optional<qint64>(ahora.at(10).id));
        QVERIFY(m.h->sonando());
        QCOMPARE(m.h->origen().valor(), QStringLiteral("Parecidas a «Canción 10»"));
        QCOMPARE(m.h->colaMedios().size(), 25);
        // The related songs are asked for the song that was current, id 10, and not for the start
        // of the queue.
        QCOMPARE(_servidor.peticiones().first().ruta(), QByteArray("/api/v1/songs/10/related"));

        // They joined the list order too: shuffle on and off keeps them.
        esperar(m.h->alternarAleatorio());
        esperar(m.h->alternarAleatorio());
        QCOMPARE(m.h->canciones().size(), 25);
        QCOMPARE(m.h->indice().valor(), 10);
    }

    // Here the continuation starts from the song running out, with no skip. Two queued songs and
    // three related ones make five, and playback moves on to index 2.
    void radioAlAcabarLaUltima() {
        MotorPrueba m;
        _parecidas = cancionesPrueba(3, 201);
        m.reproducir(cancionesPrueba(2), 1);
        m.avanzar(180s);
        // avanzar does not wait for the server's answer, so the new index is polled; once it is 2,
        // the songs are already in the queue.
        QTRY_COMPARE(m.h->indice().valor(), 2);
        QCOMPARE(m.h->canciones().size(), 5);
        QVERIFY(m.h->sonando());
    }

    // An estado of 0 means a normal answer with nothing new in it. Playback goes on only when the
    // user skipped and the service answered; a song that has ended, or a failed request, leaves
    // the handler paused.
    void radioSinNovedades_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("alAcabar");
        QTest::addColumn<bool>("sigueSonando");
        QTest::newRow("todas ya en la cola") << 0 << false << true;
        QTest::newRow("al acabar, todas ya en la cola: en pausa") << 0 << true << false;
        QTest::newRow("el servicio falla") << 500 << false << false;
        QTest::newRow("al acabar, el servicio falla") << 500 << true << false;
    }

    void radioSinNovedades() {
        QFETCH(int, estado);
        QFETCH(bool, alAcabar);
        QFETCH(bool, sigueSonando);
        MotorPrueba m;
        const QList<Song> cola = cancionesPrueba(4);
        _parecidas = cola;
        _fallaParecidas = estado;
        m.reproducir(cola, 3);
        QSignalSpy errores(m.h.get(), &MusicHandler::errores);
        // Both spies are created after the queue is loaded, so they record only what the
        // continuation does.
        QSignalSpy cambios(&m.h->cola(), &ObservableBase::cambio);
        if (alAcabar) {
            m.avanzar(180s);
            // Waiting for the request first proves that a continuation was tried; only then does
            // the playing state tell how it ended.
            QTRY_COMPARE(pedidasParecidas(), 1);
            QTRY_COMPARE(m.h->sonando(), sigueSonando);
            QCOMPARE(m.h->estadoMedios().reproduciendo, sigueSonando);
        } else {
            esperar(m.h->skipToNext());
        }
        // With nothing to add, the queue, the index and the origin stay untouched, and even a 500
        // from the service raises no error message.
        QCOMPARE(cambios.count(), 0);
        QCOMPARE(errores.count(), 0);
        QCOMPARE(m.h->indice().valor(), 3);
        QCOMPARE(m.h->origen().valor(), QStringLiteral("Pruebas"));
        QCOMPARE(m.h->sonando(), sigueSonando);
    }

    // One continuation at a time, and one whose queue was replaced while the
    // service answered does nothing.
    void radioUnaALaVez() {
        MotorPrueba m;
        _parecidas = cancionesPrueba(3, 201);
        _retrasoParecidas = 200;
        m.reproducir(cancionesPrueba(2), 1);
        // Both skips start before either is awaited, and the 200 ms delay keeps the first request
        // open when the second skip arrives.
        auto primera = m.h->skipToNext();
        auto segunda = m.h->skipToNext();
        esperar(std::move(primera));
        esperar(std::move(segunda));
        QCOMPARE(pedidasParecidas(), 1);
        QCOMPARE(idsDe(m.h->canciones()).mid(0, 2), (QList<qint64>{1, 2}));
        QCOMPARE(m.h->canciones().size(), 5);
        // Index 2 is the first added song. A second skip that also moved on would have ended at 3.
        QCOMPARE(m.h->indice().valor(), 2);
        QCOMPARE(m.h->origen().valor(), QStringLiteral("Parecidas a «Canción 2»"));
    }

    void radioTardiaNoPisaLaListaNueva() {
        MotorPrueba m;
        _parecidas = cancionesPrueba(3, 201);
        _retrasoParecidas = 200;
        m.reproducir(cancionesPrueba(2), 1);
        auto continuacion = m.h->skipToNext();
        const QList<Song> nueva = cancionesPrueba(3, 301);
        // Replaces the queue while the related songs are still on their way, 200 ms being ample
        // time for the new list to load.
        esperar(m.h->reproducirLista(nueva, QStringLiteral("Nueva")));
        // The late continuation has to finish before the checks. Otherwise they would pass simply
        // because its answer had not come yet.
        esperar(std::move(continuacion));
        QCOMPARE(idsDe(m.h->canciones()), idsDe(nueva));
        QCOMPARE(m.h->indice().valor(), 0);
        QCOMPARE(m.p->etiqueta(), std::optional<qint64>(301));
        QCOMPARE(m.h->origen().valor(), QStringLiteral("Nueva"));
        QVERIFY(m.h->sonando());
    }

    void sinAutoplayNoHayRadio() {
        MotorPrueba m;
        esperar(m.h->cambiarAutoplay(false));
        QCOMPARE(m.almacen->booleano(QStringLiteral("autoplay")), std::optional<bool>(false));
        QVERIFY(!m.h->estadoMedios().continuaAlAcabar);
        // The server does have songs to offer, so a queue that stays at two can't be put down to
        // an empty answer.
        _parecidas = cancionesPrueba(3, 201);
        m.reproducir(cancionesPrueba(2), 1);
        esperar(m.h->skipToNext());
        QCOMPARE(m.h->canciones().size(), 2);
        // With autoplay off the service isn't even asked, rather than asked and ignored.
        QVERIFY(_servidor.peticiones().isEmpty());
    }

    // "fallan" lists the ids whose load fails. Three failures in a row pause on the third song
    // even though the fourth would load, while two lead on to a song that plays. With a single
    // song there is nothing to skip to, so one failure pauses.
    void fallos_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("fallan");
        QTest::addColumn<int>("mensajes");
        QTest::addColumn<int>("indiceFinal");
        QTest::addColumn<bool>("sonando");
        QTest::newRow("tres seguidas: dos saltos y pausa") << 5 << "1,2,3" << 3 << 2 << false;
        QTest::newRow("dos seguidas: sigue en la tercera") << 5 << "1,2" << 2 << 2 << true;
        QTest::newRow("la última: un aviso y pausa") << 1 << "1" << 1 << 0 << false;
    }

    void fallos() {
        QFETCH(int, n);
        QFETCH(QString, fallan);
        QFETCH(int, mensajes);
        QFETCH(int, indiceFinal);
        QFETCH(bool, sonando);
        MotorPrueba m;
        for (const QString& id : fallan.split(QLatin1Char(',')))
            m.p->fallanAlCargar.insert(id.toLongLong());
        QSignalSpy errores(m.h.get(), &MusicHandler::errores);
        m.reproducir(cancionesPrueba(n));
        QCOMPARE(errores.count(), mensajes);
        // Messages must come in queue order, one for each failed song, so the k-th names song k +
        // 1.
        for (int k = 0; k < mensajes; ++k)
            QCOMPARE(errores.at(k).first().toString(),
                     QStringLiteral("No se pudo reproducir «Canción %1».").arg(k + 1));
        QCOMPARE(m.h->indice().valor(), indiceFinal);
        QCOMPARE(m.h->sonando(), sonando);
    }

    // A player that reports a failed load on its event stream too: each song
    // still counts once, so two are skipped and the third pauses.
    void unFalloCuentaUnaVez() {
        MotorPrueba m;
        m.p->erroresPorFallo = 2;
        m.p->fallanAlCargar = {1, 2, 3, 4};
        QSignalSpy errores(m.h.get(), &MusicHandler::errores);
        m.reproducir(cancionesPrueba(4));
        // This error arrives when playback is already paused on the third song. Taken as a new
        // failure, it would add a fourth message or move the index to 3.
        m.p->fallarReproduccion(QStringLiteral("no se pudo abrir la fuente"));
        QCOMPARE(errores.count(), 3);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(errores.at(k).first().toString(),
                     QStringLiteral("No se pudo reproducir «Canción %1».").arg(k + 1));
        QCOMPARE(m.h->indice().valor(), 2);
        QVERIFY(!m.h->sonando());
    }

    // Songs 1 and 2 fail and 3 plays, then 4 and 5 fail and 6 plays. If the good load of 3 did not
    // reset the count, the failure of 4 would be the third and would pause at index 3.
    void unaCargaBuenaReiniciaLaCuenta() {
        MotorPrueba m;
        m.p->fallanAlCargar = {1, 2, 4, 5};
        QSignalSpy errores(m.h.get(), &MusicHandler::errores);
        m.reproducir(cancionesPrueba(6));
        QCOMPARE(m.h->indice().valor(), 2);
        m.avanzar(180s);  // the end of 3 meets two failures, then 6 plays
        QCOMPARE(errores.count(), 4);
        QCOMPARE(m.h->indice().valor(), 5);
        QVERIFY(m.h->sonando());
    }

    // A failure in the middle of a song is handled like a failed load: one message and a move to
    // the next song. The message names the song and leaves out the player's own text.
    void errorAlReproducir() {
        MotorPrueba m;
        QSignalSpy errores(m.h.get(), &MusicHandler::errores);
        m.reproducir(cancionesPrueba(3));
        m.avanzar(10s);
        m.p->fallarReproduccion(QStringLiteral("la transmisión se cortó"));
        QCOMPARE(errores.count(), 1);
        QCOMPARE(errores.first().first().toString(), QStringLiteral("No se pudo reproducir «Canción 1»."));
        QCOMPARE(m.h->indice().valor(), 1);
        QVERIFY(m.h->sonando());
    }

    // The first four columns describe the song and the last three what the session should show. A
    // missing work falls back to "Lunavox Music" as the album, and a missing artist falls back to
    // the work.
    void elemento_data() {
        QTest::addColumn<QString>("obra");
        QTest::addColumn<QString>("artista");
        QTest::addColumn<QString>("portada");
        QTest::addColumn<bool>("descargada");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("artistaPublicado");
        QTest::addColumn<QString>("portadaPublicada");
        QTest::newRow("completa") << "Obra"
                                  << "Artista"
                                  << "https://cdn.example/c.jpg" << false << "Obra"
                                  << "Artista"
                                  << "https://cdn.example/c.jpg";
        QTest::newRow("sin obra") << ""
                                  << "Artista"
                                  << "" << false << "Lunavox Music"
                                  << "Artista"
                                  << "";
        QTest::newRow("sin artista") << "Obra"
                                     << ""
                                     << "" << false << "Obra"
                                     << "Obra"
                                     << "";
        // The local image wins although the song also has a remote cover.
        QTest::newRow("descargada") << "Obra"
                                    << "A"
                                    << "https://cdn.example/c.jpg" << true << "Obra"
                                    << "A"
                                    << "file:///datos/descargas/1.img";
        // Text that does not parse as an address is published as no cover, not passed on as it
        // stands.
        QTest::newRow("portada ilegible") << "Obra"
                                          << "A"
                                          << "::no es una dirección" << false << "Obra"
                                          << "A"
                                          << "";
    }

    void elemento() {
        QFETCH(QString, obra);
        QFETCH(QString, artista);
        QFETCH(QString, portada);
        QFETCH(bool, descargada);
        QFETCH(QString, album);
        QFETCH(QString, artistaPublicado);
        QFETCH(QString, portadaPublicada);
        MotorPrueba m;
        Song s = cancionesPrueba(1).first();
        // An empty column stands for an absent work or cover, but the artist is set to the empty
        // string itself.
        s.work = obra.isEmpty() ? std::nullopt : std::optional<QString>(obra);
        s.artist = artista;
        s.cover = portada.isEmpty() ? std::nullopt : std::optional<QString>(portada);
        s.duration = 200;
        if (descargada) m.portadas.insert(1, QStringLiteral("/datos/descargas/1.img"));
        m.p->duraciones.insert(1, Ms(201500));

        // Before the first song there is neither a current element nor a queue index, so readers
        // of both must cope with an empty optional.
        QVERIFY(!m.h->elementoActual());
        QVERIFY(!m.h->estadoMedios().indiceCola);
        esperar(m.h->reproducirCancion(s, QStringLiteral("Canción")));
        const plataforma::ElementoMedios e = *m.h->elementoActual();
        QCOMPARE(e.id, QStringLiteral("1"));
        QCOMPARE(e.titulo, QStringLiteral("Canción 1"));
        QCOMPARE(e.album, album);
        QCOMPARE(e.artista, artistaPublicado);
        // An absent cover and an empty address both become an empty string here, so the check does
        // not tell them apart.
        QCOMPARE(e.portada.value_or(QUrl()).toString(), portadaPublicada);
        QVERIFY(e.reproducible);
        // The catalogue said 200 s; the player knows better.
        QCOMPARE(e.duracion, std::optional<Ms>(201500));
        QCOMPARE(m.h->colaMedios().size(), 1);
        QCOMPARE(m.h->colaMedios().first().titulo, s.title);
    }

    void estadoPublicado() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(3), 1);
        m.avanzar(12s);
        // Refreshing after the 12 s gives a state whose position and time stamp belong to the same
        // instant of the test clock.
        m.h->refrescarControles();
        plataforma::EstadoMedios e = m.h->estadoMedios();
        QCOMPARE(e.controles, (QList<ControlMedios>{ControlMedios::Anterior, ControlMedios::Pausar,
                                                    ControlMedios::Siguiente}));
        // These are positions within controles, not control values, so they must stay below its
        // size of three.
        QCOMPARE(e.indicesCompactos, (QList<int>{0, 1, 2}));
        QCOMPARE(e.acciones.size(), 3);
        QCOMPARE(e.proceso, EstadoProceso::Listo);
        QVERIFY(e.reproduciendo);
        QCOMPARE(e.posicion, Ms(12000));
        QCOMPARE(e.indiceCola, std::optional<int>(1));
        QCOMPARE(e.actualizado, m.reloj.ahora().toMSecsSinceEpoch());
        esperar(m.h->pause());
        e = m.h->estadoMedios();
        // Pausing swaps the middle button in place, which keeps the compact positions valid.
        QCOMPARE(e.controles.at(1), ControlMedios::Reproducir);
        QVERIFY(!e.reproduciendo);
    }

    void meGusta() {
        MotorPrueba m;
        QList<qint64> pedidas;
        bool falla = false;
        m.h->alMeGusta = [&](Song s) -> QCoro::Task<> {
            pedidas.append(s.id);
            if (falla) throw std::runtime_error("sin red");
            // The co_return makes the lambda a coroutine, so the exception above is kept in the
            // task and surfaces when the handler awaits it, not at the call.
            co_return;
        };
        QSignalSpy publicado(m.h.get(), &plataforma::ManejadorMedios::estadoMediosCambiado);
        esperar(m.h->customAction(QStringLiteral("me_gusta")));
        QVERIFY(pedidas.isEmpty());  // nothing current yet
        m.reproducir(cancionesPrueba(2), 1);
        // Loading the songs publishes states of its own; clearing them lets the next counts stand
        // for the action alone.
        publicado.clear();
        esperar(m.h->customAction(QStringLiteral("me_gusta")));
        QCOMPARE(pedidas, QList<qint64>{2});
        QCOMPARE(publicado.count(), 1);
        falla = true;
        // The failure stays inside the handler: awaiting the action does not throw, and the state
        // is published once more, as after a success.
        esperar(m.h->customAction(QStringLiteral("me_gusta")));
        QCOMPARE(pedidas.size(), 2);
        QCOMPARE(publicado.count(), 2);
        // An unknown action name is ignored, with no callback and nothing published.
        esperar(m.h->customAction(QStringLiteral("otra")));
        QCOMPARE(pedidas.size(), 2);
        QCOMPARE(publicado.count(), 2);
    }

    void sesionCreaElManejador() {
        MotorPrueba base;  // registry with the fake player
        // Drops the handler that MotorPrueba made, so the one tested is built by the factory
        // below. The base object stays alive for its clock and for the fake player.
        base.h.reset();
        auto sesion = std::make_unique<pruebas::SesionMediosFalsa>();
        // The registry takes ownership of the session on the next line, so a plain pointer is kept
        // to look at it later.
        auto* s = sesion.get();
        plataforma::Registro::i().registrar<plataforma::SesionMedios>(std::move(sesion));
        plataforma::ConfiguracionMedios config;
        MusicHandler* h = esperar(plataforma::iniciarSesionMedios<MusicHandler>(
            [&] { return std::make_unique<MusicHandler>(ArchivosLocales{}, base.reloj); }, config));
        QVERIFY(h);
        // The session owns the handler and h only points to it, so h must not be deleted or used
        // once the session lets go of it.
        QCOMPARE(s->manejador.get(), static_cast<plataforma::ManejadorMedios*>(h));
        // Nothing was set on config, so these are the values a caller gets without choosing any.
        QCOMPARE(h->configuracion().avanceRapido, Ms(10000));
        QCOMPARE(h->configuracion().nombreCanal, QStringLiteral("Reproducción"));
    }
};

// Runs the tests under a QCoreApplication, which gives the sockets and timers an event loop
// without needing a display.
QTEST_GUILESS_MAIN(TstHandlerMedios)
#include "tst_handler_medios.moc"
