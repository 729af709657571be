#pragma once

// The settings page: every local setting, the account, the data kept on this
// computer and what the program knows about itself. It keeps no state: each
// control shows the stored value (or the engine's) and changes it at once.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "actualizaciones.h"
#include "ui/componentes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace lunavox::ui {

namespace ajustes {

// "{mb}" of "Ocupan {mb} MB": one decimal below 10 MB, none from 10 on.
QString textoMegas(qint64 bytes);
// The fade row's subtitle and its slider's value label.
QString subtituloFundido(int segundos);
QString etiquetaFundido(int segundos);
// The speed row's subtitle: "Normal" at exactly 1.0.
QString subtituloVelocidad(double velocidad);
// "{p} %" for a lyrics scale.
QString etiquetaEscala(double escala);
QString subtituloHistorial(qsizetype canciones);

// One row: an optional icon, the title and subtitle, what goes at its end and
// what goes under the texts. Tapping runs `alTocar` when there is one.
class Fila : public QWidget {
    Q_OBJECT
public:
    Fila(const QString& icono, const QString& titulo, const QString& subtitulo, QWidget* padre = nullptr);

    void ponerSubtitulo(const QString& texto);
    void ponerTitulo(const QString& texto);
    void ponerFinal(QWidget* w);
    void ponerDebajo(QWidget* w);
    // A tappable row reads as a button and takes the keyboard focus, unless
    // a control of its own stands for it (`comoBoton` false).
    void ponerAlTocar(std::function<void()> alTocar, bool comoBoton = true);
    void ponerColor(const QColor& color);

    QString titulo() const;
    QString subtitulo() const;
    QLabel* etiquetaSubtitulo() const { return _subtitulo; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void _nombrar();
    QLabel* _icono = nullptr;
    QString _nombreIcono;
    QLabel* _titulo;
    QLabel* _subtitulo;
    QVBoxLayout* _textos;
    QWidget* _final = nullptr;
    std::function<void()> _alTocar;
    bool _encima = false;
    bool _focoTeclado = false;
};

}  // namespace ajustes

// The downloads block: how many songs are kept and the space they take, and
// "Borrar todas las descargas" behind a confirmation. It follows the store.
class BloqueDescargas : public QWidget {
    Q_OBJECT
public:
    explicit BloqueDescargas(Downloads* descargas, QWidget* padre = nullptr);

    ajustes::Fila* filaResumen() const { return _resumen; }
    ajustes::Fila* filaBorrar() const { return _borrar; }
    // Runs "Borrar todas las descargas": the question, then the removal on "Borrar".
    QCoro::Task<> borrarTodo();
    // The question; true on "Borrar". Tests replace it.
    std::function<QCoro::Task<bool>(QWidget*)> confirmar;

private:
    void _refrescar();
    QCoro::Task<> _medir(int turno);

    QPointer<Downloads> _descargas;
    ajustes::Fila* _resumen;
    ajustes::Fila* _borrar;
    qint64 _bytes = 0;
    int _turno = 0;
};

class PantallaAjustes : public QWidget {
    Q_OBJECT
public:
    // What the page opens that other parts of the program provide. An empty
    // one leaves its row saying that it is coming.
    struct Acciones {
        std::function<void(QWidget* contexto)> mostrarNovedades;
        std::function<void(QWidget* contexto)> mostrarAtajos;
        // The update check; the site's version file when empty.
        std::function<QCoro::Task<std::optional<Actualizacion>>()> buscarActualizacion;
    };

    static constexpr int kAnchoMaximo = 720;
    static constexpr int kEspacioFinal = 40;

    explicit PantallaAjustes(Contexto ctx, Acciones acciones = {}, QWidget* padre = nullptr);

    QScrollArea* area() const { return _area; }
    // A row by its title (the account rows included); null when not shown.
    ajustes::Fila* fila(const QString& titulo) const;
    QStringList secciones() const;

    // The row actions that wait, for tests.
    QCoro::Task<> cerrarSesion();
    QCoro::Task<> borrarBusquedas();
    QCoro::Task<> buscarActualizaciones();
    void vaciarCache();

    QSlider* deslizadorFundido() const { return _fundido; }
    QLabel* etiquetaFundidoValor() const { return _valorFundido; }
    QSlider* deslizadorEscala() const { return _escala; }
    QLabel* etiquetaEscalaValor() const { return _valorEscala; }
    QLabel* muestraEscala() const { return _muestra; }
    QPushButton* botonVelocidadNormal() const { return _normal; }
    QComboBox* desplegablePestana() const { return _pestana; }
    QCheckBox* interruptor(const QString& titulo) const;

private:
    void _construir();
    void _construirCuenta();
    void _refrescarPreferencias();
    void _refrescarMotor();
    ajustes::Fila* _fila(const QString& icono, const QString& titulo, const QString& subtitulo);
    QCheckBox* _interruptor(const QString& titulo, const QString& subtitulo, std::function<bool()> leer,
                            std::function<void(bool)> cambiar);
    void _seccion(const QString& titulo);

    Contexto _ctx;
    Acciones _acciones;
    QScrollArea* _area = nullptr;
    QVBoxLayout* _lista = nullptr;
    QWidget* _cuenta = nullptr;
    QVBoxLayout* _capaCuenta = nullptr;
    std::optional<qint64> _usuarioMostrado;
    bool _cuentaHecha = false;

    ajustes::Fila* _filaFundido = nullptr;
    QSlider* _fundido = nullptr;
    QLabel* _valorFundido = nullptr;
    ajustes::Fila* _filaVelocidad = nullptr;
    QPushButton* _normal = nullptr;
    QComboBox* _pestana = nullptr;
    QSlider* _escala = nullptr;
    QLabel* _valorEscala = nullptr;
    QLabel* _muestra = nullptr;
    ajustes::Fila* _filaHistorial = nullptr;
    QList<QPair<QCheckBox*, std::function<bool()>>> _interruptores;
    QCheckBox* _autoplay = nullptr;
};

}  // namespace lunavox::ui
