#pragma once

// The lyrics view: one chip per language, the follow and text-size buttons,
// and the text of the chosen language in a scroll view. The full-screen
// player, the side panel and the song page place it; only the player ones
// hand it the song's progress, which makes it scroll with the song.

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>

#include "models.h"
#include "ui/contexto.h"

class QLabel;
class QTextEdit;
class QPushButton;
class QHBoxLayout;

namespace lunavox::ui {

class Animacion;

// "Japonés", "Romaji", "Español", "Inglés"; any other code as it is.
QString nombreIdioma(const QString& codigo);
// The language a lyrics view opens in: "romaji" when there is one, else the first.
QString idiomaInicial(const QList<SongDetail::Letra>& letras);
// Where a text that follows the song stands at progress `p` (0..1): at its top
// for the first 8 %, at its end for the last 8 %, evenly in between.
int objetivoSeguimiento(double p, int maximo);
// One step of the lyrics scale up or down, rounded to one decimal, within 0.7..1.8.
double pasoEscala(double escala, int sentido);

// A small icon button of the lyrics header: grey and inert without an action.
class BotonLetra : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIcono = 21;
    BotonLetra(const QString& ayuda, const QString& icono, const QColor& color, std::function<void()> accion,
               QWidget* padre = nullptr);
    void ponerTodo(const QString& ayuda, const QString& icono, const QColor& color,
                   std::function<void()> accion);
    bool activo() const { return bool(_accion); }
    QString icono() const { return _icono; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString _icono;
    QColor _color;
    std::function<void()> _accion;
    bool _encima = false;
};

class Letras : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollSeguir = 900;
    static constexpr double kAltoLinea = 1.65;

    // `conProgreso`: the song's progress will come through `alProgreso`,
    // which shows the follow button.
    Letras(QList<SongDetail::Letra> letras, Contexto ctx, double tamanoBase, QMargins relleno,
           bool conProgreso, QWidget* padre = nullptr);

    QString idioma() const { return _idioma; }
    void ponerIdioma(const QString& codigo);
    bool siguiendo() const { return _siguiendo; }
    void ponerSiguiendo(bool si);
    // One value of the progress stream (0..1).
    void alProgreso(double p);

    // The scroll view, which is also the text (selectable, read-only).
    QTextEdit* area() const { return _area; }
    QString textoMostrado() const;
    QList<QPushButton*> chips() const { return _chips; }
    BotonLetra* botonSeguir() const { return _seguir; }
    BotonLetra* botonMenor() const { return _menor; }
    BotonLetra* botonMayor() const { return _mayor; }
    // The text's point size now (base × scale).
    double tamanoTexto() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void _mostrarTexto();
    void _formatear();
    void _refrescarBotones();
    void _aplicarEscala();
    void _deLaMano();

    QList<SongDetail::Letra> _letras;
    Contexto _ctx;
    double _base;
    QString _idioma;
    bool _siguiendo = true;
    bool _conProgreso;
    double _ultimoProgreso = 0;
    bool _moviendo = false;  // our own scroll is running
    QList<QPushButton*> _chips;
    BotonLetra* _seguir = nullptr;
    BotonLetra* _menor = nullptr;
    BotonLetra* _mayor = nullptr;
    QTextEdit* _area = nullptr;
    Animacion* _anim = nullptr;
};

}  // namespace lunavox::ui
