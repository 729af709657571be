/*
 * Turns passwords into salted hashes and makes random session tokens with their digests, all
 * through libsodium. iniciarCripto has to run before the rest.
 */
#include "cripto.h"

#include <sodium.h>

#include <stdexcept>

#include "util.h"

namespace servicio {

void iniciarCripto() {
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("No se pudo iniciar libsodium");
}

std::string hashClave(std::string_view clave) {
    char salida[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(salida, clave.data(), clave.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("Sin memoria para calcular el hash de la contraseña");
    return salida;
}

// Salt and cost limits are read back from the hash itself.
bool comprobarClave(const std::string& hash, std::string_view clave) {
    return crypto_pwhash_str_verify(hash.c_str(), clave.data(), clave.size()) == 0;
}

std::string tokenNuevo() {
    unsigned char b[32];
    randombytes_buf(b, sizeof b);
    return hex(b, sizeof b);
}

std::string hashToken(std::string_view token) {
    unsigned char h[32];
    // Without a key, equal tokens give equal digests, so one can be looked up.
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return hex(h, sizeof h);
}

}  // namespace servicio
