#pragma once

#include <QByteArray>
#include <QtEndian>
#include <chrono>
#include <cmath>

#include "servidor_prueba.h"

namespace lunavox::pruebas {

// A mono 16-bit PCM WAV file holding a sine tone, made on the spot so that
// tests and benchmarks carry no audio files.
inline QByteArray wavSeno(std::chrono::milliseconds duracion, int frecuencia = 440, int tasa = 22050) {
    const qint64 muestras = qint64(duracion.count()) * tasa / 1000;
    const quint32 datos = quint32(muestras * 2);
    QByteArray w;
    w.reserve(int(44 + datos));
    auto u32 = [&w](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        w.append(b, 4);
    };
    auto u16 = [&w](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        w.append(b, 2);
    };
    w.append("RIFF", 4);
    u32(36 + datos);
    w.append("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(quint32(tasa));
    u32(quint32(tasa * 2));
    u16(2);
    u16(16);
    w.append("data", 4);
    u32(datos);
    for (qint64 i = 0; i < muestras; ++i) {
        const double x = std::sin(2.0 * M_PI * frecuencia * double(i) / tasa);
        u16(quint16(qint16(std::lround(x * 6000.0))));
    }
    return w;
}

// The answer of an audio server to a GET for `datos`: the whole file, or the
// byte range asked for ("Range: bytes=N-"), as players ask when they seek.
inline RespuestaPrueba respuestaAudio(const PeticionRecibida& p, const QByteArray& datos,
                                      QByteArray tipo = "audio/wav") {
    RespuestaPrueba r;
    r.cabeceras.append({"Content-Type", tipo});
    r.cabeceras.append({QByteArray("Accept-Ranges"), QByteArray("bytes")});
    const QByteArray rango = p.cabecera("Range");
    qint64 desde = 0;
    if (rango.startsWith("bytes=")) {
        const QByteArray inicio = rango.mid(6, rango.indexOf('-') - 6);
        desde = inicio.toLongLong();
    }
    if (desde > 0 && desde < datos.size()) {
        r.estado = 206;
        r.cabeceras.append({QByteArray("Content-Range"), "bytes " + QByteArray::number(desde) + '-' +
                                                             QByteArray::number(datos.size() - 1) + '/' +
                                                             QByteArray::number(datos.size())});
        r.cuerpo = datos.mid(desde);
    } else {
        r.cuerpo = datos;
    }
    return r;
}

}  // namespace lunavox::pruebas
