#pragma once

#include "ui/contexto.h"

namespace lunavox::ui {

// The one place that makes a page for every destination and the root screen
// of every tab. A new screen is added here and nowhere else: one case in
// `pagina` (or `raizPestana`), and every screen that leads there (sidebar,
// home, menus, links) opens it. Screens not built yet are plain titled pages.
class FabricaPaginas final : public Paginas {
public:
    // `base` holds the shared objects; the context every page gets is `base`
    // with this factory as its pages.
    explicit FabricaPaginas(Contexto base);

    const Contexto& contexto() const { return _ctx; }

    QWidget* pagina(const Destino& destino) override;
    QWidget* raizPestana(int pestana) override;
    void menuCancion(QWidget* ancla, QPoint punto, const Song& cancion,
                     const std::optional<PlaylistContexto>& playlist) override;

private:
    Contexto _ctx;
};

}  // namespace lunavox::ui
