#pragma once

// The collection page's filter and sorts, as pure functions over a song list,
// and the keys they reuse across keystrokes.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "models.h"

namespace lunavox::ui::coleccion {

// The list's own order.
inline const QString kPropio = QStringLiteral("propio");

// The sort keys in menu order, with their labels.
QStringList clavesOrden();
QString etiquetaOrden(const QString& clave);

// Lower-cased texts of a song list and the list's order for each sort key,
// made when a filter or sort first needs them.
struct Claves {
    std::vector<QString> texto, titulo, artista;
    QHash<QString, std::vector<int>> ordenes;  // sort key → positions of the whole list

    const std::vector<int>& orden(const QList<Song>& canciones, const QString& clave);
    void preparar(const QList<Song>& canciones, bool conTexto, bool conTitulo, bool conArtista);
};

// Filter and sort over a copy of `canciones`.
QList<Song> cancionesVisibles(const QList<Song>& canciones, const QString& filtro, const QString& orden);
// The same, with keys kept for the same list (a keystroke then only compares).
QList<Song> visiblesCon(const QList<Song>& canciones, Claves& claves, const QString& filtro,
                        const QString& orden);

// "{subtitulo} · {n} canciones · {duración}".
QString lineaMeta(const std::optional<QString>& subtitulo, const QList<Song>& visibles);

// A row taken out at `desde` and put in before the row that stood at `hasta`
// (a drop gap, 0..n).
QList<Song> movida(QList<Song> lista, int desde, int hasta);

}  // namespace lunavox::ui::coleccion
