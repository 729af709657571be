/*
 * Shows the catalogue's top songs as a numbered list, picked by two rows of chips, one for the
 * measure and one for the song type. A chip tap stores the choice, marks the chips and starts
 * _cargar, which asks the service and ends in _mostrar with the list, an empty notice or an error
 * page. Requests can overlap, so each takes a number from _turno and an answer with an outdated
 * number is dropped. The chips are found by their index in rankings::medidas() and
 * rankings::tipos(), so both sides must keep the same order.
 */
#include "ui/screens/rankings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

#include "api.h"
#include "audio/handler.h"
#include "lanzar.h"
#include "theme.h"
#include "ui/chips.h"
#include "ui/componentes_lista.h"
#include "ui/componentes_paginas.h"
#include "ui/scroll.h"

namespace lunavox::ui {

namespace {

constexpr QColor kOro{0xF5, 0xB8, 0x3D};
constexpr QColor kPlata{0xC0, 0xC6, 0xD4};
constexpr QColor kBronce{0xCD, 0x8B, 0x5A};
constexpr QColor kFondoTodo = theme::kSuperficieAviso;
constexpr int kAnchoMeta = 120;

// Lets a chip row be wider than the page: both scroll bars are off, and RuedaHorizontal is
// attached to the area. setWidget makes the area the owner of the row. The height is left to the
// caller.
QScrollArea* filaDeslizable(QWidget* fila) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(fila);
    new RuedaHorizontal(area);
    return area;
}

}  // namespace

namespace rankings {

// Built once, on the first call. The order is also the index into _chipsMedida. lineaMeta compares
// the keys as text, so a key renamed here alone would get the weekly wording there.
const QList<Medida>& medidas() {
    static const QList<Medida> m{{"week", "Esta semana", "whatshot"},
                                 {"plays", "Más escuchadas", "headphones"},
                                 {"rating", "Mejor valoradas", "star"},
                                 {"favorites", "Más favoritas", "favorite"}};
    return m;
}

const QList<std::optional<QString>>& tipos() {
    static const QList<std::optional<QString>> t{std::nullopt, QStringLiteral("opening"),
                                                 QStringLiteral("ending"), QStringLiteral("ost"),
                                                 QStringLiteral("character_song")};
    return t;
}

// The same score field is a mark or a count depending on the measure. For "rating", 4.26 reads "★
// 4.3"; for the others it is rounded to a whole count, and a missing one reads as 0. Any key not
// matched gets the weekly text.
QString lineaMeta(const QString& medida, std::optional<double> score) {
    if (medida == QLatin1String("rating"))
        // A song nobody has rated yet arrives without a score.
        return score ? QStringLiteral("★ %1").arg(*score, 0, 'f', 1) : QStringLiteral("★ –");
    const QString n = formatoNumero(std::llround(score.value_or(0)));
    if (medida == QLatin1String("plays")) return QStringLiteral("%1 escuchas").arg(n);
    if (medida == QLatin1String("favorites")) return QStringLiteral("%1 ♥").arg(n);
    return QStringLiteral("%1 esta semana").arg(n);
}

double tamanoPuesto(int puesto) {
    return puesto <= 3 ? 22 : 16;
}

QColor colorPuesto(int puesto) {
    switch (puesto) {
        case 1:
            return kOro;
        case 2:
            return kPlata;
        case 3:
            return kBronce;
        default:
            return theme::kTextoTenue;
    }
}

}  // namespace rankings

PantallaRankings::PantallaRankings(Contexto ctx, QWidget* padre) : QWidget(padre), _ctx(ctx) {
    setAccessibleName(QStringLiteral("Rankings"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(theme::kEspacioL, theme::kEspacioL, theme::kEspacioL, 0);
    v->setSpacing(theme::kEspacioM);

    auto* titulo = new QLabel(QStringLiteral("Rankings"), this);
    QFont ft = theme::fuente(theme::Estilo::TitularPequeno);
    ft.setWeight(QFont::Black);
    titulo->setFont(ft);
    v->addWidget(titulo);

    auto* medidas = new QWidget;
    auto* hm = new QHBoxLayout(medidas);
    hm->setContentsMargins(0, 0, 0, 0);
    hm->setSpacing(theme::kEspacioS);
    for (const rankings::Medida& m : rankings::medidas()) {
        auto* c = new ChipOpcion(m.etiqueta, m.icono, ChipOpcion::estiloNormal(), medidas);
        c->ponerElegido(m.clave == _medida);
        // The click handler outlives this loop, so it keeps its own copy of the key.
        const QString clave = m.clave;
        connect(c, &QAbstractButton::clicked, this, [this, clave] { elegirMedida(clave); });
        hm->addWidget(c);
        _chipsMedida.append(c);
    }
    hm->addStretch(1);
    auto* am = filaDeslizable(medidas);
    // The row is made exactly one chip high, measured on the first chip, so the chip list must not
    // be empty at this point.
    am->setFixedHeight(_chipsMedida.first()->sizeHint().height());
    v->addWidget(am);

    auto* tipos = new QWidget;
    auto* ht = new QHBoxLayout(tipos);
    ht->setContentsMargins(0, 0, 0, 0);
    ht->setSpacing(theme::kEspacioS);
    for (const std::optional<QString>& t : rankings::tipos()) {
        const QColor color = t ? QColor::fromRgba(LV::tipo(*t).rgba()) : kFondoTodo;
        auto* c = new ChipOpcion(t ? LV::nombreTipo(*t) : QStringLiteral("Todo"), {},
                                 ChipOpcion::estiloCompacto(color), tipos);
        c->ponerElegido(t == _tipo);
        connect(c, &QAbstractButton::clicked, this, [this, t] { elegirTipo(t); });
        ht->addWidget(c);
        _chipsTipo.append(c);
    }
    ht->addStretch(1);
    auto* at = filaDeslizable(tipos);
    at->setFixedHeight(_chipsTipo.first()->sizeHint().height());
    v->addWidget(at);

    auto* resultado = new QWidget(this);
    _pila = new QStackedLayout(resultado);
    // The spinner goes in first because a QStackedLayout shows its first widget until told
    // otherwise, which agrees with _vista starting as Cargando.
    _cargando = girandoCentrado();
    _pila->addWidget(_cargando);
    auto* vacio = new QLabel(QStringLiteral("Todavía no hay datos para este ranking."));
    vacio->setAlignment(Qt::AlignCenter);
    vacio->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextoTenue.name()));
    _vacio = centrado(vacio);
    _pila->addWidget(_vacio);
    _lista = new ListaCanciones(_ctx);
    _lista->setAccessibleName(QStringLiteral("Ranking"));
    ElementoInicial puesto;
    puesto.ancho = kAnchoPuesto;
    // Rows count from 0 and ranks from 1: row 0 is drawn as a large gold 1, row 3 as a small dim
    // 4.
    puesto.pintar = [](QPainter& p, const QRect& r, int fila) {
        const int n = fila + 1;
        p.setFont(theme::fuente(rankings::tamanoPuesto(n), QFont::Black));
        p.setPen(rankings::colorPuesto(n));
        p.drawText(r, Qt::AlignCenter, QString::number(n));
    };
    puesto.texto = [](int fila) { return QStringLiteral("Puesto %1").arg(fila + 1); };
    _lista->ponerInicial(puesto);
    ElementoFinal meta;
    meta.ancho = kAnchoMeta;
    // Reads the measure of the list on screen, not the chosen one. After a tap from "plays" to
    // "rating" the old rows stay until the answer comes, and their counts must still read as
    // plays, not as stars.
    meta.texto = [this](int, const Song& s) { return rankings::lineaMeta(_medidaMostrada, s.score); };
    _lista->ponerFinal(meta);
    _lista->alTocar([this](int i) { _tocar(i); });
    ScrollRaton::conRefresco(_lista, [this] { return _cargar(); });
    _pila->addWidget(_lista);
    v->addWidget(resultado, 1);

    lanzar("Rankings", _cargar());
}

namespace {
QString etiquetaDe(const QString& clave) {
    for (const rankings::Medida& m : rankings::medidas())
        if (m.clave == clave) return m.etiqueta;
    return {};
}
}  // namespace

QString PantallaRankings::etiquetaMedida() const {
    return etiquetaDe(_medida);
}

ChipOpcion* PantallaRankings::chipMedida(const QString& clave) const {
    for (int i = 0; i < rankings::medidas().size(); ++i)
        if (rankings::medidas().at(i).clave == clave) return _chipsMedida.value(i);
    return nullptr;
}

// An empty tipo is found at index 0. A type that is not in the list gives index -1 and so null.
ChipOpcion* PantallaRankings::chipTipo(const std::optional<QString>& tipo) const {
    const int i = int(rankings::tipos().indexOf(tipo));
    return i >= 0 ? _chipsTipo.value(i) : nullptr;
}

QString PantallaRankings::textoError() const {
    return _vista == Vista::Error ? _error : QString();
}

// The chips change at once, while the list and _medidaMostrada wait for the answer. Tapping the
// chip already chosen asks again.
void PantallaRankings::elegirMedida(const QString& clave) {
    _medida = clave;
    for (int i = 0; i < _chipsMedida.size(); ++i)
        _chipsMedida[i]->ponerElegido(rankings::medidas().at(i).clave == _medida);
    lanzar("Rankings", _cargar());
}

void PantallaRankings::elegirTipo(const std::optional<QString>& tipo) {
    _tipo = tipo;
    for (int i = 0; i < _chipsTipo.size(); ++i)
        _chipsTipo[i]->ponerElegido(rankings::tipos().at(i) == _tipo);
    lanzar("Rankings", _cargar());
}

QCoro::Task<> PantallaRankings::_cargar() {
    // Taking a new number makes every request still waiting an old one, which then leaves at the
    // check after the await.
    const int turno = ++_turno;
    // _medida can change during the wait; this copy is what the answer will be labelled with.
    const QString medida = _medida;
    QPointer<PantallaRankings> yo(this);
    std::optional<QList<Song>> canciones;
    QString fallo;
    try {
        canciones = co_await Api::i().ranking(medida, _tipo);
    } catch (const ApiError& e) {
        fallo = e.mensaje;
    } catch (const ErrorLectura&) {
        fallo = textoIlegible();
    }
    // Only the latest request is the page's: an older answer changes nothing.
    if (!yo || turno != _turno) co_return;
    // No value means the request failed. An empty list is a good answer and leads to the empty
    // notice instead.
    if (!canciones) {
        _error = fallo;
        _mostrar(Vista::Error);
        co_return;
    }
    _canciones = *canciones;
    // Set before the songs are handed over, because the text at the end of each row is worked out
    // from it.
    _medidaMostrada = medida;
    _lista->ponerCanciones(_canciones);
    _mostrar(_canciones.isEmpty() ? Vista::Vacio : Vista::Lista);
}

void PantallaRankings::_mostrar(Vista v) {
    _vista = v;
    switch (v) {
        case Vista::Cargando:
            _pila->setCurrentWidget(_cargando);
            break;
        case Vista::Vacio:
            _pila->setCurrentWidget(_vacio);
            break;
        case Vista::Lista:
            _pila->setCurrentWidget(_lista);
            break;
        case Vista::Error:
            // The message is given to the error page when it is built, so a new failure needs a
            // new page. The old one leaves the stack first and is deleted later, from the event
            // loop, as its own retry button may have led here.
            if (_errorPagina) {
                _pila->removeWidget(_errorPagina);
                _errorPagina->deleteLater();
            }
            _errorPagina = new ErrorReintentar(_error, [this] { lanzar("Rankings", _cargar()); });
            _pila->addWidget(_errorPagina);
            _pila->setCurrentWidget(_errorPagina);
            break;
    }
}

void PantallaRankings::_tocar(int indice) {
    // The list can be on screen without a player, and the index must fall inside _canciones, the
    // same songs the rows were filled from.
    if (!_ctx.audio || indice < 0 || indice >= _canciones.size()) return;
    // The rows on screen may still be those of the measure chosen before.
    lanzar("Rankings", _ctx.audio->reproducirLista(
                           _canciones, QStringLiteral("Ranking · %1").arg(etiquetaDe(_medidaMostrada)),
                           {.inicio = indice}));
}

}  // namespace lunavox::ui
