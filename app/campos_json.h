#pragma once

// Records read member by member from the bytes of a document (lector_json.h),
// the keys of each JSON object named in one table. Service answers and stored
// forms (history, downloads index, saved queue, the signed-in user) go through
// the same tables.
//
// A table lists the keys of one JSON object in the order their failures are
// told, each with the function that reads its value into the record. The
// function answers whether the key gave a value (null and unreadable optional
// values do not), and assigns the member in every case, so that a repeated key
// starts over and only its last occurrence counts, as in a QJsonObject. A
// value of the wrong kind throws ErrorLectura with an empty field; a failure
// inside a nested value names its path from there ("id", "[3].id") and the
// walk puts the key in front.

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "lector_json.h"
#include "registros.h"

namespace lunavox::campos {

template <class R>
struct Campo {
    QLatin1StringView clave;
    bool (*leer)(LectorJson&, R&);
    bool requerido = false;          // the read fails when the key gives no value
    void (*siFalta)(R&) = nullptr;   // fills the member when the key gives no value
    const char* registro = nullptr;  // names its failures, when not the table's record
};

inline constexpr bool kRequerido = true;

// A table and the record it reads, named in failures ("Song"). The walk of a
// whole service answer has no record (nullptr): it names its own failures
// "respuesta" and keeps the record a nested failure names, as the callers of
// the service see it.
template <class R>
struct Tabla;

// Where each key of a table sits, found in one or two steps whatever order the
// document keeps its keys in; for the records read by the thousand.
struct Indice {
    static constexpr std::size_t kRanuras = 64;
    std::array<qint8, kRanuras> ranuras{};
    quint32 conFalta = 0;  // the keys that are required or fill their member when they give no value

    static constexpr std::size_t ranura(const char* k, qsizetype n) {
        return (std::size_t(n) * 7u + uchar(k[0]) * 3u + uchar(k[n - 1])) % kRanuras;
    }

    template <class R, std::size_t N>
    static constexpr Indice de(const std::array<Campo<R>, N>& campos) {
        static_assert(N <= kRanuras / 2, "half the slots stay free");
        Indice x;
        for (qint8& r : x.ranuras)
            r = -1;
        for (std::size_t i = 0; i < N; ++i) {
            std::size_t h = ranura(campos[i].clave.data(), campos[i].clave.size());
            while (x.ranuras[h] >= 0)
                h = (h + 1) % kRanuras;
            x.ranuras[h] = qint8(i);
            if (campos[i].requerido || campos[i].siFalta) x.conFalta |= 1u << i;
        }
        return x;
    }
};

template <class R>
struct Tabla {
    const char* registro;
    std::span<const Campo<R>> campos;
    const Indice* indice = nullptr;  // without one, keys are looked for in the table's order
};

// The value the reader stands before is of the wrong kind: the walk names it.
[[noreturn]] void valorNoValido();

// A failure found under `clave`: "songs" + "[3].id", "user" + "id" → "user.id".
QString bajoClave(QLatin1StringView clave, const QString& campo);

namespace detalle {
inline bool mismaClave(QByteArrayView k, QLatin1StringView c) {
    return k.size() == c.size() && std::memcmp(k.data(), c.data(), std::size_t(c.size())) == 0;
}
// Where key k sits in the table, the search starting at `pista` when there is
// no index; -1 when absent.
template <class R>
inline int buscar(const Tabla<R>& t, QByteArrayView k, std::size_t pista) {
    if (t.indice) {
        if (k.isEmpty()) return -1;
        for (std::size_t h = Indice::ranura(k.data(), k.size());; h = (h + 1) % Indice::kRanuras) {
            const int i = t.indice->ranuras[h];
            if (i < 0 || mismaClave(k, t.campos[i].clave)) return i;
        }
    }
    const std::size_t n = t.campos.size();
    for (std::size_t visto = 0, i = pista; visto < n; ++visto, i = i + 1 == n ? 0 : i + 1)
        if (mismaClave(k, t.campos[i].clave)) return int(i);
    return -1;
}
ErrorLectura fallo(const char* registro, QLatin1StringView clave, const ErrorLectura& e);
ErrorLectura falta(const char* registro, QLatin1StringView clave);
}  // namespace detalle

// Walks the members of the object the reader stands before. A reading failure
// is kept and its value skipped, so that malformed bytes further on are still
// told first; once the object is closed, the failure of the first key in the
// table's order is thrown, a required key that gave no value failing as
// ErrorLectura(registro, key). Keys not in the table are skipped, or handed
// to `sobre` when they are envelope members.
template <class R>
void leerObjeto(LectorJson& l, R& r, const Tabla<R>& t, SobreJson* sobre = nullptr) {
    const std::size_t n = t.campos.size();
    Q_ASSERT(n <= 32);
    quint32 dados = 0;
    quint32 fallidos = 0;
    std::unique_ptr<std::optional<ErrorLectura>[]> fallos;  // made on the first failure
    std::size_t pista = 0;                                  // keys mostly come in the table's order
    l.abrirObjeto();
    QByteArrayView k;
    while (l.clave(k)) {
        const int i = detalle::buscar(t, k, pista);
        if (i < 0) {
            if (!sobre || !sobre->leer(k, l)) l.saltar();
            continue;
        }
        if (!t.indice) pista = std::size_t(i) + 1 == n ? 0 : std::size_t(i) + 1;
        const quint32 bit = 1u << i;
        const LectorJson::Marca antes = l.marca();
        try {
            if (t.campos[i].leer(l, r))
                dados |= bit;
            else
                dados &= ~bit;
            fallidos &= ~bit;
        } catch (const ErrorLectura& e) {
            if (!fallos) fallos.reset(new std::optional<ErrorLectura>[n]);
            const char* nombre = t.campos[i].registro ? t.campos[i].registro : t.registro;
            fallos[i] = detalle::fallo(nombre, t.campos[i].clave, e);
            fallidos |= bit;
            dados &= ~bit;
            l.volverA(antes);
            l.saltar();
        }
    }
    // With an index, a read where nothing failed and every key that matters
    // gave a value is done.
    if (t.indice && !fallidos && (t.indice->conFalta & ~dados) == 0) return;
    for (std::size_t i = 0; i < n; ++i) {
        const quint32 bit = 1u << i;
        if (fallidos & bit) throw *fallos[i];
        if (dados & bit) continue;
        const Campo<R>& c = t.campos[i];
        if (c.requerido) throw detalle::falta(c.registro ? c.registro : t.registro, c.clave);
        if (c.siFalta) c.siFalta(r);
    }
}

// Of the record itself: the reader stands before an object. Defined beside
// each record's table.
void leerEn(LectorJson& l, Song& s);
void leerEn(LectorJson& l, Playlist& p);
void leerEn(LectorJson& l, Perfil& p);
void leerEn(LectorJson& l, Work& w);
void leerEn(LectorJson& l, Album& a);
void leerEn(LectorJson& l, Artist& a);
void leerEn(LectorJson& l, Comentario& c);
void leerEn(LectorJson& l, Notificacion& n);
void leerEn(LectorJson& l, HomeSection& s);
void leerEn(LectorJson& l, SongDetail& d);

// ---------------------------------------------------------------------------
// Values

// The shared integer rule on the value the reader stands before: a whole
// number that fits, or a text that is a decimal integer; anything else none.
std::optional<qint64> enteroDe(LectorJson& l);
// The text form of the value; none for null.
std::optional<QString> formaTextoDe(LectorJson& l);

// "[3]", spelled out only when an element fails: lists can hold thousands.
QString enLugar(qsizetype i);

// Walks a list, leerElemento(i) reading each element; null is an empty list,
// anything but a list fails.
template <class F>
bool lista(LectorJson& l, F&& leerElemento) {
    switch (l.tipo()) {
        case LectorJson::Tipo::Lista:
            break;
        case LectorJson::Tipo::Nulo:
            l.nulo();
            return false;
        default:
            valorNoValido();
    }
    l.abrirLista();
    for (qsizetype i = 0; l.elemento(); ++i)
        leerElemento(i);
    return true;
}

// Element i of a list, which must be an object; its failure carries its place.
// An element that is no object fails as ErrorLectura(registro, "[i]").
template <class F>
void objetoEn(LectorJson& l, qsizetype i, const char* registro, F&& leer) {
    if (l.tipo() != LectorJson::Tipo::Objeto) throw ErrorLectura(QString::fromLatin1(registro), enLugar(i));
    try {
        leer();
    } catch (const ErrorLectura& e) {
        throw ErrorLectura(e.registro(), enLugar(i) + u'.' + e.campo());
    }
}

// ---------------------------------------------------------------------------
// Readers of one member, named by its pointer: entero<&Song::year>.

template <auto M>
struct MiembroDe;
template <class C, class T, T C::*M>
struct MiembroDe<M> {
    using Clase = C;
    using Tipo = T;
};
template <auto M>
using ClaseDe = typename MiembroDe<M>::Clase;
template <auto M>
using TipoDe = typename MiembroDe<M>::Tipo;

// The member as a new record has it: what a key that gives no value leaves.
template <auto M>
const TipoDe<M>& porDefecto() {
    static const ClaseDe<M> kNuevo{};
    return kNuevo.*M;
}

template <auto M>
bool entero(LectorJson& l, ClaseDe<M>& r) {
    const std::optional<qint64> n = enteroDe(l);
    if constexpr (std::is_same_v<TipoDe<M>, qint64>)
        r.*M = n ? *n : porDefecto<M>();
    else
        r.*M = n;
    return n.has_value();
}

// A string; null leaves the default; any other value fails.
template <auto M>
bool texto(LectorJson& l, ClaseDe<M>& r) {
    switch (l.tipo()) {
        case LectorJson::Tipo::Texto:
            r.*M = l.texto();
            return true;
        case LectorJson::Tipo::Nulo:
            l.nulo();
            r.*M = porDefecto<M>();
            return false;
        default:
            valorNoValido();
    }
}

// The text form of any value; null leaves the default.
template <auto M>
bool formaTexto(LectorJson& l, ClaseDe<M>& r) {
    std::optional<QString> t = formaTextoDe(l);
    const bool dado = t.has_value();
    if constexpr (std::is_same_v<TipoDe<M>, QString>)
        r.*M = dado ? std::move(*t) : porDefecto<M>();
    else
        r.*M = std::move(t);
    return dado;
}

// A JSON boolean as it stands; anything else leaves the default.
template <auto M>
bool bandera(LectorJson& l, ClaseDe<M>& r) {
    if (l.tipo() == LectorJson::Tipo::Booleano) {
        r.*M = l.booleano();
        return true;
    }
    l.saltar();
    r.*M = porDefecto<M>();
    return false;
}

// Any JSON number; anything else leaves the default.
template <auto M>
bool real(LectorJson& l, ClaseDe<M>& r) {
    if (l.tipo() == LectorJson::Tipo::Numero) {
        r.*M = l.numero().real();
        return true;
    }
    l.saltar();
    r.*M = porDefecto<M>();
    return false;
}

// A record in an object of its own; anything else fails.
template <auto M>
bool registro(LectorJson& l, ClaseDe<M>& r) {
    if (l.tipo() != LectorJson::Tipo::Objeto) valorNoValido();
    r.*M = {};
    leerEn(l, r.*M);
    return true;
}

// A new last element of `lista`, for a reader to fill. Songs, by the thousand,
// are filled where they stay.
template <class T>
T& anadido(QList<T>& lista) {
    if constexpr (std::is_same_v<T, Song>)
        return lista.emplaceBack();
    else
        return lista.append(T()), lista.last();
}

// A list of records, each an object. The elements of a song list name Song in
// their failures, as songsFrom does; other lists leave the name to the walk.
template <auto M>
bool registros(LectorJson& l, ClaseDe<M>& r) {
    using T = typename TipoDe<M>::value_type;
    const char* nombre = std::is_same_v<T, Song> ? "Song" : "";
    QList<T>& destino = r.*M;
    destino.clear();
    return lista(l, [&](qsizetype i) { objetoEn(l, i, nombre, [&] { leerEn(l, anadido(destino)); }); });
}

// ---------------------------------------------------------------------------
// One record's table inside another's: a SongDetail is a Song with more keys
// in the same object. The table of Parte's member, read into that member.

namespace detalle {
template <auto Parte, auto Leer>
bool enParte(LectorJson& l, ClaseDe<Parte>& r) {
    return Leer(l, r.*Parte);
}
template <auto Parte, auto SiFalta>
void siFaltaEnParte(ClaseDe<Parte>& r) {
    if constexpr (SiFalta != nullptr) SiFalta(r.*Parte);
}
template <auto Parte, const auto& Campos, std::size_t... I>
constexpr auto proyectar(const char* registro, std::index_sequence<I...>) {
    using R = ClaseDe<Parte>;
    return std::array<Campo<R>, sizeof...(I)>{
        Campo<R>{Campos[I].clave, &enParte<Parte, Campos[I].leer>, Campos[I].requerido,
                 &siFaltaEnParte<Parte, Campos[I].siFalta>, registro}...};
}
}  // namespace detalle

// `registro` names the failures of these keys; nullptr leaves it to the table
// they end up in.
template <auto Parte, const auto& Campos>
constexpr auto comoParte(const char* registro = nullptr) {
    return detalle::proyectar<Parte, Campos>(registro, std::make_index_sequence<std::size(Campos)>());
}

template <class R, std::size_t N, std::size_t M>
constexpr std::array<Campo<R>, N + M> unir(const std::array<Campo<R>, N>& a,
                                           const std::array<Campo<R>, M>& b) {
    std::array<Campo<R>, N + M> r{};
    for (std::size_t i = 0; i < N; ++i)
        r[i] = a[i];
    for (std::size_t i = 0; i < M; ++i)
        r[N + i] = b[i];
    return r;
}

}  // namespace lunavox::campos
