#pragma once

#include <QStringList>
#include <atomic>

#include "linux/reproductor_mpv.h"
#include "plataforma/sesion_audio.h"

struct mpv_handle;

namespace lunavox::linux_ {

struct FuncionesMpv;

// The audio session on Linux. Music playback is declared through the sound
// server's stream role ("music"), which every stream of the process carries
// from then on. "Becoming noisy" is the output device in use leaving mpv's list
// of devices: an idle mpv handle of its own watches that list.
//
// The sound server does not say which device the default output is, so the
// device in use is taken to be the last one that appeared while the program
// runs (plugging headphones in makes them the output on common set-ups); when
// none has appeared, any device that goes away counts.
class SesionAudioMpv : public plataforma::SesionAudio {
    Q_OBJECT
public:
    explicit SesionAudioMpv(OpcionesMpv opciones = {});
    ~SesionAudioMpv() override;

    QCoro::Task<> configurar(plataforma::ConfiguracionSesionAudio config) override;

    // Output devices as last seen ("auto" left out), and the one taken to be in use.
    const QStringList& dispositivos() const { return _dispositivos; }
    const QString& enUso() const { return _enUso; }

signals:
    void dispositivosCambiados();

private:
    Q_INVOKABLE void _drenar();
    void _alCambiarLista(const QStringList& nuevos);

    OpcionesMpv _opciones;
    const FuncionesMpv* _mpv = nullptr;
    mpv_handle* _h = nullptr;
    std::atomic<bool> _drenajePedido{false};
    bool _vista = false;  // the first list has been seen
    QStringList _dispositivos;
    QString _enUso;
};

}  // namespace lunavox::linux_
