/*
 * Checks the community chat twice over: its grouping, day and text rules as plain functions on
 * tables of values, and its screen in a real window fed by an HTTP server whose replies the tests
 * script. init() builds a new session, clock and window before every test, and cleanup() takes
 * them down. A screen test puts its reply in _respuesta, opens the screen with pantalla() and then
 * acts on it, so a reply meant for the first load must be set before that call. Polls fire when
 * the manual clock is advanced, but their answers still come through the event loop, so results
 * are awaited with the QTRY macros.
 */
#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "capturas.h"
#include "esperar.h"
#include "plataforma/registro.h"
#include "reloj_manual.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/escritura.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/comunidad.h"
#include "ui/screens/login.h"
#include "ui/screens/notificaciones.h"

using namespace lunavox;
using pruebas::PeticionRecibida;
using pruebas::RespuestaPrueba;
using ui::PantallaComunidad;
using ui::comunidad::Trozo;
using Vista = PantallaComunidad::Vista;
using T = Trozo::Tipo;

// Lets trozos_data() keep a list of pieces in a table column, which stores its values by
// meta-type. The macro specialises a global Qt template, so it stays outside the unnamed
// namespace.
Q_DECLARE_METATYPE(QList<Trozo>)

namespace {

const QString kClave = QString::fromLatin1(pruebas::ServicioLunavox::kClaveDemo);
// A fixed "today", so the day tests give the same answer on whatever date they run. Being late in
// December, it leaves 24 December 2025 less than 365 days back yet in another calendar year.
const QDate kHoy(2026, 12, 18);

QDateTime hora(int h, int m, int s = 0, QDate dia = kHoy) {
    return QDateTime(dia, QTime(h, m, s));
}

// Fills in what the grouping tests work with: id, author and time. The body stays empty, and a
// time of nullopt stands for a message whose hour is unknown.
Comentario mensaje(qint64 id, qint64 autor, std::optional<QDateTime> cuando) {
    Comentario c;
    c.id = id;
    c.user.id = autor;
    c.user.username = QStringLiteral("u%1").arg(autor);
    c.user.displayName = QStringLiteral("Usuario %1").arg(autor);
    c.createdAt = cuando;
    return c;
}

// One message as the server sends it. An empty cuerpo turns into "Mensaje <id>", so an empty body
// cannot be served through here. createdAt is the present moment, which puts messages served
// together on the same day and close enough for those of one author to form a group.
QJsonObject jsonMensaje(qint64 id, qint64 autor = 7, const QString& cuerpo = {}, bool mio = false,
                        const QString& rol = QStringLiteral("user")) {
    return {{"id", id},
            {"body", cuerpo.isEmpty() ? QStringLiteral("Mensaje %1").arg(id) : cuerpo},
            {"user", QJsonObject{{"id", autor},
                                 {"username", QStringLiteral("u%1").arg(autor)},
                                 {"displayName", QStringLiteral("Usuario %1").arg(autor)},
                                 {"role", rol}}},
            {"ago", "ahora"},
            {"createdAt", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss")},
            {"mine", mio}};
}

// Wraps the messages in the reply the chat expects, in the order of the ids. An empty list is
// still a successful reply.
QJsonObject sobre(const QList<qint64>& ids) {
    QJsonArray a;
    for (qint64 id : ids)
        a.append(jsonMensaje(id));
    return {{"ok", true}, {"messages", a}};
}

// Records the destinations asked for and opens nothing.
class PaginasAnotadas : public ui::Paginas {
public:
    QList<ui::Destino> pedidas;
    // Null tells the caller that there is no page to show, so a test can read what was asked for
    // while the chat stays on top.
    QWidget* pagina(const ui::Destino& d) override {
        pedidas.append(d);
        return nullptr;
    }
};

}  // namespace

class TstComunidad : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    // Shared by the whole run, so its record of requests has to be emptied with limpiar() before a
    // test counts them.
    pruebas::ServidorPrueba _falso;
    // Looked up again at every request, so a test can change the server's behaviour halfway by
    // assigning a new function. init() puts the default back.
    std::function<RespuestaPrueba(const PeticionRecibida&)> _respuesta;
    std::unique_ptr<pruebas::RelojManual> _reloj;
    std::unique_ptr<Session> _sesion;
    std::unique_ptr<ui::Navegador> _raiz;
    PaginasAnotadas _paginas;
    // The registry owns this object and the clipboard below. These pointers are kept to read what
    // was recorded, and init() replaces them along with the objects.
    pruebas::AbridorAnotador* _abridor = nullptr;
    pruebas::PortapapelesMemoria* _portapapeles = nullptr;
    // The base page of the window. Its layout stretches the chat screen to the window's size, and
    // the screen is its child, so it goes when the window does.
    QWidget* _fondo = nullptr;

    // Built anew at each call, so it carries the session held at that moment. A screen keeps
    // working with that session, which must therefore outlive it.
    ui::Contexto ctx() { return {.sesion = _sesion.get(), .paginas = &_paginas}; }
    void usarFalso() { Api::i().ponerBase(_falso.origen() + "/api/v1"); }
    // Counts first loads and polls alike, since the path is compared without its query. Sent
    // messages are POST requests and stay out of the count.
    int pedidasDeChat() const {
        int n = 0;
        for (const auto& p : _falso.peticiones())
            n += p.metodo == "GET" && p.ruta() == "/api/v1/chat";
        return n;
    }
    // Gives an empty text when no notice is on show, so the words of an earlier one that has gone
    // are not mistaken for a new one.
    QString avisoMostrado() const {
        auto* a = _raiz->findChild<ui::AnfitrionAvisos*>();
        return a && a->mostrando() ? a->texto() : QString();
    }
    // Signs in against the service that has the demo accounts, then points Api back at the
    // scripted server. The session stays signed in while the chat's traffic goes to _respuesta.
    // Call it before pantalla(), so the screen is built with the session already open.
    void entrar(const QString& usuario) {
        _servicio.apuntarApi();
        pruebas::esperar(_sesion->login(usuario + QStringLiteral("@demo.lunavox"), kClave));
        QVERIFY(_sesion->conectado());
        usarFalso();
    }
    // The screen on the test window, its first load answered.
    PantallaComunidad* pantalla(int ancho = 1000) {
        // 4 is the tab the screen belongs to, the same one init() selects. On another tab it would
        // not poll.
        auto* p = new PantallaComunidad(ctx(), 4, _fondo);
        _fondo->layout()->addWidget(p);
        _raiz->resize(ancho, 900);
        // Waits for real network time, not the manual clock. After ten seconds without an answer
        // the result is null, which is why callers check it before use.
        if (!QTest::qWaitFor([p] { return !p->cargando(); }, 10000)) return nullptr;
        return p;
    }
    // The check comes first because it leaves the function on a null widget, before its rectangle
    // is read. Pending events are then run so that a layout still due has placed the widget by the
    // time its centre is worked out.
    static void pulsar(QWidget* w) {
        QVERIFY(w);
        QCoreApplication::processEvents();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

private slots:
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        QVERIFY(_falso.escuchar());
        // The server is given a lambda that calls _respuesta, not a copy of _respuesta, so later
        // assignments take effect.
        _falso.alRecibir([this](const PeticionRecibida& p) { return _respuesta(p); });
        // Pages come and go at once, so a test can look at the top page straight after a press.
        ui::Navegador::sinAnimaciones(true);
        // Fonts and theme are set before a window exists, because bubble widths and the place of a
        // link are measured in pixels of this text.
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
    }

    void init() {
        auto& registro = plataforma::Registro::i();
        auto abridor = std::make_unique<pruebas::AbridorAnotador>();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty.
        _abridor = abridor.get();
        registro.registrar<plataforma::AbridorUrl>(std::move(abridor));
        auto portapapeles = std::make_unique<pruebas::PortapapelesMemoria>();
        _portapapeles = portapapeles.get();
        registro.registrar<plataforma::Portapapeles>(std::move(portapapeles));
        _reloj = std::make_unique<pruebas::RelojManual>();
        // The default answers every request alike, polls included. Those ids are already held
        // after the first load, so a tick adds nothing unless the test sets another reply.
        _respuesta = [](const PeticionRecibida&) { return RespuestaPrueba::json(sobre({1, 2, 3})); };
        _falso.limpiar();
        usarFalso();
        _sesion = std::make_unique<Session>();
        _paginas.pedidas.clear();
        AppNav::pestana().poner(4);
        _raiz = std::make_unique<ui::Navegador>(&AppNav::raiz());
        _fondo = new QWidget;
        auto* v = new QVBoxLayout(_fondo);
        v->setContentsMargins(0, 0, 0, 0);
        _raiz->poner(_fondo);
        // Owned by the window through its parent. avisoMostrado() finds it by type, so it needs no
        // member.
        new ui::AnfitrionAvisos(_raiz.get());
        _raiz->resize(1000, 900);
        _raiz->show();
        // Several tests ask whether a widget is visible or whether the badge pulses, which depends
        // on the window being shown.
        QVERIFY(QTest::qWaitForWindowExposed(_raiz.get()));
    }

    void cleanup() {
        // The window goes first, because its screens hold a plain pointer to the session, and the
        // clock goes after both.
        _raiz.reset();
        _sesion.reset();
        _reloj.reset();
        // Api is one object for the whole process, so a token left by a signed-in test would reach
        // the next one.
        Api::i().token.reset();
        AppNav::pestana().poner(0);
    }

    // --- The rules, as pure functions

    void grupos_data() {
        QTest::addColumn<Comentario>("anterior");
        QTest::addColumn<Comentario>("m");
        QTest::addColumn<bool>("separador");
        QTest::addColumn<bool>("continua");
        // The limit is five minutes and does not include the limit itself: 299 seconds after the
        // previous message still joins its group, 300 seconds, in the next row, starts another.
        QTest::newRow("4:59 después")
            << mensaje(1, 7, hora(10, 0)) << mensaje(2, 7, hora(10, 4, 59)) << false << true;
        QTest::newRow("5:00 después")
            << mensaje(1, 7, hora(10, 0)) << mensaje(2, 7, hora(10, 5)) << false << false;
        QTest::newRow("otro autor") << mensaje(1, 7, hora(10, 0)) << mensaje(2, 8, hora(10, 1)) << false
                                    << false;
        // Two minutes apart, well inside the limit, but the date changed between them. The day
        // separator goes in between, and a message under a separator never continues a group here.
        QTest::newRow("pasada la medianoche")
            << mensaje(1, 7, hora(23, 59, 0, kHoy.addDays(-1))) << mensaje(2, 7, hora(0, 1)) << true << false;
        // An unknown time counts as another day, whichever of the two messages lacks it, so
        // neither is joined to a neighbour it may not belong with.
        QTest::newRow("hora desconocida")
            << mensaje(1, 7, hora(10, 0)) << mensaje(2, 7, std::nullopt) << true << false;
        QTest::newRow("anterior sin hora")
            << mensaje(1, 7, std::nullopt) << mensaje(2, 7, hora(10, 0)) << true << false;
    }
    void grupos() {
        QFETCH(Comentario, anterior);
        QFETCH(Comentario, m);
        QFETCH(bool, separador);
        QFETCH(bool, continua);
        QCOMPARE(ui::comunidad::conSeparador(m, &anterior), separador);
        QCOMPARE(ui::comunidad::continuaGrupo(m, &anterior), continua);
        // Null stands for the first message in the list: it gets its day above it and has no group
        // to continue, whatever its own time.
        QVERIFY(ui::comunidad::conSeparador(m, nullptr));
        QVERIFY(!ui::comunidad::continuaGrupo(m, nullptr));
    }

    void dias_data() {
        QTest::addColumn<std::optional<QDateTime>>("cuando");
        QTest::addColumn<QString>("texto");
        QTest::newRow("hoy") << std::optional(hora(0, 0)) << "Hoy";
        // Calendar dates are compared, not elapsed hours: one second before midnight is already
        // yesterday, and midnight itself is today.
        QTest::newRow("ayer, tarde") << std::optional(hora(23, 59, 59, kHoy.addDays(-1))) << "Ayer";
        QTest::newRow("antes, este año") << std::optional(hora(9, 0, 0, QDate(2026, 3, 5))) << "5 de marzo";
        // The year is written once it differs from today's, even though this date is under twelve
        // months old.
        QTest::newRow("el año pasado")
            << std::optional(hora(9, 0, 0, QDate(2025, 12, 24))) << "24 de diciembre de 2025";
        QTest::newRow("desconocida") << std::optional<QDateTime>() << "";
    }
    void dias() {
        QFETCH(std::optional<QDateTime>, cuando);
        QFETCH(QString, texto);
        QCOMPARE(ui::comunidad::textoDia(cuando, kHoy), texto);
    }

    void horasYColores() {
        // The hour has no leading zero and the minutes keep theirs. An unknown time gives an empty
        // text instead of a made-up hour.
        QCOMPARE(ui::comunidad::textoHora(hora(9, 5)), QStringLiteral("9:05"));
        QCOMPARE(ui::comunidad::textoHora(hora(0, 0)), QStringLiteral("0:00"));
        QCOMPARE(ui::comunidad::textoHora(std::nullopt), QString());
        // A negative id still has to land on a colour of the palette: -1 shares the one of 4, five
        // places further on.
        QCOMPARE(ui::comunidad::colorAutor(-1), ui::comunidad::colorAutor(4));
        QCOMPARE(ui::comunidad::colorAutor(5).name(), QStringLiteral("#ff8fa3"));
    }

    void trozos_data() {
        QTest::addColumn<QString>("cuerpo");
        QTest::addColumn<QList<Trozo>>("trozos");
        // Two letters are too few for a mention. The sign stays in the text, and the body comes
        // back as one piece rather than being split around it.
        QTest::newRow("arroba y dos letras")
            << "hola @ab adiós" << QList<Trozo>{{T::Texto, "hola @ab adiós"}};
        // A mention's piece holds the name without its @, ready to be used as a profile key. The
        // comma is no part of a name and opens the next piece.
        QTest::newRow("mención y coma")
            << "@usuario_1, mira" << QList<Trozo>{{T::Mencion, "usuario_1"}, {T::Texto, ", mira"}};
        // A link runs up to the next blank or line break, so the full stop stays inside it.
        QTest::newRow("punto tras el enlace")
            << "lee https://ejemplo.org/a. Y ya"
            << QList<Trozo>{{T::Texto, "lee "}, {T::Enlace, "https://ejemplo.org/a."}, {T::Texto, " Y ya"}};
        QTest::newRow("http plano hasta el salto")
            << "http://a.b/c\nsigue" << QList<Trozo>{{T::Enlace, "http://a.b/c"}, {T::Texto, "\nsigue"}};
        // http and https make links, and other schemes are left as text that a press cannot open.
        QTest::newRow("otros esquemas, texto")
            << "ftp://a.b javascript:alert(1)" << QList<Trozo>{{T::Texto, "ftp://a.b javascript:alert(1)"}};
        // Of 52 letters the first 50 make the name and the last two go on as text, so nothing
        // typed is lost.
        QTest::newRow("nombre de 50 como mucho")
            << "@" + QString(52, u'a') << QList<Trozo>{{T::Mencion, QString(50, u'a')}, {T::Texto, "aa"}};
    }
    // Plain Latin text is laid out unshaped; whatever reads wrong without
    // shaping is shaped.
    void forma_data() {
        QTest::addColumn<QString>("cuerpo");
        QTest::addColumn<bool>("necesita");
        QTest::newRow("español") << QStringLiteral("¿Qué tal? Ñandú, pingüino… «ya» — 5 € y 3 $") << false;
        QTest::newRow("con el sustituto de un emoji") << QStringLiteral("buenas noches \u2600") << false;
        // The accent is a character of its own that has to be placed over the e. The accented
        // letters in the Spanish row are single characters and need no such step.
        QTest::newRow("acento combinado") << QStringLiteral("cafe\u0301") << true;
        QTest::newRow("árabe") << QStringLiteral("مرحبا") << true;
        QTest::newRow("hindi") << QStringLiteral("नमस्ते") << true;
        QTest::newRow("japonés") << QStringLiteral("日本語") << true;
        // Invisible, but it affects the direction of the text around it, so it cannot be skipped
        // as if it were nothing.
        QTest::newRow("marca de dirección") << QStringLiteral("hola\u200F") << true;
        QTest::newRow("unión de ancho cero") << QStringLiteral("a\u200Db") << true;
        QTest::newRow("emoji sin sellar") << QStringLiteral("🌙") << true;
    }
    void forma() {
        QFETCH(QString, cuerpo);
        QFETCH(bool, necesita);
        QCOMPARE(ui::comunidad::necesitaForma(cuerpo), necesita);
    }

    void trozos() {
        QFETCH(QString, cuerpo);
        QFETCH(QList<Trozo>, trozos);
        // Compares order, kind and text of every piece, so two neighbouring text pieces that
        // should be one also fail.
        QCOMPARE(ui::comunidad::trocear(cuerpo), trozos);
    }

    // --- The screen

    // The poll asks after the last id held and adds only what is new.
    void nuevosSinRepetir() {
        auto* p = pantalla();
        QVERIFY(p);
        QCOMPARE(p->vista(), Vista::Lista);
        _respuesta = [](const PeticionRecibida& r) {
            // The first load carries no query and a poll does, which is how the scripted replies
            // tell them apart.
            if (r.consulta().isEmpty()) return RespuestaPrueba::json(sobre({1, 2, 3}));
            // Message 3 is sent again on purpose. With three held and three received, the list
            // must reach 5 and not 6.
            return RespuestaPrueba::json(sobre({3, 4, 5}));
        };
        // Forgets the first load, so the single request counted below is the poll.
        _falso.limpiar();
        _reloj->avanzar(5000);
        QTRY_COMPARE(p->mensajes().size(), 5);
        QCOMPARE(_falso.peticiones().size(), 1);
        QCOMPARE(QUrlQuery(QString::fromUtf8(_falso.ultima().consulta())).queryItemValue("after"),
                 QStringLiteral("3"));
        QList<qint64> ids;
        for (const auto& m : p->mensajes())
            ids << m.id;
        QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4, 5}));
        // Rows match messages one to one. The day separator is a mark on a row and not a row of
        // its own, or there would be six.
        QCOMPARE(p->filas(), 5);
    }

    void sondeo_data() {
        QTest::addColumn<int>("pestana");
        QTest::addColumn<bool>("activa");
        QTest::addColumn<int>("pedidas");
        QTest::newRow("su pestaña, en primer plano") << 4 << true << 2;
        QTest::newRow("otra pestaña") << 1 << true << 0;
        QTest::newRow("en segundo plano") << 4 << false << 0;
    }
    // Ten seconds: two ticks, and no request unless the room is on screen.
    void sondeo() {
        QFETCH(int, pestana);
        QFETCH(bool, activa);
        QFETCH(int, pedidas);
        auto* p = pantalla();
        QVERIFY(p);
        AppNav::pestana().poner(pestana);
        // The handler is called directly because a test cannot dependably send the real
        // application to the background.
        p->_alCambiarEstado(activa ? Qt::ApplicationActive : Qt::ApplicationInactive);
        _falso.limpiar();
        for (int i = 0; i < 2; ++i) {
            _reloj->avanzar(5000);
            QTRY_VERIFY(!p->sondeando());  // the next tick would skip a poll still out
        }
        QTRY_COMPARE(pedidasDeChat(), pedidas);
        // Back on the tab and in front, the next tick asks.
        AppNav::pestana().poner(4);
        p->_alCambiarEstado(Qt::ApplicationActive);
        // Polling was held back, not ended: the count rises by one from wherever it stood, with no
        // need to open the screen again.
        _reloj->avanzar(5000);
        QTRY_COMPARE(pedidasDeChat(), pedidas + 1);
    }

    // A failed poll changes nothing; the next tick tries again.
    void sondeoFallido() {
        auto* p = pantalla();
        QVERIFY(p);
        _respuesta = [](const PeticionRecibida&) { return RespuestaPrueba::texto("{}", 502); };
        _falso.limpiar();
        _reloj->avanzar(5000);
        QTRY_COMPARE(_falso.peticiones().size(), 1);
        // The request reaching the server is not the end of the poll. Without this second wait the
        // checks below could run before the failure had been handled, and would prove nothing.
        QTRY_VERIFY(!p->sondeando());
        QCOMPARE(p->mensajes().size(), 3);
        QCOMPARE(p->vista(), Vista::Lista);
        _respuesta = [](const PeticionRecibida&) { return RespuestaPrueba::json(sobre({4})); };
        _reloj->avanzar(5000);
        QTRY_COMPARE(p->mensajes().size(), 4);
    }

    void estados_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("vista");
        QTest::addColumn<QString>("texto");
        // The view travels as an int, which needs no meta-type of its own. Both rows also pin the
        // words on screen: the empty room has its own, while the error repeats those of the
        // server.
        QTest::newRow("vacía") << 200 << QByteArray(R"({"ok":true,"messages":[]})") << int(Vista::Vacio)
                               << "Todavía no hay mensajes. ¡Rompe el hielo!";
        QTest::newRow("error") << 500 << QByteArray(R"({"ok":false,"error":"El chat descansa."})")
                               << int(Vista::Error) << "El chat descansa.";
    }
    void estados() {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, vista);
        QFETCH(QString, texto);
        _respuesta = [&](const PeticionRecibida&) { return RespuestaPrueba::texto(cuerpo, estado); };
        auto* p = pantalla();
        QVERIFY(p);
        QCOMPARE(int(p->vista()), vista);
        bool visto = false;
        // Looks for a label that is both visible and right, since a label with the same text could
        // exist in a view that is hidden.
        for (auto* l : p->findChildren<QLabel*>())
            visto |= l->isVisible() && l->text() == texto;
        QVERIFY(visto);
        if (p->vista() == Vista::Error) {
            _respuesta = [](const PeticionRecibida&) { return RespuestaPrueba::json(sobre({9})); };
            // With an empty name this takes the first button in the tree, so the one that loads
            // again must come before any other. The good reply is set beforehand, as the press
            // asks at once.
            pulsar(p->findChild<QPushButton*>(QString(), Qt::FindChildrenRecursively));
            QTRY_COMPARE(p->vista(), Vista::Lista);
        }
    }

    // A long session keeps the newest few hundred, in memory and on screen;
    // the first one left opens with its day.
    void mensajesAcotados() {
        auto* p = pantalla();
        QVERIFY(p);
        QList<Comentario> lote;
        // Ids 4 to 400 join the three already loaded, 400 messages in all, which is more than the
        // cap.
        for (qint64 id = 4; id <= 400; ++id) {
            Comentario c = mensaje(id, 7, QDateTime::currentDateTime());
            c.body = QStringLiteral("m%1").arg(id);
            lote.append(c);
        }
        p->_anadir(lote);
        QCOMPARE(p->mensajes().size(), ui::comunidad::kMaxMensajes);
        // Whatever is dropped comes off the old end. Were the cap 300, the first id left would be
        // 400 - 300 + 1 = 101.
        QCOMPARE(p->mensajes().first().id, 400 - ui::comunidad::kMaxMensajes + 1);
        // Delivers any deletion put off with deleteLater, so that rows on their way out are not
        // counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(p->filas(), ui::comunidad::kMaxMensajes);
        QCOMPARE(p->separadores(), QStringList{"Hoy"});
        // This message was in the middle of a group before the older ones went. It has to be
        // worked out again as the first, with its day above it and nothing to continue.
        QVERIFY(p->fila(0).separador && !p->fila(0).continua);
        QVERIFY(p->fila(1).continua);
        // An id already dropped is not taken back.
        p->_anadir({lote.first()});
        // Had the old id been accepted as new, it would now stand last, after 400.
        QCOMPARE(p->mensajes().last().id, 400);
    }

    // Signed out, the bar offers the sign-in; once signed in it is the field.
    void barraSinSesion() {
        auto* p = pantalla();
        QVERIFY(p);
        QVERIFY(!p->campo());
        auto* entrarB = p->findChild<QPushButton*>("entrarParaEscribir");
        QVERIFY(entrarB);
        QCOMPARE(entrarB->text(), QStringLiteral("Inicia sesión para escribir"));
        QVERIFY(!p->ranuraNotificaciones()->isVisible());
        // The sign-in below needs real accounts, so Api leaves the scripted server before the
        // dialog is opened.
        _servicio.apuntarApi();
        pulsar(entrarB);
        QWidget* dialogo = _raiz->cima();
        QCOMPARE(dialogo->objectName(), QStringLiteral("dialogoSesion"));
        bool conMotivo = false;
        for (auto* l : dialogo->findChildren<QLabel*>())
            conMotivo |= l->text() == QStringLiteral("Inicia sesión para escribir en el chat.");
        QVERIFY(conMotivo);
        pulsar(dialogo->findChild<QPushButton*>("iniciar"));
        QTRY_VERIFY(qobject_cast<ui::PantallaLogin*>(_raiz->cima()));
        auto* login = qobject_cast<ui::PantallaLogin*>(_raiz->cima());
        login->campoCorreo()->setText(QStringLiteral("ana@demo.lunavox"));
        login->campoClave()->setText(kClave);
        QTest::keyClick(login->campoClave(), Qt::Key_Return);
        // The same screen swaps its bar once the session opens, without being built again. The
        // longer wait covers the sign-in requests.
        QTRY_VERIFY_WITH_TIMEOUT(p->campo(), 10000);
        QCOMPARE(p->campo()->placeholderText(), QStringLiteral("Escribe un mensaje…"));
        // Asks whether the slot would show if the screen did, so the answer does not depend on the
        // login page having left the top yet.
        QVERIFY(p->ranuraNotificaciones()->isVisibleTo(p));
        QVERIFY(p->ranuraNotificaciones()->findChild<ui::BotonNotificaciones*>());
    }

    void largo_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<int>("cabe");
        // The room for text depends on the role of the account: 500 characters for a plain user,
        // 600 for the two staff roles.
        QTest::newRow("usuario") << "ana" << 500;
        QTest::newRow("administración") << "admin" << 600;
        QTest::newRow("moderación") << "sofia_mod" << 600;
    }
    void largo() {
        QFETCH(QString, usuario);
        QFETCH(int, cabe);
        entrar(usuario);
        auto* p = pantalla();
        QVERIFY(p && p->campo());
        // Text set from code is cut too, not just typing. At 600 characters the first row proves
        // the cut, while the staff rows prove that a text of that length fits whole.
        p->campo()->setPlainText(QString(600, u'x'));
        QCOMPARE(p->campo()->toPlainText().size(), cabe);
    }

    // Enter sends; the field empties and the new message comes in through
    // the poll; a refusal keeps the text and says why.
    void enviar() {
        entrar("ana");
        auto* p = pantalla();
        QVERIFY(p && p->campo());
        QList<QByteArray> enviados;
        bool rechazar = false;
        // Captures by reference, so turning rechazar on later changes the answer without setting a
        // new reply.
        _respuesta = [&](const PeticionRecibida& r) {
            if (r.metodo == "POST") {
                if (rechazar) return RespuestaPrueba::texto(R"({"ok":false,"error":"Más despacio."})", 429);
                enviados << QJsonDocument::fromJson(r.cuerpo).object().value("message").toString().toUtf8();
                return RespuestaPrueba::json({{"ok", true}});
            }
            QJsonArray a{jsonMensaje(1), jsonMensaje(2), jsonMensaje(3)};
            // The message shows up in polls once it has been posted, as id 4 and marked as the
            // user's own. Before that a poll finds nothing new.
            if (!r.consulta().isEmpty() && !enviados.isEmpty())
                a = {jsonMensaje(4, 1, QString::fromUtf8(enviados.last()), true)};
            else if (!r.consulta().isEmpty())
                a = {};
            return RespuestaPrueba::json({{"ok", true}, {"messages", a}});
        };
        p->campo()->setPlainText(QStringLiteral("  hola a todos  "));
        p->campo()->setFocus();
        QTest::keyClick(p->campo(), Qt::Key_Return);
        // The clock is not advanced here, so the fourth message can arrive only because sending
        // asks for news at once instead of waiting for the next tick.
        QTRY_COMPARE(p->mensajes().size(), 4);
        QTRY_VERIFY(!p->enviando());
        // The blanks at both ends are gone from what was sent, and one press of Enter sent it
        // once.
        QCOMPARE(enviados, QList<QByteArray>{"hola a todos"});
        QCOMPARE(p->campo()->toPlainText(), QString());
        QVERIFY(p->fila(p->filas() - 1).m.mine);

        rechazar = true;
        p->campo()->setPlainText(QStringLiteral("otra vez"));
        pulsar(p->botonEnviar());
        QTRY_COMPARE(avisoMostrado(), QStringLiteral("Más despacio."));
        QTRY_VERIFY(!p->enviando());
        QCOMPARE(p->campo()->toPlainText(), QStringLiteral("otra vez"));
        // Blanks send nothing.
        p->campo()->setPlainText(QStringLiteral("   "));
        const int antes = int(_falso.peticiones().size());
        pulsar(p->botonEnviar());
        // Something that must not happen cannot be awaited, so a stray request is given a short
        // while to arrive before the count is compared.
        QTest::qWait(50);
        QCOMPARE(int(_falso.peticiones().size()), antes);
    }

    // Others' bubbles: the avatar on the first of a group only, on the left;
    // own ones on the right without; 72 % of the window, never over 560;
    // markup kept as typed.
    void burbujas() {
        const QString html = QStringLiteral("<b>no</b> &amp; <i>tampoco</i>");
        // Long enough to fill several lines, so the bubble's width is set by its limit and not by
        // the text.
        const QString largo(400, u'x');
        _respuesta = [&](const PeticionRecibida&) {
            return RespuestaPrueba::json(
                {{"ok", true},
                 {"messages", QJsonArray{jsonMensaje(1, 7, html, false, "moderator"),
                                         jsonMensaje(2, 7, largo), jsonMensaje(3, 9, {}, true)}}});
        };
        // 72 % of 1400 is 1008, so here the limit of 560 decides. At 700, further down, 72 % is
        // 504 and the share decides.
        auto* p = pantalla(1400);
        QVERIFY(p);
        QCoreApplication::processEvents();
        QCOMPARE(p->filas(), 3);
        QVERIFY(!p->rectAvatar(0).isEmpty());
        QVERIFY(p->fila(1).continua && p->rectAvatar(1).isEmpty());
        QVERIFY(p->rectAvatar(2).isEmpty());
        const int mitad = p->area()->viewport()->width() / 2;
        QVERIFY(p->rectBurbuja(0).left() < mitad && p->rectBurbuja(2).left() > mitad);
        // Bubbles of one group sit closer together than bubbles of different authors.
        QVERIFY(p->rectBurbuja(1).top() - p->rectBurbuja(0).bottom() <
                p->rectBurbuja(2).top() - p->rectBurbuja(1).bottom());
        // A body that fills its lines takes the whole width allowed (a glyph's fraction aside).
        QVERIFY2(p->rectBurbuja(1).width() <= 560 && p->rectBurbuja(1).width() > 540,
                 qPrintable(QString::number(p->rectBurbuja(1).width())));
        auto* lista = qobject_cast<QListView*>(p->area());
        // The model hands over the body as typed, tags and entities included, which is what a
        // screen reader or a copy would get.
        QVERIFY(lista->model()->data(lista->model()->index(0, 0)).toString().contains(html));
        QVERIFY(!ui::comunidad::textoHora(p->fila(0).m.createdAt).isEmpty());
        _raiz->resize(700, 900);
        // Retried because the bubbles are measured again some time after the resize.
        QTRY_VERIFY(p->rectBurbuja(1).width() <= 504 && p->rectBurbuja(1).width() > 484);
        // The avatar leads to its author.
        QTest::mouseClick(p->area()->viewport(), Qt::LeftButton, {}, p->rectAvatar(0).center());
        QCOMPARE(_paginas.pedidas.size(), 1);
        QCOMPARE(_paginas.pedidas[0].clave, QStringLiteral("u7"));
    }

    // Mentions open the profile, http and https links the browser.
    void mencionesYEnlaces() {
        _respuesta = [&](const PeticionRecibida&) {
            return RespuestaPrueba::json(
                {{"ok", true},
                 {"messages",
                  QJsonArray{jsonMensaje(1, 7, "hola @kenji_99 mira https://ejemplo.org/x?a=1")}}});
        };
        auto* p = pantalla();
        QVERIFY(p);
        // The body splits into four pieces: "hola " is 0, the mention 1, " mira " 2 and the link
        // 3.
        p->activarTrozo(0, 1);
        QCOMPARE(_paginas.pedidas.size(), 1);
        QCOMPARE(_paginas.pedidas[0].tipo, ui::Destino::Tipo::Perfil);
        QCOMPARE(_paginas.pedidas[0].clave, QStringLiteral("kenji_99"));
        p->activarTrozo(0, 3);
        QCOMPARE(_abridor->abiertas, QList<QUrl>{QUrl("https://ejemplo.org/x?a=1")});
        p->activarTrozo(0, 0);  // plain text does nothing
        QCOMPARE(_paginas.pedidas.size(), 1);
        QCOMPARE(_abridor->abiertas.size(), 1);
    }

    // Emoji before a link do not move where a press finds it.
    void enlaceTrasEmoji() {
        _respuesta = [&](const PeticionRecibida&) {
            return RespuestaPrueba::json(
                {{"ok", true},
                 {"messages", QJsonArray{jsonMensaje(
                                  1, 7, "🌙🌙🌙🎶🎶🎶 👨‍👩‍👧 https://e.org/x")}}});
        };
        auto* p = pantalla();
        QVERIFY(p);
        QCoreApplication::processEvents();
        // The body's one line sits below the name and ends at the bubble's padding.
        const QRect b = p->rectBurbuja(0);
        auto* vista = p->area()->viewport();
        // Links are measured in bold at size 15. A different font here would shift the point
        // worked out below.
        QFont negrita = theme::fuente(15);
        negrita.setBold(true);
        const int y = b.top() + 8 + 18 + 10;
        // Counts back from the right edge, where the link ends, so the test need not know how wide
        // the emoji before it are drawn.
        const int enlace = b.right() - 12 - QFontMetrics(negrita).horizontalAdvance("https://e.org/x");
        QTest::mouseClick(vista, Qt::LeftButton, {}, QPoint(enlace + 4, y));
        // The press landed four pixels inside the link's left end, so even a small shift caused by
        // the emoji would miss it.
        QCOMPARE(_abridor->abiertas, QList<QUrl>{QUrl("https://e.org/x")});
        // The emoji themselves open nothing.
        QTest::mouseClick(vista, Qt::LeftButton, {}, QPoint(enlace - 12, y));
        QTest::mouseClick(vista, Qt::LeftButton, {}, QPoint(b.left() + 12 + 4, y));
        QCOMPARE(_abridor->abiertas.size(), 1);
    }

    // The message sheet: the author's profile, or the body copied.
    void hojaDelMensaje() {
        _respuesta = [&](const PeticionRecibida&) {
            return RespuestaPrueba::json(
                {{"ok", true}, {"messages", QJsonArray{jsonMensaje(1, 7, "cópiame")}}});
        };
        auto* p = pantalla(700);
        QVERIFY(p);
        // The task stays unfinished while the sheet is open, so it is kept and awaited after the
        // press. Awaiting it first would wait for a choice nobody makes.
        auto t = p->abrirOpciones(0);
        QWidget* hoja = _raiz->cima();
        QVERIFY(hoja != _fondo);
        // Reads the name given to assistive tools, so the rows are checked as a screen reader
        // announces them.
        const auto nombre = [hoja](const char* fila) {
            return QAccessible::queryAccessibleInterface(hoja->findChild<QWidget*>(fila))
                ->text(QAccessible::Name);
        };
        QCOMPARE(nombre("opcion0"), QStringLiteral("Ver perfil de Usuario 7"));
        QCOMPARE(nombre("opcion1"), QStringLiteral("Copiar mensaje"));
        pulsar(hoja->findChild<QWidget*>("opcion1"));
        pruebas::esperar(std::move(t));
        QCOMPARE(_portapapeles->contenido, QStringLiteral("cópiame"));
        QCOMPARE(avisoMostrado(), QStringLiteral("Mensaje copiado"));

        auto t2 = p->abrirOpciones(0);
        pulsar(_raiz->cima()->findChild<QWidget*>("opcion0"));
        pruebas::esperar(std::move(t2));
        QCOMPARE(_paginas.pedidas.size(), 1);
        QCOMPARE(_paginas.pedidas[0].clave, QStringLiteral("u7"));
    }

    // Pictures against the seeded room, signed in, for each width that
    // changes the layout (bubbles follow 72 % of the window up to 560).
    void capturas() {
        // Runs when the variable names a folder for the pictures, and is skipped otherwise.
        if (qEnvironmentVariableIsEmpty("LUNAVOX_CAPTURAS")) QSKIP("LUNAVOX_CAPTURAS sin carpeta");
        // Unlike entrar(), this leaves Api on the service, because the pictures show its seeded
        // room.
        _servicio.apuntarApi();
        pruebas::esperar(_sesion->login(QStringLiteral("ana@demo.lunavox"), kClave));
        auto* p = pantalla();
        QVERIFY(p && p->vista() == Vista::Lista);
        // 899 and 900 sit on either side of a change in layout. 778 is the first whole width at
        // which 72 % reaches 560 (777 gives 559.4), and the two smallest have narrower bubbles.
        for (int ancho : {1400, 900, 899, 778, 700, 520}) {
            _raiz->resize(ancho, 900);
            QCoreApplication::processEvents();
            p->area()->verticalScrollBar()->setValue(p->area()->verticalScrollBar()->maximum());
            pruebas::capturar(_raiz.get(), QStringLiteral("comunidad-%1").arg(ancho));
        }
        p->area()->verticalScrollBar()->setValue(0);
        pruebas::capturar(_raiz.get(), QStringLiteral("comunidad-520-arriba"));
        // The old screen must be gone before its session is replaced on the next line, as it holds
        // a plain pointer to it.
        delete p;
        _sesion = std::make_unique<Session>();
        Api::i().token.reset();
        // Made without a parent: adding it to the layout makes it a child of _fondo, which then
        // deletes it.
        auto* fuera = new PantallaComunidad(ctx(), 4);
        _fondo->layout()->addWidget(fuera);
        _raiz->resize(700, 900);
        QTRY_VERIFY_WITH_TIMEOUT(!fuera->cargando(), 10000);
        pruebas::capturar(_raiz.get(), QStringLiteral("comunidad-sin-sesion-700"));
    }

    // The live badge pulses only while it is shown.
    void enDirecto() {
        auto* p = pantalla();
        QVERIFY(p);
        QVERIFY(p->enDirecto()->pulsando());
        const double antes = p->enDirecto()->opacidadPunto();
        // Moves the pulse on without real waiting. The point must have changed, yet stay between
        // 0.3 and full opacity, so it never fades away entirely.
        _reloj->avanzar(700);
        QVERIFY(p->enDirecto()->opacidadPunto() != antes);
        QVERIFY(p->enDirecto()->opacidadPunto() >= 0.3 && p->enDirecto()->opacidadPunto() <= 1.0);
        p->hide();
        QVERIFY(!p->enDirecto()->pulsando());
        p->show();
        QVERIFY(p->enDirecto()->pulsando());
    }
};

// Supplies main() and runs the private slots as tests. The class is declared in a .cpp file, so
// its generated meta-object code has to be included after it.
QTEST_MAIN(TstComunidad)
#include "tst_comunidad.moc"
