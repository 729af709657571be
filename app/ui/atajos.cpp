/*
 * Builds the keyboard help and the what's-new dialog from static tables, and turns key presses on
 * the shell into playback and navigation. A dialog is made without a parent and then handed to the
 * root navigator, or deleted when there is none. For keys, _tecla decides and answers whether the
 * press was used, and _teclaAntesQueElControl lets it decide ahead of the focused control.
 * Playback actions are launched without waiting for them. The help table is text alone and is not
 * read by the key handling, so a shortcut has to be changed in both places.
 */
#include "atajos.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "audio/handler.h"
#include "lanzar.h"
#include "prefs.h"
#include "theme.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/piezas_hoja.h"
#include "ui/reproductor.h"
#include "ui/reproductor_pantalla.h"
#include "ui/screens/buscar.h"
#include "ui/shell.h"
#include "ventana.h"

namespace lunavox::ui {

namespace {

// The two widths are for the content alone; opcionesDialogo adds the padding on both sides.
constexpr int kAnchoAyuda = 520;
constexpr int kAnchoNovedades = 480;
constexpr int kRelleno = theme::kEspacioXl;
constexpr int kPesoTitulo = 800;
constexpr double kTamTitulo = 20;
constexpr double kTamSeccion = 11;
constexpr double kEspaciadoSeccion = 1.4;
constexpr int kIconoNovedad = 22;
constexpr int kIconoTitulo = 26;
// The help table spells this jump out as 5 seconds, so a new value needs a new text there.
constexpr std::chrono::milliseconds kSalto{5000};
constexpr double kPasoVolumen = 0.1;

QLabel* etiqueta(const QString& texto, const QFont& fuente, const QColor& color, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    // Plain text shows characters such as < as they are; by default a label guesses whether its
    // string is rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    // The HexArgb form keeps the alpha of a translucent colour, which the short form of name()
    // would drop.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

QLabel* tituloDialogo(const QString& texto, QWidget* padre) {
    QFont f = theme::fuente(kTamTitulo, kPesoTitulo);
    auto* l = etiqueta(texto, f, theme::kTexto, padre);
    l->setObjectName(QStringLiteral("tituloDialogo"));
    return l;
}

// The scrolling middle of a dialog: as tall as what it holds until the
// navigator caps the card at the window's height.
AreaAjustada* areaDialogo(QWidget* contenido, QWidget* padre) {
    auto* area = new AreaAjustada(padre);
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so its labels wrap to fit. Without this, and
    // with the horizontal bar off, a wide row would be cut with no way to reach the rest.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The longer selector reaches the content widget inside the viewport, so the card's colour
    // shows through there as well.
    area->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // From here on the scroll area owns the content.
    area->setWidget(contenido);
    return area;
}

OpcionesRuta opcionesDialogo(const QString& nombre, int anchoContenido) {
    OpcionesRuta o;
    o.tipo = TipoRuta::Dialogo;
    o.fondo = theme::kSuperficieAlta;
    // The limit applies to the whole card, while the margins set in capaDialogo lie inside it. For
    // the help that is 520 plus twice the padding, which leaves the content its full 520.
    o.anchoMaximo = anchoContenido + 2 * kRelleno;
    o.nombreAccesible = nombre;
    return o;
}

QVBoxLayout* capaDialogo(QWidget* d) {
    auto* v = new QVBoxLayout(d);
    v->setContentsMargins(kRelleno, kRelleno, kRelleno, kRelleno);
    v->setSpacing(theme::kEspacioL);
    return v;
}

// The sparkle before the what's-new title, filled with the brand's diagonal gradient.
class Destello : public QWidget {
public:
    explicit Destello(QWidget* padre) : QWidget(padre) {
        setFixedSize(kIconoTitulo, kIconoTitulo);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double dpr = devicePixelRatioF();
        // The image is sized in device pixels: at a ratio of 1.5 the 26-pixel square gets 39 by
        // 39. Once the ratio is set on it, the painting below works in the widget's own
        // coordinates.
        QImage capa(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        capa.setDevicePixelRatio(dpr);
        capa.fill(Qt::transparent);
        {
            // This painter lives in an inner block so that it has finished with the image before
            // the image is drawn on the widget.
            QPainter p(&capa);
            p.setRenderHint(QPainter::Antialiasing);
            pintarIcono(p, QRectF(rect()), QStringLiteral("auto_awesome"), kIconoTitulo, Qt::white);
            // SourceIn keeps the gradient just where the icon has already left opaque pixels, so
            // the white shape acts as a stencil. It needs the separate transparent image: painted
            // straight on the widget, the background beneath would count as part of the shape.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient g(rect().topLeft(), rect().bottomRight());
            g.setColorAt(0, theme::kAcento);
            g.setColorAt(0.52, theme::kVioleta);
            g.setColorAt(1, theme::kAzul);
            p.fillRect(rect(), g);
        }
        QPainter p(this);
        p.drawImage(QPointF(0, 0), capa);
    }
};

// Builds one row per entry of tablaAtajos under its section heading. The title and the button stay
// outside the scrolling area, so they remain in view when the list is taller than the window.
QWidget* dialogoAtajos() {
    auto* d = new QWidget;
    d->setObjectName(QStringLiteral("dialogoAtajos"));
    auto* v = capaDialogo(d);
    v->addWidget(tituloDialogo(QStringLiteral("Atajos de teclado"), d));

    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoAtajos"));
    contenido->setMaximumWidth(kAnchoAyuda);
    auto* lista = new QVBoxLayout(contenido);
    // Room on the right for the scroll bar, so it never covers the key caps.
    lista->setContentsMargins(0, 0, theme::kEspacioS, 0);
    lista->setSpacing(theme::kEspacioS);
    QFont fuenteSeccion = theme::fuente(kTamSeccion, kPesoTitulo);
    fuenteSeccion.setLetterSpacing(QFont::AbsoluteSpacing, kEspaciadoSeccion);
    const QFont fuenteFila = theme::fuente(theme::Estilo::CuerpoMedio);
    const QFont fuenteTecla = theme::fuente(theme::Estilo::EtiquetaMedia);
    bool primera = true;
    for (const SeccionAtajos& s : tablaAtajos()) {
        // The extra gap separates sections, so the first one goes without it and starts level with
        // the top of the area.
        if (!primera) lista->addSpacing(theme::kEspacioM);
        primera = false;
        auto* titulo = etiqueta(s.titulo.toUpper(), fuenteSeccion, theme::kAcento, contenido);
        titulo->setObjectName(QStringLiteral("seccionAtajos"));
        // The heading is painted in capitals; the accessible name keeps the original spelling,
        // since a screen reader may read capitals letter by letter.
        titulo->setAccessibleName(s.titulo);
        lista->addWidget(titulo);
        for (const FilaAtajo& f : s.filas) {
            auto* fila = new QWidget(contenido);
            fila->setObjectName(QStringLiteral("filaAtajo"));
            auto* h = new QHBoxLayout(fila);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(theme::kEspacioM);
            auto* descripcion = etiqueta(f.descripcion, fuenteFila, theme::kGrisInactivo, fila);
            descripcion->setObjectName(QStringLiteral("descripcionAtajo"));
            descripcion->setWordWrap(true);
            // Stretch 5 here against 4 for the key cell divides the rows in the same proportion,
            // so the descriptions wrap at about the same width from row to row.
            h->addWidget(descripcion, 5);
            auto* celda = new QWidget(fila);
            auto* hc = new QHBoxLayout(celda);
            hc->setContentsMargins(0, 0, 0, 0);
            // The stretch pushes the key cap to the right edge. The cell around it takes the
            // column's share of the width, so the painted border can stay close to the text.
            hc->addStretch(1);
            auto* tecla = new QLabel(f.tecla, celda);
            tecla->setObjectName(QStringLiteral("teclaAtajo"));
            tecla->setTextFormat(Qt::PlainText);
            tecla->setFont(fuenteTecla);
            // A narrow window breaks the longer labels rather than cutting them.
            tecla->setWordWrap(true);
            // The three colours fill %1 to %3 in one call; the radius is a number and fills %4 in
            // a second one.
            tecla->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                                                " border-radius: %4px; padding: 3px 8px; }")
                                     .arg(theme::kTexto.name(), theme::kSuperficieAviso.name(),
                                          theme::kDivisor.name(QColor::HexArgb))
                                     .arg(theme::kRadioTeclaAyuda));
            tecla->setAccessibleName(f.tecla);
            // Ties the key to its action for a screen reader that lands on the cap without having
            // read the label beside it.
            tecla->setAccessibleDescription(f.descripcion);
            hc->addWidget(tecla, 0, Qt::AlignVCenter);
            h->addWidget(celda, 4);
            lista->addWidget(fila);
        }
    }
    v->addWidget(areaDialogo(contenido, d), 1);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), d);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    cerrar->setProperty("plano", true);
    // The dialog is also the context of the connection, so the captured pointer is not used after
    // the dialog is gone.
    QObject::connect(cerrar, &QPushButton::clicked, d, [d] { Navegador::cerrar(d); });
    botones->addWidget(cerrar);
    v->addLayout(botones);
    return d;
}

// Has the same frame as the help dialog, with one row per novelty. The text is copied into the
// labels, so the dialog does not depend on the entry once it is built.
QWidget* dialogoNovedades(const EntradaNovedades& entrada) {
    auto* d = new QWidget;
    d->setObjectName(QStringLiteral("dialogoNovedades"));
    auto* v = capaDialogo(d);
    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(theme::kEspacioS);
    cabecera->addWidget(new Destello(d));
    cabecera->addWidget(tituloDialogo(QStringLiteral("Novedades de la versión %1").arg(entrada.version), d),
                        1);
    v->addLayout(cabecera);

    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoNovedades"));
    contenido->setMaximumWidth(kAnchoNovedades);
    auto* lista = new QVBoxLayout(contenido);
    lista->setContentsMargins(0, 0, 0, 0);
    lista->setSpacing(theme::kEspacioL);
    QFont negrita = theme::fuente(theme::Estilo::CuerpoMedio);
    negrita.setWeight(QFont::Bold);
    const QFont pequena = theme::fuente(theme::Estilo::CuerpoPequeno);
    for (const FilaNovedad& f : entrada.filas) {
        auto* fila = new QWidget(contenido);
        fila->setObjectName(QStringLiteral("filaNovedad"));
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(theme::kEspacioM);
        auto* icono = new QLabel(fila);
        // The pixmap is made for the screen's pixel ratio and the label is then fixed to the size
        // in logical pixels, so the icon stays sharp without growing on a dense screen.
        icono->setPixmap(pixmapIcono(f.icono, kIconoNovedad, theme::kAcento, fila->devicePixelRatioF()));
        icono->setFixedSize(kIconoNovedad, kIconoNovedad);
        // The label holds a picture and no text, so without a name a screen reader would have
        // nothing to say for it.
        icono->setAccessibleName(f.titulo);
        // Aligned to the top, the icon stays beside the title when the description wraps to
        // several lines.
        h->addWidget(icono, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto* titulo = etiqueta(f.titulo, negrita, theme::kTexto, fila);
        titulo->setObjectName(QStringLiteral("tituloNovedad"));
        auto* descripcion = etiqueta(f.descripcion, pequena, theme::kTextoTenue, fila);
        descripcion->setObjectName(QStringLiteral("descripcionNovedad"));
        descripcion->setWordWrap(true);
        textos->addWidget(titulo);
        textos->addWidget(descripcion);
        h->addLayout(textos, 1);
        lista->addWidget(fila);
    }
    v->addWidget(areaDialogo(contenido, d), 1);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    auto* genial = new QPushButton(QStringLiteral("¡Genial!"), d);
    genial->setObjectName(QStringLiteral("genial"));
    genial->setProperty("primario", true);
    QObject::connect(genial, &QPushButton::clicked, d, [d] { Navegador::cerrar(d); });
    botones->addWidget(genial);
    v->addLayout(botones);
    return d;
}

// Takes charge of the dialog in both outcomes. The options come by value because a coroutine keeps
// its own copy of such parameters across a suspension, while a reference could outlive what it
// refers to.
QCoro::Task<> mostrarDialogo(QWidget* dialogo, OpcionesRuta opciones) {
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz) {
        // The dialog has no parent yet, so nothing else would delete it.
        delete dialogo;
        co_return;
    }
    co_await raiz->empujar(dialogo, opciones);
}

// Whether the shell's shortcuts come before the focused control's own use of
// the key. The Ctrl shortcuts come before a text field's editing keys (but
// Ctrl+← and Ctrl+→, which move by words there); buttons take Space and the
// arrows, scroll areas the arrows, and neither may keep them from playback.
// Only on the shell and the full-screen player, the two that hand keys to the
// shell: a dialog's controls keep their keys.
bool antesQueElControl(QWidget* foco, QKeyEvent* e, const QWidget* shell) {
    if (!foco) return false;
    bool dentro = false;
    // The walk starts at the focused widget itself, so focus resting directly on the shell or on
    // the player counts too.
    for (QWidget* w = foco; w && !dentro; w = w->parentWidget())
        dentro = w == shell || qobject_cast<PantallaReproductor*>(w);
    if (!dentro) return false;
    const Qt::KeyboardModifiers m = e->modifiers();
    const int k = e->key();
    // A yes here offers the key to the shell without taking it away for good. Ctrl + C in a text
    // field passes this test, but _tecla has no case for it and answers false, so the field still
    // copies.
    if (m & (Qt::ControlModifier | Qt::MetaModifier)) return k != Qt::Key_Left && k != Qt::Key_Right;
    // Combinations with Alt are left to the control first.
    if (m & Qt::AltModifier) return false;
    if (k != Qt::Key_Space && k != Qt::Key_Left && k != Qt::Key_Right) return false;
    // The painted buttons (play, favourite…) are marked for screen readers as buttons.
    const bool boton = qobject_cast<QAbstractButton*>(foco) || foco->property("lunavoxBoton").toBool();
    // Lists and text editors are scroll areas too in Qt, but they use the arrows to move the
    // selection or the caret, so they are taken out here.
    const bool area = qobject_cast<QAbstractScrollArea*>(foco) && !qobject_cast<QAbstractItemView*>(foco) &&
                      !qobject_cast<QTextEdit*>(foco) && !qobject_cast<QPlainTextEdit*>(foco);
    // Space is left out for scroll areas: a bare one does not use it, and Qt passes an ignored key
    // on to the parents.
    return boton || (area && k != Qt::Key_Space);
}

// The search box, when the listener can see it: under a page pushed on the
// search tab it stays where it is, unfocused.
void enfocarBuscador() {
    QLineEdit* campo = focoBuscador().campo();
    if (!campo) return;
    Navegador* nav = Navegador::de(campo);
    QWidget* cima = nav ? nav->cima() : nullptr;
    // The field counts as visible when the top page is the field or contains it. With no navigator
    // around it, or an empty one, there is no page that could cover it and it gets the focus.
    if (cima && cima != campo && !cima->isAncestorOf(campo)) return;
    focoBuscador().enfocar();
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid for its
// callers.
const QList<SeccionAtajos>& tablaAtajos() {
    static const QList<SeccionAtajos> t = {
        {QStringLiteral("Reproducción"),
         {
             {QStringLiteral("Espacio"), QStringLiteral("Reproducir o pausar")},
             {QStringLiteral("Ctrl + →  /  Ctrl + ←"), QStringLiteral("Canción siguiente / anterior")},
             {QStringLiteral("→  /  ←"), QStringLiteral("Adelantar / retroceder 5 segundos")},
             {QStringLiteral("Ctrl + ↑  /  Ctrl + ↓"), QStringLiteral("Subir / bajar el volumen")},
             {QStringLiteral("M"), QStringLiteral("Silenciar")},
             {QStringLiteral("Ctrl + S"), QStringLiteral("Aleatorio")},
             {QStringLiteral("Ctrl + R"), QStringLiteral("Repetir")},
             {QStringLiteral("Ctrl + D"), QStringLiteral("Me gusta la canción que suena")},
         }},
        {QStringLiteral("Moverse por la app"),
         {
             {QStringLiteral("Ctrl + F"), QStringLiteral("Buscar")},
             {QStringLiteral("Ctrl + 1 … 5"),
              QStringLiteral("Inicio, Buscar, Biblioteca, Rankings, Comunidad")},
             {QStringLiteral("Alt + ←  /  botón atrás del ratón"),
              QStringLiteral("Volver a la pantalla anterior")},
             {QStringLiteral("Ctrl + ,"), QStringLiteral("Ajustes")},
             {QStringLiteral("Esc"), QStringLiteral("Cerrar el reproductor o el panel lateral")},
         }},
        {QStringLiteral("Ventana y paneles"),
         {
             {QStringLiteral("Ctrl + L"), QStringLiteral("Panel de la letra")},
             {QStringLiteral("Ctrl + Q"), QStringLiteral("Panel de la cola")},
             {QStringLiteral("Ctrl + P"), QStringLiteral("Reproductor a pantalla completa")},
             {QStringLiteral("Ctrl + B"), QStringLiteral("Encoger o ensanchar la barra lateral")},
             {QStringLiteral("Ctrl + M"), QStringLiteral("Mini reproductor flotante")},
             {QStringLiteral("F11"), QStringLiteral("Pantalla completa")},
             {QStringLiteral("F1"), QStringLiteral("Esta ayuda")},
         }},
    };
    return t;
}

// The first entry is the one entradaNovedades falls back on, so the table must not be empty and
// the entry to show by default goes at the front.
const QList<EntradaNovedades>& tablaNovedades() {
    static const QList<EntradaNovedades> t = {
        {QStringLiteral("1.2.0"),
         {
             {QStringLiteral("speed"), QStringLiteral("Velocidad de reproducción"),
              QStringLiteral("De 0,5× a 2×, desde el reproductor.")},
             {QStringLiteral("forward_10"), QStringLiteral("Saltos de 10 segundos"),
              QStringLiteral("Botones en el reproductor y flechas del teclado.")},
             {QStringLiteral("person_add"), QStringLiteral("Sigue a tus artistas"),
              QStringLiteral("Aparecen en tu biblioteca y en el inicio.")},
             {QStringLiteral("grid_view"), QStringLiteral("Biblioteca a tu gusto"),
              QStringLiteral("En lista o en rejilla, y ordenada como quieras.")},
             {QStringLiteral("casino"), QStringLiteral("Sorpréndeme"),
              QStringLiteral("Una canción al azar y su radio, con un toque.")},
             {QStringLiteral("history"), QStringLiteral("Historial en el dispositivo"),
              QStringLiteral("Lo último que has escuchado, también sin cuenta.")},
             {QStringLiteral("mouse"), QStringLiteral("Mejor en el ordenador"),
              QStringLiteral("Menús con clic derecho, barra lateral plegable y más atajos.")},
             {QStringLiteral("swipe_right"), QStringLiteral("Mejor en el móvil"),
              QStringLiteral("Desliza una canción a la derecha para ponerla en la cola.")},
             {QStringLiteral("format_size"), QStringLiteral("Letras a tu tamaño"),
              QStringLiteral("Agranda o encoge la letra de las canciones.")},
             {QStringLiteral("tune"), QStringLiteral("Más ajustes"),
              QStringLiteral("Pantalla de inicio, descarga automática de favoritas y más.")},
         }},
    };
    return t;
}

// The whole string must match: with an entry for 1.2.0, neither 1.2 nor v1.2.0 is found.
bool hayNovedades(const QString& version) {
    for (const EntradaNovedades& e : tablaNovedades())
        if (e.version == version) return true;
    return false;
}

// An unknown version gets the first entry instead of an error, just as no version does. A caller
// that needs to tell the cases apart has to ask hayNovedades.
const EntradaNovedades& entradaNovedades(const std::optional<QString>& version) {
    const QList<EntradaNovedades>& t = tablaNovedades();
    if (version)
        for (const EntradaNovedades& e : t)
            if (e.version == *version) return e;
    return t.front();
}

QCoro::Task<> mostrarAtajos(QWidget*) {
    QWidget* d = dialogoAtajos();
    // The options have a name instead of being built inside the co_await, where g++ 12 would
    // destroy the temporary twice.
    const OpcionesRuta o = opcionesDialogo(QStringLiteral("Atajos de teclado"), kAnchoAyuda);
    co_await mostrarDialogo(d, o);
}

QCoro::Task<> mostrarNovedades(QWidget*, std::optional<QString> version) {
    // The reference points into the static table, so it is still good after the coroutine has been
    // suspended.
    const EntradaNovedades& entrada = entradaNovedades(version);
    QWidget* d = dialogoNovedades(entrada);
    const OpcionesRuta o =
        opcionesDialogo(QStringLiteral("Novedades de la versión %1").arg(entrada.version), kAnchoNovedades);
    co_await mostrarDialogo(d, o);
}

// ---- The shell's shortcuts -------------------------------------------------

bool Shell::_escribiendo() {
    // The search climbs from the focused widget because an outer control may be the one being
    // edited, such as a spin box around its inner line edit. Read-only fields do not count, so
    // Space still reaches playback when one of them has the focus.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* l = qobject_cast<QLineEdit*>(w); l && !l->isReadOnly()) return true;
        if (auto* t = qobject_cast<QTextEdit*>(w); t && !t->isReadOnly()) return true;
        if (auto* t = qobject_cast<QPlainTextEdit*>(w); t && !t->isReadOnly()) return true;
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w); s && !s->isReadOnly()) return true;
        // A combo box counts when text can be typed into it; one that just offers choices does
        // not.
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) return true;
    }
    return false;
}

bool Shell::_teclaAntesQueElControl(QObject* objeto, QKeyEvent* e) {
    QWidget* foco = QApplication::focusWidget();
    // A key press can be met on several objects as Qt passes it along. Acting just where the
    // object is the focused widget keeps one press from running its shortcut more than once.
    if (objeto != foco || !antesQueElControl(foco, e, this)) return false;
    return _tecla(e);
}

// True means that the key is used up, even when there was nothing to do, as with Space and no
// audio handler. False leaves it to whoever would get it next, which is how text fields keep their
// keys.
bool Shell::_tecla(QKeyEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    // A held key sends repeated presses. Play, mute and the dialogs act on the first one alone and
    // swallow the rest, while seeking and volume go on with each repeat.
    const bool repeticion = e->isAutoRepeat();
    const Qt::KeyboardModifiers m = e->modifiers();
    // Meta counts as Ctrl in all the combinations below.
    const bool ctrl = m & (Qt::ControlModifier | Qt::MetaModifier);
    const bool alt = m & Qt::AltModifier;
    const int k = e->key();
    MusicHandler* audio = _entorno ? _entorno->audio() : nullptr;

    // The full-screen player closes first, for the shortcuts that go elsewhere.
    const auto cerrarReproductor = [] {
        // The answer tells whether the player was open, not whether a page was taken off. Esc and
        // Ctrl + P rely on it to stop there and do nothing more with that press.
        if (!reproductorAbierto().valor()) return false;
        if (Navegador* raiz = AppNav::raiz().navegador(); raiz && raiz->puedeSacar()) raiz->sacar();
        return true;
    };
    const auto alternarPanel = [this](PanelLateral p) {
        // The same shortcut closes its own panel, and the other one replaces it: with the lyrics
        // open, Ctrl + Q changes to the queue and a second Ctrl + Q leaves no panel.
        _panelLateral.poner(_panelLateral.valor() == p ? PanelLateral::Ninguno : p);
    };
    const auto motor = [audio](auto&& accion) {
        // The action must be a plain function that returns the handler's coroutine. Written as a
        // coroutine itself, it would lose its captures once this call returned, while it might
        // still be suspended.
        if (audio) lanzar("Atajos", accion(*audio));
    };

    // Shift is not looked at, so Shift + M mutes just as M does.
    if (!ctrl && !alt) {
        switch (k) {
            case Qt::Key_F1:
                if (!repeticion) lanzar("Atajos", mostrarAtajos(this));
                return true;
            case Qt::Key_F11:
                if (!repeticion) pantallaCompleta();
                return true;
            case Qt::Key_Escape:
                // Esc takes off one layer per press: first the player, then the side panel. With
                // neither open it is not used here.
                if (cerrarReproductor()) return true;
                if (_panelLateral.valor() != PanelLateral::Ninguno) {
                    _panelLateral.poner(PanelLateral::Ninguno);
                    return true;
                }
                return false;
            case Qt::Key_Space:
                // While a text is being edited the key must go back unused, or no space could be
                // typed. M and the plain arrows follow the same rule.
                if (_escribiendo()) return false;
                if (!repeticion) motor([](MusicHandler& a) { return a.alternar(); });
                return true;
            case Qt::Key_Right:
            case Qt::Key_Left: {
                if (_escribiendo()) return false;
                const auto delta = k == Qt::Key_Right ? kSalto : -kSalto;
                motor([delta](MusicHandler& a) { return a.saltar(delta); });
                return true;
            }
            case Qt::Key_M:
                if (_escribiendo()) return false;
                if (!repeticion) motor([](MusicHandler& a) { return a.alternarSilencio(); });
                return true;
            default:
                return false;
        }
    }

    if (alt && !ctrl) {
        // Alt + Left is the one combination with Alt alone that is handled, and a field being
        // edited keeps it.
        if (k != Qt::Key_Left || _escribiendo()) return false;
        atras();
        return true;
    }

    // From here on Ctrl or Meta is down, possibly together with Alt. Apart from the left and right
    // arrows these shortcuts also work while typing, so they do not ask _escribiendo.
    switch (k) {
        case Qt::Key_Right:
            if (_escribiendo()) return false;
            // Repeats are not filtered, so a held key goes on from song to song.
            motor([](MusicHandler& a) { return a.skipToNext(); });
            return true;
        case Qt::Key_Left:
            if (_escribiendo()) return false;
            motor([](MusicHandler& a) { return a.skipToPrevious(); });
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const double paso = k == Qt::Key_Up ? kPasoVolumen : -kPasoVolumen;
            // The step is added to the volume read at this press, so the presses build on one
            // another.
            motor([paso](MusicHandler& a) { return a.cambiarVolumen(a.volumen().valor() + paso); });
            return true;
        }
        case Qt::Key_F:
            cerrarReproductor();
            // The tab itself, not its root: a page pushed on it stays.
            AppNav::pestana().poner(1);
            // Focusing waits for the next turn of the event loop, after this key press has been
            // dealt with. With the shell as context, the call is dropped if the shell is gone by
            // then.
            QTimer::singleShot(0, this, [] { enfocarBuscador(); });
            return true;
        case Qt::Key_1:
        case Qt::Key_2:
        case Qt::Key_3:
        case Qt::Key_4:
        case Qt::Key_5:
            // Digits typed on the keypad are not taken as tab shortcuts.
            if (m & Qt::KeypadModifier) return false;
            cerrarReproductor();
            // Tabs count from 0 and the codes of the digit keys follow one another, so Ctrl + 3
            // gives 2, the library.
            AppNav::cambiarPestana(k - Qt::Key_1);
            return true;
        case Qt::Key_L:
            alternarPanel(PanelLateral::Letra);
            return true;
        case Qt::Key_Q:
            alternarPanel(PanelLateral::Cola);
            return true;
        case Qt::Key_S:
            motor([](MusicHandler& a) { return a.alternarAleatorio(); });
            return true;
        case Qt::Key_R:
            motor([](MusicHandler& a) { return a.siguienteModoRepetir(); });
            return true;
        case Qt::Key_D:
            if (!repeticion) lanzar("Me gusta", meGusta());
            return true;
        case Qt::Key_B: {
            Preferencias& prefs = Preferencias::i();
            prefs.cambiarBarraCompacta(!prefs.barraCompacta());
            return true;
        }
        case Qt::Key_P:
            // Works as a switch: an open player closes and the press ends there. Otherwise it
            // opens, provided there is a current song; without one the key is still used up.
            if (cerrarReproductor()) return true;
            if (_entorno && _entorno->cancionActual()) _entorno->abrirReproductor();
            return true;
        case Qt::Key_Comma:
            // Without this test a held key would ask for the settings page again at each repeat.
            if (!repeticion)
                abrirDestino(_entorno,
                             Destino{.tipo = Destino::Tipo::Ajustes, .titulo = QStringLiteral("Ajustes")});
            return true;
        case Qt::Key_M:
            lanzar("Mini reproductor", alternarModoMini());
            return true;
        default:
            // Ctrl combinations with no case above go back unused, which leaves copy and paste to
            // the text fields.
            return false;
    }
}

}  // namespace lunavox::ui
