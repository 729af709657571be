/*
 * Lets a later start hand its work to the first one over the session bus. tomar publishes an
 * object, then asks for the bus name; if another process holds it, _entregar sends that process
 * the links or a plain activation. In the owner the call arrives at the adaptor, which passes it
 * to activar or abrir, and these emit the signals that atenderInstancia connects to the window and
 * the link handling. The object is published before the name is requested, so a caller that finds
 * the name owned also finds something to answer it.
 */
#include "instancia_unica.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDebug>
#include <QMainWindow>
#include <QTextStream>

#include "linux/identidad.h"
#include "linux/ventana_qt.h"
#include "ui/enlaces.h"

namespace lunavox::linux_ {

namespace {

// Must stay equal to the interface name in the adaptor's Q_CLASSINFO; otherwise the owner would
// not recognise the calls made by _entregar.
constexpr char kInterfaz[] = "org.freedesktop.Application";
// Long enough for a first start still busy with its own start-up; a first
// start that does not answer in this time is hung, and a second one beside
// it would only make two.
constexpr int kEsperaRespuestaMs = 15000;
constexpr int kIntentos = 3;

QString nombreBus() {
    return QString::fromLatin1(kIdEscritorio);
}

}  // namespace

// org.freedesktop.Application, the interface desktops use to activate a
// running program.
class AdaptadorAplicacion : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    AdaptadorAplicacion(QObject* objeto, InstanciaUnica* i) : QDBusAbstractAdaptor(objeto), _i(i) {}
public slots:
    void Activate(const QVariantMap& platform_data) { _i->activar(platform_data); }
    void Open(const QStringList& uris, const QVariantMap& platform_data) { _i->abrir(uris, platform_data); }
    // The program offers no actions; asking for one just brings it forward.
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap& platform_data) {
        _i->activar(platform_data);
    }

private:
    // Not owned. It outlives the adaptor, whose parent object is a child of this same instance.
    InstanciaUnica* _i;
};

InstanciaUnica::InstanciaUnica(QObject* padre) : QObject(padre) {}

InstanciaUnica::~InstanciaUnica() {
    if (!_objeto) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kRuta));
    // A start that handed its links over has published an object too, but the name belongs to the
    // other process, so only the owner releases it.
    if (_duena) bus.unregisterService(nombreBus());
}

QVariantMap InstanciaUnica::datosDelArranque() {
    QVariantMap datos;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    // Unset variables add no entry, so the receiver can tell that there was no token and leaves
    // its own environment alone.
    if (!token.isEmpty()) datos.insert(QStringLiteral("activation-token"), token);
    const QString arranque = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!arranque.isEmpty()) datos.insert(QStringLiteral("desktop-startup-id"), arranque);
    return datos;
}

InstanciaUnica::Resultado InstanciaUnica::tomar(const QStringList& enlaces,
                                                const QVariantMap& datosPlataforma) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return Resultado::SinBus;
    if (!_objeto) {
        _objeto = new QObject(this);
        // The adaptor belongs to _objeto, which deletes it. It has to exist before registerObject,
        // which exports the adaptors it finds on the object.
        new AdaptadorAplicacion(_objeto, this);
        if (!bus.registerObject(QString::fromLatin1(kRuta), _objeto)) {
            qDebug().noquote() << "No se pudo publicar el programa en el bus:" << bus.lastError().message();
            return Resultado::SinBus;
        }
    }
    // Registering and delivering are separate steps, so the owner may leave between them. For
    // example, attempt 0 finds the name taken but delivery finds no owner, and attempt 1 then gets
    // the name and returns Primera. Losing that race three times ends in Fallo.
    for (int intento = 0; intento < kIntentos; ++intento) {
        // Without queueing, a taken name is reported at once. A queued request could make this
        // process the owner later, after it had already handed its links over.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> r =
            bus.interface()->registerService(nombreBus(), QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (!r.isValid()) {
            _error = r.error().message();
            return Resultado::Fallo;
        }
        if (r.value() == QDBusConnectionInterface::ServiceRegistered) {
            _duena = true;
            return Resultado::Primera;
        }
        switch (_entregar(enlaces, datosPlataforma)) {
            case Entrega::Hecha:
                return Resultado::Entregada;
            case Entrega::SinDuena:
                continue;  // the owner was closing between the two steps: try again
            case Entrega::Fallida:
                return Resultado::Fallo;
        }
    }
    _error = QStringLiteral("el nombre del programa en el bus cambia de dueño sin parar");
    return Resultado::Fallo;
}

InstanciaUnica::Entrega InstanciaUnica::_entregar(const QStringList& enlaces,
                                                  const QVariantMap& datosPlataforma) {
    const bool abrir = !enlaces.isEmpty();
    QDBusMessage m = QDBusMessage::createMethodCall(
        nombreBus(), QString::fromLatin1(kRuta), QString::fromLatin1(kInterfaz),
        abrir ? QStringLiteral("Open") : QStringLiteral("Activate"));
    // The arguments must follow the adaptor's slots: Open takes the links and then the platform
    // data, Activate takes the platform data alone.
    if (abrir) m << enlaces;
    m << datosPlataforma;
    // Blocks without needing a running event loop here. The owner does need one to answer, which
    // is why the wait has to cover its start-up.
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, kEsperaRespuestaMs);
    if (r.type() == QDBusMessage::ReplyMessage) return Entrega::Hecha;
    // Both errors mean that nobody holds the name now, so tomar may try to take it. Any other
    // error, a timeout included, is final and leaves its message in _error.
    if (QDBusError(r).type() == QDBusError::ServiceUnknown ||
        r.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return Entrega::SinDuena;
    _error = r.errorMessage();
    return Entrega::Fallida;
}

void InstanciaUnica::activar(const QVariantMap& datosPlataforma) {
    // Wayland lets a program take the focus only with the token the desktop
    // gave the start that asked; the toolkit reads it from here on activation.
    const QString token = datosPlataforma.value(QStringLiteral("activation-token")).toString();
    if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    // Emitted after the token is in the environment, because a directly connected slot raises the
    // window during this call.
    emit activacionPedida();
}

void InstanciaUnica::abrir(const QStringList& enlaces, const QVariantMap& datosPlataforma) {
    // The window is activated once, before the links go out one signal each; an empty list is
    // therefore just an activation.
    activar(datosPlataforma);
    for (const QString& e : enlaces)
        emit enlacePedido(e);
}

QStringList enlacesDeArgumentos(const QStringList& argumentos) {
    QStringList enlaces;
    for (const QString& a : argumentos) {
        if (a.isEmpty()) continue;
        // If no argument passes, the list stays empty and tomar sends an activation instead of
        // Open.
        if (ui::esEnlaceDelSitio(a))
            enlaces.append(a);
        else
            QTextStream(stderr) << "Lunavox Music: «" << a << "» no es un enlace del sitio; no se abre."
                                << Qt::endl;
    }
    return enlaces;
}

// Has to be called before the event loop starts handling bus calls, since a signal emitted with
// nothing connected is lost. The window is the context of both connections, so they end when it is
// destroyed.
void atenderInstancia(InstanciaUnica& instancia, QMainWindow* ventana) {
    QObject::connect(&instancia, &InstanciaUnica::activacionPedida, ventana,
                     [ventana] { levantarVentana(ventana); });
    QObject::connect(&instancia, &InstanciaUnica::enlacePedido, ventana,
                     [](const QString& enlace) { ui::recibirEnlace(enlace); });
}

}  // namespace lunavox::linux_

#include "instancia_unica.moc"
