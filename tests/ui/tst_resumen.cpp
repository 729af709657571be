// The listening summary: which pages a summary tells, their texts, the page
// clock under taps and holds, and the first load jumping to the latest year.
#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "capturas.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "reloj_manual.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "theme.h"
#include "ui/chips.h"
#include "ui/componentes_paginas.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/resumen.h"
#include "ui/screens/resumen_piezas.h"
#include "ventana_falsa.h"

using namespace lunavox;
using ui::resumen::Historias;
using ui::resumen::Tipo;

// Lets secuencia_data keep expected page lists in a test column and QFETCH take them back out by
// exact type. The macro specialises a Qt template, so it has to stay at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(QList<Tipo>)

namespace {

// The artist is derived from the id: cancion(2, ...) is by "Artista 2". That keeps song artists
// apart from the names in completo()'s topArtists.
Song cancion(qint64 id, const QString& titulo) {
    Song s;
    s.id = id;
    s.title = titulo;
    s.artist = QStringLiteral("Artista %1").arg(id);
    s.color = QStringLiteral("#6A3DE8");
    return s;
}

// A summary with every page present.
Resumen completo() {
    // The baseline of most cases here: a test changes the one field it is about and leaves the
    // rest. Several expected texts and numbers below are worked out from these values, so a change
    // here has to be carried into them.
    Resumen r;
    r.years = {2024, 2025};
    r.plays = 420;
    // A whole number of minutes, so nothing is rounded: the counter must end at "12.345" and the
    // shared text must say 12345.
    r.seconds = 12345 * 60;
    r.distinct = 57;
    r.days = 40;
    r.streak = 6;
    // Two songs are the fewest that bring the Top page; secuencia cuts this list to one to make
    // that page go.
    r.topSongs = {{cancion(1, QStringLiteral("Primera")), 30}, {cancion(2, QStringLiteral("Segunda")), 12}};
    r.topArtists = {{QStringLiteral("Aoi Kanade"), 25}, {QStringLiteral("Ren Hoshino"), 10}};
    // The plays add up to 60. The first work therefore has 30 / 60 = 50 % of them, while the bars
    // are measured against the first work: 30/30, 20/30 and 10/30.
    r.topWorks = {{QStringLiteral("Obra A"), QStringLiteral("#FF3D5A"), 30},
                  {QStringLiteral("Obra B"), QStringLiteral("#4D7CFF"), 20},
                  {QStringLiteral("Obra C"), {}, 10}};
    // Type and month are separate optionals that share one page, which stays as long as the month
    // is there, even without the type.
    r.type = Resumen::TipoTop{QStringLiteral("opening"), 200};
    r.month = Resumen::MesTop{2025, 3, 90};
    return r;
}

// findChildren searches the whole subtree, so this gathers the texts at every depth below the
// widget, hidden ones included. Callers only ask whether a text is contained, so they don't depend
// on the layout order.
QStringList textos(QWidget* w) {
    QStringList r;
    for (auto* t : w->findChildren<ui::resumen::Texto*>())
        r << t->text();
    return r;
}

}  // namespace

// The tests share one window and one hand-driven clock. init makes the clock before each test or
// data row, the test builds its window under that clock, and cleanup takes both down, also after a
// check has failed and returned early.
class TstResumen : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _ventana;
    // Declared after the window, so plain member destruction would drop the clock first. cleanup
    // resets the two by hand in the other order, which lets the widgets go while their clock still
    // exists.
    std::unique_ptr<pruebas::RelojManual> _reloj;

    // A story in a shown window of `ancho` × 800.
    Historias* historias(Resumen r, std::optional<int> anio = 2025, int ancho = 600) {
        _ventana = std::make_unique<QWidget>();
        _ventana->resize(ancho, 700);
        auto* v = new QVBoxLayout(_ventana.get());
        v->setContentsMargins(0, 0, 0, 0);
        // Created without a parent: adding it to the layout hands it to the window, which then
        // deletes it. With the margins at 0 it fills the window, so fractions of its width are
        // fractions of the window's width too.
        auto* h = new Historias({}, std::move(r), anio, {});
        v->addWidget(h);
        _ventana->show();
        // QVERIFY returns without a value and can't be used in a function that returns a pointer.
        // Failure to show the window is reported as null instead, so callers must check the result
        // with QVERIFY before using it.
        if (!QTest::qWaitForWindowExposed(_ventana.get())) return nullptr;
        _reloj->procesar();
        return h;
    }

    // A tap as the window system delivers it, at `x` (a fraction of the width).
    void tocar(Historias* h, double x) {
        // With the default width of 600, an x of 0.25 lands on pixel 150. The height is always the
        // middle, away from the controls at the edges of the page.
        const QPoint p(int(h->width() * x), h->height() / 2);
        QWindow* w = _ventana->windowHandle();
        // The events go to the QWindow and not to the story, so Qt itself picks the widget under
        // the point. That is why the point is mapped to window coordinates first. Press and
        // release follow without advancing the clock, which keeps this a tap and not a hold.
        QTest::mousePress(w, Qt::LeftButton, {}, h->mapTo(_ventana.get(), p));
        QTest::mouseRelease(w, Qt::LeftButton, {}, h->mapTo(_ventana.get(), p));
        _reloj->procesar();
    }

private slots:
    // Runs once for the whole class. Fonts, theme and the switch that turns navigator animations
    // off are program-wide, so they hold for every test below and none has to wait for a page
    // transition.
    void initTestCase() {
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
        ui::Navegador::sinAnimaciones(true);
    }
    // A new clock for each test and each data row, so time advanced in one can't leak into the
    // next.
    void init() { _reloj = std::make_unique<pruebas::RelojManual>(); }
    // The window goes first because its pages still run on the clock; the clock may only go once
    // they are destroyed.
    void cleanup() {
        _ventana.reset();
        _reloj.reset();
    }

    // `cambio` is the number of an edit that secuencia makes to the full summary. 0 has no case in
    // that switch, so the first row checks the summary untouched. `paginas` is the exact list
    // expected, order included.
    void secuencia_data() {
        QTest::addColumn<int>("cambio");
        QTest::addColumn<QList<Tipo>>("paginas");
        using T = Tipo;
        QTest::newRow("completo") << 0
                                  << QList<Tipo>{T::Portada, T::Minutos, T::Numero1,  T::Top,  T::Artistas,
                                                 T::Obras,   T::Racha,   T::TipoYMes, T::Final};
        QTest::newRow("sin escuchas") << 1 << QList<Tipo>{T::Vacio};
        // One song is enough for Numero1 but not for Top, which is the only page missing from this
        // list.
        QTest::newRow("una canción") << 2 << QList<Tipo>{T::Portada, T::Minutos, T::Numero1,  T::Artistas,
                                                         T::Obras,   T::Racha,   T::TipoYMes, T::Final};
        QTest::newRow("sin artistas") << 3 << QList<Tipo>{T::Portada, T::Minutos, T::Numero1,  T::Top,
                                                          T::Obras,   T::Racha,   T::TipoYMes, T::Final};
        QTest::newRow("ni tipo ni mes") << 4 << QList<Tipo>{T::Portada,  T::Minutos, T::Numero1, T::Top,
                                                            T::Artistas, T::Obras,   T::Racha,   T::Final};
        // The month alone is enough to keep TipoYMes; the row above shows the page going when both
        // values are missing.
        QTest::newRow("solo mes") << 5
                                  << QList<Tipo>{T::Portada, T::Minutos, T::Numero1,  T::Top,  T::Artistas,
                                                 T::Obras,   T::Racha,   T::TipoYMes, T::Final};
        // Without songs both Numero1 and Top go, and without works Obras goes too. The other pages
        // keep their order.
        QTest::newRow("sin canciones ni obras")
            << 6 << QList<Tipo>{T::Portada, T::Minutos, T::Artistas, T::Racha, T::TipoYMes, T::Final};
    }
    void secuencia() {
        QFETCH(int, cambio);
        QFETCH(QList<Tipo>, paginas);
        Resumen r = completo();
        switch (cambio) {
            case 1:
                // Only the play count is cleared; the lists stay filled. The single Vacio page
                // expected shows that a count of 0 wins over any other data.
                r.plays = 0;
                break;
            case 2:
                // Keeps the first song, "Primera", and drops the second.
                r.topSongs.resize(1);
                break;
            case 3:
                r.topArtists.clear();
                break;
            case 4:
                r.type.reset();
                r.month.reset();
                break;
            case 5:
                r.type.reset();
                break;
            case 6:
                r.topSongs.clear();
                r.topWorks.clear();
                break;
        }
        QCOMPARE(ui::resumen::secuencia(r), paginas);
    }

    // An empty optional means all time, which changes the wording from "en 2025" to "desde
    // siempre".
    void vacioConPeriodo_data() {
        QTest::addColumn<std::optional<int>>("anio");
        QTest::addColumn<QString>("texto");
        QTest::newRow("un año")
            << std::optional<int>(2025)
            << "No has escuchado nada en 2025 con tu cuenta. ¡Dale al play y vuelve más tarde!";
        QTest::newRow("siempre")
            << std::optional<int>()
            << "No has escuchado nada desde siempre con tu cuenta. ¡Dale al play y vuelve "
               "más tarde!";
    }
    void vacioConPeriodo() {
        QFETCH(std::optional<int>, anio);
        QFETCH(QString, texto);
        // Nothing but the year list is filled in, and that must give a story of a single page. The
        // period in its text comes from `anio`, not from this list.
        Resumen r;
        r.years = {2025};
        Historias* h = historias(r, anio);
        QVERIFY(h);
        QCOMPARE(h->tipos().size(), 1);
        QVERIFY(textos(h->pagina()).contains(texto));
        QVERIFY(textos(h->pagina()).contains("Aún no hay resumen"));
    }

    // The rows sit on the edges between the kinds of comparison: none below 60 minutes, hours up
    // to 219, films from 220 and still at 1439, days at 1500. The hours row 219 is 3.65, shown as
    // 3.6. Both film rows fit a division by 110 with the rest dropped: 220 gives 2, and 1439 gives
    // 13.08, so 13.
    void comparacion_data() {
        QTest::addColumn<qint64>("minutos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("59: ninguna") << qint64(59) << QString();
        QTest::newRow("60: una hora") << qint64(60) << "Eso son 1.0 horas de música";
        QTest::newRow("90: horas") << qint64(90) << "Eso son 1.5 horas de música";
        QTest::newRow("219: aún horas") << qint64(219) << "Eso son 3.6 horas de música";
        QTest::newRow("220: películas")
            << qint64(220) << "Te habría dado para ver 2 películas de Detective Kairo";
        QTest::newRow("1439: películas")
            << qint64(1439) << "Te habría dado para ver 13 películas de Detective Kairo";
        QTest::newRow("1500: días") << qint64(1500) << "Eso son 1.0 días enteros de música";
    }
    void comparacion() {
        QFETCH(qint64, minutos);
        QFETCH(QString, texto);
        // comparacion returns an optional. value_or turns "no comparison" into the empty string
        // that the 59-minute row expects.
        QCOMPARE(ui::resumen::comparacion(minutos).value_or(QString()), texto);
    }

    // The minutes page rounds the seconds and only compares from an hour on.
    void paginaDeMinutos_data() {
        // The two rows are one second apart around the half minute: 3569 s rounds down to 59
        // minutes and has no comparison, 3570 s is 59.5 and rounds up to 60, where the first
        // comparison starts.
        QTest::addColumn<qint64>("segundos");
        QTest::addColumn<bool>("compara");
        QTest::newRow("59 min y 29 s") << qint64(59 * 60 + 29) << false;
        QTest::newRow("59 min y 30 s") << qint64(59 * 60 + 30) << true;
    }
    void paginaDeMinutos() {
        QFETCH(qint64, segundos);
        QFETCH(bool, compara);
        Resumen r = completo();
        r.seconds = segundos;
        Historias* h = historias(r);
        QVERIFY(h);
        // Page 1 is Minutos in the full summary's sequence; the type check after it guards that
        // assumption.
        h->ir(1);
        QCOMPARE(h->pagina()->tipo(), Tipo::Minutos);
        // The comparison must be missing as a widget, not merely blank, when there is nothing to
        // compare.
        QCOMPARE(h->pagina()->findChild<QWidget*>("comparacion") != nullptr, compara);
        QVERIFY(textos(h->pagina()).contains("420 reproducciones · 57 canciones distintas"));
    }

    // A dot goes between groups of three digits counted from the right: 999 has none, 1000 gets
    // one, 1234567 gets two.
    void agrupado_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("texto");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1.000";
        QTest::newRow("12345") << qint64(12345) << "12.345";
        QTest::newRow("1234567") << qint64(1234567) << "1.234.567";
    }
    void agrupado() {
        QFETCH(qint64, n);
        QFETCH(QString, texto);
        QCOMPARE(ui::resumen::agrupado(n), texto);
    }

    // Follows the minutes counter from 0, through some value in between, to its final text. The
    // in-between value isn't fixed, so the easing may change without breaking the test.
    void contadorTerminaEnSuNumero() {
        Historias* h = historias(completo());
        QVERIFY(h);
        h->ir(1);
        auto* c = h->pagina()->findChild<ui::resumen::Contador*>();
        QVERIFY(c);
        QCOMPARE(c->texto(), "0");
        _reloj->avanzar(900);
        const QString medio = c->texto();
        QVERIFY2(medio != "0" && medio != "12.345", qPrintable(medio));
        // Together with the 900 ms already spent this runs past the animation's length, so it also
        // checks that the counter rests on its number and doesn't overshoot.
        _reloj->avanzar(ui::resumen::Contador::kDuracion);
        QCOMPARE(c->texto(), "12.345");
        QCOMPARE(c->accessibleName(), "12.345");
    }

    // The streak feeds the counter and the days feed the line below it. 1 takes the singular
    // "día", 2 and 30 the plural, and an empty year reads "desde siempre".
    void rachaYDias_data() {
        QTest::addColumn<qint64>("racha");
        QTest::addColumn<qint64>("dias");
        QTest::addColumn<std::optional<int>>("anio");
        QTest::addColumn<QString>("contador");
        QTest::addColumn<QString>("linea");
        QTest::newRow("1 y 1") << qint64(1) << qint64(1) << std::optional<int>(2025) << "1 día"
                               << "Pusiste música 1 día en 2025";
        QTest::newRow("2 y 30, siempre") << qint64(2) << qint64(30) << std::optional<int>() << "2 días"
                                         << "Pusiste música 30 días desde siempre";
    }
    void rachaYDias() {
        QFETCH(qint64, racha);
        QFETCH(qint64, dias);
        QFETCH(std::optional<int>, anio);
        QFETCH(QString, contador);
        QFETCH(QString, linea);
        Resumen r = completo();
        r.streak = racha;
        r.days = dias;
        Historias* h = historias(r, anio);
        QVERIFY(h);
        // The page is found by its type, because its position depends on which other pages the
        // summary has.
        h->ir(int(h->tipos().indexOf(Tipo::Racha)));
        auto* c = h->pagina()->findChild<ui::resumen::Contador*>();
        QVERIFY(c);
        // textoFinal gives the text the counter is heading for, so the animation needn't be played
        // out here.
        QCOMPARE(c->textoFinal(), contador);
        QVERIFY(textos(h->pagina()).contains(linea));
    }

    void obras() {
        Historias* h = historias(completo());
        QVERIFY(h);
        h->ir(int(h->tipos().indexOf(Tipo::Obras)));
        QVERIFY(textos(h->pagina()).contains("50 % de lo que escuchas es Obra A"));
        auto barras = h->pagina()->findChildren<ui::resumen::BarraObra*>();
        // Checked before any indexing, as the lines below read three entries. findChildren returns
        // siblings in creation order, so entry 0 is the first work's bar.
        QCOMPARE(barras.size(), 3);
        QCOMPARE(barras[0]->relleno(), 0.0);
        _reloj->avanzar(ui::resumen::BarraObra::kDuracion + 100);
        // Each bar is filled relative to the most played work, not to the total: 30/30, 20/30 and
        // 10/30. The percentage in the text above uses the total of 60 instead.
        const double esperado[] = {1.0, 2.0 / 3, 1.0 / 3};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qAbs(barras[i]->relleno() - esperado[i]) < 1e-9, qPrintable(QString::number(i)));
        // No plays at all among the works still divides by at least 1.
        QCOMPARE(ui::resumen::porcentajePrimera({{QStringLiteral("X"), {}, 0}}), 0);
    }

    // Half the progress after 3500 ms makes a page last about 7000 ms. Another 3600 ms brings the
    // total to 7100, just past the turn, so page 1 is showing and at most 100 ms, some 0.014 of
    // it, has gone.
    void relojDePagina() {
        Historias* h = historias(completo());
        QVERIFY(h);
        QVERIFY(h->relojEnMarcha());
        _reloj->avanzar(3500);
        QCOMPARE(h->actual(), 0);
        QVERIFY(qAbs(h->progreso() - 0.5) < 0.01);
        _reloj->avanzar(3600);
        QCOMPARE(h->actual(), 1);
        QVERIFY(h->progreso() < 0.05);
    }

    // A tap on the left part goes back and one on the rest goes forward. The taps at 0.31 and 0.29
    // of the width, pixels 186 and 174 of 600, hold the border between the two near 0.3.
    void toques() {
        Historias* h = historias(completo());
        QVERIFY(h);
        _reloj->avanzar(2000);
        // At a quarter of the width on the first page: it stays, from 0.
        tocar(h, 0.25);
        QCOMPARE(h->actual(), 0);
        QCOMPARE(h->progreso(), 0.0);
        QVERIFY(h->relojEnMarcha());
        tocar(h, 0.31);
        QCOMPARE(h->actual(), 1);
        tocar(h, 0.29);
        QCOMPARE(h->actual(), 0);

        // On the last page a tap on the right stops the clock there.
        const int ultima = int(h->tipos().size()) - 1;
        h->ir(ultima);
        _reloj->avanzar(1000);
        const double antes = h->progreso();
        tocar(h, 0.9);
        QCOMPARE(h->actual(), ultima);
        QVERIFY(!h->relojEnMarcha());
        // More than a whole page length: had the clock still been running, the progress would have
        // moved.
        _reloj->avanzar(8000);
        QCOMPARE(h->actual(), ultima);
        QCOMPARE(h->progreso(), antes);
    }

    void mantenerPausa() {
        Historias* h = historias(completo());
        QVERIFY(h);
        _reloj->avanzar(1000);
        // Three quarters across, where a short tap would turn the page. Staying on page 0 after
        // the release therefore shows that a hold isn't taken for a tap.
        const QPoint p = h->mapTo(_ventana.get(), QPoint(h->width() * 3 / 4, h->height() / 2));
        QTest::mousePress(_ventana->windowHandle(), Qt::LeftButton, {}, p);
        // Just over the long-press threshold. Press and release are sent apart here, not through
        // tocar, so that time can pass between them.
        _reloj->avanzar(ui::Pulsacion::kLargaMs + 50);
        QVERIFY(h->pausada());
        const double quieto = h->progreso();
        _reloj->avanzar(8000);
        QCOMPARE(h->progreso(), quieto);
        QCOMPARE(h->actual(), 0);
        // Letting go resumes without moving on.
        QTest::mouseRelease(_ventana->windowHandle(), Qt::LeftButton, {}, p);
        _reloj->procesar();
        QCOMPARE(h->actual(), 0);
        QVERIFY(!h->pausada());
        _reloj->avanzar(1000);
        QVERIFY(h->progreso() > quieto);

        // Held on the last page after its clock ran out: it stays stopped.
        const int ultima = int(h->tipos().size()) - 1;
        h->ir(ultima);
        // Past the end of the last page, where there is nothing to turn to: the clock stops and
        // the progress stays at 1.0. The hold that follows must not start it again.
        _reloj->avanzar(ui::resumen::kPaginaMs + 100);
        QCOMPARE(h->actual(), ultima);
        QVERIFY(!h->relojEnMarcha());
        QTest::mousePress(_ventana->windowHandle(), Qt::LeftButton, {}, p);
        _reloj->avanzar(ui::Pulsacion::kLargaMs + 50);
        QTest::mouseRelease(_ventana->windowHandle(), Qt::LeftButton, {}, p);
        _reloj->procesar();
        QVERIFY(!h->relojEnMarcha());
        QCOMPARE(h->progreso(), 1.0);
    }

    // Out of sight (minimised, covered: the window service says so) the
    // story stops where it is and asks for no frames; back in sight it goes on.
    void fueraDeLaVista() {
        auto servicio = std::make_unique<pruebas::VentanaFalsa>();
        // The registry takes ownership on the next line, so this plain pointer is kept for driving
        // the fake window service. It is valid until the registry is emptied at the end of the
        // test.
        pruebas::VentanaFalsa* v = servicio.get();
        plataforma::Registro::i().registrar<plataforma::ServicioVentana>(std::move(servicio));
        Historias* h = historias(completo());
        QVERIFY(h);
        v->montar(_ventana.get());
        _reloj->avanzar(1000);
        QVERIFY(h->pagina()->derivando());
        v->verse(false);
        _reloj->procesar();
        QVERIFY(!h->visibleEnVentana());
        QVERIFY(!h->pagina()->derivando());
        // No frame requests may be left on the shared clock while the window is out of sight,
        // neither from the page's drift nor from its progress.
        QCOMPARE(ui::Reloj::i().pedidos(), 0);
        const double quieto = h->progreso();
        // A full page length passes unseen. Without the stop, the story would have moved to page 1
        // by now.
        _reloj->avanzar(ui::resumen::kPaginaMs);
        QCOMPARE(h->actual(), 0);
        QCOMPARE(h->progreso(), quieto);
        v->verse(true);
        _reloj->avanzar(500);
        QVERIFY(h->pagina()->derivando());
        QVERIFY(h->progreso() > quieto);
        plataforma::Registro::i().vaciar();
    }

    // A chip takes its own taps: choosing a year does not move the story.
    void chipsNoAvanzan() {
        // Starts at 0, which no chip passes on. Ending as nullopt thus proves that the "Siempre"
        // chip really called back, which an empty starting value couldn't show.
        std::optional<int> pedido = 0;
        _ventana = std::make_unique<QWidget>();
        _ventana->resize(1000, 800);
        auto* v = new QVBoxLayout(_ventana.get());
        v->setContentsMargins(0, 0, 0, 0);
        auto* h = new Historias({}, completo(), 2025, [&](std::optional<int> a) { pedido = a; });
        v->addWidget(h);
        _ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(_ventana.get()));
        // Long enough for the entrance, yet less than one page length, so the story is still on
        // page 0 where the chips are.
        _reloj->avanzar(3000);  // the entrance is over
        auto chips = h->pagina()->findChildren<ui::ChipOpcion*>();
        QCOMPARE(chips.size(), 3);
        auto* zona = h->pagina()->findChild<QWidget*>("chipsAnios");
        QVERIFY(zona);
        // A point 4 pixels to the right of the first chip, in the gap before the next. A click
        // there hits no chip but must not turn the page either, so the chips' area as a whole has
        // to keep its clicks.
        const QPoint entre = chips[0]->geometry().topRight() + QPoint(4, chips[0]->height() / 2);
        const QPoint en = zona->mapTo(_ventana.get(), entre);
        QTest::mouseClick(_ventana->windowHandle(), Qt::LeftButton, {}, en);
        _reloj->procesar();
        QCOMPARE(h->actual(), 0);
        QTest::mouseClick(_ventana->windowHandle(), Qt::LeftButton, {},
                          chips[2]->mapTo(_ventana.get(), chips[2]->rect().center()));
        _reloj->procesar();
        QCOMPARE(h->actual(), 0);
        QCOMPARE(pedido, std::nullopt);
    }

    // "Escuchar mi top" plays the top songs in order under "Tu resumen" and
    // closes the summary; "Compartir" hands the text and the summary page on.
    void paginaFinal() {
        pruebas::MotorPrueba motor;
        auto hoja = std::make_unique<pruebas::HojaAnotadora>();
        pruebas::HojaAnotadora* anotadora = hoja.get();
        plataforma::Registro::i().registrar<plataforma::HojaCompartir>(std::move(hoja));
        _ventana = std::make_unique<QWidget>();
        _ventana->resize(600, 700);
        auto* v = new QVBoxLayout(_ventana.get());
        v->setContentsMargins(0, 0, 0, 0);
        auto* raiz = new ui::Navegador(&AppNav::raiz(), _ventana.get());
        v->addWidget(raiz);
        // An empty page below the summary, so that closing the summary leaves a count of 1 on the
        // navigator.
        raiz->poner(new QWidget);
        auto* h = new Historias({.audio = motor.h.get()}, completo(), 2025, {});
        raiz->poner(h);
        _ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(_ventana.get()));
        h->ir(int(h->tipos().size()) - 1);
        QCOMPARE(h->pagina()->tipo(), Tipo::Final);
        auto* compartir = h->pagina()->findChild<QAbstractButton*>("compartirResumen");
        QVERIFY(compartir);
        compartir->click();
        _reloj->procesar();
        QCOMPARE(anotadora->compartidos.size(), 1);
        // The shared text writes the minutes as 12345, without the grouping dot that the counter
        // on the page shows.
        QCOMPARE(anotadora->compartidos[0].first,
                 "Mi resumen en Lunavox Music: 12345 minutos en 2025, y mi canción número 1 es «Primera» 🎵");
        QCOMPARE(anotadora->compartidos[0].second.path(), "/pages/resumen.php");

        auto* escuchar = h->pagina()->findChild<QAbstractButton*>("escucharTop");
        QVERIFY(escuchar);
        // QPointer turns null once the story is deleted, which lets the test see that the summary
        // was closed and destroyed, not just hidden.
        QPointer<Historias> vigilada(h);
        escuchar->click();
        // Playing starts asynchronously, so the check is repeated while events run until the queue
        // holds both songs. Their order must match the top list: ids 1 and 2.
        QTRY_COMPARE(motor.h->cola().valor()->size(), 2);
        QCOMPARE((*motor.h->cola().valor())[0].id, 1);
        QCOMPARE((*motor.h->cola().valor())[1].id, 2);
        QCOMPARE(motor.h->origen().valor(), "Tu resumen");
        QTRY_VERIFY(!vigilada);
        QCOMPARE(raiz->cuantas(), 1);
    }

    void textoCompartido() {
        Resumen r = completo();
        QCOMPARE(ui::resumen::textoCompartido(r, 2025),
                 "Mi resumen en Lunavox Music: 12345 minutos en 2025, y mi canción número 1 es «Primera» 🎵");
        // Without a top song the part about it is left out, 60 s gives the singular "1 minuto",
        // and no year gives "desde siempre".
        r.topSongs.clear();
        r.seconds = 60;
        QCOMPARE(ui::resumen::textoCompartido(r, std::nullopt),
                 "Mi resumen en Lunavox Music: 1 minuto desde siempre 🎵");
    }

    // The screen against a service that knows two years: it opens on the
    // latest, lists the chips latest first, and "Siempre" asks for all time.
    void primeraCargaYAnios() {
        pruebas::ServidorPrueba servidor;
        QVERIFY(servidor.escuchar());
        // The handler captures this by reference, so the test can switch the server from failing
        // to answering between two requests.
        bool fallar = true;
        servidor.alRecibir([&](const pruebas::PeticionRecibida& p) {
            if (fallar)
                return pruebas::RespuestaPrueba::json({{"ok", false}, {"error", "Sin resumen ahora"}}, 503);
            const QByteArray q = p.consulta();
            // "year=2025" gives 2025 by skipping the five characters of "year=". A request without
            // a year gives 0, which here means all time and is answered with a null year.
            const int anio = q.startsWith("year=") ? q.mid(5).toInt() : 0;
            // The plays are above 0 for any period, so the answer isn't an empty summary. The
            // lists are empty and type and month null, which still leaves the cover with its
            // chips.
            QJsonObject s{{"plays", anio == 2024   ? 10
                                    : anio == 2025 ? 20
                                                   : 30},
                          {"seconds", 600},
                          {"distinct", 3},
                          {"days", 2},
                          {"streak", 1},
                          {"topSongs", QJsonArray{}},
                          {"topArtists", QJsonArray{}},
                          {"topWorks", QJsonArray{}},
                          {"type", QJsonValue::Null},
                          {"month", QJsonValue::Null}};
            return pruebas::RespuestaPrueba::json({{"ok", true},
                                                   {"years", QJsonArray{2024, 2025}},
                                                   {"year", anio ? QJsonValue(anio) : QJsonValue::Null},
                                                   {"summary", s}});
        });
        Api::i().ponerBase(servidor.origen() + "/api/v1");

        _ventana = std::make_unique<QWidget>();
        _ventana->resize(1000, 800);
        auto* v = new QVBoxLayout(_ventana.get());
        v->setContentsMargins(0, 0, 0, 0);
        auto* raiz = new ui::Navegador(&AppNav::raiz(), _ventana.get());
        v->addWidget(raiz);
        raiz->poner(new QWidget);
        _ventana->show();
        bool cerrado = false;
        // The coroutine uses the lambda's captures after it has been suspended, so the lambda is
        // kept in a named variable: a temporary would be gone before the summary closes.
        auto abrir = [&]() -> QCoro::Task<> {
            co_await ui::abrirResumen({});
            cerrado = true;
        };
        lanzar("Prueba", abrir());
        // Can be read straight away, because a QCoro task runs at once up to its first suspension,
        // and by then the screen is already on the navigator.
        auto* pantalla = qobject_cast<ui::PantallaResumen*>(raiz->cima());
        QVERIFY(pantalla);

        // A failure shows its message and retries the same (first) load.
        auto* error = [&]() -> ui::ErrorReintentar* {
            ui::ErrorReintentar* e = nullptr;
            QTest::qWaitFor([&] { return (e = pantalla->findChild<ui::ErrorReintentar*>()) != nullptr; },
                            10000);
            return e;
        }();
        QVERIFY(error);
        QCOMPARE(error->texto(), "Sin resumen ahora");
        servidor.limpiar();
        fallar = false;
        error->boton()->click();
        QVERIFY(QTest::qWaitFor([&] { return pantalla->historias() != nullptr; }, 10000));
        // The retry makes two requests: the first has no year and brings the list of years, the
        // second asks for the latest of them, 2025.
        QCOMPARE(servidor.peticiones().size(), 2);
        QCOMPARE(servidor.peticiones()[0].consulta(), QByteArray());
        QCOMPARE(servidor.peticiones()[1].consulta(), QByteArray("year=2025"));
        QCOMPARE(pantalla->anio(), std::optional<int>(2025));

        auto chips = pantalla->historias()->pagina()->findChildren<ui::ChipOpcion*>();
        QStringList nombres;
        for (auto* c : chips)
            nombres << c->texto();
        QCOMPARE(nombres, (QStringList{"2025", "2024", "Siempre"}));
        QVERIFY(chips[0]->elegido());
        pruebas::capturar(_ventana.get(), "resumen-portada");

        // "Siempre": the service's all-time answer, not the latest year again.
        servidor.limpiar();
        chips[2]->click();
        QVERIFY(QTest::qWaitFor([&] { return pantalla->historias() && !pantalla->cargando(); }, 10000));
        // One request only, with no year in it: the jump to the latest year belongs to the first
        // load and must not override an explicit "Siempre".
        QCOMPARE(servidor.peticiones().size(), 1);
        QCOMPARE(servidor.peticiones()[0].consulta(), QByteArray());
        QCOMPARE(pantalla->anio(), std::nullopt);
        // Looked up again and not reused, since the load may have replaced the page that owned the
        // earlier chips.
        chips = pantalla->historias()->pagina()->findChildren<ui::ChipOpcion*>();
        QVERIFY(chips[2]->elegido() && !chips[0]->elegido());
        QVERIFY(textos(pantalla->historias()->pagina()).contains("historia"));

        // The arrows turn the pages; Escape closes (below, the close button).
        QTest::keyClick(pantalla, Qt::Key_Right);
        QCOMPARE(pantalla->historias()->actual(), 1);
        QTest::keyClick(pantalla, Qt::Key_Left);
        QCOMPARE(pantalla->historias()->actual(), 0);

        // The close button closes the summary, which completes its opening.
        auto* cerrar = pantalla->historias()->findChild<QToolButton*>("cerrarResumen");
        QVERIFY(cerrar);
        cerrar->click();
        // abrirResumen finishes only when the summary is closed, so this flag, set after its
        // co_await, shows that the caller got control back.
        QVERIFY(QTest::qWaitFor([&] { return cerrado; }, 5000));
        QCOMPARE(raiz->cuantas(), 1);
    }
};

QTEST_MAIN(TstResumen)
#include "tst_resumen.moc"
