#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "ui/entorno_shell.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace lunavox::ui {

class Animacion;

// The five tabs: label, icon, and the selected icon. Icons whose font has no
// outline form are drawn as an outline when not selected.
struct InfoPestana {
    const char* etiqueta;
    const char* icono;
    const char* iconoSeleccionado;
    bool contorno;
};
inline constexpr InfoPestana kPestanas[5] = {
    {"Inicio", "home", "home", true},
    {"Buscar", "search", "manage_search", false},
    {"Biblioteca", "library_music", "library_music", true},
    {"Rankings", "leaderboard", "leaderboard", true},
    {"Comunidad", "forum", "forum", true},
};
QString etiquetaPestana(int i);
// Draws tab `i`'s icon, selected or not.
void pintarIconoPestana(QPainter& p, const QRectF& r, int i, bool seleccionada, const QColor& color);

// A tooltip that shows `retardoMs` after the pointer enters `w`, reading what
// `texto` answers then (nothing when it answers empty).
void ayudaRetardada(QWidget* w, std::function<QString()> texto, int retardoMs);

// The desktop sidebar: logo, one destination per tab, and the listener's
// library. Compact (icons only, 72 wide) when forced by a narrow window or
// chosen in the settings; 250 wide otherwise.
class BarraLateral : public QWidget {
    Q_OBJECT
public:
    explicit BarraLateral(EntornoShell* entorno, QWidget* padre = nullptr);

    // Narrow windows force the compact form whatever the setting says.
    void ponerForzada(bool forzada);
    bool forzada() const { return _forzada; }
    bool compacta() const;
    int anchoObjetivo() const;

    // The library entries as shown now, in order (their accessible names).
    QStringList entradas() const;

public slots:
    void reconstruir();

private:
    void _actualizarAncho(bool animar);
    void _reconstruirCabecera();
    void _abrir(const Destino& d);

    EntornoShell* _entorno;
    Animacion* _animAncho;
    QWidget* _marca;
    QList<QAbstractButton*> _destinos;
    QWidget* _cabecera;
    QVBoxLayout* _lista;
    QWidget* _contenidoLista;
    bool _forzada = false;
    bool _compactaMostrada = false;
};

}  // namespace lunavox::ui
