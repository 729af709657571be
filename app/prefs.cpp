/*
 * Keeps the user's settings, followed artists and listening history in memory and mirrors each
 * change to the key store. The load step fetches the store from the registry and fills the values,
 * with a default for each missing key; until then, or when no store is registered, changes stay in
 * memory only. Setters update the value, write it if there is a store, and mostly signal the
 * change afterwards. Recent searches are the exception: they are not held in memory but read from
 * the store on each request. Numbers and lists are brought within bounds both when read and when
 * changed.
 */
#include "prefs.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "plataforma/almacen_claves.h"
#include "plataforma/registro.h"

namespace lunavox {

namespace {

int pestanaValida(qint64 p) {
    // Clamped while still 64 bits wide, so a huge stored number cannot wrap when narrowed to int;
    // 7 becomes 4 and -1 becomes 0.
    return int(std::clamp<qint64>(p, 0, 4));
}

double escalaValida(double e) {
    // NaN would pass through clamp unchanged, because its comparisons are all false. Infinities
    // also go back to 1.0 rather than to a limit.
    if (!std::isfinite(e)) return 1.0;
    return std::clamp(e, Preferencias::kEscalaMin, Preferencias::kEscalaMax);
}

bool mismoNombre(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The stored history, or an empty one when the text is damaged in any way.
// Entries beyond the bounds (a hand-edited file) are dropped on the way in.
QList<Song> leerHistorial(const QString& texto) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(texto.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    QList<Song> leidas;
    try {
        // One entry that makes the conversion throw discards the whole history, not just that
        // entry.
        leidas = songsFrom(doc.array());
    } catch (const std::exception&) {
        return {};
    }
    QList<Song> res;
    QSet<qint64> vistas;
    for (const Song& s : leidas) {
        if (res.size() == Preferencias::kMaxHistorial) break;
        // The first copy of a repeated song wins, which is the most recent one as the list is kept
        // newest first. Skipped copies do not count towards the limit.
        if (vistas.contains(s.id)) continue;
        vistas.insert(s.id);
        res.append(s);
    }
    return res;
}

}  // namespace

Preferencias& Preferencias::i() {
    // Lives for the whole process and is never destroyed, so nothing that
    // connected to it can outlive it during shutdown.
    static Preferencias* instancia = new Preferencias;
    return *instancia;
}

QCoro::Task<> Preferencias::cargar() {
    // The registry owns the store; this is a borrowed pointer, and it is null when no such service
    // was registered.
    _almacen = plataforma::servicio<plataforma::AlmacenClaves>();
    if (!_almacen) {
        qDebug() << "Preferencias: no hay almacén de claves; los ajustes no se guardarán";
        _v.primeraVez = true;
        emit cambio();
        co_return;
    }
    const plataforma::AlmacenClaves& a = *_almacen;

    // An empty store is what marks a first run, so one saved key is enough to end it.
    _v.primeraVez = a.vacio();
    // A missing key falls back to the default given in value_or. The animated background and
    // opening maximised start on; the other switches start off.
    _v.pestanaInicial = pestanaValida(a.entero(QLatin1String(Claves::pestanaInicial)).value_or(0));
    _v.reanudar = a.booleano(QLatin1String(Claves::reanudar)).value_or(false);
    _v.fondoAnimado = a.booleano(QLatin1String(Claves::fondoAnimado)).value_or(true);
    _v.barraCompacta = a.booleano(QLatin1String(Claves::barraCompacta)).value_or(false);
    _v.abrirMaximizada = a.booleano(QLatin1String(Claves::abrirMaximizada)).value_or(true);
    _v.descargarFavoritas = a.booleano(QLatin1String(Claves::descargarFavoritas)).value_or(false);
    _v.tiempoRestante = a.booleano(QLatin1String(Claves::tiempoRestante)).value_or(false);
    _v.bibliotecaEnRejilla = a.booleano(QLatin1String(Claves::bibliotecaEnRejilla)).value_or(false);
    _v.ordenBiblioteca =
        a.texto(QLatin1String(Claves::ordenBiblioteca)).value_or(QStringLiteral("recientes"));
    _v.escalaLetra = escalaValida(a.real(QLatin1String(Claves::escalaLetra)).value_or(1.0));
    _v.versionVista = a.texto(QLatin1String(Claves::versionVista));
    _v.artistas = a.textos(QLatin1String(Claves::artistas)).value_or(QStringList());
    _v.historial = leerHistorial(a.texto(QLatin1String(Claves::historial)).value_or(QStringLiteral("[]")));

    emit cambio();
    co_return;
}

// The field and its key must belong together, as nothing here checks the pairing. The signal goes
// out even when the value did not change.
void Preferencias::_cambiarBooleano(bool& campo, const char* clave, bool valor) {
    campo = valor;
    if (_almacen) _almacen->ponerBooleano(QLatin1String(clave), valor);
    emit cambio();
}

void Preferencias::cambiarPestanaInicial(int pestana) {
    _v.pestanaInicial = pestanaValida(pestana);
    // Writes the clamped value, so memory and store agree.
    if (_almacen) _almacen->ponerEntero(QLatin1String(Claves::pestanaInicial), _v.pestanaInicial);
    emit cambio();
}

void Preferencias::cambiarReanudar(bool v) {
    _cambiarBooleano(_v.reanudar, Claves::reanudar, v);
}
void Preferencias::cambiarFondoAnimado(bool v) {
    _cambiarBooleano(_v.fondoAnimado, Claves::fondoAnimado, v);
}
void Preferencias::cambiarBarraCompacta(bool v) {
    _cambiarBooleano(_v.barraCompacta, Claves::barraCompacta, v);
}
void Preferencias::cambiarAbrirMaximizada(bool v) {
    _cambiarBooleano(_v.abrirMaximizada, Claves::abrirMaximizada, v);
}
void Preferencias::cambiarDescargarFavoritas(bool v) {
    _cambiarBooleano(_v.descargarFavoritas, Claves::descargarFavoritas, v);
}
void Preferencias::cambiarTiempoRestante(bool v) {
    _cambiarBooleano(_v.tiempoRestante, Claves::tiempoRestante, v);
}
void Preferencias::cambiarBibliotecaEnRejilla(bool v) {
    _cambiarBooleano(_v.bibliotecaEnRejilla, Claves::bibliotecaEnRejilla, v);
}

void Preferencias::cambiarOrdenBiblioteca(const QString& orden) {
    _v.ordenBiblioteca = orden;
    if (_almacen) _almacen->ponerTexto(QLatin1String(Claves::ordenBiblioteca), orden);
    emit cambio();
}

void Preferencias::cambiarEscalaLetra(double escala) {
    _v.escalaLetra = escalaValida(escala);
    if (_almacen) _almacen->ponerReal(QLatin1String(Claves::escalaLetra), _v.escalaLetra);
    emit cambio();
}

// Sends no change signal, so listeners do not hear of it.
void Preferencias::marcarVersionVista(const QString& version) {
    _v.versionVista = version;
    if (_almacen) _almacen->ponerTexto(QLatin1String(Claves::versionVista), version);
}

bool Preferencias::sigueA(const QString& artista) const {
    return std::any_of(_v.artistas.cbegin(), _v.artistas.cend(),
                       [&](const QString& a) { return mismoNombre(a, artista); });
}

// Follows or unfollows, and returns whether the artist is followed afterwards. With "Ana" and
// "Luz" followed, passing "ana" leaves "Luz" and returns false; passing "Sol" puts it in front of
// both and returns true.
bool Preferencias::alternarArtista(const QString& artista) {
    const bool seguia = sigueA(artista);
    QStringList nueva;
    if (seguia) {
        // Drops every spelling that differs only in case, to match how sigueA compares.
        for (const QString& a : std::as_const(_v.artistas))
            if (!mismoNombre(a, artista)) nueva.append(a);
    } else {
        nueva.reserve(_v.artistas.size() + 1);
        nueva.append(artista);
        nueva.append(_v.artistas);
    }
    _v.artistas = nueva;
    if (_almacen) _almacen->ponerTextos(QLatin1String(Claves::artistas), _v.artistas);
    emit cambio();
    return !seguia;
}

// Moves the song to the front: playing C with a history of A, B, C gives C, A, B. The new list is
// built apart, so the argument may be an entry of the current history.
void Preferencias::apuntarEscucha(const Song& song) {
    QList<Song> nueva;
    nueva.reserve(kMaxHistorial);
    nueva.append(song);
    for (const Song& s : std::as_const(_v.historial)) {
        // A song not yet in a full history pushes out the oldest entry.
        if (nueva.size() == kMaxHistorial) break;
        if (s.id != song.id) nueva.append(s);
    }
    _v.historial = nueva;
    _guardarHistorial();
    emit cambio();
}

void Preferencias::_guardarHistorial() {
    if (!_almacen) return;
    _almacen->ponerTexto(QLatin1String(Claves::historial), QString::fromUtf8(songsToJsonTexto(_v.historial)));
}

void Preferencias::borrarHistorial() {
    _v.historial.clear();
    // Removes the key instead of writing an empty list; the next load reads a missing key as no
    // history.
    if (_almacen) _almacen->quitar(QLatin1String(Claves::historial));
    emit cambio();
}

QCoro::Task<> Preferencias::borrarBusquedas() {
    if (_almacen) _almacen->quitar(QLatin1String(Claves::busquedas));
    co_return;
}

// Tidied on each read, so stored text that breaks the length, repeat or count rules never reaches
// the caller. Without a store the result is empty.
QStringList Preferencias::busquedas() const {
    if (!_almacen) return {};
    return normalizarBusquedas(_almacen->textos(QLatin1String(Claves::busquedas)).value_or(QStringList()));
}

QStringList Preferencias::recordarBusqueda(const QString& consulta) {
    const QStringList previas = busquedas();
    // A query too short once trimmed is not saved, and the caller gets the current list back.
    if (consulta.trimmed().size() < kMinBusqueda) return previas;
    const QStringList nueva = conBusqueda(previas, consulta);
    // Without a store nothing is remembered, so the returned list holds just this query.
    if (_almacen) _almacen->ponerTextos(QLatin1String(Claves::busquedas), nueva);
    return nueva;
}

// Puts the trimmed query first and drops its older spelling: "rock", "Jazz" plus " jazz " gives
// "jazz", "rock". The oldest entries fall off past the limit.
QStringList Preferencias::conBusqueda(const QStringList& previas, const QString& consulta) {
    const QString q = consulta.trimmed();
    if (q.size() < kMinBusqueda) return previas;
    QStringList res{q};
    for (const QString& p : previas) {
        if (res.size() == kMaxBusquedas) break;
        if (!mismoNombre(p, q)) res.append(p);
    }
    return res;
}

QStringList Preferencias::normalizarBusquedas(const QStringList& lista) {
    QStringList res;
    for (const QString& e : lista) {
        if (res.size() == kMaxBusquedas) break;
        const QString q = e.trimmed();
        // The length is measured after trimming, so an entry of spaces is dropped and takes up no
        // place in the limit.
        if (q.size() < kMinBusqueda) continue;
        // Of two entries that differ only in case, the earlier one stays with its spelling.
        if (std::any_of(res.cbegin(), res.cend(), [&](const QString& r) { return mismoNombre(r, q); }))
            continue;
        res.append(q);
    }
    return res;
}

void Preferencias::reiniciar() {
    // Lets go of the store without erasing it; changes stay in memory until cargar runs again. No
    // signal is sent.
    _almacen = nullptr;
    _v = Valores{};
}

}  // namespace lunavox
