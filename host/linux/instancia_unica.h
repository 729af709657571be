#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QMainWindow;

namespace lunavox::linux_ {

// One program per user session. The first start owns the desktop id as a
// name on the session bus and answers the desktop's application interface
// (org.freedesktop.Application) there; a later start finds the name taken,
// hands its links to the owner and ends. The bus drops the name of a process
// that dies, however it dies, so a crashed start never blocks the next one.
class InstanciaUnica : public QObject {
    Q_OBJECT
public:
    static constexpr char kRuta[] = "/app/lunavox/Music";

    enum class Resultado {
        Primera,    // this process owns the name and goes on
        Entregada,  // another one owns it and took the links: end with 0
        SinBus,     // no session bus: go on, alone as far as anyone can tell
        Fallo,      // the owner did not answer: see error()
    };

    explicit InstanciaUnica(QObject* padre = nullptr);
    ~InstanciaUnica() override;

    // What the desktop gave this start so that the window it brings forward
    // may take the focus (the launcher's activation token or startup id).
    // Read before the application object exists: the toolkit takes them away.
    static QVariantMap datosDelArranque();

    // Takes the name, or hands `enlaces` (or, with none, a plain activation)
    // and `datosPlataforma` to the process that holds it.
    Resultado tomar(const QStringList& enlaces, const QVariantMap& datosPlataforma = {});
    QString error() const { return _error; }

    // What the desktop and later starts ask of the first one.
    void activar(const QVariantMap& datosPlataforma);
    void abrir(const QStringList& enlaces, const QVariantMap& datosPlataforma);

signals:
    void activacionPedida();
    void enlacePedido(const QString& enlace);

private:
    enum class Entrega { Hecha, SinDuena, Fallida };
    Entrega _entregar(const QStringList& enlaces, const QVariantMap& datosPlataforma);

    QObject* _objeto = nullptr;
    bool _duena = false;
    QString _error;
};

// Of a start's arguments (without the program's name), the site links it was
// given; the rest is reported on the error output and left out.
QStringList enlacesDeArgumentos(const QStringList& argumentos);

// What the first start does with what later ones hand it: the main window
// comes to the front and the links open inside the program.
void atenderInstancia(InstanciaUnica& instancia, QMainWindow* ventana);

}  // namespace lunavox::linux_
