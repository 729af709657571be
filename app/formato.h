#pragma once

// The small formatting helpers every screen shares, and the song types with
// their colours and names.
//
// The core does not link QtGui, so colours are the small value type Color;
// the interface converts with QColor::fromRgba(color.rgba()).

#include <QString>
#include <QtGlobal>
#include <optional>

namespace lunavox {

// An sRGB colour with alpha; rgba() has QRgb's layout (0xAARRGGBB).
struct Color {
    quint8 r = 0;
    quint8 g = 0;
    quint8 b = 0;
    quint8 a = 255;

    static constexpr Color deRgb(quint32 rgb) {
        return Color{quint8((rgb >> 16) & 0xff), quint8((rgb >> 8) & 0xff), quint8(rgb & 0xff), 255};
    }
    constexpr quint32 rgba() const {
        return (quint32(a) << 24) | (quint32(r) << 16) | (quint32(g) << 8) | quint32(b);
    }
    QString nombre() const;  // "#rrggbb"
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// ---------------------------------------------------------------------------
// Formatting

// "#1e4d9c", "1E4D9C" → the opaque colour; anything else → none.
std::optional<Color> colorHex(const std::optional<QString>& texto);

// 75 → "1:15", 3725 → "62:05"; none, zero or negative → "".
QString formatoDuracion(std::optional<qint64> segundos);

// 7380 → "2 h 3 min", 59 → "0 min"; below one second → "".
QString formatoDuracionLarga(qint64 segundos);

// 999 → "999", 1000 → "1K", 1050 → "1.1K", 2345678 → "2.3M".
QString formatoNumero(qint64 n);

// Song types: "opening", "ending", "ost", "character_song", "special_theme";
// anything else (compared exactly) is "other".
struct LV {
    static Color tipo(const QString& type);
    static QString nombreTipo(const QString& type);
};

}  // namespace lunavox
