/*
 * Converts times, numbers, text and bytes between the forms the service handles, and checks input
 * as it comes in. Nothing is remembered between calls, and the lookup tables are constant. The two
 * parsers report bad input with an empty optional, so callers must test the result before using
 * it. Moments travel as whole seconds since 1970 and become calendar fields in the process's local
 * time zone, so printing and parsing agree only while that zone stays the same. The text functions
 * work on UTF-8 bytes, and those that transform text do not validate it first.
 */
#include "util.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace servicio {

// Combines both values into one seed and takes a single draw, so equal pairs give equal results.
// The arguments are treated differently, so swapping them generally changes the result.
uint64_t mezclar64(uint64_t a, uint64_t b) {
    Azar z(a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull));
    return z.siguiente();
}

int64_t ahora() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string fechaLocal(int64_t segundos) {
    std::time_t t = static_cast<std::time_t>(segundos);
    std::tm tm{};
    // The caller-owned tm keeps concurrent calls from sharing the static buffer that plain
    // localtime uses.
    localtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<int64_t> leerFechaLocal(std::string_view texto) {
    int a, mo, d, h = 0, mi = 0, s = 0;
    std::string t(texto);
    if (t.size() >= 11 && t[10] == 'T') t[10] = ' ';
    // Catches one character after the seconds: "2024-05-01 10:20:30x" gives a count of 7 and is
    // refused.
    char resto = 0;
    int n = std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &a, &mo, &d, &h, &mi, &s, &resto);
    // A count of 3 is a date alone, which means midnight; 6 is a full date and time. A time cut
    // short, such as "2024-05-01 10:20", gives 5 and is refused.
    if (n != 3 && n != 6) return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = a - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative flag makes mktime work out whether daylight saving applies on that date; 0 would
    // shift summer times by an hour where it is in use.
    tm.tm_isdst = -1;
    std::time_t r = mktime(&tm);
    if (r == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(r);
}

std::string haceCuanto(int64_t segundos, int64_t referencia) {
    int64_t d = referencia - segundos;
    // Moments later than the reference give a negative difference and end up here too.
    if (d < 60) return "hace un momento";
    auto plural = [](int64_t n, const char* uno, const char* varios) {
        return "hace " + std::to_string(n) + " " + (n == 1 ? uno : varios);
    };
    if (d < 3600) return "hace " + std::to_string(d / 60) + " min";
    if (d < 86400) return "hace " + std::to_string(d / 3600) + " h";
    // From here on divisions round down, with a week as 7 days, a month as 30 and a year as 365:
    // 20 days is "hace 2 semanas", 45 days "hace 1 mes", 400 days "hace 1 año".
    if (d < 7 * 86400) return plural(d / 86400, "día", "días");
    if (d < 30 * 86400) return plural(d / (7 * 86400), "semana", "semanas");
    if (d < 365 * 86400) return plural(d / (30 * 86400), "mes", "meses");
    return plural(d / (365 * 86400), "año", "años");
}

FechaCivil fechaCivil(int64_t segundos) {
    std::time_t t = static_cast<std::time_t>(segundos);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Years are counted from March so that the leap day falls last, and 400-year eras of 146097 days
// carry the leap rule. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, so
// 584388 + 135080 - 719468 gives 0.
int64_t diaAbsoluto(const FechaCivil& f) {
    // Days from civil, proleptic Gregorian calendar.
    int64_t y = f.anio - (f.mes <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (f.mes + (f.mes > 2 ? -3 : 9)) + 2) / 5 + f.dia - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::optional<int64_t> leerEntero(std::string_view texto) {
    // Eighteen characters always fit in an int64_t, sign included.
    if (texto.empty() || texto.size() > 18) return std::nullopt;
    int64_t v = 0;
    const char* fin = texto.data() + texto.size();
    auto [p, ec] = std::from_chars(texto.data(), fin, v);
    // The whole text must be consumed, so "12a" fails; from_chars also refuses leading blanks and
    // a plus sign.
    if (ec != std::errc() || p != fin) return std::nullopt;
    return v;
}

size_t longitudUtf8(std::string_view s) {
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so "é" takes two bytes but counts
    // as one.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool utf8Valido(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra;
        if (c < 0x80)
            extra = 0;
        else if ((c >> 5) == 6)
            extra = 1;
        else if ((c >> 4) == 14)
            extra = 2;
        else if ((c >> 3) == 30)
            extra = 3;
        else
            return false;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

std::string recortar(std::string_view s) {
    auto blanco = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    // Both loops stop when the ends meet, so text made only of blanks gives an empty string.
    size_t a = 0, b = s.size();
    while (a < b && blanco(s[a]))
        ++a;
    while (b > a && blanco(s[b - 1]))
        --b;
    return std::string(s.substr(a, b - a));
}

std::string normalizar(std::string_view s) {
    // Folds the Latin letters that appear in Spanish and romanised Japanese;
    // anything else passes through unchanged.
    static const struct {
        const char* de;
        char a;
    } tabla[] = {{"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ä", 'a'}, {"ā", 'a'}, {"Á", 'a'}, {"À", 'a'},
                 {"Â", 'a'}, {"Ä", 'a'}, {"Ā", 'a'}, {"é", 'e'}, {"è", 'e'}, {"ê", 'e'}, {"ë", 'e'},
                 {"ē", 'e'}, {"É", 'e'}, {"È", 'e'}, {"Ê", 'e'}, {"Ë", 'e'}, {"Ē", 'e'}, {"í", 'i'},
                 {"ì", 'i'}, {"î", 'i'}, {"ï", 'i'}, {"ī", 'i'}, {"Í", 'i'}, {"Ì", 'i'}, {"Î", 'i'},
                 {"Ï", 'i'}, {"Ī", 'i'}, {"ó", 'o'}, {"ò", 'o'}, {"ô", 'o'}, {"ö", 'o'}, {"ō", 'o'},
                 {"Ó", 'o'}, {"Ò", 'o'}, {"Ô", 'o'}, {"Ö", 'o'}, {"Ō", 'o'}, {"ú", 'u'}, {"ù", 'u'},
                 {"û", 'u'}, {"ü", 'u'}, {"ū", 'u'}, {"Ú", 'u'}, {"Ù", 'u'}, {"Û", 'u'}, {"Ü", 'u'},
                 {"Ū", 'u'}, {"ñ", 'n'}, {"Ñ", 'n'}, {"ç", 'c'}, {"Ç", 'c'}};
    std::string r;
    r.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            r += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        bool hecho = false;
        // Letters are compared as whole byte sequences, and a match skips all their bytes: "Ñandú"
        // becomes "nandu".
        for (const auto& t : tabla) {
            std::string_view de(t.de);
            if (s.substr(i, de.size()) == de) {
                r += t.a;
                i += de.size();
                hecho = true;
                break;
            }
        }
        if (!hecho) {
            r += s[i];
            ++i;
        }
    }
    return r;
}

std::string escaparHtml(std::string_view s) {
    std::string r;
    r.reserve(s.size() + 16);
    // One pass over the input means the ampersands added here are not escaped again.
    for (char c : s) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            case '\'':
                r += "&#39;";
                break;
            default:
                r += c;
        }
    }
    return r;
}

std::string codificarUrl(std::string_view s) {
    static const char* dig = "0123456789ABCDEF";
    std::string r;
    // Unsigned bytes keep the shift below within 0 to 15: "ñ" becomes "%C3%B1". A slash is encoded
    // as well.
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += dig[c >> 4];
            r += dig[c & 15];
        }
    }
    return r;
}

std::string sustituirOrigen(std::string texto, const std::string& origen) {
    size_t pos = 0;
    while ((pos = texto.find("{origen}", pos)) != std::string::npos) {
        texto.replace(pos, 8, origen);
        // Searching resumes after the inserted text, so a placeholder inside the origin itself
        // could not loop forever.
        pos += origen.size();
    }
    return texto;
}

std::string hex(const unsigned char* datos, size_t n) {
    static const char* dig = "0123456789abcdef";
    std::string r;
    r.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        r += dig[datos[i] >> 4];
        r += dig[datos[i] & 15];
    }
    return r;
}

}  // namespace servicio
