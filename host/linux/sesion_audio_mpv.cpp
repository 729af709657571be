/*
 * Turns changes in mpv's device list into signals: one for a new list, another when the output
 * taken to be in use is lost. Subscribing happens once, and a list already seen is replayed at
 * that moment.
 */
#include "sesion_audio_mpv.h"

namespace lunavox::linux_ {

SesionAudioMpv::SesionAudioMpv() = default;

QCoro::Task<> SesionAudioMpv::configurar(plataforma::ConfiguracionSesionAudio) {
    // Read by the sound server's client library whenever a stream opens; a
    // role given from outside the program wins.
    if (qEnvironmentVariableIsEmpty("PULSE_PROP_media.role")) qputenv("PULSE_PROP_media.role", "music");

    if (_escuchando) co_return;
    _escuchando = true;
    DispositivosMpv& dispositivos = DispositivosMpv::i();
    connect(&dispositivos, &DispositivosMpv::cambio, this, &SesionAudioMpv::_alCambiarLista);
    if (dispositivos.visto()) _alCambiarLista(dispositivos.lista());
}

void SesionAudioMpv::_alCambiarLista(const QStringList& nuevos) {
    // The first list is only a baseline: it puts no device in use.
    if (!_vista) {
        _vista = true;
        _dispositivos = nuevos;
        emit dispositivosCambiados();
        return;
    }
    QStringList idos;
    for (const QString& d : std::as_const(_dispositivos))
        if (!nuevos.contains(d)) idos.append(d);
    // Going from [A] to [A, B] puts B in use; going back to [A] then emits ruidoso.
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
