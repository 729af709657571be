// Song list figures: a painted list of 10 000 songs with covers from a
// loopback server, next to a plain list view of the same titles in the same
// run. Prints the time to first paint of each, the time of each of 100
// scroll steps from top to bottom, and the resident memory the painted list
// adds once it has been scrolled through.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <algorithm>
#include <cstdio>

#include "eventos.h"
#include "servidor_prueba.h"
#include "theme.h"
#include "ui/componentes_lista.h"
#include "ui/iconos.h"
#include "ui/imagenes.h"

using namespace lunavox;

namespace {

constexpr int kCanciones = 10'000;
constexpr int kPasos = 100;

long rssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& linea : f.readAll().split('\n'))
        if (linea.startsWith("VmRSS:")) return linea.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

QByteArray portada() {
    // A cover of the size the service sends, with some detail to decode.
    QImage img(600, 600, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray datos;
    QBuffer b(&datos);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 85);
    return datos;
}

// Time for the view to be made, filled and painted once.
template <class Hacer>
double primerPintado(Hacer hacer) {
    QElapsedTimer t;
    t.start();
    QAbstractItemView* vista = hacer();
    vista->resize(800, 700);
    vista->show();
    vista->viewport()->repaint();
    const double ms = t.nsecsElapsed() / 1e6;
    delete vista;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::cargarFuentes();
    theme::aplicar(app, theme::temaLunavox());

    pruebas::ServidorPrueba servidor;
    if (!servidor.escuchar()) {
        std::fprintf(stderr, "sin servidor: %s\n", qPrintable(servidor.error()));
        return 1;
    }
    servidor.responder(pruebas::RespuestaPrueba::texto(portada(), 200, "image/jpeg"));

    QList<Song> canciones;
    QStringList titulos;
    for (int i = 1; i <= kCanciones; ++i) {
        Song s;
        s.id = i;
        s.title = QStringLiteral("Canción número %1").arg(i);
        s.artist = QStringLiteral("Artista %1").arg(i % 97);
        s.work = QStringLiteral("Obra %1").arg(i % 31);
        s.duration = 90 + i % 200;
        s.plays = i * 7;
        s.type = i % 3 ? QStringLiteral("opening") : QStringLiteral("other");
        s.cover = servidor.origen() + QStringLiteral("/portadas/%1.jpg").arg(i);
        canciones << s;
        titulos << s.title;
    }

    // Warm-up of fonts and styles, so neither view pays for them alone.
    primerPintado([&] {
        auto* v = new QListView;
        v->setModel(new QStringListModel(titulos, v));
        return v;
    });

    double plano = 1e9, pintada = 1e9;
    for (int vuelta = 0; vuelta < 5; ++vuelta) {
        plano = std::min(plano, primerPintado([&] {
                             auto* v = new QListView;
                             v->setUniformItemSizes(true);
                             v->setModel(new QStringListModel(titulos, v));
                             return v;
                         }));
        pintada = std::min(pintada, primerPintado([&] {
                               auto* l = new ui::ListaCanciones({});
                               l->ponerCanciones(canciones);
                               return l;
                           }));
        ui::Imagenes::i().vaciar();
    }
    std::printf("primer pintado, vista simple:   %8.2f ms\n", plano);
    std::printf("primer pintado, lista pintada:  %8.2f ms  (%.2f × la simple; objetivo ≤ 1,5 ×)\n", pintada,
                pintada / plano);

    pruebas::correrEventos(200);
    const long antes = rssKb();
    auto* lista = new ui::ListaCanciones({});
    lista->ponerCanciones(canciones);
    lista->resize(800, 700);
    lista->show();
    lista->viewport()->repaint();
    pruebas::correrEventos(300);
    auto* barra = lista->verticalScrollBar();
    QList<double> pasos;
    for (int i = 1; i <= kPasos; ++i) {
        QElapsedTimer t;
        t.start();
        barra->setValue(int(qint64(barra->maximum()) * i / kPasos));
        lista->viewport()->repaint();
        pasos << t.nsecsElapsed() / 1e6;
        // The covers of the rows now shown arrive between steps, as they would
        // between frames.
        pruebas::correrEventos(16);
    }
    pruebas::correrEventos(500);
    const long despues = rssKb();
    std::sort(pasos.begin(), pasos.end());
    std::printf(
        "desplazamiento en %d pasos: mediana %.2f ms, p90 %.2f ms, máximo %.2f ms (objetivo < 16 ms)\n",
        kPasos, pasos[kPasos / 2], pasos[kPasos * 9 / 10], pasos.last());
    std::printf(
        "memoria residente añadida: %.1f MB (objetivo < 60 MB); caché de imágenes %.1f MB; portadas pedidas "
        "%d\n",
        (despues - antes) / 1024.0, ui::Imagenes::i().bytesEnCache() / 1048576.0,
        int(servidor.peticiones().size()));
    // Covers are decoded on arrival, between frames; what one costs there.
    const QByteArray jpg = portada();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 100; ++i)
        ui::Imagenes::decodificar(jpg, ui::SongTile::kPortada);
    std::printf("decodificar una portada de 600 × 600 a 48 × 48: %.2f ms\n", t.nsecsElapsed() / 1e6 / 100);
    delete lista;
    return 0;
}
