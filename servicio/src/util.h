// Small helpers shared by every part of the service: deterministic random
// numbers, time formatting, text checks and safe number parsing.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace servicio {

// splitmix64: tiny, fast and fully deterministic across platforms, so the same
// seed always gives the same catalogue, pictures and music.
class Azar {
public:
    explicit Azar(uint64_t semilla) : _estado(semilla) {}
    uint64_t siguiente() {
        uint64_t z = (_estado += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform integer in [a, b].
    int64_t entre(int64_t a, int64_t b) {
        if (b <= a) return a;
        return a + static_cast<int64_t>(siguiente() % static_cast<uint64_t>(b - a + 1));
    }
    double real() { return static_cast<double>(siguiente() >> 11) * (1.0 / 9007199254740992.0); }
    bool moneda(double p) { return real() < p; }
    template <class T>
    const T& elegir(const std::vector<T>& v) {
        return v[static_cast<size_t>(entre(0, static_cast<int64_t>(v.size()) - 1))];
    }

private:
    uint64_t _estado;
};

uint64_t mezclar64(uint64_t a, uint64_t b = 0);

int64_t ahora();
// "YYYY-MM-DD HH:MM:SS" in the service's local time: the form the client reads
// as a local date-time.
std::string fechaLocal(int64_t segundos);
// Parses "YYYY-MM-DD HH:MM:SS" (or with a "T") as local time.
std::optional<int64_t> leerFechaLocal(std::string_view texto);
// Relative Spanish time such as "hace 5 min".
std::string haceCuanto(int64_t segundos, int64_t referencia);
struct FechaCivil {
    int anio, mes, dia;
};
FechaCivil fechaCivil(int64_t segundos);
// Days since 1970-01-01 of a civil date, for counting consecutive days.
int64_t diaAbsoluto(const FechaCivil& f);

std::optional<int64_t> leerEntero(std::string_view texto);

size_t longitudUtf8(std::string_view s);
bool utf8Valido(std::string_view s);
std::string recortar(std::string_view s);
// Lower case without accents, for search and case-insensitive matching.
std::string normalizar(std::string_view s);
std::string escaparHtml(std::string_view s);
std::string codificarUrl(std::string_view s);
// Links the service writes itself carry "{origen}" so that they follow the
// address the client actually uses.
std::string sustituirOrigen(std::string texto, const std::string& origen);
std::string hex(const unsigned char* datos, size_t n);

}  // namespace servicio
