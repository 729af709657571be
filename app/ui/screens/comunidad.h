#pragma once

// The community tab's root screen: one chat room shared by every listener,
// newest message at the bottom, asked for new messages every few seconds
// while it is on screen and the program is in the foreground.

#include <qcoro/qcorotask.h>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "models.h"
#include "ui/contexto.h"

class QAbstractScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace lunavox::ui {

class Animacion;
class BotonEnviar;
class CampoCreciente;
class Ciclo;
class Pulsacion;

namespace comunidad {

inline constexpr int kIntervaloMs = 5000;
inline constexpr int kMaximo = 500;  // characters per message, staff excepted
// Messages held and shown: the newest ones; older ones leave the view.
inline constexpr int kMaxMensajes = 300;
inline constexpr int kMinutosGrupo = 4;  // whole minutes apart that still group

// "Hoy", "Ayer", "{dia} de {mes}" and " de {año}" outside the current year;
// empty for an unknown time.
QString textoDia(const std::optional<QDateTime>& cuando, const QDate& hoy);
// Whether a day separator goes above `m`, given the next older message.
bool conSeparador(const Comentario& m, const Comentario* anterior);
// Whether `m` continues the group of the next older message.
bool continuaGrupo(const Comentario& m, const Comentario* anterior);
// "{hora}:{minutos}": the hour without a leading zero; empty when unknown.
QString textoHora(const std::optional<QDateTime>& cuando);
// The author's name colour, by id.
QColor colorAutor(qint64 id);

// A piece of a message body: plain text, a mention (texto: the name after
// the at sign) or a link (texto: the whole address).
struct Trozo {
    enum class Tipo { Texto, Mencion, Enlace };
    Tipo tipo;
    QString texto;
    bool operator==(const Trozo&) const = default;
};
QList<Trozo> trocear(const QString& cuerpo);

// Whether a body needs OpenType shaping to read right: anything outside the
// Latin letters and common punctuation (other scripts, combining marks,
// direction marks) does. Plain Latin text is laid out without it.
bool necesitaForma(QStringView texto);

}  // namespace comunidad

// The pulsing "EN DIRECTO" pill; it pulses only while shown.
class EnDirecto : public QWidget {
    Q_OBJECT
public:
    explicit EnDirecto(QWidget* padre = nullptr);
    QSize sizeHint() const override;
    bool pulsando() const;
    double opacidadPunto() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    Ciclo* _ciclo;
};

class ModeloChat;
class VistaChat;

// One row of the room: the message, with the day separator above it and
// whether it continues the group of the one before.
struct FilaChat {
    Comentario m;
    bool separador = false;
    QString dia;
    bool continua = false;
};

class PantallaComunidad : public QWidget {
    Q_OBJECT
public:
    explicit PantallaComunidad(Contexto ctx, int indicePestana = 4, QWidget* padre = nullptr);
    ~PantallaComunidad() override;

    enum class Vista { Cargando, Error, Vacio, Lista };
    Vista vista() const { return _vista; }
    const QList<Comentario>& mensajes() const { return _mensajes; }
    bool cargando() const { return _cargando; }
    bool enviando() const { return _enviando; }
    bool activa() const { return _activa; }
    // A poll of the timer is waiting for its answer.
    bool sondeando() const { return _sondeando; }
    std::optional<QString> error() const { return _error; }
    // The message list: a painted list view, light however long the room grows.
    QAbstractScrollArea* area() const;
    CampoCreciente* campo() const { return _campo; }
    BotonEnviar* botonEnviar() const { return _boton; }
    QWidget* barraEscritura() const { return _barra; }
    QWidget* ranuraNotificaciones() const { return _ranura; }
    EnDirecto* enDirecto() const { return _enDirecto; }
    // The rows on screen, oldest first, and the day separators' texts.
    int filas() const;
    const FilaChat& fila(int i) const;
    QStringList separadores() const;
    // Where row `i` draws its bubble, its avatar (empty: none) and its body,
    // in the list's viewport.
    QRect rectBurbuja(int i) const;
    QRect rectAvatar(int i) const;
    // What a press on piece `trozo` of row `i`'s body does: a mention opens
    // the profile, a link the browser.
    void activarTrozo(int i, int trozo);
    // The sheet of a long press or a right click on row `i`.
    QCoro::Task<> abrirOpciones(int i);

    QCoro::Task<> _cargar();
    QCoro::Task<> _nuevos();
    QCoro::Task<> _enviar();
    // One tick of the poll timer.
    void _tick();
    // A change of the application's state ("resumed" is the active one).
    void _alCambiarEstado(Qt::ApplicationState estado);
    // Appends the messages not held yet, dropping the oldest past the bound.
    void _anadir(const QList<Comentario>& nuevos);
    bool enElFinal() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void _construirCabecera(QVBoxLayout* v);
    void _construirBarra();
    void _mostrarVista();
    void _reemplazar(QList<Comentario> lista);
    FilaChat _fila(int indice) const;
    void _programarTick();
    void _bajarAlFinal(bool animado);

    Contexto _ctx;
    int _indicePestana;
    QList<Comentario> _mensajes;
    QSet<qint64> _ids;
    bool _cargando = true;
    std::optional<QString> _error;
    bool _enviando = false;
    bool _activa = true;
    bool _sondeando = false;
    int _turnoCarga = 0;
    Vista _vista = Vista::Cargando;

    QWidget* _ranura = nullptr;
    EnDirecto* _enDirecto = nullptr;
    QStackedLayout* _pila = nullptr;
    QWidget* _girando = nullptr;
    QWidget* _contenedorError = nullptr;
    QWidget* _vacio = nullptr;
    ModeloChat* _modelo = nullptr;
    VistaChat* _vista_ = nullptr;
    QWidget* _barra = nullptr;
    CampoCreciente* _campo = nullptr;
    BotonEnviar* _boton = nullptr;
    Animacion* _desplazamiento = nullptr;
};

}  // namespace lunavox::ui
