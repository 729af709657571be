#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QWindow>

#include "plataforma/servicio_ventana.h"

namespace lunavox::linux_ {

class TapadoX11;
class VistaApp;

// Brings the main window to the front when the desktop or another start asks:
// out of the task bar if minimised, raised and focused. A window the start-up
// has not shown yet stays hidden; the start-up shows it, focused, when it is ready.
void levantarVentana(QWidget* ventana);

// The window service over the host's main window. Positions and keep-above are
// honoured by X11 window managers; Wayland ignores them, which is fine.
class VentanaQt : public plataforma::ServicioVentana {
    Q_OBJECT
public:
    VentanaQt(QMainWindow* ventana, VistaApp* vista);
    ~VentanaQt() override;

    QCoro::Task<> inicializar() override;
    QCoro::Task<> esperarListaParaMostrar(plataforma::OpcionesVentana opciones,
                                          std::function<QCoro::Task<>()> alEstarLista) override;
    void montar(QWidget* raiz) override;

    QSize tamano() const override;
    void ponerTamano(QSize tamano) override;
    QRect limites() const override;
    void ponerLimites(QRect limites) override;
    void ponerTamanoMinimo(QSize tamano) override;
    void centrar() override;

    void maximizar() override;
    void desmaximizar() override;
    bool estaMaximizada() const override;
    bool estaMinimizada() const override;
    void ponerPantallaCompleta(bool si) override;
    bool estaPantallaCompleta() const override;
    void ponerSiempreEncima(bool si) override;
    bool estaSiempreEncima() const override;
    bool empezarMovimientoDelSistema() override;

    void mostrar() override;
    void enfocar() override;
    bool estaEnfocada() const override;
    void ponerTitulo(const QString& titulo) override;
    void ponerFondo(const QColor& color) override;
    QWidget* ventanaRaiz() const override;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void _ponerEnElCentro();
    // Visible: shown, not minimised, exposed (mapped) and not wholly covered.
    void _decidirVisible();
    void _seguirVentanaNativa();

    // Held as a widget: the window is still asked for (ventanaRaiz, from the
    // visibility watchers) while ~QWidget runs, when it is no longer a
    // QMainWindow and a QPointer<QMainWindow> would downcast it.
    QPointer<QWidget> _ventana;
    const QObject* _objeto;  // the same window, compared without a cast
    QPointer<VistaApp> _vista;
    QPointer<QWindow> _nativa;
    TapadoX11* _tapado;
    // Centred before the window manager framed the window: once more when the
    // frame is known, unless the window is maximised or full screen by then.
    bool _centrarConMarco = false;
};

}  // namespace lunavox::linux_
