/*
 * Fetches a JSON version file from the site and decides whether its entry for this platform is
 * newer than the running program. buscarActualizacion wraps buscar, which makes the request under
 * a time limit and then checks the answer step by step; a failed check or an exception gives an
 * empty optional. The body becomes text by its declared charset before it is parsed, and
 * esMasNueva compares the versions number by number.
 */
#include "actualizaciones.h"

#include <qcoro/qcoronetworkreply.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "plataforma/info_app.h"
#include "plataforma/palabras.h"
#include "plataforma/registro.h"
#include "sitio.h"

namespace lunavox {

namespace {

// Destroys through the event loop: the coroutine may be resumed from the reply's own finished
// signal, where the reply must not be deleted on the spot.
struct BorrarLuego {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// The "charset" parameter of a Content-Type value, empty without one.
QByteArray juegoDeCaracteres(const QByteArray& tipo) {
    const QList<QByteArray> partes = tipo.split(';');
    // Piece 0 is the media type. With text/json; charset="UTF-8" piece 1 gives UTF-8, without its
    // quotes.
    for (qsizetype i = 1; i < partes.size(); ++i) {
        const QByteArray p = partes[i].trimmed();
        const qsizetype igual = p.indexOf('=');
        if (igual < 0 || p.left(igual).trimmed().toLower() != "charset") continue;
        QByteArray valor = p.mid(igual + 1).trimmed();
        if (valor.size() >= 2 && valor.startsWith('"') && valor.endsWith('"'))
            valor = valor.mid(1, valor.size() - 2);
        return valor;
    }
    return {};
}

// No charset means Latin-1, where each byte is one character and nothing fails; an unknown
// charset, or bytes invalid in it, give nullopt.
std::optional<QString> texto(const QByteArray& cuerpo, const QByteArray& tipo) {
    const QByteArray juego = juegoDeCaracteres(tipo);
    QStringDecoder decodificador =
        juego.isEmpty() ? QStringDecoder(QStringConverter::Latin1) : QStringDecoder(juego.constData());
    if (!decodificador.isValid()) return std::nullopt;
    QString t = decodificador.decode(cuerpo);
    if (decodificador.hasError()) return std::nullopt;
    return t;
}

// A number too large for 64 bits also counts as 0, since toLongLong reports it through ok.
qint64 pieza(const QStringList& piezas, qsizetype i) {
    if (i >= piezas.size()) return 0;
    bool ok = false;
    const qint64 n = piezas[i].toLongLong(&ok, 10);
    return ok ? n : 0;
}

QCoro::Task<std::optional<Actualizacion>> buscar(OpcionesActualizacion op) {
    QString origen = op.origen.isEmpty() ? sitio::origen() : op.origen;
    while (origen.endsWith(u'/'))
        origen.chop(1);

    const std::unique_ptr<QNetworkAccessManager, BorrarLuego> red(new QNetworkAccessManager);
    // A plain request: none of the API's headers, and never the token.
    QNetworkRequest peticion(QUrl(origen + QStringLiteral("/descargas/version.json")));
    const std::unique_ptr<QNetworkReply, BorrarLuego> respuesta(red->get(peticion));
    QNetworkReply* r = respuesta.get();

    // A limit on the whole answer, not only on silence.
    QTimer limite;
    limite.setSingleShot(true);
    // abort() finishes the reply with an error, so the co_await below returns and the error check
    // ends the search.
    QObject::connect(&limite, &QTimer::timeout, r, &QNetworkReply::abort);
    limite.start(op.limite);
    co_await r;
    limite.stop();

    if (r->error() != QNetworkReply::NoError) co_return std::nullopt;
    if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return std::nullopt;
    const std::optional<QString> cuerpo = texto(r->readAll(), r->rawHeader("Content-Type"));
    if (!cuerpo) co_return std::nullopt;

    // fromJson takes UTF-8 only, hence the way back from the decoded text.
    const QJsonDocument doc = QJsonDocument::fromJson(cuerpo->toUtf8());
    if (!doc.isObject()) co_return std::nullopt;
    const QJsonValue archivos = doc.object().value(QLatin1String("archivos"));
    if (!archivos.isObject()) co_return std::nullopt;
    const QJsonValue entrada = archivos.toObject().value(QLatin1String(plataforma::kPalabras.archivo));
    if (!entrada.isObject()) co_return std::nullopt;
    const QJsonObject e = entrada.toObject();

    const QJsonValue version = e.value(QLatin1String("version"));
    if (!version.isString()) co_return std::nullopt;
    const auto* info = plataforma::servicio<plataforma::InfoApp>();
    if (!info) co_return std::nullopt;
    if (!esMasNueva(version.toString(), info->version())) co_return std::nullopt;

    const QJsonValue nombre = e.value(QLatin1String("nombre"));
    // An empty name would point at the folder itself.
    if (!nombre.isString() || nombre.toString().isEmpty()) co_return std::nullopt;
    // Encoding the name keeps it one path segment: "a b.zip" becomes "a%20b.zip" and a "/" becomes
    // "%2F".
    co_return Actualizacion{version.toString(),
                            origen + QStringLiteral("/descargas/") +
                                QString::fromLatin1(QUrl::toPercentEncoding(nombre.toString()))};
}

}  // namespace

QCoro::Task<std::optional<Actualizacion>> buscarActualizacion(OpcionesActualizacion opciones) {
    try {
        co_return co_await buscar(std::move(opciones));
    } catch (...) {
        co_return std::nullopt;
    }
}

bool esMasNueva(const QString& publicada, const QString& instalada) {
    const QStringList a = publicada.split(u'.');
    const QStringList b = instalada.split(u'.');
    // The first difference from the left decides, as numbers: 1.10.0 against 1.9.5 gives 10 > 9,
    // so true, while 2.0 against 2.0.0 runs through as equal and gives false.
    for (qsizetype i = 0; i < 3; ++i) {
        const qint64 x = pieza(a, i);
        const qint64 y = pieza(b, i);
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace lunavox
