/*
 * Runs the real service as a child process and talks to it over loopback HTTP. arrancar() must
 * succeed before any request, because it reads the port from the service's output and every
 * request uses that port. The request methods each open a new client and pass the result through
 * completar(), which turns it into a plain Respuesta, so a failed connection shows up as status 0
 * instead of an exception. parar() ends the process and can be called repeatedly; the destructor
 * calls it too.
 */
#include "servicio_prueba.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

std::string Respuesta::cabecera(const std::string& k) const {
    auto it = cabeceras.find(k);
    return it == cabeceras.end() ? std::string() : it->second;
}

bool ServicioDePrueba::arrancar(const QStringList& extra, const QString& datos) {
    if (datos.isEmpty()) {
        // The folder belongs to the fixture and outlives parar(); a folder given by the caller is
        // left in place, which lets a later start reuse its data.
        _tmp = std::make_unique<QTemporaryDir>();
        _datos = _tmp->path();
    } else {
        _datos = datos;
    }
    _proceso = std::make_unique<QProcess>();
    _proceso->setProcessChannelMode(QProcess::MergedChannels);
    // A suite that aborts never reaches parar(): the service dies with it
    // (with the thread that forks, the one running the test functions).
    const pid_t padre = getpid();
    _proceso->setChildProcessModifier([padre] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between the fork and prctl, the death signal would never come, so the
        // child checks for that and leaves.
        if (getppid() != padre) _exit(127);
    });
    _proceso->start(QStringLiteral(LUNAVOX_SERVICIO_BIN),
                    QStringList{"--puerto", "0", "--datos", _datos} + extra);
    if (!_proceso->waitForStarted(10000)) {
        error = "no arranca: " + _proceso->errorString();
        return false;
    }
    static const QRegularExpression escuchando(R"(Escuchando en http://127\.0\.0\.1:(\d+))");
    QDeadlineTimer limite(90000);
    while (!limite.hasExpired()) {
        if (_proceso->state() == QProcess::NotRunning) break;
        // Short waits let the loop notice an early exit soon instead of using up the whole 90
        // seconds.
        _proceso->waitForReadyRead(200);
        // Output is accumulated because the awaited line may arrive in pieces; on failure it
        // becomes part of the error text.
        _salida += QString::fromUtf8(_proceso->readAll());
        auto m = escuchando.match(_salida);
        if (m.hasMatch()) {
            _puerto = m.captured(1).toInt();
            return true;
        }
    }
    error = "el servicio no llegó a escuchar:\n" + _salida;
    return false;
}

void ServicioDePrueba::parar() {
    if (_proceso && _proceso->state() != QProcess::NotRunning) {
        _proceso->terminate();
        // The service gets ten seconds to close in order before it is killed; the second wait
        // collects the killed process.
        if (!_proceso->waitForFinished(10000)) _proceso->kill();
        _proceso->waitForFinished(5000);
    }
    _proceso.reset();
}

Respuesta ServicioDePrueba::completar(httplib::Result r) {
    Respuesta x;
    if (!r) return x;
    x.estado = r->status;
    x.cabeceras = r->headers;
    x.cuerpo = r->body;
    QJsonParseError e{};
    auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(r->body), &e);
    // Valid JSON that is not an object, such as an array, also leaves esJson false and json empty.
    x.esJson = e.error == QJsonParseError::NoError && doc.isObject();
    if (x.esJson) x.json = doc.object();
    return x;
}

static httplib::Headers conToken(const std::string& token, httplib::Headers h = {}) {
    // An empty token sends no header at all, which is how the tests act as a signed-out listener.
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return h;
}

static httplib::Client cliente(int puerto) {
    httplib::Client c("127.0.0.1", puerto);
    c.set_read_timeout(60, 0);
    c.set_connection_timeout(5, 0);
    return c;
}

Respuesta ServicioDePrueba::get(const std::string& ruta, const std::string& token,
                                const httplib::Headers& extra) {
    auto c = cliente(_puerto);
    return completar(c.Get(ruta, conToken(token, extra)));
}

Respuesta ServicioDePrueba::post(const std::string& ruta, const QJsonObject& cuerpo,
                                 const std::string& token) {
    return postCrudo(ruta, QJsonDocument(cuerpo).toJson(QJsonDocument::Compact).toStdString(),
                     "application/json", token);
}

// The body goes out untouched, so tests can send malformed JSON that post() could not build.
Respuesta ServicioDePrueba::postCrudo(const std::string& ruta, const std::string& cuerpo,
                                      const std::string& tipo, const std::string& token) {
    auto c = cliente(_puerto);
    return completar(c.Post(ruta, conToken(token), cuerpo, tipo));
}

Respuesta ServicioDePrueba::borrar(const std::string& ruta, const std::string& token) {
    auto c = cliente(_puerto);
    return completar(c.Delete(ruta, conToken(token)));
}

std::string ServicioDePrueba::entrar(const std::string& usuario) {
    auto r = post("/api/v1/auth/login", {{"email", QString::fromStdString(usuario + "@demo.lunavox")},
                                         {"password", "lunavox-demo"},
                                         {"device", "App Linux"}});
    // A refused login has no token field, and the lookup then yields an empty string.
    return r.json.value("token").toString().toStdString();
}

QList<QJsonObject> objetos(const QJsonObject& o, const char* clave) {
    QList<QJsonObject> r;
    // A missing key gives an empty list. Elements that are not objects become empty ones, so the
    // size still matches the array.
    for (const auto& v : o.value(clave).toArray())
        r.append(v.toObject());
    return r;
}
