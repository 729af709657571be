/*
 * Exercises the playlist explorer screen: loading further pages by scrolling, changing the order,
 * and recovering from failed requests. Most cases talk to a local fake server whose answers come
 * from the `_respuesta` function a case may install; while that is empty, 45 playlists are served
 * in pages of 30. Each case builds a visible window, waits for the asynchronous load with QTRY
 * checks, and then compares the screen's state with the requests the server recorded. The last
 * case uses the started service instead, so init() points the API at the fake server again before
 * each case.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "capturas.h"
#include "servicio_lunavox.h"
#include "servidor_prueba.h"
#include "theme.h"
#include "ui/chips.h"
#include "ui/componentes_paginas.h"
#include "ui/iconos.h"
#include "ui/navegador.h"
#include "ui/rejilla.h"
#include "ui/screens/explorar_playlists.h"

using namespace lunavox;
using pruebas::capturar;
using pruebas::PeticionRecibida;
using pruebas::RespuestaPrueba;
using ui::PantallaExplorarPlaylists;
using Vista = PantallaExplorarPlaylists::Vista;

namespace {

// Page `pagina` of `total` playlists, ids from `primero`.
QJsonObject pagina(int pagina, int total, int primero = 1) {
    QJsonArray a;
    // With a total of 45, page 1 takes i from 0 to 29 and page 2 from 30 to 44. The answer carries
    // no total, so a page shorter than 30 is the only sign of the end; a page past it gives an
    // empty array.
    for (int i = (pagina - 1) * 30; i < std::min(total, pagina * 30); ++i)
        a.append(QJsonObject{{"id", primero + i},
                             {"title", QStringLiteral("Lista %1").arg(primero + i)},
                             {"owner", "Ana"},
                             {"songCount", 4},
                             {"followers", i % 2}});
    return {{"ok", true}, {"playlists", a}};
}

// A parameter that is absent or not a number gives 0, because toInt() returns 0 on failure.
int numero(const PeticionRecibida& r, const char* clave) {
    return QUrlQuery(QString::fromUtf8(r.consulta())).queryItemValue(clave).toInt();
}

struct Ventana {
    QWidget raiz;
    PantallaExplorarPlaylists* pantalla;
    // The layout makes the screen a child of `raiz`, which deletes it, so `pantalla` is valid only
    // as long as this window. The size is set before show() so that the first layout already has
    // the width under test.
    Ventana(int ancho, int alto = 900) {
        auto* v = new QVBoxLayout(&raiz);
        v->setContentsMargins(0, 0, 0, 0);
        pantalla = new PantallaExplorarPlaylists({});
        v->addWidget(pantalla);
        raiz.resize(ancho, alto);
        raiz.show();
    }
    // Setting the value the bar already has emits no signal, so a second call in a row triggers
    // nothing unless the range has grown or the bar was moved in between.
    void alFinal() {
        QScrollBar* b = pantalla->area()->verticalScrollBar();
        b->setValue(b->maximum());
    }
};

}  // namespace

class TstExplorarPlaylists : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    pruebas::ServidorPrueba _falso;
    // Looked up on each request, so a case can install its answers without registering a new
    // handler. Empty means the default answer.
    std::function<RespuestaPrueba(const PeticionRecibida&)> _respuesta;

    void usarFalso() {
        Api::i().ponerBase(_falso.origen() + "/api/v1");
        _falso.limpiar();
    }

private slots:
    void initTestCase() {
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        QVERIFY(_falso.escuchar());
        _falso.alRecibir([this](const PeticionRecibida& p) {
            return _respuesta ? _respuesta(p) : RespuestaPrueba::json(pagina(numero(p, "page"), 45));
        });
    }
    void init() {
        _respuesta = {};
        usarFalso();
    }

    void paginasHastaLaUltima() {
        Ventana v(1400, 700);
        PantallaExplorarPlaylists* p = v.pantalla;
        QTRY_COMPARE(p->pagina(), 1);
        QCOMPARE(p->vista(), Vista::Rejilla);
        QCOMPARE(p->playlists().size(), 30);
        QVERIFY(p->rejilla()->final_());  // more may come
        QCOMPARE(numero(_falso.ultima(), "limit"), 30);
        v.alFinal();
        QTRY_COMPARE(p->pagina(), 2);
        QCOMPARE(p->playlists().size(), 45);
        QVERIFY(p->fin());
        QVERIFY(!p->rejilla()->final_());
        v.alFinal();
        // Gives an unwanted third request time to arrive; counting at once could pass before it
        // was even sent.
        QTest::qWait(100);
        QCOMPARE(_falso.peticiones().size(), 2);  // nothing asked past the last page
    }

    // A late answer for the old order must neither replace nor extend the new list. The ids tell
    // the two apart: the first order sends 1 to 10 after 500 ms, "recent" sends 500 to 509 at
    // once.
    void cambiarDeOrdenDuranteUnaCarga() {
        _respuesta = [](const PeticionRecibida& r) {
            const bool nuevas =
                QUrlQuery(QString::fromUtf8(r.consulta())).queryItemValue("order") == "recent";
            RespuestaPrueba a = RespuestaPrueba::json(pagina(numero(r, "page"), 10, nuevas ? 500 : 1));
            a.retrasoMs = nuevas ? 0 : 500;
            return a;
        };
        Ventana v(1000);
        PantallaExplorarPlaylists* p = v.pantalla;
        // The click has to land while the first request is still in flight, otherwise there is no
        // race to test.
        QTRY_VERIFY(p->ocupado());
        p->chip("recent")->click();
        QVERIFY(p->chip("recent")->elegido());
        QTRY_VERIFY(p->fin());
        QTest::qWait(800);  // the first order's answer has come and gone
        QCOMPARE(p->orden(), QString("recent"));
        QCOMPARE(p->playlists().size(), 10);
        for (const Playlist& pl : p->playlists())
            QVERIFY(pl.id >= 500);
        QCOMPARE(p->rejilla()->cuantas(), 10);
    }

    // Request 1 brings page 1, request 2 (page 2) fails with 503, and request 3 must ask for page
    // 2 again rather than skip to page 3.
    void falloDeUnaPaginaPosterior() {
        int veces = 0;
        _respuesta = [&veces](const PeticionRecibida& r) {
            if (++veces == 2) return RespuestaPrueba::json({{"ok", false}, {"error", "Sin servicio."}}, 503);
            return RespuestaPrueba::json(pagina(numero(r, "page"), 45));
        };
        Ventana v(1400, 700);
        PantallaExplorarPlaylists* p = v.pantalla;
        QTRY_COMPARE(p->pagina(), 1);
        v.alFinal();
        QTRY_VERIFY(p->error());
        QCOMPARE(p->vista(), Vista::Rejilla);  // silent: the loaded playlists stay
        QVERIFY(p->rejilla()->final_());
        QCOMPARE(p->playlists().size(), 30);
        // The bar has to leave the end first, since setting it to the maximum it already holds
        // would emit no change and start no load.
        v.pantalla->area()->verticalScrollBar()->setValue(0);
        v.alFinal();  // the same page again
        QTRY_COMPARE(p->pagina(), 2);
        QCOMPARE(numero(_falso.ultima(), "page"), 2);
    }

    // With no playlists on screen to keep, the failure takes over the whole view and shows the
    // message from the answer's `error` field. The button then repeats the load, which succeeds as
    // request 2.
    void falloSinNadaCargado() {
        int veces = 0;
        _respuesta = [&veces](const PeticionRecibida& r) {
            if (++veces == 1) return RespuestaPrueba::json({{"ok", false}, {"error", "Sin servicio."}}, 503);
            return RespuestaPrueba::json(pagina(numero(r, "page"), 5));
        };
        Ventana v(1000);
        PantallaExplorarPlaylists* p = v.pantalla;
        QTRY_COMPARE(p->vista(), Vista::Error);
        auto* error = p->findChild<ui::ErrorReintentar*>();
        QCOMPARE(error->texto(), QString("Sin servicio."));
        error->boton()->click();
        QTRY_COMPARE(p->vista(), Vista::Rejilla);
        QCOMPARE(p->playlists().size(), 5);
    }

    void contraElServicio() {
        _servicio.apuntarApi();
        Ventana v(1400);
        PantallaExplorarPlaylists* p = v.pantalla;
        QTRY_VERIFY(p->pagina() >= 1);
        QVERIFY(!p->playlists().isEmpty());
        capturar(&v.raiz, "explorar-1400");
        v.raiz.resize(700, 900);
        QTest::qWait(50);
        // The expected count comes from the grid's own width after the resize, not from the
        // window's 700 pixels, and the short wait before it lets the new layout settle.
        QCOMPARE(p->rejilla()->columnas(), ui::RejillaTarjetas::columnas(p->rejilla()->width()));
        capturar(&v.raiz, "explorar-700");
        p->chip("recent")->click();
        QTRY_VERIFY(!p->ocupado() && !p->playlists().isEmpty());
    }
};

QTEST_MAIN(TstExplorarPlaylists)
#include "tst_explorar_playlists.moc"
