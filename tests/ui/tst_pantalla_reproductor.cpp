// The full-screen player on a real root navigator, driven with real input
// events.

#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <QBuffer>
#include <numbers>

#include "esperar.h"
#include "imagen_prueba.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "reloj_manual.h"
#include "servidor_prueba.h"
#include "theme.h"
#include "ui/fondo_vivo.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor.h"
#include "ui/reproductor_paneles.h"
#include "ui/reproductor_pantalla.h"
#include "ui/shell.h"
#include "ventana_falsa.h"

using namespace lunavox;

namespace {

// Makes the player for the player's destination and notes every other page asked for.
class PaginasAnotadas : public ui::Paginas {
public:
    ui::Contexto ctx;
    QList<ui::Destino> pedidas;
    QWidget* pagina(const ui::Destino& d) override {
        if (d.tipo == ui::Destino::Tipo::Reproductor) return new ui::PantallaReproductor(ctx);
        pedidas << d;
        return nullptr;
    }
};

}  // namespace

class TstPantallaReproductor : public QObject {
    Q_OBJECT

    std::unique_ptr<pruebas::RelojManual> _reloj;
    std::unique_ptr<pruebas::MotorPrueba> _motor;
    std::unique_ptr<ui::Navegador> _raiz;
    PaginasAnotadas _paginas;

    ui::PantallaReproductor* abrir(int ancho, int alto) {
        _raiz->resize(ancho, alto);
        _raiz->show();
        ui::abrirReproductor(&_paginas);
        _reloj->avanzar(400);
        return qobject_cast<ui::PantallaReproductor*>(_raiz->cima());
    }

private slots:
    void initTestCase() {
        ui::Navegador::sinAnimaciones(true);
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
    }

    void init() {
        _reloj = std::make_unique<pruebas::RelojManual>();
        Preferencias::i().reiniciar();
        _motor = std::make_unique<pruebas::MotorPrueba>();
        _motor->reproducir(pruebas::cancionesPrueba(3), 1);
        _paginas.ctx = {.audio = _motor->h.get(), .paginas = &_paginas};
        _paginas.pedidas.clear();
        _raiz = std::make_unique<ui::Navegador>(&AppNav::raiz());
        _raiz->poner(new QWidget);
    }
    void cleanup() {
        _raiz.reset();
        _motor.reset();
        _reloj->procesar();
        _reloj.reset();
        ui::manejadorTeclas() = {};
    }

    void ladoPortada_data() {
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<bool>("ancho");
        QTest::addColumn<int>("lado");
        QTest::newRow("800×700 estrecho") << QSize(800, 700) << false << 320;
        QTest::newRow("1600×1000 ancho") << QSize(1600, 1000) << true << 500;
        QTest::newRow("nunca más de 520") << QSize(2400, 1600) << true << 520;
        QTest::newRow("nunca menos de 110") << QSize(300, 420) << false << 110;
    }
    void ladoPortada() {
        QFETCH(QSize, ventana);
        QFETCH(bool, ancho);
        QFETCH(int, lado);
        QCOMPARE(ui::ladoPortadaReproductor(ventana, ancho), lado);
    }

    // 900 is still narrow, 901 wide: the panel box beside the song, or the
    // sheets' buttons in the tool row.
    void disposicion_data() {
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<bool>("ancho");
        QTest::addColumn<int>("portada");
        QTest::newRow("900") << QSize(900, 800) << false << 420;
        QTest::newRow("901") << QSize(901, 800) << true << 400;
        QTest::newRow("800×700") << QSize(800, 700) << false << 320;
        QTest::newRow("1600×1000") << QSize(1600, 1000) << true << 500;
    }
    void disposicion() {
        QFETCH(QSize, ventana);
        QFETCH(bool, ancho);
        QFETCH(int, portada);
        auto* p = abrir(ventana.width(), ventana.height());
        QVERIFY(p);
        QCOMPARE(p->ancho(), ancho);
        QCOMPARE(p->portada()->lado(), portada);
        QCOMPARE(bool(p->findChild<QWidget*>("cajaPanel")), ancho);
        const QStringList h = p->herramientas();
        QCOMPARE(h.contains("Letra"), !ancho);
        QCOMPARE(h.contains("Cola"), !ancho);
        QVERIFY(h.contains("Compartir") && h.contains("Comentarios") && h.contains("Temporizador"));
        QVERIFY(h.contains("Silenciar (M)"));
        if (ancho) {
            QVERIFY(p->findChild<ui::PanelLetra*>());
            QTest::mouseClick(p->findChild<QToolButton*>("segmentoCola"), Qt::LeftButton);
            QCOMPARE(p->panelElegido(), ui::PanelReproductor::Cola);
            _reloj->procesar();
            QVERIFY(p->findChild<ui::PanelCola*>());
            QVERIFY(!p->findChild<ui::PanelLetra*>());
        } else {
            // The narrow layout's "Cola" opens the queue in a sheet.
            for (auto* b : p->findChildren<QToolButton*>())
                if (b->toolTip() == "Cola" && b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
            _reloj->procesar();
            QCOMPARE(_raiz->cima()->objectName(), "hojaCola");
            QVERIFY(_raiz->cima()->findChild<ui::PanelCola*>());
        }
    }

    void volumenSegunAncho_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("volumen");
        QTest::newRow("400: sin volumen") << 400 << false;
        QTest::newRow("420: con volumen") << 420 << true;
    }
    void volumenSegunAncho() {
        QFETCH(int, ancho);
        auto* p = abrir(ancho, 800);
        QFETCH(bool, volumen);
        QCOMPARE(p->herramientas().contains("Silenciar (M)"), volumen);
    }

    // Paused, the cover shrinks to 0.88 with an overshoot; playing brings it back.
    void portadaEnPausa() {
        auto* p = abrir(1400, 900);
        ui::PortadaReproductor* c = p->portada();
        QVERIFY(_motor->h->estado().reproduciendo);
        QCOMPARE(c->escala(), 1.0);
        pruebas::esperar(_motor->h->pause());
        double minimo = 1;
        for (int t = 0; t < 500; t += 16) {
            _reloj->avanzar(16);
            minimo = std::min(minimo, c->escala());
        }
        QCOMPARE(c->escala(), ui::PortadaReproductor::kEscalaPausa);
        QVERIFY(minimo < ui::PortadaReproductor::kEscalaPausa - 0.01);
        // A double click plays again.
        QTest::mouseDClick(c, Qt::LeftButton, {}, c->rect().center());
        _reloj->procesar();
        QTRY_VERIFY(_motor->h->estado().reproduciendo);
        _reloj->avanzar(500);
        QCOMPARE(c->escala(), 1.0);
    }

    void deslizarPortada_data() {
        QTest::addColumn<int>("paso");  // pixels per 16 ms
        QTest::addColumn<int>("indice");
        QTest::newRow("deprisa a la izquierda: siguiente") << -8 << 2;
        QTest::newRow("deprisa a la derecha: anterior") << 8 << 0;
        QTest::newRow("despacio: nada") << -4 << 1;
    }
    void deslizarPortada() {
        QFETCH(int, paso);
        QFETCH(int, indice);
        auto* p = abrir(1400, 900);
        ui::PortadaReproductor* c = p->portada();
        QPoint punto = c->rect().center();
        QTest::mousePress(c, Qt::LeftButton, {}, punto);
        for (int k = 0; k < 6; ++k) {
            _reloj->avanzar(16);
            punto += QPoint(paso, 0);
            QMouseEvent e(QEvent::MouseMove, punto, c->mapToGlobal(punto), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(c, &e);
        }
        QTest::mouseRelease(c, Qt::LeftButton, {}, punto);
        _reloj->procesar();
        QTRY_COMPARE(_motor->h->indice().valor(), indice);
    }

    // The titles open the song's page; the keys go to the shell's handler.
    void tituloYTeclas() {
        auto* p = abrir(1400, 900);
        QList<int> teclas;
        ui::manejadorTeclas() = [&](QKeyEvent* e) {
            teclas << e->key();
            return e->key() == Qt::Key_Space;
        };
        _raiz->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_raiz.get()));
        _reloj->procesar();
        QTRY_VERIFY(p->hasFocus());
        QTest::keyClick(p, Qt::Key_Space);
        QTest::keyClick(p, Qt::Key_A);
        QCOMPARE(teclas, (QList<int>{Qt::Key_Space, Qt::Key_A}));
        // The song's page opens in the tab, which closes the player.
        QPointer<QWidget> vivo(p);
        QTest::mouseClick(p->findChild<QLabel*>("tituloReproductor"), Qt::LeftButton);
        QCOMPARE(_paginas.pedidas.size(), 1);
        QCOMPARE(_paginas.pedidas.first().tipo, ui::Destino::Tipo::Cancion);
        QCOMPARE(_paginas.pedidas.first().id, 2);
        _reloj->avanzar(500);
        QVERIFY(!vivo);
    }

    // With no current song the player closes itself.
    void cierraSinCancion() {
        _motor = std::make_unique<pruebas::MotorPrueba>();
        _paginas.ctx.audio = _motor->h.get();
        QCOMPARE(_motor->h->indice().valor(), -1);
        _raiz->resize(1400, 900);
        _raiz->show();
        ui::abrirReproductor(&_paginas);
        _reloj->avanzar(500);
        QCOMPARE(_raiz->cuantas(), 1);
        QVERIFY(!ui::reproductorAbierto().valor());
    }

    // The blurred cover is made once per cover: reopening the player or
    // going back to the song blurs nothing again; the drift stops while the
    // window is minimised, and there is no background with it switched off.
    void fondo() {
        pruebas::ServidorPrueba servidor;
        QVERIFY(servidor.escuchar());
        servidor.responder(
            pruebas::RespuestaPrueba::texto(pruebas::pngDe(QColor(200, 40, 90), 60), 200, "image/png"));
        QList<Song> canciones = pruebas::cancionesPrueba(2);
        for (Song& s : canciones)
            s.cover = servidor.origen() + "/portada.png";
        _motor->reproducir(canciones, 0);

        auto* p = abrir(1400, 900);
        ui::FondoVivo* f = p->fondo();
        QVERIFY(f);
        QTRY_VERIFY(f->tieneImagen());
        const int hechos = ui::FondoVivo::desenfoques();
        QVERIFY(f->animando());
        const double antes = f->fase();
        _reloj->avanzar(2400);
        QVERIFY(qAbs(f->fase() - antes - 0.1) < 0.01);
        // The next song has the same cover; closing and opening again.
        pruebas::esperar(_motor->h->skipToNext());
        _raiz->sacar();
        _reloj->avanzar(500);
        p = abrir(1400, 900);
        QVERIFY(p->fondo()->tieneImagen());
        QCOMPARE(ui::FondoVivo::desenfoques(), hechos);
        // Minimised: no frames.
        _raiz->setWindowState(Qt::WindowMinimized);
        _reloj->procesar();
        QVERIFY(!p->fondo()->animando());
        _raiz->setWindowState(Qt::WindowNoState);
        _reloj->procesar();
        QVERIFY(p->fondo()->animando());
        // Switched off: gone, and back.
        Preferencias::i().cambiarFondoAnimado(false);
        QVERIFY(!p->fondo());
        Preferencias::i().cambiarFondoAnimado(true);
        QVERIFY(p->fondo());
    }

    // The window service tells when the window cannot be seen (minimised,
    // covered by other windows): the drift takes no frames meanwhile, and
    // goes on from where it stood when the window is seen again.
    void fondoSigueLaVisibilidadDeLaVentana() {
        auto servicio = std::make_unique<pruebas::VentanaFalsa>();
        pruebas::VentanaFalsa* ventana = servicio.get();
        ventana->montar(_raiz.get());
        plataforma::Registro::i().registrar<plataforma::ServicioVentana>(std::move(servicio));
        pruebas::ServidorPrueba servidor;
        QVERIFY(servidor.escuchar());
        servidor.responder(
            pruebas::RespuestaPrueba::texto(pruebas::pngDe(QColor(40, 90, 200), 60), 200, "image/png"));
        QList<Song> canciones = pruebas::cancionesPrueba(1);
        canciones[0].cover = servidor.origen() + "/portada.png";
        _motor->reproducir(canciones, 0);

        ui::FondoVivo* f = abrir(1400, 900)->fondo();
        QTRY_VERIFY(f->tieneImagen());
        QVERIFY(f->animando());
        _reloj->avanzar(1200);
        ventana->verse(false);
        QVERIFY(!f->animando());
        const double quieta = f->fase();
        _reloj->avanzar(6000);
        QCOMPARE(f->fase(), quieta);
        ventana->verse(true);
        QVERIFY(f->animando());
        _reloj->avanzar(2400);
        QVERIFY(qAbs(f->fase() - quieta - 0.1) < 0.01);
        // Hidden with the window seen: stopped as well.
        _raiz->hide();
        QVERIFY(!f->animando());
        _raiz->show();
        QTRY_VERIFY(f->animando());
    }

    // The stretch lands small pixel k on large pixel 4k and blends in
    // quarters both ways; a layer laid over it in the same pass covers it
    // where opaque, lets it through where empty and blends it premultiplied
    // in between. Nine columns take the vector and the one-pixel paths.
    void ampliarSuave() {
        QImage pequena(4, 3, QImage::Format_RGB32);
        pequena.fill(qRgb(0, 0, 0));
        for (int y = 0; y < 3; ++y)
            for (int x = 1; x < 4; ++x)
                pequena.setPixel(x, y, y == 0 ? qRgb(200, 100, 40) : qRgb(200, 100, 240));
        QImage grande(9, 4, QImage::Format_RGB32);
        ui::ampliarSuave(pequena, grande);
        const QList<QRgb> fila0{qRgb(0, 0, 0),      qRgb(50, 25, 10),   qRgb(100, 50, 20),
                                qRgb(150, 75, 30),  qRgb(200, 100, 40), qRgb(200, 100, 40),
                                qRgb(200, 100, 40), qRgb(200, 100, 40), qRgb(200, 100, 40)};
        for (int x = 0; x < 9; ++x)
            QCOMPARE(grande.pixel(x, 0), fila0[x]);
        // A quarter of the way down: blue from 40 to 240.
        QCOMPARE(qBlue(grande.pixel(8, 1)), 90);
        QCOMPARE(qBlue(grande.pixel(8, 2)), 140);

        QImage capa(9, 4, QImage::Format_ARGB32_Premultiplied);
        capa.fill(Qt::transparent);
        capa.setPixel(4, 0, qRgba(255, 255, 255, 255));
        capa.setPixel(5, 0, qRgba(128, 128, 128, 128));
        capa.setPixel(8, 0, qRgba(0, 0, 128, 128));
        QImage compuesta(9, 4, QImage::Format_RGB32);
        ui::ampliarSuave(pequena, compuesta, &capa);
        QCOMPARE(compuesta.pixel(3, 0), fila0[3]);
        QCOMPARE(compuesta.pixel(4, 0), qRgb(255, 255, 255));
        QCOMPARE(compuesta.pixel(5, 0), qRgb(128 + 100, 128 + 50, 128 + 20));
        QCOMPARE(compuesta.pixel(8, 0), qRgb(100, 50, 128 + 20));
        QCOMPARE(compuesta.pixel(8, 1), grande.pixel(8, 1));
    }

    void deriva() {
        const QTransform a = ui::FondoVivo::deriva(0, QSizeF(1000, 1000));
        // t = 0: scale 1.6, no turn, shifted 30 to the right before the scale.
        QCOMPARE(a.map(QPointF(0, 0)), QPointF(500 + 1.6 * 30, 500));
        const QTransform b = ui::FondoVivo::deriva(0.25, QSizeF(1000, 1000));
        QVERIFY(qAbs(b.m11() - 1.75 * std::cos(0.25 * std::sin(std::numbers::pi / 4))) < 1e-9);
    }
};

QTEST_MAIN(TstPantallaReproductor)
#include "tst_pantalla_reproductor.moc"
