#pragma once

#include <qcoro/qcorotask.h>
#include <QInputDevice>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "models.h"
#include "observable.h"
#include "ui/entorno_shell.h"

class QLabel;
class QStackedWidget;
class QKeyEvent;

namespace lunavox::ui {

class Animacion;
class BarraLateral;
class BarraInferior;
class Navegador;

// The shell's key handler, for pages above it (the full-screen player) that
// key events do not reach through the shell. Empty until a shell starts.
std::function<bool(QKeyEvent*)>& manejadorTeclas();
// Where and with what the last pointer-down anywhere in the program happened,
// in window coordinates (context menus open there); none before the first press.
std::optional<QPointF> ultimoPuntero();
QInputDevice::DeviceType tipoUltimoPuntero();

// The main screen: sidebar, tab stacks, side panel and player bar from 900
// wide; tab stacks, mini player and bottom navigation bar below that. The
// five tab stacks live as long as the shell, each with its own pages.
class Shell : public QWidget {
    Q_OBJECT
public:
    explicit Shell(EntornoShell* entorno, QWidget* padre = nullptr);
    ~Shell() override;

    EntornoShell* entorno() const { return _entorno; }
    Observable<PanelLateral>& panelLateral() { return _panelLateral; }

    // One step back: closes the full-screen player, else pops the selected tab.
    bool atras();
    // The request to go back that reaches the shell's own route: pop the tab,
    // else go to the first tab, else leave the program.
    void atrasDelSistema();
    // Flips full screen, unless the window is the mini player.
    void pantallaCompleta();
    // Likes or unlikes the current song.
    QCoro::Task<> meGusta();

    static QString tituloVentana(const std::optional<Song>& cancion);
    // The side panel's width for a window `ancho` wide.
    static int anchoPanelPara(int ancho);

    bool escritorio() const { return _escritorio; }
    bool barraForzada() const { return _forzada; }
    Navegador* navegador(int pestana) const;
    BarraLateral* barraLateral() const { return _barra; }
    int anchoPanelActual() const;

signals:
    // The listener asked to leave the program (back on the first tab's root).
    void salidaPedida();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void _disponer();
    void _titularVentana();
    void _alCambiarPanel();
    void _alCambiarModoMini();
    void _puntero(QObject* objeto, QEvent* evento);
    // Every keyboard shortcut of the program (atajos.cpp): true when the key
    // was used. It runs after the focused control had the key, except for the
    // keys a focused button or scroll area would keep from playback.
    bool _tecla(QKeyEvent* e);
    bool _teclaAntesQueElControl(QObject* objeto, QKeyEvent* e);
    // Whether the keyboard focus is in an editable text field.
    static bool _escribiendo();
    QCoro::Task<> _novedades();
    QCoro::Task<> _avisoActualizacion();

    EntornoShell* _entorno;
    Observable<PanelLateral> _panelLateral{PanelLateral::Ninguno};
    QWidget* _normal;
    BarraLateral* _barra;
    QStackedWidget* _pestanas;
    QWidget* _esquinas;
    std::array<Navegador*, 5> _navegadores{};
    QWidget* _panel;
    QWidget* _cuerpoPanel = nullptr;
    QLabel* _tituloPanel;
    QWidget* _ranuraBarra;
    QWidget* _ranuraMini;
    BarraInferior* _inferior;
    QPointer<QWidget> _miniVentana;
    Animacion* _animPanel;
    PanelLateral _panelMostrado = PanelLateral::Ninguno;
    bool _escritorio = true;
    bool _forzada = false;
    bool _mostrada = false;
    qulonglong _ultimaPulsacion = 0;
};

}  // namespace lunavox::ui
