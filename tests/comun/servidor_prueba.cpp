/*
 * Plays a scripted HTTP/1.1 server on loopback, driven by the Qt event loop of the thread that
 * owns it. A connection goes from the listener to entrar, which wraps it as a plain or TLS socket;
 * incoming bytes gather in its buffer until atender finds a whole request, records it and asks the
 * handler for an answer. enviar then writes that answer, late, in drips or cut short if asked, and
 * terminar frees the connection for the next request. Set the handler before the client's request
 * arrives, and keep the event loop running, or nothing is read or answered.
 */
#include "servidor_prueba.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>

namespace lunavox::pruebas {

namespace {

// Unlisted codes still make a well-formed status line: 418 goes out as "418 Status".
const char* frase(int estado) {
    switch (estado) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Either error is empty and both halves are usable, or error says why not; escuchar relies on
// that.
struct Identidad {
    QSslCertificate certificado;
    QSslKey clave;
    QString error;
};

// One self-signed certificate for 127.0.0.1 per test process: making it takes a
// moment, and nothing depends on it being fresh.
const Identidad& identidad() {
    // Runs on the first call only, so a failure is remembered too and later calls return the same
    // error without trying again. The PEM files are read into memory before dir goes out of scope
    // and deletes them.
    static const Identidad id = [] {
        Identidad r;
        QTemporaryDir dir;
        if (!dir.isValid()) {
            r.error = QStringLiteral("no temporary directory");
            return r;
        }
        const QString clave = dir.filePath(QStringLiteral("clave.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        QProcess p;
        // -nodes leaves the key unencrypted, so QSslKey can read it without a passphrase. The
        // subjectAltName entry matters because clients match an IP address against it, not against
        // the CN.
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), clave, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // waitForFinished is also false when openssl cannot be started; stderr is empty then, and
        // errorString carries the reason.
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            r.error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(p.readAllStandardError()) +
                      p.errorString();
            return r;
        }
        QFile fc(cert), fk(clave);
        if (!fc.open(QIODevice::ReadOnly) || !fk.open(QIODevice::ReadOnly)) {
            r.error = QStringLiteral("cannot read the generated certificate");
            return r;
        }
        r.certificado = QSslCertificate(fc.readAll(), QSsl::Pem);
        // The algorithm must match the "ec" key requested above, or the key comes out null.
        r.clave = QSslKey(fk.readAll(), QSsl::Ec, QSsl::Pem);
        if (r.certificado.isNull() || r.clave.isNull())
            r.error = QStringLiteral("generated certificate unreadable");
        return r;
    }();
    return id;
}

}  // namespace

// Hands accepted sockets over before Qt wraps them, so that HTTPS mode can make them TLS sockets.
class OyentePrueba : public QTcpServer {
public:
    std::function<void(qintptr)> alEntrar;

protected:
    // As the base version is not called, Qt makes no socket and queues no pending connection:
    // alEntrar must take over the descriptor, and must be set before listening.
    void incomingConnection(qintptr descriptor) override { alEntrar(descriptor); }
};

QByteArray PeticionRecibida::ruta() const {
    const qsizetype q = destino.indexOf('?');
    return q < 0 ? destino : destino.left(q);
}

QByteArray PeticionRecibida::consulta() const {
    const qsizetype q = destino.indexOf('?');
    return q < 0 ? QByteArray() : destino.mid(q + 1);
}

RespuestaPrueba RespuestaPrueba::json(const QJsonObject& objeto, int estado) {
    return texto(QJsonDocument(objeto).toJson(QJsonDocument::Compact), estado);
}

// Sets Content-Type itself, so enviar adds no default one.
RespuestaPrueba RespuestaPrueba::texto(QByteArray cuerpo, int estado, QByteArray tipo) {
    RespuestaPrueba r;
    r.estado = estado;
    r.cuerpo = std::move(cuerpo);
    r.cabeceras.append({"Content-Type", std::move(tipo)});
    return r;
}

struct ServidorPrueba::Impl {
    struct Conexion {
        // Does not own the socket, which is a child of oyente; it turns null once the socket is
        // deleted, and the delayed steps check for that.
        QPointer<QTcpSocket> socket;
        QByteArray entrada;
        int numero = 0;
        bool respondiendo = false;  // no pipelining: one request at a time per connection
    };

    Modo modo;
    OyentePrueba oyente;
    QString error;
    Manejador manejador;
    QList<PeticionRecibida> peticiones;
    int conexiones = 0;
    QList<std::shared_ptr<Conexion>> abiertas;

    // Adopts the descriptor and wires the socket's signals. The lambdas and timers share the
    // Conexion, so it outlives its removal from abiertas while an answer is pending.
    void entrar(qintptr descriptor) {
        QTcpSocket* s = nullptr;
        if (modo == Modo::Https) {
            auto* ssl = new QSslSocket(&oyente);
            if (!ssl->setSocketDescriptor(descriptor)) {
                delete ssl;
                return;
            }
            QSslConfiguration c = ssl->sslConfiguration();
            c.setLocalCertificate(identidad().certificado);
            c.setPrivateKey(identidad().clave);
            c.setPeerVerifyMode(QSslSocket::VerifyNone);
            // Offering only this protocol in ALPN keeps a client from settling on HTTP/2, which
            // atender cannot parse.
            c.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
            ssl->setSslConfiguration(c);
            // A client that refuses the certificate ends the handshake; that is expected.
            QObject::connect(ssl, &QSslSocket::sslErrors, ssl, [] {});
            // Must follow setSslConfiguration, since the handshake uses the certificate and key
            // set there. After it, readyRead delivers decrypted bytes.
            ssl->startServerEncryption();
            s = ssl;
        } else {
            s = new QTcpSocket(&oyente);
            if (!s->setSocketDescriptor(descriptor)) {
                delete s;
                return;
            }
        }
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto c = std::make_shared<Conexion>();
        c->socket = s;
        c->numero = ++conexiones;
        abiertas.append(c);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, c] {
            // TCP keeps no message borders, so a read may bring part of a request or more than
            // one.
            c->entrada += c->socket->readAll();
            atender(c);
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, c] {
            abiertas.removeOne(c);
            if (c->socket) c->socket->deleteLater();
        });
    }

    // Reads as many complete requests as the buffer holds, answering them in turn.
    void atender(const std::shared_ptr<Conexion>& c) {
        while (!c->respondiendo && c->socket) {
            const qsizetype fin = c->entrada.indexOf("\r\n\r\n");
            if (fin < 0) return;
            // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
            // removes.
            const QList<QByteArray> lineas = c->entrada.left(fin).split('\n');
            PeticionRecibida p;
            const QList<QByteArray> primera = lineas.value(0).trimmed().split(' ');
            p.metodo = primera.value(0);
            p.destino = primera.value(1);
            for (qsizetype i = 1; i < lineas.size(); ++i) {
                const qsizetype dos = lineas[i].indexOf(':');
                // Skips lines without a colon or without a name. Only the first colon divides, so
                // "Host: a:1" gives "a:1"; a repeated header keeps its last value.
                if (dos <= 0) continue;
                p.cabeceras.insert(lineas[i].left(dos).trimmed().toLower(), lineas[i].mid(dos + 1).trimmed());
            }
            const qsizetype largo = p.cabeceras.value("content-length", "0").toLongLong();
            // Nothing has been consumed yet, so the next readyRead parses the head again. With fin
            // = 60 and a 10-byte body, it waits for 60 + 4 + 10 = 74 bytes.
            if (c->entrada.size() < fin + 4 + largo) return;
            p.cuerpo = c->entrada.mid(fin + 4, largo);
            c->entrada.remove(0, fin + 4 + largo);
            p.conexion = c->numero;
            // Recorded before the handler runs, so a handler that calls ultima() sees the request
            // it is answering.
            peticiones.append(p);

            const RespuestaPrueba r = manejador ? manejador(p) : RespuestaPrueba::texto("{\"ok\":true}");
            // Must be set before enviar, which may reach terminar and clear it within the same
            // call; set afterwards, it would block the connection for good.
            c->respondiendo = true;
            if (r.retrasoMs > 0) {
                // With the socket as context, the timer is dropped if the socket is deleted during
                // the wait.
                QTimer::singleShot(r.retrasoMs, c->socket.data(), [this, c, r] { enviar(c, r); });
            } else {
                enviar(c, r);
            }
        }
    }

    void enviar(const std::shared_ptr<Conexion>& c, const RespuestaPrueba& r) {
        QTcpSocket* s = c->socket;
        if (!s) return;
        if (r.corte == RespuestaPrueba::Corte::SinRespuesta) {
            // respondiendo stays true on this path, so later requests already in the buffer go
            // unanswered.
            s->disconnectFromHost();
            return;
        }
        QByteArray cabeza = "HTTP/1.1 " + QByteArray::number(r.estado) + ' ' + frase(r.estado) + "\r\n";
        bool conTipo = false;
        for (const auto& [nombre, valor] : r.cabeceras) {
            conTipo = conTipo || nombre.toLower() == "content-type";
            cabeza += nombre + ": " + valor + "\r\n";
        }
        if (!conTipo) cabeza += "Content-Type: application/json\r\n";
        cabeza += "Content-Length: " + QByteArray::number(r.cuerpo.size()) + "\r\n";
        cabeza += "Connection: keep-alive\r\n\r\n";

        if (r.corte == RespuestaPrueba::Corte::AMitadDeCuerpo) {
            // The head announces the full length: for an 11-byte body it says 11 and 5 bytes
            // follow. disconnectFromHost lets pending data go out before closing.
            s->write(cabeza + r.cuerpo.left(r.cuerpo.size() / 2));
            s->flush();
            s->disconnectFromHost();
            return;
        }
        if (r.goteoMs > 0 && !r.cuerpo.isEmpty()) {
            s->write(cabeza);
            gotear(c, r.cuerpo, r.goteoMs);
            return;
        }
        // One write: a head and a body in separate small segments would meet
        // Nagle's algorithm and the peer's delayed ACK (40 ms per answer).
        s->write(cabeza + r.cuerpo);
        terminar(c);
    }

    // Sends one byte now and schedules itself for the rest. An 11-byte body at 20 ms spans about
    // 200 ms, as the first byte does not wait. terminar runs only after the last one, so the next
    // request waits its turn.
    void gotear(const std::shared_ptr<Conexion>& c, QByteArray resto, int ms) {
        if (!c->socket) return;
        c->socket->write(resto.left(1));
        c->socket->flush();
        resto.remove(0, 1);
        if (resto.isEmpty()) {
            terminar(c);
            return;
        }
        QTimer::singleShot(ms, c->socket.data(), [this, c, resto, ms] { gotear(c, resto, ms); });
    }

    void terminar(const std::shared_ptr<Conexion>& c) {
        c->respondiendo = false;
        // Bytes that came in during the answer are already in entrada and may bring no further
        // readyRead, so the buffer is looked at again here.
        atender(c);
    }
};

ServidorPrueba::ServidorPrueba(Modo modo) : _d(std::make_unique<Impl>()) {
    _d->modo = modo;
    _d->oyente.alEntrar = [this](qintptr d) { _d->entrar(d); };
}

ServidorPrueba::~ServidorPrueba() {
    // Must come while Impl is whole: a socket still open when oyente is destroyed would emit
    // disconnected, and its lambda touches abiertas, which is destroyed before oyente.
    cerrarConexiones();
    _d->oyente.close();
}

bool ServidorPrueba::escuchar() {
    // In Https mode this first use of identidad() may block while openssl runs.
    if (_d->modo == Modo::Https && !identidad().error.isEmpty()) {
        _d->error = identidad().error;
        return false;
    }
    if (!_d->oyente.listen(QHostAddress::LocalHost, 0)) {
        _d->error = _d->oyente.errorString();
        return false;
    }
    return true;
}

QString ServidorPrueba::error() const {
    return _d->error;
}

quint16 ServidorPrueba::puerto() const {
    return _d->oyente.serverPort();
}

QString ServidorPrueba::origen() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(_d->modo == Modo::Https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(puerto());
}

// Makes the certificate if needed, even in Http mode; null when that failed.
QSslCertificate ServidorPrueba::certificado() const {
    return identidad().certificado;
}

void ServidorPrueba::alRecibir(Manejador manejador) {
    _d->manejador = std::move(manejador);
}

void ServidorPrueba::responder(const RespuestaPrueba& respuesta) {
    // The handler keeps its own copy and replaces whatever alRecibir set.
    _d->manejador = [respuesta](const PeticionRecibida&) { return respuesta; };
}

// A reference to the live list: it grows as requests arrive, and limpiar empties it.
const QList<PeticionRecibida>& ServidorPrueba::peticiones() const {
    return _d->peticiones;
}

PeticionRecibida ServidorPrueba::ultima() const {
    return _d->peticiones.isEmpty() ? PeticionRecibida{} : _d->peticiones.last();
}

int ServidorPrueba::conexiones() const {
    return _d->conexiones;
}

// Open connections stay open and keep their numbers, while the next one accepted is number 1
// again.
void ServidorPrueba::limpiar() {
    _d->peticiones.clear();
    _d->conexiones = 0;
}

void ServidorPrueba::cerrarConexiones() {
    // Iterates over a copy because abort() emits disconnected at once, and that lambda removes the
    // entry from _d->abiertas.
    const auto abiertas = _d->abiertas;
    for (const auto& c : abiertas) {
        if (c->socket) c->socket->abort();
    }
    _d->abiertas.clear();
}

}  // namespace lunavox::pruebas
