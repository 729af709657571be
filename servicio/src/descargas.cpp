/*
 * Builds the update description and the packages it names. Both sides take file names from
 * nombrePaquete, so a name listed in the JSON is one that paqueteDescarga recognises for the same
 * version. A package is not read from disk: it is a tar holding one text file, assembled and
 * gzipped in memory on each call.
 */
#include "descargas.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace servicio {

std::string nombrePaquete(const std::string& version, const std::string& plataforma) {
    if (plataforma == "mac") return "Lunavox Music " + version + " (mac).tar.gz";
    return "lunavox-music-" + version + "-linux-x86_64.tar.gz";
}

nlohmann::ordered_json versionJson(const std::string& version) {
    nlohmann::ordered_json j;
    j["archivos"]["mac"] = {{"version", version}, {"nombre", nombrePaquete(version, "mac")}};
    j["archivos"]["linux"] = {{"version", version}, {"nombre", nombrePaquete(version, "linux")}};
    j["notas"] = "Versión publicada por el servicio de prueba de Lunavox Music.";
    return j;
}

namespace {

// A one-file tar archive, gzip-compressed.
std::string targz(const std::string& nombre, const std::string& contenido) {
    std::string tar(512, '\0');
    auto campo = [&](size_t pos, size_t largo, const std::string& v) {
        std::memcpy(&tar[pos], v.data(), std::min(largo, v.size()));
    };
    // Fills digits from the right and returns one fewer than the field's width, so the header's
    // zero fill ends the number: 0644 in a field of 8 gives "0000644".
    auto octal = [](uint64_t v, size_t largo) {
        std::string s(largo - 1, '0');
        for (size_t i = largo - 1; i-- > 0; v >>= 3)
            s[i] = static_cast<char>('0' + (v & 7));
        return s;
    };
    campo(0, 100, nombre);
    campo(100, 8, octal(0644, 8));
    campo(108, 8, octal(0, 8));
    campo(116, 8, octal(0, 8));
    campo(124, 12, octal(contenido.size(), 12));
    campo(136, 12, octal(1767225600, 12));
    // The checksum is summed with its own field counted as spaces, so these must be in place
    // before the loop.
    campo(148, 8, std::string(8, ' '));
    tar[156] = '0';
    campo(257, 6, std::string("ustar\0", 6));
    campo(263, 2, "00");
    unsigned suma = 0;
    for (unsigned char c : tar)
        suma += c;
    campo(148, 7, octal(suma, 7));
    tar += contenido;
    // The outer modulus adds nothing when the content already fills its last block; 700 bytes get
    // 324 more.
    tar.append((512 - contenido.size() % 512) % 512, '\0');
    // Two zero blocks mark the end of a tar.
    tar.append(1024, '\0');

    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib");
    // With deflateBound's worst-case size, one Z_FINISH call can complete the stream; total_out
    // then trims the rest.
    std::string out(deflateBound(&z, static_cast<uLong>(tar.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(tar.data());
    z.avail_in = static_cast<uInt>(tar.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::optional<std::string> paqueteDescarga(const std::string& version, const std::string& nombre) {
    for (const char* plataforma : {"mac", "linux"}) {
        if (nombre != nombrePaquete(version, plataforma)) continue;
        std::string leeme =
            "Lunavox Music " + version + " (" + plataforma +
            ")\n\n"
            "Este paquete lo publica el servicio web de prueba de Lunavox Music para que el aviso de\n"
            "actualización y su descarga se puedan probar de principio a fin. No contiene el programa:\n"
            "para instalar Lunavox Music, compílalo desde su código fuente.\n";
        return targz("LEEME.txt", leeme);
    }
    return std::nullopt;
}

}  // namespace servicio
