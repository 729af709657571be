/*
 * Runs the service as a child process and talks to it over loopback HTTP. arrancar() must succeed
 * before the addresses or requests mean anything, since the port is learned from what the child
 * prints. The request helpers block in a local event loop, and entrar() and fallo() are both built
 * on pedir(). parar() ends the child and is also run by the destructor and by each new start.
 */
#include "servicio_lunavox.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "api.h"

#ifndef LUNAVOX_SERVICIO_BIN
#error "LUNAVOX_SERVICIO_BIN must name the stand-in service executable"
#endif

namespace lunavox::pruebas {

bool ServicioLunavox::arrancar(const QStringList& extra) {
    parar();
    _datos = std::make_unique<QTemporaryDir>();
    _proceso = std::make_unique<QProcess>();
    _proceso->setProcessChannelMode(QProcess::MergedChannels);
    // A test that aborts never reaches parar(): the service must die with it,
    // not keep running with ctest's pipes. The signal follows the thread that
    // forks, which is the thread that runs the test functions.
    const pid_t padre = getpid();
    // Runs in the child between fork and exec, so it may only make simple system calls. The parent
    // check covers a test that died before prctl took effect, when no signal would come any more.
    _proceso->setChildProcessModifier([padre] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != padre) _exit(127);  // the test died before the line above
    });
    // Port 0 lets the system pick a free one, so tests running side by side do not collide.
    _proceso->start(QStringLiteral(LUNAVOX_SERVICIO_BIN),
                    QStringList{"--puerto", "0", "--datos", _datos->path()} + extra);
    if (!_proceso->waitForStarted(10000)) {
        _error = "el servicio no arranca: " + _proceso->errorString();
        return false;
    }
    static const QRegularExpression escuchando(R"(Escuchando en http://127\.0\.0\.1:(\d+))");
    // The first start of a data folder builds the demo catalogue and hashes
    // the demo passwords, which takes a while on a slow machine.
    QDeadlineTimer limite(90000);
    while (!limite.hasExpired() && _proceso->state() != QProcess::NotRunning) {
        // Waits in short slices so that a child that exits early ends the loop long before the
        // deadline.
        _proceso->waitForReadyRead(100);
        _salida += QString::fromUtf8(_proceso->readAll());
        if (auto m = escuchando.match(_salida); m.hasMatch()) {
            _puerto = m.captured(1).toInt();
            return true;
        }
    }
    _error = "el servicio no llegó a escuchar:\n" + _salida;
    return false;
}

// Asks politely first and kills after 10 seconds. Does nothing to a child that has already ended.
// The data folder stays until the next start or the destructor.
void ServicioLunavox::parar() {
    if (_proceso && _proceso->state() != QProcess::NotRunning) {
        _proceso->terminate();
        if (!_proceso->waitForFinished(10000)) _proceso->kill();
        _proceso->waitForFinished(5000);
    }
    _proceso.reset();
    _puerto = 0;
}

QString ServicioLunavox::origen() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_puerto);
}

QString ServicioLunavox::baseApi() const {
    return origen() + QStringLiteral("/api/v1");
}

// Reading takes the text out of the process, so it is added to _salida to be there for the next
// call and after parar().
QString ServicioLunavox::salida() const {
    if (_proceso) _salida += QString::fromUtf8(_proceso->readAll());
    return _salida;
}

void ServicioLunavox::apuntarApi() const {
    Api::i().ponerBase(baseApi());
    Api::i().token.reset();
}

QJsonObject ServicioLunavox::pedir(const QByteArray& metodo, const QString& ruta, const QJsonObject& cuerpo,
                                   const QString& token) {
    static QNetworkAccessManager red;
    QNetworkRequest peticion(QUrl(origen() + ruta));
    peticion.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty()) peticion.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // GET and DELETE go without a body, and `cuerpo` is ignored for them.
    QByteArray datos = metodo == "GET" || metodo == "DELETE"
                           ? QByteArray()
                           : QJsonDocument(cuerpo).toJson(QJsonDocument::Compact);
    QNetworkReply* r = red.sendCustomRequest(peticion, metodo, datos);
    QEventLoop bucle;
    QObject::connect(r, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    // Keeps a silent service from hanging the test. Tied to the loop, the timer is dropped when
    // the loop goes out of scope.
    QTimer::singleShot(30000, &bucle, &QEventLoop::quit);
    if (!r->isFinished()) bucle.exec();
    QJsonObject respuesta = QJsonDocument::fromJson(r->readAll()).object();
    r->deleteLater();
    return respuesta;
}

QString ServicioLunavox::entrar(const QString& usuario) {
    auto r = pedir("POST", "/api/v1/auth/login",
                   {{"email", usuario + "@demo.lunavox"}, {"password", kClaveDemo}, {"device", "Pruebas"}});
    return r.value("token").toString();
}

bool ServicioLunavox::fallo(const QString& tipo, const QString& ruta, int veces, const QJsonObject& extra) {
    // The named arguments are written last, so they win over equal keys in `extra`.
    QJsonObject cuerpo = extra;
    cuerpo["tipo"] = tipo;
    cuerpo["ruta"] = ruta;
    cuerpo["veces"] = veces;
    return pedir("POST", "/__pruebas/fallos", cuerpo).value("ok").toBool();
}

}  // namespace lunavox::pruebas
