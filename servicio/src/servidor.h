// The whole service: the HTTP server bound to loopback, the database, the
// JSON API, media, web pages, downloads and the test-mode controls.
#pragma once

#include <httplib.h>

#include <memory>

#include "api.h"
#include "basedatos.h"
#include "medios.h"
#include "opciones.h"
#include "paginas.h"
#include "pruebas.h"

namespace servicio {

class Servidor {
public:
    explicit Servidor(Opciones op);
    // Seeds on first start, binds and serves until stopped. Returns the exit code.
    int ejecutar();
    void parar() { _http.stop(); }

private:
    void registrar();
    template <class F>
    void conFallos(const httplib::Request& req, httplib::Response& res, F&& f);
    void atenderApi(const httplib::Request& req, httplib::Response& res, Api::Manejador m);
    void atenderAudio(const httplib::Request& req, httplib::Response& res);
    void atenderImagen(const httplib::Request& req, httplib::Response& res);
    void atenderDescarga(const httplib::Request& req, httplib::Response& res);
    void controlPruebas(const httplib::Request& req, httplib::Response& res);
    void escuchasDePrueba(const httplib::Request& req, httplib::Response& res);
    std::string origenDe(const httplib::Request& req) const;
    void imprimirCuentas() const;

    Opciones _op;
    httplib::Server _http;
    std::unique_ptr<BaseDatos> _db;
    std::unique_ptr<Api> _api;
    std::unique_ptr<Medios> _medios;
    std::unique_ptr<Paginas> _paginas;
    Pruebas _pruebas;
    int _puerto = 0;
};

}  // namespace servicio
