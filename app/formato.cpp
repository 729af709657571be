#include "formato.h"

namespace lunavox {

QString Color::nombre() const {
    return QStringLiteral("#%1").arg(rgba() & 0xffffff, 6, 16, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------
// Formatting

std::optional<Color> colorHex(const std::optional<QString>& texto) {
    if (!texto) return std::nullopt;
    QString s = *texto;
    const qsizetype almohadilla = s.indexOf(QLatin1Char('#'));
    if (almohadilla >= 0) s.remove(almohadilla, 1);
    if (s.size() != 6) return std::nullopt;
    for (const QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return std::nullopt;
    return Color::deRgb(s.toUInt(nullptr, 16));
}

QString formatoDuracion(std::optional<qint64> segundos) {
    if (!segundos || *segundos <= 0) return QString();
    const qint64 s = *segundos;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString formatoDuracionLarga(qint64 segundos) {
    if (segundos < 1) return QString();
    const qint64 h = segundos / 3600;
    const qint64 m = (segundos % 3600) / 60;
    if (h == 0) return QStringLiteral("%1 min").arg(m);
    return QStringLiteral("%1 h %2 min").arg(h).arg(m);
}

namespace {

// n / unidad with no decimals when exact, else one decimal rounded half up.
QString abreviado(qint64 n, qint64 unidad, QChar sufijo) {
    if (n % unidad == 0) return QString::number(n / unidad) + sufijo;
    const qint64 decima = unidad / 10;
    qint64 decimas = n / decima;
    if ((n % decima) * 2 >= decima) ++decimas;
    return QStringLiteral("%1.%2%3").arg(decimas / 10).arg(decimas % 10).arg(sufijo);
}

}  // namespace

QString formatoNumero(qint64 n) {
    // From 999,950,000 the millions would round to "1000.0M". There is no
    // larger unit to move to, so the figure is written whole, as the
    // thousands that round up become "1M".
    if (n >= 999'950'000 && n < 1'000'000'000) return QStringLiteral("1000M");
    if (n >= 1'000'000) return abreviado(n, 1'000'000, QLatin1Char('M'));
    // From 999,950 the thousands would round to "1000.0K": show the million.
    if (n >= 999'950) return QStringLiteral("1M");
    if (n >= 1'000) return abreviado(n, 1'000, QLatin1Char('K'));
    return QString::number(n);
}

// ---------------------------------------------------------------------------
// Song types

namespace {

struct TipoCancion {
    const char* type;
    quint32 rgb;
    const char* nombre;
};

constexpr TipoCancion kTipos[] = {
    {"opening", 0x3B6FE0, "Opening"},
    {"ending", 0x8B5CF6, "Ending"},
    {"ost", 0x10B981, "Soundtrack"},
    {"character_song", 0xE5484D, "Character Song"},
    {"special_theme", 0xD97706, "Special Theme"},
};
constexpr TipoCancion kOtro{"other", 0x64748B, "Otro"};

const TipoCancion& buscarTipo(const QString& type) {
    for (const TipoCancion& t : kTipos)
        if (type == QLatin1String(t.type)) return t;
    return kOtro;
}

}  // namespace

Color LV::tipo(const QString& type) {
    return Color::deRgb(buscarTipo(type).rgb);
}

QString LV::nombreTipo(const QString& type) {
    return QString::fromUtf8(buscarTipo(type).nombre);
}

}  // namespace lunavox
