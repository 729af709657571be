/*
 * Builds the top bar of a page, the round icon buttons it uses and a simple titled page around it.
 * The bar creates its back button hidden; each time it is shown it asks whether it sits above its
 * navigator's first page, and sets the button and the left margin to match. Pressing back looks
 * the navigator up again and lets it pop. The simple page puts such a bar at its top and centres
 * an optional text beneath.
 */
#include "barra_superior.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme.h"
#include "ui/iconos.h"
#include "ui/navegador.h"

namespace lunavox::ui {

QToolButton* botonIcono(const QString& icono, const QString& ayuda, QWidget* padre, int tamanoIcono) {
    auto* b = new QToolButton(padre);
    // Zero, the default argument, falls back to the theme's icon size; the button's own side is
    // the same either way.
    const int lado = tamanoIcono > 0 ? tamanoIcono : theme::kIconoBoton;
    b->setIcon(ui::icono(icono, lado, theme::kTexto));
    b->setIconSize(QSize(lado, lado));
    b->setToolTip(ayuda);
    b->setAccessibleName(ayuda);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(theme::kBotonIcono, theme::kBotonIcono);
    // A radius of half the side makes the background a circle. HexArgb keeps the alpha of the
    // hover and pressed colours, which a plain name() would drop.
    b->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: %1px; background: transparent; }"
                       "QToolButton:hover { background: %2; }"
                       "QToolButton:pressed { background: %3; }"
                       // Tool buttons take the focus from the keyboard only.
                       "QToolButton:focus { border: %4px solid %5; }")
            .arg(theme::kBotonIcono / 2)
            .arg(theme::kHover.name(QColor::HexArgb), theme::kPulsado.name(QColor::HexArgb))
            .arg(int(theme::kGrosorFoco))
            .arg(theme::kAcento.name()));
    return b;
}

BarraSuperior::BarraSuperior(const QString& titulo, QWidget* padre)
    : QWidget(padre), _titulo(new QLabel(titulo, this)), _acciones(new QHBoxLayout) {
    setFixedHeight(theme::kAltoBarraSuperior);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(theme::kEspacioS, 0, theme::kEspacioL, 0);
    capa->setSpacing(theme::kEspacioS);
    _atras = botonIcono(QStringLiteral("arrow_back"), QStringLiteral("Atrás"), this);
    _atras->hide();
    connect(_atras, &QToolButton::clicked, this, [this] {
        // Looked up on the press, since the bar may be built before its page joins a navigator;
        // with none, nothing happens.
        if (Navegador* n = Navegador::de(this)) n->sacarSiPuede();
    });
    capa->addWidget(_atras);
    _titulo->setTextFormat(Qt::PlainText);
    _titulo->setFont(theme::fuente(theme::Estilo::TituloGrande));
    _titulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    capa->addWidget(_titulo, 1);
    capa->addLayout(_acciones);
}

bool sobrePrimeraPagina(const QWidget* w) {
    Navegador* n = Navegador::de(w);
    if (!n) return false;
    // Starts at 1, so the bottom page does not count: with three pages, 1 and 2 are tested, and
    // with one page the answer is false.
    for (int i = 1; i < n->cuantas(); ++i)
        if (n->pagina(i) && (n->pagina(i) == w || n->pagina(i)->isAncestorOf(w))) return true;
    return false;
}

void BarraSuperior::ponerTitulo(const QString& titulo) {
    _titulo->setText(titulo);
}
QString BarraSuperior::titulo() const {
    return _titulo->text();
}
void BarraSuperior::anadirAccion(QWidget* accion) {
    _acciones->addWidget(accion);
}

void BarraSuperior::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Decided on show because at construction the bar may not be inside a pushed page yet.
    const bool encima = sobrePrimeraPagina(this);
    _atras->setVisible(encima);
    layout()->setContentsMargins(encima ? theme::kEspacioS : theme::kEspacioXl, 0, theme::kEspacioL, 0);
}

PaginaSimple::PaginaSimple(const QString& titulo, QWidget* padre) : PaginaSimple(titulo, QString(), padre) {}

PaginaSimple::PaginaSimple(const QString& titulo, const QString& texto, QWidget* padre)
    : QWidget(padre), _titulo(titulo), _texto(texto) {
    setObjectName(QStringLiteral("paginaSimple"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, theme::kEspacioS, 0, 0);
    capa->setSpacing(0);
    auto* barra = new BarraSuperior(titulo, this);
    // The title is the bar's only label here, so a search by type finds it.
    barra->findChild<QLabel*>()->setFont(theme::fuente(theme::Estilo::TitularPequeno));
    capa->addWidget(barra);
    if (!texto.isEmpty()) {
        capa->addStretch(1);
        auto* l = new QLabel(texto, this);
        l->setObjectName(QStringLiteral("textoPaginaSimple"));
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setFont(theme::fuente(theme::Estilo::CuerpoMedio));
        l->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
        l->setContentsMargins(theme::kEspacioXl, 0, theme::kEspacioXl, 0);
        capa->addWidget(l);
    }
    // With a text, stretches of 1 above and 2 below set it higher than the middle: 300 spare
    // pixels split into 100 and 200.
    capa->addStretch(texto.isEmpty() ? 1 : 2);
}

}  // namespace lunavox::ui
