#pragma once

namespace lunavox::plataforma {

// Base of every platform service, so the registry can own them uniformly.
class Servicio {
public:
    virtual ~Servicio() = default;
};

}  // namespace lunavox::plataforma
