/*
 * Builds the widgets a search page is assembled from: result cards, a large best result, user
 * rows, category tiles, a banner and recent-search chips. The card functions only fill in options
 * for a shared card widget, while the pressable pieces paint on themselves from data kept in
 * members and pass their click to a stored callback. Painted titles are wrapped or elided against
 * the width at paint time, so a resize leaves no stale text layout behind. The two containers, the
 * tile grid and the wrapping row, derive their height from their width and place their children by
 * hand instead of through a Qt layout.
 */
#include "ui/screens/buscar_piezas.h"
#include "ui/cuentas.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "theme.h"
#include "ui/componentes_paginas.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/screens/inicio_destinos.h"

namespace lunavox::ui::buscar {

namespace {

constexpr int kRadioCover = 8;
constexpr int kLineasSubtitulo = 2;

constexpr QColor kFondoMejor = theme::kSuperficieAlta;
constexpr int kRadioMejor = 12;
constexpr int kCoverMejor = 96;
constexpr int kPlayMejor = 48;
constexpr int kAltoMejor = 128;
constexpr double kOpacidadPastilla = 0.25;

constexpr int kAvatar = 46;
constexpr int kAltoFilaUsuario = 64;

constexpr int kRadioCategoria = 10;
constexpr double kOpacidadNota = 0.25;

constexpr QColor kBannerDesde{0x2D, 0x1B, 0x69};
constexpr QColor kBannerHasta{0x8B, 0x2C, 0x6B};
constexpr int kRadioBanner = 14;
constexpr int kAltoBanner = 84;

constexpr int kAltoReciente = 34;

}  // namespace

QString subtituloPlaylist(const Playlist& p, bool conSeguidores) {
    // A missing owner reads "alguien", but an owner that is present and empty stays empty. Both
    // values go in through a single arg call, so a "%2" inside an owner's name is not taken for
    // the second placeholder.
    QString s = QStringLiteral("%1 · %2").arg(p.owner.value_or(QStringLiteral("alguien")),
                                              textoCanciones(p.songCount));
    if (conSeguidores && p.followers > 0) s += QStringLiteral(" · ") + textoSeguidores(p.followers);
    return s;
}

QString subtituloAlbum(const Album& a) {
    // Joining a list keeps the separator from standing alone: 1999 with no work gives "1999", and
    // an album with neither gives an empty string.
    QStringList partes;
    if (a.year) partes << QString::number(*a.year);
    if (a.work && !a.work->isEmpty()) partes << *a.work;
    return partes.join(QStringLiteral(" · "));
}

QWidget* tarjetaPlaylist(const Contexto& ctx, const Playlist& p, int ancho, bool conSeguidores) {
    Tarjeta::Opciones o;
    o.titulo = p.title;
    o.subtitulo = subtituloPlaylist(p, conSeguidores);
    // The lambda holds its own copies of the context and the playlist, so a later click does not
    // depend on the result list the card was built from.
    o.alTocar = [ctx, p] { inicio::abrir(ctx, inicio::paginaPlaylist(p)); };
    o.anchoImagen = ancho;
    o.lineasSubtitulo = kLineasSubtitulo;
    return new Tarjeta(new Mosaico(p, ancho, kRadioCover), o);
}

QWidget* tarjetaAlbum(const Contexto& ctx, const Album& a, int ancho) {
    Tarjeta::Opciones o;
    o.titulo = a.title;
    o.subtitulo = subtituloAlbum(a);
    o.alTocar = [ctx, a] { inicio::abrir(ctx, inicio::paginaAlbum(a)); };
    o.anchoImagen = ancho;
    o.lineasSubtitulo = kLineasSubtitulo;
    Cover::Opciones c;
    c.direccion = a.cover;
    c.lado = ancho;
    c.radio = kRadioCover;
    c.icono = QStringLiteral("album");
    return new Tarjeta(new Cover(c), o);
}

QWidget* tarjetaArtista(const Contexto& ctx, const Artist& a, int ancho) {
    Tarjeta::Opciones o;
    o.titulo = a.name;
    o.subtitulo = textoCanciones(a.songCount);
    // The artist page is opened by name alone, so the callback keeps just that and not the whole
    // artist.
    const QString nombre = a.name;
    o.alTocar = [ctx, nombre] { inicio::abrir(ctx, inicio::paginaArtista(nombre)); };
    o.anchoImagen = ancho;
    o.redonda = true;
    o.lineasSubtitulo = kLineasSubtitulo;
    Cover::Opciones c;
    c.direccion = a.cover;
    c.lado = ancho;
    // Half the side as radius turns the square picture into a circle: 160 wide gives a radius of
    // 80. It goes with the redonda option set above.
    c.radio = ancho / 2.0;
    c.icono = QStringLiteral("person");
    return new Tarjeta(new Cover(c), o);
}

// ---------------------------------------------------------------------------

MejorResultado::MejorResultado(const Song& cancion, std::function<void()> accion, Contexto ctx,
                               QWidget* padre)
    : Pulsable(padre), _cancion(cancion), _ctx(ctx) {
    // The action is copied here and moved only into the play button below, so the card and the
    // button do the same thing. Moving it at this point would leave the button with a moved-from
    // function.
    alTocar = accion;
    // The menu opens at the middle of the card, converted to screen coordinates, whatever point
    // was pressed.
    alMenu = [this] { menuCancion(_ctx, this, mapToGlobal(rect().center()), _cancion); };
    setAccessibleName(QStringLiteral("Mejor resultado: %1, %2").arg(cancion.title, cancion.subtitle()));
    _cover = Cover::song(cancion, kCoverMejor, ctx, kRadioCover, this);
    _play = new BotonPlay(std::move(accion), kPlayMejor, false, this);
    _play->setAccessibleName(QStringLiteral("Reproducir"));
    setMinimumHeight(kAltoMejor);
}

QSize MejorResultado::sizeHint() const {
    return {400, kAltoMejor};
}

// Cover and button are placed by hand, and paintEvent leaves room for them with the same margin
// and sizes, so the two must change together. At the minimum height of 128 the cover starts at
// (128 - 96) / 2 = 16 and the button at (128 - 48) / 2 = 40.
void MejorResultado::resizeEvent(QResizeEvent*) {
    const int m = theme::kEspacioL;
    _cover->setGeometry(m, (height() - kCoverMejor) / 2, kCoverMejor, kCoverMejor);
    _play->setGeometry(width() - m - kPlayMejor, (height() - kPlayMejor) / 2, kPlayMejor, kPlayMejor);
}

void MejorResultado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(hasFocus() ? QPen(theme::kTexto, theme::kBordeFoco) : Qt::NoPen);
    p.setBrush(underMouse() ? kFondoMejor.lighter(115) : kFondoMejor);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadioMejor, kRadioMejor);

    const int x = theme::kEspacioL * 2 + kCoverMejor;
    // Takes off the cover side, the button and a margin on both sides of the button. On a very
    // narrow card this would go negative, hence the floor of 0.
    const int ancho = std::max(0, width() - x - kPlayMejor - theme::kEspacioL * 2);
    QFont ft = theme::fuente(22, QFont::Black);
    p.setPen(theme::kTexto);
    const QFontMetrics mt(ft);
    // Reserves height for one line or two by comparing the unwrapped title with the room: 500
    // pixels of text in 300 takes two lines, and so does 900, as two is also the limit given to
    // textoEnLineas.
    const int lineas = mt.horizontalAdvance(_cancion.title) > ancho ? 2 : 1;
    const int altoTitulo = mt.lineSpacing() * lineas;
    const int altoPastilla = 22;
    // Centres title, gap and pill as one block, so a one-line title moves the pill up along with
    // it.
    const int y = (height() - altoTitulo - theme::kEspacioS - altoPastilla) / 2;
    inicio::textoEnLineas(p, QRectF(x, y, ancho, altoTitulo), _cancion.title, ft, 2, Qt::AlignTop);

    // The type pill, then the artist (or the work).
    QFont fp = theme::fuente(11.5, QFont::Bold);
    const QString tipo = LV::nombreTipo(_cancion.type);
    const QColor color = QColor::fromRgba(LV::tipo(_cancion.type).rgba());
    const int anchoPastilla = QFontMetrics(fp).horizontalAdvance(tipo) + theme::kEspacioM * 2;
    const QRectF pastilla(x, y + altoTitulo + theme::kEspacioS, anchoPastilla, altoPastilla);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::alfa(color, kOpacidadPastilla));
    p.drawRoundedRect(pastilla, altoPastilla / 2.0, altoPastilla / 2.0);
    p.setFont(fp);
    p.setPen(color.lighter(130));
    p.drawText(pastilla, Qt::AlignCenter, tipo);
    QFont fa = theme::fuente(14);
    p.setFont(fa);
    p.setPen(theme::kTextoTenue);
    // The subtitle gets what the pill leaves on its line. A long type name in a narrow card can
    // use it all up, and then the width is held at 0 and not allowed to go negative.
    const QRectF resto(pastilla.right() + theme::kEspacioS, pastilla.top(),
                       std::max(0.0, x + ancho - pastilla.right() - theme::kEspacioS), altoPastilla);
    p.drawText(resto, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(fa).elidedText(_cancion.subtitle(), Qt::ElideRight, int(resto.width())));
}

// ---------------------------------------------------------------------------

FilaUsuario::FilaUsuario(const Contexto& ctx, const Perfil& perfil, QWidget* padre)
    : Pulsable(padre), _perfil(perfil) {
    setAccessibleName(QStringLiteral("%1, @%2").arg(perfil.displayName, perfil.username));
    setFixedHeight(kAltoFilaUsuario);
    auto* h = new QHBoxLayout(this);
    // The wide right margin keeps the layout's children out of the strip where paintEvent draws
    // the chevron; both use the same two spacings.
    h->setContentsMargins(theme::kEspacioS, 0, theme::kEspacioXl + theme::kEspacioS, 0);
    h->setSpacing(theme::kEspacioM);
    h->addWidget(Avatar::de(perfil, kAvatar));
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(theme::kEspacioS);
    QFont fn = theme::fuente(15, QFont::Bold);
    auto* nombre = etiquetaTexto(perfil.displayName, fn, theme::kTexto, this);
    nombre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nombre->setMinimumWidth(0);
    fila->addWidget(nombre, 0);
    fila->addWidget(new EtiquetaRol(perfil.role, this));
    fila->addStretch(1);
    textos->addLayout(fila);
    textos->addWidget(
        etiquetaTexto(QStringLiteral("@") + perfil.username, theme::fuente(13), theme::kTextoTenue, this));
    h->addLayout(textos, 1);
    // The profile page is opened with a User, so the fields needed are carried over from the
    // profile. They are read from the member, since the constructor's argument may be gone by the
    // time of the click.
    alTocar = [this, ctx] {
        User u;
        u.id = _perfil.id;
        u.username = _perfil.username;
        u.displayName = _perfil.displayName;
        inicio::abrir(ctx, inicio::paginaPerfil(u));
    };
}

void FilaUsuario::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        // Focus wins over hover when the row has both, so a keyboard user still sees where the
        // focus is.
        p.setBrush(hasFocus() ? theme::kPulsado : theme::kHover);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), theme::kRadioTarjeta, theme::kRadioTarjeta);
    }
    pintarIcono(p, QRectF(width() - theme::kEspacioXl - theme::kEspacioS, 0, theme::kEspacioXl, height()),
                QStringLiteral("chevron_right"), 22, theme::kTextoTenue);
}

// ---------------------------------------------------------------------------

Categoria::Categoria(QString titulo, QColor color, std::optional<QString> imagen,
                     std::function<void()> accion, QWidget* padre)
    : Pulsable(padre), _titulo(std::move(titulo)), _color(color), _imagen(std::move(imagen)) {
    // An empty address counts as no picture. This has to come before the test below, so that such
    // a tile shows the note and does not wait for an image.
    if (_imagen && _imagen->isEmpty()) _imagen.reset();
    alTocar = std::move(accion);
    setAccessibleName(_titulo);
    if (_imagen)
        connect(&Imagenes::i(), &Imagenes::lista, this, [this](const QString& clave) {
            // The signal reports every image that arrives, so the tile repaints only for its own
            // key. The side must be rounded just as in paintEvent or the keys would not match: 74
            // at a ratio of 1.25 is 92.5, which becomes 93.
            const int lado = int(std::lround(kLadoImagen * devicePixelRatioF()));
            if (clave == Imagenes::clave(*_imagen, lado)) update();
        });
}

void Categoria::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath borde;
    borde.addRoundedRect(QRectF(rect()), kRadioCategoria, kRadioCategoria);
    // The clip is what cuts the turned picture off at the tile's rounded edge. It is set before
    // save(), so it still holds after restore().
    p.setClipPath(borde);
    p.fillRect(rect(), underMouse() ? _color.lighter(112) : _color);

    // Turned about the lower right, a little outside the tile.
    p.save();
    // Moves the origin to where the picture's centre goes. In a tile of 190 by 112 that is about
    // (166, 96), so its right and lower parts fall outside.
    p.translate(width() - kLadoImagen * 0.32, height() - kLadoImagen * 0.22);
    // rotate() takes degrees, and 0.44 radians is about 25. The rectangle below is centred on the
    // origin, so the picture turns about its own middle.
    p.rotate(kGiro * 180.0 / M_PI);
    const QRectF r(-kLadoImagen / 2.0, -kLadoImagen / 2.0, kLadoImagen, kLadoImagen);
    // There are three outcomes: a picture that is ready is drawn over its shadow, one still
    // awaited leaves the plain colour until the signal repaints the tile, and a tile without a
    // picture gets the note.
    std::optional<QImage> img;
    if (_imagen) img = Imagenes::i().pedir(*_imagen, int(std::lround(kLadoImagen * devicePixelRatioF())));
    if (img) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawRoundedRect(r.translated(0, 5), theme::kRadioAzulejo, theme::kRadioAzulejo);
        pintarImagenRedondeada(p, r, theme::kRadioAzulejo, *img);
    } else if (!_imagen) {
        pintarIcono(p, r, QStringLiteral("music_note"), kLadoImagen, theme::alfa(Qt::white, kOpacidadNota));
    }
    p.restore();

    p.setPen(Qt::white);
    const QRectF texto(theme::kEspacioM, theme::kEspacioM, width() - theme::kEspacioM * 2,
                       height() - theme::kEspacioM * 2);
    inicio::textoEnLineas(p, texto, _titulo, theme::fuente(16, QFont::Black), 2, Qt::AlignTop);
    if (hasFocus()) {
        // The clip is lifted so that it cannot trim the focus ring. The ring lies one pixel inside
        // the edge, and its radius is one less to follow the same curve.
        p.setClipping(false);
        p.setPen(QPen(Qt::white, theme::kBordeFoco));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadioCategoria - 1, kRadioCategoria - 1);
    }
}

// ---------------------------------------------------------------------------

int RejillaCategorias::columnas(int anchoVentana) {
    // Integer division rounds down: a window of 1000 gives 5 columns, while one of 300 would give
    // 1 and is raised to 2.
    return std::max(2, anchoVentana / kCelda);
}

RejillaCategorias::RejillaCategorias(QList<Categoria*> tiles, QWidget* padre)
    : QWidget(padre), _tiles(std::move(tiles)) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Becoming the parent also gives the grid ownership: Qt deletes the tiles together with it.
    for (Categoria* t : _tiles)
        t->setParent(this);
}

// The width passed in is ignored, because the columns follow the window: a grid 900 wide in a
// window of 1200 has 1200 / 190 = 6 columns. Measuring and placing both come through here, so they
// agree on the count.
int RejillaCategorias::_columnasPara(int) const {
    return columnas(window() ? window()->width() : width());
}

int RejillaCategorias::columnas() const {
    return _columnasPara(width());
}

int RejillaCategorias::heightForWidth(int ancho) const {
    if (_tiles.isEmpty() || ancho <= 0) return 0;
    const int cols = _columnasPara(ancho);
    const double anchoTile = double(ancho - kHueco * (cols - 1)) / cols;
    // Rounds up, so a last row that is only partly filled counts in full. Ten tiles in 4 columns
    // make (10 + 3) / 4 = 3 rows; at 600 wide each tile is 141 by 82.9, and the height is 3 * 82.9
    // + 2 * 12, rounded up to 273.
    const int filas = int((_tiles.size() + cols - 1) / cols);
    return int(std::ceil(filas * (anchoTile / kProporcion) + (filas - 1) * kHueco));
}

QSize RejillaCategorias::sizeHint() const {
    const int ancho = width() > 0 ? width() : 600;
    return {ancho, heightForWidth(ancho)};
}

bool RejillaCategorias::event(QEvent* e) {
    // The columns follow the window's width, which can change without this
    // widget's own width changing.
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) {
        updateGeometry();
        _colocar();
    }
    // The base class must still get the event, as it is what dispatches resizeEvent and the other
    // handlers.
    return QWidget::event(e);
}

void RejillaCategorias::resizeEvent(QResizeEvent*) {
    _colocar();
}

void RejillaCategorias::_colocar() {
    const int cols = columnas();
    const double anchoTile = double(width() - kHueco * (cols - 1)) / cols;
    const double alto = anchoTile / kProporcion;
    for (int i = 0; i < _tiles.size(); ++i) {
        const int c = i % cols, f = i / cols;
        // Positions are computed from the fractional tile width and cut to whole pixels only here,
        // so the error does not add up. With tiles of 142.5 the fourth column starts at 463, not
        // at 462.
        _tiles[i]->setGeometry(int(c * (anchoTile + kHueco)), int(f * (alto + kHueco)), int(anchoTile),
                               int(alto));
    }
    // Asks the parent layout for a new height only when the present one does not fit, so a grid
    // that has settled stops asking.
    if (height() != heightForWidth(width())) updateGeometry();
}

// ---------------------------------------------------------------------------

BannerPlaylists::BannerPlaylists(std::function<void()> accion, QWidget* padre) : Pulsable(padre) {
    alTocar = std::move(accion);
    setAccessibleName(QStringLiteral("Playlists de la comunidad. Las más seguidas y las más nuevas"));
    setFixedHeight(kAltoBanner);
}

QSize BannerPlaylists::sizeHint() const {
    return {400, kAltoBanner};
}

void BannerPlaylists::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, kBannerDesde);
    g.setColorAt(1, kBannerHasta);
    p.setPen(hasFocus() ? QPen(Qt::white, theme::kBordeFoco) : Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadioBanner, kRadioBanner);
    const int m = theme::kEspacioL + 4;
    pintarIcono(p, QRectF(m, 0, 32, height()), QStringLiteral("queue_music"), 32, Qt::white);
    const int x = m + 32 + theme::kEspacioL;
    // The 48 pixels kept free on the right hold the chevron, which begins 44 from the edge.
    const int ancho = std::max(0, width() - x - 48);
    QFont ft = theme::fuente(17, QFont::Black);
    QFont fs = theme::fuente(13);
    p.setFont(ft);
    p.setPen(Qt::white);
    // The two lines are set around the middle: at a height of 84 the title fills 18 to 42 and the
    // subtitle 44 to 64.
    p.drawText(
        QRect(x, height() / 2 - 24, ancho, 24), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(ft).elidedText(QStringLiteral("Playlists de la comunidad"), Qt::ElideRight, ancho));
    p.setFont(fs);
    p.setPen(theme::alfa(Qt::white, 0.75));
    p.drawText(QRect(x, height() / 2 + 2, ancho, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(fs).elidedText(QStringLiteral("Las más seguidas y las más nuevas"),
                                           Qt::ElideRight, ancho));
    pintarIcono(p, QRectF(width() - 44, 0, 28, height()), QStringLiteral("chevron_right"), 28, Qt::white);
}

// ---------------------------------------------------------------------------

FilaFluida::FilaFluida(int hueco, QWidget* padre) : QWidget(padre), _hueco(hueco) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void FilaFluida::anadir(QWidget* w) {
    w->setParent(this);
    _hijos.append(w);
    updateGeometry();
}

// One pass serves both to measure and to move, so the height reported matches the places given.
// With 300 of width, a gap of 8 and chips 34 high of 120, 100 and 90, the third would end at 236 +
// 90 = 326, so it wraps to y = 42 and the total is 76.
int FilaFluida::_colocar(int ancho, bool mover) const {
    int x = 0, y = 0, altoFila = 0;
    for (QWidget* w : _hijos) {
        // A child wider than the row is narrowed to it and does not stick out. The floor of 1
        // keeps the bound valid when the row has no width yet.
        const QSize s = w->sizeHint().boundedTo(QSize(std::max(1, ancho), 1000));
        // The first child of a line does not wrap, which avoids an empty line above it.
        if (x > 0 && x + s.width() > ancho) {
            x = 0;
            y += altoFila + _hueco;
            altoFila = 0;
        }
        if (mover) w->setGeometry(x, y, s.width(), s.height());
        x += s.width() + _hueco;
        altoFila = std::max(altoFila, s.height());
    }
    return _hijos.isEmpty() ? 0 : y + altoFila;
}

int FilaFluida::heightForWidth(int ancho) const {
    return _colocar(ancho, false);
}

QSize FilaFluida::sizeHint() const {
    const int ancho = width() > 0 ? width() : 600;
    return {ancho, heightForWidth(ancho)};
}

void FilaFluida::resizeEvent(QResizeEvent*) {
    _colocar(width(), true);
}

// ---------------------------------------------------------------------------

ChipReciente::ChipReciente(QString texto, std::function<void()> accion, QWidget* padre)
    : Pulsable(padre), _texto(std::move(texto)) {
    alTocar = std::move(accion);
    setAccessibleName(QStringLiteral("Búsqueda reciente: %1").arg(_texto));
    // The chip may elide its text, so the tooltip carries all of it.
    setToolTip(_texto);
}

QSize ChipReciente::sizeHint() const {
    // This must be the font paintEvent draws with, or the measured width would not fit the text. A
    // text of 400 pixels is counted as 280 and ends up elided.
    const QFontMetrics m(theme::fuente(13.5));
    // A little slack: elision counts whole pixels.
    return {theme::kEspacioM * 2 + 18 + theme::kEspacioS + std::min(m.horizontalAdvance(_texto), 280) + 4,
            kAltoReciente};
}

void ChipReciente::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(hasFocus() ? QPen(theme::kTexto, theme::kBordeFoco) : Qt::NoPen);
    p.setBrush(underMouse() ? theme::kSuperficieAviso : theme::kSuperficieAlta);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    const int x = theme::kEspacioM;
    pintarIcono(p, QRectF(x, 0, 18, height()), QStringLiteral("history"), 18, theme::kTextoTenue);
    const QFont f = theme::fuente(13.5);
    p.setFont(f);
    p.setPen(theme::kTexto);
    const int tx = x + 18 + theme::kEspacioS;
    const int ancho = std::max(0, width() - tx - theme::kEspacioM);
    p.drawText(QRect(tx, 0, ancho, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(_texto, Qt::ElideRight, ancho));
}

}  // namespace lunavox::ui::buscar
