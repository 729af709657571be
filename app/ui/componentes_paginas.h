#pragma once

// Page pieces: the load-once wrapper with its error page, section titles,
// cards and horizontal carousels.

#include <qcoro/qcorotask.h>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "api.h"
#include "lanzar.h"
#include "ui/contexto.h"
#include "ui/pulsacion.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace lunavox::ui {

class Animacion;
class BotonPlay;

// What a screen shows when an answer of the service cannot be read.
QString textoIlegible();

// `w` centred across, a little above the middle: a page's lone spinner or message.
QWidget* centrado(QWidget* w);
// The accent spinner of a page that waits for its first answer, centred.
QWidget* girandoCentrado();

// The no-connection icon, the error's text and "Reintentar".
class ErrorReintentar : public QWidget {
    Q_OBJECT
public:
    ErrorReintentar(const QString& error, std::function<void()> reintentar, QWidget* padre = nullptr);
    QString texto() const;
    QPushButton* boton() const { return _boton; }

private:
    QLabel* _texto;
    QPushButton* _boton;
};

// A one-line text elided to whatever width its column gets; it never asks
// for more room than that, so narrow windows keep what follows it in view.
class EtiquetaElidida : public QLabel {
    Q_OBJECT
public:
    EtiquetaElidida(QString texto, QWidget* padre = nullptr);
    void ponerTexto(QString texto);
    QString textoCompleto() const { return _texto; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QString _texto;
};

// A section title; with a see-all action a grey "Ver todo" at its end.
class Titular : public QWidget {
    Q_OBJECT
public:
    explicit Titular(const QString& titulo, std::function<void()> verTodo = {}, QWidget* padre = nullptr);
    QPushButton* verTodo() const { return _verTodo; }
    QString titulo() const { return _titulo; }

private:
    QString _titulo;
    QPushButton* _verTodo = nullptr;
};

// The part of Cargando that needs no template: the three states and the page.
class CargandoBase : public QWidget {
    Q_OBJECT
public:
    explicit CargandoBase(QWidget* padre = nullptr);
    enum class Estado { Cargando, Error, Listo };
    Estado estado() const { return _estado; }
    // What the page shows for a failure that is not the service's own.
    static constexpr char kFalloGenerico[] = "Algo ha fallado.";
    QWidget* contenido() const { return _contenido; }

protected:
    void showEvent(QShowEvent* e) override;
    virtual void _empezar() = 0;
    void _mostrarCargando();
    void _mostrarError(const QString& texto, std::function<void()> reintentar);
    void _mostrarContenido(QWidget* w);
    // Logs a failure that is not the service's (none: a load without value)
    // and gives the text the page shows for it.
    static QString _falloGenerico(std::exception_ptr fallo);

private:
    void _vaciar();
    QVBoxLayout* _capa;
    QWidget* _contenido = nullptr;
    Estado _estado = Estado::Cargando;
    bool _empezado = false;
};

// A page that loads its value once when first shown: a spinner while it
// loads, the error with a retry, then what the builder makes of the value.
// A reload keeps the old content (or error) until the new load is done.
// Every load ends in something the listener sees: an ApiError shows its
// message; any other failure, and a first load that gives no value, show
// kFalloGenerico and go to the debug output.
template <class T>
class Cargando : public CargandoBase {
public:
    using Cargar = std::function<QCoro::Task<std::optional<T>>()>;
    using Recargar = std::function<QCoro::Task<>()>;
    using Construir = std::function<QWidget*(const T&, Recargar)>;

    Cargando(Cargar cargar, Construir construir, QWidget* padre = nullptr)
        : CargandoBase(padre),
          _cargar(std::move(cargar)),
          _construir(std::move(construir)),
          _vivo(std::make_shared<bool>(true)) {}
    ~Cargando() override { *_vivo = false; }

    // Never fails: its error is shown on the page instead.
    QCoro::Task<> recargar() {
        const int turno = ++_turno;
        auto vivo = _vivo;
        std::optional<T> valor;
        std::optional<QString> error;
        try {
            valor = co_await _cargar();
        } catch (const ApiError& e) {
            error = e.mensaje;
        } catch (...) {
            error = _falloGenerico(std::current_exception());
        }
        if (!*vivo || turno != _turno) co_return;
        if (!error && !valor) {
            // Nothing to show: what is shown stays, but never the spinner.
            if (estado() != Estado::Cargando) co_return;
            error = _falloGenerico(nullptr);
        }
        if (!error) {
            try {
                _mostrarContenido(_construir(*valor, [this] { return recargar(); }));
                co_return;
            } catch (...) {
                error = _falloGenerico(std::current_exception());
            }
        }
        _mostrarError(*error, [this] { lanzar("Cargando", recargar()); });
    }

protected:
    void _empezar() override { lanzar("Cargando", recargar()); }

private:
    Cargar _cargar;
    Construir _construir;
    std::shared_ptr<bool> _vivo;
    int _turno = 0;
};

// A card: picture, title and subtitle, a hover background and a play button
// that rises in while the pointer is over it.
class Tarjeta : public QWidget {
    Q_OBJECT
public:
    struct Opciones {
        QString titulo;
        QString subtitulo;
        std::function<void()> alTocar;
        std::function<void()> alReproducir;  // none: no play button
        std::function<void()> alMenu;
        int anchoImagen = 160;
        bool redonda = false;
        int lineasSubtitulo = 1;
    };
    Tarjeta(QWidget* imagen, Opciones opciones, QWidget* padre = nullptr);

    static constexpr int kPlay = 46;
    static constexpr int kAnimHover = 180;
    static constexpr int kAnimPlay = 200;

    double hover() const { return _hover; }
    BotonPlay* botonPlay() const { return _play; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void _colocarPlay();
    void _ponerEncima(bool si);

    Opciones _o;
    QWidget* _marco;
    BotonPlay* _play = nullptr;
    Animacion* _animHover;
    Animacion* _animPlay;
    double _hover = 0;
    double _mostrarPlay = 0;
    bool _encima = false;
    QList<QMetaObject::Connection> _desplazamientos;
    Pulsacion _pulsacion;
};

// A horizontally scrolling row of cards, made as they scroll into view, with
// arrows shown while a mouse is over it.
class Carrusel : public QWidget {
    Q_OBJECT
public:
    using Hacer = std::function<QWidget*(int)>;
    Carrusel(int cuantos, int anchoElemento, int alto, Hacer hacer, QWidget* padre = nullptr);

    static constexpr int kAnimDesplazar = 380;
    static constexpr int kAnimFlechas = 150;
    static constexpr double kPaso = 0.8;
    static constexpr int kMargenFlecha = 4;

    QScrollArea* area() const { return _area; }
    bool flechaVisible(bool siguiente) const;
    void desplazar(bool siguiente);
    int hechos() const;
    // Gives the keyboard focus to card `i`, scrolling it into view.
    void enfocar(int i);
    int actual() const { return _actual; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void _crearVisibles();
    void _flechas();
    void _ponerActual(int i);
    bool eventFilter(QObject* o, QEvent* e) override;

    int _cuantos, _ancho, _alto;
    Hacer _hacer;
    QScrollArea* _area;
    QWidget* _fila;
    QList<QPointer<QWidget>> _hechos;
    QToolButton* _anterior;
    QToolButton* _siguiente;
    Animacion* _animScroll;
    Animacion* _animAnterior;
    Animacion* _animSiguiente;
    bool _raton = false;
    int _actual = 0;
};

// A carousel of song cards 150 wide (the cover, the title, the artist or the
// work on up to two lines) 236 high. A tap on a card or its play button plays
// the whole list from that card under the name `origen`; a long press or a
// right click opens the song menu.
Carrusel* carruselCanciones(const Contexto& ctx, QList<Song> canciones, QString origen);

// Wheel over a horizontal list: its horizontal delta, or the vertical one
// with Shift; otherwise the page scrolls as usual.
class RuedaHorizontal : public QObject {
    Q_OBJECT
public:
    explicit RuedaHorizontal(QAbstractScrollArea* area);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QAbstractScrollArea* _area;
};

}  // namespace lunavox::ui
