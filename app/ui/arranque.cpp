#include "arranque.h"

#include <qcoro/qcorosignal.h>
#include <QDebug>
#include <exception>
#include <memory>

#include "lanzar.h"
#include "ui/animacion.h"
#include "ui/intro.h"

namespace lunavox::ui {

namespace {

constexpr char kPreparando[] = "Preparando tu música…";
constexpr char kHola[] = "Hola de nuevo, %1";
constexpr char kSinConexion[] = "Sin conexión: tus descargas siguen disponibles";

// The meeting point of operations run together: it hears each end, and the
// limit. It lives until the last of them is over, even past the limit.
class Reunion : public QObject {
    Q_OBJECT
public:
    int pendientes = 0;
    bool agotada = false;
    std::exception_ptr error;
    void terminarUna() {
        if (--pendientes == 0 && !agotada) emit fin();
    }
signals:
    void fin();
};

QCoro::Task<> vigilar(std::shared_ptr<Reunion> reunion, std::function<QCoro::Task<>()> paso) {
    try {
        co_await paso();
    } catch (...) {
        if (!reunion->error) reunion->error = std::current_exception();
    }
    reunion->terminarUna();
}

// Waits for all of `pasos` at most `limiteMs`. False when the limit came first
// (the operations go on in the background); the first failure is rethrown
// once all have ended.
QCoro::Task<bool> todasConLimite(std::vector<std::function<QCoro::Task<>()>> pasos, int limiteMs,
                                 std::function<void()> alAgotarse = {}) {
    auto reunion = std::make_shared<Reunion>();
    for (auto& p : pasos)
        if (p) ++reunion->pendientes;
    if (reunion->pendientes == 0) co_return true;
    Reunion* r = reunion.get();
    Reloj::i().despues(limiteMs, r, [r, alAgotarse] {
        if (r->pendientes > 0 && !r->agotada) {
            r->agotada = true;
            if (alAgotarse) alAgotarse();
            emit r->fin();
        }
    });
    for (auto& p : pasos)
        if (p) lanzar("Intro", vigilar(reunion, p));
    // Steps that ended at once are already counted; the others end through `fin`,
    // which is emitted at most once.
    if (r->pendientes > 0) co_await qCoro(r, &Reunion::fin);
    if (r->agotada) co_return false;
    if (r->error) std::rethrow_exception(r->error);
    co_return true;
}

// How the local part went, shared with it since it may outlive the wait.
struct EstadoLocal {
    bool tarde = false;  // the intro stopped waiting for it
};

std::vector<std::function<QCoro::Task<>()>> losTres(const PasosArranque& pasos) {
    std::vector<std::function<QCoro::Task<>()>> juntos;
    juntos.push_back(pasos.iniciarAudio);
    juntos.push_back(pasos.refrescarSesion);
    juntos.push_back(pasos.cargarPortada);
    return juntos;
}

// What is read from disk: downloads, then the stored session. A part that
// cannot be read costs only itself: the next one is still read, and the engine
// still starts. When the intro has stopped waiting for it, it goes on with the
// rest by itself.
QCoro::Task<> parteLocal(QPointer<Intro> intro, PasosArranque pasos, std::shared_ptr<EstadoLocal> estado) {
    try {
        if (pasos.cargarDescargas) co_await pasos.cargarDescargas();
    } catch (...) {
        registrarFallo("Intro", std::current_exception());
    }
    try {
        if (pasos.cargarSesion) co_await pasos.cargarSesion();
    } catch (...) {
        registrarFallo("Intro", std::current_exception());
    }
    if (pasos.nombreUsuario) {
        if (const auto nombre = pasos.nombreUsuario(); nombre && intro)
            intro->ponerEstado(QString::fromUtf8(kHola).arg(*nombre));
    }
    if (estado->tarde) {
        try {
            auto tres = losTres(pasos);
            co_await todasConLimite(std::move(tres), kLimiteCargaMs);
        } catch (...) {
            registrarFallo("Intro", std::current_exception());
        }
    }
}

}  // namespace

QCoro::Task<> cargarDuranteIntro(QPointer<Intro> intro, PasosArranque pasos) {
    Reloj& reloj = Reloj::i();
    const qint64 inicio = reloj.ahora();
    if (intro) intro->ponerEstado(QString::fromUtf8(kPreparando));

    // The disk should answer at once; a keyring that never does must not keep
    // the program behind its intro, so the local part gets the same limit.
    auto estado = std::make_shared<EstadoLocal>();
    std::vector<std::function<QCoro::Task<>()>> local;
    local.push_back([intro, pasos, estado] { return parteLocal(intro, pasos, estado); });
    // Arguments are named before the co_await: g++ 12 destroys temporaries
    // built in a co_await's argument list twice.
    std::function<void()> alAgotarse = [estado] { estado->tarde = true; };
    const bool aTiempo = co_await todasConLimite(std::move(local), kLimiteCargaMs, std::move(alAgotarse));
    // The home feed needs neither the downloads nor the stored session, and the
    // home tab shows nothing but a spinner until it has one: it is loaded even
    // when the local part is still hanging (the late local part loads it again,
    // then with the session).
    if (!aTiempo) {
        qDebug().noquote() << "Intro: la carga local no ha terminado a tiempo; sigue por detrás";
        if (pasos.cargarPortada) lanzar("Intro", pasos.cargarPortada());
    } else {
        try {
            // A time-out is no failure: the three go on and fill in later.
            auto tres = losTres(pasos);
            co_await todasConLimite(std::move(tres), kLimiteCargaMs);
        } catch (...) {
            registrarFallo("Intro", std::current_exception());
        }
    }

    if (pasos.portadaConError && pasos.portadaConError() && intro)
        intro->ponerEstado(QString::fromUtf8(kSinConexion));

    const qint64 restante = kMinimoIntroMs - (reloj.ahora() - inicio);
    if (restante > 0) co_await esperar(restante);

    if (!intro || !intro->isVisible()) co_return;
    intro->marcarListo();
    if (pasos.reanudar) pasos.reanudar();
    co_await intro->salir();
}

}  // namespace lunavox::ui

#include "arranque.moc"
