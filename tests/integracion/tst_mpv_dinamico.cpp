// The player before libmpv is open: the library opens on first use, the first
// song waits for it, and what was asked meanwhile holds once mpv starts. Without
// a usable library the player fails with a clear message instead of crashing;
// that runs in a child process whose library search path finds a stand-in.

#include <dlfcn.h>
#include <link.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <clocale>
#include <cstdio>

#include "audio_prueba.h"
#include "esperar.h"
#include "fallo_carga.h"
#include "linux/mpv_dinamico.h"
#include "linux/reproductor_mpv.h"
#include "linux/sesion_audio_mpv.h"

using namespace lunavox;
using namespace std::chrono_literals;
using linux_::ReproductorMpv;
using plataforma::EstadoProceso;
using plataforma::FuenteAudio;
using pruebas::esperar;
using pruebas::falloDe;
using Ms = plataforma::Ms;

namespace {

const linux_::OpcionesMpv kTiempoReal = {{"ao", "null"}};

// The child: every failure the player gives, one a line, on standard output.
int hijoSinBiblioteca(const QString& cancion) {
    std::setlocale(LC_NUMERIC, "C");
    QStringList dichos;
    ReproductorMpv r(kTiempoReal);
    esperar(r.ponerVolumen(0.5));
    esperar(r.play());
    // The second song meets the same failure as the first.
    for (int i = 0; i < 2; ++i)
        dichos << falloDe(r.ponerFuente(FuenteAudio::archivo(cancion, i + 1), std::nullopt))
                      .value_or(QStringLiteral("sonó"));
    esperar(r.seek(Ms(1000)));
    esperar(r.pause());
    esperar(r.stop());
    try {
        esperar(r.ponerVelocidad(1.5));
        dichos << QStringLiteral("velocidad aceptada");
    } catch (const plataforma::ErrorReproductor& e) {
        dichos << QString::fromUtf8(e.what());
    }
    dichos << (r.proceso() == EstadoProceso::Inactivo ? QStringLiteral("inactivo")
                                                      : QStringLiteral("activo"));
    // The audio session has no devices to watch, and says nothing.
    linux_::SesionAudioMpv sesion;
    esperar(sesion.configurar(plataforma::ConfiguracionSesionAudio::musica()));
    std::fputs(qPrintable(dichos.join(QLatin1Char('\n')) + QLatin1Char('\n')), stdout);
    return 0;
}

// The child: quits while the worker is still opening the library, as a listener
// who closes the program straight after starting it does.
int objetosCargados() {
    int n = 0;
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* datos) { return ++*static_cast<int*>(datos), 0; }, &n);
    return n;
}

// Leaves once the worker has opened `abiertas` more libraries (or it is done).
int hijoSaleMientrasAbre(int argc, char** argv, int abiertas) {
    QApplication app(argc, argv);
    const int antes = objetosCargados();
    linux_::precargarMpv();
    QElapsedTimer reloj;
    reloj.start();
    while (objetosCargados() < antes + abiertas && reloj.elapsed() < 5000)
        QThread::usleep(100);
    std::fprintf(stderr, "%d\n", objetosCargados() - antes);
    return 0;
}

// Where a harmless library of the system lives: one with no constructors
// worth the name and none of libmpv's functions.
QString bibliotecaAjena() {
    void* b = dlopen("libdl.so.2", RTLD_LAZY);
    link_map* mapa = nullptr;
    if (!b || dlinfo(b, RTLD_DI_LINKMAP, &mapa) != 0 || !mapa) return {};
    return QString::fromLocal8Bit(mapa->l_name);
}

}  // namespace

class TstMpvDinamico : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _cancion;

private slots:
    void initTestCase() {
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY(_dir.isValid());
        _cancion = _dir.filePath(QStringLiteral("cinco.wav"));
        QFile f(_cancion);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pruebas::wavSeno(5s));
    }

    // First: nothing in this process has opened the library yet.
    void primeraCancionEsperaLaBiblioteca() {
        ReproductorMpv r(kTiempoReal);
        // Asked before mpv exists: kept for when it starts, or refused as mpv would.
        esperar(r.ponerVolumen(0.5));
        esperar(r.ponerVelocidad(2.0));
        QVERIFY(pruebas::rechazada(r.ponerVelocidad(-3.0)));
        QCOMPARE(r.velocidad(), 2.0);

        // A stop while the first song waits for the library drops it. Nothing
        // here may run the event loop before the stop (the library would
        // finish opening).
        auto primera = r.ponerFuente(FuenteAudio::archivo(_cancion, 1), std::nullopt);
        QVERIFY(!primera.isReady());
        auto parada = r.stop();
        QVERIFY(parada.isReady());
        QCOMPARE(falloDe(std::move(primera)), std::optional<QString>(QStringLiteral("interrumpida")));
        QCOMPARE(r.proceso(), EstadoProceso::Inactivo);
        QVERIFY(!r.duracion());

        // At the speed asked before mpv started: about two seconds of song in one.
        QCOMPARE(falloDe(r.ponerFuente(FuenteAudio::archivo(_cancion, 2), std::nullopt, true)), std::nullopt);
        QTRY_COMPARE(r.proceso(), EstadoProceso::Listo);
        QTest::qWait(1000);
        esperar(r.pause());
        QVERIFY2(r.posicion() > 1500ms && r.posicion() < 2600ms,
                 qPrintable(QString::number(r.posicion().count())));
    }

    // Play pressed before mpv has started: the first song plays once loaded.
    void playAntesDeLaPrimeraCancion() {
        ReproductorMpv r(kTiempoReal);
        esperar(r.play());
        QVERIFY(r.reproduciendo());
        QCOMPARE(falloDe(r.ponerFuente(FuenteAudio::archivo(_cancion, 1), std::nullopt)), std::nullopt);
        QTRY_COMPARE(r.proceso(), EstadoProceso::Listo);
        QVERIFY(r.reproduciendo());
        QTRY_VERIFY(r.posicion() > 300ms);
        esperar(r.stop());
    }

    void sinBiblioteca_data() {
        QTest::addColumn<QString>("copia");  // what stands in for libmpv; empty: not a library at all
        QTest::addColumn<QString>("motivo");
        QTest::newRow("archivo que no es una biblioteca")
            << QString() << "no está instalada la biblioteca de audio (libmpv.so.2)";
        QTest::newRow("biblioteca sin las funciones de libmpv")
            << bibliotecaAjena() << "la biblioteca de audio instalada (libmpv.so.2) es de otra versión";
    }

    void sinBiblioteca() {
        QFETCH(QString, copia);
        QFETCH(QString, motivo);
        QTemporaryDir ruta;
        QVERIFY(ruta.isValid());
        const QString destino = ruta.filePath(QStringLiteral("libmpv.so.2"));
        if (copia.isEmpty()) {
            QFile f(destino);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, '\x5a'));
        } else {
            QVERIFY2(QFile::copy(copia, destino), qPrintable(copia));
        }

        QProcess hijo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), ruta.path());
        hijo.setProcessEnvironment(env);
        hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        hijo.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--hijo-sin-biblioteca"), _cancion});
        QVERIFY(hijo.waitForFinished(60000));
        QCOMPARE(hijo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(hijo.exitCode(), 0);

        const QString error = QStringLiteral("no se pudo iniciar el motor de audio: ") + motivo;
        const QStringList esperado = {error, error, error, QStringLiteral("inactivo")};
        QCOMPARE(QString::fromUtf8(hijo.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')),
                 esperado);
    }

    // Leaving while the library opens on its worker must wait for it: the exit
    // would otherwise run the finalisers of libraries the worker has just
    // opened and the worker's next dlopen would initialise them a second time
    // (seen as a double free, or GLib or libgomp asserting at exit). The
    // children leave after ever more libraries are open, since only some
    // points of the opening show it.
    void salirMientrasSeAbre() {
        struct Final {
            bool bien;
            QByteArray errores;
        };
        const auto hijo = [](int abiertas) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--hijo-sale-mientras-abre"), QString::number(abiertas)});
            const bool acabado = p.waitForFinished(60000);
            return Final{acabado && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                         p.readAllStandardError()};
        };
        const Final entero = hijo(1 << 20);
        QVERIFY2(entero.bien, entero.errores.constData());
        const int total = entero.errores.trimmed().split('\n').last().toInt();
        QVERIFY(total > 0);
        // About sixty exits spread over the whole opening keep the run short.
        const int paso = std::max(1, total / 60);
        for (int abiertas = 1; abiertas < total; abiertas += paso) {
            const Final f = hijo(abiertas);
            QVERIFY2(f.bien, qPrintable(QStringLiteral("tras %1 de %2 bibliotecas: %3")
                                            .arg(abiertas)
                                            .arg(total)
                                            .arg(QString::fromLocal8Bit(f.errores))));
        }
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--hijo-sale-mientras-abre") == 0)
        return hijoSaleMientrasAbre(argc, argv, QByteArray(argv[2]).toInt());
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--hijo-sin-biblioteca") == 0)
        return hijoSinBiblioteca(QString::fromLocal8Bit(argv[2]));
    TstMpvDinamico pruebas;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&pruebas, argc, argv);
}

#include "tst_mpv_dinamico.moc"
