#pragma once

// The widgets only the home screen uses: the header, the chip row, the quick
// picks, the song of the week and the wide banners.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "models.h"
#include "ui/componentes.h"

class QLabel;
class QPainter;

namespace lunavox::ui {

class Girador;
class PantallaInicio;

namespace inicio {

// The picture side of a quick pick.
inline constexpr int kLadoRapido = 56;

// Draws `texto` wrapped in at most `lineas` lines inside `r`, the last one elided.
void textoEnLineas(QPainter& p, const QRectF& r, const QString& texto, const QFont& fuente, int lineas,
                   Qt::Alignment vertical = Qt::AlignVCenter);

// Something that reacts to a tap (click, Enter, Space) and, optionally, to a
// long press or a right click.
class Pulsable : public QWidget {
public:
    explicit Pulsable(QWidget* padre = nullptr);
    std::function<void()> alTocar;
    std::function<void()> alMenu;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool encima() const { return underMouse(); }

private:
    QTimer _larga;
    bool _largaHecha = false;
};

// The greeting, the listener's avatar and the settings button.
class Cabecera : public QWidget {
public:
    Cabecera(const Contexto& ctx, const std::optional<User>& usuario, QString saludo, QWidget* padre);

    void ponerSaludo(QString saludo);
    QString saludo() const { return _saludo; }
    // One line or two, as the window width allows.
    void ajustar(int anchoVentana);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    Contexto _ctx;
    bool _conSesion = false;
    User _usuario;
    QString _saludo;
    QWidget* _avatar = nullptr;
    QLabel* _unaLinea;
    QWidget* _dosLineas;
    QLabel* _saludoPequeno;
    QLabel* _nombre;
    QWidget* _ranura;
};

// A quick action: an icon and a word in a pill; it shows a spinner while busy.
class Chip : public Pulsable {
public:
    Chip(QString icono, QString texto, QColor color, QWidget* padre);
    void ponerOcupado(bool si);
    bool ocupado() const;
    QString texto() const { return _texto; }

protected:
    static QFont fuente();
    void paintEvent(QPaintEvent*) override;

private:
    QString _icono, _texto;
    QColor _color;
    Girador* _girador;
};

// The chip row. It outlives rebuilds of the page, so a surprise that is
// running keeps its mark and its notice.
class Atajos : public QScrollArea {
public:
    Atajos(PantallaInicio* pantalla, Contexto ctx);

    // Shows "Mezclar descargas" only while there are downloads.
    void refrescar();
    bool sorprendiendo() const { return _sorprendiendo; }
    QCoro::Task<> sorprender();

private:
    QPointer<PantallaInicio> _pantalla;
    Contexto _ctx;
    Chip* _sorpresa;
    Chip* _descargas;
    bool _sorprendiendo = false;
};

// A quick pick: a picture at the left and a title of up to two lines.
class Rapido : public Pulsable {
public:
    Rapido(QWidget* imagen, QString titulo, QWidget* padre);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* _imagen;
    QString _titulo;
};

// An icon over a gradient, as a quick pick's picture.
class IconoDegradado : public QWidget {
public:
    IconoDegradado(QString icono, QList<QColor> colores, QWidget* padre = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _icono;
    QList<QColor> _colores;
};

// The grid of quick picks; it lays its tiles out itself from the window width.
class Rapidos : public QWidget {
public:
    explicit Rapidos(QWidget* padre = nullptr);

    void anadir(Rapido* r);
    void ajustar(int anchoVentana);
    int columnas() const;
    int cuantos() const { return int(_tiles.size()); }
    int altoFila() const { return _altoFila; }

protected:
    void resizeEvent(QResizeEvent*) override { _colocar(); }

private:
    void _colocar();

    QList<Rapido*> _tiles;
    int _anchoVentana = 1000;
    int _altoFila = 0;
};

// The song of the week: its cover, title and artist on its colour, and a play button.
class CancionSemana : public Pulsable {
public:
    CancionSemana(const Song& s, const Contexto& ctx, QWidget* padre);
    void tocar();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Song _cancion;
    Contexto _ctx;
    QColor _color;
    QLabel* _titulo;
};

// A wide card: icon, title and line, a trailing icon (summary banner, podcast).
class Banda : public Pulsable {
public:
    struct Opciones {
        QString icono;
        QColor colorIcono;
        QString titulo;
        QString linea;
        QString iconoFinal;
        std::optional<QLinearGradient> degradado;  // none: the dark surface
    };
    Banda(Opciones o, QWidget* padre);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Opciones _o;
};

}  // namespace inicio
}  // namespace lunavox::ui
