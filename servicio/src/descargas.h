// The update file /descargas/version.json and the packages it names.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace servicio {

nlohmann::ordered_json versionJson(const std::string& version);
// The bytes of a published package by its file name, or none.
std::optional<std::string> paqueteDescarga(const std::string& version, const std::string& nombre);
std::string nombrePaquete(const std::string& version, const std::string& plataforma);

}  // namespace servicio
