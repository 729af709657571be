#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <functional>

class QAbstractScrollArea;
class QApplication;

namespace lunavox::ui {

// The program's scroll behaviour: a mouse, a trackpad, a touch and a stylus
// can all drag scrollable lists, with overshoot at the ends. Pages that ask
// for it get pull-to-refresh from that overshoot.
class ScrollRaton : public QObject {
    Q_OBJECT
public:
    // Every scroll area shown from now on drags (editable text excepted, and
    // areas whose property "scrollRaton" is false).
    static void instalar(QApplication& app);
    static void aplicar(QAbstractScrollArea* area);
    // Pulling `area` down past its top by more than a threshold and letting go
    // runs `alRefrescar`, with an accent spinner shown until it ends. The area
    // can always be pulled, even when its content fits.
    static void conRefresco(QAbstractScrollArea* area, std::function<QCoro::Task<>()> alRefrescar);

    static constexpr int kUmbralRefresco = 72;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    using QObject::QObject;
};

}  // namespace lunavox::ui
