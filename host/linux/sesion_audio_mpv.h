#pragma once

#include <QStringList>

#include "linux/reproductor_mpv.h"
#include "plataforma/sesion_audio.h"

namespace lunavox::linux_ {

// The audio session on Linux. Music playback is declared through the sound
// server's stream role ("music"), which every stream of the process carries
// from then on. "Becoming noisy" is the output device in use leaving mpv's list
// of devices, as the player's own handle reports it (`DispositivosMpv`): no
// second handle is opened for it. Before the first song has started mpv there
// is no list, and nothing playing that could become noisy.
//
// The sound server does not say which device the default output is, so the
// device in use is taken to be the last one that appeared while the program
// runs (plugging headphones in makes them the output on common set-ups); when
// none has appeared, any device that goes away counts.
class SesionAudioMpv : public plataforma::SesionAudio {
    Q_OBJECT
public:
    SesionAudioMpv();

    QCoro::Task<> configurar(plataforma::ConfiguracionSesionAudio config) override;

    // Output devices as last seen ("auto" left out), and the one taken to be in use.
    const QStringList& dispositivos() const { return _dispositivos; }
    const QString& enUso() const { return _enUso; }

signals:
    void dispositivosCambiados();

private:
    void _alCambiarLista(const QStringList& nuevos);

    bool _escuchando = false;
    bool _vista = false;  // the first list has been seen
    QStringList _dispositivos;
    QString _enUso;
};

}  // namespace lunavox::linux_
