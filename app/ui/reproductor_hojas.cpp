/*
 * Builds the speed sheet, the sleep timer sheet and the minutes dialog, and pushes them onto the
 * root navigator from coroutines that wait on the push. Both sheets show what the MusicHandler
 * observables hold: a click or a drag calls an operation on the handler, and its cambio signal
 * then refreshes the speed controls or rebuilds the timer rows. A minute count picked in the
 * dialog travels back as the result given to Navegador::cerrar, and the timer sheet programs it.
 * CuentaAtras supplies the timer sheet's line about when the music stops.
 */
#include "reproductor_hojas.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "audio/handler.h"
#include "lanzar.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/cuentas.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/reproductor_barra.h"

namespace lunavox::ui {

namespace {

constexpr int kMinutos[] = {5, 15, 30, 45, 60, 90};
constexpr int kMinutosInicial = 20;
constexpr int kMinutosMax = 180;
// The order matters: refrescar in elegirVelocidad pairs kVelocidades[i] with the i-th chip.
constexpr double kVelocidades[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
// Slider steps of 0.05 each, so the slider reaches 30 × 0.05 = 1.5 above
// MusicHandler::kVelocidadMin. Changing the step size means changing this count and both
// conversions in elegirVelocidad.
constexpr int kPasosVelocidad = 30;

QLabel* titulo(const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setTextFormat(Qt::PlainText);
    l->setFont(theme::fuente(theme::Estilo::TituloGrande));
    return l;
}

QLabel* grande(QWidget* padre) {
    auto* l = new QLabel(padre);
    QFont f = theme::fuente(theme::Estilo::DisplayPequeno);
    f.setWeight(QFont::Black);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kAcento.name()));
    return l;
}

OpcionesRuta opcionesHoja(const QString& nombre) {
    OpcionesRuta o;
    o.tipo = TipoRuta::Hoja;
    o.anchoMaximo = theme::kAnchoHojaMaximo;
    o.fondo = theme::kSuperficieAlta;
    o.nombreAccesible = nombre;
    return o;
}

// A flat, left-aligned row; color tints both the icon and the text. The trailing underscore keeps
// the parameter from hiding the icono() function called in the body.
QPushButton* fila(const QString& icono_, const QString& texto, QWidget* padre, QColor color = theme::kTexto) {
    auto* b = new QPushButton(icono(icono_, 22, color), texto, padre);
    b->setProperty("plano", true);
    b->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; color: %1; padding: 12px 16px; }").arg(color.name()));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// Whole hours drop the minutes: 60 gives "1 h" and 90 gives "1 h 30 min".
QString textoMinutosFila(int n) {
    if (n < 60) return textoMinutos(n);
    QString t = QStringLiteral("%1 h").arg(n / 60);
    if (n % 60) t += QStringLiteral(" %1 min").arg(n % 60);
    return t;
}

// Keeps the minutes even when they are zero, so 60 gives "1 h 0 min" and the label holds its shape
// while the slider moves.
QString textoMinutosDialogo(int n) {
    if (n < 60) return textoMinutos(n);
    return QStringLiteral("%1 h %2 min").arg(n / 60).arg(n % 60);
}

// No end time means the stop at the end of the song. An end time already past is clamped to zero,
// so a late tick does not show a negative time.
QString textoCuentaAtras(const std::optional<QDateTime>& fin, const QDateTime& ahora) {
    if (!fin) return QStringLiteral("Se parará al acabar la canción");
    const qint64 ms = std::max<qint64>(0, ahora.msecsTo(*fin));
    return QStringLiteral("Se parará dentro de %1").arg(tiempo(std::chrono::milliseconds(ms)));
}

CuentaAtras::CuentaAtras(std::optional<QDateTime> fin, QWidget* padre) : QLabel(padre), _fin(std::move(fin)) {
    setStyleSheet(QStringLiteral("color: %1;").arg(theme::kAcento.name()));
    setAlignment(Qt::AlignCenter);
    // Filled in before the first showEvent, so the size hint construir reads already counts the
    // text.
    _refrescar();
}

void CuentaAtras::_refrescar() {
    setText(textoCuentaAtras(_fin, QDateTime::currentDateTime()));
}

void CuentaAtras::showEvent(QShowEvent*) {
    // A new turn number for each showing. If a chain runs as turn 1, hiding makes it 2 and showing
    // again 3, so a tick still pending from turn 1 stops at the check in _tic and two chains do
    // not run side by side.
    _tic(++_turno);
}

// One tick a second for as long as it is shown; hiding ends the chain.
void CuentaAtras::_tic(int turno) {
    if (turno != _turno) return;
    _refrescar();
    Reloj::i().despues(1000, this, [this, turno] { _tic(turno); });
}

void CuentaAtras::hideEvent(QHideEvent*) {
    ++_turno;
}

// Returns without showing anything when there is no root navigator or no handler. The controls are
// not updated by their own clicks alone: the new speed comes back through the velocidad()
// observable.
QCoro::Task<> elegirVelocidad(QWidget* contexto, MusicHandler* audio) {
    Q_UNUSED(contexto);
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz || !audio) co_return;
    auto* hoja = new QWidget;
    hoja->setObjectName(QStringLiteral("hojaVelocidad"));
    auto* v = new QVBoxLayout(hoja);
    v->setContentsMargins(theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioXl);
    v->setSpacing(theme::kEspacioL);
    v->addWidget(titulo(QStringLiteral("Velocidad de reproducción"), hoja));
    auto* actual = grande(hoja);
    actual->setObjectName(QStringLiteral("velocidadActual"));
    v->addWidget(actual);
    auto* slider = new QSlider(Qt::Horizontal, hoja);
    slider->setObjectName(QStringLiteral("deslizadorVelocidad"));
    slider->setAccessibleName(QStringLiteral("Velocidad"));
    slider->setRange(0, kPasosVelocidad);
    v->addWidget(slider);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(theme::kEspacioS);
    QList<QPushButton*> botones;
    for (double x : kVelocidades) {
        auto* b = new QPushButton(x == 1.0 ? QStringLiteral("Normal") : textoVelocidad(x), hoja);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        QObject::connect(b, &QPushButton::clicked, hoja,
                         [audio, x] { lanzar("Reproducción", audio->cambiarVelocidad(x)); });
        chips->addWidget(b);
        botones << b;
    }
    v->addLayout(chips);
    auto refrescar = [=] {
        const double vel = audio->velocidad().valor();
        actual->setText(textoVelocidad(vel));
        // Without the blocker, setValue would emit valueChanged and send the speed back to the
        // handler, rounded to a slider step.
        const QSignalBlocker bloqueo(slider);
        // Rounds because the division can land just under a whole step: 0.15 / 0.05 gives slightly
        // less than 3, which a plain cast would cut to 2.
        slider->setValue(int(std::lround((vel - MusicHandler::kVelocidadMin) / 0.05)));
        for (int i = 0; i < botones.size(); ++i) {
            // The tolerance absorbs floating-point error and is well under the 0.05 step, so 1.3
            // lights no chip.
            const bool elegido = std::abs(kVelocidades[i] - vel) < 0.01;
            botones[i]->setChecked(elegido);
            botones[i]->setProperty("primario", elegido);
            // Changing a dynamic property does not restyle a widget by itself; unpolish and polish
            // make the style sheet look at "primario" again.
            botones[i]->style()->unpolish(botones[i]);
            botones[i]->style()->polish(botones[i]);
        }
    };
    QObject::connect(slider, &QSlider::valueChanged, hoja, [audio](int paso) {
        // Snaps to a multiple of 0.05 to drop the error of the sum: 1.1500000000000001 × 20 rounds
        // to 23, and 23 / 20 is 1.15.
        lanzar("Reproducción", audio->cambiarVelocidad(
                                   std::round((MusicHandler::kVelocidadMin + paso * 0.05) * 20.0) / 20.0));
    });
    // hoja is the context object, so the connection ends with the sheet whose child widgets
    // refrescar points to.
    QObject::connect(&audio->velocidad(), &ObservableBase::cambio, hoja, refrescar);
    refrescar();
    // Named first: g++ 12 may destroy temporaries of a co_await expression twice.
    OpcionesRuta o = opcionesHoja(QStringLiteral("Velocidad de reproducción"));
    co_await raiz->empujar(hoja, std::move(o));
}

// Gives the chosen minutes, 1 to kMinutosMax, or nullopt when the dialog closes without a value or
// there is no root navigator.
QCoro::Task<std::optional<int>> pedirMinutos(QWidget* contexto) {
    Q_UNUSED(contexto);
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz) co_return std::nullopt;
    auto* d = new QWidget;
    d->setObjectName(QStringLiteral("dialogoMinutos"));
    auto* v = new QVBoxLayout(d);
    v->setContentsMargins(theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioXl, theme::kEspacioL);
    v->setSpacing(theme::kEspacioL);
    v->addWidget(titulo(QStringLiteral("Parar la música dentro de…"), d));
    auto* etiqueta = grande(d);
    etiqueta->setObjectName(QStringLiteral("minutos"));
    v->addWidget(etiqueta);
    auto* slider = new QSlider(Qt::Horizontal, d);
    slider->setObjectName(QStringLiteral("deslizadorMinutos"));
    slider->setAccessibleName(QStringLiteral("Minutos"));
    slider->setRange(1, kMinutosMax);
    slider->setValue(kMinutosInicial);
    // Set by hand because the slider got its value before valueChanged was connected.
    etiqueta->setText(textoMinutosDialogo(kMinutosInicial));
    QObject::connect(slider, &QSlider::valueChanged, etiqueta,
                     [etiqueta](int n) { etiqueta->setText(textoMinutosDialogo(n)); });
    v->addWidget(slider);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), d);
    cancelar->setProperty("plano", true);
    auto* programar = new QPushButton(QStringLiteral("Programar"), d);
    programar->setObjectName(QStringLiteral("programar"));
    programar->setProperty("primario", true);
    QObject::connect(cancelar, &QPushButton::clicked, d, [d] { Navegador::cerrar(d); });
    QObject::connect(programar, &QPushButton::clicked, d,
                     [d, slider] { Navegador::cerrar(d, slider->value()); });
    botones->addWidget(cancelar);
    botones->addWidget(programar);
    v->addLayout(botones);
    OpcionesRuta o;
    o.tipo = TipoRuta::Dialogo;
    o.fondo = theme::kSuperficieAlta;
    o.nombreAccesible = QStringLiteral("Parar la música dentro de…");
    const QVariant r = co_await raiz->empujar(d, o);
    // Only "Programar" hands cerrar a value; "Cancelar" passes none and leaves the result invalid.
    if (!r.isValid()) co_return std::nullopt;
    co_return r.toInt();
}

QCoro::Task<> elegirTemporizador(QWidget* contexto, MusicHandler* audio) {
    Navegador* raiz = AppNav::raiz().navegador();
    if (!raiz || !audio) co_return;
    // Guarded because the widget can be destroyed while the sheet or the dialog is open. The timer
    // is still set then, just without the notice.
    QPointer<QWidget> quien(contexto);
    auto* hoja = new QWidget;
    hoja->setObjectName(QStringLiteral("hojaTemporizador"));
    auto* exterior = new QVBoxLayout(hoja);
    exterior->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(hoja);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The sheet's own card colour shows through.
    area->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    exterior->addWidget(area);
    QPointer<QWidget> vigilada(hoja);

    // Shown on the widget that opened the sheet, since the sheet itself is closing by then.
    auto avisar = [quien](int n) {
        if (quien) aviso(quien, QStringLiteral("La música se parará en %1").arg(textoMinutos(n)));
    };
    // Builds the whole body from the handler's current state and swaps it in. It runs once before
    // the sheet is pushed and again whenever either timer observable changes, because the
    // countdown and the "Desactivar temporizador" row depend on both.
    const std::function<void()> construir = [=]() {
        auto* cuerpo = new QWidget;
        auto* v = new QVBoxLayout(cuerpo);
        v->setContentsMargins(theme::kEspacioS, theme::kEspacioXl, theme::kEspacioS, theme::kEspacioL);
        v->setSpacing(0);
        auto* t = titulo(QStringLiteral("Temporizador de apagado"), cuerpo);
        t->setContentsMargins(theme::kEspacioL, 0, 0, theme::kEspacioM);
        v->addWidget(t);
        // Armed in either mode: with an end time, or waiting for the song to end. In the second
        // mode finTemporizador is empty, which CuentaAtras turns into the end-of-song text.
        const bool armado = audio->finTemporizador().valor() || audio->pararAlAcabar().valor();
        if (armado) {
            auto* cuenta = new CuentaAtras(audio->finTemporizador().valor(), cuerpo);
            cuenta->setObjectName(QStringLiteral("cuentaAtras"));
            v->addWidget(cuenta);
        }
        for (int n : kMinutos) {
            auto* b = fila(QStringLiteral("timer"), textoMinutosFila(n), cuerpo);
            QObject::connect(b, &QPushButton::clicked, hoja, [=] {
                // A change of finTemporizador rebuilds the body, which can happen while this
                // button is still handling its click.
                audio->programarTemporizador(std::chrono::minutes(n));
                Navegador::cerrar(hoja);
                avisar(n);
            });
            v->addWidget(b);
        }
        auto* otro = fila(QStringLiteral("more_time"), QStringLiteral("Otro tiempo…"), cuerpo);
        QObject::connect(otro, &QPushButton::clicked, hoja, [=] {
            // The values go in as parameters, not captures: parameters are copied into the
            // coroutine frame, while captures would live in this temporary lambda, gone once the
            // call first suspends.
            [](QPointer<QWidget> hoja, QPointer<QWidget> quien, MusicHandler* audio,
               std::function<void(int)> avisar) -> QCoro::Task<> {
                const auto n = co_await pedirMinutos(quien);
                // Cancelling the dialog leaves both the sheet and the current timer as they were.
                if (!n) co_return;
                audio->programarTemporizador(std::chrono::minutes(*n));
                // The sheet may have gone while the dialog was awaited, hence the QPointer. The
                // timer is programmed either way.
                if (hoja) Navegador::cerrar(hoja);
                avisar(*n);
            }(vigilada, quien, audio, avisar);
        });
        v->addWidget(otro);
        auto* alAcabar = fila(QStringLiteral("music_off"), QStringLiteral("Al acabar esta canción"), cuerpo);
        QObject::connect(alAcabar, &QPushButton::clicked, hoja, [=] {
            audio->temporizadorAlAcabarCancion();
            Navegador::cerrar(hoja);
        });
        v->addWidget(alAcabar);
        if (armado) {
            auto* quitar = fila(QStringLiteral("timer_off"), QStringLiteral("Desactivar temporizador"),
                                cuerpo, theme::kAcento);
            QObject::connect(quitar, &QPushButton::clicked, hoja, [=] {
                audio->cancelarTemporizador();
                Navegador::cerrar(hoja);
            });
            v->addWidget(quitar);
        }
        v->addStretch();
        // Later: the rebuild can come from a click on a row of the old body.
        if (QWidget* viejo = area->takeWidget()) viejo->deleteLater();
        // The old body has to be taken out first, since setWidget deletes at once a widget it
        // replaces. The area owns the new one.
        area->setWidget(cuerpo);
        // The area asks for the body's height up to 560 and scrolls beyond that: a hint of 480
        // gives 480, one of 700 gives 560.
        area->setMinimumHeight(std::min(560, cuerpo->sizeHint().height()));
    };
    construir();
    // Connected with hoja as context, so no rebuild reaches area after the sheet is destroyed.
    QObject::connect(&audio->finTemporizador(), &ObservableBase::cambio, hoja, construir);
    QObject::connect(&audio->pararAlAcabar(), &ObservableBase::cambio, hoja, construir);
    OpcionesRuta o = opcionesHoja(QStringLiteral("Temporizador de apagado"));
    co_await raiz->empujar(hoja, std::move(o));
}

}  // namespace lunavox::ui
