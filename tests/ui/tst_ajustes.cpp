#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QtTest>

#include "downloads.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "plataforma/almacen_seguro.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "session.h"
#include "ui/aviso.h"
#include "ui/imagenes.h"
#include "ui/navegador.h"
#include "ui/screens/ajustes.h"

using namespace lunavox;

namespace {

// Holds the page and the notice host as children of `raiz`, whose destructor deletes them. It is a
// local of each test, so it goes before the engine, which cleanup releases afterwards. A session
// given to it must be declared earlier in the test.
struct Ventana {
    QWidget raiz;
    ui::AnfitrionAvisos* avisos;
    ui::PantallaAjustes* pantalla;

    Ventana(ui::Contexto ctx, ui::PantallaAjustes::Acciones acciones = {}) {
        auto* v = new QVBoxLayout(&raiz);
        v->setContentsMargins(0, 0, 0, 0);
        pantalla = new ui::PantallaAjustes(ctx, std::move(acciones));
        v->addWidget(pantalla);
        // Made after the page and left out of the layout, so it lies over the page and takes no
        // room from it.
        avisos = new ui::AnfitrionAvisos(&raiz);
        raiz.resize(800, 900);
        raiz.show();
        // Lets the show and the layout take effect before a test clicks on anything.
        QCoreApplication::processEvents();
    }
    // Gives an empty text when no notice is on show, so the words of an old one cannot satisfy a
    // check.
    QString aviso() const { return avisos->mostrando() ? avisos->texto() : QString(); }
};

}  // namespace

class TstAjustes : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    // Made anew for each test. Contexts carry a bare pointer to its handler, so no page may
    // outlive it.
    std::unique_ptr<pruebas::MotorPrueba> _motor;
    // Does not own the object: the registry does. The pointer is set again in init, where a new
    // one is registered.
    pruebas::AbridorAnotador* _abridor = nullptr;

    // With no arguments this is the signed-out page without downloads, since both pointers stay
    // null.
    ui::Contexto contexto(Session* sesion = nullptr, Downloads* descargas = nullptr) {
        return {.sesion = sesion, .descargas = descargas, .audio = _motor->h.get()};
    }

private slots:
    void initTestCase() {
        ui::Navegador::sinAnimaciones(true);
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
    }

    void init() {
        _motor = std::make_unique<pruebas::MotorPrueba>();
        auto& registro = plataforma::Registro::i();
        registro.registrar<plataforma::AlmacenSeguro>(std::make_unique<pruebas::LlaveroMemoria>());
        auto abridor = std::make_unique<pruebas::AbridorAnotador>();
        // The pointer has to be taken before the move below, which leaves `abridor` empty.
        _abridor = abridor.get();
        registro.registrar<plataforma::AbridorUrl>(std::move(abridor));
        registro.registrar<plataforma::InfoApp>(std::make_unique<pruebas::InfoAppFija>());
        // Values changed by one test must not reach the next: pestanaInicial, for example, leaves
        // the starting tab at 1, and escalaLetra leaves the lyrics at 1.8.
        Preferencias::i().reiniciar();
        pruebas::esperar(Preferencias::i().cargar());
        _servicio.apuntarApi();
    }
    void cleanup() { _motor.reset(); }

    // The functions under test are called while the rows are built, so textos() itself only
    // compares two strings.
    void textos_data() {
        QTest::addColumn<QString>("obtenido");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("0 bytes") << ui::ajustes::textoMegas(0) << "0.0";
        // A megabyte is 1024 × 1024 bytes here: 15728640 / 1048576 is exactly 15, and 2621440 /
        // 1048576 is 2.5. Small amounts keep one decimal and larger ones have none.
        QTest::newRow("15 728 640 bytes") << ui::ajustes::textoMegas(15728640) << "15";
        QTest::newRow("2.5 MB") << ui::ajustes::textoMegas(2621440) << "2.5";
        // The edge between both formats: 10485000 / 1048576 is about 9.9995. One decimal would
        // round it to "10.0", but the text must already be the whole "10".
        QTest::newRow("just under 10 MB rounds up to whole") << ui::ajustes::textoMegas(10485000) << "10";
        QTest::newRow("fade 0") << ui::ajustes::etiquetaFundido(0) << "No";
        QTest::newRow("fade 6") << ui::ajustes::etiquetaFundido(6) << "6 s";
        QTest::newRow("fade 0 subtitle") << ui::ajustes::subtituloFundido(0) << "Desactivado";
        QTest::newRow("fade 4 subtitle")
            << ui::ajustes::subtituloFundido(4)
            << "La canción baja de volumen sus últimos 4 s y la siguiente entra suave";
        QTest::newRow("speed 1.0") << ui::ajustes::subtituloVelocidad(1.0) << "Normal";
        // Speeds are written with a decimal comma, unlike the megabytes above, which use a point.
        QTest::newRow("speed 1.25") << ui::ajustes::subtituloVelocidad(1.25) << "1,25×";
        QTest::newRow("scale 0.7") << ui::ajustes::etiquetaEscala(0.7) << "70 %";
        QTest::newRow("scale 1.8") << ui::ajustes::etiquetaEscala(1.8) << "180 %";
        QTest::newRow("empty history") << ui::ajustes::subtituloHistorial(0) << "No hay nada apuntado";
        QTest::newRow("history of 3")
            << ui::ajustes::subtituloHistorial(3) << "3 canciones escuchadas en este dispositivo";
    }
    void textos() {
        QFETCH(QString, obtenido);
        QFETCH(QString, esperado);
        QCOMPARE(obtenido, esperado);
    }

    void seccionesEnOrden() {
        Ventana v(contexto());
        QCOMPARE(v.pantalla->secciones(),
                 (QStringList{"Cuenta", "Reproducción", "Aspecto", "Sonido", "Descargas",
                              "Datos de este dispositivo", "Acerca de"}));
        // The context has no session, so the sign-in row is present and the one for editing the
        // profile is not.
        QVERIFY(v.pantalla->fila("Iniciar sesión"));
        QVERIFY(!v.pantalla->fila("Editar perfil en la web"));
        QCOMPARE(v.pantalla->fila("Lunavox Music")->subtitulo(), QStringLiteral("Versión 1.0.0"));
    }

    // The speed row follows the engine: "Normal" with no reset at 1.0, the
    // speed text and "Normal" at 1.25; the button sets it back.
    void velocidad() {
        Ventana v(contexto());
        ui::ajustes::Fila* fila = v.pantalla->fila("Velocidad de reproducción");
        QCOMPARE(fila->subtitulo(), QStringLiteral("Normal"));
        // isVisibleTo tells whether the button itself is hidden within the window, whatever the
        // state of the window on screen.
        QVERIFY(!v.pantalla->botonVelocidadNormal()->isVisibleTo(&v.raiz));
        pruebas::esperar(_motor->h->cambiarVelocidad(1.25));
        // Compared without waiting: once the engine's change has finished, the row must already
        // have followed it. The click further down only starts a change, so there the engine's
        // value is retried.
        QCOMPARE(fila->subtitulo(), QStringLiteral("1,25×"));
        QVERIFY(v.pantalla->botonVelocidadNormal()->isVisibleTo(&v.raiz));
        v.pantalla->botonVelocidadNormal()->click();
        QTRY_COMPARE(_motor->h->velocidad().valor(), 1.0);
        QCOMPARE(fila->subtitulo(), QStringLiteral("Normal"));
        QVERIFY(!v.pantalla->botonVelocidadNormal()->isVisibleTo(&v.raiz));
    }

    void fundido() {
        Ventana v(contexto());
        QCOMPARE(v.pantalla->fila("Fundido entre canciones")->subtitulo(), QStringLiteral("Desactivado"));
        QCOMPARE(v.pantalla->etiquetaFundidoValor()->text(), QStringLiteral("No"));
        // Moving the slider from code takes the same path as a drag as far as its value is
        // concerned. The engine may take the value later, so it is retried, and the texts are read
        // after that.
        v.pantalla->deslizadorFundido()->setValue(5);
        QTRY_COMPARE(_motor->h->fundido().valor(), 5);
        QCOMPARE(v.pantalla->etiquetaFundidoValor()->text(), QStringLiteral("5 s"));
        QVERIFY(
            v.pantalla->fila("Fundido entre canciones")->subtitulo().contains(QStringLiteral("últimos 5 s")));
        QCOMPARE(v.pantalla->deslizadorFundido()->maximum(), 12);
    }

    // A fresh start has no local history: the row says so and cannot be
    // pressed; once something was heard it clears at once, with a notice.
    void historialLocal() {
        Ventana v(contexto());
        ui::ajustes::Fila* fila = v.pantalla->fila("Borrar el historial local");
        QCOMPARE(fila->subtitulo(), QStringLiteral("No hay nada apuntado"));
        QVERIFY(!fila->isEnabled());
        // The page is already open, so this also checks that the row follows Preferencias. The
        // same `fila` pointer is used throughout: the row is updated in place and not built again.
        for (const Song& s : pruebas::cancionesPrueba(2))
            Preferencias::i().apuntarEscucha(s);
        QCOMPARE(fila->subtitulo(), QStringLiteral("2 canciones escuchadas en este dispositivo"));
        QVERIFY(fila->isEnabled());
        QTest::mouseClick(fila, Qt::LeftButton);
        // Read straight after the click, so the history must be cleared without a question in
        // between.
        QVERIFY(Preferencias::i().historial().isEmpty());
        QCOMPARE(v.aviso(), QStringLiteral("Historial local borrado"));
        QVERIFY(!fila->isEnabled());
    }

    // Every step of the lyrics slider is 0.1 between 70 % and 180 %, and the
    // sample follows.
    void escalaLetra() {
        Ventana v(contexto());
        QSlider* s = v.pantalla->deslizadorEscala();
        QCOMPARE(v.pantalla->etiquetaEscalaValor()->text(), QStringLiteral("100 %"));
        s->setValue(s->minimum());
        QCOMPARE(Preferencias::i().escalaLetra(), 0.7);
        QCOMPARE(v.pantalla->etiquetaEscalaValor()->text(), QStringLiteral("70 %"));
        int pasos = 0;
        // Walks from the minimum to the maximum one step at a time. A step that did not move the
        // scale would fail the check inside and end the test, so the loop cannot run on for ever.
        while (s->value() < s->maximum()) {
            const double antes = Preferencias::i().escalaLetra();
            s->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            // Tenths have no exact binary form, so the difference is compared with a small
            // tolerance.
            QVERIFY(qAbs(Preferencias::i().escalaLetra() - antes - 0.1) < 1e-9);
            ++pasos;
        }
        // From 0.7 to 1.8 there are 1.1 / 0.1 = 11 steps.
        QCOMPARE(pasos, 11);
        QCOMPARE(Preferencias::i().escalaLetra(), 1.8);
        QCOMPARE(v.pantalla->etiquetaEscalaValor()->text(), QStringLiteral("180 %"));
        // The sample is 16 pixels at 100 %. At 1.8 that is 28.8 pixels, and at 96 dots per inch
        // with 72 points to the inch it becomes 21.6 points.
        QCOMPARE(v.pantalla->muestraEscala()->font().pointSizeF(), 16 * 1.8 * 72.0 / 96.0);
    }

    // Signing out here replaces the account row by "Iniciar sesión" and takes
    // "Editar perfil en la web" away.
    void cerrarSesion() {
        // Declared before the window so that it is destroyed after the page that points to it.
        Session sesion;
        pruebas::esperar(
            sesion.login(QStringLiteral("ana@demo.lunavox"), pruebas::ServicioLunavox::kClaveDemo));
        Ventana v(contexto(&sesion));
        // A copy, because the name is needed again at the end, when the session no longer has a
        // user.
        const User u = *sesion.usuario();
        ui::ajustes::Fila* cuenta = v.pantalla->fila(u.displayName);
        QVERIFY(cuenta);
        QCOMPARE(cuenta->subtitulo(), QStringLiteral("@%1 · %2").arg(u.username, u.email));
        QVERIFY(v.pantalla->fila("Editar perfil en la web"));
        QVERIFY(!v.pantalla->fila("Iniciar sesión"));

        QTest::mouseClick(v.pantalla->fila("Editar perfil en la web"), Qt::LeftButton);
        // value(0) gives an empty address when nothing was opened, so that case fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(_abridor->abiertas.value(0).path(), QStringLiteral("/perfil"));

        // Awaits the page's own sign-out and not the session's, since the notice comes from the
        // page.
        pruebas::esperar(v.pantalla->cerrarSesion());
        QVERIFY(!sesion.conectado());
        QCOMPARE(v.aviso(), QStringLiteral("Has cerrado la sesión"));
        QVERIFY(v.pantalla->fila("Iniciar sesión"));
        QVERIFY(!v.pantalla->fila("Editar perfil en la web"));
        QVERIFY(!v.pantalla->fila(u.displayName));
    }

    void pestanaInicial() {
        Ventana v(contexto());
        QComboBox* c = v.pantalla->desplegablePestana();
        QCOMPARE(c->count(), 5);
        QCOMPARE(c->itemText(2), QStringLiteral("Biblioteca"));
        c->setCurrentIndex(3);
        // Qt emits `activated` only for a choice made by the user, not for setCurrentIndex, so the
        // test sends the signal itself.
        emit c->activated(3);
        QCOMPARE(Preferencias::i().pestanaInicial(), 3);
        // The other direction: a change made in Preferencias must reach the open list.
        Preferencias::i().cambiarPestanaInicial(1);
        QCOMPARE(c->currentIndex(), 1);
    }

    // The stand-ins: rows for what the program cannot show yet say so, and
    // become actions once something provides them.
    void novedadesYAtajos() {
        {
            // This first page gets no actions. The block closes it before the second one is built
            // with them.
            Ventana v(contexto());
            QVERIFY(v.pantalla->fila("Novedades de esta versión")
                        ->subtitulo()
                        .contains(QStringLiteral("próxima")));
            QVERIFY(v.pantalla->fila("Atajos de teclado")->subtitulo().contains(QStringLiteral("próxima")));
        }
        int novedades = 0, atajos = 0;
        ui::PantallaAjustes::Acciones a;
        // The counters are captured by reference and are declared before the window, so they are
        // still alive whenever the page calls these.
        a.mostrarNovedades = [&](QWidget*) { ++novedades; };
        a.mostrarAtajos = [&](QWidget*) { ++atajos; };
        Ventana v(contexto(), a);
        QTest::mouseClick(v.pantalla->fila("Novedades de esta versión"), Qt::LeftButton);
        QTest::mouseClick(v.pantalla->fila("Atajos de teclado"), Qt::LeftButton);
        QCOMPARE(novedades, 1);
        QCOMPARE(atajos, 1);
        QCOMPARE(v.pantalla->fila("Atajos de teclado")->subtitulo(),
                 QStringLiteral("Espacio, flechas, Ctrl+F… Pulsa F1 en cualquier momento para verlos"));
    }

    void actualizaciones_data() {
        QTest::addColumn<bool>("hayNueva");
        QTest::newRow("up to date") << false;
        QTest::newRow("newer version") << true;
    }
    void actualizaciones() {
        QFETCH(bool, hayNueva);
        ui::PantallaAjustes::Acciones a;
        // Takes the place of the real query. An empty optional means there is nothing newer;
        // otherwise it gives a version and the address to open. `hayNueva` is captured by value.
        a.buscarActualizacion = [hayNueva]() -> QCoro::Task<std::optional<Actualizacion>> {
            if (!hayNueva) co_return std::nullopt;
            co_return Actualizacion{QStringLiteral("9.0.0"),
                                    QStringLiteral("https://example.invalid/nueva.deb")};
        };
        Ventana v(contexto(), a);
        pruebas::esperar(v.pantalla->buscarActualizaciones());
        if (hayNueva) {
            // A newer version is offered by opening its address. When there is none, a notice says
            // so and nothing may be opened.
            QCOMPARE(_abridor->abiertas.value(0), QUrl(QStringLiteral("https://example.invalid/nueva.deb")));
        } else {
            QCOMPARE(v.aviso(), QStringLiteral("Ya tienes la última versión"));
            QVERIFY(_abridor->abiertas.isEmpty());
        }
    }

    // Emptying the picture cache lets go of the decoded pictures.
    void vaciarCache() {
        Ventana v(contexto());
        // The spy has to exist before the cache is emptied, or the signal would be missed. Exactly
        // one is expected.
        QSignalSpy vaciada(&ui::Imagenes::i(), &ui::Imagenes::vaciada);
        v.pantalla->vaciarCache();
        QCOMPARE(vaciada.count(), 1);
        QCOMPARE(ui::Imagenes::i().bytesEnCache(), 0);
        QCOMPARE(v.aviso(), QStringLiteral("Caché de portadas vaciada"));
    }

    // The downloads block with nothing downloaded: no delete row, "0.0" MB.
    void bloqueDescargasVacio() {
        auto* dir = new pruebas::DirectorioTemporal;
        // The registry takes ownership of the directory. It is registered before Downloads is
        // created and loaded.
        plataforma::Registro::i().registrar<plataforma::DirectorioApp>(
            std::unique_ptr<plataforma::DirectorioApp>(dir));
        // Declared before the block, which keeps a pointer to it, so it is destroyed later.
        Downloads descargas;
        pruebas::esperar(descargas.cargar());
        ui::BloqueDescargas b(&descargas);
        QCOMPARE(b.filaResumen()->titulo(), QStringLiteral("0 canciones descargadas"));
        // The title is compared at once, but the space used may be worked out later, so the
        // subtitle is retried.
        QTRY_COMPARE(b.filaResumen()->subtitulo(), QStringLiteral("Ocupan 0.0 MB en este dispositivo"));
        // The block is never shown in this test, so isVisible() would be false for every row.
        // isHidden() tells whether this one was hidden on purpose.
        QVERIFY(b.filaBorrar()->isHidden());
    }
};

QTEST_MAIN(TstAjustes)
#include "tst_ajustes.moc"
