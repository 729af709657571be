#include "main.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include "plataforma/abridor_url.h"
#include "plataforma/almacen_claves.h"
#include "plataforma/directorio_app.h"
#include "plataforma/registro.h"
#include "plataforma/servicio_ventana.h"
#include "prefs.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ventana.h"

namespace lunavox {

namespace {

constexpr char kTitulo[] = "Lunavox Music";
const QColor kFondoVentana(0x07, 0x08, 0x0D);

// Stand-in root until the intro and the shell are mounted here: the window's
// background with the program's name, so a started program is never blank.
QWidget* raizProvisional() {
    auto* raiz = new QWidget;
    raiz->setObjectName(QStringLiteral("raizLunavox"));
    raiz->setAutoFillBackground(true);
    QPalette p = raiz->palette();
    p.setColor(QPalette::Window, kFondoVentana);
    p.setColor(QPalette::WindowText, Qt::white);
    raiz->setPalette(p);
    auto* capa = new QVBoxLayout(raiz);
    auto* nombre = new QLabel(QString::fromUtf8(kTitulo), raiz);
    nombre->setTextFormat(Qt::PlainText);
    nombre->setAlignment(Qt::AlignCenter);
    QFont f = nombre->font();
    f.setPointSize(28);
    f.setWeight(QFont::Black);
    nombre->setFont(f);
    capa->addWidget(nombre);
    return raiz;
}

}  // namespace

void comprobarServiciosPropios() {
    auto& registro = plataforma::Registro::i();
    const char* propios[] = {plataforma::DirectorioApp::kNombre, plataforma::AlmacenClaves::kNombre,
                             "base_datos_local", plataforma::AbridorUrl::kNombre};
    for (const char* nombre : propios) {
        if (!registro.tiene(QString::fromLatin1(nombre)))
            qDebug().noquote() << "No se pudo registrar el servicio" << nombre;
    }
}

QCoro::Task<> main() {
    // 1. The toolkit is up (the host made the application object); fonts and
    //    icons must be ready before the first frame.
    Q_ASSERT(qApp);
    ui::cargarFuentes();

    // 2. Settings first: everything below reads them.
    Preferencias& prefs = Preferencias::i();
    co_await prefs.cargar();

    // 3. The shell opens on the chosen tab.
    AppNav::pestana().poner(prefs.pestanaInicial());

    auto* ventana = plataforma::servicio<plataforma::ServicioVentana>();
    if (!ventana) {
        qDebug() << "Sin servicio de ventana: no hay dónde mostrar el programa";
        co_return;
    }

    // 4-5.
    co_await ventana->inicializar();
    const VentanaGuardada guardada = co_await VentanaGuardada::leer();

    // 6.
    plataforma::OpcionesVentana opciones;
    opciones.tamano = guardada.tamano;
    opciones.centrada = true;
    opciones.tamanoMinimo = QSize(ventana::kAnchoMinimo, ventana::kAltoMinimo);
    opciones.fondo = kFondoVentana;
    opciones.titulo = QString::fromUtf8(kTitulo);

    // 7. The callback runs on its own; the start-up goes on meanwhile.
    const bool maximizar = prefs.abrirMaximizada() || guardada.maximizada;
    co_await ventana->esperarListaParaMostrar(opciones, [ventana, maximizar]() -> QCoro::Task<> {
        if (maximizar) {
            ventana->maximizar();
            co_await esperarMaximizada(true);
        }
        ventana->mostrar();
        ventana->enfocar();
    });

    // 12. Mount the interface.
    ventana->montar(raizProvisional());
}

}  // namespace lunavox
