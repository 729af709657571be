#pragma once

#include <qcoro/qcorotask.h>
#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace lunavox::ui {

class Visibilidad;

// The time base of every animation and timed step of the interface. The real
// clock follows the monotonic clock and a frame timer; tests install a manual
// one and move it by hand, so timing rules are checked exactly.
class Reloj : public QObject {
    Q_OBJECT
public:
    static Reloj& i();
    // Replaces the clock in use (nullptr goes back to the real one). The caller
    // keeps ownership.
    static void usar(Reloj* reloj);

    // Milliseconds on this clock's time line.
    virtual qint64 ahora() const = 0;
    // Runs `f` once, `ms` from now, unless `contexto` is gone by then.
    virtual void despues(qint64 ms, QObject* contexto, std::function<void()> f) = 0;

    // Frames run while at least one animation asks for them, and never otherwise.
    void pedirFotogramas();
    void soltarFotogramas();
    int pedidos() const { return _pedidos; }

signals:
    void fotograma();

protected:
    virtual void arrancarFotogramas() = 0;
    virtual void pararFotogramas() = 0;

private:
    int _pedidos = 0;
};

// Waits `ms` on the clock in use.
QCoro::Task<> esperar(qint64 ms);

// One value from → to over a duration along a curve, calling back on every
// frame. Stopping leaves it where it is; it releases the frames when idle.
class Animacion : public QObject {
    Q_OBJECT
public:
    explicit Animacion(QObject* padre = nullptr);
    ~Animacion() override;

    void iniciar(double desde, double hasta, int ms, const QEasingCurve& curva,
                 std::function<void(double)> alCambiar, std::function<void()> alTerminar = {});
    // Starts from wherever it is now (or from `desde` when idle) towards `hasta`.
    void hacia(double hasta, int ms, const QEasingCurve& curva, std::function<void(double)> alCambiar,
               std::function<void()> alTerminar = {});
    void parar();
    void terminar();  // jumps to the end value and reports it

    double valor() const { return _valor; }
    double destino() const { return _hasta; }
    bool enMarcha() const { return _enMarcha; }

private:
    void _paso();

    double _desde = 0, _hasta = 0, _valor = 0;
    qint64 _inicio = 0;
    int _duracion = 0;
    QEasingCurve _curva;
    bool _enMarcha = false;
    std::function<void(double)> _alCambiar;
    std::function<void()> _alTerminar;
    QMetaObject::Connection _conexion;
};

// A clock that runs 0 → 1 over a period: once, for ever, or forth and back for ever.
class Ciclo : public QObject {
    Q_OBJECT
public:
    enum class Modo { UnaVez, Repetir, IdaYVuelta };

    Ciclo(int periodoMs, Modo modo, QObject* padre = nullptr);
    ~Ciclo() override;

    void iniciar();
    void parar();
    double valor() const { return _valor; }
    // Started and not stopped (it may be paused out of sight).
    bool enMarcha() const { return _enMarcha; }
    // Taking frames now.
    bool corriendo() const { return _enMarcha && !_pausado; }
    int periodo() const { return _periodo; }

    // A repeating cycle pauses while `w` cannot be seen (see Visibilidad)
    // and goes on from the same point when it can again.
    void soloALaVista(QWidget* w);

signals:
    void cambio();
    void terminado();

private:
    void _paso();
    void _tomarFotogramas(bool si);
    void _alVerse(bool visto);

    int _periodo;
    Modo _modo;
    qint64 _inicio = 0;
    qint64 _transcurrido = 0;  // where it stood when paused
    double _valor = 0;
    bool _enMarcha = false;
    bool _pausado = false;
    QPointer<Visibilidad> _vista;
    QMetaObject::Connection _conexion;
};

// Fades a whole widget, children included; at 1 it paints directly again.
void opacidadWidget(QWidget* w, double opacidad);

// The progress `t` of a clock mapped through the sub-interval [desde, hasta] and a curve.
double tramo(double t, double desde, double hasta, const QEasingCurve& curva);

}  // namespace lunavox::ui
