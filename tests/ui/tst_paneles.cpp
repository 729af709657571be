// The lyrics view and the player's two panels, driven with real input
// events on real widgets.

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

#include "api.h"
#include "downloads.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "plataforma/directorio_app.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "reloj_manual.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/fabrica_paginas.h"
#include "ui/iconos.h"
#include "ui/letras.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor_paneles.h"

using namespace lunavox;

namespace {

// Builds one text per language with lines such as "es línea 0", so a test can tell from the text
// which language is shown. The newline and spaces put round each text are there for the view to
// trim.
QList<SongDetail::Letra> letrasDe(const QStringList& idiomas, int lineas = 4) {
    QList<SongDetail::Letra> r;
    for (const QString& i : idiomas) {
        QStringList t;
        for (int k = 0; k < lineas; ++k)
            t << QStringLiteral("%1 línea %2").arg(i).arg(k);
        r.append({i, QStringLiteral("\n  ") + t.join('\n') + QStringLiteral("  \n")});
    }
    return r;
}

void clic(QWidget* w) {
    // A null widget is recorded as a failure and the click is skipped.
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A mouse drag inside `w`'s viewport, in steps, as a hand makes it.
void arrastrar(QWidget* vista, QPoint desde, QPoint hasta, pruebas::RelojManual& reloj) {
    QTest::mousePress(vista, Qt::LeftButton, {}, desde);
    for (int k = 1; k <= 8; ++k) {
        // Each point is worked out from the start, so rounding does not add up: a drag of -260 is
        // at -65 when k is 2 and exactly at `hasta` when k is 8.
        const QPoint p = desde + (hasta - desde) * k / 8;
        // A move has no button that caused it, but the left one is listed as held, which is what
        // makes it a drag and not a hover.
        QMouseEvent e(QEvent::MouseMove, p, vista->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(vista, &e);
        // Moves the clock between points, so work tied to it runs during the drag and not all at
        // the end.
        reloj.avanzar(16);
    }
    QTest::mouseRelease(vista, Qt::LeftButton, {}, hasta);
}

}  // namespace

class TstPaneles : public QObject {
    Q_OBJECT

    std::unique_ptr<pruebas::RelojManual> _reloj;
    // Started once for the run; guardarCola is the test that talks to it.
    pruebas::ServicioLunavox _servicio;

private slots:
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        // This covers page transitions; the scrolling of the lyrics is still animated and is
        // stepped with the clock.
        ui::Navegador::sinAnimaciones(true);
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
    }

    void init() {
        _reloj = std::make_unique<pruebas::RelojManual>();
        // The preferences are a singleton, so a text scale changed by one test would otherwise
        // carry over into the next.
        Preferencias::i().reiniciar();
    }
    void cleanup() { _reloj.reset(); }

    // With Romaji on offer it is chosen, even when Spanish is there too; Spanish comes before
    // English. A code without a known name is used as the chip's label as it is.
    void idiomaInicial_data() {
        QTest::addColumn<QStringList>("idiomas");
        QTest::addColumn<QString>("elegido");
        QTest::newRow("es y en: español") << QStringList{"es", "en"} << "Español";
        QTest::newRow("ja y romaji: romaji") << QStringList{"ja", "romaji"} << "Romaji";
        QTest::newRow("todas: romaji") << QStringList{"ja", "romaji", "es", "en"} << "Romaji";
        QTest::newRow("un código desconocido") << QStringList{"ko"} << "ko";
    }
    void idiomaInicial() {
        QFETCH(QStringList, idiomas);
        QFETCH(QString, elegido);
        // The last argument is false here, which leaves the follow button out; the tests that
        // follow the song pass true.
        ui::Letras l(letrasDe(idiomas), {}, 22, QMargins(20, 20, 20, 20), false);
        l.resize(500, 600);
        l.show();
        QStringList chips;
        // Stays empty if no chip is checked, so the comparison below would fail.
        QString marcado;
        for (auto* c : l.chips()) {
            chips << c->text();
            if (c->isChecked()) marcado = c->text();
        }
        QCOMPARE(chips.size(), idiomas.size());
        QCOMPARE(marcado, elegido);
        // The text is the chosen language's, trimmed.
        QVERIFY(l.textoMostrado().startsWith(l.idioma() + " línea 0"));
        QVERIFY(!l.textoMostrado().endsWith(' '));
        // Without a progress stream there is no follow button.
        QVERIFY(!l.botonSeguir());
        // Another chip shows its language.
        clic(l.chips().last());
        // Where the last chip is already the chosen one, as with the single "ko", this also shows
        // that clicking it again does not unselect it.
        QCOMPARE(l.idioma(), idiomas.last());
        QVERIFY(l.chips().last()->isChecked());
    }

    void sinLetra() {
        // Following is requested, yet with no lyrics the view shows just the message and no chips.
        ui::Letras l({}, {}, 22, {}, true);
        auto* t = l.findChild<QLabel*>("sinLetra");
        QVERIFY(t);
        QCOMPARE(t->text(), "Esta canción todavía no tiene letra.");
        QVERIFY(l.chips().isEmpty());
    }

    // One press adds 0.1 and the scale stays within 0.7 and 1.8. At either end the button that
    // would go further is inactive, so 1.7 pressed once gives 1.8 and a disabled larger button.
    void escala_data() {
        QTest::addColumn<double>("inicial");
        QTest::addColumn<int>("pulsarMayor");
        QTest::addColumn<double>("final");
        QTest::addColumn<bool>("menorActivo");
        QTest::addColumn<bool>("mayorActivo");
        QTest::newRow("dos veces desde 1.0") << 1.0 << 2 << 1.2 << true << true;
        QTest::newRow("en 1.8 no crece") << 1.8 << 1 << 1.8 << true << false;
        QTest::newRow("en 0.7 no mengua") << 0.7 << 0 << 0.7 << false << true;
        QTest::newRow("1.7 llega a 1.8") << 1.7 << 1 << 1.8 << true << false;
    }
    void escala() {
        QFETCH(double, inicial);
        QFETCH(int, pulsarMayor);
        // Stored before the view is built, so the view has to start from the saved scale.
        Preferencias::i().cambiarEscalaLetra(inicial);
        ui::Letras l(letrasDe({"es"}), {}, 20, QMargins(20, 20, 20, 20), true);
        l.resize(500, 600);
        l.show();
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        for (int k = 0; k < pulsarMayor; ++k)
            clic(l.botonMayor());
        QFETCH(double, final);
        QFETCH(bool, menorActivo);
        QFETCH(bool, mayorActivo);
        // QCOMPARE allows doubles a tiny difference, so a scale reached by adding 0.1 twice still
        // matches 1.2.
        QCOMPARE(Preferencias::i().escalaLetra(), final);
        QCOMPARE(l.botonMenor()->activo(), menorActivo);
        QCOMPARE(l.botonMayor()->activo(), mayorActivo);
        // The base size given above is 20, so a scale of 1.2 means 24 and 0.7 means 14.
        QCOMPARE(l.tamanoTexto(), 20 * final);
        QCOMPARE(l.area()->document()->defaultFont(), theme::fuente(20 * final, QFont::DemiBold));
    }

    // The text follows the song; a hand on the wheel stops it, and the
    // button brings it back to where the song is, animated.
    void manoDetieneElSeguimiento() {
        // 120 lines in a view 500 high make a scroll range long enough to tell a halfway position
        // from an arrival.
        ui::Letras l(letrasDe({"es"}, 120), {}, 22, QMargins(20, 20, 20, 20), true);
        l.resize(400, 500);
        l.show();
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        _reloj->procesar();
        QScrollBar* barra = l.area()->verticalScrollBar();
        QVERIFY(barra->maximum() > 500);
        QCOMPARE(l.botonSeguir()->toolTip(), "Dejar de seguir la canción");
        // The first 8 % keeps the top.
        l.alProgreso(0.05);
        _reloj->avanzar(1000);
        QCOMPARE(barra->value(), 0);
        l.alProgreso(0.5);
        // At 450 the bar must be on its way and at 950 in total it must have arrived, so a jump
        // and a slower animation would both fail.
        _reloj->avanzar(450);
        QVERIFY(barra->value() > 0 && barra->value() < ui::objetivoSeguimiento(0.5, barra->maximum()));
        _reloj->avanzar(500);
        QCOMPARE(barra->value(), ui::objetivoSeguimiento(0.5, barra->maximum()));

        // An angle of -120 is one wheel notch downwards. It is sent to the viewport, where a
        // scroll area receives its wheel input.
        QWheelEvent rueda(QPointF(50, 50), l.area()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(l.area()->viewport(), &rueda);
        QVERIFY(!l.siguiendo());
        QCOMPARE(l.botonSeguir()->toolTip(), "Seguir la canción");
        // Taken after the wheel has acted, so the test does not depend on how far one notch
        // scrolls.
        const int aMano = barra->value();
        // Progress 0.96 has the very end as its target, so a view that was still following would
        // clearly move.
        l.alProgreso(0.96);
        _reloj->avanzar(1000);
        QCOMPARE(barra->value(), aMano);

        // No new progress is sent after this click: the view must have remembered the 0.96 it
        // received while stopped, and scroll to the end from that.
        clic(l.botonSeguir());
        QVERIFY(l.siguiendo());
        _reloj->avanzar(100);
        QVERIFY(barra->value() > aMano && barra->value() < barra->maximum());
        _reloj->avanzar(900);
        QCOMPARE(barra->value(), barra->maximum());
    }

    // The rows fit a straight line between 8 % and 92 % of the song, held at the ends outside it.
    // Halfway gives (0.5 - 0.08) / 0.84 * 1000 = 500, and 1.3 stays at 1000.
    void objetivo_data() {
        QTest::addColumn<double>("p");
        QTest::addColumn<int>("esperado");
        QTest::newRow("antes del 8 %") << 0.05 << 0;
        QTest::newRow("8 %") << 0.08 << 0;
        QTest::newRow("mitad") << 0.5 << 500;
        QTest::newRow("92 %") << 0.92 << 1000;
        QTest::newRow("pasado") << 1.3 << 1000;
    }
    void objetivo() {
        QFETCH(double, p);
        QFETCH(int, esperado);
        QCOMPARE(ui::objetivoSeguimiento(p, 1000), esperado);
    }

    // The panel asks the service for the current song's detail; a song
    // without catalogue duration keeps its text at the top.
    void panelLetra_data() {
        QTest::addColumn<bool>("conDuracion");
        QTest::newRow("con duración") << true;
        QTest::newRow("sin duración") << false;
    }
    void panelLetra() {
        QFETCH(bool, conDuracion);
        pruebas::ServidorPrueba servidor;
        QVERIFY(servidor.escuchar());
        Api::i().ponerBase(servidor.origen() + "/api/v1");
        QStringList lineas;
        for (int k = 0; k < 150; ++k)
            lineas << QStringLiteral("línea %1").arg(k);
        // Song 2 always fails with a 500 and any other request gets song 1, so moving to the next
        // song is enough to reach the error state.
        servidor.alRecibir([&](const pruebas::PeticionRecibida& r) {
            if (r.ruta() == "/api/v1/songs/2")
                return pruebas::RespuestaPrueba::json(QJsonObject{{"ok", false}, {"error", "No"}}, 500);
            QJsonObject song{{"id", 1},
                             {"title", "Canción 1"},
                             {"lyrics", QJsonObject{{"es", lineas.join('\n')}, {"en", "English"}}}};
            return pruebas::RespuestaPrueba::json(QJsonObject{{"ok", true}, {"song", song}});
        });
        pruebas::MotorPrueba m;
        // Two songs with ids 1 and 2, either 200 seconds long or with no duration at all.
        QList<Song> canciones =
            pruebas::cancionesPrueba(2, 1, conDuracion ? std::optional<qint64>(200) : std::nullopt);
        m.reproducir(canciones);
        ui::PanelLetra panel({.audio = m.h.get()}, 17);
        panel.resize(400, 500);
        panel.show();
        // Checked before the event loop runs again, while the reply cannot have been handled yet.
        QVERIFY(panel.findChild<QWidget*>("cargandoLetra"));
        QTRY_VERIFY(panel.letras());
        ui::Letras* l = panel.letras();
        QCOMPARE(l->idioma(), "es");
        QVERIFY(l->botonSeguir());
        // 100,000 ms into a song of 200 seconds is a progress of 0.5. Without a duration no
        // progress can be worked out, so the text must not move.
        pruebas::esperar(m.h->seek(std::chrono::milliseconds(100000)));
        _reloj->avanzar(1000);
        QScrollBar* barra = l->area()->verticalScrollBar();
        // Without a scroll range, the comparison with 0 below would pass for nothing.
        QVERIFY(barra->maximum() > 0);
        if (conDuracion)
            QCOMPARE(barra->value(), ui::objetivoSeguimiento(0.5, barra->maximum()));
        else
            QCOMPARE(barra->value(), 0);
        // The next song fails: its message, until the song changes again.
        pruebas::esperar(m.h->skipToNext());
        QTRY_VERIFY(panel.findChild<QLabel*>("falloLetra"));
        QCOMPARE(panel.findChild<QLabel*>("falloLetra")->text(), "No se pudo cargar la letra.");
        // The lyrics view of the previous song must be gone, not left beside the message.
        QVERIFY(!panel.letras());
    }

    void colaDeCinco() {
        pruebas::MotorPrueba m;
        // Starts at index 2, so song 3 is playing and songs 4 and 5 are the two upcoming rows.
        m.reproducir(pruebas::cancionesPrueba(5), 2);
        ui::PanelCola panel({.audio = m.h.get()}, 8);
        panel.resize(420, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        _reloj->procesar();
        QStringList t = panel.textos();
        QVERIFY(t.contains("Sonando ahora"));
        QVERIFY(t.contains("A continuación · Pruebas"));
        QVERIFY(t.contains("2 canciones · 6 min"));
        ui::ListaCola* lista = panel.lista();
        QVERIFY(lista);
        QCOMPARE(lista->modelo()->rowCount(), 2);
        // The row id joins the song's id and its place in the queue: row 0 is song 4 at index 3.
        // The place keeps ids apart when a song is queued twice.
        QCOMPARE(lista->idFila(0), "cola-4-3");
        QCOMPARE(lista->idFila(1), "cola-5-4");
        // The first upcoming row, by its handle, dropped below the second.
        const QRect asa = lista->disposicionFila(0).fin;
        QVERIFY(asa.isValid());
        const QPoint desde = asa.center();
        // From the middle of the first row, two row heights less 10 ends below the middle of the
        // second, so the drop goes after it.
        arrastrar(lista->viewport(), desde, desde + QPoint(0, 2 * ui::SongTile::kAlto - 10), *_reloj);
        QCOMPARE(pruebas::idsDe(m.h->canciones()), (QList<qint64>{1, 2, 3, 5, 4}));
        QCOMPARE(m.h->indice().valor(), 2);
        _reloj->procesar();
        // Asks the panel for its list again, so the check holds even if the panel replaced the
        // list after the move.
        QCOMPARE(panel.lista()->modelo()->cancion(0).id, 5);
    }

    // `a` is the dragged row and `b` the gap it is dropped in, both counted among the upcoming
    // songs; `desde` and `hasta` are places in the whole queue.
    void movimiento_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("desde");
        QTest::addColumn<int>("hasta");  // -1: nothing moves
        // With index 2 playing, row 0 is at 3. Taking it out shifts what follows up by one, so gap
        // 2 becomes 3 + 2 - 1 = 4. Moving up needs no such correction: row 2 to gap 0 is 5 to 3.
        QTest::newRow("primera bajo la segunda") << 0 << 2 << 3 << 4;
        // The gaps just before and just after a row are both its own place, so neither counts as a
        // move.
        QTest::newRow("en su sitio") << 1 << 1 << -1 << -1;
        QTest::newRow("justo debajo de sí") << 1 << 2 << -1 << -1;
        QTest::newRow("tercera arriba del todo") << 2 << 0 << 5 << 3;
    }
    void movimiento() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, desde);
        QFETCH(int, hasta);
        const auto m = ui::ListaCola::movimiento(2, a, b);
        // A negative `desde` in the data stands for no move.
        QCOMPARE(m.has_value(), desde >= 0);
        if (m) {
            QCOMPARE(m->first, desde);
            QCOMPARE(m->second, hasta);
        }
    }

    void deslizarQuita_data() {
        QTest::addColumn<int>("dx");
        QTest::addColumn<QList<qint64>>("ids");
        // The first upcoming row is song 2, so that is the one a long swipe takes out; a short one
        // leaves the queue as it was.
        QTest::newRow("corto: vuelve") << -60 << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("largo: quita") << -260 << QList<qint64>{1, 3, 4};
    }
    void deslizarQuita() {
        QFETCH(int, dx);
        pruebas::MotorPrueba m;
        m.reproducir(pruebas::cancionesPrueba(4), 0);
        ui::PanelCola panel({.audio = m.h.get()}, 8);
        panel.resize(420, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        ui::ListaCola* lista = panel.lista();
        const QRect fila = lista->visualRect(lista->modelo()->index(0));
        // Starting 80 to the right of the middle leaves room for a swipe of 260 to the left inside
        // a panel 420 wide.
        const QPoint desde(fila.center().x() + 80, fila.center().y());
        // The 3 pixels of vertical drift make it a realistic swipe that must still count as
        // horizontal.
        arrastrar(lista->viewport(), desde, desde + QPoint(dx, 3), *_reloj);
        // Gives the row time to slide back or leave before the queue is read.
        _reloj->avanzar(400);
        // qData returns an untyped pointer, so the type id passed here and the cast must both
        // match the type given to addColumn.
        QCOMPARE(pruebas::idsDe(m.h->canciones()),
                 *static_cast<QList<qint64>*>(QTest::qData("ids", qMetaTypeId<QList<qint64>>())));
        // Never a tap: the song playing is still the first.
        QCOMPARE(m.h->indice().valor(), 0);
    }

    void ultimaConAutoplay_data() {
        QTest::addColumn<bool>("autoplay");
        QTest::newRow("con autoplay") << true;
        QTest::newRow("sin autoplay") << false;
    }
    void ultimaConAutoplay() {
        QFETCH(bool, autoplay);
        pruebas::MotorPrueba m;
        pruebas::esperar(m.h->cambiarAutoplay(autoplay));
        // Index 2 of three songs is the last one, so nothing is upcoming and the panel has no list
        // at all, with or without autoplay.
        m.reproducir(pruebas::cancionesPrueba(3), 2);
        ui::PanelCola panel({.audio = m.h.get()}, 8);
        const QStringList t = panel.textos();
        QVERIFY(t.contains("No hay más canciones en la cola"));
        QCOMPARE(t.contains("Al acabar seguirán sonando canciones parecidas."), autoplay);
        QVERIFY(!panel.lista());
    }

    void colaVacia() {
        pruebas::MotorPrueba m;
        // Nothing was ever played on this engine, so the message must be the panel's only text,
        // without headings.
        ui::PanelCola panel({.audio = m.h.get()}, 8);
        QCOMPARE(panel.textos(), QStringList{"La cola está vacía."});
    }

    // The whole queue into a new playlist; two songs the service does not
    // know are refused and not counted.
    void guardarCola() {
        // Points the API back at the service, since panelLetra aims it at a server that is gone
        // when that test ends.
        _servicio.apuntarApi();
        pruebas::MotorPrueba m;
        // Registered before Downloads and Session are built, so that a temporary directory is
        // already in place for them.
        plataforma::Registro::i().registrar<plataforma::DirectorioApp>(
            std::make_unique<pruebas::DirectorioTemporal>());
        Downloads descargas;
        Session sesion;
        pruebas::esperar(sesion.login(QStringLiteral("ana@demo.lunavox"),
                                      QString::fromLatin1(pruebas::ServicioLunavox::kClaveDemo)));
        QVERIFY(sesion.conectado());
        QList<Song> cola = pruebas::cancionesPrueba(18);
        // Confirms that the service knows the last of the 18 songs, which the final count of 18
        // relies on.
        QCOMPARE(_servicio.pedir("GET", "/api/v1/songs/18").value("song").toObject().value("id").toInt(), 18);
        // The two unknown songs go in at 4 and 11, among the known ones, so saving has to carry on
        // after a refusal. The queue then holds 20 songs.
        cola.insert(4, pruebas::cancionesPrueba(1, 987654).first());
        cola.insert(11, pruebas::cancionesPrueba(1, 987655).first());
        m.reproducir(cola, 0);

        ui::Navegador raiz(&AppNav::raiz());
        raiz.resize(1000, 800);
        auto* pagina = new QWidget;
        raiz.poner(pagina);
        // Owned by the navigator and looked up through it below, so no pointer is kept.
        new ui::AnfitrionAvisos(&raiz);
        raiz.show();
        auto* panel =
            new ui::PanelCola({.sesion = &sesion, .descargas = &descargas, .audio = m.h.get()}, 8, pagina);
        // The task is started but not awaited yet: it needs a name from the dialog, and the test
        // has to type it first. Awaiting here would wait for input that never comes.
        auto t = ui::guardarColaComoPlaylist({.sesion = &sesion, .descargas = &descargas, .audio = m.h.get()},
                                             panel);
        _reloj->procesar();
        auto* nombre = raiz.cima()->findChild<QLineEdit*>(QStringLiteral("nombre"));
        QVERIFY(nombre);
        QTest::keyClicks(nombre, QStringLiteral("Mi cola"));
        QTest::keyClick(nombre, Qt::Key_Return);
        // While saving, the notice counts the whole queue of 20; only the closing one leaves out
        // the two refused songs.
        QTRY_COMPARE(ui::AnfitrionAvisos::de(&raiz)->texto(),
                     QStringLiteral("Guardando 20 canciones en «Mi cola»…"));
        pruebas::esperar(std::move(t));
        QCOMPARE(ui::AnfitrionAvisos::de(&raiz)->texto(),
                 QStringLiteral("18 canciones guardadas en «Mi cola»"));
        // Reads the session's own list without a refresh by the test, so saving must already have
        // added the playlist there.
        bool hay = false;
        for (const Playlist& p : sesion.mias())
            if (p.title == QStringLiteral("Mi cola")) hay = true;
        QVERIFY(hay);
    }
};

QTEST_MAIN(TstPaneles)
#include "tst_paneles.moc"
