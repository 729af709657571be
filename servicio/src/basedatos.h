// A thin RAII layer over SQLite. Every statement that carries outside input
// goes through Sentencia with bound values; text is never spliced into SQL.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace servicio {

class ErrorBaseDatos : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Sentencia {
public:
    Sentencia(sqlite3* db, std::string_view sql);
    ~Sentencia();
    Sentencia(const Sentencia&) = delete;
    Sentencia& operator=(const Sentencia&) = delete;
    Sentencia(Sentencia&& o) noexcept : _db(o._db), _st(o._st) { o._st = nullptr; }

    Sentencia& bindEntero(int i, int64_t v);
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Sentencia& bind(int i, T v) {
        return bindEntero(i, static_cast<int64_t>(v));
    }
    Sentencia& bind(int i, double v);
    Sentencia& bind(int i, std::string_view v);
    Sentencia& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
    Sentencia& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
    Sentencia& bind(int i, std::nullptr_t);
    Sentencia& bind(int i, bool v) { return bindEntero(i, v ? 1 : 0); }
    template <class T>
    Sentencia& bind(int i, const std::optional<T>& v) {
        if (v) return bind(i, *v);
        return bind(i, nullptr);
    }
    // Binds the arguments to parameters 1..n in order.
    template <class... A>
    Sentencia& con(const A&... a) {
        int i = 1;
        (bind(i++, a), ...);
        return *this;
    }

    // One step: true when a row is ready, false when the statement is done.
    bool fila();
    void ejecutar();
    void reiniciar();

    int64_t entero(int c) const { return sqlite3_column_int64(_st, c); }
    double real(int c) const { return sqlite3_column_double(_st, c); }
    bool nulo(int c) const { return sqlite3_column_type(_st, c) == SQLITE_NULL; }
    bool esEntero(int c) const { return sqlite3_column_type(_st, c) == SQLITE_INTEGER; }
    std::string texto(int c) const;
    std::optional<int64_t> enteroOpt(int c) const {
        if (nulo(c)) return std::nullopt;
        return entero(c);
    }
    std::optional<std::string> textoOpt(int c) const {
        if (nulo(c)) return std::nullopt;
        return texto(c);
    }

private:
    sqlite3* _db;
    sqlite3_stmt* _st = nullptr;
};

class BaseDatos {
public:
    explicit BaseDatos(const std::string& ruta);
    ~BaseDatos();
    BaseDatos(const BaseDatos&) = delete;
    BaseDatos& operator=(const BaseDatos&) = delete;

    Sentencia preparar(std::string_view sql) { return Sentencia(_db, sql); }
    // Runs fixed SQL written in this program (schema, pragmas); never outside input.
    void ejecutarFijo(const char* sql);
    int64_t ultimoId() const { return sqlite3_last_insert_rowid(_db); }
    int cambios() const { return sqlite3_changes(_db); }

    // One connection serves every request thread; this lock serialises them.
    std::unique_lock<std::mutex> bloquear() { return std::unique_lock<std::mutex>(_cerrojo); }

    class Transaccion {
    public:
        explicit Transaccion(BaseDatos& db);
        ~Transaccion();
        void confirmar();

    private:
        BaseDatos& _db;
        bool _hecha = false;
    };

private:
    sqlite3* _db = nullptr;
    std::mutex _cerrojo;
};

}  // namespace servicio
