#include "session.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <exception>

#include "api.h"
#include "lanzar.h"
#include "plataforma/almacen_claves.h"
#include "plataforma/almacen_seguro.h"
#include "plataforma/palabras.h"
#include "plataforma/registro.h"

namespace lunavox {

namespace {

QString clave(const char* c) {
    return QString::fromLatin1(c);
}

plataforma::AlmacenSeguro* almacenSeguro() {
    return plataforma::servicio<plataforma::AlmacenSeguro>();
}

User usuarioDe(const QJsonObject& respuesta) {
    const QJsonValue v = respuesta.value(QLatin1String("user"));
    if (!v.isObject()) throw ErrorLectura(QStringLiteral("respuesta"), QStringLiteral("user"));
    try {
        return User::fromJson(v.toObject());
    } catch (const ErrorLectura& e) {
        throw e.dentroDe(QStringLiteral("user"));
    }
}

}  // namespace

QString Session::textoSinLlavero() {
    return QStringLiteral(
        "No se pudo guardar la sesión en el llavero del sistema: tendrás que volver a entrar la próxima "
        "vez.");
}

Session::Session(QObject* padre) : QObject(padre) {
    // A token the service no longer takes signs the listener out here, as a
    // start-up with it does, whichever account action met it; that action
    // still shows its own message, and the next one offers the sign-in.
    connect(&Api::i(), &Api::tokenRechazado, this, [this] {
        if (Api::i().token) lanzar("Sesión", _olvidar());
    });
}

plataforma::AlmacenClaves* Session::_almacen() {
    // Normally obtained by cargarLocal; a sign-in that comes first still stores.
    if (!_prefs) _prefs = plataforma::servicio<plataforma::AlmacenClaves>();
    return _prefs;
}

QCoro::Task<> Session::cargarLocal() {
    QPointer<Session> self(this);
    _prefs = plataforma::servicio<plataforma::AlmacenClaves>();

    std::optional<QString> token;
    if (auto* seguro = almacenSeguro()) {
        try {
            token = co_await seguro->leer(clave(Claves::token));
        } catch (const plataforma::ErrorAlmacenSeguro& e) {
            // Signed out for this run; whatever the keyring holds stays there.
            qDebug() << "Sesión: no se pudo leer el llavero:" << e.detalle();
        }
        if (!self) co_return;
    }
    if (token && token->isEmpty()) token.reset();

    // Earlier versions kept the token in the settings file. It is moved into
    // the keyring, and never left behind in the clear, even when the keyring
    // already holds one or cannot take it (then it serves this run only).
    if (_prefs && _prefs->contiene(clave(Claves::tokenAntiguo))) {
        const std::optional<QString> antiguo = _prefs->texto(clave(Claves::tokenAntiguo));
        if (!token && antiguo && !antiguo->isEmpty()) {
            co_await _guardarToken(*antiguo);
            if (!self) co_return;
            token = antiguo;
        }
        _prefs->quitar(clave(Claves::tokenAntiguo));
    }
    if (!token) co_return;

    ++_generacion;
    Api::i().token = token;

    if (_prefs) {
        if (const auto texto = _prefs->texto(clave(Claves::usuario))) {
            const QJsonDocument doc = QJsonDocument::fromJson(texto->toUtf8());
            if (doc.isObject()) {
                try {
                    _usuario = User::fromJson(doc.object());
                } catch (const std::exception&) {
                    _usuario.reset();
                }
            }
        }
        // A damaged entry costs only itself: the others are kept, the next save
        // writes the list clean, and a signed-in refresh brings back the
        // service's whole list.
        const QStringList favs = _prefs->textos(clave(Claves::favoritas)).value_or(QStringList());
        for (const QString& f : favs) {
            bool ok = false;
            const qint64 id = f.toLongLong(&ok, 10);
            if (ok) _ponerFavorita(id, true);
        }
    }
    emit cambio();
}

QCoro::Task<> Session::login(QString email, QString password) {
    QPointer<Session> self(this);
    const QJsonObject cuerpo{
        {QStringLiteral("email"), email.trimmed()},
        {QStringLiteral("password"), password},
        {QStringLiteral("device"), QString::fromUtf8(plataforma::kPalabras.dispositivo)}};
    const QJsonObject r = co_await Api::i().post(QStringLiteral("auth/login"), cuerpo);
    if (!self) co_return;

    // The whole answer is read before anything is kept, so a malformed one
    // leaves the previous state untouched.
    const QJsonValue t = r.value(QLatin1String("token"));
    if (!t.isString() || t.toString().isEmpty())
        throw ErrorLectura(QStringLiteral("respuesta"), QStringLiteral("token"));
    const QString token = t.toString();
    const User usuario = usuarioDe(r);

    ++_generacion;
    Api::i().token = token;
    co_await _guardarToken(token);
    if (!self) co_return;
    _guardarUsuario(usuario);
    co_await refrescarBiblioteca();
}

QCoro::Task<> Session::logout() {
    QPointer<Session> self(this);
    try {
        co_await Api::i().post(QStringLiteral("auth/logout"));
    } catch (...) {
        // Signing out must work offline and with an already revoked token.
    }
    if (!self) co_return;
    // A revoked token has already signed the listener out on its 401.
    if (!Api::i().token && !_usuario) co_return;
    co_await _olvidar();
}

QCoro::Task<> Session::_olvidar() {
    QPointer<Session> self(this);
    ++_generacion;
    Api::i().token.reset();
    _usuario.reset();
    _favoritas.clear();
    _orden.clear();
    _mias.clear();
    _seguidas.clear();
    _sinLeer = 0;
    _soloEnMemoria = false;

    if (auto* seguro = almacenSeguro()) {
        try {
            co_await seguro->borrar(clave(Claves::token));
        } catch (const plataforma::ErrorAlmacenSeguro& e) {
            qDebug() << "Sesión: no se pudo borrar el token del llavero:" << e.detalle();
        }
        if (!self) co_return;
    }
    if (auto* prefs = _almacen()) {
        prefs->quitar(clave(Claves::usuario));
        prefs->quitar(clave(Claves::favoritas));
        if (prefs->contiene(clave(Claves::tokenAntiguo))) prefs->quitar(clave(Claves::tokenAntiguo));
    }
    emit cambio();
}

QCoro::Task<> Session::refrescar() {
    if (!Api::i().token) co_return;
    QPointer<Session> self(this);
    const quint64 gen = _generacion;
    bool caducada = false;
    try {
        const QJsonObject r = co_await Api::i().get(QStringLiteral("me"));
        // A sign-out or another sign-in while the answer travelled wins over it.
        if (!self || gen != _generacion) co_return;
        _guardarUsuario(usuarioDe(r));
        co_await refrescarBiblioteca();
    } catch (const ApiError& e) {
        // Anything but an expired sign-in keeps the stored data: that is what
        // keeps the program usable offline.
        caducada = e.codigo == 401;
    }
    if (caducada && self && gen == _generacion) co_await _olvidar();
}

QCoro::Task<> Session::refrescarBiblioteca() {
    if (!_usuario) co_return;
    QPointer<Session> self(this);
    const quint64 gen = _generacion;
    bool caducada = false;
    bool favoritasNuevas = false;
    try {
        const QList<Song> favs = co_await Api::i().favoritas();
        if (!self || gen != _generacion) co_return;
        QList<qint64> ids;
        ids.reserve(favs.size());
        for (const Song& s : favs)
            ids.append(s.id);
        _reemplazarFavoritas(ids);
        _guardarFavoritas();
        favoritasNuevas = true;

        const BibliotecaPlaylists listas = co_await Api::i().misPlaylists();
        if (!self || gen != _generacion) co_return;
        _mias = listas.mias;
        _seguidas = listas.seguidas;
        favoritasNuevas = false;
        emit cambio();

        co_await refrescarAvisos();
    } catch (const ApiError& e) {
        caducada = e.codigo == 401;
    }
    if (!self || gen != _generacion) co_return;
    if (caducada) {
        co_await _olvidar();
    } else if (favoritasNuevas) {
        // The playlists failed, but the favourites already changed on screen's behalf.
        emit cambio();
    }
}

QCoro::Task<> Session::refrescarAvisos() {
    if (!_usuario) co_return;
    QPointer<Session> self(this);
    const quint64 gen = _generacion;
    try {
        const BandejaNotificaciones b = co_await Api::i().notificaciones();
        if (!self || gen != _generacion) co_return;
        if (b.sinLeer != _sinLeer) {
            _sinLeer = b.sinLeer;
            emit cambio();
        }
    } catch (...) {
        // A badge count is not worth a message (a 401 has signed out already).
    }
}

void Session::avisosLeidos() {
    if (_sinLeer == 0) return;
    _sinLeer = 0;
    emit cambio();
}

QCoro::Task<bool> Session::alternarFavorita(Song song) {
    QPointer<Session> self(this);
    const qint64 id = song.id;
    const bool antes = esFavorita(id);
    const qsizetype posicion = _orden.indexOf(id);
    const quint64 gen = _generacion;

    _ponerFavorita(id, !antes);
    emit cambio();

    std::exception_ptr fallo;
    try {
        const bool ahora = co_await Api::i().alternarFavorita(id);
        if (!self) co_return ahora;
        // After a sign-out (or another sign-in) meanwhile, the answer belongs
        // to a session that is gone: nothing local follows it.
        if (gen == _generacion) {
            _ponerFavorita(id, ahora, posicion);
            _guardarFavoritas();
            emit cambio();
            if (ahora && !antes && alAnadirFavorita) alAnadirFavorita(song);
        }
        co_return ahora;
    } catch (...) {
        fallo = std::current_exception();
    }
    if (self && gen == _generacion) {
        _ponerFavorita(id, antes, posicion);
        _guardarFavoritas();
        emit cambio();
    }
    std::rethrow_exception(fallo);
}

void Session::_guardarUsuario(const User& usuario) {
    _usuario = usuario;
    if (auto* prefs = _almacen())
        prefs->ponerTexto(clave(Claves::usuario), QString::fromUtf8(usuario.toJsonTexto()));
    emit cambio();
}

void Session::_guardarFavoritas() {
    auto* prefs = _almacen();
    if (!prefs) return;
    QStringList textos;
    textos.reserve(_orden.size());
    for (qint64 id : _orden)
        textos.append(QString::number(id));
    prefs->ponerTextos(clave(Claves::favoritas), textos);
}

void Session::_ponerFavorita(qint64 id, bool es, qsizetype posicion) {
    if (es == _favoritas.contains(id)) return;
    if (es) {
        _favoritas.insert(id);
        // A rolled-back removal returns to where it was.
        if (posicion >= 0 && posicion <= _orden.size()) {
            _orden.insert(posicion, id);
        } else {
            _orden.append(id);
        }
    } else {
        _favoritas.remove(id);
        _orden.removeOne(id);
    }
}

void Session::_reemplazarFavoritas(const QList<qint64>& ids) {
    _favoritas.clear();
    _orden.clear();
    for (qint64 id : ids)
        _ponerFavorita(id, true);
}

QCoro::Task<> Session::_guardarToken(QString token) {
    QPointer<Session> self(this);
    QString porque = QStringLiteral("no hay almacén seguro en esta plataforma");
    if (auto* seguro = almacenSeguro()) {
        try {
            co_await seguro->escribir(clave(Claves::token), token);
            if (self) _soloEnMemoria = false;
            co_return;
        } catch (const std::exception& e) {
            porque = QString::fromUtf8(e.what());
        }
    }
    if (!self) co_return;
    // Never a plain-file fallback: the sign-in lasts for this run only.
    qDebug() << "Sesión: la sesión no se guardará en el llavero:" << porque;
    _soloEnMemoria = true;
    if (!_avisado) {
        _avisado = true;
        emit avisoLlavero(textoSinLlavero());
    }
}

}  // namespace lunavox
