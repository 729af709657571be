// Catalogue search: one full-text index per searchable table, kept in step
// with it by triggers, and what the listener typed turned into index
// expressions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace servicio {

class BaseDatos;

// Creates the indexes and their triggers when missing; an index created over
// a database that already holds rows (one seeded before search had one) is
// filled from it.
void crearIndicesBusqueda(BaseDatos& db);

// What the listener typed, as index expressions. Accents and letter case are
// folded by the index itself; nothing typed is read as the index's syntax.
struct ExpresionesBusqueda {
    std::string todas;        // every word starts a word of the record, in any order
    std::string enTitulo;     // the same, inside the title
    std::string alPrincipio;  // the title begins with the words, in order, the last one cut short
    bool vacia() const { return todas.empty(); }
};
ExpresionesBusqueda expresionesBusqueda(std::string_view consulta);

// The large catalogue tables, whose indexes are kept in order of popularity so
// that the best matches are read first and the search stops there.
enum class Catalogo { Canciones, Artistas, Albumes };

// The ids of the best `limite` records of `c`: titles that begin with the
// query, then titles that hold every word, then the rest (artist, work…);
// within each, the most popular first.
std::vector<int64_t> mejoresResultados(BaseDatos& db, Catalogo c, const ExpresionesBusqueda& e, int limite);

// The ids as a JSON array, for joining them back to their rows in order
// (`json_each`, whose `key` is the position).
std::string listaJson(const std::vector<int64_t>& ids);

}  // namespace servicio
