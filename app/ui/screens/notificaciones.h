#pragma once

// The listener's notifications, marked read as soon as they are shown, and
// the bell that leads there with the unread count.

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "api.h"
#include "models.h"
#include "ui/componentes_paginas.h"
#include "ui/contexto.h"

class QLabel;
class QScrollArea;

namespace lunavox::ui {

namespace notificaciones {

// What the bell's badge reads: nothing for 0, "9+" from 10 on.
QString textoInsignia(qint64 sinLeer);

// One notification: a round badge with its type's icon, the title (heavier
// while unread), the body, how long ago, and a dot while unread. A row with
// a link opens it when pressed.
class _Fila : public QWidget {
    Q_OBJECT
public:
    _Fila(Contexto ctx, Notificacion n, QWidget* padre = nullptr);
    const Notificacion& notificacion() const { return _n; }
    bool pulsable() const { return _n.link && !_n.link->isEmpty(); }
    QLabel* titulo() const { return _titulo; }
    void pulsar();

    // The badge's icon and colour for a type.
    static QString icono(const QString& tipo);
    static QColor color(const QString& tipo);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    Contexto _ctx;
    Notificacion _n;
    QLabel* _titulo;
};

}  // namespace notificaciones

// The notifications page. Loading it with unread items marks them read on
// the service (not waited for, its failure ignored) and clears the session's
// count at once; the items show as they were received.
class PantallaNotificaciones : public QWidget {
    Q_OBJECT
public:
    explicit PantallaNotificaciones(Contexto ctx, QWidget* padre = nullptr);
    CargandoBase* cargando() const { return _c; }
    QCoro::Task<> recargar();
    // The rows shown now.
    QList<notificaciones::_Fila*> filas() const;

private:
    Contexto _ctx;
    Cargando<BandejaNotificaciones>* _c;
};

// The bell: a ringing bell with the unread count in an accent badge, a plain
// one without. It follows the session's count; pressing it opens the
// notifications in the current tab.
class BotonNotificaciones : public QAbstractButton {
    Q_OBJECT
public:
    explicit BotonNotificaciones(Contexto ctx, QWidget* padre = nullptr);
    qint64 sinLeer() const { return _sinLeer; }
    QString insignia() const { return notificaciones::textoInsignia(_sinLeer); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void _seguir();

    Contexto _ctx;
    qint64 _sinLeer = 0;
};

}  // namespace lunavox::ui
