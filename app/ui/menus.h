#pragma once

// The song menu and the menu presenter every screen uses to act on one song:
// a pop-up at the pointer for a mouse in a wide window, a bottom sheet with a
// header row otherwise.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models.h"
#include "ui/componentes.h"

class QWidget;

namespace lunavox::ui {

// One menu entry. `icono` is an icon-font ligature ("favorite"); without a
// colour the icon is drawn in the inactive grey. `accion` runs after the menu
// has closed with this entry chosen.
struct OpcionMenu {
    QString icono;
    QString texto;
    std::optional<QColor> color;
    std::function<QCoro::Task<>()> accion;
};

// Shows the entries and completes once the chosen entry's action has
// completed (at once when the menu is closed without a choice). `cabecera`
// heads the sheet form only; the menu takes it over (it is deleted with the
// menu, or at once when the pop-up form is used). `contexto` is the calling
// screen's widget: nothing runs or shows once it is gone.
QCoro::Task<> mostrarMenu(QWidget* contexto, QList<OpcionMenu> opciones, QWidget* cabecera);

// The song's menu: favourite, playlist, queue, download, pages, radio,
// removal from `playlist` (when given and allowed), comments and sharing.
// The state it depends on is read once, when it opens.
QCoro::Task<> menuCancion(Contexto ctx, QWidget* contexto, Song cancion,
                          std::optional<PlaylistContexto> playlist = std::nullopt);

// The entries menuCancion would show for `cancion` right now, without
// showing them.
QList<OpcionMenu> opcionesCancion(const Contexto& ctx, QWidget* contexto, const Song& cancion,
                                  const std::optional<PlaylistContexto>& playlist);
// The sheet's header row for `cancion`: cover, title, artist (or work) and duration.
QWidget* cabeceraCancion(const Song& cancion, const Contexto& ctx);
// "{artist or work} · {m:ss}", leaving out what is empty.
QString lineaCabecera(const Song& cancion);

}  // namespace lunavox::ui
