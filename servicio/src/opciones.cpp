/*
 * Turns the command line into settings, supplies the help text and works out a default data
 * folder. leerOpciones walks the arguments once from left to right and stops at the first bad one,
 * so op may then be half filled and should not be used. A repeated option keeps its last value.
 */
#include "opciones.h"

#include <cstdlib>

#include "util.h"

namespace servicio {

std::optional<std::string> leerOpciones(const std::vector<std::string>& args, Opciones& op, bool& ayuda) {
    ayuda = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it as
        // an option: with --puerto 9000, i goes from 0 to 1 here and to 2 in the loop. a stays
        // bound to the option for the error text.
        auto valor = [&](std::string& destino) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return "Falta el valor de " + a;
            destino = args[++i];
            return std::nullopt;
        };
        std::string v;
        if (a == "--ayuda" || a == "--help" || a == "-h") {
            // Parsing goes on, so a bad option after --ayuda still returns an error.
            ayuda = true;
        } else if (a == "--puerto") {
            if (auto e = valor(v)) return e;
            auto n = leerEntero(v);
            // The range is checked before the cast to int; 0 is accepted.
            if (!n || *n < 0 || *n > 65535) return "Puerto no válido: " + v;
            op.puerto = static_cast<int>(*n);
        } else if (a == "--datos") {
            if (auto e = valor(op.datos)) return e;
            if (op.datos.empty()) return "La carpeta de datos no puede estar vacía";
        } else if (a == "--canciones") {
            if (auto e = valor(v)) return e;
            auto n = leerEntero(v);
            if (!n || *n < 50 || *n > 1000000) return "Número de canciones no válido (50 a 1000000): " + v;
            op.canciones = static_cast<int>(*n);
        } else if (a == "--pruebas") {
            op.pruebas = true;
        } else if (a == "--origen") {
            if (auto e = valor(op.origen)) return e;
            while (!op.origen.empty() && op.origen.back() == '/')
                op.origen.pop_back();
            if (op.origen.rfind("http://", 0) != 0 && op.origen.rfind("https://", 0) != 0)
                return "El origen debe empezar por http:// o https://";
        } else if (a == "--clave-demo") {
            if (auto e = valor(op.claveDemo)) return e;
            if (op.claveDemo.size() < 8)
                return "La contraseña de las cuentas de demostración necesita 8 caracteres";
        } else if (a == "--version-publicada") {
            if (auto e = valor(op.versionPublicada)) return e;
            if (op.versionPublicada.empty() || op.versionPublicada.size() > 32)
                return "Versión publicada no válida";
            // The version becomes part of the package name linked from the home page. 1.2.0-beta
            // passes; capitals, spaces and slashes do not.
            for (char c : op.versionPublicada)
                if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || (c >= 'a' && c <= 'z')))
                    return "Versión publicada no válida";
        } else {
            return "Opción desconocida: " + a;
        }
    }
    return std::nullopt;
}

std::string textoAyuda() {
    return "Uso: lunavox-servicio [opciones]\n"
           "\n"
           "Servicio web de prueba de Lunavox Music con su catálogo de demostración.\n"
           "Escucha solo en 127.0.0.1.\n"
           "\n"
           "  --puerto N             puerto (8765 por defecto; 0 elige uno libre)\n"
           "  --datos DIR            carpeta de datos (por defecto $XDG_DATA_HOME/lunavox-servicio)\n"
           "  --canciones N          siembra un catálogo grande de N canciones (solo en el primer arranque)\n"
           "  --origen URL           origen fijo para las direcciones que se escriben en las respuestas\n"
           "                         (por defecto, el Host al que llegó cada petición)\n"
           "  --clave-demo CLAVE     contraseña de las cuentas de demostración al sembrar\n"
           "                         (lunavox-demo por defecto)\n"
           "  --version-publicada V  versión que anuncia /descargas/version.json (1.0.0 por defecto)\n"
           "  --pruebas              modo de pruebas: activa /__pruebas para inyectar fallos\n"
           "  --ayuda                muestra esta ayuda\n";
}

std::string carpetaDatosPorDefecto() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A variable set to an empty string counts as unset, so the search moves on to HOME and then
    // to a folder under the working directory.
    if (xdg && *xdg) return std::string(xdg) + "/lunavox-servicio";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/lunavox-servicio";
    return "./lunavox-servicio-datos";
}

}  // namespace servicio
