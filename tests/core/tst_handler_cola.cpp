// The engine's queue, transport, end-of-song rules and saved queue, on the
// fake player and the test's clock.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "esperar.h"
#include "motor_prueba.h"

using namespace lunavox;
using namespace std::chrono_literals;
using pruebas::cancionesPrueba;
using pruebas::esperar;
using pruebas::idsDe;
using pruebas::MotorPrueba;
using Modo = plataforma::ModoRepeticion;
using Ms = plataforma::Ms;

namespace {

// Turns "3,1,2" into ids in the same order. Empty parts are skipped, so an empty text gives an
// empty list, which restaurar() relies on for its rows where nothing is restored.
QList<qint64> idsDeTexto(const QString& t) {
    QList<qint64> r;
    for (const QString& p : t.split(QLatin1Char(','), Qt::SkipEmptyParts))
        r.append(p.toLongLong());
    return r;
}

// Builds the songs one at a time because the test rows need ids out of order and repeated, such as
// "1,2,3,2", while one call for n songs gives a run of ids.
QList<Song> cancionesConIds(const QList<qint64>& ids) {
    QList<Song> r;
    for (qint64 id : ids)
        r.append(cancionesPrueba(1, id).first());
    return r;
}

// A missing entry and a text that does not parse both end as an empty object. Reading a number
// from that gives 0, so an expected 0 proves a save only together with another check on the same
// object.
QJsonObject colaGuardada(const MotorPrueba& m) {
    return QJsonDocument::fromJson(m.almacen->texto(QStringLiteral("cola")).value_or(QString()).toUtf8())
        .object();
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test or row builds its own MotorPrueba, so no queue, clock or saved
// text passes from one to the next and the order of the tests does not matter.
class TstHandlerCola : public QObject {
    Q_OBJECT

private slots:
    // A start outside the list is clamped to its ends: 99 in five songs gives 4, and -3 gives 0.
    // That is why "none given" needs a value of its own, distinct from the negative start under
    // test.
    void reproducirLista_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("inicio");  // -1000: none given
        QTest::addColumn<bool>("mezclar");
        QTest::addColumn<int>("esperado");
        QTest::newRow("sin inicio") << 5 << -1000 << false << 0;
        QTest::newRow("inicio 2") << 5 << 2 << false << 2;
        QTest::newRow("inicio 99 en 5") << 5 << 99 << false << 4;
        QTest::newRow("inicio -3") << 5 << -3 << false << 0;
        QTest::newRow("mezclar ignora inicio") << 30 << 7 << true << 0;
    }

    void reproducirLista() {
        QFETCH(int, n);
        QFETCH(int, inicio);
        QFETCH(bool, mezclar);
        QFETCH(int, esperado);
        MotorPrueba m;
        // Shuffle left on by an earlier list is turned off by a list without mezclar.
        esperar(m.h->setShuffleMode(plataforma::ModoAleatorio::Todos));
        const QList<Song> lista = cancionesPrueba(n);
        OpcionesLista op;
        // For the marker value the option stays unset; passing it on would test the clamping of a
        // negative start instead of the default.
        if (inicio != -1000) op.inicio = inicio;
        op.mezclar = mezclar;
        esperar(m.h->reproducirLista(lista, QStringLiteral("Búsqueda «op»"), op));

        QCOMPARE(m.h->indice().valor(), esperado);
        QCOMPARE(m.h->aleatorio().valor(), mezclar);
        QCOMPARE(m.h->origen().valor(), QStringLiteral("Búsqueda «op»"));
        QCOMPARE(m.h->canciones().size(), n);
        // The shuffled order is unknown, so the check is split: sorted ids equal to the list's
        // ascending ids show that no song was lost or doubled, and the unsorted comparison shows
        // that the order changed.
        if (mezclar) {
            QList<qint64> a = idsDe(m.h->canciones()), b = idsDe(lista);
            std::sort(a.begin(), a.end());
            QCOMPARE(a, b);
            QVERIFY(idsDe(m.h->canciones()) != idsDe(lista));  // 30! orders: a repeat is not luck
        } else {
            QCOMPARE(idsDe(m.h->canciones()), idsDe(lista));
        }
        QCOMPARE(m.p->cargas.size(), 1);
        // The expected id is read from the engine's own queue, since after a shuffle the song at
        // the front is not known beforehand.
        QCOMPARE(m.p->cargas.last().fuente.etiqueta, m.h->canciones().at(esperado).id);
        QVERIFY(m.p->reproduciendo());
    }

    // An empty list must be refused before any state is touched. The options ask for shuffle, so
    // applying them ahead of that check would show up in the shuffle flag.
    void listaVaciaNoCambiaNada() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(3), 1);
        // Created after the first list starts, so its change is not counted.
        QSignalSpy cola(&m.h->cola(), &ObservableBase::cambio);
        esperar(m.h->reproducirLista({}, QStringLiteral("Otra"), OpcionesLista{.mezclar = true}));
        QCOMPARE(cola.count(), 0);
        QCOMPARE(m.h->indice().valor(), 1);
        QCOMPARE(m.h->origen().valor(), QStringLiteral("Pruebas"));
        QVERIFY(!m.h->aleatorio().valor());
    }

    void cadaCambioDeColaNotifica() {
        // Songs compare by id, so a list with the same ids must still notify.
        MotorPrueba m;
        m.reproducir(cancionesPrueba(3));
        QSignalSpy cola(&m.h->cola(), &ObservableBase::cambio);
        esperar(m.h->reproducirLista(cancionesPrueba(3), QStringLiteral("Pruebas"), OpcionesLista{}));
        QCOMPARE(cola.count(), 1);
        QCOMPARE(m.h->colaMedios().size(), 3);
    }

    // The meaning of a and b depends on op: a is the id of the new song for "siguiente" and
    // "final", the position to remove for "quitar" and the position to move from for "mover",
    // where b is the destination. The other operations ignore both.
    void operaciones_data() {
        QTest::addColumn<QString>("inicial");
        QTest::addColumn<int>("indice");
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<QString>("esperada");  // empty: unchanged, and no notification
        QTest::addColumn<int>("indiceEsperado");

        // The current song is id 3 at index 2, so 99 lands at index 3 and the current index stays.
        QTest::newRow("añadir siguiente")
            << "1,2,3,4,5" << 2 << "siguiente" << 99 << 0 << "1,2,3,99,4,5" << 2;
        QTest::newRow("añadir al final") << "1,2,3" << 0 << "final" << 99 << 0 << "1,2,3,99" << 0;
        // The index follows the current song, not the position: id 3 goes from 2 to 0, and so does
        // the index.
        QTest::newRow("mover la actual") << "1,2,3,4,5" << 2 << "mover" << 2 << 0 << "3,1,2,4,5" << 0;
        // Id 5 comes from behind the current song to the front, which pushes id 3 from index 2 to
        // 3.
        QTest::newRow("mover otra delante") << "1,2,3,4,5" << 2 << "mover" << 4 << 0 << "5,1,2,3,4" << 3;
        // The destination counts positions after the song has been taken out: with 1 removed, 4 is
        // the end of 2,3,4,5. The current song, id 3, slips from 2 to 1.
        QTest::newRow("mover otra detrás") << "1,2,3,4,5" << 2 << "mover" << 0 << 4 << "2,3,4,5,1" << 1;
        QTest::newRow("mover a la misma") << "1,2,3" << 1 << "mover" << 2 << 2 << "" << 1;
        // Songs compare by id, so the first entry with the current id gives the index. The entry
        // that was at 3 ends up at 2, but the first id 2 is now at 0, and 0 is expected.
        QTest::newRow("mover con id repetido") << "1,2,3,2" << 3 << "mover" << 0 << 3 << "2,3,2,1" << 0;
        // The current song cannot be removed from the queue, so the request changes nothing.
        QTest::newRow("quitar la actual") << "1,2,3" << 1 << "quitar" << 1 << 0 << "" << 1;
        QTest::newRow("quitar -1") << "1,2,3" << 1 << "quitar" << -1 << 0 << "" << 1;
        // The valid positions here are 0 to 2, so 3 is the first one past the end; with the -1
        // row, both edges of the range are covered.
        QTest::newRow("quitar la longitud") << "1,2,3" << 1 << "quitar" << 3 << 0 << "" << 1;
        QTest::newRow("quitar anterior") << "1,2,3,4" << 2 << "quitar" << 0 << 0 << "2,3,4" << 1;
        QTest::newRow("quitar posterior") << "1,2,3,4" << 2 << "quitar" << 3 << 0 << "1,2,3" << 2;
        // Clearing keeps the queue up to and including the current song. With nothing behind it
        // there is nothing to cut, so no notification is due.
        QTest::newRow("vaciar con la última actual") << "1,2,3" << 2 << "vaciar" << 0 << 0 << "" << 2;
        QTest::newRow("vaciar") << "1,2,3,4,5" << 2 << "vaciar" << 0 << 0 << "1,2,3" << 2;
        // A single song behind the current one has just one possible order, so the queue stays as
        // it is and nothing is notified.
        QTest::newRow("mezclar con una detrás") << "1,2,3,4" << 2 << "mezclar" << 0 << 0 << "" << 2;
    }

    void operaciones() {
        QFETCH(QString, inicial);
        QFETCH(int, indice);
        QFETCH(QString, op);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(QString, esperada);
        QFETCH(int, indiceEsperado);
        MotorPrueba m;
        m.reproducir(cancionesConIds(idsDeTexto(inicial)), indice);
        // Starting the list has already loaded a song, so the later check compares against this
        // count and not against zero.
        const int cargas = m.p->cargas.size();
        QSignalSpy cola(&m.h->cola(), &ObservableBase::cambio);

        // A name that matches no branch does nothing, which looks the same as a row that expects
        // no change. A new operation in the table therefore needs its branch here too.
        if (op == "siguiente")
            m.h->anadirSiguiente(cancionesPrueba(1, a).first());
        else if (op == "final")
            m.h->anadirAlFinal(cancionesPrueba(1, a).first());
        else if (op == "mover")
            m.h->moverEnCola(a, b);
        else if (op == "quitar")
            m.h->quitarDeCola(a);
        else if (op == "vaciar")
            m.h->vaciarCola();
        else if (op == "mezclar")
            m.h->mezclarRestantes();

        // An empty expected text stands for the initial queue, so a row cannot ask for an empty
        // queue.
        const QList<qint64> espera = esperada.isEmpty() ? idsDeTexto(inicial) : idsDeTexto(esperada);
        QCOMPARE(idsDe(m.h->canciones()), espera);
        QCOMPARE(cola.count(), esperada.isEmpty() ? 0 : 1);
        QCOMPARE(m.h->indice().valor(), indiceEsperado);
        QCOMPARE(m.p->cargas.size(), cargas);  // nothing is loaded
        // The list of media items has to keep the same length as the queue after each operation.
        QCOMPARE(m.h->colaMedios().size(), espera.size());
    }

    // Shuffling the rest is a one-time reorder of what follows the current song. With the current
    // index at 3, the first four songs keep their places and the other 36 change order, while the
    // shuffle mode stays off.
    void mezclarRestantesDejaLasPrimeras() {
        MotorPrueba m;
        const QList<Song> lista = cancionesPrueba(40);
        m.reproducir(lista, 3);
        m.h->mezclarRestantes();
        const QList<qint64> ids = idsDe(m.h->canciones());
        QCOMPARE(ids.mid(0, 4), idsDe(lista).mid(0, 4));
        // With 36 songs in play, getting the same order back by chance is practically impossible.
        QVERIFY(ids.mid(4) != idsDe(lista).mid(4));
        QList<qint64> resto = ids.mid(4);
        std::sort(resto.begin(), resto.end());
        QCOMPARE(resto, idsDe(lista).mid(4));
        QVERIFY(!m.h->aleatorio().valor());
        QCOMPARE(m.h->indice().valor(), 3);
    }

    void anadirEnColaVaciaReproduce_data() {
        QTest::addColumn<bool>("siguiente");
        QTest::newRow("siguiente") << true;
        QTest::newRow("al final") << false;
    }

    // Adding to an empty queue, at either place, makes the song current and starts it, with an
    // empty origin because no list was given. The checks follow without a wait, so the start has
    // to be complete when the call returns.
    void anadirEnColaVaciaReproduce() {
        QFETCH(bool, siguiente);
        MotorPrueba m;
        const Song s = cancionesPrueba(1, 77).first();
        siguiente ? m.h->anadirSiguiente(s) : m.h->anadirAlFinal(s);
        QCOMPARE(idsDe(m.h->canciones()), QList<qint64>{77});
        QCOMPARE(m.h->indice().valor(), 0);
        QCOMPARE(m.h->origen().valor(), QString());
        QCOMPARE(m.p->etiqueta(), std::optional<qint64>(77));
        QVERIFY(m.p->reproduciendo());
    }

    void aleatorioVuelveAlOrden() {
        MotorPrueba m;
        const QList<Song> lista = cancionesPrueba(30);
        m.reproducir(lista, 5);
        // Added while shuffle is off, so it belongs to the list order that has to come back later,
        // after id 30.
        m.h->anadirAlFinal(cancionesPrueba(1, 100).first());
        // From here on the two shuffle switches should be the sole queue changes: skipping moves
        // the index without touching the queue, hence the count of 2 further down.
        QSignalSpy cola(&m.h->cola(), &ObservableBase::cambio);

        esperar(m.h->setShuffleMode(plataforma::ModoAleatorio::Todos));
        QVERIFY(m.h->aleatorio().valor());
        const QList<qint64> mezclada = idsDe(m.h->canciones());
        // Index 5 is current, so the six songs up to and including it stay put; the 24 behind it
        // and the added one are mixed.
        QCOMPARE(mezclada.mid(0, 6), idsDe(lista).mid(0, 6));
        QVERIFY(mezclada.mid(6) != idsDe(lista).mid(6) << 100);
        QCOMPARE(m.h->actual()->id, 6);
        QCOMPARE(m.h->estadoMedios().aleatorio, plataforma::ModoAleatorio::Todos);

        // Move on inside the shuffled queue, then switch off: the list order
        // comes back with the current song still current.
        esperar(m.h->skipToNext());
        // Which song comes next in the shuffled queue is random, so its id is noted and looked up
        // again in the restored order.
        const qint64 sonando = m.h->actual()->id;
        esperar(m.h->setShuffleMode(plataforma::ModoAleatorio::Ninguno));
        const QList<qint64> enOrden = idsDe(lista) << 100;
        QCOMPARE(idsDe(m.h->canciones()), enOrden);
        QCOMPARE(m.h->actual()->id, sonando);
        // The next shuffled song may be the one added at the end (id 100).
        QCOMPARE(m.h->indice().valor(), int(enOrden.indexOf(sonando)));
        QCOMPARE(cola.count(), 2);
        // The song playing was not reloaded by either switch.
        QCOMPARE(m.p->cargas.size(), 2);
    }

    // The order kept for leaving shuffle treats the two edits differently. A removal does not
    // reach it, so id 1 returns after shuffle goes on and off, while clearing cuts it too, so ids
    // 4 to 6 stay away after the second round.
    void aleatorioTrasQuitarYVaciar() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(6), 2);
        m.h->quitarDeCola(0);  // back when shuffle goes off
        esperar(m.h->alternarAleatorio());
        esperar(m.h->alternarAleatorio());
        QCOMPARE(idsDe(m.h->canciones()), (QList<qint64>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(m.h->actual()->id, 3);
        m.h->vaciarCola();  // gone for good
        esperar(m.h->alternarAleatorio());
        esperar(m.h->alternarAleatorio());
        QCOMPARE(idsDe(m.h->canciones()), (QList<qint64>{1, 2, 3}));
        QCOMPARE(m.h->actual()->id, 3);
    }

    void aleatorioSinCancionSoloCambiaLaBandera() {
        MotorPrueba m;
        QSignalSpy cola(&m.h->cola(), &ObservableBase::cambio);
        esperar(m.h->setShuffleMode(plataforma::ModoAleatorio::Grupo));
        QVERIFY(m.h->aleatorio().valor());
        QCOMPARE(cola.count(), 0);
    }

    void repetir() {
        MotorPrueba m;
        QCOMPARE(m.h->repetir().valor(), Modo::Ninguno);
        // The cycle is listed from the step after Ninguno, the mode a new engine starts in, so
        // three steps bring it back there.
        const QList<Modo> ciclo = {Modo::Todos, Modo::Uno, Modo::Ninguno};
        for (Modo esperado : ciclo) {
            esperar(m.h->siguienteModoRepetir());
            QCOMPARE(m.h->repetir().valor(), esperado);
            QCOMPARE(m.h->estadoMedios().repeticion, esperado);
        }
        // Grupo is not part of the cycle, but it can be set directly; the next step from it leads
        // to Ninguno.
        esperar(m.h->setRepeatMode(Modo::Grupo));
        QCOMPARE(m.h->repetir().valor(), Modo::Grupo);
        esperar(m.h->siguienteModoRepetir());
        QCOMPARE(m.h->repetir().valor(), Modo::Ninguno);
    }

    // The limit of 3 seconds is inclusive: at 3000 ms the previous song is chosen, at 3100 ms the
    // current one restarts. The first song has no predecessor, so it restarts even at 1000 ms.
    void skipToPrevious_data() {
        QTest::addColumn<int>("indice");
        QTest::addColumn<int>("posicionMs");
        QTest::addColumn<int>("indiceEsperado");
        QTest::addColumn<bool>("reinicia");
        QTest::newRow("a 3,0 s va a la anterior") << 2 << 3000 << 1 << false;
        QTest::newRow("a 3,1 s reinicia") << 2 << 3100 << 2 << true;
        QTest::newRow("la primera siempre reinicia") << 0 << 1000 << 0 << true;
    }

    void skipToPrevious() {
        QFETCH(int, indice);
        QFETCH(int, posicionMs);
        QFETCH(int, indiceEsperado);
        QFETCH(bool, reinicia);
        MotorPrueba m;
        m.reproducir(cancionesPrueba(4), indice);
        // Paused before the seek, so the position stays exactly at the row's value, which matters
        // this close to the limit.
        esperar(m.p->pause());
        esperar(m.p->seek(Ms(posicionMs)));
        const int cargas = m.p->cargas.size();
        esperar(m.h->skipToPrevious());
        QCOMPARE(m.h->indice().valor(), indiceEsperado);
        // A restart goes back to zero in the song already loaded; moving to another song costs one
        // load.
        QCOMPARE(m.p->cargas.size(), reinicia ? cargas : cargas + 1);
        QCOMPARE(m.p->posicion(), Ms(0));
    }

    // Just repeating the whole list wraps from the last song to the first. Repeating one song does
    // not wrap: a skip at the end keeps the index and loads nothing.
    void skipToNext_data() {
        QTest::addColumn<int>("indice");
        QTest::addColumn<Modo>("repetir");
        QTest::addColumn<int>("indiceEsperado");
        QTest::addColumn<bool>("carga");
        QTest::newRow("en medio") << 1 << Modo::Ninguno << 2 << true;
        QTest::newRow("última con repetir todo") << 3 << Modo::Todos << 0 << true;
        QTest::newRow("última sin repetir ni radio") << 3 << Modo::Ninguno << 3 << false;
        QTest::newRow("última con repetir una") << 3 << Modo::Uno << 3 << false;
    }

    void skipToNext() {
        QFETCH(int, indice);
        QFETCH(Modo, repetir);
        QFETCH(int, indiceEsperado);
        QFETCH(bool, carga);
        MotorPrueba m;
        // Autoplay is turned off so that the last song really is the end of the queue for the rows
        // that expect no move.
        esperar(m.h->cambiarAutoplay(false));
        m.reproducir(cancionesPrueba(4), indice);
        esperar(m.h->setRepeatMode(repetir));
        const int cargas = m.p->cargas.size();
        esperar(m.h->skipToNext());
        QCOMPARE(m.h->indice().valor(), indiceEsperado);
        QCOMPARE(m.p->cargas.size(), carga ? cargas + 1 : cargas);
    }

    void irA() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(5));
        esperar(m.h->irA(3));
        QCOMPARE(m.h->indice().valor(), 3);
        QCOMPARE(m.p->etiqueta(), std::optional<qint64>(4));
        // Valid positions are 0 to 4. One outside is ignored, not clamped as the start of a new
        // list is.
        esperar(m.h->irA(9));
        QCOMPARE(m.h->indice().valor(), 3);
    }

    // Repeating one song keeps playing with no new load, while wrapping to the first song needs
    // one. That is why the loads and the playing state are separate columns.
    void finDeCancion_data() {
        QTest::addColumn<int>("indice");
        QTest::addColumn<Modo>("repetir");
        QTest::addColumn<int>("indiceEsperado");
        QTest::addColumn<int>("cargasNuevas");
        QTest::addColumn<bool>("sigueSonando");
        QTest::newRow("en medio pasa a la siguiente") << 0 << Modo::Ninguno << 1 << 1 << true;
        QTest::newRow("última con repetir todo vuelve a la primera") << 2 << Modo::Todos << 0 << 1 << true;
        QTest::newRow("última sin nada se queda en 0:00") << 2 << Modo::Ninguno << 2 << 0 << false;
        QTest::newRow("repetir una empieza otra vez") << 1 << Modo::Uno << 1 << 0 << true;
        QTest::newRow("grupo cuenta como ninguno") << 2 << Modo::Grupo << 2 << 0 << false;
    }

    void finDeCancion() {
        QFETCH(int, indice);
        QFETCH(Modo, repetir);
        QFETCH(int, indiceEsperado);
        QFETCH(int, cargasNuevas);
        QFETCH(bool, sigueSonando);
        MotorPrueba m;
        esperar(m.h->cambiarAutoplay(false));
        m.reproducir(cancionesPrueba(3), indice);
        esperar(m.h->setRepeatMode(repetir));
        const int cargas = m.p->cargas.size();
        // The test songs last 3:00, so this step brings the current one exactly to its end.
        m.avanzar(180s);
        QCOMPARE(m.h->indice().valor(), indiceEsperado);
        QCOMPARE(m.p->cargas.size(), cargas + cargasNuevas);
        QCOMPARE(m.h->sonando(), sigueSonando);
        // Even when the queue has ended, the player must be left ready at the start of the last
        // song and not in a finished state.
        QCOMPARE(m.p->proceso(), plataforma::EstadoProceso::Listo);
        QVERIFY(m.p->posicion() < 1s);
        // One more second has to move the position to exactly 1000 ms, which proves that the clock
        // is running and that the song began from zero at the moment the other ended.
        if (sigueSonando) {
            m.avanzar(1s);
            QCOMPARE(m.p->posicion(), Ms(1000));
        }
    }

    // Stopping at the end of the song wins over repeating it. The song goes back to zero without
    // playing, and the timer clears itself so that it does not stop a later song as well.
    void pararAlAcabarConRepetirUna() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(3), 1);
        esperar(m.h->setRepeatMode(Modo::Uno));
        m.h->temporizadorAlAcabarCancion();
        m.avanzar(180s);
        QCOMPARE(m.h->indice().valor(), 1);
        QVERIFY(!m.h->sonando());
        QCOMPARE(m.p->posicion(), Ms(0));
        QVERIFY(!m.h->pararAlAcabar().valor());
        QVERIFY(!m.h->finTemporizador().valor());
    }

    void colaEnteraSuena() {
        // Three songs end to end with repeat off: each one in turn, then rest at the last.
        MotorPrueba m;
        esperar(m.h->cambiarAutoplay(false));
        // Keyed by song id. The songs end at 10, 30 and 35 seconds, so the steps of 10, 20 and 6
        // seconds finish one second past the last end.
        m.p->duraciones = {{1, Ms(10000)}, {2, Ms(20000)}, {3, Ms(5000)}};
        m.reproducir(cancionesPrueba(3));
        m.avanzar(10s);
        QCOMPARE(m.p->etiqueta(), std::optional<qint64>(2));
        m.avanzar(20s);
        QCOMPARE(m.p->etiqueta(), std::optional<qint64>(3));
        m.avanzar(6s);
        QCOMPARE(m.h->indice().valor(), 2);
        QVERIFY(!m.h->sonando());
        QCOMPARE(m.p->cargas.size(), 3);
    }

    // A jump forward stops 300 ms short of the end: 175000 + 10000 is past 180000, so the target
    // becomes 179700 and the song does not end by the jump. Backwards, 4000 - 10000 is raised to
    // 0.
    void saltar_data() {
        QTest::addColumn<int>("desdeMs");
        QTest::addColumn<int>("deltaMs");
        QTest::addColumn<int>("esperadoMs");
        QTest::newRow("+10 s a 2:55 de 3:00") << 175000 << 10000 << 179700;
        QTest::newRow("-10 s a 0:04") << 4000 << -10000 << 0;
        QTest::newRow("+10 s en medio") << 60000 << 10000 << 70000;
    }

    void saltar() {
        QFETCH(int, desdeMs);
        QFETCH(int, deltaMs);
        QFETCH(int, esperadoMs);
        MotorPrueba m;
        m.reproducir(cancionesPrueba(1));
        esperar(m.p->pause());
        esperar(m.p->seek(Ms(desdeMs)));
        esperar(m.h->saltar(Ms(deltaMs)));
        QCOMPARE(m.p->saltos.last(), Ms(esperadoMs));
    }

    void pauseGuardaYPlayDesdeInactivo() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(2));
        m.avanzar(20s);
        esperar(m.h->pause());
        // The periodic save would have left 15000 here, so 20000 shows that pausing saves by
        // itself, at once.
        QCOMPARE(colaGuardada(m).value(QStringLiteral("pos")).toInteger(), 20000);
        esperar(m.h->stop());
        QCOMPARE(m.h->estadoMedios().proceso, plataforma::EstadoProceso::Inactivo);
        // From idle, play loads the current song again where it was.
        esperar(m.h->play());
        QCOMPARE(m.p->cargas.size(), 2);
        QCOMPARE(m.p->cargas.last().inicio, std::optional<Ms>(20000));
        QVERIFY(m.h->sonando());
        esperar(m.h->alternar());
        QVERIFY(!m.h->sonando());
        esperar(m.h->alternar());
        QVERIFY(m.h->sonando());
    }

    // The saved window holds up to 50 songs before the current one and up to 149 after it. At 300
    // of 500 it runs from 250 to 449, 200 songs with the current one at 50; at 10 it runs from 0
    // to 159, and at 499 from 449 to 499. The saved index counts from the start of the window.
    void ventanaGuardada_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("indice");
        QTest::addColumn<int>("primera");  // position in the queue of the first saved song
        QTest::addColumn<int>("cuantas");
        QTest::addColumn<int>("indiceGuardado");
        QTest::newRow("500 en la 300") << 500 << 300 << 250 << 200 << 50;
        QTest::newRow("500 en la 10") << 500 << 10 << 0 << 160 << 10;
        QTest::newRow("20 en la última") << 20 << 19 << 0 << 20 << 19;
        QTest::newRow("500 en la última") << 500 << 499 << 449 << 51 << 50;
    }

    void ventanaGuardada() {
        QFETCH(int, n);
        QFETCH(int, indice);
        QFETCH(int, primera);
        QFETCH(int, cuantas);
        QFETCH(int, indiceGuardado);
        MotorPrueba m;
        const QList<Song> lista = cancionesPrueba(n);
        m.reproducir(lista, indice);
        // The clock has not moved since the list started, so starting a list must save the queue
        // itself without waiting for the periodic save.
        const QJsonObject o = colaGuardada(m);
        const QJsonArray songs = o.value(QStringLiteral("songs")).toArray();
        QCOMPARE(songs.size(), cuantas);
        QCOMPARE(songs.first().toObject().value(QStringLiteral("id")).toInteger(), lista.at(primera).id);
        QCOMPARE(o.value(QStringLiteral("index")).toInteger(), indiceGuardado);
        QCOMPARE(o.value(QStringLiteral("origen")).toString(), QStringLiteral("Pruebas"));
        QCOMPARE(o.value(QStringLiteral("pos")).toInteger(), 0);
        // The stored form of each song, keys in order.
        const QString texto = *m.almacen->texto(QStringLiteral("cola"));
        QVERIFY(texto.contains(QString::fromUtf8(lista.at(indice).toJsonTexto())));
    }

    void guardadoPeriodico() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(3));
        m.h->anadirAlFinal(cancionesPrueba(1, 50).first());
        QCOMPARE(colaGuardada(m).value(QStringLiteral("songs")).toArray().size(),
                 3);  // edits wait for the tick
        // The periodic save comes at 15 seconds and again at 30, and it writes the edited queue
        // together with the position.
        m.avanzar(15s);
        const QJsonObject o = colaGuardada(m);
        QCOMPARE(o.value(QStringLiteral("songs")).toArray().size(), 4);
        QCOMPARE(o.value(QStringLiteral("pos")).toInteger(), 15000);
        m.avanzar(15s);
        QCOMPARE(colaGuardada(m).value(QStringLiteral("pos")).toInteger(), 30000);
    }

    void sinCancionesNoSeGuarda() {
        MotorPrueba m;
        // One second past the first periodic save. An engine without songs must leave the entry
        // absent, not write an empty queue.
        m.avanzar(16s);
        QVERIFY(!m.almacen->contiene(QStringLiteral("cola")));
    }

    // An expected index of -1 means that no song becomes current and nothing is loaded; pos is
    // then a filler that restaurar() does not check.
    void restaurar_data() {
        QTest::addColumn<QByteArray>("guardada");
        QTest::addColumn<QString>("ids");  // the restored queue; empty: nothing restored
        QTest::addColumn<int>("indice");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("origen");
        const QByteArray tres = QByteArray("[") + cancionesPrueba(1, 7).first().toJsonTexto() + "," +
                                cancionesPrueba(1, 8).first().toJsonTexto() + "," +
                                cancionesPrueba(1, 9).first().toJsonTexto() + "]";
        QTest::newRow("normal") << (R"({"songs":)" + tres + R"(,"index":1,"pos":42500,"origen":"Descargas"})")
                                << "7,8,9" << 1 << 42500 << "Descargas";
        // An index past the end falls on the last song, so 12 becomes 2, and a null origin reads
        // as empty.
        QTest::newRow("índice fuera") << (R"({"songs":)" + tres + R"(,"index":12,"pos":1000,"origen":null})")
                                      << "7,8,9" << 2 << 1000 << "";
        // A negative index becomes 0, and the missing position and origin read as 0 and empty.
        QTest::newRow("índice negativo")
            << (R"({"songs":)" + tres + R"(,"index":-4})") << "7,8,9" << 0 << 0 << "";
        // The songs are readable, so the queue comes back, but an index stored as text gives no
        // current song and so no load.
        QTest::newRow("índice no entero")
            << (R"({"songs":)" + tres + R"(,"index":"1"})") << "7,8,9" << -1 << -1 << "";
        QTest::newRow("sin canciones") << QByteArray(R"({"songs":[],"index":0})") << "" << -1 << -1 << "";
        QTest::newRow("canción ilegible")
            << QByteArray(R"({"songs":[{"title":"x"}],"index":0})") << "" << -1 << -1 << "";
        const QByteArray conRota = QByteArray("[") + cancionesPrueba(1, 7).first().toJsonTexto() +
                                   R"(,{"title":"x"},)" + cancionesPrueba(1, 9).first().toJsonTexto() + "]";
        // The index refers to the stored array, unreadable entries included. Dropping the entry at
        // 1 moves id 9 from 2 to 1, so the index has to be corrected by the entries lost before
        // it.
        QTest::newRow("una ilegible antes de la actual")
            << (R"({"songs":)" + conRota + R"(,"index":2,"pos":1000})") << "7,9" << 1 << 1000 << "";
        // The stored index points at the dropped entry itself, so the next readable song, id 9,
        // takes its place at 1.
        QTest::newRow("la actual ilegible: la siguiente")
            << (R"({"songs":)" + conRota + R"(,"index":1,"pos":1000})") << "7,9" << 1 << 1000 << "";
        QTest::newRow("posición negativa")
            << (R"({"songs":)" + tres + R"(,"index":0,"pos":-50000})") << "7,8,9" << 0 << 0 << "";
        QTest::newRow("no es JSON") << QByteArray("{songs") << "" << -1 << -1 << "";
        QTest::newRow("no es objeto") << QByteArray("[1,2]") << "" << -1 << -1 << "";
    }

    void restaurar() {
        QFETCH(QByteArray, guardada);
        QFETCH(QString, ids);
        QFETCH(int, indice);
        QFETCH(int, pos);
        QFETCH(QString, origen);
        // Created without starting the engine, because the saved text has to be in the store
        // before iniciar() reads it.
        MotorPrueba m(false);
        m.almacen->ponerTexto(QStringLiteral("cola"), QString::fromUtf8(guardada));
        m.iniciar();
        QCOMPARE(idsDe(m.h->canciones()), idsDeTexto(ids));
        QCOMPARE(m.h->indice().valor(), indice);
        QCOMPARE(m.h->origen().valor(), origen);
        QVERIFY(!m.h->aleatorio().valor());
        if (indice >= 0) {
            QCOMPARE(m.p->cargas.size(), 1);
            QCOMPARE(m.p->cargas.first().inicio, std::optional<Ms>(pos));
            QCOMPARE(m.p->posicion(), Ms(pos));
            // A restored song is loaded at its position but waits for the user to press play.
            QVERIFY(!m.h->sonando());
            // Loaded at its place: play only resumes.
            esperar(m.h->play());
            QCOMPARE(m.p->cargas.size(), 1);
            QVERIFY(m.h->sonando());
        } else {
            QCOMPARE(m.p->cargas.size(), 0);
        }
    }

    void restauradaQueNoCargaSeCargaAlDarPlay() {
        MotorPrueba m(false);
        const QByteArray guardada = R"({"songs":[)" + cancionesPrueba(1, 7).first().toJsonTexto() +
                                    R"(],"index":0,"pos":61000,"origen":null})";
        m.almacen->ponerTexto(QStringLiteral("cola"), QString::fromUtf8(guardada));
        // Makes the player fail the first load of id 7, the one made by the restore, and accept
        // the next.
        m.p->fallanUnaVez.insert(7);
        QSignalSpy errores(m.h.get(), &MusicHandler::errores);
        m.iniciar();
        QCOMPARE(m.h->indice().valor(), 0);
        QCOMPARE(errores.count(), 0);  // a restore that cannot load says nothing
        esperar(m.h->play());
        // The failed attempt counts as a load too, so this is the restore plus the one made by
        // play, which must still use the saved 61000.
        QCOMPARE(m.p->cargas.size(), 2);
        QCOMPARE(m.p->cargas.last().inicio, std::optional<Ms>(61000));
        QVERIFY(m.h->sonando());
        // The restored position was used up: a later play from idle starts where the player is.
        m.avanzar(5s);
        esperar(m.h->stop());
        esperar(m.h->play());
        QCOMPARE(m.p->cargas.last().inicio, std::optional<Ms>(66000));
    }

    void archivoLocalAntesQueUrl() {
        MotorPrueba m;
        // Just song 2 has a local file, so the same queue shows both cases: the first song comes
        // from its URL and the second from disk.
        m.audios.insert(2, QStringLiteral("/tmp/descargas/2.mp3"));
        m.reproducir(cancionesPrueba(2));
        QCOMPARE(m.p->cargas.last().fuente.tipo, plataforma::FuenteAudio::Tipo::Url);
        QCOMPARE(m.p->cargas.last().fuente.direccion, QStringLiteral("http://127.0.0.1:9/audio/1.mp3"));
        esperar(m.h->skipToNext());
        QCOMPARE(m.p->cargas.last().fuente.tipo, plataforma::FuenteAudio::Tipo::Archivo);
        QCOMPARE(m.p->cargas.last().fuente.direccion, QStringLiteral("/tmp/descargas/2.mp3"));
        QCOMPARE(m.p->cargas.last().fuente.etiqueta, 2);
    }

    void cargaAdelantadaNoSuena() {
        // A slow load overtaken by a newer one neither plays nor reports a failure.
        MotorPrueba m;
        m.p->latenciaCarga = Ms(500);
        QSignalSpy errores(m.h.get(), &MusicHandler::errores);
        const QList<Song> lista = cancionesPrueba(3);
        // Neither call is waited for here, because both loads must be under way at once. The first
        // would finish at 500 ms, but the second starts at 100 ms and finishes at 600 ms, inside
        // the one-second step.
        auto primera = m.h->reproducirLista(lista, {}, OpcionesLista{});
        m.avanzar(100ms);
        auto segunda = m.h->irA(2);
        m.avanzar(1s);
        // The overtaken call must also complete, or whoever waits for it would hang.
        esperar(std::move(primera));
        esperar(std::move(segunda));
        QCOMPARE(errores.count(), 0);
        QCOMPARE(m.h->indice().valor(), 2);
        QCOMPARE(m.p->etiqueta(), std::optional<qint64>(3));
        QCOMPARE(m.p->plays, 1);
    }

    void segundosRestantes() {
        MotorPrueba m;
        QCOMPARE(m.h->segundosRestantesCola(), 0);
        QList<Song> lista = cancionesPrueba(4, 1, 200);
        // A song of unknown length counts as 0, and the current song is left out. From index 1
        // that gives 0 + 200 = 200, and from index 0 it gives 200 + 0 + 200 = 400.
        lista[2].duration.reset();
        m.reproducir(lista, 1);
        QCOMPARE(m.h->segundosRestantesCola(), 200);
        esperar(m.h->irA(0));
        QCOMPARE(m.h->segundosRestantesCola(), 400);
    }

    // These platform controls jump 10 seconds within 0 and the full length: 175000 goes to 180000,
    // not to the 179700 that saltar() gives. The controls are refreshed after each seek and before
    // each jump, so they are brought up to date with the new position first.
    void avanceYRetrocesoRapidos() {
        MotorPrueba m;
        m.reproducir(cancionesPrueba(1));
        esperar(m.p->pause());
        esperar(m.h->seek(Ms(175000)));
        m.h->refrescarControles();
        esperar(m.h->fastForward());
        QCOMPARE(m.p->saltos.last(), Ms(180000));
        esperar(m.h->seek(Ms(4000)));
        m.h->refrescarControles();
        esperar(m.h->rewind());
        QCOMPARE(m.p->saltos.last(), Ms(0));
        esperar(m.h->seek(Ms(60000)));
        m.h->refrescarControles();
        esperar(m.h->fastForward());
        QCOMPARE(m.p->saltos.last(), Ms(70000));
    }

    void ruidosoPausa() {
        MotorPrueba m;
        QCOMPARE(m.sesionAudio->configuraciones, 1);
        m.reproducir(cancionesPrueba(2));
        // The check follows with no wait, so the pause has to take effect while the signal is
        // being delivered.
        emit m.sesionAudio->ruidoso();
        QVERIFY(!m.h->sonando());
    }
};

// Runs the tests with an event loop but no GUI. The moc include below is needed because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstHandlerCola)
#include "tst_handler_cola.moc"
