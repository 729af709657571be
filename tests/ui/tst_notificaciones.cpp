/*
 * Checks the notifications page, its rows, the unread badge and the bell that leads to the page.
 * The service is started once for the whole run, and init points the API at it and mounts a fresh
 * window before each test; tests that need exact replies then point the API at a small canned
 * server of their own. The usual path is entrar, which signs in and loads the unread count, then
 * abrir, which pushes the page and waits for its load. Opening the page sets the session's count
 * to 0, so a test that cares about the earlier count reads it before abrir.
 */
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "capturas.h"
#include "downloads.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "pestana_prueba.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/componentes_paginas.h"
#include "ui/fabrica_paginas.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/inicio_controles.h"
#include "ui/screens/notificaciones.h"
#include "ui/screens/perfil.h"

using namespace lunavox;
using ui::notificaciones::_Fila;

class TstNotificaciones : public QObject, pruebas::PruebaPantallas {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;

    void entrar(const QString& usuario) {
        pruebas::esperar(_sesion->login(usuario + "@demo.lunavox", pruebas::ServicioLunavox::kClaveDemo));
        QVERIFY(_sesion->conectado());
        // Fetches the unread count, so that sinLeer() has the service's number before a page is
        // opened.
        pruebas::esperar(_sesion->refrescarAvisos());
    }

    // Waits until the page leaves its loading state, for up to 15 seconds, and returns null if it
    // never does. A load that ends in an error also counts as finished, so a test that needs a
    // good load checks for Listo itself.
    ui::PantallaNotificaciones* abrir() {
        auto* p = new ui::PantallaNotificaciones(ctx());
        AppNav::abrir(p);
        if (!QTest::qWaitFor([&] { return p->cargando()->estado() != ui::CargandoBase::Estado::Cargando; },
                             15000))
            return nullptr;
        return p;
    }

    // Signs in separately and asks with its own token, so the number is what the service holds and
    // not what `_sesion` believes. It always asks about ana.
    int sinLeerEnElServicio() {
        const QString token = _servicio.entrar(QStringLiteral("ana"));
        return _servicio.pedir("GET", "/api/v1/me/notifications", {}, token).value("unread").toInt();
    }

private slots:
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
        // Static, so it holds for every navigator made during the run.
        ui::Navegador::sinAnimaciones(true);
    }

    void init() {
        // Needed before each test, because vaciaYFallo and textosLargos leave the API aimed at a
        // server that ends with them.
        _servicio.apuntarApi();
        montar(QSize(1000, 800));
    }

    void cleanup() { desmontar(); }

    // The badge is empty at 0, shows the number up to 9 and stays at 9+ from 10 on, so 9 and 10
    // are the rows on either side of the change.
    void insignia_data() {
        QTest::addColumn<int>("sinLeer");
        QTest::addColumn<QString>("texto");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("9") << 9 << "9";
        QTest::newRow("10") << 10 << "9+";
        QTest::newRow("12") << 12 << "9+";
    }
    void insignia() {
        QFETCH(int, sinLeer);
        QFETCH(QString, texto);
        QCOMPARE(ui::notificaciones::textoInsignia(sinLeer), texto);
    }

    // Ana has three unread: they show bold with dots, the session's count and
    // the bell drop to 0 at once, the service marks them read, and a refresh
    // shows them read.
    void abrirMarcaLeidas() {
        entrar("ana");
        QCOMPARE(_sesion->sinLeer(), qint64(3));
        // Built before the page opens, so the same bell has to follow the session from 3 to an
        // empty badge.
        ui::BotonNotificaciones campana(ctx());
        QCOMPARE(campana.insignia(), QStringLiteral("3"));

        ui::PantallaNotificaciones* p = abrir();
        QVERIFY(p);
        QCOMPARE(_sesion->sinLeer(), qint64(0));
        QCOMPARE(campana.insignia(), QString());
        QList<_Fila*> filas = p->filas();
        // More than three rows means at least one read row is present, so both font weights get
        // checked.
        QVERIFY(filas.size() > 3);
        int negritas = 0;
        for (_Fila* f : filas) {
            // The rows keep the read state they were loaded with; that is why three are still bold
            // although the session already counts 0.
            const bool sinLeer = !f->notificacion().read;
            QCOMPARE(f->titulo()->font().weight(), sinLeer ? QFont::ExtraBold : QFont::Medium);
            negritas += sinLeer;
        }
        QCOMPARE(negritas, 3);
        pruebas::capturar(_ventana, "notificaciones");
        // The mark reaches the service in its own time. The reload below must come after it, or
        // the rows could still arrive as unread.
        QTRY_COMPARE(sinLeerEnElServicio(), 0);

        pruebas::esperar(p->recargar());
        filas = p->filas();
        QVERIFY(!filas.isEmpty());
        for (_Fila* f : filas) {
            QVERIFY(f->notificacion().read);
            QCOMPARE(f->titulo()->font().weight(), QFont::Medium);
        }
    }

    // A mark that fails changes nothing on screen: the count is already 0.
    void marcarFallaSinMas() {
        entrar("bruno");  // an unread podcast answer
        QVERIFY(_sesion->sinLeer() > 0);
        // Set up before abrir, because opening the page is what sends the mark.
        QVERIFY(_servicio.fallo("estado", "/api/v1/me/notifications/read", 1, {{"estado", 500}}));
        ui::PantallaNotificaciones* p = abrir();
        QVERIFY(p);
        QCOMPARE(p->cargando()->estado(), ui::CargandoBase::Estado::Listo);
        QCOMPARE(_sesion->sinLeer(), qint64(0));
        // Gives the failed mark time to come back; checking at once could pass before any notice
        // had a chance to appear.
        QTest::qWait(200);
        QVERIFY(ui::AnfitrionAvisos::de(_tab)->texto().isEmpty());
    }

    void vaciaYFallo() {
        pruebas::ServidorPrueba falso;
        QVERIFY(falso.escuchar());
        falso.responder(
            pruebas::RespuestaPrueba::json({{"ok", true}, {"unread", 0}, {"items", QJsonArray{}}}));
        // The page is opened here without signing in; the canned server gives its reply to
        // whatever is asked.
        Api::i().ponerBase(falso.origen() + "/api/v1");
        ui::PantallaNotificaciones* p = abrir();
        QVERIFY(p);
        QVERIFY(p->findChild<QWidget*>("sinNotificaciones"));
        QVERIFY(p->findChild<QLabel*>() != nullptr);
        bool texto = false;
        for (auto* l : p->findChildren<QLabel*>())
            texto = texto || l->text() == QStringLiteral("No tienes notificaciones.");
        QVERIFY(texto);
        // Nothing was unread: nothing is marked.
        for (const auto& r : falso.peticiones())
            QVERIFY(!r.ruta().endsWith("/read"));
        pruebas::capturar(_ventana, "notificaciones-vacias");

        // Replaces the earlier reply for the requests that follow. The error text is the server's
        // own, and the page has to show it word for word.
        falso.responder(pruebas::RespuestaPrueba::json({{"ok", false}, {"error", "Vuelve a entrar."}}, 401));
        auto* q = new ui::PantallaNotificaciones(ctx());
        AppNav::abrir(q);
        QTRY_COMPARE(q->cargando()->estado(), ui::CargandoBase::Estado::Error);
        QCOMPARE(q->findChild<ui::ErrorReintentar*>()->texto(), QStringLiteral("Vuelve a entrar."));
    }

    // A title or body of one endless word is cut by the layout: the page
    // keeps the window's width and the unread dot stays in view.
    void textosLargos() {
        // 400 letters with no space leave the layout no word boundary to wrap at, in a window 600
        // wide.
        const QString largo(400, QLatin1Char('m'));
        pruebas::ServidorPrueba falso;
        QVERIFY(falso.escuchar());
        QJsonObject item{{"id", 1},       {"type", "system"}, {"title", largo},
                         {"body", largo}, {"read", false},    {"ago", "hace 1 min"}};
        falso.responder(
            pruebas::RespuestaPrueba::json({{"ok", true}, {"unread", 1}, {"items", QJsonArray{item}}}));
        Api::i().ponerBase(falso.origen() + "/api/v1");
        _ventana->resize(600, 800);
        ui::PantallaNotificaciones* p = abrir();
        QVERIFY(p);
        QTest::qWait(50);
        auto* area = p->findChild<QScrollArea*>();
        // Content no wider than the viewport means there is nothing to scroll sideways to.
        QVERIFY(area->widget()->width() <= area->viewport()->width());
        QCOMPARE(p->filas().size(), 1);
        QVERIFY(p->filas()[0]->width() <= area->viewport()->width());
    }

    // A row's link opens the page it names in the tab, or the browser; a row
    // without one does nothing.
    void enlacesDeLasFilas_data() {
        // No row fills both `perfil` and `navegador`; when both are empty the notification has no
        // link and must not be clickable.
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("perfil");     // the profile opened in the tab
        QTest::addColumn<QString>("navegador");  // the address the browser got
        QTest::newRow("mención") << "Kenji te ha mencionado en el chat"
                                 << "kenji_92"
                                 << "";
        QTest::newRow("seguidora") << "Luz ha empezado a seguirte"
                                   << "luz_del_sol"
                                   << "";
        QTest::newRow("encuesta") << "Encuesta de la comunidad"
                                  << ""
                                  << "https://www.example.org/encuesta-lunavox";
        QTest::newRow("sin enlace") << "Te damos la bienvenida a Lunavox Music"
                                    << ""
                                    << "";
    }
    void enlacesDeLasFilas() {
        QFETCH(QString, titulo);
        QFETCH(QString, perfil);
        QFETCH(QString, navegador);
        entrar("ana");
        ui::PantallaNotificaciones* p = abrir();
        QVERIFY(p);
        _Fila* fila = nullptr;
        for (_Fila* f : p->filas())
            if (f->notificacion().title == titulo) fila = f;
        QVERIFY(fila);
        // The expectation comes from the columns: the survey has an empty profile but an address,
        // giving true, while the welcome message has neither, giving false.
        QCOMPARE(fila->pulsable(), !perfil.isEmpty() || !navegador.isEmpty());
        const int antes = _tab->cuantas();
        QTest::mouseClick(fila, Qt::LeftButton);
        if (!perfil.isEmpty()) {
            ui::PantallaPerfil* abierto = nullptr;
            // The assignment sits inside the retried condition, so once the profile is on top its
            // pointer is kept for the next check.
            QTRY_VERIFY((abierto = qobject_cast<ui::PantallaPerfil*>(_tab->cima())));
            QCOMPARE(abierto->usuario(), perfil);
        } else {
            // Lets a page that should not open show up before the stack is counted.
            QTest::qWait(50);
            QCOMPARE(_tab->cuantas(), antes);
        }
        // Compared for every row, so a profile link must also leave the browser untouched.
        QCOMPARE(_abridor->abiertas, navegador.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(navegador)});
    }

    // The home header has the bell while signed in; it opens the notifications.
    void campanaDelInicio() {
        entrar("ana");
        // Made without a parent, so the test deletes it itself.
        auto* cabecera = new ui::inicio::Cabecera(ctx(), _sesion->usuario(), "Hola", nullptr);
        auto* campana = cabecera->findChild<ui::BotonNotificaciones*>();
        QVERIFY(campana);
        QCOMPARE(campana->toolTip(), QStringLiteral("Notificaciones"));
        QCOMPARE(campana->parentWidget()->objectName(), QStringLiteral("ranuraNotificaciones"));
        campana->click();
        QTRY_VERIFY(qobject_cast<ui::PantallaNotificaciones*>(_tab->cima()));
        delete cabecera;

        // The session is still signed in at this point; the missing user argument alone is what
        // leaves the bell out.
        auto* fuera = new ui::inicio::Cabecera(ctx(), std::nullopt, "Hola", nullptr);
        QVERIFY(!fuera->findChild<ui::BotonNotificaciones*>());
        delete fuera;
    }
};

QTEST_MAIN(TstNotificaciones)
#include "tst_notificaciones.moc"
