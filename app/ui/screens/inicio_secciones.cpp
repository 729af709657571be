/*
 * Fills the home page section by section: the section functions append their widgets to the page's
 * vertical layout from one Entrada, which brings the data, the context and the screen. Where a
 * section depends on a session or on content that is absent, it adds nothing, not even its
 * heading. The order of the calls is the order on the page. Tap handlers outlive the call, so they
 * capture copies rather than the Entrada; they open pages through abrir or start playback through
 * lanzar.
 */
#include "ui/screens/inicio_secciones.h"

#include <QCursor>
#include <QDate>
#include <QRandomGenerator>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "audio/handler.h"
#include "lanzar.h"
#include "plataforma/abridor_url.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "session.h"
#include "sitio.h"
#include "theme.h"
#include "ui/componentes_paginas.h"
#include "ui/cuentas.h"
#include "ui/screens/inicio.h"
#include "ui/screens/inicio_controles.h"
#include "ui/screens/inicio_destinos.h"

namespace lunavox::ui::inicio {

namespace {

// Tested just while recent songs are added, after the favourites tile and the playlists. With two
// playlists the grid ends at 1 + 2 + 4 = 7 tiles; with four, 5 are taken and three recent songs
// still fit.
constexpr int kRapidosMax = 8;
constexpr int kRecientesRapidas = 4;

constexpr int kAltoCarrusel = 236;
constexpr int kAnchoTarjeta = 150;
constexpr int kRadioCoverTarjeta = 8;
constexpr int kAltoCarruselArtistas = 190;
constexpr int kAnchoArtista = 120;
constexpr int kAltoCarruselObras = 210;
constexpr int kAnchoObra = 140;

// The box comes back without a parent and takes w as its child, so the caller must put it in a
// layout for both to be owned.
QWidget* conMargen(QWidget* w, int izq, int arriba, int der, int abajo) {
    auto* caja = new QWidget;
    auto* v = new QVBoxLayout(caja);
    v->setContentsMargins(izq, arriba, der, abajo);
    v->addWidget(w);
    return caja;
}

QWidget* titular(const QString& texto, std::function<void()> verTodo = {}) {
    return conMargen(new Titular(texto, std::move(verTodo)), theme::kEspacioL, theme::kEspacioXl,
                     theme::kEspacioL, theme::kEspacioXs);
}

QWidget* carrusel(int cuantos, int anchoImagen, int alto, Carrusel::Hacer hacer) {
    auto* c = new Carrusel(cuantos, anchoImagen + theme::kEspacioL, alto, std::move(hacer));
    return conMargen(c, theme::kEspacioS, 0, theme::kEspacioS, 0);
}

// A carousel of songs played as one list.
QWidget* canciones(const Contexto& ctx, QList<Song> lista, QString origen) {
    return conMargen(carruselCanciones(ctx, std::move(lista), std::move(origen)), theme::kEspacioS, 0,
                     theme::kEspacioS, 0);
}

}  // namespace

// Returns null when signed out, so the caller must check before using the grid. Otherwise the grid
// belongs to the page through its margin box, and the pointer is valid only as long as the page
// keeps it.
Rapidos* seccionRapidos(QVBoxLayout* v, const Entrada& e) {
    if (!e.conSesion()) return nullptr;
    const Contexto ctx = e.ctx;
    MusicHandler* audio = ctx.audio;
    auto* r = new Rapidos;
    auto* fav = new Rapido(new IconoDegradado(QStringLiteral("favorite"), {theme::kAcento, theme::kVioleta}),
                           QStringLiteral("Tus favoritas"), r);
    fav->alTocar = [ctx] { abrir(ctx, paginaFavoritas()); };
    r->anadir(fav);
    for (const Playlist& p : ctx.sesion->mias().mid(0, kPlaylistsRapidas)) {
        auto* t = new Rapido(new Mosaico(p, kLadoRapido, 0), p.title, r);
        t->alTocar = [ctx, p] { abrir(ctx, paginaPlaylist(p)); };
        r->anadir(t);
    }
    QList<Song> recientes;
    for (const HomeSection& s : e.datos.sections)
        if (s.id == QLatin1String("recent")) recientes += s.songs;
    // Trimmed before the closures copy it, so tile i and song i of the queue are the same: tapping
    // the third tile plays this short list from index 2.
    recientes = recientes.mid(0, kRecientesRapidas);
    for (int i = 0; i < recientes.size() && r->cuantos() < kRapidosMax; ++i) {
        auto* t = new Rapido(Cover::song(recientes.at(i), kLadoRapido, ctx, 0), recientes.at(i).title, r);
        t->alTocar = [recientes, i, audio] {
            OpcionesLista o;
            o.inicio = i;
            if (audio) lanzar("Inicio", audio->reproducirLista(recientes, kOrigenRecientes, o));
        };
        // The raw t is valid here because the closure is stored in that very tile and goes with
        // it. The song is copied.
        t->alMenu = [ctx, t, c = recientes.at(i)] { menuCancion(ctx, t, QCursor::pos(), c); };
        r->anadir(t);
    }
    v->addWidget(conMargen(r, theme::kEspacioL, theme::kEspacioS, theme::kEspacioL, 0));
    return r;
}

// Shown only when signed out, from the history kept in the preferences; a signed-in listener finds
// recent songs among the quick picks.
void seccionHistorial(QVBoxLayout* v, const Entrada& e) {
    const Preferencias& prefs = Preferencias::i();
    if (e.conSesion() || prefs.historial().isEmpty()) return;
    v->addWidget(
        titular(QStringLiteral("Seguir escuchando"), [ctx = e.ctx] { abrir(ctx, paginaHistorial()); }));
    v->addWidget(canciones(e.ctx, prefs.historial().mid(0, kHistorialInicio), kOrigenRecientes));
}

void seccionSemana(QVBoxLayout* v, const Entrada& e) {
    if (!e.datos.songOfWeek) return;
    v->addWidget(conMargen(new CancionSemana(*e.datos.songOfWeek, e.ctx, nullptr), theme::kEspacioL,
                           theme::kEspacioXl, theme::kEspacioL, 0));
}

void seccionMixes(QVBoxLayout* v, const Entrada& e) {
    // The day's generator decides whether a work mix asks for the most played or the recent songs,
    // so a page rebuilt on the same day starts the same sequence of choices. The shuffle uses the
    // global generator and differs from one load to the next.
    const QList<Mix> mixes =
        construirMixes(e.datos, e.conSesion(), azarDelDia(QDate::currentDate().day()),
                       [](QList<Song>& l) { std::shuffle(l.begin(), l.end(), *QRandomGenerator::global()); });
    const Contexto ctx = e.ctx;
    MusicHandler* audio = ctx.audio;
    QPointer<PantallaInicio> yo = e.pantalla;
    v->addWidget(titular(QStringLiteral("Tus mixes")));
    v->addWidget(carrusel(int(mixes.size()), kAnchoTarjeta, kAltoCarrusel, [mixes, ctx, audio, yo](int i) {
        const Mix& m = mixes.at(i);
        // The closure copies the mix, so it does not depend on the reference m. yo turns null if
        // the screen is destroyed, and sonar then plays without notices.
        auto tocar = [m, audio, yo] { lanzar("Inicio", sonar(yo, m, audio)); };
        Tarjeta::Opciones o;
        o.titulo = m.titulo;
        o.subtitulo = m.subtitulo;
        // The card and its play button do the same, as a mix has no page among the destinations.
        o.alTocar = tocar;
        o.alReproducir = tocar;
        o.anchoImagen = kAnchoTarjeta;
        return new Tarjeta(new PortadaMix(m, ctx), o);
    }));
}

void seccionResumen(QVBoxLayout* v, const Entrada& e) {
    if (!e.conSesion()) return;
    QLinearGradient g;
    g.setColorAt(0, theme::kAcento);
    g.setColorAt(theme::kParadaVioleta, theme::kVioleta);
    g.setColorAt(1, theme::kAzul);
    // The fields are filled by position, and three of them in a row are strings: reordering
    // Opciones would still compile and swap the texts.
    auto* b = new Banda({QStringLiteral("auto_awesome"), theme::kTexto, QStringLiteral("Tu resumen"),
                         QStringLiteral("Tus minutos, tu canción número 1 y tu racha, en historias"),
                         QStringLiteral("play_circle"), g},
                        nullptr);
    b->setObjectName(QStringLiteral("bannerResumen"));
    b->alTocar = [ctx = e.ctx] { abrir(ctx, paginaResumen()); };
    v->addWidget(conMargen(b, theme::kEspacioL, theme::kEspacioXl, theme::kEspacioL, 0));
}

// The names come from the preferences, not from the feed, so this section does not depend on the
// session.
void seccionArtistas(QVBoxLayout* v, const Entrada& e) {
    const QStringList artistas = Preferencias::i().artistas();
    if (artistas.isEmpty()) return;
    v->addWidget(titular(QStringLiteral("Tus artistas")));
    v->addWidget(
        carrusel(int(artistas.size()), kAnchoArtista, kAltoCarruselArtistas, [ctx = e.ctx, artistas](int i) {
            const QString nombre = artistas.at(i);
            Tarjeta::Opciones o;
            o.titulo = nombre;
            o.subtitulo = QStringLiteral("Artista");
            o.alTocar = [ctx, nombre] { abrir(ctx, paginaArtista(nombre)); };
            o.anchoImagen = kAnchoArtista;
            o.redonda = true;
            return new Tarjeta(new PortadaArtista(nombre), o);
        }));
}

// Sections are not filtered by id, so "recent" and "forYou" appear here too, besides feeding the
// quick picks and the mixes. The title also names the page behind the heading and the origin of
// the queue.
void seccionesFeed(QVBoxLayout* v, const Entrada& e) {
    for (const HomeSection& s : e.datos.sections) {
        const QString titulo = s.title;
        const QList<Song> lista = s.songs;
        const QColor color = colorSeccion(s.id);
        v->addWidget(titular(
            titulo, [ctx = e.ctx, titulo, lista, color] { abrir(ctx, paginaLista(titulo, lista, color)); }));
        v->addWidget(canciones(e.ctx, lista, titulo));
    }
}

void seccionPlaylists(QVBoxLayout* v, const Entrada& e) {
    if (e.datos.playlists.isEmpty()) return;
    const QList<Playlist> playlists = e.datos.playlists;
    MusicHandler* audio = e.ctx.audio;
    QPointer<PantallaInicio> yo = e.pantalla;
    v->addWidget(titular(QStringLiteral("Playlists de la comunidad")));
    v->addWidget(carrusel(
        int(playlists.size()), kAnchoTarjeta, kAltoCarrusel, [ctx = e.ctx, playlists, audio, yo](int i) {
            const Playlist& p = playlists.at(i);
            Tarjeta::Opciones o;
            o.titulo = p.title;
            // Both values go in one arg call, which replaces them in a single pass: an owner named
            // "%2" stays as written.
            o.subtitulo = QStringLiteral("De %1 · %2")
                              .arg(p.owner.value_or(QStringLiteral("alguien")), textoCanciones(p.songCount));
            o.alTocar = [ctx, p] { abrir(ctx, paginaPlaylist(p)); };
            const qint64 id = p.id;
            o.alReproducir = [id, audio, yo] {
                lanzar("Inicio", PantallaInicio::_reproducirPlaylist(yo, id, audio));
            };
            o.anchoImagen = kAnchoTarjeta;
            o.lineasSubtitulo = 2;
            return new Tarjeta(new Mosaico(p, kAnchoTarjeta, kRadioCoverTarjeta), o);
        }));
}

void seccionAlbumes(QVBoxLayout* v, const Entrada& e) {
    if (e.datos.albums.isEmpty()) return;
    const QList<Album> albumes = e.datos.albums;
    v->addWidget(titular(QStringLiteral("Álbumes")));
    v->addWidget(carrusel(int(albumes.size()), kAnchoTarjeta, kAltoCarrusel, [ctx = e.ctx, albumes](int i) {
        const Album& a = albumes.at(i);
        // Joining a list keeps the separator out when the year is missing, leaving the song count
        // alone.
        QStringList partes;
        if (a.year) partes << QString::number(*a.year);
        partes << textoCanciones(a.songCount);
        Tarjeta::Opciones o;
        o.titulo = a.title;
        o.subtitulo = partes.join(QStringLiteral(" · "));
        o.alTocar = [ctx, a] { abrir(ctx, paginaAlbum(a)); };
        o.anchoImagen = kAnchoTarjeta;
        Cover::Opciones c;
        c.direccion = a.cover;
        c.lado = kAnchoTarjeta;
        c.radio = kRadioCoverTarjeta;
        c.icono = QStringLiteral("album");
        return new Tarjeta(new Cover(c), o);
    }));
}

void seccionObras(QVBoxLayout* v, const Entrada& e) {
    if (e.datos.works.isEmpty()) return;
    const QList<Work> obras = e.datos.works;
    v->addWidget(titular(QStringLiteral("Por obra")));
    v->addWidget(carrusel(int(obras.size()), kAnchoObra, kAltoCarruselObras, [ctx = e.ctx, obras](int i) {
        const Work& w = obras.at(i);
        Tarjeta::Opciones o;
        o.titulo = w.name;
        o.subtitulo = textoCanciones(w.songCount);
        o.alTocar = [ctx, w] { abrir(ctx, paginaObra(w)); };
        o.anchoImagen = kAnchoObra;
        o.redonda = true;
        Cover::Opciones c;
        c.direccion = w.cover;
        c.lado = kAnchoObra;
        c.radio = kAnchoObra / 2.0;
        c.icono = QStringLiteral("music_note");
        // Without a readable colour the cover keeps its default tint.
        if (const auto col = colorHex(w.color)) c.tinte = QColor::fromRgba(col->rgba());
        return new Tarjeta(new Cover(c), o);
    }));
}

// Needs nothing from the Entrada, so the banner is added on every build, signed in or not.
void seccionPodcast(QVBoxLayout* v, const Entrada&) {
    auto* b = new Banda({QStringLiteral("podcasts"), theme::kAmbar, QStringLiteral("Lunavox Podcast"),
                         QStringLiteral("Se escucha en la web"), QStringLiteral("open_in_new"), std::nullopt},
                        nullptr);
    b->setObjectName(QStringLiteral("podcastEnLaWeb"));
    b->alTocar = [] {
        // The service is looked up at the tap, and where the platform has none registered the tap
        // does nothing.
        if (auto* abridor = plataforma::servicio<plataforma::AbridorUrl>())
            abridor->abrir(QUrl(sitio::origen() + QStringLiteral("/podcast")));
    };
    v->addWidget(conMargen(b, theme::kEspacioL, theme::kEspacioXl, theme::kEspacioL, 0));
}

}  // namespace lunavox::ui::inicio
