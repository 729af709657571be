// Loaded into the program with LD_PRELOAD by `arranques` (never linked into
// it): from the moment the application object exists, it reads the program's
// whole accessibility tree every few milliseconds from inside, through the
// same interface cache the AT-SPI bridge answers from. A reader over D-Bus
// gets through a few passes in a start; this one gets through hundreds, so a
// widget that the cache still knows after it is gone shows up within a start
// or two instead of once in a hundred.
#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kProfundidadMaxima = 80;

long gPasadas = 0;
long gNodos = 0;

void leer(QAccessibleInterface* i, int profundidad) {
    if (!i || !i->isValid() || profundidad > kProfundidadMaxima) return;
    ++gNodos;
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
}

void empezar() {
    const int ms = qEnvironmentVariableIntValue("LECTOR_INTERNO_MS");
    auto* reloj = new QTimer(qApp);
    reloj->setInterval(ms > 0 ? ms : 40);
    QObject::connect(reloj, &QTimer::timeout, qApp, pasada);
    reloj->start();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        std::fprintf(stderr, "lector interno: %ld pasadas, %ld nodos\n", gPasadas, gNodos);
    });
}

void instalar() {
    // After the constructor of the application object has returned.
    QTimer::singleShot(0, empezar);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(instalar)
