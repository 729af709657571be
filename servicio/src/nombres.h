// Word banks for the invented catalogue. Every name here is made up.
#pragma once

#include <string>
#include <vector>

namespace servicio::nombres {

// Declares the word lists as extern constants, so the files that include this header share one
// definition. The char pointers own nothing: their text has to outlive the entry.
struct Obra {
    const char* nombre;
    bool pelicula;
};
extern const std::vector<Obra> kObras;
extern const std::vector<std::string> kObraA, kObraB, kObraSufijo;
extern const std::vector<std::string> kCantantes, kCompositores, kPersonajes;
extern const std::vector<std::string> kNombrePila, kApellido, kBandaA, kBandaB;
extern const std::vector<std::string> kTituloA, kTituloB, kTituloJa, kTituloOst, kAdornoOst;
extern const std::vector<std::string> kSustantivoJa, kComplementoJa;
extern const std::vector<std::string> kColores;

// Four parallel texts of one line, borrowed like those above, as string literals would be.
struct Verso {
    const char *ja, *romaji, *es, *en;
};
extern const std::vector<Verso> kVersos;

extern const std::vector<std::string> kComentarios, kRespuestas, kChat, kTitulosPlaylist, kMotivos;

}  // namespace servicio::nombres
