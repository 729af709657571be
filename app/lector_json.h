#pragma once

// A small pull reader over the UTF-8 bytes of a JSON document, for answers
// that are large and read often (song lists, the home feed): records are
// filled straight from the bytes, without a QJsonDocument in between.
//
// Read from an object or a list down, it accepts exactly what
// QJsonDocument::fromJson accepts and reads the same values from it: raw
// control characters inside strings, unknown escapes standing for the
// character itself ("\x" is "x"), lone \u surrogates, a leading byte-order
// mark, a nesting limit of 1024, the last of duplicate keys (the caller sees
// every occurrence and keeps the last), whole numbers that fit read as
// integers. Invalid UTF-8 anywhere is malformed.
//
// The caller walks the document in order: abrirObjeto() then clave() until it
// answers false, reading (or skipping) one value after each key; abrirLista()
// then elemento() likewise. Malformed input throws JsonMalformado.

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <exception>
#include <optional>

#include "registros.h"

namespace lunavox {

class JsonMalformado : public std::exception {
public:
    const char* what() const noexcept override { return "JSON mal formado"; }
};

class LectorJson {
public:
    enum class Tipo { Objeto, Lista, Texto, Numero, Booleano, Nulo };

    struct Numero {
        bool entero = true;  // read as an integer: no fraction and within qint64
        qint64 n = 0;
        double d = 0.0;  // the value in every case

        double real() const { return entero ? double(n) : d; }
    };

    // Where the reader stands; a caller goes back to it to skip over a value it
    // gave up reading halfway.
    struct Marca {
        const char* p;
        int profundidad;
        bool recienAbierto;
    };

    explicit LectorJson(QByteArrayView datos);

    // The kind of the next value. Throws when no value can start here.
    Tipo tipo() {
        switch (_siguiente()) {
            case '{':
                return Tipo::Objeto;
            case '[':
                return Tipo::Lista;
            case '"':
                return Tipo::Texto;
            case 't':
            case 'f':
                return Tipo::Booleano;
            case 'n':
                return Tipo::Nulo;
            default:
                // Anything else can only be a number; numero() tells whether it is one.
                return Tipo::Numero;
        }
    }

    void abrirObjeto();
    // The next member's key, escapes decoded, as UTF-8; valid until the next
    // call. False once the object is closed.
    bool clave(QByteArrayView& k);

    void abrirLista();
    // True when one more element follows; false once the list is closed.
    bool elemento();

    QString texto();
    Numero numero();
    bool booleano();
    void nulo();

    // Any value, checked in full; its bytes as they stand in the document.
    QByteArrayView saltar();

    // Only whitespace may follow the document.
    void terminar();

    Marca marca() const { return {_p, _profundidad, _recienAbierto}; }
    void volverA(const Marca& m) {
        _p = m.p;
        _profundidad = m.profundidad;
        _recienAbierto = m.recienAbierto;
    }

    static constexpr int kProfundidadMaxima = 1024;

private:
    [[noreturn]] static void malformado();
    void espacio() {
        while (_p < _fin && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
            ++_p;
    }
    void esperar(char c) {
        if (_siguiente() != c) malformado();
        ++_p;
    }
    void entrar();
    // The next byte after whitespace; throws at the end.
    char _siguiente() {
        espacio();
        if (_p == _fin) malformado();
        return *_p;
    }
    void _textoLento(const char* inicio, const char* fin, QString& destino);
    const char* _finDeTexto(const char* desde) const;

    const char* _p;
    const char* _fin;
    int _profundidad = 0;
    bool _recienAbierto = false;
    QByteArray _clave;  // a key that needed decoding
};

// The envelope members any answer may carry, gathered as they are met.
struct SobreJson {
    bool okFalso = false;          // "ok" holds the literal false
    std::optional<QString> error;  // "error", when it holds a string

    // Reads the value of `k` when it is an envelope member; false otherwise.
    bool leer(QByteArrayView k, LectorJson& l);
};

}  // namespace lunavox
