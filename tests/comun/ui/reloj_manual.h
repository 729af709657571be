#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <vector>

#include "ui/animacion.h"

namespace lunavox::pruebas {

// A clock that only moves when told. Time advances in frame steps; after each
// step what fell due runs, a frame is ticked if anything animates, and queued
// events are processed (coroutines resume through them).
class RelojManual : public ui::Reloj {
public:
    RelojManual() { ui::Reloj::usar(this); }
    ~RelojManual() override { ui::Reloj::usar(nullptr); }

    qint64 ahora() const override { return _t; }
    void despues(qint64 ms, QObject* contexto, std::function<void()> f) override {
        _pendientes.push_back(
            {_t + std::max<qint64>(0, ms), _orden++, contexto != nullptr, contexto, std::move(f)});
    }

    void avanzar(qint64 ms) {
        const qint64 fin = _t + ms;
        do {
            _t = std::min(fin, _t + kPaso);
            disparar();
            if (pedidos() > 0) emit fotograma();
            procesar();
        } while (_t < fin);
    }
    // Runs what is due now without moving time. Coroutines resume through
    // posted events, so those are drained first; the event loop proper runs
    // once, for real timers and sockets.
    void procesar() {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            disparar();
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        disparar();
    }

    static constexpr qint64 kPaso = 16;

private:
    struct Pendiente {
        qint64 cuando;
        qint64 orden;
        bool conContexto;
        QPointer<QObject> contexto;
        std::function<void()> f;
    };
    void disparar() {
        for (;;) {
            auto it =
                std::min_element(_pendientes.begin(), _pendientes.end(), [](const auto& a, const auto& b) {
                    return a.cuando != b.cuando ? a.cuando < b.cuando : a.orden < b.orden;
                });
            if (it == _pendientes.end() || it->cuando > _t) return;
            Pendiente p = std::move(*it);
            _pendientes.erase(it);
            if (!p.conContexto || p.contexto) p.f();
        }
    }
    void arrancarFotogramas() override {}
    void pararFotogramas() override {}

    qint64 _t = 0;
    qint64 _orden = 0;
    std::vector<Pendiente> _pendientes;
};

}  // namespace lunavox::pruebas
