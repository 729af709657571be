#include "almacen_llavero.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#include <memory>

#include "identidad.h"

namespace lunavox::linux_ {

namespace {

using plataforma::ErrorAlmacenSeguro;

struct Resultado {
    QKeychain::Error error = QKeychain::NoError;
    QString texto;  // the platform's explanation of a failure
    QString valor;  // what a read found
};

// Runs a job to its end. Jobs delete themselves after `finished`, so everything
// is copied out inside the handler, which is connected before the job starts in
// case a backend finishes at once.
template <class Trabajo>
QCoro::Task<Resultado> ejecutar(Trabajo* trabajo) {
    auto resultado = std::make_shared<Resultado>();
    auto terminado = std::make_shared<bool>(false);
    QObject::connect(trabajo, &QKeychain::Job::finished, trabajo, [resultado, terminado](QKeychain::Job* j) {
        resultado->error = j->error();
        resultado->texto = j->errorString();
        if constexpr (std::is_same_v<Trabajo, QKeychain::ReadPasswordJob>) {
            if (j->error() == QKeychain::NoError)
                resultado->valor = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
        }
        *terminado = true;
    });
    trabajo->start();
    if (!*terminado) co_await qCoro(trabajo, &QKeychain::Job::finished);
    co_return std::move(*resultado);
}

// The Secret Service backend reports an absent daemon or bus as OtherError
// (with the D-Bus explanation) rather than NoBackendAvailable, so both mean
// that no keyring can be used here.
[[noreturn]] void fallar(const Resultado& r) {
    using T = ErrorAlmacenSeguro::Tipo;
    switch (r.error) {
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
        case QKeychain::OtherError:
            throw ErrorAlmacenSeguro(T::SinLlavero, r.texto);
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            throw ErrorAlmacenSeguro(T::Denegado, r.texto);
        default:
            throw ErrorAlmacenSeguro(T::Otro, r.texto);
    }
}

template <class Trabajo>
Trabajo* nuevo(const QString& servicio, const QString& clave) {
    auto* t = new Trabajo(servicio);
    t->setAutoDelete(true);
    t->setInsecureFallback(false);
    t->setKey(clave);
    return t;
}

}  // namespace

AlmacenLlavero::AlmacenLlavero() : AlmacenLlavero(QString::fromLatin1(kIdEscritorio)) {}

AlmacenLlavero::AlmacenLlavero(QString servicio) : _servicio(std::move(servicio)) {}

QCoro::Task<std::optional<QString>> AlmacenLlavero::leer(QString clave) {
    const Resultado r = co_await ejecutar(nuevo<QKeychain::ReadPasswordJob>(_servicio, clave));
    if (r.error == QKeychain::EntryNotFound) co_return std::nullopt;
    if (r.error != QKeychain::NoError) fallar(r);
    co_return r.valor;
}

QCoro::Task<> AlmacenLlavero::escribir(QString clave, QString valor) {
    auto* t = nuevo<QKeychain::WritePasswordJob>(_servicio, clave);
    t->setTextData(valor);
    const Resultado r = co_await ejecutar(t);
    if (r.error != QKeychain::NoError) fallar(r);
}

QCoro::Task<> AlmacenLlavero::borrar(QString clave) {
    const Resultado r = co_await ejecutar(nuevo<QKeychain::DeletePasswordJob>(_servicio, clave));
    if (r.error == QKeychain::NoError || r.error == QKeychain::EntryNotFound) co_return;
    fallar(r);
}

}  // namespace lunavox::linux_
