/*
 * Shows one song's page, with its cover, facts, actions, a rating from 1 to 10, lyrics, similar
 * songs and comments. PantallaCancion hosts a loader that runs cargarCancion and turns the result
 * into a DetalleCancion. The detail builds its sections once in its constructor, while _disponer
 * picks the wide or narrow arrangement on show and on resize and makes the cover to match. A
 * rating runs as a coroutine that shows the new mark at once and then settles on the server's
 * average or goes back to the last accepted mark. Several ratings can be under way together, so a
 * turn counter tells which one may change what is shown.
 */
#include "ui/screens/cancion.h"

#include <QBoxLayout>
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <cmath>

#include "api.h"
#include "audio/handler.h"
#include "lanzar.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/capa_fluida.h"
#include "ui/comentarios.h"
#include "ui/componentes.h"
#include "ui/componentes_lista.h"
#include "ui/enlaces.h"
#include "ui/iconos.h"
#include "ui/letras.h"
#include "ui/screens/cancion_piezas.h"
#include "ui/screens/login.h"

namespace lunavox::ui {

using cancion::CasillaNota;
using cancion::Chip;

namespace {

constexpr int kMargenLateral = 20;
constexpr int kMargenInferior = 32;
constexpr int kMargenFila = 8;  // the inset song rows keep of their own
constexpr int kRadioPortada = 10;
constexpr int kHuecoChips = 8;
constexpr int kHuecoCasillas = 4;
constexpr int kHuecoSeccion = 24;
constexpr int kPlay = 52;
constexpr int kCorazon = 30;
constexpr int kIconoCompartir = 26;
constexpr int kIconoMas = 28;
constexpr int kIconoEstrella = 18;
constexpr double kTamanoSubtitulo = 16;
constexpr double kTamanoCuentas = 12;
constexpr double kTamanoValoracion = 16;
constexpr double kTamanoSeccion = 20;
constexpr int kTamanoLetra = 18;
constexpr int kRellenoLetra = 16;

constexpr QColor kGrisDato{0x5F, 0x67, 0x7A};
constexpr QColor kAzulObra{0x4D, 0x7C, 0xFF};
constexpr QColor kVioletaAlbum{0xB4, 0x4D, 0xFF};

QColor deColor(Color c) {
    // fromRgba keeps the alpha channel, which building a QColor straight from the number would
    // drop.
    return QColor::fromRgba(c.rgba());
}

QLabel* tituloSeccion(const QString& texto, QWidget* padre) {
    auto* l = etiquetaTexto(texto, theme::fuente(kTamanoSeccion, QFont::Bold), theme::kTexto, padre);
    l->setContentsMargins(0, 0, 0, theme::kEspacioXs);
    l->setAccessibleName(texto);
    return l;
}

// `w` with the page's side padding, or `lateral` pixels of it.
QWidget* conMargen(QWidget* w, int lateral = kMargenLateral) {
    // The frame starts without a parent; the layout the caller adds it to adopts it, just as h
    // makes w a child of the frame.
    auto* marco = new QWidget;
    auto* h = new QHBoxLayout(marco);
    h->setContentsMargins(lateral, 0, lateral, 0);
    h->addWidget(w);
    return marco;
}

QToolButton* botonAccion(const QString& icono, const QString& nombre, int lado, QWidget* padre) {
    auto* b = botonIcono(icono, nombre, padre, lado);
    // Replaces the icon set by botonIcono with one in the dim text colour.
    b->setIcon(ui::icono(icono, lado, theme::kTextoTenue));
    return b;
}

// Whose own rating a detail read now carries: 0 when signed out.
qint64 lectorDe(const Session* sesion) {
    return sesion && sesion->usuario() ? sesion->usuario()->id : 0;
}

}  // namespace

// The requests run one after the other, the second starting when the first has answered. An
// exception from either one leaves the coroutine, so a page is not built from half of the data.
QCoro::Task<std::optional<DatosCancion>> cargarCancion(qint64 id) {
    DatosCancion d;
    d.detalle = co_await Api::i().cancion(id);
    d.parecidas = co_await Api::i().relacionadas(id);
    co_return d;
}

// ---------------------------------------------------------------------------
// DetalleCancion

QString DetalleCancion::textoMedia(double media) {
    // Rounded first, so 7.96 reads "8" rather than "8.0".
    const double r = std::round(media * 10) / 10;
    // A whole number is shown without decimals and anything else with one: 7.25 becomes 72.5,
    // rounds to 73 and reads "7.3".
    if (r == std::round(r)) return QString::number(qint64(std::round(r)));
    return QString::number(r, 'f', 1);
}

// Adds the listener's own mark when the detail was read without one. With a count of 4 and no
// earlier mark, rating 8 shows 5; changing an earlier 6 to 9 keeps 4. This relies on ratingCount
// and myRating staying as they were read together: updating only one of them after a rating would
// make the count wrong.
qint64 DetalleCancion::cuentaValoraciones(const SongDetail& d, std::optional<int> miNota) {
    return d.ratingCount + (!d.myRating && miNota ? 1 : 0);
}

DetalleCancion::DetalleCancion(Contexto ctx, DatosCancion datos, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _datos(std::move(datos)) {
    setObjectName(QStringLiteral("detalleCancion"));
    _media = _datos.detalle.rating;
    if (const auto& m = _datos.detalle.myRating) _miNota = int(*m);
    // The last mark known to be stored on the server, which _valorar returns to when a later one
    // fails.
    _notaAceptada = _miNota;
    // Records whose mark the detail carries, so that _valorar can notice a sign-in or a change of
    // user since.
    _lectorDelDetalle = lectorDe(_ctx.sesion);

    auto* exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(0, 0, 0, 0);
    _area = new QScrollArea(this);
    _area->setWidgetResizable(true);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    exterior->addWidget(_area);

    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoCancion"));
    auto* v = new QVBoxLayout(contenido);
    v->setContentsMargins(0, 0, 0, kMargenInferior);
    v->setSpacing(0);

    auto* fila = new QWidget(contenido);
    _fila = new QBoxLayout(QBoxLayout::TopToBottom, fila);
    _fila->setContentsMargins(0, 0, 0, 0);
    _info = _construirInfo();
    _fila->addWidget(_info, 0, Qt::AlignTop);
    // Must run before the next line, since it creates the section that is added there.
    _construirLetra();
    if (_seccionLetra) _fila->addWidget(_seccionLetra, 1, Qt::AlignTop);
    v->addWidget(conMargen(fila));

    _construirParecidas(v);
    _construirComentarios(v);
    v->addStretch(1);
    // The content is handed over once its layout is in place, as QScrollArea requires, and the
    // area then owns it.
    _area->setWidget(contenido);

    // Fills the rating labels, which are created empty, and sets the boxes without animation as
    // this is the initial state.
    _refrescarNota(false);
}

QWidget* DetalleCancion::_construirInfo() {
    const Song& s = cancion();
    auto* info = new QWidget;
    info->setObjectName(QStringLiteral("infoCancion"));
    _columnaInfo = new QVBoxLayout(info);
    _columnaInfo->setContentsMargins(0, 0, 0, 0);
    _columnaInfo->setSpacing(0);

    // Stays empty for now: the cover's size depends on the arrangement, so _disponer puts it in.
    _marcoPortada = new QWidget(info);
    auto* mp = new QHBoxLayout(_marcoPortada);
    mp->setContentsMargins(0, 0, 0, 0);
    _columnaInfo->addWidget(_marcoPortada);
    _columnaInfo->addSpacing(20);

    QFont ft = theme::fuente(theme::Estilo::TitularPequeno);
    ft.setWeight(QFont::Black);
    auto* titulo = etiquetaTexto(s.title, ft, theme::kTexto, info);
    titulo->setObjectName(QStringLiteral("tituloCancion"));
    titulo->setWordWrap(true);
    titulo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _columnaInfo->addWidget(titulo);
    _columnaInfo->addSpacing(4);
    // The work stands in for a missing artist. With neither, the label is hidden but still
    // created.
    const QString quien = s.artist.isEmpty() ? s.work.value_or(QString()) : s.artist;
    auto* sub = etiquetaTexto(quien, theme::fuente(kTamanoSubtitulo), theme::kTextoTenue, info);
    sub->setObjectName(QStringLiteral("subtituloCancion"));
    sub->setWordWrap(true);
    sub->setVisible(!quien.isEmpty());
    _columnaInfo->addWidget(sub);
    _columnaInfo->addSpacing(10);

    _columnaInfo->addWidget(_construirChips());
    _columnaInfo->addSpacing(16);
    _columnaInfo->addWidget(_construirAcciones());
    _columnaInfo->addSpacing(20);
    _columnaInfo->addWidget(_construirValoracion());
    return info;
}

QWidget* DetalleCancion::_construirChips() {
    const Song& s = cancion();
    auto* caja = new QWidget;
    caja->setObjectName(QStringLiteral("chipsCancion"));
    auto* capa = new CapaFluida(kHuecoChips, caja);
    // Each chip goes both into the layout and into _chips, so the list keeps the order shown.
    auto anadir = [&](Chip* c) {
        capa->addWidget(c);
        _chips.append(c);
    };
    anadir(new Chip(LV::nombreTipo(s.type), deColor(LV::tipo(s.type)), {}, {}, caja));
    if (s.work && !s.work->isEmpty()) {
        // The song's own colour is used for the work when colorHex can read it, and the fixed blue
        // otherwise.
        const auto c = colorHex(s.color);
        anadir(new Chip(*s.work, c ? deColor(*c) : kAzulObra, {}, {}, caja));
    }
    if (s.year) anadir(new Chip(QString::number(*s.year), kGrisDato, {}, {}, caja));
    // An episode made only of spaces counts as missing and gets no chip.
    if (s.episode && !s.episode->trimmed().isEmpty())
        anadir(new Chip(QStringLiteral("Ep. %1").arg(*s.episode), kGrisDato, {}, {}, caja));
    if (const auto& album = _datos.detalle.album) {
        // Stays empty unless the album has an id and there is a page opener, so an album known
        // only by name is shown with no action attached.
        std::function<void()> abrir;
        if (s.albumId && _ctx.paginas) {
            // The id and the title are copied into the handler, which therefore does not reach
            // back into the detail when it runs.
            abrir = [paginas = _ctx.paginas, id = *s.albumId, titulo = *album] {
                paginas->abrir(Destino{.tipo = Destino::Tipo::Album, .titulo = titulo, .id = id});
            };
        }
        auto* c = new Chip(*album, kVioletaAlbum, QStringLiteral("album"), std::move(abrir), caja);
        c->setAccessibleName(QStringLiteral("Álbum: %1").arg(c->texto()));
        anadir(c);
    }
    return caja;
}

QWidget* DetalleCancion::_construirAcciones() {
    const Song& s = cancion();
    auto* fila = new QWidget;
    fila->setObjectName(QStringLiteral("accionesCancion"));
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    _radio = new BotonPlay([this] { reproducirRadio(); }, kPlay, false, fila);
    _radio->setAccessibleName(QStringLiteral("Reproducir la radio de la canción"));
    _radio->setToolTip(_radio->accessibleName());
    h->addWidget(_radio);
    h->addSpacing(8);

    h->addWidget(new BotonFavorita(s, kCorazon, _ctx, fila));

    _compartir = botonAccion(QStringLiteral("share"), QStringLiteral("Compartir"), kIconoCompartir, fila);
    connect(_compartir, &QToolButton::clicked, this, [this] {
        // The song is read at the moment of the click. Title and subtitle go in through one arg
        // call, so a percent sign in the title cannot disturb the second value.
        const Song& c = cancion();
        lanzar("Compartir", compartir(this, QStringLiteral("%1 — %2").arg(c.title, c.subtitle()),
                                      QStringLiteral("/song/%1").arg(c.id)));
    });
    h->addWidget(_compartir);

    _mas = botonAccion(QStringLiteral("more_horiz"), QStringLiteral("Más opciones"), kIconoMas, fila);
    // The menu hangs from the button's lower left corner, converted to screen coordinates.
    connect(_mas, &QToolButton::clicked, this,
            [this] { menuCancion(_ctx, _mas, _mas->mapToGlobal(_mas->rect().bottomLeft()), cancion()); });
    h->addWidget(_mas);
    h->addStretch(1);

    auto* cuentas = new QVBoxLayout;
    cuentas->setSpacing(2);
    auto* escuchas = etiquetaTexto(QStringLiteral("%1 escuchas").arg(formatoNumero(s.plays)),
                                   theme::fuente(kTamanoCuentas), theme::kTextoTenue, fila);
    escuchas->setObjectName(QStringLiteral("escuchas"));
    escuchas->setAlignment(Qt::AlignRight);
    auto* favoritas = etiquetaTexto(QStringLiteral("%1 ♥").arg(s.favorites), theme::fuente(kTamanoCuentas),
                                    theme::kTextoTenue, fila);
    favoritas->setObjectName(QStringLiteral("favoritas"));
    favoritas->setAlignment(Qt::AlignRight);
    favoritas->setAccessibleName(QStringLiteral("%1 favoritas").arg(s.favorites));
    cuentas->addWidget(escuchas);
    cuentas->addWidget(favoritas);
    h->addLayout(cuentas);
    h->setAlignment(cuentas, Qt::AlignVCenter);
    return fila;
}

QWidget* DetalleCancion::_construirValoracion() {
    auto* caja = new QWidget;
    caja->setObjectName(QStringLiteral("valoracion"));
    auto* v = new QVBoxLayout(caja);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(0);
    cabecera->addWidget(etiquetaTexto(QStringLiteral("Valoración"),
                                      theme::fuente(kTamanoValoracion, QFont::Bold), theme::kTexto, caja));
    // Star, average and count share one widget so that _refrescarNota can hide or show them
    // together.
    _resumenNota = new QWidget(caja);
    _resumenNota->setObjectName(QStringLiteral("resumenNota"));
    auto* rh = new QHBoxLayout(_resumenNota);
    rh->setContentsMargins(theme::kEspacioS, 0, 0, 0);
    rh->setSpacing(0);
    auto* estrella = new QLabel(_resumenNota);
    // Rendered for the screen's pixel ratio, so the star stays sharp on dense displays.
    estrella->setPixmap(
        pixmapIcono(QStringLiteral("star"), kIconoEstrella, CasillaNota::kOro, devicePixelRatioF()));
    estrella->setAccessibleName(QStringLiteral("Valoración media"));
    rh->addWidget(estrella);
    _etiquetaMedia =
        etiquetaTexto({}, theme::fuente(kTamanoValoracion, QFont::Bold), theme::kTexto, _resumenNota);
    _etiquetaMedia->setObjectName(QStringLiteral("media"));
    rh->addWidget(_etiquetaMedia);
    _etiquetaCuenta =
        etiquetaTexto({}, theme::fuente(kTamanoValoracion - 2), theme::kTextoTenue, _resumenNota);
    _etiquetaCuenta->setObjectName(QStringLiteral("cuentaValoraciones"));
    rh->addWidget(_etiquetaCuenta);
    cabecera->addWidget(_resumenNota);
    cabecera->addStretch(1);
    v->addLayout(cabecera);
    v->addSpacing(8);

    auto* casillas = new QWidget(caja);
    casillas->setObjectName(QStringLiteral("casillasNota"));
    auto* capa = new CapaFluida(kHuecoCasillas, casillas);
    for (int k = 1; k <= 10; ++k) {
        auto* c = new CasillaNota(
            k, [this](int n) { lanzar("Valorar", _valorar(n)); }, casillas);
        capa->addWidget(c);
        _casillas.append(c);
    }
    v->addWidget(casillas);
    return caja;
}

void DetalleCancion::_construirLetra() {
    // The widgets are made whether or not there are lyrics, because _disponer uses the section and
    // its box without a null check. This flag only decides visibility, and it travels as a
    // property on the section.
    const bool hay = !_datos.detalle.lyrics.isEmpty();
    _seccionLetra = new QWidget;
    _seccionLetra->setObjectName(QStringLiteral("seccionLetra"));
    auto* v = new QVBoxLayout(_seccionLetra);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(tituloSeccion(QStringLiteral("Letra"), _seccionLetra));
    _cajaLetra = new QWidget(_seccionLetra);
    _cajaLetra->setObjectName(QStringLiteral("cajaLetra"));
    auto* c = new QVBoxLayout(_cajaLetra);
    c->setContentsMargins(0, 0, 0, 0);
    _letras = new Letras(_datos.detalle.lyrics, _ctx, kTamanoLetra,
                         QMargins(0, kRellenoLetra, 0, kRellenoLetra), false, _cajaLetra);
    c->addWidget(_letras);
    v->addWidget(_cajaLetra);
    // Without lyrics the section stands only beside the information, where
    // it says so; `_disponer` decides.
    _seccionLetra->setProperty("conLetra", hay);
}

void DetalleCancion::_construirParecidas(QVBoxLayout* v) {
    // Without similar songs the page has neither the title nor the list, and no gap is left for
    // them.
    if (_datos.parecidas.isEmpty()) return;
    v->addSpacing(kHuecoSeccion);
    v->addWidget(conMargen(tituloSeccion(QStringLiteral("Te puede gustar"), nullptr)));
    _parecidas = new ListaCanciones(_ctx);
    _parecidas->setObjectName(QStringLiteral("parecidas"));
    _parecidas->setAccessibleName(QStringLiteral("Te puede gustar"));
    _parecidas->ajustarAlContenido(true);
    // Only the first few are listed. Cutting from position 0 keeps the row numbers equal to those
    // of the full list, which is what reproducirParecida indexes; a cut from elsewhere or a new
    // order would play the wrong song.
    _parecidas->ponerCanciones(_datos.parecidas.mid(0, kParecidasMostradas));
    _parecidas->alTocar([this](int i) { reproducirParecida(i); });
    // The rows keep 8 pixels of their own, so the frame gives 20 - 8 = 12 and their content lines
    // up with the rest of the page at 20.
    v->addWidget(conMargen(_parecidas, kMargenLateral - kMargenFila));
}

void DetalleCancion::_construirComentarios(QVBoxLayout* v) {
    v->addSpacing(kHuecoSeccion);
    v->addWidget(conMargen(tituloSeccion(QStringLiteral("Comentarios"), nullptr)));
    _ranuraComentarios = new QWidget;
    _ranuraComentarios->setObjectName(QStringLiteral("ranuraComentarios"));
    auto* c = new QVBoxLayout(_ranuraComentarios);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(new SeccionComentarios(_ctx, cancion().id, false, _ranuraComentarios));
    v->addWidget(conMargen(_ranuraComentarios));
}

void DetalleCancion::reproducirRadio() {
    if (!_ctx.audio) return;
    // This song comes first and playback starts at it, followed by all the similar songs and not
    // just those listed on the page.
    QList<Song> lista{cancion()};
    lista += _datos.parecidas;
    lanzar("Radio",
           _ctx.audio->reproducirLista(std::move(lista), QStringLiteral("Radio de «%1»").arg(cancion().title),
                                       {.inicio = 0}));
}

void DetalleCancion::reproducirParecida(int i) {
    // Does nothing without a player or for an index outside the list. The full list is queued,
    // starting at the chosen song, so the ones before it can still be reached.
    if (!_ctx.audio || i < 0 || i >= _datos.parecidas.size()) return;
    lanzar("Parecidas",
           _ctx.audio->reproducirLista(
               _datos.parecidas, QStringLiteral("Parecidas a «%1»").arg(cancion().title), {.inicio = i}));
}

QCoro::Task<> DetalleCancion::_valorar(int nota) {
    // The page can be closed while the coroutine is suspended. After every co_await this pointer
    // has to be checked before a member is touched, including inside the catch blocks.
    QPointer<DetalleCancion> yo(this);
    const bool si = co_await exigirSesion(this, _ctx.sesion, QString::fromUtf8(kMotivoValorar));
    if (!yo || !si) co_return;
    if (const qint64 lector = lectorDe(_ctx.sesion); lector != _lectorDelDetalle) {
        // The detail was read for nobody (or someone else): a rating this
        // listener gave before is already in its count, and would be counted
        // again as a first one. Learn it before rating.
        try {
            // Suppose a count of 5 already includes this listener's earlier 7, but the detail was
            // read signed out. Without this read, myRating would be missing and the new mark would
            // show 6; with it the count stays at 5.
            const SongDetail d = co_await Api::i().cancion(cancion().id);
            if (!yo) co_return;
            // Only the rating fields are taken over, because the rest of the page was already
            // built from the detail as first loaded.
            _datos.detalle.rating = d.rating;
            _datos.detalle.ratingCount = d.ratingCount;
            _datos.detalle.myRating = d.myRating;
            _media = d.rating;
            _miNota = d.myRating ? std::optional<int>(int(*d.myRating)) : std::nullopt;
            _notaAceptada = _miNota;
            // Noted only once the read has succeeded, so after a failure the next rating tries the
            // read again.
            _lectorDelDetalle = lector;
        } catch (const ApiError& e) {
            // Without knowing the earlier mark the count could be wrong, so the rating is given up
            // here and nothing has been sent or changed on screen.
            if (yo) aviso(this, e.mensaje);
            co_return;
        }
    }
    // Taken after the waits above, so turns follow the order in which ratings are actually sent.
    // Pressing 6 and then 9 gives turns 1 and 2: the answer to 6 records it as accepted but leaves
    // 9 on screen, and if 9 then fails the page goes back to 6.
    const int turno = ++_turnoNota;
    // The boxes light up before the server answers, while the average keeps its old value until
    // the new one arrives.
    _miNota = nota;
    _refrescarNota(true);
    try {
        const double media = co_await Api::i().valorar(cancion().id, nota);
        if (!yo) co_return;
        // Set even when a newer rating is pending, because the server has taken this one and it is
        // the mark to fall back to.
        _notaAceptada = nota;
        if (turno == _turnoNota) {
            _media = media;
            _refrescarNota(true);
        }
    } catch (const ApiError& e) {
        if (!yo) co_return;
        // A later rating still on its way decides what is shown.
        if (turno == _turnoNota) {
            _miNota = _notaAceptada;
            _refrescarNota(true);
        }
        // Shown for an overtaken rating too, even though the boxes are left alone in that case.
        aviso(this, e.mensaje);
    }
}

void DetalleCancion::_refrescarNota(bool animar) {
    // Every box up to the mark is lit, so a 7 lights 1 to 7; with no mark they are all off.
    for (auto* c : _casillas)
        c->ponerEncendida(_miNota && *_miNota >= c->numero(), animar);
    for (auto* c : _casillas) {
        // An optional without a value equals no number, so with no mark every box gets the plain
        // name.
        const QString nombre = _miNota == c->numero()
                                   ? QStringLiteral("Valorar con %1, tu valoración").arg(c->numero())
                                   : QStringLiteral("Valorar con %1").arg(c->numero());
        c->setAccessibleName(nombre);
    }
    // The listener's own mark is enough to show the summary, so the first rating of a song makes
    // it appear before the server has answered.
    const bool visible = _datos.detalle.ratingCount > 0 || _miNota.has_value();
    _resumenNota->setVisible(visible);
    const QString media = textoMedia(_media);
    const qint64 n = cuentaValoraciones(_datos.detalle, _miNota);
    _etiquetaMedia->setText(QStringLiteral(" %1").arg(media));
    _etiquetaCuenta->setText(QStringLiteral("  (%1)").arg(n));
    _resumenNota->setAccessibleName(
        QStringLiteral("Media %1 de %2 %3").arg(media).arg(n).arg(n == 1 ? "valoración" : "valoraciones"));
}

void DetalleCancion::_disponer() {
    // The arrangement follows the window's width and not the page's own, which may be smaller.
    const int anchoVentana = window() ? window()->width() : width();
    const bool ancha = anchoVentana > kAnchoAncho;
    // A resize that stays on the same side of the limit changes nothing, which spares making the
    // cover again at every step of a drag. _dispuesta lets the very first call through, when
    // _ancha does not yet reflect a layout.
    if (_dispuesta && ancha == _ancha) return;
    _dispuesta = true;
    _ancha = ancha;

    _fila->setDirection(ancha ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _fila->setSpacing(ancha ? kHuecoColumnas : kHuecoSeccion);
    if (ancha)
        _info->setFixedWidth(kColumnaInfo);
    else {
        // setFixedWidth sets both the minimum and the maximum, so both must be released or the
        // column would keep its wide size in the narrow arrangement.
        _info->setMinimumWidth(0);
        _info->setMaximumWidth(QWIDGETSIZE_MAX);
    }

    // The cover is made at the size it is shown, so it decodes at that size.
    auto* mp = static_cast<QHBoxLayout*>(_marcoPortada->layout());
    // takeAt gives up the item but does not delete its widget, so both are deleted here. Otherwise
    // the old cover would stay in the frame beside the new one.
    while (QLayoutItem* it = mp->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    const int lado = ancha ? kPortadaAncha : kPortadaEstrecha;
    auto* portada = Cover::song(cancion(), lado, _ctx, kRadioPortada, _marcoPortada);
    portada->setObjectName(QStringLiteral("portadaCancion"));
    portada->setAccessibleName(QStringLiteral("Portada de %1").arg(cancion().title));
    mp->addWidget(portada, 0, Qt::AlignHCenter);

    // Hidden only when the page is narrow and the song has no lyrics.
    _seccionLetra->setVisible(ancha || _seccionLetra->property("conLetra").toBool());
    _cajaLetra->setFixedHeight(ancha ? kAltoLetraAncha : kAltoLetraEstrecha);
}

void DetalleCancion::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _disponer();
}

void DetalleCancion::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Runs on show as well, since the page may by then be in a different window from the one
    // measured at the last resize.
    _disponer();
}

// ---------------------------------------------------------------------------
// PantallaCancion

PantallaCancion::PantallaCancion(const Contexto& ctx, qint64 id, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _id(id) {
    setObjectName(QStringLiteral("pantallaCancion"));
    setAccessibleName(QStringLiteral("Canción"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new BarraSuperior({}, this));
    // The loader takes two functions, one to fetch and one to build the content. The fetch
    // captures only the id, so it does not need the page to be alive, while the builder uses the
    // page's context.
    _cargando = new Cargando<DatosCancion>([id] { return cargarCancion(id); },
                                           [this](const DatosCancion& d, Cargando<DatosCancion>::Recargar) {
                                               return new DetalleCancion(_ctx, d);
                                           },
                                           this);
    v->addWidget(_cargando, 1);
}

DetalleCancion* PantallaCancion::detalle() const {
    // Gives null while the loader's content is something other than a detail, so callers must
    // check it.
    return qobject_cast<DetalleCancion*>(_cargando->contenido());
}

QCoro::Task<> PantallaCancion::recargar() {
    return _cargando->recargar();
}

}  // namespace lunavox::ui
