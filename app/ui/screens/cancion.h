#pragma once

// The page of one song: its cover and facts, the radio, favourite, share and
// menu actions, the listener's rating, the lyrics, similar songs and the
// comment thread.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "models.h"
#include "ui/componentes_paginas.h"
#include "ui/contexto.h"

class QBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lunavox::ui {

class BarraSuperior;
class BotonFavorita;
class BotonPlay;
class Letras;
class ListaCanciones;

namespace cancion {
class Chip;
class CasillaNota;
}  // namespace cancion

// What the page loads: the song's detail, then the songs like it.
struct DatosCancion {
    SongDetail detalle;
    QList<Song> parecidas;
};

// The loaded page: the information block, the lyrics (beside it in a wide
// window, under it otherwise), "Te puede gustar" and the comments.
class DetalleCancion : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnchoAncho = 900;  // wider than this: side by side
    static constexpr int kColumnaInfo = 380;
    static constexpr int kHuecoColumnas = 40;
    static constexpr int kPortadaAncha = 300;
    static constexpr int kPortadaEstrecha = 240;
    static constexpr int kAltoLetraAncha = 560;
    static constexpr int kAltoLetraEstrecha = 460;
    static constexpr int kParecidasMostradas = 10;
    static constexpr char kMotivoValorar[] = "Inicia sesión para valorar canciones.";

    DetalleCancion(Contexto ctx, DatosCancion datos, QWidget* padre = nullptr);

    const DatosCancion& datos() const { return _datos; }
    const Song& cancion() const { return _datos.detalle.song; }
    bool ancha() const { return _ancha; }

    // The average shown and the listener's own rating shown.
    double media() const { return _media; }
    std::optional<int> miNota() const { return _miNota; }
    // No decimals for a whole number, else one ("7", "7.4").
    static QString textoMedia(double media);
    // How many ratings the header counts: the service's, plus the listener's
    // first one given on this page.
    static qint64 cuentaValoraciones(const SongDetail& d, std::optional<int> miNota);

    QList<cancion::Chip*> chips() const { return _chips; }
    QList<cancion::CasillaNota*> casillas() const { return _casillas; }
    // The average and count beside "Valoración"; hidden while nobody rated.
    QWidget* resumenNota() const { return _resumenNota; }
    QLabel* etiquetaMedia() const { return _etiquetaMedia; }
    QLabel* etiquetaCuenta() const { return _etiquetaCuenta; }
    BotonPlay* botonRadio() const { return _radio; }
    QToolButton* botonCompartir() const { return _compartir; }
    QToolButton* botonMas() const { return _mas; }
    // The "Letra" section (title and lyrics); null when there is none.
    QWidget* seccionLetra() const { return _seccionLetra; }
    Letras* letras() const { return _letras; }
    // The similar songs' rows; null without similar songs.
    ListaCanciones* parecidas() const { return _parecidas; }
    QScrollArea* area() const { return _area; }

    // Under the "Comentarios" title: the column holding the song's embedded
    // comment thread.
    QWidget* ranuraComentarios() const { return _ranuraComentarios; }

    // Plays the song followed by every similar one, labelled as its radio.
    void reproducirRadio();
    // Plays the whole similar list from row `i`.
    void reproducirParecida(int i);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* _construirInfo();
    QWidget* _construirChips();
    QWidget* _construirAcciones();
    QWidget* _construirValoracion();
    void _construirLetra();
    void _construirParecidas(QVBoxLayout* v);
    void _construirComentarios(QVBoxLayout* v);
    void _disponer();
    void _refrescarNota(bool animar);
    QCoro::Task<> _valorar(int nota);

    Contexto _ctx;
    DatosCancion _datos;
    double _media = 0;
    std::optional<int> _miNota;
    std::optional<int> _notaAceptada;  // what the service holds as the listener's
    qint64 _lectorDelDetalle = 0;      // whose rating `myRating` is (0: nobody's)
    int _turnoNota = 0;
    bool _ancha = false;
    bool _dispuesta = false;

    QScrollArea* _area = nullptr;
    QBoxLayout* _fila = nullptr;
    QWidget* _info = nullptr;
    QVBoxLayout* _columnaInfo = nullptr;
    QWidget* _marcoPortada = nullptr;
    QList<cancion::Chip*> _chips;
    QList<cancion::CasillaNota*> _casillas;
    QWidget* _resumenNota = nullptr;
    QLabel* _etiquetaMedia = nullptr;
    QLabel* _etiquetaCuenta = nullptr;
    BotonPlay* _radio = nullptr;
    QToolButton* _compartir = nullptr;
    QToolButton* _mas = nullptr;
    QWidget* _seccionLetra = nullptr;
    QWidget* _cajaLetra = nullptr;
    Letras* _letras = nullptr;
    ListaCanciones* _parecidas = nullptr;
    QWidget* _ranuraComentarios = nullptr;
};

// The song page: loads the detail and then the similar songs, with the
// loading, failure and retry states of every loading page.
class PantallaCancion : public QWidget {
    Q_OBJECT
public:
    PantallaCancion(const Contexto& ctx, qint64 id, QWidget* padre = nullptr);

    qint64 id() const { return _id; }
    CargandoBase* cargando() const { return _cargando; }
    // The loaded page; null while loading or on failure.
    DetalleCancion* detalle() const;
    QCoro::Task<> recargar();

private:
    Contexto _ctx;
    qint64 _id;
    Cargando<DatosCancion>* _cargando;
};

// Asks the service for the song's detail, then for the songs like it.
QCoro::Task<std::optional<DatosCancion>> cargarCancion(qint64 id);

}  // namespace lunavox::ui
