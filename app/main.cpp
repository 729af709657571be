#include "main.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

#include "actualizaciones.h"
#include "audio/handler.h"
#include "downloads.h"
#include "lanzar.h"
#include "plataforma/abridor_url.h"
#include "plataforma/almacen_claves.h"
#include "plataforma/directorio_app.h"
#include "plataforma/registro.h"
#include "plataforma/reproductor_audio.h"
#include "plataforma/servicio_ventana.h"
#include "plataforma/sesion_medios.h"
#include "portada.h"
#include "prefs.h"
#include "session.h"
#include "theme.h"
#include "ui/accesibilidad.h"
#include "ui/arranque.h"
#include "ui/atajos.h"
#include "ui/aviso.h"
#include "ui/componentes.h"
#include "ui/dialogos_playlist.h"
#include "ui/enlaces.h"
#include "ui/entorno_shell.h"
#include "ui/fabrica_paginas.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/intro.h"
#include "ui/mini_ventana.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor_barra.h"
#include "ui/reproductor_paneles.h"
#include "ui/screens/login.h"
#include "ui/scroll.h"
#include "ui/shell.h"
#include "ventana.h"

namespace lunavox {

namespace {

constexpr char kTitulo[] = "Lunavox Music";
// The lyrics' base size in the shell's side panel.
constexpr double kLetraPanelLateral = 17;

// The shell's view of the shared objects. Its pages come from the page
// factory, which hands every screen the same context.
class EntornoApp : public ui::EntornoShell {
public:
    EntornoApp(const ui::Contexto& base, QObject* padre)
        : EntornoShell(padre), _paginas(base), _sesion(*base.sesion), _audio(base.audio) {
        connect(&_sesion, &Session::cambio, this, &EntornoShell::sesionCambiada);
        connect(&_sesion, &Session::avisoLlavero, this, &EntornoShell::mensaje);
        if (_audio) {
            connect(&_audio->cancionActual(), &ObservableBase::cambio, this, &EntornoShell::cancionCambiada);
            connect(_audio, &MusicHandler::errores, this, &EntornoShell::mensaje);
        }
    }

    const ui::Contexto& contexto() const { return _paginas.contexto(); }

    std::optional<Song> cancionActual() const override { return _audio ? _audio->actual() : std::nullopt; }
    MusicHandler* audio() const override { return _audio; }
    std::optional<User> usuario() const override { return _sesion.usuario(); }
    QList<Playlist> playlists() const override { return _sesion.mias() + _sesion.seguidas(); }
    QCoro::Task<bool> alternarFavorita(Song cancion) override {
        co_return co_await _sesion.alternarFavorita(std::move(cancion));
    }
    QCoro::Task<bool> exigirSesion(QWidget* contexto) override {
        co_return co_await ui::exigirSesion(contexto, &_sesion);
    }
    QCoro::Task<std::optional<Playlist>> crearPlaylist(QWidget* contexto) override {
        co_return co_await ui::crearPlaylist(contexto, &_sesion);
    }
    void abrirReproductor() override { _paginas.abrir(ui::Destino{.tipo = ui::Destino::Tipo::Reproductor}); }
    QWidget* raizPestana(int pestana) override { return _paginas.raizPestana(pestana); }
    QWidget* pagina(const ui::Destino& destino) override { return _paginas.pagina(destino); }
    QWidget* barraReproductor(Observable<ui::PanelLateral>& panel) override {
        return _audio ? new ui::BarraReproductor(contexto(), panel) : nullptr;
    }
    QWidget* miniReproductor() override { return _audio ? new ui::MiniReproductor(contexto()) : nullptr; }
    QWidget* miniVentana() override { return new ui::MiniVentana(contexto()); }
    bool hayNovedades(const QString& version) const override { return ui::hayNovedades(version); }
    void mostrarNovedades(QWidget* contexto, const QString& version) override {
        lanzar("Novedades", ui::mostrarNovedades(contexto, version));
    }
    void guardarGeometriaPronto() override { VentanaGuardada::guardarPronto(); }
    QWidget* panel(ui::PanelLateral tipo) override {
        switch (tipo) {
            case ui::PanelLateral::Letra:
                return new ui::PanelLetra(contexto(), kLetraPanelLateral);
            case ui::PanelLateral::Cola:
                return new ui::PanelCola(contexto(), 0);
            case ui::PanelLateral::Ninguno:
                break;
        }
        return nullptr;
    }
    QWidget* avatar(const User& usuario, int lado) override { return ui::Avatar::de(usuario, lado); }
    QWidget* mosaico(const Playlist& playlist, int lado) override {
        return new ui::Mosaico(playlist, lado, theme::kRadioAzulejo);
    }
    QCoro::Task<std::optional<ui::Actualizacion>> buscarActualizacion() override {
        const std::optional<lunavox::Actualizacion> nueva = co_await lunavox::buscarActualizacion();
        if (!nueva) co_return std::nullopt;
        co_return ui::Actualizacion{nueva->version, QUrl(nueva->url)};
    }

private:
    ui::FabricaPaginas _paginas;
    Session& _sesion;
    MusicHandler* _audio;
};

// The media action "me_gusta".
QCoro::Task<> meGustaDesdeMedios(Session* sesion, Song cancion) {
    co_await sesion->alternarFavorita(std::move(cancion));
}

// The root of the interface: the root navigator over the whole window, whose
// first page is the intro wrapping the shell, and the notices above it.
QWidget* montarInterfaz(EntornoApp* entorno, ui::PasosArranque pasos) {
    auto* raiz = new ui::Navegador(&AppNav::raiz());
    raiz->setObjectName(QStringLiteral("raizLunavox"));
    auto* intro = new ui::Intro([entorno] {
        auto* shell = new ui::Shell(entorno);
        QObject::connect(shell, &ui::Shell::salidaPedida, qApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        // Links that arrived during the intro open once the intro has placed the shell.
        QTimer::singleShot(0, shell, [entorno] { ui::abrirEnlacesRecibidos(entorno->contexto()); });
        return shell;
    });
    intro->alMostrarsePorPrimeraVez(
        [pasos](ui::Intro* i) { lanzar("Intro", ui::cargarDuranteIntro(i, pasos)); });
    ui::OpcionesRuta primera;
    primera.transicion = ui::Transicion::Ninguna;
    raiz->poner(intro, primera);
    new ui::AnfitrionAvisos(raiz);
    return raiz;
}

// The window-ready callback. A coroutine of its own, so what it needs lives in
// its frame and not in a lambda that is gone once the callback has started.
//
// The window is not on screen yet: maximising it only asks the window manager
// to map it maximised, so nothing is waited for before showing it. Waiting for
// the state here would hold back the first frame by the wait, and the intro
// paints as soon as the window is mapped, at whatever size it is given.
QCoro::Task<> mostrarVentana(plataforma::ServicioVentana* ventana, bool maximizar) {
    if (maximizar) ventana->maximizar();
    ventana->mostrar();
    ventana->enfocar();
    co_return;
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
    // 1. The toolkit is up (the host made the application object); fonts,
    //    the theme and the scroll behaviour must be in place before the first frame.
    Q_ASSERT(qApp);
    ui::cargarFuentes();
    ui::instalarAccesibilidad();
    theme::aplicar(*qApp, theme::temaLunavox());
    ui::ScrollRaton::instalar(*qApp);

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
    opciones.fondo = theme::kFondo;
    opciones.titulo = QString::fromUtf8(kTitulo);

    // 7. The callback runs on its own; the start-up goes on meanwhile.
    const bool maximizar = prefs.abrirMaximizada() || guardada.maximizada;
    // Callables are named before the co_await: g++ 12 destroys temporaries built
    // in a co_await's argument list twice.
    std::function<QCoro::Task<>()> alEstarLista = [ventana, maximizar] {
        return mostrarVentana(ventana, maximizar);
    };
    co_await ventana->esperarListaParaMostrar(opciones, std::move(alEstarLista));

    // 8. Downloads, empty: its folder is not touched until the intro loads it.
    //    Like the other shared objects it lives for the process.
    auto* descargas = new Downloads(qApp);

    // 9. The media session makes the engine, with the downloads as its local files.
    MusicHandler* audio = nullptr;
    if (plataforma::servicio<plataforma::ServicioReproductor>()) {
        std::function<std::unique_ptr<MusicHandler>()> fabrica = [descargas] {
            return std::make_unique<MusicHandler>(ArchivosLocales::de(*descargas));
        };
        plataforma::ConfiguracionMedios configuracion;
        audio = co_await plataforma::iniciarSesionMedios<MusicHandler>(std::move(fabrica),
                                                                       std::move(configuracion));
    } else {
        qDebug() << "Sin servicio de reproducción de audio: el programa no podrá sonar";
    }

    // 10. The session, empty until the intro loads it.
    auto* sesion = new Session(qApp);

    // 11. The callbacks between them, in this order.
    if (audio) {
        audio->alMeGusta = [sesion](Song s) { return meGustaDesdeMedios(sesion, std::move(s)); };
        QObject::connect(sesion, &Session::cambio, audio, &MusicHandler::refrescarControles);
        audio->alContarEscucha = [](const Song& s) { Preferencias::i().apuntarEscucha(s); };
    }
    sesion->alAnadirFavorita = [descargas](const Song& s) {
        // Swallowed for the listener, like every background download; logged.
        if (Preferencias::i().descargarFavoritas()) lanzar("Descargas", descargas->descargar(s));
    };

    // 12. Mount the interface.
    //     Every screen gets the shared objects through this one context.
    auto* entorno = new EntornoApp({.sesion = sesion,
                                    .descargas = descargas,
                                    .audio = audio,
                                    .prefs = &prefs,
                                    .imagenes = &ui::Imagenes::i()},
                                   qApp);
    ui::PasosArranque pasos;
    pasos.cargarDescargas = [descargas] { return descargas->cargar(); };
    pasos.cargarSesion = [sesion] { return sesion->cargarLocal(); };
    pasos.nombreUsuario = [sesion]() -> std::optional<QString> {
        if (!sesion->usuario()) return std::nullopt;
        return sesion->usuario()->displayName;
    };
    if (audio) pasos.iniciarAudio = [audio] { return audio->iniciar(); };
    pasos.refrescarSesion = [sesion] { return sesion->refrescar(); };
    pasos.cargarPortada = [] { return Portada::i().cargar(); };
    pasos.portadaConError = [] { return Portada::i().error().has_value(); };
    if (audio) {
        pasos.reanudar = [audio] {
            if (Preferencias::i().reanudar() && audio->actual() && !audio->sonando())
                lanzar("Reproducción", audio->play());
        };
    }
    ventana->montar(montarInterfaz(entorno, std::move(pasos)));
}

}  // namespace lunavox
