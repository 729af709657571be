// Collection page figures: a ready-made list page of 10 000 songs opened in a
// tab, from the open call to the first painted frame of its song list, next
// to a plain list view of the same titles in the same run; then the time a
// filter keystroke and a sort take until the list is painted again. Each
// figure is the median of several rounds.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "eventos.h"
#include "theme.h"
#include "ui/componentes_lista.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/catalogo.h"

using namespace lunavox;

namespace {

constexpr int kCanciones = 10'000;
constexpr int kRondas = 7;

QList<Song> canciones() {
    QList<Song> r;
    r.reserve(kCanciones);
    const QStringList artistas{"Pale Blue Atlas", "Minase Yuzuha", "KAGEROU SIGNAL", "Lumière Kōbō", ""};
    for (int i = 0; i < kCanciones; ++i) {
        Song s;
        s.id = i + 1;
        s.title = QStringLiteral("Canción %1 %2").arg(i + 1).arg(QChar(u'a' + (i * 7) % 26));
        s.artist = artistas.at(i % artistas.size());
        s.work = QStringLiteral("Obra %1").arg(i % 97);
        s.duration = 60 + (i * 37) % 300;
        s.plays = (i * 7919) % 100'000;
        s.type = QStringLiteral("opening");
        r << s;
    }
    return r;
}

// Counts the paint events a widget receives.
class Pintados : public QObject {
public:
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++n;
        return false;
    }
};

// Runs events until `vista` has painted once more; the milliseconds since `t` started.
double hastaPintar(QWidget* vista, const QElapsedTimer& t, const std::function<void()>& hacer = {}) {
    Pintados p;
    vista->installEventFilter(&p);
    if (hacer) hacer();
    while (p.n == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = t.nsecsElapsed() / 1e6;
    vista->removeEventFilter(&p);
    return ms;
}

double mediana(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::cargarFuentes();
    theme::aplicar(app, theme::temaLunavox());
    ui::Navegador::sinAnimaciones(true);

    const QList<Song> lista = canciones();
    QStringList titulos;
    for (const Song& s : lista)
        titulos << s.title;

    QWidget ventana;
    ventana.resize(1200, 800);
    auto* capa = new QVBoxLayout(&ventana);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* tab = new ui::Navegador(&AppNav::claves()[0], &ventana);
    capa->addWidget(tab);
    tab->poner(new QWidget);
    AppNav::pestana().poner(0);
    ventana.show();
    QCoreApplication::processEvents();

    QList<double> plana, pagina, filtro, filtro2, ordenTitulo, ordenEscuchas, vuelta;
    for (int ronda = 0; ronda < kRondas; ++ronda) {
        // The plain view: a model of titles, shown in the same window size.
        {
            QElapsedTimer t;
            t.start();
            auto* modelo = new QStringListModel(titulos);
            auto* vista = new QListView;
            vista->setModel(modelo);
            vista->setUniformItemSizes(true);
            vista->resize(ventana.size());
            vista->show();
            plana << hastaPintar(vista->viewport(), t);
            delete vista;
            delete modelo;
        }
        // The page, opened in the tab.
        ui::PantallaLista* p = nullptr;
        {
            QElapsedTimer t;
            t.start();
            p = new ui::PantallaLista({}, QStringLiteral("Diez mil"), lista, theme::kVioleta);
            ui::Coleccion* c = p->coleccion();
            pagina << hastaPintar(c->lista()->viewport(), t, [p] { AppNav::abrir(p); });
        }
        ui::Coleccion* c = p->coleccion();
        QWidget* vp = c->lista()->viewport();
        // A listener types a moment after the page has opened.
        pruebas::correrEventos(250);
        c->abrirFiltro(true);
        QCoreApplication::processEvents();
        {
            QElapsedTimer t;
            t.start();
            filtro << hastaPintar(vp, t, [c] { c->campoFiltro()->insert(QStringLiteral("a")); });
        }
        {
            QElapsedTimer t;
            t.start();
            filtro2 << hastaPintar(vp, t, [c] { c->campoFiltro()->insert(QStringLiteral(" ")); });
        }
        c->abrirFiltro(false);
        QCoreApplication::processEvents();
        {
            QElapsedTimer t;
            t.start();
            ordenTitulo << hastaPintar(vp, t, [c] { c->ponerOrden(QStringLiteral("titulo")); });
        }
        {
            QElapsedTimer t;
            t.start();
            ordenEscuchas << hastaPintar(vp, t, [c] { c->ponerOrden(QStringLiteral("escuchas")); });
        }
        {
            QElapsedTimer t;
            t.start();
            vuelta << hastaPintar(vp, t, [c] { c->ponerOrden(QStringLiteral("propio")); });
        }
        tab->sacar();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const double base = mediana(plana);
    const double abierta = mediana(pagina);
    std::printf("Página de %d canciones, mediana de %d rondas (ms):\n", kCanciones, kRondas);
    std::printf("  primer pintado, QListView simple:     %8.2f\n", base);
    std::printf("  primer pintado, PantallaLista (abrir): %8.2f  (%.2f× la simple; objetivo ≤ 2×)\n", abierta,
                abierta / base);
    std::printf("  tecla de filtro \"a\" hasta pintar:      %8.2f  (objetivo < 16)\n", mediana(filtro));
    std::printf("  segunda tecla \"a \" hasta pintar:       %8.2f  (objetivo < 16)\n", mediana(filtro2));
    std::printf("  orden \"Título (A-Z)\" hasta pintar:     %8.2f  (objetivo < 16)\n", mediana(ordenTitulo));
    std::printf("  orden \"Más escuchadas\" hasta pintar:   %8.2f  (objetivo < 16)\n",
                mediana(ordenEscuchas));
    std::printf("  vuelta a \"Orden de la lista\":          %8.2f\n", mediana(vuelta));
    return 0;
}
