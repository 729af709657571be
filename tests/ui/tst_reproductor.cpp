/*
 * Checks the player's widgets against a test engine: the bar, the mini player, the progress and
 * volume controls, the full page with its flying cover, the timer and speed sheets, and the colour
 * taken from a cover. Actions go in through the widgets or the engine, and the result is read on
 * the other side, often with a QTRY macro because it comes back through the event loop. Time in
 * gestures, page changes and countdowns is moved by a manual clock that init creates, so a test
 * must advance or process it before looking. Preferences, the Api token, the image store and the
 * open-player flag are shared by the process, which is why tests set them first or put them back.
 */
#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include "api.h"
#include "entrada.h"
#include "esperar.h"
#include "imagen_prueba.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "reloj_manual.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/componentes.h"
#include "ui/imagenes.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor.h"
#include "ui/reproductor_barra.h"
#include "ui/reproductor_hojas.h"

using namespace lunavox;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Makes the same lookup as QFETCH but as an expression, so a column can be used inside a
// comparison without a local variable. T must be the exact type given to addColumn, because the
// stored value is reached through a plain cast.
#define DATO(T, n) (*static_cast<T*>(QTest::qData(#n, ::qMetaTypeId<T>())))

namespace {

// Counts the events of one type that reach a widget.
class ContadorEventos : public QObject {
public:
    ContadorEventos(QObject* o, QEvent::Type tipo) : _tipo(tipo) { o->installEventFilter(this); }
    // Public so that a test can set it back to zero once the first paints are over.
    int cuantos = 0;

protected:
    // Returning false lets the event go on to the widget. Returning true would swallow the paints
    // being counted.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == _tipo) ++cuantos;
        return false;
    }

private:
    QEvent::Type _tipo;
};

}  // namespace

class TstReproductor : public QObject {
    Q_OBJECT

    std::unique_ptr<pruebas::RelojManual> _reloj;

private slots:
    // Runs before each test and each data row, so no row inherits time from another. With
    // animations off, pushing or popping a page is complete after one procesar(); setting it here
    // also covers a test that failed after turning them on.
    void init() {
        _reloj = std::make_unique<pruebas::RelojManual>();
        ui::Navegador::sinAnimaciones(true);
    }
    void cleanup() { _reloj.reset(); }

    // The texts are worked out while the table is built, so the test itself just compares two
    // strings.
    void textos_data() {
        QTest::addColumn<QString>("obtenido");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("tiempo 5 s") << ui::tiempo(seconds(5)) << "0:05";
        QTest::newRow("tiempo 65 s") << ui::tiempo(seconds(65)) << "1:05";
        QTest::newRow("tiempo 207 s") << ui::tiempo(seconds(207)) << "3:27";
        // Minutes are not carried into hours: 3600 s is 60:00 and 4500 s is 75:00.
        QTest::newRow("tiempo 3600 s") << ui::tiempo(seconds(3600)) << "60:00";
        QTest::newRow("tiempo 4500 s") << ui::tiempo(seconds(4500)) << "75:00";
        // Speeds use a decimal comma and drop trailing zeros, so 2.0 reads 2×.
        QTest::newRow("velocidad 0.5") << ui::textoVelocidad(0.5) << "0,5×";
        QTest::newRow("velocidad 0.75") << ui::textoVelocidad(0.75) << "0,75×";
        QTest::newRow("velocidad 1.25") << ui::textoVelocidad(1.25) << "1,25×";
        QTest::newRow("velocidad 2.0") << ui::textoVelocidad(2.0) << "2×";
        QTest::newRow("restante 3:00 en 1:00")
            << ui::textoLongitud(seconds(180), seconds(60), true) << "-2:00";
        // The position is past the end, 10 - 60 = -50 s, and the remaining time stops at zero.
        QTest::newRow("restante pasado") << ui::textoLongitud(seconds(10), seconds(60), true) << "-0:00";
        QTest::newRow("longitud") << ui::textoLongitud(seconds(180), seconds(60), false) << "3:00";
        QTest::newRow("fila 45") << ui::textoMinutosFila(45) << "45 minutos";
        // A row leaves out zero minutes, while the dialog below keeps them as "1 h 0 min".
        QTest::newRow("fila 60") << ui::textoMinutosFila(60) << "1 h";
        QTest::newRow("fila 90") << ui::textoMinutosFila(90) << "1 h 30 min";
        QTest::newRow("diálogo 60") << ui::textoMinutosDialogo(60) << "1 h 0 min";
        QTest::newRow("diálogo 20") << ui::textoMinutosDialogo(20) << "20 minutos";
        // No end time means stopping when the song ends, so the second argument plays no part in
        // the text.
        QTest::newRow("al acabar") << ui::textoCuentaAtras(std::nullopt, QDateTime::currentDateTime())
                                   << "Se parará al acabar la canción";
        // One instant serves as both the present and the base of the end time. The difference is
        // then exactly 125 s, or 2:05, however slowly the table is built.
        const QDateTime ahora = QDateTime::currentDateTime();
        QTest::newRow("cuenta atrás")
            << ui::textoCuentaAtras(ahora.addSecs(125), ahora) << "Se parará dentro de 2:05";
        QTest::newRow("cuenta atrás pasada")
            << ui::textoCuentaAtras(ahora.addSecs(-5), ahora) << "Se parará dentro de 0:00";
    }
    void textos() { QCOMPARE(DATO(QString, obtenido), DATO(QString, esperado)); }

    // Tools come in as the width grows: none of the four at 230, speed and full screen at 300, the
    // floating mini player by 336 and the volume slider by 446.
    void herramientas_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("velocidad");
        QTest::addColumn<bool>("mini");
        QTest::addColumn<bool>("completa");
        QTest::addColumn<bool>("deslizador");
        QTest::newRow("300") << 300 << true << false << true << false;
        QTest::newRow("230") << 230 << false << false << false << false;
        QTest::newRow("446") << 446 << true << true << true << true;
        QTest::newRow("336") << 336 << true << true << true << false;
    }
    void herramientas() {
        const auto v = ui::HerramientasVisibles::para(DATO(int, ancho));
        QCOMPARE(v.velocidad, DATO(bool, velocidad));
        QCOMPARE(v.mini, DATO(bool, mini));
        QCOMPARE(v.completa, DATO(bool, completa));
        QCOMPARE(v.deslizadorVolumen, DATO(bool, deslizador));
    }

    // The same thresholds on a real bar: the tools area is given the width by
    // the bar's own layout, and what is left fits inside it.
    void herramientasEnLaBarra_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QStringList>("mostradas");
        // The order matters, since the lists are compared whole. The floating mini player is
        // missing at 300; at 230 speed and full screen go too.
        QTest::newRow("300") << 300
                             << QStringList{"Letra",        "Cola",          "Velocidad de reproducción",
                                            "Temporizador", "Silenciar (M)", "Pantalla completa"};
        QTest::newRow("230") << 230 << QStringList{"Letra", "Cola", "Temporizador", "Silenciar (M)"};
    }
    void herramientasEnLaBarra() {
        QFETCH(int, ancho);
        pruebas::MotorPrueba m;
        m.reproducir(pruebas::cancionesPrueba(2));
        Observable<ui::PanelLateral> panel(ui::PanelLateral::Ninguno);
        ui::BarraReproductor barra({.audio = m.h.get()}, panel);
        barra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&barra));
        // The width of the tools area is a result of the bar's layout and can't be set directly,
        // so the bar grows a pixel at a time until the area measures ancho. activate() lays it out
        // at once instead of waiting for the event loop. If no width fits, the loop ends at 1600
        // and the comparison below fails.
        for (int w = 500; w < 1600 && barra.herramientas()->width() != ancho; ++w) {
            barra.resize(w, ui::BarraReproductor::kAlto);
            barra.layout()->activate();
        }
        QCOMPARE(barra.herramientas()->width(), ancho);
        QCOMPARE(barra.herramientasMostradas(), DATO(QStringList, mostradas));
        // Starts as a null rectangle, which adds nothing to the union. Direct children are enough,
        // and their geometry is in the coordinates of the tools area, the same as its rect().
        QRect ocupado;
        for (auto* w : barra.herramientas()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible()) ocupado |= w->geometry();
        QVERIFY(barra.herramientas()->rect().contains(ocupado));
        QCOMPARE(ocupado.right(), barra.herramientas()->rect().right());  // right-aligned
    }

    // Drags on the mini player card, as a mouse or a finger makes them: the
    // speed of the last stretch decides.
    void flingsEnElMini_data() {
        QTest::addColumn<bool>("tactil");
        QTest::addColumn<QPoint>("paso");  // pixels per 20 ms
        QTest::addColumn<int>("indice");
        QTest::addColumn<bool>("abierto");
        // A step of 5 px in 20 ms is 250 px/s, 7 px is 350 and 3 px is 150. So 250 is too slow
        // sideways but enough upwards, where 150 is not.
        for (bool tactil : {false, true}) {
            const char* como = tactil ? "dedo" : "ratón";
            QTest::addRow("%s: 250 px/s a la izquierda, nada", como) << tactil << QPoint(-5, 0) << 1 << false;
            QTest::addRow("%s: 350 px/s a la izquierda, siguiente", como)
                << tactil << QPoint(-7, 0) << 2 << false;
            QTest::addRow("%s: 350 px/s a la derecha, anterior", como)
                << tactil << QPoint(7, 0) << 0 << false;
            QTest::addRow("%s: 250 px/s hacia arriba, abre", como) << tactil << QPoint(0, -5) << 1 << true;
            QTest::addRow("%s: 150 px/s hacia arriba, nada", como) << tactil << QPoint(0, -3) << 1 << false;
        }
    }
    void flingsEnElMini() {
        QFETCH(bool, tactil);
        QFETCH(QPoint, paso);
        pruebas::MotorPrueba m;
        // Starts at the middle song of three, so there is one to go to on either side.
        m.reproducir(pruebas::cancionesPrueba(3), 1);
        // The full player is pushed on the navigator bound to this key, so one must exist for the
        // upward drag to have somewhere to open.
        ui::Navegador raiz(&AppNav::raiz());
        raiz.resize(700, 900);
        raiz.poner(new QWidget);
        raiz.show();
        ui::MiniReproductor mini({.audio = m.h.get()});
        mini.resize(680, 70);
        mini.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mini));
        // Static, so the rows share one touch device instead of registering another each time.
        static QPointingDevice* dedo = QTest::createTouchDevice();
        QPoint p(340, 30);
        // A finger goes through the window and Qt's own touch delivery, while the mouse event is
        // sent straight to the card. The touch sequence is sent when t is destroyed, on leaving
        // the block. A mouse release reports no buttons held, as a real one does.
        auto enviar = [&](QEvent::Type tipo, QPoint donde) {
            if (tactil) {
                auto t = QTest::touchEvent(mini.windowHandle(), dedo);
                if (tipo == QEvent::MouseButtonPress) t.press(0, donde, mini.windowHandle());
                if (tipo == QEvent::MouseMove) t.move(0, donde, mini.windowHandle());
                if (tipo == QEvent::MouseButtonRelease) t.release(0, donde, mini.windowHandle());
                return;
            }
            QMouseEvent e(tipo, donde, mini.mapToGlobal(donde), Qt::LeftButton,
                          tipo == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&mini, &e);
        };
        enviar(QEvent::MouseButtonPress, p);
        // The clock moves 20 ms before each step, so five steps of 7 px make 35 px in 100 ms, or
        // 350 px/s. The release comes at the time and place of the last move and so adds no pause
        // that would lower the speed.
        for (int i = 0; i < 5; ++i) {
            _reloj->avanzar(20);
            p += paso;
            enviar(QEvent::MouseMove, p);
        }
        enviar(QEvent::MouseButtonRelease, p);
        _reloj->procesar();
        QTRY_COMPARE(m.h->indice().valor(), DATO(int, indice));
        QCOMPARE(ui::reproductorAbierto().valor(), DATO(bool, abierto));
        // Two pages mean the player was pushed over the base page.
        QCOMPARE(raiz.cuantas(), DATO(bool, abierto) ? 2 : 1);
        // The open flag outlives the row, so the page is popped to let the next row start with the
        // player closed.
        if (raiz.cuantas() > 1) raiz.sacar();
        _reloj->procesar();
        QVERIFY(!ui::reproductorAbierto().valor());
    }

    void gestos_data() {
        QTest::addColumn<double>("vx");
        QTest::addColumn<double>("vy");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<int>("gesto");
        // Negative vx is to the left and negative vy is upwards. The flag tells which of the two
        // speeds decides.
        QTest::newRow("250 a la izquierda: nada") << -250.0 << 0.0 << true << int(ui::GestoMini::Nada);
        QTest::newRow("350 a la izquierda: siguiente")
            << -350.0 << 0.0 << true << int(ui::GestoMini::Siguiente);
        QTest::newRow("350 a la derecha: anterior") << 350.0 << 0.0 << true << int(ui::GestoMini::Anterior);
        QTest::newRow("hacia arriba: abre") << 0.0 << -250.0 << false << int(ui::GestoMini::Abrir);
        QTest::newRow("despacio hacia arriba") << 0.0 << -150.0 << false << int(ui::GestoMini::Nada);
    }
    void gestos() {
        QCOMPARE(int(ui::gestoMini(DATO(double, vx), DATO(double, vy), DATO(bool, horizontal))),
                 DATO(int, gesto));
    }

    // With nothing playing the song area has no children at all. They appear with the first song,
    // so other tests must wait for the title label before using it.
    void barraSinCancion() {
        pruebas::MotorPrueba m;
        Observable<ui::PanelLateral> panel(ui::PanelLateral::Ninguno);
        ui::BarraReproductor barra({.audio = m.h.get()}, panel);
        barra.resize(1400, 88);
        barra.show();
        QVERIFY(barra.zonaCancion()->findChildren<QWidget*>().isEmpty());
        for (auto* b : barra.findChildren<QToolButton*>())
            if (b->toolTip() == "Mini reproductor flotante" || b->toolTip() == "Pantalla completa")
                QVERIFY(!b->isEnabled());
        ui::MiniReproductor mini({.audio = m.h.get()});
        QVERIFY(mini.isHidden());
    }

    // One observable holds the open panel, so two can't be open together. A second click on the
    // same button closes its panel, and a click on the other replaces it without closing it first.
    void letraYCola() {
        pruebas::MotorPrueba m;
        Observable<ui::PanelLateral> panel(ui::PanelLateral::Ninguno);
        ui::BarraReproductor barra({.audio = m.h.get()}, panel);
        QToolButton *letra = nullptr, *cola = nullptr;
        for (auto* b : barra.findChildren<QToolButton*>()) {
            if (b->toolTip() == "Letra") letra = b;
            if (b->toolTip() == "Cola") cola = b;
        }
        letra->click();
        QCOMPARE(panel.valor(), ui::PanelLateral::Letra);
        letra->click();
        QCOMPARE(panel.valor(), ui::PanelLateral::Ninguno);
        cola->click();
        letra->click();
        QCOMPARE(panel.valor(), ui::PanelLateral::Letra);
    }

    void barraSigueAlMotor() {
        pruebas::MotorPrueba m;
        Observable<ui::PanelLateral> panel(ui::PanelLateral::Ninguno);
        ui::BarraReproductor barra({.audio = m.h.get()}, panel);
        barra.resize(1400, 88);
        barra.show();
        // Playback starts after the bar is built and shown, so the title has to arrive through the
        // engine's changes and not from the constructor.
        m.reproducir(pruebas::cancionesPrueba(3), 1);
        QTRY_VERIFY(barra.zonaCancion()->findChild<QLabel*>("tituloActual"));
        QCOMPARE(barra.zonaCancion()->findChild<QLabel*>("tituloActual")->accessibleName(), "Canción 2");
        auto* aleatorio = barra.findChild<QToolButton*>("aleatorio");
        QCOMPARE(aleatorio->accessibleName(), "Aleatorio");
        aleatorio->click();
        QTRY_COMPARE(aleatorio->accessibleName(), QStringLiteral("Desactivar aleatorio"));
        auto* repetir = barra.findChild<QToolButton*>("repetir");
        // The button goes from no repeat to the queue and then to this song. The name is awaited
        // between clicks because the next mode depends on the current one.
        repetir->click();
        QTRY_COMPARE(repetir->accessibleName(), QStringLiteral("Repitiendo la cola"));
        repetir->click();
        QTRY_COMPARE(repetir->accessibleName(), QStringLiteral("Repitiendo esta canción"));
    }

    // A new queue that starts at the position of the old one changes the song
    // and not the index: the bar, the mini player and the bar's heart follow
    // the new song.
    void nuevaColaEnLaMismaPosicion() {
        pruebas::MotorPrueba m;
        auto llavero = std::make_unique<pruebas::LlaveroMemoria>();
        // A stored token, user and favourites list are what cargarLocal needs to restore user 7
        // with song 1 as a favourite. They must be in place before it is called.
        llavero->entradas.insert("token", "tok");
        plataforma::Registro::i().registrar<plataforma::AlmacenSeguro>(std::move(llavero));
        m.almacen->ponerTexto("user", QStringLiteral(R"({"id":7,"username":"ana","displayName":"Ana"})"));
        m.almacen->ponerTextos("favs", {"1"});
        Session sesion;
        pruebas::esperar(sesion.cargarLocal());
        QVERIFY(sesion.esFavorita(1));
        // The context holds plain pointers. The engine and the session are declared before the bar
        // and the mini player, so they are destroyed after them.
        const ui::Contexto ctx{.sesion = &sesion, .audio = m.h.get()};
        Observable<ui::PanelLateral> panel(ui::PanelLateral::Ninguno);
        ui::BarraReproductor barra(ctx, panel);
        barra.resize(1400, 88);
        barra.show();
        ui::MiniReproductor mini(ctx);
        mini.resize(380, 72);
        mini.show();
        // The label is looked up on every call because a change of song may replace it. If it is
        // missing the result is an empty string, so QTRY_COMPARE tries again instead of following
        // a null pointer.
        const auto titulo = [&] {
            auto* l = barra.zonaCancion()->findChild<QLabel*>("tituloActual");
            return l ? l->accessibleName() : QString();
        };
        const auto corazon = [&] {
            auto* b = barra.zonaCancion()->findChild<ui::BotonFavorita*>();
            return b ? b->accessibleName() : QString();
        };
        const auto enMini = [&](const QString& t) {
            for (auto* l : mini.findChildren<QLabel*>())
                if (l->accessibleName() == t || l->text() == t) return true;
            return false;
        };

        // The second argument is the first id, so this queue holds songs 1 and 2. Song 1 is the
        // stored favourite, and the heart offers to remove it.
        m.reproducir(pruebas::cancionesPrueba(2, 1), 0);
        QTRY_COMPARE(titulo(), QStringLiteral("Canción 1"));
        QCOMPARE(corazon(), QStringLiteral("Quitar de favoritas"));
        QVERIFY(enMini("Canción 1"));

        // Ids 11 and 12, again from index 0. An observer of the index alone would see no change
        // here. Song 11 is not a favourite, so the heart must turn too.
        m.reproducir(pruebas::cancionesPrueba(2, 11), 0);
        QCOMPARE(m.h->indice().valor(), 0);
        QTRY_COMPARE(titulo(), QStringLiteral("Canción 11"));
        QCOMPARE(corazon(), QStringLiteral("Añadir a favoritas"));
        QVERIFY(enMini("Canción 11"));
        QVERIFY(!enMini("Canción 1"));
        // The token lives in the shared Api and would otherwise stay for the tests that follow.
        Api::i().token.reset();
    }

    void progresoArrastraSinBuscar() {
        pruebas::MotorPrueba m;
        // The player reports no length, which leaves the 180 s of the song itself.
        m.p->duracionPorDefecto = std::nullopt;
        m.reproducir(pruebas::cancionesPrueba(1, 1, 180));
        Preferencias::i().cambiarTiempoRestante(false);
        ui::BarraProgreso barra(m.h.get(), true);
        barra.resize(500, 30);
        barra.show();
        // No duration from the player yet: the catalogue's.
        QCOMPARE(barra.textoLongitud(), "3:00");
        Preferencias::i().cambiarTiempoRestante(true);
        QCOMPARE(barra.textoLongitud(), "-3:00");
        // The tooltip names what a click will do, not what is shown: while the remaining time is
        // up, it offers the length.
        QCOMPARE(barra.longitud()->toolTip(), "Ver la duración");
        barra.longitud()->click();
        QVERIFY(!Preferencias::i().tiempoRestante());
        auto* s = barra.deslizador();
        // Simulates a drag. With the slider held, moving it to 60000 ms changes the elapsed text
        // alone; the engine stays at 0 and seeks once, on release.
        s->setSliderDown(true);
        s->setSliderPosition(60000);
        QCOMPARE(barra.textoTranscurrido(), "1:00");
        QCOMPARE(m.h->posicion(), milliseconds(0));
        s->setSliderDown(false);
        // Compared in whole seconds, so a few milliseconds of playback after the seek do no harm.
        QTRY_COMPARE(m.h->posicion().count() / 1000, 60);
    }

    // A 484-pixel track (500 less the thumb): over an hour the thumb moves a
    // pixel every 7.4 s, over ten seconds 48 a second. Position reports come
    // every 50 ms; only a thumb on another pixel or a new second is painted.
    void progresoPintaLoQueCambia_data() {
        QTest::addColumn<int>("duracion");
        QTest::addColumn<int>("avance");
        QTest::addColumn<int>("pintadasDeslizador");
        QTest::addColumn<int>("pintadasTiempo");
        // One second is about 0.13 px, so the thumb stays put and only the text is painted. Eight
        // seconds is just over one pixel: one thumb paint and eight new seconds.
        QTest::newRow("una hora, un segundo") << 3600 << 1000 << 0 << 1;
        QTest::newRow("una hora, ocho segundos") << 3600 << 8000 << 1 << 8;
        // 50 ms is about 2.4 px here, so all 20 reports in the second move the thumb, while the
        // text changes once.
        QTest::newRow("diez segundos, cada aviso") << 10 << 1000 << 20 << 1;
    }
    void progresoPintaLoQueCambia() {
        pruebas::MotorPrueba m;
        // Must match the 50 ms step of the loop below, so that each step brings one position
        // report.
        m.p->intervaloPosicion = milliseconds(50);
        m.p->duracionPorDefecto = std::nullopt;
        m.reproducir(pruebas::cancionesPrueba(1, 1, DATO(int, duracion)));
        Preferencias::i().cambiarTiempoRestante(false);
        QWidget w;
        auto* barra = new ui::BarraProgreso(m.h.get(), true, &w);
        // The terms added to 500 are taken up by the rest of the row, leaving the slider exactly
        // 500 wide. The expected paint counts depend on that width, so it is checked before
        // counting.
        barra->setGeometry(0, 0, 500 + 42 + 46 + 2 * theme::kEspacioS, 30);
        w.resize(barra->size());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* deslizador = barra->deslizador();
        auto* transcurrido = barra->findChild<QLabel*>(QStringLiteral("transcurrido"));
        QCOMPARE(deslizador->width(), 500);
        ContadorEventos pintadasDeslizador(deslizador, QEvent::Paint);
        ContadorEventos pintadasTiempo(transcurrido, QEvent::Paint);
        // Lets the paints caused by showing the window happen first; then both counters go back to
        // zero.
        QCoreApplication::processEvents();
        pintadasDeslizador.cuantos = pintadasTiempo.cuantos = 0;
        for (int t = 0; t < DATO(int, avance); t += 50) {
            m.avanzar(milliseconds(50));
            // Qt merges pending updates into one paint. Without a turn of the event loop after
            // each step, the 20 moves of the last row would count as far fewer.
            QCoreApplication::processEvents();
        }
        QCOMPARE(deslizador->value(), DATO(int, avance));
        QCOMPARE(pintadasDeslizador.cuantos, DATO(int, pintadasDeslizador));
        QCOMPARE(pintadasTiempo.cuantos, DATO(int, pintadasTiempo));
    }

    void volumenRueda_data() {
        QTest::addColumn<double>("inicial");
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("final");
        // One notch is 120 and moves the volume by 0.05. From 0.02 down or 0.98 up that would
        // leave the range, so the result stops at 0 or 1.
        QTest::newRow("abajo en 0.02") << 0.02 << -120 << 0.0;
        QTest::newRow("arriba en 0.98") << 0.98 << 120 << 1.0;
        QTest::newRow("sin movimiento vertical") << 0.5 << 0 << 0.5;
    }
    void volumenRueda() {
        pruebas::MotorPrueba m;
        // The volume is in place before the widget is built, so the wheel starts from the initial
        // value of the row.
        pruebas::esperar(m.h->cambiarVolumen(DATO(double, inicial)));
        ui::Volumen v(m.h.get(), true);
        v.show();
        // The first QPoint is the pixel delta, left empty, and the second the angle delta, as an
        // ordinary mouse wheel reports it.
        QWheelEvent e(QPointF(5, 5), v.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, DATO(int, delta)),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&v, &e);
        QTRY_COMPARE(m.h->volumen().valor(), DATO(double, final));
        // The button is named after what it will do: at volume 0 it offers to turn the sound on.
        QCOMPARE(v.boton()->accessibleName(), m.h->volumen().valor() == 0
                                                  ? QStringLiteral("Activar sonido (M)")
                                                  : QStringLiteral("Silenciar (M)"));
    }

    // The wheel over the volume slider moves the volume by 0.05 a notch, as
    // over its button: the slider does not take it in its own small steps.
    void ruedaSobreElDeslizador() {
        pruebas::MotorPrueba m;
        pruebas::esperar(m.h->cambiarVolumen(0.5));
        QWidget w;
        auto* v = new ui::Volumen(m.h.get(), true, &w);
        w.resize(200, 40);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* deslizador = v->findChild<QSlider*>("deslizadorVolumen");
        // The point is the centre of the slider in window coordinates. One notch up and one down
        // must come back to 0.5, which steps of another size on the way would also show in the
        // 0.55.
        pruebas::rueda(&w, deslizador->mapTo(&w, deslizador->rect().center()), QPoint(0, 120));
        QTRY_COMPARE(m.h->volumen().valor(), 0.55);
        pruebas::rueda(&w, deslizador->mapTo(&w, deslizador->rect().center()), QPoint(0, -120));
        QTRY_COMPARE(m.h->volumen().valor(), 0.5);
    }

    // Screen readers hear the times themselves, not the length button's tooltip.
    void tiemposParaLectores() {
        pruebas::MotorPrueba m;
        Preferencias::i().cambiarTiempoRestante(false);
        ui::BarraProgreso b(m.h.get(), true);
        m.reproducir(pruebas::cancionesPrueba(1, 1, 180));
        auto* longitud = QAccessible::queryAccessibleInterface(b.longitud());
        // The name carries the time and the description carries the action, so a reader gets both.
        QTRY_COMPARE(longitud->text(QAccessible::Name), QStringLiteral("Duración: 3:00"));
        QCOMPARE(longitud->text(QAccessible::Description), QStringLiteral("Ver el tiempo que queda"));
        auto* transcurrido = QAccessible::queryAccessibleInterface(b.findChild<QLabel*>("transcurrido"));
        QCOMPARE(transcurrido->text(QAccessible::Name), QStringLiteral("Tiempo transcurrido: 0:00"));
        Preferencias::i().cambiarTiempoRestante(true);
        // Spoken without the minus sign that the visible text has.
        QTRY_COMPARE(longitud->text(QAccessible::Name), QStringLiteral("Tiempo restante: 3:00"));
        Preferencias::i().cambiarTiempoRestante(false);
    }

    void abrirReproductorUnaVez() {
        ui::Navegador raiz(&AppNav::raiz());
        raiz.poner(new QWidget);
        // Both calls come before the clock is processed, so the second has to notice a page that
        // is still being opened. Two pages at the end are the base and a single player.
        ui::abrirReproductor(nullptr);
        ui::abrirReproductor(nullptr);
        _reloj->procesar();
        QCOMPARE(raiz.cuantas(), 2);
        QVERIFY(ui::reproductorAbierto().valor());
        raiz.sacar();
        _reloj->procesar();
        QVERIFY(!ui::reproductorAbierto().valor());
    }

    // The cover leaves the bar, follows the page up as it slides in and lands
    // on the page's own cover; on closing it flies back to the bar.
    void portadaVuelaAlReproductorYVuelve() {
        // The flight exists only as part of the animated page change, so this test turns
        // animations back on.
        ui::Navegador::sinAnimaciones(false);
        ui::Navegador raiz(&AppNav::raiz());
        raiz.resize(1000, 800);
        auto* shell = new QWidget;
        ui::Cover::Opciones o;
        o.lado = 58;
        auto* portada = new ui::Cover(o, shell);
        // Both covers carry this object name, the one in the bar and the one on the player page.
        // It is how the two ends of the flight are matched.
        portada->setObjectName(ui::kPortadaActual);
        portada->setGeometry(12, 715, 58, 58);
        // The base page goes in without a transition, so the only movement on the clock is the one
        // of the player.
        ui::OpcionesRuta sinTransicion;
        sinTransicion.transicion = ui::Transicion::Ninguna;
        raiz.poner(shell, sinTransicion);
        raiz.show();
        QVERIFY(QTest::qWaitForWindowExposed(&raiz));
        const QRectF enBarra(12, 715, 58, 58);

        ui::abrirReproductor(nullptr);
        _reloj->procesar();
        auto* vuelo = raiz.findChild<ui::VueloElemento*>();
        QVERIFY(vuelo);
        QVERIFY(vuelo->isVisible());
        // No time has passed yet, so the flying cover must sit exactly over the one in the bar;
        // any offset would show as a jump.
        QCOMPARE(vuelo->marco(), enBarra);
        // A cover is hidden through an opacity effect at 0 and not with hide(), so it keeps its
        // place and size in the layout while the copy flies.
        auto oculta = [](QWidget* w) {
            auto* e = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
            return e && e->opacity() == 0;
        };
        QVERIFY(oculta(portada));
        // Part of the way through the transition: both real covers are hidden and the flying one
        // is between their sizes. The further 300 ms below take it past the end.
        _reloj->avanzar(190);
        QWidget* pagina = raiz.cima();
        auto* grande = pagina->findChild<QWidget*>(ui::kPortadaActual);
        QVERIFY(grande);
        QCOMPARE(vuelo->destino(), grande);
        QVERIFY(oculta(grande));
        // Halfway: between the two, and moving with the page that rises.
        const QRectF medio = vuelo->marco();
        QVERIFY(medio.width() > 58 && medio.width() < grande->width());
        _reloj->avanzar(300);
        // Waits because the flying widget may be removed through the event loop. Once it is gone,
        // neither cover may keep its effect, or it would stay invisible.
        QTRY_VERIFY(!raiz.findChild<ui::VueloElemento*>());
        QVERIFY(!grande->graphicsEffect() && !portada->graphicsEffect());

        // Back down.
        raiz.sacar();
        _reloj->procesar();
        vuelo = raiz.findChild<ui::VueloElemento*>();
        QVERIFY(vuelo);
        // On the way back the destination is the original cover in the bar, not a new one.
        QCOMPARE(vuelo->destino(), portada);
        _reloj->avanzar(500);
        QTRY_VERIFY(!raiz.findChild<ui::VueloElemento*>());
        QVERIFY(!portada->graphicsEffect());
        QVERIFY(!ui::reproductorAbierto().valor());
        ui::Navegador::sinAnimaciones(true);
    }

    void hojaTemporizador() {
        pruebas::MotorPrueba m;
        ui::Navegador raiz(&AppNav::raiz());
        raiz.resize(900, 700);
        raiz.poner(new QWidget);
        raiz.show();
        // Owned by raiz and found again through de(&raiz). It has to exist before a row is chosen,
        // since that is when the notice is shown.
        new ui::AnfitrionAvisos(&raiz);
        ui::elegirTemporizador(raiz.cima(), m.h.get());
        _reloj->procesar();
        QCOMPARE(raiz.cuantas(), 2);
        QStringList filas;
        for (auto* b : raiz.cima()->findChildren<QPushButton*>())
            filas << b->text();
        QCOMPARE(filas, (QStringList{"5 minutos", "15 minutos", "30 minutos", "45 minutos", "1 h",
                                     "1 h 30 min", "Otro tiempo…", "Al acabar esta canción"}));
        for (auto* b : raiz.cima()->findChildren<QPushButton*>())
            if (b->text() == "1 h 30 min") {
                // The click closes the sheet whose buttons are being walked, so the loop must stop
                // there.
                b->click();
                break;
            }
        _reloj->procesar();
        // An end time means the timer is armed. Choosing a row also closes the sheet, and the
        // notice gives the total in minutes: 1 h 30 min reads 90.
        QVERIFY(m.h->finTemporizador().valor().has_value());
        QCOMPARE(raiz.cuantas(), 1);
        QCOMPARE(ui::AnfitrionAvisos::de(&raiz)->texto(), "La música se parará en 90 minutos");
        // Armed: the countdown and the way out.
        ui::elegirTemporizador(raiz.cima(), m.h.get());
        _reloj->procesar();
        // With a timer running, the same call opens a sheet that also has the countdown and a
        // button to turn the timer off.
        QVERIFY(raiz.cima()->findChild<ui::CuentaAtras*>("cuentaAtras"));
        QPushButton* quitar = nullptr;
        for (auto* b : raiz.cima()->findChildren<QPushButton*>())
            if (b->text() == "Desactivar temporizador") quitar = b;
        QVERIFY(quitar);
        quitar->click();
        _reloj->procesar();
        QVERIFY(!m.h->finTemporizador().valor());
    }

    void cuentaAtrasCadaSegundo() {
        ui::CuentaAtras c(QDateTime::currentDateTime().addSecs(90));
        c.show();
        QCOMPARE(c.text().left(20), QStringLiteral("Se parará dentro de "));
        // The text is wiped so that a tick shows: if the label has words again after 2.5 s, it was
        // rewritten.
        c.setText({});
        _reloj->avanzar(2500);
        QVERIFY(c.text().startsWith(QStringLiteral("Se parará dentro de 1:")));
        c.hide();
        c.setText({});
        // A hidden label must not tick, so the wiped text stays empty over the same 2.5 s.
        _reloj->avanzar(2500);
        QVERIFY(c.text().isEmpty());
    }

    void hojaVelocidad() {
        pruebas::MotorPrueba m;
        ui::Navegador raiz(&AppNav::raiz());
        raiz.resize(900, 700);
        raiz.poner(new QWidget);
        raiz.show();
        ui::elegirVelocidad(raiz.cima(), m.h.get());
        _reloj->procesar();
        // The pointer is kept across the clicks, which works because choosing a speed does not
        // close this sheet, unlike the timer's.
        auto* hoja = raiz.cima();
        QCOMPARE(hoja->findChild<QLabel*>("velocidadActual")->text(), "1×");
        for (auto* b : hoja->findChildren<QPushButton*>())
            if (b->text() == "1,25×") {
                b->click();
                break;
            }
        QTRY_COMPARE(m.h->velocidad().valor(), 1.25);
        // The sheet stays open and follows.
        QCOMPARE(raiz.cuantas(), 2);
        QCOMPARE(hoja->findChild<QLabel*>("velocidadActual")->text(), "1,25×");
        // The slider counts whole steps and not speeds: position 30 is 2×.
        hoja->findChild<QSlider*>("deslizadorVelocidad")->setValue(30);
        QTRY_COMPARE(m.h->velocidad().valor(), 2.0);
    }

    void colorDePortada() {
        // Colours are remembered for the whole process, so an earlier result for this song could
        // hide the request.
        ui::olvidarColoresPortada();
        pruebas::ServidorPrueba servidor;
        QVERIFY(servidor.escuchar());
        const QByteArray png = pruebas::pngDe(QColor(20, 200, 40));
        pruebas::RespuestaPrueba lenta = pruebas::RespuestaPrueba::texto(png, 200, "image/png");
        // The answer takes 1500 ms and the first call waits 300, so it has to fall back on the
        // colour of the song. The later call for the same cover must still get the real one.
        lenta.retrasoMs = 1500;
        servidor.responder(lenta);
        Song s;
        s.id = 1;
        s.cover = servidor.origen() + "/c.png";
        s.color = "#112233";
        // Too slow: the song's own colour, and nothing stored.
        QCOMPARE(pruebas::esperar(ui::colorDePortada(s, ui::Imagenes::i(), 300)), QColor(0x11, 0x22, 0x33));
        servidor.responder(pruebas::RespuestaPrueba::texto(png, 200, "image/png"));
        const QColor c = pruebas::esperar(ui::colorDePortada(s, ui::Imagenes::i(), 3000));
        // The colour is adjusted, not copied. The picture's own lightness is about 0.43 and its
        // saturation about 0.82; the result has lightness 0.38 and a saturation of at most about
        // 0.75. Just the hue, near 127 degrees, is kept, with some slack for decoding and
        // averaging.
        QVERIFY(qAbs(c.hslHueF() * 360 - QColor(20, 200, 40).hslHue()) < 12);
        QVERIFY(qAbs(c.lightnessF() - 0.38) < 0.01);
        QVERIFY(c.hslSaturationF() <= 0.76 && c.hslSaturationF() >= 0.24);
        // The number of requests is noted so that the repeated call can be shown to use the
        // remembered colour and not the network.
        const int pedidas = int(servidor.peticiones().size());
        QCOMPARE(pruebas::esperar(ui::colorDePortada(s, ui::Imagenes::i(), 3000)), c);
        QCOMPARE(int(servidor.peticiones().size()), pedidas);
        // With neither a cover nor a colour of its own, the song gets the fixed default.
        Song sinPortada;
        QCOMPARE(pruebas::esperar(ui::colorDePortada(sinPortada, ui::Imagenes::i())),
                 QColor(0x4D, 0x7C, 0xFF));
    }

    // The bar's cover and the colour behind it come from one download, and a
    // colour asked once the picture is decoded reuses it.
    void portadaActualUnaSolaVez() {
        // Both stores are emptied: a picture or a colour left by another test would make the
        // request count below meaningless.
        ui::Imagenes::i().vaciar();
        ui::olvidarColoresPortada();
        pruebas::ServidorPrueba servidor;
        QVERIFY(servidor.escuchar());
        const QByteArray png = pruebas::pngDe(QColor(20, 200, 40));
        // Slow enough that the cover and the colour both ask before it arrives.
        pruebas::RespuestaPrueba respuesta = pruebas::RespuestaPrueba::texto(png, 200, "image/png");
        respuesta.retrasoMs = 200;
        servidor.responder(respuesta);
        QList<Song> lista = pruebas::cancionesPrueba(1);
        lista[0].cover = servidor.origen() + "/portada.png";
        pruebas::MotorPrueba m;
        m.reproducir(lista);
        Observable<ui::PanelLateral> panel(ui::PanelLateral::Ninguno);
        ui::BarraReproductor barra({.audio = m.h.get()}, panel);
        barra.resize(1000, ui::BarraReproductor::kAlto);
        barra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&barra));
        auto* portada = barra.findChild<ui::Cover*>(ui::kPortadaActual);
        QVERIFY(portada);
        // Waits until the cover has its decoded picture, so the next colour call has something to
        // reuse.
        QTRY_VERIFY_WITH_TIMEOUT(portada->tieneImagen(), 5000);
        const QColor c = pruebas::esperar(ui::colorDePortada(lista[0], ui::Imagenes::i(), 3000));
        QVERIFY(qAbs(c.hslHueF() * 360 - QColor(20, 200, 40).hslHue()) < 12);
        // The cover and the colour behind it asked separately, yet the server saw one request.
        QCOMPARE(int(servidor.peticiones().size()), 1);
        // Forgets the colour but keeps the picture. The colour is worked out again from it, with
        // the same result and no second request.
        ui::olvidarColoresPortada();
        QCOMPARE(pruebas::esperar(ui::colorDePortada(lista[0], ui::Imagenes::i(), 3000)), c);
        QCOMPARE(int(servidor.peticiones().size()), 1);
    }
};

QTEST_MAIN(TstReproductor)
#include "tst_reproductor.moc"
