#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "plataforma/sesion_medios.h"

class QWidget;

namespace lunavox::linux_ {

class AdaptadorRaizMpris;
class AdaptadorReproductorMpris;

// The media session on Linux desktops: MPRIS 2 on the session bus, under
// org.mpris.MediaPlayer2.LunavoxMusic (a second instance adds
// ".instance{pid}"). It shows what the handler publishes, sends
// PropertiesChanged for every change (Position excepted: Seeked on jumps) and
// routes the desktop's commands to the handler. Remote artwork is fetched once
// into the local database and shown from there. Without a session bus the
// handler is still made and plays.
class SesionMpris : public QObject, public plataforma::SesionMedios {
    Q_OBJECT
public:
    static constexpr char kNombreBus[] = "org.mpris.MediaPlayer2.LunavoxMusic";
    static constexpr char kRuta[] = "/org/mpris/MediaPlayer2";

    // `ventana` is raised when the desktop asks; it may be null.
    explicit SesionMpris(QWidget* ventana = nullptr);
    ~SesionMpris() override;

    QCoro::Task<plataforma::ManejadorMedios*> inicializar(Fabrica fabrica,
                                                          plataforma::ConfiguracionMedios config) override;

    // The bus name taken, empty without a session bus.
    const QString& nombreBus() const { return _nombreBus; }
    plataforma::ManejadorMedios* manejador() const { return _manejador.get(); }

    // --- What the adaptors show and do (all on the handler)
    QString estadoReproduccion() const;
    QString modoBucle() const;
    void ponerModoBucle(const QString& modo);
    double velocidad() const;
    void ponerVelocidad(double v);
    bool aleatorio() const;
    void ponerAleatorio(bool si);
    QVariantMap metadatos() const;
    double volumen() const;
    void ponerVolumen(double v);
    qlonglong posicionUs() const;
    bool puedeSiguiente() const;
    bool puedeAnterior() const;
    bool hayElemento() const;
    bool puedeBuscar() const;

    void siguiente();
    void anterior();
    void pausar();
    void alternar();
    void parar();
    void reproducir();
    void desplazar(qlonglong desplazamientoUs);
    void ponerPosicion(const QString& pista, qlonglong posicionUs);
    void levantar();
    bool puedeLevantar() const { return _ventana != nullptr; }
    void salir();

    // "/app/lunavox/Music/cancion/{id}", or MPRIS's NoTrack path without an item.
    QString idPista() const;

signals:
    void seeked(qlonglong posicionUs);

private:
    void _alCambiarEstado();
    void _alCambiarElemento();
    void _programarAviso();
    void _avisar();
    QVariantMap _propiedadesReproductor() const;
    std::optional<QString> _portadaMostrada() const;
    QCoro::Task<> _traerPortada(QUrl url);

    QPointer<QWidget> _ventana;
    std::unique_ptr<plataforma::ManejadorMedios> _manejador;
    QObject* _objeto = nullptr;  // carries the two adaptors on the bus
    QString _nombreBus;
    QVariantMap _avisado;  // Player properties as last told
    bool _avisoProgramado = false;
    std::optional<plataforma::EstadoMedios> _estadoAnterior;
    QString _pistaAnterior;
    QSet<QString> _trayendo;
    QSet<QString> _fallidas;
};

}  // namespace lunavox::linux_
