/*
 * Compiles, binds and steps SQLite statements over one connection, turning failed SQLite calls
 * into ErrorBaseDatos. A Sentencia is bound from index 1, stepped with fila() and read from column
 * 0 while a row is current. Transactions are plain SQL on that same connection, so they cover
 * every statement run on it meanwhile.
 */
#include "basedatos.h"

namespace servicio {

Sentencia::Sentencia(sqlite3* db, std::string_view sql) : _db(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &_st, nullptr) != SQLITE_OK)
        throw ErrorBaseDatos(std::string("SQL: ") + sqlite3_errmsg(db));
}

Sentencia::~Sentencia() {
    if (_st) sqlite3_finalize(_st);
}

static void comprobar(sqlite3* db, int rc) {
    if (rc != SQLITE_OK) throw ErrorBaseDatos(std::string("SQL bind: ") + sqlite3_errmsg(db));
}

Sentencia& Sentencia::bindEntero(int i, int64_t v) {
    comprobar(_db, sqlite3_bind_int64(_st, i, v));
    return *this;
}
Sentencia& Sentencia::bind(int i, double v) {
    comprobar(_db, sqlite3_bind_double(_st, i, v));
    return *this;
}
Sentencia& Sentencia::bind(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may die before the
    // statement is stepped.
    comprobar(_db, sqlite3_bind_text(_st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
}
Sentencia& Sentencia::bind(int i, std::nullptr_t) {
    comprobar(_db, sqlite3_bind_null(_st, i));
    return *this;
}

bool Sentencia::fila() {
    int rc = sqlite3_step(_st);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw ErrorBaseDatos(std::string("SQL step: ") + sqlite3_errmsg(_db));
}

void Sentencia::ejecutar() {
    while (fila()) {
    }
}

void Sentencia::reiniciar() {
    sqlite3_reset(_st);
    // A reset alone keeps the old values; after clearing, a parameter not bound again reads as
    // NULL.
    sqlite3_clear_bindings(_st);
}

std::string Sentencia::texto(int c) const {
    const unsigned char* p = sqlite3_column_text(_st, c);
    if (!p) return {};
    // The byte count is asked for after the text conversion and keeps embedded zero bytes.
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(_st, c)));
}

BaseDatos::BaseDatos(const std::string& ruta) {
    // NOMUTEX drops SQLite's own connection lock, so threads sharing it must hold bloquear().
    if (sqlite3_open_v2(ruta.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string m = _db ? sqlite3_errmsg(_db) : "sin memoria";
        // A failed open can still leave a handle, and the destructor won't run after this throw.
        if (_db) sqlite3_close(_db);
        _db = nullptr;
        throw ErrorBaseDatos("No se pudo abrir la base de datos " + ruta + ": " + m);
    }
    sqlite3_busy_timeout(_db, 5000);
    ejecutarFijo("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

BaseDatos::~BaseDatos() {
    if (_db) sqlite3_close(_db);
}

void BaseDatos::ejecutarFijo(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string m = error ? error : "?";
        sqlite3_free(error);
        throw ErrorBaseDatos("SQL: " + m);
    }
}

BaseDatos::Transaccion::Transaccion(BaseDatos& db) : _db(db) {
    // IMMEDIATE takes the write lock now rather than at the first write; a nested BEGIN throws.
    _db.ejecutarFijo("BEGIN IMMEDIATE");
}

BaseDatos::Transaccion::~Transaccion() {
    if (!_hecha) {
        try {
            _db.ejecutarFijo("ROLLBACK");
        } catch (...) {
        }
    }
}

void BaseDatos::Transaccion::confirmar() {
    _db.ejecutarFijo("COMMIT");
    // Set only after COMMIT succeeds, so a throwing COMMIT still leads to ROLLBACK.
    _hecha = true;
}

}  // namespace servicio
