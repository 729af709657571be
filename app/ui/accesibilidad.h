#pragma once

namespace lunavox::ui {

// Makes the pop-up menus that are open (the song menu, "Ordenar", "Más
// opciones") children of the application in the accessibility tree, as
// windows are; the toolkit leaves pop-ups out, so a screen reader walking the
// tree never found them. Called once, before anything asks for the tree.
void instalarAccesibilidad();

}  // namespace lunavox::ui
