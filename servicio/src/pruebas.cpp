/*
 * Turns JSON descriptions of faults into Fallo records, queues them, and hands them out one use at
 * a time to requests whose method and path match. leer checks the incoming JSON and comoJson
 * writes the same shape back; both are static and leave the queue alone. The other methods share
 * the vector, and each holds the mutex for its whole body. A fault stays queued until tomar spends
 * its last use or vaciar empties the list.
 */
#include "pruebas.h"

namespace servicio {

std::optional<std::string> Pruebas::leer(const nlohmann::ordered_json& j, Fallo& f) {
    if (!j.is_object()) return "El cuerpo tiene que ser un objeto JSON.";
    // Absent and null keys count as success and leave the destination at its Fallo default; only a
    // value of the wrong type fails.
    auto texto = [&](const char* k, std::string& destino) -> bool {
        auto it = j.find(k);
        if (it == j.end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        destino = it->get<std::string>();
        return true;
    };
    auto entero = [&](const char* k, int& destino, int minimo, int maximo) -> bool {
        auto it = j.find(k);
        if (it == j.end() || it->is_null()) return true;
        if (!it->is_number_integer()) return false;
        // The range is checked at 64 bits, before narrowing to int, so a huge number is refused
        // instead of wrapping into range.
        long long v = it->get<long long>();
        if (v < minimo || v > maximo) return false;
        destino = static_cast<int>(v);
        return true;
    };
    std::string tipo;
    if (!texto("ruta", f.ruta) || f.ruta.empty() || f.ruta[0] != '/')
        return "«ruta» tiene que ser una ruta que empiece por /.";
    if (f.ruta.back() == '*') {
        f.prefijo = true;
        f.ruta.pop_back();
    }
    if (!texto("metodo", f.metodo)) return "«metodo» tiene que ser un texto.";
    if (!texto("tipo", tipo)) return "«tipo» tiene que ser un texto.";
    if (tipo == "retraso")
        f.tipo = Fallo::Tipo::Retraso;
    else if (tipo == "estado")
        f.tipo = Fallo::Tipo::Estado;
    else if (tipo == "cortar")
        f.tipo = Fallo::Tipo::Cortar;
    else if (tipo == "sin_longitud")
        f.tipo = Fallo::Tipo::SinLongitud;
    else if (tipo == "token_caducado")
        f.tipo = Fallo::Tipo::TokenCaducado;
    else
        return "«tipo» tiene que ser retraso, estado, cortar, sin_longitud o token_caducado.";
    if (!entero("veces", f.veces, 1, 100000)) return "«veces» tiene que ser un entero de 1 a 100000.";
    if (!entero("ms", f.ms, 0, 120000)) return "«ms» tiene que ser un entero de 0 a 120000.";
    if (!entero("estado", f.estado, 100, 599)) return "«estado» tiene que ser un código HTTP.";
    if (!texto("cuerpo", f.cuerpo)) return "«cuerpo» tiene que ser un texto.";
    if (!texto("tipo_contenido", f.tipoContenido)) return "«tipo_contenido» tiene que ser un texto.";
    if (f.tipo == Fallo::Tipo::Retraso && f.ms == 0) return "Un retraso necesita «ms».";
    return std::nullopt;
}

nlohmann::ordered_json Pruebas::comoJson(const Fallo& f) {
    // Indexed by the enum's numeric value, so the order must follow Fallo::Tipo.
    static const char* nombres[] = {"retraso", "estado", "cortar", "sin_longitud", "token_caducado"};
    return {{"ruta", f.ruta + (f.prefijo ? "*" : "")},
            {"metodo", f.metodo},
            {"veces", f.veces},
            {"tipo", nombres[static_cast<int>(f.tipo)]},
            {"ms", f.ms},
            {"estado", f.estado},
            {"cuerpo", f.cuerpo},
            {"tipo_contenido", f.tipoContenido}};
}

void Pruebas::anadir(Fallo f) {
    std::lock_guard<std::mutex> g(_m);
    _fallos.push_back(std::move(f));
}

void Pruebas::vaciar() {
    std::lock_guard<std::mutex> g(_m);
    _fallos.clear();
}

nlohmann::ordered_json Pruebas::lista() {
    std::lock_guard<std::mutex> g(_m);
    auto r = nlohmann::ordered_json::array();
    for (const auto& f : _fallos)
        r.push_back(comoJson(f));
    return r;
}

// Insertion order decides between overlapping faults: a later match waits until the earlier one is
// spent. A fault set for GET also catches HEAD.
std::optional<Fallo> Pruebas::tomar(const std::string& metodo, const std::string& ruta) {
    std::lock_guard<std::mutex> g(_m);
    for (auto it = _fallos.begin(); it != _fallos.end(); ++it) {
        bool coincide = it->prefijo ? ruta.rfind(it->ruta, 0) == 0 : ruta == it->ruta;
        bool metodoOk =
            it->metodo.empty() || it->metodo == metodo || (it->metodo == "GET" && metodo == "HEAD");
        if (!coincide || !metodoOk) continue;
        // Copied before the count drops, because erase invalidates the iterator. With veces 2, the
        // first call leaves 1 and the second removes the entry.
        Fallo f = *it;
        if (--it->veces <= 0) _fallos.erase(it);
        return f;
    }
    return std::nullopt;
}

}  // namespace servicio
