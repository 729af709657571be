/*
 * Drives Session through signing in, loading, refreshing, toggling favourites and signing out,
 * with real HTTP requests sent by Api to a local test server. The server looks up its answer in
 * _rutas, so a test changes what the service says by replacing a route before it acts. Settings
 * and keyring are held in memory and rebuilt by init() for each row, along with a healthy set of
 * routes. The token lives in the Api singleton, shared by all sessions, and so has to be cleared
 * between tests as well. Tests then compare the getters, the token, both stores, the signals and
 * the requests the server received.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "almacen_memoria.h"
#include "api.h"
#include "esperar.h"
#include "plataforma/almacen_seguro.h"
#include "plataforma/registro.h"
#include "servicios_falsos.h"
#include "servidor_prueba.h"
#include "session.h"

using namespace lunavox;
using pruebas::RespuestaPrueba;

namespace {

// The parameters exist so that a test can make a second user that is easy to tell from the default
// one, such as id 8 in the late answer test.
QJsonObject usuarioJson(qint64 id = 7, const QString& nombre = QStringLiteral("ana")) {
    return QJsonObject{{"id", id},
                       {"username", nombre},
                       {"displayName", QStringLiteral("Ana")},
                       {"email", QStringLiteral("ana@example.com")},
                       {"stats", QJsonObject{{"favorites", 2}, {"playlists", 1}, {"plays", 30}}}};
}

QJsonObject cancionJson(qint64 id) {
    return QJsonObject{
        {"id", id}, {"title", QStringLiteral("Canción %1").arg(id)}, {"url", "http://x/a.mp3"}};
}

// The order of the ids is kept in the answer, and the tests expect Session to keep it too.
RespuestaPrueba favoritasResp(const QList<qint64>& ids) {
    QJsonArray a;
    for (qint64 id : ids)
        a.append(cancionJson(id));
    return RespuestaPrueba::json({{"ok", true}, {"songs", a}});
}

// One playlist on each side, so a size of 1 for both lists shows that own and followed were told
// apart.
RespuestaPrueba listasResp() {
    return RespuestaPrueba::json({{"ok", true},
                                  {"own", QJsonArray{QJsonObject{{"id", 1}, {"title", "Mía"}}}},
                                  {"followed", QJsonArray{QJsonObject{{"id", 2}, {"title", "Seguida"}}}}});
}

// The list of items is empty whatever the count, so a test that sees 4 knows it came from the
// unread field and not from counting items.
RespuestaPrueba avisosResp(qint64 sinLeer) {
    return RespuestaPrueba::json({{"ok", true}, {"items", QJsonArray{}}, {"unread", sinLeer}});
}

// Gives the failure both ways, as the HTTP status and as ok false in the body.
RespuestaPrueba errorResp(int estado) {
    return RespuestaPrueba::json({{"ok", false}, {"error", QStringLiteral("Error %1").arg(estado)}}, estado);
}

// The server takes the request and sends nothing back. The client reports this as an ApiError with
// sinConexion set, which alternarFavorita() checks.
RespuestaPrueba sinRespuesta() {
    RespuestaPrueba r;
    r.corte = RespuestaPrueba::Corte::SinRespuesta;
    return r;
}

// Goes through the JSON form, so the song is built the way one from the service would be.
Song cancion(qint64 id) {
    return Song::fromJson(cancionJson(id));
}

}  // namespace

// Helpers sit outside the slots section, because QtTest would run any private slot without
// arguments as a test.
class TstSession : public QObject {
    Q_OBJECT

    std::unique_ptr<pruebas::ServidorPrueba> _servidor;
    // Read when a request arrives, not when the test begins, so a route may be changed between two
    // calls of the same session.
    QMap<QByteArray, RespuestaPrueba> _rutas;  // "GET /api/v1/me" → answer
    pruebas::AlmacenMemoria* _almacen = nullptr;
    // Owned by the registry once init() has handed it over. The pointer is good until the next
    // init() empties the registry.
    pruebas::LlaveroMemoria* _llavero = nullptr;

    // Replaces the answer already set for the route, which is how a test overrides one piece of
    // the healthy service.
    void responder(const QByteArray& metodoYRuta, const RespuestaPrueba& r) { _rutas.insert(metodoYRuta, r); }

    // A full, healthy service for a signed-in listener.
    void servicioSano() {
        responder("POST /api/v1/auth/login",
                  RespuestaPrueba::json({{"ok", true}, {"token", "tok-nuevo"}, {"user", usuarioJson()}}));
        responder("POST /api/v1/auth/logout", RespuestaPrueba::json({{"ok", true}}));
        responder("GET /api/v1/me", RespuestaPrueba::json({{"ok", true}, {"user", usuarioJson()}}));
        // These ids differ from the 5 and 6 that sesionGuardada() stores, so a test can tell
        // refreshed favourites from saved ones.
        responder("GET /api/v1/me/favorites", favoritasResp({3, 1}));
        responder("GET /api/v1/me/playlists", listasResp());
        // Any number but 0 would do: a session starts with 0 unread, so 4 shows that the answer
        // was applied.
        responder("GET /api/v1/me/notifications", avisosResp(4));
    }

    // What an earlier run left behind for a signed-in listener.
    void sesionGuardada() {
        // The token goes in the keyring, while the user and the favourites go in the settings.
        _llavero->entradas.insert("token", "tok-guardado");
        // Uses the same text form that Session writes after signing in, which the first login test
        // compares.
        _almacen->ponerTexto("user", QString::fromUtf8(User::fromJson(usuarioJson()).toJsonTexto()));
        // The ids are stored as texts and become numbers again when they are loaded.
        _almacen->ponerTextos("favs", {"5", "6"});
    }

    // Matches the path alone, whatever the method, and keeps the order of arrival.
    QList<pruebas::PeticionRecibida> pedidas(const QByteArray& ruta) const {
        QList<pruebas::PeticionRecibida> r;
        for (const auto& p : _servidor->peticiones())
            if (p.ruta() == ruta) r.append(p);
        return r;
    }

    // Forgetting has to reach four places: the session, the token in Api, the keyring and the
    // settings. A failed check returns from this helper but not from the test that called it,
    // although the test is still marked as failed.
    void verificarOlvidada(const Session& s) {
        QVERIFY(!s.usuario());
        QVERIFY(!Api::i().token);
        QVERIFY(s.favoritas().isEmpty());
        QVERIFY(s.mias().isEmpty());
        QVERIFY(s.seguidas().isEmpty());
        QCOMPARE(s.sinLeer(), 0);
        QVERIFY(!_llavero->entradas.contains("token"));
        QVERIFY(!_almacen->contiene("user"));
        QVERIFY(!_almacen->contiene("favs"));
        QVERIFY(!_almacen->contiene("token"));
    }

private slots:
    void initTestCase() {
        // One server serves the whole run; init() merely clears what it has recorded.
        _servidor = std::make_unique<pruebas::ServidorPrueba>();
        QVERIFY2(_servidor->escuchar(), qPrintable(_servidor->error()));
        // A route that no test has set answers 404, so a request to an unexpected path shows up as
        // an error instead of hanging.
        _servidor->alRecibir([this](const pruebas::PeticionRecibida& p) {
            // Builds the key in the form that responder() receives, for example "GET /api/v1/me".
            const QByteArray clave = p.metodo + ' ' + p.ruta();
            if (_rutas.contains(clave)) return _rutas.value(clave);
            return errorResp(404);
        });
        // Done after escuchar(), because the address is taken from the server once it is
        // listening.
        Api::i().ponerBase(_servidor->origen() + QStringLiteral("/api/v1"));
        // Well above the 300 ms delay used in the last test, so that answer arrives late instead
        // of timing out.
        Api::i().ponerLimite(std::chrono::milliseconds(3000));
    }

    void init() {
        plataforma::Registro::i().vaciar();
        _almacen = pruebas::registrarAlmacenMemoria();
        auto llavero = std::make_unique<pruebas::LlaveroMemoria>();
        // The plain pointer is taken before the move below, which leaves the unique_ptr empty.
        _llavero = llavero.get();
        plataforma::Registro::i().registrar<plataforma::AlmacenSeguro>(std::move(llavero));
        // Api outlives the tests, and a token left by the previous row would make a new session
        // look signed in.
        Api::i().token.reset();
        _rutas.clear();
        _servidor->limpiar();
        // Comes after the routes are cleared. Tests that need a failure replace single routes
        // afterwards.
        servicioSano();
    }

    void loginEnviaCorreoRecortadoYGuardaEnLlavero() {
        Session s;
        QSignalSpy cambios(&s, &Session::cambio);
        pruebas::esperar(
            s.login(QStringLiteral("  ana@example.com \t"), QStringLiteral(" clave con espacios ")));

        const auto login = pedidas("/api/v1/auth/login");
        QCOMPARE(login.size(), 1);
        const QJsonObject cuerpo = QJsonDocument::fromJson(login[0].cuerpo).object();
        QCOMPARE(cuerpo.value("email").toString(), QStringLiteral("ana@example.com"));
        // The address is trimmed but the password is not: its spaces are part of it and have to
        // arrive unchanged.
        QCOMPARE(cuerpo.value("password").toString(), QStringLiteral(" clave con espacios "));
        QCOMPARE(cuerpo.value("device").toString(), QStringLiteral("App Linux"));

        QCOMPARE(Api::i().token, std::optional<QString>(QStringLiteral("tok-nuevo")));
        QCOMPARE(_llavero->entradas.value("token"), QStringLiteral("tok-nuevo"));
        // The secret is nowhere in the settings.
        for (auto it = _almacen->valores.cbegin(); it != _almacen->valores.cend(); ++it)
            QVERIFY2(!it.value().toString().contains("tok-nuevo") &&
                         !it.value().toStringList().join(',').contains("tok-nuevo"),
                     qPrintable(it.key()));

        QVERIFY(s.usuario());
        QCOMPARE(s.usuario()->username, QStringLiteral("ana"));
        // The stored user matches the answer of the service and is what the next start will read.
        QCOMPARE(_almacen->texto("user").value_or(QString()),
                 QString::fromUtf8(User::fromJson(usuarioJson()).toJsonTexto()));
        // Signing in does not end with the token: by the time the call finishes, favourites,
        // playlists and unread count have been fetched as well.
        QCOMPARE(s.favoritas(), (QList<qint64>{3, 1}));
        QCOMPARE(_almacen->textos("favs").value_or(QStringList()), (QStringList{"3", "1"}));
        QCOMPARE(s.mias().size(), 1);
        QCOMPARE(s.seguidas().size(), 1);
        QCOMPARE(s.sinLeer(), 4);
        // A lower bound, since the exact number of notifications during a sign-in is not part of
        // what is promised here.
        QVERIFY(cambios.size() >= 2);
        // Shows that the new token was in place before the library was requested. If no such
        // request was made, value(0) gives an empty one and the comparison fails without an index
        // out of range.
        QCOMPARE(pedidas("/api/v1/me/favorites").value(0).cabecera("Authorization"),
                 QByteArray("Bearer tok-nuevo"));
        QVERIFY(!s.soloEnMemoria());
    }

    void loginFallidoNoGuardaNada_data() {
        QTest::addColumn<RespuestaPrueba>("respuesta");
        // Tells a failure reported by the service or the network from a successful answer that
        // lacks what a sign-in needs.
        QTest::addColumn<bool>("esApiError");
        QTest::newRow("clave incorrecta") << errorResp(401) << true;
        QTest::newRow("sin conexión") << sinRespuesta() << true;
        // The status is a success here, so the missing field has to be noticed when the answer is
        // read. It surfaces as an exception other than ApiError.
        QTest::newRow("respuesta sin token")
            << RespuestaPrueba::json({{"ok", true}, {"user", usuarioJson()}}) << false;
        QTest::newRow("respuesta sin usuario")
            << RespuestaPrueba::json({{"ok", true}, {"token", "t"}}) << false;
    }
    void loginFallidoNoGuardaNada() {
        QFETCH(RespuestaPrueba, respuesta);
        QFETCH(bool, esApiError);
        responder("POST /api/v1/auth/login", respuesta);
        Session s;
        bool apiError = false, otro = false;
        try {
            pruebas::esperar(s.login("ana@example.com", "x"));
        } catch (const ApiError&) {
            apiError = true;
        } catch (const std::exception&) {
            otro = true;
        }
        // The two flags together also rule out a sign-in that returned normally: both would be
        // false, and one of these comparisons would fail.
        QCOMPARE(apiError, esApiError);
        QCOMPARE(otro, !esApiError);
        QVERIFY(!Api::i().token);
        QVERIFY(!s.usuario());
        // The stores have to be completely empty, so no trace of a half-finished sign-in is left
        // for the next start to pick up.
        QVERIFY(_llavero->entradas.isEmpty());
        QVERIFY(_almacen->valores.isEmpty());
    }

    void loginSinLlaveroAvisaUnaVez() {
        // The keyring refuses to work from here on. The sign-in still has to succeed, with the
        // token kept in memory for this run.
        _llavero->roto = true;
        Session s;
        QSignalSpy avisos(&s, &Session::avisoLlavero);
        pruebas::esperar(s.login("ana@example.com", "x"));
        QVERIFY(s.usuario());
        QCOMPARE(Api::i().token, std::optional<QString>(QStringLiteral("tok-nuevo")));
        QVERIFY(s.soloEnMemoria());
        // When the keyring fails, the token must not end up in the ordinary settings instead.
        QVERIFY(!_almacen->contiene("token"));
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(
            avisos[0][0].toString(),
            QStringLiteral("No se pudo guardar la sesión en el llavero del sistema: tendrás que volver a "
                           "entrar la próxima vez."));

        // Signing out and in again in the same run does not repeat the warning.
        pruebas::esperar(s.logout());
        QVERIFY(!s.usuario());
        pruebas::esperar(s.login("ana@example.com", "x"));
        QVERIFY(s.usuario());
        QCOMPARE(avisos.size(), 1);
    }

    // The rows combine where a token can be found (keyring, old key, nowhere) with the state of
    // the keyring and of the stored user. Expected signals and warnings are part of each row.
    void cargarLocal_data() {
        QTest::addColumn<QString>("llavero");  // entry in the keyring, "" for none
        QTest::addColumn<bool>("llaveroRoto");
        QTest::addColumn<QVariant>("antiguo");  // the old "token" key, invalid for none
        QTest::addColumn<QString>("usuario");   // stored "user", "" for none
        QTest::addColumn<QStringList>("favs");
        QTest::addColumn<QString>("tokenEsperado");  // "" for signed out
        QTest::addColumn<bool>("conUsuario");
        QTest::addColumn<int>("cambios");
        QTest::addColumn<int>("avisos");

        const QString u = QString::fromUtf8(User::fromJson(usuarioJson()).toJsonTexto());
        const QStringList f{"5", "6"};
        // With nothing to load, the session stays silent: no cambio and no warning.
        QTest::newRow("nada guardado")
            << "" << false << QVariant() << "" << QStringList() << "" << false << 0 << 0;
        QTest::newRow("sesión completa") << "tok" << false << QVariant() << u << f << "tok" << true << 1 << 0;
        // The user text is cut off and can't be parsed. The token and the favourites are still
        // taken; just the user is missing until a refresh brings it.
        QTest::newRow("usuario dañado")
            << "tok" << false << QVariant() << "{roto" << f << "tok" << false << 1 << 0;
        // This text is valid JSON, but a user without an id counts as no user, the same as damaged
        // text.
        QTest::newRow("usuario sin id")
            << "tok" << false << QVariant() << "{\"username\":\"a\"}" << f << "tok" << false << 1 << 0;
        // The token decides. Without one, the saved user and favourites are not shown, although
        // they stay in the store.
        QTest::newRow("usuario sin token") << "" << false << QVariant() << u << f << "" << false << 0 << 0;
        // The old key is used for this start and its value moves to the keyring, so the next start
        // finds it there.
        QTest::newRow("token antiguo se muda")
            << "" << false << QVariant(QStringLiteral("viejo")) << u << f << "viejo" << true << 1 << 0;
        // When both exist, "tok" from the keyring is used and "viejo" is dropped.
        QTest::newRow("el llavero gana al antiguo")
            << "tok" << false << QVariant(QStringLiteral("viejo")) << u << f << "tok" << true << 1 << 0;
        QTest::newRow("llavero inaccesible") << "" << true << QVariant() << u << f << "" << false << 0 << 0;
        // The old token can't be moved, yet its key is removed all the same. The session works for
        // this run and the listener is warned once.
        QTest::newRow("antiguo sin llavero: solo esta vez")
            << "" << true << QVariant(QStringLiteral("viejo")) << u << f << "viejo" << true << 1 << 1;
    }
    void cargarLocal() {
        QFETCH(QString, llavero);
        QFETCH(bool, llaveroRoto);
        QFETCH(QVariant, antiguo);
        QFETCH(QString, usuario);
        QFETCH(QStringList, favs);
        QFETCH(QString, tokenEsperado);
        QFETCH(bool, conUsuario);
        QFETCH(int, cambios);
        QFETCH(int, avisos);

        // An empty text means that nothing is seeded, so the entry is absent and not present with
        // an empty value. The same goes for the lines below.
        if (!llavero.isEmpty()) _llavero->entradas.insert("token", llavero);
        if (antiguo.isValid()) _almacen->ponerTexto("token", antiguo.toString());
        if (!usuario.isEmpty()) _almacen->ponerTexto("user", usuario);
        if (!favs.isEmpty()) _almacen->ponerTextos("favs", favs);
        _llavero->roto = llaveroRoto;

        Session s;
        // Both spies are in place before the load, because the signals of the load itself are what
        // the row counts.
        QSignalSpy espiaCambios(&s, &Session::cambio);
        QSignalSpy espiaAvisos(&s, &Session::avisoLlavero);
        pruebas::esperar(s.cargarLocal());

        QCOMPARE(Api::i().token.value_or(QString()), tokenEsperado);
        QCOMPARE(s.usuario().has_value(), conUsuario);
        QCOMPARE(espiaCambios.size(), cambios);
        QCOMPARE(espiaAvisos.size(), avisos);
        if (!tokenEsperado.isEmpty()) {
            QCOMPARE(s.favoritas(), (QList<qint64>{5, 6}));
            QVERIFY(s.esFavorita(5));
        } else {
            QVERIFY(s.favoritas().isEmpty());
            QVERIFY(!s.esFavorita(5));
        }
        // The old key never survives a start; the keyring keeps what it had or gets the moved one.
        QVERIFY(!_almacen->contiene("token"));
        // With a broken keyring nothing could be moved there, so there is nothing to compare.
        if (!llaveroRoto && !tokenEsperado.isEmpty())
            QCOMPARE(_llavero->entradas.value("token"), tokenEsperado);
        // Nothing stored is thrown away by a start.
        QCOMPARE(_almacen->contiene("user"), !usuario.isEmpty());
    }

    void cargarLocalFavsDanadaCuestaSoloEsaEntrada() {
        sesionGuardada();
        // The middle entry is not a number. It is skipped, and the other two keep their order.
        _almacen->ponerTextos("favs", {"5", "seis", "7"});
        Session s;
        pruebas::esperar(s.cargarLocal());
        QVERIFY(s.conectado());
        QCOMPARE(s.favoritas(), (QList<qint64>{5, 7}));
    }

    // Any one of the four requests made by refrescar() is enough to end the session when it is
    // answered with 401, even if the others succeed.
    void refrescar401OlvidaLaSesion_data() {
        QTest::addColumn<QByteArray>("ruta");
        QTest::newRow("me") << QByteArray("GET /api/v1/me");
        QTest::newRow("favoritas") << QByteArray("GET /api/v1/me/favorites");
        QTest::newRow("playlists") << QByteArray("GET /api/v1/me/playlists");
        QTest::newRow("avisos") << QByteArray("GET /api/v1/me/notifications");
    }
    void refrescar401OlvidaLaSesion() {
        QFETCH(QByteArray, ruta);
        sesionGuardada();
        responder(ruta, errorResp(401));
        Session s;
        pruebas::esperar(s.cargarLocal());
        // Makes sure that there was a session to forget; otherwise the checks below would pass
        // without proving anything.
        QVERIFY(s.usuario());
        QSignalSpy cambios(&s, &Session::cambio);
        pruebas::esperar(s.refrescar());
        verificarOlvidada(s);
        QVERIFY(!cambios.isEmpty());
    }

    void refrescarSinServicioConservaLoGuardado_data() {
        QTest::addColumn<RespuestaPrueba>("respuesta");
        // None of these answers says that the token is invalid. Not even 403 does: 401 is the
        // status that ends a session.
        QTest::newRow("sin conexión") << sinRespuesta();
        QTest::newRow("error del servidor") << errorResp(500);
        QTest::newRow("prohibido") << errorResp(403);
    }
    void refrescarSinServicioConservaLoGuardado() {
        QFETCH(RespuestaPrueba, respuesta);
        sesionGuardada();
        // All four requests fail together, so nothing that is kept could have come from the
        // service.
        for (const QByteArray r : {"GET /api/v1/me", "GET /api/v1/me/favorites", "GET /api/v1/me/playlists",
                                   "GET /api/v1/me/notifications"})
            responder(r, respuesta);
        Session s;
        pruebas::esperar(s.cargarLocal());
        pruebas::esperar(s.refrescar());
        QVERIFY(s.usuario());
        QCOMPARE(Api::i().token, std::optional<QString>(QStringLiteral("tok-guardado")));
        // The favourites are still the saved 5 and 6, not the 3 and 1 of the healthy service, and
        // not an empty list.
        QCOMPARE(s.favoritas(), (QList<qint64>{5, 6}));
        QCOMPARE(_llavero->entradas.value("token"), QStringLiteral("tok-guardado"));
        QCOMPARE(_almacen->textos("favs").value_or(QStringList()), (QStringList{"5", "6"}));
    }

    void refrescarSinTokenNoPide() {
        Session s;
        pruebas::esperar(s.cargarLocal());
        pruebas::esperar(s.refrescar());
        // Without a token there is nothing to ask for, so the server must not have received a
        // single request.
        QVERIFY(_servidor->peticiones().isEmpty());
    }

    // The parts of the library are applied independently: a failure in the playlists does not hold
    // back favourites that did arrive.
    void fallanLasPlaylistsPeroQuedanLasFavoritas() {
        sesionGuardada();
        responder("GET /api/v1/me/playlists", errorResp(500));
        Session s;
        pruebas::esperar(s.cargarLocal());
        QSignalSpy cambios(&s, &Session::cambio);
        pruebas::esperar(s.refrescarBiblioteca());
        QCOMPARE(s.favoritas(), (QList<qint64>{3, 1}));
        QCOMPARE(_almacen->textos("favs").value_or(QStringList()), (QStringList{"3", "1"}));
        QVERIFY(s.usuario());
        // One notification for the whole refresh, not one for each part.
        QCOMPARE(cambios.size(), 1);
    }

    void refrescarAvisos_data() {
        QTest::addColumn<RespuestaPrueba>("respuesta");
        QTest::addColumn<qint64>("esperado");
        QTest::addColumn<int>("cambios");
        QTest::newRow("cambia") << avisosResp(4) << qint64(4) << 1;
        // The count is already 0 after the local load, so an answer of 0 changes nothing and must
        // not notify.
        QTest::newRow("igual") << avisosResp(0) << qint64(0) << 0;
        QTest::newRow("sin conexión") << sinRespuesta() << qint64(0) << 0;
    }
    void refrescarAvisos() {
        QFETCH(RespuestaPrueba, respuesta);
        QFETCH(qint64, esperado);
        QFETCH(int, cambios);
        sesionGuardada();
        responder("GET /api/v1/me/notifications", respuesta);
        Session s;
        pruebas::esperar(s.cargarLocal());
        QSignalSpy espia(&s, &Session::cambio);
        pruebas::esperar(s.refrescarAvisos());
        QCOMPARE(s.sinLeer(), esperado);
        QCOMPARE(espia.size(), cambios);
        QVERIFY(s.usuario());  // never a sign-out

        // Emptied so that the count below covers avisosLeidos() alone. It notifies when there was
        // something to clear: once after 4 unread, not at all after 0.
        espia.clear();
        s.avisosLeidos();
        QCOMPARE(s.sinLeer(), 0);
        QCOMPARE(espia.size(), esperado != 0 ? 1 : 0);
    }

    // A revoked token met by an account action signs out here as at start-up.
    void tokenRechazadoCierraLaSesion() {
        servicioSano();
        sesionGuardada();
        Session s;
        pruebas::esperar(s.cargarLocal());
        QVERIFY(s.conectado());
        // The favourites route now rejects the token, while the local load before it had no reason
        // to doubt it.
        responder("POST /api/v1/songs/5/favorite", errorResp(401));
        int codigo = 0;
        try {
            pruebas::esperar(s.alternarFavorita(cancion(5)));
        } catch (const ApiError& e) {
            codigo = e.codigo;
        }
        // The caller still receives the error, even though the session also reacts to it.
        QCOMPARE(codigo, 401);
        // QTRY_VERIFY keeps the event loop running while it waits, since the sign-out may finish
        // after the exception has reached the caller.
        QTRY_VERIFY(!s.conectado());
        QVERIFY(!Api::i().token);
        QVERIFY(s.favoritas().isEmpty());
        QVERIFY(!_llavero->entradas.contains("token"));
        QVERIFY(!_almacen->contiene("user"));
        QVERIFY(!_almacen->contiene("favs"));
    }

    void alternarFavorita_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<RespuestaPrueba>("respuesta");
        // Two entries are expected in every row: the first is the state shown at once, before the
        // service answers, and the second is the state once the answer or the failure is known.
        QTest::addColumn<QList<bool>>("visto");  // esFavorita(id) at every notification
        QTest::addColumn<bool>("resultado");     // state afterwards, and the answer when there is one
        QTest::addColumn<bool>("falla");
        // The hook runs for a favourite that is really new, so it stays at 0 in every other row.
        QTest::addColumn<int>("anadidas");      // calls of alAnadirFavorita
        QTest::addColumn<QStringList>("favs");  // stored afterwards

        auto fav = [](bool b) { return RespuestaPrueba::json({{"ok", true}, {"isFavorite", b}}); };
        // The saved favourites are 5 and 6. Song 9 is appended at once, the service confirms it,
        // and 5, 6, 9 is stored.
        QTest::newRow("nueva favorita") << qint64(9) << fav(true) << QList<bool>{true, true} << true << false
                                        << 1 << QStringList{"5", "6", "9"};
        QTest::newRow("quitar favorita") << qint64(5) << fav(false) << QList<bool>{false, false} << false
                                         << false << 0 << QStringList{"6"};
        // Song 5 is removed at once, but the service answers that it is a favourite. Its answer
        // wins, and since the song was saved before, the hook does not run.
        QTest::newRow("ya era favorita según el servicio")
            << qint64(5) << fav(true) << QList<bool>{false, true} << true << false << 0
            << QStringList{"5", "6"};
        // The call succeeds but the answer says no, so song 9 appears and is taken out again. No
        // exception is thrown.
        QTest::newRow("el servicio no la acepta") << qint64(9) << fav(false) << QList<bool>{true, false}
                                                  << false << false << 0 << QStringList{"5", "6"};
        QTest::newRow("sin conexión vuelve atrás") << qint64(9) << sinRespuesta() << QList<bool>{true, false}
                                                   << false << true << 0 << QStringList{"5", "6"};
        // Song 5 has to return to the front: the stored list is 5, 6 again and not 6, 5.
        QTest::newRow("quitar sin conexión vuelve a su sitio")
            << qint64(5) << sinRespuesta() << QList<bool>{false, true} << true << true << 0
            << QStringList{"5", "6"};
    }
    void alternarFavorita() {
        QFETCH(qint64, id);
        QFETCH(RespuestaPrueba, respuesta);
        QFETCH(QList<bool>, visto);
        QFETCH(bool, resultado);
        QFETCH(bool, falla);
        QFETCH(int, anadidas);
        QFETCH(QStringList, favs);

        sesionGuardada();
        responder(QByteArray("POST /api/v1/songs/") + QByteArray::number(id) + "/favorite", respuesta);
        Session s;
        pruebas::esperar(s.cargarLocal());
        QList<bool> estados;
        // The lambda runs inside the signal, so it records what a listener would see at that very
        // moment.
        connect(&s, &Session::cambio, this, [&] { estados.append(s.esFavorita(id)); });
        QList<qint64> llamadas;
        s.alAnadirFavorita = [&](const Song& song) { llamadas.append(song.id); };

        bool obtenido = false, fallo = false;
        try {
            obtenido = pruebas::esperar(s.alternarFavorita(cancion(id)));
        } catch (const ApiError& e) {
            fallo = true;
            QVERIFY(e.sinConexion);
        }
        QCOMPARE(fallo, falla);
        // When the call throws there is no returned value to compare. In those rows resultado
        // describes the state alone, which is checked below.
        if (!falla) QCOMPARE(obtenido, resultado);
        QCOMPARE(estados, visto);
        QCOMPARE(s.esFavorita(id), resultado);
        QCOMPARE(llamadas.size(), anadidas);
        if (anadidas) QCOMPARE(llamadas[0], id);
        QCOMPARE(_almacen->textos("favs").value_or(QStringList()), favs);
    }

    // The outcome has to be the same whatever the service answers: signing out can't depend on the
    // network.
    void logoutSinRedOlvidaIgualmente_data() {
        QTest::addColumn<RespuestaPrueba>("respuesta");
        QTest::newRow("con servicio") << RespuestaPrueba::json({{"ok", true}});
        QTest::newRow("sin conexión") << sinRespuesta();
        QTest::newRow("token ya revocado") << errorResp(401);
    }
    void logoutSinRedOlvidaIgualmente() {
        QFETCH(RespuestaPrueba, respuesta);
        sesionGuardada();
        responder("POST /api/v1/auth/logout", respuesta);
        Session s;
        pruebas::esperar(s.cargarLocal());
        // Fills the playlists and the unread count first, so that the sign-out has something in
        // every field to forget.
        pruebas::esperar(s.refrescar());
        QCOMPARE(s.sinLeer(), 4);
        QSignalSpy cambios(&s, &Session::cambio);
        pruebas::esperar(s.logout());
        // The request still carries the old token, so it must be prepared before the token is
        // dropped.
        QCOMPARE(pedidas("/api/v1/auth/logout").value(0).cabecera("Authorization"),
                 QByteArray("Bearer tok-guardado"));
        verificarOlvidada(s);
        // Exactly one, also in the 401 row: a rejected token during sign-out must not trigger a
        // second round of forgetting.
        QCOMPARE(cambios.size(), 1);
    }

    void unaRespuestaTardiaNoResucitaLaSesion() {
        sesionGuardada();
        // The late answer carries a different user, id 8, which would be easy to notice if it were
        // applied after the sign-out.
        RespuestaPrueba lenta = RespuestaPrueba::json({{"ok", true}, {"user", usuarioJson(8, "otra")}});
        lenta.retrasoMs = 300;
        responder("GET /api/v1/me", lenta);
        Session s;
        pruebas::esperar(s.cargarLocal());
        // Started but not awaited, so that the sign-out below overlaps with the delayed request.
        auto refresco = s.refrescar();
        pruebas::esperar(s.logout());
        // Waits for the late answer before checking. It also keeps the refresh from outliving s,
        // which is destroyed when the test ends.
        pruebas::esperar(std::move(refresco));
        verificarOlvidada(s);
    }
};

// Network and coroutines need an event loop but no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstSession)
#include "tst_session.moc"
