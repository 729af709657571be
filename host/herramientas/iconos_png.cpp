// Draws the program's logo as the PNG icons of the desktop's icon theme.
// Usage: iconos_png LOGO.svg CARPETA LADO...  writes CARPETA/LADOxLADO/apps/app.lunavox.Music.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char* argv[]) {
    // Lets it run with no display; it must be set before the application is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    // The program's own name counts, so 4 means logo, folder and at least one size. Wrong
    // arguments return 2, files that cannot be read or written return 1.
    if (args.size() < 4) {
        err << "uso: iconos_png LOGO.svg CARPETA LADO..." << Qt::endl;
        return 2;
    }
    QSvgRenderer logo(args[1]);
    if (!logo.isValid()) {
        err << "no se pudo leer " << args[1] << Qt::endl;
        return 1;
    }
    // Sizes are handled one by one, so icons written before a bad size stay on disk.
    for (const QString& texto : args.mid(3)) {
        bool bien = false;
        const int lado = texto.toInt(&bien);
        if (!bien || lado <= 0) {
            err << "lado no válido: " << texto << Qt::endl;
            return 2;
        }
        QImage img(lado, lado, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels; without this, whatever the logo leaves bare
        // would show them.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        logo.render(&p, QRectF(0, 0, lado, lado));
        p.end();
        // %2 is used twice: 48 gives 48x48/apps.
        const QString carpeta = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(lado);
        const QString destino = carpeta + QStringLiteral("/app.lunavox.Music.png");
        if (!QDir().mkpath(carpeta) || !img.save(destino, "PNG")) {
            err << "no se pudo escribir " << destino << Qt::endl;
            return 1;
        }
    }
    return 0;
}
