/*
 * Declares the schema's version number and the function that creates it.
 */
#pragma once

namespace servicio {
class BaseDatos;
constexpr int kVersionEsquema = 1;
void crearEsquema(BaseDatos& db);
}  // namespace servicio
