#pragma once

// The home tab's root screen: the greeting, quick actions and shortcuts, the
// song of the week, generated mixes, followed artists and the catalogue feed
// held by Portada.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>

#include "models.h"
#include "ui/componentes.h"

class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace lunavox::ui {

namespace inicio {

// A whole number in [desde, hasta], uniformly. The screen's random choices go
// through one so that tests can fix them.
using Azar = std::function<int(int desde, int hasta)>;
Azar azarDelSistema();

// "Buenos días" / "Buenas tardes" / "Buenas noches" for a local hour.
QString saludo(int hora);
QColor colorSeccion(const QString& id);
// A mix title as its picture reads it: "Mix de Openings" → "Openings".
QString etiqueta(const QString& titulo);
// Columns of the quick-picks grid for a window width.
int columnasRapidos(int anchoVentana);
// Whether the header puts the greeting and the name on one line.
bool cabeceraEnUnaLinea(bool conSesion, int anchoVentana);

// A generated mix: what its card shows and how it gets its songs.
struct Mix {
    QString titulo;
    QString subtitulo;
    QList<QColor> colores;                   // two or more, for the picture's gradient
    QList<std::optional<QString>> portadas;  // up to 3
    std::function<QCoro::Task<QList<Song>>()> cargar;
};

// The mixes for a feed, in display order. `azar` decides each load's work
// order; `mezclar` shuffles a loaded list (tests make it keep the order).
QList<Mix> construirMixes(const HomeData& datos, bool conSesion, Azar azar,
                          std::function<void(QList<Song>&)> mezclar);
// A random generator seeded with the day of the month, as the mixes use.
Azar azarDelDia(int diaDelMes);

// The songs a mix plays at most.
inline constexpr int kCancionesMix = 60;
// Plays a mix: its first kCancionesMix songs, or a notice when it is empty or fails.
QCoro::Task<> sonar(QWidget* contexto, Mix mix, MusicHandler* audio);

// Plays a few songs picked at random from the whole catalogue, followed by
// songs related to the first. Reports errors as notices.
QCoro::Task<> sorprender(QWidget* contexto, MusicHandler* audio, Azar azar);

// The mix picture: the gradient, up to three fanned covers, its label and "MIX".
class PortadaMix : public QWidget {
    Q_OBJECT
public:
    PortadaMix(const Mix& mix, const Contexto& ctx, QWidget* padre = nullptr);
    QString etiqueta() const { return _etiqueta; }
    // Where cover i sits, before its rotation: the rectangle and the angle.
    static QRectF rectPortada(int i, const QSizeF& lado);
    static double giroPortada(int i);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<QColor> _colores;
    QString _etiqueta;
    QList<std::optional<QString>> _direcciones;
    QSet<QString> _esperando;  // picture keys asked for and not there yet
};

// A followed artist's picture: their initial over a gradient from a palette
// colour picked by the name.
class PortadaArtista : public QWidget {
    Q_OBJECT
public:
    explicit PortadaArtista(QString nombre, QWidget* padre = nullptr);
    QString inicial() const { return _inicial; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _nombre;
    QString _inicial;
    QColor _color;
};

class Atajos;
class Cabecera;
class Rapidos;

}  // namespace inicio

// The home screen. Rebuilt from Portada, the session and the preferences
// whenever any of them changes; the scroll position survives a rebuild.
class PantallaInicio : public QWidget {
    Q_OBJECT
public:
    explicit PantallaInicio(Contexto ctx, QWidget* padre = nullptr);
    ~PantallaInicio() override;

    // Seams for tests: the local time the greeting reads, and the random
    // choices of "Sorpréndeme".
    std::function<QTime()> reloj;
    inicio::Azar azar;

    enum class Estado { Error, Cargando, Contenido };
    Estado estado() const { return _estado; }
    // The scrolling page while there is content.
    QScrollArea* area() const { return _area; }
    QString saludo() const;
    // Reads the clock again for the greeting (the screen does it every minute).
    void actualizarSaludo();
    // Runs the pull-to-refresh: the feed, then the personal library.
    QCoro::Task<> refrescar();
    // Rebuilds now instead of on the next turn of the event loop; nothing
    // happens when nothing the page shows has changed.
    void reconstruir();

    // "Sorpréndeme", as its chip runs it.
    QCoro::Task<> sorprender();
    bool sorprendiendo() const;
    // The quick-picks grid (0 when it is not shown).
    int columnasRapidos() const;
    int altoRapido() const;
    int cuantosRapidos() const;

    // Plays a community playlist; nothing plays once the screen is gone.
    static QCoro::Task<> _reproducirPlaylist(QPointer<PantallaInicio> pantalla, qint64 id,
                                             MusicHandler* audio);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void _programar();
    void _construir();
    QWidget* _contenido();
    void _ajustarAncho();
    void _vigilarVentana();
    int _anchoVentana() const;
    QByteArray _firma() const;

    Contexto _ctx;
    Estado _estado = Estado::Cargando;
    QStackedLayout* _pila;
    QWidget* _error = nullptr;
    QWidget* _cargando = nullptr;
    QScrollArea* _area = nullptr;
    QPointer<QWidget> _pagina;
    QPointer<QWidget> _ventana;
    inicio::Atajos* _atajos = nullptr;
    inicio::Cabecera* _cabecera = nullptr;
    inicio::Rapidos* _rapidos = nullptr;
    bool _pendiente = false;
    quint64 _generacionPortada = 0;
    QByteArray _firmaVista;
};

}  // namespace lunavox::ui
