// Test mode: faults injected into the next N requests that match a path, set
// through the control endpoint /__pruebas/fallos (loopback only).
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace servicio {

struct Fallo {
    enum class Tipo { Retraso, Estado, Cortar, SinLongitud, TokenCaducado };
    std::string ruta;  // exact path, or a prefix when it ended in "*"
    bool prefijo = false;
    std::string metodo;  // empty: any
    int veces = 1;
    Tipo tipo = Tipo::Estado;
    int ms = 0;
    int estado = 500;
    std::string cuerpo;
    std::string tipoContenido = "application/json";
};

class Pruebas {
public:
    // Reads a fault from the control request's JSON; the error text on failure.
    static std::optional<std::string> leer(const nlohmann::ordered_json& j, Fallo& f);
    static nlohmann::ordered_json comoJson(const Fallo& f);

    void anadir(Fallo f);
    void vaciar();
    nlohmann::ordered_json lista();
    // Takes one use of the first fault matching the request, if any.
    std::optional<Fallo> tomar(const std::string& metodo, const std::string& ruta);

private:
    std::mutex _m;
    std::vector<Fallo> _fallos;
};

}  // namespace servicio
