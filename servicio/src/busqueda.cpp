#include "busqueda.h"

#include "basedatos.h"

namespace servicio {

namespace {

// Each index: its name, the table it follows, and the record's title (what
// ranks first) as a column expression, also written over the trigger's new
// row. The second column is the table's folded `busqueda` text: everything
// searchable, title included.
struct Indice {
    const char* nombre;
    const char* tabla;
    const char* titulo;
    const char* tituloNuevo;
    const char* columnas;  // the ones the two columns are made of
};

constexpr Indice kIndices[] = {
    {"songs_fts", "songs", "title", "new.title", "title, busqueda"},
    {"artists_fts", "artists", "name", "new.name", "name, busqueda"},
    {"albums_fts", "albums", "title", "new.title", "title, busqueda"},
    {"playlists_fts", "playlists", "title", "new.title", "title, busqueda"},
    {"users_fts", "users", "display_name || ' ' || username", "new.display_name || ' ' || new.username",
     "display_name, username, busqueda"},
};

bool existeTabla(BaseDatos& db, const std::string& nombre) {
    auto st = db.preparar("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.con(nombre);
    return st.fila();
}

// A word character for splitting the query: ASCII letters and digits, and any
// byte of a multi-byte UTF-8 sequence (accented letters, kana, kanji), which the
// index's tokenizer also treats as part of a word.
bool deLaPalabra(unsigned char c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

void crearIndicesBusqueda(BaseDatos& db) {
    for (const Indice& i : kIndices) {
        const std::string n = i.nombre, t = i.tabla;
        const bool nuevo = !existeTabla(db, n);
        const std::string insertar = "INSERT INTO " + n + "(rowid, titulo, todo) VALUES (new.id, " +
                                     i.tituloNuevo + ", new.busqueda);";
        const std::string borrar = "DELETE FROM " + n + " WHERE rowid = old.id;";
        // Only changes of the indexed text reach the index (a play updates a
        // song's row too). The tokenizer folds case and strips diacritics ("Kaitō" is indexed as
        // "kaito"); the prefix indexes keep short word prefixes cheap.
        const std::string sql = "CREATE VIRTUAL TABLE IF NOT EXISTS " + n +
                                " USING fts5(titulo, todo, tokenize = 'unicode61 remove_diacritics 2', "
                                "prefix = '2 3');"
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
            const std::string llenar = "INSERT INTO " + n + "(rowid, titulo, todo) SELECT id, " + i.titulo +
                                       ", busqueda FROM " + t + ";";
            db.ejecutarFijo(llenar.c_str());
        }
    }
}

std::string expresionBusqueda(std::string_view consulta) {
    std::string r;
    size_t i = 0;
    while (i < consulta.size()) {
        while (i < consulta.size() && !deLaPalabra(static_cast<unsigned char>(consulta[i])))
            ++i;
        size_t j = i;
        while (j < consulta.size() && deLaPalabra(static_cast<unsigned char>(consulta[j])))
            ++j;
        if (j > i) {
            // A quoted string is a literal to the index: nothing the listener
            // types is read as the index's own syntax.
            if (!r.empty()) r += ' ';
            r += '"';
            r += consulta.substr(i, j - i);
            r += "\"*";
        }
        i = j;
    }
    return r;
}

std::string expresionEnTitulo(const std::string& expresion) {
    return "{titulo} : (" + expresion + ")";
}

}  // namespace servicio
