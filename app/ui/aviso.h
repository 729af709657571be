#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace lunavox::ui {

class Animacion;

// A button in a notice ("Descargar").
struct AccionAviso {
    QString texto;
    std::function<void()> alPulsar;
};

// Shows `texto` for 2 seconds at the bottom of the window that holds
// `contexto`, replacing whatever notice was shown. Without a notice host in
// that window nothing happens.
void aviso(QWidget* contexto, const QString& texto);
// The same with a duration of its own and an optional action.
void aviso(QWidget* contexto, const QString& texto, int duracionMs, std::optional<AccionAviso> accion);

// A widget with this property set to true is a control at the bottom of the
// window that notices must not cover (the player bar, the bottom navigation,
// the mini player card): they float above the highest one shown.
inline constexpr char kEvitarAvisos[] = "evitarAvisos";

// The place where notices appear: one per window, floating at the bottom of
// its parent and above its siblings, over no control marked with
// kEvitarAvisos. Hidden while no notice is shown.
class AnfitrionAvisos : public QWidget {
    Q_OBJECT
public:
    explicit AnfitrionAvisos(QWidget* padre);

    void mostrar(const QString& texto, int duracionMs, std::optional<AccionAviso> accion);
    void ocultar();

    QString texto() const;
    bool mostrando() const { return _mostrando; }

    static AnfitrionAvisos* de(QWidget* contexto);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void paintEvent(QPaintEvent*) override;

private:
    void _colocar();

    QLabel* _texto;
    QPushButton* _accion;
    Animacion* _animacion;
    std::function<void()> _alPulsar;
    bool _mostrando = false;
    int _turno = 0;
};

}  // namespace lunavox::ui
