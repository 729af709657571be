// Loaded into the program with LD_PRELOAD by `arranques` (never linked into
// it): from the moment the application object exists, it reads the program's
// whole accessibility tree every few milliseconds from inside, through the
// same interface cache the AT-SPI bridge answers from. A reader over D-Bus
// gets through a few passes in a start; this one gets through hundreds.
//
// After each pass it also looks through the cache itself for interfaces
// whose object is gone: the cache drops an object's interfaces when the
// object is destroyed, so one that stays behind belongs to a widget the
// cache still knows after its deletion, the state that ends in a crash as
// soon as the address is used again. Each one is reported once, on the
// error output, with what the widget was when it was last read:
//   lector interno: interfaz huérfana <id>: <class> "<object name>" ...
#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <climits>
#include <cstdio>

namespace {

constexpr int kProfundidadMaxima = 80;
// Ids are handed out upwards from here, the lowest free one first.
constexpr QAccessible::Id kPrimerId = QAccessible::Id(INT_MAX) + 1;
constexpr QAccessible::Id kMargenIds = 4096;

long gPasadas = 0;
long gNodos = 0;
long gHuerfanas = 0;
QAccessible::Id gMayorId = kPrimerId;
// What each id's object was when first read (ids are reused once free).
QHash<QAccessible::Id, std::pair<const QObject*, QString>> gDescripciones;
QSet<QAccessible::Id> gAvisadas;

QString describir(QObject* o) {
    QString d = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty()) d += QStringLiteral(" \"%1\"").arg(o->objectName());
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->accessibleName().isEmpty())
        d += QStringLiteral(" «%1»").arg(w->accessibleName().left(60));
    int niveles = 0;
    for (QObject* p = o->parent(); p && niveles < 6; p = p->parent(), ++niveles) {
        d += QStringLiteral(" < ") + QString::fromLatin1(p->metaObject()->className());
        if (!p->objectName().isEmpty()) d += QStringLiteral(" \"%1\"").arg(p->objectName());
    }
    return d;
}

void leer(QAccessibleInterface* i, int profundidad) {
    if (!i || !i->isValid() || profundidad > kProfundidadMaxima) return;
    ++gNodos;
    const QAccessible::Id id = QAccessible::uniqueId(i);
    gMayorId = std::max(gMayorId, id);
    if (QObject* o = i->object()) {
        auto it = gDescripciones.find(id);
        if (it == gDescripciones.end() || it->first != o) gDescripciones.insert(id, {o, describir(o)});
    }
    (void)i->text(QAccessible::Name);
    (void)i->text(QAccessible::Description);
    (void)i->role();
    (void)i->state();
    (void)i->rect();
    if (QAccessibleActionInterface* a = i->actionInterface()) (void)a->actionNames();
    if (QAccessibleValueInterface* v = i->valueInterface()) (void)v->currentValue();
    if (QAccessibleInterface* padre = i->parent()) (void)padre->indexOfChild(i);
    const int n = i->childCount();
    for (int k = 0; k < n; ++k)
        leer(i->child(k), profundidad + 1);
}

void buscarHuerfanas() {
    for (QAccessible::Id id = kPrimerId; id <= gMayorId + kMargenIds; ++id) {
        QAccessibleInterface* i = QAccessible::accessibleInterface(id);
        if (!i) continue;
        gMayorId = std::max(gMayorId, id);
        auto* conObjeto = dynamic_cast<QAccessibleObject*>(i);
        if (!conObjeto || conObjeto->object() || gAvisadas.contains(id)) continue;
        gAvisadas.insert(id);
        ++gHuerfanas;
        std::fprintf(stderr, "lector interno: interfaz huérfana %u: %s\n", id,
                     qPrintable(gDescripciones.value(id, {nullptr, QStringLiteral("(nunca leída)")}).second));
    }
}

void pasada() {
    ++gPasadas;
    // What the bridge's root hands out: the application, then its windows.
    if (QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp)) {
        const int n = app->childCount();
        for (int k = 0; k < n; ++k)
            leer(app->child(k), 0);
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) leer(QAccessible::queryAccessibleInterface(w), 0);
    buscarHuerfanas();
}

void empezar() {
    const int ms = qEnvironmentVariableIntValue("LECTOR_INTERNO_MS");
    auto* reloj = new QTimer(qApp);
    reloj->setInterval(ms > 0 ? ms : 40);
    QObject::connect(reloj, &QTimer::timeout, qApp, pasada);
    reloj->start();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        std::fprintf(stderr, "lector interno: %ld pasadas, %ld nodos, %ld interfaces huérfanas\n", gPasadas,
                     gNodos, gHuerfanas);
    });
}

void instalar() {
    // After the constructor of the application object has returned.
    QTimer::singleShot(0, empezar);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(instalar)
