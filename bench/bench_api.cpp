// Figures for the service client:
//  1. reading a "songs" answer of 10 000 songs: the bare JSON parse against the
//     whole typed read (envelope check + every Song record);
//  2. 200 sequential `home` requests to a loopback server, against the same
//     requests made by curl over one reused connection (--next).
// Prints the figures; the goals are typed/parse <= 1.5 and api/curl <= 1.3.
//
// `bench_api --lectura [veces] [objeto]` runs only the first part (the byte
// read, or with "objeto" the read of an answer already parsed into a
// QJsonObject, which is written back to bytes and read alike), and
// `bench_api --peticiones [n]` only n Api::home requests: what a profiler
// (perf, callgrind) wants to look at.

#include <qcoro/qcoronetworkreply.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "api.h"
#include "esperar.h"
#include "servidor_prueba.h"

using namespace lunavox;

namespace {

QJsonObject cancion(int i) {
    static const char* tipos[] = {"opening", "ending", "ost", "character_song", "special_theme"};
    return QJsonObject{
        {"id", i},
        {"title", QStringLiteral("Canción de prueba número %1").arg(i)},
        {"artist", QStringLiteral("Artista %1").arg(i % 700)},
        {"cover", QStringLiteral("https://lunavox.example/media/covers/%1.jpg").arg(i % 900)},
        {"url", QStringLiteral("https://lunavox.example/media/audio/%1.mp3").arg(i)},
        {"duration", 90 + i % 200},
        {"type", tipos[i % 5]},
        {"year", 1995 + i % 30},
        {"episode", i % 24 + 1},
        {"work", QStringLiteral("Obra %1").arg(i % 400)},
        {"workId", i % 400},
        {"color", QStringLiteral("#%1").arg(0x1e4d9c + i % 4096, 6, 16, QLatin1Char('0'))},
        {"albumId", i % 1200},
        {"plays", i * 37 % 100000},
        {"favorites", i * 13 % 5000},
    };
}

QByteArray respuestaCanciones(int n) {
    QJsonArray songs;
    for (int i = 1; i <= n; ++i)
        songs.append(cancion(i));
    return QJsonDocument(QJsonObject{{"ok", true}, {"songs", songs}, {"total", n}})
        .toJson(QJsonDocument::Compact);
}

QByteArray respuestaHome() {
    QJsonArray secciones;
    for (int s = 0; s < 3; ++s) {
        QJsonArray songs;
        for (int i = 0; i < 20; ++i)
            songs.append(cancion(s * 100 + i + 1));
        secciones.append(QJsonObject{{"id", QStringLiteral("mix%1").arg(s)},
                                     {"title", QStringLiteral("Mezcla %1").arg(s)},
                                     {"songs", songs}});
    }
    QJsonArray playlists, albums, works;
    for (int i = 1; i <= 10; ++i) {
        playlists.append(
            QJsonObject{{"id", i}, {"title", QStringLiteral("Lista %1").arg(i)}, {"songCount", 30}});
        albums.append(QJsonObject{{"id", i}, {"title", QStringLiteral("Álbum %1").arg(i)}, {"year", 2020}});
        works.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Obra %1").arg(i)}, {"songCount", 12}});
    }
    return QJsonDocument(QJsonObject{{"songOfWeek", cancion(7)},
                                     {"sections", secciones},
                                     {"playlists", playlists},
                                     {"albums", albums},
                                     {"works", works}})
        .toJson(QJsonDocument::Compact);
}

double mediana(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// curl with one process for all the requests, one connection reused by --next.
double curlMs(const QString& curl, const QString& url, int peticiones) {
    QStringList args;
    for (int i = 0; i < peticiones; ++i) {
        if (i > 0) args << QStringLiteral("--next");
        args << QStringLiteral("-s") << QStringLiteral("-o") << QStringLiteral("/dev/null")
             << QStringLiteral("-H") << QStringLiteral("Accept: application/json") << QStringLiteral("-A")
             << QStringLiteral("LunavoxMusicApp/1.0 (linux)") << url;
    }
    QProcess p;
    QEventLoop bucle;
    QObject::connect(&p, &QProcess::finished, &bucle, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &bucle, &QEventLoop::quit);
    QElapsedTimer reloj;
    reloj.start();
    p.start(curl, args);
    bucle.exec();
    const double ms = reloj.nsecsElapsed() / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "curl failed (%d)\n", p.exitCode());
        return -1;
    }
    return ms;
}

// The same request through the bare network manager: what Qt's HTTP stack
// costs by itself, without the client's headers, time limit and JSON reading.
QCoro::Task<int> pedirQnam(QNetworkAccessManager& m, QUrl url, int veces) {
    int n = 0;
    for (int i = 0; i < veces; ++i) {
        QNetworkReply* r = m.get(QNetworkRequest(url));
        co_await r;
        n += r->readAll().size();
        r->deleteLater();
    }
    co_return n;
}

QCoro::Task<int> pedirGet(int veces) {
    int n = 0;
    for (int i = 0; i < veces; ++i)
        n += (co_await Api::i().get(QStringLiteral("home"))).size();
    co_return n;
}

QCoro::Task<int> pedirHome(int veces) {
    int secciones = 0;
    for (int i = 0; i < veces; ++i)
        secciones += (co_await Api::i().home()).sections.size();
    co_return secciones;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("--peticiones")) {
        // Only Api::home against the loopback server, for a profiler.
        pruebas::ServidorPrueba servidor;
        if (!servidor.escuchar()) return 1;
        servidor.responder(pruebas::RespuestaPrueba::texto(respuestaHome()));
        Api::i().ponerBase(servidor.origen() + QStringLiteral("/api/v1"));
        const int n = args.size() > 2 ? std::max(1, args[2].toInt()) : 2000;
        return pruebas::esperar(pedirHome(n)) > 0 ? 0 : 1;
    }

    // 1. Reading a large answer.
    const bool soloLectura = args.size() > 1 && args[1] == QLatin1String("--lectura");
    const int veces = soloLectura && args.size() > 2 ? std::max(1, args[2].toInt()) : 15;
    const QByteArray cuerpo = respuestaCanciones(10000);
    qsizetype leidas = 0;
    // The two reads alternate, one of each per round, so that a slow spell of
    // this shared machine falls on both and not on one side of the ratio.
    // `--lectura N objeto` profiles the read through QJsonObject instead.
    const bool porObjeto = soloLectura && args.size() > 3 && args[3] == QLatin1String("objeto");
    std::vector<double> parses, tipadas, objetos, cocientes, cocientesObjeto;
    for (int i = 0; i <= veces; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        if (!soloLectura || !porObjeto) {
            const QJsonDocument d = QJsonDocument::fromJson(cuerpo);
            leidas += d.object().size();
        }
        const double parse = reloj.nsecsElapsed() / 1e6;
        reloj.restart();
        if (!soloLectura || !porObjeto) {
            const PaginaCanciones p = Api::leerCanciones(200, cuerpo);
            leidas += p.songs.size();
        }
        const double tipada = reloj.nsecsElapsed() / 1e6;
        reloj.restart();
        if (!soloLectura || porObjeto) {
            const PaginaCanciones p = PaginaCanciones::fromJson(Api::leerRespuesta(200, cuerpo));
            leidas += p.songs.size();
        }
        const double objeto = reloj.nsecsElapsed() / 1e6;
        if (i == 0) continue;  // warm-up: first touch of the allocator's pages
        parses.push_back(parse);
        tipadas.push_back(tipada);
        objetos.push_back(objeto);
        cocientes.push_back(tipada / parse);
        cocientesObjeto.push_back(objeto / parse);
    }
    if (soloLectura) return leidas > 0 ? 0 : 1;
    const double parse = mediana(parses);
    const double tipada = mediana(tipadas);
    std::printf("songs answer: %d songs, %.2f MB\n", 10000, cuerpo.size() / 1e6);
    std::printf("  QJsonDocument::fromJson alone : %8.2f ms (median of %d)\n", parse, veces);
    std::printf("  whole typed read (Api)        : %8.2f ms (median of %d)\n", tipada, veces);
    std::printf("  same through QJsonObject      : %8.2f ms (median of %d)\n", mediana(objetos), veces);
    std::printf("  ratio of the medians          : %8.2f\n", tipada / parse);
    std::printf("  ratio typed / parse           : %8.2f   (median of the rounds' ratios; goal <= 1.5)\n",
                mediana(cocientes));
    std::printf("  ratio QJsonObject read / parse: %8.2f\n", mediana(cocientesObjeto));

    // 2. Sequential requests over one kept-alive connection.
    pruebas::ServidorPrueba servidor;
    if (!servidor.escuchar()) {
        std::fprintf(stderr, "no loopback server: %s\n", qPrintable(servidor.error()));
        return 1;
    }
    const QByteArray home = respuestaHome();
    servidor.responder(pruebas::RespuestaPrueba::texto(home));
    Api::i().ponerBase(servidor.origen() + QStringLiteral("/api/v1"));

    const int peticiones = 200;
    const int rondas = 9;
    QNetworkAccessManager qnam;
    const QUrl url = QUrl(servidor.origen() + QStringLiteral("/api/v1/home"));
    // Connections are open before the clock starts.
    pruebas::esperar(pedirHome(1));
    pruebas::esperar(pedirQnam(qnam, url, 1));
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));

    const auto ms = [](auto&& f) {
        QElapsedTimer reloj;
        reloj.start();
        f();
        return reloj.nsecsElapsed() / 1e6;
    };
    // Every round runs each side once, one after the other, so that a slow
    // spell of the machine falls on all of them; the ratios are taken per round.
    std::vector<double> apis, gets, bares, curlsNetos, cocApi, cocGet, cocBare, cocApiBare;
    int conexionesApi = 0, conexionesCurl = 0;
    for (int r = 0; r < rondas; ++r) {
        servidor.limpiar();
        const double api = ms([&] { pruebas::esperar(pedirHome(peticiones)); });
        conexionesApi += servidor.conexiones();
        const double get = ms([&] { pruebas::esperar(pedirGet(peticiones)); });
        const double bare = ms([&] { pruebas::esperar(pedirQnam(qnam, url, peticiones)); });
        apis.push_back(api);
        gets.push_back(get);
        bares.push_back(bare);
        cocApiBare.push_back(api / bare);
        if (curl.isEmpty()) continue;
        servidor.limpiar();
        const double todo = curlMs(curl, url.toString(), peticiones + 1);
        conexionesCurl += servidor.conexiones();
        // curl's start-up and first connect are paid once; what is compared is
        // the cost of the requests after them.
        const double neto = todo - curlMs(curl, url.toString(), 1);
        curlsNetos.push_back(neto);
        cocApi.push_back(api / neto);
        cocGet.push_back(get / neto);
        cocBare.push_back(bare / neto);
    }

    const auto rango = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1 (%2–%3)")
            .arg(mediana(v), 0, 'f', 2)
            .arg(v.front(), 0, 'f', 2)
            .arg(v.back(), 0, 'f', 2)
            .toStdString();
    };
    std::printf("\n%d sequential home requests (%.1f KB each), %d rounds, median (min–max):\n", peticiones,
                home.size() / 1e3, rondas);
    std::printf("  Api::home (typed HomeData)    : %s ms, %d new connection(s)\n", rango(apis).c_str(),
                conexionesApi);
    std::printf("  Api::get(\"home\") (JSON only) : %s ms\n", rango(gets).c_str());
    std::printf("  bare QNetworkAccessManager    : %s ms\n", rango(bares).c_str());
    // What the client adds to Qt's own stack: headers, time limit, the read.
    std::printf("  ratio Api::home / bare Qt     : %s\n", rango(cocApiBare).c_str());
    if (curl.isEmpty()) {
        std::printf("  curl not found: no comparison\n");
        return leidas > 0 ? 0 : 1;
    }
    std::printf("  curl, the %d requests after   : %s ms (%d connection(s) in %d runs)\n", peticiones,
                rango(curlsNetos).c_str(), conexionesCurl, rondas);
    std::printf("  ratio Api::home / curl        : %s   (goal <= 1.3)\n", rango(cocApi).c_str());
    std::printf("  ratio Api::get / curl         : %s\n", rango(cocGet).c_str());
    std::printf("  ratio bare Qt / curl          : %s\n", rango(cocBare).c_str());
    return leidas > 0 ? 0 : 1;
}
