/*
 * Draws the bottom navigation bar and its five tab buttons. AppNav::pestana() holds the selected
 * tab, and the buttons keep no selection of their own: a click asks AppNav to change tab, and the
 * change signal then brings the checked state and the pill behind the icon up to date. The bar
 * lays the buttons out with equal stretch and marks itself so that notices float above it.
 */
#include "barra_inferior.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/barra_lateral.h"
#include "ui/nav.h"

namespace lunavox::ui {

namespace {

constexpr int kAnchoPildora = 56;
constexpr int kAltoPildora = 30;
constexpr int kArribaPildora = 8;

class DestinoInferior : public QAbstractButton {
public:
    DestinoInferior(int indice, QWidget* padre)
        : QAbstractButton(padre), _indice(indice), _anim(new Animacion(this)) {
        setCheckable(true);
        setText(etiquetaPestana(indice));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The starting state is set without animation, so the selected tab appears with its pill
        // already full.
        _pildora = seleccionado() ? 1 : 0;
        setChecked(seleccionado());
        connect(this, &QAbstractButton::clicked, this, [this] {
            // A checkable button has already toggled itself when clicked arrives. This puts the
            // state back to what AppNav says, otherwise pressing the selected tab would leave it
            // unchecked.
            setChecked(seleccionado());
            AppNav::cambiarPestana(_indice);
        });
        connect(&AppNav::pestana(), &ObservableBase::cambio, this, [this] {
            setChecked(seleccionado());
            // Runs in every button on a tab change: the old tab's pill shrinks to 0 while the new
            // one's grows to 1.
            _anim->hacia(seleccionado() ? 1 : 0, theme::kAnimIndicador, theme::kCurvaSalida,
                         [this](double v) {
                             _pildora = v;
                             update();
                         });
        });
    }
    bool seleccionado() const { return AppNav::pestana().valor() == _indice; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool sel = seleccionado();
        const double cx = width() / 2.0;
        if (_pildora > 0.01) {
            // The pill grows from half its width while it fades in: at _pildora 0.5 it is 56 *
            // 0.75 = 42 wide with an alpha of 0.09.
            const double ancho = kAnchoPildora * (0.5 + 0.5 * _pildora);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::alfa(theme::kAcento, 0.18 * _pildora));
            // Centred on cx, so it widens evenly to both sides of the icon.
            p.drawRoundedRect(QRectF(cx - ancho / 2, kArribaPildora, ancho, kAltoPildora), kAltoPildora / 2.0,
                              kAltoPildora / 2.0);
        } else if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::kHover);
            // The hover shape has the full pill size and is drawn only once the pill is gone, so
            // the two don't overlap.
            p.drawRoundedRect(QRectF(cx - kAnchoPildora / 2.0, kArribaPildora, kAnchoPildora, kAltoPildora),
                              kAltoPildora / 2.0, kAltoPildora / 2.0);
        }
        if (theme::focoVisible(this))
            theme::pintarAnilloFoco(
                p, QRectF(cx - kAnchoPildora / 2.0, kArribaPildora, kAnchoPildora, kAltoPildora),
                kAltoPildora / 2.0);
        const double lado = theme::kIconoNavegacion;
        const QRectF icono(cx - lado / 2, kArribaPildora + (kAltoPildora - lado) / 2, lado, lado);
        pintarIconoPestana(p, icono, _indice, sel, sel ? theme::kTexto : theme::kTextoTenue);
        QFont f = theme::fuente(theme::Estilo::EtiquetaMedia);
        f.setWeight(sel ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(sel ? theme::kTexto : theme::kTextoTenue);
        // The label starts 2 pixels below the pill, at 8 + 30 + 2 = 40, and takes the height that
        // is left.
        const QRectF texto(0, kArribaPildora + kAltoPildora + 2, width(),
                           height() - kArribaPildora - kAltoPildora - 2);
        p.drawText(texto, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 4));
    }
    void enterEvent(QEnterEvent* e) override {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    int _indice;
    Animacion* _anim;
    double _pildora = 0;
};

}  // namespace

BarraInferior::BarraInferior(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("barraInferior"));
    setProperty(kEvitarAvisos, true);
    setAccessibleName(QStringLiteral("Navegación"));
    setFixedHeight(theme::kAltoBarraNavegacion);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(theme::kEspacioXs, 0, theme::kEspacioXs, 0);
    capa->setSpacing(0);
    // The count must match the size of _destinos and the tab indices AppNav uses.
    for (int i = 0; i < 5; ++i) {
        _destinos[i] = new DestinoInferior(i, this);
        _destinos[i]->setObjectName(QStringLiteral("inferior%1").arg(i));
        capa->addWidget(_destinos[i]);
    }
}

void BarraInferior::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kFondo);
    p.fillRect(QRect(0, 0, width(), 1), theme::kDivisor);
}

}  // namespace lunavox::ui
