#include "enlaces.h"

#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <utility>

#include "lanzar.h"
#include "plataforma/abridor_url.h"
#include "plataforma/hoja_compartir.h"
#include "plataforma/registro.h"
#include "sitio.h"
#include "ui/nav.h"

namespace lunavox::ui {

namespace {

struct Patron {
    DestinoEnlace::Tipo tipo;
    QRegularExpression re;
};

// Tried in this order; only the start of the path counts and what follows
// the id or name is ignored.
const QList<Patron>& patrones() {
    static const QList<Patron> lista{
        {DestinoEnlace::Tipo::Cancion,
         QRegularExpression(QStringLiteral(R"(^/(?:song/|pages/song\.php\?id=)(\d+))"))},
        {DestinoEnlace::Tipo::Playlist,
         QRegularExpression(QStringLiteral(R"(^/(?:playlist/|pages/playlist\.php\?id=)(\d+))"))},
        {DestinoEnlace::Tipo::Album,
         QRegularExpression(QStringLiteral(R"(^/(?:album/|pages/album\.php\?id=)(\d+))"))},
        {DestinoEnlace::Tipo::Usuario,
         QRegularExpression(QStringLiteral(R"(^/(?:u/|pages/user\.php\?u=)([A-Za-z0-9_]+))"))},
    };
    return lista;
}

}  // namespace

DestinoEnlace leerEnlace(const QString& enlace) {
    const QString origen = sitio::origen();
    QString ruta = enlace;
    if (!origen.isEmpty() && ruta.startsWith(origen)) ruta = ruta.mid(origen.size());
    for (const Patron& p : patrones()) {
        const auto m = p.re.match(ruta);
        if (!m.hasMatch()) continue;
        DestinoEnlace d;
        d.tipo = p.tipo;
        if (p.tipo == DestinoEnlace::Tipo::Usuario) {
            d.usuario = m.captured(1);
        } else {
            bool bien = false;
            d.id = m.captured(1).toLongLong(&bien);
            if (!bien) break;  // more digits than an id holds: not a page of ours
        }
        return d;
    }
    DestinoEnlace d;
    d.tipo = DestinoEnlace::Tipo::Navegador;
    // "http" also covers "https"; anything without it is a path of the site.
    d.direccion = QUrl(enlace.startsWith(QLatin1String("http")) ? enlace : origen + enlace);
    return d;
}

std::optional<Destino> destinoDeEnlace(const DestinoEnlace& d) {
    using T = Destino::Tipo;
    switch (d.tipo) {
        case DestinoEnlace::Tipo::Cancion:
            return Destino{.tipo = T::Cancion, .titulo = QStringLiteral("Canción"), .id = d.id};
        case DestinoEnlace::Tipo::Playlist:
            return Destino{.tipo = T::Playlist, .titulo = QStringLiteral("Playlist"), .id = d.id};
        case DestinoEnlace::Tipo::Album:
            return Destino{.tipo = T::Album, .titulo = QStringLiteral("Álbum"), .id = d.id};
        case DestinoEnlace::Tipo::Usuario:
            return Destino{.tipo = T::Perfil, .titulo = d.usuario, .clave = d.usuario};
        case DestinoEnlace::Tipo::Navegador:
            break;
    }
    return std::nullopt;
}

void abrirEnlace(const Contexto& ctx, const QString& enlace) {
    DestinoEnlace d = leerEnlace(enlace);
    if (d.tipo != DestinoEnlace::Tipo::Navegador) {
        const std::optional<Destino> destino = destinoDeEnlace(d);
        if (QWidget* pagina = destino && ctx.paginas ? ctx.paginas->pagina(*destino) : nullptr) {
            lanzar("Enlace", AppNav::abrir(pagina));
            return;
        }
        // No page for it yet: the site shows it.
        d.direccion = QUrl(enlace.startsWith(QLatin1String("http")) ? enlace : sitio::origen() + enlace);
    }
    // The opener takes only http and https; anything else is dropped there.
    if (auto* abridor = plataforma::servicio<plataforma::AbridorUrl>()) abridor->abrir(d.direccion);
}

namespace {

QStringList& recibidos() {
    static QStringList lista;
    return lista;
}

// Where links from outside open once the shell is up.
Contexto& contextoRecibidos() {
    static Contexto ctx;
    return ctx;
}

void abrirRecibido(const QString& enlace) {
    // The page must be seen: the compact player has no room for it.
    AppNav::modoMini().poner(false);
    abrirEnlace(contextoRecibidos(), enlace);
}

}  // namespace

bool esEnlaceDelSitio(const QString& enlace) {
    const QString origen = sitio::origen();
    if (!origen.isEmpty() && (enlace == origen || enlace.startsWith(origen + u'/'))) return true;
    return enlace.startsWith(u'/') && leerEnlace(enlace).tipo != DestinoEnlace::Tipo::Navegador;
}

bool recibirEnlace(const QString& enlace) {
    if (!esEnlaceDelSitio(enlace)) return false;
    if (AppNav::actual() && contextoRecibidos().paginas)
        abrirRecibido(enlace);
    else
        recibidos().append(enlace);
    return true;
}

void abrirEnlacesRecibidos(const Contexto& ctx) {
    contextoRecibidos() = ctx;
    if (!ctx.paginas) return;
    const QStringList pendientes = std::exchange(recibidos(), {});
    for (const QString& enlace : pendientes)
        abrirRecibido(enlace);
}

QUrl direccionSitio(const QString& ruta) {
    return QUrl(sitio::origen() + ruta);
}

QString textoCompartido(const QString& texto, const QString& ruta) {
    return texto + u'\n' + direccionSitio(ruta).toString();
}

QCoro::Task<> compartir(QWidget* contexto, QString texto, QString ruta) {
    Q_UNUSED(contexto);
    auto* hoja = plataforma::servicio<plataforma::HojaCompartir>();
    if (!hoja) co_return;
    // The sheet takes the subject line and the address apart and lays them
    // out itself (text, then the link), so the listener sees textoCompartido.
    // Named first: g++ 12 may destroy temporaries of a co_await expression twice.
    QUrl direccion = direccionSitio(ruta);
    co_await hoja->compartir(std::move(texto), std::move(direccion));
}

}  // namespace lunavox::ui
