/*
 * Runs the rankings screen in a real window and checks its text helpers, first load, playback,
 * reload, failure with retry and empty state. The screen asks the shared Api for its data as soon
 * as it is up, so a test must choose the server and the answer before it builds a Ventana. Most of
 * that is set by init, which points Api at the fake server and clears the custom answer; the
 * playback test then switches to the real service. From there a test clicks chips or rows and
 * waits for the view, the list or the engine to follow.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "capturas.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "prefs.h"
#include "servicio_lunavox.h"
#include "servidor_prueba.h"
#include "theme.h"
#include "ui/chips.h"
#include "ui/componentes_lista.h"
#include "ui/componentes_paginas.h"
#include "ui/iconos.h"
#include "ui/navegador.h"
#include "ui/screens/rankings.h"

using namespace lunavox;
using pruebas::capturar;
using pruebas::PeticionRecibida;
using pruebas::RespuestaPrueba;
using ui::PantallaRankings;
using Vista = PantallaRankings::Vista;

namespace {

// Every song gets the same score, written over whatever toJson put there. With n = 0 the answer is
// still ok but has an empty list, which is how the empty view is reached.
QJsonObject ranking(int n, double score = 10) {
    QJsonArray a;
    for (Song s : pruebas::cancionesPrueba(n)) {
        QJsonObject o = s.toJson();
        o["score"] = score;
        a.append(o);
    }
    return {{"ok", true}, {"songs", a}};
}

// The layout hands pantalla to raiz as its child, so it dies with the window and must not be
// deleted by hand. As a local of a test, the window is gone before cleanup destroys the engine
// that its context points to.
struct Ventana {
    QWidget raiz;
    PantallaRankings* pantalla;
    Ventana(ui::Contexto ctx, int ancho, int alto = 900) {
        auto* v = new QVBoxLayout(&raiz);
        v->setContentsMargins(0, 0, 0, 0);
        pantalla = new PantallaRankings(ctx);
        v->addWidget(pantalla);
        raiz.resize(ancho, alto);
        raiz.show();
    }
};

}  // namespace

class TstRankings : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    pruebas::ServidorPrueba _falso;
    // While empty, the server answers ranking(3). The lambdas stored here capture locals of their
    // test by reference, so init empties it before the next test can send a request.
    std::function<RespuestaPrueba(const PeticionRecibida&)> _respuesta;
    std::unique_ptr<pruebas::MotorPrueba> _motor;

    // Lends a raw pointer to the engine, valid until cleanup resets _motor.
    ui::Contexto contexto() { return {.audio = _motor->h.get()}; }
    // Api is shared by the whole process, so the address set by one test would still hold in the
    // next. Calling this from init undoes what apuntarApi did.
    void usarFalso() {
        Api::i().ponerBase(_falso.origen() + "/api/v1");
        _falso.limpiar();
    }
    // Keeps the event loop turning while it waits, up to 10 s. On a timeout it returns false and
    // does not fail by itself, hence the QVERIFY around each call.
    static bool esperarVista(PantallaRankings* p, Vista v) {
        return QTest::qWaitFor([&] { return p->vista() == v; }, 10000);
    }

private slots:
    void initTestCase() {
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        QVERIFY(_falso.escuchar());
        // Installed once for the whole run. It looks at _respuesta on each request, so a test
        // changes the answers by assigning that member and leaves the server alone.
        _falso.alRecibir([this](const PeticionRecibida& p) {
            return _respuesta ? _respuesta(p) : RespuestaPrueba::json(ranking(3));
        });
    }
    void init() {
        _motor = std::make_unique<pruebas::MotorPrueba>();
        _respuesta = {};
        usarFalso();
    }
    void cleanup() { _motor.reset(); }

    // The rows fix the rounding and the missing score: 4.36 becomes 4.4, and 999.5 already reads
    // 1K. Without a score a rating shows a dash, while plays show 0.
    void lineaMeta_data() {
        QTest::addColumn<QString>("medida");
        QTest::addColumn<std::optional<double>>("score");
        QTest::addColumn<QString>("linea");
        QTest::newRow("1234.6 this week") << "week" << std::optional<double>(1234.6) << "1.2K esta semana";
        QTest::newRow("3000 plays") << "plays" << std::optional<double>(3000) << "3K escuchas";
        QTest::newRow("4.36 rating") << "rating" << std::optional<double>(4.36) << "★ 4.4";
        QTest::newRow("rating without score") << "rating" << std::optional<double>() << "★ –";
        QTest::newRow("plays without score") << "plays" << std::optional<double>() << "0 escuchas";
        QTest::newRow("999.5 favourites") << "favorites" << std::optional<double>(999.5) << "1K ♥";
        QTest::newRow("2.5M plays") << "plays" << std::optional<double>(2500000) << "2.5M escuchas";
    }
    void lineaMeta() {
        QFETCH(QString, medida);
        QFETCH(std::optional<double>, score);
        QFETCH(QString, linea);
        QCOMPARE(ui::rankings::lineaMeta(medida, score), linea);
    }

    // Places 1 to 3 share the large size and have a colour each; 4 is the first place with the
    // plain style.
    void puestos_data() {
        QTest::addColumn<int>("puesto");
        QTest::addColumn<double>("tamano");
        QTest::addColumn<QColor>("color");
        QTest::newRow("1") << 1 << 22.0 << QColor(0xF5, 0xB8, 0x3D);
        QTest::newRow("2") << 2 << 22.0 << QColor(0xC0, 0xC6, 0xD4);
        QTest::newRow("3") << 3 << 22.0 << QColor(0xCD, 0x8B, 0x5A);
        QTest::newRow("4") << 4 << 16.0 << QColor(0x8E, 0x97, 0xAA);
    }
    void puestos() {
        QFETCH(int, puesto);
        QFETCH(double, tamano);
        QFETCH(QColor, color);
        QCOMPARE(ui::rankings::tamanoPuesto(puesto), tamano);
        QCOMPARE(ui::rankings::colorPuesto(puesto), color);
    }

    void abreEnEstaSemanaYReproduceDesdeLaQuinta() {
        _servicio.apuntarApi();
        Ventana v(contexto(), 1400);
        PantallaRankings* p = v.pantalla;
        // Checked before the list arrives: the measure, the type and their chips are set when the
        // screen is built, not by the answer.
        QCOMPARE(p->medida(), QString("week"));
        QVERIFY(!p->tipo());
        QVERIFY(p->chipMedida("week")->elegido());
        QVERIFY(p->chipTipo(std::nullopt)->elegido());
        QVERIFY(esperarVista(p, Vista::Lista));
        // The row reads its position first, then the song, then the measure.
        const QString fila =
            p->lista()->modelo()->data(p->lista()->modelo()->index(0), Qt::AccessibleTextRole).toString();
        QVERIFY2(fila.startsWith("Puesto 1, ") && fila.endsWith("esta semana"), qPrintable(fila));
        capturar(&v.raiz, "rankings-1400");

        p->chipMedida("plays")->click();
        QVERIFY(p->chipMedida("plays")->elegido());
        QVERIFY(!p->chipMedida("week")->elegido());
        // The chip changes at once but the rows do so later, and the old list stays meanwhile. A
        // non-empty list proves nothing here, so the wait also looks for the new measure at the
        // end of the first row.
        QTRY_VERIFY(!p->canciones().isEmpty() &&
                    p->lista()
                        ->modelo()
                        ->data(p->lista()->modelo()->index(0), Qt::AccessibleTextRole)
                        .toString()
                        .endsWith("escuchas"));
        const QList<Song> lista = p->canciones();
        // The comparison is strict, so songs with equal scores pass in either order.
        QVERIFY(std::is_sorted(lista.begin(), lista.end(),
                               [](const Song& a, const Song& b) { return a.score > b.score; }));
        // Row 4 is the fifth song. The whole ranking becomes the queue and playback starts at
        // index 4, so the songs before it can still be reached.
        p->lista()->tocar(4);
        QTRY_COMPARE(_motor->h->indice().valor(), 4);
        QCOMPARE(_motor->h->cola().valor()->size(), lista.size());
        QCOMPARE(_motor->h->cola().valor()->at(4).id, lista.at(4).id);
        QCOMPARE(_motor->h->origen().valor(), QString("Ranking · Más escuchadas"));
        v.raiz.resize(700, 900);
        capturar(&v.raiz, "rankings-700");
    }

    void recargaConservaLaLista() {
        int veces = 0;
        // The first load is answered at once and later ones after 600 ms, so the 200 ms wait below
        // ends while the reload is still pending. The sizes tell the lists apart: 2 songs for
        // "ending", 6 for anything else.
        _respuesta = [&veces](const PeticionRecibida& r) {
            ++veces;
            RespuestaPrueba a = RespuestaPrueba::json(ranking(r.consulta().contains("type=ending") ? 2 : 6));
            a.retrasoMs = veces > 1 ? 600 : 0;
            return a;
        };
        Ventana v(contexto(), 1000);
        PantallaRankings* p = v.pantalla;
        QVERIFY(esperarVista(p, Vista::Lista));
        QCOMPARE(p->canciones().size(), 6);
        p->chipTipo(QString("ending"))->click();
        QVERIFY(p->chipTipo(QString("ending"))->elegido());
        QTest::qWait(200);
        QCOMPARE(p->vista(), Vista::Lista);  // the old list while the new one comes
        QCOMPARE(p->canciones().size(), 6);
        QTRY_COMPARE(p->canciones().size(), 2);
        QVERIFY(QUrlQuery(QString::fromUtf8(_falso.ultima().consulta())).queryItemValue("type") == "ending");
        // The chosen type chip reloads; it does not go back to "Todo".
        p->chipTipo(QString("ending"))->click();
        QVERIFY(p->chipTipo(QString("ending"))->elegido());
        // Three requests: the opening load, the first click on the chip and the second click on
        // it.
        QTRY_COMPARE(veces, 3);
    }

    void falloConReintentoYVacio() {
        int fallos = 1;
        int canciones = 0;
        _respuesta = [&](const PeticionRecibida&) {
            // The first request finds 1, fails and leaves 0; from the second on the count is no
            // longer positive and the ranking is served. With canciones at 0, the retry ends in
            // the empty view and not in a list.
            if (fallos-- > 0)
                return RespuestaPrueba::json({{"ok", false}, {"error", "Rankings en pausa."}}, 503);
            return RespuestaPrueba::json(ranking(canciones));
        };
        Ventana v(contexto(), 1000);
        PantallaRankings* p = v.pantalla;
        QVERIFY(esperarVista(p, Vista::Error));
        QCOMPARE(p->textoError(), QString("Rankings en pausa."));
        // The chips stay usable, and the retry reloads.
        QVERIFY(p->chipMedida("rating")->isEnabled());
        auto* error = p->findChild<ui::ErrorReintentar*>();
        QVERIFY(error);
        error->boton()->click();
        QVERIFY(esperarVista(p, Vista::Vacio));
    }
};

// Creates the QApplication and runs the private slots. The moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TstRankings)
#include "tst_rankings.moc"
