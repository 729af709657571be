#pragma once

// "Playlists de la comunidad": every user's public playlists, most popular or
// newest first, loaded page by page as the listener scrolls.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "models.h"
#include "ui/contexto.h"

class QScrollArea;
class QStackedLayout;

namespace lunavox::ui {

class ChipOpcion;
class RejillaTarjetas;

class PantallaExplorarPlaylists : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPorPagina = 30;
    static constexpr int kMargenCarga = 600;

    explicit PantallaExplorarPlaylists(Contexto ctx, QWidget* padre = nullptr);

    QString orden() const { return _orden; }
    const QList<Playlist>& playlists() const { return _playlists; }
    int pagina() const { return _pagina; }
    bool ocupado() const { return _ocupado; }
    bool fin() const { return _fin; }
    const std::optional<QString>& error() const { return _error; }
    RejillaTarjetas* rejilla() const { return _rejilla; }
    QScrollArea* area() const { return _area; }
    ChipOpcion* chip(const QString& orden) const;
    // Whether the error page, the grid or the spinner is shown.
    enum class Vista { Cargando, Error, Rejilla };
    Vista vista() const;

    QCoro::Task<> _mas();
    void _cambiarOrden(const QString& orden);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void _pintar();
    void _alDesplazar();
    void _anadir(const QList<Playlist>& nuevas);

    Contexto _ctx;
    QString _orden = QStringLiteral("plays");
    QList<Playlist> _playlists;
    int _pagina = 0;
    bool _ocupado = false;
    bool _fin = false;
    std::optional<QString> _error;
    int _generacion = 0;  // bumped by every change of order
    bool _empezado = false;

    QList<ChipOpcion*> _chips;
    QStackedLayout* _pila;
    QWidget* _cargando;
    QWidget* _errorPagina = nullptr;
    QScrollArea* _area;
    RejillaTarjetas* _rejilla;
};

}  // namespace lunavox::ui
