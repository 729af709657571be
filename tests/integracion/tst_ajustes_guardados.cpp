// Every setting of the settings page, changed the way a listener changes it,
// is in the settings file on disk at once and in effect after a restart (a
// fresh store over the same file, the settings and the engine loaded again).

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "audio/handler.h"
#include "esperar.h"
#include "linux/almacen_qsettings.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "reloj_falso.h"
#include "reproductor_falso.h"
#include "ui/navegador.h"
#include "ui/screens/ajustes.h"

using namespace lunavox;

namespace {

// A table of cases drives one test body. Each case says how to prepare a setting, how to change it
// through the settings page and how to tell that it holds. The test starts the services twice over
// one INI file: the first start makes the change and looks for it in the file, the second repeats
// only the check of the effect. Both starts share the service registry and the Preferencias
// instance, so each start clears them before loading again.
struct Caso {
    const char* nombre;
    const char* clave;
    // What the file holds for the key right after the change; null: only
    // that it changed.
    const char* guardado;
    // May be empty. Otherwise it moves the setting away from its expected end value first: speed
    // goes to 1.5 so that the Normal button has something to bring back to 1.
    std::function<void(ui::PantallaAjustes&, MusicHandler&)> antes;
    std::function<void(ui::PantallaAjustes&)> cambiar;
    // Runs once in each start, so it can rely only on the loaded settings and the handler, not on
    // the page, which the second start doesn't build.
    std::function<bool(const Preferencias&, const MusicHandler&)> enEfecto;
};

// A click flips the switch rather than setting it, so the value a case expects depends on the
// value the page began with.
void pulsarInterruptor(ui::PantallaAjustes& p, const char* titulo) {
    QCheckBox* c = p.interruptor(QString::fromUtf8(titulo));
    QVERIFY2(c, titulo);
    QTest::mouseClick(c, Qt::LeftButton);
}

void tocarFila(ui::PantallaAjustes& p, const char* titulo) {
    ui::ajustes::Fila* f = p.fila(QString::fromUtf8(titulo));
    QVERIFY2(f, titulo);
    QTest::mouseClick(f, Qt::LeftButton);
}

// Built once, on the first call, so the data function and the test body index the same list. The
// text size slider counts in tenths: position 13 is stored as 1.3, and read back with a small
// tolerance because it is a double.
const QList<Caso>& casos() {
    static const QList<Caso> c{
        {"Fundido entre canciones",
         "fundido",
         "5",
         {},
         [](ui::PantallaAjustes& p) { p.deslizadorFundido()->setValue(5); },
         [](const Preferencias&, const MusicHandler& h) { return h.fundido().valor() == 5; }},
        {"Reproducción automática",
         "autoplay",
         "false",
         {},
         [](ui::PantallaAjustes& p) { pulsarInterruptor(p, "Reproducción automática"); },
         [](const Preferencias&, const MusicHandler& h) { return !h.autoplay().valor(); }},
        {"Velocidad: Normal", "velocidad", "1",
         [](ui::PantallaAjustes&, MusicHandler& h) { pruebas::esperar(h.cambiarVelocidad(1.5)); },
         [](ui::PantallaAjustes& p) { p.botonVelocidadNormal()->click(); },
         [](const Preferencias&, const MusicHandler& h) { return h.velocidad().valor() == 1.0; }},
        {"Seguir donde lo dejaste",
         "reanudar",
         "true",
         {},
         [](ui::PantallaAjustes& p) { pulsarInterruptor(p, "Seguir donde lo dejaste"); },
         [](const Preferencias& a, const MusicHandler&) { return a.reanudar(); }},
        {"Pantalla de inicio",
         "pestana_inicial",
         "2",
         {},
         [](ui::PantallaAjustes& p) {
             QComboBox* c = p.desplegablePestana();
             c->setCurrentIndex(2);
             // setCurrentIndex doesn't emit activated, which Qt keeps for a choice made by the
             // user, so the signal is sent by hand.
             emit c->activated(2);
         },
         [](const Preferencias& a, const MusicHandler&) { return a.pestanaInicial() == 2; }},
        {"Fondo animado en el reproductor",
         "fondo_animado",
         "false",
         {},
         [](ui::PantallaAjustes& p) { pulsarInterruptor(p, "Fondo animado en el reproductor"); },
         [](const Preferencias& a, const MusicHandler&) { return !a.fondoAnimado(); }},
        {"Mostrar el tiempo que queda",
         "tiempo_restante",
         "true",
         {},
         [](ui::PantallaAjustes& p) { pulsarInterruptor(p, "Mostrar el tiempo que queda"); },
         [](const Preferencias& a, const MusicHandler&) { return a.tiempoRestante(); }},
        {"Tamaño de las letras",
         "escala_letra",
         "1.3",
         {},
         [](ui::PantallaAjustes& p) { p.deslizadorEscala()->setValue(13); },
         [](const Preferencias& a, const MusicHandler&) { return qAbs(a.escalaLetra() - 1.3) < 1e-9; }},
        {"Abrir la ventana en grande",
         "abrir_maximizada",
         "false",
         {},
         [](ui::PantallaAjustes& p) { pulsarInterruptor(p, "Abrir la ventana en grande"); },
         [](const Preferencias& a, const MusicHandler&) { return !a.abrirMaximizada(); }},
        {"Barra lateral compacta",
         "barra_compacta",
         "true",
         {},
         [](ui::PantallaAjustes& p) { pulsarInterruptor(p, "Barra lateral compacta"); },
         [](const Preferencias& a, const MusicHandler&) { return a.barraCompacta(); }},
        {"Descargar mis favoritas",
         "descargar_favoritas",
         "true",
         {},
         [](ui::PantallaAjustes& p) { pulsarInterruptor(p, "Descargar mis favoritas"); },
         [](const Preferencias& a, const MusicHandler&) { return a.descargarFavoritas(); }},
        {"Borrar el historial local", "historial_local", nullptr,
         [](ui::PantallaAjustes&, MusicHandler&) {
             // With no entry to erase, the history would be empty from the start and the check
             // would prove nothing.
             Song s;
             s.id = 7;
             s.title = QStringLiteral("Canción 7");
             Preferencias::i().apuntarEscucha(s);
         },
         [](ui::PantallaAjustes& p) { tocarFila(p, "Borrar el historial local"); },
         [](const Preferencias& a, const MusicHandler&) { return a.historial().isEmpty(); }},
        {"Borrar las búsquedas recientes", "busquedas", nullptr,
         [](ui::PantallaAjustes&, MusicHandler&) {
             Preferencias::i().recordarBusqueda(QStringLiteral("opening"));
         },
         [](ui::PantallaAjustes& p) { pruebas::esperar(p.borrarBusquedas()); },
         [](const Preferencias& a, const MusicHandler&) { return a.busquedas().isEmpty(); }},
    };
    return c;
}

}  // namespace

class TstAjustesGuardados : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    pruebas::RelojFalso _reloj;

    QString archivo() const { return _dir.filePath(QStringLiteral("ajustes.ini")); }

    // A process start as far as the settings go: a store over the file, the
    // settings read, the engine made and started.
    std::unique_ptr<MusicHandler> arrancar() {
        auto& r = plataforma::Registro::i();
        r.vaciar();
        r.registrar<plataforma::AlmacenClaves>(std::make_unique<linux_::AlmacenQSettings>(archivo()));
        r.registrar<plataforma::ServicioReproductor>(
            std::make_unique<pruebas::ServicioReproductorFalso>(_reloj));
        r.registrar<plataforma::SesionAudio>(std::make_unique<pruebas::SesionAudioFalsa>());
        // Preferencias::i() outlives a start, so it is reset before loading; a value left in
        // memory could otherwise pass for one that was stored.
        Preferencias::i().reiniciar();
        pruebas::esperar(Preferencias::i().cargar());
        // Stands in for both local file lookups and finds nothing, whatever number it is given.
        auto nada = [](qint64) -> std::optional<QString> { return std::nullopt; };
        auto h = std::make_unique<MusicHandler>(ArchivosLocales{nada, nada}, _reloj);
        pruebas::esperar(h->iniciar());
        return h;
    }
    // What the file on disk says now, read by a reader of its own.
    QVariant enArchivo(const char* clave) const {
        // Opened anew on each call, so a retried comparison asks again. A missing key gives an
        // invalid QVariant, whose text is empty.
        QSettings ini(archivo(), QSettings::IniFormat);
        return ini.value(QString::fromLatin1(clave));
    }

private slots:
    void initTestCase() { ui::Navegador::sinAnimaciones(true); }
    // Runs before each row, so no row inherits what an earlier one saved and the switches begin at
    // their defaults.
    void init() { QFile::remove(archivo()); }
    // Runs after a failed row too. The handlers are locals of the test, so they are already gone
    // when the services are dropped.
    void cleanup() { plataforma::Registro::i().vaciar(); }

    void guardadoYEnEfecto_data() {
        QTest::addColumn<int>("caso");
        for (int i = 0; i < casos().size(); ++i)
            QTest::newRow(casos().at(i).nombre) << i;
    }
    void guardadoYEnEfecto() {
        QFETCH(int, caso);
        const Caso& c = casos().at(caso);
        {
            // The block ends the first start before the second begins. The page is declared after
            // the handler it points to, so it is destroyed first.
            std::unique_ptr<MusicHandler> h = arrancar();
            ui::PantallaAjustes pantalla({.audio = h.get()});
            pantalla.resize(800, 900);
            pantalla.show();
            // Lets pending show and layout events run before the clicks, which aim at the centre
            // of each widget.
            QCoreApplication::processEvents();
            if (c.antes) c.antes(pantalla, *h);
            // Read after the preparation, so for a case without an expected text the difference
            // can come from the change itself.
            const QVariant previo = enArchivo(c.clave);
            c.cambiar(pantalla);
            // A failed QVERIFY2 in a helper returns only from that helper, so the row has to be
            // stopped here.
            if (QTest::currentTestFailed()) return;
            // Both branches retry for a while, so a write that lands on a later turn of the event
            // loop still counts.
            if (c.guardado)
                QTRY_COMPARE(enArchivo(c.clave).toString(), QString::fromUtf8(c.guardado));
            else
                QTRY_VERIFY(enArchivo(c.clave) != previo);
            QVERIFY(c.enEfecto(Preferencias::i(), *h));
        }
        // Neither the preparation nor the change is repeated, so the crossfade, for one, has to
        // come back as 5 through the store.
        std::unique_ptr<MusicHandler> h = arrancar();
        QVERIFY2(c.enEfecto(Preferencias::i(), *h), "after a restart");
    }
};

// The test shows widgets, so it needs the QApplication that this macro creates when Qt Widgets is
// in use.
QTEST_MAIN(TstAjustesGuardados)
#include "tst_ajustes_guardados.moc"
