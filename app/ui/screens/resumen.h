#pragma once

// The listening summary: a year of listening (or all of it) told as
// full-window story pages that advance on their own, with a tap to go back
// or on, and a press held to pause.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models.h"
#include "ui/contexto.h"
#include "ui/navegador.h"
#include "ui/pulsacion.h"

class QToolButton;
class QVBoxLayout;

namespace lunavox::ui {

class Animacion;
class Ciclo;

// Pushes the summary over the whole window and completes when it is closed.
// Nothing happens without a root navigator.
QCoro::Task<> abrirResumen(const Contexto& ctx);
// How the summary lies on the root navigator, whichever way it was opened.
OpcionesRuta opcionesResumen();

namespace resumen {

inline constexpr int kPaginaMs = 7000;
inline constexpr int kCambioMs = 450;
inline constexpr double kEscalaEntrada = 1.04;
inline constexpr double kZonaAtras = 0.3;  // the left part of the window that goes back

// The pages, in the order they can appear.
enum class Tipo { Vacio, Portada, Minutos, Numero1, Top, Artistas, Obras, Racha, TipoYMes, Final };

// The pages a summary tells: the empty page alone when nothing was played.
QList<Tipo> secuencia(const Resumen& r);

qint64 minutos(const Resumen& r);
// "en 2025", or "desde siempre" for all time.
QString periodo(std::optional<int> anio);
// 12345 → "12.345".
QString agrupado(qint64 n);
// What the minutes amount to; none under an hour.
std::optional<QString> comparacion(qint64 minutos);
// The first work's share of all the works' plays, in whole percent.
int porcentajePrimera(const QList<Resumen::ObraTop>& obras);
// "enero" … "diciembre".
QString nombreMes(int mes);
QString textoRacha(qint64 racha);  // " día" / " días"
QString lineaDias(qint64 dias, std::optional<int> anio);
QString textoCompartido(const Resumen& r, std::optional<int> anio);
// The year chips' order: the service's years reversed.
QList<qint64> aniosDeChips(const QList<qint64>& anios);

// A counter that runs from 0 up to its number, grouped with ".".
class Contador : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDuracion = 1800;
    Contador(qint64 numero, QString sufijo, double tamano, QWidget* padre = nullptr);
    QString texto() const;  // what it shows now
    QString textoFinal() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    qint64 _numero;
    QString _sufijo;
    QFont _fuente;
    double _valor = 0;
    Animacion* _anim;
    bool _empezado = false;
};

// A work's bar on the works page, growing to its share of the largest.
class BarraObra : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDuracion = 1400;
    BarraObra(double fraccion, QColor color, QWidget* padre = nullptr);
    double fraccion() const { return _fraccion; }
    double relleno() const { return _relleno; }
    QSize sizeHint() const override { return {100, 12}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    double _fraccion, _relleno = 0;
    QColor _color;
    Animacion* _anim;
    bool _empezado = false;
};

// One page's frame: a slowly drifting gradient behind a centred, scrollable
// column whose items come in one after another.
class Pagina : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDeriva = 6000;
    static constexpr int kAnchoMaximo = 560;
    Pagina(Tipo tipo, QList<QColor> colores, QList<QWidget*> elementos, QWidget* padre = nullptr);
    Tipo tipo() const { return _tipo; }
    // Whether the gradient is drifting (it stops while the window cannot be seen).
    bool derivando() const;
    void animar(bool si);
    // Whether the staggered entrance of the items is still running.
    bool entrando() const;
    void terminarEntrada();
    // The page coming in as a whole: faded in from black, scaled about its centre.
    void aparecer(double opacidad, double escala);
    // The whole page is repainted for the drift at most this often (ms).
    static constexpr int kIntervaloDeriva = 40;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _entrada(double t);
    void _derivar();

    Tipo _tipo;
    QList<QColor> _colores;
    QList<QWidget*> _elementos;
    Ciclo* _deriva;
    Animacion* _escalonado;
    bool _empezada = false;
    bool _animar = true;
    double _v = 0;  // the drift as last painted
    qint64 _ultimaDeriva = 0;
    double _t = 0;  // the entrance's progress
    double _opacidad = 1, _escala = 1;
};

// The story: the pages of one summary, the page clock, the progress bars
// and the close button.
class Historias : public QWidget {
    Q_OBJECT
public:
    using CambiarAnio = std::function<void(std::optional<int>)>;
    Historias(const Contexto& ctx, Resumen r, std::optional<int> anio, CambiarAnio cambiar,
              QWidget* padre = nullptr);
    ~Historias() override;

    const QList<Tipo>& tipos() const { return _tipos; }
    int actual() const { return _actual; }
    Pagina* pagina() const { return _pagina; }
    // The page clock: 0..1 through the current page.
    double progreso() const { return _progreso; }
    bool relojEnMarcha() const { return _enMarcha; }
    bool pausada() const { return _pausada; }
    // Whether the window can be seen, as far as this story knows.
    bool visibleEnVentana() const { return _ventanaVisible; }

    void ir(int i);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QWidget* _hacer(Tipo t);
    void _arrancarReloj();
    void _pararReloj();
    void _fotograma();
    void _colocar();
    void _alVerse(bool visto);
    void _decidir();
    void _cerrar();

    Contexto _ctx;
    Resumen _r;
    std::optional<int> _anio;
    CambiarAnio _cambiar;
    QList<Tipo> _tipos;
    int _actual = 0;
    QPointer<Pagina> _pagina;
    QWidget* _barras;
    QToolButton* _cerrarBoton;
    Animacion* _cambio;
    // The page clock.
    double _progreso = 0, _base = 0;
    qint64 _inicio = 0;
    bool _enMarcha = false;   // the listener's clock: running unless paused or done
    bool _corriendo = false;  // actually taking frames (running and the window seen)
    bool _pausada = false;
    bool _acabada = false;  // the last page's clock ran out or was passed
    bool _ventanaVisible = true;
    QMetaObject::Connection _conexion;
    Pulsacion _pulsacion;
};

}  // namespace resumen

// The summary screen: loads the latest year first, then tells it as a story.
class PantallaResumen : public QWidget {
    Q_OBJECT
public:
    explicit PantallaResumen(const Contexto& ctx, QWidget* padre = nullptr);
    ~PantallaResumen() override;

    std::optional<int> anio() const { return _anio; }
    resumen::Historias* historias() const { return _historias; }
    bool cargando() const { return _cargando; }
    void cambiarAnio(std::optional<int> anio);

protected:
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QCoro::Task<> _cargar();
    void _poner(QWidget* w);

    Contexto _ctx;
    std::optional<int> _anio;
    bool _primeraCarga = true;
    bool _empezada = false;
    bool _cargando = false;
    int _turno = 0;
    QPointer<QWidget> _contenido;
    QPointer<resumen::Historias> _historias;
    QVBoxLayout* _capa;
};

}  // namespace lunavox::ui
