#pragma once

// The display pieces every screen uses: pictures (covers, mosaics, avatars),
// the play and favourite buttons, role badges and the now-playing bars. They
// keep only display state (hover, animation); what they show comes from the
// shared objects handed to them in a Contexto.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models.h"
#include "ui/contexto.h"

class QAbstractButton;
class QLabel;
class QSvgRenderer;

namespace lunavox::ui {

class Animacion;
class Ciclo;

// Opens the song menu through the context's pages; nothing without them.
// `ancla` is the widget that asked, `punto` the global position to open at.
void menuCancion(const Contexto& ctx, QWidget* ancla, QPoint punto, const Song& cancion,
                 const std::optional<PlaylistContexto>& contexto = std::nullopt);

// A selection haptic tick. Desktop pointers give no haptic feedback, so on the
// desktop this does nothing; screens call it where a touch device would tick.
void tickHaptico();

// Makes a painted widget read as a push button: screen readers hear the
// button role with its accessible name, and its "press" action clicks the
// widget's centre as a pointer would. Call it before the widget gets a name
// or a tooltip (either makes the plain interface that would stay).
void accesibleComoBoton(QWidget* w);

// A plain-text label in a font and colour.
QLabel* etiquetaTexto(const QString& texto, const QFont& fuente, const QColor& color, QWidget* padre);

// Paints the cover placeholder: the tint at 55 % fading diagonally into the
// dark surface, the icon in white at 54 %.
void pintarMarcador(QPainter& p, const QRectF& r, double radio, const QColor& tinte, const QString& icono,
                    double ladoIcono);
// Paints `img` filling the rounded square `r`.
void pintarImagenRedondeada(QPainter& p, const QRectF& r, double radio, const QImage& img,
                            double opacidad = 1.0);

inline constexpr QColor kTinteCover = QColor(0x4D, 0x7C, 0xFF);
inline constexpr int kFundidoImagen = 250;

// A turning arc: the one busy indicator of the program (loading pages, busy buttons).
class Girador : public QWidget {
public:
    Girador(QWidget* padre, int lado, const QColor& color, double grosor, int vueltaMs);

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    Ciclo* _ciclo;
    QColor _color;
    double _grosor;
};

// A square picture with rounded corners. Size 0 means unbounded: it fills
// whatever square its parent gives it.
class Cover : public QWidget {
    Q_OBJECT
public:
    struct Opciones {
        std::optional<QString> direccion;
        std::optional<QString> archivo;
        int lado = 0;
        double radio = 6;
        QString icono = QStringLiteral("music_note");
        std::optional<QColor> tinte;
    };
    explicit Cover(Opciones opciones, QWidget* padre = nullptr);
    // A song's cover: its downloaded file first, then its address; tinted
    // with its colour.
    static Cover* song(const Song& cancion, int lado, const Contexto& ctx, double radio = 6,
                       QWidget* padre = nullptr);

    const Opciones& opciones() const { return _o; }
    bool tieneImagen() const { return !_imagen.isNull(); }
    double opacidadImagen() const { return _opacidad; }
    // Device pixels the picture is decoded at (0 when unbounded).
    int ladoDecodificado() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _cargar(bool alMostrar);

    Opciones _o;
    QImage _imagen;
    double _opacidad = 1.0;
    bool _pedido = false;
    Animacion* _fundido = nullptr;
};

// A playlist's picture: a 2 × 2 grid of its first four mosaic covers when it
// has no cover of its own, else one cover.
class Mosaico : public QWidget {
    Q_OBJECT
public:
    Mosaico(const Playlist& playlist, int lado, double radio, QWidget* padre = nullptr);
    bool enRejilla() const { return _rejilla; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _rejilla = false;
    double _radio;
};

// A round user picture with an initial as fallback and a ring for staff.
class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(std::optional<Perfil> perfil, std::optional<QString> direccion, QString inicial, int lado,
           QWidget* padre = nullptr);
    static Avatar* de(const Perfil& perfil, int lado, QWidget* padre = nullptr);
    // The signed-in listener's picture.
    static Avatar* de(const User& usuario, int lado, QWidget* padre = nullptr);

    static QColor colorFondo(const std::optional<Perfil>& perfil, const QString& inicial);
    // "admin", "moderator" or none.
    QString anillo() const;
    QString inicial() const { return _inicial; }
    bool conImagen() const { return !_imagen.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _cargar();

    std::optional<Perfil> _perfil;
    std::optional<QString> _direccion;
    QString _inicial;
    int _lado;
    QImage _imagen;
};

// The program's round logo; the brand gradient if the picture cannot be read.
class LogoRedondo : public QWidget {
    Q_OBJECT
public:
    LogoRedondo(int lado, QWidget* padre = nullptr);
    ~LogoRedondo() override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSvgRenderer* _svg;
};

// "ADMIN" / "MOD" after a name; nothing, and no room, for any other role.
class EtiquetaRol : public QWidget {
    Q_OBJECT
public:
    explicit EtiquetaRol(const QString& rol, QWidget* padre = nullptr);
    QString texto() const { return _texto; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _texto;
    QColor _color;
};

// The round accent play / pause button.
class BotonPlay : public QWidget {
    Q_OBJECT
public:
    BotonPlay(std::function<void()> alPulsar, int lado, bool sonando = false, QWidget* padre = nullptr);
    void ponerSonando(bool si);
    bool sonando() const { return _sonando; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::function<void()> _alPulsar;
    int _lado;
    bool _sonando;
};

// The favourite heart for one song; it follows the session.
// A tooltip for text that comes from the service: shown as the text it is.
// Qt reads a tooltip that looks like markup as markup (pictures included).
QString ayudaPlana(const QString& texto);
// Text shown on one line: the line breaks and tabs it holds show as spaces.
QString unaLinea(QString texto);

class BotonFavorita : public QWidget {
    Q_OBJECT
public:
    BotonFavorita(const Song& cancion, int tamanoIcono, Contexto ctx, QWidget* padre = nullptr);
    void ponerCancion(const Song& cancion);
    bool favorita() const;
    double escala() const { return _escala; }

    // Runs the press: sign-in first, then the toggle.
    QCoro::Task<> pulsar();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void _refrescar(bool animar);

    Song _cancion;
    int _icono;
    Contexto _ctx;
    bool _era = false;
    double _escala = 1.0;
    Animacion* _anim;
};

// Three bouncing bars marking the song that plays.
class BarrasSonando : public QWidget {
    Q_OBJECT
public:
    explicit BarrasSonando(int lado = 14, QColor color = QColor(0xFF, 0x3D, 0x5A), QWidget* padre = nullptr);
    void ponerAnimando(bool si);
    bool animando() const;
    double fase() const { return _fase; }

    // Bar i's height at cycle position t, as a fraction of the size.
    static double altura(double t, int i);
    static void pintar(QPainter& p, const QRectF& r, double t, const QColor& color);
    static constexpr int kCiclo = 1200;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int _lado;
    QColor _color;
    bool _animando = false;
    double _fase = 0;
    double _base = 0;  // where the cycle stood when it last stopped
    Ciclo* _ciclo = nullptr;
};

}  // namespace lunavox::ui
