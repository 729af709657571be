// The site's Spanish web pages: the pages the program opens or shares
// (song, playlist, album, user, podcast, profile, password recovery,
// registration, summary) plus a front page and a browser sign-in.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>

#include "api.h"
#include "basedatos.h"
#include "opciones.h"

namespace servicio {

class Paginas {
public:
    using Envoltorio =
        std::function<void(const httplib::Request&, httplib::Response&, const std::function<void()>&)>;
    using Origen = std::function<std::string(const httplib::Request&)>;

    Paginas(BaseDatos& db, Api& api, const Opciones& op) : _db(db), _api(api), _op(op) {}
    void registrar(httplib::Server& http, Envoltorio envolver, Origen origen);
    static std::string paginaError(int estado);

private:
    using Pagina = std::string (Paginas::*)(const httplib::Request&, httplib::Response&, Contexto&);
    // The browser's session comes from a cookie holding a token like the app's.
    Contexto contexto(const httplib::Request& req, const std::string& origen);

    std::string inicio(const httplib::Request&, httplib::Response&, Contexto&);
    std::string cancion(const httplib::Request&, httplib::Response&, Contexto&);
    std::string playlist(const httplib::Request&, httplib::Response&, Contexto&);
    std::string album(const httplib::Request&, httplib::Response&, Contexto&);
    std::string usuario(const httplib::Request&, httplib::Response&, Contexto&);
    std::string podcast(const httplib::Request&, httplib::Response&, Contexto&);
    std::string perfil(const httplib::Request&, httplib::Response&, Contexto&);
    std::string resumen(const httplib::Request&, httplib::Response&, Contexto&);
    std::string entrar(const httplib::Request&, httplib::Response&, Contexto&);
    std::string salir(const httplib::Request&, httplib::Response&, Contexto&);
    std::string olvido(const httplib::Request&, httplib::Response&, Contexto&);
    std::string registro(const httplib::Request&, httplib::Response&, Contexto&);

    BaseDatos& _db;
    Api& _api;
    const Opciones& _op;
};

}  // namespace servicio
