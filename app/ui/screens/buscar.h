#pragma once

// The search tab's root screen: an explore page until the listener types,
// then the catalogue's songs, playlists, artists, albums and users for what
// was typed, across every kind or for one.

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "models.h"
#include "ui/componentes.h"

class QGraphicsOpacityEffect;

class QAction;
class QVBoxLayout;

namespace lunavox::ui {

class Animacion;
class ChipOpcion;

// The search box's focus handle, one for the process, so that a shortcut can
// reach the box from anywhere.
class FocoBuscador {
public:
    void registrar(QLineEdit* campo) { _campo = campo; }
    QLineEdit* campo() const { return _campo.data(); }
    // Gives the search box keyboard focus; false when there is none.
    bool enfocar();

private:
    QPointer<QLineEdit> _campo;
};
FocoBuscador& focoBuscador();

namespace buscar {

inline constexpr int kEsperaMs = 280;
inline constexpr int kMinimo = 2;
inline constexpr int kCancionesResumen = 5;
inline constexpr int kUsuariosResumen = 3;

// The groups of a search answer; a missing group is empty.
struct Resultados {
    QList<Song> songs;
    QList<Artist> artists;
    QList<Album> albums;
    QList<Playlist> playlists;
    QList<Perfil> users;
    bool vacio() const;
    static Resultados de(const QJsonObject& o);
};

// "No hay nada que coincida con «{q}».\nPrueba con otras palabras."
QString textoVacio(const QString& consulta);
// The source label of what plays from the results.
QString origen(const QString& consulta);

}  // namespace buscar

class PantallaBuscar : public QWidget {
    Q_OBJECT
public:
    explicit PantallaBuscar(Contexto ctx, QWidget* padre = nullptr);
    ~PantallaBuscar() override;

    // The kinds, in chip order.
    static const QStringList& tipos();
    static QString nombreTipo(const QString& tipo);

    enum class Vista { Explorar, Error, Cargando, Vacio, Resumen, Canciones, Rejilla, Usuarios };
    Vista vista() const { return _vista; }
    QWidget* contenido() const { return _contenido.data(); }

    QLineEdit* campo() const { return _campo; }
    QAction* botonLimpiar() const { return _limpiar; }
    QWidget* filaFiltros() const { return _filtros; }
    ChipOpcion* filtro(const QString& tipo) const;
    QString consulta() const { return _consulta; }
    QString tipo() const { return _tipo; }
    bool cargando() const { return _cargando; }
    const std::optional<QString>& error() const { return _error; }
    const std::optional<buscar::Resultados>& resultados() const { return _resultados; }
    const QStringList& recientes() const { return _recientes; }
    // The body's opacity as painted now (0.6 while a search runs).
    double opacidadCuerpo() const;

    // The screen's operations: a keystroke, Enter, the clear button, a recent
    // search, a filter chip, a search and playing from the results.
    void _alEscribir();
    void _alEnviar();
    void _limpiarCampo();
    void _usar(const QString& texto);
    void _cambiarTipo(const QString& tipo);
    QCoro::Task<> _buscar(QString texto);
    void _recordar();
    void _tocar(const QList<Song>& lista, int indice);
    void _aleatorio();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void _pintar(bool forzar = false);
    void _mostrar(Vista v, QWidget* w);
    void _atenuar();
    bool _ancha() const;
    QWidget* _explorar();
    QWidget* _resumen();
    QWidget* _lista();
    QWidget* _rejilla();
    QWidget* _usuarios();
    QWidget* _desplazable(QWidget* pagina);

    Contexto _ctx;
    QLineEdit* _campo;
    QAction* _limpiar;
    QWidget* _filtros;
    QList<ChipOpcion*> _chips;
    QWidget* _cuerpo;
    QVBoxLayout* _capa;
    QGraphicsOpacityEffect* _opacidad;
    Animacion* _fundido;
    double _opacidadDestino = 1.0;
    QPointer<QWidget> _contenido;
    Vista _vista = Vista::Explorar;
    bool _vistaAncha = false;

    int _turnoEscritura = 0;
    QString _consulta;
    QString _tipo = QStringLiteral("todo");
    bool _cargando = false;
    std::optional<QString> _error;
    std::optional<buscar::Resultados> _resultados;
    quint64 _generacion = 0;       // bumped whenever the results change
    quint64 _generacionVista = 0;  // the generation the body shows
    QStringList _recientes;
    bool _conPortada = false;  // whether the explore page shows the feed's works
};

}  // namespace lunavox::ui
