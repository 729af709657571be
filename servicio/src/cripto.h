// Password hashing and session tokens, on libsodium.
#pragma once

#include <string>
#include <string_view>

namespace servicio {

void iniciarCripto();
// Argon2id with a random salt, in the self-describing text form.
std::string hashClave(std::string_view clave);
bool comprobarClave(const std::string& hash, std::string_view clave);
// 256 random bits as 64 hex digits.
std::string tokenNuevo();
// Only this digest of a token is stored, so a copy of the database cannot be
// used to sign in as anyone.
std::string hashToken(std::string_view token);

}  // namespace servicio
