/*
 * Shows a song's comment thread and lets the listener write, answer and report, either inside a
 * page or in a sheet opened by verComentarios. The section loads the thread, keeps it in _hilo and
 * rebuilds its rows from it; the rows hand answer and report presses back to the section. Sending
 * and reporting first ask for a session, then call the API, and a sent comment triggers a fresh
 * load rather than a local insert. These steps are coroutines, so after a wait they check that the
 * section still exists before touching it.
 */
#include "comentarios.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "api.h"
#include "lanzar.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/componentes_paginas.h"
#include "ui/escritura.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/login.h"

namespace lunavox::ui {

namespace comentarios {

// Built on the first call and shared from then on, so the reference stays valid. The chosen text
// itself is what _denunciar sends to the API, so rewording an entry changes the reason sent, not
// just the button.
const QStringList& motivos() {
    static const QStringList m{QStringLiteral("Spam"), QStringLiteral("Insultos o acoso"),
                               QStringLiteral("Spoilers sin avisar"), QStringLiteral("Contenido inapropiado"),
                               QStringLiteral("Otro")};
    return m;
}

}  // namespace comentarios

namespace {

using namespace comentarios;

constexpr double kAlturaLinea = 1.35;
constexpr double kTamNombre = 14;
constexpr double kTamAgo = 12;
constexpr double kTamCuerpo = 14;
constexpr double kTamAccion = 12;
constexpr double kTamTituloHoja = 17;
constexpr int kAltoEstado = 140;
constexpr int kLineasMin = 1;
constexpr int kLineasMax = 4;

// Keeps the alpha in the form #AARRGGBB, which Qt style sheets accept.
QString colorCss(const QColor& c) {
    return c.name(QColor::HexArgb);
}

QPushButton* accionPequena(const QString& texto, QWidget* padre) {
    auto* b = new QPushButton(texto, padre);
    b->setProperty("plano", true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(theme::fuente(kTamAccion, QFont::DemiBold));
    // The style sheet's minimum is what holds (it replaces the widget's own
    // when polished): a long thread never squeezes the actions away.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 2px 8px; min-height: %2px; }")
                         .arg(colorCss(theme::kTextoTenue))
                         .arg(QFontMetrics(b->font()).height() + 4));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// The username serves both as the page's title and as the key that finds the profile.
Destino perfilDe(const Perfil& p) {
    return {.tipo = Destino::Tipo::Perfil, .titulo = p.username, .clave = p.username};
}

// The reasons dialog: each reason closes it with that reason.
QWidget* dialogoMotivos() {
    auto* d = new QWidget;
    d->setObjectName(QStringLiteral("dialogoDenuncia"));
    auto* v = new QVBoxLayout(d);
    v->setContentsMargins(theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioL);
    v->setSpacing(theme::kEspacioXs);
    auto* titulo = etiquetaTexto(QStringLiteral("¿Por qué lo denuncias?"),
                                 theme::fuente(theme::Estilo::TituloGrande), theme::kTexto, d);
    v->addWidget(titulo);
    v->addSpacing(theme::kEspacioS);
    int i = 0;
    for (const QString& m : motivos()) {
        auto* b = new QPushButton(m, d);
        // Numbered from zero in list order, motivo0 to motivo4.
        b->setObjectName(QStringLiteral("motivo%1").arg(i++));
        b->setProperty("plano", true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; font-weight: 500; }")
                             .arg(colorCss(theme::kTexto)));
        // The reason travels as the dialog's result, which _denunciar receives from its wait on
        // empujar.
        QObject::connect(b, &QPushButton::clicked, d, [d, m] { Navegador::cerrar(d, m); });
        v->addWidget(b);
    }
    return d;
}

// The sheet asks for 80 % of the window's height whatever it holds.
class HojaComentarios : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override {
        const Navegador* nav = Navegador::de(this);
        // Outside a navigator the window's height stands in for it.
        const int alto = nav ? nav->height() : window()->height();
        return {kAnchoHoja, int(alto * kAltoHoja)};
    }
    // Without this the widget would take the answer from its layout, and wrapped text inside could
    // set the sheet's height instead of sizeHint.
    bool hasHeightForWidth() const override { return false; }
};

}  // namespace

// ---------------------------------------------------------------------------

CuerpoComentario::CuerpoComentario(const QString& texto, const QFont& fuente, double alturaLinea,
                                   QWidget* padre)
    : QTextEdit(padre) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The thread around it scrolls, not the body.
    setProperty("scrollRaton", false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; padding: 0; }"));
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(fuente);
    document()->setDefaultFont(fuente);
    document()->setDocumentMargin(0);
    QTextOption op = document()->defaultTextOption();
    // Breaks inside a word only when the word does not fit on a line; with no horizontal scroll
    // bar, a long unbroken text would otherwise be cut off.
    op.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(op);
    setPlainText(texto);
    // The line height is a block format, so it is merged over the whole document after the text is
    // in: setPlainText creates the blocks it applies to. The value is a percentage, so 1.35
    // becomes 135.
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    QTextBlockFormat b;
    b.setLineHeight(alturaLinea * 100, QTextBlockFormat::ProportionalHeight);
    c.mergeBlockFormat(b);
    setAccessibleName(texto);
    _ajustar();
}

QSize CuerpoComentario::sizeHint() const {
    // The document's height is fractional; rounding it up keeps the last line from losing its
    // bottom pixels.
    return {QTextEdit::sizeHint().width(), int(std::ceil(document()->size().height())) + 2 * frameWidth()};
}

void CuerpoComentario::resizeEvent(QResizeEvent* e) {
    QTextEdit::resizeEvent(e);
    _ajustar();
}

void CuerpoComentario::_ajustar() {
    // The width comes first, since the wrapped height depends on it. It is held at 1 or more
    // because a negative text width would tell the document not to wrap at all.
    document()->setTextWidth(std::max(1, viewport()->width()));
    const int alto = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    // Setting the height causes another resize, which calls this method again; the comparison ends
    // that cycle once the height matches.
    if (alto != height()) setFixedHeight(alto);
}

// ---------------------------------------------------------------------------

FilaComentario::FilaComentario(const Contexto& ctx, const Comentario& c, bool respuesta,
                               SeccionComentarios* seccion, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _c(c) {
    setObjectName(respuesta ? QStringLiteral("respuesta") : QStringLiteral("comentario"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(respuesta ? kSangriaRespuesta : 0, theme::kEspacioS, 0, theme::kEspacioXs);
    h->setSpacing(theme::kEspacioM);

    auto* avatar = Avatar::de(c.user, kAvatar, this);
    accesibleComoBoton(avatar);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setCursor(Qt::PointingHandCursor);
    avatar->setToolTip(ayudaPlana(QStringLiteral("Perfil de %1").arg(c.user.displayName)));
    avatar->setAccessibleName(QStringLiteral("Perfil de %1").arg(c.user.displayName));
    // The avatar's clicks are caught in eventFilter, which compares the sender with _avatar.
    avatar->installEventFilter(this);
    _avatar = avatar;
    h->addWidget(avatar, 0, Qt::AlignTop);

    auto* columna = new QVBoxLayout;
    columna->setSpacing(2);
    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(theme::kEspacioS);
    auto* nombre = new EtiquetaElidida(unaLinea(c.user.displayName), this);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setFont(theme::fuente(kTamNombre, QFont::Bold));
    // As wide as the whole name when there is room, elided when there is not.
    nombre->setMaximumWidth(nombre->fontMetrics().horizontalAdvance(nombre->textoCompleto()) + 2);
    // The stretch of 10 against 1 for the gap at the end gives the name nearly all the free width,
    // up to its maximum; the role and the time then follow right after it.
    cabecera->addWidget(nombre, 10);
    auto* rol = new EtiquetaRol(c.user.role, this);
    cabecera->addWidget(rol, 0, Qt::AlignVCenter);
    auto* ago = etiquetaTexto(unaLinea(c.ago), theme::fuente(kTamAgo), theme::kTextoTenue, this);
    ago->setObjectName(QStringLiteral("hace"));
    cabecera->addWidget(ago, 0, Qt::AlignVCenter);
    cabecera->addStretch(1);
    columna->addLayout(cabecera);

    _cuerpo = new CuerpoComentario(c.body, theme::fuente(kTamCuerpo), kAlturaLinea, this);
    _cuerpo->setObjectName(QStringLiteral("cuerpo"));
    columna->addWidget(_cuerpo);

    auto* acciones = new QHBoxLayout;
    acciones->setContentsMargins(0, 0, 0, 0);
    acciones->setSpacing(0);
    // Only top-level comments can be answered, which matches the two levels _pintarHilo draws.
    if (!respuesta) {
        _responder = accionPequena(QStringLiteral("Responder"), this);
        _responder->setObjectName(QStringLiteral("responder"));
        QPointer<SeccionComentarios> s(seccion);
        // The lambda holds its own copy of the comment, and a guarded pointer because the row does
        // not control how long the section lives.
        connect(_responder, &QPushButton::clicked, this, [s, c] {
            if (s) s->responder(c);
        });
        acciones->addWidget(_responder);
    }
    // The listener's own comments offer no report, so an own reply ends up with neither action.
    if (!c.mine) {
        _denunciar = accionPequena(QStringLiteral("Denunciar"), this);
        _denunciar->setObjectName(QStringLiteral("denunciar"));
        QPointer<SeccionComentarios> s(seccion);
        connect(_denunciar, &QPushButton::clicked, this, [s, c] {
            if (s) lanzar("Denunciar", s->_denunciar(c));
        });
        acciones->addWidget(_denunciar);
    }
    acciones->addStretch(1);
    if (_responder || _denunciar) columna->addLayout(acciones);
    h->addLayout(columna, 1);
}

bool FilaComentario::eventFilter(QObject* o, QEvent* e) {
    // Only the release of the left button opens the profile; other events go on to the base class.
    if (o == _avatar && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // Both values are taken out of the row before the sheet closes, since closing it may take
        // the row along. From there to the return, nothing reads a member.
        Paginas* paginas = _ctx.paginas;
        const Destino d = perfilDe(_c.user);
        // A sheet over the window would hide the page opened beneath it.
        if (Navegador* nav = Navegador::de(this); nav && nav == AppNav::raiz().navegador()) {
            for (QWidget* w = this; w; w = w->parentWidget())
                if (w->objectName() == QLatin1String("hojaComentarios")) {
                    Navegador::cerrar(w);
                    break;
                }
        }
        if (paginas) paginas->abrir(d);
        // The release counts as handled even when there was no page host to open the profile.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------------------

SeccionComentarios::SeccionComentarios(Contexto ctx, qint64 idCancion, bool enHoja, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _id(idCancion), _enHoja(enHoja) {
    setObjectName(QStringLiteral("seccionComentarios"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* entrada = new QWidget(this);
    entrada->setObjectName(QStringLiteral("entradaComentario"));
    // Comes before _alCambiarSesion below, which writes the hint into the field created here.
    _construirEntrada(entrada);

    // Made without a parent: the scroll area or the layout adopts it in the branches below.
    _contenedorHilo = new QWidget;
    _contenedorHilo->setObjectName(QStringLiteral("hilo"));
    _capaHilo = new QVBoxLayout(_contenedorHilo);
    _capaHilo->setSpacing(theme::kEspacioXs);
    // The thread is never squeezed below what its rows need: the area around it scrolls.
    _capaHilo->setSizeConstraint(QLayout::SetMinimumSize);

    // In the sheet the thread scrolls in its own area and the input stays fixed beneath it. In a
    // page the input goes first and the thread grows below it, with no scroll area of its own.
    if (_enHoja) {
        _capaHilo->setContentsMargins(theme::kEspacioL, 0, theme::kEspacioL, theme::kEspacioS);
        _area = new QScrollArea(this);
        _area->setObjectName(QStringLiteral("areaHilo"));
        _area->setWidgetResizable(true);
        _area->setFrameShape(QFrame::NoFrame);
        _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _area->setWidget(_contenedorHilo);
        v->addWidget(_area, 1);
        // The desktop has no on-screen keyboard and no bottom safe area: the
        // margin is the 8 beneath, 16 at the sides.
        entrada->layout()->setContentsMargins(theme::kEspacioL, theme::kEspacioS, theme::kEspacioL,
                                              theme::kEspacioS);
        v->addWidget(entrada);
    } else {
        _capaHilo->setContentsMargins(0, theme::kEspacioL, 0, 0);
        entrada->layout()->setContentsMargins(0, 0, 0, 0);
        v->addWidget(entrada);
        v->addWidget(_contenedorHilo);
    }

    if (_ctx.sesion) connect(_ctx.sesion, &Session::cambio, this, [this] { _alCambiarSesion(); });
    // Called once by hand, because the signal only reports later changes.
    _alCambiarSesion();
    // The loading state has to go up before the load starts, or it could replace a result that
    // arrived at once.
    _mostrar(Vista::Cargando);
    lanzar("Comentarios", _recargar());
}

QString SeccionComentarios::pista(bool conSesion) {
    return conSesion ? QStringLiteral("Escribe un comentario…")
                     : QStringLiteral("Inicia sesión para comentar");
}

void SeccionComentarios::_construirEntrada(QWidget* entrada) {
    auto* v = new QVBoxLayout(entrada);
    v->setSpacing(theme::kEspacioXs);

    _lineaRespuesta = new QWidget(entrada);
    _lineaRespuesta->setObjectName(QStringLiteral("lineaRespuesta"));
    auto* l = new QHBoxLayout(_lineaRespuesta);
    l->setContentsMargins(theme::kEspacioXs, 0, 0, 0);
    l->setSpacing(theme::kEspacioS);
    auto* icono = new QLabel(_lineaRespuesta);
    icono->setPixmap(pixmapIcono(QStringLiteral("reply"), 18, theme::kTextoTenue, devicePixelRatioF()));
    l->addWidget(icono);
    _textoRespuesta = new EtiquetaElidida(QString(), _lineaRespuesta);
    _textoRespuesta->setObjectName(QStringLiteral("textoRespuesta"));
    _textoRespuesta->setFont(theme::fuente(13, QFont::Medium));
    _textoRespuesta->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(theme::kTextoTenue)));
    l->addWidget(_textoRespuesta, 1);
    auto* cerrar = botonIcono(QStringLiteral("close"), QStringLiteral("No responder"), _lineaRespuesta, 18);
    cerrar->setObjectName(QStringLiteral("cerrarRespuesta"));
    connect(cerrar, &QToolButton::clicked, this, [this] { dejarDeResponder(); });
    l->addWidget(cerrar);
    // Hidden until responder picks a comment to answer.
    _lineaRespuesta->hide();
    v->addWidget(_lineaRespuesta);

    auto* fila = new QHBoxLayout;
    fila->setSpacing(theme::kEspacioS);
    _campo = new CampoCreciente(kLineasMin, kLineasMax, kMaximo, entrada);
    _campo->setObjectName(QStringLiteral("campoComentario"));
    _campo->setAccessibleName(QStringLiteral("Comentario"));
    _campo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: %2px;"
                                         " padding: 4px 8px; }")
                              .arg(colorCss(theme::kSuperficieAlta))
                              .arg(theme::kRadioCampo));
    fila->addWidget(_campo, 1, Qt::AlignBottom);
    _boton = new BotonEnviar(entrada);
    _boton->setAccessibleName(QStringLiteral("Enviar comentario"));
    // _enviar is a coroutine, so it is started through lanzar; it does its own checks on length
    // and on a send under way.
    connect(_boton, &QAbstractButton::clicked, this, [this] { lanzar("Comentar", _enviar()); });
    fila->addWidget(_boton, 0, Qt::AlignBottom);
    v->addLayout(fila);
}

void SeccionComentarios::_alCambiarSesion() {
    // Having no session object counts as being signed out. Whatever is already typed stays in the
    // field.
    _campo->setPlaceholderText(pista(_ctx.sesion && _ctx.sesion->conectado()));
}

QList<FilaComentario*> SeccionComentarios::filas() const {
    // Comments and replies come back in one list; their object names tell them apart.
    return _contenedorHilo->findChildren<FilaComentario*>();
}

void SeccionComentarios::responder(const Comentario& c) {
    // A copy, so the target survives a reload that replaces the rows. Picking another comment
    // simply overwrites it, and _enviar reads its id as the parent.
    _respondiendoA = c;
    _textoRespuesta->ponerTexto(QStringLiteral("Respondiendo a %1").arg(unaLinea(c.user.displayName)));
    _lineaRespuesta->show();
    _campo->setFocus(Qt::OtherFocusReason);
}

void SeccionComentarios::dejarDeResponder() {
    // With no target the next comment is sent as a top-level one; the text in the field is left
    // alone.
    _respondiendoA.reset();
    _lineaRespuesta->hide();
}

void SeccionComentarios::_mostrar(Vista v) {
    _vista = v;
    // Rows go at once: a reload replaces every one of them.
    while (QLayoutItem* it = _capaHilo->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            w->hide();
            // Deletion waits for the event loop because this can run from a click on one of these
            // very widgets, as the retry button does.
            w->deleteLater();
        }
        delete it;
    }
    // The states share a box of at least 140 pixels with the widget in its middle. The box's
    // layout adopts the widget, which is why they are created without a parent.
    auto estado = [this](QWidget* w) {
        auto* caja = new QWidget(_contenedorHilo);
        auto* c = new QVBoxLayout(caja);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(w, 0, Qt::AlignCenter);
        caja->setMinimumHeight(kAltoEstado);
        _capaHilo->addWidget(caja);
    };
    switch (v) {
        case Vista::Cargando: {
            auto* g = new Girador(nullptr, 32, theme::kAcento, 3, 1000);
            g->setObjectName(QStringLiteral("cargandoComentarios"));
            g->setAccessibleName(QStringLiteral("Cargando comentarios"));
            estado(g);
            break;
        }
        case Vista::Error: {
            auto* b = new QPushButton(icono(QStringLiteral("refresh"), 18, theme::kTexto),
                                      QStringLiteral("Reintentar"));
            b->setObjectName(QStringLiteral("reintentar"));
            b->setProperty("plano", true);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(colorCss(theme::kTexto)));
            connect(b, &QPushButton::clicked, this, [this] {
                // Removes this button too, so a second press cannot start another load.
                _mostrar(Vista::Cargando);
                lanzar("Comentarios", _recargar());
            });
            estado(b);
            break;
        }
        case Vista::Vacio: {
            auto* t = etiquetaTexto(QStringLiteral("Nadie ha comentado todavía. ¡Sé el primero!"),
                                    theme::fuente(theme::Estilo::Cuerpo), theme::kTextoTenue, nullptr);
            t->setObjectName(QStringLiteral("sinComentarios"));
            t->setWordWrap(true);
            t->setAlignment(Qt::AlignCenter);
            estado(t);
            break;
        }
        case Vista::Hilo:
            _pintarHilo();
            break;
    }
    // The scroll area stretches its content to the full height; the filler takes the spare space,
    // so a short thread stays at the top.
    if (_enHoja) _capaHilo->addStretch(1);
}

void SeccionComentarios::_pintarHilo() {
    // Each comment is followed by its replies, so two comments with three and zero replies make
    // five rows. Replies nested deeper are not drawn.
    for (const Comentario& c : _hilo) {
        _capaHilo->addWidget(new FilaComentario(_ctx, c, false, this, _contenedorHilo));
        for (const Comentario& r : c.replies)
            _capaHilo->addWidget(new FilaComentario(_ctx, r, true, this, _contenedorHilo));
    }
}

QCoro::Task<> SeccionComentarios::_recargar() {
    // Each load takes a number, and only the latest may change the view. If load 1 is still
    // waiting when a sent comment starts load 2, the late answer of 1 finds _turno at 2 and is
    // dropped.
    const int turno = ++_turno;
    QPointer<SeccionComentarios> yo(this);
    try {
        QList<Comentario> hilo = co_await Api::i().comentarios(_id);
        // The pointer is tested first, because reading _turno needs the section alive.
        if (!yo || turno != _turno) co_return;
        // Stored before _mostrar, since _pintarHilo builds the rows from it.
        _hilo = std::move(hilo);
        _mostrar(_hilo.isEmpty() ? Vista::Vacio : Vista::Hilo);
    } catch (const ApiError&) {
        if (yo && turno == _turno) _mostrar(Vista::Error);
    } catch (...) {
        // An answer that cannot be read fails the same way, and is logged.
        if (yo && turno == _turno) _mostrar(Vista::Error);
        throw;
    }
}

QCoro::Task<> SeccionComentarios::_enviar() {
    // Read before any wait: what is sent is the text at the moment of the press, even if signing
    // in takes a while.
    const QString texto = _campo->textoLimpio();
    if (CampoCreciente::largo(texto) < kMinimo || _enviando) co_return;
    QPointer<SeccionComentarios> yo(this);
    const bool si = co_await exigirSesion(this, _ctx.sesion, QStringLiteral("Inicia sesión para comentar."));
    // The flag is tested again because it is raised only after this wait: two presses could both
    // have passed the first test while the session was being asked for.
    if (!si || !yo || _enviando) co_return;
    _enviando = true;
    _boton->ponerOcupado(true);
    // Fixed before the request, so choosing another comment meanwhile does not change where this
    // one goes. With no target it is empty and the comment starts a thread of its own.
    const std::optional<qint64> padre =
        _respondiendoA ? std::optional<qint64>(_respondiendoA->id) : std::nullopt;
    try {
        co_await Api::i().comentar(_id, texto, padre);
        // The field and the reply target are cleared only on success; after an API error both
        // stay, ready for another try.
        if (yo) {
            _campo->clear();
            _campo->clearFocus();
            dejarDeResponder();
            // Not awaited, so the button is freed without waiting for the new thread.
            lanzar("Comentarios", _recargar());
        }
    } catch (const ApiError& e) {
        if (yo) aviso(this, e.mensaje);
    } catch (...) {
        if (yo) {
            // The rethrow skips the lines after the block, so the flag and the button are released
            // here as well; otherwise no further comment could be sent.
            _enviando = false;
            _boton->ponerOcupado(false);
        }
        throw;
    }
    // Reached after a success and after an API error alike.
    if (!yo) co_return;
    _enviando = false;
    _boton->ponerOcupado(false);
}

// The comment comes by value because the coroutine goes on after the row's click handler has
// returned.
QCoro::Task<> SeccionComentarios::_denunciar(Comentario c) {
    QPointer<SeccionComentarios> yo(this);
    const bool si = co_await exigirSesion(this, _ctx.sesion);
    if (!si || !yo) co_return;
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz) co_return;
    OpcionesRuta o;
    o.tipo = TipoRuta::Dialogo;
    o.fondo = theme::kSuperficieAlta;
    o.nombreAccesible = QStringLiteral("¿Por qué lo denuncias?");
    QWidget* dialogo = dialogoMotivos();
    // Waits here until the dialog closes, then receives the reason its button passed.
    const QVariant r = co_await raiz->empujar(dialogo, o);
    const QString motivo = r.toString();
    // A result without text means no reason was chosen, and nothing is sent.
    if (!yo || motivo.isEmpty()) co_return;
    try {
        const QString texto = co_await Api::i().denunciarComentario(c.id, motivo);
        // On success the notice shows the text the API answered with.
        if (yo) aviso(this, texto);
    } catch (const ApiError& e) {
        if (yo) aviso(this, e.mensaje);
    }
}

// ---------------------------------------------------------------------------

QCoro::Task<> verComentarios(Contexto ctx, QWidget* contexto, Song cancion) {
    Navegador* raiz = AppNav::raiz().navegador();
    // The caller's widget is only tested for null here; the sheet itself goes on the root
    // navigator.
    if (!raiz || !contexto) co_return;
    auto* hoja = new HojaComentarios;
    hoja->setObjectName(QStringLiteral("hojaComentarios"));
    auto* v = new QVBoxLayout(hoja);
    v->setContentsMargins(0, theme::kEspacioXl, 0, 0);
    v->setSpacing(theme::kEspacioM);
    auto* titulo =
        new EtiquetaElidida(QStringLiteral("Comentarios de «%1»").arg(unaLinea(cancion.title)), hoja);
    titulo->setObjectName(QStringLiteral("tituloComentarios"));
    titulo->setFont(theme::fuente(kTamTituloHoja, QFont::ExtraBold));
    titulo->setContentsMargins(theme::kEspacioL, 0, theme::kEspacioL, 0);
    v->addWidget(titulo);
    // The stretch gives the section all the height left under the title, so its scroll area can
    // fill the sheet.
    v->addWidget(new SeccionComentarios(ctx, cancion.id, true, hoja), 1);
    OpcionesRuta o;
    o.tipo = TipoRuta::Hoja;
    o.anchoMaximo = kAnchoHoja;
    o.fondo = theme::kSuperficie;
    // The accessible name carries the title as it is, while the visible one goes through unaLinea
    // and may be elided.
    o.nombreAccesible = QStringLiteral("Comentarios de «%1»").arg(cancion.title);
    // The task finishes when the sheet closes, so a caller awaiting it resumes only then.
    co_await raiz->empujar(hoja, o);
}

}  // namespace lunavox::ui
