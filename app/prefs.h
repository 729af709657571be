#pragma once

// Local, per-device settings plus two small personal lists that work without
// an account: the followed artists and the local listening history.
//
// Every value lives in memory; each change is written through to the
// key-value store at once (never awaited) and then cambio() is emitted, so the
// screens showing a setting follow it. One instance for the process,
// Preferencias::i(), loaded by the start-up before anything else.

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "models.h"

namespace lunavox {

namespace plataforma {
class AlmacenClaves;
}

class Preferencias : public QObject {
    Q_OBJECT
public:
    // Store keys, next to their owner.
    struct Claves {
        static constexpr const char pestanaInicial[] = "pestana_inicial";
        static constexpr const char reanudar[] = "reanudar";
        static constexpr const char fondoAnimado[] = "fondo_animado";
        static constexpr const char barraCompacta[] = "barra_compacta";
        static constexpr const char abrirMaximizada[] = "abrir_maximizada";
        static constexpr const char descargarFavoritas[] = "descargar_favoritas";
        static constexpr const char tiempoRestante[] = "tiempo_restante";
        static constexpr const char bibliotecaEnRejilla[] = "biblioteca_rejilla";
        static constexpr const char ordenBiblioteca[] = "orden_biblioteca";
        static constexpr const char escalaLetra[] = "escala_letra";
        static constexpr const char versionVista[] = "version_vista";
        static constexpr const char artistas[] = "artistas";
        static constexpr const char historial[] = "historial_local";
        static constexpr const char busquedas[] = "busquedas";
    };

    static constexpr int kMaxHistorial = 100;
    static constexpr int kMaxBusquedas = 10;
    static constexpr int kMinBusqueda = 2;  // characters, after trimming
    static constexpr double kEscalaMin = 0.7;
    static constexpr double kEscalaMax = 1.8;

    static Preferencias& i();

    // Obtains the key-value store and reads every setting; then notifies.
    // Until it has run, setters change memory only (and still notify).
    QCoro::Task<> cargar();

    int pestanaInicial() const { return _v.pestanaInicial; }  // 0..4
    bool reanudar() const { return _v.reanudar; }
    bool fondoAnimado() const { return _v.fondoAnimado; }
    bool barraCompacta() const { return _v.barraCompacta; }
    bool abrirMaximizada() const { return _v.abrirMaximizada; }
    bool descargarFavoritas() const { return _v.descargarFavoritas; }
    bool tiempoRestante() const { return _v.tiempoRestante; }
    bool bibliotecaEnRejilla() const { return _v.bibliotecaEnRejilla; }
    // "recientes", "nombre" or "canciones" as stored; readers treat anything else as "recientes".
    const QString& ordenBiblioteca() const { return _v.ordenBiblioteca; }
    double escalaLetra() const { return _v.escalaLetra; }  // 0.7..1.8
    const std::optional<QString>& versionVista() const { return _v.versionVista; }
    // True when the store held no key at all, of any part of the program, at load.
    bool primeraVez() const { return _v.primeraVez; }
    const QStringList& artistas() const { return _v.artistas; }    // most recently followed first
    const QList<Song>& historial() const { return _v.historial; }  // most recent first, ≤ 100, unique ids

    void cambiarPestanaInicial(int pestana);
    void cambiarReanudar(bool v);
    void cambiarFondoAnimado(bool v);
    void cambiarBarraCompacta(bool v);
    void cambiarAbrirMaximizada(bool v);
    void cambiarDescargarFavoritas(bool v);
    void cambiarTiempoRestante(bool v);
    void cambiarBibliotecaEnRejilla(bool v);
    void cambiarOrdenBiblioteca(const QString& orden);
    void cambiarEscalaLetra(double escala);
    // Nothing on screen depends on it, so it does not notify.
    void marcarVersionVista(const QString& version);

    bool sigueA(const QString& artista) const;  // ignoring letter case
    // Follows or unfollows; returns whether the artist is followed afterwards.
    bool alternarArtista(const QString& artista);

    // A counted play: the song moves (or enters) at the front of the history.
    void apuntarEscucha(const Song& song);
    void borrarHistorial();

    // Recent searches ("busquedas"): owned by the search screen, kept here so
    // that their rules live in one place. They do not notify.
    QCoro::Task<> borrarBusquedas();
    QStringList busquedas() const;
    // Remembers a query (when it is long enough) and returns the new list.
    QStringList recordarBusqueda(const QString& consulta);

    // The rules of the stored list, without a store: the query (trimmed, at
    // least 2 characters) in front of the previous entries that differ from it
    // ignoring case, at most 10. A query too short leaves the list as it is.
    static QStringList conBusqueda(const QStringList& previas, const QString& consulta);
    // Brings a list read from the store back within those rules.
    static QStringList normalizarBusquedas(const QStringList& lista);

    // For tests only: forgets the store and every value, back to the state of
    // a process that has not loaded yet. Emits nothing.
    void reiniciar();

signals:
    void cambio();

private:
    Preferencias() = default;

    void _cambiarBooleano(bool& campo, const char* clave, bool valor);
    void _guardarHistorial();

    // Every value with its default; a fresh process (and reiniciar) starts from these.
    struct Valores {
        int pestanaInicial = 0;
        bool reanudar = false;
        bool fondoAnimado = true;
        bool barraCompacta = false;
        bool abrirMaximizada = true;
        bool descargarFavoritas = false;
        bool tiempoRestante = false;
        bool bibliotecaEnRejilla = false;
        QString ordenBiblioteca = QStringLiteral("recientes");
        double escalaLetra = 1.0;
        std::optional<QString> versionVista;
        bool primeraVez = false;
        QStringList artistas;
        QList<Song> historial;
    };

    plataforma::AlmacenClaves* _almacen = nullptr;
    Valores _v;
};

}  // namespace lunavox
