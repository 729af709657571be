#include "mpv_dinamico.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <qcoro/qcorosignal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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
    // Joined before the process unloads its libraries: an exit that ran while
    // the worker was still inside dlopen would tear down libraries it is
    // initialising (a double free, or GLib registering its types twice).
    std::mutex mutexTrabajador;
    std::thread trabajador;
};

// Never destroyed, so that the exit hooks below can still reach it.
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

// --- Opening libmpv one library at a time ----------------------------------
//
// One dlopen of libmpv maps and initialises some two hundred libraries while
// holding the loader's lock, a few hundred milliseconds during which the main
// thread cannot start a thread (Qt's painting and network do) nor use a new
// library either. Opened one at a time, deepest first, each step holds the lock
// for a few milliseconds. The order is only a help: the final dlopen by name
// still does the loading the loader would do, so whatever is not found here
// (a path given by LD_LIBRARY_PATH or a library's own RUNPATH, a library the
// cache lists for a particular CPU) is simply left to it.

// A file mapped read-only.
class Mapa {
public:
    explicit Mapa(const std::string& ruta) {
        const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                _p = static_cast<const char*>(p);
                _n = size_t(st.st_size);
            }
        }
        ::close(fd);
    }
    ~Mapa() {
        if (_p) ::munmap(const_cast<char*>(_p), _n);
    }
    Mapa(const Mapa&) = delete;
    Mapa& operator=(const Mapa&) = delete;

    // `n` bytes at `desde`, or null when they are not all in the file.
    const char* en(uint64_t desde, uint64_t n) const {
        if (!_p || desde > _n || n > _n - desde) return nullptr;
        return _p + desde;
    }
    // A NUL-terminated string at `desde`.
    const char* texto(uint64_t desde) const {
        if (!_p || desde >= _n || !std::memchr(_p + desde, 0, _n - desde)) return nullptr;
        return _p + desde;
    }

private:
    const char* _p = nullptr;
    size_t _n = 0;
};

// The loader's cache: library name -> path, for this machine's own kind of
// library. Names the cache gives for particular CPUs (hwcaps) are left out, so
// that the loader keeps choosing among them.
std::unordered_map<std::string, std::string> leerCache() {
    std::unordered_map<std::string, std::string> rutas;
#if defined(__x86_64__)
    constexpr int32_t kTipo = 0x0303;  // libc6, x86-64
    Mapa cache("/etc/ld.so.cache");
    constexpr char kMagia[] = "glibc-ld.so.cache1.1";
    constexpr uint64_t kCabecera = 48, kEntrada = 24;
    const char* c = cache.en(0, kCabecera);
    if (!c || std::memcmp(c, kMagia, sizeof kMagia - 1) != 0) return rutas;
    uint32_t n = 0;
    std::memcpy(&n, c + 20, 4);
    std::set<std::string> porCpu;
    for (uint64_t i = 0; i < n; ++i) {
        const char* e = cache.en(kCabecera + i * kEntrada, kEntrada);
        if (!e) break;
        int32_t flags;
        uint32_t clave, valor;
        uint64_t hwcap;
        std::memcpy(&flags, e, 4);
        std::memcpy(&clave, e + 4, 4);
        std::memcpy(&valor, e + 8, 4);
        std::memcpy(&hwcap, e + 16, 8);
        const char* nombre = cache.texto(clave);
        const char* ruta = cache.texto(valor);
        if (!nombre || !ruta || flags != kTipo) continue;
        if (hwcap != 0) {
            porCpu.insert(nombre);
            continue;
        }
        rutas.emplace(nombre, ruta);  // the first entry for a name is the one used
    }
    for (const std::string& nombre : porCpu)
        rutas.erase(nombre);
#endif
    return rutas;
}

// The libraries an ELF file needs; empty, with `propia` set, when it says
// where to look for them itself (RPATH, RUNPATH).
std::vector<std::string> necesarias(const std::string& ruta, bool& propia) {
    std::vector<std::string> nombres;
    propia = false;
#if defined(__x86_64__)
    Mapa f(ruta);
    const auto* h = reinterpret_cast<const Elf64_Ehdr*>(f.en(0, sizeof(Elf64_Ehdr)));
    if (!h || std::memcmp(h->e_ident, ELFMAG, SELFMAG) != 0 || h->e_ident[EI_CLASS] != ELFCLASS64 ||
        h->e_machine != EM_X86_64 || h->e_phentsize != sizeof(Elf64_Phdr))
        return nombres;
    const auto* ph =
        reinterpret_cast<const Elf64_Phdr*>(f.en(h->e_phoff, uint64_t(h->e_phnum) * sizeof(Elf64_Phdr)));
    if (!ph) return nombres;
    const Elf64_Phdr* dinamica = nullptr;
    for (int i = 0; i < h->e_phnum; ++i)
        if (ph[i].p_type == PT_DYNAMIC) dinamica = &ph[i];
    if (!dinamica) return nombres;
    const uint64_t cuantas = dinamica->p_filesz / sizeof(Elf64_Dyn);
    const auto* d = reinterpret_cast<const Elf64_Dyn*>(f.en(dinamica->p_offset, cuantas * sizeof(Elf64_Dyn)));
    if (!d) return nombres;
    // The string table is given by address: find it in the file.
    uint64_t tabla = 0;
    for (uint64_t i = 0; i < cuantas && d[i].d_tag != DT_NULL; ++i)
        if (d[i].d_tag == DT_STRTAB) tabla = d[i].d_un.d_ptr;
    uint64_t desplazamiento = 0;
    bool hallada = false;
    for (int i = 0; i < h->e_phnum && !hallada; ++i) {
        if (ph[i].p_type == PT_LOAD && tabla >= ph[i].p_vaddr && tabla - ph[i].p_vaddr < ph[i].p_filesz) {
            desplazamiento = tabla - ph[i].p_vaddr + ph[i].p_offset;
            hallada = true;
        }
    }
    if (!hallada) return nombres;
    for (uint64_t i = 0; i < cuantas && d[i].d_tag != DT_NULL; ++i) {
        if (d[i].d_tag == DT_RPATH || d[i].d_tag == DT_RUNPATH) {
            propia = true;
            return {};
        }
        if (d[i].d_tag != DT_NEEDED) continue;
        if (const char* n = f.texto(desplazamiento + d[i].d_un.d_val)) nombres.emplace_back(n);
    }
#endif
    return nombres;
}

// Opens what `nombre` needs, deepest first, and then `nombre` itself.
void abrirPorPartes(const std::string& nombre, const std::unordered_map<std::string, std::string>& cache,
                    std::set<std::string>& vistas) {
    if (!vistas.insert(nombre).second) return;
    // Already in the process (libc, Qt's own dependencies...): nothing to do.
    if (void* ya = dlopen(nombre.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(ya);
        return;
    }
    const auto ruta = cache.find(nombre);
    if (ruta == cache.end()) return;  // left to the loader
    bool propia = false;
    for (const std::string& n : necesarias(ruta->second, propia))
        abrirPorPartes(n, cache, vistas);
    // Opened by name, so that the loader still chooses the file; its
    // dependencies are in place by now.
    dlopen(nombre.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void esperarTrabajador() {
    Estado& e = estado();
    std::lock_guard bloqueo(e.mutexTrabajador);
    if (e.trabajador.joinable() && e.trabajador.get_id() != std::this_thread::get_id()) e.trabajador.join();
}

void prepararPorPartes() {
    // Paths given from outside change where the loader looks: leave it all to it.
    if (qEnvironmentVariableIsSet("LD_LIBRARY_PATH")) return;
    const auto cache = leerCache();
    if (cache.empty()) return;
    std::set<std::string> vistas;
    abrirPorPartes(kBiblioteca, cache, vistas);
}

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
    {
        std::lock_guard bloqueo(e.mutexTrabajador);
        e.trabajador = std::thread([aviso] {
            Estado& e = estado();
            prepararPorPartes();
            std::call_once(e.una, abrir, std::ref(e));
            if (aviso) QMetaObject::invokeMethod(aviso, &Aviso::terminada, Qt::QueuedConnection);
        });
    }
    // While Qt is still whole (the application object going away), and again
    // at exit for a process that never had one or left without destroying it.
    if (qApp) qAddPostRoutine(esperarTrabajador);
    std::atexit(esperarTrabajador);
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

}  // namespace lunavox::linux_

#include "mpv_dinamico.moc"
