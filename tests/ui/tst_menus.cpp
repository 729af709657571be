/*
 * Exercises the song menu, its entries and the playlist dialogs and sheets with a real Session and
 * Downloads, a test audio engine and a local service. opcion() finds an entry by its text and the
 * case runs its accion(), a coroutine. Where the entry opens something, the case keeps the task
 * pending, works the dialog or sheet on top of _raiz and only then awaits the task. Results are
 * read from the notice shown, the session, the queue and the service. The service starts once for
 * the run; init() builds the other objects anew for each case and each data row.
 */
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "api.h"
#include "downloads.h"
#include "esperar.h"
#include "motor_prueba.h"
#include "plataforma/registro.h"
#include "servicio_lunavox.h"
#include "servicios_falsos.h"
#include "session.h"
#include "theme.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/comentarios.h"
#include "ui/dialogos_playlist.h"
#include "ui/entorno_shell.h"
#include "ui/fabrica_paginas.h"
#include "ui/iconos.h"
#include "ui/menus.h"
#include "ui/nav.h"
#include "ui/navegador.h"
#include "ui/screens/cancion.h"
#include "ui/screens/catalogo.h"
#include "ui/screens/login.h"
#include "ui/shell.h"

using namespace lunavox;

namespace {

Song cancion(qint64 id, QString artista, std::optional<QString> obra, std::optional<qint64> album,
             std::optional<qint64> duracion, bool quitable = false) {
    Song s;
    s.id = id;
    s.title = QStringLiteral("Canción %1").arg(id);
    s.artist = std::move(artista);
    s.work = std::move(obra);
    s.albumId = album;
    s.duration = duracion;
    s.canRemove = quitable;
    // Port 1 on the local machine, where no server is expected: a song made here can fill menus
    // and queues, but its audio cannot be fetched.
    s.url = QStringLiteral("http://127.0.0.1:1/audio/%1.mp3").arg(id);
    return s;
}

// Keeps the order, so comparing with a list checks where each entry stands as well as which ones
// there are.
QStringList textos(const QList<ui::OpcionMenu>& o) {
    QStringList t;
    for (const auto& x : o)
        t << x.texto;
    return t;
}

const QString kClave = QString::fromLatin1(pruebas::ServicioLunavox::kClaveDemo);

}  // namespace

class TstMenus : public QObject {
    Q_OBJECT

    pruebas::ServicioLunavox _servicio;
    std::unique_ptr<pruebas::MotorPrueba> _motor;
    std::unique_ptr<Session> _sesion;
    std::unique_ptr<Downloads> _descargas;
    std::unique_ptr<ui::Navegador> _raiz;
    QWidget* _pantalla = nullptr;
    // Not owned: the registry holds it. Each init() registers a new one, so the list of shared
    // items starts empty.
    pruebas::HojaAnotadora* _hoja = nullptr;

    std::unique_ptr<ui::FabricaPaginas> _paginas;

    const ui::Contexto& ctx() const { return _paginas->contexto(); }

    QString avisoMostrado() const {
        auto* a = _raiz->findChild<ui::AnfitrionAvisos*>();
        // Gives an empty string both when there is no host and when it shows nothing, so comparing
        // with "" means "no notice".
        return a && a->mostrando() ? a->texto() : QString();
    }

    ui::OpcionMenu opcion(const Song& s, const QString& texto,
                          const std::optional<PlaylistContexto>& p = std::nullopt) {
        // Builds the menu again on each call, so the entry found reflects the song's and the
        // queue's state at that moment. descargar() counts on this to see the entry change after a
        // download.
        for (const auto& o : ui::opcionesCancion(ctx(), _pantalla, s, p))
            if (o.texto == texto) return o;
        // Ends the whole run, since no entry could be returned for the case to go on with; the
        // usual cause is a changed text.
        qFatal("no entry %s", qPrintable(texto));
    }

    void entrar(const QString& usuario) {
        pruebas::esperar(_sesion->login(usuario + QStringLiteral("@demo.lunavox"), kClave));
        QVERIFY(_sesion->conectado());
    }

    void ventana(int ancho, int alto = 800) {
        _raiz->resize(ancho, alto);
        // Lets the layouts take in the new size before the caller clicks or opens something that
        // depends on the width.
        QCoreApplication::processEvents();
    }

    template <class W = QWidget>
    W* cima() const {
        // Null when the top page is of another type, so callers can also use it to wait until the
        // right page arrives.
        return qobject_cast<W*>(_raiz->cima());
    }

    // A click in the middle of `w`, once the layouts have given it its place.
    static void pulsar(QWidget* w) {
        QVERIFY(w);
        QCoreApplication::processEvents();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Pushes the named button of the dialog or sheet on top.
    void boton(const QString& nombre) {
        QWidget* d = _raiz->cima();
        QVERIFY(d);
        // A missing button gives null here and is reported by the QVERIFY in pulsar().
        pulsar(d->findChild<QPushButton*>(nombre));
    }
    void confirmar() { boton(QStringLiteral("confirmar")); }

private slots:
    void initTestCase() {
        QVERIFY2(_servicio.arrancar(), qPrintable(_servicio.error()));
        ui::Navegador::sinAnimaciones(true);
        // The program's look: item heights and the pictures depend on it.
        ui::cargarFuentes();
        theme::aplicar(*qApp, theme::temaLunavox());
    }

    void init() {
        _motor = std::make_unique<pruebas::MotorPrueba>();
        // The services are registered before Session and Downloads are created, so that anything
        // those look up in the registry belongs to this case and not to the one before.
        auto& registro = plataforma::Registro::i();
        registro.registrar<plataforma::DirectorioApp>(std::make_unique<pruebas::DirectorioTemporal>());
        auto hoja = std::make_unique<pruebas::HojaAnotadora>();
        _hoja = hoja.get();
        registro.registrar<plataforma::HojaCompartir>(std::move(hoja));
        _servicio.apuntarApi();
        _sesion = std::make_unique<Session>();
        _descargas = std::make_unique<Downloads>();
        pruebas::esperar(_descargas->cargar());
        _raiz = std::make_unique<ui::Navegador>(&AppNav::raiz());
        _pantalla = new QWidget;
        _pantalla->setObjectName(QStringLiteral("pantalla"));
        _raiz->poner(_pantalla);
        // No pointer is kept: the navigator is its parent and deletes it, and avisoMostrado()
        // finds it again among the children.
        new ui::AnfitrionAvisos(_raiz.get());
        _raiz->resize(1200, 800);
        _raiz->show();
        QVERIFY(QTest::qWaitForWindowExposed(_raiz.get()));
        // The context only borrows the session, the downloads and the engine as raw pointers, so
        // the three must exist first and outlive their users.
        _paginas = std::make_unique<ui::FabricaPaginas>(
            ui::Contexto{.sesion = _sesion.get(), .descargas = _descargas.get(), .audio = _motor->h.get()});
    }

    void cleanup() {
        // The navigator goes first because its pages and any sheet left open may still use the
        // context; next the factory that holds it, then the objects it points to.
        _raiz.reset();
        _paginas.reset();
        _descargas.reset();
        _sesion.reset();
        _motor.reset();
        Api::i().token.reset();
    }

    // Runs first: no shell has seen a press yet, so even a wide window gets the
    // sheet instead of a pop-up at a made-up corner.
    void antesDeLaPrimeraPulsacion() {
        // Qt Test runs the slots in the order they are declared, and the last press is remembered
        // for the whole process. Below a case that clicks with a shell present, this check would
        // fail.
        QVERIFY(!ui::ultimoPuntero());
        int hechas = 0;
        QList<ui::OpcionMenu> opciones;
        opciones.append(
            {QStringLiteral("radio"), QStringLiteral("Opción"), std::nullopt, [&hechas]() -> QCoro::Task<> {
                 ++hechas;
                 co_return;
             }});
        auto t = ui::mostrarMenu(_pantalla, opciones, nullptr);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(_raiz->tipoCima(), ui::TipoRuta::Hoja);
        // Rows are named after their position in the list, counting from 0.
        pulsar(_raiz->cima()->findChild<QWidget*>(QStringLiteral("opcion0")));
        // The menu's task ends after the chosen entry has run, so the count can be checked right
        // away.
        pruebas::esperar(std::move(t));
        QCOMPARE(hechas, 1);
    }

    // --- Which entries a song gets

    void entradas_data() {
        QTest::addColumn<Song>("s");
        QTest::addColumn<bool>("enPlaylist");
        QTest::addColumn<QStringList>("esperadas");
        QTest::addColumn<QString>("linea");
        QTest::addColumn<QString>("compartido");

        const QStringList inicio{"Añadir a favoritas",
                                 "Añadir a una playlist",
                                 "Reproducir a continuación",
                                 "Añadir a la cola",
                                 "Descargar para escuchar sin conexión",
                                 "Letra y detalles"};
        const QStringList fin{"Radio de esta canción", "Comentarios", "Compartir"};
        // 185 s are written 3:05 and 65 s 1:05, with the seconds always in two digits. The line
        // joins artist and duration with a dot, while the shared text has the title and the
        // artist.
        QTest::newRow("completa") << cancion(1, "Aoi", "Obra", 7, 185) << false
                                  << inicio + QStringList{"Ir al álbum", "Más de Aoi"} + fin << "Aoi · 3:05"
                                  << "Canción 1 — Aoi";
        // The work takes the artist's place in the header line and in the shared text, but it
        // brings no "Más de" entry, which needs a real artist.
        QTest::newRow("sin artista: la obra") << cancion(2, "", "Obra", 7, 65) << false
                                              << inicio + QStringList{"Ir al álbum"} + fin << "Obra · 1:05"
                                              << "Canción 2 — Obra";
        QTest::newRow("sin artista ni obra ni duración")
            << cancion(3, "", std::nullopt, 7, std::nullopt) << false
            << inicio + QStringList{"Ir al álbum"} + fin << ""
            << "Canción 3";
        QTest::newRow("sin álbum ni duración") << cancion(4, "Aoi", std::nullopt, std::nullopt, std::nullopt)
                                               << false << inicio + QStringList{"Más de Aoi"} + fin << "Aoi"
                                               << "Canción 4 — Aoi";
        // Written out instead of using `fin`, because the entry to remove the song goes in the
        // middle of that block, between the radio and the comments.
        QStringList quitar = inicio + QStringList{"Más de Aoi", "Radio de esta canción",
                                                  "Quitar de esta playlist", "Comentarios", "Compartir"};
        QTest::newRow("en su playlist, quitable")
            << cancion(5, "Aoi", std::nullopt, std::nullopt, 60, true) << true << quitar << "Aoi · 1:00"
            << "Canción 5 — Aoi";
        // Removing needs both a playlist context and a removable song. This row has only the first
        // and the next one only the second, and neither gets the entry.
        QTest::newRow("en su playlist, no quitable")
            << cancion(6, "Aoi", std::nullopt, std::nullopt, 60, false) << true
            << inicio + QStringList{"Más de Aoi"} + fin << "Aoi · 1:00"
            << "Canción 6 — Aoi";
        QTest::newRow("quitable fuera de una playlist")
            << cancion(7, "Aoi", std::nullopt, std::nullopt, 60, true) << false
            << inicio + QStringList{"Más de Aoi"} + fin << "Aoi · 1:00"
            << "Canción 7 — Aoi";
    }
    void entradas() {
        QFETCH(Song, s);
        QFETCH(bool, enPlaylist);
        QFETCH(QStringList, esperadas);
        QFETCH(QString, linea);
        QFETCH(QString, compartido);
        std::optional<PlaylistContexto> p;
        // An empty playlist and a reload that does nothing are enough, because the entry is listed
        // here and not run.
        if (enPlaylist) p = PlaylistContexto{Playlist{}, [] {}};
        QCOMPARE(textos(ui::opcionesCancion(ctx(), _pantalla, s, p)), esperadas);
        QCOMPARE(ui::lineaCabecera(s), linea);
        pruebas::esperar(opcion(s, "Compartir").accion());
        QCOMPARE(_hoja->compartidos.size(), 1);
        QCOMPARE(_hoja->compartidos[0].first, compartido);
        // The link is checked by its path alone, so the result does not depend on the host: song 5
        // gives /song/5.
        QCOMPARE(_hoja->compartidos[0].second.path(), QStringLiteral("/song/%1").arg(s.id));
    }

    void paginas_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("clase");
        QTest::newRow("letra y detalles") << "Letra y detalles"
                                          << "lunavox::ui::PantallaCancion";
        QTest::newRow("álbum") << "Ir al álbum"
                               << "lunavox::ui::PantallaAlbum";
        QTest::newRow("artista") << "Más de"
                                 << "lunavox::ui::PantallaArtista";
    }
    void paginas() {
        QFETCH(QString, entrada);
        QFETCH(QString, clase);
        // Stands for the first tab: it takes that tab's key and the tab is made the current one,
        // so the entries open their pages here and _raiz stays as it was.
        ui::Navegador pestana(&AppNav::claves()[0]);
        pestana.poner(new QWidget);
        AppNav::pestana().poner(0);
        Song s;
        // There is no break, so the last song with both an album and an artist is taken; each of
        // the three entries exists for such a song.
        for (const Song& c : pruebas::esperar(Api::i().canciones(100)).songs)
            if (c.albumId && !c.artist.isEmpty()) s = c;
        QVERIFY(s.id != 0);
        // The artist's entry carries the name, which is known only once the song is picked, so the
        // row holds just the beginning of the text.
        const QString texto = entrada == "Más de" ? QStringLiteral("Más de %1").arg(s.artist) : entrada;
        pruebas::esperar(opcion(s, texto).accion());
        QCOMPARE(pestana.cuantas(), 2);
        // className() gives the name with its namespaces, and each class needs its own Q_OBJECT;
        // without it the name of the base class would come back.
        QCOMPARE(pestana.cima()->metaObject()->className(), clase);
        if (auto* cancion = qobject_cast<ui::PantallaCancion*>(pestana.cima())) QCOMPARE(cancion->id(), s.id);
    }

    // --- Queue entries

    void cola_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<bool>("conCola");
        QTest::addColumn<QString>("aviso");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("a continuación, cola vacía")
            << "Reproducir a continuación" << false << "" << QList<qint64>{50};
        // The queue is 1, 2, 3 with 1 playing, so "next" puts 50 right after it: 1, 50, 2, 3. With
        // an empty queue there is no notice, since the song simply starts.
        QTest::newRow("a continuación, con cola")
            << "Reproducir a continuación" << true << "Sonará a continuación" << QList<qint64>{1, 50, 2, 3};
        QTest::newRow("al final, cola vacía") << "Añadir a la cola" << false << "" << QList<qint64>{50};
        QTest::newRow("al final, con cola")
            << "Añadir a la cola" << true << "Añadida a la cola" << QList<qint64>{1, 2, 3, 50};
    }
    void cola() {
        QFETCH(QString, entrada);
        QFETCH(bool, conCola);
        QFETCH(QString, aviso);
        QFETCH(QList<qint64>, ids);
        if (conCola) _motor->reproducir(pruebas::cancionesPrueba(3));
        const Song s = cancion(50, "Aoi", std::nullopt, std::nullopt, 100);
        const ui::OpcionMenu o = opcion(s, entrada);
        // The queue's state is read when the menu opens, not when the entry runs.
        pruebas::esperar(o.accion());
        QCOMPARE(avisoMostrado(), aviso);
        QCOMPARE(pruebas::idsDe(_motor->h->canciones()), ids);
        // On an empty queue the new song also becomes the current one. That may take a few turns
        // of the event loop, hence the retrying check.
        if (!conCola) QTRY_COMPARE(_motor->h->actual()->id, qint64(50));
    }

    // --- Downloads

    void descargar_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("bien");
        QTest::newRow("del servicio") << "servicio" << true;
        QTest::newRow("sin servidor") << "http://127.0.0.1:1/audio/1.mp3" << false;
        // The store returns at once for a song it cannot fetch: no success notice for it.
        QTest::newRow("sin dirección") << "" << false;
    }
    void descargar() {
        QFETCH(QString, direccion);
        QFETCH(bool, bien);
        Song s = pruebas::esperar(Api::i().canciones(1)).songs.first();
        // "servicio" is only a mark that keeps the address the service gave; the other rows put
        // their own text in its place.
        if (direccion != "servicio") s.url = direccion;
        pruebas::esperar(opcion(s, "Descargar para escuchar sin conexión").accion());
        QCOMPARE(avisoMostrado(), (bien ? QStringLiteral("«%1» ya está en el dispositivo")
                                        : QStringLiteral("No se pudo descargar «%1»"))
                                      .arg(s.title));
        // The store is asked as well as the notice, so a success message without a stored file
        // would not pass.
        QCOMPARE(_descargas->descargada(s.id), bien);
        if (!bien) return;
        // Looked up again on purpose: once the song is stored, the menu offers to remove it where
        // it offered to download it.
        const ui::OpcionMenu quitar = opcion(s, "Quitar del dispositivo");
        QCOMPARE(quitar.icono, QStringLiteral("download_done"));
        QVERIFY(quitar.color.has_value());
        pruebas::esperar(quitar.accion());
        QVERIFY(!_descargas->descargada(s.id));
    }

    // --- Against the service

    void radio() {
        const Song s = pruebas::esperar(Api::i().canciones(1)).songs.first();
        const QList<Song> parecidas = pruebas::esperar(Api::i().relacionadas(s.id));
        QVERIFY(!parecidas.isEmpty());
        pruebas::esperar(opcion(s, "Radio de esta canción").accion());
        // The chosen song comes first and the related ones follow in the service's order, so
        // playback starts with it at index 0.
        QCOMPARE(pruebas::idsDe(_motor->h->canciones()), QList<qint64>{s.id} + pruebas::idsDe(parecidas));
        QCOMPARE(_motor->h->origen().valor(), QStringLiteral("Radio de «%1»").arg(s.title));
        QCOMPARE(_motor->h->indice().valor(), 0);
    }

    void quitarDeLaPlaylist() {
        entrar("ana");
        QVERIFY(!_sesion->mias().isEmpty());
        const Playlist propia = _sesion->mias().first();
        const PlaylistConCanciones antes = pruebas::esperar(Api::i().playlist(propia.id));
        QVERIFY(!antes.songs.isEmpty());
        const Song s = antes.songs.first();
        QVERIFY(s.canRemove);
        int recargas = 0;
        // The second member is the reload callback. The entry must call it exactly once, so that
        // the open playlist page shows the change.
        PlaylistContexto p{propia, [&recargas] { ++recargas; }};
        pruebas::esperar(opcion(s, "Quitar de esta playlist", p).accion());
        QCOMPARE(recargas, 1);
        const PlaylistConCanciones despues = pruebas::esperar(Api::i().playlist(propia.id));
        QCOMPARE(despues.songs.size(), antes.songs.size() - 1);
        // The size alone would also fit if another song had been removed; this loop makes sure it
        // was the right one.
        for (const Song& x : despues.songs)
            QVERIFY(x.id != s.id);
    }

    void nombreEnBlanco_data() {
        QTest::addColumn<bool>("editar");
        QTest::newRow("nueva") << false;
        QTest::newRow("editar") << true;
    }
    void nombreEnBlanco() {
        QFETCH(bool, editar);
        entrar("ana");
        const int antes = int(_sesion->mias().size());
        const Playlist propia = _sesion->mias().first();
        bool hecho = false;
        std::optional<Playlist> r;
        // Named: a coroutine lambda's captures live in the lambda, not in its frame.
        auto cuerpo = [&]() -> QCoro::Task<> {
            // Two statements: g++ 12 mishandles co_await inside a conditional expression.
            if (editar)
                r = co_await ui::editarPlaylist(_pantalla, propia);
            else
                r = co_await ui::crearPlaylist(_pantalla, _sesion.get());
            hecho = true;
        };
        // The coroutine runs at once up to its first wait, so the dialog is already on top in the
        // next line.
        auto t = cuerpo();
        auto* nombre = _raiz->cima()->findChild<QLineEdit*>(QStringLiteral("nombre"));
        QVERIFY(nombre);
        nombre->setText(QStringLiteral("  \t  "));
        confirmar();
        pruebas::esperar(std::move(t));
        // Tells "ended without a playlist" from "never ended": `r` is empty in both.
        QVERIFY(hecho);
        QVERIFY(!r);
        // Reads the library from the service again, so a playlist created or renamed there would
        // show even if the session had not noticed.
        pruebas::esperar(_sesion->refrescarBiblioteca());
        QCOMPARE(int(_sesion->mias().size()), antes);
        QCOMPARE(_sesion->mias().first().title, propia.title);
    }

    void crearYEditar() {
        // The playlist made here stays in the service, so it goes to an account that the other
        // cases do not use.
        entrar("xabi");
        const qsizetype antes = _sesion->mias().size();
        auto t = ui::crearPlaylist(_pantalla, _sesion.get());
        QWidget* d = _raiz->cima();
        QVERIFY(d->findChild<QLineEdit*>(QStringLiteral("nombre"))->hasFocus());
        QVERIFY(d->findChild<QCheckBox*>(QStringLiteral("publica"))->isChecked());
        d->findChild<QCheckBox*>(QStringLiteral("publica"))->setChecked(false);
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("nombre")),
                         QStringLiteral("  Para correr "));
        // The counter counts what is typed, spaces included: 2 + 11 + 1 = 14. The spaces are
        // dropped only when the name is saved.
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("contador"))->text(), QStringLiteral("14/150"));
        // Enter confirms.
        QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("nombre")), Qt::Key_Return);
        const std::optional<Playlist> nueva = pruebas::esperar(std::move(t));
        QVERIFY(nueva);
        QCOMPARE(nueva->title, QStringLiteral("Para correr"));
        QVERIFY(!nueva->isPublic);
        // The session was refreshed before the answer came back.
        QCOMPARE(_sesion->mias().size(), antes + 1);
        QVERIFY(std::any_of(_sesion->mias().begin(), _sesion->mias().end(),
                            [&](const Playlist& p) { return p.id == nueva->id; }));

        // The service knows nothing of this description. It exists only in the copy, so finding it
        // in the dialog shows that the fields are filled from the argument.
        Playlist conDescripcion = *nueva;
        conDescripcion.description = QStringLiteral("vieja");
        auto e = ui::editarPlaylist(_pantalla, conDescripcion);
        d = _raiz->cima();
        auto* nombre = d->findChild<QLineEdit*>(QStringLiteral("nombre"));
        QCOMPARE(nombre->text(), QStringLiteral("Para correr"));
        // Enter in the name field does not confirm.
        QTest::keyClick(nombre, Qt::Key_Return);
        // The same dialog is still on top, so Enter did not close it. The creation dialog above
        // does confirm with Enter.
        QCOMPARE(_raiz->cima(), d);
        nombre->setText(QStringLiteral(" Para caminar "));
        auto* descripcion = d->findChild<QPlainTextEdit*>(QStringLiteral("descripcion"));
        QCOMPARE(descripcion->toPlainText(), QStringLiteral("vieja"));
        descripcion->setPlainText(QStringLiteral("   "));
        d->findChild<QCheckBox*>(QStringLiteral("colaborativa"))->setChecked(true);
        confirmar();
        const std::optional<Playlist> editada = pruebas::esperar(std::move(e));
        QVERIFY(editada);
        QCOMPARE(editada->title, QStringLiteral("Para caminar"));
        // A description of blanks counts as none, and the answer may express that as a missing
        // value or as an empty text.
        QVERIFY(!editada->description || editada->description->isEmpty());
        QVERIFY(editada->collaborative);
        // The dialog was not asked to change this, so the private setting chosen at creation must
        // survive the edit.
        QVERIFY(!editada->isPublic);
    }

    void descripcionLimitada() {
        Playlist p;
        p.id = 1;
        p.title = QStringLiteral("x");
        auto e = ui::editarPlaylist(_pantalla, p);
        auto* descripcion = _raiz->cima()->findChild<QPlainTextEdit*>(QStringLiteral("descripcion"));
        descripcion->setPlainText(QString(1200, QLatin1Char('a')));
        // The limit also applies to text set in one go, not only to typing: of 1200 characters the
        // first 1000 remain.
        QCOMPARE(descripcion->toPlainText().size(), 1000);
        descripcion->setPlainText(QStringLiteral("corta"));
        const int dos = descripcion->height();
        descripcion->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        QVERIFY(descripcion->height() > dos);
        const int cinco = descripcion->height();
        descripcion->appendPlainText(QStringLiteral("9"));
        // The field grows with its lines up to a maximum that eight lines already reach, so a
        // ninth adds no height.
        QCOMPARE(descripcion->height(), cinco);
        boton(QStringLiteral("cancelar"));
        // Cancelling gives an empty optional. The playlist was made up for this case and is never
        // sent to the service.
        QVERIFY(!pruebas::esperar(std::move(e)));
    }

    void anadirAPlaylist_data() {
        QTest::addColumn<bool>("yaEstaba");
        QTest::newRow("nueva en la lista") << false;
        QTest::newRow("ya estaba") << true;
    }
    void anadirAPlaylist() {
        QFETCH(bool, yaEstaba);
        entrar("ana");
        const Playlist propia = _sesion->mias().first();
        const PlaylistConCanciones antes = pruebas::esperar(Api::i().playlist(propia.id));
        Song s;
        if (yaEstaba) {
            s = antes.songs.first();
        } else {
            const PaginaCanciones catalogo = pruebas::esperar(Api::i().canciones(100));
            // Takes the first song of the catalogue that the playlist lacks. If all were in it,
            // `s` would keep its initial id and the check below would say so.
            for (const Song& c : catalogo.songs)
                if (!antes.songs.contains(c)) {
                    s = c;
                    break;
                }
            QVERIFY(s.id != 0);
        }
        auto t = ui::elegirPlaylist(_pantalla, _sesion.get(), s);
        QWidget* hoja = _raiz->cima();
        QCOMPARE(hoja->objectName(), QStringLiteral("hojaPlaylists"));
        // Opens at 60 % of the window.
        QCOMPARE(hoja->parentWidget()->height(), int(_raiz->height() * 0.6));
        auto* fila = hoja->findChild<QWidget*>(QStringLiteral("playlist%1").arg(propia.id));
        QVERIFY(fila);
        pulsar(fila);
        // The sheet closes at once, before the answer.
        QCOMPARE(_raiz->cima(), _pantalla);
        // The sheet is gone by now but the request may not be: the notice and the counts below are
        // right only after this wait.
        pruebas::esperar(std::move(t));
        QCOMPARE(avisoMostrado(),
                 (yaEstaba ? QStringLiteral("Ya estaba en «%1»") : QStringLiteral("Añadida a «%1»"))
                     .arg(propia.title));
        const PlaylistConCanciones despues = pruebas::esperar(Api::i().playlist(propia.id));
        // Adding a song twice leaves one copy: the size grows by 0 when it was there and by 1 when
        // it was not.
        QCOMPARE(despues.songs.size(), antes.songs.size() + (yaEstaba ? 0 : 1));
        // The case does not refresh the session itself, so the entry must have updated the count
        // that the session keeps.
        QCOMPARE(_sesion->mias().first().songCount, despues.songs.size());
    }

    void selectorSinPlaylistsPropias() {
        entrar("gabi");
        QVERIFY(_sesion->mias().isEmpty());
        auto t =
            ui::elegirPlaylist(_pantalla, _sesion.get(), cancion(1, "Aoi", std::nullopt, std::nullopt, 60));
        QWidget* hoja = _raiz->cima();
        QCOMPARE(hoja->objectName(), QStringLiteral("hojaPlaylists"));
        QStringList filas;
        // Collects the playlist rows and the creation row by their names, so one playlist too many
        // would appear in the comparison.
        for (QWidget* w : hoja->findChildren<QWidget*>())
            if (w->objectName().startsWith(QLatin1String("playlist")) || w->objectName() == "nuevaPlaylist")
                filas << w->objectName();
        QCOMPARE(filas, QStringList{"nuevaPlaylist"});
        QCOMPARE(hoja->findChild<QLabel*>(QStringLiteral("titulo"))->text(),
                 QStringLiteral("Añadir a una playlist"));

        // "Nueva playlist" creates one over the sheet, adds the song and closes it.
        pulsar(hoja->findChild<QWidget*>(QStringLiteral("nuevaPlaylist")));
        QWidget* dialogo = _raiz->cima();
        QCOMPARE(dialogo->objectName(), QStringLiteral("dialogoNuevaPlaylist"));
        dialogo->findChild<QLineEdit*>(QStringLiteral("nombre"))->setText(QStringLiteral("Primera"));
        confirmar();
        pruebas::esperar(std::move(t));
        // The sheet may still be closing when the task ends, hence the retrying check.
        QTRY_COMPARE(_raiz->cima(), _pantalla);
        QCOMPARE(avisoMostrado(), QStringLiteral("Añadida a «Primera»"));
        QCOMPARE(_sesion->mias().size(), 1);
        QCOMPARE(_sesion->mias().first().songCount, 1);
    }

    void selectorArrastrable() {
        entrar("ana");
        auto t =
            ui::elegirPlaylist(_pantalla, _sesion.get(), cancion(1, "Aoi", std::nullopt, std::nullopt, 60));
        QWidget* hoja = _raiz->cima();
        // The card that holds the sheet's content; it is this widget that changes height when the
        // handle is dragged.
        QWidget* tarjeta = hoja->parentWidget();
        auto* asa = hoja->findChild<QWidget*>(QStringLiteral("asa"));
        QCoreApplication::processEvents();
        // The lower edge has to stay put, so that dragging up makes the card taller instead of
        // moving it.
        const int bajo = tarjeta->geometry().bottom();
        const auto arrastrar = [&](int dy) {
            QTest::mousePress(asa, Qt::LeftButton, {}, asa->rect().center());
            // Built by hand to look like a real drag: no button changes during the move, but the
            // left one is held down.
            QMouseEvent mover(QEvent::MouseMove, QPointF(asa->rect().center() + QPoint(0, dy)),
                              asa->mapToGlobal(QPointF(asa->rect().center() + QPoint(0, dy))), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(asa, &mover);
            QTest::mouseRelease(asa, Qt::LeftButton, {}, asa->rect().center() + QPoint(0, dy));
        };
        arrastrar(-100);
        // With the window 800 high the card opens at 480, so this drag gives 580. The next stops
        // at 720 and the last returns to 480.
        QCOMPARE(tarjeta->height(), int(_raiz->height() * 0.6) + 100);
        arrastrar(-1000);  // stops at 90 %
        QCOMPARE(tarjeta->height(), int(_raiz->height() * 0.9));
        arrastrar(1000);  // and back no lower than where it opened
        QCOMPARE(tarjeta->height(), int(_raiz->height() * 0.6));
        QCOMPARE(tarjeta->geometry().bottom(), bajo);
        // Closes the sheet without a choice; the pending task has to end then too, or the wait
        // below would fail.
        _raiz->sacar();
        pruebas::esperar(std::move(t));
    }

    void selectorSigueALaSesion() {
        entrar("ana");
        auto t =
            ui::elegirPlaylist(_pantalla, _sesion.get(), cancion(1, "Aoi", std::nullopt, std::nullopt, 60));
        QWidget* hoja = _raiz->cima();
        // Each playlist row has one label with this name, so counting them counts the rows.
        const int antes = int(hoja->findChildren<QLabel*>(QStringLiteral("linea")).size());
        QCOMPARE(antes, int(_sesion->mias().size()));
        pruebas::esperar(_sesion->logout());
        // The sheet stays open during the logout and drops its rows by itself, so no playlist of
        // the closed session can be chosen.
        QCOMPARE(hoja->findChildren<QLabel*>(QStringLiteral("linea")).size(), 0);
        _raiz->sacar();
        pruebas::esperar(std::move(t));
    }

    // --- Signed out

    void sesionCerrada_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<bool>("entra");
        QTest::newRow("favorita, ahora no") << "Añadir a favoritas" << false;
        QTest::newRow("favorita, entra y sigue") << "Añadir a favoritas" << true;
        QTest::newRow("playlist, ahora no") << "Añadir a una playlist" << false;
        QTest::newRow("playlist, entra y sigue") << "Añadir a una playlist" << true;
    }
    void sesionCerrada() {
        QFETCH(QString, entrada);
        QFETCH(bool, entra);
        const PaginaCanciones catalogo = pruebas::esperar(Api::i().canciones(100));
        const Song s = catalogo.songs.last();
        const ui::OpcionMenu o = opcion(s, entrada);
        bool terminada = false;
        auto cuerpo = [&]() -> QCoro::Task<> {
            // The entry was looked up while signed out and asks for a session only when it runs.
            co_await o.accion();
            terminada = true;
        };
        auto t = cuerpo();
        QWidget* dialogo = _raiz->cima();
        QCOMPARE(dialogo->objectName(), QStringLiteral("dialogoSesion"));
        if (!entra) {
            boton(QStringLiteral("ahoraNo"));
            pruebas::esperar(std::move(t));
            QVERIFY(!_sesion->conectado());
            // Refusing is not an error: the action ends quietly, with no notice and no dialog left
            // behind.
            QCOMPARE(avisoMostrado(), QString());
            QCOMPARE(_raiz->cima(), _pantalla);
            return;
        }
        boton(QStringLiteral("iniciar"));
        QTRY_VERIFY(cima<ui::PantallaLogin>());
        auto* login = cima<ui::PantallaLogin>();
        login->campoCorreo()->setText(QStringLiteral("ulises@demo.lunavox"));
        login->campoClave()->setText(kClave);
        QTest::keyClick(login->campoClave(), Qt::Key_Return);
        if (entrada == "Añadir a favoritas") {
            // Nothing is pressed again after the login: the same action goes on and marks the
            // song, so its task can simply be awaited.
            pruebas::esperar(std::move(t));
            QVERIFY(_sesion->esFavorita(s.id));
            QCOMPARE(avisoMostrado(), QStringLiteral("Añadida a tus favoritas"));
            pruebas::esperar(_sesion->alternarFavorita(s));  // leaves the account as it was
        } else {
            QTRY_VERIFY(_raiz->cima() && _raiz->cima()->objectName() == QStringLiteral("hojaPlaylists"));
            // The action is still waiting for a playlist to be chosen. Taking the sheet off is
            // what lets it end.
            QVERIFY(!terminada);
            _raiz->sacar();
            pruebas::esperar(std::move(t));
        }
    }

    // --- Presentation

    void presentacion_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("tactil");
        QTest::addColumn<QPoint>("punto");
        QTest::addColumn<bool>("popup");
        // The pop-up needs a window at least 900 wide and a press with the mouse: 899 falls just
        // short, and a finger gets the sheet even at 1200.
        QTest::newRow("899, ratón") << 899 << false << QPoint(300, 200) << false;
        QTest::newRow("900, ratón") << 900 << false << QPoint(300, 200) << true;
        QTest::newRow("900, ratón junto al borde") << 900 << false << QPoint(890, 790) << true;
        QTest::newRow("1200, dedo") << 1200 << true << QPoint(300, 200) << false;
    }
    void presentacion() {
        QFETCH(int, ancho);
        QFETCH(bool, tactil);
        QFETCH(QPoint, punto);
        QFETCH(bool, popup);
        // The shell is what records where the last press happened.
        ui::EntornoShell entorno;
        ui::Shell shell(&entorno);
        ventana(ancho);
        if (tactil) {
            // Static, so the touch device is registered once and serves any later touch row.
            static QPointingDevice* dedo = QTest::createTouchDevice();
            // Each sequence is sent when its temporary object dies at the end of the statement, so
            // press and release arrive as two separate events.
            QTest::touchEvent(_raiz->windowHandle(), dedo).press(0, punto);
            QTest::touchEvent(_raiz->windowHandle(), dedo).release(0, punto);
        } else {
            QTest::mouseClick(_pantalla, Qt::RightButton, {}, punto);
        }
        QCOMPARE(ui::ultimoPuntero().value_or(QPointF()).toPoint(), punto);

        QList<int> hechas;
        QList<ui::OpcionMenu> opciones;
        for (int i = 0; i < 3; ++i)
            opciones.append({QStringLiteral("radio"), QStringLiteral("Opción %1").arg(i), std::nullopt,
                             [&hechas, i]() -> QCoro::Task<> {
                                 hechas << i;
                                 co_return;
                             }});
        auto* cabecera = new QLabel(QStringLiteral("Cabecera"));
        // Watches who takes the header: the pop-up has no place for it and must delete it, while
        // the sheet must hold it among its descendants.
        QPointer<QLabel> vigilada(cabecera);
        auto t = ui::mostrarMenu(_pantalla, opciones, cabecera);
        if (popup) {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QVERIFY(!vigilada);  // no header in the pop-up
            QCOMPARE(menu->actions().size(), 3);
            QCOMPARE(menu->actionGeometry(menu->actions()[0]).height(), 40);
            const QRect dentro(_raiz->mapToGlobal(QPoint(0, 0)), _raiz->size());
            QVERIFY(dentro.contains(menu->geometry()));
            // The menu opens exactly at the press only if it fits there. From (890, 790) in a
            // window of 900 × 800 just 10 × 10 pixels are left, so for that row only staying
            // inside the window is required.
            if (QRect(dentro.topLeft() + punto, menu->size()).intersected(dentro).size() == menu->size())
                QCOMPARE(menu->pos(), _raiz->mapToGlobal(punto));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[1]).center());
        } else {
            QCOMPARE(_raiz->tipoCima(), ui::TipoRuta::Hoja);
            QWidget* hoja = _raiz->cima();
            QCOMPARE(hoja->objectName(), QStringLiteral("hojaMenu"));
            QVERIFY(vigilada && hoja->isAncestorOf(vigilada));
            QVERIFY(hoja->parentWidget()->width() <= 560);
            QAccessibleInterface* fila =
                QAccessible::queryAccessibleInterface(hoja->findChild<QWidget*>("opcion1"));
            QCOMPARE(fila->role(), QAccessible::Button);
            QCOMPARE(fila->text(QAccessible::Name), QStringLiteral("Opción 1"));
            pulsar(hoja->findChild<QWidget*>(QStringLiteral("opcion1")));
        }
        pruebas::esperar(std::move(t));
        // Records the index and not just a count, so running a neighbouring entry, or running the
        // right one twice, would also show.
        QCOMPARE(hechas, QList<int>{1});
        QCOMPARE(_raiz->cima(), _pantalla);
    }

    // A title with no spaces still ends with an ellipsis within the header's
    // width, and a line break in the artist shows as a space.
    void cabeceraConTextosRaros() {
        Song s = cancion(1, QStringLiteral("Uno\nDos"), std::nullopt, std::nullopt, 90);
        s.title = QString(150, u'W');
        // The header comes without a parent, so the case has to own it.
        std::unique_ptr<QWidget> cabecera(ui::cabeceraCancion(s, {}));
        cabecera->resize(420, 120);
        cabecera->show();
        auto* titulo = cabecera->findChild<QLabel*>("tituloCabecera");
        // The text can be shortened only once the label has its width, which comes with the
        // layout, so the check retries.
        QTRY_VERIFY(titulo->text().endsWith(u'…'));
        // The label's text holds its own line breaks, so each line is measured on its own against
        // the width.
        for (const QString& linea : titulo->text().split(u'\n'))
            QVERIFY2(titulo->fontMetrics().horizontalAdvance(linea) <= titulo->width(), qPrintable(linea));
        auto* linea = cabecera->findChild<QLabel*>("lineaCabecera");
        QVERIFY(linea->text().contains(QStringLiteral("Uno Dos")));
    }

    void cerrarSinElegir_data() {
        QTest::addColumn<int>("ancho");
        // One width on each side of the 900 limit, so both forms of the menu are closed.
        QTest::newRow("pop-up") << 1200;
        QTest::newRow("hoja") << 800;
    }
    void cerrarSinElegir() {
        QFETCH(int, ancho);
        ui::EntornoShell entorno;
        ui::Shell shell(&entorno);
        ventana(ancho);
        QTest::mouseClick(_pantalla, Qt::RightButton, {}, QPoint(100, 100));
        bool hecha = false;
        QList<ui::OpcionMenu> opciones;
        opciones.append(
            {QStringLiteral("radio"), QStringLiteral("Una"), std::nullopt, [&hecha]() -> QCoro::Task<> {
                 hecha = true;
                 co_return;
             }});
        auto t = ui::mostrarMenu(_pantalla, opciones, nullptr);
        // Escape goes to the pop-up if there is one, otherwise to the widget that holds the
        // sheet's card, two levels above its content. Either way the task must end without running
        // the entry.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            QTest::keyClick(menu, Qt::Key_Escape);
        else
            QTest::keyClick(_raiz->cima()->parentWidget()->parentWidget(), Qt::Key_Escape);
        pruebas::esperar(std::move(t));
        QVERIFY(!hecha);
        QCOMPARE(_raiz->cima(), _pantalla);
    }

    // Pictures for a person to look at; only with LUNAVOX_CAPTURAS pointing at a folder.
    void capturas() {
        const QString dir = qEnvironmentVariable("LUNAVOX_CAPTURAS");
        if (dir.isEmpty()) QSKIP("LUNAVOX_CAPTURAS not set");
        entrar("ana");
        const Playlist propia = _sesion->mias().first();
        const Song s = pruebas::esperar(Api::i().playlist(propia.id)).songs.first();
        ui::EntornoShell entorno;
        ui::Shell shell(&entorno);
        const auto guardar = [&](const QString& nombre) {
            QCoreApplication::processEvents();
            // Waits in real time so that painting and late loads can settle before the picture is
            // taken.
            QTest::qWait(300);
            QImage img = _raiz->grab().toImage();
            // The pop-up is a window of its own, so grab() on the navigator leaves it out; it is
            // painted in afterwards at its place relative to the navigator.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                QPainter p(&img);
                p.drawPixmap(_raiz->mapFromGlobal(menu->pos()), menu->grab());
            }
            img.save(dir + QLatin1Char('/') + nombre + QStringLiteral(".png"));
        };
        ventana(1200, 800);
        // The click opens nothing by itself: the shell notes where it happened, and the menu asked
        // for next appears at that point.
        QTest::mouseClick(_pantalla, Qt::RightButton, {}, QPoint(420, 180));
        auto m = ui::menuCancion(ctx(), _pantalla, s, PlaylistContexto{propia, [] {}});
        guardar(QStringLiteral("menu-popup"));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        pruebas::esperar(std::move(m));

        // Below 900 the same call gives the sheet, which is closed by taking it off the navigator
        // instead of with Escape.
        ventana(800, 900);
        QTest::mouseClick(_pantalla, Qt::RightButton, {}, QPoint(420, 180));
        auto h = ui::menuCancion(ctx(), _pantalla, s);
        guardar(QStringLiteral("menu-hoja"));
        _raiz->sacar();
        pruebas::esperar(std::move(h));

        ventana(1200, 800);
        auto c = ui::crearPlaylist(_pantalla, _sesion.get());
        _raiz->cima()
            ->findChild<QLineEdit*>(QStringLiteral("nombre"))
            ->setText(QStringLiteral("Para correr"));
        guardar(QStringLiteral("dialogo-nueva"));
        // Leaves without confirming, so the name typed for the picture creates no playlist.
        _raiz->sacar();
        pruebas::esperar(std::move(c));

        auto e = ui::editarPlaylist(_pantalla, propia);
        guardar(QStringLiteral("dialogo-editar"));
        _raiz->sacar();
        pruebas::esperar(std::move(e));

        auto el = ui::elegirPlaylist(_pantalla, _sesion.get(), s);
        guardar(QStringLiteral("selector"));
        _raiz->sacar();
        pruebas::esperar(std::move(el));

        auto v = ui::verComentarios(ctx(), _pantalla, s);
        guardar(QStringLiteral("comentarios"));
        _raiz->sacar();
        pruebas::esperar(std::move(v));
    }
};

QTEST_MAIN(TstMenus)
#include "tst_menus.moc"
