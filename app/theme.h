#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>
#include <QString>

class QApplication;
class QStyle;

// The program's look in one place: every colour, size, spacing and duration
// that screens use is named here, so paint code and layouts carry no literals.
namespace lunavox::theme {

// Brand and surfaces.
inline constexpr QColor kAcento{0xFF, 0x3D, 0x5A};
inline constexpr QColor kVioleta{0xB4, 0x4D, 0xFF};
inline constexpr QColor kAzul{0x4D, 0x7C, 0xFF};
inline constexpr QColor kVerde{0x22, 0xC5, 0x5E};
inline constexpr QColor kAmbar{0xF5, 0xB8, 0x3D};
inline constexpr QColor kFondo{0x07, 0x08, 0x0D};
inline constexpr QColor kSuperficie{0x12, 0x14, 0x1D};
inline constexpr QColor kSuperficieAlta{0x18, 0x1B, 0x26};
inline constexpr QColor kSuperficieAviso{0x21, 0x25, 0x33};
inline constexpr QColor kFondoTarjetaMini{0x0C, 0x0E, 0x15};
inline constexpr QColor kDisco{0x0D, 0x0E, 0x14};

// Text.
inline constexpr QColor kTexto{0xF2, 0xF4, 0xF8};
inline constexpr QColor kTextoTenue{0x8E, 0x97, 0xAA};
inline constexpr QColor kGrisInactivo{0xC3, 0xC9, 0xD6};
inline constexpr QColor kGrisOscuro{0x5F, 0x67, 0x7A};

// Translucent whites and blacks.
inline constexpr QColor kDivisor{255, 255, 255, 18};        // white at 7 %
inline constexpr QColor kPistaInactiva{255, 255, 255, 51};  // white at 20 %
inline constexpr QColor kHover{255, 255, 255, 13};          // white at 5 %
inline constexpr QColor kPulsado{255, 255, 255, 26};        // white at 10 %
inline constexpr QColor kHaloDeslizador{242, 244, 248, 36};
inline constexpr QColor kVelo{0, 0, 0, 138};  // scrim under dialogs and sheets

// The colours of pictures drawn from a name or a listener when there is no
// image (avatars, followed artists): one of these five, by a number's
// remainder (a user id, a name's stable hash).
inline constexpr QColor kPaletaNombres[] = {kAcento, kVioleta, kAzul, kVerde, kAmbar};
QColor colorDePaleta(qint64 n);
// The palette's colour for a name: the same name gets it everywhere.
QColor colorDeNombre(const QString& nombre);

// The colour with its alpha replaced by `opacidad` (0..1).
QColor alfa(QColor c, double opacidad);
// `c` mixed `t` (0..1) of the way towards `hacia`.
QColor mezcla(const QColor& c, const QColor& hacia, double t);

// The brand gradient, from the top-left corner of `r` to its bottom-right one.
QLinearGradient degradadoMarca(const QRectF& r);
inline constexpr double kParadaVioleta = 0.52;

// Breakpoints (logical pixels of window width).
inline constexpr int kAnchoEscritorio = 900;
inline constexpr int kAnchoBarraForzada = 1100;
inline constexpr int kAnchoFilaAncha = 760;
inline constexpr int kAnchoConDuracion = 520;

// Radii.
inline constexpr int kRadioCampo = 12;
inline constexpr int kRadioPestanas = 12;
inline constexpr int kRadioTarjeta = 10;
inline constexpr int kRadioPortada = 6;
inline constexpr int kRadioAzulejo = 4;
inline constexpr int kRadioDialogo = 20;
inline constexpr int kRadioHoja = 24;
inline constexpr int kRadioAviso = 8;
inline constexpr int kRadioTeclaAyuda = 6;

// Spacing.
inline constexpr int kEspacioXs = 4;
inline constexpr int kEspacioS = 8;
inline constexpr int kEspacioM = 12;
inline constexpr int kEspacioL = 16;
inline constexpr int kEspacioXl = 24;
inline constexpr int kEspacioXxl = 32;

// Shell.
inline constexpr int kBarraLateralCompacta = 72;
inline constexpr int kBarraLateralAncha = 250;
inline constexpr int kLogoBarra = 34;
inline constexpr int kAltoDestino = 44;
inline constexpr int kIndicadorAncho = 3;
inline constexpr int kIndicadorAlto = 22;
inline constexpr int kIconoDestino = 24;
inline constexpr int kImagenItem = 40;
inline constexpr int kIconoAzulejo = 18;
inline constexpr int kAltoBarraNavegacion = 64;
inline constexpr int kIconoNavegacion = 24;
inline constexpr int kMargenPestanas = 8;
inline constexpr double kFraccionPanel = 0.26;
inline constexpr int kPanelMinimo = 300;
inline constexpr int kPanelMaximo = 420;
inline constexpr int kAltoCabeceraPanel = 52;
inline constexpr int kAltoBarraSuperior = 56;
inline constexpr int kBotonIcono = 40;
inline constexpr int kIconoBoton = 22;
inline constexpr int kAnchoHojaMaximo = 480;
inline constexpr int kAnchoDialogoMaximo = 560;
inline constexpr int kAnchoAvisoMaximo = 560;
inline constexpr int kAnchoAvisoMinimo = 288;
inline constexpr int kMargenAviso = 16;

// Sliders.
inline constexpr int kPistaDeslizador = 3;
inline constexpr int kRadioPulgar = 6;
inline constexpr int kRadioHalo = 14;
// Text fields.
inline constexpr double kBordeFoco = 1.5;

// Durations (ms).
inline constexpr int kTransicionPagina = 300;
inline constexpr int kCambioTema = 200;
inline constexpr int kAnimPanel = 250;
inline constexpr int kAnimBarraLateral = 220;
inline constexpr int kAnimIndicador = 180;
inline constexpr int kRetardoAyuda = 300;
// Every other tooltip waits this long, so passing the pointer over a row of
// icon buttons does not flash their names.
inline constexpr int kRetardoAyudaGeneral = 600;
inline constexpr int kDuracionAviso = 2000;
inline constexpr int kAnimAviso = 200;
inline constexpr int kAnimDialogo = 180;
inline constexpr int kAnimHoja = 250;
inline constexpr int kFundidoTexto = 300;

// Curves.
inline const QEasingCurve kCurvaSalida{QEasingCurve::OutCubic};
inline const QEasingCurve kCurvaRebote{QEasingCurve::OutBack};
inline const QEasingCurve kCurvaElastica{QEasingCurve::OutElastic};

// Text styles, in logical pixels.
enum class Estilo {
    DisplayGrande,
    DisplayMedio,
    DisplayPequeno,
    TitularGrande,   // large headline
    TitularMedio,    // medium headline
    TitularPequeno,  // small headline
    TituloGrande,
    TituloMedio,
    TituloPequeno,
    Cuerpo,
    CuerpoMedio,
    CuerpoPequeno,
    Etiqueta,
    EtiquetaMedia,
    EtiquetaPequena,
};
QFont fuente(Estilo estilo);
// Sets a size given in logical pixels (fractions allowed).
void ponerTamano(QFont& f, double pixeles);
// The text family at a size and weight.
QFont fuente(double pixeles, int peso = QFont::Normal);

// Everything the application object needs to look like the program.
struct Tema {
    QPalette paleta;
    QString hojaEstilo;
    QStyle* estilo = nullptr;  // owned by the application once applied
};

Tema temaLunavox();
// Applies the theme to the running application.
void aplicar(QApplication& app, Tema tema);

}  // namespace lunavox::theme
