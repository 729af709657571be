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
// session, fresh settings, a share sheet that records, the page factory over
// them, and the window. It goes in the reverse order and signs the client out.
class EntornoPantallas {
public:
    explicit EntornoPantallas(QSize tamano = {1200, 800})
        : motor(std::make_unique<MotorPrueba>()), hoja(registrarHoja()) {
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
    std::unique_ptr<Downloads> descargas;
    std::unique_ptr<Session> sesion;
    std::unique_ptr<ui::FabricaPaginas> paginas;
    std::unique_ptr<VentanaPestana> ventana;

private:
    static HojaAnotadora* registrarHoja() {
        auto h = std::make_unique<HojaAnotadora>();
        HojaAnotadora* p = h.get();
        plataforma::Registro::i().registrar<plataforma::HojaCompartir>(std::move(h));
        return p;
    }
};

}  // namespace lunavox::pruebas
