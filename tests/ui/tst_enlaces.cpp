/*
 * Checks how links are read, opened, received from outside and shared. leerEnlace() turns a text
 * into a destination, and abrirEnlace() shows it in the current tab or hands it to the browser
 * when no page can be made. Links that come before there is a tab are held by recibirEnlace()
 * until abrirEnlacesRecibidos() is called. The platform services are replaced by recorders in a
 * registry shared by the whole process, so tests that depend on it empty it first.
 */
#include <QtTest>

#include "plataforma/registro.h"
#include "reloj_manual.h"
#include "servicios_falsos.h"
#include "sitio.h"
#include "ui/barra_superior.h"
#include "ui/enlaces.h"
#include "ui/nav.h"
#include "ui/navegador.h"

using namespace lunavox;
using Tipo = ui::DestinoEnlace::Tipo;

class TstEnlaces : public QObject {
    Q_OBJECT

private slots:
    void leer_data() {
        QTest::addColumn<QString>("enlace");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("navegador");
        // Expected addresses are built from the configured origin, so the table holds whatever
        // site the program points to.
        const QString o = sitio::origen();
        QTest::newRow("origen + /song/123") << o + "/song/123" << int(Tipo::Cancion) << 123ll << ""
                                            << "";
        QTest::newRow("/song/123 sin origen") << "/song/123" << int(Tipo::Cancion) << 123ll << ""
                                              << "";
        // The id is read by its name in the query, and what follows it is ignored.
        QTest::newRow("song.php con más detrás")
            << "/pages/song.php?id=9&t=3" << int(Tipo::Cancion) << 9ll << ""
            << "";
        QTest::newRow("playlist") << "/playlist/44" << int(Tipo::Playlist) << 44ll << ""
                                  << "";
        QTest::newRow("playlist.php") << o + "/pages/playlist.php?id=5" << int(Tipo::Playlist) << 5ll << ""
                                      << "";
        // Reading stops at the first character that is not a digit, so "8x" gives 8 and is not
        // turned away.
        QTest::newRow("album") << "/album/8x" << int(Tipo::Album) << 8ll << ""
                               << "";
        QTest::newRow("user.php") << "/pages/user.php?u=ana_1" << int(Tipo::Usuario) << 0ll << "ana_1"
                                  << "";
        // A dot cannot be part of a user name, so the name ends before it: "ana.b" gives "ana".
        QTest::newRow("usuario con punto") << "/u/ana.b" << int(Tipo::Usuario) << 0ll << "ana"
                                           << "";
        // Paths are matched with their exact case. One that is not recognised goes to the browser,
        // and a relative one is completed with the origin first.
        QTest::newRow("mayúsculas no valen")
            << "/Song/1" << int(Tipo::Navegador) << 0ll << "" << o + "/Song/1";
        QTest::newRow("ruta desconocida")
            << "/podcast" << int(Tipo::Navegador) << 0ll << "" << o + "/podcast";
        QTest::newRow("otro sitio") << "https://otro.example/song/1" << int(Tipo::Navegador) << 0ll << ""
                                    << "https://otro.example/song/1";
        QTest::newRow("página del sitio")
            << o + "/ayuda" << int(Tipo::Navegador) << 0ll << "" << o + "/ayuda";
    }
    void leer() {
        QFETCH(QString, enlace);
        QFETCH(int, tipo);
        QFETCH(qint64, id);
        QFETCH(QString, usuario);
        QFETCH(QString, navegador);
        const ui::DestinoEnlace d = ui::leerEnlace(enlace);
        QCOMPARE(int(d.tipo), tipo);
        QCOMPARE(d.id, id);
        QCOMPARE(d.usuario, usuario);
        // The address is compared for browser destinations alone, where it is what gets opened.
        if (d.tipo == Tipo::Navegador) QCOMPARE(d.direccion.toString(), navegador);
    }

    void abrirDentroOFuera() {
        pruebas::RelojManual reloj;
        ui::Navegador::sinAnimaciones(true);
        plataforma::Registro::i().vaciar();
        auto abridor = std::make_unique<pruebas::AbridorAnotador>();
        // Taken before the move into the registry, which owns the recorder from then on.
        auto* anotador = abridor.get();
        plataforma::Registro::i().registrar<plataforma::AbridorUrl>(std::move(abridor));
        // Uses the key of the first tab, and tab 0 is then selected, so links opened below land in
        // this navigator.
        ui::Navegador tab(&AppNav::claves()[0]);
        AppNav::pestana().poner(0);
        // The base page counts as one, so a count of 2 later means that exactly one page was
        // opened on top.
        tab.poner(new QWidget);
        // Pages that make a song page and no album page.
        struct Paginas : ui::Paginas {
            QList<ui::Destino> pedidos;
            QWidget* pagina(const ui::Destino& d) override {
                pedidos << d;
                // The null for albums is what sends the link outside: the page is asked for first,
                // and the browser is the fallback.
                return d.tipo == ui::Destino::Tipo::Album ? nullptr : new ui::PaginaSimple(d.titulo);
            }
        } paginas;
        const ui::Contexto ctx{.paginas = &paginas};

        ui::abrirEnlace(ctx, QStringLiteral("/song/12"));
        reloj.procesar();
        QCOMPARE(tab.cuantas(), 2);
        QCOMPARE(paginas.pedidos.size(), 1);
        QCOMPARE(paginas.pedidos[0].id, 12);
        QVERIFY(anotador->abiertas.isEmpty());
        // An album page that is not built yet goes to the site.
        ui::abrirEnlace(ctx, QStringLiteral("/album/3"));
        reloj.procesar();
        QCOMPARE(tab.cuantas(), 2);
        QCOMPARE(anotador->abiertas, QList<QUrl>{QUrl(sitio::origen() + "/album/3")});
        // Only web addresses reach the browser.
        ui::abrirEnlace(ctx, QStringLiteral("https://otro.example/x"));
        ui::abrirEnlace(ctx, QStringLiteral("javascript:alert(1)"));
        // Two links were opened and the count rose from 1 to 2, so the script address was dropped
        // without reaching the browser.
        QCOMPARE(anotador->abiertas.size(), 2);
        QCOMPARE(anotador->abiertas.last(), QUrl("https://otro.example/x"));
    }

    // Links from another start of the program: only the site's own are taken.
    void delSitio_data() {
        QTest::addColumn<QString>("enlace");
        QTest::addColumn<bool>("tomado");
        const QString o = sitio::origen();
        QTest::newRow("canción con el origen") << o + "/song/12" << true;
        QTest::newRow("playlist sin origen") << "/playlist/3" << true;
        // A full address on the site is taken even without a screen for it, whereas the bare
        // "/podcast" below is not: a path alone could just as well be a local file.
        QTest::newRow("página del sitio sin pantalla") << o + "/podcast" << true;
        QTest::newRow("el origen solo") << o << true;
        QTest::newRow("ruta sin pantalla") << "/podcast" << false;
        QTest::newRow("archivo") << "/home/ana/cancion.mp3" << false;
        QTest::newRow("otro sitio") << "https://otro.example/song/12" << false;
        // The text begins with the origin, yet the extra 0 makes it a different place. Comparing
        // the beginning of the text would not be enough.
        QTest::newRow("otro puerto con el origen delante") << o + "0/song/12" << false;
    }
    void delSitio() {
        QFETCH(QString, enlace);
        QFETCH(bool, tomado);
        QCOMPARE(ui::esEnlaceDelSitio(enlace), tomado);
    }

    // A link that arrives before the shell waits for it, and shows in the full window.
    void recibidoAntesDelShell() {
        pruebas::RelojManual reloj;
        ui::Navegador::sinAnimaciones(true);
        plataforma::Registro::i().vaciar();
        // The test needs a start with no navigator, or the link would have somewhere to go at
        // once.
        QVERIFY(!AppNav::actual());
        struct Paginas : ui::Paginas {
            QWidget* pagina(const ui::Destino& d) override { return new ui::PaginaSimple(d.titulo); }
        } paginas;
        // True means the link was taken and is being held. The refused one below must not be kept,
        // or a second page would open later.
        QVERIFY(ui::recibirEnlace(QStringLiteral("/song/12")));
        QVERIFY(!ui::recibirEnlace(QStringLiteral("https://otro.example/song/12")));
        // Starts in the mini window to show that opening a held link brings back the full one.
        AppNav::modoMini().poner(true);
        {
            ui::Navegador tab(&AppNav::claves()[0]);
            AppNav::pestana().poner(0);
            tab.poner(new QWidget);
            ui::abrirEnlacesRecibidos({.paginas = &paginas});
            reloj.procesar();
            // One page on top of the base: the held link was opened once, and the foreign one left
            // no trace.
            QCOMPARE(tab.cuantas(), 2);
            QVERIFY(!AppNav::modoMini().valor());
            // Once opened it is gone.
            ui::abrirEnlacesRecibidos({.paginas = &paginas});
            reloj.procesar();
            QCOMPARE(tab.cuantas(), 2);
        }
        // The tab has been destroyed by now and nothing is waiting, so an empty context must be
        // enough.
        ui::abrirEnlacesRecibidos({});
    }

    void compartir() {
        plataforma::Registro::i().vaciar();
        auto hoja = std::make_unique<pruebas::HojaAnotadora>();
        auto* anotadora = hoja.get();
        plataforma::Registro::i().registrar<plataforma::HojaCompartir>(std::move(hoja));
        // Runs the event loop until the sharing task ends, so the recorder can be read on the next
        // line.
        QCoro::waitFor(ui::compartir(nullptr, QStringLiteral("Gurenge — LiSA"), QStringLiteral("/song/12")));
        QCOMPARE(anotadora->compartidos.size(), 1);
        QCOMPARE(anotadora->compartidos[0].first, QStringLiteral("Gurenge — LiSA"));
        // The sheet receives a full address, since a relative path would mean nothing to another
        // program. The text form below joins the title and the same address with a line break.
        QCOMPARE(anotadora->compartidos[0].second, QUrl(sitio::origen() + "/song/12"));
        QCOMPARE(ui::textoCompartido(QStringLiteral("Gurenge — LiSA"), QStringLiteral("/song/12")),
                 QStringLiteral("Gurenge — LiSA\n") + sitio::origen() + "/song/12");
    }
};

QTEST_MAIN(TstEnlaces)
#include "tst_enlaces.moc"
