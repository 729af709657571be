#pragma once

// The library tab: the listener's own collections in one page (favourites,
// summary, history, downloads, own and followed playlists, followed artists),
// filtered by section and text, sorted, as a list or a grid; and the three
// pages of personal song lists it leads to, shown through Coleccion.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models.h"
#include "ui/componentes.h"
#include "ui/componentes_paginas.h"
#include "ui/screens/coleccion.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lunavox {
class Preferencias;
}

namespace lunavox::ui {

// A square with rounded corners, a diagonal gradient of `colores` from the
// top-left corner and the icon in white at `fraccion` of the side, centred.
class _PortadaIcono : public QWidget {
    Q_OBJECT
public:
    _PortadaIcono(QString icono, QList<QColor> colores, int lado, double radio, double fraccion,
                  QWidget* padre = nullptr);
    QString icono() const { return _icono; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _icono;
    QList<QColor> _colores;
    double _radio;
    double _fraccion;
};

namespace biblioteca {

// One row or card of the library.
struct Entrada {
    std::function<QWidget*(int lado)> portada;
    QString titulo;
    QString subtitulo;
    std::function<void()> alTocar;
    bool redonda = false;
};

// The sections offered, in chip order: "todo" always, "mias" and "seguidas"
// signed in, "artistas" with at least one followed artist.
QStringList seccionesOfrecidas(bool conSesion, bool hayArtistas);
QString etiquetaSeccion(const QString& clave);
// The sort keys in menu order; an unknown key reads as "recientes".
QStringList clavesOrden();
QString etiquetaOrden(const QString& clave);
QString ordenValido(const QString& clave);
QList<Playlist> ordenarPlaylists(QList<Playlist> playlists, const QString& orden);
QStringList ordenarArtistas(QStringList artistas, const QString& orden);
// The entries whose lower-cased title holds the trimmed, lower-cased search.
QList<Entrada> filtrar(const QList<Entrada>& entradas, const QString& busqueda);
// "Playlist · {quien} · {n} canciones".
QString subtituloPlaylist(const Playlist& p, std::optional<qint64> usuario);
// Grid columns for the width the entries have.
int columnasRejilla(int ancho);

inline constexpr int kPortadaFila = 60;
inline constexpr int kAnchoCeldaMin = 150;
inline constexpr int kMargenRejilla = 16;
inline constexpr int kExtraAltoCelda = 58;
inline constexpr int kAnchoTarjetaSesion = 520;

class Entradas;

}  // namespace biblioteca

// The library tab's root page.
class PantallaBiblioteca : public QWidget {
    Q_OBJECT
public:
    explicit PantallaBiblioteca(Contexto ctx, QWidget* padre = nullptr);

    QString seccion() const { return _seccion; }
    bool buscando() const { return _buscando; }
    QString busqueda() const { return _busqueda; }
    void ponerSeccion(const QString& clave);
    void abrirBuscador(bool abrir);
    void ponerBusqueda(const QString& texto);
    void ponerOrden(const QString& clave);
    void alternarVista();

    // The entries as they are shown now (section, sort and search applied).
    QList<biblioteca::Entrada> entradas() const;
    QStringList secciones() const;
    // Rebuilds now instead of on the next turn of the event loop.
    void reconstruir();
    // The pull-to-refresh: the session's library; a failure leaves the page as it was.
    QCoro::Task<> refrescar();
    // "Crear playlist": the dialog, then the new playlist's page.
    QCoro::Task<> crear();

    // Parts, for tests.
    QScrollArea* area() const { return _area; }
    QLineEdit* campoBusqueda() const { return _campo; }
    QLabel* textoVacio() const { return _vacio; }
    QWidget* tarjetaSesion() const { return _tarjetaSesion; }
    QToolButton* botonOrden() const { return _botonOrden; }
    QToolButton* botonVista() const { return _botonVista; }
    QToolButton* botonBuscar() const { return _botonBuscar; }
    QToolButton* botonCrear() const { return _botonCrear; }
    QWidget* filaChips() const { return _chips; }
    // The entries, as rows or cards.
    QWidget* vista() const;
    int columnas() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void _programar();
    void _construir();
    void _construirCabecera();
    void _construirChips();
    void _construirOrden();
    QList<biblioteca::Entrada> _todas() const;
    QByteArray _firma() const;

    Contexto _ctx;
    QString _seccion = QStringLiteral("todo");
    bool _buscando = false;
    QString _busqueda;
    bool _pendiente = false;
    QByteArray _firmaVista;

    QScrollArea* _area = nullptr;
    QVBoxLayout* _capa = nullptr;
    QWidget* _cabecera = nullptr;
    QWidget* _avatar = nullptr;
    QToolButton* _botonBuscar = nullptr;
    QToolButton* _botonCrear = nullptr;
    QWidget* _filaCampo = nullptr;
    QLineEdit* _campo = nullptr;
    QWidget* _chips = nullptr;
    QToolButton* _botonOrden = nullptr;
    QToolButton* _botonVista = nullptr;
    biblioteca::Entradas* _vista = nullptr;
    QLabel* _vacio = nullptr;
    QWidget* _tarjetaSesion = nullptr;
};

// The listener's favourite songs.
class PantallaFavoritas : public QWidget {
    Q_OBJECT
public:
    explicit PantallaFavoritas(Contexto ctx, QWidget* padre = nullptr);
    Coleccion* coleccion() const { return _coleccion.data(); }
    CargandoBase* cargando() const { return _c; }
    QCoro::Task<> recargar();
    // The pull-to-refresh: the list, then the session's library while the page is open.
    QCoro::Task<> refrescar();

private:
    Contexto _ctx;
    Cargando<QList<Song>>* _c;
    QPointer<Coleccion> _coleccion;
};

// What was listened to lately: the account's history, or this computer's one
// signed out and when the service cannot be reached.
class PantallaHistorial : public QWidget {
    Q_OBJECT
public:
    struct Respuesta {
        QList<Song> canciones;
        bool local = false;
    };
    // The loading rule on its own.
    static QCoro::Task<Respuesta> cargar(bool conSesion, const Preferencias* prefs);

    explicit PantallaHistorial(Contexto ctx, QWidget* padre = nullptr);
    Coleccion* coleccion() const { return _coleccion.data(); }
    CargandoBase* cargando() const { return _c; }
    bool local() const { return _respuesta && _respuesta->local; }
    QCoro::Task<> recargar();

private:
    ParametrosColeccion _parametros(const Respuesta& r);
    Contexto _ctx;
    Cargando<Respuesta>* _c;
    QPointer<Coleccion> _coleccion;
    std::optional<Respuesta> _respuesta;
    bool _conSesion = false;  // at the last load
};

// The songs kept on this computer; follows the downloads store.
class PantallaDescargas : public QWidget {
    Q_OBJECT
public:
    explicit PantallaDescargas(Contexto ctx, QWidget* padre = nullptr);
    Coleccion* coleccion() const { return _coleccion; }

private:
    ParametrosColeccion _parametros() const;
    Contexto _ctx;
    Coleccion* _coleccion;
};

}  // namespace lunavox::ui
