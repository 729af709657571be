/*
 * Builds the pages that show a list of songs under a header: album, artist, work, song type,
 * playlist and a ready-made list. The loading pages hand a Cargando two functions, a request and a
 * builder; the builder turns the answer into ParametrosColeccion, and _nueva makes the Coleccion
 * from it, carrying over the state of the one before. The ready-made list already has its songs
 * and skips that path. The playlist page also keeps its last answer in _datos, which its edit,
 * copy, profile and delete actions read. Coroutines that use a widget after a wait hold it in a
 * QPointer, since it may be destroyed meanwhile.
 */
#include "ui/screens/catalogo.h"

#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "lanzar.h"
#include "prefs.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/cuentas.h"
#include "ui/dialogos_playlist.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"

namespace lunavox::ui {

namespace {

constexpr double kRadioPortada = 8;
constexpr int kMargenTexto = 18;
constexpr double kFuenteTexto = 0.14;
constexpr double kInterlineado = 1.05;
constexpr double kMezclaTexto = 0.6;
// The most songs asked for in one request by the artist, work and type pages; masEscuchadas tells
// the listener when the total is higher.
constexpr int kLimite = 100;
constexpr int kIconoSeguir = 18;

QColor qcolor(const Color& c) {
    return QColor::fromRgba(c.rgba());
}

std::optional<QColor> colorDe(const std::optional<QString>& texto) {
    if (auto c = colorHex(texto)) return qcolor(*c);
    return std::nullopt;
}

// "Sus 100 más escuchadas de 250" when the service holds more than it sent.
std::optional<QString> masEscuchadas(const QString& inicio, const PaginaCanciones& r) {
    // When the service sent everything it holds, say 80 of 80, the header gets no subtitle.
    if (r.total <= r.songs.size()) return std::nullopt;
    return QStringLiteral("%1 %2 más escuchadas de %3").arg(inicio).arg(r.songs.size()).arg(r.total);
}

// A cover square of the header.
Cover* portadaCabecera(std::optional<QString> direccion, int lado, double radio, QString icono,
                       std::optional<QColor> tinte = std::nullopt) {
    Cover::Opciones o;
    o.direccion = std::move(direccion);
    o.lado = lado;
    o.radio = radio;
    o.icono = std::move(icono);
    o.tinte = std::move(tinte);
    return new Cover(std::move(o));
}

// The hover colour is written as HexArgb because QColor::name() leaves out alpha by default, which
// would turn a translucent hover into a solid one.
QString estiloContorno(const QColor& borde) {
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 16px;"
               " padding: 6px 16px; min-height: 20px; font-weight: 600; }"
               "QPushButton:hover { background: %3; }")
        .arg(theme::kTexto.name(), borde.name(), theme::kHover.name(QColor::HexArgb));
}

// Loading requests: free coroutines, so nothing they use lives in a lambda
// that may be gone when the answer arrives.
QCoro::Task<std::optional<AlbumConCanciones>> cargarAlbum(qint64 id) {
    co_return co_await Api::i().album(id);
}
QCoro::Task<std::optional<PaginaCanciones>> cargarCanciones(OpcionesCanciones opciones) {
    co_return co_await Api::i().canciones(kLimite, std::move(opciones));
}
QCoro::Task<std::optional<PlaylistConCanciones>> cargarPlaylist(qint64 id) {
    co_return co_await Api::i().playlist(id);
}

// Sends the ids of the whole list in their new order, then reloads the page to show what the
// service stored. The arguments are taken by value so that they live in the coroutine's frame
// across the wait. An error while ordering leaves through the first co_await and the reload is not
// reached.
QCoro::Task<> ordenarYRecargar(qint64 id, QList<Song> canciones, QPointer<PantallaPlaylist> pagina) {
    QList<qint64> ids;
    ids.reserve(canciones.size());
    for (const Song& s : canciones)
        ids << s.id;
    co_await Api::i().ordenarPlaylist(id, std::move(ids));
    // The order is saved even if the page was closed during the request; only the reload needs it.
    if (pagina) co_await pagina->recargar();
}

// The confirmation card of a destructive step.
class DialogoConfirmar : public QWidget {
public:
    // Shows a title, a body and two buttons, and reports the choice by closing its own route with
    // false or true. That value is what confirmar receives from the navigator, so the card needs
    // no signal or callback of its own.
    DialogoConfirmar(const QString& titulo, const QString& cuerpo, const QString& si,
                     QWidget* padre = nullptr)
        : QWidget(padre) {
        setObjectName(QStringLiteral("dialogoConfirmar"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioL);
        v->setSpacing(theme::kEspacioM);
        auto* t = new QLabel(titulo, this);
        t->setTextFormat(Qt::PlainText);
        t->setFont(theme::fuente(theme::Estilo::TituloGrande));
        t->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTexto.name()));
        v->addWidget(t);
        auto* c = new QLabel(cuerpo, this);
        // The body can carry a playlist's title, so it is shown as plain text; otherwise QLabel
        // could take markup typed in a title for formatting.
        c->setTextFormat(Qt::PlainText);
        c->setWordWrap(true);
        c->setFont(theme::fuente(theme::Estilo::Cuerpo));
        c->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
        v->addWidget(c);
        auto* h = new QHBoxLayout;
        h->addStretch(1);
        auto* no = new QPushButton(QStringLiteral("Cancelar"), this);
        no->setProperty("plano", true);
        auto* ok = new QPushButton(si, this);
        ok->setProperty("primario", true);
        for (auto* b : {no, ok})
            b->setCursor(Qt::PointingHandCursor);
        connect(no, &QPushButton::clicked, this, [this] { Navegador::cerrar(this, false); });
        connect(ok, &QPushButton::clicked, this, [this] { Navegador::cerrar(this, true); });
        h->addWidget(no);
        h->addWidget(ok);
        v->addLayout(h);
        ok->setDefault(true);
    }
};

}  // namespace

// Waits for the listener's choice on the dialog and returns true only for an explicit yes. The
// strings come by value because the coroutine may outlive the caller's own.
QCoro::Task<bool> confirmar(QWidget* contexto, QString titulo, QString cuerpo, QString si) {
    // The root navigator is preferred, and the one around `contexto` is the fallback. Without
    // either the question cannot be asked, which counts as a no, so the destructive step does not
    // go ahead.
    Navegador* nav = AppNav::raiz().navegador();
    if (!nav) nav = Navegador::de(contexto);
    if (!nav) co_return false;
    OpcionesRuta o;
    o.tipo = TipoRuta::Dialogo;
    o.fondo = theme::kSuperficieAlta;
    o.nombreAccesible = titulo;
    auto* d = new DialogoConfirmar(titulo, cuerpo, si);
    const QVariant r = co_await nav->empujar(d, o);
    // A route that closes without a value gives an invalid QVariant, and that also counts as a no.
    co_return r.isValid() && r.toBool();
}

QCoro::Task<bool> confirmarBorrarPlaylist(QWidget* contexto, QString titulo) {
    // Named first: g++ 12 destroys temporaries built in a co_await's argument list twice.
    const QString pregunta = QStringLiteral("¿Borrar la playlist?");
    const QString cuerpo = QStringLiteral("«%1» se borrará para siempre.").arg(titulo);
    const QString si = QStringLiteral("Borrar");
    co_return co_await confirmar(contexto, pregunta, cuerpo, si);
}

// ---------------------------------------------------------------------------
// Text cover

_PortadaTexto::_PortadaTexto(QString texto, QColor color, int lado, QWidget* padre)
    : QWidget(padre), _texto(std::move(texto)), _color(std::move(color)) {
    setFixedSize(lado, lado);
    setAccessibleName(_texto);
}

// Draws the gradient square, then breaks the text into lines with QTextLayout and places them by
// hand against the bottom edge. The layout is used only to find where each line starts and ends;
// its own positions are ignored.
void _PortadaTexto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, _color);
    g.setColorAt(1, theme::mezcla(_color, theme::kFondo, kMezclaTexto));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, kRadioPortada, kRadioPortada);

    QFont f = theme::fuente(width() * kFuenteTexto, QFont::Black);
    const QFontMetricsF fm(f);
    // pixelSize() is -1 for a font sized in points, in which case the line height comes from the
    // metrics instead.
    const double alto = f.pixelSize() > 0 ? f.pixelSize() * kInterlineado : fm.height() * kInterlineado;
    const double ancho = width() - 2.0 * kMargenTexto;
    QTextLayout capa(_texto, f);
    QTextOption opcion;
    // Prefers to break between words, but a single word wider than the square is split rather than
    // running over the edge.
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    capa.setTextOption(opcion);
    capa.beginLayout();
    QList<QTextLine> lineas;
    for (QTextLine l = capa.createLine(); l.isValid(); l = capa.createLine()) {
        // The width must be set before the next createLine(), because it decides how much text
        // this line takes and so where the next one starts.
        l.setLineWidth(ancho);
        lineas << l;
    }
    capa.endLayout();
    // From the bottom up; lines that would leave the square are dropped from the top.
    const int caben = std::max(1, int((height() - 2.0 * kMargenTexto) / alto));
    const int desde = std::max(0, int(lineas.size()) - caben);
    double y = height() - kMargenTexto - (lineas.size() - desde) * alto;
    p.setFont(f);
    p.setPen(theme::kTexto);
    for (int i = desde; i < lineas.size(); ++i) {
        // Trimming removes the space left at the end of a wrapped line.
        const QString trozo = _texto.mid(lineas[i].textStart(), lineas[i].textLength()).trimmed();
        p.drawText(QRectF(kMargenTexto, y, ancho, alto), Qt::AlignLeft | Qt::AlignVCenter, trozo);
        y += alto;
    }
}

// ---------------------------------------------------------------------------
// Follow buttons

_BotonSeguir::_BotonSeguir(Playlist playlist, std::function<void()> alCambiar, QWidget* padre)
    : QPushButton(padre), _playlist(std::move(playlist)), _alCambiar(std::move(alCambiar)) {
    // Starts from what the service said when the playlist was loaded; from here on the button
    // keeps its own copy, and `_playlist` is used only for its id.
    _sigo = _playlist.isFollowing;
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [this] { lanzar("Playlist", pulsar()); });
    _pintar();
}

void _BotonSeguir::_pintar() {
    setText(_sigo ? QStringLiteral("Siguiendo") : QStringLiteral("Seguir"));
    setStyleSheet(estiloContorno(_sigo ? theme::kAcento : theme::kGrisOscuro));
}

// Shows the new state at once, before the service has answered. The answer then replaces the
// guess, and an ApiError puts back the state kept in `antes` and shows the message.
QCoro::Task<> _BotonSeguir::pulsar() {
    // Clicks during a request are dropped; a second one would toggle again while the first answer
    // is still on its way.
    if (_ocupado) co_return;
    QPointer<_BotonSeguir> self(this);
    const bool antes = _sigo;
    _ocupado = true;
    _sigo = !_sigo;
    _pintar();
    try {
        const bool ahora = co_await Api::i().seguirPlaylist(_playlist.id);
        // The button may have been destroyed during the wait, so this check comes before any
        // member is touched.
        if (!self) co_return;
        _ocupado = false;
        _sigo = ahora;
        _pintar();
        // Copied into the coroutine's frame so that the function stays alive while it runs, even
        // if calling it destroys this button.
        auto despues = _alCambiar;
        if (despues) despues();
    } catch (const ApiError& e) {
        if (!self) co_return;
        _ocupado = false;
        _sigo = antes;
        _pintar();
        aviso(this, e.mensaje);
    }
}

_BotonSeguirArtista::_BotonSeguirArtista(QString nombre, QWidget* padre)
    : QPushButton(padre), _nombre(std::move(nombre)) {
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(kIconoSeguir, kIconoSeguir));
    connect(this, &QPushButton::clicked, this, &_BotonSeguirArtista::pulsar);
    // Repainting is left to this signal: pulsar changes the preference without touching the
    // button's look. Other buttons for the same artist listen to it too, so they follow along.
    connect(&Preferencias::i(), &Preferencias::cambio, this, &_BotonSeguirArtista::_pintar);
    _pintar();
}

bool _BotonSeguirArtista::siguiendo() const {
    // Asked of the preferences each time instead of being stored, so there is no second copy to
    // keep in step.
    return Preferencias::i().sigueA(_nombre);
}

void _BotonSeguirArtista::_pintar() {
    const bool si = siguiendo();
    setText(si ? QStringLiteral("Siguiendo") : QStringLiteral("Seguir"));
    setIcon(icono(si ? QStringLiteral("check") : QStringLiteral("person_add"), kIconoSeguir, theme::kTexto));
    setStyleSheet(estiloContorno(si ? theme::kAcento : theme::kGrisOscuro));
}

void _BotonSeguirArtista::pulsar() {
    const bool ahora = Preferencias::i().alternarArtista(_nombre);
    aviso(this, ahora ? QStringLiteral("%1 está ahora en tu biblioteca").arg(_nombre)
                      : QStringLiteral("Has dejado de seguir a %1").arg(_nombre));
}

// ---------------------------------------------------------------------------
// Pages

PaginaColeccion::PaginaColeccion(const Contexto& ctx, QWidget* padre) : QWidget(padre), _ctx(ctx) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

// Makes the collection for a fresh answer. After a reload it first takes over the state of the
// collection it replaces, which is why that state is read before `_coleccion` is pointed at the
// new one. On the first load there is nothing to restore.
Coleccion* PaginaColeccion::_nueva(ParametrosColeccion p) {
    auto* c = new Coleccion(std::move(p), _ctx);
    if (_coleccion) c->restaurar(_coleccion->estado());
    _coleccion = c;
    return c;
}

// --- Album

PantallaAlbum::PantallaAlbum(const Contexto& ctx, qint64 id, QWidget* padre)
    : PaginaColeccion(ctx, padre), _id(id) {
    // The request captures the id by value and only calls a free coroutine, so the waiting
    // coroutine does not depend on this lambda's captures. The builder does use `this`, and the
    // Cargando is created as a child of the page.
    _c = new Cargando<AlbumConCanciones>(
        [id] { return cargarAlbum(id); },
        [this](const AlbumConCanciones& a, Cargando<AlbumConCanciones>::Recargar r) {
            return _nueva(parametros(a, std::move(r)));
        },
        this);
    _cargando = _c;
    layout()->addWidget(_c);
}

QCoro::Task<> PantallaAlbum::recargar() {
    return _c->recargar();
}

ParametrosColeccion PantallaAlbum::parametros(const AlbumConCanciones& a,
                                              std::function<QCoro::Task<>()> recargar) {
    const Album& al = a.album;
    // Only the parts that exist are joined: a work and the year 2020 give "work · 2020", the year
    // alone gives "2020", and with neither the subtitle stays unset.
    QStringList sub;
    if (al.work && !al.work->isEmpty()) sub << *al.work;
    if (al.year) sub << QString::number(*al.year);
    const std::optional<QColor> color = colorDe(al.color);
    ParametrosColeccion p;
    p.titulo = al.title;
    p.etiqueta = QStringLiteral("ÁLBUM");
    if (!sub.isEmpty()) p.subtitulo = sub.join(QStringLiteral(" · "));
    p.descripcion = al.description;
    // The cover function is called later, when `a` may be gone, so it captures copies of the
    // address and colour rather than references into the album.
    const std::optional<QString> portada = al.cover;
    p.portada = [portada, color](int lado) -> QWidget* {
        return portadaCabecera(portada, lado, kRadioPortada, QStringLiteral("album"), color);
    };
    p.color = color;
    p.canciones = a.songs;
    p.origen = QStringLiteral("Álbum «%1»").arg(al.title);
    p.numerada = true;
    p.conPortadas = false;
    p.alRecargar = std::move(recargar);
    p.rutaWeb = QStringLiteral("/album/%1").arg(al.id);
    return p;
}

// --- Artist

PantallaArtista::PantallaArtista(const Contexto& ctx, QString nombre, QWidget* padre)
    : PaginaColeccion(ctx, padre), _nombre(std::move(nombre)) {
    const QString n = _nombre;
    _c = new Cargando<PaginaCanciones>(
        [n] { return cargarCanciones(OpcionesCanciones{.artista = n}); },
        [this](const PaginaCanciones& r, Cargando<PaginaCanciones>::Recargar rec) {
            return _nueva(parametros(_nombre, r, std::move(rec)));
        },
        this);
    _cargando = _c;
    layout()->addWidget(_c);
}

QCoro::Task<> PantallaArtista::recargar() {
    return _c->recargar();
}

ParametrosColeccion PantallaArtista::parametros(const QString& nombre, const PaginaCanciones& r,
                                                std::function<QCoro::Task<>()> recargar) {
    ParametrosColeccion p;
    p.titulo = nombre;
    p.etiqueta = QStringLiteral("ARTISTA");
    p.subtitulo = masEscuchadas(QStringLiteral("Sus"), r);
    // The answer carries only songs, so the first one lends its cover to the header; with no songs
    // the address is empty and only the icon is given.
    const std::optional<QString> portada = r.songs.isEmpty() ? std::nullopt : r.songs.first().cover;
    p.portada = [portada](int lado) -> QWidget* {
        // A radius of half the side makes the cover a circle: 100 for a side of 200.
        return portadaCabecera(portada, lado, lado / 2.0, QStringLiteral("person"));
    };
    p.canciones = r.songs;
    p.origen = QStringLiteral("Artista «%1»").arg(nombre);
    p.numerada = true;
    p.conPortadas = true;
    p.alRecargar = std::move(recargar);
    // Makes a new button on each call, because the widgets are handed over to whoever asks for
    // them.
    p.botones = [nombre] { return QList<QWidget*>{new _BotonSeguirArtista(nombre)}; };
    return p;
}

// --- Work

PantallaObra::PantallaObra(const Contexto& ctx, Work obra, QWidget* padre)
    : PaginaColeccion(ctx, padre), _obra(std::move(obra)) {
    const qint64 id = _obra.id;
    _c = new Cargando<PaginaCanciones>(
        [id] { return cargarCanciones(OpcionesCanciones{.obra = id}); },
        [this](const PaginaCanciones& r, Cargando<PaginaCanciones>::Recargar rec) {
            // The header is built from the Work given to the constructor and only the songs come
            // from the answer, so a reload does not change the name, colour or cover.
            return _nueva(parametros(_obra, r, std::move(rec)));
        },
        this);
    _cargando = _c;
    layout()->addWidget(_c);
}

QCoro::Task<> PantallaObra::recargar() {
    return _c->recargar();
}

ParametrosColeccion PantallaObra::parametros(const Work& obra, const PaginaCanciones& r,
                                             std::function<QCoro::Task<>()> recargar) {
    const std::optional<QColor> color = colorDe(obra.color);
    ParametrosColeccion p;
    p.titulo = obra.name;
    p.etiqueta = QStringLiteral("OBRA");
    p.subtitulo = masEscuchadas(QStringLiteral("Las"), r);
    const std::optional<QString> portada = obra.cover;
    p.portada = [portada, color](int lado) -> QWidget* {
        return portadaCabecera(portada, lado, kRadioPortada, QStringLiteral("music_note"), color);
    };
    p.color = color;
    p.canciones = r.songs;
    p.origen = obra.name;
    p.conPortadas = true;
    p.alRecargar = std::move(recargar);
    return p;
}

// --- Song type

PantallaTipo::PantallaTipo(const Contexto& ctx, QString tipo, QWidget* padre)
    : PaginaColeccion(ctx, padre), _tipo(std::move(tipo)) {
    const QString t = _tipo;
    _c = new Cargando<PaginaCanciones>(
        [t] { return cargarCanciones(OpcionesCanciones{.tipo = t}); },
        [this](const PaginaCanciones& r, Cargando<PaginaCanciones>::Recargar rec) {
            return _nueva(parametros(_tipo, r, std::move(rec)));
        },
        this);
    _cargando = _c;
    layout()->addWidget(_c);
}

QCoro::Task<> PantallaTipo::recargar() {
    return _c->recargar();
}

ParametrosColeccion PantallaTipo::parametros(const QString& tipo, const PaginaCanciones& r,
                                             std::function<QCoro::Task<>()> recargar) {
    const QString nombre = LV::nombreTipo(tipo);
    const QColor color = qcolor(LV::tipo(tipo));
    ParametrosColeccion p;
    p.titulo = nombre + QLatin1Char('s');
    p.etiqueta = QStringLiteral("CATEGORÍA");
    p.subtitulo = masEscuchadas(QStringLiteral("Las"), r);
    // A type has no picture to load, so its name is painted as the cover. It is the name without
    // the plural "s" that the title adds.
    p.portada = [nombre, color](int lado) -> QWidget* { return new _PortadaTexto(nombre, color, lado); };
    p.color = color;
    p.canciones = r.songs;
    p.origen = p.titulo;
    p.conPortadas = true;
    p.alRecargar = std::move(recargar);
    return p;
}

// --- Ready-made list

PantallaLista::PantallaLista(const Contexto& ctx, QString titulo, QList<Song> canciones, QColor color,
                             QWidget* padre)
    : QWidget(padre), _coleccion(new Coleccion(parametros(titulo, canciones, color), ctx, this)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(_coleccion);
}

ParametrosColeccion PantallaLista::parametros(const QString& titulo, const QList<Song>& canciones,
                                              const QColor& color) {
    // `alRecargar` is left unset: the songs were given to the page and there is no request to
    // repeat.
    ParametrosColeccion p;
    p.titulo = titulo;
    p.portada = [titulo, color](int lado) -> QWidget* { return new _PortadaTexto(titulo, color, lado); };
    p.color = color;
    p.canciones = canciones;
    p.origen = titulo;
    p.conPortadas = true;
    return p;
}

// --- Playlist

PantallaPlaylist::PantallaPlaylist(const Contexto& ctx, qint64 id, QWidget* padre)
    : PaginaColeccion(ctx, padre), _id(id) {
    // borrar asks through this member instead of calling the dialog directly, so the question can
    // be replaced from outside. An empty function makes borrar stop without deleting.
    confirmarBorrado = [](QWidget* w, QString titulo) {
        return confirmarBorrarPlaylist(w, std::move(titulo));
    };
    _c = new Cargando<PlaylistConCanciones>(
        [id] { return cargarPlaylist(id); },
        [this](const PlaylistConCanciones& p, Cargando<PlaylistConCanciones>::Recargar) {
            // Stored before the collection is built, because the page's actions and the session
            // handler below read `_datos` and not the collection. `_usuario` is noted with it to
            // tell later whether the listener has changed.
            _datos = p;
            Session* s = _ctx.sesion;
            _usuario = s && s->usuario() ? std::optional<qint64>(s->usuario()->id) : std::nullopt;
            return _nueva(_parametros(p));
        },
        this);
    _cargando = _c;
    layout()->addWidget(_c);
    // Who asks decides what the service answers (owner, following), so a
    // sign-in or sign-out loads the playlist again.
    if (Session* s = _ctx.sesion) {
        connect(s, &Session::cambio, this, [this, s] {
            if (!_datos) return;
            const std::optional<qint64> ahora =
                s->usuario() ? std::optional<qint64>(s->usuario()->id) : std::nullopt;
            // Only a different user id loads again. Going from none to 7, or from 7 to none, does;
            // a session change that leaves 7 in place does not.
            if (ahora != _usuario) lanzar("Playlist", recargar());
        });
    }
}

QCoro::Task<> PantallaPlaylist::recargar() {
    return _c->recargar();
}

// Turns the answer into header, buttons and actions. Ownership comes from the service's answer and
// being signed in from the session, and the two together decide what is offered. The functions
// stored here can be called after the page is gone, so they hold `self` and check it.
ParametrosColeccion PantallaPlaylist::_parametros(const PlaylistConCanciones& datos) {
    const Playlist& pl = datos.playlist;
    Session* sesion = _ctx.sesion;
    const bool conectado = sesion && sesion->conectado();
    const bool duena = pl.isOwner;
    QPointer<PantallaPlaylist> self(this);

    ParametrosColeccion p;
    p.titulo = pl.title;
    // Private is tested first, so a playlist that is both private and collaborative is labelled as
    // private.
    if (!pl.isPublic)
        p.etiqueta = QStringLiteral("PLAYLIST PRIVADA");
    else if (pl.collaborative)
        p.etiqueta = QStringLiteral("PLAYLIST COLABORATIVA");
    else
        p.etiqueta = QStringLiteral("PLAYLIST");
    QStringList sub;
    if (pl.owner && !pl.owner->isEmpty()) sub << *pl.owner;
    if (pl.followers > 0) sub << textoSeguidores(pl.followers);
    if (!sub.isEmpty()) p.subtitulo = sub.join(QStringLiteral(" · "));
    p.descripcion = pl.description;
    p.portada = [pl](int lado) -> QWidget* { return new Mosaico(pl, lado, kRadioPortada); };
    p.canciones = datos.songs;
    p.origen = QStringLiteral("Playlist «%1»").arg(pl.title);
    p.conPortadas = true;
    // The caller awaits whatever this returns, so when the page is gone it gets a task that ends
    // at once. That inner coroutine captures nothing, because a lambda's captures die with the
    // temporary lambda while its coroutine may still be running.
    p.alRecargar = [self]() -> QCoro::Task<> {
        if (self) return self->recargar();
        return []() -> QCoro::Task<> { co_return; }();
    };
    // A private playlist gets no web path.
    if (pl.isPublic) p.rutaWeb = QStringLiteral("/playlist/%1").arg(pl.id);
    // Following needs an account and makes no sense on one's own playlist. After the service
    // answers, the library is refreshed so that it shows the change.
    if (!duena && conectado) {
        p.botones = [pl, sesion] {
            return QList<QWidget*>{
                new _BotonSeguir(pl, [sesion] { lanzar("Biblioteca", sesion->refrescarBiblioteca()); })};
        };
    }
    // This `recargar` is a plain function that nobody awaits, so the reload is launched on its own
    // instead of being returned as a task.
    p.contexto = PlaylistContexto{.playlist = pl, .recargar = [self] {
                                      if (self) lanzar("Playlist", self->recargar());
                                  }};
    // Only the owner gets `alOrdenar`; for anyone else it stays unset.
    if (duena) {
        const qint64 id = pl.id;
        p.alOrdenar = [id, self](QList<Song> canciones) {
            return ordenarYRecargar(id, std::move(canciones), self);
        };
    }
    // Wraps a member coroutine as a function without arguments for the action list, with the same
    // guard against a destroyed page as `alRecargar`.
    auto accion = [self](QCoro::Task<> (PantallaPlaylist::*f)()) {
        return [self, f]() -> QCoro::Task<> {
            if (self) return (self.data()->*f)();
            return []() -> QCoro::Task<> { co_return; }();
        };
    };
    // The actions are added in the order they are listed. A signed-in owner with songs gets edit,
    // duplicate and delete; a signed-in visitor gets save a copy and, if the owner's names are
    // known, the profile; a signed-out visitor gets at most the profile. An empty playlist offers
    // no copy.
    if (duena)
        p.acciones << AccionColeccion{QStringLiteral("edit"), QStringLiteral("Editar"),
                                      accion(&PantallaPlaylist::editar)};
    if (conectado && !datos.songs.isEmpty()) {
        p.acciones << AccionColeccion{
            QStringLiteral("content_copy"),
            duena ? QStringLiteral("Duplicar") : QStringLiteral("Guardar una copia en mi cuenta"),
            accion(&PantallaPlaylist::duplicar)};
    }
    // The profile opens by user name; the name shown in `owner` is not one.
    if (pl.ownerId && pl.owner && !pl.owner->isEmpty() && pl.ownerUsername && !pl.ownerUsername->isEmpty() &&
        !duena) {
        p.acciones << AccionColeccion{QStringLiteral("person"),
                                      QStringLiteral("Ver perfil de %1").arg(*pl.owner),
                                      accion(&PantallaPlaylist::verPerfil)};
    }
    if (duena) {
        p.acciones << AccionColeccion{QStringLiteral("delete"), QStringLiteral("Borrar playlist"),
                                      accion(&PantallaPlaylist::borrar)};
    }
    return p;
}

QCoro::Task<> PantallaPlaylist::editar() {
    if (!_datos) co_return;
    QPointer<PantallaPlaylist> self(this);
    // Taken into a local because the page may be destroyed during the waits below, and reading
    // `_ctx` then would touch a dead object.
    Session* sesion = _ctx.sesion;
    try {
        const std::optional<Playlist> cambiada = co_await editarPlaylist(this, _datos->playlist);
        // An empty result means that nothing was changed, so neither the page nor the library is
        // asked for again.
        if (!cambiada || !self) co_return;
        co_await recargar();
        if (sesion) co_await sesion->refrescarBiblioteca();
    } catch (const ApiError& e) {
        if (self) aviso(self, e.mensaje);
    }
}

QCoro::Task<> PantallaPlaylist::duplicar() {
    if (!_datos) co_return;
    QPointer<PantallaPlaylist> self(this);
    Session* sesion = _ctx.sesion;
    const qint64 id = _datos->playlist.id;
    try {
        const Playlist copia = co_await Api::i().duplicarPlaylist(id);
        // The library is refreshed before checking the page, because the copy now exists in the
        // account whether or not this page is still open. Only the notice and opening the copy
        // need the page.
        if (sesion) co_await sesion->refrescarBiblioteca();
        if (!self) co_return;
        aviso(self, QStringLiteral("Copia creada: «%1»").arg(copia.title));
        if (_ctx.paginas)
            _ctx.paginas->abrir(
                Destino{.tipo = Destino::Tipo::Playlist, .titulo = copia.title, .id = copia.id});
    } catch (const ApiError& e) {
        if (self) aviso(self, e.mensaje);
    }
}

QCoro::Task<> PantallaPlaylist::verPerfil() {
    // The user name is the key the profile opens by, so without it there is nowhere to go. The
    // owner's shown name serves only as the title, with the user name in its place when it is
    // missing.
    if (!_datos || !_datos->playlist.ownerUsername) co_return;
    if (_ctx.paginas)
        _ctx.paginas->abrir(
            Destino{.tipo = Destino::Tipo::Perfil,
                    .titulo = _datos->playlist.owner.value_or(*_datos->playlist.ownerUsername),
                    .clave = *_datos->playlist.ownerUsername});
}

// Runs in a fixed order: ask, delete, refresh the library, close the page. Closing comes last, so
// a failed deletion leaves the page open with the service's message on it.
QCoro::Task<> PantallaPlaylist::borrar() {
    if (!_datos) co_return;
    QPointer<PantallaPlaylist> self(this);
    Session* sesion = _ctx.sesion;
    const qint64 id = _datos->playlist.id;
    // Copied into the frame, since the member would be destroyed along with the page if it were
    // closed while the question is on screen.
    auto confirmar = confirmarBorrado;
    if (!confirmar) co_return;
    const bool si = co_await confirmar(this, _datos->playlist.title);
    // A page that disappeared while asking counts as a no, and nothing is deleted.
    if (!si || !self) co_return;
    try {
        co_await Api::i().borrarPlaylist(id);
        if (sesion) co_await sesion->refrescarBiblioteca();
        if (self) Navegador::cerrar(self);
    } catch (const ApiError& e) {
        if (self) aviso(self, e.mensaje);
    }
}

}  // namespace lunavox::ui
