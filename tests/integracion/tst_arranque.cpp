/*
 * Runs the application's start inside the test process and checks what it does to the main window,
 * the navigators and the selected tab. Each case first calls preparar, then plants settings or
 * fake services, and then calls arrancar; anything planted later would miss the start. Window and
 * shell changes arrive through the event loop, so they are polled rather than read once.
 */
#include <qcoro/qcorotask.h>
#include <QMainWindow>
#include <QtTest>

#include "almacen_memoria.h"
#include "audio/handler.h"
#include "esperar.h"
#include "linux/registrar.h"
#include "linux/vista_app.h"
#include "main.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "reproductor_falso.h"
#include "ui/intro.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/shell.h"
#include "ventana_nativa.h"

using namespace lunavox;

// Starts the library the way the host does (real window service over a real
// main window, offscreen) with a settings store planted by each case.
class TstArranque : public QObject {
    Q_OBJECT

    std::unique_ptr<QMainWindow> _ventana;
    // Set only when preparar runs with its default argument, so a case that plants settings must
    // call that first.
    pruebas::AlmacenMemoria* _almacen = nullptr;

    void preparar(bool almacenEnMemoria = true) {
        // The selected tab is reached through a static accessor and outlives a case, so a tab 3
        // left by one case would leak into the next without this reset.
        AppNav::pestana().poner(0);
        _ventana = pruebas::ventanaNativa();
        if (almacenEnMemoria) _almacen = pruebas::registrarAlmacenMemoria();
    }

    void arrancar() {
        // Turns the event loop until the start task finishes; the window may still need a moment
        // to show, hence the polling below.
        QCoro::waitFor(lunavox::main());
        QTRY_VERIFY(_ventana->isVisible());
    }

private slots:
    void cleanup() { _ventana.reset(); }

    void registraEnOrden() {
        // Skips the memory store so that the order checked is the one left by the window helper
        // alone.
        preparar(false);
        const QStringList esperado = {
            "sesion_medios", "sesion_audio",   "reproductor_audio", "info_app",       "directorio_app",
            "info_pantalla", "hoja_compartir", "almacen_claves",    "almacen_seguro", "base_datos_local",
            "abridor_url",   "ventana",        "portapapeles"};
        // Compares the whole list: a service added, dropped or moved fails here until the expected
        // names are updated.
        QCOMPARE(plataforma::Registro::i().orden(), esperado);
    }

    void almacenVacioAbreMaximizadaEnInicio() {
        preparar();
        arrancar();
        QTRY_VERIFY(_ventana->isMaximized());
        QCOMPARE(_ventana->windowTitle(), QStringLiteral("Lunavox Music"));
        QCOMPARE(_ventana->minimumSize(), QSize(380, 600));
        QCOMPARE(_ventana->palette().color(QPalette::Window), QColor(0x07, 0x08, 0x0D));
        QCOMPARE(AppNav::pestana().valor(), 0);
        QVERIFY(Preferencias::i().primeraVez());
        // The root navigator fills the window, with the intro as its first page.
        auto* raiz = _ventana->findChild<ui::Navegador*>(QStringLiteral("raizLunavox"));
        QVERIFY(raiz);
        QCOMPARE(AppNav::raiz().navegador(), raiz);
        QVERIFY(qobject_cast<ui::Intro*>(raiz->pagina(0)));
        // No shell until the intro hands over (not before 2.3 s); then the shell
        // opens on the first tab.
        QVERIFY(!_ventana->findChild<ui::Shell*>());
        // The wait is far longer than the 2.3 s intro so that a slow machine does not fail the
        // case.
        QTRY_VERIFY_WITH_TIMEOUT(_ventana->findChild<ui::Shell*>() != nullptr, 15000);
        QCOMPARE(AppNav::actual(), AppNav::claves()[0].navegador());
    }

    void tamanoGuardadoSinMaximizar() {
        preparar();
        _almacen->ponerBooleano(QStringLiteral("abrir_maximizada"), false);
        // Both sides exceed the 380 by 600 minimum, so the minimum size cannot alter the restored
        // size.
        _almacen->ponerReal(QStringLiteral("ventana_w"), 900);
        _almacen->ponerReal(QStringLiteral("ventana_h"), 700);
        _almacen->ponerEntero(QStringLiteral("pestana_inicial"), 3);
        arrancar();
        QCOMPARE(_ventana->size(), QSize(900, 700));
        QVERIFY(!_ventana->isMaximized());
        QCOMPARE(AppNav::pestana().valor(), 3);
    }

    // The window title follows the song itself: a new queue that starts at the
    // position of the old one retitles the window.
    void tituloSigueALaCancion() {
        preparar();
        auto medios = std::make_unique<pruebas::SesionMediosFalsa>();
        // Ownership moves to the registry on the next line; the raw pointer is kept to reach the
        // handler after the start.
        auto* sesionMedios = medios.get();
        plataforma::Registro::i().registrar<plataforma::SesionMedios>(std::move(medios));
        plataforma::Registro::i().registrar<plataforma::ServicioReproductor>(
            std::make_unique<pruebas::ServicioReproductorFalso>(Reloj::sistema()));
        arrancar();
        // The handler is read only after the start; a null or different handler makes the cast
        // null and stops the case.
        auto* audio = qobject_cast<MusicHandler*>(sesionMedios->manejador.get());
        QVERIFY(audio);
        QTRY_VERIFY_WITH_TIMEOUT(_ventana->findChild<ui::Shell*>() != nullptr, 15000);
        // Builds a queue of one song, so both queues start at index 0 and only the song differs:
        // id 2 gives the title "Canción 2".
        const auto lista = [](qint64 id) {
            Song s;
            s.id = id;
            s.title = QStringLiteral("Canción %1").arg(id);
            s.url = QStringLiteral("http://127.0.0.1:9/%1.mp3").arg(id);
            return QList<Song>{s};
        };
        pruebas::esperar(audio->reproducirLista(lista(1), QStringLiteral("Primera")));
        QTRY_COMPARE(_ventana->windowTitle(), ui::Shell::tituloVentana(lista(1).first()));
        pruebas::esperar(audio->reproducirLista(lista(2), QStringLiteral("Segunda")));
        // A title refreshed only when the index changes would still show song 1 here, as the index
        // goes from 0 to 0.
        QTRY_COMPARE(_ventana->windowTitle(), ui::Shell::tituloVentana(lista(2).first()));
    }

    void banderaGuardadaMaximiza() {
        preparar();
        // The preference to open maximized is off, so the saved window state alone must maximize
        // it.
        _almacen->ponerBooleano(QStringLiteral("abrir_maximizada"), false);
        _almacen->ponerBooleano(QStringLiteral("ventana_max"), true);
        arrancar();
        QTRY_VERIFY(_ventana->isMaximized());
    }
};

// The cases need widgets, so this main creates a full QApplication.
QTEST_MAIN(TstArranque)
#include "tst_arranque.moc"
