#pragma once

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace lunavox::ui {

class Navegador;
class Ruta;

// A handle a navigator takes when it is built, so that code outside any
// screen can reach it. It outlives the navigator and then points nowhere.
class ClaveNavegador {
public:
    Navegador* navegador() const { return _navegador.data(); }

private:
    friend class Navegador;
    QPointer<Navegador> _navegador;
};

enum class TipoRuta {
    Pagina,   // fills the navigator
    Dialogo,  // centred card over a scrim
    Hoja,     // card rising from the bottom over a scrim
};

enum class Transicion {
    Fundido,     // the standard page transition: fades in moving slightly forwards
    DesdeAbajo,  // slides up from one full height below (full-window players)
    Ninguna,
};

struct OpcionesRuta {
    TipoRuta tipo = TipoRuta::Pagina;
    Transicion transicion = Transicion::Fundido;
    int duracion = -1;        // ms; -1 takes the kind's own
    int anchoMaximo = 0;      // dialogs and sheets; 0 takes the kind's own
    QColor fondo;             // card background of dialogs and sheets; invalid takes the theme's
    bool descartable = true;  // Escape or a click outside closes dialogs and sheets
    QString nombreAccesible;  // what a screen reader announces for dialogs and sheets
};

// A stack of pages with animated transitions. Pages pushed on it belong to it
// and are deleted when popped; each push can be awaited for the value the page
// is popped with (empty when it is dismissed or the navigator goes away).
class Navegador : public QWidget {
    Q_OBJECT
public:
    explicit Navegador(ClaveNavegador* clave = nullptr, QWidget* padre = nullptr);
    ~Navegador() override;

    QCoro::Task<QVariant> empujar(QWidget* pagina, OpcionesRuta opciones = {});
    // The same without waiting: for pushes whose result nobody needs.
    void poner(QWidget* pagina, OpcionesRuta opciones = {});

    bool puedeSacar() const { return _rutas.size() > 1; }
    // Pops the top route, which completes its push with `resultado`.
    void sacar(QVariant resultado = {});
    // Pops when something lies above the first route; otherwise asks the first
    // route's handler (the system back request). Answers whether it popped.
    bool sacarSiPuede();
    void sacarHastaLaPrimera();
    // Pops `pagina` (and whatever lies above it).
    void sacarPagina(QWidget* pagina, QVariant resultado = {});

    int cuantas() const { return int(_rutas.size()); }
    QWidget* cima() const;
    QWidget* pagina(int i) const;
    TipoRuta tipoCima() const;

    // Called when a back request reaches the first route, which never pops.
    void alPedirAtrasEnLaPrimera(std::function<void()> f) { _atrasPrimera = std::move(f); }
    // Keyboard focus traversal stays inside this navigator.
    void encerrarFoco(bool si) { _encerrarFoco = si; }
    // Runs transitions to their end at once (tests, reduced motion).
    static void sinAnimaciones(bool si);

    // The nearest navigator that holds `w`.
    static Navegador* de(const QWidget* w);
    // Pops `pagina` from the navigator holding it.
    static void cerrar(QWidget* pagina, QVariant resultado = {});

signals:
    void cambiado();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool focusNextPrevChild(bool siguiente) override;

private:
    friend class Ruta;
    void _colocar();
    void _quitar(Ruta* ruta, QVariant resultado, bool animar);

    ClaveNavegador* _clave;
    QList<Ruta*> _rutas;
    std::function<void()> _atrasPrimera;
    bool _encerrarFoco = false;
};

}  // namespace lunavox::ui
