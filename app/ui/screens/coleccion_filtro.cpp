/*
 * Filters and sorts a song list by working on positions, and copies songs only once the final
 * positions are known. visiblesCon has Claves prepare the lower-cased texts it needs, takes either
 * the list's own order or a cached sorted one, keeps the positions that match the filter and
 * builds the result from them. The keys in Claves describe one state of one list, so they must be
 * dropped when its songs change. The remaining functions label the sort keys, write the summary
 * line and move one row.
 */
#include "ui/screens/coleccion_filtro.h"

#include <algorithm>
#include <numeric>

namespace lunavox::ui::coleccion {

namespace {

// Falls back to the work when there is no artist; a song with neither gets an empty key and sorts
// first.
QString claveArtista(const Song& s) {
    if (!s.artist.isEmpty()) return s.artist.toLower();
    return s.work.value_or(QString()).toLower();
}

}  // namespace

// Sorts positions on the first request for a key and returns the stored vector after that, without
// looking at the songs again. The reference points into the hash, so use it before asking for
// another key, because an insert can move the entries.
const std::vector<int>& Claves::orden(const QList<Song>& canciones, const QString& clave) {
    auto it = ordenes.find(clave);
    if (it != ordenes.end()) return *it;
    const bool porTitulo = clave == QLatin1String("titulo");
    const bool porArtista = clave == QLatin1String("artista");
    preparar(canciones, false, porTitulo, porArtista);
    std::vector<int> p(static_cast<size_t>(canciones.size()));
    // Starting from 0..n-1 with stable sorts keeps ties in list order: plays of 5, 9, 5 give
    // positions 1, 0, 2. A key with no branch below, such as kPropio, keeps this order as it is.
    std::iota(p.begin(), p.end(), 0);
    if (porTitulo) {
        std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return titulo[a] < titulo[b]; });
    } else if (porArtista) {
        std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return artista[a] < artista[b]; });
    } else if (clave == QLatin1String("escuchas")) {
        std::stable_sort(p.begin(), p.end(),
                         [&](int a, int b) { return canciones.at(a).plays > canciones.at(b).plays; });
    } else if (clave == QLatin1String("duracion")) {
        std::stable_sort(p.begin(), p.end(), [&](int a, int b) {
            // A song without a duration counts as 0 and so comes before those with a positive one.
            return canciones.at(a).duration.value_or(0) < canciones.at(b).duration.value_or(0);
        });
    }
    return *ordenes.insert(clave, std::move(p));
}

// Fills just the vectors asked for. The length is the sole test for whether a vector is already
// made, so a list edited in place at the same length needs a new Claves.
void Claves::preparar(const QList<Song>& canciones, bool conTexto, bool conTitulo, bool conArtista) {
    const size_t n = size_t(canciones.size());
    if (conTexto && texto.size() != n) {
        texto.clear();
        texto.reserve(n);
        QString t;
        for (const Song& s : canciones) {
            t.clear();
            t += s.title;
            // The space keeps the end of the title and the start of the artist apart: title "sol"
            // with artist "ana" matches "sol ana" but not "solana".
            t += QLatin1Char(' ');
            t += s.artist;
            t += QLatin1Char(' ');
            if (s.work) t += *s.work;
            texto.push_back(t.toLower());
        }
    }
    if (conTitulo && titulo.size() != n) {
        titulo.clear();
        titulo.reserve(n);
        for (const Song& s : canciones)
            titulo.push_back(s.title.toLower());
    }
    if (conArtista && artista.size() != n) {
        artista.clear();
        artista.reserve(n);
        for (const Song& s : canciones)
            artista.push_back(claveArtista(s));
    }
}

// These strings are compared literally in orden, visiblesCon and etiquetaOrden, so a new key has
// to be added there too.
QStringList clavesOrden() {
    return {kPropio, QStringLiteral("titulo"), QStringLiteral("artista"), QStringLiteral("escuchas"),
            QStringLiteral("duracion")};
}

QString etiquetaOrden(const QString& clave) {
    if (clave == QLatin1String("titulo")) return QStringLiteral("Título (A-Z)");
    if (clave == QLatin1String("artista")) return QStringLiteral("Artista (A-Z)");
    if (clave == QLatin1String("escuchas")) return QStringLiteral("Más escuchadas");
    if (clave == QLatin1String("duracion")) return QStringLiteral("Duración");
    // Reached by kPropio and by an unknown key alike, in line with orden, which leaves such a list
    // unsorted.
    return QStringLiteral("Orden de la lista");
}

// The keys live for this call alone, so each call makes them anew; visiblesCon avoids that for
// repeated calls on the same list.
QList<Song> cancionesVisibles(const QList<Song>& canciones, const QString& filtro, const QString& orden) {
    Claves claves;
    return visiblesCon(canciones, claves, filtro, orden);
}

// Keys are made once per song list, on first need; a keystroke then only compares.
QList<Song> visiblesCon(const QList<Song>& canciones, Claves& k, const QString& filtro,
                        const QString& orden) {
    // A filter of nothing but spaces becomes empty here and hides no song.
    const QString f = filtro.trimmed().toLower();
    const bool porTitulo = orden == QLatin1String("titulo");
    const bool porArtista = orden == QLatin1String("artista");
    const bool ordenar = orden != kPropio && canciones.size() > 1;
    const qsizetype n = canciones.size();
    // Must come before the filter loop, which indexes k.texto by position without checking its
    // size.
    k.preparar(canciones, !f.isEmpty(), ordenar && porTitulo, ordenar && porArtista);

    if (f.isEmpty() && !ordenar) return canciones;

    // The whole list's order for a key is worked out once and kept; a filter
    // then keeps the sorted positions whose text matches, which is the same
    // as sorting the filtered songs (the sort is stable).
    std::vector<int> todas;
    // Points at the local identity order or at the vector cached in k, so the cached order is read
    // without copying it.
    const std::vector<int>* base = &todas;
    if (ordenar) {
        base = &k.orden(canciones, orden);
    } else {
        todas.resize(size_t(n));
        std::iota(todas.begin(), todas.end(), 0);
    }
    std::vector<int> pos;
    pos.reserve(base->size());
    for (int i : *base)
        if (f.isEmpty() || k.texto[size_t(i)].contains(f)) pos.push_back(i);
    QList<Song> r;
    r.reserve(qsizetype(pos.size()));
    for (int i : pos)
        r.append(canciones.at(i));
    return r;
}

// Leaves out an empty subtitle and a zero total, so a single song of unknown length with no
// subtitle gives just "1 canción". Negative durations count as 0.
QString lineaMeta(const std::optional<QString>& subtitulo, const QList<Song>& visibles) {
    QStringList partes;
    if (subtitulo && !subtitulo->isEmpty()) partes << *subtitulo;
    partes << (visibles.size() == 1 ? QStringLiteral("1 canción")
                                    : QStringLiteral("%1 canciones").arg(visibles.size()));
    qint64 total = 0;
    for (const Song& s : visibles)
        total += std::max<qint64>(0, s.duration.value_or(0));
    if (total > 0) partes << formatoDuracionLarga(total);
    return partes.join(QStringLiteral(" · "));
}

// Works on its own copy, and an invalid `desde` returns the list unchanged. Taking the row out
// shifts later rows up by one, hence the decrement: moving 0 to gap 3 in A B C D makes `hasta` 2
// and gives B C A D, with A just before D.
QList<Song> movida(QList<Song> lista, int desde, int hasta) {
    if (desde < 0 || desde >= lista.size()) return lista;
    hasta = std::clamp(hasta, 0, int(lista.size()));
    if (desde < hasta) hasta -= 1;
    const Song s = lista.takeAt(desde);
    lista.insert(hasta, s);
    return lista;
}

}  // namespace lunavox::ui::coleccion
