/*
 * Exercises the song detail page with Qt Test: chips, lyrics layout, related songs, sharing,
 * rating and accessible names. Pages come in two ways: mostrar builds a DetalleCancion directly
 * from data made in the test, while abrir goes through the page factory and waits for the service.
 * The service is started once in initTestCase; init points the API at it and mounts a window, and
 * cleanup takes the window down. The full sample song carries id 4, which the service also knows,
 * so its ratings can be checked there.
 */
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "audio/handler.h"
#include "capturas.h"
#include "downloads.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "pestana_prueba.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/comentarios.h"
#include "ui/componentes.h"
#include "ui/componentes_lista.h"
#include "ui/fabrica_paginas.h"
#include "ui/iconos.h"
#include "ui/letras.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/cancion.h"
#include "ui/screens/cancion_piezas.h"
#include "ui/screens/catalogo.h"
#include "ui/screens/login.h"

using namespace lunavox;
using ui::DetalleCancion;
using ui::cancion::CasillaNota;
using ui::cancion::Chip;

namespace {

// Fills the fields behind the chips, counters and subtitle, so a test clears what it wants absent.
// The markup in the title must come out literally in labels, queue names and shared text.
Song cancionCompleta() {
    Song s;
    s.id = 4;
    s.title = QStringLiteral("Hikari no <b>Michi</b>");
    s.artist = QStringLiteral("Aoi Kasumi");
    s.type = QStringLiteral("opening");
    s.work = QStringLiteral("Sora no Kanata");
    s.color = QStringLiteral("#22c55e");
    s.year = 2021;
    s.episode = QStringLiteral("1-12");
    s.albumId = 84;
    s.plays = 123456;
    s.favorites = 321;
    return s;
}

// Average of 7.4 from 3 ratings, with neither an album nor a rating of the listener's own; tests
// that need those add them before mostrar. Japanese comes before romaji, so a language picked by
// position would be noticed.
ui::DatosCancion datos(Song s, int parecidas = 0, bool conLetra = true) {
    ui::DatosCancion d;
    d.detalle.song = std::move(s);
    d.detalle.rating = 7.4;
    d.detalle.ratingCount = 3;
    if (conLetra)
        d.detalle.lyrics = {{QStringLiteral("ja"), QStringLiteral("光の道")},
                            {QStringLiteral("romaji"), QStringLiteral("Hikari no michi")}};
    d.parecidas = pruebas::cancionesPrueba(parecidas, 100);
    return d;
}

QStringList textos(const QList<Chip*>& chips) {
    QStringList t;
    for (auto* c : chips)
        t << c->texto();
    return t;
}

// Comparing this list with hasta(n) checks that the squares light from 1 up to the rating without
// gaps, not just that the last one is lit.
QList<int> encendidas(DetalleCancion* d) {
    QList<int> r;
    for (auto* c : d->casillas())
        if (c->encendida()) r << c->numero();
    return r;
}

QList<int> hasta(int n) {
    QList<int> r;
    for (int i = 1; i <= n; ++i)
        r << i;
    return r;
}

}  // namespace

// moc needs QObject as the first base. PruebaPantallas supplies the window, navigators, session
// and player that the tests reach as _ventana, _tab, _raiz, _sesion and _motor.
class TstCancion : public QObject, pruebas::PruebaPantallas {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;

    // Blocks until the login task ends. QVERIFY returns just from this helper, so a failed sign-in
    // is recorded while the calling test runs on.
    void entrar(const QString& usuario) {
        pruebas::esperar(_sesion->login(usuario + "@demo.lunavox", pruebas::ServicioLunavox::kClaveDemo));
        QVERIFY(_sesion->conectado());
    }

    // A loaded page of `d`, shown in the tab at the window's width.
    DetalleCancion* mostrar(ui::DatosCancion d, int ancho = 1400, int alto = 900) {
        // Sized before the page exists, so its first layout already has the width under test; the
        // wait below lets pending layout events run.
        _ventana->resize(ancho, alto);
        auto* p = new DetalleCancion(ctx(), std::move(d));
        AppNav::abrir(p);
        QTest::qWait(20);
        return p;
    }

    // The song page opened the way every link opens it.
    ui::PantallaCancion* abrir(qint64 id) {
        ctx().paginas->abrir(ui::Destino{.tipo = ui::Destino::Tipo::Cancion, .id = id});
        auto* p = qobject_cast<ui::PantallaCancion*>(_tab->cima());
        if (!p) return nullptr;
        // An error state ends the wait too, because falloYReintento needs the page back after a
        // failed load. The result is nullptr for another kind of page or one still loading after
        // 15 seconds.
        if (!QTest::qWaitFor([&] { return p->cargando()->estado() != ui::CargandoBase::Estado::Cargando; },
                             15000))
            return nullptr;
        return p;
    }

private slots:
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
        ui::Navegador::sinAnimaciones(true);
    }

    void init() {
        _servicio.apuntarApi();
        montar(QSize(1400, 900));
    }

    void cleanup() { desmontar(); }

    // The real page against the service: the detail, then the related songs,
    // at the window sizes the listener meets.
    void cargaDelServicio() {
        auto* p = abrir(3);
        QVERIFY(p);
        QCOMPARE(p->cargando()->estado(), ui::CargandoBase::Estado::Listo);
        DetalleCancion* d = p->detalle();
        QVERIFY(d);
        QCOMPARE(d->cancion().id, 3);
        QVERIFY(!d->datos().parecidas.isEmpty());
        QVERIFY(d->parecidas());
        pruebas::capturar(_ventana, "cancion-1400x900");
        // 901 and 900 sit on both sides of the breakpoint: the page is wide strictly above 900.
        // Resizing in place also checks that an open page follows the change.
        for (const QSize s : {QSize(901, 900), QSize(900, 900), QSize(700, 900)}) {
            _ventana->resize(s);
            QTest::qWait(20);
            QCOMPARE(d->ancha(), s.width() > 900);
            pruebas::capturar(_ventana, QStringLiteral("cancion-%1x%2").arg(s.width()).arg(s.height()));
        }
    }

    // A failed load shows the service's message with a retry that loads both again.
    void falloYReintento() {
        // The fault sits on the related songs alone, so one failed part is enough to put the whole
        // page in error. It is armed for one request, which lets the retry get a normal answer.
        QVERIFY(
            _servicio.fallo("estado", "/api/v1/songs/3/related", 1,
                            {{"estado", 500}, {"cuerpo", "{\"ok\":false,\"error\":\"Servicio caído\"}"}}));
        auto* p = abrir(3);
        QVERIFY(p);
        QCOMPARE(p->cargando()->estado(), ui::CargandoBase::Estado::Error);
        auto* error = p->findChild<ui::ErrorReintentar*>();
        QVERIFY(error);
        QCOMPARE(error->texto(), QStringLiteral("Servicio caído"));
        error->boton()->click();
        QTRY_VERIFY(p->detalle());
    }

    void chips_data() {
        QTest::addColumn<Song>("s");
        QTest::addColumn<bool>("conAlbum");
        QTest::addColumn<QStringList>("esperados");
        Song sola;
        sola.id = 5;
        sola.title = QStringLiteral("Suelta");
        sola.type = QStringLiteral("ending");
        QTest::newRow("sin obra, año, episodio ni álbum") << sola << false << QStringList{"Ending"};
        Song vacia = sola;
        // An episode of spaces has to count as blank, or the page would show a chip with "Ep." and
        // nothing after it.
        vacia.episode = QStringLiteral("  ");
        vacia.work = QString();
        QTest::newRow("episodio y obra en blanco") << vacia << false << QStringList{"Ending"};
        QTest::newRow("todo") << cancionCompleta() << true
                              << QStringList{"Opening", "Sora no Kanata", "2021", "Ep. 1-12",
                                             "Colección <i>Sora</i>"};
    }
    void chips() {
        QFETCH(Song, s);
        QFETCH(bool, conAlbum);
        QFETCH(QStringList, esperados);
        auto d = datos(s);
        if (conAlbum) d.detalle.album = QStringLiteral("Colección <i>Sora</i>");
        auto* p = mostrar(d);
        QCOMPARE(textos(p->chips()), esperados);
        // Only the album chip does anything.
        for (int i = 0; i < p->chips().size(); ++i)
            QCOMPARE(p->chips()[i]->conAccion(), conAlbum && i == p->chips().size() - 1);
    }

    void coloresDeChips() {
        auto* p = mostrar(datos(cancionCompleta()));
        const auto c = p->chips();
        // The expected colour is rebuilt from its 8-bit RGBA value, because QColor equality also
        // compares the colour spec and the 16-bit channels.
        QCOMPARE(c[0]->color(), QColor::fromRgba(LV::tipo("opening").rgba()));
        QCOMPARE(c[1]->color(), QColor("#22c55e"));
        QCOMPARE(c[2]->color(), QColor("#5F677A"));
        Song sinColor = cancionCompleta();
        sinColor.color.reset();
        auto* q = mostrar(datos(sinColor));
        // Without a song colour the work chip falls back to a fixed blue. Its red is 0x4D = 77, so
        // the text's red is 77 + 178 * 0.55 = 174.9, rounded to 175.
        QCOMPARE(q->chips()[1]->color(), QColor("#4D7CFF"));
        // The text is the colour mixed 55 % towards white.
        QCOMPARE(q->chips()[1]->colorTexto().red(), qRound(0x4D + (255 - 0x4D) * 0.55));
    }

    void chipDelAlbumAbreElAlbum() {
        auto d = datos(cancionCompleta());
        d.detalle.album = QStringLiteral("Hiyori Kōbō Theme Song Collection");
        auto* p = mostrar(d);
        Chip* album = p->chips().last();
        QCOMPARE(album->accessibleName(), QStringLiteral("Álbum: Hiyori Kōbō Theme Song Collection"));
        QTest::mouseClick(album, Qt::LeftButton);
        // Read without waiting: the album page must be on top as soon as the click returns, even
        // if its songs are still loading.
        auto* pagina = qobject_cast<ui::PantallaAlbum*>(_tab->cima());
        QVERIFY(pagina);
    }

    // Texts from the service show as typed.
    void textosPlanos() {
        auto* p = mostrar(datos(cancionCompleta()));
        auto* titulo = p->findChild<QLabel*>("tituloCancion");
        // QLabel defaults to AutoText, which would take the tags in the title as formatting and
        // hide them, so the label has to be set to PlainText.
        QCOMPARE(titulo->textFormat(), Qt::PlainText);
        QCOMPARE(titulo->text(), QStringLiteral("Hikari no <b>Michi</b>"));
        Song sinArtista = cancionCompleta();
        sinArtista.artist.clear();
        auto* q = mostrar(datos(sinArtista));
        QCOMPARE(q->findChild<QLabel*>("subtituloCancion")->text(), QStringLiteral("Sora no Kanata"));
        QCOMPARE(q->findChild<QLabel*>("escuchas")->text(), QStringLiteral("123.5K escuchas"));
        QCOMPARE(q->findChild<QLabel*>("favoritas")->text(), QStringLiteral("321 ♥"));
    }

    void letraAnchaYEstrecha_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("conLetra");
        QTest::addColumn<bool>("seccion");
        QTest::addColumn<bool>("sinLetraVisible");
        QTest::addColumn<int>("alto");
        // Missing lyrics differ by side of the breakpoint: the wide page keeps the section and
        // shows a message, the narrow one hides it. The height in the last row is not compared,
        // since the test returns once the section is hidden.
        QTest::newRow("ancha con letra") << 1400 << true << true << false << 560;
        QTest::newRow("ancha sin letra") << 901 << false << true << true << 560;
        QTest::newRow("estrecha con letra") << 900 << true << true << false << 460;
        QTest::newRow("estrecha sin letra") << 700 << false << false << false << 460;
    }
    void letraAnchaYEstrecha() {
        QFETCH(int, ancho);
        QFETCH(bool, conLetra);
        QFETCH(bool, seccion);
        QFETCH(bool, sinLetraVisible);
        QFETCH(int, alto);
        auto* p = mostrar(datos(cancionCompleta(), 0, conLetra), ancho);
        QCOMPARE(p->ancha(), ancho > 900);
        QCOMPARE(p->seccionLetra()->isVisible(), seccion);
        if (!seccion) return;
        auto* vacio = p->letras()->findChild<QLabel*>("sinLetra");
        QCOMPARE(vacio != nullptr && vacio->isVisible(), sinLetraVisible);
        if (vacio) QCOMPARE(vacio->text(), QStringLiteral("Esta canción todavía no tiene letra."));
        QCOMPARE(p->findChild<QWidget*>("cajaLetra")->height(), alto);
        QCOMPARE(p->findChild<ui::Cover*>("portadaCancion")->opciones().lado, ancho > 900 ? 300 : 240);
        if (conLetra) {
            // The player's rule for the first language, and no follow button.
            QCOMPARE(p->letras()->idioma(), QStringLiteral("romaji"));
            QVERIFY(!p->letras()->botonSeguir());
        }
    }

    // Resizing across the breakpoint moves the lyrics from beside to under.
    void cambiaAlRedimensionar() {
        auto* p = mostrar(datos(cancionCompleta()), 1400);
        auto* info = p->findChild<QWidget*>("infoCancion");
        // The information column is 380 pixels wide with a gap of at least 40 before the lyrics.
        // The info pointer is used again after the resize, so the page has to rearrange its
        // widgets and not rebuild them.
        QCOMPARE(info->width(), 380);
        QVERIFY(p->seccionLetra()->x() >= info->x() + 380 + 40);
        _ventana->resize(700, 900);
        QTest::qWait(20);
        QVERIFY(!p->ancha());
        QVERIFY(p->seccionLetra()->y() > info->y() + info->height());
    }

    // Beside the information the lyrics column can be narrow (a window just
    // over the breakpoint, with the sidebar): the language chips wrap instead
    // of pushing the size buttons out of the page.
    void letraEnColumnaEstrecha() {
        const auto d = datos(cancionCompleta());
        QList<SongDetail::Letra> cuatro = d.detalle.lyrics;
        cuatro += {{QStringLiteral("es"), QStringLiteral("El camino")},
                   {QStringLiteral("en"), QStringLiteral("The road")}};
        ui::Letras letras(cuatro, ctx(), 18, QMargins(0, 16, 0, 16), false);
        // A layout does not squeeze a widget below its minimum size hint, so a hint above 300
        // would widen the column whatever the window's width. The geometry checks then confirm
        // that the button lands inside.
        QVERIFY2(letras.minimumSizeHint().width() <= 300,
                 qPrintable(QString::number(letras.minimumSizeHint().width())));
        letras.resize(300, 460);
        letras.show();
        QTest::qWait(10);
        QVERIFY(letras.botonMayor()->geometry().right() <= 300);
        QVERIFY(letras.botonMayor()->isVisible());
    }

    void parecidas() {
        auto* p = mostrar(datos(cancionCompleta(), 14));
        // The page lists 10 of the 14 songs, yet playing one queues the full set: touching row 2
        // starts at index 2 of a 14-song queue. Playback starts asynchronously, hence the polling.
        QCOMPARE(p->parecidas()->modelo()->rowCount(), 10);
        p->parecidas()->tocar(2);
        QTRY_COMPARE(_motor->h->indice().valor(), 2);
        QCOMPARE(pruebas::idsDe(*_motor->h->cola().valor()), pruebas::idsDe(p->datos().parecidas));
        QCOMPARE(_motor->h->cola().valor()->size(), 14);
        QCOMPARE(_motor->h->origen().valor(), QStringLiteral("Parecidas a «Hikari no <b>Michi</b>»"));
        pruebas::capturar(_ventana, "cancion-parecidas");
    }

    void sinParecidas() {
        auto* p = mostrar(datos(cancionCompleta(), 0));
        QVERIFY(!p->parecidas());
        // The thread stands in the page itself, not in a sheet.
        auto* comentarios = p->ranuraComentarios()->findChild<ui::SeccionComentarios*>();
        QVERIFY(comentarios);
        QCOMPARE(comentarios->idCancion(), 4);
        QVERIFY(!comentarios->enHoja());
    }

    void radio() {
        auto* p = mostrar(datos(cancionCompleta(), 14));
        QTest::mouseClick(p->botonRadio(), Qt::LeftButton);
        QTRY_COMPARE(_motor->h->indice().valor(), 0);
        // The page's own song goes in front of the related ones: 1 + 14 = 15 entries, the first
        // with id 4.
        const auto cola = pruebas::idsDe(*_motor->h->cola().valor());
        QCOMPARE(cola.size(), 15);
        QCOMPARE(cola.first(), 4);
        QCOMPARE(cola.mid(1), pruebas::idsDe(p->datos().parecidas));
        QCOMPARE(_motor->h->origen().valor(), QStringLiteral("Radio de «Hikari no <b>Michi</b>»"));
    }

    void compartir() {
        auto* p = mostrar(datos(cancionCompleta()));
        // hoja records what is shared as pairs of text and URL. Just the URL's path is compared,
        // so the test does not depend on the web host.
        auto* hoja = _e->hoja;
        p->botonCompartir()->click();
        QTRY_COMPARE(hoja->compartidos.size(), 1);
        QCOMPARE(hoja->compartidos[0].first, QStringLiteral("Hikari no <b>Michi</b> — Aoi Kasumi"));
        QCOMPARE(hoja->compartidos[0].second.path(), QStringLiteral("/song/4"));
    }

    void formatoDeLaMedia_data() {
        QTest::addColumn<double>("media");
        QTest::addColumn<QString>("texto");
        // One decimal, with a trailing zero dropped: 7.45 gives 7.5, while 7.96 rounds to 8.0 and
        // shows as 8. The 10 guards against stripping a zero that belongs to the whole number.
        QTest::newRow("7.0") << 7.0 << "7";
        QTest::newRow("7.4") << 7.4 << "7.4";
        QTest::newRow("7.45") << 7.45 << "7.5";
        QTest::newRow("7.96") << 7.96 << "8";
        QTest::newRow("10") << 10.0 << "10";
    }
    void formatoDeLaMedia() {
        QFETCH(double, media);
        QFETCH(QString, texto);
        QCOMPARE(DetalleCancion::textoMedia(media), texto);
    }

    void cabeceraDeValoracion() {
        auto d = datos(cancionCompleta());
        auto* p = mostrar(d);
        QVERIFY(p->resumenNota()->isVisible());
        QCOMPARE(p->etiquetaMedia()->text(), QStringLiteral(" 7.4"));
        QCOMPARE(p->etiquetaCuenta()->text(), QStringLiteral("  (3)"));
        QVERIFY(encendidas(p).isEmpty());
        d.detalle.ratingCount = 0;
        d.detalle.rating = 0;
        auto* q = mostrar(d);
        QVERIFY(!q->resumenNota()->isVisible());
        d.detalle.ratingCount = 5;
        // The listener's 6 is already among the 5 ratings, so changing it to 9 leaves the count at
        // 5. In primeraValoracion, with no earlier rating, 3 becomes 4.
        d.detalle.myRating = 6;
        auto* r = mostrar(d);
        QCOMPARE(encendidas(r), hasta(6));
        QCOMPARE(r->etiquetaCuenta()->text(), QStringLiteral("  (5)"));
        QCOMPARE(DetalleCancion::cuentaValoraciones(d.detalle, 9), 5);  // a change, not one more
    }

    // A first own rating of 8 on 3 ratings: the squares and the count move
    // before the service answers; the answer's average follows.
    void primeraValoracion() {
        entrar("bruno");
        auto* p = mostrar(datos(cancionCompleta()));
        // Squares are numbered from 1, so index 7 is the 8. The checks right after the click do
        // not wait: they catch the page's own prediction, with the count at 3 + 1 = 4.
        QTest::mouseClick(p->casillas()[7], Qt::LeftButton);
        QCOMPARE(p->miNota(), std::optional<int>(8));
        QCOMPARE(encendidas(p), hasta(8));
        QCOMPARE(p->etiquetaCuenta()->text(), QStringLiteral("  (4)"));
        QVERIFY(p->casillas()[0]->colorActual() != CasillaNota::kOro);  // still animating
        QTRY_COMPARE(p->casillas()[0]->colorActual(), CasillaNota::kOro);
        QCOMPARE(p->casillas()[8]->colorActual(), CasillaNota::kOscuro);
        // The expected average is asked of the service and not computed from the hand-made 7.4 and
        // 3, which the service knows nothing of.
        const auto ahora = _servicio.pedir("GET", "/api/v1/songs/4", {}, _servicio.entrar("bruno"));
        const double media = ahora["song"].toObject()["rating"].toDouble();
        QTRY_COMPARE(p->media(), media);
        QCOMPARE(p->etiquetaMedia()->text(), " " + DetalleCancion::textoMedia(media));
        QCOMPARE(ahora["song"].toObject()["myRating"].toInt(), 8);
        pruebas::capturar(_ventana, "cancion-valorada");
    }

    // A refused rating puts the previous one back and says why.
    void valoracionRechazada() {
        entrar("bruno");
        auto d = datos(cancionCompleta());
        // With an earlier rating the count stays at 3 throughout; what has to be undone is the lit
        // row, from 9 back to 5.
        d.detalle.myRating = 5;
        auto* p = mostrar(d);
        QVERIFY(_servicio.fallo(
            "estado", "/api/v1/songs/4/rate", 1,
            {{"estado", 500}, {"cuerpo", "{\"ok\":false,\"error\":\"No se pudo guardar tu valoración\"}"}}));
        QTest::mouseClick(p->casillas()[8], Qt::LeftButton);
        QCOMPARE(encendidas(p), hasta(9));
        // Polling the message marks the end of the failed request. The checks after it do not
        // wait, so the page must restore the rating no later than it shows the message.
        QTRY_COMPARE(aviso(), QStringLiteral("No se pudo guardar tu valoración"));
        QCOMPARE(p->miNota(), std::optional<int>(5));
        QCOMPARE(encendidas(p), hasta(5));
        QCOMPARE(p->media(), 7.4);
        QCOMPARE(p->etiquetaCuenta()->text(), QStringLiteral("  (3)"));
    }

    // Signed out: the sign-in dialog with the rating's reason, and nothing rated.
    void valorarSinSesion() {
        auto* p = mostrar(datos(cancionCompleta()));
        QTest::mouseClick(p->casillas()[2], Qt::LeftButton);
        QTRY_COMPARE(_raiz->cuantas(), 2);
        QCOMPARE(_raiz->cima()->findChild<QLabel*>("motivo")->text(),
                 QStringLiteral("Inicia sesión para valorar canciones."));
        QVERIFY(!p->miNota());
        QVERIFY(encendidas(p).isEmpty());
        // Closing the dialog without signing in must drop the pending rating. The wait gives the
        // suspended task time to resume, so a late change would be caught.
        _raiz->sacar();
        QTRY_COMPARE(_raiz->cuantas(), 1);
        QTest::qWait(20);
        QVERIFY(!p->miNota());
        QCOMPARE(p->etiquetaCuenta()->text(), QStringLiteral("  (3)"));
    }

    // Rated before, signed out now: signing in from the rating learns the
    // earlier rating, so the new one replaces it in the count.
    void valorarTrasEntrar() {
        const qint64 id = 7;
        // The 5 goes straight to the service before the count is read, so that count already
        // includes it and must not grow later.
        const QString token = _servicio.entrar("elena");
        QVERIFY(
            !_servicio.pedir("POST", QStringLiteral("/api/v1/songs/%1/rate").arg(id), {{"score", 5}}, token)
                 .isEmpty());
        const auto delServicio = [&] {
            return _servicio.pedir("GET", QStringLiteral("/api/v1/songs/%1").arg(id), {}, token)["song"]
                .toObject();
        };
        const qint64 cuenta = delServicio()["ratingCount"].toInteger();
        auto* pagina = abrir(id);
        QVERIFY(pagina);
        DetalleCancion* p = pagina->detalle();
        QVERIFY(p);
        // The page was loaded signed out and cannot know about the 5. Treating the click as a
        // first rating would show cuenta + 1.
        QVERIFY(!p->miNota());
        QCOMPARE(p->etiquetaCuenta()->text(), QStringLiteral("  (%1)").arg(cuenta));
        const double antes = p->media();

        QTest::mouseClick(p->casillas()[8], Qt::LeftButton);
        QTRY_COMPARE(_raiz->cuantas(), 2);
        _raiz->cima()->findChild<QPushButton*>("iniciar")->click();
        QTRY_VERIFY(qobject_cast<ui::PantallaLogin*>(_raiz->cima()));
        auto* login = qobject_cast<ui::PantallaLogin*>(_raiz->cima());
        login->campoCorreo()->setText(QStringLiteral("elena@demo.lunavox"));
        login->campoClave()->setText(QString::fromLatin1(pruebas::ServicioLunavox::kClaveDemo));
        QTest::keyClick(login->campoClave(), Qt::Key_Return);

        // Sign-in, learning the old rating and sending the new one happen in turn, hence the
        // longer timeout. The detail pointer from before the sign-in is still in use, so the
        // session change must not replace that widget.
        QTRY_COMPARE_WITH_TIMEOUT(p->miNota(), std::optional<int>(9), 10000);
        QCOMPARE(encendidas(p), hasta(9));
        QCOMPARE(p->etiquetaCuenta()->text(), QStringLiteral("  (%1)").arg(cuenta));
        // Turning a 5 into a 9 must move the average, so a changed value shows that the service's
        // answer has reached the page.
        QTRY_VERIFY(p->media() != antes);
        const QJsonObject ahora = delServicio();
        QCOMPARE(ahora["myRating"].toInt(), 9);
        QCOMPARE(ahora["ratingCount"].toInteger(), cuenta);
        QCOMPARE(p->media(), ahora["rating"].toDouble());
        QCOMPARE(p->etiquetaCuenta()->text(), QStringLiteral("  (%1)").arg(cuenta));
    }

    // Every control says what it does.
    void nombresAccesibles() {
        auto d = datos(cancionCompleta(), 3);
        d.detalle.album = QStringLiteral("Disco");
        auto* p = mostrar(d);
        QCOMPARE(p->botonCompartir()->accessibleName(), QStringLiteral("Compartir"));
        QCOMPARE(p->botonMas()->accessibleName(), QStringLiteral("Más opciones"));
        QVERIFY(!p->botonRadio()->accessibleName().isEmpty());
        QCOMPARE(p->casillas()[0]->accessibleName(), QStringLiteral("Valorar con 1"));
        QVERIFY(!p->findChild<ui::BotonFavorita*>()->accessibleName().isEmpty());
        // What a screen reader hears for every control the keyboard reaches.
        for (auto* w : p->findChildren<QWidget*>()) {
            // Skips what the keyboard cannot focus, hidden widgets, and scroll areas, which are
            // containers for other controls. The class name in the failure message tells which
            // widget lacks a name.
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisible() || qobject_cast<QAbstractScrollArea*>(w))
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QVERIFY2(!a->text(QAccessible::Name).isEmpty(), w->metaObject()->className());
        }
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a .cpp and not in a
// header.
QTEST_MAIN(TstCancion)
#include "tst_cancion.moc"
