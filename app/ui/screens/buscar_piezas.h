#pragma once

// The pieces of the search screen: the best result, user rows, category
// tiles, the explorer banner, a wrapping row of chips and the result cards.

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models.h"
#include "ui/componentes.h"
#include "ui/contexto.h"
#include "ui/screens/inicio_controles.h"

namespace lunavox::ui::buscar {

using inicio::Pulsable;

// The cards of the results, `ancho` being the picture's width.
QWidget* tarjetaPlaylist(const Contexto& ctx, const Playlist& p, int ancho, bool conSeguidores = false);
QWidget* tarjetaAlbum(const Contexto& ctx, const Album& a, int ancho);
QWidget* tarjetaArtista(const Contexto& ctx, const Artist& a, int ancho);
// "{year} · {work}" without the parts that are missing or empty.
QString subtituloAlbum(const Album& a);
// "{owner} · {n} canciones", and " · {f} seguidores" when asked and followed.
QString subtituloPlaylist(const Playlist& p, bool conSeguidores);

// The first song, large: its cover, title, type pill and artist, and a play button.
class MejorResultado : public Pulsable {
    Q_OBJECT
public:
    MejorResultado(const Song& cancion, std::function<void()> accion, Contexto ctx, QWidget* padre = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Song _cancion;
    Contexto _ctx;
    Cover* _cover;
    BotonPlay* _play;
};

// A user: avatar, name with role badge, @username and a chevron.
class FilaUsuario : public Pulsable {
    Q_OBJECT
public:
    FilaUsuario(const Contexto& ctx, const Perfil& perfil, QWidget* padre = nullptr);
    const Perfil& perfil() const { return _perfil; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Perfil _perfil;
};

// A category tile: the colour, the title at the top left and, at the lower
// right, turned and cut by the edge, the picture or a music note.
class Categoria : public Pulsable {
    Q_OBJECT
public:
    Categoria(QString titulo, QColor color, std::optional<QString> imagen, std::function<void()> accion,
              QWidget* padre = nullptr);
    QString titulo() const { return _titulo; }
    QColor color() const { return _color; }
    bool conImagen() const { return _imagen.has_value(); }

    static constexpr double kGiro = 0.44;  // radians
    static constexpr int kLadoImagen = 74;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _titulo;
    QColor _color;
    std::optional<QString> _imagen;
};

// The tiles of the explore page, in columns of the window width / 190.
class RejillaCategorias : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCelda = 190;
    static constexpr double kProporcion = 1.7;
    static constexpr int kHueco = 12;
    // max(2, ⌊anchoVentana / 190⌋).
    static int columnas(int anchoVentana);

    explicit RejillaCategorias(QList<Categoria*> tiles, QWidget* padre = nullptr);
    const QList<Categoria*>& tiles() const { return _tiles; }
    int columnas() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    int _columnasPara(int ancho) const;
    void _colocar();
    QList<Categoria*> _tiles;
};

// The community playlists banner.
class BannerPlaylists : public Pulsable {
    Q_OBJECT
public:
    explicit BannerPlaylists(std::function<void()> accion, QWidget* padre = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Children laid out left to right, wrapping onto new lines.
class FilaFluida : public QWidget {
    Q_OBJECT
public:
    explicit FilaFluida(int hueco, QWidget* padre = nullptr);
    void anadir(QWidget* w);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int _colocar(int ancho, bool mover) const;
    QList<QWidget*> _hijos;
    int _hueco;
};

// A recent search: a clock icon and its text.
class ChipReciente : public Pulsable {
    Q_OBJECT
public:
    ChipReciente(QString texto, std::function<void()> accion, QWidget* padre = nullptr);
    QString texto() const { return _texto; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _texto;
};

}  // namespace lunavox::ui::buscar
