/*
 * Checks the song collection page, Coleccion, through its static helpers, through its widgets in a
 * shown window, and through the playback engine it drives. Each test builds a ParametrosColeccion,
 * wraps the page in a Ventana, acts on it and compares song ids, texts or widget states. The
 * engine, download store and session are rebuilt around each test and reach the page as raw
 * pointers in a Contexto. Asynchronous effects are awaited with QTRY macros or pruebas::esperar,
 * while timed ones are stepped with a RelojManual.
 */
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "downloads.h"
#include "entrada.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "reloj_manual.h"
#include "servicios_falsos.h"
#include "session.h"
#include "theme.h"
#include "ui/accesibilidad.h"
#include "ui/aviso.h"
#include "ui/componentes.h"
#include "ui/componentes_lista.h"
#include "ui/navegador.h"
#include "ui/screens/coleccion.h"

using namespace lunavox;
using ui::Coleccion;
using ui::ParametrosColeccion;

namespace {

// Work defaults to absent and duration may be nullopt, so a test can tell an unknown length from a
// real zero. The URL ends in the id, which keeps every song's address distinct.
Song cancion(qint64 id, QString titulo, QString artista, qint64 escuchas, std::optional<qint64> duracion,
             std::optional<QString> obra = std::nullopt) {
    Song s;
    s.id = id;
    s.title = std::move(titulo);
    s.artist = std::move(artista);
    s.plays = escuchas;
    s.duration = duracion;
    s.work = std::move(obra);
    s.url = QStringLiteral("http://127.0.0.1:9/audio/%1.mp3").arg(id);
    return s;
}

// Five songs whose every sort key orders them differently.
QList<Song> cinco() {
    return {cancion(1, "delta", "Eco", 30, 200, "Obra Uno"),
            cancion(2, "Alfa", "", 500, std::nullopt, "Zeta"), cancion(3, "charlie", "beta", 10, 100),
            cancion(4, "Bravo", "Alba", 900, 300), cancion(5, "eco", "", 70, 50)};
}

// Reduces songs to their ids so that comparisons check only which songs appear and in what order.
QList<qint64> ids(const QList<Song>& l) {
    QList<qint64> r;
    for (const Song& s : l)
        r << s.id;
    return r;
}

// The common baseline is numbered and titled «Mi lista», with no web route, extra actions, save or
// reload callback. Tests add just the field they exercise, so a default added here would change
// which buttons and menu entries they all see.
ParametrosColeccion parametros(QList<Song> canciones) {
    ParametrosColeccion p;
    p.titulo = QStringLiteral("Mi lista");
    p.canciones = std::move(canciones);
    p.origen = QStringLiteral("Pruebas «Mi lista»");
    p.numerada = true;
    return p;
}

}  // namespace

// Qt Test calls the private slots by name: initTestCase once, then init and cleanup around each
// test and each data row. No song, file or widget state should therefore be expected to carry over
// between rows.
class TstColeccion : public QObject {
    Q_OBJECT

    std::unique_ptr<pruebas::MotorPrueba> _motor;
    // The page borrows these objects through ctx(). Each Ventana is local to its test function and
    // is destroyed before cleanup() resets them, so the borrowed pointers stay valid for the
    // page's whole life.
    std::unique_ptr<Downloads> _descargas;
    std::unique_ptr<Session> _sesion;
    // Borrowed pointer: init() moves the directory itself into the platform registry. It is kept
    // so that descargaTodo can find the path on disk.
    pruebas::DirectorioTemporal* _dir = nullptr;

    // Must be called after init(), because it hands out the raw pointers as they are at that
    // moment.
    ui::Contexto ctx() {
        return {.sesion = _sesion.get(), .descargas = _descargas.get(), .audio = _motor->h.get()};
    }

    // A window with a notice host holding the page.
    struct Ventana {
        // A plain member that owns everything below it through Qt's parent links. The page and the
        // notice host are allocated with new and are deleted together with this widget.
        QWidget w;
        Coleccion* c;
        // The default width of 900 gives the wide layout, whose first width is 721. The zero
        // margins make the page exactly as wide as the window, which anchaYPortada relies on when
        // it tests the 720/721 boundary.
        Ventana(ParametrosColeccion p, ui::Contexto ctx, QSize tam = {900, 700}) {
            w.resize(tam);
            auto* v = new QVBoxLayout(&w);
            v->setContentsMargins(0, 0, 0, 0);
            c = new Coleccion(std::move(p), ctx, &w);
            v->addWidget(c);
            new ui::AnfitrionAvisos(&w);
            w.show();
        }
        // Looks the host up starting from the page, as a notice raised by the page would need, so
        // the page must sit in the window that holds an AnfitrionAvisos.
        QString aviso() const { return ui::AnfitrionAvisos::de(c)->texto(); }
    };

private slots:
    // Switches the navigator's animations off for the whole run. The compact bar still fades, so
    // barraCompacta steps that animation by hand.
    void initTestCase() { ui::Navegador::sinAnimaciones(true); }

    // The order matters: the temporary directory is registered before Downloads is created and
    // loaded, so downloads read from it. The raw pointer has to be taken before std::move empties
    // the unique_ptr.
    void init() {
        _motor = std::make_unique<pruebas::MotorPrueba>();
        auto dir = std::make_unique<pruebas::DirectorioTemporal>();
        _dir = dir.get();
        plataforma::Registro::i().registrar<plataforma::DirectorioApp>(std::move(dir));
        _descargas = std::make_unique<Downloads>();
        pruebas::esperar(_descargas->cargar());
        _sesion = std::make_unique<Session>();
    }
    // Releases in the reverse order of creation, so the session goes first and the engine last.
    void cleanup() {
        _sesion.reset();
        _descargas.reset();
        _motor.reset();
    }

    // Qt Test pairs this with visibles() by the _data suffix and runs that function once per row.
    // Each row expects a different order or subset of the same five songs from cinco().
    void visibles_data() {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("orden");
        QTest::addColumn<QList<qint64>>("esperados");
        QTest::newRow("propio") << ""
                                << "propio" << QList<qint64>{1, 2, 3, 4, 5};
        // Case is ignored: Alfa, Bravo, charlie, delta, eco. A plain code point comparison would
        // put the capitals first and happen to agree here only up to song 3.
        QTest::newRow("título sin mayúsculas") << ""
                                               << "titulo" << QList<qint64>{2, 4, 3, 1, 5};
        // A song without an artist is sorted by its work. Song 5 has neither and comes first as
        // empty, then Alba, beta and Eco, and song 2 goes last under its work "Zeta".
        QTest::newRow("artista, o la obra") << ""
                                            << "artista" << QList<qint64>{5, 4, 3, 1, 2};
        QTest::newRow("más escuchadas") << ""
                                        << "escuchas" << QList<qint64>{4, 2, 5, 1, 3};
        // Song 2 has no duration and counts as 0, so it precedes the 50 seconds of song 5. The
        // order is ascending, unlike the play counts, which descend.
        QTest::newRow("duración, desconocida como 0") << ""
                                                      << "duracion" << QList<qint64>{2, 5, 3, 1, 4};
        // The filter is trimmed and ignores case: "  ECO " finds song 1 by its artist "Eco" and
        // song 5 by its title "eco".
        QTest::newRow("filtro en título y artista") << "  ECO "
                                                    << "propio" << QList<qint64>{1, 5};
        QTest::newRow("filtro en la obra") << "obra uno"
                                           << "propio" << QList<qint64>{1};
        // Filter and order combine. Song 5, "eco" with no artist or work, has no "a" and drops
        // out; the others follow by plays: 900, 500, 30, 10.
        QTest::newRow("filtro y orden") << "a"
                                        << "escuchas" << QList<qint64>{4, 2, 1, 3};
        QTest::newRow("nada coincide") << "zzz"
                                       << "titulo" << QList<qint64>{};
    }
    void visibles() {
        QFETCH(QString, filtro);
        QFETCH(QString, orden);
        QFETCH(QList<qint64>, esperados);
        const QList<Song> todas = cinco();
        QCOMPARE(ids(Coleccion::cancionesVisibles(todas, filtro, orden)), esperados);
        QCOMPARE(ids(todas), (QList<qint64>{1, 2, 3, 4, 5}));  // the page's own list is left alone
    }

    // The line joins an optional subtitle, the count and the total length with " · ". A total of
    // zero leaves out the length, and the count is singular only for one song.
    void lineaMeta_data() {
        QTest::addColumn<QString>("subtitulo");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("segundos");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("ninguna") << "" << 0 << 0 << "0 canciones";
        QTest::newRow("una") << "" << 1 << 240 << "1 canción · 4 min";
        QTest::newRow("dos con subtítulo")
            << "Obra · 2020" << 2 << 1800 << "Obra · 2020 · 2 canciones · 30 min";
        QTest::newRow("sin duraciones") << "" << 3 << 0 << "3 canciones";
    }
    void lineaMeta() {
        QFETCH(QString, subtitulo);
        QFETCH(int, n);
        QFETCH(int, segundos);
        QFETCH(QString, esperada);
        QList<Song> l = pruebas::cancionesPrueba(n, 1, std::nullopt);
        // Only the first song gets a length, so the total equals segundos whatever n is: 1800
        // becomes "30 min" for two songs. The guard keeps the empty list from being indexed.
        if (n > 0) l[0].duration = segundos;
        const auto sub = subtitulo.isEmpty() ? std::nullopt : std::optional<QString>(subtitulo);
        QCOMPARE(Coleccion::lineaMeta(sub, l), esperada);
    }

    // The rows sit on the thresholds: reordering needs 2 songs, the sort button 3 and the filter
    // button 7. The pairs 1/2, 2/3 and 6/7 catch an off-by-one at each limit.
    void botonesSegunCantidad_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("filtro");
        QTest::addColumn<bool>("orden");
        QTest::addColumn<bool>("ordenarCanciones");
        QTest::newRow("1") << 1 << false << false << false;
        QTest::newRow("2") << 2 << false << false << true;
        QTest::newRow("3") << 3 << false << true << true;
        QTest::newRow("6") << 6 << false << true << true;
        QTest::newRow("7") << 7 << true << true << true;
    }
    void botonesSegunCantidad() {
        QFETCH(int, n);
        QFETCH(bool, filtro);
        QFETCH(bool, orden);
        QFETCH(bool, ordenarCanciones);
        ParametrosColeccion p = parametros(pruebas::cancionesPrueba(n));
        // "Ordenar canciones" depends on a save callback as well as on the count. Supplying a
        // trivial one leaves the number of songs as the only variable.
        p.alOrdenar = [](QList<Song>) -> QCoro::Task<> { co_return; };
        Ventana v(p, ctx());
        QCOMPARE(v.c->botonFiltro()->isVisible(), filtro);
        QCOMPARE(v.c->botonOrden()->isVisible(), orden);
        QVERIFY(v.c->botonMas()->isVisible());
        QCOMPARE(v.c->opcionesMas().contains("Ordenar canciones"), ordenarCanciones);
        // Takes just the part before the first separator, so the total length that may follow the
        // count does not affect the check.
        QCOMPARE(v.c->etiquetaMeta()->text().section(" · ", 0, 0),
                 n == 1 ? QStringLiteral("1 canción") : QStringLiteral("%1 canciones").arg(n));
    }

    // With no save callback, route or actions the menu would be empty and its button stays hidden.
    // A web route adds "Compartir", and the caller's own actions come after it.
    void sinMenuNiFiltroSinMotivo() {
        Ventana v(parametros(pruebas::cancionesPrueba(3)), ctx());
        QVERIFY(!v.c->botonMas()->isVisible());
        ParametrosColeccion p = parametros(pruebas::cancionesPrueba(3));
        p.rutaWeb = QStringLiteral("/album/3");
        p.acciones << ui::AccionColeccion{"edit", "Editar", {}};
        Ventana w(p, ctx());
        QCOMPARE(w.c->opcionesMas(), (QStringList{"Compartir", "Editar"}));
    }

    // Entry positions are part of the check: index 3 is "Más escuchadas" and must set the key
    // "escuchas". The menu is fetched again after the trigger instead of trusting the earlier
    // pointer to show the new tick.
    void menuDeOrden() {
        Ventana v(parametros(cinco()), ctx());
        QMenu* m = v.c->menuOrden();
        QStringList textos;
        for (QAction* a : m->actions())
            textos << a->text();
        QCOMPARE(textos, (QStringList{"Orden de la lista", "Título (A-Z)", "Artista (A-Z)", "Más escuchadas",
                                      "Duración"}));
        QVERIFY(m->actions().first()->isChecked());
        m->actions().at(3)->trigger();
        QCOMPARE(v.c->orden(), QStringLiteral("escuchas"));
        QVERIFY(v.c->menuOrden()->actions().at(3)->isChecked());
    }

    // Row numbers show only while the list is in its own order and unfiltered. Each condition is
    // broken and restored in turn, and eight songs are used because the filter button needs at
    // least seven.
    void numerosDesaparecen() {
        Ventana v(parametros(pruebas::cancionesPrueba(8)), ctx());
        auto* modelo = v.c->lista()->modelo();
        QVERIFY(modelo->numerada());
        v.c->ponerOrden("titulo");
        QVERIFY(!modelo->numerada());
        v.c->ponerOrden("propio");
        QVERIFY(modelo->numerada());
        v.c->abrirFiltro(true);
        QTest::keyClicks(v.c->campoFiltro(), "1");
        QCOMPARE(v.c->filtro(), QStringLiteral("1"));
        QVERIFY(!modelo->numerada());
        QCOMPARE(ids(v.c->visibles()), (QList<qint64>{1}));
        // Closing the field clears the filter: numbers are back.
        v.c->botonFiltro()->click();
        QVERIFY(!v.c->buscando());
        QVERIFY(v.c->filtro().isEmpty());
        QVERIFY(modelo->numerada());
        QCOMPARE(modelo->rowCount(), 8);
    }

    // Play, shuffle and a tap on a row must all load what is on screen, not the page's original
    // list. The steps build on each other: the "escuchas" order set at the start still applies
    // when the filter is added.
    void reproduceEnOrdenVisible() {
        Ventana v(parametros(cinco()), ctx());
        v.c->ponerOrden("escuchas");
        QTest::mouseClick(v.c->botonPlay(), Qt::LeftButton);
        QTRY_COMPARE(ids(_motor->h->canciones()), (QList<qint64>{4, 2, 5, 1, 3}));
        QCOMPARE(_motor->h->origen().valor(), QStringLiteral("Pruebas «Mi lista»"));
        QTRY_COMPARE(_motor->h->actual()->id, qint64(4));
        // Shuffle takes the visible songs only.
        v.c->abrirFiltro(true);
        v.c->ponerFiltro("a");
        v.c->botonAleatorio()->click();
        QTRY_VERIFY(_motor->h->canciones().size() == 4);
        // The shuffled order is random, so the ids are sorted before comparing. This proves which
        // songs were taken, with song 5 left out by the "a" filter, and not how they were mixed.
        QList<qint64> mezcladas = ids(_motor->h->canciones());
        std::sort(mezcladas.begin(), mezcladas.end());
        QCOMPARE(mezcladas, (QList<qint64>{1, 2, 3, 4}));
        // A row's tap starts the visible list at that row.
        v.c->lista()->tocar(1);
        QTRY_COMPARE(_motor->h->indice().valor(), 1);
        QCOMPARE(ids(_motor->h->canciones()), (QList<qint64>{4, 2, 1, 3}));
    }

    // reproducir() acts as a toggle once this collection is the one playing: the first call loads
    // the queue, the second pauses and the third resumes. The saved queue shows that pausing did
    // not reload it.
    void playAlternaSiYaSuena() {
        Ventana v(parametros(cinco()), ctx());
        v.c->reproducir();
        QTRY_VERIFY(_motor->h->sonando());
        QTRY_VERIFY(v.c->botonPlay()->sonando());
        const auto cola = _motor->h->cola().valor();
        v.c->reproducir();
        QTRY_VERIFY(!_motor->h->sonando());
        QVERIFY(!v.c->botonPlay()->sonando());
        QCOMPARE(_motor->h->cola().valor(), cola);  // paused, not restarted
        QCOMPARE(_motor->h->actual()->id, qint64(1));
        v.c->reproducir();
        QTRY_VERIFY(_motor->h->sonando());
    }

    // A filter with no matches swaps the list for a message quoting the text, disables shuffle and
    // download, and makes the meta line count the visible songs, here 0.
    void filtroSinCoincidencias() {
        Ventana v(parametros(pruebas::cancionesPrueba(8)), ctx());
        v.c->abrirFiltro(true);
        QVERIFY(v.c->campoFiltro()->isVisible());
        QCOMPARE(v.c->campoFiltro()->placeholderText(), QStringLiteral("Buscar en «Mi lista»"));
        QTest::keyClicks(v.c->campoFiltro(), "zzz");
        QVERIFY(v.c->textoVacio()->isVisible());
        QCOMPARE(v.c->textoVacio()->text(), QStringLiteral("Nada coincide con «zzz»."));
        QVERIFY(!v.c->lista()->isVisible());
        QVERIFY(!v.c->botonAleatorio()->isEnabled());
        QVERIFY(!v.c->botonDescargas()->isEnabled());
        QCOMPARE(v.c->etiquetaMeta()->text(), QStringLiteral("0 canciones"));
        v.c->reproducir();
        v.c->mezclar();
        // Starting playback is asynchronous, so the event loop runs briefly before the queue is
        // checked. Without the wait the check could pass before a wrongly started load had any
        // effect.
        QTest::qWait(20);
        QVERIFY(_motor->h->canciones().isEmpty());
    }

    // An empty collection shows a default text unless the parameters supply a factory, whose
    // widget then takes its place. Finding "vacioPropio" under the page shows that it was adopted
    // into the page's widget tree.
    void vacio() {
        Ventana v(parametros({}), ctx());
        QCOMPARE(v.c->textoVacio()->text(), QStringLiteral("Aquí todavía no hay canciones."));
        QVERIFY(v.c->textoVacio()->isVisible());
        ParametrosColeccion p = parametros({});
        p.vacio = [] {
            auto* l = new QLabel("Nada guardado");
            l->setObjectName("vacioPropio");
            return l;
        };
        Ventana w(p, ctx());
        QVERIFY(!w.c->textoVacio()->isVisible());
        QVERIFY(w.c->findChild<QLabel*>("vacioPropio")->isVisible());
    }

    void descargaTodo() {
        // Songs 1 and 2 on disk; 3 is not.
        QList<Song> l = {cancion(1, "Uno", "X", 1, 60), cancion(2, "Dos", "X", 1, 60),
                         cancion(3, "Tres", "X", 1, 60)};
        // The store expects a JSON index plus one file per id in this folder. QFile does not
        // create missing folders, so the folder must already exist by now; the song files can be
        // empty.
        const QString carpeta = QDir(_dir->ruta()).filePath("descargas");
        QFile indice(QDir(carpeta).filePath("descargas.json"));
        QVERIFY(indice.open(QIODevice::WriteOnly));
        indice.write(songsToJsonTexto(l.mid(0, 2)));
        indice.close();
        for (int id : {1, 2}) {
            QFile f(QDir(carpeta).filePath(QStringLiteral("%1.mp3").arg(id)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // init() already loaded the store while the folder held no songs. Loading again makes it
        // pick up the files just written.
        pruebas::esperar(_descargas->cargar());
        QVERIFY(_descargas->descargada(1));

        ParametrosColeccion p = parametros(l);
        Ventana v(p, ctx());
        QCOMPARE(v.c->botonDescargas()->toolTip(), QStringLiteral("Descargar todo"));
        QVERIFY(v.c->botonDescargas()->isEnabled());
        // Filtered to the downloaded ones: done, even though song 3 is not.
        v.c->ponerFiltro("o");  // "Uno", "Dos"
        QCOMPARE(ids(v.c->visibles()), (QList<qint64>{1, 2}));
        QCOMPARE(v.c->botonDescargas()->toolTip(), QStringLiteral("Descargada"));
        QCOMPARE(v.c->botonDescargas()->accessibleName(), QStringLiteral("Descargada"));
        QVERIFY(!v.c->botonDescargas()->isEnabled());
        v.c->ponerFiltro("");
        v.c->descargarTodo();
        // With the filter cleared the notice counts all three visible songs, including the two
        // already on disk.
        QCOMPARE(v.aviso(), QStringLiteral("Descargando 3 canciones…"));
    }

    // The target is a gap between rows, counted while the moved row is still in place. Moving row
    // 0 to gap 3 of 1, 2, 3, 4, 5 puts song 1 after song 3, which is index 2 once the row is
    // removed. Gap 5 is the end, and row 2 to gap 3 changes nothing.
    void movida_data() {
        QTest::addColumn<int>("desde");
        QTest::addColumn<int>("hasta");
        QTest::addColumn<QList<qint64>>("esperados");
        QTest::newRow("hacia abajo, el hueco cuenta la fila quitada")
            << 0 << 3 << QList<qint64>{2, 3, 1, 4, 5};
        QTest::newRow("hasta el final") << 1 << 5 << QList<qint64>{1, 3, 4, 5, 2};
        QTest::newRow("hacia arriba") << 4 << 0 << QList<qint64>{5, 1, 2, 3, 4};
        QTest::newRow("a su propio hueco") << 2 << 3 << QList<qint64>{1, 2, 3, 4, 5};
    }
    void movida() {
        QFETCH(int, desde);
        QFETCH(int, hasta);
        QFETCH(QList<qint64>, esperados);
        QCOMPARE(ids(Coleccion::movida(pruebas::cancionesPrueba(5), desde, hasta)), esperados);
    }

    // Walks through one whole reordering session: entering, cancelling, failing to save and
    // saving. The same page is used throughout, so each stage also checks that the previous one
    // left nothing behind.
    void ordenarCancelarYGuardar() {
        std::optional<QList<qint64>> guardada;
        bool fallar = true;
        ParametrosColeccion p = parametros(pruebas::cancionesPrueba(8));
        // The co_return further down makes this a coroutine, so the ApiError is stored in the task
        // and surfaces when the page awaits it, not at the call. The captured locals are declared
        // before the window and outlive it.
        p.alOrdenar = [&](QList<Song> l) -> QCoro::Task<> {
            if (fallar) throw ApiError(QStringLiteral("No se pudo guardar el orden."), 500, false);
            guardada = ids(l);
            co_return;
        };
        Ventana v(p, ctx());
        v.c->abrirFiltro(true);
        v.c->ponerFiltro("1");
        v.c->ponerOrden("titulo");

        // Entering clears filter and order; cancelling keeps the page's order.
        QVERIFY(v.c->elegirOpcion("Ordenar canciones"));
        QVERIFY(v.c->ordenandoActivo());
        QVERIFY(v.c->filtro().isEmpty());
        QVERIFY(!v.c->buscando());
        QCOMPARE(v.c->orden(), QStringLiteral("propio"));
        QVERIFY(v.c->listaOrden()->isVisible());
        // Row 0 goes to gap 3, giving 2, 3, 1. salirOrdenar() then has to discard this working
        // copy, so the visible list is back to 1 through 8.
        v.c->moverOrden(0, 3);
        QCOMPARE(ids(v.c->listaOrden()->canciones()).mid(0, 3), (QList<qint64>{2, 3, 1}));
        v.c->salirOrdenar();
        QVERIFY(!v.c->ordenandoActivo());
        QCOMPARE(ids(v.c->visibles()), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));

        // A failed save keeps the mode and the dragged order, and says why.
        v.c->entrarOrdenar();
        QCOMPARE(ids(*v.c->ordenando()).first(), qint64(1));  // a fresh copy
        v.c->moverOrden(7, 0);
        // Awaits the save itself instead of clicking the button, so the assertions run after the
        // callback has failed and the page has handled it.
        pruebas::esperar(v.c->_guardarOrden());
        QVERIFY(v.c->ordenandoActivo());
        QVERIFY(!v.c->guardando());
        QVERIFY(v.c->botonGuardar()->isEnabled());
        QCOMPARE(ids(v.c->listaOrden()->canciones()).first(), qint64(8));
        QCOMPARE(v.aviso(), QStringLiteral("No se pudo guardar el orden."));
        QVERIFY(!guardada);

        // The second attempt saves the order left by the failed one, with song 8 first, without
        // dragging again. That is the reason a failure must not leave the mode.
        fallar = false;
        pruebas::esperar(v.c->_guardarOrden());
        QVERIFY(!v.c->ordenandoActivo());
        QCOMPARE(guardada, (QList<qint64>{8, 1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(v.aviso(), QStringLiteral("Orden guardado"));
    }

    // Freezes a save halfway to inspect the busy state: the button is disabled, its text is empty
    // and a spinner shows. Saving needs a callback that is still pending, hence the wait of 500 on
    // the manual clock.
    void guardandoMuestraElAnillo() {
        pruebas::RelojManual reloj;
        ParametrosColeccion p = parametros(pruebas::cancionesPrueba(3));
        p.alOrdenar = [](QList<Song>) -> QCoro::Task<> { co_await ui::esperar(500); };
        Ventana v(p, ctx());
        v.c->entrarOrdenar();
        // QCoro tasks start running at the call, so the page is already saving when this returns.
        // The task is kept and awaited only after the clock has advanced; awaiting it earlier
        // would block on a clock nobody moves.
        auto tarea = v.c->_guardarOrden();
        QVERIFY(v.c->guardando());
        QVERIFY(!v.c->botonGuardar()->isEnabled());
        QVERIFY(v.c->botonGuardar()->text().isEmpty());
        QVERIFY(v.c->botonGuardar()->findChild<ui::Girador*>()->isVisible());
        reloj.avanzar(500);
        pruebas::esperar(std::move(tarea));
        QVERIFY(!v.c->guardando());
        QVERIFY(!v.c->ordenandoActivo());
    }

    // Pulling the page down with the mouse shows the indicator and reloads.
    void tirarConElRatonRecarga() {
        ParametrosColeccion p = parametros(pruebas::cancionesPrueba(3));
        int recargas = 0;
        p.alRecargar = [&recargas]() -> QCoro::Task<> {
            ++recargas;
            co_return;
        };
        Ventana v(p, ctx());
        // The simulated drag needs a window that is really on screen, so exposure is awaited
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&v.w));
        QVERIFY(pruebas::tirarParaRefrescar(v.c->area()));
        QTRY_COMPARE(recargas, 1);
    }

    // An open pop-up menu is in the accessibility tree, under the
    // application as windows are, with every entry named.
    void menuEnElArbolAccesible() {
        ui::instalarAccesibilidad();
        ParametrosColeccion p = parametros(pruebas::cancionesPrueba(8));
        p.rutaWeb = QStringLiteral("/playlist/1");
        Ventana v(p, ctx());
        QVERIFY(QTest::qWaitForWindowExposed(&v.w));
        QMenu* m = v.c->menuOrden();
        // popup() returns at once, unlike exec(), which would block the test until the menu
        // closed.
        m->popup(v.c->botonOrden()->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(m->isVisible());
        QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
        QAccessibleInterface* menu = nullptr;
        // The menu is identified by its QObject, not by position, as the application's other
        // windows are children too. After closing, the same walk must no longer meet it.
        for (int i = 0; i < app->childCount(); ++i)
            if (app->child(i) && app->child(i)->object() == m) menu = app->child(i);
        QVERIFY(menu);
        QCOMPARE(app->indexOfChild(menu) >= 0, true);
        QCOMPARE(menu->text(QAccessible::Name), QStringLiteral("Ordenar"));
        QStringList entradas;
        for (int i = 0; i < menu->childCount(); ++i)
            entradas << menu->child(i)->text(QAccessible::Name);
        QCOMPARE(entradas, QStringList({"Orden de la lista", "Título (A-Z)", "Artista (A-Z)",
                                        "Más escuchadas", "Duración"}));
        m->close();
        QTRY_VERIFY(!m->isVisible());
        for (int i = 0; i < app->childCount(); ++i)
            QVERIFY(app->child(i)->object() != m);
    }

    // Opening the filter adds its row below the actions and moves nothing above.
    void filtroNoMueveLasAcciones() {
        theme::aplicar(*qApp, theme::temaLunavox());
        // Just short of filling the window: the filter's row makes it scroll.
        Ventana v(parametros(pruebas::cancionesPrueba(8)), ctx(), {900, 1600});
        QVERIFY(QTest::qWaitForWindowExposed(&v.w));
        // Leaves 4 pixels to spare over the content's preferred height, so there is no scroll bar
        // yet but any added row overflows. The tall initial size lets the layout settle before it
        // is measured.
        v.w.resize(900, v.c->area()->widget()->sizeHint().height() + 4);
        QTRY_VERIFY(!v.c->area()->verticalScrollBar()->isVisible());
        QWidget* fila = v.c->botonFiltro()->parentWidget();
        // Positions are taken relative to the window, so a shift caused by scrolling shows up as
        // well as one caused by the layout.
        const QPoint antes = fila->mapTo(&v.w, QPoint(0, 0));
        const QPoint boton = v.c->botonFiltro()->mapTo(&v.w, QPoint(0, 0));
        v.c->abrirFiltro(true);
        QTRY_VERIFY(v.c->campoFiltro() && v.c->campoFiltro()->isVisible());
        // Gives a late relayout or automatic scroll time to happen; comparing straight away could
        // miss the movement.
        QTest::qWait(50);
        QCOMPARE(fila->mapTo(&v.w, QPoint(0, 0)), antes);
        QCOMPARE(v.c->botonFiltro()->mapTo(&v.w, QPoint(0, 0)), boton);
    }

    // While a row is dragged by its handle, a line in the accent marks where it lands.
    void arrastreMuestraDondeCae() {
        ParametrosColeccion p = parametros(pruebas::cancionesPrueba(4));
        p.alOrdenar = [](QList<Song>) -> QCoro::Task<> { co_return; };
        Ventana v(p, ctx());
        v.c->entrarOrdenar();
        ui::ListaOrden* l = v.c->listaOrden();
        QWidget* vp = l->viewport();
        const QPoint asa = l->asa(0).center();
        QTest::mousePress(vp, Qt::LeftButton, {}, asa);
        // The pointer stops 20 pixels below the top of the third row, still nearer to gap 2 than
        // to gap 3. The button stays pressed until the end because the line is checked during the
        // drag.
        QTest::mouseMove(vp, QPoint(asa.x(), 2 * ui::ListaOrden::kAlto + 20));
        QCOMPARE(l->hueco(), 2);
        const QImage img = vp->grab().toImage();
        // The gap's edge is a position in the content, so the scroll offset is subtracted to get a
        // row of the grabbed viewport.
        const int y = l->hueco() * ui::ListaOrden::kAlto - l->verticalScrollBar()->value();
        const QColor linea =
            img.pixelColor(img.width() / 2 * img.devicePixelRatio(), y * img.devicePixelRatio());
        // Red and green may each differ from the accent by less than 40, which leaves room for
        // blending at the line's edges.
        QVERIFY2(std::abs(linea.red() - theme::kAcento.red()) < 40 &&
                     std::abs(linea.green() - theme::kAcento.green()) < 40,
                 qPrintable(linea.name()));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(asa.x(), 2 * ui::ListaOrden::kAlto + 20));
    }

    // Rows can be moved by handle or keyboard, but a drag on the row's body must leave the order
    // alone. All three act on the same list, so each expected order starts from the previous
    // result.
    void arrastreSoloPorElAsa() {
        ParametrosColeccion p = parametros(pruebas::cancionesPrueba(4));
        p.alOrdenar = [](QList<Song>) -> QCoro::Task<> { co_return; };
        Ventana v(p, ctx());
        v.c->entrarOrdenar();
        ui::ListaOrden* l = v.c->listaOrden();
        QWidget* vp = l->viewport();
        const QRect fila0 = l->visualRect(l->model()->index(0, 0));
        const QRect fila2 = l->visualRect(l->model()->index(2, 0));
        // Dragging the row's body does nothing.
        QTest::mousePress(vp, Qt::LeftButton, {}, fila0.center() - QPoint(100, 0));
        QTest::mouseMove(vp, fila2.bottomLeft() + QPoint(100, -2));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, fila2.bottomLeft() + QPoint(100, -2));
        QCOMPARE(ids(*v.c->ordenando()), (QList<qint64>{1, 2, 3, 4}));
        // By the handle it moves: dropped below the third row.
        const QPoint asa = l->asa(0).center();
        QTest::mousePress(vp, Qt::LeftButton, {}, asa);
        // Just above the bottom of the third row the nearest gap is 3, so song 1 lands after song
        // 3: 2, 3, 1, 4.
        QTest::mouseMove(vp, QPoint(asa.x(), fila2.bottom() - 2));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(asa.x(), fila2.bottom() - 2));
        QCOMPARE(ids(*v.c->ordenando()), (QList<qint64>{2, 3, 1, 4}));
        // And from the keyboard.
        l->setCurrentIndex(l->model()->index(3, 0));
        // Ctrl+Up moves the current row up by one: song 1 is not touched directly, but song 4 at
        // row 3 passes it, giving 2, 3, 4, 1.
        QTest::keyClick(l, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(ids(*v.c->ordenando()), (QList<qint64>{2, 3, 4, 1}));
    }

    // The title in the top bar fades in once scrolling goes past the threshold. The state flips at
    // once while the opacity follows over kAnimBarra, so both are checked separately.
    void barraCompacta() {
        pruebas::RelojManual reloj;
        Ventana v(parametros(pruebas::cancionesPrueba(40)), ctx());
        QScrollBar* barra = v.c->area()->verticalScrollBar();
        QVERIFY(barra->maximum() > 400);
        QVERIFY(!v.c->compacta());
        // The comparison is strict: exactly at the threshold the bar is still expanded, and one
        // pixel more makes it compact.
        barra->setValue(Coleccion::kUmbralCompacta);
        QVERIFY(!v.c->compacta());
        barra->setValue(Coleccion::kUmbralCompacta + 1);
        QVERIFY(v.c->compacta());
        reloj.avanzar(Coleccion::kAnimBarra / 2);
        QVERIFY(v.c->opacidadTituloBarra() > 0 && v.c->opacidadTituloBarra() < 1);
        // Together with the earlier half this goes beyond the duration, so the opacity must stop
        // at exactly 1.0.
        reloj.avanzar(Coleccion::kAnimBarra);
        QCOMPARE(v.c->opacidadTituloBarra(), 1.0);
        barra->setValue(0);
        QVERIFY(!v.c->compacta());
        reloj.avanzar(Coleccion::kAnimBarra);
        QCOMPARE(v.c->opacidadTituloBarra(), 0.0);
        // The bar lies over the page and the header leaves it room.
        QCOMPARE(v.c->barra()->geometry().top(), 0);
        QVERIFY(v.c->cabecera()->findChildren<QWidget*>().first()->geometry().top() >=
                theme::kAltoBarraSuperior);
    }

    // A width of 720 is still narrow and 721 is wide. The cover side is 198 at 360, which is 0.55
    // of the width; it stays at 232 for 720 and 721 and never falls under 160, as the 200 row
    // shows.
    void anchaYPortada_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("ancha");
        QTest::addColumn<int>("lado");
        QTest::newRow("estrecha 360") << 360 << false << 198;
        QTest::newRow("720 aún estrecha") << 720 << false << 232;
        QTest::newRow("721 ancha") << 721 << true << 232;
        QTest::newRow("200 al mínimo") << 200 << false << 160;
    }
    void anchaYPortada() {
        QFETCH(int, ancho);
        QFETCH(bool, ancha);
        QFETCH(int, lado);
        QCOMPARE(Coleccion::_tamPortada(ancho), lado);
        ParametrosColeccion p = parametros(pruebas::cancionesPrueba(3));
        int pedido = 0;
        // The page asks this factory for its cover and passes the side it wants. Recording it
        // shows that the built page uses the same size that _tamPortada computes.
        p.portada = [&pedido](int l) {
            pedido = l;
            return new QWidget;
        };
        // A window cannot be narrower than its page's layout allows.
        if (ancho < 360) return;
        Ventana v(p, ctx(), QSize(ancho, 700));
        QCOMPARE(v.c->ancha(), ancha);
        QCOMPARE(pedido, lado);
        // Narrow pages centre the title and use the small headline style; wide ones do not centre
        // it and use the large one.
        QCOMPARE(bool(v.c->etiquetaTitulo()->alignment() & Qt::AlignHCenter), !ancha);
        const QFont titular =
            theme::fuente(ancha ? theme::Estilo::TitularGrande : theme::Estilo::TitularPequeno);
        QCOMPARE(v.c->etiquetaTitulo()->font().pointSizeF(), titular.pointSizeF());
        QCOMPARE(v.c->etiquetaTitulo()->font().weight(), QFont::Black);
    }

    // Filter text and order must survive a reload in both ways it can happen: state copied into a
    // new page, and new parameters given to the existing one. In both, the new song is filtered
    // and sorted with the rest.
    void estadoSobreviveAUnaRecarga() {
        // Seven songs, so that the filter exists; the two extra ones hold no "a".
        QList<Song> siete = cinco();
        siete << cancion(7, "Eco", "Eco", 1, 1) << cancion(8, "Ocho", "Eco", 2, 1);
        Ventana v(parametros(siete), ctx());
        v.c->abrirFiltro(true);
        v.c->ponerFiltro("a");
        v.c->ponerOrden("escuchas");
        // The reload brings a new song that matches.
        QList<Song> nuevas = siete;
        // "Zafiro" contains an "a" and has 1000 plays, so it must appear ahead of song 4 with its
        // 900.
        nuevas << cancion(6, "Zafiro", "Nadie", 1000, 10);
        Ventana w(parametros(nuevas), ctx());
        w.c->restaurar(v.c->estado());
        QVERIFY(w.c->buscando());
        QCOMPARE(w.c->campoFiltro()->text(), QStringLiteral("a"));
        QCOMPARE(ids(w.c->visibles()), (QList<qint64>{6, 4, 2, 1, 3}));
        // The same through new parameters on the same page.
        v.c->ponerParametros(parametros(nuevas));
        QCOMPARE(ids(v.c->visibles()), (QList<qint64>{6, 4, 2, 1, 3}));
        QCOMPARE(v.c->orden(), QStringLiteral("escuchas"));
    }
};

// Supplies main() with an application object, which the widgets need. The .moc include has to
// follow the class, because Q_OBJECT is used in a .cpp file and its generated code needs the full
// definition.
QTEST_MAIN(TstColeccion)
#include "tst_coleccion.moc"
