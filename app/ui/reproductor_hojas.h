#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QLabel>
#include <optional>

namespace lunavox {
class MusicHandler;
}

namespace lunavox::ui {

// "{n} minutos" below an hour, "{h} h" and " {m} min" when not whole.
QString textoMinutosFila(int minutos);
// The minutes dialog's label: "{n} minutos", or "{h} h {m} min" from an hour.
QString textoMinutosDialogo(int minutos);
// "Se parará al acabar la canción" / "Se parará dentro de {tiempo}".
QString textoCuentaAtras(const std::optional<QDateTime>& fin, const QDateTime& ahora);

// The sleep timer's countdown, redrawn every second while shown.
class CuentaAtras : public QLabel {
    Q_OBJECT
public:
    explicit CuentaAtras(std::optional<QDateTime> fin, QWidget* padre = nullptr);

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void _refrescar();
    void _tic(int turno);
    std::optional<QDateTime> _fin;
    int _turno = 0;
};

// The speed sheet; finishes when it closes. `contexto` is where it was asked from.
QCoro::Task<> elegirVelocidad(QWidget* contexto, MusicHandler* audio);
// The sleep-timer sheet.
QCoro::Task<> elegirTemporizador(QWidget* contexto, MusicHandler* audio);
// Asks for a number of minutes; none when cancelled.
QCoro::Task<std::optional<int>> pedirMinutos(QWidget* contexto);

}  // namespace lunavox::ui
