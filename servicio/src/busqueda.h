// Catalogue search: one full-text index per searchable table, kept in step
// with it by triggers, and the query text turned into an index expression.
#pragma once

#include <string>
#include <string_view>

namespace servicio {

class BaseDatos;

// Creates the indexes and their triggers when missing; an index created over
// a database that already holds rows (one seeded before search had one) is
// filled from it.
void crearIndicesBusqueda(BaseDatos& db);

// The match expression for what the listener typed: every word must start a
// word of the record, in any order. Empty when the text holds no word.
// Accents and letter case are folded by the index itself.
std::string expresionBusqueda(std::string_view consulta);

// The same expression restricted to the index's title column.
std::string expresionEnTitulo(const std::string& expresion);

}  // namespace servicio
