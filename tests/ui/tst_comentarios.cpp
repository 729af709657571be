/*
 * Drives a song's comment section through its own widgets and checks the outcome both on screen
 * and in the thread as the test service holds it. One service runs for the whole class, while
 * init() and cleanup() rebuild the session, the navigator, the page and the page factory around
 * each test. What a test posts stays in the service, so tests that write take a song id from a
 * shared counter. The usual path is to seed the thread straight in the service, sign in, build the
 * section, press its buttons and read the thread back; seeding comes first because the section
 * loads what is there when it is made.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtTest>

#include "api.h"
#include "capturas.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/comentarios.h"
#include "ui/componentes_paginas.h"
#include "ui/escritura.h"
#include "ui/fabrica_paginas.h"
#include "ui/iconos.h"
#include "ui/menus.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/login.h"

using namespace lunavox;
using ui::FilaComentario;
using ui::SeccionComentarios;
using Vista = SeccionComentarios::Vista;

namespace {

// The same password opens each account the tests sign in with, so entrar() takes just the user
// name and entrarYEnviar() can type it into the login form.
const QString kClave = QString::fromLatin1(pruebas::ServicioLunavox::kClaveDemo);

}  // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after each data row,
// so responder() with its two rows gets two fresh sessions. The helpers stay above the slots
// section so that they are not run as tests.
class TstComentarios : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    // Lends its h to the context in _paginas as a raw pointer, so it must live longer than
    // _paginas does.
    std::unique_ptr<pruebas::MotorPrueba> _motor;
    // Also lent to the context as a raw pointer; cleanup() lets go of the context first.
    std::unique_ptr<Session> _sesion;
    std::unique_ptr<ui::Navegador> _raiz;
    std::unique_ptr<ui::FabricaPaginas> _paginas;
    // Handed to _raiz in init() and not deleted here. Use it only between init() and cleanup(),
    // since the pointer is not cleared afterwards.
    QWidget* _pantalla = nullptr;
    // Post-incremented at each use: the first taker gets 100, the next 101, and data rows take one
    // each. Song 1, which hojaDelMenu() and capturas() read, stays out of this range.
    qint64 _cancionLibre = 100;  // each test that writes takes a thread of its own

    // Valid from the end of init() until cleanup(), because the context belongs to _paginas.
    const ui::Contexto& ctx() const { return _paginas->contexto(); }

    // Gives an empty string both when there is no notice host and when nothing is showing, so
    // comparing with QString() asserts that nothing was said.
    QString avisoMostrado() const {
        auto* a = _raiz->findChild<ui::AnfitrionAvisos*>();
        return a && a->mostrando() ? a->texto() : QString();
    }
    // Blocks until the login has ended, so the test can go on as a signed-in user. A failed check
    // returns from this helper alone: the test is marked as failed but its next lines still run.
    void entrar(const QString& usuario) {
        pruebas::esperar(_sesion->login(usuario + QStringLiteral("@demo.lunavox"), kClave));
        QVERIFY(_sesion->conectado());
    }
    // A section on the test page, with its first load done.
    SeccionComentarios* seccion(qint64 id, bool enHoja = false) {
        auto* s = new SeccionComentarios(ctx(), id, enHoja, _pantalla);
        _pantalla->layout()->addWidget(s);
        s->show();
        // Waits for the load to end in whatever way, so a failed load also returns the section, as
        // cargaFallida() needs. After 10 seconds still loading it gives nullptr, which is why
        // callers check the result.
        if (!QTest::qWaitFor([s] { return s->vista() != Vista::Cargando; }, 10000)) return nullptr;
        return s;
    }
    // The service's thread of a song, read apart from the client under test.
    QJsonArray hiloDelServicio(qint64 id) {
        // Sent without a token. The array holds top-level comments, newest first, with answers
        // nested under "replies", so its size does not grow when a reply is posted. An answer with
        // no "comments" counts as an empty thread.
        return _servicio.pedir("GET", QStringLiteral("/api/v1/songs/%1/comments").arg(id))
            .value("comments")
            .toArray();
    }
    // Posts directly to the service as `usuario`, leaving _sesion as it is, so one test can mix
    // comments by several people. Returns the new comment's id, to be used as `padre` or in a
    // report path, or 0 if the answer carries none.
    qint64 comentarComo(const QString& usuario, qint64 cancion, const QString& texto,
                        std::optional<qint64> padre = {}) {
        QJsonObject cuerpo{{"body", texto}};
        // A top-level comment leaves the key out altogether instead of sending a null.
        if (padre) cuerpo["parent_id"] = *padre;
        const QJsonObject r =
            _servicio.pedir("POST", QStringLiteral("/api/v1/songs/%1/comments").arg(cancion), cuerpo,
                            _servicio.entrar(usuario));
        return r.value("comment").toObject().value("id").toInteger();
    }
    // Pending events are handled first so that the layout has placed the widget before its centre
    // is worked out. A null widget fails the check and returns before the click.
    static void pulsar(QWidget* w) {
        QVERIFY(w);
        QCoreApplication::processEvents();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    static void escribir(SeccionComentarios* s, const QString& texto) { s->campo()->setPlainText(texto); }
    // Presses send and waits until the send has ended.
    static void enviar(SeccionComentarios* s) {
        // When the text is one that is not sent, enviando() is already false after the click and
        // the wait below ends at once, so this also serves the tests where nothing should go out.
        pulsar(s->botonEnviar());
        QVERIFY(QTest::qWaitFor([s] { return !s->enviando(); }, 10000));
    }
    static FilaComentario* fila(SeccionComentarios* s, const QString& cuerpo);

private slots:
    // Runs once, and if the service does not start Qt Test skips the tests. Without animations a
    // screen is on top as soon as it is pushed, so tests can read cima() right after a click.
    // Fonts and theme come before any widget because later tests measure rows and text.
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        ui::Navegador::sinAnimaciones(true);
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
    }

    // The order is a chain: the Api is pointed at the service before the session is made, the page
    // gets a layout because seccion() adds to it, the notice host hangs from _raiz where
    // avisoMostrado() looks for it, and the factory comes last because its context takes pointers
    // to the session and the engine. The window must be exposed, as tests check visibility and
    // focus.
    void init() {
        _motor = std::make_unique<pruebas::MotorPrueba>();
        _servicio.apuntarApi();
        _sesion = std::make_unique<Session>();
        _raiz = std::make_unique<ui::Navegador>(&AppNav::raiz());
        _pantalla = new QWidget;
        new QVBoxLayout(_pantalla);
        _raiz->poner(_pantalla);
        new ui::AnfitrionAvisos(_raiz.get());
        _raiz->resize(1000, 900);
        _raiz->show();
        QVERIFY(QTest::qWaitForWindowExposed(_raiz.get()));
        _paginas = std::make_unique<ui::FabricaPaginas>(
            ui::Contexto{.sesion = _sesion.get(), .audio = _motor->h.get()});
    }

    // Undoes init() from the outside in: first the widgets built from the context, then the
    // context, then the session and engine it points to. The token lives in the Api singleton and
    // not in these objects, so it is cleared by hand and the next test starts signed out.
    void cleanup() {
        _raiz.reset();
        _paginas.reset();
        _sesion.reset();
        _motor.reset();
        Api::i().token.reset();
    }

    // Top-level comments answer and can be reported; replies only reported;
    // the listener's own comments are never reported; replies sit indented.
    void botonesDeCadaFila() {
        // The thread is seeded with two users before the section exists, so one load brings the
        // four kinds of row: own and someone else's, top-level and reply.
        const qint64 id = _cancionLibre++;
        const qint64 suyo = comentarComo("ana", id, "Mi comentario");
        comentarComo("bruno", id, "Respuesta de Bruno", suyo);
        comentarComo("bruno", id, "Otro de Bruno");
        comentarComo("ana", id, "Respuesta mía", suyo);
        entrar("ana");
        auto* s = seccion(id);
        QVERIFY(s);
        QCOMPARE(s->vista(), Vista::Hilo);
        struct Esperada {
            const char* cuerpo;
            bool responder, denunciar, sangrada;
        };
        // Rows are looked up by their text, so the order of this table does not matter.
        const Esperada esperadas[] = {{"Otro de Bruno", true, true, false},
                                      {"Mi comentario", true, false, false},
                                      {"Respuesta de Bruno", false, true, true},
                                      {"Respuesta mía", false, false, true}};
        for (const Esperada& e : esperadas) {
            FilaComentario* f = fila(s, e.cuerpo);
            QVERIFY2(f, e.cuerpo);
            QCOMPARE(f->botonResponder() != nullptr, e.responder);
            QCOMPARE(f->botonDenunciar() != nullptr, e.denunciar);
            QCoreApplication::processEvents();
            // A button that a row lacks is a null pointer and is skipped. The height check catches
            // a button that exists but was squeezed flat by the layout.
            for (QPushButton* b : {f->botonResponder(), f->botonDenunciar()})
                if (b) QVERIFY(b->isVisible() && b->height() >= 16);
            QCOMPARE(f->layout()->contentsMargins().left(), e.sangrada ? 44 : 0);
            // A name that starts with an ellipsis would mean the row left it no room for even one
            // letter.
            QVERIFY(!f->findChild<QLabel*>("nombre")->text().startsWith(u'…'));
        }
    }

    void textosQueNoSeEnvian_data() {
        QTest::addColumn<QString>("texto");
        QTest::newRow("un carácter") << "a";
        QTest::newRow("solo blancos") << "   \n\t ";
        QTest::newRow("un carácter entre blancos") << "  b  ";
        // One character to the reader but two UTF-16 units, so a check on QString::size() would
        // see 2 and let it through.
        QTest::newRow("un emoji") << "🎵";
    }
    // Nothing is asked, not even the sign-in, and nothing is said.
    void textosQueNoSeEnvian() {
        QFETCH(QString, texto);
        const qint64 id = _cancionLibre++;
        const qsizetype antes = hiloDelServicio(id).size();
        auto* s = seccion(id);
        QVERIFY(s);
        escribir(s, texto);
        enviar(s);
        // A sign-in dialog would be on top of the page, so finding the page itself there shows
        // that none was opened.
        QCOMPARE(_raiz->cima(), _pantalla);
        QCOMPARE(avisoMostrado(), QString());
        QCOMPARE(s->campo()->toPlainText(), texto);
        // The same text is tried again with a session, to show that it is the text that stops the
        // send and not the missing sign-in.
        entrar("bruno");
        enviar(s);
        QCOMPARE(hiloDelServicio(id).size(), antes);
    }

    // Signed out, send asks for the sign-in with the comments' reason; once
    // signed in the comment goes, the field empties and the thread shows it.
    void entrarYEnviar() {
        const qint64 id = _cancionLibre++;
        const qsizetype antes = hiloDelServicio(id).size();
        auto* s = seccion(id);
        QVERIFY(s);
        QCOMPARE(s->campo()->placeholderText(), QStringLiteral("Inicia sesión para comentar"));
        // The blanks at both ends have to be gone from what reaches the service, which is compared
        // further down without them.
        escribir(s, QStringLiteral("  ¡Qué temazo!  "));
        pulsar(s->botonEnviar());
        QWidget* dialogo = _raiz->cima();
        QCOMPARE(dialogo->objectName(), QStringLiteral("dialogoSesion"));
        QVERIFY(dialogo->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively));
        // The reason is searched for among the dialog's labels by its text, so the test does not
        // depend on which label carries it.
        bool conMotivo = false;
        for (auto* l : dialogo->findChildren<QLabel*>())
            conMotivo |= l->text() == QStringLiteral("Inicia sesión para comentar.");
        QVERIFY(conMotivo);
        pulsar(dialogo->findChild<QPushButton*>(QStringLiteral("iniciar")));
        // The cast gives null until the login screen is on top, so this polls for the change of
        // screen before the pointer is taken.
        QTRY_VERIFY(qobject_cast<ui::PantallaLogin*>(_raiz->cima()));
        auto* login = qobject_cast<ui::PantallaLogin*>(_raiz->cima());
        login->campoCorreo()->setText(QStringLiteral("carla_art@demo.lunavox"));
        login->campoClave()->setText(kClave);
        QTest::keyClick(login->campoClave(), Qt::Key_Return);
        // This one wait covers the login, the send that was held back for it and the new row
        // showing up, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(fila(s, "¡Qué temazo!"), 10000);
        QCOMPARE(s->campo()->toPlainText(), QString());
        QCOMPARE(s->campo()->placeholderText(), QStringLiteral("Escribe un comentario…"));
        const QJsonArray hilo = hiloDelServicio(id);
        QCOMPARE(hilo.size(), antes + 1);
        QCOMPARE(hilo[0].toObject()["body"].toString(), QStringLiteral("¡Qué temazo!"));
        FilaComentario* f = fila(s, "¡Qué temazo!");
        QVERIFY(f);
        // The row must know the user who has just signed in, although the section was built while
        // signed out.
        QVERIFY(!f->botonDenunciar());
    }

    void responder_data() {
        QTest::addColumn<bool>("cerrarAntes");
        QTest::newRow("respuesta") << false;
        QTest::newRow("línea cerrada: comentario suelto") << true;
    }
    void responder() {
        QFETCH(bool, cerrarAntes);
        const qint64 id = _cancionLibre++;
        const qsizetype antes = hiloDelServicio(id).size();
        comentarComo("elena", id, "Comentario de Elena");
        entrar("diego_92");
        auto* s = seccion(id);
        QVERIFY(s);
        pulsar(fila(s, "Comentario de Elena")->botonResponder());
        QVERIFY(s->respondiendoA());
        QVERIFY(s->lineaRespuesta()->isVisible());
        // Read through textoCompleto() because the label may shorten what it shows. The line uses
        // the display name, not the user name that posted.
        QCOMPARE(s->lineaRespuesta()->findChild<ui::EtiquetaElidida*>("textoRespuesta")->textoCompleto(),
                 QStringLiteral("Respondiendo a Elena Ruiz"));
        QVERIFY(s->campo()->hasFocus());
        if (cerrarAntes) {
            pulsar(s->lineaRespuesta()->findChild<QWidget*>("cerrarRespuesta"));
            QVERIFY(!s->respondiendoA());
            QVERIFY(!s->lineaRespuesta()->isVisible());
        }
        escribir(s, QStringLiteral("Te contesto"));
        enviar(s);
        QVERIFY(!s->respondiendoA());
        const QJsonArray hilo = hiloDelServicio(id);
        // `antes` was read before the seeded comment, which adds 1 in both cases. A reply nests
        // under it and the total stays at 1 more; a loose comment is a second top-level entry and
        // makes it 2.
        QCOMPARE(hilo.size(), antes + (cerrarAntes ? 2 : 1));
        // Newest first: a loose comment takes index 0 and pushes the seeded one to 1.
        const QJsonObject elena = hilo[cerrarAntes ? 1 : 0].toObject();
        QCOMPARE(elena["body"].toString(), QStringLiteral("Comentario de Elena"));
        QCOMPARE(elena["replies"].toArray().size(), cerrarAntes ? 0 : 1);
        QTRY_VERIFY(fila(s, "Te contesto"));
        QCOMPARE(fila(s, "Te contesto")->objectName(),
                 cerrarAntes ? QStringLiteral("comentario") : QStringLiteral("respuesta"));
    }

    // A refused send says the service's words and keeps the text and the target.
    void envioFallido() {
        const qint64 id = _cancionLibre++;
        comentarComo("elena", id, "Comentario de Elena");
        entrar("diego_92");
        auto* s = seccion(id);
        QVERIFY(s);
        s->responder(fila(s, "Comentario de Elena")->comentario());
        escribir(s, QStringLiteral("No llegará"));
        // Reading the thread and posting to it share one path, so the fault names the method and
        // is aimed at the send. It is set after the section has loaded.
        QVERIFY(_servicio.fallo(
            "estado", QStringLiteral("/api/v1/songs/%1/comments").arg(id), 1,
            {{"metodo", "POST"}, {"estado", 503}, {"cuerpo", R"({"ok":false,"error":"Vuelve a probar."})"}}));
        enviar(s);
        QCOMPARE(avisoMostrado(), QStringLiteral("Vuelve a probar."));
        QCOMPARE(s->campo()->toPlainText(), QStringLiteral("No llegará"));
        QVERIFY(s->respondiendoA());
        QVERIFY(s->botonEnviar()->isEnabled());
        QCOMPARE(hiloDelServicio(id)[0].toObject()["replies"].toArray().size(), 0);  // newest first
    }

    // A failed load offers only "Reintentar", and the field stays usable.
    void cargaFallida() {
        const qint64 id = _cancionLibre++;
        comentarComo("elena", id, "Ya estaba");
        // Set before the section is made, since that is when the first load goes out. The retry
        // below then gets the normal answer.
        QVERIFY(_servicio.fallo("estado", QStringLiteral("/api/v1/songs/%1/comments").arg(id), 1,
                                {{"estado", 500}}));
        auto* s = seccion(id);
        QVERIFY(s);
        QCOMPARE(s->vista(), Vista::Error);
        QVERIFY(s->campo()->isEnabled());
        auto* r = s->findChild<QPushButton*>("reintentar");
        QVERIFY(r);
        QCOMPARE(r->text(), QStringLiteral("Reintentar"));
        pulsar(r);
        QTRY_COMPARE(s->vista(), Vista::Hilo);
        QVERIFY(fila(s, "Ya estaba"));
    }

    void denunciar_data() {
        QTest::addColumn<QJsonObject>("fallo");
        QTest::addColumn<QString>("aviso");
        // An empty object means no fault is set, and the service's own answer is shown. The other
        // rows replace the answer: one leaves out the text, so the client's short thanks appears,
        // and one is an error whose words are shown.
        QTest::newRow("con el texto del servicio")
            << QJsonObject{} << "Gracias por avisar. El equipo de moderación lo revisará.";
        QTest::newRow("sin texto") << QJsonObject{{"estado", 200}, {"cuerpo", R"({"ok":true})"}}
                                   << "Gracias por avisar.";
        QTest::newRow("error") << QJsonObject{{"estado", 429},
                                              {"cuerpo", R"({"ok":false,"error":"Más despacio."})"}}
                               << "Más despacio.";
    }
    void denunciar() {
        QFETCH(QJsonObject, fallo);
        QFETCH(QString, aviso);
        const qint64 id = _cancionLibre++;
        const qint64 suyo = comentarComo("hugo_sax", id, "Compra seguidores aquí");
        entrar("irene");
        auto* s = seccion(id);
        QVERIFY(s);
        if (!fallo.isEmpty())
            QVERIFY(
                _servicio.fallo("estado", QStringLiteral("/api/v1/comments/%1/report").arg(suyo), 1, fallo));
        pulsar(fila(s, "Compra seguidores aquí")->botonDenunciar());
        QWidget* dialogo = _raiz->cima();
        QCOMPARE(dialogo->objectName(), QStringLiteral("dialogoDenuncia"));
        QStringList motivos;
        for (int i = 0; i < 5; ++i)
            motivos << dialogo->findChild<QPushButton*>(QStringLiteral("motivo%1").arg(i))->text();
        // Checked against the program's list and then against the literal words, so that changing
        // the list alone is noticed too.
        QCOMPARE(motivos, ui::comentarios::motivos());
        QCOMPARE(motivos, (QStringList{"Spam", "Insultos o acoso", "Spoilers sin avisar",
                                       "Contenido inapropiado", "Otro"}));
        pulsar(dialogo->findChild<QPushButton*>("motivo0"));
        QTRY_COMPARE(avisoMostrado(), aviso);
        QCOMPARE(_raiz->cima(), _pantalla);
    }

    // Dismissing the reasons sends nothing.
    void denunciaDescartada() {
        const qint64 id = _cancionLibre++;
        comentarComo("hugo_sax", id, "Algo");
        entrar("irene");
        auto* s = seccion(id);
        QVERIFY(s);
        // Called directly, not by a click, to keep hold of the task. It has run as far as the open
        // dialog when the call returns, and waiting for it after the dialog is popped makes sure
        // that a late notice would be seen.
        auto t = s->_denunciar(fila(s, "Algo")->comentario());
        QCOMPARE(_raiz->cima()->objectName(), QStringLiteral("dialogoDenuncia"));
        _raiz->sacar();
        pruebas::esperar(std::move(t));
        QCOMPARE(avisoMostrado(), QString());
    }

    // Markup in a body shows as typed; a word longer than the line wraps
    // inside the row; a paste beyond the limit is cut at it.
    void textosLiterales() {
        const qint64 id = _cancionLibre++;
        const QString html = QStringLiteral("<b>negrita</b> <img src=x> &amp;\nsegunda línea");
        // Posted before the markup, so with the newest first it is row 1 and the markup is row 0.
        // Its 300 letters offer no blank to break at.
        comentarComo("elena", id, QStringLiteral("https://ejemplo.org/") + QString(300, u'a'));
        comentarComo("elena", id, html);
        auto* s = seccion(id);
        QVERIFY(s);
        FilaComentario* f = s->filas().value(0);
        QVERIFY(f);
        QCOMPARE(f->cuerpo()->toPlainText(), html);
        // As literal text the angle brackets are escaped in the exported HTML, so finding the raw
        // tag there would mean that the body had been read as markup.
        QCOMPARE(f->cuerpo()->document()->toHtml().contains(QStringLiteral("<b>negrita")), false);
        QVERIFY(f->cuerpo()->textInteractionFlags() & Qt::TextSelectableByMouse);
        _raiz->resize(520, 900);
        QCoreApplication::processEvents();
        FilaComentario* larga = s->filas().value(1);
        QVERIFY(larga->width() <= s->width());
        QVERIFY(larga->cuerpo()->height() > 3 * larga->cuerpo()->fontMetrics().height());

        s->campo()->setPlainText(QString(2100, u'x'));
        QCOMPARE(s->campo()->toPlainText().size(), 2000);
        // 1999 letters and two emoji make 2001 characters in 2003 UTF-16 units. The cut at 2000
        // characters keeps one whole emoji, and the check on the ending shows that its surrogate
        // pair was not split.
        s->campo()->setPlainText(QString(1999, u'x') + QStringLiteral("🎵🎵"));
        QCOMPARE(ui::CampoCreciente::largo(s->campo()->toPlainText()), 2000);
        QVERIFY(s->campo()->toPlainText().endsWith(QStringLiteral("🎵")));
    }

    // The song menu's entry opens the sheet: 640 wide at most, 80 % of the
    // window high, the song's title and the section inside.
    void hojaDelMenu_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("1400") << 1400 << "Una canción";
        QTest::newRow("700") << 700 << "Una canción";
        // The ellipsis stays inside the title's margins.
        QTest::newRow("520, título largo")
            << 520 << QString(QStringLiteral("Una canción muy larga ").repeated(4));
    }
    void hojaDelMenu() {
        QFETCH(int, ancho);
        QFETCH(QString, titulo);
        _raiz->resize(ancho, 900);
        QCoreApplication::processEvents();
        Song cancion;
        cancion.id = 1;
        cancion.title = titulo;
        // Stays without an action if the menu has no such entry, and the check after the loop then
        // fails.
        ui::OpcionMenu comentarios;
        for (const auto& o : ui::opcionesCancion(ctx(), _pantalla, cancion, std::nullopt))
            if (o.texto == QStringLiteral("Comentarios")) comentarios = o;
        QVERIFY(comentarios.accion);
        // The task stays pending while the sheet is open, so it is kept and waited for after the
        // sheet is popped at the end.
        auto t = comentarios.accion();
        QWidget* hoja = _raiz->cima();
        QCOMPARE(hoja->objectName(), QStringLiteral("hojaComentarios"));
        auto* etiqueta = hoja->findChild<ui::EtiquetaElidida*>("tituloComentarios");
        QCOMPARE(etiqueta->textoCompleto(), QStringLiteral("Comentarios de «%1»").arg(titulo));
        QVERIFY2(
            etiqueta->fontMetrics().horizontalAdvance(etiqueta->text()) <= etiqueta->contentsRect().width(),
            qPrintable(etiqueta->text()));
        auto* s = hoja->findChild<SeccionComentarios*>();
        QVERIFY(s && s->enHoja());
        QTRY_COMPARE(s->vista(), Vista::Hilo);
        // With windows of 1400 and 700 the limit gives 640; with 520 the sheet takes the whole
        // width. The height is 80 % of 900, which is 720.
        QCOMPARE(hoja->parentWidget()->width(), std::min(ancho, 640));
        QCOMPARE(hoja->parentWidget()->height(), 720);
        // The field sits under the thread.
        QVERIFY(s->campo()->mapTo(hoja, QPoint()).y() > s->filas().first()->mapTo(hoja, QPoint()).y());
        _raiz->sacar();
        pruebas::esperar(std::move(t));
    }
    // Pictures of both forms at the widths that matter (the sheet is 640 at
    // most): the song page's embedded section and the song menu's sheet.
    void capturas() {
        if (qEnvironmentVariableIsEmpty("LUNAVOX_CAPTURAS")) QSKIP("LUNAVOX_CAPTURAS sin carpeta");
        entrar("ana");
        // In the song page the section grows the page, which scrolls.
        QScrollArea area;
        // The layout makes _pantalla the parent of this stack object. It is destroyed when the
        // function returns, before cleanup() deletes the page, so it is not deleted twice.
        area.setWidgetResizable(true);
        auto* s = new SeccionComentarios(ctx(), 1, false);
        area.setWidget(s);
        _pantalla->layout()->addWidget(&area);
        QTRY_VERIFY(s->vista() == Vista::Hilo);
        // Opens the reply line so that the pictures include it.
        s->responder(s->filas().first()->comentario());
        for (int ancho : {1400, 700}) {
            _raiz->resize(ancho, 900);
            pruebas::capturar(_raiz.get(), QStringLiteral("comentarios-pagina-%1").arg(ancho));
        }
        _pantalla->layout()->removeWidget(&area);
        Song cancion;
        cancion.id = 1;
        cancion.title = QStringLiteral("Una canción con un título bastante largo para ver cómo se corta");
        // 641 and 640 sit on either side of the point where the sheet starts to fill the window.
        // Each sheet is closed and its task finished before the next width.
        for (int ancho : {1400, 641, 640, 700, 520}) {
            _raiz->resize(ancho, 900);
            auto t = ui::verComentarios(ctx(), _pantalla, cancion);
            auto* hoja = _raiz->cima()->findChild<SeccionComentarios*>();
            QTRY_VERIFY(hoja && hoja->vista() == Vista::Hilo);
            pruebas::capturar(_raiz.get(), QStringLiteral("comentarios-hoja-%1").arg(ancho));
            _raiz->sacar();
            pruebas::esperar(std::move(t));
        }
    }
};

// Compares the whole body exactly and gives the first match, or nullptr. It looks at the rows
// present at the moment of the call, so QTRY_VERIFY can poll it until a new row arrives.
FilaComentario* TstComentarios::fila(SeccionComentarios* s, const QString& cuerpo) {
    for (FilaComentario* f : s->filas())
        if (f->comentario().body == cuerpo) return f;
    return nullptr;
}

// The class uses Q_OBJECT inside a .cpp, so the moc output has to be included after it.
QTEST_MAIN(TstComentarios)
#include "tst_comentarios.moc"
