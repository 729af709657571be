#include "mpv_dinamico.h"

#include <dlfcn.h>
#include <qcoro/qcorosignal.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <thread>

namespace lunavox::linux_ {

namespace {

// The soname of the API our headers describe: another major version would not
// keep their promises.
constexpr char kBiblioteca[] = "libmpv.so.2";

// Tells the main thread that a worker has finished opening the library.
class Aviso : public QObject {
    Q_OBJECT
signals:
    void terminada();
};

struct Estado {
    std::once_flag una;
    std::atomic<bool> terminada{false};  // the opening is over, well or not
    std::atomic<bool> lanzada{false};    // a worker has been started
    // Written once, before `terminada`.
    FuncionesMpv f{};
    bool ok = false;
    QString error;
    Aviso* aviso = nullptr;  // main thread only
};

// Never destroyed: a worker may still be opening the library while the
// process exits.
Estado& estado() {
    static Estado* e = new Estado;
    return *e;
}

template <typename F>
bool resolver(void* biblioteca, const char* nombre, F& destino, const char*& falta) {
    void* s = dlsym(biblioteca, nombre);
    if (!s) {
        falta = nombre;
        return false;
    }
    destino = reinterpret_cast<F>(s);
    return true;
}

void abrir(Estado& e) {
    void* b = dlopen(kBiblioteca, RTLD_NOW | RTLD_LOCAL);
    if (!b) {
        const char* por = dlerror();
        qDebug().noquote() << "mpv: no se pudo abrir" << kBiblioteca << ":" << (por ? por : "");
        e.error =
            QStringLiteral("no está instalada la biblioteca de audio (%1)").arg(QLatin1String(kBiblioteca));
        e.terminada.store(true, std::memory_order_release);
        return;
    }
    FuncionesMpv& f = e.f;
    const char* falta = nullptr;
    const bool ok = resolver(b, "mpv_create", f.create, falta) &&
                    resolver(b, "mpv_initialize", f.initialize, falta) &&
                    resolver(b, "mpv_terminate_destroy", f.terminate_destroy, falta) &&
                    resolver(b, "mpv_set_option_string", f.set_option_string, falta) &&
                    resolver(b, "mpv_error_string", f.error_string, falta) &&
                    resolver(b, "mpv_request_log_messages", f.request_log_messages, falta) &&
                    resolver(b, "mpv_observe_property", f.observe_property, falta) &&
                    resolver(b, "mpv_set_wakeup_callback", f.set_wakeup_callback, falta) &&
                    resolver(b, "mpv_wait_event", f.wait_event, falta) &&
                    resolver(b, "mpv_get_property", f.get_property, falta) &&
                    resolver(b, "mpv_set_property_async", f.set_property_async, falta) &&
                    resolver(b, "mpv_command_async", f.command_async, falta) &&
                    resolver(b, "mpv_command_node", f.command_node, falta) &&
                    resolver(b, "mpv_free_node_contents", f.free_node_contents, falta);
    if (!ok) {
        qDebug().noquote() << "mpv:" << kBiblioteca << "no tiene" << falta;
        e.error = QStringLiteral("la biblioteca de audio instalada (%1) es de otra versión")
                      .arg(QLatin1String(kBiblioteca));
        f = {};
        dlclose(b);
    }
    e.ok = ok;
    e.terminada.store(true, std::memory_order_release);
}

// Watches for the first paint of any widget, then starts the opening once
// that frame is out.
class VigiaPrimerFotograma : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* ev) override {
        if (ev->type() == QEvent::Paint && !_visto) {
            _visto = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                precargarMpv();
                deleteLater();
            });
        }
        return false;
    }

private:
    bool _visto = false;
};

}  // namespace

const FuncionesMpv* funcionesMpv() {
    Estado& e = estado();
    std::call_once(e.una, abrir, std::ref(e));
    return e.ok ? &e.f : nullptr;
}

QString errorCargaMpv() {
    Estado& e = estado();
    return e.terminada.load(std::memory_order_acquire) ? e.error : QString();
}

void precargarMpv() {
    Estado& e = estado();
    if (e.terminada.load(std::memory_order_acquire) || e.lanzada.exchange(true)) return;
    // The notice lives on the main thread, made before the worker can need it.
    if (!e.aviso && qApp) {
        e.aviso = new Aviso;
        e.aviso->moveToThread(qApp->thread());
    }
    Aviso* aviso = e.aviso;
    std::thread([aviso] {
        Estado& e = estado();
        std::call_once(e.una, abrir, std::ref(e));
        if (aviso) QMetaObject::invokeMethod(aviso, &Aviso::terminada, Qt::QueuedConnection);
    }).detach();
}

QCoro::Task<const FuncionesMpv*> cargarMpv() {
    Estado& e = estado();
    if (!e.terminada.load(std::memory_order_acquire)) {
        if (!qApp || QThread::currentThread() != qApp->thread()) co_return funcionesMpv();
        precargarMpv();
        // The worker tells the main thread through a queued call, so the
        // notice cannot come between the check below and the wait.
        if (e.aviso && !e.terminada.load(std::memory_order_acquire))
            co_await qCoro(e.aviso, &Aviso::terminada);
    }
    co_return funcionesMpv();
}

void precargarMpvTrasPrimerFotograma() {
    static bool instalada = false;
    if (instalada || !qApp) return;
    instalada = true;
    qApp->installEventFilter(new VigiaPrimerFotograma);
}

}  // namespace lunavox::linux_

#include "mpv_dinamico.moc"
