#pragma once

// The one page layout of every list of songs with a header: albums, artists,
// works, categories, playlists, lists handed over by other screens and the
// library's own lists. The page that owns the data fills in the parameters;
// this adds what is the same everywhere: the header, play and shuffle,
// download-all, filtering, sorting, the options menu, the collapsing top bar,
// pull-to-refresh and the reorder mode. It never calls the service itself.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models.h"
#include "ui/componentes.h"
#include "ui/screens/coleccion_barra.h"
#include "ui/screens/coleccion_filtro.h"
#include "ui/screens/coleccion_orden.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace lunavox::ui {

class BotonPlay;
class ListaCanciones;

// One extra entry of the "Más opciones" menu.
struct AccionColeccion {
    QString icono;
    QString texto;
    std::function<QCoro::Task<>()> accion;
};

struct ParametrosColeccion {
    QString titulo;
    std::optional<QString> etiqueta = std::nullopt;     // small upper-case label above the title
    std::optional<QString> subtitulo = std::nullopt;    // first piece of the meta line
    std::optional<QString> descripcion = std::nullopt;  // shown when not blank
    // Makes the header's cover at the side it is given (it follows the window width).
    std::function<QWidget*(int lado)> portada = {};
    std::optional<QColor> color = std::nullopt;  // the blue accent when absent
    QList<Song> canciones = {};                  // in the page's own order
    QString origen = {};                         // the queue's source name when playing from here
    // Makes the extra buttons placed after download-all (a follow button).
    std::function<QList<QWidget*>()> botones = {};
    std::optional<PlaylistContexto> contexto = std::nullopt;  // for every row's menu
    bool numerada = false;
    bool conPortadas = false;
    std::function<QCoro::Task<>()> alRecargar = {};  // enables pull-to-refresh
    std::function<QWidget*()> vacio = {};            // shown when there are no songs
    // Saves a new order (enables the reorder mode); fails with ApiError.
    std::function<QCoro::Task<>(QList<Song>)> alOrdenar = {};
    std::optional<QString> rutaWeb = std::nullopt;  // enables "Compartir"
    QList<AccionColeccion> acciones = {};
};

// What a page keeps across a reload: the same filter, order and scroll apply
// to the new songs.
struct EstadoColeccion {
    QString filtro;
    bool buscando = false;
    QString orden = QStringLiteral("propio");
    int desplazamiento = 0;
};

class Coleccion : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUmbralCompacta = 260;
    static constexpr int kAnchoAncho = 720;
    static constexpr int kAnimBarra = BarraColeccion::kAnim;
    static constexpr int kMinFiltro = 6;  // more songs than this: filter button
    static constexpr int kMinOrden = 2;   // more songs than this: sort menu

    Coleccion(ParametrosColeccion parametros, Contexto ctx, QWidget* padre = nullptr);
    ~Coleccion() override;

    // New parameters (after a reload); the page state is kept.
    void ponerParametros(ParametrosColeccion parametros);
    const ParametrosColeccion& parametros() const { return _p; }
    EstadoColeccion estado() const;
    void restaurar(const EstadoColeccion& estado);

    // The cover side for a window width: 55 %, within 160..232.
    static int _tamPortada(int anchoVentana);
    // The sort keys in menu order, with their labels.
    static QStringList clavesOrden() { return coleccion::clavesOrden(); }
    static QString etiquetaOrden(const QString& clave) { return coleccion::etiquetaOrden(clave); }
    // Filter and sort over a copy of `canciones`.
    static QList<Song> cancionesVisibles(const QList<Song>& canciones, const QString& filtro,
                                         const QString& orden) {
        return coleccion::cancionesVisibles(canciones, filtro, orden);
    }
    // "{subtitulo} · {n} canciones · {duración}".
    static QString lineaMeta(const std::optional<QString>& subtitulo, const QList<Song>& visibles) {
        return coleccion::lineaMeta(subtitulo, visibles);
    }

    // --- Page state
    const QList<Song>& visibles() const { return _visibles; }
    QString filtro() const { return _filtro; }
    QString orden() const { return _orden; }
    bool buscando() const { return _buscando; }
    bool compacta() const { return _compacta; }
    bool ancha() const { return _ancha; }
    bool ordenandoActivo() const { return _ordenando.has_value(); }
    const std::optional<QList<Song>>& ordenando() const { return _ordenando; }
    bool guardando() const { return _guardando; }

    void ponerFiltro(const QString& texto);
    void ponerOrden(const QString& clave);
    void abrirFiltro(bool abrir);

    // --- Actions
    void reproducir();
    void mezclar();
    void descargarTodo();
    void entrarOrdenar();
    void salirOrdenar();
    // Moves a row of the working copy: taken out at `desde`, put in before the
    // row that stood at `hasta` (a drop gap, 0..n).
    void moverOrden(int desde, int hasta);
    static QList<Song> movida(QList<Song> lista, int desde, int hasta) {
        return coleccion::movida(std::move(lista), desde, hasta);
    }
    QCoro::Task<> _guardarOrden();

    // The "Más opciones" entries (texts, in order) and the sort menu as built now.
    QStringList opcionesMas() const;
    QMenu* menuMas();
    QMenu* menuOrden();
    // Runs a "Más opciones" entry by its text; false when there is none.
    bool elegirOpcion(const QString& texto);

    // --- Parts, for the pages and their tests
    QScrollArea* area() const { return _area; }
    ListaCanciones* lista() const { return _lista; }
    ListaOrden* listaOrden() const { return _listaOrden; }
    BotonPlay* botonPlay() const { return _play; }
    QToolButton* botonAleatorio() const { return _aleatorio; }
    QToolButton* botonDescargas() const { return _descargas; }
    QToolButton* botonFiltro() const { return _botonFiltro; }
    QToolButton* botonOrden() const { return _botonOrden; }
    QToolButton* botonMas() const { return _botonMas; }
    QLineEdit* campoFiltro() const { return _campo; }       // made when the filter first opens
    QPushButton* botonGuardar() const { return _guardar; }  // made with the reorder mode
    QLabel* textoVacio() const { return _textoVacio; }
    QLabel* etiquetaMeta() const { return _meta; }
    QLabel* etiquetaTitulo() const { return _titulo; }
    QWidget* cabecera() const { return _cabecera; }
    QWidget* barra() const { return _barra; }
    double opacidadTituloBarra() const { return _barra ? _barra->opacidadTitulo() : 0; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void _construir();
    void _construirCabecera();
    void _construirAcciones();
    void _construirBarra();
    void _construirOrden();
    void _construirFiltro();
    void _recalcular();
    void _prepararEnReposo(int paso);
    void _actualizarPlay();
    void _actualizarDescargas();
    void _alDesplazar();
    void _colocarBarra();
    void _pintarBarra();
    void _disposicion();
    void _mostrarOrden(bool si);
    void _ponerGuardando(bool si);

    ParametrosColeccion _p;
    Contexto _ctx;
    // Lower-cased texts of the page's songs, made when a filter or sort first needs them.
    std::shared_ptr<coleccion::Claves> _cache;

    // Page state.
    bool _compacta = false;
    bool _buscando = false;
    QString _filtro;
    QString _orden = QStringLiteral("propio");
    std::optional<QList<Song>> _ordenando;
    bool _guardando = false;
    QList<Song> _visibles;
    bool _ancha = false;
    int _ladoPortada = 0;

    // Normal view.
    QStackedLayout* _pila = nullptr;
    QWidget* _vistaNormal = nullptr;
    QScrollArea* _area = nullptr;
    QWidget* _contenido = nullptr;
    QWidget* _cabecera = nullptr;
    QWidget* _marcoPortada = nullptr;
    QWidget* _portada = nullptr;
    QWidget* _textos = nullptr;
    QLabel* _etiqueta = nullptr;
    QLabel* _titulo = nullptr;
    QLabel* _descripcion = nullptr;
    QLabel* _meta = nullptr;
    QWidget* _filaAcciones = nullptr;
    BotonPlay* _play = nullptr;
    QToolButton* _aleatorio = nullptr;
    QToolButton* _descargas = nullptr;
    QList<QPointer<QWidget>> _botones;
    QToolButton* _botonFiltro = nullptr;
    QToolButton* _botonOrden = nullptr;
    QToolButton* _botonMas = nullptr;
    QWidget* _filaFiltro = nullptr;
    QLineEdit* _campo = nullptr;
    ListaCanciones* _lista = nullptr;
    QLabel* _textoVacio = nullptr;
    QWidget* _vacio = nullptr;

    // Top bar.
    BarraColeccion* _barra = nullptr;

    // Reorder mode.
    QWidget* _vistaOrden = nullptr;
    QPushButton* _guardar = nullptr;
    QWidget* _anilloGuardar = nullptr;
    ListaOrden* _listaOrden = nullptr;

    QPointer<QMenu> _menu;
};

}  // namespace lunavox::ui
