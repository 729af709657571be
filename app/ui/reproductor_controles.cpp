/*
 * Supplies the controls that player surfaces are assembled from: play, skip, shuffle and repeat,
 * the seek line with its times, volume, speed and timer, along with the texts they show. A press
 * launches an operation on the MusicHandler, and the handler's signals and observables bring the
 * outcome back, through a refresh method or a plain repaint. The seek line departs from this
 * during a drag, when it shows the dragged value and sends a single seek on release. Refresh
 * methods that set a slider block its signals, so that showing a value is not taken for a request.
 * With a null handler the controls show default values.
 */
#include "ui/reproductor_controles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

#include "audio/handler.h"
#include "lanzar.h"
#include "prefs.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/barra_superior.h"
#include "ui/componentes.h"
#include "ui/iconos.h"
#include "ui/reproductor_hojas.h"
#include "ui/visibilidad.h"

namespace lunavox::ui {

using std::chrono::milliseconds;

namespace reproductor {

QToolButton* boton(const QString& nombre, const QString& ayuda, int lado, QWidget* padre) {
    auto* b = botonIcono(nombre, ayuda, padre, lado);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The accent colour is the sole sign that a tool is on, so a caller has to repaint whenever its
// state changes.
void pintarBoton(QToolButton* b, const QString& nombre, int lado, bool activo) {
    b->setIcon(icono(nombre, lado, activo ? theme::kAcento : theme::kGrisInactivo));
}

// These widgets show an icon and no text, so the tooltip also serves as the name that screen
// readers announce.
void ponerAyuda(QWidget* w, const QString& texto) {
    w->setToolTip(texto);
    w->setAccessibleName(texto);
}

}  // namespace reproductor

Elidida::Elidida(QString texto, QWidget* padre) : QLabel(padre) {
    // Titles come from song data: as plain text, one that contains something like <b> is shown as
    // written and not taken for markup.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ponerTexto(std::move(texto));
}

// _texto keeps the whole line, while the label's own text is the cut version. Screen readers get
// the whole one. With no width there is nothing to cut to, and the text goes in complete until a
// resize.
void Elidida::ponerTexto(QString texto) {
    _texto = unaLinea(std::move(texto));
    setAccessibleName(_texto);
    setText(width() > 0 ? fontMetrics().elidedText(_texto, Qt::ElideRight, width()) : _texto);
}

// A minimum width of 0 lets a layout squeeze the label as far as it needs, while the height of the
// line is kept.
QSize Elidida::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void Elidida::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    // Cuts from _texto and not from text(): what an earlier narrow width removed could not come
    // back when the label widens.
    setText(fontMetrics().elidedText(_texto, Qt::ElideRight, width()));
}

namespace {

using reproductor::boton;
using reproductor::kIconoHerramienta;
using reproductor::pintarBoton;
using reproductor::ponerAyuda;

constexpr int kDeslizadorVolumen = 110;
constexpr int kAnimIcono = 180;

QFont fuenteTiempo() {
    return theme::fuente(12);
}

// A time text in tabular figures: digits in cells of one width, so that the
// text keeps its place while it counts.
class EtiquetaTiempo : public QLabel {
public:
    EtiquetaTiempo(QWidget* padre, int ancho, Qt::Alignment alineado) : QLabel(padre) {
        setFont(fuenteTiempo());
        // With a fixed width, a change of digits does not move the widgets beside it in the
        // layout.
        setFixedWidth(ancho);
        setAlignment(alineado | Qt::AlignVCenter);
    }

protected:
    // Takes the place of QLabel's own painting. The label still holds the text, font and
    // alignment, which are read from it here.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        theme::pintarCifrasTabulares(p, QRectF(contentsRect()), text(), font(), alignment(),
                                     theme::kTextoTenue);
    }
};

// The length text, which is also the button that flips it to the time left.
class BotonTiempo : public QToolButton {
public:
    // The alignment is kept as a member because QToolButton has no such property of its own.
    BotonTiempo(QWidget* padre, int ancho, Qt::Alignment alineado) : QToolButton(padre), _alineado(alineado) {
        setFont(fuenteTiempo());
        setFixedWidth(ancho);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor color = underMouse() ? theme::kTexto : theme::kTextoTenue;
        theme::pintarCifrasTabulares(p, QRectF(rect()), text(), font(), _alineado | Qt::AlignVCenter, color);
        // The base class does not paint here, so the focus ring has to be drawn by hand for
        // keyboard users.
        if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, QRectF(rect()), theme::kRadioAzulejo);
    }

private:
    Qt::Alignment _alineado;
};

// The position slider. Its value follows playback to the millisecond, but it
// only asks to be painted when the thumb lands on another pixel: a song of
// four minutes moves the thumb of a 500-pixel bar about twice a second.
class DeslizadorProgreso : public QSlider {
public:
    explicit DeslizadorProgreso(QWidget* padre) : QSlider(Qt::Horizontal, padre) {}

    // Asks the style where the thumb would be for the present value, range and width, so the
    // answer is in real pixels and fits whatever style is active.
    int pulgar() const {
        QStyleOptionSlider o;
        initStyleOption(&o);
        return style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, this).x();
    }

protected:
    // Lets a value change through only if it moves the thumb off the pixel last painted. The value
    // is already stored by then, so nothing is lost but the repaint. Changes of another kind, such
    // as a new range, go to the base class as usual.
    void sliderChange(SliderChange cambio) override {
        if (cambio == SliderValueChange && pulgar() == _pintado) return;
        QSlider::sliderChange(cambio);
    }
    void paintEvent(QPaintEvent* e) override {
        // Recorded at painting time, so that the comparison in sliderChange is against what is on
        // screen, also after a resize.
        _pintado = pulgar();
        QSlider::paintEvent(e);
    }

private:
    int _pintado = -1;
};

// Sets a text only when it changes: each set repaints, and tells screen readers.
void ponerTextoSiCambia(QLabel* l, const QString& t) {
    if (l->text() != t) l->setText(t);
}
void ponerNombreSiCambia(QWidget* w, const QString& t) {
    if (w->accessibleName() != t) w->setAccessibleName(t);
}

}  // namespace

// Part seconds are dropped and minutes are not folded into hours: 65,999 ms give 1:05 and
// 3,725,000 ms give 62:05. A negative time gives 0:00.
QString tiempo(milliseconds d) {
    const qint64 s = std::max<qint64>(0, d.count() / 1000);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Two decimals at most, without trailing zeros and with a decimal comma: 1.5 goes through "1.50"
// and "1.5" to "1,5×", and 2 goes through "2.00" and "2." to "2×".
QString textoVelocidad(double v) {
    QString t = QString::number(v, 'f', 2);
    while (t.contains(u'.') && t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.')) t.chop(1);
    t.replace(u'.', u',');
    return t + QStringLiteral("×");
}

// With 200,000 ms of length and 65,000 elapsed, the time left is -2:15. A position past the end
// stops at -0:00.
QString textoLongitud(milliseconds longitud, milliseconds transcurrido, bool restante) {
    if (!restante) return tiempo(longitud);
    return u'-' + tiempo(std::max(milliseconds(0), longitud - transcurrido));
}

// ---------------------------------------------------------------------------

BotonReproducir::BotonReproducir(MusicHandler* audio, int tamano, QWidget* padre)
    : QWidget(padre),
      _audio(audio),
      _tamano(tamano),
      _anim(new Animacion(this)),
      _giro(new Ciclo(1000, Ciclo::Modo::Repetir, this)) {
    setFixedSize(tamano, tamano);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    accesibleComoBoton(this);
    _giro->soloALaVista(this);
    connect(_giro, &Ciclo::cambio, this, qOverload<>(&QWidget::update));
    if (_audio) connect(_audio, &MusicHandler::estadoCambiado, this, &BotonReproducir::_seguir);
    _seguir();
}

// Reads the engine's state afresh on each report. Loading counts only while playback is wanted, so
// a paused song that is still buffering shows no ring.
void BotonReproducir::_seguir() {
    const auto e = _audio ? _audio->estado() : plataforma::EstadoReproductor{};
    const bool sonando = e.reproduciendo;
    _cargando = e.reproduciendo && (e.proceso == plataforma::EstadoProceso::Cargando ||
                                    e.proceso == plataforma::EstadoProceso::Almacenando);
    // State reports also arrive when only the loading changes. The icon springs from 60 % to full
    // size just when play and pause really swap.
    if (sonando != _sonando) {
        _sonando = sonando;
        _anim->iniciar(0.6, 1.0, kAnimIcono, theme::kCurvaSalida, [this](double v) {
            _escala = v;
            update();
        });
    }
    const QString nombre = _sonando ? QStringLiteral("Pausar") : QStringLiteral("Reproducir");
    ponerAyuda(this, nombre);
    // While loading but hidden, neither branch runs: the ring is not started for nobody to see,
    // and showEvent starts it later if loading still goes on.
    if (_cargando && isVisible())
        _giro->iniciar();
    else if (!_cargando)
        _giro->parar();
    update();
}

// Together with hideEvent this ties the ring to visibility. _cargando keeps following the engine
// meanwhile, so the right state is known when the button appears.
void BotonReproducir::showEvent(QShowEvent*) {
    if (_cargando) _giro->iniciar();
}
void BotonReproducir::hideEvent(QHideEvent*) {
    _giro->parar();
}

void BotonReproducir::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kTexto);
    p.drawEllipse(rect());
    // The icon takes 58 % of the disc, scaled by the animation: on a 36-pixel button it grows from
    // about 12.5 to 20.9 pixels.
    pintarIcono(p, rect(), _sonando ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                _tamano * 0.58 * _escala, theme::kFondo);
    if (_cargando) {
        QPen pen(theme::kAcento, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double d = _tamano - 6;
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // makes the ring turn clockwise. A value of 0.25 starts at -1440, a quarter turn, and the
        // arc spans 100 degrees. The inset of 3 pixels keeps the 2.5-pixel pen inside the button.
        p.drawArc(QRectF(3, 3, d, d), int(-_giro->valor() * 360 * 16), 100 * 16);
    }
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, QRectF(rect()), height() / 2.0);
}

// Acts on release and only inside the button, so pressing and then sliding off cancels.
void BotonReproducir::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _audio)
        lanzar("Reproducción", _audio->alternar());
}

void BotonReproducir::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return) && _audio)
        lanzar("Reproducción", _audio->alternar());
    else
        QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------

Controles::Controles(MusicHandler* audio, int tamano, QWidget* padre)
    : QWidget(padre), _audio(audio), _grande(tamano >= 56) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // The size of the play button picks one of two sets of measures. From 56 up, the side icons
    // are 26 pixels and the skips 40; the 36 of the bar gives 20 and 28.
    const int lateral = _grande ? 26 : 20;
    const int salto = _grande ? 40 : 28;
    h->addStretch();
    _aleatorio = boton(QStringLiteral("shuffle"), QStringLiteral("Aleatorio"), lateral, this);
    _aleatorio->setObjectName(QStringLiteral("aleatorio"));
    h->addWidget(_aleatorio);
    h->addSpacing(_grande ? 12 : 4);
    auto* anterior = boton(QStringLiteral("skip_previous"), QStringLiteral("Anterior"), salto, this);
    // Skipping has no on or off state, so these two are drawn once in the text colour and
    // _refrescar leaves them alone.
    anterior->setIcon(icono(QStringLiteral("skip_previous"), salto, theme::kTexto));
    h->addWidget(anterior);
    h->addSpacing(_grande ? 12 : 6);
    h->addWidget(new BotonReproducir(audio, tamano, this));
    h->addSpacing(_grande ? 12 : 6);
    auto* siguiente = boton(QStringLiteral("skip_next"), QStringLiteral("Siguiente"), salto, this);
    siguiente->setIcon(icono(QStringLiteral("skip_next"), salto, theme::kTexto));
    h->addWidget(siguiente);
    h->addSpacing(_grande ? 12 : 4);
    _repetir = boton(QStringLiteral("repeat"), QStringLiteral("Repetir"), lateral, this);
    _repetir->setObjectName(QStringLiteral("repetir"));
    h->addWidget(_repetir);
    h->addStretch();
    if (_audio) {
        connect(_aleatorio, &QToolButton::clicked, this,
                [this] { lanzar("Reproducción", _audio->alternarAleatorio()); });
        connect(anterior, &QToolButton::clicked, this,
                [this] { lanzar("Reproducción", _audio->skipToPrevious()); });
        connect(siguiente, &QToolButton::clicked, this,
                [this] { lanzar("Reproducción", _audio->skipToNext()); });
        connect(_repetir, &QToolButton::clicked, this,
                [this] { lanzar("Reproducción", _audio->siguienteModoRepetir()); });
        // The buttons are not recoloured on click. They follow these observables, so a change of
        // mode from another surface or a shortcut shows here too.
        connect(&_audio->aleatorio(), &ObservableBase::cambio, this, &Controles::_refrescar);
        connect(&_audio->repetir(), &ObservableBase::cambio, this, &Controles::_refrescar);
    }
    _refrescar();
}

void Controles::_refrescar() {
    // Must match the size chosen in the constructor, or the icons would change size at the first
    // refresh.
    const int lateral = _grande ? 26 : 20;
    const bool mezcla = _audio && _audio->aleatorio().valor();
    pintarBoton(_aleatorio, QStringLiteral("shuffle"), lateral, mezcla);
    ponerAyuda(_aleatorio, mezcla ? QStringLiteral("Desactivar aleatorio") : QStringLiteral("Aleatorio"));
    using M = MusicHandler::ModoRepeticion;
    const M modo = _audio ? _audio->repetir().valor() : M::Ninguno;
    // Colour and shape together tell the three modes apart: grey repeat for none, accented repeat
    // for the queue, accented repeat_one for the single song.
    pintarBoton(_repetir, modo == M::Uno ? QStringLiteral("repeat_one") : QStringLiteral("repeat"), lateral,
                modo != M::Ninguno);
    ponerAyuda(_repetir, modo == M::Todos ? QStringLiteral("Repitiendo la cola")
                         : modo == M::Uno ? QStringLiteral("Repitiendo esta canción")
                                          : QStringLiteral("Repetir"));
}

// ---------------------------------------------------------------------------

BarraProgreso::BarraProgreso(MusicHandler* audio, bool compacta, QWidget* padre)
    : QWidget(padre), _audio(audio), _vista(new Visibilidad(this)) {
    _slider = new DeslizadorProgreso(this);
    _slider->setObjectName(QStringLiteral("progreso"));
    _slider->setAccessibleName(QStringLiteral("Posición"));
    _slider->setProperty("compacta", compacta);
    // In the compact row the times stand either side of the slider and are aligned towards it. In
    // the tall form they sit below it, aligned to the outer edges.
    _transcurrido = new EtiquetaTiempo(this, compacta ? 42 : 48, compacta ? Qt::AlignRight : Qt::AlignLeft);
    _transcurrido->setObjectName(QStringLiteral("transcurrido"));
    _longitud = new BotonTiempo(this, compacta ? 46 : 48, compacta ? Qt::AlignLeft : Qt::AlignRight);
    _longitud->setObjectName(QStringLiteral("longitud"));
    if (compacta) {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(theme::kEspacioS);
        h->addWidget(_transcurrido);
        h->addWidget(_slider, 1);
        h->addWidget(_longitud);
    } else {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        _slider->setFixedHeight(28);
        v->addWidget(_slider);
        auto* h = new QHBoxLayout;
        h->addWidget(_transcurrido);
        h->addStretch();
        auto* atras = boton(QStringLiteral("replay_10"), QStringLiteral("Retroceder 10 segundos"), 22, this);
        auto* adelante =
            boton(QStringLiteral("forward_10"), QStringLiteral("Adelantar 10 segundos"), 22, this);
        h->addWidget(atras);
        h->addSpacing(24);
        h->addWidget(adelante);
        h->addStretch();
        h->addWidget(_longitud);
        v->addLayout(h);
        if (_audio) {
            connect(atras, &QToolButton::clicked, this,
                    [this] { lanzar("Reproducción", _audio->saltar(milliseconds(-10000))); });
            connect(adelante, &QToolButton::clicked, this,
                    [this] { lanzar("Reproducción", _audio->saltar(milliseconds(10000))); });
        }
    }
    // From the press on, _arrastrado holds the value under the thumb, and _refrescar prefers it to
    // the engine's position, so playback reports cannot pull the times away from the drag.
    connect(_slider, &QSlider::sliderPressed, this, [this] {
        _arrastrado = _slider->value();
        _refrescar();
    });
    connect(_slider, &QSlider::sliderMoved, this, [this](int v) {
        _arrastrado = v;
        _refrescar();
    });
    connect(_slider, &QSlider::sliderReleased, this, [this] {
        // One seek for the whole drag, with the last value. The value has to be read before the
        // reset, after which the refresh follows the engine again.
        if (_arrastrado && _audio) lanzar("Reproducción", _audio->seek(milliseconds(*_arrastrado)));
        _arrastrado.reset();
        _refrescar();
    });
    // The choice is a preference and not a state of this widget. Its change signal refreshes each
    // progress bar connected to it, so they flip together.
    connect(_longitud, &QToolButton::clicked, this,
            [] { Preferencias::i().cambiarTiempoRestante(!Preferencias::i().tiempoRestante()); });
    connect(&Preferencias::i(), &Preferencias::cambio, this, &BarraProgreso::_refrescar);
    // Out of sight it follows nothing, and catches up when seen again.
    connect(_vista, &Visibilidad::cambio, this, [this](bool vista) {
        if (vista) _refrescar();
    });
    if (_audio) {
        // Position reports are the frequent ones and are skipped out of sight. A new length or
        // song refreshes in either case.
        connect(_audio, &MusicHandler::posicionCambiada, this, [this] {
            if (_vista->vista()) _refrescar();
        });
        connect(_audio, &MusicHandler::duracionCambiada, this, &BarraProgreso::_refrescar);
        connect(&_audio->cancionActual(), &ObservableBase::cambio, this, &BarraProgreso::_refrescar);
    }
    _refrescar();
}

// The engine's own length comes first. Until it is known, the song's listed duration stands in,
// turned from seconds into milliseconds (215 becomes 215,000), and 0 means that neither is known.
milliseconds BarraProgreso::_largo() const {
    if (!_audio) return milliseconds(0);
    if (auto d = _audio->duracion()) return *d;
    if (auto s = _audio->actual(); s && s->duration) return milliseconds(*s->duration * 1000);
    return milliseconds(0);
}

// Brings slider, texts, tooltip and accessible names into line in one pass. It can be called at
// any moment, as it reads its inputs afresh and sets the texts only where they differ.
void BarraProgreso::_refrescar() {
    const milliseconds largo = _largo();
    // At least 1, so that an unknown length still leaves the slider a range. A position of 5000 is
    // then held at 1 ms and reads 0:00.
    const int maximo = int(std::max<qint64>(1, largo.count()));
    // Mutes the signals of setRange and setValue. The repaint does not depend on them: it goes
    // through sliderChange, which still runs.
    const QSignalBlocker bloqueo(_slider);
    _slider->setRange(0, maximo);
    const qint64 pos = _arrastrado ? *_arrastrado : (_audio ? _audio->posicion().count() : 0);
    const int valor = int(std::clamp<qint64>(pos, 0, maximo));
    // While the thumb is held, the mouse owns the slider's value, and setting it here would work
    // against the drag.
    if (!_slider->isSliderDown()) _slider->setValue(valor);
    // The texts change once a second; nothing is set (nor repainted, nor
    // told to screen readers) in between.
    const QString transcurrido = tiempo(milliseconds(valor));
    ponerTextoSiCambia(_transcurrido, transcurrido);
    ponerNombreSiCambia(_transcurrido, QStringLiteral("Tiempo transcurrido: %1").arg(transcurrido));
    const bool restante = Preferencias::i().tiempoRestante();
    // Uses the clamped value and not the engine's position, so during a drag the time left follows
    // the thumb.
    const QString longitud = ui::textoLongitud(largo, milliseconds(valor), restante);
    if (_longitud->text() != longitud) _longitud->setText(longitud);
    // Readers hear the time itself; what pressing it does is its description.
    const QString ayuda =
        restante ? QStringLiteral("Ver la duración") : QStringLiteral("Ver el tiempo que queda");
    if (_longitud->toolTip() != ayuda) {
        _longitud->setToolTip(ayuda);
        _longitud->setAccessibleDescription(ayuda);
    }
    // mid(1) drops the leading minus, which a reader might speak: "-2:15" is announced as 2:15
    // remaining.
    ponerNombreSiCambia(_longitud, restante ? QStringLiteral("Tiempo restante: %1").arg(longitud.mid(1))
                                            : QStringLiteral("Duración: %1").arg(longitud));
}

QString BarraProgreso::textoTranscurrido() const {
    return _transcurrido->text();
}
QString BarraProgreso::textoLongitud() const {
    return _longitud->text();
}

// ---------------------------------------------------------------------------

Volumen::Volumen(MusicHandler* audio, bool conDeslizador, QWidget* padre) : QWidget(padre), _audio(audio) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::kEspacioXs);
    _boton = ui::boton(QStringLiteral("volume_up"), QStringLiteral("Silenciar (M)"), kIconoHerramienta, this);
    _boton->setObjectName(QStringLiteral("volumen"));
    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setObjectName(QStringLiteral("deslizadorVolumen"));
    _slider->setAccessibleName(QStringLiteral("Volumen"));
    // The engine's volume runs from 0 to 1 and a slider holds whole numbers, so it works in
    // thousandths: 350 stands for 0.35.
    _slider->setRange(0, 1000);
    _slider->setFixedWidth(kDeslizadorVolumen);
    // The slider would take the wheel in its own small steps.
    _slider->installEventFilter(this);
    h->addWidget(_boton);
    h->addWidget(_slider);
    ponerDeslizador(conDeslizador);
    if (_audio) {
        connect(_boton, &QToolButton::clicked, this,
                [this] { lanzar("Reproducción", _audio->alternarSilencio()); });
        // Carries the listener's changes to the engine. The way back is _refrescar, which blocks
        // this signal; otherwise each volume report would be sent out again as a new request.
        connect(_slider, &QSlider::valueChanged, this,
                [this](int v) { lanzar("Reproducción", _audio->cambiarVolumen(v / 1000.0)); });
        connect(&_audio->volumen(), &ObservableBase::cambio, this, &Volumen::_refrescar);
    }
    _refrescar();
}

// Hides the slider alone. The button stays, and the wheel still works over it, since the wheel is
// handled by the whole widget.
void Volumen::ponerDeslizador(bool si) {
    _slider->setVisible(si);
}

void Volumen::_refrescar() {
    const double v = _audio ? _audio->volumen().valor() : 1.0;
    // Silence, below half, and half or more each have their icon: 0.49 shows volume_down and 0.5
    // already volume_up.
    const QString nombre = v <= 0    ? QStringLiteral("volume_off")
                           : v < 0.5 ? QStringLiteral("volume_down")
                                     : QStringLiteral("volume_up");
    _boton->setIcon(icono(nombre, kIconoHerramienta, theme::kGrisInactivo));
    ponerAyuda(_boton, v <= 0 ? QStringLiteral("Activar sonido (M)") : QStringLiteral("Silenciar (M)"));
    const QSignalBlocker bloqueo(_slider);
    // Rounding and not cutting, so that a level set as thousandths of the slider comes back to the
    // same step in spite of floating-point error.
    _slider->setValue(int(std::lround(v * 1000)));
}

// Sends the slider's wheel events to this widget's own handler, so one turn changes the volume
// equally over the slider and over the button. Returning true keeps the slider from moving a
// second time.
bool Volumen::eventFilter(QObject* o, QEvent* e) {
    if (o == _slider && e->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(e));
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void Volumen::wheelEvent(QWheelEvent* e) {
    // Some touchpads report only pixels, hence the second choice. Just the sign is used below: one
    // event is one step, however large its delta.
    const int dy = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->pixelDelta().y();
    if (dy == 0 || !_audio) {
        // A sideways turn, or one without an engine, is left for the parent widget to use.
        e->ignore();
        return;
    }
    // Qt's positive delta is the wheel turned away from the listener (up): louder.
    const double v = _audio->volumen().valor() + (dy > 0 ? kPasoRueda : -kPasoRueda);
    // Clamped before it is sent, so turning on at either end stays at 0 or 1.
    lanzar("Reproducción", _audio->cambiarVolumen(std::clamp(v, 0.0, 1.0)));
    e->accept();
}

// ---------------------------------------------------------------------------

BotonVelocidad::BotonVelocidad(MusicHandler* audio, int tamano, QWidget* padre)
    : QWidget(padre), _audio(audio), _tamano(tamano) {
    setFixedSize(tamano + 20, tamano + 20);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    accesibleComoBoton(this);
    ponerAyuda(this, QStringLiteral("Velocidad de reproducción"));
    // A repaint is enough, because paintEvent asks texto() for the speed each time.
    if (_audio) connect(&_audio->velocidad(), &ObservableBase::cambio, this, qOverload<>(&QWidget::update));
}

// Empty at exactly normal speed, which paintEvent takes as the cue to draw the icon. Another
// speed, such as 1.25, is written out in its place as "1,25×".
QString BotonVelocidad::texto() const {
    const double v = _audio ? _audio->velocidad().valor() : 1.0;
    return v == 1.0 ? QString() : textoVelocidad(v);
}

void BotonVelocidad::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, QRectF(rect()), height() / 2.0);
    const QString t = texto();
    if (t.isEmpty()) {
        pintarIcono(p, rect(), QStringLiteral("speed"), _tamano, theme::kGrisInactivo);
        return;
    }
    p.setFont(theme::fuente(_tamano * 0.58, QFont::Black));
    p.setPen(theme::kAcento);
    p.drawText(rect(), Qt::AlignCenter, t);
}

void BotonVelocidad::mouseReleaseEvent(QMouseEvent* e) {
    // The choice opens only if the release is still over the button, so sliding off cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        lanzar("Reproducción", elegirVelocidad(this, _audio));
}

BotonTemporizador::BotonTemporizador(MusicHandler* audio, int tamano, QWidget* padre)
    : QWidget(padre), _audio(audio), _tamano(tamano) {
    setFixedSize(tamano + 20, tamano + 20);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    accesibleComoBoton(this);
    ponerAyuda(this, QStringLiteral("Temporizador"));
    if (_audio) {
        // The timer can be armed in two ways, and a change in either may alter the colour of the
        // icon.
        connect(&_audio->finTemporizador(), &ObservableBase::cambio, this, qOverload<>(&QWidget::update));
        connect(&_audio->pararAlAcabar(), &ObservableBase::cambio, this, qOverload<>(&QWidget::update));
    }
}

// A set end time or the stop-at-the-end flag is enough on its own, and without an engine the timer
// counts as not armed.
bool BotonTemporizador::armado() const {
    return _audio && (_audio->finTemporizador().valor() || _audio->pararAlAcabar().valor());
}

// Reads armado() at each painting, so the button stores no copy that could fall out of step with
// the engine.
void BotonTemporizador::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintarIcono(p, rect(), QStringLiteral("bedtime"), _tamano,
                armado() ? theme::kAcento : theme::kGrisInactivo);
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, QRectF(rect()), height() / 2.0);
}

void BotonVelocidad::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        elegirVelocidad(this, _audio);
    else
        QWidget::keyPressEvent(e);
}

void BotonTemporizador::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        elegirTemporizador(this, _audio);
    else
        QWidget::keyPressEvent(e);
}

void BotonTemporizador::mouseReleaseEvent(QMouseEvent* e) {
    // Like the other round buttons, it ignores a release outside its area and buttons other than
    // the left.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        lanzar("Reproducción", elegirTemporizador(this, _audio));
}

}  // namespace lunavox::ui
