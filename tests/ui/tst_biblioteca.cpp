/*
 * Checks the library page and the history page through real widgets, against a local service and
 * the preferences store. The service starts once; init then gives each test, and each data row, a
 * new engine, reset preferences and an API pointed back at the service. A test prepares the
 * session or the preferences, builds the page from them and compares what it lists and shows.
 * Preferencias and Api are singletons that carry state across tests, so that reset has to come
 * before a page is built. The sorting, subtitle and column helpers are tested as plain functions.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "plataforma/almacen_seguro.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "session.h"
#include "ui/componentes_paginas.h"
#include "ui/navegador.h"
#include "ui/screens/biblioteca.h"

using namespace lunavox;
using ui::biblioteca::columnasRejilla;

namespace {

// Shows the page in a window of known size, so visibility and geometry can be checked. The layout
// makes raiz the parent of pantalla, which therefore dies with it. A test declares its Session
// before the Ventana: locals are destroyed in reverse order, and the context points to that
// session.
struct Ventana {
    QWidget raiz;
    ui::PantallaBiblioteca* pantalla;

    Ventana(ui::Contexto ctx, int ancho = 800) {
        auto* v = new QVBoxLayout(&raiz);
        v->setContentsMargins(0, 0, 0, 0);
        pantalla = new ui::PantallaBiblioteca(ctx);
        v->addWidget(pantalla);
        raiz.resize(ancho, 900);
        raiz.show();
        QCoreApplication::processEvents();
    }
    QStringList titulos() const {
        QStringList r;
        for (const auto& e : pantalla->entradas())
            r << e.titulo;
        return r;
    }
};

Playlist playlist(qint64 id, const QString& titulo, qint64 canciones) {
    Playlist p;
    p.id = id;
    p.title = titulo;
    p.songCount = canciones;
    return p;
}

QStringList titulosDe(const QList<Playlist>& l) {
    QStringList r;
    for (const Playlist& p : l)
        r << p.title;
    return r;
}

}  // namespace

class TstBiblioteca : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    // Pages are given a raw pointer taken from it, so it has to outlive them: windows are locals
    // of the test and are gone before cleanup runs.
    std::unique_ptr<pruebas::MotorPrueba> _motor;

    // Waits for the login before asking for the library, and for the refresh before returning, so
    // mias() and seguidas() can serve as expected values.
    void entrar(Session& s) {
        pruebas::esperar(s.login(QStringLiteral("ana@demo.lunavox"), pruebas::ServicioLunavox::kClaveDemo));
        pruebas::esperar(s.refrescarBiblioteca());
    }

private slots:
    void initTestCase() {
        ui::Navegador::sinAnimaciones(true);
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
    }
    void init() {
        _motor = std::make_unique<pruebas::MotorPrueba>();
        // Replaced for each test, before the preferences load or a Session exists, so neither can
        // meet the store left by the test before.
        plataforma::Registro::i().registrar<plataforma::AlmacenSeguro>(
            std::make_unique<pruebas::LlaveroMemoria>());
        Preferencias::i().reiniciar();
        pruebas::esperar(Preferencias::i().cargar());
        // historialSinConexion leaves the API on a dead port, and the next test needs the service
        // again.
        _servicio.apuntarApi();
    }
    void cleanup() { _motor.reset(); }

    // Signed out with nothing on this computer: "Descargas" alone, no chips,
    // the sign-in card after it.
    void sinSesionSoloDescargas() {
        Session sesion;
        Ventana v({.sesion = &sesion, .audio = _motor->h.get()});
        QCOMPARE(v.titulos(), QStringList{QStringLiteral("Descargas")});
        QCOMPARE(v.pantalla->secciones(), QStringList{QStringLiteral("todo")});
        QVERIFY(!v.pantalla->filaChips()->isVisible());
        QVERIFY(v.pantalla->tarjetaSesion()->isVisible());
        QVERIFY(!v.pantalla->botonCrear()->isVisible());
    }

    // Signed in: the fixed entries first, then own and followed playlists;
    // every section is offered.
    void conSesion() {
        Session sesion;
        entrar(sesion);
        Ventana v({.sesion = &sesion, .audio = _motor->h.get()});
        const QStringList t = v.titulos();
        QCOMPARE(t.mid(0, 4),
                 (QStringList{"Tus favoritas", "Tu resumen", "Escuchado recientemente", "Descargas"}));
        QCOMPARE(v.pantalla->entradas().at(0).subtitulo,
                 QStringLiteral("Playlist · %1 canciones").arg(sesion.usuario()->favorites));
        QCOMPARE(t.size(), 4 + sesion.mias().size() + sesion.seguidas().size());
        QVERIFY(v.pantalla->filaChips()->isVisible());
        QVERIFY(!v.pantalla->tarjetaSesion()->isVisible());
        QVERIFY(v.pantalla->botonCrear()->isVisible());
        v.pantalla->ponerSeccion(QStringLiteral("mias"));
        QCOMPARE(v.titulos(), titulosDe(sesion.mias()));
    }

    // A section that stops being offered falls back to "todo".
    void seccionVuelveATodo_data() {
        QTest::addColumn<bool>("cerrarSesion");
        QTest::newRow("signed out from Creadas por ti") << true;
        QTest::newRow("last artist unfollowed") << false;
    }
    // alternarArtista is a toggle. In the second row the first call follows Aimer, which makes
    // "artistas" available without a session, and the later call unfollows, leaving no artist.
    void seccionVuelveATodo() {
        QFETCH(bool, cerrarSesion);
        Session sesion;
        if (cerrarSesion)
            entrar(sesion);
        else
            Preferencias::i().alternarArtista(QStringLiteral("Aimer"));
        Ventana v({.sesion = &sesion, .audio = _motor->h.get()});
        const QString seccion = cerrarSesion ? QStringLiteral("mias") : QStringLiteral("artistas");
        v.pantalla->ponerSeccion(seccion);
        QCOMPARE(v.pantalla->seccion(), seccion);
        if (cerrarSesion)
            pruebas::esperar(sesion.logout());
        else
            Preferencias::i().alternarArtista(QStringLiteral("Aimer"));
        // The page may react only after events have run, hence the retry. Both rows end signed out
        // and with no artist, so "Descargas" is the one entry left.
        QTRY_COMPARE(v.pantalla->seccion(), QStringLiteral("todo"));
        QCOMPARE(v.titulos(), QStringList{QStringLiteral("Descargas")});
    }

    // The rows share one input: b with 3 songs, C with 10 and a with 5. By count that is 10, 5, 3,
    // so C, a, b. Comparing by character code would put C before a and b, and LiSA before aimer,
    // so the name row fails if case counts.
    void orden_data() {
        QTest::addColumn<QString>("orden");
        QTest::addColumn<QStringList>("playlists");
        QTest::addColumn<QStringList>("artistas");
        QTest::newRow("recientes keeps the session's order")
            << "recientes" << QStringList{"b", "C", "a"} << QStringList{"LiSA", "aimer"};
        QTest::newRow("by song count, largest first; artists as followed")
            << "canciones" << QStringList{"C", "a", "b"} << QStringList{"LiSA", "aimer"};
        QTest::newRow("by name, ignoring case")
            << "nombre" << QStringList{"a", "b", "C"} << QStringList{"aimer", "LiSA"};
        QTest::newRow("unknown stored value reads as recientes")
            << "???" << QStringList{"b", "C", "a"} << QStringList{"LiSA", "aimer"};
    }
    void orden() {
        QFETCH(QString, orden);
        QFETCH(QStringList, playlists);
        QFETCH(QStringList, artistas);
        const QList<Playlist> l{playlist(1, "b", 3), playlist(2, "C", 10), playlist(3, "a", 5)};
        QCOMPARE(titulosDe(ui::biblioteca::ordenarPlaylists(l, orden)), playlists);
        QCOMPARE(ui::biblioteca::ordenarArtistas({"LiSA", "aimer"}, orden), artistas);
    }

    // The listener's id is 7 in each row. The first row sets isOwner with owner id 99, the second
    // clears it with owner id 7, so either mark is enough for "Tuya"; the owner's name shows when
    // both are missing.
    void subtituloPlaylist_data() {
        QTest::addColumn<bool>("esDueno");
        QTest::addColumn<qint64>("dueno");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("isOwner") << true << qint64(99) << "Playlist · Tuya · 4 canciones";
        QTest::newRow("owner id is the listener") << false << qint64(7) << "Playlist · Tuya · 4 canciones";
        QTest::newRow("someone else's") << false << qint64(99) << "Playlist · Berta · 4 canciones";
    }
    void subtituloPlaylist() {
        QFETCH(bool, esDueno);
        QFETCH(qint64, dueno);
        QFETCH(QString, esperado);
        Playlist p = playlist(1, "x", 4);
        p.isOwner = esDueno;
        p.ownerId = dueno;
        p.owner = QStringLiteral("Berta");
        QCOMPARE(ui::biblioteca::subtituloPlaylist(p, qint64(7)), esperado);
    }

    // Blanks keep every entry; a search that matches nothing says so with
    // the text as typed; the match ignores case and covers fixed entries.
    void busqueda() {
        Session sesion;
        Preferencias::i().alternarArtista(QStringLiteral("Aimer"));
        Preferencias::i().alternarArtista(QStringLiteral("LiSA"));
        Ventana v({.sesion = &sesion, .audio = _motor->h.get()});
        const QStringList todas = v.titulos();
        // Artists are listed latest first: Aimer was followed before LiSA.
        QCOMPARE(todas, (QStringList{"Descargas", "LiSA", "Aimer"}));
        v.pantalla->abrirBuscador(true);
        v.pantalla->ponerBusqueda(QStringLiteral("   "));
        QCOMPARE(v.titulos(), todas);
        QVERIFY(!v.pantalla->textoVacio()->isVisible());
        v.pantalla->ponerBusqueda(QStringLiteral(" lis"));
        QCOMPARE(v.titulos(), QStringList{QStringLiteral("LiSA")});
        v.pantalla->ponerBusqueda(QStringLiteral("  Zz "));
        QVERIFY(v.titulos().isEmpty());
        QVERIFY(v.pantalla->textoVacio()->isVisible());
        QCOMPARE(v.pantalla->textoVacio()->text(), QStringLiteral("Nada coincide con «  Zz »."));
        // Closing the search clears it.
        v.pantalla->abrirBuscador(false);
        QCOMPARE(v.titulos(), todas);
        QCOMPARE(v.pantalla->campoBusqueda()->text(), QString());
    }

    // The rows agree with (width - 16) / 150, rounded down and at least 2: 466 gives 450 / 150 =
    // 3, 465 gives 449 / 150 = 2, and 300 would give 1.
    void columnas_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        QTest::newRow("500") << 500 << 3;
        QTest::newRow("300 still 2") << 300 << 2;
        QTest::newRow("466, the last width of 3") << 466 << 3;
        QTest::newRow("465") << 465 << 2;
        QTest::newRow("1000") << 1000 << 6;
    }
    void columnas() {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        QCOMPARE(columnasRejilla(ancho), columnas);
    }

    // The grid as laid out: cells w / columns wide and w / columns + 58 high.
    void rejillaEnPantalla() {
        Session sesion;
        Preferencias::i().alternarArtista(QStringLiteral("Aimer"));
        Preferencias::i().alternarArtista(QStringLiteral("LiSA"));
        Preferencias::i().alternarArtista(QStringLiteral("Eve"));
        Preferencias::i().cambiarBibliotecaEnRejilla(true);
        // The view is 32 px narrower than the window, so 532 leaves the 500 checked next.
        Ventana v({.sesion = &sesion, .audio = _motor->h.get()}, 500 + 32);
        QCOMPARE(v.pantalla->vista()->width(), 500);
        QCOMPARE(v.pantalla->columnas(), 3);
        // After 16 px are taken off, 484 / 3 leaves 161 px for a cell. Descargas and the three
        // artists fill two rows, so the height is 2 * (161 + 58) = 438.
        const int celda = (500 - 16) / 3;
        QCOMPARE(v.pantalla->vista()->height(), 2 * (celda + 58));  // 4 entries in 3 columns
        auto* t = v.pantalla->vista()->findChildren<ui::Tarjeta*>().value(0);
        QVERIFY(t);
        QCOMPARE(t->width(), celda);
        // The accessible name tells what a press will do, not the current view, so it says "lista"
        // while the grid is shown.
        QCOMPARE(v.pantalla->botonVista()->accessibleName(), QStringLiteral("Ver como lista"));
        v.pantalla->alternarVista();
        QVERIFY(!Preferencias::i().bibliotecaEnRejilla());
        QCOMPARE(v.pantalla->botonVista()->accessibleName(), QStringLiteral("Ver como rejilla"));
    }

    // Signed in without a connection: the local history labelled "EN ESTE
    // DISPOSITIVO" when there is one, else the error with a retry.
    void historialSinConexion_data() {
        QTest::addColumn<bool>("conLocal");
        QTest::newRow("with a local history") << true;
        QTest::newRow("without one") << false;
    }
    // The session signs in while the service still answers and the API is moved only afterwards,
    // so the page has a signed-in user whose requests fail.
    void historialSinConexion() {
        QFETCH(bool, conLocal);
        Session sesion;
        entrar(sesion);
        if (conLocal)
            for (const Song& s : pruebas::cancionesPrueba(3))
                Preferencias::i().apuntarEscucha(s);
        Api::i().ponerBase(QStringLiteral("http://127.0.0.1:9/api/v1"));  // nothing listens there
        ui::PantallaHistorial h({.sesion = &sesion, .audio = _motor->h.get()});
        h.resize(800, 900);
        h.show();
        if (conLocal) {
            QTRY_VERIFY_WITH_TIMEOUT(h.coleccion(), 10000);
            QVERIFY(h.local());
            QCOMPARE(h.coleccion()->parametros().etiqueta,
                     std::optional<QString>(QStringLiteral("EN ESTE DISPOSITIVO")));
            QCOMPARE(h.coleccion()->parametros().canciones.size(), 3);
            // Its own action clears it, and the page empties at once.
            QVERIFY(h.coleccion()->opcionesMas().contains(
                QStringLiteral("Borrar el historial de este dispositivo")));
            QVERIFY(h.coleccion()->elegirOpcion(QStringLiteral("Borrar el historial de este dispositivo")));
            QTRY_VERIFY(h.coleccion()->parametros().canciones.isEmpty());
            QVERIFY(Preferencias::i().historial().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(h.cargando()->estado(), ui::CargandoBase::Estado::Error, 10000);
            ui::ErrorReintentar* error = nullptr;
            // The assignment sits inside the retried expression, so the widget is looked up again
            // at each try, and a null result stops the condition before boton() is called.
            QTRY_VERIFY((error = h.findChild<ui::ErrorReintentar*>()) && error->boton()->isVisible());
        }
    }
};

QTEST_MAIN(TstBiblioteca)
#include "tst_biblioteca.moc"
