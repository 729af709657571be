#pragma once

// The rankings tab's root screen: the catalogue's top songs by one of four
// measures, optionally of one song type, playable from any position.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "models.h"
#include "ui/componentes.h"

class QLabel;
class QStackedLayout;

namespace lunavox::ui {

class ChipOpcion;
class ListaCanciones;

namespace rankings {

struct Medida {
    QString clave;
    QString etiqueta;
    QString icono;
};
// "week", "plays", "rating", "favorites", in chip order.
const QList<Medida>& medidas();
// None (all types), then "opening", "ending", "ost", "character_song".
const QList<std::optional<QString>>& tipos();

// The meta line of a row for a measure: "{n} esta semana", "{n} escuchas",
// "★ {nota}", "{n} ♥".
QString lineaMeta(const QString& medida, std::optional<double> score);

// The position column: its size and colour for a rank from 1.
double tamanoPuesto(int puesto);
QColor colorPuesto(int puesto);

}  // namespace rankings

class PantallaRankings : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnchoPuesto = 44;

    explicit PantallaRankings(Contexto ctx, QWidget* padre = nullptr);

    QString medida() const { return _medida; }
    std::optional<QString> tipo() const { return _tipo; }
    QString etiquetaMedida() const;
    enum class Vista { Cargando, Error, Vacio, Lista };
    Vista vista() const { return _vista; }
    const QList<Song>& canciones() const { return _canciones; }
    ListaCanciones* lista() const { return _lista; }
    ChipOpcion* chipMedida(const QString& clave) const;
    ChipOpcion* chipTipo(const std::optional<QString>& tipo) const;
    QString textoError() const;

    void elegirMedida(const QString& clave);
    void elegirTipo(const std::optional<QString>& tipo);
    // Asks again for the chosen ranking; the list shown stays until it answers.
    QCoro::Task<> _cargar();
    void _tocar(int indice);

private:
    void _mostrar(Vista v);

    Contexto _ctx;
    QString _medida = QStringLiteral("week");
    std::optional<QString> _tipo;
    int _turno = 0;
    Vista _vista = Vista::Cargando;
    QList<Song> _canciones;
    QString _medidaMostrada;  // the measure of the list on screen

    QList<ChipOpcion*> _chipsMedida;
    QList<ChipOpcion*> _chipsTipo;
    QStackedLayout* _pila;
    QWidget* _cargando;
    QWidget* _errorPagina = nullptr;
    QString _error;
    QWidget* _vacio;
    ListaCanciones* _lista;
};

}  // namespace lunavox::ui
