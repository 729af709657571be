#pragma once

#include <QWidget>

#include "plataforma/servicio_ventana.h"

namespace lunavox::pruebas {

// A window service without a window: it keeps the state it is told and emits
// the same events the real one would.
class VentanaFalsa : public plataforma::ServicioVentana {
public:
    QSize tamano_{1280, 820};
    QSize minimo_;
    QRect limites_{0, 0, 1280, 820};
    bool maximizada_ = false, minimizada_ = false, completa_ = false, encima_ = false;
    bool visible = false, enfocada_ = false;
    QString titulo;
    QColor fondo;
    QWidget* raiz = nullptr;
    int centrados = 0;
    // Answers "not maximised" to this many asks after a maximise, like a slow window manager.
    int retrasoMaximizar = 0;
    mutable int preguntasMaximizada = 0;

    QCoro::Task<> inicializar() override { co_return; }
    QCoro::Task<> esperarListaParaMostrar(plataforma::OpcionesVentana o,
                                          std::function<QCoro::Task<>()> alEstarLista) override {
        // The minimum goes in before the size because ponerTamano() clamps to whatever minimum is
        // stored at that moment.
        if (o.tamanoMinimo) minimo_ = *o.tamanoMinimo;
        if (o.tamano) ponerTamano(*o.tamano);
        if (o.fondo) fondo = *o.fondo;
        if (o.titulo) titulo = *o.titulo;
        if (o.centrada) centrar();
        if (alEstarLista) alEstarLista();
        co_return;
    }
    void montar(QWidget* r) override { raiz = r; }
    QSize tamano() const override { return tamano_; }
    void ponerTamano(QSize t) override {
        // Each dimension is raised on its own: with a minimum of 400x600, asking for 300x700 gives
        // 400x700.
        tamano_ = t.expandedTo(minimo_);
        limites_.setSize(tamano_);
        emit redimensionada();
    }
    QRect limites() const override { return limites_; }
    void ponerLimites(QRect l) override {
        // The rectangle is taken as given; unlike ponerTamano(), the minimum is not applied here.
        limites_ = l;
        tamano_ = l.size();
        emit redimensionada();
    }
    void ponerTamanoMinimo(QSize t) override { minimo_ = t; }
    void centrar() override { ++centrados; }
    void maximizar() override {
        // A repeated call neither emits again nor restarts the delayed answers.
        if (maximizada_) return;
        maximizada_ = true;
        // Set before the signal, so a slot that asks at once already gets the delayed answer. With
        // a delay of 2, the first two asks return false and the third returns true.
        _pendientes = retrasoMaximizar;
        emit maximizada();
    }
    void desmaximizar() override {
        if (!maximizada_) return;
        maximizada_ = false;
        emit desmaximizada();
    }
    bool estaMaximizada() const override {
        // Counts the delayed answers too, so a test can tell how often its subject polled.
        ++preguntasMaximizada;
        if (_pendientes > 0) {
            --_pendientes;
            return false;
        }
        return maximizada_;
    }
    bool estaMinimizada() const override { return minimizada_; }
    void ponerPantallaCompleta(bool si) override {
        if (completa_ == si) return;
        completa_ = si;
        emit pantallaCompletaCambiada(si);
    }
    bool estaPantallaCompleta() const override { return completa_; }
    void ponerSiempreEncima(bool si) override { encima_ = si; }
    bool estaSiempreEncima() const override { return encima_; }
    void mostrar() override { visible = true; }
    void enfocar() override { enfocada_ = true; }
    bool estaEnfocada() const override { return enfocada_; }
    void ponerTitulo(const QString& t) override { titulo = t; }
    void ponerFondo(const QColor& c) override { fondo = c; }
    QWidget* ventanaRaiz() const override { return raiz ? raiz->window() : nullptr; }
    // What the desktop would report: minimised, covered, or seen again.
    void verse(bool si) { ponerVisible(si); }

private:
    // Delayed answers still to give; mutable because the const query uses them up.
    mutable int _pendientes = 0;
};

}  // namespace lunavox::pruebas
