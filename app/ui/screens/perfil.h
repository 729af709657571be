#pragma once

// A listener's public profile, opened by user name: the banner, the avatar
// and names, the bio, links and counts, and the music they share.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "models.h"
#include "ui/componentes_paginas.h"
#include "ui/contexto.h"

class QLabel;
class QScrollArea;

namespace lunavox::ui {

class BarraSuperior;

namespace perfil {

// The avatar's side for a window width: larger once the window is wider than 600.
int ladoAvatar(int anchoVentana);
// The icon of a link chip for the link's type; a globe for any type not known.
QString iconoEnlace(const QString& tipo);
// Whether a link chip only shows its value: a handle, not an address to open.
bool soloMuestra(const PerfilCompleto::Enlace& enlace);
// What a link chip reads: the value for a handle, the name otherwise.
QString textoEnlace(const PerfilCompleto::Enlace& enlace);

inline constexpr int kAltoCabecera = 210;
inline constexpr int kAnchoAvatarGrande = 600;
inline constexpr int kAvatarGrande = 120;
inline constexpr int kAvatarPequeno = 92;
inline constexpr int kCancionesTop = 5;

// The header: the banner stretched across, or the brand gradient when there
// is none or it cannot be loaded, under a shade into the page background.
class Cabecera : public QWidget {
    Q_OBJECT
public:
    Cabecera(const PerfilCompleto& p, QWidget* padre = nullptr);
    // Whether the banner picture is drawn (false: the gradient).
    bool conBanner() const { return !_banner.isNull(); }
    int ladoAvatar() const { return _lado; }
    // Sizes the avatar for the window's width.
    void ajustar(int anchoVentana);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _cargarBanner();

    Perfil _usuario;
    std::optional<QString> _direccion;
    QImage _banner;
    QWidget* _marcoAvatar;
    QWidget* _avatar = nullptr;
    int _lado = 0;
};

// A link chip: the type's icon and its text; it opens its address in the
// browser, unless it only shows a handle.
class ChipEnlace : public QWidget {
    Q_OBJECT
public:
    ChipEnlace(PerfilCompleto::Enlace enlace, QWidget* padre = nullptr);
    const PerfilCompleto::Enlace& enlace() const { return _enlace; }
    bool pulsable() const { return !soloMuestra(_enlace); }
    QString texto() const { return _texto; }
    void pulsar();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    PerfilCompleto::Enlace _enlace;
    QString _texto;
};

}  // namespace perfil

// One count of the profile: an accent icon, the number and its label.
class _Dato : public QWidget {
    Q_OBJECT
public:
    _Dato(QString icono, qint64 valor, QString etiqueta, QWidget* padre = nullptr);
    QString numero() const { return _numero; }
    QString etiqueta() const { return _etiqueta; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _icono, _numero, _etiqueta;
};

// The card that opens the listening summary, on one's own profile.
class _BotonResumen : public QWidget {
    Q_OBJECT
public:
    _BotonResumen(std::function<void()> alPulsar, QWidget* padre = nullptr);
    void pulsar();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    std::function<void()> _alPulsar;
};

// The profile page itself, for one answer of the service.
class _Perfil : public QWidget {
    Q_OBJECT
public:
    using Recargar = std::function<QCoro::Task<>()>;
    _Perfil(Contexto ctx, PerfilCompleto datos, Recargar recargar, QWidget* padre = nullptr);

    const PerfilCompleto& datos() const { return _datos; }
    QScrollArea* area() const { return _area; }
    perfil::Cabecera* cabecera() const { return _cabecera; }
    BarraSuperior* barra() const { return _barra; }
    // How much of the page background the bar has taken on (0 over the header).
    double opacidadBarra() const;
    // The text shown when the profile shares none of its music; null when not shown.
    QLabel* textoVacio() const { return _vacio; }
    // Runs the share button.
    QCoro::Task<> compartir();
    // The summary card's action: the listening summary over the whole window.
    void abrirResumen();

    static QString textoNoEnsena();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void _construir();
    void _colocar();
    void _alDesplazar(int valor);

    Contexto _ctx;
    PerfilCompleto _datos;
    Recargar _recargar;
    QScrollArea* _area = nullptr;
    perfil::Cabecera* _cabecera = nullptr;
    BarraSuperior* _barra = nullptr;
    QWidget* _fondoBarra = nullptr;
    QLabel* _vacio = nullptr;
};

// The profile of the user named `usuario` (their user name, not the name
// they show): loaded once, again on pull-to-refresh, with a retry on failure.
class PantallaPerfil : public QWidget {
    Q_OBJECT
public:
    PantallaPerfil(Contexto ctx, QString usuario, QWidget* padre = nullptr);
    QString usuario() const { return _usuario; }
    CargandoBase* cargando() const { return _c; }
    // The page shown now; null while loading or on error.
    _Perfil* perfil() const { return _perfil.data(); }
    QCoro::Task<> recargar();

private:
    Contexto _ctx;
    QString _usuario;
    Cargando<PerfilCompleto>* _c;
    QPointer<_Perfil> _perfil;
};

}  // namespace lunavox::ui
