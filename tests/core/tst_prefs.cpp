/*
 * Checks Preferencias, a process-wide singleton, against a settings store held in memory. Before a
 * test row runs, init() empties the registry, resets the singleton and registers a fresh store. A
 * test then seeds that store and calls arrancar() to load it, or loads it empty and drives the
 * setters. Results are read from three sides: the getters, the contents of the store, and the
 * number of cambio signals. Because loading emits cambio too, most spies are created after the
 * load so that they count the change under test alone.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "almacen_memoria.h"
#include "plataforma/registro.h"
#include "prefs.h"

using namespace lunavox;
using pruebas::AlmacenMemoria;

namespace {

// An empty title is replaced by one built from the id, so cancion(3) is titled "Canción 3". A song
// with an empty title therefore can't be made through this helper.
Song cancion(qint64 id, const QString& titulo = QString()) {
    Song s;
    s.id = id;
    s.title = titulo.isEmpty() ? QStringLiteral("Canción %1").arg(id) : titulo;
    return s;
}

// Keeps the order and any repeats, so one comparison of the result checks order, length and
// duplicates at once.
QList<qint64> ids(const QList<Song>& songs) {
    QList<qint64> res;
    for (const Song& s : songs)
        res.append(s.id);
    return res;
}

// The boolean settings, so that one table covers their shared step.
struct Booleano {
    // Serves both as the key in the store and as the name of the test row. It is read as Latin-1,
    // so keep it plain ASCII.
    const char* clave;
    // Expected when the store has no entry for the key, and also when the entry is not a boolean.
    bool porDefecto;
    // Called as (p.*b.cambiar)(value). The inner parentheses are required, because a call binds
    // tighter than .* does.
    void (Preferencias::*cambiar)(bool);
    bool (Preferencias::*leer)() const;
};

// A setting added here is covered by almacenVacio() and booleanos() without further code. The
// defaults are mixed, so a getter that returned a constant would fail for some row.
const Booleano kBooleanos[] = {
    {"reanudar", false, &Preferencias::cambiarReanudar, &Preferencias::reanudar},
    {"fondo_animado", true, &Preferencias::cambiarFondoAnimado, &Preferencias::fondoAnimado},
    {"barra_compacta", false, &Preferencias::cambiarBarraCompacta, &Preferencias::barraCompacta},
    {"abrir_maximizada", true, &Preferencias::cambiarAbrirMaximizada, &Preferencias::abrirMaximizada},
    {"descargar_favoritas", false, &Preferencias::cambiarDescargarFavoritas,
     &Preferencias::descargarFavoritas},
    {"tiempo_restante", false, &Preferencias::cambiarTiempoRestante, &Preferencias::tiempoRestante},
    {"biblioteca_rejilla", false, &Preferencias::cambiarBibliotecaEnRejilla,
     &Preferencias::bibliotecaEnRejilla},
};

}  // namespace

// QtTest runs the private slots as tests and calls init() before them, once for each data row.
// Q_OBJECT in a .cpp file is why the generated .moc has to be included at the end.
class TstPrefs : public QObject {
    Q_OBJECT

private:
    // The same object serves all the tests, so whatever one leaves in it would reach the next if
    // init() did not reset it.
    Preferencias& p = Preferencias::i();
    // Replaced by init() for every row, so a pointer copied from it must not outlive the row. The
    // tests read it but do not delete it.
    AlmacenMemoria* almacen = nullptr;

    // A new start of the program over the same store.
    void arrancar() {
        // The reset comes first so that the values seen afterwards come from the store and not
        // from what the previous run left in memory.
        p.reiniciar();
        // cargar() is a coroutine. waitFor runs an event loop until it ends, so the getters can be
        // read as soon as this returns.
        QCoro::waitFor(p.cargar());
    }

private slots:
    void init() {
        plataforma::Registro::i().vaciar();
        p.reiniciar();
        almacen = pruebas::registrarAlmacenMemoria();
    }

    void almacenVacio();
    void primeraVezSoloConAlmacenVacio_data();
    void primeraVezSoloConAlmacenVacio();
    void cargaAcotada_data();
    void cargaAcotada();
    void cambiosAcotados_data();
    void cambiosAcotados();
    void booleanos_data();
    void booleanos();
    void textos();
    void versionVistaNoNotifica();
    void antesDeCargar();
    void artistasPorMayusculas();
    void historialOrdenYLimite();
    void historialGuardadoEnOrden();
    void historialDanado_data();
    void historialDanado();
    void borrarHistorial();
    void borrarBusquedas();
    void reglasBusquedas_data();
    void reglasBusquedas();
    void recordarBusqueda();
};

void TstPrefs::almacenVacio() {
    // Created before the load on purpose: loading announces itself exactly once, even when it
    // finds nothing.
    QSignalSpy cambios(&p, &Preferencias::cambio);
    QCoro::waitFor(p.cargar());
    QCOMPARE(cambios.count(), 1);
    QVERIFY(p.primeraVez());
    QCOMPARE(p.pestanaInicial(), 0);
    for (const Booleano& b : kBooleanos)
        QCOMPARE((p.*b.leer)(), b.porDefecto);
    QCOMPARE(p.ordenBiblioteca(), "recientes");
    QCOMPARE(p.escalaLetra(), 1.0);
    // A version that was never stored reads as no value, which is distinct from a stored text.
    QVERIFY(!p.versionVista());
    QVERIFY(p.artistas().isEmpty());
    QVERIFY(p.historial().isEmpty());
    QCOMPARE(almacen->escrituras, 0);  // loading writes nothing
}

void TstPrefs::primeraVezSoloConAlmacenVacio_data() {
    QTest::addColumn<QString>("clave");
    // The three keys belong to different kinds of data. The queue is not a setting at all, yet its
    // presence is enough to rule out a first run.
    QTest::newRow("un ajuste") << "reanudar";
    QTest::newRow("la cola del reproductor") << "cola";
    QTest::newRow("las búsquedas") << "busquedas";
}

void TstPrefs::primeraVezSoloConAlmacenVacio() {
    QFETCH(QString, clave);
    QCoro::waitFor(p.cargar());
    QVERIFY(p.primeraVez());
    // The text "x" is the wrong type for reanudar and busquedas, so it is the presence of a key
    // that counts, not whether its value can be used.
    almacen->ponerTexto(clave, "x");
    arrancar();
    QVERIFY(!p.primeraVez());

    // A setting written through the setter counts as well.
    almacen->valores.clear();
    // With the store emptied, the next start is a first run again: the flag is worked out at load
    // time and does not stick.
    arrancar();
    QVERIFY(p.primeraVez());
    p.cambiarBarraCompacta(true);
    arrancar();
    QVERIFY(!p.primeraVez());
    QVERIFY(p.barraCompacta());
}

void TstPrefs::cargaAcotada_data() {
    // The two stored values travel as QVariant so that rows can hold types the settings do not
    // expect.
    QTest::addColumn<QVariant>("pestana");
    QTest::addColumn<QVariant>("escala");
    QTest::addColumn<int>("pestanaLeida");
    QTest::addColumn<double>("escalaLeida");

    QTest::newRow("dentro") << QVariant(qint64(3)) << QVariant(1.25) << 3 << 1.25;
    // The upper bounds are 4 for the tab and 1.8 for the scale: 7 becomes 4 and 3.0 becomes 1.8.
    QTest::newRow("por encima") << QVariant(qint64(7)) << QVariant(3.0) << 4 << 1.8;
    // The lower bounds are 0 and 0.7: -2 becomes 0 and 0.1 becomes 0.7.
    QTest::newRow("por debajo") << QVariant(qint64(-2)) << QVariant(0.1) << 0 << 0.7;
    // An integer is accepted as a scale, so a stored 1 is read as 1.0.
    QTest::newRow("escala entera") << QVariant(qint64(1)) << QVariant(qint64(1)) << 1 << 1.0;
    // Text is not converted, even when it spells a number in range: "3" gives the default tab 0,
    // and "1.5" gives the default scale 1.0.
    QTest::newRow("de otro tipo") << QVariant(QString("3")) << QVariant(QString("1.5")) << 0 << 1.0;
    // NaN compares false with both bounds, so a plain clamp would let it through. It has to fall
    // back to the default 1.0.
    QTest::newRow("no es número") << QVariant(qint64(0)) << QVariant(qQNaN()) << 0 << 1.0;
}

void TstPrefs::cargaAcotada() {
    QFETCH(QVariant, pestana);
    QFETCH(QVariant, escala);
    QFETCH(int, pestanaLeida);
    QFETCH(double, escalaLeida);
    // Written straight into the map, past the setters, so the bounds have to be applied by the
    // load itself.
    almacen->valores.insert("pestana_inicial", pestana);
    almacen->valores.insert("escala_letra", escala);
    arrancar();
    QCOMPARE(p.pestanaInicial(), pestanaLeida);
    QCOMPARE(p.escalaLetra(), escalaLeida);
}

void TstPrefs::cambiosAcotados_data() {
    QTest::addColumn<int>("pestana");
    QTest::addColumn<double>("escala");
    QTest::addColumn<int>("pestanaGuardada");
    QTest::addColumn<double>("escalaGuardada");
    QTest::newRow("dentro") << 2 << 1.5 << 2 << 1.5;
    QTest::newRow("por encima") << 9 << 3.0 << 4 << 1.8;
    QTest::newRow("por debajo") << -1 << 0.5 << 0 << 0.7;
}

// The setters apply the same bounds as the load, before storing: 9 is both reported and stored as
// 4, and 0.5 as 0.7.
void TstPrefs::cambiosAcotados() {
    QFETCH(int, pestana);
    QFETCH(double, escala);
    QFETCH(int, pestanaGuardada);
    QFETCH(double, escalaGuardada);
    QCoro::waitFor(p.cargar());
    QSignalSpy cambios(&p, &Preferencias::cambio);
    p.cambiarPestanaInicial(pestana);
    p.cambiarEscalaLetra(escala);
    // One signal for each of the two calls, also when the value had to be clamped.
    QCOMPARE(cambios.count(), 2);
    QCOMPARE(p.pestanaInicial(), pestanaGuardada);
    QCOMPARE(p.escalaLetra(), escalaGuardada);
    QCOMPARE(almacen->entero("pestana_inicial"), qint64(pestanaGuardada));
    // Pins the stored type as well as the value, since a scale written as text or as an integer
    // could still look right when read back.
    QCOMPARE(almacen->valores.value("escala_letra").metaType(), QMetaType::fromType<double>());
    QCOMPARE(almacen->real("escala_letra"), escalaGuardada);
}

void TstPrefs::booleanos_data() {
    // The row carries an index instead of the struct, so Booleano does not have to travel through
    // a QVariant.
    QTest::addColumn<int>("indice");
    for (int i = 0; i < int(std::size(kBooleanos)); ++i)
        QTest::newRow(kBooleanos[i].clave) << i;
}

void TstPrefs::booleanos() {
    QFETCH(int, indice);
    const Booleano& b = kBooleanos[indice];
    const QString clave = QString::fromLatin1(b.clave);

    // A stored value wins over the default, and only when it is a boolean.
    almacen->ponerBooleano(clave, !b.porDefecto);
    arrancar();
    // The opposite of the default is used because a stored default would look the same as a
    // missing entry.
    QCOMPARE((p.*b.leer)(), !b.porDefecto);
    // QVariant would turn the text "true" into a boolean if asked. For a setting whose default is
    // false, such a conversion would show up here.
    almacen->ponerTexto(clave, "true");
    arrancar();
    QCOMPARE((p.*b.leer)(), b.porDefecto);

    QSignalSpy cambios(&p, &Preferencias::cambio);
    (p.*b.cambiar)(!b.porDefecto);
    QCOMPARE(cambios.count(), 1);
    QCOMPARE((p.*b.leer)(), !b.porDefecto);
    QCOMPARE(almacen->booleano(clave), !b.porDefecto);
    // A second start proves that the setter's value came back from the store and not from memory.
    arrancar();
    QCOMPARE((p.*b.leer)(), !b.porDefecto);
}

void TstPrefs::textos() {
    almacen->ponerTexto("orden_biblioteca", "nombre");
    almacen->ponerTexto("version_vista", "1.2.0");
    almacen->ponerTextos("artistas", {"LiSA", "Aimer"});
    arrancar();
    QCOMPARE(p.ordenBiblioteca(), "nombre");
    QCOMPARE(p.versionVista(), QString("1.2.0"));
    // The list comes back in stored order, which matters because the newest artist is kept at the
    // front.
    QCOMPARE(p.artistas(), QStringList({"LiSA", "Aimer"}));

    // Stored as given: readers decide what an unknown order means.
    QSignalSpy cambios(&p, &Preferencias::cambio);
    p.cambiarOrdenBiblioteca("al revés");
    QCOMPARE(cambios.count(), 1);
    QCOMPARE(almacen->texto("orden_biblioteca"), QString("al revés"));
}

// Marking the version as seen is stored at once but emits nothing, unlike the setters tested
// above.
void TstPrefs::versionVistaNoNotifica() {
    QCoro::waitFor(p.cargar());
    QSignalSpy cambios(&p, &Preferencias::cambio);
    p.marcarVersionVista("2.0.0");
    QCOMPARE(cambios.count(), 0);
    QCOMPARE(p.versionVista(), QString("2.0.0"));
    QCOMPARE(almacen->texto("version_vista"), QString("2.0.0"));
}

// Here cargar() is left out on purpose. Changes made before the load take effect in memory and
// notify, one signal per call, but none reaches the store.
void TstPrefs::antesDeCargar() {
    QSignalSpy cambios(&p, &Preferencias::cambio);
    p.cambiarPestanaInicial(3);
    p.cambiarFondoAnimado(false);
    QVERIFY(p.alternarArtista("LiSA"));
    p.apuntarEscucha(cancion(1));
    p.borrarHistorial();
    QCOMPARE(cambios.count(), 5);
    QCOMPARE(p.pestanaInicial(), 3);
    QVERIFY(!p.fondoAnimado());
    QVERIFY(p.sigueA("lisa"));
    // A write at this point could replace stored values that have not been read yet.
    QCOMPARE(almacen->escrituras, 0);
}

void TstPrefs::artistasPorMayusculas() {
    almacen->ponerTextos("artistas", {"Aimer", "LiSA", "aimer"});
    arrancar();
    QSignalSpy cambios(&p, &Preferencias::cambio);

    QVERIFY(p.sigueA("AIMER"));
    // The whole name has to match; a prefix is not enough.
    QVERIFY(!p.sigueA("Aime"));
    // Unfollowing drops every spelling of the name and keeps the rest in order.
    QVERIFY(!p.alternarArtista("AIMER"));
    // Both "Aimer" and "aimer" are gone after a single call, which returned false because the
    // artist is no longer followed.
    QCOMPARE(p.artistas(), QStringList({"LiSA"}));
    QCOMPARE(almacen->textos("artistas"), QStringList({"LiSA"}));

    // Following again puts the name, as written this time, at the front.
    QVERIFY(p.alternarArtista("AIMER"));
    QCOMPARE(p.artistas(), QStringList({"AIMER", "LiSA"}));
    // The letter Ñ shows that ignoring case works beyond ASCII.
    QVERIFY(p.alternarArtista(QString::fromUtf8("Ñu")));
    QVERIFY(p.sigueA(QString::fromUtf8("ñU")));
    QCOMPARE(p.artistas(), QStringList({QString::fromUtf8("Ñu"), "AIMER", "LiSA"}));
    QCOMPARE(almacen->textos("artistas"), p.artistas());
    QCOMPARE(cambios.count(), 3);
}

void TstPrefs::historialOrdenYLimite() {
    QCoro::waitFor(p.cargar());
    for (qint64 id = 1; id <= 5; ++id)
        p.apuntarEscucha(cancion(id));
    // Newest first, the reverse of the order in which the songs were played.
    QCOMPARE(ids(p.historial()), QList<qint64>({5, 4, 3, 2, 1}));

    // The fifth moves to the front, in its newest form, and appears once.
    QSignalSpy cambios(&p, &Preferencias::cambio);
    p.apuntarEscucha(cancion(1, "Nueva versión"));
    QCOMPARE(cambios.count(), 1);
    QCOMPARE(ids(p.historial()), QList<qint64>({1, 5, 4, 3, 2}));
    QCOMPARE(p.historial().first().title, "Nueva versión");

    // Adds 105 songs to the 5 already there. With a limit of 100, the ids 204 down to 105 remain.
    for (qint64 id = 100; id < 205; ++id)
        p.apuntarEscucha(cancion(id));
    QCOMPARE(p.historial().size(), 100);
    QCOMPARE(p.historial().first().id, 204);
    QCOMPARE(p.historial().last().id, 105);  // the oldest dropped out
}

void TstPrefs::historialGuardadoEnOrden() {
    QCoro::waitFor(p.cargar());
    // The score and canRemove are set here so that their absence after the reload proves that the
    // stored form leaves them out.
    Song conTodo = Song::fromJson(QJsonDocument::fromJson(R"({"id": 7, "title": "T", "artist": "A",
        "duration": 200, "type": "ending", "episode": "12", "score": 4.5, "canRemove": true})")
                                      .object());
    p.apuntarEscucha(cancion(3));
    p.apuntarEscucha(conTodo);

    const auto texto = almacen->texto("historial_local");
    QVERIFY(texto);
    QCOMPARE(texto->toUtf8(), songsToJsonTexto(p.historial()));
    // The fields have a fixed order and a missing cover is written as null. QJsonObject would sort
    // its keys and put artist before id, so the text can't come from one.
    QVERIFY(texto->startsWith(R"([{"id":7,"title":"T","artist":"A","cover":null,)"));

    arrancar();
    QCOMPARE(ids(p.historial()), QList<qint64>({7, 3}));
    const Song& s = p.historial().first();
    QCOMPARE(s.duration, 200);
    QCOMPARE(s.type, "ending");
    QCOMPARE(s.episode, QString("12"));
    QVERIFY(!s.score);  // not part of the stored form
    QVERIFY(!s.canRemove);
}

// The third and fourth rows hold one good song next to a bad element: a single bad element
// discards the whole list.
void TstPrefs::historialDanado_data() {
    QTest::addColumn<QVariant>("guardado");
    QTest::newRow("no es JSON") << QVariant(QString("[{\"id\": 1"));
    QTest::newRow("no es una lista") << QVariant(QString("{\"id\": 1}"));
    QTest::newRow("elemento que no es objeto") << QVariant(QString("[{\"id\": 1}, 2]"));
    QTest::newRow("canción sin id") << QVariant(QString("[{\"id\": 1}, {\"title\": \"x\"}]"));
    QTest::newRow("de otro tipo") << QVariant(qint64(5));
}

void TstPrefs::historialDanado() {
    QFETCH(QVariant, guardado);
    almacen->valores.insert("historial_local", guardado);
    almacen->ponerEntero("pestana_inicial", 3);
    almacen->ponerTextos("artistas", {"LiSA"});
    arrancar();
    QVERIFY(p.historial().isEmpty());
    // The damage stays confined to the history; the other keys of the same store are still loaded.
    QCOMPARE(p.pestanaInicial(), 3);
    QCOMPARE(p.artistas(), QStringList({"LiSA"}));

    // A written history that breaks its own bounds is brought back inside them.
    QJsonArray largo;
    // The ids run from 0 to 109 and then repeat 0 to 9. Without the repeats 110 are left, and the
    // limit keeps 0 to 99.
    for (int i = 0; i < 120; ++i)
        largo.append(QJsonObject{{"id", i % 110}});
    almacen->ponerTexto("historial_local", QString::fromUtf8(QJsonDocument(largo).toJson()));
    arrancar();
    QCOMPARE(p.historial().size(), 100);
    QCOMPARE(p.historial().last().id, 99);
}

void TstPrefs::borrarHistorial() {
    QCoro::waitFor(p.cargar());
    p.apuntarEscucha(cancion(1));
    QVERIFY(almacen->contiene("historial_local"));
    QSignalSpy cambios(&p, &Preferencias::cambio);
    p.borrarHistorial();
    QCOMPARE(cambios.count(), 1);
    QVERIFY(p.historial().isEmpty());
    // The key is removed, not stored as an empty list.
    QVERIFY(!almacen->contiene("historial_local"));
}

void TstPrefs::borrarBusquedas() {
    almacen->ponerTextos("busquedas", {"gurenge", "lisa"});
    arrancar();
    QCOMPARE(p.busquedas(), QStringList({"gurenge", "lisa"}));
    QSignalSpy cambios(&p, &Preferencias::cambio);
    // This one is a coroutine, unlike borrarHistorial(), and has to be awaited before the store is
    // checked. It does not emit cambio.
    QCoro::waitFor(p.borrarBusquedas());
    QCOMPARE(cambios.count(), 0);
    QVERIFY(!almacen->contiene("busquedas"));
    QVERIFY(p.busquedas().isEmpty());
}

void TstPrefs::reglasBusquedas_data() {
    QTest::addColumn<QStringList>("previas");
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<QStringList>("esperado");

    QTest::newRow("la primera") << QStringList() << "op" << QStringList({"op"});
    QTest::newRow("delante de las demás")
        << QStringList({"aimer", "lisa"}) << "yoasobi" << QStringList({"yoasobi", "aimer", "lisa"});
    QTest::newRow("sin espacios alrededor") << QStringList({"lisa"}) << "  gurenge \n"
                                            << QStringList({"gurenge", "lisa"});
    QTest::newRow("repetida sin mirar mayúsculas")
        << QStringList({"aimer", "LiSA", "eve"}) << "lisa" << QStringList({"lisa", "aimer", "eve"});
    // Length is measured after trimming: " a " counts as one character and is refused, while "op"
    // with two is accepted.
    QTest::newRow("demasiado corta") << QStringList({"lisa"}) << " a " << QStringList({"lisa"});
    QStringList diez;
    for (int i = 0; i < 10; ++i)
        diez << QStringLiteral("b%1").arg(i);
    QStringList esperado{"nueva"};
    // The new search takes the first place and b0 to b8 follow; b9 drops out.
    esperado.append(diez.mid(0, 9));
    QTest::newRow("como mucho diez") << diez << "nueva" << esperado;
    QStringList conRepetida = diez;
    // The repeat replaces b4. Removing it makes room for the new entry, so b9 stays: repeats have
    // to go before the list is cut to ten.
    conRepetida[4] = "NUEVA";
    QStringList sinRepetida{"nueva"};
    sinRepetida.append(diez.mid(0, 4));
    sinRepetida.append(diez.mid(5));
    QTest::newRow("diez con la repetida") << conRepetida << "nueva" << sinRepetida;
}

void TstPrefs::reglasBusquedas() {
    QFETCH(QStringList, previas);
    QFETCH(QString, consulta);
    QFETCH(QStringList, esperado);
    // conBusqueda() is static and works on its arguments alone, so no load or seeded store is
    // needed.
    QCOMPARE(Preferencias::conBusqueda(previas, consulta), esperado);
}

void TstPrefs::recordarBusqueda() {
    // A hand-edited list is read back within the rules.
    almacen->ponerTextos("busquedas", {" lisa ", "x", "LISA", "", "aimer"});
    arrancar();
    // " lisa " is trimmed, "x" and "" are too short, and "LISA" repeats the first entry, so two of
    // the five remain.
    QCOMPARE(p.busquedas(), QStringList({"lisa", "aimer"}));

    QSignalSpy cambios(&p, &Preferencias::cambio);
    QCOMPARE(p.recordarBusqueda("Aimer"), QStringList({"Aimer", "lisa"}));
    QCOMPARE(almacen->textos("busquedas"), QStringList({"Aimer", "lisa"}));
    const int escrituras = almacen->escrituras;
    // A refused search returns the current list and leaves the write counter where it was.
    QCOMPARE(p.recordarBusqueda("a"), QStringList({"Aimer", "lisa"}));
    QCOMPARE(almacen->escrituras, escrituras);
    QCOMPARE(cambios.count(), 0);
}

// Runs with a QCoreApplication, which gives the coroutines an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TstPrefs)
#include "tst_prefs.moc"
