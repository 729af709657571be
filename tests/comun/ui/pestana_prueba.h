#pragma once

#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "api.h"
#include "downloads.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "prefs.h"
#include "servicios_falsos.h"
#include "session.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/fabrica_paginas.h"
#include "ui/nav.h"
#include "ui/navegador.h"

namespace lunavox::pruebas {

// A shown window with the root navigator, the first tab's navigator over a
// plain page and the notice host: where a screen test opens its pages with
// AppNav::abrir, as the shell would.
class VentanaPestana {
public:
    explicit VentanaPestana(QSize tamano = {1200, 800}) : ventana(std::make_unique<QWidget>()) {
        ventana->resize(tamano);
        auto* v = new QVBoxLayout(ventana.get());
        v->setContentsMargins(0, 0, 0, 0);
        raiz = new ui::Navegador(&AppNav::raiz(), ventana.get());
        v->addWidget(raiz);
        tab = new ui::Navegador(&AppNav::claves()[0]);
        raiz->poner(tab);
        tab->poner(new ui::PaginaSimple(QStringLiteral("Inicio")));
        AppNav::pestana().poner(0);
        new ui::AnfitrionAvisos(raiz);
        ventana->show();
    }

    // The notice shown now.
    QString aviso() const { return ui::AnfitrionAvisos::de(tab)->texto(); }

    std::unique_ptr<QWidget> ventana;
    ui::Navegador* raiz = nullptr;
    ui::Navegador* tab = nullptr;
};

// What a screen test against the service hands its pages, made fresh for each
// test: the engine on the test clock, downloads in a temporary folder, a
// session, fresh settings, a share sheet and a URL opener that record, the page
// factory over them, and the window. It goes in the reverse order and signs the client out.
class EntornoPantallas {
public:
    explicit EntornoPantallas(QSize tamano = {1200, 800})
        : motor(std::make_unique<MotorPrueba>()),
          hoja(registrar<plataforma::HojaCompartir, HojaAnotadora>()),
          abridor(registrar<plataforma::AbridorUrl, AbridorAnotador>()) {
        plataforma::Registro::i().registrar<plataforma::DirectorioApp>(
            std::make_unique<DirectorioTemporal>());
        Preferencias::i().reiniciar();
        descargas = std::make_unique<Downloads>();
        sesion = std::make_unique<Session>();
        paginas = std::make_unique<ui::FabricaPaginas>(
            ui::Contexto{.sesion = sesion.get(), .descargas = descargas.get(), .audio = motor->h.get()});
        ventana = std::make_unique<VentanaPestana>(tamano);
    }
    ~EntornoPantallas() {
        ventana.reset();
        paginas.reset();
        sesion.reset();
        descargas.reset();
        motor.reset();
        Api::i().token.reset();
    }

    const ui::Contexto& ctx() const { return paginas->contexto(); }

    std::unique_ptr<MotorPrueba> motor;
    HojaAnotadora* hoja;
    AbridorAnotador* abridor;
    std::unique_ptr<Downloads> descargas;
    std::unique_ptr<Session> sesion;
    std::unique_ptr<ui::FabricaPaginas> paginas;
    std::unique_ptr<VentanaPestana> ventana;

private:
    template <class Servicio, class Falso>
    static Falso* registrar() {
        auto f = std::make_unique<Falso>();
        Falso* p = f.get();
        plataforma::Registro::i().registrar<Servicio>(std::move(f));
        return p;
    }
};

// The test side of EntornoPantallas, for a test object to inherit after
// QObject: montar() in init() makes the environment and its parts under the
// names screen tests use; desmontar() in cleanup() takes it all away.
class PruebaPantallas {
protected:
    void montar(QSize tamano) {
        _e = std::make_unique<EntornoPantallas>(tamano);
        _motor = _e->motor.get();
        _sesion = _e->sesion.get();
        _ventana = _e->ventana->ventana.get();
        _raiz = _e->ventana->raiz;
        _tab = _e->ventana->tab;
        _paginas = _e->paginas.get();
        _hoja = _e->hoja;
        _abridor = _e->abridor;
    }
    void desmontar() { _e.reset(); }

    const ui::Contexto& ctx() const { return _e->ctx(); }
    QString aviso() const { return _e->ventana->aviso(); }

    std::unique_ptr<EntornoPantallas> _e;
    MotorPrueba* _motor = nullptr;
    Session* _sesion = nullptr;
    QWidget* _ventana = nullptr;
    ui::Navegador* _raiz = nullptr;
    ui::Navegador* _tab = nullptr;
    ui::FabricaPaginas* _paginas = nullptr;
    HojaAnotadora* _hoja = nullptr;
    AbridorAnotador* _abridor = nullptr;
};

}  // namespace lunavox::pruebas
