#include "lector_json.h"

#include <cmath>
#include <cstring>

namespace lunavox {

namespace {

inline bool esDigito(char c) {
    return c >= '0' && c <= '9';
}

inline int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first byte from q on that ends the plain part of a string: a quote, a
// backslash or a non-ASCII byte; `fin` when there is none. Eight bytes at a
// time: answers are mostly long runs of plain text.
inline const char* finDeLlano(const char* q, const char* fin) {
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        constexpr quint64 kUnos = 0x0101010101010101ull;
        constexpr quint64 kAltos = 0x8080808080808080ull;
        while (fin - q >= 8) {
            quint64 w;
            std::memcpy(&w, q, 8);
            const quint64 comillas = w ^ (kUnos * '"');
            const quint64 barras = w ^ (kUnos * '\\');
            // A byte is flagged when it is zero in either word, or has its high bit.
            const quint64 marcas =
                (((comillas - kUnos) & ~comillas) | ((barras - kUnos) & ~barras) | w) & kAltos;
            // Borrows only run towards higher bytes, so the lowest flagged byte
            // is a real one.
            if (marcas) return q + (__builtin_ctzll(marcas) >> 3);
            q += 8;
        }
    }
    while (q < fin && *q != '"' && *q != '\\' && uchar(*q) < 0x80)
        ++q;
    return q;
}

inline bool continuacion(uchar c) {
    return (c & 0xc0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at p (overlong forms, surrogates
// and values past U+10FFFF are not), its value in `cp`; 0 when malformed.
inline int secuenciaUtf8(const uchar* p, const uchar* fin, char32_t& cp) {
    const uchar b = p[0];
    const qsizetype queda = fin - p;
    if (b >= 0xc2 && b <= 0xdf) {
        if (queda < 2 || !continuacion(p[1])) return 0;
        cp = (char32_t(b & 0x1f) << 6) | (p[1] & 0x3f);
        return 2;
    }
    if (b >= 0xe0 && b <= 0xef) {
        if (queda < 3 || !continuacion(p[1]) || !continuacion(p[2])) return 0;
        if (b == 0xe0 && p[1] < 0xa0) return 0;   // overlong
        if (b == 0xed && p[1] >= 0xa0) return 0;  // a surrogate
        cp = (char32_t(b & 0x0f) << 12) | (char32_t(p[1] & 0x3f) << 6) | (p[2] & 0x3f);
        return 3;
    }
    if (b >= 0xf0 && b <= 0xf4) {
        if (queda < 4 || !continuacion(p[1]) || !continuacion(p[2]) || !continuacion(p[3])) return 0;
        if (b == 0xf0 && p[1] < 0x90) return 0;   // overlong
        if (b == 0xf4 && p[1] >= 0x90) return 0;  // past U+10FFFF
        cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3f) << 12) | (char32_t(p[2] & 0x3f) << 6) |
             (p[3] & 0x3f);
        return 4;
    }
    return 0;
}

// Whole doubles that fit are integers, as the reference parser keeps them.
inline bool enteroExacto(double d, qint64& n) {
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    n = static_cast<qint64>(d);
    return true;
}

}  // namespace

LectorJson::LectorJson(QByteArrayView datos) : _p(datos.data()), _fin(datos.data() + datos.size()) {
    if (datos.size() >= 3 && uchar(_p[0]) == 0xef && uchar(_p[1]) == 0xbb && uchar(_p[2]) == 0xbf) _p += 3;
}

void LectorJson::malformado() {
    throw JsonMalformado();
}

void LectorJson::entrar() {
    if (++_profundidad > kProfundidadMaxima) malformado();
}

void LectorJson::abrirObjeto() {
    esperar('{');
    entrar();
    _recienAbierto = true;
}

bool LectorJson::clave(QByteArrayView& k) {
    const char c = _siguiente();
    if (c == '}') {
        ++_p;
        --_profundidad;
        _recienAbierto = false;
        return false;
    }
    if (_recienAbierto)
        _recienAbierto = false;
    else if (c == ',')
        ++_p, espacio();
    else
        malformado();
    if (_p == _fin || *_p != '"') malformado();
    const char* inicio = ++_p;
    const char* q = finDeLlano(inicio, _fin);
    if (q < _fin && *q == '"') {
        k = QByteArrayView(inicio, q - inicio);
        _p = q + 1;
    } else {
        const char* fin = _finDeTexto(q);
        QString s;
        _textoLento(inicio, fin, s);
        _clave = s.toUtf8();
        k = _clave;
        _p = fin + 1;
    }
    esperar(':');
    return true;
}

void LectorJson::abrirLista() {
    esperar('[');
    entrar();
    _recienAbierto = true;
}

bool LectorJson::elemento() {
    const char c = _siguiente();
    if (c == ']') {
        // "[1,]" reaches here from the comma's value, which tipo() saw as a number.
        ++_p;
        --_profundidad;
        _recienAbierto = false;
        return false;
    }
    if (_recienAbierto) {
        _recienAbierto = false;
        return true;
    }
    if (c != ',') malformado();
    ++_p;
    return true;
}

// The closing quote of the string whose contents start at or before `desde`
// (which is past any escape's first byte); throws when there is none.
const char* LectorJson::_finDeTexto(const char* desde) const {
    for (const char* q = desde; q < _fin; ++q) {
        if (*q == '"') return q;
        if (*q == '\\') {
            ++q;
            if (q == _fin || *q == '\0') malformado();
        }
    }
    malformado();
}

// Decodes the string contents [inicio, fin) into `destino`: never more UTF-16
// units than bytes, so one allocation holds it.
void LectorJson::_textoLento(const char* inicio, const char* fin, QString& destino) {
    destino.resize(fin - inicio);
    char16_t* out = reinterpret_cast<char16_t*>(destino.data());
    char16_t* const base = out;
    const uchar* p = reinterpret_cast<const uchar*>(inicio);
    const uchar* const f = reinterpret_cast<const uchar*>(fin);
    while (p < f) {
        const uchar b = *p;
        if (b < 0x80 && b != '\\') {
            *out++ = b;
            ++p;
            continue;
        }
        if (b == '\\') {
            const uchar e = p[1];  // present: _finDeTexto checked it
            p += 2;
            switch (e) {
                case 'b':
                    *out++ = u'\b';
                    break;
                case 'f':
                    *out++ = u'\f';
                    break;
                case 'n':
                    *out++ = u'\n';
                    break;
                case 'r':
                    *out++ = u'\r';
                    break;
                case 't':
                    *out++ = u'\t';
                    break;
                case 'u': {
                    if (f - p < 4) malformado();
                    char16_t u = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = hex(char(p[i]));
                        if (h < 0) malformado();
                        u = char16_t((u << 4) | h);
                    }
                    p += 4;
                    // A lone surrogate is kept as it is, as the reference does.
                    *out++ = u;
                    break;
                }
                default:
                    // '"', '\\', '/' and, leniently like the reference, any other
                    // byte stand for themselves.
                    *out++ = e;
                    break;
            }
            continue;
        }
        char32_t cp = 0;
        const int n = secuenciaUtf8(p, f, cp);
        if (n == 0) malformado();
        p += n;
        if (cp >= 0x10000) {
            *out++ = char16_t(0xd800 + ((cp - 0x10000) >> 10));
            *out++ = char16_t(0xdc00 + ((cp - 0x10000) & 0x3ff));
        } else {
            *out++ = char16_t(cp);
        }
    }
    destino.resize(out - base);
}

QString LectorJson::texto() {
    if (_siguiente() != '"') malformado();
    const char* inicio = ++_p;
    const char* q = finDeLlano(inicio, _fin);
    if (q < _fin && *q == '"') {
        _p = q + 1;
        return QString::fromLatin1(inicio, q - inicio);
    }
    const char* fin = _finDeTexto(q);
    QString s;
    _textoLento(inicio, fin, s);
    _p = fin + 1;
    return s;
}

LectorJson::Numero LectorJson::numero() {
    espacio();
    const char* inicio = _p;
    const char* p = _p;
    bool negativo = false;
    if (p < _fin && *p == '-') ++p, negativo = true;
    // Digits are summed as they are scanned: most numbers are short integers.
    const char* digitos = p;
    quint64 suma = 0;
    if (p < _fin && *p == '0')
        ++p;
    else
        while (p < _fin && esDigito(*p))
            suma = suma * 10 + quint64(*p++ - '0');
    const qsizetype enteros = p - digitos;
    bool conParte = false;
    if (p < _fin && *p == '.') {
        conParte = true;
        ++p;
        while (p < _fin && esDigito(*p))
            ++p;
    }
    if (p < _fin && (*p == 'e' || *p == 'E')) {
        conParte = true;
        ++p;
        if (p < _fin && (*p == '+' || *p == '-')) ++p;
        while (p < _fin && esDigito(*p))
            ++p;
    }
    // A document cannot end inside a value.
    if (p == _fin) malformado();
    _p = p;

    Numero r;
    if (!conParte && enteros > 0 && enteros <= 18) {
        r.n = negativo ? -qint64(suma) : qint64(suma);
        r.d = double(r.n);
        return r;
    }
    // The rest is rare: the same conversions the reference uses, so that it
    // accepts and reads the same numbers ("1.", ".5", 1e400 refused…).
    const QByteArray texto = QByteArray::fromRawData(inicio, p - inicio);
    bool ok = false;
    if (!conParte) {
        const qlonglong n = texto.toLongLong(&ok);
        if (ok) {
            r.n = n;
            r.d = double(n);
            return r;
        }
    }
    const double d = texto.toDouble(&ok);
    if (!ok) malformado();
    r.d = d;
    r.entero = enteroExacto(d, r.n);
    return r;
}

bool LectorJson::booleano() {
    const char c = _siguiente();
    if (c == 't' && _fin - _p >= 4 && std::memcmp(_p, "true", 4) == 0) {
        _p += 4;
        return true;
    }
    if (c == 'f' && _fin - _p >= 5 && std::memcmp(_p, "false", 5) == 0) {
        _p += 5;
        return false;
    }
    malformado();
}

void LectorJson::nulo() {
    _siguiente();
    if (_fin - _p < 4 || std::memcmp(_p, "null", 4) != 0) malformado();
    _p += 4;
}

QByteArrayView LectorJson::saltar() {
    espacio();
    const char* inicio = _p;
    switch (tipo()) {
        case Tipo::Objeto: {
            abrirObjeto();
            QByteArrayView k;
            while (clave(k))
                saltar();
            break;
        }
        case Tipo::Lista:
            abrirLista();
            while (elemento())
                saltar();
            break;
        case Tipo::Texto: {
            // Checked as texto() would read it, without building the string.
            const char* q = ++_p;
            while ((q = finDeLlano(q, _fin)) < _fin && *q != '"') {
                const uchar b = uchar(*q);
                if (b == '\\') {
                    ++q;
                    if (q == _fin || *q == '\0') malformado();
                    if (*q == 'u') {
                        if (_fin - q < 5) malformado();
                        for (int i = 1; i <= 4; ++i)
                            if (hex(q[i]) < 0) malformado();
                        q += 4;
                    }
                    ++q;
                } else if (b < 0x80) {
                    ++q;
                } else {
                    char32_t cp;
                    const int n = secuenciaUtf8(reinterpret_cast<const uchar*>(q),
                                                reinterpret_cast<const uchar*>(_fin), cp);
                    if (n == 0) malformado();
                    q += n;
                }
            }
            if (q == _fin) malformado();
            _p = q + 1;
            break;
        }
        case Tipo::Numero:
            numero();
            break;
        case Tipo::Booleano:
            booleano();
            break;
        case Tipo::Nulo:
            nulo();
            break;
    }
    return QByteArrayView(inicio, _p - inicio);
}

void LectorJson::terminar() {
    espacio();
    if (_p != _fin) malformado();
}

bool SobreJson::leer(QByteArrayView k, LectorJson& l) {
    if (k == QByteArrayView("ok")) {
        okFalso = l.tipo() == LectorJson::Tipo::Booleano ? !l.booleano() : (l.saltar(), false);
        return true;
    }
    if (k == QByteArrayView("error")) {
        if (l.tipo() == LectorJson::Tipo::Texto)
            error = l.texto();
        else
            l.saltar(), error.reset();
        return true;
    }
    return false;
}

}  // namespace lunavox
