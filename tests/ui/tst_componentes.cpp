/*
 * Tests the building blocks of the pages one at a time: song rows and lists, covers and avatars,
 * playing bars, the load-once page, carousels and buttons. Each is checked by what can be observed
 * from outside, such as its geometry, painted pixels, answers to events and what a screen reader
 * is told. Each test gets a hand-moved clock, and fades, long presses and simulated loads go on as
 * the test advances it. Window exposure and pictures from the local server still need real time,
 * so those are polled. init() also empties the shared picture cache, so that a test starts with
 * nothing loaded.
 */
#include <QAccessible>
#include <QBuffer>
#include <QCursor>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>
#include <stdexcept>

#include "almacen_memoria.h"
#include "entrada.h"
#include "plataforma/registro.h"
#include "reloj_manual.h"
#include "servidor_prueba.h"
#include "session.h"
#include "theme.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/componentes_lista.h"
#include "ui/componentes_paginas.h"
#include "ui/cuentas.h"
#include "ui/imagenes.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/login.h"
#include "ui/scroll.h"

using namespace lunavox;
using pruebas::RelojManual;
using pruebas::RespuestaPrueba;

// A data column inside an expression.
#define DATO(T, n) (*static_cast<T*>(QTest::qData(#n, ::qMetaTypeId<T>())))

namespace {

// The defaults fill each column of a row, so a test changes just the value it is about. The title
// comes from the id (5 gives "Canción 5") and 200 seconds read as 3:20.
Song cancion(qint64 id, QString artista = QStringLiteral("Artista"),
             std::optional<QString> obra = QStringLiteral("Obra"), qint64 escuchas = 1200,
             std::optional<qint64> duracion = 200) {
    Song s;
    s.id = id;
    s.title = QStringLiteral("Canción %1").arg(id);
    s.artist = std::move(artista);
    s.work = std::move(obra);
    s.plays = escuchas;
    s.duration = duracion;
    s.type = QStringLiteral("opening");
    return s;
}

// Encodes a picture of a single colour in memory, to be written to a file or served. The buffer
// has to be open for writing before save() uses it.
QByteArray png(int ancho, int alto, QColor color = Qt::red) {
    QImage img(ancho, alto, QImage::Format_RGB32);
    img.fill(color);
    QByteArray datos;
    QBuffer b(&datos);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return datos;
}

// The tests vary the id, which picks the avatar's colour, and the role, which picks its ring and
// label.
Perfil perfil(qint64 id, QString rol) {
    Perfil p;
    p.id = id;
    p.displayName = QStringLiteral("ana");
    p.role = std::move(rol);
    return p;
}

// Pixels of `r` in `img` that stand out from the row's own background.
int pintados(const QImage& img, const QRect& r, const QColor& fondo) {
    int n = 0;
    // Clipped to the image so that a column computed outside it reads no pixels; an empty
    // rectangle counts 0.
    const QRect dentro = r.intersected(img.rect());
    for (int y = dentro.top(); y <= dentro.bottom(); ++y)
        for (int x = dentro.left(); x <= dentro.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // One channel more than 40 away is enough. Against a background of 20, 20, 20 a pixel
            // of 50, 20, 20 does not count (30 away), while 70, 20, 20 does (50 away).
            if (std::max({std::abs(c.red() - fondo.red()), std::abs(c.green() - fondo.green()),
                          std::abs(c.blue() - fondo.blue())}) > 40)
                ++n;
        }
    return n;
}

// The rightmost column of `r` with a pixel that stands out, or r.left() - 1.
int ultimaColumnaPintada(const QImage& img, const QRect& r, const QColor& fondo) {
    // Goes from right to left one column at a time, so the first hit is the end of the painted
    // text.
    for (int x = r.right(); x >= r.left(); --x)
        if (pintados(img, QRect(x, r.top(), 1, r.height()), fondo) > 0) return x;
    return r.left() - 1;
}

// A window `ancho` wide whose list fills it, with `canciones` in it, shown.
struct ListaEnVentana {
    // Owns the list, which is its child, so both go when the struct leaves the test's scope.
    QWidget ventana;
    ui::ListaCanciones* lista;
    // The context is empty by default, which is enough for tests that just look at the rows. A
    // failed exposure returns from the constructor alone; the test is marked as failed.
    explicit ListaEnVentana(int ancho, QList<Song> canciones, ui::Contexto ctx = {}) {
        ventana.resize(ancho, 400);
        lista = new ui::ListaCanciones(ctx, &ventana);
        lista->setGeometry(0, 0, ancho, 400);
        lista->ponerCanciones(std::move(canciones));
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    }
    // Grabs the viewport and not the list, so that pixel coordinates match those of visualRect()
    // and disposicionFila().
    QImage imagen() const { return lista->viewport()->grab().toImage(); }
    // The background inside row `fila`, left of anything painted on it.
    QColor fondo(const QImage& img, int fila = 0) const {
        // Four pixels in from the left edge, at mid-height. Taking the colour from the picture
        // itself keeps the comparison free of theme values.
        const QRect r = lista->visualRect(lista->model()->index(fila, 0));
        return img.pixelColor(r.left() + 4, r.center().y());
    }
    // The tooltip a hover at `p` on the list would show.
    QString ayudaEn(QPoint p) const {
        // The help event goes straight to the viewport, so no hover delay has to pass. A point
        // without a tip gives an empty string.
        QToolTip::hideText();
        QHelpEvent e(QEvent::ToolTip, p, lista->viewport()->mapToGlobal(p));
        QCoreApplication::sendEvent(lista->viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

// Takes an address for a remote picture or a path for a local one; callers leave the other empty.
// The side is the same for all the covers made here, so two covers of one address ask for the same
// size.
ui::Cover::Opciones opciones(std::optional<QString> direccion, std::optional<QString> archivo) {
    ui::Cover::Opciones o;
    o.direccion = std::move(direccion);
    o.archivo = std::move(archivo);
    o.lado = 48;
    return o;
}

// A carousel of cards in a page that scrolls, as the home has them, with
// the program's drag scrolling on both.
struct PaginaConCarrusel {
    // The card callbacks capture `this` to count taps and menus, so an object of this type must
    // stay where it was built; the tests keep it as a local.
    QScrollArea pagina;
    ui::Carrusel* carrusel;
    int menus = 0, toques = 0;
    PaginaConCarrusel() {
        auto* contenido = new QWidget;
        auto* v = new QVBoxLayout(contenido);
        v->addSpacing(100);
        // The carousel calls this back to make its cards, so a card's counters are wired when the
        // card is made.
        carrusel = new ui::Carrusel(20, 176, 240, [this](int) -> QWidget* {
            ui::Tarjeta::Opciones o;
            o.titulo = QStringLiteral("Tarjeta");
            o.anchoImagen = 160;
            o.alTocar = [this] { ++toques; };
            o.alMenu = [this] { ++menus; };
            return new ui::Tarjeta(new QWidget, o);
        });
        v->addWidget(carrusel);
        // With 100 above and 1500 below the carousel, the content is far taller than the 500 of
        // the page, which leaves room to scroll the cards out of view.
        v->addSpacing(1500);
        pagina.setWidget(contenido);
        pagina.setWidgetResizable(true);
        pagina.resize(700, 500);
        ui::ScrollRaton::aplicar(&pagina);
        pagina.show();
        ui::ScrollRaton::aplicar(carrusel->area());
    }
    // Half the 160 of the first card's picture, so the point is well inside that card. It is given
    // in page coordinates, which is what the mouse helpers are passed.
    QPoint enTarjeta() const { return carrusel->mapTo(&pagina, QPoint(80, 80)); }
};

}  // namespace

// Qt Test calls init() and cleanup() around each data row, so rows of the same test share neither
// the clock nor loaded pictures.
class TstComponentes : public QObject {
    Q_OBJECT

    std::unique_ptr<RelojManual> _reloj;

private slots:
    // The clock is not handed to any widget: it takes effect by existing, so it has to be made
    // before the widgets whose timers it drives. The picture cache is a singleton and would
    // otherwise carry entries from one test to the next, upsetting tests that count requests.
    void init() {
        _reloj = std::make_unique<RelojManual>();
        ui::Navegador::sinAnimaciones(true);
        ui::Imagenes::i().vaciar();
    }
    void cleanup() { _reloj.reset(); }

    // --- Song rows

    void filaAnchaOEstrecha_data() {
        // The rows pin both sides of the width limit, 759 and 760, and then the contents that make
        // a wide row drop a column.
        QTest::addColumn<int>("ancho");
        QTest::addColumn<Song>("s");
        QTest::addColumn<bool>("ancha");
        QTest::addColumn<bool>("obra");
        QTest::addColumn<bool>("escuchas");
        QTest::newRow("759 sin columnas") << 759 << cancion(1) << false << false << false;
        QTest::newRow("760 con columnas") << 760 << cancion(1) << true << true << true;
        // Wide enough for the column, but with no plays there is nothing to show in it.
        QTest::newRow("0 escuchas") << 900 << cancion(1, QStringLiteral("A"), QStringLiteral("O"), 0) << true
                                    << true << false;
        // Without an artist the work moves to the line under the title, and a column would repeat
        // it.
        QTest::newRow("sin artista, la obra ya va debajo")
            << 900 << cancion(1, QString(), QStringLiteral("O")) << true << false << true;
        QTest::newRow("obra vacía") << 900 << cancion(1, QStringLiteral("A"), QString()) << true << false
                                    << true;
    }
    void filaAnchaOEstrecha() {
        QFETCH(int, ancho);
        QFETCH(Song, s);
        // Pure geometry: no widget is made. The window width is passed apart from the row's
        // rectangle because the duration depends on it.
        const auto d = ui::DisposicionFila::de(QRect(0, 0, ancho, ui::SongTile::kAlto), s, 1200, true, true);
        // DATO reads a column by its written name, so the type given has to be the one used in
        // addColumn().
        QCOMPARE(d.ancha, DATO(bool, ancha));
        QCOMPARE(d.conObra, DATO(bool, obra));
        QCOMPARE(d.conEscuchas, DATO(bool, escuchas));
        // The heart has no flag of its own: an empty rectangle means that it is not there, and it
        // comes and goes with the wide form.
        QCOMPARE(!d.corazon.isEmpty(), d.ancha);
        // Nothing overlaps the title.
        for (const QRect& r : {d.obra, d.escuchas, d.corazon, d.duracion, d.mas})
            if (!r.isEmpty()) QVERIFY(!r.intersects(d.titulo));
    }

    // The limit is on the window, not on the row: the row is 500 wide in each case, and what
    // changes between 520 and 521 is the window width passed in.
    void duracionSegunVentana_data() {
        QTest::addColumn<int>("ventana");
        QTest::addColumn<std::optional<qint64>>("duracion");
        QTest::addColumn<bool>("visible");
        QTest::newRow("520 la oculta") << 520 << std::optional<qint64>(200) << false;
        QTest::newRow("521 la muestra") << 521 << std::optional<qint64>(200) << true;
        QTest::newRow("sin duración") << 1200 << std::optional<qint64>() << false;
    }
    void duracionSegunVentana() {
        QFETCH(int, ventana);
        const Song s =
            cancion(1, QStringLiteral("A"), QStringLiteral("O"), 5, DATO(std::optional<qint64>, duracion));
        // The row keeps one width, so a difference in the result can come just from the window or
        // from a missing duration.
        const auto d =
            ui::DisposicionFila::de(QRect(0, 0, 500, ui::SongTile::kAlto), s, ventana, false, true);
        QCOMPARE(d.conDuracion, DATO(bool, visible));
    }

    // The same edge cases on a list in a real window, read from what it paints.
    void columnasPintadas_data() {
        // The expected flags speak of pixels here, not of the layout's own flags, so a column that
        // is laid out but not painted would be caught.
        QTest::addColumn<int>("ventana");
        QTest::addColumn<Song>("s");
        QTest::addColumn<bool>("ancha");
        QTest::addColumn<bool>("escuchas");
        QTest::addColumn<bool>("duracion");
        QTest::newRow("759: sin obra, escuchas ni corazón") << 759 << cancion(1) << false << false << true;
        QTest::newRow("760: obra, escuchas y corazón") << 760 << cancion(1) << true << true << true;
        QTest::newRow("0 escuchas: sin columna de escuchas")
            << 900 << cancion(1, QStringLiteral("A"), QStringLiteral("O"), 0) << true << false << true;
        QTest::newRow("520: sin duración") << 520 << cancion(1) << false << false << false;
        QTest::newRow("521: con duración") << 521 << cancion(1) << false << false << true;
    }
    void columnasPintadas() {
        QFETCH(int, ventana);
        QFETCH(Song, s);
        QFETCH(bool, ancha);
        ListaEnVentana v(ventana, {s});
        const QImage img = v.imagen();
        const QColor fondo = v.fondo(img);
        const auto d = v.lista->disposicionFila(0);
        QCOMPARE(d.ancha, ancha);
        // Where the columns of a wide row would go at this width (rows lay
        // out from their right end).
        const QRect fila = v.lista->visualRect(v.lista->model()->index(0, 0));
        // A layout computed at 760, the narrowest wide form, says where the columns would be even
        // if the row under test has none. Moving it by the difference in width lines it up from
        // the right end: a row of 900 gives a shift of 140 and one of 759 a shift of -1.
        auto ref = ui::DisposicionFila::de(QRect(0, fila.top(), 760, fila.height()), s, 1200, false, true);
        const int dx = fila.width() - 760;
        // In windows of 520 and 521 these columns would land on the title, whose letters would
        // count as painted, so they are looked at just for the wider rows.
        if (fila.width() >= 759) {
            QCOMPARE(pintados(img, ref.obra.translated(dx, 0), fondo) > 0, ancha);
            QCOMPARE(pintados(img, ref.corazon.translated(dx, 0), fondo) > 0, ancha);
            QCOMPARE(pintados(img, ref.escuchas.translated(dx, 0), fondo) > 0, DATO(bool, escuchas));
            // The tooltip has to follow the pixels: a column that is not drawn must not answer to
            // the pointer either.
            QCOMPARE(v.ayudaEn(ref.escuchas.translated(dx, 0).center()),
                     DATO(bool, escuchas) ? QStringLiteral("1200 escuchas") : QString());
            QCOMPARE(v.ayudaEn(ref.corazon.translated(dx, 0).center()),
                     ancha ? QStringLiteral("Añadir a favoritas") : QString());
        }
        // The reference was computed for a window of 1200, so it has a place for the duration even
        // when the row under test hides it.
        QCOMPARE(pintados(img, ref.duracion.translated(dx, 0), fondo) > 0, DATO(bool, duracion));
        QCOMPARE(v.ayudaEn(d.mas.center()), QStringLiteral("Más opciones"));
        // The button for more options is there at each of the tested widths.
        QVERIFY(pintados(img, d.mas, fondo) > 0);
    }

    // A song of type "other" reads only its subtitle on the second line; any
    // other type puts its name and " · " first.
    void tipoOtroSinEtiqueta_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("linea");
        QTest::newRow("other") << "other"
                               << "Artista";
        // Built from the program's own name for the type, so that rewording the name does not
        // break the test.
        QTest::newRow("opening") << "opening" << LV::nombreTipo("opening") + " · Artista";
    }
    void tipoOtroSinEtiqueta() {
        Song s = cancion(1, QStringLiteral("Artista"));
        s.type = DATO(QString, tipo);
        ListaEnVentana v(600, {s});
        const QImage img = v.imagen();
        const auto d = v.lista->disposicionFila(0);
        // The text is not read but measured: where its paint ends tells which of the two lines was
        // drawn, as the one with the type's name is longer.
        const int fin = ultimaColumnaPintada(img, d.subtitulo, v.fondo(img));
        const QFontMetrics m(theme::fuente(12.5));
        const int esperado = d.subtitulo.left() + m.horizontalAdvance(DATO(QString, linea));
        // The last painted pixel and the font's advance differ slightly because of the space
        // around a glyph and its soft edges, hence the 3 pixels.
        QVERIFY2(std::abs(fin - esperado) <= 3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(fin).arg(esperado)));
    }

    // The trailing element sits between the main column and the wide columns,
    // shows its text per row, answers its own clicks and is read out.
    void elementoFinal_data() {
        // One window on each side of the 760 limit, so the element is tried with the wide columns
        // and without them.
        QTest::addColumn<int>("ventana");
        QTest::newRow("ancha") << 900;
        QTest::newRow("estrecha") << 600;
    }
    void elementoFinal() {
        ListaEnVentana v(DATO(int, ventana), {cancion(1), cancion(2)});
        QList<int> tocadas, pulsadas;
        v.lista->alTocar([&](int f) { tocadas << f; });
        ui::ElementoFinal e;
        e.ancho = 120;
        // Receives the row counted from 0 and its song. For row 1, which holds song 2, it gives "2
        // · 20 pts".
        e.texto = [](int fila, const Song& s) {
            return QStringLiteral("%1 · %2 pts").arg(fila + 1).arg(s.id * 10);
        };
        e.icono = QStringLiteral("drag_handle");
        e.ayuda = QStringLiteral("Arrastrar para mover");
        e.alPulsar = [&](int f) { pulsadas << f; };
        // The layout before the element is added, kept to show afterwards that its room was taken
        // from the title.
        const auto antes = v.lista->disposicionFila(1);
        v.lista->ponerFinal(e);
        QCoreApplication::processEvents();
        const auto d = v.lista->disposicionFila(1);
        QCOMPARE(d.fin.width(), 120);
        QVERIFY(d.fin.left() > d.titulo.right());
        QVERIFY(d.titulo.width() < antes.titulo.width());
        // Each column that exists must lie wholly to the right of the element; those missing in
        // the narrow form are empty and skipped.
        for (const QRect& r : {d.obra, d.escuchas, d.corazon, d.duracion, d.mas})
            if (!r.isEmpty()) QVERIFY(!r.intersects(d.fin) && r.left() > d.fin.right());
        const QImage img = v.imagen();
        QVERIFY(pintados(img, d.fin, v.fondo(img, 1)) > 0);
        QCOMPARE(v.ayudaEn(d.fin.center()), QStringLiteral("Arrastrar para mover"));
        // The element's text is added at the end of what the row already tells a screen reader:
        // title, artist and duration.
        QCOMPARE(v.lista->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Canción 2, Artista, 3:20, 2 · 20 pts"));

        QTest::mouseClick(v.lista->viewport(), Qt::LeftButton, {}, d.fin.center());
        // The click goes to the element's own handler with its row, and the empty list below shows
        // that the song was not played as well.
        QCOMPARE(pulsadas, QList<int>{1});
        QVERIFY(tocadas.isEmpty());
        // Without a click of its own, the click plays the row.
        e.alPulsar = {};
        // The list is given the changed element again, and the same click at the same place must
        // now reach the row.
        v.lista->ponerFinal(e);
        QTest::mouseClick(v.lista->viewport(), Qt::LeftButton, {}, d.fin.center());
        QCOMPARE(tocadas, QList<int>{1});
        // Passing no element gives the space back, so its rectangle is empty again.
        v.lista->ponerFinal(std::nullopt);
        QVERIFY(v.lista->disposicionFila(1).fin.isEmpty());
    }

    void listaTecladoMenuYLectores() {
        QWidget ventana;
        ventana.resize(800, 600);
        // The menus the list asks its context's pages for.
        struct Menus : ui::Paginas {
            // Stands in for the real pages and just notes which song a menu was asked for, so no
            // menu opens and blocks the test.
            QList<qint64> ids;
            void menuCancion(QWidget*, QPoint, const Song& s,
                             const std::optional<PlaylistContexto>&) override {
                ids << s.id;
            }
        } paginas;
        QList<qint64>& menus = paginas.ids;
        auto* lista = new ui::ListaCanciones(ui::Contexto{.paginas = &paginas}, &ventana);
        lista->setGeometry(0, 0, 800, 600);
        QList<Song> canciones;
        // Ten thousand rows, with ids one above their row number: row 0 holds song 1. The length
        // also puts the accessible tree to the test further down.
        for (int i = 1; i <= 10'000; ++i)
            canciones << cancion(i);
        lista->ponerCanciones(canciones);
        QList<int> tocadas;
        lista->alTocar([&](int fila) { tocadas << fila; });
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));

        lista->setFocus();
        // Starts at row 0, so two steps down lead to row 2. Enter reports the row, 2, while the
        // menu key reports the song's id, 3.
        lista->setCurrentIndex(lista->model()->index(0, 0));
        QTest::keyClick(lista, Qt::Key_Down);
        QTest::keyClick(lista, Qt::Key_Down);
        QTest::keyClick(lista, Qt::Key_Return);
        QCOMPARE(tocadas, QList<int>{2});
        QTest::keyClick(lista, Qt::Key_Menu);
        QCOMPARE(menus, QList<qint64>{3});

        // A click on the "more" button opens the menu; on the row it plays.
        QStyleOptionViewItem o;
        o.rect = lista->visualRect(lista->model()->index(0, 0));
        o.widget = lista;
        // The delegate is asked directly with an option filled in by hand. It needs the row's
        // rectangle and the list to work out the same places as when it paints.
        const auto d = lista->delegado()->disposicion(o, lista->model()->index(0, 0));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, d.mas.center());
        QCOMPARE(menus, (QList<qint64>{3, 1}));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, d.titulo.center());
        QCOMPARE(tocadas, (QList<int>{2, 0}));
        // A long press opens the menu and does not play.
        QTest::mousePress(lista->viewport(), Qt::LeftButton, {}, d.titulo.center());
        // The clock moves between press and release, so the press becomes a long one without the
        // test really waiting.
        _reloj->avanzar(600);
        QTest::mouseRelease(lista->viewport(), Qt::LeftButton, {}, d.titulo.center());
        QCOMPARE(menus, (QList<qint64>{3, 1, 1}));
        // The release after a long press must not be taken for a click, so the count stays at the
        // two earlier plays.
        QCOMPARE(tocadas.size(), 2);

        const QModelIndex i = lista->model()->index(4, 0);
        // The duration of 200 seconds is told as 3:20.
        QCOMPARE(i.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Canción 5, Artista, 3:20"));
        // What a screen reader walks: the list, then one item per row with its text.
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(lista);
        QVERIFY(acc);
        QCOMPARE(acc->role(), QAccessible::List);
        // One child for each song, including those far outside the view.
        QCOMPARE(acc->childCount(), 10'000);
        QCOMPARE(acc->child(4)->text(QAccessible::Name), QStringLiteral("Canción 5, Artista, 3:20"));
    }

    // --- Pictures

    void mosaico_data() {
        // The tests count covers and read their options, so it does not matter that these pictures
        // do not load. Three addresses are one short of a grid, and a cover of its own wins even
        // over four.
        QTest::addColumn<QStringList>("mosaico");
        QTest::addColumn<bool>("conPortada");
        QTest::addColumn<bool>("rejilla");
        const QStringList tres{"http://127.0.0.1:1/a", "http://127.0.0.1:1/b", "http://127.0.0.1:1/c"};
        QTest::newRow("3 direcciones: una sola") << tres << false << false;
        QTest::newRow("4 direcciones: rejilla")
            << (tres + QStringList{"http://127.0.0.1:1/d"}) << false << true;
        QTest::newRow("con portada propia") << (tres + QStringList{"http://127.0.0.1:1/d"}) << true << false;
    }
    void mosaico() {
        Playlist p;
        p.mosaic = DATO(QStringList, mosaico);
        if (DATO(bool, conPortada)) p.cover = QStringLiteral("http://127.0.0.1:1/portada");
        ui::Mosaico m(p, 120, 8);
        QCOMPARE(m.enRejilla(), DATO(bool, rejilla));
        const auto covers = m.findChildren<ui::Cover*>();
        QCOMPARE(covers.size(), m.enRejilla() ? 4 : 1);
        // Without the grid the single cover shows the playlist's image(). With it, each of the
        // four takes half the side: 120 / 2 = 60.
        if (!m.enRejilla())
            QCOMPARE(covers[0]->opciones().direccion, p.image());
        else
            QCOMPARE(covers[0]->opciones().lado, 60);
    }

    // Ring and label go together: the two staff roles have both, and an ordinary user has neither.
    void avatarAnilloYEtiqueta_data() {
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QString>("anillo");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("moderador") << "moderator"
                                   << "moderator"
                                   << "MOD";
        QTest::newRow("admin") << "admin"
                               << "admin"
                               << "ADMIN";
        QTest::newRow("usuario") << "user"
                                 << ""
                                 << "";
    }
    void avatarAnilloYEtiqueta() {
        const QString rol = DATO(QString, rol);
        // The avatar comes without a parent, so the test owns and deletes it.
        std::unique_ptr<ui::Avatar> a(ui::Avatar::de(perfil(3, rol), 40));
        QCOMPARE(a->anillo(), DATO(QString, anillo));
        ui::EtiquetaRol e(rol);
        QCOMPARE(e.texto(), DATO(QString, etiqueta));
        // A label without text takes no room at all, so a layout can hold it for ordinary users
        // without leaving a gap.
        if (e.texto().isEmpty()) QCOMPARE(e.size(), QSize(0, 0));
    }

    void avatarColor() {
        // The id's remainder by 5 picks the colour: 7 gives index 2 and 5 gives index 0. C++ keeps
        // the sign in -3 % 5, so the absolute value is needed to land on index 3.
        QCOMPARE(ui::Avatar::colorFondo(perfil(7, "user"), "A"), QColor(0x4D, 0x7C, 0xFF));  // 7 % 5 = 2
        QCOMPARE(ui::Avatar::colorFondo(perfil(5, "user"), "A"), QColor(0xFF, 0x3D, 0x5A));
        // Qt may seed its own string hash differently in each run, so the name's hash has to be a
        // fixed one. This line compares within one run, and the literal colour checked below also
        // holds between runs.
        QCOMPARE(ui::Avatar::colorFondo(std::nullopt, "Z"), ui::Avatar::colorFondo(std::nullopt, "Z"));
        QCOMPARE(ui::Avatar::colorFondo(perfil(-3, "user"), "A"), QColor(0x22, 0xC5, 0x5E));  // |−3 % 5|
        // Without a profile, by the name's stable hash: "Kaitō" is 0xd5c5906a, a multiple of 5.
        QCOMPARE(ui::Avatar::colorFondo(std::nullopt, QStringLiteral("Kaitō")), QColor(0xFF, 0x3D, 0x5A));
        // With no profile the initial comes from the name given, and there is no role to draw a
        // ring for.
        ui::Avatar sinPerfil(std::nullopt, std::nullopt, QStringLiteral("K"), 40);
        QCOMPARE(sinPerfil.inicial(), QStringLiteral("K"));
        QVERIFY(sinPerfil.anillo().isEmpty());
    }

    void coverArchivoLocalAlTamanoMostrado() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("p.png");
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Twice as wide as it is high, so the square size checked below shows that the picture was
        // fitted to the cover and not just scaled whole.
        f.write(png(400, 200));
        // Closed before the cover reads it, so that the bytes are on disk and not still in the
        // file's buffer.
        f.close();
        ui::Cover c(opciones(std::nullopt, ruta));
        c.show();
        // A local picture is there right after show(), without the event loop running.
        QVERIFY(c.tieneImagen());
        // Asked for at the side the cover uses, because the cache holds a separate entry for each
        // size.
        const auto img = ui::Imagenes::i().archivo(ruta, c.ladoDecodificado());
        QVERIFY(img);
        QCOMPARE(img->size(), QSize(c.ladoDecodificado(), c.ladoDecodificado()));

        // A missing file leaves the cover without a picture and is not an error for the caller.
        ui::Cover roto(opciones(std::nullopt, dir.filePath("no.png")));
        roto.show();
        QVERIFY(!roto.tieneImagen());
    }

    void coverRemotaSeFunde() {
        pruebas::ServidorPrueba servidor;
        QVERIFY(servidor.escuchar());
        servidor.responder(pruebas::RespuestaPrueba::texto(png(300, 300), 200, "image/png"));
        ui::Cover c(opciones(servidor.origen() + "/c.png", std::nullopt));
        c.show();
        // Nothing can have arrived yet, as the event loop has not run since show().
        QVERIFY(!c.tieneImagen());
        QTRY_VERIFY(c.tieneImagen());
        QCOMPARE(servidor.ultima().cabecera("referer").isEmpty(), false);
        // The download runs in real time but the fade runs on the manual clock, so it stands still
        // here until the clock is moved.
        QVERIFY(c.opacidadImagen() < 1.0);
        _reloj->avanzar(260);
        QCOMPARE(c.opacidadImagen(), 1.0);
        // The second cover of the same address is there at once, without a fade.
        ui::Cover otra(opciones(servidor.origen() + "/c.png", std::nullopt));
        // Same address and same side, so it is served from the cache: the picture is there without
        // waiting and the server still counts one request.
        otra.show();
        QVERIFY(otra.tieneImagen());
        QCOMPARE(otra.opacidadImagen(), 1.0);
        QCOMPARE(servidor.peticiones().size(), 1);
    }

    // Counts read in the singular for one, everywhere they are written.
    void cuentas_data() {
        // The texts are made while the table is filled, so cuentas() has just to compare them.
        // Zero takes the plural, as in "0 canciones".
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("1 canción") << ui::textoCanciones(1) << "1 canción";
        QTest::newRow("0 canciones") << ui::textoCanciones(0) << "0 canciones";
        QTest::newRow("2 canciones") << ui::textoCanciones(2) << "2 canciones";
        QTest::newRow("1 seguidor") << ui::textoSeguidores(1) << "1 seguidor";
        QTest::newRow("12 seguidores") << ui::textoSeguidores(12) << "12 seguidores";
        QTest::newRow("1 escucha") << ui::textoEscuchas(1) << "1 escucha";
        QTest::newRow("1 minuto") << ui::textoMinutos(1) << "1 minuto";
        QTest::newRow("45 minutos") << ui::textoMinutos(45) << "45 minutos";
    }
    void cuentas() { QCOMPARE(DATO(QString, texto), DATO(QString, esperado)); }

    // Times in tabular figures: the same width whatever the digits, so that a
    // counting time does not jitter.
    void cifrasTabulares() {
        // In a font with proportional figures "1:11" would be narrower than "0:00". The widths
        // must match exactly, since even a small difference would move the text beside a running
        // time.
        const QFont f = theme::fuente(12);
        const double ancho = theme::anchoCifrasTabulares(QStringLiteral("0:00"), f);
        for (const QString t : {QStringLiteral("1:11"), QStringLiteral("8:48"), QStringLiteral("7:17")})
            QCOMPARE(theme::anchoCifrasTabulares(t, f), ancho);
    }

    // A cover that failed while the network was away loads once pictures
    // arrive again, without the screen being rebuilt.
    void coverFallidaSinRedVuelve() {
        pruebas::ServidorPrueba servidor;
        QVERIFY(servidor.escuchar());
        RespuestaPrueba corte;
        // The connection is cut with no answer at all, as when the network is down, which is not
        // the same as an error status.
        corte.corte = RespuestaPrueba::Corte::SinRespuesta;
        servidor.responder(corte);
        ui::Cover c(opciones(servidor.origen() + "/offline.png", std::nullopt));
        c.show();
        // Asks by address and side, the same pair under which the cover made its request. Waiting
        // for the failure makes sure that the next answer does not reach the first attempt.
        QTRY_VERIFY(ui::Imagenes::i().fallida(servidor.origen() + "/offline.png", c.ladoDecodificado()));
        QVERIFY(!c.tieneImagen());
        servidor.responder(RespuestaPrueba::texto(png(120, 120), 200, "image/png"));
        // A different address, so its success is the sign that pictures arrive again. Nothing is
        // done to the first cover, which must load by itself.
        ui::Cover otra(opciones(servidor.origen() + "/otra.png", std::nullopt));
        otra.show();
        QTRY_VERIFY(otra.tieneImagen());
        QTRY_VERIFY(c.tieneImagen());
    }

    // The keyboard focus ring, in the accent, on the painted controls and on
    // the styled ones; a click alone shows none.
    void anilloDeFoco_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("BotonPlay") << "play";
        QTest::newRow("Tarjeta") << "tarjeta";
        QTest::newRow("botonIcono") << "icono";
        QTest::newRow("QPushButton") << "pulsador";
    }
    void anilloDeFoco() {
        // The style sheet belongs to the whole application, so it is saved here and put back at
        // the end; other tests then run without it.
        const QString hoja = qApp->styleSheet();
        theme::aplicar(*qApp, theme::temaLunavox());
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        auto* antes = new QPushButton(QStringLiteral("Antes"), &w);
        v->addWidget(antes);
        const QString control = DATO(QString, control);
        QWidget* c = nullptr;
        // One of the four conditions holds for each data row, so a single control is made and
        // placed after the button in the Tab order.
        if (control == "play") c = new ui::BotonPlay([] {}, 46, false, &w);
        if (control == "tarjeta") {
            ui::Tarjeta::Opciones o;
            o.titulo = QStringLiteral("Tarjeta");
            o.anchoImagen = 120;
            c = new ui::Tarjeta(new QWidget, o, &w);
        }
        if (control == "icono") c = ui::botonIcono(QStringLiteral("settings"), QStringLiteral("Ajustes"), &w);
        if (control == "pulsador") c = new QPushButton(QStringLiteral("Ver todo"), &w);
        v->addWidget(c);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Counts the pixels close to the accent, less than 30 away in each channel, so that soft
        // edges of the ring count too.
        const auto acento = [](const QImage& img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor p = img.pixelColor(x, y);
                    if (std::abs(p.red() - theme::kAcento.red()) < 30 &&
                        std::abs(p.green() - theme::kAcento.green()) < 30 &&
                        std::abs(p.blue() - theme::kAcento.blue()) < 30)
                        ++n;
                }
            return n;
        };
        // Focus starts on the button before the control, so that one Tab reaches it. The count
        // taken now is the base, as a control may use the accent in its normal look.
        antes->setFocus(Qt::OtherFocusReason);
        const int sinFoco = acento(c->grab().toImage());
        QTest::keyClick(&w, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), c);
        // The 20 extra pixels leave room for small changes in the look that are not a ring.
        QVERIFY(acento(c->grab().toImage()) > sinFoco + 20);
        // Focus from a click shows no ring.
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, antes->mapTo(&w, antes->rect().center()));
        // Sent through the window so that Qt gives the focus as for a real click, with the mouse
        // as the reason.
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, c->mapTo(&w, QPoint(4, 4)));
        // A control that takes no focus from a click has nothing to compare, so it is passed over.
        if (QApplication::focusWidget() == c) QCOMPARE(acento(c->grab().toImage()), sinFoco);
        qApp->setStyleSheet(hoja);
    }

    // A carousel is one stop of the Tab chain; the arrows move along its
    // cards (making and showing them) and Enter plays the one in focus.
    void carruselConTeclado() {
        QWidget w;
        w.resize(500, 300);
        QList<int> tocadas;
        auto* c = new ui::Carrusel(
            20, 176, 240,
            [&tocadas](int i) -> QWidget* {
                // Each card notes its own index when played, which tells later which one Enter
                // reached.
                ui::Tarjeta::Opciones o;
                o.titulo = QStringLiteral("Tarjeta %1").arg(i);
                o.anchoImagen = 160;
                o.alTocar = [&tocadas, i] { tocadas << i; };
                return new ui::Tarjeta(new QWidget, o);
            },
            &w);
        c->setGeometry(0, 0, 500, 240);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_Tab);
        // Tab must lead into the carousel and to its first card, not to the scroll area around it.
        QWidget* foco = QApplication::focusWidget();
        QVERIFY(foco && c->isAncestorOf(foco));
        QCOMPARE(c->actual(), 0);
        // The focus moves to another card at each step, so the widget that gets the key is asked
        // for again each time.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(c->actual(), 5);
        foco = QApplication::focusWidget();
        QCOMPARE(foco->accessibleName(), QStringLiteral("Tarjeta 5"));
        // It came into view.
        const QRect enVista(foco->mapTo(c->area()->viewport(), QPoint(0, 0)), foco->size());
        QVERIFY(c->area()->viewport()->rect().contains(enVista));
        QTest::keyClick(foco, Qt::Key_Return);
        QCOMPARE(tocadas, QList<int>{5});
        // Jumps to the last of the 20 cards, index 19, which had not come into view until now.
        QTest::keyClick(foco, Qt::Key_End);
        QCOMPARE(c->actual(), 19);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(c->actual(), 0);
        // Only the current card is in the Tab chain.
        int enCadena = 0;
        // Of the cards made so far, one keeps the Tab stop. If the others kept theirs too, leaving
        // the carousel would take a Tab for each.
        for (auto* t : c->findChildren<ui::Tarjeta*>())
            if (t->focusPolicy() & Qt::TabFocus) ++enCadena;
        QCOMPARE(enCadena, 1);
    }

    // A card under a still pointer loses its hover look when the page
    // scrolls it away.
    void hoverSeVaAlDesplazar() {
        PaginaConCarrusel v;
        QVERIFY(QTest::qWaitForWindowExposed(&v.pagina));
        auto* tarjeta = v.carrusel->findChildren<ui::Tarjeta*>().value(0);
        QVERIFY(tarjeta);
        const QPoint dentro = v.enTarjeta();
        // The real cursor is placed as well as the move event sent, because after the scroll no
        // event tells the card where the pointer is.
        QCursor::setPos(v.pagina.mapToGlobal(dentro));
        QTest::mouseMove(v.pagina.windowHandle(), dentro);
        // Slightly past the length of the animation, so the hover value has reached its end and
        // can be compared exactly.
        _reloj->avanzar(ui::Tarjeta::kAnimHover + 20);
        QTRY_COMPARE(tarjeta->hover(), 1.0);
        // The card starts a little below 100, so scrolling by 400 takes it out of the top of the
        // page while the pointer stays still.
        v.pagina.verticalScrollBar()->setValue(400);
        _reloj->avanzar(ui::Tarjeta::kAnimHover + 20);
        QCOMPARE(tarjeta->hover(), 0.0);
    }

    void cacheAcotada() {
        auto& im = ui::Imagenes::i();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("g.png");
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png(64, 64));
        f.close();
        // Every size is its own entry; many large ones never pass the bound.
        for (int lado = 600; lado < 700; ++lado)
            QVERIFY(im.archivo(ruta, lado));
        // A hundred sizes, from 600 to 699, were asked for. At four bytes a pixel a square of 600
        // takes 1.44 million bytes, so keeping them all would add up quickly; older ones have to
        // make room.
        QVERIFY(im.bytesEnCache() <= ui::Imagenes::kLimiteCache);
    }

    // --- Bars

    void barrasSonando() {
        // The height is 0.65 at the start of the cycle and reaches its full 1.0 a quarter of the
        // way through. The second check allows for rounding.
        QCOMPARE(ui::BarrasSonando::altura(0, 0), 0.65);
        QVERIFY(qAbs(ui::BarrasSonando::altura(0.25, 0) - 1.0) < 1e-9);
        ui::BarrasSonando b;
        b.show();
        b.ponerAnimando(true);
        _reloj->avanzar(300);
        const double fase = b.fase();
        // A range and not an exact value, because how far the phase gets in 300 ms depends on the
        // ticks of the animation.
        QVERIFY(fase > 0.2 && fase < 0.3);
        b.ponerAnimando(false);
        _reloj->avanzar(500);
        // Time goes on while the bars are stopped, but the phase must not.
        QCOMPARE(b.fase(), fase);
        b.ponerAnimando(true);
        _reloj->avanzar(120);
        // Starts again from where it stopped: the phase is past the saved one and has not gone
        // back to the beginning.
        QVERIFY(b.fase() > fase);
    }

    // --- Load-once page

    void cargando() {
        // The loader reads these three by reference, so the test changes how the next load ends
        // without building another page.
        int llamadas = 0;
        bool fallar = true;
        std::optional<int> valor = 41;
        ui::Cargando<int> c(
            [&]() -> QCoro::Task<std::optional<int>> {
                ++llamadas;
                co_await ui::esperar(100);
                if (fallar) throw ApiError(QStringLiteral("Sin conexión a internet."), 0, true);
                co_return valor;
            },
            [](const int& v, auto) {
                auto* l = new QLabel(QString::number(v));
                l->setObjectName("valor");
                return l;
            });
        // Nothing is loaded when the page is made; the first show() starts it, and the second must
        // not start another.
        QCOMPARE(llamadas, 0);
        c.show();
        c.show();
        QCOMPARE(llamadas, 1);
        QCOMPARE(c.estado(), ui::CargandoBase::Estado::Cargando);
        // Past the 100 ms that the loader waits, so it has thrown by now.
        _reloj->avanzar(120);
        QCOMPARE(c.estado(), ui::CargandoBase::Estado::Error);
        auto* error = c.findChild<ui::ErrorReintentar*>();
        QVERIFY(error);
        QCOMPARE(error->texto(), QStringLiteral("Sin conexión a internet."));
        fallar = false;
        error->boton()->click();
        // The error stays until the new load is done.
        _reloj->avanzar(50);
        QCOMPARE(c.estado(), ui::CargandoBase::Estado::Error);
        // 50 and 60 make 110 ms since the click, past the loader's 100, so the second load has
        // ended well.
        _reloj->avanzar(60);
        QCOMPARE(c.estado(), ui::CargandoBase::Estado::Listo);
        QCOMPARE(qobject_cast<QLabel*>(c.contenido())->text(), QStringLiteral("41"));
        // A reload that gives nothing keeps the old content.
        valor.reset();
        // The load now ends with no value. On a page that already shows something this keeps the
        // old content, unlike on a first load, where cargandoTerminaVisible() expects an error.
        c.recargar();
        _reloj->avanzar(120);
        QCOMPARE(c.estado(), ui::CargandoBase::Estado::Listo);
        // The first load, the retry and the reload.
        QCOMPARE(llamadas, 3);
    }

    // Whatever a first load ends in, the page leaves the spinner; failures
    // that are not the service's are logged.
    void cargandoTerminaVisible_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("registro");
        // The service's error shows its own words and logs nothing, while the other failures show
        // a general text and leave the cause in the log.
        QTest::newRow("error del servicio") << 0 << "Sin conexión a internet."
                                            << "";
        QTest::newRow("otro fallo") << 1 << "Algo ha fallado."
                                    << "Cargando: respuesta rota";
        QTest::newRow("sin valor") << 2 << "Algo ha fallado."
                                   << "Cargando: la carga terminó sin nada que mostrar";
        QTest::newRow("el constructor falla") << 3 << "Algo ha fallado."
                                              << "Cargando: sin página";
    }
    void cargandoTerminaVisible() {
        QFETCH(int, caso);
        QFETCH(QString, texto);
        QFETCH(QString, registro);
        ui::Cargando<int> c(
            [caso]() -> QCoro::Task<std::optional<int>> {
                // Each case suspends first, so the failure comes out of the task later and not
                // from the call that starts it.
                co_await ui::esperar(10);
                if (caso == 0) throw ApiError(QStringLiteral("Sin conexión a internet."), 0, true);
                if (caso == 1) throw std::runtime_error("respuesta rota");
                if (caso == 2) co_return std::nullopt;
                co_return 1;
            },
            [](const int&, auto) -> QWidget* { throw std::runtime_error("sin página"); });
        // Has to be set before the load ends. Besides keeping the message out of the output, it
        // makes the test fail if the message is not logged.
        if (!registro.isEmpty()) QTest::ignoreMessage(QtDebugMsg, qPrintable(registro));
        c.show();
        _reloj->avanzar(20);
        // One check for the four cases: none may leave the page loading, and that includes the one
        // where the value arrives but its page cannot be built.
        QCOMPARE(c.estado(), ui::CargandoBase::Estado::Error);
        auto* error = c.findChild<ui::ErrorReintentar*>();
        QVERIFY(error);
        QCOMPARE(error->texto(), texto);
    }

    // --- Carousel

    void carruselFlechas() {
        QWidget w;
        w.resize(500, 300);
        int hechos = 0;
        // Plain widgets are enough here, as the test looks at the carousel's arrows and scroll
        // position and not at the cards.
        auto hacer = [&](int) {
            ++hechos;
            return new QWidget;
        };
        auto* lleno = new ui::Carrusel(20, 176, 240, hacer, &w);
        lleno->setGeometry(0, 0, 500, 240);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Built as they come into view, not all at once.
        QVERIFY(lleno->hechos() < 8);
        // The real pointer may happen to be over the window, so a leave event is sent first to
        // start from a known state.
        QEvent salir(QEvent::Leave);
        QCoreApplication::sendEvent(lleno, &salir);
        QVERIFY(!lleno->flechaVisible(true));  // no pointer over it
        QEnterEvent entrar(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(lleno, &entrar);
        // At the start there is nothing further back, so just the forward arrow shows.
        QVERIFY(!lleno->flechaVisible(false));
        QVERIFY(lleno->flechaVisible(true));
        lleno->desplazar(true);
        _reloj->avanzar(400);
        // One step moves by 400 in a view 500 wide, so part of what was visible stays in view.
        QCOMPARE(lleno->area()->horizontalScrollBar()->value(), 400);
        auto* barra = lleno->area()->horizontalScrollBar();
        // At the far end the arrows change over, and another step forward must leave the position
        // where it is.
        barra->setValue(barra->maximum());
        QVERIFY(lleno->flechaVisible(false));
        QVERIFY(!lleno->flechaVisible(true));
        lleno->desplazar(true);
        _reloj->avanzar(400);
        QCOMPARE(barra->value(), barra->maximum());
        QCoreApplication::sendEvent(lleno, &salir);
        QVERIFY(!lleno->flechaVisible(false));

        // Two cards take 2 x 176 = 352, which fits in 500. With nothing to scroll to, neither
        // arrow shows even under the pointer.
        auto* cabe = new ui::Carrusel(2, 176, 240, hacer, &w);
        cabe->setGeometry(0, 0, 500, 240);
        cabe->show();
        QCoreApplication::sendEvent(cabe, &entrar);
        QVERIFY(!cabe->flechaVisible(false));
        QVERIFY(!cabe->flechaVisible(true));
    }

    void ruedaHorizontal_data() {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("mayus");
        QTest::addColumn<int>("valor");
        QTest::addColumn<bool>("aceptada");
        // Not accepting the event is what lets it go on to the page, so an unused wheel turn must
        // come back unaccepted.
        QTest::newRow("vertical sin Mayús: la página") << QPoint(0, -120) << false << 0 << false;
        QTest::newRow("vertical con Mayús") << QPoint(0, -120) << true << 30 << true;
        QTest::newRow("horizontal") << QPoint(-120, 0) << false << 30 << true;
        // Horizontal, but there is no room left in that direction, so it is treated like one the
        // carousel cannot use.
        QTest::newRow("hacia el principio ya en él") << QPoint(120, 0) << false << 0 << false;
    }
    void ruedaHorizontal() {
        QWidget w;
        w.resize(500, 300);
        auto* c = new ui::Carrusel(
            20, 176, 240, [](int) { return new QWidget; }, &w);
        c->setGeometry(0, 0, 500, 240);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPoint delta = DATO(QPoint, delta);
        const bool mayus = DATO(bool, mayus);
        // The movement is given as an angle and the pixel delta is left empty, as an ordinary
        // mouse wheel does.
        QWheelEvent e(QPointF(50, 50), c->mapToGlobal(QPointF(50, 50)), QPoint(), delta, Qt::NoButton,
                      mayus ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
        // Qt events start out accepted, so this is cleared first; if it is set afterwards, the
        // carousel did it.
        e.setAccepted(false);
        QCoreApplication::sendEvent(c->area()->viewport(), &e);
        QCOMPARE(c->area()->horizontalScrollBar()->value(), DATO(int, valor));
        QCOMPARE(e.isAccepted(), DATO(bool, aceptada));
    }

    // A press on a card that turns into a drag of the page or of the carousel
    // is neither a tap nor a long press; one held in place opens the menu.
    void pulsarOArrastrarTarjeta_data() {
        QTest::addColumn<QPoint>("movimiento");
        QTest::addColumn<bool>("mantener");
        QTest::addColumn<int>("menus");
        QTest::addColumn<int>("toques");
        QTest::newRow("clic") << QPoint() << false << 0 << 1;
        QTest::newRow("quieta: menú") << QPoint() << true << 1 << 0;
        QTest::newRow("arrastre vertical") << QPoint(0, -120) << true << 0 << 0;
        // The release at 30 pixels is still on the same card, which is 160 wide, so its position
        // alone would pass for a tap. The movement is what rules it out.
        QTest::newRow("arrastre corto dentro de la tarjeta") << QPoint(30, 0) << true << 0 << 0;
    }
    void pulsarOArrastrarTarjeta() {
        PaginaConCarrusel v;
        QVERIFY(QTest::qWaitForWindowExposed(&v.pagina));
        const QPoint desde = v.enTarjeta(), hasta = desde + DATO(QPoint, movimiento);
        // Without movement a plain press is enough. In both branches the button stays down, and
        // the release comes from soltar() below.
        if (hasta == desde) {
            QTest::mousePress(v.pagina.windowHandle(), Qt::LeftButton, {}, desde);
        } else {
            pruebas::arrastrar(&v.pagina, desde, hasta, 6, false);
        }
        if (DATO(bool, mantener)) _reloj->avanzar(ui::Pulsacion::kLargaMs + 100);
        pruebas::soltar(&v.pagina, hasta);
        // The clock goes on past the long-press time once more after the release, so a timer left
        // running would open a menu and be counted.
        _reloj->avanzar(ui::Pulsacion::kLargaMs + 100);
        QCOMPARE(v.menus, DATO(int, menus));
        QCOMPARE(v.toques, DATO(int, toques));
    }

    // The wheel over a carousel, routed as the window system routes it: the
    // carousel takes what it can use and the page the rest.
    void ruedaSobreCarruselEnPagina_data() {
        // Two flags for the situation and two for who must move; in each row it is one of the page
        // or the carousel, not both.
        QTest::addColumn<bool>("mayus");
        QTest::addColumn<bool>("alFinal");
        QTest::addColumn<bool>("pagina");
        QTest::addColumn<bool>("carrusel");
        QTest::newRow("vertical: la página") << false << false << true << false;
        QTest::newRow("con Mayús: el carrusel") << true << false << false << true;
        QTest::newRow("con Mayús al final: la página") << true << true << true << false;
    }
    void ruedaSobreCarruselEnPagina() {
        PaginaConCarrusel v;
        QVERIFY(QTest::qWaitForWindowExposed(&v.pagina));
        QScrollBar* h = v.carrusel->area()->horizontalScrollBar();
        // At its end the carousel has no use for a forward turn even with Shift, so the page has
        // to get it.
        if (DATO(bool, alFinal)) h->setValue(h->maximum());
        const int antesH = h->value(), antesV = v.pagina.verticalScrollBar()->value();
        // Goes in at the page, over a card, so the event has to find its own way through the
        // nested scroll areas. ruedaHorizontal() sends it to the carousel directly instead.
        pruebas::rueda(&v.pagina, v.enTarjeta(), QPoint(0, -120),
                       DATO(bool, mayus) ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(v.pagina.verticalScrollBar()->value() > antesV, DATO(bool, pagina));
        QCOMPARE(h->value() != antesH, DATO(bool, carrusel));
    }

    // --- Buttons

    void botonPlayNombre() {
        int pulsados = 0;
        ui::BotonPlay b([&] { ++pulsados; }, 46);
        // The name tells what a press would do, so it changes when playing starts.
        QCOMPARE(b.accessibleName(), QStringLiteral("Reproducir"));
        b.ponerSonando(true);
        QCOMPARE(b.accessibleName(), QStringLiteral("Pausar"));
        b.show();
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(pulsados, 1);
        // A screen reader sees a button with its name, and can press it.
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(&b);
        QCOMPARE(acc->role(), QAccessible::Button);
        QCOMPARE(acc->text(QAccessible::Name), QStringLiteral("Pausar"));
        // Pressing through the accessible interface may take effect later than the call, so the
        // second press is polled for.
        acc->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(pulsados, 2);
    }

    // Tooltips wait a moment everywhere, also on widgets with a style sheet of
    // their own; the sidebar keeps its own shorter wait.
    void ayudasEsperan() {
        const QString hoja = qApp->styleSheet();
        theme::aplicar(*qApp, theme::temaLunavox());
        QToolButton normal;
        // Qt gives a widget with its own style sheet a style object that wraps the application's,
        // which is why its delay is asked for separately.
        QLabel conHoja;
        conHoja.setStyleSheet(QStringLiteral("color: red;"));
        // The value is asked from each widget's own style, in milliseconds.
        for (QWidget* w : {static_cast<QWidget*>(&normal), static_cast<QWidget*>(&conHoja)})
            QCOMPARE(w->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, w), 600);
        qApp->setStyleSheet(hoja);
    }

    // Text from the service is shown as the text it is: a title holding
    // markup is never rendered as markup in a label or a tooltip.
    void marcadoDelServicioSeMuestraTalCual() {
        const QString titulo = QStringLiteral("<h1>Grande</h1><img src=\"file:///etc/hostname\"> & <b>x</b>");
        // What the listener sees: QLabel and QToolTip render markup when the
        // text looks like it.
        const auto visto = [](const QString& texto, Qt::TextFormat formato = Qt::AutoText) {
            if (formato == Qt::PlainText || !Qt::mightBeRichText(texto)) return texto;
            QTextDocument d;
            d.setHtml(texto);
            return d.toPlainText();
        };
        // A title that looks like markup has to come back the same after being rendered, so it
        // must have been escaped. The next line shows that ordinary text is left as it is, with
        // nothing added.
        QCOMPARE(visto(ui::ayudaPlana(titulo)), titulo);
        QCOMPARE(ui::ayudaPlana(QStringLiteral("Opening 2")), QStringLiteral("Opening 2"));

        ui::Tarjeta tarjeta(nullptr, {.titulo = titulo, .subtitulo = titulo});
        bool alguna = false;
        // A label passes whether it is set to plain text or holds escaped text; what counts is
        // what the reader would see.
        for (auto* l : tarjeta.findChildren<QLabel*>()) {
            if (l->text().isEmpty()) continue;
            alguna = true;
            // Just the beginning is compared, because a long title may be shortened in the label.
            // The tooltip has to give it whole.
            QVERIFY2(visto(l->text(), l->textFormat()).startsWith(QStringLiteral("<h1>")),
                     qPrintable(l->text()));
            if (!l->toolTip().isEmpty()) QCOMPARE(visto(l->toolTip()), titulo);
        }
        // Without this the test would pass on a card with no text, where the loop checks nothing.
        QVERIFY(alguna);
    }

    void favoritaSinSesionPreguntaYNoHaceNada_data() {
        QTest::addColumn<QString>("boton");
        QTest::newRow("Ahora no") << "ahoraNo";
        // An empty name stands for dismissing the dialog without pressing a button.
        QTest::newRow("descartado") << "";
        QTest::newRow("Iniciar sesión y cerrar sin entrar") << "iniciar";
    }
    void favoritaSinSesionPreguntaYNoHaceNada() {
        plataforma::Registro::i().vaciar();
        // The in-memory store is registered before the session is made, so that the session does
        // not start from what the real store holds.
        pruebas::registrarAlmacenMemoria();
        ui::Navegador raiz(&AppNav::raiz());
        raiz.resize(900, 700);
        raiz.show();
        Session sesion;
        auto* pagina = new QWidget;
        raiz.poner(pagina);
        auto* boton = new ui::BotonFavorita(cancion(1), 20, {.sesion = &sesion}, pagina);
        QCOMPARE(boton->accessibleName(), QStringLiteral("Añadir a favoritas"));
        // Empty while no answer has come, which is not the same as an answer of false; the case of
        // the login screen below depends on the difference.
        std::optional<bool> respuesta;
        // The lambda is a coroutine that uses its captures after it resumes, so it needs a name
        // and has to live until the task has ended. Called as a temporary, its captures would be
        // gone by then.
        auto tarea = [&]() -> QCoro::Task<> { respuesta = co_await ui::exigirSesion(boton, &sesion); };
        tarea();
        _reloj->procesar();
        // The page and the dialog on top of it.
        QCOMPARE(raiz.cuantas(), 2);
        QCOMPARE(raiz.cima()->findChild<QLabel*>("motivo")->text(), ui::motivoPorDefecto());
        const QString boton_ = DATO(QString, boton);
        if (boton_.isEmpty()) {
            raiz.sacar();
        } else {
            raiz.cima()->findChild<QPushButton*>(boton_)->click();
        }
        _reloj->procesar();
        if (boton_ == "iniciar") {
            // Choosing to sign in is not an answer yet: the caller goes on waiting while the login
            // screen is open, and closing it without signing in gives false.
            QVERIFY(!respuesta);
            QVERIFY(qobject_cast<ui::PantallaLogin*>(raiz.cima()));
            raiz.sacar();
            _reloj->procesar();
        }
        QCOMPARE(respuesta, std::optional<bool>(false));
        // Whichever way was taken, the page is left alone on the stack.
        QCOMPARE(raiz.cuantas(), 1);
    }
};

// These tests need widgets and their event loop, so the generated main() makes a QApplication. The
// moc output of the class above follows it.
QTEST_MAIN(TstComponentes)
#include "tst_componentes.moc"
