#pragma once

// A song's comment thread: top-level comments with one level of replies,
// written, answered and reported from the same section. It stands embedded in
// the song page and fills the comment sheet of the song menu and the player.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>
#include <optional>

#include "models.h"
#include "ui/contexto.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace lunavox::ui {

class BotonEnviar;
class CampoCreciente;
class EtiquetaElidida;

namespace comentarios {

inline constexpr int kMaximo = 2000;
inline constexpr int kMinimo = 2;  // a single character sends nothing
inline constexpr int kSangriaRespuesta = 44;
inline constexpr int kAvatar = 34;
inline constexpr int kAnchoHoja = 640;
inline constexpr double kAltoHoja = 0.8;

// The report reasons, in the order offered; sent as written.
const QStringList& motivos();

}  // namespace comentarios

class SeccionComentarios;

// A comment's body: selectable plain text that wraps at the width it gets,
// inside a word too when one is longer than the line, and is as tall as it.
class CuerpoComentario : public QTextEdit {
    Q_OBJECT
public:
    CuerpoComentario(const QString& texto, const QFont& fuente, double alturaLinea, QWidget* padre = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void _ajustar();
};

// One comment: avatar, name, role badge and the service's relative time; the
// body, selectable; "Responder" on top-level comments and "Denunciar" on
// other people's.
class FilaComentario : public QWidget {
    Q_OBJECT
public:
    FilaComentario(const Contexto& ctx, const Comentario& c, bool respuesta, SeccionComentarios* seccion,
                   QWidget* padre = nullptr);
    const Comentario& comentario() const { return _c; }
    QPushButton* botonResponder() const { return _responder; }
    QPushButton* botonDenunciar() const { return _denunciar; }
    CuerpoComentario* cuerpo() const { return _cuerpo; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    Contexto _ctx;
    Comentario _c;
    QWidget* _avatar;
    CuerpoComentario* _cuerpo;
    QPushButton* _responder = nullptr;
    QPushButton* _denunciar = nullptr;
};

class SeccionComentarios : public QWidget {
    Q_OBJECT
public:
    SeccionComentarios(Contexto ctx, qint64 idCancion, bool enHoja, QWidget* padre = nullptr);

    enum class Vista { Cargando, Error, Vacio, Hilo };
    Vista vista() const { return _vista; }
    const QList<Comentario>& hilo() const { return _hilo; }
    qint64 idCancion() const { return _id; }
    bool enHoja() const { return _enHoja; }
    bool enviando() const { return _enviando; }
    const std::optional<Comentario>& respondiendoA() const { return _respondiendoA; }
    CampoCreciente* campo() const { return _campo; }
    BotonEnviar* botonEnviar() const { return _boton; }
    QWidget* lineaRespuesta() const { return _lineaRespuesta; }
    QList<FilaComentario*> filas() const;

    // "Responder": answer `c` (a top-level comment) and move the focus to the field.
    void responder(const Comentario& c);
    void dejarDeResponder();

    QCoro::Task<> _enviar();
    // Asks for the thread again; what is shown stays until it answers.
    QCoro::Task<> _recargar();
    QCoro::Task<> _denunciar(Comentario c);

    static QString pista(bool conSesion);

private:
    void _construirEntrada(QWidget* entrada);
    void _mostrar(Vista v);
    void _pintarHilo();
    void _alCambiarSesion();

    Contexto _ctx;
    qint64 _id;
    bool _enHoja;
    int _turno = 0;
    bool _enviando = false;
    Vista _vista = Vista::Cargando;
    QList<Comentario> _hilo;
    std::optional<Comentario> _respondiendoA;

    QWidget* _lineaRespuesta = nullptr;
    EtiquetaElidida* _textoRespuesta = nullptr;
    CampoCreciente* _campo = nullptr;
    BotonEnviar* _boton = nullptr;
    QWidget* _contenedorHilo = nullptr;
    QVBoxLayout* _capaHilo = nullptr;
    QScrollArea* _area = nullptr;
};

// The comment sheet of `cancion`: its title, then the section filling the
// rest. `contexto` is the widget that asked; nothing opens once it is gone.
QCoro::Task<> verComentarios(Contexto ctx, QWidget* contexto, Song cancion);

}  // namespace lunavox::ui
