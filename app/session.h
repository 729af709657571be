#pragma once

// Who is signed in, and a local copy of that listener's personal library:
// favourite song ids, own and followed playlists, unread notifications.
//
// The bearer token lives in Api::i().token while the program runs and, across
// restarts, only in the platform's secure store (entry "token"); never in the
// key-value store, which keeps the user record ("user") and the favourites
// ("favs") so that the program opens signed in and usable without network.
// The stored values and the fields change together.
//
// One instance, created by the start-up; a change notifier: cambio() after
// every change.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "models.h"

namespace lunavox {

namespace plataforma {
class AlmacenClaves;
}

class Session : public QObject {
    Q_OBJECT
public:
    struct Claves {
        static constexpr const char usuario[] = "user";
        static constexpr const char favoritas[] = "favs";
        // Where earlier versions kept the token; read once and moved.
        static constexpr const char tokenAntiguo[] = "token";
        // The secure store's entry.
        static constexpr const char token[] = "token";
    };

    // Shown once per run (with the notice) when the token could not be kept in
    // the keyring and lives in memory only.
    static QString textoSinLlavero();

    explicit Session(QObject* padre = nullptr);

    const std::optional<User>& usuario() const { return _usuario; }
    bool conectado() const { return _usuario.has_value(); }
    // In the order the service listed them (new ones at the end).
    const QList<qint64>& favoritas() const { return _orden; }
    const QList<Playlist>& mias() const { return _mias; }
    const QList<Playlist>& seguidas() const { return _seguidas; }
    qint64 sinLeer() const { return _sinLeer; }
    // The token of this run could not be written to the keyring.
    bool soloEnMemoria() const { return _soloEnMemoria; }

    // Called after a toggle made a song a new favourite. The start-up binds it.
    std::function<void(const Song&)> alAnadirFavorita;

    // Restores the stored session without network: token, then user and
    // favourites. Without a token nothing else is read and nothing notifies.
    // A "favs" entry that is not a decimal integer is skipped.
    QCoro::Task<> cargarLocal();

    // Fails with the service's ApiError (or ErrorLectura for an answer without
    // "token" or "user"); a keyring that cannot be used does not fail it.
    QCoro::Task<> login(QString email, QString password);
    // Never fails: the session is forgotten locally whatever the service says.
    QCoro::Task<> logout();

    // With a token: the user, then the library. A 401 forgets the session,
    // other ApiErrors keep what is stored; anything else propagates.
    QCoro::Task<> refrescar();
    // Signed in: favourites, playlists, then the unread count. Errors as refrescar.
    QCoro::Task<> refrescarBiblioteca();
    // Never fails; notifies only when the count changed.
    QCoro::Task<> refrescarAvisos();
    void avisosLeidos();

    // Optimistic: the local state changes at once, then follows the service's
    // answer, and is put back when the call fails (the error propagates).
    // Returns whether the song is a favourite afterwards.
    QCoro::Task<bool> alternarFavorita(Song song);
    bool esFavorita(qint64 songId) const { return _favoritas.contains(songId); }

signals:
    void cambio();
    // Once per run, the first time the keyring could not keep the token; the
    // text is ready to show as a notice.
    void avisoLlavero(const QString& texto);

private:
    plataforma::AlmacenClaves* _almacen();
    void _guardarUsuario(const User& usuario);
    void _guardarFavoritas();
    // posicion: where a re-added id goes back to in the order; -1 appends.
    void _ponerFavorita(qint64 id, bool es, qsizetype posicion = -1);
    void _reemplazarFavoritas(const QList<qint64>& ids);
    // Writes the token to the secure store; on failure keeps it in memory only
    // and warns once.
    QCoro::Task<> _guardarToken(QString token);
    QCoro::Task<> _olvidar();

    plataforma::AlmacenClaves* _prefs = nullptr;
    std::optional<User> _usuario;
    QSet<qint64> _favoritas;
    QList<qint64> _orden;  // _favoritas in insertion order
    QList<Playlist> _mias;
    QList<Playlist> _seguidas;
    qint64 _sinLeer = 0;
    bool _soloEnMemoria = false;
    bool _avisado = false;
    // Changes at every sign-in and sign-out, so that an answer that arrives
    // afterwards for the previous session is dropped instead of reviving it.
    quint64 _generacion = 0;
};

}  // namespace lunavox
