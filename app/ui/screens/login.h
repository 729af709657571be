#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lunavox {
class Session;
}

namespace lunavox::ui {

// The full-window sign-in page, pushed on the root navigator. It closes
// itself once signed in; whoever opened it learns the outcome from the session.
class PantallaLogin : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnchoMaximo = 400;
    static constexpr int kMargen = 24;
    static constexpr int kLogo = 96;

    explicit PantallaLogin(Session& sesion, QWidget* padre = nullptr);

    // The main button and Enter in the password field.
    QCoro::Task<> iniciarSesion();

    bool ocupado() const { return _ocupado; }
    bool mostrar() const { return _mostrar; }
    QString error() const;
    QLineEdit* campoCorreo() const { return _correo; }
    QLineEdit* campoClave() const { return _clave; }

    static QString textoCamposVacios();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;

private:
    void _ponerOcupado(bool si);
    void _ponerError(const QString& texto);
    void _alternarMostrar();

    Session& _sesion;
    bool _mostrada = false;
    QLineEdit* _correo;
    QLineEdit* _clave;
    QToolButton* _ojo;
    QLabel* _error;
    QPushButton* _entrar;
    QWidget* _rueda;
    bool _ocupado = false;
    bool _mostrar = false;
};

// Pushes the sign-in page on the root navigator and waits until it closes.
QCoro::Task<> abrirLogin(Session& sesion);

// Every account-only action runs this first and goes on only on true: true at
// once when signed in; otherwise a dialog offers to sign in, and the answer
// is true only when `contexto` is still shown and someone is signed in after.
QCoro::Task<bool> exigirSesion(QWidget* contexto, Session* sesion, QString motivo = {});
QString motivoPorDefecto();

}  // namespace lunavox::ui
