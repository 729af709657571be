// Full-screen player figures, on a private Xvfb (software rendering) with a
// window manager:
//  - at 1400 × 900 with the animated background on: frames per second, frame
//    intervals and the time each frame takes to paint, over 10 s, and the CPU
//    the program uses;
//  - the same with the background off;
//  - the same with the window minimised, and with another window over it.
// The window is a main window under the program's own window service, which
// tells the player when the window cannot be seen.
// With --capturas DIR it also saves screenshots of the player at 1400 × 900,
// 700 × 900, 900 × 800 and 901 × 800 (the breakpoint) into DIR.
#include <QBuffer>
#include <QDir>
#include <QJsonObject>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "api.h"
#include "fotogramas.h"
#include "motor_prueba.h"
#include "prefs.h"
#include "servidor_prueba.h"
#include "ui/fondo_vivo.h"
#include "ui/reproductor.h"
#include "ui/reproductor_pantalla.h"

using namespace lunavox;
using bench::esperarMs;
using bench::percentil;

namespace {

class PaginasBanco : public ui::Paginas {
public:
    ui::Contexto ctx;
    QWidget* pagina(const ui::Destino& d) override {
        return d.tipo == ui::Destino::Tipo::Reproductor ? new ui::PantallaReproductor(ctx) : nullptr;
    }
};

QByteArray portadaJpeg() {
    QImage img(640, 640, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 640, 640);
    g.setColorAt(0, QColor(230, 60, 120));
    g.setColorAt(0.5, QColor(90, 40, 200));
    g.setColorAt(1, QColor(20, 180, 220));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 210, 80));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(420, 220), 130, 130);
    p.end();
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 90);
    return b;
}

void medir(bench::Cronometro& app, const char* nombre, int ms = 10000) {
    const bench::Medida m = app.medir(ms);
    std::printf(
        "%-34s %6.1f fps  intervalo p50 %5.1f ms p99 %5.1f ms máx %6.1f ms  pintado p50 %5.1f ms p99 %5.1f "
        "ms "
        "máx %5.1f ms  CPU %5.1f %%  (%d compuestos)\n",
        nombre, m.fps(), percentil(m.intervalos, 0.5), percentil(m.intervalos, 0.99),
        m.intervalos.empty() ? 0.0 : *std::max_element(m.intervalos.begin(), m.intervalos.end()),
        percentil(m.duraciones, 0.5), percentil(m.duraciones, 0.99), m.mayorPintado(), m.cpu, m.compuestos);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    pruebas::XvfbPrivado xvfb;
    const auto app = bench::abrirEscritorio(argc, argv, xvfb);
    if (!app) return 1;

    pruebas::ServidorPrueba servidor;
    if (!servidor.escuchar()) return 1;
    const QByteArray jpeg = portadaJpeg();
    QStringList lineas;
    for (int k = 0; k < 60; ++k)
        lineas << QStringLiteral("Kimi no koe ga kikoeru made, line %1").arg(k);
    servidor.alRecibir([&](const pruebas::PeticionRecibida& r) {
        if (r.ruta().endsWith(".jpg")) return pruebas::RespuestaPrueba::texto(jpeg, 200, "image/jpeg");
        QJsonObject song{
            {"id", 1}, {"title", "Canción 1"}, {"lyrics", QJsonObject{{"romaji", lineas.join('\n')}}}};
        return pruebas::RespuestaPrueba::json(QJsonObject{{"ok", true}, {"song", song}});
    });
    Api::i().ponerBase(servidor.origen() + QStringLiteral("/api/v1"));

    pruebas::MotorPrueba motor;
    QList<Song> canciones = pruebas::cancionesPrueba(8, 1, 240);
    for (Song& s : canciones) {
        s.cover = servidor.origen() + QStringLiteral("/portada%1.jpg").arg(s.id);
        s.artist = QStringLiteral("Hiyori Kōbō");
        s.color = QStringLiteral("#6A3DE8");
    }
    motor.reproducir(canciones, 0);

    QMainWindow ventana;
    bench::mostrarVentana(ventana, *app);
    ui::FondoVivo::alComponer() = [a = app.get()](double ms) { a->anotarCompuesto(ms); };
    esperarMs(800);

    PaginasBanco paginas;
    paginas.ctx = {.audio = motor.h.get(), .paginas = &paginas};
    ui::abrirReproductor(&paginas);
    esperarMs(2500);  // the slide, the cover, the colour and the lyrics

    const QString capturas = bench::argumento(argc, argv, "capturas");
    if (!capturas.isEmpty()) {
        QDir().mkpath(capturas);
        for (QSize s : {QSize(1400, 900), QSize(700, 900), QSize(900, 800), QSize(901, 800)}) {
            ventana.resize(s);
            esperarMs(1500);
            QScreen* pan = app->primaryScreen();
            pan->grabWindow(ventana.winId())
                .save(
                    QStringLiteral("%1/reproductor-%2x%3.png").arg(capturas).arg(s.width()).arg(s.height()));
        }
        ventana.resize(1400, 900);
        esperarMs(1000);
    }

    std::printf("Reproductor a pantalla completa, %dx%d, Xvfb (%s)\n", ventana.width(), ventana.height(),
                qPrintable(app->platformName()));
    Preferencias::i().cambiarFondoAnimado(true);
    esperarMs(1000);
    medir(*app, "fondo animado");

    Preferencias::i().cambiarFondoAnimado(false);
    esperarMs(1000);
    medir(*app, "fondo apagado");

    Preferencias::i().cambiarFondoAnimado(true);
    esperarMs(500);
    ventana.showMinimized();
    esperarMs(1500);
    medir(*app, "minimizada, fondo animado");
    ventana.showNormal();
    ventana.raise();
    esperarMs(1500);

    auto encima = bench::taparPantalla();
    esperarMs(1500);
    medir(*app, "tapada, fondo animado");
    if (!capturas.isEmpty())
        app->primaryScreen()->grabWindow(0).save(capturas + QStringLiteral("/pantalla-tapada.png"));
    encima->hide();
    esperarMs(1000);
    medir(*app, "destapada, fondo animado", 3000);

    return 0;
}
