// The home screen's pieces that stand on their own: the texts and colours it
// derives, the generated mixes and how they play, "Sorpréndeme", and the mix
// and artist pictures.

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "api.h"
#include "audio/handler.h"
#include "downloads.h"
#include "nombres.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/screens/inicio.h"

namespace lunavox::ui::inicio {

namespace {

constexpr QColor kColorOpening{0x3B, 0x6F, 0xE0};
constexpr QColor kColorEnding{0x8B, 0x5C, 0xF6};
constexpr QColor kColorOst{0x10, 0xB9, 0x81};
constexpr QColor kColorObraPorDefecto = theme::kAzul;

// Serves both as the page size asked for and as the divisor that counts pages in sorprender; the
// two uses must stay equal, or the page drawn could lie past the last one.
constexpr int kPaginaSorpresa = 50;
constexpr int kLimiteMix = 80;
constexpr int kPortadasMix = 3;
constexpr int kObrasConMix = 4;
constexpr double kMezclaOscura = 0.5;
constexpr double kMezclaArtista = 0.6;

// The mix picture, as drawn at 150 × 150.
constexpr double kLadoPortadaMix = 150;
constexpr double kRadioPortadaMix = 8;
constexpr double kLadoCoverMix = 78;
constexpr double kRadioCoverMix = 6;
constexpr double kGiroBase = 0.22;
constexpr double kGiroPaso = 0.14;
constexpr double kDerechaBase = -8;
constexpr double kDerechaPaso = 26;
constexpr double kAbajoBase = -6;
constexpr double kAbajoPaso = 14;
constexpr double kTamEtiquetaMix = 19;
constexpr double kTamEtiquetaMixMinimo = 13;
constexpr double kTamMarcaMix = 10;
constexpr QColor kSombraCoverMix{0, 0, 0, 22};  // per layer; four layers make the soft edge
constexpr QColor kSombraEtiquetaMix{0, 0, 0, 150};
constexpr QColor kFondoMarcaMix{0, 0, 0, 115};

constexpr double kTamInicialArtista = 50.4;

const QString& textoSinCanciones() {
    static const QString t = QStringLiteral("No se encontró ninguna canción.");
    return t;
}

// The first `n` covers that are present, in list order.
QList<std::optional<QString>> primerasPortadas(const QList<Song>& canciones, int n = kPortadasMix) {
    QList<std::optional<QString>> r;
    for (const Song& s : canciones) {
        if (r.size() >= n) break;
        if (s.cover && !s.cover->isEmpty()) r.append(s.cover);
    }
    return r;
}

// Joins the songs of every section with this id in feed order, repeats included. An id that is not
// there gives an empty list, which is how construirMixes leaves out the discovery mix.
QList<Song> cancionesDeSecciones(const HomeData& datos, const QString& id) {
    QList<Song> r;
    for (const HomeSection& s : datos.sections)
        if (s.id == id) r += s.songs;
    return r;
}

QColor deColor(const Color& c) {
    return QColor::fromRgba(c.rgba());
}

// A mix's load, written as a plain function so that its arguments live in its
// frame rather than in a lambda's captures.
QCoro::Task<QList<Song>> devolverMezcladas(QList<Song> canciones, std::function<void(QList<Song>&)> mezclar) {
    // canciones is a copy, so the list held by the mix keeps its order and each load shuffles
    // afresh.
    mezclar(canciones);
    co_return canciones;
}

QCoro::Task<QList<Song>> cargarFavoritas(std::function<void(QList<Song>&)> mezclar) {
    QList<Song> canciones = co_await Api::i().favoritas();
    mezclar(canciones);
    co_return canciones;
}

// The order is drawn at load time, not when the mix is built, so two taps on the same work may ask
// for different songs. Errors from the request pass through to sonar.
QCoro::Task<QList<Song>> cargarObra(qint64 obra, Azar azar, std::function<void(QList<Song>&)> mezclar) {
    OpcionesCanciones o;
    o.obra = obra;
    o.orden = azar(0, 1) == 0 ? QStringLiteral("plays") : QStringLiteral("recent");
    PaginaCanciones pagina = co_await Api::i().canciones(kLimiteMix, o);
    mezclar(pagina.songs);
    co_return pagina.songs;
}

QCoro::Task<QList<Song>> cargarTipo(QString tipo, std::function<void(QList<Song>&)> mezclar) {
    OpcionesCanciones o;
    o.tipo = tipo;
    PaginaCanciones pagina = co_await Api::i().canciones(kLimiteMix, o);
    mezclar(pagina.songs);
    co_return pagina.songs;
}

// The first character as the listener reads it (a surrogate pair stays whole).
QString primerCaracter(const QString& texto) {
    // Callers must not use the result's length to skip the first character of the source: toUpper
    // may lengthen it, as "ß" becomes "SS".
    if (texto.isEmpty()) return {};
    const int n = texto.at(0).isHighSurrogate() && texto.size() > 1 ? 2 : 1;
    return texto.left(n).toUpper();
}

}  // namespace

Azar azarDelSistema() {
    return [](int desde, int hasta) {
        if (hasta <= desde) return desde;
        // The upper end of bounded is exclusive, hence the + 1; in qint64 it cannot overflow even
        // when hasta is the largest int. azar(0, 1) thus gives 0 or 1.
        return int(QRandomGenerator::global()->bounded(qint64(desde), qint64(hasta) + 1));
    };
}

// Copies of the returned function share one engine, so a draw through one moves the sequence on
// for the others. The seed is the day of the month alone: the 5th of any month starts the same
// sequence.
Azar azarDelDia(int diaDelMes) {
    auto generador = std::make_shared<std::mt19937>(quint32(diaDelMes));
    return [generador](int desde, int hasta) {
        if (hasta <= desde) return desde;
        std::uniform_int_distribution<int> d(desde, hasta);
        return d(*generador);
    };
}

QString saludo(int hora) {
    if (hora >= 6 && hora <= 13) return QStringLiteral("Buenos días");
    if (hora >= 14 && hora <= 20) return QStringLiteral("Buenas tardes");
    return QStringLiteral("Buenas noches");
}

QColor colorSeccion(const QString& id) {
    if (id == QLatin1String("opening")) return kColorOpening;
    if (id == QLatin1String("ending")) return kColorEnding;
    if (id == QLatin1String("ost")) return kColorOst;
    if (id == QLatin1String("forYou")) return theme::kAcento;
    if (id == QLatin1String("recent")) return theme::kAzul;
    return theme::kVioleta;
}

// "Mix de tus favoritas" loses "Mix ", then "de ", and ends as "Tus favoritas"; "Mix de Openings"
// ends as "Openings". If nothing is left it returns early, because at(0) needs at least one
// character.
QString etiqueta(const QString& titulo) {
    QString t = titulo;
    qsizetype i = t.indexOf(QLatin1String("Mix "));
    if (i >= 0) t.remove(i, 4);
    i = t.indexOf(QLatin1String("de "));
    if (i >= 0) t.remove(i, 3);
    if (t.isEmpty()) return t;
    return primerCaracter(t) + t.mid(t.at(0).isHighSurrogate() && t.size() > 1 ? 2 : 1);
}

int columnasRapidos(int anchoVentana) {
    if (anchoVentana > 1100) return 4;
    if (anchoVentana > 700) return 3;
    return 2;
}

bool cabeceraEnUnaLinea(bool conSesion, int anchoVentana) {
    return !conSesion || anchoVentana >= 600;
}

// Builds the cards in page order: for a signed-in listener, discovery if it has songs and then
// favourites; next, up to four works; last, the three types. The types are added without
// conditions, so the list is never empty. Nothing is fetched here: each mix holds a cargar that
// obtains its songs when called.
QList<Mix> construirMixes(const HomeData& datos, bool conSesion, Azar azar,
                          std::function<void(QList<Song>&)> mezclar) {
    QList<Mix> mixes;
    if (conSesion) {
        const QList<Song> paraTi = cancionesDeSecciones(datos, QStringLiteral("forYou"));
        if (!paraTi.isEmpty()) {
            Mix m;
            m.titulo = QStringLiteral("Descubrimiento");
            m.subtitulo = QStringLiteral("Canciones que aún no has escuchado");
            m.colores = {theme::kVioleta, theme::kAzul};
            m.portadas = primerasPortadas(paraTi);
            m.cargar = [paraTi, mezclar] { return devolverMezcladas(paraTi, mezclar); };
            mixes.append(m);
        }
        Mix f;
        f.titulo = QStringLiteral("Mix de tus favoritas");
        f.subtitulo = QStringLiteral("Tus ♥, en otro orden");
        f.colores = {theme::kAcento, theme::kVioleta};
        // The favourites are not fetched until cargar runs, so the picture borrows the covers of
        // the recent songs.
        f.portadas = primerasPortadas(cancionesDeSecciones(datos, QStringLiteral("recent")));
        f.cargar = [mezclar] { return cargarFavoritas(mezclar); };
        mixes.append(f);
    }
    for (int i = 0; i < std::min<qsizetype>(kObrasConMix, datos.works.size()); ++i) {
        const Work& w = datos.works.at(i);
        const std::optional<Color> c = colorHex(w.color);
        const QColor color = c ? deColor(*c) : kColorObraPorDefecto;
        Mix m;
        m.titulo = QStringLiteral("Mix %1").arg(w.name);
        m.subtitulo = QStringLiteral("%1 canciones para elegir").arg(w.songCount);
        m.colores = {color, theme::mezcla(color, theme::kFondo, kMezclaOscura)};
        // One entry even when the work has no cover: the empty optional stays, and PortadaMix
        // paints a marker in its place.
        m.portadas = {w.cover};
        // The closure may run after datos is gone, so it takes the id by value and not w, a
        // reference into datos.works.
        const qint64 id = w.id;
        m.cargar = [id, azar, mezclar] { return cargarObra(id, azar, mezclar); };
        mixes.append(m);
    }
    const std::pair<const char*, const char*> tipos[] = {
        {"opening", "Openings"}, {"ending", "Endings"}, {"ost", "Bandas sonoras"}};
    for (const auto& [tipo, nombre] : tipos) {
        // The same word is the colour key, the section id for the covers and the filter sent by
        // cargarTipo, so the three have to agree.
        const QString t = QString::fromLatin1(tipo);
        const QColor color = deColor(LV::tipo(t));
        Mix m;
        m.titulo = QStringLiteral("Mix de %1").arg(QString::fromUtf8(nombre));
        m.subtitulo = QStringLiteral("Los mejores, sin parar");
        m.colores = {color, theme::mezcla(color, theme::kFondo, kMezclaOscura)};
        m.portadas = primerasPortadas(cancionesDeSecciones(datos, t));
        m.cargar = [t, mezclar] { return cargarTipo(t, mezclar); };
        mixes.append(m);
    }
    return mixes;
}

// mix is taken by value so that cargar and its captures last in the coroutine's frame until the
// load ends. The page can be destroyed meanwhile, hence the QPointer and the test before each
// aviso. audio is checked for null only, so it must outlive the load. ApiError messages reach the
// listener; other standard exceptions go to the log alone.
QCoro::Task<> sonar(QWidget* contexto, Mix mix, MusicHandler* audio) {
    QPointer<QWidget> ctx(contexto);
    try {
        QList<Song> canciones = co_await mix.cargar();
        if (canciones.isEmpty()) {
            if (ctx) aviso(ctx, QStringLiteral("Este mix está vacío por ahora"));
            co_return;
        }
        // cargar has already run mezclar, so the cut keeps a mixed selection, not the head of the
        // server's order.
        if (canciones.size() > kCancionesMix) canciones.resize(kCancionesMix);
        if (audio) co_await audio->reproducirLista(std::move(canciones), mix.titulo);
    } catch (const ApiError& e) {
        if (ctx) aviso(ctx, e.mensaje);
    } catch (const std::exception& e) {
        qDebug() << "El mix no se pudo leer:" << e.what();
    }
}

QCoro::Task<> sorprender(QWidget* contexto, MusicHandler* audio, Azar azar) {
    QPointer<QWidget> ctx(contexto);
    try {
        const PaginaCanciones muestra = co_await Api::i().canciones(1);
        // Division rounded up: 101 songs give (101 + 49) / 50 = 3 pages. A total of 0 gives 0, and
        // max lifts it to 1, so azar receives a valid range.
        const qint64 paginas = std::max<qint64>(1, (muestra.total + kPaginaSorpresa - 1) / kPaginaSorpresa);
        OpcionesCanciones o;
        o.pagina = azar(1, int(std::min<qint64>(paginas, std::numeric_limits<int>::max())));
        const PaginaCanciones pagina = co_await Api::i().canciones(kPaginaSorpresa, o);
        // Thrown to reach the ApiError handler below, which shows this text to the listener.
        if (pagina.songs.isEmpty()) throw ApiError(textoSinCanciones(), 0, false);
        const Song elegida = pagina.songs.at(azar(0, int(pagina.songs.size()) - 1));
        QList<Song> relacionadas;
        try {
            relacionadas = co_await Api::i().relacionadas(elegida.id);
        } catch (...) {
            // Without related songs the chosen one still plays on its own.
        }
        // The chosen song heads the list, and a repeat of it among the related ones is skipped by
        // id.
        QList<Song> lista{elegida};
        for (const Song& s : relacionadas)
            if (s.id != elegida.id) lista.append(s);
        if (audio) co_await audio->reproducirLista(std::move(lista), QStringLiteral("Sorpréndeme"));
        if (ctx) aviso(ctx, QStringLiteral("Suena «%1»").arg(elegida.title));
    } catch (const ApiError& e) {
        if (ctx) aviso(ctx, e.mensaje);
    } catch (const std::exception& e) {
        qDebug() << "La sorpresa no se pudo leer:" << e.what();
    }
}

// ---------------------------------------------------------------------------

PortadaMix::PortadaMix(const Mix& mix, const Contexto&, QWidget* padre)
    : QWidget(padre), _colores(mix.colores), _etiqueta(inicio::etiqueta(mix.titulo)) {
    for (const auto& p : mix.portadas)
        if (_direcciones.size() < kPortadasMix) _direcciones.append(p);
    setFixedSize(int(kLadoPortadaMix), int(kLadoPortadaMix));
    setAccessibleName(_etiqueta);
    // The loader is shared, so keys this picture is not waiting for are ignored. With this as the
    // context, the connection ends with the widget.
    connect(&Imagenes::i(), &Imagenes::lista, this, [this](const QString& clave) {
        if (_esperando.contains(clave)) {
            _esperando.remove(clave);
            update();
        }
    });
}

// On the 150 square, cover 0 has its right edge at 150 + 8 = 158 and its bottom at 156, so it
// hangs over the corner and the frame's clip trims it. Each further cover moves 26 left and 14 up:
// the left top corners are (80, 78), (54, 64) and (28, 50).
QRectF PortadaMix::rectPortada(int i, const QSizeF& lado) {
    const double derecha = lado.width() - (kDerechaPaso * i + kDerechaBase);
    const double abajo = lado.height() - (kAbajoPaso * i + kAbajoBase);
    return QRectF(derecha - kLadoCoverMix, abajo - kLadoCoverMix, kLadoCoverMix, kLadoCoverMix);
}

double PortadaMix::giroPortada(int i) {
    return kGiroBase - kGiroPaso * i;
}

void PortadaMix::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    QPainterPath marco;
    marco.addRoundedRect(r, kRadioPortadaMix, kRadioPortadaMix);
    p.setClipPath(marco);

    QLinearGradient g(r.topLeft(), r.bottomRight());
    const auto n = _colores.size();
    // The stops are spread evenly: three colours fall at 0, 0.5 and 1. A single colour goes at 0,
    // which avoids dividing zero by zero.
    for (qsizetype i = 0; i < n; ++i)
        g.setColorAt(n == 1 ? 0 : double(i) / double(n - 1), _colores.at(i));
    p.fillRect(r, n ? QBrush(g) : QBrush(theme::kSuperficieAlta));

    // The first cover lies in front, so the fan is drawn back to front.
    const int lado = qRound(kLadoCoverMix * devicePixelRatioF());
    for (int i = int(_direcciones.size()) - 1; i >= 0; --i) {
        const QRectF c = rectPortada(i, r.size());
        p.save();
        p.translate(c.center());
        p.rotate(qRadiansToDegrees(giroPortada(i)));
        const QRectF local(-c.width() / 2, -c.height() / 2, c.width(), c.height());
        // A soft shadow: a few widening, fading rounded squares below the cover.
        p.setPen(Qt::NoPen);
        // The squares measure 86, 84, 82 and 80 and overlap, so the outer rim gets one layer and
        // the middle all four, about 30% black.
        for (int k = 4; k >= 1; --k) {
            p.setBrush(kSombraCoverMix);
            p.drawRoundedRect(local.translated(0, 3).adjusted(-k, -k, k, k), kRadioCoverMix + k,
                              kRadioCoverMix + k);
        }
        std::optional<QImage> img;
        if (const auto& d = _direcciones.at(i); d && !d->isEmpty()) {
            // An empty result leaves the marker for now, and the key is noted so that the lista
            // signal repaints. Request and key must use the same lado, or the two would not match.
            img = Imagenes::i().pedir(*d, lado);
            if (!img) _esperando.insert(Imagenes::clave(*d, lado));
        }
        if (img && !img->isNull())
            pintarImagenRedondeada(p, local, kRadioCoverMix, *img);
        else
            pintarMarcador(p, local, kRadioCoverMix, kTinteCover, QStringLiteral("music_note"),
                           kLadoCoverMix * 0.4);
        p.restore();
    }

    // The label at the top left, with a dark shadow under it: two lines at
    // most, in a size at which its longest word fits.
    const QRectF caja = r.adjusted(theme::kEspacioM, theme::kEspacioM - 2, -theme::kEspacioM, 0);
    QFont f = theme::fuente(kTamEtiquetaMix, QFont::Black);
    const QStringList palabras = _etiqueta.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Tries sizes 19 down to 13 and stops at the first that fits. If a word is too wide even at
    // 13, f stays there and the wrap mode below breaks the word.
    for (double tam = kTamEtiquetaMix; tam >= kTamEtiquetaMixMinimo; tam -= 1) {
        theme::ponerTamano(f, tam);
        const QFontMetricsF fm(f);
        double ancha = 0;
        for (const QString& w : palabras)
            ancha = std::max(ancha, fm.horizontalAdvance(w));
        if (ancha <= caja.width()) break;
    }
    const QFontMetricsF fm(f);
    QTextLayout capa(_etiqueta, f);
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    capa.setTextOption(opcion);
    capa.beginLayout();
    QStringList lineas;
    int inicioUltima = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine l = capa.createLine();
        if (!l.isValid()) break;
        l.setLineWidth(caja.width());
        inicioUltima = l.textStart();
        lineas.append(_etiqueta.mid(l.textStart(), l.textLength()));
    }
    // Asking for one more line tells whether text is left over; it has to happen before endLayout
    // closes the layout.
    const bool sobra = capa.createLine().isValid();
    capa.endLayout();
    // Elides from the start of the last line to the end of the label: the line's own text already
    // fits and would get no ellipsis.
    if (!lineas.isEmpty() && sobra)
        lineas.last() = fm.elidedText(_etiqueta.mid(inicioUltima).trimmed(), Qt::ElideRight, caja.width());
    p.setFont(f);
    for (int i = 0; i < lineas.size(); ++i) {
        const QRectF linea(caja.left(), caja.top() + i * fm.lineSpacing(), caja.width(), fm.lineSpacing());
        p.setPen(kSombraEtiquetaMix);
        p.drawText(linea.translated(0, 1.5), Qt::AlignLeft | Qt::AlignVCenter, lineas.at(i).trimmed());
        p.setPen(theme::kTexto);
        p.drawText(linea, Qt::AlignLeft | Qt::AlignVCenter, lineas.at(i).trimmed());
    }

    // "MIX" at the bottom left.
    QFont fm2 = theme::fuente(kTamMarcaMix, QFont::ExtraBold);
    // The spacing has to be set before m2 is built, because the pill's width comes from that
    // measure.
    fm2.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(fm2);
    const QFontMetricsF m2(fm2);
    const QString mix = QStringLiteral("MIX");
    const QSizeF t(m2.horizontalAdvance(mix) + theme::kEspacioS * 1.5, m2.height() + theme::kEspacioXs);
    const QRectF marca(theme::kEspacioM, r.height() - theme::kEspacioM - t.height(), t.width(), t.height());
    p.setBrush(kFondoMarcaMix);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(marca, theme::kRadioAzulejo, theme::kRadioAzulejo);
    p.setPen(theme::kTexto);
    p.drawText(marca, Qt::AlignCenter, mix);
}

// ---------------------------------------------------------------------------

PortadaArtista::PortadaArtista(QString nombre, QWidget* padre)
    : QWidget(padre),
      _nombre(std::move(nombre)),
      _inicial(inicialDe(_nombre)),
      _color(theme::colorDeNombre(_nombre)) {
    setAccessibleName(_nombre);
}

void PortadaArtista::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The largest centred square: a 120 × 150 widget gets a disc of 120 that starts at y = 15.
    const double lado = std::min(width(), height());
    const QRectF r((width() - lado) / 2, (height() - lado) / 2, lado, lado);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, _color);
    g.setColorAt(1, theme::mezcla(_color, theme::kFondo, kMezclaArtista));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(r);
    // The constant is the size for a disc of 120 and scales with it, so a disc of 60 gets 25.2.
    p.setFont(theme::fuente(kTamInicialArtista * lado / 120.0, QFont::Black));
    p.setPen(theme::kTexto);
    p.drawText(r, Qt::AlignCenter, _inicial);
}

}  // namespace lunavox::ui::inicio
