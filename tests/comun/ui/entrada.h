#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace lunavox::pruebas {

// Input as the window system delivers it: to the widget under the pointer,
// passed on to its parents while nobody takes it. `punto` is in `raiz`'s
// coordinates; `raiz` must be shown.

// One wheel notch (or several): angle in eighths of a degree, 120 a notch.
inline void rueda(QWidget* raiz, QPoint punto, QPoint angulo, Qt::KeyboardModifiers mod = Qt::NoModifier) {
    QWidget* ventana = raiz->window();
    const QPoint enVentana = raiz->mapTo(ventana, punto);
    QWidget* destino = ventana->childAt(enVentana);
    if (!destino) destino = ventana;
    const QPointF local = destino->mapFrom(ventana, QPointF(enVentana));
    QWheelEvent e(local, ventana->mapToGlobal(QPointF(enVentana)), QPoint(), angulo, Qt::NoButton, mod,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    // sendEvent would mark it as sent by the program, and such wheels go to
    // their receiver only.
    qApp->notify(destino, &e);
}

// A left-button drag from `desde` to `hasta` in `pasos` moves. The event loop
// runs between moves, so that the scrollers' frames advance as with a hand.
// With `soltar` false the button stays down at `hasta`.
inline void arrastrar(QWidget* raiz, QPoint desde, QPoint hasta, int pasos = 10, bool soltar = true) {
    QWidget* ventana = raiz->window();
    QWindow* w = ventana->windowHandle();
    const QPoint a = raiz->mapTo(ventana, desde), b = raiz->mapTo(ventana, hasta);
    QTest::mousePress(w, Qt::LeftButton, {}, a);
    for (int i = 1; i <= pasos; ++i) {
        QTest::mouseMove(w, a + (b - a) * i / pasos);
        QTest::qWait(20);
    }
    if (soltar) QTest::mouseRelease(w, Qt::LeftButton, {}, b);
}

inline void soltar(QWidget* raiz, QPoint donde) {
    QWidget* ventana = raiz->window();
    QTest::mouseRelease(ventana->windowHandle(), Qt::LeftButton, {}, raiz->mapTo(ventana, donde));
}

// Pulls `area` down from the top with the mouse until its refresh indicator
// shows, then lets go. False when the indicator never showed.
inline bool tirarParaRefrescar(QAbstractScrollArea* area) {
    QWidget* vista = area->viewport();
    const QPoint desde = vista->mapTo(area, QPoint(vista->width() / 2, std::min(150, vista->height() / 3)));
    const QPoint hasta = desde + QPoint(0, 320);
    arrastrar(area, desde, hasta, 12, false);
    auto* indicador = area->findChild<QWidget*>(QStringLiteral("indicadorRefresco"));
    const bool visto = QTest::qWaitFor([&] { return indicador && indicador->isVisible(); });
    soltar(area, hasta);
    return visto;
}

}  // namespace lunavox::pruebas
