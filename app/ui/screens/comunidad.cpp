/*
 * Runs the community chat: it loads the room, polls for newer messages, paints them as bubbles and
 * sends what the user writes. A message lives in _mensajes and, at the same index, as an Entrada
 * in the model's filas, while _ids guards against duplicates. Painting, measuring and hit testing
 * share one layout function, maquetar, whose result is cached in the row and must be marked stale
 * when the window's width changes. Network work is done in coroutines, which check after a wait
 * that the screen still exists; loads also carry a turn number so that a late answer cannot
 * replace a newer one.
 */
#include "comunidad.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include "api.h"
#include "lanzar.h"
#include "plataforma/abridor_url.h"
#include "plataforma/portapapeles.h"
#include "plataforma/registro.h"
#include "session.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/componentes.h"
#include "ui/componentes_paginas.h"
#include "ui/escritura.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"
#include "ui/menus.h"
#include "ui/nav.h"
#include "ui/pulsacion.h"
#include "ui/screens/login.h"
#include "ui/screens/notificaciones.h"
#include "ui/scroll.h"
#include "ui/texto_emoji.h"

namespace lunavox::ui {

namespace comunidad {

namespace {
// Indexed from zero, so callers subtract one from QDate::month(): month 3 reads entry 2, "marzo".
const QStringList& meses() {
    static const QStringList m{
        QStringLiteral("enero"),   QStringLiteral("febrero"),   QStringLiteral("marzo"),
        QStringLiteral("abril"),   QStringLiteral("mayo"),      QStringLiteral("junio"),
        QStringLiteral("julio"),   QStringLiteral("agosto"),    QStringLiteral("septiembre"),
        QStringLiteral("octubre"), QStringLiteral("noviembre"), QStringLiteral("diciembre")};
    return m;
}
}  // namespace

// Names the day a message belongs to, counted from that day to `hoy`. A missing or invalid date
// gives an empty string, which paint later shows as a plain rule with no label. A date after `hoy`
// gives a negative count and falls through to the full form.
QString textoDia(const std::optional<QDateTime>& cuando, const QDate& hoy) {
    if (!cuando || !cuando->isValid()) return {};
    const QDate dia = cuando->date();
    const qint64 dias = dia.daysTo(hoy);
    if (dias == 0) return QStringLiteral("Hoy");
    if (dias == 1) return QStringLiteral("Ayer");
    QString t = QStringLiteral("%1 de %2").arg(dia.day()).arg(meses().at(dia.month() - 1));
    // The year is added just when it differs: in 2024, 5 March 2024 reads "5 de marzo" and 5 March
    // 2023 reads "5 de marzo de 2023".
    if (dia.year() != hoy.year()) t += QStringLiteral(" de %1").arg(dia.year());
    return t;
}

// A separator goes above the first message, above a change of calendar day, and wherever either
// neighbour lacks a date, because then the day cannot be compared.
bool conSeparador(const Comentario& m, const Comentario* anterior) {
    if (!anterior) return true;
    if (!m.createdAt || !anterior->createdAt) return true;
    return m.createdAt->date() != anterior->createdAt->date();
}

// Tells whether a message joins the bubble group above it: same day, same author and close in
// time. The separator test has to come first, since it rules out a null `anterior` and missing
// dates, both of which are dereferenced below.
bool continuaGrupo(const Comentario& m, const Comentario* anterior) {
    if (conSeparador(m, anterior)) return false;
    if (anterior->user.id != m.user.id) return false;
    // Whole minutes, as a clock reads them: 4:59 apart still groups.
    const qint64 minutos = anterior->createdAt->secsTo(*m.createdAt) / 60;
    // The division has already dropped the seconds, so a gap of kMinutosGrupo minutes and 59
    // seconds still joins the group and the next second starts a new one.
    return minutos <= kMinutosGrupo;
}

QString textoHora(const std::optional<QDateTime>& cuando) {
    if (!cuando || !cuando->isValid()) return {};
    const QTime t = cuando->time();
    // The hour is left unpadded and the minute is padded to two digits, so five past nine reads
    // "9:05".
    return QStringLiteral("%1:%2").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QColor colorAutor(qint64 id) {
    static const QColor paleta[] = {QColor(0xFF, 0x8F, 0xA3), QColor(0x8F, 0xB3, 0xFF),
                                    QColor(0xC7, 0x9B, 0xFF), QColor(0x7F, 0xE0, 0xB0),
                                    QColor(0xFF, 0xC6, 0x6E)};
    // In C++ the remainder of a negative number is negative or zero, so 5 is added before the
    // second remainder. An id of -7 gives -2, then 3, then entry 3; an id of 7 gives 2, then 7,
    // then entry 2.
    return paleta[((id % 5) + 5) % 5];
}

// Splits a body into plain text, mentions and links, in order and without empty pieces. "hola
// @ana!" becomes the text "hola ", the mention "ana" and the text "!". The @ is left out of a
// mention's text so that it can serve directly as a username; whoever shows it puts the @ back.
QList<Trozo> trocear(const QString& cuerpo) {
    static const QRegularExpression patron(QStringLiteral("@([A-Za-z0-9_]{3,50})|(https?://\\S+)"));
    QList<Trozo> r;
    qsizetype desde = 0;
    auto it = patron.globalMatch(cuerpo);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The text between the previous match and this one. Two matches side by side, or a match
        // at the very start, leave nothing here and add no piece.
        if (m.capturedStart() > desde)
            r.append({Trozo::Tipo::Texto, cuerpo.mid(desde, m.capturedStart() - desde)});
        // Group 1 reports a start of -1 when it took no part in the match, which means that the
        // link half of the pattern matched.
        if (m.capturedStart(1) >= 0)
            r.append({Trozo::Tipo::Mencion, m.captured(1)});
        else
            r.append({Trozo::Tipo::Enlace, m.captured(2)});
        desde = m.capturedEnd();
    }
    // Whatever follows the last match. A body with no match at all comes out here as one text
    // piece, and an empty body gives an empty list.
    if (desde < cuerpo.size()) r.append({Trozo::Tipo::Texto, cuerpo.mid(desde)});
    return r;
}

// Decides whether a text needs the font's full shaping or can take the cheaper route. It works on
// UTF-16 units, so half of a surrogate pair (0xD800 and up) counts as needing shaping, as do
// combining accents from 0x300 and scripts such as Arabic. "¿Qué tal…?" passes as plain: é is 0xE9
// and the ellipsis is 0x2026.
bool necesitaForma(QStringView texto) {
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u < 0x300) continue;  // Latin letters, their accents precomposed
        // Dashes, quotes, ellipsis and the like, but not the invisible
        // joiners and direction marks among them.
        if (u >= 0x2010 && u <= 0x2027) continue;
        // The gap between this range and the one before leaves out the line and paragraph
        // separators and the embedding controls, 0x2028 to 0x202F, so a text holding one of them
        // is shaped in full.
        if (u >= 0x2030 && u <= 0x205E) continue;
        if (u >= 0x20A0 && u <= 0x20CF) continue;  // currency signs
        if (u == 0x2600) continue;                 // the emoji stand-in
        return true;
    }
    return false;
}

}  // namespace comunidad

namespace {

using namespace comunidad;

constexpr double kTamCuerpo = 15;
// Multiplies the font's own line height. maquetar advances by this step and centres each line
// inside it.
constexpr double kAlturaLinea = 1.35;
constexpr double kTamNombre = 13;
constexpr double kTamHora = 10.5;
// A bubble may take this share of the window, not of the list, and kAnchoBurbujaMax caps it on
// wide windows.
constexpr double kFraccionBurbuja = 0.72;
constexpr int kAnchoBurbujaMax = 560;
// The 32 pixel avatar plus an 8 pixel gap. Other people's bubbles start after this column even
// when their row has no avatar, so a group stays aligned.
constexpr int kColumnaAvatar = 40;
constexpr int kAvatarBurbuja = 32;
constexpr int kAvatarBarra = 36;
constexpr int kRadio = 16;
constexpr int kRadioPico = 4;
// The gap above a row that continues a group, against kEspacioNuevo for one that starts a group.
constexpr int kEspacioGrupo = 2;
constexpr int kEspacioNuevo = 8;
constexpr int kDesplazamientoMs = 250;
constexpr int kPulsoMs = 1400;
constexpr int kPunto = 7;
constexpr QColor kVerdeDirecto{0x22, 0xC5, 0x5E};
constexpr QColor kFondoBarra{0x0C, 0x0E, 0x15};
constexpr QColor kRosaFinal{0xD9, 0x32, 0x7A};
constexpr QColor kEnlace{0x4D, 0x7C, 0xFF};

// Writes the colour as #AARRGGBB, which keeps its alpha in a style sheet; kFondoBarra, for
// example, becomes "#ff0c0e15".
QString css(const QColor& c) {
    return c.name(QColor::HexArgb);
}

Destino perfilDe(const QString& usuario) {
    return {.tipo = Destino::Tipo::Perfil, .titulo = usuario, .clave = usuario};
}

// A missing session or a session without a user counts as not staff, so callers can pass the
// pointer unchecked.
bool esStaff(const Session* s) {
    if (!s || !s->usuario()) return false;
    const QString& rol = s->usuario()->role;
    return rol == QLatin1String("admin") || rol == QLatin1String("moderator");
}

// The room's list: a model of rows and a delegate that paints each row from
// a layout made once per width, so a long session costs a few hundred small
// records and only the rows in view are painted.

struct Maqueta {
    // Doubles as the stale mark: setting it to -1 makes maquetar place the row again, while `capa`
    // stays available for reuse. The rectangles and points below are measured from the row's own
    // top left corner, not from the viewport's.
    int ancho = -1;  // the viewport width it was made for
    int alto = 0;
    QRect burbuja;
    QRect avatar;  // empty: none
    QPoint nombre;
    QPoint texto;
    QRect hora;
    std::shared_ptr<QTextLayout> capa;
    // Kept apart from `ancho` because different viewport widths can lead to the same line width,
    // for instance once the bubble has reached its maximum. The text layout is then still good.
    int anchoTexto = -1;  // the line width `capa` was made for
    double altoTexto = 0, naturalTexto = 0;
    // The short texts, shaped once: painting only stamps their glyphs.
    QStaticText nombreFijo, horaFijo, diaFijo;
    int anchoNombre = 0;
};

// One row of the list: the message with its grouping flags, the body split and prepared for
// layout, and the cached layout itself.
struct Entrada {
    FilaChat f;
    QList<Trozo> trozos;
    TextoConEmoji cuerpo;           // the body as laid out
    QList<QPair<int, int>> rangos;  // each piece's start and length in the laid-out body
    QList<QTextLayout::FormatRange> formatos;
    QString horaTexto;
    // Mutable because the layout is filled in on demand from the delegate's const measuring and
    // painting methods.
    mutable Maqueta maqueta;
};

QFont fuenteCuerpo() {
    static const QFont f = theme::fuente(kTamCuerpo);
    return f;
}
// Shaping a message with the text font is most of the time a busy room
// spends on each new message, and for plain Latin text it only nudges the
// spacing of some letter pairs by a fraction of a pixel.
QFont fuenteCuerpoSinForma() {
    static const QFont f = [] {
        QFont g = fuenteCuerpo();
        // Adds the flag to the font's existing strategy instead of replacing it, so the other
        // strategy bits survive.
        g.setStyleStrategy(QFont::StyleStrategy(g.styleStrategy() | QFont::PreferNoShaping));
        return g;
    }();
    return f;
}
QFont fuenteNombre() {
    static const QFont f = theme::fuente(kTamNombre, QFont::ExtraBold);
    return f;
}
QFont fuenteHora() {
    static const QFont f = theme::fuente(kTamHora);
    return f;
}
QFont fuenteSeparador() {
    static const QFont f = theme::fuente(11.5, QFont::Bold);
    return f;
}

constexpr int kAltoSeparador = 32;
constexpr int kRellenoX = 12;
constexpr int kRellenoArriba = 8;
constexpr int kRellenoAbajo = 6;
constexpr int kAltoNombre = 18;
constexpr int kAltoHora = 14;

}  // namespace

// A flat list whose rows the screen edits directly. The begin and end calls are made public for
// that reason: a change to the number of entries in `filas` has to sit between the matching pair,
// or the view's row count stops agreeing with the model.
class ModeloChat : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    QList<Entrada> filas;
    using QAbstractListModel::beginInsertRows;
    using QAbstractListModel::beginRemoveRows;
    using QAbstractListModel::beginResetModel;
    using QAbstractListModel::endInsertRows;
    using QAbstractListModel::endRemoveRows;
    using QAbstractListModel::endResetModel;

    int rowCount(const QModelIndex& padre = {}) const override {
        // A valid parent would be a message, and messages have no children.
        return padre.isValid() ? 0 : int(filas.size());
    }
    // The delegate paints from `filas` and does not ask for these roles; they give the row as one
    // sentence, such as "Ana: hola, 9:05", for accessibility and other generic readers. A message
    // without a time leaves out the last part.
    QVariant data(const QModelIndex& i, int rol) const override {
        if (!i.isValid() || i.row() >= filas.size()) return {};
        const Entrada& e = filas[i.row()];
        if (rol == Qt::DisplayRole || rol == Qt::AccessibleTextRole) {
            const QString quien = e.f.m.mine ? QStringLiteral("Tú") : e.f.m.user.displayName;
            QString t = QStringLiteral("%1: %2").arg(quien, e.f.m.body);
            if (!e.horaTexto.isEmpty()) t += QStringLiteral(", %1").arg(e.horaTexto);
            return t;
        }
        return {};
    }
    // Builds a row from a message without laying it out, since the width is not known here. The
    // pieces are appended one at a time to `cuerpo`, and the position of each is read from the
    // text built so far, because the laid-out text may differ from the original body.
    static Entrada entrada(const FilaChat& f) {
        Entrada e;
        e.f = f;
        e.trozos = trocear(f.m.body);
        e.cuerpo = TextoConEmoji(fuenteCuerpo());
        e.horaTexto = textoHora(f.m.createdAt);
        for (const Trozo& t : e.trozos) {
            const int pos = int(e.cuerpo.texto().size());
            if (t.tipo == Trozo::Tipo::Texto) {
                e.cuerpo.anadir(t.texto);
                // Plain text gets a range too, so rangos[k] always describes trozos[k]; trozoEn
                // depends on the two lists having the same indexes. "hola @ana" gives {0, 5} and
                // {5, 4}.
                e.rangos.append({pos, int(e.cuerpo.texto().size()) - pos});
                continue;
            }
            // Mentions and links keep every character, so a press maps back to them.
            e.cuerpo.anadir(t.tipo == Trozo::Tipo::Mencion ? QStringLiteral("@") + t.texto : t.texto, false);
            const int largo = int(e.cuerpo.texto().size()) - pos;
            e.rangos.append({pos, largo});
            QTextCharFormat formato;
            formato.setFontWeight(QFont::Bold);
            if (t.tipo == Trozo::Tipo::Enlace) {
                formato.setFontUnderline(true);
                formato.setForeground(f.m.mine ? QColor(Qt::white) : kEnlace);
            } else {
                formato.setForeground(f.m.mine ? QColor(Qt::white) : theme::kAcento);
            }
            e.formatos.append({pos, largo, formato});
        }
        // The ranges that TextoConEmoji needs for its own characters are joined to those of the
        // mentions and links, because QTextLayout takes a single list.
        e.formatos += e.cuerpo.formatos();
        return e;
    }
};

class VistaChat : public QListView {
public:
    VistaChat(PantallaComunidad* pantalla, QWidget* padre) : QListView(padre), _pantalla(pantalla) {}
    PantallaComunidad* _pantalla;
    // The long press timer for the viewport. The screen's event filter feeds it presses, moves and
    // releases, so it must exist before that filter is installed.
    std::unique_ptr<Pulsacion> pulsacion;
    // The row whose bubble holds the current left press, or -1. The filter sets it on press and
    // clears it on release, and the long press callback reads it to know which message to open.
    int filaPulsada = -1;
    // The rows measured again, later; or now.
    void remedir() { scheduleDelayedItemsLayout(); }
    // Runs a pending layout at once, for callers about to read the scroll bar's range, which
    // otherwise stays as it was until the event loop gets round to it.
    void medir() { executeDelayedItemsLayout(); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QListView::resizeEvent(e);
        // Widths change the layouts: the rows are measured again.
        scheduleDelayedItemsLayout();
    }
};

namespace {

// The room a role badge takes after a name (0 for roles without one).
int anchoRol(const QString& rol) {
    // Measuring a badge means building a widget, so the width of each role is kept for the life of
    // the process.
    static QHash<QString, int> anchos;
    auto it = anchos.find(rol);
    if (it == anchos.end()) it = anchos.insert(rol, EtiquetaRol(rol).sizeHint().width());
    return it.value();
}

// A short text shaped once, with its width.
struct Corto {
    QStaticText fijo;
    int ancho = 0;
};
// The font given here must also be the painter's font when the text is drawn, or QStaticText has
// to prepare its glyphs again.
Corto hacerCorto(const QString& texto, const QFont& f) {
    Corto c;
    c.fijo.setTextFormat(Qt::PlainText);
    c.fijo.setText(texto);
    c.fijo.setPerformanceHint(QStaticText::AggressiveCaching);
    c.fijo.prepare(QTransform(), f);
    c.ancho = QFontMetrics(f).horizontalAdvance(texto);
    return c;
}
// Names, times and days repeat from row to row (the same authors, the same
// minute, the same day), so each is shaped once and the rows share it.
enum class Clase { Nombre, Hora, Dia };
// Looks up a short text by class and content; the class is part of the key because the same words
// take a different font in each. The result is returned by value, so a row keeps its copy after
// the table is emptied.
Corto corto(Clase clase, const QString& texto) {
    static QHash<QPair<int, QString>, Corto> hechos;
    const QPair<int, QString> clave{int(clase), texto};
    auto it = hechos.constFind(clave);
    if (it != hechos.cend()) return it.value();
    // Bounds the table by dropping everything at once. The check comes before the insertion, so it
    // holds at most 1001 entries.
    if (hechos.size() > 1000) hechos.clear();
    const QFont f = clase == Clase::Nombre ? fuenteNombre()
                    : clase == Clase::Hora ? fuenteHora()
                                           : fuenteSeparador();
    return hechos.insert(clave, hacerCorto(texto, f)).value();
}

// Lays `e` out for a viewport `ancho` wide in a window `ventana` wide.
const Maqueta& maquetar(const Entrada& e, int anchoVista, int ventana) {
    Maqueta& q = e.maqueta;
    // The test looks at the viewport's width alone. The window's width also shapes the bubble, so
    // a change of window has to reset `ancho`, as the screen's resizeEvent does.
    if (q.ancho == anchoVista && q.capa) return q;
    // A row whose place in its group changed keeps its body's layout.
    Maqueta previa = std::move(q);
    // The move above leaves the plain numbers holding their old values, and altoTexto is added to
    // below, so the layout has to start from a fresh one.
    q = Maqueta{};
    q.ancho = anchoVista;
    const int margen = theme::kEspacioL;
    const int ancho = std::max(0, anchoVista - 2 * margen);
    const bool mio = e.f.m.mine;
    // The author's name and avatar appear on the first bubble of someone else's group; own
    // messages have neither.
    const bool primera = !mio && !e.f.continua;
    // The widest bubble allowed is the smallest of the fixed cap, the share of the window and the
    // room in the row, but at least 60. With a roomy viewport, a window of 1000 gives 720 and is
    // capped at 560, while a window of 500 gives 360 and leaves 336 for the text after both
    // paddings.
    const int anchoMax = std::max(60, std::min({kAnchoBurbujaMax, int(ventana * kFraccionBurbuja),
                                                ancho - (mio ? 0 : kColumnaAvatar)}));
    const int anchoTexto = anchoMax - 2 * kRellenoX;

    // The body's line breaks depend on the line width and nothing else that changes here, so an
    // equal width lets the shaped text move across. This is the usual case when a row merely gains
    // a separator or a name.
    if (previa.capa && previa.anchoTexto == anchoTexto) {
        q.capa = std::move(previa.capa);
        q.altoTexto = previa.altoTexto;
        q.naturalTexto = previa.naturalTexto;
    } else {
        auto capa = std::make_shared<QTextLayout>(
            e.cuerpo.texto(), necesitaForma(e.cuerpo.texto()) ? fuenteCuerpo() : fuenteCuerpoSinForma());
        // Painting reuses the shaped glyphs instead of shaping the text again.
        capa->setCacheEnabled(true);
        QTextOption op;
        // Breaks between words where possible and inside a word otherwise, so a long link cannot
        // run out of the bubble.
        op.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        capa->setTextOption(op);
        capa->setFormats(e.formatos);
        // Measured with the normal body font even when the text uses the unshaped one, so the line
        // step is the same in both cases.
        const QFontMetricsF fm(fuenteCuerpo());
        const double paso = fm.height() * kAlturaLinea;
        capa->beginLayout();
        for (QTextLine l = capa->createLine(); l.isValid(); l = capa->createLine()) {
            l.setLineWidth(anchoTexto);
            // Centres the line in its step. With a font height of 20 the step is 27, so the first
            // line sits at 3.5, the second at 30.5, and two lines measure 54.
            l.setPosition(QPointF(0, q.altoTexto + (paso - fm.height()) / 2));
            q.naturalTexto = std::max(q.naturalTexto, l.naturalTextWidth());
            q.altoTexto += paso;
        }
        capa->endLayout();
        q.capa = std::move(capa);
    }
    q.anchoTexto = anchoTexto;
    const double y = q.altoTexto, natural = q.naturalTexto;

    // Rounded up, since a bubble a fraction of a pixel too narrow would not hold its text.
    int anchoContenido = int(std::ceil(natural));
    Corto nombre;
    if (primera) {
        nombre = corto(Clase::Nombre, unaLinea(e.f.m.user.displayName));
        // Staff names reserve 40 pixels for the badge. The request is limited to the text width,
        // so a very long name widens the bubble to its maximum and no further.
        anchoContenido =
            std::max(anchoContenido, std::min(nombre.ancho + (e.f.m.user.esStaff() ? 40 : 0), anchoTexto));
    }
    const Corto hora = corto(Clase::Hora, e.horaTexto);
    anchoContenido = std::max(anchoContenido, hora.ancho);
    // The bubble hugs the widest of body, name and time, so a short "ok" gets a small bubble that
    // still has room for its time.
    const int anchoBurbuja = std::min(anchoMax, anchoContenido + 2 * kRellenoX);

    int top = e.f.continua ? kEspacioGrupo : kEspacioNuevo;
    if (e.f.separador) top += kAltoSeparador;
    // For someone's first bubble with 54 pixels of text this is 8 + 18 + 54 + 14 + 6 = 100. With a
    // separator above it, `top` is 8 + 32 = 40 and the whole row measures 140.
    const int altoBurbuja =
        kRellenoArriba + (primera ? kAltoNombre : 0) + int(std::ceil(y)) + kAltoHora + kRellenoAbajo;
    // Own bubbles are pushed against the right margin; the others start after the avatar column on
    // the left.
    const int x = margen + (mio ? ancho - anchoBurbuja : kColumnaAvatar);
    q.burbuja = QRect(x, top, anchoBurbuja, altoBurbuja);
    if (primera) q.avatar = QRect(margen, top, kAvatarBurbuja, kAvatarBurbuja);
    q.nombre = QPoint(x + kRellenoX, top + kRellenoArriba);
    q.texto = QPoint(x + kRellenoX, top + kRellenoArriba + (primera ? kAltoNombre : 0));
    q.hora = QRect(x + kRellenoX, q.texto.y() + int(std::ceil(y)), anchoBurbuja - 2 * kRellenoX, kAltoHora);
    q.alto = top + altoBurbuja;
    q.horaFijo = hora.fijo;
    if (e.f.separador && !e.f.dia.isEmpty()) q.diaFijo = corto(Clase::Dia, e.f.dia).fijo;
    if (primera) {
        // Here the badge's real width is used, plus a gap of 6. With 150 pixels inside the bubble
        // and a badge of 44, the name has 100: one of 90 is shown whole and one of 120 is elided.
        const int hueco = anchoRol(e.f.m.user.role) > 0 ? anchoRol(e.f.m.user.role) + 6 : 0;
        const int sitio = q.hora.width() - hueco;
        // Only a name too long for its bubble is cut, and shaped on its own.
        q.nombreFijo =
            nombre.ancho <= sitio
                ? nombre.fijo
                : hacerCorto(
                      QFontMetrics(fuenteNombre()).elidedText(nombre.fijo.text(), Qt::ElideRight, sitio),
                      fuenteNombre())
                      .fijo;
        // Kept for paint, which places the badge right after the name as drawn, cut or not.
        q.anchoNombre = qCeil(q.nombreFijo.size().width());
    }
    return q;
}

// Traces the bubble clockwise from the top left, using each corner as the control point of its
// curve. Three corners have radius 16; the one nearest the author has radius 4, at the bottom
// right for own messages and at the bottom left for the rest.
QPainterPath caminoBurbuja(const QRectF& r, bool mio) {
    const double br = mio ? kRadioPico : kRadio, bl = mio ? kRadio : kRadioPico, t = kRadio;
    QPainterPath c;
    c.moveTo(r.left() + t, r.top());
    c.lineTo(r.right() - t, r.top());
    c.quadTo(r.right(), r.top(), r.right(), r.top() + t);
    c.lineTo(r.right(), r.bottom() - br);
    c.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    c.lineTo(r.left() + bl, r.bottom());
    c.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    c.lineTo(r.left(), r.top() + t);
    c.quadTo(r.left(), r.top(), r.left() + t, r.top());
    return c;
}

// Avatars and role badges are the shared pieces themselves, drawn once into
// a picture per author (and per role) that the rows then stamp.
class PiezasPintadas : public QObject {
public:
    explicit PiezasPintadas(QWidget* vista) : QObject(vista), _vista(vista) {
        // A picture that arrives redraws its author's stamp.
        connect(&Imagenes::i(), &Imagenes::lista, this, [this] {
            // The handler does not look at which picture arrived, so every avatar stamp is dropped
            // and those in view are drawn again on the next paint.
            _avatares.clear();
            _vista->update();
        });
    }
    // The reference points into the hash and lasts until the hash next changes, so it should be
    // used at once, as paint does. The table is emptied when it passes 500 authors.
    const QPixmap& avatar(const Perfil& p) {
        auto it = _avatares.find(p.id);
        if (it != _avatares.end()) return it.value();
        if (_avatares.size() > 500) _avatares.clear();
        return _avatares
            .insert(p.id, sello(std::unique_ptr<QWidget>(Avatar::de(p, kAvatarBurbuja, nullptr)).get()))
            .value();
    }
    const QPixmap& rol(const QString& r) {
        auto it = _roles.find(r);
        if (it != _roles.end()) return it.value();
        std::unique_ptr<QWidget> w(new EtiquetaRol(r, nullptr));
        // A role whose badge has no width is stored as a null pixmap. That remembers the answer,
        // and paint tests for it before drawing.
        return _roles.insert(r, w->width() > 0 ? sello(w.get()) : QPixmap()).value();
    }

private:
    // Renders a widget that is never shown into a transparent pixmap. The pixmap is sized in
    // device pixels, so a 32 pixel avatar on a screen with ratio 2 is drawn at 64 and stays sharp.
    QPixmap sello(QWidget* w) const {
        w->setAttribute(Qt::WA_DontShowOnScreen);
        const double dpr = _vista->devicePixelRatioF();
        const QSize lado = w->size().isEmpty() ? w->sizeHint() : w->size();
        w->resize(lado);
        QPixmap px(lado * dpr);
        px.setDevicePixelRatio(dpr);
        px.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out the window background, which would otherwise fill
        // the transparent corners around the avatar or badge.
        w->render(&px, QPoint(), QRegion(), QWidget::DrawChildren);
        return px;
    }

    QWidget* _vista;
    QHash<qint64, QPixmap> _avatares;
    QHash<QString, QPixmap> _roles;
};

// Measures, paints and hit tests rows, all from the same maquetar result, so what is drawn and
// what responds to the pointer agree. It reads the model's entries directly by row number.
class DelegadoChat : public QStyledItemDelegate {
public:
    DelegadoChat(ModeloChat* modelo, QWidget* vista)
        : QStyledItemDelegate(vista), _modelo(modelo), _vista(vista), _piezas(new PiezasPintadas(vista)) {}

    int ventana() const { return _vista->window() ? _vista->window()->width() : _vista->width(); }

    // Every row is laid out for the viewport's width, whatever rectangle the
    // view hands in, so one layout serves measuring and painting.
    int ancho() const { return static_cast<QAbstractScrollArea*>(_vista)->viewport()->width(); }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& i) const override {
        const Entrada& e = _modelo->filas[i.row()];
        return {ancho(), maquetar(e, ancho(), ventana()).alto};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        const Entrada& e = _modelo->filas[i.row()];
        const Maqueta& q = maquetar(e, ancho(), ventana());
        p->save();
        // Just the top is taken from the view's rectangle; horizontal positions in the layout
        // already count from the viewport's left edge.
        p->translate(QPoint(0, o.rect.top()));
        p->setRenderHint(QPainter::Antialiasing);
        const bool mio = e.f.m.mine;
        if (e.f.separador) {
            // The middle of the separator band. A row with a separator does not continue a group,
            // so this is 8 + 16 = 24 below the row's top, with the bubble starting at 40.
            const int y = (e.f.continua ? kEspacioGrupo : kEspacioNuevo) + kAltoSeparador / 2;
            p->setPen(QPen(theme::kDivisor, 1));
            if (e.f.dia.isEmpty()) {
                p->drawLine(theme::kEspacioL, y, q.ancho - theme::kEspacioL, y);
            } else {
                p->setFont(fuenteSeparador());
                const QSizeF t = q.diaFijo.size();
                // The label's width with a margin on both sides. The rule is drawn in two parts
                // that stop at this gap, and the min and max below keep each part from running
                // backwards when the label is wider than the row.
                const int a = qCeil(t.width()) + 2 * theme::kEspacioM;
                const int x = (q.ancho - a) / 2;
                p->drawLine(theme::kEspacioL, y, std::max(theme::kEspacioL, x), y);
                p->drawLine(std::min(q.ancho - theme::kEspacioL, x + a), y, q.ancho - theme::kEspacioL, y);
                p->setPen(theme::kTextoTenue);
                p->drawStaticText(QPointF(x + theme::kEspacioM, y - t.height() / 2), q.diaFijo);
            }
        }
        const QPainterPath camino = caminoBurbuja(q.burbuja, mio);
        if (mio) {
            QLinearGradient g(q.burbuja.topLeft(), q.burbuja.topRight());
            g.setColorAt(0, theme::kAcento);
            g.setColorAt(1, kRosaFinal);
            p->fillPath(camino, g);
        } else {
            p->fillPath(camino, theme::kSuperficieAlta);
        }
        if (!q.avatar.isEmpty()) p->drawPixmap(q.avatar.topLeft(), _piezas->avatar(e.f.m.user));
        if (!mio && !e.f.continua) {
            p->setFont(fuenteNombre());
            p->setPen(colorAutor(e.f.m.user.id));
            const double alto = q.nombreFijo.size().height();
            p->drawStaticText(QPointF(q.nombre.x(), q.nombre.y() + (kAltoNombre - alto) / 2), q.nombreFijo);
            const QPixmap& rol = _piezas->rol(e.f.m.user.role);
            if (!rol.isNull()) {
                const int altoRol = qRound(rol.height() / rol.devicePixelRatio());
                p->drawPixmap(q.nombre + QPoint(q.anchoNombre + 6, (kAltoNombre - altoRol) / 2), rol);
            }
        }
        p->setPen(mio ? QColor(Qt::white) : theme::kTexto);
        q.capa->draw(p, q.texto);
        // Comes after the text has been drawn, so the emoji land over the places the layout kept
        // for them.
        e.cuerpo.pintar(p, *q.capa, q.texto);
        p->setFont(fuenteHora());
        p->setPen(mio ? QColor(255, 255, 255, 170) : theme::kTextoTenue);
        const QSizeF h = q.horaFijo.size();
        p->drawStaticText(
            QPointF(q.hora.right() + 1 - h.width(), q.hora.top() + (q.hora.height() - h.height()) / 2),
            q.horaFijo);
        p->restore();
    }

    // The piece of the body under `punto` (in the row), or -1.
    int trozoEn(const Entrada& e, const Maqueta& q, QPoint punto) const {
        const QPointF enTexto = punto - q.texto;
        for (int n = 0; n < q.capa->lineCount(); ++n) {
            const QTextLine l = q.capa->lineAt(n);
            // Lines are spaced wider than they are tall, so a point in the gap between two of them
            // belongs to neither and the loop ends without a hit.
            if (enTexto.y() < l.y() || enTexto.y() > l.y() + l.height()) continue;
            if (enTexto.x() < 0 || enTexto.x() > l.naturalTextWidth()) return -1;
            // CursorOnCharacter gives the character under the point. The default mode gives the
            // nearest boundary, which over the right half of a link's last letter would already be
            // past the link.
            const int c = l.xToCursor(enTexto.x(), QTextLine::CursorOnCharacter);
            for (int k = 0; k < e.rangos.size(); ++k)
                if (c >= e.rangos[k].first && c < e.rangos[k].first + e.rangos[k].second)
                    return e.trozos[k].tipo == Trozo::Tipo::Texto ? -1 : k;
        }
        return -1;
    }

private:
    ModeloChat* _modelo;
    QWidget* _vista;
    PiezasPintadas* _piezas;
};

}  // namespace

// ---------------------------------------------------------------------------

EnDirecto::EnDirecto(QWidget* padre)
    : QWidget(padre), _ciclo(new Ciclo(kPulsoMs, Ciclo::Modo::IdaYVuelta, this)) {
    setObjectName(QStringLiteral("enDirecto"));
    setAccessibleName(QStringLiteral("En directo"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(_ciclo, &Ciclo::cambio, this, qOverload<>(&QWidget::update));
}

QSize EnDirecto::sizeHint() const {
    QFont f = theme::fuente(kTamHora, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    // Ten pixels of padding on each side, the 7 pixel dot and 6 before the text: 33 more than the
    // text's width. The letter spacing must match the one in paintEvent or the text would not fit
    // its pill.
    return {QFontMetrics(f).horizontalAdvance(QStringLiteral("EN DIRECTO")) + kPunto + 6 + 20, 22};
}

bool EnDirecto::pulsando() const {
    return _ciclo->enMarcha();
}

double EnDirecto::opacidadPunto() const {
    // Maps the cycle's value onto 0.3 to 1, so the dot dims without vanishing: 0 gives 0.3, 0.5
    // gives 0.65 and 1 gives full opacity.
    return 0.3 + 0.7 * _ciclo->valor();
}

// The cycle runs just while the badge is shown, so a hidden tab does not keep asking for repaints.
void EnDirecto::showEvent(QShowEvent*) {
    _ciclo->iniciar();
}

void EnDirecto::hideEvent(QHideEvent*) {
    _ciclo->parar();
}

void EnDirecto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::alfa(kVerdeDirecto, 0.15));
    const QRectF r = rect();
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    QColor punto = kVerdeDirecto;
    punto.setAlphaF(float(opacidadPunto()));
    p.setBrush(punto);
    p.drawEllipse(QRectF(10, (r.height() - kPunto) / 2, kPunto, kPunto));
    QFont f = theme::fuente(kTamHora, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    p.setFont(f);
    p.setPen(kVerdeDirecto);
    p.drawText(r.adjusted(10 + kPunto + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("EN DIRECTO"));
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

PantallaComunidad::PantallaComunidad(Contexto ctx, int indicePestana, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _indicePestana(indicePestana), _desplazamiento(new Animacion(this)) {
    setObjectName(QStringLiteral("pantallaComunidad"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Comes before the writing bar because it creates _ranura, whose visibility _construirBarra
    // updates.
    _construirCabecera(v);

    auto* zona = new QWidget(this);
    // Holds the spinner, the error, the empty notice and the list, with one of them visible at a
    // time; _mostrarVista chooses which.
    _pila = new QStackedLayout(zona);
    _girando = girandoCentrado();
    _pila->addWidget(_girando);
    _contenedorError = new QWidget;
    auto* ce = new QVBoxLayout(_contenedorError);
    ce->setContentsMargins(0, 0, 0, 0);
    _pila->addWidget(_contenedorError);
    auto* vacio = etiquetaTexto(QStringLiteral("Todavía no hay mensajes. ¡Rompe el hielo!"),
                                theme::fuente(theme::Estilo::Cuerpo), theme::kTextoTenue, nullptr);
    vacio->setObjectName(QStringLiteral("sinMensajes"));
    vacio->setAlignment(Qt::AlignCenter);
    vacio->setWordWrap(true);
    _vacio = centrado(vacio);
    _pila->addWidget(_vacio);

    _modelo = new ModeloChat(this);
    _vista_ = new VistaChat(this, nullptr);
    _vista_->setObjectName(QStringLiteral("listaMensajes"));
    _vista_->setAccessibleName(QStringLiteral("Mensajes del chat"));
    _vista_->setModel(_modelo);
    auto* delegado = new DelegadoChat(_modelo, _vista_);
    _vista_->setItemDelegate(delegado);
    _vista_->setFrameShape(QFrame::NoFrame);
    _vista_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _vista_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _vista_->setSelectionMode(QAbstractItemView::NoSelection);
    _vista_->setUniformItemSizes(false);
    _vista_->setResizeMode(QListView::Adjust);
    _vista_->setMouseTracking(true);
    _vista_->setContextMenuPolicy(Qt::CustomContextMenu);
    _vista_->setSpacing(0);
    _vista_->viewport()->setAutoFillBackground(false);
    connect(_vista_, &QWidget::customContextMenuRequested, this, [this](QPoint punto) {
        // The point arrives in viewport coordinates, the same ones rectBurbuja returns. A right
        // click beside a bubble or on an avatar opens nothing.
        const QModelIndex i = _vista_->indexAt(punto);
        if (i.isValid() && rectBurbuja(i.row()).contains(punto)) lanzar("Mensaje", abrirOpciones(i.row()));
    });
    // A held press on a bubble (a touch screen's long press) opens the same sheet.
    _vista_->pulsacion = std::make_unique<Pulsacion>(_vista_->viewport(), [this] {
        if (_vista_->filaPulsada >= 0) lanzar("Mensaje", abrirOpciones(_vista_->filaPulsada));
    });
    _vista_->viewport()->installEventFilter(this);
    ScrollRaton::conRefresco(_vista_, [this]() -> QCoro::Task<> { return _cargar(); });
    _pila->addWidget(_vista_);
    v->addWidget(zona, 1);

    _barra = new QWidget(this);
    _barra->setObjectName(QStringLiteral("barraEscritura"));
    _barra->setAttribute(Qt::WA_StyledBackground);
    _barra->setStyleSheet(QStringLiteral("#barraEscritura { background: %1; border-top: 1px solid %2; }")
                              .arg(css(kFondoBarra), css(theme::kDivisor)));
    // The layout is installed once here, and _construirBarra fetches it from the widget each time
    // it refills the bar.
    new QHBoxLayout(_barra);
    v->addWidget(_barra);
    _construirBarra();
    if (_ctx.sesion) connect(_ctx.sesion, &Session::cambio, this, [this] { _construirBarra(); });

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState e) { _alCambiarEstado(e); });
    // Everything _mostrarVista touches exists by now. It must be built before the first load,
    // which switches views as soon as it starts.
    _mostrarVista();
    lanzar("Comunidad", _cargar());
    _programarTick();
}

PantallaComunidad::~PantallaComunidad() = default;

void PantallaComunidad::_construirCabecera(QVBoxLayout* v) {
    auto* cabecera = new QWidget(this);
    auto* c = new QVBoxLayout(cabecera);
    c->setContentsMargins(theme::kEspacioXl, theme::kEspacioL, theme::kEspacioXl, theme::kEspacioS);
    c->setSpacing(theme::kEspacioXs);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(theme::kEspacioM);
    auto* titulo = etiquetaTexto(QStringLiteral("Comunidad"), theme::fuente(theme::Estilo::TitularPequeno),
                                 theme::kTexto, cabecera);
    QFont f = titulo->font();
    f.setWeight(QFont::Black);
    titulo->setFont(f);
    titulo->setObjectName(QStringLiteral("tituloComunidad"));
    titulo->setAccessibleName(QStringLiteral("Comunidad"));
    fila->addWidget(titulo);
    _enDirecto = new EnDirecto(cabecera);
    fila->addWidget(_enDirecto, 0, Qt::AlignVCenter);
    fila->addStretch(1);
    // The notifications bell, shown while someone is signed in.
    _ranura = new QWidget(cabecera);
    _ranura->setObjectName(QStringLiteral("ranuraNotificaciones"));
    auto* r = new QHBoxLayout(_ranura);
    r->setContentsMargins(0, 0, 0, 0);
    r->addWidget(new BotonNotificaciones(_ctx, _ranura));
    _ranura->setVisible(_ctx.sesion && _ctx.sesion->conectado());
    fila->addWidget(_ranura);
    c->addLayout(fila);
    auto* linea = etiquetaTexto(QStringLiteral("Chat de toda la comunidad de Lunavox Music. Sé amable 💙"),
                                theme::fuente(theme::Estilo::CuerpoPequeno), theme::kTextoTenue, cabecera);
    linea->setObjectName(QStringLiteral("lemaComunidad"));
    linea->setWordWrap(true);
    c->addWidget(linea);
    v->addWidget(cabecera);
    auto* divisor = new QFrame(this);
    divisor->setProperty("divisor", true);
    v->addWidget(divisor);
}

// Empties and refills the bar for the current session: a sign-in button, or the avatar, the field
// and the send button. It runs once from the constructor and again on each session change, so
// other code must reread _campo and _boton, which may be null or replaced.
void PantallaComunidad::_construirBarra() {
    auto* capa = static_cast<QHBoxLayout*>(_barra->layout());
    // Read before the old field goes, so a draft survives a session change that happens while the
    // user is signed in.
    const QString escrito = _campo ? _campo->toPlainText() : QString();
    while (QLayoutItem* it = capa->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            // Hidden at once so the old controls do not show beside the new ones, and deleted
            // later because a session change may begin in the click of one of these very buttons.
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    _campo = nullptr;
    _boton = nullptr;
    const bool conSesion = _ctx.sesion && _ctx.sesion->conectado();
    if (_ranura) _ranura->setVisible(conSesion);
    capa->setContentsMargins(theme::kEspacioL, theme::kEspacioM, theme::kEspacioL, theme::kEspacioM);
    capa->setSpacing(theme::kEspacioS);
    if (!conSesion) {
        auto* entrar = new QPushButton(icono(QStringLiteral("login"), 18, theme::kTexto),
                                       QStringLiteral("Inicia sesión para escribir"), _barra);
        entrar->setObjectName(QStringLiteral("entrarParaEscribir"));
        entrar->setCursor(Qt::PointingHandCursor);
        entrar->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; }"
                                             "QPushButton:hover { background: %2; }")
                                  .arg(css(theme::kPistaInactiva), css(theme::kHover)));
        QPointer<PantallaComunidad> yo(this);
        connect(entrar, &QPushButton::clicked, this, [this] {
            lanzar("Comunidad", exigirSesion(this, _ctx.sesion,
                                             QStringLiteral("Inicia sesión para escribir en el chat.")));
        });
        capa->addWidget(entrar, 1);
        return;
    }
    auto* avatar = Avatar::de(*_ctx.sesion->usuario(), kAvatarBarra, _barra);
    avatar->setObjectName(QStringLiteral("avatarPropio"));
    capa->addWidget(avatar, 0, Qt::AlignBottom);
    // The length limit passed for staff is 0 in place of kMaximo.
    _campo = new CampoCreciente(1, 5, esStaff(_ctx.sesion) ? 0 : kMaximo, _barra);
    _campo->setObjectName(QStringLiteral("campoMensaje"));
    _campo->setAccessibleName(QStringLiteral("Mensaje"));
    _campo->setPlaceholderText(QStringLiteral("Escribe un mensaje…"));
    _campo->ponerEnterEnvia(true);
    _campo->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; border-radius: %2px; padding: 4px 8px; }")
            .arg(css(theme::kSuperficieAlta))
            .arg(theme::kRadioCampo));
    _campo->setPlainText(escrito);
    connect(_campo, &CampoCreciente::enviar, this, [this] { lanzar("Chat", _enviar()); });
    capa->addWidget(_campo, 1, Qt::AlignBottom);
    _boton = new BotonEnviar(_barra);
    // A rebuild can happen while a message is on its way, so the new button takes over the busy
    // state of the one it replaces.
    _boton->ponerOcupado(_enviando);
    connect(_boton, &QAbstractButton::clicked, this, [this] { lanzar("Chat", _enviar()); });
    capa->addWidget(_boton, 0, Qt::AlignBottom);
}

// Picks the view from the state, messages first: a refresh, or a failed one, over a room that
// already has messages leaves them on screen. Loading comes before the error, and the empty notice
// shows when nothing else applies. Call it after changing _mensajes, _cargando or _error.
void PantallaComunidad::_mostrarVista() {
    if (!_mensajes.isEmpty())
        _vista = Vista::Lista;
    else if (_cargando)
        _vista = Vista::Cargando;
    else if (_error)
        _vista = Vista::Error;
    else
        _vista = Vista::Vacio;
    switch (_vista) {
        case Vista::Cargando:
            _pila->setCurrentWidget(_girando);
            break;
        case Vista::Error: {
            // The error widget is built anew each time, since it takes its message when
            // constructed; the previous one is removed first so that they do not pile up.
            auto* capa = _contenedorError->layout();
            while (QLayoutItem* it = capa->takeAt(0)) {
                if (it->widget()) it->widget()->deleteLater();
                delete it;
            }
            capa->addWidget(new ErrorReintentar(*_error, [this] { lanzar("Comunidad", _cargar()); }));
            _pila->setCurrentWidget(_contenedorError);
            break;
        }
        case Vista::Vacio:
            _pila->setCurrentWidget(_vacio);
            break;
        case Vista::Lista:
            _pila->setCurrentWidget(_vista_);
            break;
    }
}

QAbstractScrollArea* PantallaComunidad::area() const {
    return _vista_;
}

int PantallaComunidad::filas() const {
    return int(_modelo->filas.size());
}

const FilaChat& PantallaComunidad::fila(int i) const {
    return _modelo->filas[i].f;
}

// The labels from top to bottom. A separator above an undated message contributes an empty string.
QStringList PantallaComunidad::separadores() const {
    QStringList r;
    for (const Entrada& e : std::as_const(_modelo->filas))
        if (e.f.separador) r.append(e.f.dia);
    return r;
}

namespace {
const Maqueta& maquetaDe(const QListView* v, const Entrada& e, const QRect&) {
    // Must work out both widths as the delegate does: the layout is cached in the row, so a
    // different window width here would change what gets painted.
    return maquetar(e, v->viewport()->width(), v->window() ? v->window()->width() : v->width());
}
}  // namespace

// Moves the bubble from row to viewport coordinates: a bubble 8 below the top of a row at 300
// starts at 308, and a row scrolled partly out has a negative top. `i` must be a valid row.
QRect PantallaComunidad::rectBurbuja(int i) const {
    const QRect fila = _vista_->visualRect(_modelo->index(i));
    return maquetaDe(_vista_, _modelo->filas[i], fila).burbuja.translated(0, fila.top());
}

// An empty rectangle means that the row has no avatar. It contains no point, so callers can test
// it without a separate check.
QRect PantallaComunidad::rectAvatar(int i) const {
    const QRect fila = _vista_->visualRect(_modelo->index(i));
    const QRect a = maquetaDe(_vista_, _modelo->filas[i], fila).avatar;
    return a.isEmpty() ? QRect() : a.translated(0, fila.top());
}

// Acts on a piece found by trozoEn. A `k` of -1 or past the end does nothing, and neither does
// plain text; `i` must be a valid row.
void PantallaComunidad::activarTrozo(int i, int k) {
    const Entrada& e = _modelo->filas.at(i);
    if (k < 0 || k >= e.trozos.size()) return;
    const Trozo& t = e.trozos[k];
    if (t.tipo == Trozo::Tipo::Mencion) {
        if (_ctx.paginas) _ctx.paginas->abrir(perfilDe(t.texto));
    } else if (t.tipo == Trozo::Tipo::Enlace) {
        // The opener takes only http and https addresses.
        if (auto* abridor = plataforma::servicio<plataforma::AbridorUrl>())
            abridor->abrir(QUrl(t.texto, QUrl::StrictMode));
    }
}

// Turns mouse events on the list into cursor changes, taps and long presses. Presses and moves go
// on to the view, and a release is consumed when it has opened a profile, a mention or a link.
bool PantallaComunidad::eventFilter(QObject* o, QEvent* ev) {
    if (o != _vista_->viewport()) return QWidget::eventFilter(o, ev);
    const auto tipo = ev->type();
    if (tipo != QEvent::MouseButtonPress && tipo != QEvent::MouseButtonRelease && tipo != QEvent::MouseMove)
        return false;
    auto* me = static_cast<QMouseEvent*>(ev);
    const QPoint punto = me->position().toPoint();
    const QModelIndex i = _vista_->indexAt(punto);
    // The row under the pointer spans the whole width, so being on a row is not yet being on its
    // bubble.
    const int fila = i.isValid() ? i.row() : -1;
    const bool enBurbuja = fila >= 0 && rectBurbuja(fila).contains(punto);
    if (tipo == QEvent::MouseMove) {
        _vista_->pulsacion->mover(punto);
        int trozo = -1;
        if (enBurbuja) {
            const QRect r = _vista_->visualRect(i);
            const Entrada& e = _modelo->filas[fila];
            // The cast holds because the constructor installs a DelegadoChat and nothing here
            // replaces it. The row's top is subtracted because trozoEn counts from the row.
            trozo = static_cast<DelegadoChat*>(_vista_->itemDelegate())
                        ->trozoEn(e, maquetaDe(_vista_, e, r), punto - QPoint(0, r.top()));
        }
        const bool mano = trozo >= 0 || (fila >= 0 && rectAvatar(fila).contains(punto));
        _vista_->viewport()->setCursor(mano ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return false;
    }
    if (me->button() != Qt::LeftButton) return false;
    if (tipo == QEvent::MouseButtonPress) {
        // A press outside a bubble stores -1, which also clears any row left from an earlier press
        // and keeps the long press from starting.
        _vista_->filaPulsada = enBurbuja ? fila : -1;
        if (enBurbuja) _vista_->pulsacion->pulsar(punto);
        return false;
    }
    // A release: a tap unless it became a long press or a drag.
    const bool toque = _vista_->filaPulsada >= 0 ? _vista_->pulsacion->soltar() : true;
    _vista_->filaPulsada = -1;
    if (!toque || fila < 0) return false;
    if (rectAvatar(fila).contains(punto)) {
        if (_ctx.paginas) _ctx.paginas->abrir(perfilDe(_modelo->filas[fila].f.m.user.username));
        return true;
    }
    if (enBurbuja) {
        const QRect r = _vista_->visualRect(i);
        const Entrada& e = _modelo->filas[fila];
        const int trozo = static_cast<DelegadoChat*>(_vista_->itemDelegate())
                              ->trozoEn(e, maquetaDe(_vista_, e, r), punto - QPoint(0, r.top()));
        if (trozo >= 0) {
            activarTrozo(fila, trozo);
            return true;
        }
    }
    return false;
}

QCoro::Task<> PantallaComunidad::abrirOpciones(int i) {
    if (i < 0 || i >= filas()) co_return;
    // Copied, not referenced: the menu waits for the user, and meanwhile a poll or a refresh may
    // replace or drop the row.
    const Comentario m = _modelo->filas[i].f.m;
    QList<OpcionMenu> o;
    // The actions run after the menu has been shown, so they carry their own copies of the context
    // and the texts, plus a guarded pointer that tells whether the screen is still there.
    const Contexto ctx = _ctx;
    QPointer<PantallaComunidad> yo(this);
    o.append({QStringLiteral("person"), QStringLiteral("Ver perfil de %1").arg(unaLinea(m.user.displayName)),
              std::nullopt, [ctx, usuario = m.user.username]() -> QCoro::Task<> {
                  if (ctx.paginas) ctx.paginas->abrir(perfilDe(usuario));
                  co_return;
              }});
    o.append({QStringLiteral("content_copy"), QStringLiteral("Copiar mensaje"), std::nullopt,
              [yo, cuerpo = m.body]() -> QCoro::Task<> {
                  if (auto* p = plataforma::servicio<plataforma::Portapapeles>()) p->copiar(cuerpo);
                  if (yo) aviso(yo, QStringLiteral("Mensaje copiado"));
                  co_return;
              }});
    co_await mostrarMenu(this, std::move(o), nullptr);
}

// Works out a row's separator and grouping from the message before it. A row therefore depends on
// its predecessor alone, and appending or trimming needs no change to rows further down.
FilaChat PantallaComunidad::_fila(int i) const {
    const Comentario& m = _mensajes[i];
    const Comentario* anterior = i > 0 ? &_mensajes[i - 1] : nullptr;
    FilaChat f{m, conSeparador(m, anterior), {}, continuaGrupo(m, anterior)};
    if (f.separador) f.dia = textoDia(m.createdAt, QDate::currentDate());
    return f;
}

// Takes the whole room anew, oldest first. The reset covers both lists and the id set, so the view
// does not see them half changed.
void PantallaComunidad::_reemplazar(QList<Comentario> lista) {
    // Keeps the newest: with three messages too many, mid(3) skips the first three.
    if (lista.size() > kMaxMensajes) lista = lista.mid(lista.size() - kMaxMensajes);
    _modelo->beginResetModel();
    _mensajes = std::move(lista);
    _ids.clear();
    _modelo->filas.clear();
    for (int i = 0; i < _mensajes.size(); ++i) {
        _ids.insert(_mensajes[i].id);
        _modelo->filas.append(ModeloChat::entrada(_fila(i)));
    }
    _modelo->endResetModel();
}

// Appends newer messages, oldest first, then trims the front to the limit. It can be handed
// messages already held, because a poll and the check after sending may both ask from the same
// last id.
void PantallaComunidad::_anadir(const QList<Comentario>& nuevos) {
    // Read before the insertion, which makes the scroll range longer and would make a reader at
    // the bottom look as if they had scrolled up.
    const bool alFinal = enElFinal();
    const int antes = int(_mensajes.size());
    for (const Comentario& m : nuevos) {
        // Held already, or older than the oldest held (one that left the view).
        if (_ids.contains(m.id) || (!_mensajes.isEmpty() && m.id < _mensajes.first().id)) continue;
        _ids.insert(m.id);
        _mensajes.append(m);
    }
    const int anadidos = int(_mensajes.size()) - antes;
    if (!anadidos) return;
    // Qt takes the last row inclusively: two messages added to ten are rows 10 to 11. The filas
    // entries are added inside this pair because rowCount reads them.
    _modelo->beginInsertRows({}, antes, antes + anadidos - 1);
    for (int i = antes; i < _mensajes.size(); ++i)
        _modelo->filas.append(ModeloChat::entrada(_fila(i)));
    _modelo->endInsertRows();
    // Past the bound the oldest leave, and whoever reads up there keeps their place.
    const int sobran = int(_mensajes.size()) - kMaxMensajes;
    if (sobran > 0) {
        // The laid-out height of the rows about to go, summed now because their layouts leave with
        // them.
        int alto = 0;
        for (int i = 0; i < sobran; ++i) {
            alto += _modelo->filas[i].maqueta.alto;
            _ids.remove(_mensajes[i].id);
        }
        _modelo->beginRemoveRows({}, 0, sobran - 1);
        _modelo->filas.remove(0, sobran);
        _mensajes.remove(0, sobran);
        _modelo->endRemoveRows();
        // The new first message has nothing before it: a separator, a fresh
        // group; its body is laid out as it was.
        Maqueta maqueta = std::move(_modelo->filas[0].maqueta);
        // Marks the saved layout as stale. Line width does not depend on separator or name, so
        // maquetar can still reuse the shaped body and just works out the new positions.
        maqueta.ancho = -1;
        _modelo->filas[0] = ModeloChat::entrada(_fila(0));
        _modelo->filas[0].maqueta = std::move(maqueta);
        emit _modelo->dataChanged(_modelo->index(0), _modelo->index(0));
        if (!alFinal) {
            // The range has to reflect the removal before the value is set, since a scroll bar
            // clamps to its range. With 120 pixels removed, a value of 900 becomes 780.
            _vista_->medir();
            QScrollBar* b = _vista_->verticalScrollBar();
            b->setValue(b->value() - alto);
        }
    }
    _mostrarVista();
    if (alFinal) _bajarAlFinal(false);
}

// Allows 24 pixels of slack so that someone almost at the bottom still follows the conversation. A
// list short enough not to scroll is always at its end.
bool PantallaComunidad::enElFinal() const {
    const QScrollBar* b = _vista_->verticalScrollBar();
    return b->value() >= b->maximum() - 24;
}

void PantallaComunidad::_bajarAlFinal(bool animado) {
    QScrollBar* b = _vista_->verticalScrollBar();
    if (!animado || !_vista_->isVisible()) {
        // A running animation would keep moving the bar after the jump, so it is stopped first.
        _desplazamiento->parar();
        _vista_->scrollToBottom();
        return;
    }
    // Brings the range up to date before `maximum` is read as the target; otherwise the animation
    // would stop short of the rows just added.
    _vista_->medir();
    QPointer<QScrollBar> barra(b);
    _desplazamiento->iniciar(b->value(), b->maximum(), kDesplazamientoMs, theme::kCurvaSalida,
                             [barra](double v) {
                                 if (barra) barra->setValue(qRound(v));
                             });
}

// Marks each row's layout as stale by hand, because maquetar compares just the viewport's width
// while the bubble's limit also comes from the window's. The shaped bodies stay and are reused
// where the line width comes out the same.
void PantallaComunidad::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The bubbles follow the window's width: the rows are measured again.
    for (const Entrada& f : std::as_const(_modelo->filas))
        f.maqueta.ancho = -1;
    _vista_->remedir();
}

// Loads the whole room, for the first visit, a refresh, a retry or a send into an empty room. Each
// call takes a new turn and just the latest may touch the state: if load 1 answers after load 2
// has begun, its turn no longer matches and its result is dropped, leaving load 2 to clear
// _cargando.
QCoro::Task<> PantallaComunidad::_cargar() {
    QPointer<PantallaComunidad> yo(this);
    const int turno = ++_turnoCarga;
    _cargando = true;
    _error.reset();
    _mostrarVista();
    try {
        QList<Comentario> lista = co_await Api::i().chat();
        // The screen can be destroyed during the wait; `yo` lives in the coroutine's frame, so it
        // can still be read when the members cannot.
        if (!yo) co_return;
        if (turno == _turnoCarga) {
            _reemplazar(std::move(lista));
            _cargando = false;
            _mostrarVista();
            // Comes after _mostrarVista, so the list is already the current page when it scrolls.
            _bajarAlFinal(false);
        }
    } catch (const ApiError& e) {
        if (yo && turno == _turnoCarga) {
            _error = e.mensaje;
            _cargando = false;
            _mostrarVista();
        }
    } catch (...) {
        if (yo && turno == _turnoCarga) {
            _error = QString::fromLatin1(CargandoBase::kFalloGenerico);
            _cargando = false;
            _mostrarVista();
        }
        // An unexpected failure is shown to the user with a generic text and still passed on to
        // whoever launched or awaited the load.
        throw;
    }
}

// Asks for messages after the last one held, so the list must stay in ascending order of id. An
// empty room has no id to start from and a load in progress will bring everything, so both cases
// return without asking.
QCoro::Task<> PantallaComunidad::_nuevos() {
    if (_mensajes.isEmpty() || _cargando) co_return;
    QPointer<PantallaComunidad> yo(this);
    try {
        const QList<Comentario> lista = co_await Api::i().chat({.despuesDe = _mensajes.last().id});
        if (yo && !lista.isEmpty()) _anadir(lista);
    } catch (...) {
        // A failed poll leaves the room as it is; the next tick tries again.
    }
}

void PantallaComunidad::_programarTick() {
    Reloj::i().despues(kIntervaloMs, this, [this] {
        _tick();
        // The next tick is armed here and not in _tick, so the rhythm goes on when a tick returns
        // early.
        _programarTick();
    });
}

// Polls when the app is active, this tab is in front and no earlier poll is pending.
void PantallaComunidad::_tick() {
    if (!_activa || AppNav::pestana().valor() != _indicePestana) return;
    if (_sondeando) return;  // a slow answer is still on its way
    _sondeando = true;
    QPointer<PantallaComunidad> yo(this);
    // The pointer is a parameter and not a capture because the closure dies when _tick returns,
    // while a coroutine's parameters are copied into its own frame and outlast the wait.
    auto sondeo = [](QPointer<PantallaComunidad> yo) -> QCoro::Task<> {
        if (!yo) co_return;
        co_await yo->_nuevos();
        // Reached after a failed request too, because _nuevos swallows its exceptions; if one
        // escaped, the flag would stay set and polling would stop.
        if (yo) yo->_sondeando = false;
    };
    lanzar("Comunidad", sondeo(yo));
}

void PantallaComunidad::_alCambiarEstado(Qt::ApplicationState estado) {
    // Just records the state. Coming back to the app does not poll at once; the next tick does.
    _activa = estado == Qt::ApplicationActive;
}

// Sends the draft, then fetches so that the new message arrives through the same path as everyone
// else's. The text is copied before the first wait, as signing in rebuilds the bar and replaces
// the field.
QCoro::Task<> PantallaComunidad::_enviar() {
    if (!_campo) co_return;
    const QString texto = _campo->textoLimpio();
    if (texto.isEmpty() || _enviando) co_return;
    QPointer<PantallaComunidad> yo(this);
    const bool si =
        co_await exigirSesion(this, _ctx.sesion, QStringLiteral("Inicia sesión para escribir en el chat."));
    // _enviando is tested again because two presses can both pass the first test while the session
    // is being checked; the first to get here sets it and the other leaves.
    if (!si || !yo || _enviando) co_return;
    _enviando = true;
    if (_boton) _boton->ponerOcupado(true);
    // Reads _boton when it runs, so it releases the button then on screen even if the bar was
    // rebuilt during the send.
    auto terminar = [yo] {
        if (!yo) return;
        yo->_enviando = false;
        if (yo->_boton) yo->_boton->ponerOcupado(false);
    };
    try {
        co_await Api::i().enviarChat(texto);
        if (!yo) co_return;
        // Cleared once the server has accepted the message; after an error the text stays in the
        // field to be sent again.
        if (_campo) _campo->clear();
        // An empty room has no last message to ask after: it loads whole.
        if (_mensajes.isEmpty())
            co_await _cargar();
        else
            co_await _nuevos();
        if (yo && _vista_->isVisible()) _bajarAlFinal(true);
    } catch (const ApiError& e) {
        // The server's refusal is shown as a notice, and control goes on to terminar() below so
        // that the button is freed.
        if (yo) aviso(this, e.mensaje);
    } catch (...) {
        terminar();
        throw;
    }
    terminar();
}

}  // namespace lunavox::ui
