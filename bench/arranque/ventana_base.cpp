// The baseline: the least a Qt desktop program does to put a window on screen.
// It prints the monotonic time of its first paint and leaves; with --quedarse
// it stays open (for the memory figures).
#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

long long ahoraNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

class Lienzo : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x07, 0x08, 0x0D));
        if (_primero) return;
        _primero = true;
        std::printf("primer_fotograma_ns %lld\n", ahoraNs());
        std::fflush(stdout);
        if (!qApp->arguments().contains(QStringLiteral("--quedarse")))
            QTimer::singleShot(100, qApp, &QCoreApplication::quit);
    }

private:
    bool _primero = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Where the time before main() (loading the libraries) ends.
    std::printf("inicio_main_ns %lld\n", ahoraNs());
    QApplication app(argc, argv);
    QMainWindow ventana;
    ventana.setCentralWidget(new Lienzo);
    ventana.resize(1280, 820);
    ventana.show();
    return app.exec();
}
