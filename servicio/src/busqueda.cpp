#include "busqueda.h"

#include <algorithm>

#include "basedatos.h"

namespace servicio {

namespace {

// An index's row id. In the catalogue indexes it packs the popularity above
// the record's id (kept in the low 32 bits, reversed so that ties come out by
// ascending id), so that reading the index by descending row id reads the
// most popular first; a play changes the popularity and so the row id.
constexpr const char* kDesplazamiento = "4294967296";
constexpr const char* kMascara = "4294967295";
constexpr int64_t kMascaraId = 4294967295LL;

// Each index: its name, the table it follows, the record's title (what ranks
// first) and its popularity as column expressions where "@" stands for the
// row ("new.", "old." or nothing), and the columns these are made of. The
// second indexed column is the table's folded `busqueda` text: everything
// searchable, title included. Tables without popularity (playlists, users:
// few, and made by people) are keyed by id and ranked by their own queries.
struct Indice {
    const char* nombre;
    const char* tabla;
    const char* titulo;
    const char* popularidad;
    const char* columnas;
};

constexpr Indice kIndices[] = {
    {"songs_fts", "songs", "@title", "@plays", "title, busqueda, plays"},
    {"artists_fts", "artists", "@name", "@plays", "name, busqueda, plays"},
    {"albums_fts", "albums", "@title", "COALESCE(@year, 0)", "title, busqueda, year"},
    {"playlists_fts", "playlists", "@title", nullptr, "title, busqueda"},
    {"users_fts", "users", "@display_name || ' ' || @username", nullptr, "display_name, username, busqueda"},
};

const Indice& indiceDe(Catalogo c) {
    switch (c) {
        case Catalogo::Canciones:
            return kIndices[0];
        case Catalogo::Artistas:
            return kIndices[1];
        case Catalogo::Albumes:
            break;
    }
    return kIndices[2];
}

std::string sobre(const char* plantilla, const std::string& fila) {
    std::string r;
    for (const char* c = plantilla; *c; ++c) {
        if (*c == '@')
            r += fila;
        else
            r += *c;
    }
    return r;
}

std::string clave(const Indice& i, const std::string& fila) {
    if (!i.popularidad) return fila + "id";
    return "(" + sobre(i.popularidad, fila) + ") * " + kDesplazamiento + " + (" + kMascara + " - " + fila +
           "id)";
}

bool existeTabla(BaseDatos& db, const std::string& nombre) {
    auto st = db.preparar("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.con(nombre);
    return st.fila();
}

// A word character for splitting the query: ASCII letters and digits, and any
// byte of a multi-byte UTF-8 sequence (accented letters, kana, kanji), which
// the index's tokenizer also treats as part of a word.
bool deLaPalabra(unsigned char c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A quoted string is a literal to the index. Words hold no ASCII punctuation,
// so no quote can end one early.
std::string literal(std::string_view palabra) {
    return "\"" + std::string(palabra) + "\"";
}

}  // namespace

void crearIndicesBusqueda(BaseDatos& db) {
    for (const Indice& i : kIndices) {
        const std::string n = i.nombre, t = i.tabla;
        const bool nuevo = !existeTabla(db, n);
        const std::string insertar = "INSERT INTO " + n + "(rowid, titulo, todo) VALUES (" +
                                     clave(i, "new.") + ", " + sobre(i.titulo, "new.") + ", new.busqueda);";
        const std::string borrar = "DELETE FROM " + n + " WHERE rowid = " + clave(i, "old.") + ";";
        // Only changes of what the index holds reach it. The tokenizer folds
        // case and strips diacritics ("Kaitō" is indexed as "kaito"); the
        // prefix indexes keep short word prefixes cheap.
        const std::string sql = "CREATE VIRTUAL TABLE IF NOT EXISTS " + n +
                                " USING fts5(titulo, todo, tokenize = 'unicode61 remove_diacritics 2', "
                                "prefix = '1 2 3');"
                                "CREATE TRIGGER IF NOT EXISTS " +
                                n + "_ai AFTER INSERT ON " + t + " BEGIN " + insertar +
                                " END;"
                                "CREATE TRIGGER IF NOT EXISTS " +
                                n + "_ad AFTER DELETE ON " + t + " BEGIN " + borrar +
                                " END;"
                                "CREATE TRIGGER IF NOT EXISTS " +
                                n + "_au AFTER UPDATE OF " + i.columnas + " ON " + t + " BEGIN " + borrar +
                                " " + insertar + " END;";
        db.ejecutarFijo(sql.c_str());
        if (nuevo) {
            const std::string llenar = "INSERT INTO " + n + "(rowid, titulo, todo) SELECT " + clave(i, "") +
                                       ", " + sobre(i.titulo, "") + ", busqueda FROM " + t + ";";
            db.ejecutarFijo(llenar.c_str());
        }
    }
}

ExpresionesBusqueda expresionesBusqueda(std::string_view consulta) {
    std::vector<std::string_view> palabras;
    size_t i = 0;
    while (i < consulta.size()) {
        while (i < consulta.size() && !deLaPalabra(static_cast<unsigned char>(consulta[i])))
            ++i;
        size_t j = i;
        while (j < consulta.size() && deLaPalabra(static_cast<unsigned char>(consulta[j])))
            ++j;
        if (j > i) palabras.push_back(consulta.substr(i, j - i));
        i = j;
    }
    ExpresionesBusqueda e;
    if (palabras.empty()) return e;
    std::string principio;
    for (size_t k = 0; k < palabras.size(); ++k) {
        if (k) {
            e.todas += ' ';
            principio += " + ";
        }
        e.todas += literal(palabras[k]) + "*";
        principio += literal(palabras[k]) + (k + 1 == palabras.size() ? "*" : "");
    }
    e.enTitulo = "{titulo} : (" + e.todas + ")";
    e.alPrincipio = "{titulo} : ^" + principio;
    return e;
}

std::vector<int64_t> mejoresResultados(BaseDatos& db, Catalogo c, const ExpresionesBusqueda& e, int limite) {
    std::vector<int64_t> ids;
    if (e.vacia() || limite <= 0) return ids;
    const Indice& i = indiceDe(c);
    const std::string sql = std::string("SELECT rowid FROM ") + i.nombre + " WHERE " + i.nombre +
                            " MATCH ? ORDER BY rowid DESC LIMIT ?";
    // Each tier holds the one before it, so the best `limite` of each, minus
    // those already taken, complete the list.
    for (const std::string* expresion : {&e.alPrincipio, &e.enTitulo, &e.todas}) {
        auto st = db.preparar(sql);
        st.con(*expresion, limite);
        while (st.fila() && static_cast<int>(ids.size()) < limite) {
            const int64_t id = kMascaraId - (st.entero(0) & kMascaraId);
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
        if (static_cast<int>(ids.size()) >= limite) break;
    }
    return ids;
}

std::string listaJson(const std::vector<int64_t>& ids) {
    std::string r = "[";
    for (size_t k = 0; k < ids.size(); ++k) {
        if (k) r += ',';
        r += std::to_string(ids[k]);
    }
    return r + "]";
}

}  // namespace servicio
