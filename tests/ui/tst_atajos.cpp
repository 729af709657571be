// Every keyboard shortcut, sent as the window system delivers keys: to the
// focused widget, then up to its parents while nobody takes it.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "audio/handler.h"
#include "capturas.h"
#include "esperar.h"
#include "lanzar.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "reloj_manual.h"
#include "servicios_falsos.h"
#include "theme.h"
#include "ui/atajos.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/iconos.h"
#include "ui/mini_ventana.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor.h"
#include "ui/reproductor_controles.h"
#include "ui/screens/buscar.h"
#include "ui/shell.h"
#include "ventana_falsa.h"

using namespace lunavox;
using namespace std::chrono_literals;
using pruebas::RelojManual;

namespace {

// Gives the shell the environment it asks for, and counts requests instead of carrying them out,
// so estado() can report a shortcut's effect as a number. The engine is borrowed, not owned.
class EntornoAtajos : public ui::EntornoShell {
public:
    // Set by init() from the engine in _m and valid only as long as that lives; cancionActual()
    // returns nothing while it is null.
    MusicHandler* motor = nullptr;
    // Goes up on abrirReproductor(), which pushes no page. That is why the Ctrl+P row expects
    // "reproductor=1" and no change in "capas".
    int reproductores = 0;
    int favoritas = 0;
    QList<ui::Destino::Tipo> paginas;

    std::optional<Song> cancionActual() const override { return motor ? motor->actual() : std::nullopt; }
    MusicHandler* audio() const override { return motor; }
    void abrirReproductor() override { ++reproductores; }
    // A user is present in every row, so no row here covers a shell without one.
    std::optional<User> usuario() const override {
        User u;
        u.id = 3;
        u.username = QStringLiteral("ana");
        return u;
    }
    // A QCoro::Task starts running at the call, so the count has gone up before the caller awaits
    // the result. The song passed in is ignored.
    QCoro::Task<bool> alternarFavorita(Song) override {
        ++favoritas;
        co_return true;
    }
    QWidget* miniVentana() override { return new QWidget; }
    QWidget* pagina(const ui::Destino& d) override {
        paginas << d.tipo;
        return new ui::PaginaSimple(d.titulo);
    }
    // Home holds a text field and a button; search registers its box.
    QWidget* raizPestana(int i) override {
        // Tabs 0 and 1 get a root page and the rest get null. The Ctrl+4 row switches to tab 3, so
        // it runs with a tab that has no root from here.
        if (i > 1) return nullptr;
        auto* p = new QWidget;
        auto* v = new QVBoxLayout(p);
        auto* campo = new QLineEdit(p);
        // estado() and atajos() find the widgets by these object names; renaming one here means
        // renaming it in the rows and in estado() too.
        campo->setObjectName(i == 0 ? QStringLiteral("campo") : QStringLiteral("buscador"));
        v->addWidget(campo);
        if (i == 1) {
            ui::focoBuscador().registrar(campo);
        } else {
            // A focused QPushButton normally clicks on Space, so this button shows whether the
            // shell or the button got the key.
            auto* boton = new QPushButton(QStringLiteral("Botón"), p);
            boton->setObjectName(QStringLiteral("boton"));
            // The lambda holds the environment's pointer, and p as context ends the connection
            // with the page. The environment must still outlive the page, which cleanup() ensures.
            QObject::connect(boton, &QPushButton::clicked, p, [this] { ++pulsacionesBoton; });
            v->addWidget(boton);
        }
        return p;
    }
    int pulsacionesBoton = 0;
};

// Text the key event carries, which is what a QLineEdit inserts. With Ctrl, Meta or Alt held there
// is none, and keys other than Space and A to Z, such as the arrows, have none either. Shift is
// not looked at: letters come out in lower case.
QString textoDe(int tecla, Qt::KeyboardModifiers m) {
    if (m & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return {};
    if (tecla == Qt::Key_Space) return QStringLiteral(" ");
    // Qt numbers Key_A to Key_Z in a row, so the offset carries over: Key_M is Key_A + 12, and
    // u'a' + 12 gives "m".
    if (tecla >= Qt::Key_A && tecla <= Qt::Key_Z) return QString(QChar(u'a' + (tecla - Qt::Key_A)));
    return {};
}

}  // namespace

// QtTest runs init() and cleanup() around every data row, so each row starts from the same playing
// song, tab and window. The shortcut rows take estado() before and after pulsar() and compare the
// difference with the expected text.
class TstAtajos : public QObject {
    Q_OBJECT

    std::unique_ptr<pruebas::MotorPrueba> _m;
    // Moved by hand, so timed work advances only when a test says so. It has to outlive the
    // widgets; see cleanup().
    std::unique_ptr<RelojManual> _reloj;
    std::unique_ptr<ui::Navegador> _raiz;
    std::unique_ptr<EntornoAtajos> _entorno;
    // Borrowed: the service registry owns the window object after init() moves it there. Tests
    // read and set its fields directly.
    pruebas::VentanaFalsa* _ventana = nullptr;
    // Borrowed: it becomes the first page of _raiz and goes away with it, so cleanup() sets it to
    // null after resetting _raiz.
    ui::Shell* _shell = nullptr;

    // Lets pending work finish. Engine and clock take turns for four rounds, because a step in one
    // can leave work for the other. The engine advances by 0 ms, so settling does not move the
    // song and the rows can expect exact positions.
    void asentar() {
        for (int i = 0; i < 4; ++i) {
            _m->avanzar(0ms);
            _reloj->avanzar(RelojManual::kPaso);
        }
    }

    // What a shortcut can change, as "name=value" pairs.
    QMap<QString, QString> estado() const {
        QMap<QString, QString> e;
        MusicHandler& h = *_m->h;
        e[QStringLiteral("sonando")] = QString::number(h.sonando());
        // Whole seconds from milliseconds, rounded down: 65000 gives "65". Shifts under a second
        // do not show up as a change.
        e[QStringLiteral("posicion")] = QString::number(h.posicion().count() / 1000);
        // One decimal hides floating-point noise, so a step up from 0.5 compares as "0.6".
        e[QStringLiteral("volumen")] = QString::number(h.volumen().valor(), 'f', 1);
        e[QStringLiteral("aleatorio")] = QString::number(h.aleatorio().valor());
        e[QStringLiteral("repetir")] = QString::number(int(h.repetir().valor()));
        e[QStringLiteral("indice")] = QString::number(h.indice().valor());
        // The enum as a number. As the rows use it, 0 is no panel, 1 the lyrics and 2 the queue.
        e[QStringLiteral("panel")] = QString::number(int(_shell->panelLateral().valor()));
        e[QStringLiteral("pestana")] = QString::number(AppNav::pestana().valor());
        // Pages on the tab's stack, root included: 1 is the root alone, 2 has one page pushed on
        // it.
        e[QStringLiteral("inicio")] = QString::number(_shell->navegador(0)->cuantas());
        e[QStringLiteral("busqueda")] = QString::number(_shell->navegador(1)->cuantas());
        // Layers over the whole window, the shell included: 1 is the shell alone, 2 adds a dialog
        // or the player.
        e[QStringLiteral("capas")] = QString::number(_raiz->cuantas());
        e[QStringLiteral("compacta")] = QString::number(Preferencias::i().barraCompacta());
        e[QStringLiteral("mini")] = QString::number(AppNav::modoMini().valor());
        e[QStringLiteral("completa")] = QString::number(_ventana->completa_);
        e[QStringLiteral("reproductor")] = QString::number(_entorno->reproductores);
        e[QStringLiteral("favorita")] = QString::number(_entorno->favoritas);
        e[QStringLiteral("boton")] = QString::number(_entorno->pulsacionesBoton);
        // Searches the whole shell and uses the result unchecked, so Home's root must stay alive
        // even while another page covers it.
        e[QStringLiteral("texto")] = _shell->findChild<QLineEdit*>(QStringLiteral("campo"))->text();
        QWidget* f = QApplication::focusWidget();
        const QString nombre = f ? f->objectName() : QString();
        // Reduces the focus to four values. Any widget without one of the three known names, and
        // no focus at all, both become "otro", so a move between two such widgets is not seen.
        e[QStringLiteral("foco")] = f == _shell ? QStringLiteral("shell")
                                    : QStringList({"campo", "buscador", "boton"}).contains(nombre)
                                        ? nombre
                                        : QStringLiteral("otro");
        return e;
    }

    // Lists the values that differ, or gives an empty string when none do. QMap iterates in key
    // order, so expected texts must name their entries alphabetically: "foco=campo, inicio=1", not
    // the reverse. Both maps come from estado() and hold the same keys.
    static QString diferencia(const QMap<QString, QString>& antes, const QMap<QString, QString>& despues) {
        QStringList r;
        for (auto it = despues.begin(); it != despues.end(); ++it)
            if (antes.value(it.key()) != it.value()) r << it.key() + u'=' + it.value();
        return r.join(QStringLiteral(", "));
    }

    // Press (and release) as a window system would; whether the press was taken.
    bool pulsar(int tecla, Qt::KeyboardModifiers m = Qt::NoModifier, bool repeticion = false) {
        QWidget* destino = QApplication::focusWidget();
        // With no focused widget the key goes to the top window, so the shell inside it would not
        // see it through the parent chain.
        if (!destino) destino = _raiz.get();
        const QString texto = textoDe(tecla, m);
        QKeyEvent abajo(QEvent::KeyPress, tecla, m, texto, repeticion);
        // Marks the event as coming from the window system. It is then passed to notify()
        // directly, because sendEvent() would clear that mark again.
        QSpontaneKeyEvent::setSpontaneous(&abajo);
        qApp->notify(destino, &abajo);
        // notify() offers the press to the focused widget and then its parents until one accepts
        // it; the flag left on the event tells whether any did.
        const bool tomada = abajo.isAccepted();
        QKeyEvent arriba(QEvent::KeyRelease, tecla, m, texto, repeticion);
        QSpontaneKeyEvent::setSpontaneous(&arriba);
        // The focus is asked for again because the press may have moved it or destroyed the first
        // target: F1 puts it in the dialog. With nothing focused no release is sent.
        if (QWidget* f = QApplication::focusWidget()) qApp->notify(f, &arriba);
        // Settles before returning, so the caller can read the full effect at once.
        asentar();
        return tomada;
    }

private slots:
    // Runs once for the whole program, since fonts and theme belong to the application; init()
    // rebuilds the rest for each row.
    void initTestCase() {
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
    }
    // Sets the starting point the expected texts build on: song at index 1 of 3, playing at 60 s,
    // volume 0.5, first tab, no player, no mini window. Preferences and AppNav values are shared
    // by the process and outlive a row, so they are put back here; otherwise the Ctrl+B row, for
    // one, would leave its change to the next.
    void init() {
        _m = std::make_unique<pruebas::MotorPrueba>();
        _reloj = std::make_unique<RelojManual>();
        ui::Navegador::sinAnimaciones(true);
        auto ventana = std::make_unique<pruebas::VentanaFalsa>();
        // The plain pointer is taken before the move, which leaves the unique_ptr empty.
        _ventana = ventana.get();
        plataforma::Registro::i().registrar<plataforma::ServicioVentana>(std::move(ventana));
        plataforma::Registro::i().registrar<plataforma::InfoApp>(std::make_unique<pruebas::InfoAppFija>());
        Preferencias::i().reiniciar();
        // Blocks until the preferences have loaded, so that the shell built below does not start
        // on half-read values.
        QCoro::waitFor(Preferencias::i().cargar());
        AppNav::pestana().poner(0);
        AppNav::modoMini().poner(false);
        ui::reproductorAbierto().poner(false);

        pruebas::esperar(_m->h->cambiarFundido(0));
        // Halfway, to leave room both ways: the rows expect 0.6 after a step up and 0.4 after a
        // step down.
        pruebas::esperar(_m->h->cambiarVolumen(0.5));
        // The middle song of three, so there is a next one for Ctrl+→ to reach at index 2.
        _m->reproducir(pruebas::cancionesPrueba(3), 1);
        // Far enough from the start for a 5-second step back to give 55, and for a return to 0 to
        // show.
        pruebas::esperar(_m->h->seek(60s));
        _m->avanzar(0ms);

        _entorno = std::make_unique<EntornoAtajos>();
        // The engine is in place before the shell is built on this environment.
        _entorno->motor = _m->h.get();
        _raiz = std::make_unique<ui::Navegador>(&AppNav::raiz());
        new ui::AnfitrionAvisos(_raiz.get());
        // Has no parent yet; it joins the widget tree when _raiz takes it as its first page just
        // below.
        _shell = new ui::Shell(_entorno.get());
        ui::OpcionesRuta primera;
        primera.transicion = ui::Transicion::Ninguna;
        _raiz->poner(_shell, primera);
        _raiz->resize(1300, 800);
        _raiz->show();
        _raiz->activateWindow();
        // Qt reports a focus widget only while one of the application's windows is active. Without
        // this wait pulsar() and the "foco" entry would work with no focus.
        QVERIFY(QTest::qWaitForWindowActive(_raiz.get()));
        asentar();
    }
    void cleanup() {
        // A window switch still waiting ends before its clock goes.
        _reloj->avanzar(500);
        // The order matters: the widgets go first because they use the environment and the clock,
        // and the engine goes last because the environment points into it.
        _raiz.reset();
        _shell = nullptr;
        _entorno.reset();
        _reloj.reset();
        _m.reset();
    }

    // One row is one key press. "tomada" and "cambio" are judged apart: a repeated F1 is taken but
    // changes nothing, while Esc with nothing to close is not taken at all. An empty "cambio"
    // means that no entry of estado() may differ.
    void atajos_data() {
        QTest::addColumn<QString>("foco");   // "shell", "campo" (a text field), "boton"
        QTest::addColumn<QString>("antes");  // "", "reproductor", "letra", "paginaEnBusqueda"
        QTest::addColumn<int>("tecla");
        QTest::addColumn<Qt::KeyboardModifiers>("mod");
        QTest::addColumn<bool>("repeticion");
        QTest::addColumn<bool>("tomada");
        QTest::addColumn<QString>("cambio");
        // Typed as flags, and the keys below cast to int, because QtTest requires the streamed
        // type to match the column's type.
        const Qt::KeyboardModifiers no = Qt::NoModifier, ctrl = Qt::ControlModifier, meta = Qt::MetaModifier,
                                    alt = Qt::AltModifier, ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        // F1 opens the help over the shell; the focus moves into it.
        QTest::newRow("F1") << "shell"
                            << "" << int(Qt::Key_F1) << no << false << true << "capas=2, foco=otro";
        QTest::newRow("F1 escribiendo")
            << "campo"
            << "" << int(Qt::Key_F1) << no << false << true << "capas=2, foco=otro";
        // Taken without effect: holding F1 must not stack a second help dialog, so "capas" stays
        // at 1.
        QTest::newRow("F1 repetida") << "shell"
                                     << "" << int(Qt::Key_F1) << no << true << true << "";
        QTest::newRow("F11") << "shell"
                             << "" << int(Qt::Key_F11) << no << false << true << "completa=1";
        QTest::newRow("F11 repetida") << "shell"
                                      << "" << int(Qt::Key_F11) << no << true << true << "";
        // The player page makes two layers beforehand; Esc removes it and leaves 1.
        QTest::newRow("Esc con el reproductor")
            << "shell"
            << "reproductor" << int(Qt::Key_Escape) << no << false << true << "capas=1";
        QTest::newRow("Esc con el panel")
            << "shell"
            << "letra" << int(Qt::Key_Escape) << no << false << true << "panel=0";
        // Unlike F1 and F11, a repeated Esc still acts.
        QTest::newRow("Esc repetida con el panel")
            << "shell"
            << "letra" << int(Qt::Key_Escape) << no << true << true << "panel=0";
        // Left untaken so that the press stays free for whoever else may want it.
        QTest::newRow("Esc sin nada") << "shell"
                                      << "" << int(Qt::Key_Escape) << no << false << false << "";
        QTest::newRow("Esc escribiendo con el panel")
            << "campo"
            << "letra" << int(Qt::Key_Escape) << no << false << true << "panel=0";
        QTest::newRow("Espacio") << "shell"
                                 << "" << int(Qt::Key_Space) << no << false << true << "sonando=0";
        QTest::newRow("Espacio repetida") << "shell"
                                          << "" << int(Qt::Key_Space) << no << true << true << "";
        // The shortcut wins over the button: the song pauses, and atajos() also checks that the
        // click count is still 0.
        QTest::newRow("Espacio con un botón enfocado")
            << "boton"
            << "" << int(Qt::Key_Space) << no << false << true << "sonando=0";
        // The value after "=" is the typed space itself, so the trailing blank in the expected
        // text counts. The song keeps playing.
        QTest::newRow("Espacio escribiendo") << "campo"
                                             << "" << int(Qt::Key_Space) << no << false << true << "texto= ";
        QTest::newRow("→") << "shell"
                           << "" << int(Qt::Key_Right) << no << false << true << "posicion=65";
        // Seeking acts on repeats too, from 60 to 65 as with a first press.
        QTest::newRow("→ repetida") << "shell"
                                    << "" << int(Qt::Key_Right) << no << true << true << "posicion=65";
        QTest::newRow("← con un botón enfocado")
            << "boton"
            << "" << int(Qt::Key_Left) << no << false << true << "posicion=55";
        // The field keeps the arrow: the press is taken, but the song stays at 60 s.
        QTest::newRow("← escribiendo") << "campo"
                                       << "" << int(Qt::Key_Left) << no << false << true << "";
        QTest::newRow("M") << "shell"
                           << "" << int(Qt::Key_M) << no << false << true << "volumen=0.0";
        // If repeats acted, holding the key would flip between muted and not.
        QTest::newRow("M repetida") << "shell"
                                    << "" << int(Qt::Key_M) << no << true << true << "";
        QTest::newRow("M escribiendo") << "campo"
                                       << "" << int(Qt::Key_M) << no << false << true << "texto=m";
        QTest::newRow("letra sin atajo") << "shell"
                                         << "" << int(Qt::Key_K) << no << false << false << "";

        // The page pushed on Home goes, taking the count from 2 to 1, and the focus lands in the
        // root's text field.
        QTest::newRow("Alt+←") << "shell"
                               << "paginaEnInicio" << int(Qt::Key_Left) << alt << false << true
                               << "foco=campo, inicio=1";
        // Home has only its root here, so there is no page to go back to and the press is left
        // untaken.
        QTest::newRow("Alt+← escribiendo") << "campo"
                                           << "" << int(Qt::Key_Left) << alt << false << false << "";
        QTest::newRow("Alt+→ no es atajo") << "shell"
                                           << "" << int(Qt::Key_Right) << alt << false << false << "";
        QTest::newRow("Alt+M no es atajo") << "shell"
                                           << "" << int(Qt::Key_M) << alt << false << false << "";

        QTest::newRow("Ctrl+→") << "shell"
                                << "" << int(Qt::Key_Right) << ctrl << false << true
                                << "indice=2, posicion=0";
        // Taken by the text field, where Ctrl+→ moves by words, so the song does not change.
        QTest::newRow("Ctrl+→ escribiendo") << "campo"
                                            << "" << int(Qt::Key_Right) << ctrl << false << true << "";
        // At 60 s into the song this goes back to its start: the position becomes 0 and the index
        // stays at 1, so "indice" is not listed.
        QTest::newRow("Ctrl+← repetida") << "shell"
                                         << "" << int(Qt::Key_Left) << ctrl << true << true << "posicion=0";
        // Ctrl decides over Alt: the song restarts and the page pushed on Home stays, as "inicio"
        // is not in the change.
        QTest::newRow("Ctrl+Alt+←") << "shell"
                                    << "paginaEnInicio" << int(Qt::Key_Left) << ctrlAlt << false << true
                                    << "posicion=0";
        QTest::newRow("Ctrl+↑ escribiendo")
            << "campo"
            << "" << int(Qt::Key_Up) << ctrl << false << true << "volumen=0.6";
        QTest::newRow("Ctrl+↓ repetida") << "shell"
                                         << "" << int(Qt::Key_Down) << ctrl << true << true << "volumen=0.4";
        QTest::newRow("Meta+↑ como Ctrl") << "shell"
                                          << "" << int(Qt::Key_Up) << meta << false << true << "volumen=0.6";
        QTest::newRow("Ctrl+F") << "shell"
                                << "" << int(Qt::Key_F) << ctrl << false << true
                                << "foco=buscador, pestana=1";
        QTest::newRow("Meta+F como Ctrl+F escribiendo")
            << "campo"
            << "" << int(Qt::Key_F) << meta << false << true << "foco=buscador, pestana=1";
        // Only the tab changes. The page over the search root is kept, so "busqueda" stays at 2
        // and the covered box does not get the focus.
        QTest::newRow("Ctrl+F desde Inicio con una página en Buscar")
            << "shell"
            << "paginaEnBusquedaDesdeInicio" << int(Qt::Key_F) << ctrl << false << true << "pestana=1";
        // Already on the tab with the box covered: the press is taken but the page is not closed.
        // Ctrl+2 in the next row is what returns to the root.
        QTest::newRow("Ctrl+F con una página en Buscar")
            << "shell"
            << "paginaEnBusqueda" << int(Qt::Key_F) << ctrl << false << true << "";
        QTest::newRow("Ctrl+2 con una página en Buscar")
            << "shell"
            << "paginaEnBusqueda" << int(Qt::Key_2) << ctrl << false << true << "busqueda=1, foco=buscador";
        QTest::newRow("Ctrl+1 en Inicio con una página")
            << "shell"
            << "paginaEnInicio" << int(Qt::Key_1) << ctrl << false << true << "foco=campo, inicio=1";
        // Keys count from 1 and tabs from 0, so Ctrl+4 gives 3. The player covers the tabs and is
        // closed as well.
        QTest::newRow("Ctrl+4 cierra el reproductor")
            << "shell"
            << "reproductor" << int(Qt::Key_4) << ctrl << false << true << "capas=1, pestana=3";
        // The keypad flag makes the modifiers differ from plain Ctrl, and this combination is not
        // a shortcut.
        QTest::newRow("Ctrl+4 del teclado numérico")
            << "shell"
            << "" << int(Qt::Key_4) << (ctrl | Qt::KeypadModifier) << false << false << "";
        QTest::newRow("Ctrl+L") << "shell"
                                << "" << int(Qt::Key_L) << ctrl << false << true << "panel=1";
        QTest::newRow("Ctrl+L con la letra")
            << "shell"
            << "letra" << int(Qt::Key_L) << ctrl << false << true << "panel=0";
        // Asking for the other panel swaps it directly, 1 to 2; asking for the open one closes it,
        // as in the row above.
        QTest::newRow("Ctrl+Q con la letra")
            << "shell"
            << "letra" << int(Qt::Key_Q) << ctrl << false << true << "panel=2";
        QTest::newRow("Ctrl+S") << "shell"
                                << "" << int(Qt::Key_S) << ctrl << false << true << "aleatorio=1";
        QTest::newRow("Ctrl+R escribiendo") << "campo"
                                            << "" << int(Qt::Key_R) << ctrl << false << true << "repetir=1";
        QTest::newRow("Ctrl+D") << "shell"
                                << "" << int(Qt::Key_D) << ctrl << false << true << "favorita=1";
        QTest::newRow("Ctrl+D repetida") << "shell"
                                         << "" << int(Qt::Key_D) << ctrl << true << true << "";
        QTest::newRow("Ctrl+B") << "shell"
                                << "" << int(Qt::Key_B) << ctrl << false << true << "compacta=1";
        QTest::newRow("Ctrl+P") << "shell"
                                << "" << int(Qt::Key_P) << ctrl << false << true << "reproductor=1";
        // With the player open the same key closes it: the layers drop from 2 to 1 and the
        // environment is not asked to open another, so "reproductor" is not listed.
        QTest::newRow("Ctrl+P con el reproductor")
            << "shell"
            << "reproductor" << int(Qt::Key_P) << ctrl << false << true << "capas=1";
        // The settings page is pushed on the current tab, here Home, which goes from 1 page to 2.
        QTest::newRow("Ctrl+,") << "shell"
                                << "" << int(Qt::Key_Comma) << ctrl << false << true << "foco=otro, inicio=2";
        QTest::newRow("Ctrl+, repetida") << "shell"
                                         << "" << int(Qt::Key_Comma) << ctrl << true << true << "";
        QTest::newRow("Ctrl+M") << "shell"
                                << "" << int(Qt::Key_M) << ctrl << false << true << "mini=1";
        QTest::newRow("Ctrl+K sin atajo") << "shell"
                                          << "" << int(Qt::Key_K) << ctrl << false << false << "";
    }

    // Brings about the "antes" situation, places the focus and only then takes the first estado(),
    // so the difference holds nothing but the effect of the key.
    void atajos() {
        QFETCH(QString, foco);
        QFETCH(QString, antes);
        QFETCH(int, tecla);
        QFETCH(Qt::KeyboardModifiers, mod);
        QFETCH(bool, repeticion);
        QFETCH(bool, tomada);
        QFETCH(QString, cambio);

        // Page and flag are set by hand because abrirReproductor() in this environment only
        // counts.
        if (antes == QLatin1String("reproductor")) {
            _raiz->poner(new ui::PaginaSimple(QStringLiteral("Reproductor")));
            ui::reproductorAbierto().poner(true);
        } else if (antes == QLatin1String("letra")) {
            // Matches both search variants. The tab is opened first and the page pushed on it; the
            // "DesdeInicio" variant then returns to Home and leaves that page waiting.
            _shell->panelLateral().poner(ui::PanelLateral::Letra);
        } else if (antes.startsWith(QLatin1String("paginaEnBusqueda"))) {
            AppNav::pestana().poner(1);
            _shell->navegador(1)->poner(new ui::PaginaSimple(QStringLiteral("Resultado")));
            if (antes.endsWith(QLatin1String("DesdeInicio"))) AppNav::pestana().poner(0);
        } else if (antes == QLatin1String("paginaEnInicio")) {
            _shell->navegador(0)->poner(new ui::PaginaSimple(QStringLiteral("Álbum")));
        }
        asentar();
        if (foco == QLatin1String("shell")) {
            _shell->setFocus();
        } else {
            // The widgets are on Home's root page, under any page pushed there.
            QWidget* w = _shell->findChild<QWidget*>(foco);
            QVERIFY(w);
            // A covered widget cannot take the focus, so such a row would test something other
            // than it says; it is skipped instead of failing.
            if (!w->isVisible()) QSKIP("Home's root is covered in this row");
            w->setFocus();
        }
        asentar();
        // Taken after settling, so changes from the setup and from the focus move are already in
        // it.
        const auto estadoAntes = estado();
        QCOMPARE(pulsar(tecla, mod, repeticion), tomada);
        QCOMPARE(diferencia(estadoAntes, estado()), cambio);
        // A press and release on a focused button never clicks it instead.
        QCOMPARE(_entorno->pulsacionesBoton, 0);
    }

    // Holding → seeks for every repeat; holding Space toggles once.
    void mantenerPulsada() {
        // The focus has to be outside the text field, which would take both keys as typing.
        _shell->setFocus();
        pulsar(Qt::Key_Right);
        for (int i = 0; i < 3; ++i)
            pulsar(Qt::Key_Right, Qt::NoModifier, true);
        // One press and three repeats make four steps of 5 seconds: 60 + 20 = 80.
        QCOMPARE(_m->h->posicion(), 80s);
        QVERIFY(_m->h->sonando());
        pulsar(Qt::Key_Space);
        for (int i = 0; i < 5; ++i)
            pulsar(Qt::Key_Space, Qt::NoModifier, true);
        // One press and five repeats are six in all. If each one toggled, the song would be
        // playing again, so this check tells the two cases apart.
        QVERIFY(!_m->h->sonando());
    }

    // Ctrl+M twice at once switches once; pressed again once the switch is
    // over, it comes back to the earlier size.
    void dobleCtrlMCambiaUnaVez() {
        // Gives the window a known place and size, to be compared after the return from the mini
        // window.
        _ventana->limites_ = QRect(100, 80, 1000, 700);
        _ventana->tamano_ = QSize(1000, 700);
        _shell->setFocus();
        // Sent by hand because pulsar() settles after each key; here the second press has to
        // arrive while the first switch is still under way.
        QKeyEvent uno(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier);
        QKeyEvent dos(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier);
        qApp->notify(_shell, &uno);
        qApp->notify(_shell, &dos);
        asentar();
        // Lets the waits inside the switch run out before the result is read.
        _reloj->avanzar(200);
        // Had both presses counted, the second would have undone the first and this would be
        // false.
        QVERIFY(AppNav::modoMini().valor());
        QCOMPARE(_ventana->tamano_, QSize(380, 190));
        QVERIFY(_ventana->encima_);
        pulsar(Qt::Key_M, Qt::ControlModifier);
        _reloj->avanzar(200);
        QVERIFY(!AppNav::modoMini().valor());
        // Position and size both come back, not just the size.
        QCOMPARE(_ventana->limites_, QRect(100, 80, 1000, 700));
        QVERIFY(!_ventana->encima_);
    }

    // Opens the help with its key and reads the labels by object name, so a changed text, order or
    // number of rows fails here.
    void textosDeLaAyuda() {
        _shell->setFocus();
        pulsar(Qt::Key_F1);
        QWidget* d = _raiz->findChild<QWidget*>(QStringLiteral("dialogoAtajos"));
        QVERIFY(d);
        QStringList secciones, filas;
        for (auto* l : d->findChildren<QLabel*>(QStringLiteral("seccionAtajos")))
            secciones << l->text();
        const auto teclas = d->findChildren<QLabel*>(QStringLiteral("teclaAtajo"));
        const auto descripciones = d->findChildren<QLabel*>(QStringLiteral("descripcionAtajo"));
        // Keys and descriptions are paired by index, so equal counts are checked before the loop
        // reads both lists.
        QCOMPARE(teclas.size(), descripciones.size());
        for (int i = 0; i < teclas.size(); ++i)
            filas << teclas[i]->text() + QStringLiteral(" | ") + descripciones[i]->text();
        QCOMPARE(secciones, QStringList({"REPRODUCCIÓN", "MOVERSE POR LA APP", "VENTANA Y PANELES"}));
        QCOMPARE(filas, QStringList({
                            "Espacio | Reproducir o pausar",
                            "Ctrl + →  /  Ctrl + ← | Canción siguiente / anterior",
                            "→  /  ← | Adelantar / retroceder 5 segundos",
                            "Ctrl + ↑  /  Ctrl + ↓ | Subir / bajar el volumen",
                            "M | Silenciar",
                            "Ctrl + S | Aleatorio",
                            "Ctrl + R | Repetir",
                            "Ctrl + D | Me gusta la canción que suena",
                            "Ctrl + F | Buscar",
                            "Ctrl + 1 … 5 | Inicio, Buscar, Biblioteca, Rankings, Comunidad",
                            "Alt + ←  /  botón atrás del ratón | Volver a la pantalla anterior",
                            "Ctrl + , | Ajustes",
                            "Esc | Cerrar el reproductor o el panel lateral",
                            "Ctrl + L | Panel de la letra",
                            "Ctrl + Q | Panel de la cola",
                            "Ctrl + P | Reproductor a pantalla completa",
                            "Ctrl + B | Encoger o ensanchar la barra lateral",
                            "Ctrl + M | Mini reproductor flotante",
                            "F11 | Pantalla completa",
                            "F1 | Esta ayuda",
                        }));
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("tituloDialogo"))->text(),
                 QStringLiteral("Atajos de teclado"));
        // Captures the dialog at a wide, a medium and a narrow width, settling after each resize
        // so the layout is done before the picture is taken.
        _raiz->resize(1400, 900);
        asentar();
        pruebas::capturar(_raiz.get(), QStringLiteral("ayuda-1400"));
        _raiz->resize(700, 900);
        asentar();
        pruebas::capturar(_raiz.get(), QStringLiteral("ayuda-700"));
        _raiz->resize(380, 600);
        asentar();
        pruebas::capturar(_raiz.get(), QStringLiteral("ayuda-380"));
        // "Cerrar" closes it.
        auto* cerrar = d->findChild<QPushButton*>(QStringLiteral("cerrar"));
        QCOMPARE(cerrar->text(), QStringLiteral("Cerrar"));
        cerrar->click();
        asentar();
        // One layer left means the dialog is gone and the shell remains.
        QCOMPARE(_raiz->cuantas(), 1);
    }

    // No version, one with an entry and one without; novedades() expects the same dialog from all
    // three.
    void novedades_data() {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::newRow("sin versión") << std::optional<QString>();
        QTest::newRow("1.2.0") << std::optional<QString>(QStringLiteral("1.2.0"));
        QTest::newRow("una versión sin entrada") << std::optional<QString>(QStringLiteral("9.9.9"));
    }

    void novedades() {
        QFETCH(std::optional<QString>, version);
        // Started without waiting for its end, because the test still has to read the dialog and
        // press its button.
        lanzar("Prueba", ui::mostrarNovedades(_shell, version));
        asentar();
        QWidget* d = _raiz->findChild<QWidget*>(QStringLiteral("dialogoNovedades"));
        QVERIFY(d);
        // Expected for "9.9.9" and for no version too: both fall back to the notes of 1.2.0.
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("tituloDialogo"))->text(),
                 QStringLiteral("Novedades de la versión 1.2.0"));
        QStringList filas;
        const auto titulos = d->findChildren<QLabel*>(QStringLiteral("tituloNovedad"));
        const auto descripciones = d->findChildren<QLabel*>(QStringLiteral("descripcionNovedad"));
        for (int i = 0; i < titulos.size(); ++i)
            filas << titulos[i]->text() + QStringLiteral(" | ") + descripciones[i]->text();
        QCOMPARE(filas,
                 QStringList({
                     "Velocidad de reproducción | De 0,5× a 2×, desde el reproductor.",
                     "Saltos de 10 segundos | Botones en el reproductor y flechas del teclado.",
                     "Sigue a tus artistas | Aparecen en tu biblioteca y en el inicio.",
                     "Biblioteca a tu gusto | En lista o en rejilla, y ordenada como quieras.",
                     "Sorpréndeme | Una canción al azar y su radio, con un toque.",
                     "Historial en el dispositivo | Lo último que has escuchado, también sin cuenta.",
                     "Mejor en el ordenador | Menús con clic derecho, barra lateral plegable y más atajos.",
                     "Mejor en el móvil | Desliza una canción a la derecha para ponerla en la cola.",
                     "Letras a tu tamaño | Agranda o encoge la letra de las canciones.",
                     "Más ajustes | Pantalla de inicio, descarga automática de favoritas y más.",
                 }));
        // Tells the real entry from the fallback: the dialog shows something for "9.9.9", but this
        // answers false for it.
        QVERIFY(ui::hayNovedades(QStringLiteral("1.2.0")));
        QVERIFY(!ui::hayNovedades(QStringLiteral("9.9.9")));
        // The dialog is the same in the three rows, so one of them is enough for the pictures.
        if (!version) {
            _raiz->resize(1400, 900);
            asentar();
            pruebas::capturar(_raiz.get(), QStringLiteral("novedades-1400"));
            _raiz->resize(700, 900);
            asentar();
            pruebas::capturar(_raiz.get(), QStringLiteral("novedades-700"));
        }
        auto* genial = d->findChild<QPushButton*>(QStringLiteral("genial"));
        QCOMPARE(genial->text(), QStringLiteral("¡Genial!"));
        genial->click();
        asentar();
        QCOMPARE(_raiz->cuantas(), 1);
    }

    // 380 is the width the mini window gets in dobleCtrlMCambiaUnaVez(); 320 is narrow enough to
    // force smaller controls.
    void miniVentana_data() {
        QTest::addColumn<bool>("conCancion");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("encogida");
        QTest::newRow("380 de ancho") << true << 380 << false;
        QTest::newRow("320 de ancho: el transporte se encoge") << true << 320 << true;
        QTest::newRow("nada sonando") << false << 380 << false;
    }

    void miniVentana() {
        QFETCH(bool, conCancion);
        QFETCH(int, ancho);
        QFETCH(bool, encogida);
        ui::Contexto ctx;
        // Without an engine in the context the window has no song to show, which is the "nada
        // sonando" case.
        if (conCancion) ctx.audio = _m->h.get();
        // Lives on the stack and outside _raiz, so it is destroyed before cleanup() drops the
        // engine it uses.
        ui::MiniVentana mini(ctx);
        mini.resize(ancho, 190);
        mini.show();
        asentar();
        // Looks the label up on every call, as the rebuild at the end may replace it. A missing
        // label gives an empty text, which fails the comparison instead of crashing.
        const auto texto = [&](const char* nombre) {
            auto* l = mini.findChild<QLabel*>(QString::fromLatin1(nombre));
            return l ? l->text() : QString();
        };
        // The test songs are numbered from 1, so the one at index 1 is "Canción 2".
        QCOMPARE(texto("tituloMini"),
                 conCancion ? QStringLiteral("Canción 2") : QStringLiteral("Nada sonando"));
        QCOMPARE(texto("subtituloMini"),
                 conCancion ? QStringLiteral("Artista 2") : QStringLiteral("Lunavox Music"));
        // The favourite button and the cover must be absent, not merely hidden, when there is no
        // song.
        QCOMPARE(mini.findChild<ui::BotonFavorita*>() != nullptr, conCancion);
        QCOMPARE(mini.findChild<QWidget*>(QStringLiteral("portadaMini")) != nullptr, conCancion);
        QVERIFY(mini.findChild<ui::BarraProgreso*>());
        QCOMPARE(mini.volver()->toolTip(), QStringLiteral("Volver a la ventana completa"));
        QCOMPARE(mini.volver()->accessibleName(), QStringLiteral("Volver a la ventana completa"));
        // The transport fits beside the cover, shrunk only when it must.
        QCOMPARE(mini.escalaControles() < 1, encogida);
        ui::Controles* c = mini.controles();
        QVERIFY(c);
        // The controls' rectangle in the mini window's coordinates; their own position is relative
        // to their parent and could not be compared with the button's.
        const QRect enMini(c->mapTo(&mini, QPoint()), c->size());
        // QRect::right() is the last column inside the rectangle, so a strict "less than" means
        // the two do not overlap.
        QVERIFY2(enMini.right() < mini.volver()->mapTo(&mini, QPoint()).x(),
                 qPrintable(QStringLiteral("controles hasta %1").arg(enMini.right())));
        // The background follows the cover colour, a fifth of the way to the window's.
        QVERIFY(mini.colorFondo().isValid());
        // The file name holds only the width, so the row without a song, also 380 wide, is left
        // out to keep it from using the same name.
        if (conCancion) pruebas::capturar(&mini, QStringLiteral("mini-%1").arg(ancho));

        // The next song rebuilds it.
        if (conCancion) {
            // Moves from index 1 to 2, hence "Canción 3" below.
            pruebas::esperar(_m->h->skipToNext());
            asentar();
            QCOMPARE(texto("tituloMini"), QStringLiteral("Canción 3"));
        }
    }
};

// Provides main() with a QApplication and runs the private slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TstAtajos)
#include "tst_atajos.moc"
