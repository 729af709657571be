#pragma once

// The main() of a walk through the real program: a private home for the
// run, and, with LUNAVOX_CAPTURAS=<folder>, a private X display instead of
// offscreen so that the walk can leave pictures in that folder.

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include "almacen_memoria.h"
#include "config.h"
#include "ejecutar_xvfb.h"
#include "linux/registrar.h"
#include "linux/vista_app.h"
#include "main.h"
#include "plataforma/almacen_seguro.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "reproductor_falso.h"
#include "servicios_falsos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "xvfb_privado.h"

namespace lunavox::pruebas {

// Runs the program's start-up in `ventana` as the host does, over fakes for
// the sound, the media keys, the keyring and the browser, and an in-memory
// store that asks for a 1400 × 900 window. Answers the fake media session.
inline SesionMediosFalsa* arrancarPrograma(QMainWindow& ventana) {
    auto& registro = plataforma::Registro::i();
    registro.vaciar();
    Preferencias::i().reiniciar();
    AppNav::pestana().poner(0);
    auto* vista = new linux_::VistaApp(&ventana);
    ventana.setCentralWidget(vista);
    linux_::RegisterGeneratedPlugins(registro, &ventana, vista);
    registro.registrar<plataforma::ServicioReproductor>(
        std::make_unique<ServicioReproductorFalso>(Reloj::sistema()));
    registro.registrar<plataforma::SesionAudio>(std::make_unique<SesionAudioFalsa>());
    auto medios = std::make_unique<SesionMediosFalsa>();
    SesionMediosFalsa* r = medios.get();
    registro.registrar<plataforma::SesionMedios>(std::move(medios));
    registro.registrar<plataforma::AlmacenSeguro>(std::make_unique<LlaveroMemoria>());
    registro.registrar<plataforma::AbridorUrl>(std::make_unique<AbridorAnotador>());
    auto* almacen = registrarAlmacenMemoria();
    almacen->ponerBooleano(QStringLiteral("abrir_maximizada"), false);
    almacen->ponerReal(QStringLiteral("ventana_w"), 1400);
    almacen->ponerReal(QStringLiteral("ventana_h"), 900);
    // A listener who has seen what this version brings: no dialog over the walk.
    almacen->ponerTexto(QStringLiteral("version_vista"), QString::fromLatin1(config::kVersion));
    QCoro::waitFor(lunavox::main());
    return r;
}

// The page of type P on top of the current tab once it shows; null, with the
// test failed, if it does not come.
template <class P>
P* esperarCima() {
    P* p = nullptr;
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(
            AppNav::actual() && (p = qobject_cast<P*>(AppNav::actual()->cima())) && p->isVisible(), 10000);
    }();
    return p;
}

// Back one page in the current tab, as the back button does.
inline void volver() {
    AppNav::actual()->sacar();
    QTest::qWait(50);
}

// `capturas` receives the folder (empty without pictures) before the test object is made.
template <class Prueba>
int ejecutarRecorrido(int argc, char** argv, QString& capturas) {
    QTemporaryDir casa;
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(v, casa.path().toUtf8() + '/' + v);
    capturas = qEnvironmentVariable("LUNAVOX_CAPTURAS");
    XvfbPrivado xvfb;
    if (!capturas.isEmpty()) {
        QDir().mkpath(capturas);
        const QString pantalla = xvfb.arrancar(QSize(1400, 900));
        if (pantalla.isEmpty()) {
            QTextStream(stdout) << "No se pudo arrancar Xvfb" << Qt::endl;
            return 1;
        }
        usarPantalla(pantalla);
    }
    const int r = ejecutarPrueba<Prueba>(argc, argv);
    xvfb.parar();
    return r;
}

}  // namespace lunavox::pruebas
