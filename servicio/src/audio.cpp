/*
 * Composes a piece of music from a seed and a type, renders it to stereo samples and encodes them
 * as MP3 or WAV. sintetizar draws tempo, key, chords and motifs from one random generator and
 * writes the notes into a Partitura, which renders them on several threads into a Mezcla. Reverb,
 * level and fades are then applied to the finished mix, and the result is interleaved floats that
 * either encoder accepts. Random numbers shared by the piece are drawn while composing, in a fixed
 * order, so thread timing doesn't alter the music. Changing that order changes what a given seed
 * sounds like.
 */
#include "audio.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include "util.h"

namespace servicio::audio {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Note 69 is 440 Hz and 12 steps double the frequency, so 57 gives 220 Hz.
double frecuenciaMidi(double nota) {
    return 440.0 * std::pow(2.0, (nota - 69.0) / 12.0);
}

// What sets one kind of piece apart from another. The tempo is drawn between bpmMin and bpmMax,
// and bateriaSuave matters only when bateria is set.
struct Estilo {
    double bpmMin, bpmMax;
    bool bateria, bateriaSuave;
    bool arpegio;
    bool piano;     // plucked melody instead of a sustained lead
    double brillo;  // harmonics of the lead
    double reverb;  // wet amount
    // With 2, each of the four chords lasts two bars and the progression repeats after eight.
    int compasPorAcorde;
    // Adds a fourth note, the seventh, to the held chord.
    bool septimas;
};

// The values are given by position, so they must follow the order of the fields in Estilo; a field
// added in the middle would shift the rest. A type that isn't listed gets the last line.
Estilo estiloDe(const std::string& tipo) {
    if (tipo == "opening") return {148, 176, true, false, false, false, 0.55, 0.16, 1, false};
    if (tipo == "ending") return {76, 98, true, true, true, false, 0.25, 0.28, 1, true};
    if (tipo == "ost") return {62, 92, false, false, true, true, 0.15, 0.34, 2, true};
    if (tipo == "character_song") return {108, 136, true, false, true, false, 0.45, 0.2, 1, false};
    if (tipo == "special_theme") return {92, 124, true, true, true, true, 0.35, 0.26, 1, true};
    return {100, 120, true, true, true, false, 0.3, 0.22, 1, false};
}

struct Pan {
    float l, r;
};
// Constant-power panning, p in [-1, 1].
Pan panear(double p) {
    // Maps -1..1 onto a quarter turn. The squares of cosine and sine add up to 1, so loudness
    // holds as a sound moves across: the centre gives about 0.707 on both sides, and -1 gives 1
    // and 0.
    double a = (p + 1.0) * 0.25 * kPi;
    return {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
}

// One cycle of a sine, for vibrato and other slow modulation.
float seno(double ciclos) {
    // The table has 4097 entries for 4096 steps; the last repeats the start of the cycle, so
    // reading i + 1 needs no wrap. Its construction runs once even if render threads ask for it at
    // the same moment.
    static const std::vector<float> tabla = [] {
        std::vector<float> t(4097);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<float>(std::sin(2 * kPi * i / 4096.0));
        return t;
    }();
    // The argument is in cycles, not radians, and floor brings negative values into range too. An
    // input of 1.25 lands on entry 1024, a quarter of the way, where the sine is 1.
    double x = (ciclos - std::floor(ciclos)) * 4096.0;
    size_t i = static_cast<size_t>(x);
    float f = static_cast<float>(x - i);
    return tabla[i] + (tabla[i + 1] - tabla[i]) * f;
}

// Mixing bus: two float channels.
// A stretch of the piece starting at sample `base`; samples outside it are dropped.
class Mezcla {
public:
    // Starts silent. muestras is the length of this stretch and base its place in the whole piece,
    // so sounds can use positions counted from the start of the piece.
    explicit Mezcla(size_t muestras, size_t base = 0) : _base(base), _l(muestras, 0.f), _r(muestras, 0.f) {}
    size_t size() const { return _l.size(); }
    size_t base() const { return _base; }
    void sumar(size_t i, float v, Pan p) {
        // The first test must come first: with i below _base the unsigned subtraction would wrap
        // around. Dropping samples lets a note run past the end without the sound functions having
        // to check.
        if (i < _base || i - _base >= _l.size()) return;
        _l[i - _base] += v * p.l;
        _r[i - _base] += v * p.r;
    }
    std::vector<float>& l() { return _l; }
    std::vector<float>& r() { return _r; }

private:
    size_t _base;
    std::vector<float> _l, _r;
};

// A sustained tone made of a few harmonics, with attack, release and vibrato.
// The waveform is built once per note as a single-cycle table, so each
// sample costs one lookup.
// Single-cycle waveforms, built once per timbre for a piece.
class Ondas {
public:
    static constexpr size_t kTabla = 2048;
    const std::vector<float>& de(int armonicos, double brillo) {
        // Brightness is rounded down to hundredths for the key, so values that differ by less
        // share the table that was built first.
        auto clave = std::make_pair(armonicos, static_cast<int>(brillo * 100));
        auto it = _tablas.find(clave);
        if (it != _tablas.end()) return it->second;
        // One extra sample repeats the start of the cycle, so interpolation may read i + 1 at the
        // last position.
        std::vector<float> onda(kTabla + 1, 0.f);
        for (int h = 1; h <= armonicos; ++h) {
            // Higher harmonics are weaker, the more so the lower the brightness. At brillo 1 the
            // amplitudes are 1, 1/2, 1/3; at 0 they are 1/2, 1/6, 1/12.
            double amp = 1.0 / (h * (1.0 + (1.0 - brillo) * h));
            for (size_t i = 0; i <= kTabla; ++i)
                onda[i] += static_cast<float>(amp * std::sin(2 * kPi * h * static_cast<double>(i) / kTabla));
        }
        // A std::map doesn't move its elements when others are added, so the returned reference
        // stays valid while the Ondas object lives.
        return _tablas.emplace(clave, std::move(onda)).first->second;
    }

private:
    std::map<std::pair<int, int>, std::vector<float>> _tablas;
};

// Times are in seconds, nota is a MIDI number and vibrato is a fraction of the frequency. The
// sound lasts duracion plus liberacion, and it is added to whatever the mix already holds.
void sonarTono(Ondas& ondas, Mezcla& m, double inicio, double duracion, double nota, double volumen,
               double pan, double brillo, double ataque, double liberacion, double vibrato) {
    constexpr size_t kTabla = Ondas::kTabla;
    size_t a = static_cast<size_t>(inicio * kFrecuencia);
    size_t n = static_cast<size_t>((duracion + liberacion) * kFrecuencia);
    double f = frecuenciaMidi(nota);
    // Brightness 0.55 gives 1 + 4 = 5 harmonics. The loop below then sheds the ones that go too
    // high: at 2000 Hz five would reach 10000, so four are left.
    int armonicos = 1 + static_cast<int>(brillo * 8);
    while (armonicos > 1 && f * armonicos >= 9000)
        --armonicos;  // stay clear of aliasing
    const std::vector<float>& onda = ondas.de(armonicos, brillo);
    Pan p = panear(pan);
    const double paso = f / kFrecuencia;
    // At least one sample, because the slopes below divide by this length and by that of the
    // release.
    const size_t nAtaque = std::max<size_t>(1, static_cast<size_t>(ataque * kFrecuencia));
    const size_t nSosten = static_cast<size_t>(duracion * kFrecuencia);
    const size_t nLiberacion = std::max<size_t>(1, n - std::min(n, nSosten));
    // Vibrato waits 0.18 seconds, so short notes stay straight.
    const size_t inicioVibrato = static_cast<size_t>(0.18 * kFrecuencia);
    const float vol = static_cast<float>(volumen);
    // Envelope as running values: no division inside the sample loop.
    float env = 0.f, caidaLenta = 1.f;
    const float subida = 1.f / static_cast<float>(nAtaque);
    const float bajada = 1.f / static_cast<float>(nLiberacion);
    // While the note is held the level sinks slowly from 1 to about 0.75, so a long note isn't
    // perfectly flat.
    const float pasoCaida = 0.25f / static_cast<float>(nSosten + 1);
    float fase32 = 0.f, paso32 = static_cast<float>(paso);
    const float kT = static_cast<float>(kTabla);
    for (size_t k = 0; k < n; ++k) {
        if (k < nAtaque)
            env += subida;
        else if (k > nSosten)
            env = std::max(0.f, env - bajada);
        if (k < nSosten) caidaLenta -= pasoCaida;
        // The pitch is recalculated once every 32 samples, which is enough for a wobble of 5.2
        // cycles a second. A vibrato of 0.004 moves the frequency by up to 0.4 percent either way.
        if ((k & 31) == 0 && vibrato > 0 && k > inicioVibrato)
            paso32 =
                static_cast<float>(paso * (1.0 + vibrato * seno(5.2 * static_cast<double>(k) / kFrecuencia)));
        // The phase is kept as a fraction of a cycle below 1. A step is less than one cycle, so a
        // single subtraction brings it back, and the table index stays within 0 to 2047.
        fase32 += paso32;
        if (fase32 >= 1.f) fase32 -= 1.f;
        float x = fase32 * kT;
        size_t i = static_cast<size_t>(x);
        float v = onda[i] + (onda[i + 1] - onda[i]) * (x - static_cast<float>(i));
        m.sumar(a + k, v * env * caidaLenta * vol, p);
    }
}

// Plucked string (Karplus-Strong): a short burst of noise through a
// lowpassed delay line sounds like a harp or a soft piano.
void sonarPulsada(Mezcla& m, Azar& azar, double inicio, double duracion, double nota, double volumen,
                  double pan, double decaimiento) {
    double f = frecuenciaMidi(nota);
    // The line holds one period of the note, so its length sets the pitch: at 44100 samples a
    // second, 440 Hz would take 100 cells. Two is the minimum, since the filter averages a cell
    // with its neighbour.
    size_t largo = std::max<size_t>(2, static_cast<size_t>(kFrecuencia / f));
    std::vector<float> linea(largo);
    for (auto& x : linea)
        x = static_cast<float>(azar.real() * 2.0 - 1.0);
    // Smooth the excitation a little for a rounder attack.
    for (size_t i = 1; i < largo; ++i)
        linea[i] = 0.5f * (linea[i] + linea[i - 1]);
    size_t a = static_cast<size_t>(inicio * kFrecuencia);
    size_t n = static_cast<size_t>(duracion * kFrecuencia);
    size_t pos = 0;
    Pan p = panear(pan);
    for (size_t k = 0; k < n; ++k) {
        size_t sig = pos + 1 == largo ? 0 : pos + 1;
        float v = linea[pos];
        // Each pass replaces a sample by the average with the next one, which dulls the tone, and
        // the decay factor lowers it. A factor of 0.9985 rings longer than 0.996, and high notes
        // die sooner because their shorter line comes round more often.
        linea[pos] = static_cast<float>(decaimiento) * 0.5f * (linea[pos] + linea[sig]);
        pos = sig;
        // Fades the last 2000 samples in a straight line so the cut doesn't click. The sum is
        // written on the left because n - 2000 would wrap around for a shorter note, which simply
        // starts partway down the fade.
        double cola = k + 2000 > n ? static_cast<double>(n - k) / 2000.0 : 1.0;
        m.sumar(a + k, static_cast<float>(v * volumen * cola), p);
    }
}

// A sine whose pitch falls quickly from 140 Hz toward 45 Hz while it fades. After a tenth of a
// second the sweep is down to about 5 percent, which leaves it near 50 Hz.
void sonarBombo(Mezcla& m, double inicio, double volumen) {
    size_t a = static_cast<size_t>(inicio * kFrecuencia);
    size_t n = static_cast<size_t>(0.32 * kFrecuencia);
    double fase = 0;
    Pan centro = panear(0.0);
    double barrido = 1.0, caida = volumen;
    // Multiplying by a constant factor per sample gives the same curve as an exponential of time,
    // without calling exp in the loop.
    const double kBarrido = std::exp(-30.0 / kFrecuencia), kCaida = std::exp(-11.0 / kFrecuencia);
    for (size_t k = 0; k < n; ++k) {
        // The phase is accumulated from the current frequency; computing it as frequency times
        // time would be wrong while the frequency is changing.
        fase += (45.0 + 95.0 * barrido) / kFrecuencia;
        barrido *= kBarrido;
        caida *= kCaida;
        m.sumar(a + k, static_cast<float>(seno(fase) * caida), centro);
    }
}

// One generator for snare, brush, hi-hat and cymbal, told apart by length, decay and filter. caida
// is a rate per second: with 18, a hit of 0.2 seconds ends at about 3 percent of its volume.
void sonarRuido(Mezcla& m, Azar& azar, double inicio, double largo, double caida, double volumen, double pan,
                double tonoHz, double mezclaTono, bool agudo) {
    size_t a = static_cast<size_t>(inicio * kFrecuencia);
    size_t n = static_cast<size_t>(largo * kFrecuencia);
    double previo = 0.0;
    Pan p = panear(pan);
    double env = volumen;
    const double kCaida = std::exp(-caida / kFrecuencia);
    for (size_t k = 0; k < n; ++k) {
        double t = static_cast<double>(k) / kFrecuencia;
        double r = azar.real() * 2.0 - 1.0;
        double v = agudo ? r - previo : r;  // first difference removes the lows
        previo = r;
        // A share of 0.35 means 65 percent noise and 35 percent tone, which gives a drum its body.
        // With 0 the tone is left out and tonoHz has no effect.
        double s = mezclaTono > 0 ? (1.0 - mezclaTono) * v + mezclaTono * seno(tonoHz * t) : v;
        env *= kCaida;
        m.sumar(a + k, static_cast<float>(s * env), p);
    }
}

// The notes of a piece, written down in order (so every random choice is
// made in the same sequence) and rendered afterwards in parallel stretches.
class Partitura {
public:
    // Keeps a reference to the composer's generator, which must outlive the score. pulsada and
    // ruido draw their seeds from it, so adding such a note changes the seeds of those written
    // after it.
    explicit Partitura(Azar& azar) : _azar(azar) {}

    void tono(double inicio, double duracion, double nota, double volumen, double pan, double brillo,
              double ataque, double liberacion, double vibrato) {
        // The parameters are captured by value because the function runs later, in renderizar,
        // when this call is long over.
        _eventos.push_back({inicio, [=](Mezcla& m, Ondas& o) {
                                sonarTono(o, m, inicio, duracion, nota, volumen, pan, brillo, ataque,
                                          liberacion, vibrato);
                            }});
    }
    void pulsada(double inicio, double duracion, double nota, double volumen, double pan,
                 double decaimiento) {
        // The seed is drawn now, while notes are written one after another. The stored function
        // makes its own generator from it, so render threads don't share one and the noise is the
        // same whichever thread plays it.
        uint64_t semilla = _azar.siguiente();
        _eventos.push_back({inicio, [=](Mezcla& m, Ondas&) {
                                Azar z(semilla);
                                sonarPulsada(m, z, inicio, duracion, nota, volumen, pan, decaimiento);
                            }});
    }
    void bombo(double inicio, double volumen) {
        _eventos.push_back({inicio, [=](Mezcla& m, Ondas&) { sonarBombo(m, inicio, volumen); }});
    }
    void ruido(double inicio, double largo, double caida, double volumen, double pan, double tonoHz,
               double mezclaTono, bool agudo) {
        uint64_t semilla = _azar.siguiente();
        _eventos.push_back({inicio, [=](Mezcla& m, Ondas&) {
                                Azar z(semilla);
                                sonarRuido(m, z, inicio, largo, caida, volumen, pan, tonoHz, mezclaTono,
                                           agudo);
                            }});
    }

    // Each worker renders the notes that start in its stretch into its own
    // buffer (long enough for their tails); the buffers are then added up.
    void renderizar(Mezcla& m) const {
        // The seconds a buffer extends past its stretch. Whatever a note sounds beyond that is
        // dropped by sumar, so longer notes would call for a larger value.
        constexpr double kCola = 6.0;
        const size_t total = m.size();
        // hardware_concurrency may return 0 when the number is unknown, hence the minimum of 1.
        // Four is the most that are used.
        unsigned partes = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        std::vector<std::unique_ptr<Mezcla>> trozos(partes);
        auto parte = [&](unsigned k) {
            // The end of one stretch is computed like the start of the next, so they cover the
            // piece without gap or overlap even when the total doesn't divide evenly.
            size_t a = total * k / partes, b = total * (k + 1) / partes;
            size_t largo = std::min(total - a, b - a + static_cast<size_t>(kCola * kFrecuencia));
            // Each thread writes to its own slot and its own buffer, so no lock is needed.
            trozos[k] = std::make_unique<Mezcla>(largo, a);
            // One set of tables per thread, because Ondas::de adds to its map as it goes.
            Ondas ondas;
            for (const auto& e : _eventos) {
                size_t i = static_cast<size_t>(e.inicio * kFrecuencia);
                // A note belongs to the stretch where it starts, so it is played once. The last
                // stretch also takes notes that start at or past the end.
                if (i >= a && (i < b || (k + 1 == partes && i >= b))) e.f(*trozos[k], ondas);
            }
        };
        std::vector<std::thread> hilos;
        // Part 0 runs on the calling thread, so one thread fewer is started. They must all be
        // joined before the buffers are read.
        for (unsigned k = 1; k < partes; ++k)
            hilos.emplace_back(parte, k);
        parte(0);
        for (auto& h : hilos)
            h.join();
        // Tails overlap the next stretch, so the buffers are added and not copied.
        for (const auto& t : trozos)
            for (size_t i = 0; i < t->size(); ++i) {
                m.l()[t->base() + i] += t->l()[i];
                m.r()[t->base() + i] += t->r()[i];
            }
    }

private:
    struct Evento {
        // Kept beside the function so that renderizar can pick the stretch without running the
        // note.
        double inicio;
        std::function<void(Mezcla&, Ondas&)> f;
    };
    Azar& _azar;
    std::vector<Evento> _eventos;
};

// Small reverb: the mono sum goes through four parallel damped combs, then
// two different allpass chains give the left and right tails. One pass over
// the samples with short delay lines, so it stays in the cache.
void reverberar(Mezcla& m, double humedo) {
    // A circular delay line. leer returns what was written as many samples ago as the buffer is
    // long, and escribir overwrites that same cell and moves on, so for each sample the read has
    // to come first.
    struct Linea {
        std::vector<float> buf;
        size_t p = 0;
        explicit Linea(int d) : buf(static_cast<size_t>(d), 0.f) {}
        float leer() const { return buf[p]; }
        void escribir(float v) {
            buf[p] = v;
            if (++p == buf.size()) p = 0;
        }
    };
    // The four lengths differ so that their echoes don't fall together and ring at one pitch.
    std::vector<Linea> combs{Linea(1116), Linea(1188), Linea(1277), Linea(1356)};
    float filtros[4] = {0, 0, 0, 0};
    std::vector<Linea> izq{Linea(556), Linea(441)}, der{Linea(579), Linea(464)};
    // Each link of the chain smears the signal in time and feeds the next one. The lines are
    // passed by reference because they carry their contents from sample to sample.
    auto pasatodo = [](std::vector<Linea>& cadena, float x) {
        for (auto& l : cadena) {
            float b = l.leer();
            float y = -x + b;
            l.escribir(x + b * 0.5f);
            x = y;
        }
        return x;
    };
    // Some dry signal is given up as the reverb grows: an amount of 0.34 leaves 0.83 of the dry
    // sound and adds 0.34 of the tail.
    const float seco = 1.f - static_cast<float>(humedo) * 0.5f, mojado = static_cast<float>(humedo);
    auto& L = m.l();
    auto& R = m.r();
    for (size_t i = 0; i < m.size(); ++i) {
        // Taken before L and R are overwritten below, so the reverb hears the dry mix and not its
        // own output.
        float envio = 0.5f * (L[i] + R[i]);
        float cola = 0.f;
        for (int k = 0; k < 4; ++k) {
            float y = combs[static_cast<size_t>(k)].leer();
            // Smooths what goes back into the comb, so repeats get duller as they fade. The
            // feedback of 0.8 is below 1, which is what makes the tail die away.
            filtros[k] = y * 0.6f + filtros[k] * 0.4f;
            combs[static_cast<size_t>(k)].escribir(envio + filtros[k] * 0.8f);
            cola += y * 0.25f;
        }
        L[i] = L[i] * seco + pasatodo(izq, cola) * mojado;
        R[i] = R[i] * seco + pasatodo(der, cola) * mojado;
    }
}

// A soft clip close to tanh on [-3, 3], without its cost.
float suave(float x) {
    // The clamp is part of the curve: at 3 the formula gives 3 * 36 / 108 = 1, and beyond it would
    // climb past 1. An input of 1 gives about 0.78.
    x = std::clamp(x, -3.f, 3.f);
    return x * (27.f + x * x) / (27.f + 9.f * x * x);
}

// Semitones above the tonic for the seven steps of the major scale, and below it those of the
// natural minor.
const int kMayor[7] = {0, 2, 4, 5, 7, 9, 11};
const int kMenor[7] = {0, 2, 3, 5, 7, 8, 10};

// One note of a motif. The pitch is relative to the chord, so the same motif can be played over
// each chord of the progression.
struct Nota {
    int inicio;  // in eighths within a two-bar phrase (0..15)
    int largo;   // in eighths
    int grado;   // scale steps above the chord root
};

// Invents a two-bar phrase as a random walk over scale steps, with rests in between. The number of
// draws depends on what comes out, so a change here shifts each choice made after it.
std::vector<Nota> motivo(Azar& azar, bool estribillo) {
    std::vector<Nota> r;
    int pos = 0;
    int grado = static_cast<int>(azar.entre(0, 2)) * 2;  // start on a chord tone
    while (pos < 15) {
        // Repeated entries act as weights: 2 comes up twice as often as 3. The chorus list leans
        // toward longer notes and has fewer rests.
        int largo = estribillo ? static_cast<int>(azar.elegir(std::vector<int64_t>{1, 2, 2, 3, 4}))
                               : static_cast<int>(azar.elegir(std::vector<int64_t>{1, 1, 2, 2, 3}));
        // Keeps a note inside the phrase: at position 14 a length of 4 becomes 2.
        if (pos + largo > 16) largo = 16 - pos;
        if (azar.moneda(estribillo ? 0.08 : 0.15)) {
            pos += largo;  // a rest
            continue;
        }
        r.push_back({pos, largo, grado});
        pos += largo;
        // Mostly steps, sometimes a leap, pulled back toward the middle.
        int paso = static_cast<int>(azar.elegir(std::vector<int64_t>{-2, -1, -1, 1, 1, 2, 0, 3, -3}));
        grado += paso;
        // Holds the walk between -2 and 7. The largest leap from 7 reaches 10 and comes back to 7,
        // and from -2 the lowest is -5, which returns to -2.
        if (grado > 7) grado -= 3;
        if (grado < -2) grado += 3;
        // Strong beats land on chord tones.
        if ((pos % 4) == 0 && (grado % 2) != 0) grado += grado > 3 ? -1 : 1;
    }
    // A phrase made up entirely of rests has no last note to change.
    if (!r.empty()) r.back().grado = 0;  // phrases come home to the chord root
    return r;
}

}  // namespace

// Returns left and right samples in turns, twice segundos times kFrecuencia values. The order of
// the random draws is part of the result: moving, adding or removing one gives a different piece
// for the same seed.
std::vector<float> sintetizar(const Pieza& p) {
    Azar azar(mezclar64(p.semilla, 0xA0D10));
    Estilo e = estiloDe(p.tipo);
    // Evenly spread over the range of the style: for an opening, a draw of 0.5 gives 162.
    double bpm = e.bpmMin + azar.real() * (e.bpmMax - e.bpmMin);
    double beat = 60.0 / bpm;
    double compas = 4 * beat;
    bool menor = azar.moneda(p.tipo == "ending" || p.tipo == "ost" ? 0.55 : 0.3);
    const int* escala = menor ? kMenor : kMayor;
    int raiz = 45 + static_cast<int>(azar.entre(0, 11));
    // Chords are scale steps counted from 0, so {0, 4, 5, 3} is I, V, vi, IV in a major key.
    static const std::vector<std::array<int, 4>> progMayor = {{3, 4, 2, 5}, {0, 4, 5, 3}, {5, 3, 0, 4},
                                                              {0, 5, 3, 4}, {3, 4, 0, 5}, {0, 3, 4, 3}};
    static const std::vector<std::array<int, 4>> progMenor = {
        {0, 5, 2, 6}, {5, 6, 0, 0}, {0, 6, 5, 6}, {0, 3, 6, 2}, {5, 3, 0, 4}};
    // Verse and chorus draw from the same list separately and may end up with the same
    // progression.
    auto progVerso = menor ? azar.elegir(progMenor) : azar.elegir(progMayor);
    auto progCoro = menor ? azar.elegir(progMenor) : azar.elegir(progMayor);

    // Turns a scale step into a MIDI note, with octaves below the root too. C++ division rounds
    // toward zero, so negative steps need their own formula: -1 gives octave -1 and step 6, the
    // note just under the root, while 8 gives octave 1 and step 1.
    auto notaDeGrado = [&](int grado, int octavaBase) {
        int oct = grado >= 0 ? grado / 7 : -((-grado + 6) / 7);
        int g = grado - oct * 7;
        return octavaBase + raiz + escala[g] + 12 * oct;
    };

    size_t total = static_cast<size_t>(p.segundos) * kFrecuencia;
    Mezcla m(total);
    Partitura par(azar);
    double fin = p.segundos;

    auto motivoVersoA = motivo(azar, false), motivoVersoB = motivo(azar, false);
    auto motivoCoroA = motivo(azar, true), motivoCoroB = motivo(azar, true);
    double panArpegio = azar.real() * 0.8 - 0.4;

    // Form: intro, then verse and chorus alternating, 8 bars each; the
    // chorus is fuller. Short pieces start straight on the chorus.
    int compases = static_cast<int>(fin / compas);
    // Pieces under 40 seconds get one bar of intro and the rest is chorus, as set in the loop
    // below.
    int intro = p.segundos < 40 ? 1 : 2;
    for (int b = 0; b < compases; ++b) {
        double t0 = b * compas;
        // With two bars of intro, bars 2 to 9 are verse, 10 to 17 chorus, and so on in turn.
        int seccion = b < intro ? -1 : ((b - intro) / 8) % 2;  // -1 intro, 0 verse, 1 chorus
        if (p.segundos < 40 && b >= intro) seccion = 1;
        bool coro = seccion == 1;
        bool ultimo = b == compases - 1;
        const auto& prog = coro ? progCoro : progVerso;
        // Counts from the start of the piece, intro included, so the chord cycle doesn't begin
        // again when the section changes.
        int grado = prog[static_cast<size_t>((b / e.compasPorAcorde) % 4)];

        // Pad: the chord, held over the bar.
        int notasAcorde = e.septimas ? 4 : 3;
        // Stacks every second scale step: root, third, fifth and perhaps seventh, placed left and
        // right by turns. In the last bar the chord is held twice as long, so that it covers the
        // final fade.
        for (int k = 0; k < notasAcorde; ++k) {
            double nota = notaDeGrado(grado + 2 * k, 12);
            par.tono(t0, compas * (ultimo ? 2.0 : 1.0), nota, coro ? 0.05 : 0.04, k % 2 ? 0.55 : -0.55, 0.2,
                     0.25, 0.35, 0.002);
        }
        // Bass.
        double bajo = notaDeGrado(grado, -12);
        // An opening drives the bass in eighths, with every fourth one an octave up. Other styles
        // with drums play root and fifth for half a bar each, and those without drums hold one
        // long note.
        if (p.tipo == "opening") {
            for (int k = 0; k < 8; ++k)
                par.tono(t0 + k * beat / 2, beat / 2 * 0.85, bajo + (k % 4 == 3 ? 12 : 0), 0.16, 0.0, 0.3,
                         0.005, 0.04, 0.0);
        } else if (e.bateria) {
            par.tono(t0, beat * 1.8, bajo, 0.17, 0.0, 0.2, 0.01, 0.1, 0.0);
            par.tono(t0 + 2 * beat, beat * 1.8, notaDeGrado(grado + 4, -12), 0.15, 0.0, 0.2, 0.01, 0.1, 0.0);
        } else {
            par.tono(t0, compas * 0.95, bajo, 0.12, 0.0, 0.1, 0.2, 0.4, 0.0);
        }
        // Arpeggio in eighths, up and down the chord.
        if (e.arpegio && seccion >= 0) {
            // Scale steps above the chord root, where 7 is the octave.
            static const int figura[8] = {0, 2, 4, 7, 4, 2, 0, 2};
            for (int k = 0; k < 8; ++k)
                par.pulsada(t0 + k * beat / 2, beat * 1.5, notaDeGrado(grado + figura[k], 12), 0.11,
                            panArpegio, 0.996);
        } else if (seccion == -1) {
            // In the intro there is one pluck per beat over root, third, fifth and root again,
            // whatever the style.
            for (int k = 0; k < 4; ++k)
                par.pulsada(t0 + k * beat, beat * 2, notaDeGrado(grado + 2 * (k % 3), 12), 0.1, panArpegio,
                            0.996);
        }
        // Melody: the section's two motifs, call and answer, over each
        // chord; the chorus sits an octave higher.
        if (seccion >= 0 && !ultimo) {
            // A motif lasts two bars, so A and B take turns every two: bars 0 and 1 after the
            // intro play A, 2 and 3 play B.
            const auto& mot = (((b - intro) / 2) % 2 == 0) ? (coro ? motivoCoroA : motivoVersoA)
                                                           : (coro ? motivoCoroB : motivoVersoB);
            int mitad = (b - intro) % 2;
            for (const Nota& n : mot) {
                // Picks the half of the motif that belongs to this bar: a note at eighth 10 falls
                // in the second half and starts at eighth 2 of the bar. A note that crosses the
                // bar line is started once and keeps its full length.
                int ini = n.inicio - mitad * 8;
                if (ini < 0 || ini >= 8) continue;
                double t = t0 + ini * beat / 2;
                double largo = n.largo * beat / 2;
                double nota = notaDeGrado(grado + n.grado, coro ? 36 : 24);
                if (e.piano)
                    par.pulsada(t, largo + beat, nota, 0.2, 0.05, 0.9985);
                else
                    par.tono(t, largo * 0.92, nota, coro ? 0.15 : 0.12, 0.05, e.brillo, 0.015, 0.12, 0.004);
            }
        }
        // Drums.
        if (e.bateria && seccion >= 0) {
            for (int k = 0; k < 4; ++k) {
                double tb = t0 + k * beat;
                // The full kit has kick on beats 1 and 3, snare on 2 and 4, and hi-hat in eighths;
                // the chorus adds a kick on beat 4 of odd bars. The soft kit keeps the first kick,
                // one brush on beat 4 and the off-beats, and gains a kick on beat 3 in the chorus.
                if (!e.bateriaSuave) {
                    if (k == 0 || k == 2 || (coro && k == 3 && b % 2)) par.bombo(tb, 0.5);
                    if (k == 1 || k == 3) par.ruido(tb, 0.2, 18.0, 0.16, 0.1, 190, 0.35, false);
                    par.ruido(tb, 0.05, 70.0, 0.09, -0.3, 0, 0, true);
                    par.ruido(tb + beat / 2, 0.05, 70.0, coro ? 0.08 : 0.06, -0.3, 0, 0, true);
                } else {
                    if (k == 0 || (k == 2 && coro)) par.bombo(tb, 0.35);
                    if (k == 3) par.ruido(tb, 0.12, 28.0, 0.07, 0.2, 400, 0.5, true);
                    par.ruido(tb + beat / 2, 0.04, 80.0, 0.04, -0.3, 0, 0, true);
                }
            }
            // A cymbal marks the start of each eight-bar section.
            if ((b - intro) % 8 == 0) par.ruido(t0, 1.4, 2.4, 0.07, 0.4, 0, 0, true);
        }
    }

    par.renderizar(m);
    // Runs on the joined mix, because its delay lines need the samples in order from first to
    // last. The peak is measured afterwards, since the reverb changes it.
    reverberar(m, e.reverb);

    // Level: find the peak, normalise with a gentle soft clip, fade in and out.
    float pico = 1e-6f;
    for (size_t i = 0; i < total; ++i)
        pico = std::max({pico, std::fabs(m.l()[i]), std::fabs(m.r()[i])});
    // The peak starts from a tiny positive value, so a silent piece doesn't divide by zero. After
    // scaling the loudest sample is 1.1, which the soft clip bends to about 0.82 and the final 0.9
    // brings to about 0.74.
    float ganancia = 1.1f / pico;
    // Limited to the length of the piece, so a very short one fades over all of it.
    size_t fundidoFinal = std::min<size_t>(total, static_cast<size_t>(2.5 * kFrecuencia));
    size_t fundidoInicial = static_cast<size_t>(0.02 * kFrecuencia);
    std::vector<float> salida(total * 2);
    for (size_t i = 0; i < total; ++i) {
        float g = ganancia;
        if (i < fundidoInicial) g *= static_cast<float>(i) / fundidoInicial;
        // Written as a sum so that nothing goes below zero in unsigned arithmetic. The fades are
        // applied before the soft clip, so the ends are also bent less.
        if (i + fundidoFinal > total) g *= static_cast<float>(total - i) / fundidoFinal;
        salida[2 * i] = 0.9f * suave(m.l()[i] * g);
        salida[2 * i + 1] = 0.9f * suave(m.r()[i] * g);
    }
    return salida;
}

namespace {

// Samples per channel in one MPEG-1 Layer III frame. The cuts between parallel parts fall on
// multiples of it.
constexpr size_t kMuestrasPorTrama = 1152;

// Encodes interleaved stereo as CBR MP3 frames without a bit reservoir, so
// every frame stands alone and pieces encoded apart can be joined.
std::string codificarTramo(const float* estereo, size_t muestras) {
    lame_t g = lame_init();
    if (!g) throw std::runtime_error("lame_init");
    lame_set_in_samplerate(g, kFrecuencia);
    lame_set_num_channels(g, 2);
    lame_set_mode(g, JOINT_STEREO);
    lame_set_brate(g, 128);
    lame_set_quality(g, 7);
    // LAME would otherwise put an information frame at the front, and the frames of each part
    // would be off by one when codificarMp3 counts them.
    lame_set_bWriteVbrTag(g, 0);
    lame_set_disable_reservoir(g, 1);
    // The settings take effect here, so they have to come before this call. The encoder is closed
    // on the error paths as well as at the end.
    if (lame_init_params(g) < 0) {
        lame_close(g);
        throw std::runtime_error("lame_init_params");
    }
    const size_t bloque = 8192;
    std::vector<float> l(bloque), r(bloque);
    // The worst case that LAME gives for one call: 1.25 times the samples plus 7200 bytes.
    std::vector<unsigned char> buf(bloque * 5 / 4 + 7200);
    std::string salida;
    for (size_t i = 0; i < muestras; i += bloque) {
        size_t n = std::min(bloque, muestras - i);
        for (size_t k = 0; k < n; ++k) {
            // LAME's float input uses the range of 16-bit samples, not -1 to 1.
            l[k] = estereo[2 * (i + k)] * 32767.f;
            r[k] = estereo[2 * (i + k) + 1] * 32767.f;
        }
        int escrito = lame_encode_buffer_float(g, l.data(), r.data(), static_cast<int>(n), buf.data(),
                                               static_cast<int>(buf.size()));
        if (escrito < 0) {
            lame_close(g);
            throw std::runtime_error("lame_encode_buffer_float");
        }
        salida.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(escrito));
    }
    // The encoder holds back samples until it has a full frame; flushing pads and writes what is
    // left. Without it the end of the piece would be missing.
    int escrito = lame_encode_flush(g, buf.data(), static_cast<int>(buf.size()));
    if (escrito > 0) salida.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(escrito));
    lame_close(g);
    return salida;
}

// Offsets and lengths of the MPEG-1 Layer III frames in `mp3`.
std::vector<std::pair<size_t, size_t>> tramas(const std::string& mp3) {
    // Bit rates by header index. The zeros mark the free-format and forbidden values, which are
    // rejected below.
    static const int kKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kHz[4] = {44100, 48000, 32000, 0};
    std::vector<std::pair<size_t, size_t>> r;
    size_t i = 0;
    while (i + 4 <= mp3.size()) {
        auto b = [&](size_t k) { return static_cast<unsigned char>(mp3[i + k]); };
        // A frame starts with eleven set bits. Positions come from adding up lengths, so a wrong
        // length shows up as a missing sync at the next frame.
        if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) throw std::runtime_error("MP3 sin sincronía");
        int kbps = kKbps[b(2) >> 4], hz = kHz[(b(2) >> 2) & 3];
        if (kbps == 0 || hz == 0) throw std::runtime_error("MP3 con cabecera no válida");
        // At 128 kbps and 44100 Hz this gives 417 bytes, or 418 when the padding bit is set.
        size_t largo = static_cast<size_t>(144 * kbps * 1000 / hz + ((b(2) >> 1) & 1));
        r.emplace_back(i, largo);
        i += largo;
    }
    return r;
}

}  // namespace

std::string codificarMp3(const std::vector<float>& estereo) {
    // Encoding is the slow half of a first play, so long pieces are encoded
    // in parallel parts. Each part starts a few frames early and keeps only
    // the frames of its own stretch: frame i of any encoder covers the same
    // samples relative to where it started, so the frames line up, and the
    // lead-in gives the encoder its context at the join.
    const size_t muestras = estereo.size() / 2;
    // Rounds up, so 1153 samples make two frames.
    const size_t total = (muestras + kMuestrasPorTrama - 1) / kMuestrasPorTrama;
    const size_t margen = 8;
    unsigned partes = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    // Gives each part at least 400 frames, since the lead-in would be wasteful on short ones: 1000
    // frames make two parts, and fewer than 800 just one.
    partes = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(partes, total / 400)));
    std::vector<std::string> trozos(partes);
    // An exception that leaves a thread function ends the program, so each part stores its own
    // here and it is thrown again after the joins.
    std::vector<std::exception_ptr> errores(partes);
    auto parte = [&](unsigned k) {
        try {
            size_t f0 = total * k / partes, f1 = total * (k + 1) / partes;
            // With 1000 frames in two parts, the second owns frames 500 to 999, starts encoding at
            // 492 and throws away its first 8. Part 0 has nothing before it and starts at 0.
            size_t inicio = f0 >= margen ? f0 - margen : 0;
            bool ultima = k + 1 == partes;
            // Parts also run 8 frames past their end, so the last frames they keep are encoded
            // with the sound that follows. The final part goes to the end of the samples and keeps
            // the frames written by the flush.
            size_t fin = ultima ? muestras : std::min(muestras, (f1 + margen) * kMuestrasPorTrama);
            std::string mp3 = codificarTramo(estereo.data() + 2 * inicio * kMuestrasPorTrama,
                                             fin - inicio * kMuestrasPorTrama);
            auto t = tramas(mp3);
            size_t desde = f0 - inicio, hasta = ultima ? t.size() : std::min(t.size(), desde + (f1 - f0));
            for (size_t i = desde; i < hasta; ++i)
                trozos[k].append(mp3, t[i].first, t[i].second);
        } catch (...) {
            errores[k] = std::current_exception();
        }
    };
    std::vector<std::thread> hilos;
    for (unsigned k = 1; k < partes; ++k)
        hilos.emplace_back(parte, k);
    parte(0);
    for (auto& h : hilos)
        h.join();
    // Checked once the threads have finished; leaving earlier would destroy a running std::thread,
    // which ends the program.
    for (auto& e : errores)
        if (e) std::rethrow_exception(e);
    std::string salida;
    for (auto& t : trozos)
        salida += t;
    return salida;
}

std::string codificarWav(const std::vector<float>& estereo) {
    // Two bytes per value, and the channels are already both in the vector.
    uint32_t datos = static_cast<uint32_t>(estereo.size() * 2);
    std::string s;
    s.reserve(44 + datos);
    // Writes the lowest byte first, as WAV requires, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    s += "RIFF";
    // This size leaves out the first 8 bytes of the file, so it is the 44-byte header minus 8 plus
    // the data.
    u32(36 + datos);
    s += "WAVEfmt ";
    // Length of the format block: uncompressed PCM (1), two channels, the sample rate, bytes per
    // second, bytes per stereo sample and bits per value.
    u32(16);
    u16(1);
    u16(2);
    u32(kFrecuencia);
    // Two channels of two bytes each make 4 bytes per moment in time, which is also the next
    // field.
    u32(kFrecuencia * 4);
    u16(4);
    u16(16);
    s += "data";
    u32(datos);
    for (float x : estereo) {
        // Clamping first keeps the result within -32767 to 32767, so the cast to 16 bits can't
        // wrap into a loud click. A value of 0.5 becomes 16384.
        int v = static_cast<int>(std::lround(std::clamp(x, -1.f, 1.f) * 32767.f));
        u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    return s;
}

}  // namespace servicio::audio
