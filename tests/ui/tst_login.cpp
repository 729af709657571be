/*
 * Drives the login page, and the exigirSesion() gate that leads to it, against a local HTTP
 * server. The server answers the login path with whatever _login holds at that moment and other
 * paths with one body of empty lists, so a case sets _login, fills in the fields and then checks
 * the page, the Session and the requests received. Api and the service registry are shared by the
 * whole process; init() therefore renews the registered services, the token, the request log and
 * the default answer before each case.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

#include "almacen_memoria.h"
#include "api.h"
#include "plataforma/almacen_seguro.h"
#include "plataforma/registro.h"
#include "reloj_manual.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "session.h"
#include "sitio.h"
#include "theme.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/login.h"

using namespace lunavox;
using pruebas::RespuestaPrueba;

namespace {

QJsonObject usuario() {
    return {{"id", 7}, {"username", "ana"}, {"displayName", "Ana"}, {"email", "ana@demo.lunavox"}};
}

}  // namespace

class TstLogin : public QObject {
    Q_OBJECT

    std::unique_ptr<pruebas::ServidorPrueba> _servidor;
    // Read when a request arrives, not when the handler is installed, so a case may change the
    // answer between two attempts.
    RespuestaPrueba _login;
    // Not owned: the registry holds the object, and init() replaces both on the next case.
    pruebas::AbridorAnotador* _abridor = nullptr;

    int logins() const {
        int n = 0;
        // Adds a bool per request, 1 for the login path and 0 for the rest. init() clears the log,
        // so the count covers the current case alone.
        for (const auto& p : _servidor->peticiones())
            n += p.ruta() == "/api/v1/auth/login";
        return n;
    }

private slots:
    void initTestCase() {
        _servidor = std::make_unique<pruebas::ServidorPrueba>();
        QVERIFY(_servidor->escuchar());
        _servidor->alRecibir([this](const pruebas::PeticionRecibida& p) {
            if (p.ruta() == "/api/v1/auth/login") return _login;
            return RespuestaPrueba::json({{"ok", true},
                                          {"songs", QJsonArray{}},
                                          {"own", QJsonArray{}},
                                          {"followed", QJsonArray{}},
                                          {"items", QJsonArray{}},
                                          {"unread", 0}});
        });
        // Comes after escuchar(), because the base has to carry the address the server is really
        // listening on.
        Api::i().ponerBase(_servidor->origen() + "/api/v1");
        ui::Navegador::sinAnimaciones(true);
    }

    void init() {
        plataforma::Registro::i().vaciar();
        pruebas::registrarAlmacenMemoria();
        plataforma::Registro::i().registrar<plataforma::AlmacenSeguro>(
            std::make_unique<pruebas::LlaveroMemoria>());
        auto abridor = std::make_unique<pruebas::AbridorAnotador>();
        // Taken before the move below, which leaves the unique_ptr empty.
        _abridor = abridor.get();
        plataforma::Registro::i().registrar<plataforma::AbridorUrl>(std::move(abridor));
        Api::i().token.reset();
        _servidor->limpiar();
        _login = RespuestaPrueba::json({{"ok", true}, {"token", "tok"}, {"user", usuario()}});
    }

    void camposVacios_data() {
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("clave");
        QTest::newRow("correo de espacios") << "   "
                                            << "secreto";
        QTest::newRow("sin contraseña") << "ana@demo.lunavox"
                                        << "";
    }
    void camposVacios() {
        QFETCH(QString, correo);
        QFETCH(QString, clave);
        Session sesion;
        ui::PantallaLogin p(sesion);
        p.campoCorreo()->setText(correo);
        p.campoClave()->setText(clave);
        // waitFor() returns only when the attempt has ended. A blank field ends it with the page's
        // own message and no request, and the page must not stay busy.
        QCoro::waitFor(p.iniciarSesion());
        QCOMPARE(p.error(), ui::PantallaLogin::textoCamposVacios());
        QVERIFY(!p.ocupado());
        QCOMPARE(logins(), 0);
    }

    // The page opens with the focus in the e-mail field; its icons are
    // decoration, so a screen reader meets no unnamed button; a hidden
    // password shows "•".
    void abreEnElCorreoSinBotonesMudos() {
        theme::aplicar(*qApp, theme::temaLunavox());
        ui::Navegador raiz(&AppNav::raiz());
        raiz.resize(900, 700);
        raiz.poner(new QWidget);
        raiz.show();
        // Without an active window Qt reports no focus widget, and the focus check below could not
        // pass.
        QVERIFY(QTest::qWaitForWindowActive(&raiz));
        Session sesion;
        auto* p = new ui::PantallaLogin(sesion);
        ui::OpcionesRuta o;
        o.transicion = ui::Transicion::Ninguna;
        auto t = raiz.empujar(p, o);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->campoCorreo()));

        // A std::function and not auto, since the lambda has to call itself to go down the
        // accessibility tree. Invisible buttons are passed over because a reader does not meet
        // them.
        std::function<void(QAccessibleInterface*)> recorrer = [&](QAccessibleInterface* i) {
            if (!i) return;
            if (i->role() == QAccessible::Button && !i->state().invisible)
                QVERIFY2(!i->text(QAccessible::Name).isEmpty(), "un botón sin nombre");
            for (int k = 0; k < i->childCount(); ++k)
                recorrer(i->child(k));
        };
        recorrer(QAccessible::queryAccessibleInterface(p));
        // Icons added to a QLineEdit as actions become child buttons. The e-mail field may have
        // none, the password field one at most, its eye.
        for (QLineEdit* campo : {p->campoCorreo(), p->campoClave()})
            QVERIFY(campo->findChildren<QAbstractButton*>().size() <= (campo == p->campoClave() ? 1 : 0));

        QCOMPARE(p->campoClave()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                     p->campoClave()),
                 0x2022);
        raiz.sacar();
    }

    void entraYSeCierra() {
        // Declared first so that it is destroyed last, after the navigator and the page that may
        // still be using it.
        pruebas::RelojManual reloj;
        ui::Navegador raiz(&AppNav::raiz());
        raiz.resize(900, 700);
        raiz.poner(new QWidget);
        raiz.show();
        Session sesion;
        auto* p = new ui::PantallaLogin(sesion);
        raiz.poner(p);
        // Turns null when the page is deleted, which is how the case learns that it closed. From
        // then on `p` must not be touched.
        QPointer<ui::PantallaLogin> vigilada(p);
        p->campoCorreo()->setText(" ana@demo.lunavox ");
        p->campoClave()->setText("  con espacios  ");
        // Enter twice sends one request.
        QTest::keyClick(p->campoClave(), Qt::Key_Return);
        // Busy must be set within the key press itself, before the event loop runs again; that is
        // what makes the second Enter do nothing.
        QVERIFY(p->ocupado());
        QTest::keyClick(p->campoClave(), Qt::Key_Return);
        QTRY_VERIFY(!vigilada);
        QCOMPARE(logins(), 1);
        QJsonObject cuerpo;
        for (const auto& pedida : _servidor->peticiones())
            if (pedida.ruta() == "/api/v1/auth/login")
                cuerpo = QJsonDocument::fromJson(pedida.cuerpo).object();
        // The spaces around the password are part of it and must reach the server unchanged.
        QCOMPARE(cuerpo.value("password").toString(), QStringLiteral("  con espacios  "));
        QVERIFY(sesion.conectado());
        QCOMPARE(raiz.cuantas(), 1);
    }

    void errorBajoLosCampos() {
        _login = RespuestaPrueba::json({{"ok", false}, {"error", "Correo o contraseña incorrectos."}}, 401);
        Session sesion;
        ui::PantallaLogin p(sesion);
        p.show();
        p.campoCorreo()->setText("ana@demo.lunavox");
        p.campoClave()->setText("mala");
        QCoro::waitFor(p.iniciarSesion());
        QCOMPARE(p.error(), QStringLiteral("Correo o contraseña incorrectos."));
        QVERIFY(!p.ocupado());
        // The rejected password stays in its field, so the user can correct it instead of typing
        // it again.
        QCOMPARE(p.campoClave()->text(), QStringLiteral("mala"));
        // A new attempt clears the old message at once.
        _login.retrasoMs = 300;
        // The task runs at once up to its first wait, and the 300 ms delay keeps the answer away,
        // so the two checks below see the attempt half-way. It has to be awaited before `p` leaves
        // the scope.
        auto tarea = p.iniciarSesion();
        QVERIFY(p.error().isEmpty());
        QVERIFY(p.ocupado());
        QCoro::waitFor(std::move(tarea));
        QVERIFY(!sesion.conectado());
    }

    void ojoYPaginasWeb() {
        Session sesion;
        ui::PantallaLogin p(sesion);
        QCOMPARE(p.campoClave()->echoMode(), QLineEdit::Password);
        auto* ojo = p.findChild<QAbstractButton*>("ojo");
        // The name tells what a click will do, not the present state: "Mostrar" while the password
        // is hidden, "Ocultar" while it shows.
        QCOMPARE(ojo->accessibleName(), QStringLiteral("Mostrar contraseña"));
        ojo->click();
        QCOMPARE(p.campoClave()->echoMode(), QLineEdit::Normal);
        QCOMPARE(ojo->accessibleName(), QStringLiteral("Ocultar contraseña"));
        p.findChild<QPushButton*>("olvido")->click();
        p.findChild<QPushButton*>("crearCuenta")->click();
        QCOMPARE(_abridor->abiertas,
                 (QList<QUrl>{sitio::pagina("forgot-password.php"), sitio::pagina("register.php")}));
    }

    void exigirSesionConectado() {
        ui::Navegador raiz(&AppNav::raiz());
        raiz.poner(new QWidget);
        Session sesion;
        QCoro::waitFor(sesion.login("ana@demo.lunavox", "x"));
        QWidget pantalla;
        QVERIFY(QCoro::waitFor(ui::exigirSesion(&pantalla, &sesion)));
        QCOMPARE(raiz.cuantas(), 1);  // nothing shown
    }

    void exigirSesionEntrando() {
        pruebas::RelojManual reloj;
        ui::Navegador raiz(&AppNav::raiz());
        raiz.resize(900, 700);
        raiz.poner(new QWidget);
        raiz.show();
        Session sesion;
        QWidget pantalla;
        // Empty means that exigirSesion() has not answered yet, which a plain bool could not tell
        // from a refusal.
        std::optional<bool> r;
        auto tarea = [&]() -> QCoro::Task<> {
            r = co_await ui::exigirSesion(&pantalla, &sesion, QStringLiteral("Inicia sesión para comentar."));
        };
        // The returned task is dropped, but a QCoro coroutine goes on without it. The lambda is a
        // named local because its captures must live until the coroutine ends.
        tarea();
        reloj.procesar();
        // Two stages: the dialog that asks for a session comes first, and its button leads to the
        // login page on the same navigator.
        raiz.cima()->findChild<QPushButton*>("iniciar")->click();
        reloj.procesar();
        auto* login = qobject_cast<ui::PantallaLogin*>(raiz.cima());
        QVERIFY(login);
        login->campoCorreo()->setText("ana@demo.lunavox");
        login->campoClave()->setText("lunavox-demo");
        login->findChild<QPushButton*>("entrar")->click();
        QTRY_VERIFY(r.has_value());
        QCOMPARE(*r, true);
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
