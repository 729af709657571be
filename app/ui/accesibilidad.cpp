/*
 * Replaces the application's node in the accessibility tree with one whose children are worked out
 * again from the top-level windows at each query. The factory, installed once, creates that node
 * for the application object alone. Count, lookup and reverse lookup read the same list, so their
 * indices agree while the windows stay the same.
 */
#include "ui/accesibilidad.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QWindow>

namespace lunavox::ui {

namespace {

class AplicacionAccesible : public QAccessibleApplication {
public:
    int childCount() const override { return int(hijos().size()); }
    QAccessibleInterface* child(int i) const override {
        const QObjectList l = hijos();
        return i >= 0 && i < l.size() ? QAccessible::queryAccessibleInterface(l.at(i)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* hijo) const override {
        return hijo ? int(hijos().indexOf(hijo->object())) : -1;
    }

private:
    // Every window but the desktop, and the pop-ups while they are shown.
    static QObjectList hijos() {
        QObjectList l;
        const QWindowList ventanas = QGuiApplication::topLevelWindows();
        for (QWindow* w : ventanas) {
            if (w->type() == Qt::Desktop || (w->type() == Qt::Popup && !w->isVisible())) continue;
            // A window without an accessible root, or whose root has no object behind it, is left
            // out, so it takes up no index.
            if (QAccessibleInterface* raiz = w->accessibleRoot(); raiz && raiz->object())
                l.append(raiz->object());
        }
        return l;
    }
};

QAccessibleInterface* fabrica(const QString& clase, QObject* objeto) {
    // Returning nullptr for other objects lets Qt go on to its remaining factories.
    if (objeto && objeto == qApp && clase == QLatin1String("QApplication")) return new AplicacionAccesible;
    return nullptr;
}

}  // namespace

void instalarAccesibilidad() {
    static bool instalada = false;
    if (instalada) return;
    instalada = true;
    QAccessible::installFactory(fabrica);
}

}  // namespace lunavox::ui
