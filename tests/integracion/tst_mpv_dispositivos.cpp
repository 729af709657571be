// The audio session against a private PulseAudio server with null sinks: the
// music role of the program's streams, and "becoming noisy" when the output
// in use goes away.

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

#include "audio_prueba.h"
#include "esperar.h"
#include "linux/reproductor_mpv.h"
#include "linux/sesion_audio_mpv.h"

using namespace lunavox;
using namespace std::chrono_literals;
using linux_::SesionAudioMpv;
using pruebas::esperar;

class TstMpvDispositivos : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QProcess _pulse;
    QString _servidor;

    QString pactl(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), _servidor} + args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString cargarSalida(const QString& nombre) {
        return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                      QStringLiteral("sink_name=") + nombre});
    }

    QString tono() {
        const QString ruta = _dir.filePath(QStringLiteral("tono.wav"));
        if (!QFile::exists(ruta)) {
            QFile f(ruta);
            f.open(QIODevice::WriteOnly);
            f.write(pruebas::wavSeno(10s));
        }
        return ruta;
    }

    // mpv's threads in this process whose name holds `parte`: mpv names its
    // threads "mpv/…", each handle's core "mpv/mpv core" (or "mpv/core") and
    // each script's "mpv/lua script".
    static int hilosMpv(const QString& parte) {
        int n = 0;
        const QDir tareas(QStringLiteral("/proc/self/task"));
        for (const QString& t : tareas.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(tareas.filePath(t + QStringLiteral("/comm")));
            const QString nombre = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            if (nombre.startsWith(QLatin1String("mpv/")) && nombre.contains(parte)) ++n;
        }
        return n;
    }

private slots:
    void initTestCase() {
        std::setlocale(LC_NUMERIC, "C");
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
            QSKIP("sin PulseAudio");
        QVERIFY(_dir.isValid());
        const QString socket = _dir.filePath(QStringLiteral("pulse.sock"));
        _servidor = QStringLiteral("unix:") + socket;
        // A server of its own: its files in the test's folder, nothing from the machine's set-up.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), _dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.path());
        _pulse.setProcessEnvironment(env);
        _pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _pulse.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-level=error"),
             QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
             QStringLiteral("--load=module-null-sink sink_name=altavoz")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) || _pulse.state() == QProcess::NotRunning, 10000);
        if (_pulse.state() == QProcess::NotRunning) QSKIP("PulseAudio no arranca aquí");
        QTRY_VERIFY(pactl({QStringLiteral("info")}).contains(QStringLiteral("altavoz")));
        qputenv("PULSE_SERVER", _servidor.toUtf8());
    }

    void cleanupTestCase() {
        if (_pulse.state() != QProcess::NotRunning) {
            _pulse.terminate();
            if (!_pulse.waitForFinished(5000)) _pulse.kill();
        }
    }

    void declaraMusica() {
        SesionAudioMpv sesion;
        esperar(sesion.configurar(plataforma::ConfiguracionSesionAudio::musica()));
        QCOMPARE(qgetenv("PULSE_PROP_media.role"), QByteArray("music"));
        // A song through the real output carries the role and the program's name.
        linux_::ReproductorMpv r(linux_::OpcionesMpv{{"ao", "pulse"}});
        esperar(r.ponerFuente(plataforma::FuenteAudio::archivo(tono(), 1), std::nullopt));
        esperar(r.play());
        QTRY_VERIFY_WITH_TIMEOUT(pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                                     .contains(QStringLiteral("media.role = \"music\"")),
                                 10000);
        QVERIFY(pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                    .contains(QStringLiteral("application.name = \"Lunavox Music\"")));
        esperar(r.stop());
    }

    void ruidosoAlIrseLaSalida() {
        // The list comes through the player's own handle: it is seen once a song has started mpv.
        SesionAudioMpv sesion;
        QSignalSpy ruidoso(&sesion, &SesionAudioMpv::ruidoso);
        esperar(sesion.configurar(plataforma::ConfiguracionSesionAudio::musica()));
        linux_::ReproductorMpv r(linux_::OpcionesMpv{{"ao", "pulse"}});
        esperar(r.ponerFuente(plataforma::FuenteAudio::archivo(tono(), 1), std::nullopt));
        QTRY_VERIFY(sesion.dispositivos().contains(QStringLiteral("pulse/altavoz")));

        // Headphones appear (and become the output), then a second device.
        const QString auriculares = cargarSalida(QStringLiteral("auriculares"));
        QTRY_VERIFY(sesion.dispositivos().contains(QStringLiteral("pulse/auriculares")));
        QCOMPARE(sesion.enUso(), QStringLiteral("pulse/auriculares"));
        const QString hdmi = cargarSalida(QStringLiteral("hdmi"));
        QTRY_VERIFY(sesion.dispositivos().contains(QStringLiteral("pulse/hdmi")));

        // A device that is not the one in use goes: nothing happens.
        pactl({QStringLiteral("unload-module"), auriculares});
        QTRY_VERIFY(!sesion.dispositivos().contains(QStringLiteral("pulse/auriculares")));
        QCOMPARE(ruidoso.count(), 0);

        // The one in use goes: the output falls back to the speaker.
        pactl({QStringLiteral("unload-module"), hdmi});
        QTRY_COMPARE(ruidoso.count(), 1);
        QVERIFY(!sesion.dispositivos().contains(QStringLiteral("pulse/hdmi")));
    }

    // Watching the devices while a song plays costs no second mpv core, and
    // no script of mpv's runs in the one there is.
    void unaSolaManija() {
        SesionAudioMpv sesion;
        esperar(sesion.configurar(plataforma::ConfiguracionSesionAudio::musica()));
        QCOMPARE(hilosMpv(QStringLiteral("core")), 0);
        linux_::ReproductorMpv r(linux_::OpcionesMpv{{"ao", "pulse"}});
        esperar(r.ponerFuente(plataforma::FuenteAudio::archivo(tono(), 1), std::nullopt));
        esperar(r.play());
        QTRY_VERIFY(r.posicion() > plataforma::Ms(0));
        QTRY_VERIFY(!sesion.dispositivos().isEmpty());
        QCOMPARE(hilosMpv(QStringLiteral("core")), 1);
        QCOMPARE(hilosMpv(QStringLiteral("lua")), 0);
        esperar(r.stop());
    }
};

QTEST_GUILESS_MAIN(TstMpvDispositivos)
#include "tst_mpv_dispositivos.moc"
