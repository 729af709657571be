/*
 * Draws covers, avatars and banners procedurally and returns them as PNG bytes. generar seeds one
 * random generator from the request, paints a two-colour gradient on a Lienzo, layers translucent
 * shapes over it and finishes with the initials of the text; a banner gets wave bands instead and
 * ends there. Everything after the gradient goes through Lienzo::mezclar, so the order of drawing
 * is the order of the layers. The canvas keeps float colours until png() rounds them to bytes,
 * filters the rows and compresses them.
 */
#include "imagenes.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "util.h"

namespace servicio::imagenes {

namespace {

// Components run from 0 to 1; png() clamps whatever falls outside.
struct Rgb {
    float r, g, b;
};

// Takes only the "#rrggbb" form: "#ff8000" gives about (1, 0.5, 0). Text of another length or
// without the '#', such as "#fff", gets the fixed blue below.
Rgb deHex(const std::string& h) {
    if (h.size() == 7 && h[0] == '#') {
        unsigned v = static_cast<unsigned>(std::stoul(h.substr(1), nullptr, 16));
        return {((v >> 16) & 255) / 255.f, ((v >> 8) & 255) / 255.f, (v & 255) / 255.f};
    }
    return {0.3f, 0.4f, 0.9f};
}

Rgb mezcla(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb desdeHsv(float h, float s, float v) {
    // Keeping the fraction makes the hue circular, so callers may add offsets past 1: 1.1 is the
    // same hue as 0.1. With s = 0.5 and v = 1 that falls in sector 0 with f = 0.6 and gives (1,
    // 0.8, 0.5).
    h = h - std::floor(h);
    float i = std::floor(h * 6), f = h * 6 - i;
    float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    // Rounding can leave h at exactly 1, for a tiny negative hue for instance; the modulus brings
    // that sector 6 back to 0.
    switch (static_cast<int>(i) % 6) {
        case 0:
            return {v, t, p};
        case 1:
            return {q, v, p};
        case 2:
            return {p, v, t};
        case 3:
            return {p, q, v};
        case 4:
            return {t, p, v};
        default:
            return {v, p, q};
    }
}

// A canvas of float colours stored row by row, black at first. at() does not check its
// coordinates, while mezclar clips, so shapes that may cross the edge have to be drawn with the
// latter.
class Lienzo {
public:
    Lienzo(int w, int h) : _w(w), _h(h), _px(static_cast<size_t>(w) * h) {}
    int w() const { return _w; }
    int h() const { return _h; }
    Rgb& at(int x, int y) { return _px[static_cast<size_t>(y) * _w + x]; }
    void mezclar(int x, int y, Rgb c, float a) {
        if (x < 0 || y < 0 || x >= _w || y >= _h || a <= 0) return;
        Rgb& p = at(x, y);
        p = mezcla(p, c, std::min(1.f, a));
    }
    std::string png() const;

private:
    int _w, _h;
    std::vector<Rgb> _px;
};

// Appends one PNG chunk: big-endian length, four-letter type, data and checksum. The length counts
// the data alone, but the checksum covers type and data, which is why the two are joined first.
void crc(std::string& out, const char* tipo, const std::string& datos) {
    auto u32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    u32(static_cast<uint32_t>(datos.size()));
    std::string cuerpo = std::string(tipo, 4) + datos;
    out += cuerpo;
    u32(static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(cuerpo.data()), static_cast<uInt>(cuerpo.size()))));
}

std::string Lienzo::png() const {
    // Rows use the Sub filter, which suits smooth gradients.
    std::string crudo;
    crudo.reserve(static_cast<size_t>(_h) * (1 + 3 * _w));
    for (int y = 0; y < _h; ++y) {
        // Each row starts with its filter number, 1 for Sub, and the previous pixel restarts at
        // zero because the filter does not reach across rows.
        crudo += static_cast<char>(1);
        uint8_t previo[3] = {0, 0, 0};
        for (int x = 0; x < _w; ++x) {
            const Rgb& p = _px[static_cast<size_t>(y) * _w + x];
            // Adding 0.5 before the cast rounds to the nearest level instead of cutting down: 0.5
            // becomes 128.
            uint8_t c[3] = {static_cast<uint8_t>(std::clamp(p.r, 0.f, 1.f) * 255.f + 0.5f),
                            static_cast<uint8_t>(std::clamp(p.g, 0.f, 1.f) * 255.f + 0.5f),
                            static_cast<uint8_t>(std::clamp(p.b, 0.f, 1.f) * 255.f + 0.5f)};
            for (int k = 0; k < 3; ++k) {
                // The difference wraps modulo 256, and the decoder's sum wraps back: from 200 to
                // 10 is stored as 66, and 200 + 66 gives 10 again.
                crudo += static_cast<char>(static_cast<uint8_t>(c[k] - previo[k]));
                previo[k] = c[k];
            }
        }
    }
    // tam goes in as the buffer's capacity and comes out as the size used, hence the second
    // resize.
    uLongf tam = compressBound(static_cast<uLong>(crudo.size()));
    std::string comprimido(tam, '\0');
    if (compress2(reinterpret_cast<Bytef*>(comprimido.data()), &tam,
                  reinterpret_cast<const Bytef*>(crudo.data()), static_cast<uLong>(crudo.size()), 6) != Z_OK)
        throw std::runtime_error("zlib");
    comprimido.resize(tam);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    auto u32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            ihdr += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    u32(static_cast<uint32_t>(_w));
    u32(static_cast<uint32_t>(_h));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    crc(out, "IHDR", ihdr);
    crc(out, "IDAT", comprimido);
    crc(out, "IEND", "");
    return out;
}

// Stroke font on a 4 x 6 grid: strokes split by '|', points as "xy" pairs.
const char* trazos(char c) {
    // Columns go from 0 to 4 and rows from 0 to 6, downwards. Letters are matched in upper case
    // only, as iniciales returns them; anything else, its "?" included, gets the question mark of
    // the default case.
    switch (c) {
        case 'A':
            return "062046|1434";
        case 'B':
            return "06000030414232|32434445463606";
        case 'C':
            return "4130100105163645";
        case 'D':
            return "00062644422000";
        case 'E':
            return "40000646|0333";
        case 'F':
            return "400006|0333";
        case 'G':
            return "413010010516364543|4323";
        case 'H':
            return "0006|4046|0343";
        case 'I':
            return "1030|2026|1636";
        case 'J':
            return "4045361605";
        case 'K':
            return "0006|4004|1346";
        case 'L':
            return "000646";
        case 'M':
            return "0600234046";
        case 'N':
            return "06004640";
        case 'O':
            return "103041453616050110";
        case 'P':
            return "06003041423303";
        case 'Q':
            return "103041453616050110|2446";
        case 'R':
            return "06003041423303|2346";
        case 'S':
            return "413010010213334445361605";
        case 'T':
            return "0040|2026";
        case 'U':
            return "000516364540";
        case 'V':
            return "002640";
        case 'W':
            return "0016233640";
        case 'X':
            return "0046|4006";
        case 'Y':
            return "002340|2326";
        case 'Z':
            return "00400646";
        case '0':
            return "103041453616050110|1531";
        case '1':
            return "112026|1636";
        case '2':
            return "01103041420646";
        case '3':
            return "01103041423313|3344453616 05";
        case '4':
            return "363004 44";
        case '5':
            return "4000033344453616 05";
        case '6':
            return "30100105163645443303";
        case '7':
            return "004016";
        case '8':
            return "10304142331304051636454433|130201 10";
        case '9':
            return "43130201103041453616";
        default:
            return "0110304142232424|2626";
    }
}

// Anti-aliased initials: each pixel's coverage from its distance to the strokes.
void dibujarTexto(Lienzo& l, const std::string& texto, float x0, float y0, float alto, Rgb color,
                  float alfa) {
    float celda = alto / 6.f;
    float grosor = celda * 0.95f;
    float avance = celda * 5.6f;
    for (size_t k = 0; k < texto.size(); ++k) {
        std::vector<std::array<float, 4>> segmentos;
        std::string t = trazos(texto[k]);
        std::vector<std::pair<float, float>> puntos;
        // Turns the points gathered so far into segments joining each to the next. A lone point
        // becomes a segment of zero length, which is drawn as a dot.
        auto cerrar = [&] {
            for (size_t i = 1; i < puntos.size(); ++i)
                segmentos.push_back(
                    {puntos[i - 1].first, puntos[i - 1].second, puntos[i].first, puntos[i].second});
            if (puntos.size() == 1)
                segmentos.push_back({puntos[0].first, puntos[0].second, puntos[0].first, puntos[0].second});
            puntos.clear();
        };
        for (size_t i = 0; i < t.size();) {
            if (t[i] == '|') {
                cerrar();
                ++i;
            } else if (t[i] == ' ') {
                ++i;
            } else if (i + 1 < t.size()) {
                float gx = static_cast<float>(t[i] - '0'), gy = static_cast<float>(t[i + 1] - '0');
                puntos.push_back({x0 + k * avance + gx * celda, y0 + gy * celda});
                i += 2;
            } else {
                ++i;
            }
        }
        cerrar();
        // Only the letter's box, widened by the stroke's thickness, is visited, and it is cut to
        // the canvas.
        int xa = static_cast<int>(x0 + k * avance - grosor),
            xb = static_cast<int>(x0 + k * avance + 4 * celda + grosor);
        int ya = static_cast<int>(y0 - grosor), yb = static_cast<int>(y0 + alto + grosor);
        for (int y = std::max(0, ya); y <= std::min(l.h() - 1, yb); ++y)
            for (int x = std::max(0, xa); x <= std::min(l.w() - 1, xb); ++x) {
                float px = x + 0.5f, py = y + 0.5f, mejor = 1e9f;
                for (const auto& s : segmentos) {
                    float dx = s[2] - s[0], dy = s[3] - s[1];
                    float len = dx * dx + dy * dy;
                    // Position of the nearest point along the segment, from 0 to 1; a dot has no
                    // length to divide by, so it uses its start.
                    float u =
                        len > 0 ? std::clamp(((px - s[0]) * dx + (py - s[1]) * dy) / len, 0.f, 1.f) : 0.f;
                    float ex = s[0] + u * dx - px, ey = s[1] + u * dy - py;
                    // Squared distances are enough to find the nearest stroke, leaving one square
                    // root per pixel. Taking the minimum also means that crossing strokes are
                    // blended once, without a darker or brighter spot where they meet.
                    mejor = std::min(mejor, ex * ex + ey * ey);
                }
                // A ramp one pixel wide softens the edge. With a thickness of 9.5, a pixel 4.25
                // away is fully covered, one at 4.75 by half and one at 5.25 not at all.
                float cobertura = std::clamp(grosor / 2 - std::sqrt(mejor) + 0.5f, 0.f, 1.f);
                l.mezclar(x, y, color, cobertura * alfa);
            }
    }
}

// The last letter adds its four cells without the gap that follows, so two letters 60 high measure
// 56 + 40 = 96. The 5.6 must match `avance` in dibujarTexto or centred text shifts. Zero is
// handled first because letras - 1 would wrap around.
float anchoTexto(size_t letras, float alto) {
    return letras == 0 ? 0 : (letras - 1) * alto / 6.f * 5.6f + alto / 6.f * 4;
}

void circulo(Lienzo& l, float cx, float cy, float radio, float grosorAnillo, Rgb c, float alfa) {
    int xa = std::max(0, static_cast<int>(cx - radio - 2)),
        xb = std::min(l.w() - 1, static_cast<int>(cx + radio + 2));
    int ya = std::max(0, static_cast<int>(cy - radio - 2)),
        yb = std::min(l.h() - 1, static_cast<int>(cy + radio + 2));
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            float a = std::clamp(radio - d + 0.5f, 0.f, 1.f);
            // A ring is the disc cut by a second ramp on its inner side: radius 50 and thickness 6
            // are solid from 44.5 to 49.5. Zero thickness leaves the disc filled.
            if (grosorAnillo > 0) a = std::min(a, std::clamp(d - (radio - grosorAnillo) + 0.5f, 0.f, 1.f));
            l.mezclar(x, y, c, a * alfa);
        }
}

}  // namespace

// Takes the first letter or digit of each word, up to `maximo`. Only lower-case ASCII letters and
// digits count after normalizar, and other characters separate words except the apostrophe: "don't
// stop" gives "DS" and not "DTS". The result is never empty, since "?" stands in when nothing
// qualifies.
std::string iniciales(const std::string& texto, size_t maximo) {
    std::string n = normalizar(texto), r;
    bool inicio = true;
    for (char c : n) {
        bool letra = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (letra && inicio && r.size() < maximo) r += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        inicio = !letra && c != '\'';
    }
    if (r.empty()) r.push_back('?');
    return r;
}

std::string generar(const Encargo& e) {
    // The class is mixed in so that one seed does not give different classes the same draws. All
    // randomness below comes from this generator in sequence, so adding, removing or moving a draw
    // changes what follows it.
    Azar azar(mezclar64(e.semilla, static_cast<uint64_t>(e.clase) + 77));
    float tono = static_cast<float>(azar.real());
    Rgb base = e.color.empty() ? desdeHsv(tono, 0.65f, 0.85f) : deHex(e.color);
    // The second colour follows the drawn hue even when e.color fixes the base.
    Rgb segundo = desdeHsv(tono + 0.12f + static_cast<float>(azar.real()) * 0.25f, 0.7f, 0.55f);
    Rgb oscuro{0.03f, 0.035f, 0.06f};
    Rgb blanco{1, 1, 1};

    int w = 512, h = 512;
    if (e.clase == Clase::Avatar) w = h = 256;
    if (e.clase == Clase::Artista) w = h = 400;
    if (e.clase == Clase::Banner) {
        w = 1200;
        h = 400;
    }
    Lienzo l(w, h);
    float angulo = static_cast<float>(azar.real() * 6.283);
    float ca = std::cos(angulo), sa = std::sin(angulo);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distance along the gradient's direction, with 0.5 at the centre. On a square canvas
            // at a slanted angle the corners pass 0 or 1, hence the clamp below.
            float u = ((x - w / 2.f) * ca + (y - h / 2.f) * sa) / std::max(w, h) + 0.5f;
            Rgb c = mezcla(base, segundo, std::clamp(u, 0.f, 1.f));
            if (e.clase == Clase::Avatar || e.clase == Clase::Artista) {
                // A soft light towards the upper left, 25% white at its centre and gone at 0.625
                // of the width.
                float d = std::hypot(x - w * 0.3f, y - h * 0.25f) / w;
                c = mezcla(c, blanco, std::max(0.f, 0.25f - d * 0.4f));
            }
            l.at(x, y) = mezcla(c, oscuro, e.clase == Clase::Banner ? 0.25f * y / h : 0.f);
        }

    if (e.clase == Clase::Banner) {
        // Each band fills from its wave down to the bottom edge, so the layers add up lower down.
        // The base levels are 140, 204, 268 and 332 of the 400 rows.
        for (int banda = 0; banda < 4; ++banda) {
            float fase = static_cast<float>(azar.real() * 6.283), amp = 20.f + banda * 14.f;
            float nivel = h * (0.35f + banda * 0.16f);
            Rgb c = mezcla(base, blanco, 0.2f + banda * 0.1f);
            for (int x = 0; x < w; ++x) {
                float yy = nivel + amp * std::sin(x * 0.006f * (1 + banda * 0.3f) + fase);
                for (int y = std::max(0, static_cast<int>(yy)); y < h; ++y)
                    l.mezclar(x, y, c, 0.12f);
            }
        }
        // Banners carry no shapes or initials, so e.texto has no effect on them.
        return l.png();
    }

    int formas = static_cast<int>(azar.entre(3, 6));
    for (int i = 0; i < formas; ++i) {
        float cx = static_cast<float>(azar.real() * w), cy = static_cast<float>(azar.real() * h);
        float r = static_cast<float>(w * (0.08 + azar.real() * 0.35));
        bool anillo = azar.moneda(0.5);
        circulo(l, cx, cy, r, anillo ? r * 0.12f : 0.f, azar.moneda(0.5) ? blanco : oscuro,
                anillo ? 0.22f : 0.12f);
    }
    // Playlists always get stripes, and since || stops at the first match they take no draw for
    // the decision.
    if (e.clase == Clase::Playlist || (e.clase == Clase::Portada && azar.moneda(0.4))) {
        int rayas = static_cast<int>(azar.entre(3, 7));
        for (int i = 0; i < rayas; ++i) {
            int y0 = static_cast<int>(azar.real() * h), alto = static_cast<int>(4 + azar.real() * 18);
            for (int y = y0; y < std::min(h, y0 + alto); ++y)
                for (int x = 0; x < w; ++x)
                    l.mezclar(x, y, blanco, 0.1f);
        }
    }

    if (e.clase == Clase::Avatar || e.clase == Clase::Artista) {
        std::string ini = iniciales(e.texto, 2);
        float alto = h * 0.36f;
        float ancho = anchoTexto(ini.size(), alto);
        // The dark copy, moved a few pixels, has to come first so that the white letters lie over
        // their shadow.
        dibujarTexto(l, ini, (w - ancho) / 2 + 3, (h - alto) / 2 + 4, alto, oscuro, 0.35f);
        dibujarTexto(l, ini, (w - ancho) / 2, (h - alto) / 2, alto, blanco, 0.95f);
    } else {
        std::string ini = iniciales(e.texto, 3);
        float alto = h * 0.2f;
        float margen = w * 0.08f;
        dibujarTexto(l, ini, margen + 4, h - margen - alto + 5, alto, oscuro, 0.35f);
        dibujarTexto(l, ini, margen, h - margen - alto, alto, blanco, 0.92f);
    }
    return l.png();
}

}  // namespace servicio::imagenes
