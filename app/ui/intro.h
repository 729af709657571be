#pragma once

#include <qcoro/qcorotask.h>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace lunavox::ui {

class Animacion;
class Ciclo;

// The animated intro that covers the window while the start-up finishes
// loading, then reveals the page it wraps (the shell): the page is built under
// the scene only once the intro is marked ready, fades in from a slight zoom
// while the scene fades out growing towards the viewer, and the scene is then
// removed with its endless clocks stopped.
class Intro : public QWidget {
    Q_OBJECT
public:
    // `construir` makes the revealed page; it is called once, from `marcarListo`.
    explicit Intro(std::function<QWidget*()> construir, QWidget* padre = nullptr);
    ~Intro() override;

    // The status line; a change cross-fades.
    void ponerEstado(const QString& texto);
    QString estado() const { return _estado; }

    bool listo() const { return _listo; }
    // Builds the revealed page under the scene; the scene stops taking input.
    void marcarListo();
    // Plays the exit animation and completes once the scene is gone.
    QCoro::Task<> salir();

    QWidget* pagina() const { return _pagina; }
    bool escenaPresente() const { return _escena != nullptr; }
    bool relojesEnMarcha() const;

    // Runs once, the first time the intro is shown (the start-up's loading).
    void alMostrarsePorPrimeraVez(std::function<void(Intro*)> f) { _alMostrarse = std::move(f); }

    // The vinyl disc's diameter for a window of `tamano`.
    static int diametroDisco(QSize tamano);

    static constexpr int kEntradaMs = 1700;
    static constexpr int kGiroMs = 3000;
    static constexpr int kFondoMs = 8000;
    static constexpr int kSalidaMs = 650;

signals:
    void terminada();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class EscenaIntro;
    void _alTerminarSalida();

    std::function<QWidget*()> _construir;
    std::function<void(Intro*)> _alMostrarse;
    QPointer<QWidget> _pagina;
    QWidget* _escena = nullptr;
    Ciclo* _entrada;
    Ciclo* _giro;
    Ciclo* _fondo;
    Ciclo* _salida;
    Animacion* _fundidoEstado;
    QString _estado;
    QString _estadoAnterior;
    QPixmap _instantanea;  // the revealed page while it fades in
    bool _listo = false;
    bool _mostrada = false;
};

}  // namespace lunavox::ui
