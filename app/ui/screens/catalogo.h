#pragma once

// The catalogue and playlist pages: album, artist, work, song type, a list
// handed over by another screen, and a playlist. Each loads its songs (the
// list page excepted) and shows them through Coleccion.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <optional>

#include "api.h"
#include "models.h"
#include "ui/componentes.h"
#include "ui/componentes_paginas.h"
#include "ui/screens/coleccion.h"

namespace lunavox::ui {

// A square text cover: a diagonal gradient of the colour into the dark
// background, the text at the bottom left.
class _PortadaTexto : public QWidget {
    Q_OBJECT
public:
    _PortadaTexto(QString texto, QColor color, int lado, QWidget* padre = nullptr);
    QString texto() const { return _texto; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _texto;
    QColor _color;
};

// Follow / unfollow a playlist. Flips at once, then follows the service's answer.
class _BotonSeguir : public QPushButton {
    Q_OBJECT
public:
    _BotonSeguir(Playlist playlist, std::function<void()> alCambiar, QWidget* padre = nullptr);
    bool sigo() const { return _sigo; }
    QCoro::Task<> pulsar();

private:
    void _pintar();
    Playlist _playlist;
    std::function<void()> _alCambiar;
    bool _sigo = false;
    bool _ocupado = false;
};

// Follow / unfollow an artist; the list lives on this computer (no account needed).
class _BotonSeguirArtista : public QPushButton {
    Q_OBJECT
public:
    explicit _BotonSeguirArtista(QString nombre, QWidget* padre = nullptr);
    bool siguiendo() const;
    void pulsar();

private:
    void _pintar();
    QString _nombre;
};

// What every loading page shares: the Cargando wrapper and the collection
// page it builds, whose filter, order and scroll survive a reload.
class PaginaColeccion : public QWidget {
    Q_OBJECT
public:
    explicit PaginaColeccion(const Contexto& ctx, QWidget* padre = nullptr);
    // The collection page shown now; null while loading or on error.
    Coleccion* coleccion() const { return _coleccion.data(); }
    CargandoBase* cargando() const { return _cargando; }
    // Runs the page's request again; never fails (errors show on the page).
    virtual QCoro::Task<> recargar() = 0;

protected:
    Coleccion* _nueva(ParametrosColeccion p);
    Contexto _ctx;
    CargandoBase* _cargando = nullptr;
    QPointer<Coleccion> _coleccion;
};

class PantallaAlbum : public PaginaColeccion {
    Q_OBJECT
public:
    PantallaAlbum(const Contexto& ctx, qint64 id, QWidget* padre = nullptr);
    QCoro::Task<> recargar() override;
    static ParametrosColeccion parametros(const AlbumConCanciones& a,
                                          std::function<QCoro::Task<>()> recargar);

private:
    qint64 _id;
    Cargando<AlbumConCanciones>* _c;
};

class PantallaArtista : public PaginaColeccion {
    Q_OBJECT
public:
    PantallaArtista(const Contexto& ctx, QString nombre, QWidget* padre = nullptr);
    QCoro::Task<> recargar() override;
    static ParametrosColeccion parametros(const QString& nombre, const PaginaCanciones& r,
                                          std::function<QCoro::Task<>()> recargar);

private:
    QString _nombre;
    Cargando<PaginaCanciones>* _c;
};

class PantallaObra : public PaginaColeccion {
    Q_OBJECT
public:
    PantallaObra(const Contexto& ctx, Work obra, QWidget* padre = nullptr);
    QCoro::Task<> recargar() override;
    static ParametrosColeccion parametros(const Work& obra, const PaginaCanciones& r,
                                          std::function<QCoro::Task<>()> recargar);

private:
    Work _obra;
    Cargando<PaginaCanciones>* _c;
};

class PantallaTipo : public PaginaColeccion {
    Q_OBJECT
public:
    PantallaTipo(const Contexto& ctx, QString tipo, QWidget* padre = nullptr);
    QCoro::Task<> recargar() override;
    static ParametrosColeccion parametros(const QString& tipo, const PaginaCanciones& r,
                                          std::function<QCoro::Task<>()> recargar);

private:
    QString _tipo;
    Cargando<PaginaCanciones>* _c;
};

// A ready-made list: nothing to load, no reload, no options menu.
class PantallaLista : public QWidget {
    Q_OBJECT
public:
    PantallaLista(const Contexto& ctx, QString titulo, QList<Song> canciones, QColor color,
                  QWidget* padre = nullptr);
    Coleccion* coleccion() const { return _coleccion; }
    static ParametrosColeccion parametros(const QString& titulo, const QList<Song>& canciones,
                                          const QColor& color);

private:
    Coleccion* _coleccion;
};

class PantallaPlaylist : public PaginaColeccion {
    Q_OBJECT
public:
    PantallaPlaylist(const Contexto& ctx, qint64 id, QWidget* padre = nullptr);
    QCoro::Task<> recargar() override;
    qint64 id() const { return _id; }

    // The playlist actions, each reporting its ApiError as a notice.
    QCoro::Task<> editar();
    QCoro::Task<> duplicar();
    QCoro::Task<> verPerfil();
    QCoro::Task<> borrar();
    // The delete confirmation; true on "Borrar". Tests replace it.
    std::function<QCoro::Task<bool>(QWidget*, QString)> confirmarBorrado;

private:
    ParametrosColeccion _parametros(const PlaylistConCanciones& p);
    qint64 _id;
    Cargando<PlaylistConCanciones>* _c;
    std::optional<PlaylistConCanciones> _datos;
    std::optional<qint64> _usuario;  // who was signed in at the last load
};

// A question over the whole window with "Cancelar" and `si`; true on `si`.
QCoro::Task<bool> confirmar(QWidget* contexto, QString titulo, QString cuerpo, QString si);
// The delete confirmation dialog: "¿Borrar la playlist?"; true on "Borrar".
QCoro::Task<bool> confirmarBorrarPlaylist(QWidget* contexto, QString titulo);

}  // namespace lunavox::ui
