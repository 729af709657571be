#include "sesion_audio_mpv.h"

#include <mpv/client.h>

#include <QDebug>
#include <QPointer>
#include <clocale>
#include <cstring>

#include "linux/mpv_dinamico.h"

namespace lunavox::linux_ {

namespace {
constexpr uint64_t kObsLista = 1;
}

SesionAudioMpv::SesionAudioMpv(OpcionesMpv opciones) : _opciones(std::move(opciones)) {}

SesionAudioMpv::~SesionAudioMpv() {
    if (!_h) return;
    _mpv->set_wakeup_callback(_h, nullptr, nullptr);
    _mpv->terminate_destroy(_h);
}

QCoro::Task<> SesionAudioMpv::configurar(plataforma::ConfiguracionSesionAudio) {
    // Read by the sound server's client library whenever a stream opens; a
    // role given from outside the program wins.
    if (qEnvironmentVariableIsEmpty("PULSE_PROP_media.role")) qputenv("PULSE_PROP_media.role", "music");

    if (_h) co_return;
    // Without mpv there is no list of devices to watch; the role alone still holds.
    QPointer<SesionAudioMpv> vivo(this);
    const FuncionesMpv* mpv = co_await cargarMpv();
    if (!vivo || !mpv || _h) co_return;
    _mpv = mpv;
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0) std::setlocale(LC_NUMERIC, "C");
    _h = _mpv->create();
    if (!_h) co_return;
    const OpcionesMpv propias = {{"vo", "null"},         {"vid", "no"}, {"idle", "yes"}, {"config", "no"},
                                 {"load-scripts", "no"}, {"osc", "no"}, {"ytdl", "no"},  {"terminal", "no"}};
    for (const auto& [clave, valor] : propias + _opciones)
        _mpv->set_option_string(_h, clave.constData(), valor.constData());
    if (_mpv->initialize(_h) < 0) {
        _mpv->terminate_destroy(_h);
        _h = nullptr;
        co_return;
    }
    _mpv->observe_property(_h, kObsLista, "audio-device-list", MPV_FORMAT_NODE);
    _mpv->set_wakeup_callback(
        _h,
        [](void* ctx) {
            auto* self = static_cast<SesionAudioMpv*>(ctx);
            if (self->_drenajePedido.exchange(true)) return;
            QMetaObject::invokeMethod(self, "_drenar", Qt::QueuedConnection);
        },
        this);
}

void SesionAudioMpv::_drenar() {
    _drenajePedido = false;
    QPointer<SesionAudioMpv> self(this);
    while (_h) {
        mpv_event* e = _mpv->wait_event(_h, 0);
        if (e->event_id == MPV_EVENT_NONE) break;
        if (e->event_id != MPV_EVENT_PROPERTY_CHANGE || e->reply_userdata != kObsLista) continue;
        const auto* p = static_cast<const mpv_event_property*>(e->data);
        if (p->format != MPV_FORMAT_NODE) continue;
        const auto* lista = static_cast<const mpv_node*>(p->data);
        if (lista->format != MPV_FORMAT_NODE_ARRAY) continue;
        QStringList nombres;
        for (int k = 0; k < lista->u.list->num; ++k) {
            const mpv_node& d = lista->u.list->values[k];
            if (d.format != MPV_FORMAT_NODE_MAP) continue;
            for (int j = 0; j < d.u.list->num; ++j) {
                if (std::strcmp(d.u.list->keys[j], "name") == 0 &&
                    d.u.list->values[j].format == MPV_FORMAT_STRING) {
                    const QString nombre = QString::fromUtf8(d.u.list->values[j].u.string);
                    if (nombre != QLatin1String("auto")) nombres.append(nombre);
                }
            }
        }
        _alCambiarLista(nombres);
        if (!self) return;
    }
}

void SesionAudioMpv::_alCambiarLista(const QStringList& nuevos) {
    if (!_vista) {
        _vista = true;
        _dispositivos = nuevos;
        emit dispositivosCambiados();
        return;
    }
    QStringList idos;
    for (const QString& d : std::as_const(_dispositivos))
        if (!nuevos.contains(d)) idos.append(d);
    for (const QString& d : nuevos)
        if (!_dispositivos.contains(d)) _enUso = d;
    _dispositivos = nuevos;
    emit dispositivosCambiados();
    if (idos.isEmpty()) return;
    if (_enUso.isEmpty() || idos.contains(_enUso)) {
        _enUso.clear();
        emit ruidoso();
    }
}

}  // namespace lunavox::linux_
