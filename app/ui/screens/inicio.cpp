#include "ui/screens/inicio.h"

#include <QDataStream>
#include <QDate>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "api.h"
#include "audio/handler.h"
#include "downloads.h"
#include "nombres.h"
#include "plataforma/abridor_url.h"
#include "plataforma/registro.h"
#include "portada.h"
#include "prefs.h"
#include "session.h"
#include "sitio.h"
#include "theme.h"
#include "ui/animacion.h"
#include "ui/aviso.h"
#include "ui/barra_superior.h"
#include "ui/componentes_paginas.h"
#include "ui/enlaces.h"
#include "ui/iconos.h"
#include "ui/nav.h"
#include "ui/screens/catalogo.h"
#include "ui/scroll.h"

namespace lunavox::ui {

namespace {

// Sizes and colours that only this screen uses.
constexpr QColor kColorCabecera = theme::kVioleta;
constexpr double kOpacidadCabecera = 0.25;
constexpr int kAvatar = 38;
constexpr int kAnchoUnaLinea = 600;
constexpr double kTamSaludo = 26;
constexpr double kTamSaludoPequeno = 14;
constexpr double kTamNombre = 28;

constexpr int kAltoAtajos = 52;
constexpr int kAltoChip = 38;
constexpr int kIconoChip = 18;
constexpr int kRadioRapido = 6;
constexpr int kLadoRapido = 56;
constexpr int kRapidosMax = 8;
constexpr int kPlaylistsRapidas = 3;
constexpr int kRecientesRapidas = 4;
constexpr double kAltoReferenciaRapido = 62;

constexpr int kRadioSemana = 16;
constexpr int kCoverSemana = 110;
constexpr int kRadioCoverSemana = 10;
constexpr int kPlaySemana = 48;
constexpr QColor kColorSemanaPorDefecto = theme::kAzul;
constexpr int kPulsacionLarga = 500;
constexpr QColor kSombraSemana{0, 0, 0, 130};

constexpr int kRadioBanner = 16;
constexpr int kAltoCarrusel = 236;
constexpr int kAnchoTarjeta = 150;
constexpr int kRadioCoverTarjeta = 8;
constexpr int kAltoCarruselArtistas = 190;
constexpr int kAnchoArtista = 120;
constexpr int kAltoCarruselObras = 210;
constexpr int kAnchoObra = 140;
constexpr int kHistorialInicio = 20;
constexpr int kEspacioFinal = 32;

const QString kOrigenRecientes = QStringLiteral("Escuchado recientemente");

// ---------------------------------------------------------------------------
// Where the home screen leads. Screens that are not there yet open as plain
// titled pages.

void abrir(QWidget* pagina) {
    AppNav::abrir(pagina);
}

QWidget* paginaPerfil(const User& u) {
    // Profile links already lead to the profile page (a plain titled page
    // until that screen exists); the avatar goes the same way.
    DestinoEnlace d;
    d.tipo = DestinoEnlace::Tipo::Usuario;
    d.usuario = u.username;
    if (auto& gancho = ganchoPaginaEnlace())
        if (QWidget* w = gancho(d)) return w;
    return new PaginaSimple(u.displayName);
}
QWidget* paginaAjustes() {
    return new PaginaSimple(QStringLiteral("Ajustes"));
}
QWidget* paginaHistorial() {
    return new PaginaSimple(kOrigenRecientes);
}
QWidget* paginaFavoritas() {
    return new PaginaSimple(QStringLiteral("Tus favoritas"));
}
QWidget* paginaExplorarPlaylists() {
    return new PaginaSimple(QStringLiteral("Playlists de la comunidad"));
}
QWidget* paginaResumen() {
    return new PaginaSimple(QStringLiteral("Tu resumen"));
}
QWidget* paginaPlaylist(const Playlist& p) {
    return new PantallaPlaylist(p.id);
}
QWidget* paginaAlbum(const Album& a) {
    return new PantallaAlbum(a.id);
}
QWidget* paginaObra(const Work& w) {
    return new PantallaObra(w);
}
QWidget* paginaArtista(const QString& nombre) {
    return new PantallaArtista(nombre);
}
QWidget* paginaLista(const QString& titulo, const QList<Song>& canciones, const QColor& color) {
    return new PantallaLista(titulo, canciones, color);
}

// ---------------------------------------------------------------------------

QLabel* etiquetaTexto(const QString& texto, const QFont& fuente, const QColor& color, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// Draws `texto` wrapped in at most `lineas` lines inside `r`, the last one elided.
void textoEnLineas(QPainter& p, const QRectF& r, const QString& texto, const QFont& fuente, int lineas,
                   Qt::Alignment vertical = Qt::AlignVCenter) {
    QTextLayout capa(texto, fuente);
    capa.beginLayout();
    QList<QTextLine> hechas;
    const QFontMetricsF fm(fuente);
    while (hechas.size() < lineas) {
        QTextLine l = capa.createLine();
        if (!l.isValid()) break;
        l.setLineWidth(r.width());
        hechas.append(l);
    }
    capa.endLayout();
    if (hechas.isEmpty()) return;
    const double alto = hechas.size() * fm.lineSpacing();
    double y = r.top();
    if (vertical & Qt::AlignVCenter) y = r.top() + (r.height() - alto) / 2;
    p.setFont(fuente);
    for (qsizetype i = 0; i < hechas.size(); ++i) {
        const QTextLine& l = hechas.at(i);
        QString parte = texto.mid(l.textStart(), i + 1 == hechas.size() ? -1 : l.textLength());
        if (i + 1 == hechas.size()) parte = fm.elidedText(parte.trimmed(), Qt::ElideRight, r.width());
        p.drawText(QRectF(r.left(), y, r.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   parte.trimmed());
        y += fm.lineSpacing();
    }
}

// Something that reacts to a tap (click, Enter, Space) and, optionally, to a
// long press or a right click.
class Pulsable : public QWidget {
public:
    explicit Pulsable(QWidget* padre = nullptr) : QWidget(padre) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        accesibleComoBoton(this);
        _larga.setSingleShot(true);
        _larga.setInterval(kPulsacionLarga);
        QObject::connect(&_larga, &QTimer::timeout, this, [this] {
            _largaHecha = true;
            if (alMenu) alMenu();
        });
    }
    std::function<void()> alTocar;
    std::function<void()> alMenu;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
        _largaHecha = false;
        if (alMenu) _larga.start();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
        _larga.stop();
        if (!_largaHecha && rect().contains(e->position().toPoint()) && alTocar) alTocar();
    }
    void contextMenuEvent(QContextMenuEvent*) override {
        if (alMenu) alMenu();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
            alTocar) {
            alTocar();
            return;
        }
        if (e->key() == Qt::Key_Menu && alMenu) {
            alMenu();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void enterEvent(QEnterEvent* e) override {
        QWidget::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override {
        QWidget::leaveEvent(e);
        _larga.stop();
        update();
    }
    bool encima() const { return underMouse(); }

private:
    QTimer _larga;
    bool _largaHecha = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Header

class inicio::Cabecera : public QWidget {
public:
    Cabecera(const std::optional<User>& usuario, QString saludo, QWidget* padre) : QWidget(padre) {
        setObjectName(QStringLiteral("cabeceraInicio"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(theme::kEspacioL, theme::kEspacioXl, theme::kEspacioS, theme::kEspacioS);
        h->setSpacing(theme::kEspacioM);
        _conSesion = usuario.has_value();
        if (usuario) {
            auto* av =
                new Avatar(std::nullopt, usuario->avatar, inicialDe(usuario->displayName), kAvatar, this);
            av->setFixedSize(kAvatar, kAvatar);
            av->setCursor(Qt::PointingHandCursor);
            accesibleComoBoton(av);
            av->setToolTip(QStringLiteral("Tu perfil"));
            av->setAccessibleName(QStringLiteral("Tu perfil"));
            av->installEventFilter(this);
            _avatar = av;
            _usuario = *usuario;
            h->addWidget(av);
        }
        QFont grande = theme::fuente(kTamSaludo, QFont::Black);
        _unaLinea = etiquetaTexto({}, grande, theme::kTexto, this);
        _unaLinea->setObjectName(QStringLiteral("saludoUnaLinea"));
        _unaLinea->setMinimumWidth(1);
        auto* dos = new QWidget(this);
        auto* v = new QVBoxLayout(dos);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        _saludoPequeno =
            etiquetaTexto({}, theme::fuente(kTamSaludoPequeno, QFont::Medium), theme::kTextoTenue, dos);
        _saludoPequeno->setObjectName(QStringLiteral("saludoPequeno"));
        _nombre = etiquetaTexto(usuario ? usuario->displayName : QString(),
                                theme::fuente(kTamNombre, QFont::Black), theme::kTexto, dos);
        _nombre->setObjectName(QStringLiteral("nombreGrande"));
        _nombre->setMinimumWidth(1);
        v->addWidget(_saludoPequeno);
        v->addWidget(_nombre);
        _dosLineas = dos;
        h->addWidget(_unaLinea, 1);
        h->addWidget(_dosLineas, 1);

        // The notifications bell goes here once it exists; the slot keeps its place.
        _ranura = new QWidget(this);
        _ranura->setObjectName(QStringLiteral("ranuraNotificaciones"));
        _ranura->setVisible(_conSesion);
        auto* r = new QHBoxLayout(_ranura);
        r->setContentsMargins(0, 0, 0, 0);
        h->addWidget(_ranura);

        auto* ajustes = botonIcono(QStringLiteral("settings"), QStringLiteral("Ajustes"), this);
        ajustes->setObjectName(QStringLiteral("botonAjustes"));
        QObject::connect(ajustes, &QToolButton::clicked, this, [] { abrir(paginaAjustes()); });
        h->addWidget(ajustes);
        ponerSaludo(std::move(saludo));
        ajustar(kAnchoUnaLinea);
    }

    void ponerSaludo(QString saludo) {
        _saludo = std::move(saludo);
        _unaLinea->setText(_conSesion ? QStringLiteral("%1, %2").arg(_saludo, _usuario.displayName)
                                      : _saludo);
        _saludoPequeno->setText(_saludo);
    }
    QString saludo() const { return _saludo; }

    void ajustar(int anchoVentana) {
        const bool una = inicio::cabeceraEnUnaLinea(_conSesion, anchoVentana);
        _unaLinea->setVisible(una);
        _dosLineas->setVisible(!una);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == _avatar && e->type() == QEvent::MouseButtonRelease) {
            abrir(paginaPerfil(_usuario));
            return true;
        }
        return QWidget::eventFilter(o, e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, theme::alfa(kColorCabecera, kOpacidadCabecera));
        g.setColorAt(1, theme::alfa(theme::kFondo, 0));
        p.fillRect(rect(), g);
    }

private:
    bool _conSesion = false;
    User _usuario;
    QString _saludo;
    QWidget* _avatar = nullptr;
    QLabel* _unaLinea;
    QWidget* _dosLineas;
    QLabel* _saludoPequeno;
    QLabel* _nombre;
    QWidget* _ranura;
};

namespace {

// ---------------------------------------------------------------------------
// Quick actions

class Chip : public Pulsable {
public:
    Chip(QString icono, QString texto, QColor color, QWidget* padre)
        : Pulsable(padre), _icono(std::move(icono)), _texto(std::move(texto)), _color(color) {
        setAccessibleName(_texto);
        const QFontMetrics fm(fuente());
        setFixedSize(theme::kEspacioL + kIconoChip + theme::kEspacioS + fm.horizontalAdvance(_texto) +
                         theme::kEspacioL + 2,
                     kAltoChip);
        _girador = new Girador(this, kIconoChip, theme::kAcento, 2.2, 900);
        _girador->setGeometry(theme::kEspacioL, (kAltoChip - kIconoChip) / 2, kIconoChip, kIconoChip);
        _girador->hide();
    }
    void ponerOcupado(bool si) {
        _girador->setVisible(si);
        update();
    }
    bool ocupado() const { return _girador->isVisible(); }
    QString texto() const { return _texto; }

protected:
    static QFont fuente() { return theme::fuente(theme::Estilo::EtiquetaMedia); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(encima() ? theme::mezcla(theme::kSuperficieAlta, theme::kTexto, 0.06)
                            : theme::kSuperficieAlta);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        if (hasFocus()) {
            p.setPen(QPen(theme::alfa(theme::kTexto, 0.5), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0 - 1, height() / 2.0 - 1);
        }
        const QRectF ic(theme::kEspacioL, (height() - kIconoChip) / 2.0, kIconoChip, kIconoChip);
        if (!ocupado()) pintarIcono(p, ic, _icono, kIconoChip, _color);
        p.setPen(theme::kTexto);
        p.setFont(fuente());
        p.drawText(QRectF(ic.right() + theme::kEspacioS, 0, width(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, _texto);
    }

private:
    QString _icono, _texto;
    QColor _color;
    Girador* _girador;
};

}  // namespace

// The chip row. It outlives rebuilds of the page, so a surprise that is
// running keeps its mark and its notice.
class inicio::Atajos : public QScrollArea {
public:
    Atajos(PantallaInicio* pantalla, Contexto ctx) : QScrollArea(nullptr), _pantalla(pantalla), _ctx(ctx) {
        setObjectName(QStringLiteral("atajosInicio"));
        setFixedHeight(kAltoAtajos);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        new RuedaHorizontal(this);
        auto* fila = new QWidget;
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(theme::kEspacioL, (kAltoAtajos - kAltoChip) / 2, theme::kEspacioL,
                              (kAltoAtajos - kAltoChip) / 2);
        h->setSpacing(theme::kEspacioS);
        _sorpresa = new Chip(QStringLiteral("casino"), QStringLiteral("Sorpréndeme"), theme::kAmbar, fila);
        _sorpresa->alTocar = [this] { sorprender(); };
        auto* top =
            new Chip(QStringLiteral("leaderboard"), QStringLiteral("Lo más escuchado"), theme::kAcento, fila);
        top->alTocar = [] { AppNav::cambiarPestana(3); };
        auto* historial =
            new Chip(QStringLiteral("history"), QStringLiteral("Historial"), theme::kAzul, fila);
        historial->alTocar = [] { abrir(paginaHistorial()); };
        _descargas = new Chip(QStringLiteral("download_done"), QStringLiteral("Mezclar descargas"),
                              theme::kVerde, fila);
        _descargas->alTocar = [this] {
            if (!_ctx.descargas || !_ctx.audio) return;
            const QList<Song> todas = _ctx.descargas->canciones();
            if (todas.isEmpty()) return;
            OpcionesLista o;
            o.mezclar = true;
            _ctx.audio->reproducirLista(todas, QStringLiteral("Descargas"), o);
        };
        auto* playlists =
            new Chip(QStringLiteral("queue_music"), QStringLiteral("Playlists"), theme::kGrisInactivo, fila);
        playlists->alTocar = [] { abrir(paginaExplorarPlaylists()); };
        for (QWidget* w :
             {static_cast<QWidget*>(_sorpresa), static_cast<QWidget*>(top), static_cast<QWidget*>(historial),
              static_cast<QWidget*>(_descargas), static_cast<QWidget*>(playlists)})
            h->addWidget(w);
        h->addStretch(1);
        setWidget(fila);
        refrescar();
    }

    void refrescar() {
        _descargas->setVisible(_ctx.descargas && !_ctx.descargas->canciones().isEmpty());
        widget()->adjustSize();
    }

    bool sorprendiendo() const { return _sorprendiendo; }

    QCoro::Task<> sorprender() {
        if (_sorprendiendo) co_return;
        _sorprendiendo = true;
        _sorpresa->ponerOcupado(true);
        QPointer<Atajos> yo(this);
        const inicio::Azar azar = _pantalla && _pantalla->azar ? _pantalla->azar : inicio::azarDelSistema();
        co_await inicio::sorprender(_pantalla, _ctx.audio, azar);
        if (!yo) co_return;
        _sorprendiendo = false;
        _sorpresa->ponerOcupado(false);
    }

private:
    QPointer<PantallaInicio> _pantalla;
    Contexto _ctx;
    Chip* _sorpresa;
    Chip* _descargas;
    bool _sorprendiendo = false;
};

namespace {

// ---------------------------------------------------------------------------
// Quick picks

class Rapido : public Pulsable {
public:
    Rapido(QWidget* imagen, QString titulo, QWidget* padre)
        : Pulsable(padre), _imagen(imagen), _titulo(std::move(titulo)) {
        setAccessibleName(_titulo);
        setToolTip(_titulo);
        if (_imagen) _imagen->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (!_imagen) return;
        _imagen->setGeometry(0, (height() - kLadoRapido) / 2, kLadoRapido, kLadoRapido);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath camino;
        camino.addRoundedRect(QRectF(rect()), kRadioRapido, kRadioRapido);
        p.fillPath(camino, encima() ? theme::mezcla(theme::kSuperficieAlta, theme::kTexto, 0.06)
                                    : theme::kSuperficieAlta);
        if (_imagen) {
            // Rounds the picture's outer corners with the tile's.
            QPainterPath mascara;
            mascara.addRoundedRect(QRectF(_imagen->geometry()).adjusted(0, 0, kRadioRapido, 0), kRadioRapido,
                                   kRadioRapido);
            _imagen->setMask(mascara.translated(-_imagen->pos()).toFillPolygon().toPolygon());
        }
        const int x = (_imagen ? _imagen->width() : 0) + theme::kEspacioM;
        p.setPen(theme::kTexto);
        QFont f = theme::fuente(theme::Estilo::EtiquetaMedia);
        f.setWeight(QFont::Bold);
        textoEnLineas(p, QRectF(x, 0, width() - x - theme::kEspacioS, height()), _titulo, f, 2);
        if (hasFocus()) {
            p.setPen(QPen(theme::alfa(theme::kTexto, 0.5), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadioRapido, kRadioRapido);
        }
    }

private:
    QWidget* _imagen;
    QString _titulo;
};

class IconoDegradado : public QWidget {
public:
    IconoDegradado(QString icono, QList<QColor> colores, QWidget* padre = nullptr)
        : QWidget(padre), _icono(std::move(icono)), _colores(std::move(colores)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
        for (qsizetype i = 0; i < _colores.size(); ++i)
            g.setColorAt(_colores.size() == 1 ? 0 : double(i) / double(_colores.size() - 1), _colores.at(i));
        p.fillRect(rect(), g);
        pintarIcono(p, QRectF(rect()), _icono, std::min(width(), height()) * 0.45, theme::kTexto);
    }

private:
    QString _icono;
    QList<QColor> _colores;
};

}  // namespace

// The grid of quick picks; it lays its tiles out itself from the window width.
class inicio::Rapidos : public QWidget {
public:
    explicit Rapidos(QWidget* padre = nullptr) : QWidget(padre) {
        setObjectName(QStringLiteral("rapidosInicio"));
    }

    void anadir(Rapido* r) {
        r->setParent(this);
        _tiles.append(r);
    }
    void ajustar(int anchoVentana) {
        _anchoVentana = std::max(1, anchoVentana);
        _colocar();
    }
    int columnas() const { return inicio::columnasRapidos(_anchoVentana); }
    int cuantos() const { return int(_tiles.size()); }
    int altoFila() const { return _altoFila; }

protected:
    void resizeEvent(QResizeEvent*) override { _colocar(); }

private:
    void _colocar() {
        const int c = columnas();
        const int espacio = theme::kEspacioS;
        const double ancho = (width() - espacio * (c - 1)) / double(c);
        // Width over height = (window width / columns) / 62.
        const double razon = (_anchoVentana / double(c)) / kAltoReferenciaRapido;
        // Never shorter than the picture: beside a sidebar the ratio alone
        // would cut it.
        _altoFila = std::max(kLadoRapido, int(std::round(ancho / razon)));
        for (int i = 0; i < _tiles.size(); ++i) {
            const int fila = i / c, col = i % c;
            const int x = int(std::round(col * (ancho + espacio)));
            const int x2 = int(std::round(col * (ancho + espacio) + ancho));
            _tiles[i]->setGeometry(x, fila * (_altoFila + espacio), x2 - x, _altoFila);
        }
        const int filas = int((_tiles.size() + c - 1) / c);
        const int alto = filas ? filas * _altoFila + (filas - 1) * espacio : 0;
        if (height() != alto) setFixedHeight(alto);
    }

    QList<Rapido*> _tiles;
    int _anchoVentana = 1000;
    int _altoFila = 0;
};

namespace {

// ---------------------------------------------------------------------------
// Song of the week

class CancionSemana : public Pulsable {
public:
    CancionSemana(const Song& s, const Contexto& ctx, QWidget* padre)
        : Pulsable(padre), _cancion(s), _ctx(ctx) {
        setObjectName(QStringLiteral("cancionSemana"));
        setAccessibleName(QStringLiteral("Canción de la semana: %1, %2").arg(s.title, s.subtitle()));
        const std::optional<Color> c = colorHex(s.color);
        _color = c ? QColor::fromRgba(c->rgba()) : kColorSemanaPorDefecto;
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(theme::kEspacioL, theme::kEspacioL, theme::kEspacioL + theme::kEspacioXs,
                              theme::kEspacioL);
        h->setSpacing(theme::kEspacioL);
        auto* cover = Cover::song(s, kCoverSemana, ctx, kRadioCoverSemana, this);
        cover->setFixedSize(kCoverSemana, kCoverSemana);
        auto* sombra = new QGraphicsDropShadowEffect(cover);
        sombra->setBlurRadius(24);
        sombra->setOffset(0, 8);
        sombra->setColor(kSombraSemana);
        cover->setGraphicsEffect(sombra);
        h->addWidget(cover);
        auto* v = new QVBoxLayout;
        v->setSpacing(theme::kEspacioXs);
        v->addStretch(1);
        auto* marca = new QWidget(this);
        auto* mh = new QHBoxLayout(marca);
        mh->setContentsMargins(0, 0, 0, 0);
        mh->setSpacing(theme::kEspacioXs);
        auto* chispa = new QLabel(marca);
        chispa->setPixmap(
            pixmapIcono(QStringLiteral("auto_awesome"), 14, theme::kAmbar, devicePixelRatioF()));
        mh->addWidget(chispa);
        QFont fe = theme::fuente(theme::Estilo::EtiquetaPequena);
        fe.setWeight(QFont::ExtraBold);
        fe.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        mh->addWidget(etiquetaTexto(QStringLiteral("CANCIÓN DE LA SEMANA"), fe,
                                    theme::alfa(theme::kTexto, 0.8), marca));
        mh->addStretch(1);
        v->addWidget(marca);
        _titulo = etiquetaTexto(s.title, theme::fuente(theme::Estilo::TitularPequeno), theme::kTexto, this);
        QFont ft = _titulo->font();
        ft.setWeight(QFont::Black);
        _titulo->setFont(ft);
        _titulo->setWordWrap(true);
        _titulo->setMaximumHeight(QFontMetrics(ft).lineSpacing() * 2 + 2);
        v->addWidget(_titulo);
        v->addWidget(etiquetaTexto(s.subtitle(), theme::fuente(theme::Estilo::Cuerpo),
                                   theme::alfa(theme::kTexto, 0.75), this));
        v->addStretch(1);
        h->addLayout(v, 1);
        auto* play = new BotonPlay([this] { tocar(); }, kPlaySemana, false, this);
        h->addWidget(play, 0, Qt::AlignVCenter);
        alTocar = [this] { tocar(); };
        alMenu = [this] { menuCancion(this, QCursor::pos(), _cancion); };
    }

    void tocar() {
        if (_ctx.audio) _ctx.audio->reproducirCancion(_cancion, QStringLiteral("Canción de la semana"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
        g.setColorAt(0, theme::alfa(_color, 0.9));
        g.setColorAt(0.5, theme::alfa(theme::kVioleta, 0.7));
        g.setColorAt(1, theme::kSuperficieAlta);
        QPainterPath c;
        c.addRoundedRect(QRectF(rect()), kRadioSemana, kRadioSemana);
        p.fillPath(c, g);
        if (encima()) p.fillPath(c, theme::kHover);
    }

private:
    Song _cancion;
    Contexto _ctx;
    QColor _color;
    QLabel* _titulo;
};

// ---------------------------------------------------------------------------
// A wide card: icon, title and line, a trailing icon (summary banner, podcast).

class Banda : public Pulsable {
public:
    struct Opciones {
        QString icono;
        QColor colorIcono;
        QString titulo;
        QString linea;
        QString iconoFinal;
        std::optional<QLinearGradient> degradado;  // none: the dark surface
    };
    Banda(Opciones o, QWidget* padre) : Pulsable(padre), _o(std::move(o)) {
        setAccessibleName(_o.titulo + QStringLiteral(", ") + _o.linea);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(theme::kEspacioL, theme::kEspacioL, theme::kEspacioL, theme::kEspacioL);
        h->setSpacing(theme::kEspacioM + theme::kEspacioXs);
        auto* ic = new QLabel(this);
        ic->setPixmap(pixmapIcono(_o.icono, 30, _o.colorIcono, devicePixelRatioF()));
        h->addWidget(ic);
        auto* v = new QVBoxLayout;
        v->setSpacing(2);
        QFont ft = theme::fuente(theme::Estilo::TituloMedio);
        ft.setWeight(QFont::ExtraBold);
        v->addWidget(etiquetaTexto(_o.titulo, ft, theme::kTexto, this));
        auto* l = etiquetaTexto(_o.linea, theme::fuente(theme::Estilo::CuerpoPequeno),
                                _o.degradado ? theme::alfa(theme::kTexto, 0.85) : theme::kTextoTenue, this);
        l->setWordWrap(true);
        v->addWidget(l);
        h->addLayout(v, 1);
        auto* fin = new QLabel(this);
        fin->setPixmap(pixmapIcono(_o.iconoFinal, _o.degradado ? 32 : 20,
                                   _o.degradado ? theme::kTexto : theme::kTextoTenue, devicePixelRatioF()));
        h->addWidget(fin);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath c;
        c.addRoundedRect(QRectF(rect()), kRadioBanner, kRadioBanner);
        if (_o.degradado) {
            QLinearGradient g = *_o.degradado;
            g.setStart(0, 0);
            g.setFinalStop(width(), height());
            p.fillPath(c, g);
        } else {
            p.fillPath(c, theme::kSuperficieAlta);
        }
        if (encima()) p.fillPath(c, theme::kHover);
    }

private:
    Opciones _o;
};

QWidget* conMargen(QWidget* w, int izq, int arriba, int der, int abajo) {
    auto* caja = new QWidget;
    auto* v = new QVBoxLayout(caja);
    v->setContentsMargins(izq, arriba, der, abajo);
    v->addWidget(w);
    return caja;
}

QWidget* titular(const QString& texto, std::function<void()> verTodo = {}) {
    return conMargen(new Titular(texto, std::move(verTodo)), theme::kEspacioL, theme::kEspacioXl,
                     theme::kEspacioL, theme::kEspacioXs);
}

QWidget* carrusel(int cuantos, int anchoImagen, int alto, Carrusel::Hacer hacer) {
    auto* c = new Carrusel(cuantos, anchoImagen + theme::kEspacioL, alto, std::move(hacer));
    return conMargen(c, theme::kEspacioS, 0, theme::kEspacioS, 0);
}

}  // namespace

// ---------------------------------------------------------------------------

PantallaInicio::PantallaInicio(Contexto ctx, QWidget* padre)
    : QWidget(padre), _ctx(ctx), _pila(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("pantallaInicio"));
    reloj = [] { return QTime::currentTime(); };
    azar = inicio::azarDelSistema();
    _area = new QScrollArea(this);
    _area->setObjectName(QStringLiteral("paginaInicio"));
    _area->setFrameShape(QFrame::NoFrame);
    _area->setWidgetResizable(true);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setStyleSheet(QStringLiteral("QScrollArea#paginaInicio { background: transparent; }"));
    _area->viewport()->setAutoFillBackground(false);
    QPointer<PantallaInicio> yo(this);
    ScrollRaton::conRefresco(_area, [yo]() -> QCoro::Task<> {
        if (yo) co_await yo->refrescar();
    });
    _pila->addWidget(_area);
    _atajos = new inicio::Atajos(this, _ctx);

    connect(&Portada::i(), &Portada::cambio, this, [this] {
        ++_generacionPortada;
        _programar();
    });
    connect(&Preferencias::i(), &Preferencias::cambio, this, &PantallaInicio::_programar);
    if (_ctx.sesion) connect(_ctx.sesion, &Session::cambio, this, &PantallaInicio::_programar);
    if (_ctx.descargas) {
        connect(_ctx.descargas, &Downloads::cambio, this, [this] { _atajos->refrescar(); });
    }
    // The greeting follows the clock while the screen stays open.
    auto* minuto = new QTimer(this);
    minuto->setInterval(60 * 1000);
    connect(minuto, &QTimer::timeout, this, &PantallaInicio::actualizarSaludo);
    minuto->start();
    reconstruir();
}

PantallaInicio::~PantallaInicio() {
    // The chip row may sit in no page at all (error or loading state).
    if (_atajos && !_atajos->parent()) delete _atajos;
}

QString PantallaInicio::saludo() const {
    return _cabecera ? _cabecera->saludo() : QString();
}

void PantallaInicio::actualizarSaludo() {
    if (_cabecera) _cabecera->ponerSaludo(inicio::saludo(reloj().hour()));
}

bool PantallaInicio::sorprendiendo() const {
    return _atajos && _atajos->sorprendiendo();
}

QCoro::Task<> PantallaInicio::sorprender() {
    if (_atajos) co_await _atajos->sorprender();
}

int PantallaInicio::columnasRapidos() const {
    return _rapidos ? _rapidos->columnas() : 0;
}

int PantallaInicio::altoRapido() const {
    return _rapidos ? _rapidos->altoFila() : 0;
}

int PantallaInicio::cuantosRapidos() const {
    return _rapidos ? _rapidos->cuantos() : 0;
}

QCoro::Task<> PantallaInicio::refrescar() {
    QPointer<PantallaInicio> yo(this);
    Session* sesion = _ctx.sesion;
    co_await Portada::i().cargar();
    if (!yo || !sesion) co_return;
    try {
        co_await sesion->refrescarBiblioteca();
    } catch (...) {
        // A library that could not refresh keeps what it had; the feed is what this pull was for.
    }
}

void PantallaInicio::_programar() {
    if (_pendiente) return;
    _pendiente = true;
    QTimer::singleShot(0, this, [this] {
        if (_pendiente) reconstruir();
    });
}

int PantallaInicio::_anchoVentana() const {
    const QWidget* v = window();
    return v ? v->width() : width();
}

QByteArray PantallaInicio::_firma() const {
    // Everything the page is built from; an unchanged signature needs no rebuild.
    QByteArray firma;
    QDataStream d(&firma, QIODevice::WriteOnly);
    const Portada& portada = Portada::i();
    d << _generacionPortada << portada.datos().has_value() << portada.error().value_or(QString());
    const Session* s = _ctx.sesion;
    const bool conSesion = s && s->conectado();
    d << conSesion;
    if (conSesion) {
        const User& u = *s->usuario();
        d << u.id << u.username << u.displayName << u.avatar.value_or(QString());
        for (const Playlist& p : s->mias().mid(0, kPlaylistsRapidas))
            d << p.id << p.title << p.cover.value_or(QString()) << p.mosaic;
    } else {
        for (const Song& c : Preferencias::i().historial().mid(0, kHistorialInicio))
            d << c.id << c.title << c.subtitle() << c.cover.value_or(QString());
    }
    d << Preferencias::i().artistas();
    return firma;
}

void PantallaInicio::reconstruir() {
    _pendiente = false;
    const QByteArray firma = _firma();
    if (firma == _firmaVista && _estado != Estado::Cargando) return;
    _firmaVista = firma;
    _construir();
}

void PantallaInicio::_construir() {
    const Portada& portada = Portada::i();
    if (!portada.datos()) {
        if (_pagina) {
            _atajos->setParent(nullptr);
            _area->takeWidget()->deleteLater();
            _pagina = nullptr;
        }
        _cabecera = nullptr;
        _rapidos = nullptr;
        if (portada.error()) {
            _estado = Estado::Error;
            if (_error) _error->deleteLater();
            // Centred in the page, as every other load error is.
            _error = new QWidget(this);
            auto* v = new QVBoxLayout(_error);
            v->addStretch(1);
            v->addWidget(new ErrorReintentar(
                             *portada.error(), [] { Portada::i().cargar(); }, _error),
                         0, Qt::AlignCenter);
            v->addStretch(1);
            _pila->addWidget(_error);
            _pila->setCurrentWidget(_error);
        } else {
            _estado = Estado::Cargando;
            if (!_cargando) {
                _cargando = new QWidget(this);
                auto* v = new QVBoxLayout(_cargando);
                v->addWidget(new Girador(_cargando, 36, theme::kAcento, 3.5, 1000), 0, Qt::AlignCenter);
                _pila->addWidget(_cargando);
            }
            _pila->setCurrentWidget(_cargando);
        }
        return;
    }

    // Swapping the page keeps the scroll position and paints once, at the end.
    QScrollBar* barra = _area->verticalScrollBar();
    const int posicion = barra->value();
    setUpdatesEnabled(false);
    _atajos->setParent(nullptr);
    QWidget* nueva = _contenido();
    QWidget* vieja = _area->takeWidget();
    _area->setWidget(nueva);
    _pagina = nueva;
    if (vieja) vieja->deleteLater();
    _estado = Estado::Contenido;
    _pila->setCurrentWidget(_area);
    if (_error) {
        _error->deleteLater();
        _error = nullptr;
    }
    _ajustarAncho();
    if (auto* capa = nueva->layout()) capa->activate();
    nueva->resize(_area->viewport()->width(), nueva->heightForWidth(_area->viewport()->width()) > 0
                                                  ? nueva->heightForWidth(_area->viewport()->width())
                                                  : nueva->sizeHint().height());
    barra->setValue(posicion);
    setUpdatesEnabled(true);
}

QWidget* PantallaInicio::_contenido() {
    const HomeData& datos = *Portada::i().datos();
    const Preferencias& prefs = Preferencias::i();
    const std::optional<User> usuario =
        _ctx.sesion && _ctx.sesion->conectado() ? _ctx.sesion->usuario() : std::optional<User>();
    const bool conSesion = usuario.has_value();
    const Contexto ctx = _ctx;
    MusicHandler* audio = _ctx.audio;
    QPointer<PantallaInicio> yo(this);

    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("contenidoInicio"));
    auto* v = new QVBoxLayout(pagina);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // 1. Header.
    _cabecera = new inicio::Cabecera(usuario, inicio::saludo(reloj().hour()), pagina);
    v->addWidget(_cabecera);

    // 2. Quick actions.
    _atajos->refrescar();
    v->addWidget(_atajos);

    // 3. Quick picks.
    _rapidos = nullptr;
    if (conSesion) {
        auto* r = new inicio::Rapidos;
        _rapidos = r;
        auto* fav =
            new Rapido(new IconoDegradado(QStringLiteral("favorite"), {theme::kAcento, theme::kVioleta}),
                       QStringLiteral("Tus favoritas"), r);
        fav->alTocar = [] { abrir(paginaFavoritas()); };
        r->anadir(fav);
        for (const Playlist& p : _ctx.sesion->mias().mid(0, kPlaylistsRapidas)) {
            auto* t = new Rapido(new Mosaico(p, kLadoRapido, 0), p.title, r);
            t->alTocar = [p] { abrir(paginaPlaylist(p)); };
            r->anadir(t);
        }
        QList<Song> recientes;
        for (const HomeSection& s : datos.sections)
            if (s.id == QLatin1String("recent")) recientes += s.songs;
        recientes = recientes.mid(0, kRecientesRapidas);
        for (int i = 0; i < recientes.size() && r->cuantos() < kRapidosMax; ++i) {
            auto* t = new Rapido(Cover::song(recientes.at(i), kLadoRapido, ctx, 0), recientes.at(i).title, r);
            t->alTocar = [recientes, i, audio] {
                OpcionesLista o;
                o.inicio = i;
                if (audio) audio->reproducirLista(recientes, kOrigenRecientes, o);
            };
            t->alMenu = [t, c = recientes.at(i)] { menuCancion(t, QCursor::pos(), c); };
            r->anadir(t);
        }
        v->addWidget(conMargen(r, theme::kEspacioL, theme::kEspacioS, theme::kEspacioL, 0));
    }

    // A carousel of songs played as one list.
    auto canciones = [ctx, audio](QList<Song> lista, QString origen) {
        const int n = int(lista.size());
        return carrusel(n, kAnchoTarjeta, kAltoCarrusel, [lista, origen, ctx, audio](int i) -> QWidget* {
            const Song& s = lista.at(i);
            auto reproducir = [lista, origen, audio, i] {
                OpcionesLista o;
                o.inicio = i;
                if (audio) audio->reproducirLista(lista, origen, o);
            };
            Tarjeta::Opciones o;
            o.titulo = s.title;
            o.subtitulo = s.subtitle();
            o.alTocar = reproducir;
            o.alReproducir = reproducir;
            o.anchoImagen = kAnchoTarjeta;
            o.lineasSubtitulo = 2;
            // The menu opens on the card, which exists only once the options are made.
            auto ancla = std::make_shared<QPointer<QWidget>>();
            o.alMenu = [ancla, s] {
                if (*ancla) menuCancion(*ancla, QCursor::pos(), s);
            };
            auto* t = new Tarjeta(Cover::song(s, kAnchoTarjeta, ctx, kRadioCoverTarjeta), o);
            *ancla = t;
            return t;
        });
    };

    // 4. Local history, signed out.
    if (!conSesion && !prefs.historial().isEmpty()) {
        v->addWidget(titular(QStringLiteral("Seguir escuchando"), [] { abrir(paginaHistorial()); }));
        v->addWidget(canciones(prefs.historial().mid(0, kHistorialInicio), kOrigenRecientes));
    }

    // 5. Song of the week.
    if (datos.songOfWeek) {
        v->addWidget(conMargen(new CancionSemana(*datos.songOfWeek, ctx, nullptr), theme::kEspacioL,
                               theme::kEspacioXl, theme::kEspacioL, 0));
    }

    // 6. Mixes.
    {
        const QList<inicio::Mix> mixes = inicio::construirMixes(
            datos, conSesion, inicio::azarDelDia(QDate::currentDate().day()),
            [](QList<Song>& l) { std::shuffle(l.begin(), l.end(), *QRandomGenerator::global()); });
        v->addWidget(titular(QStringLiteral("Tus mixes")));
        v->addWidget(
            carrusel(int(mixes.size()), kAnchoTarjeta, kAltoCarrusel, [mixes, ctx, audio, yo](int i) {
                const inicio::Mix& m = mixes.at(i);
                auto tocar = [m, audio, yo] { inicio::sonar(yo, m, audio); };
                Tarjeta::Opciones o;
                o.titulo = m.titulo;
                o.subtitulo = m.subtitulo;
                o.alTocar = tocar;
                o.alReproducir = tocar;
                o.anchoImagen = kAnchoTarjeta;
                return new Tarjeta(new inicio::PortadaMix(m, ctx), o);
            }));
    }

    // 7. Summary banner.
    if (conSesion) {
        QLinearGradient g;
        g.setColorAt(0, theme::kAcento);
        g.setColorAt(theme::kParadaVioleta, theme::kVioleta);
        g.setColorAt(1, theme::kAzul);
        auto* b = new Banda({QStringLiteral("auto_awesome"), theme::kTexto, QStringLiteral("Tu resumen"),
                             QStringLiteral("Tus minutos, tu canción número 1 y tu racha, en historias"),
                             QStringLiteral("play_circle"), g},
                            nullptr);
        b->setObjectName(QStringLiteral("bannerResumen"));
        b->alTocar = [] { abrir(paginaResumen()); };
        v->addWidget(conMargen(b, theme::kEspacioL, theme::kEspacioXl, theme::kEspacioL, 0));
    }

    // 8. Followed artists.
    if (!prefs.artistas().isEmpty()) {
        const QStringList artistas = prefs.artistas();
        v->addWidget(titular(QStringLiteral("Tus artistas")));
        v->addWidget(carrusel(int(artistas.size()), kAnchoArtista, kAltoCarruselArtistas, [artistas](int i) {
            const QString nombre = artistas.at(i);
            Tarjeta::Opciones o;
            o.titulo = nombre;
            o.subtitulo = QStringLiteral("Artista");
            o.alTocar = [nombre] { abrir(paginaArtista(nombre)); };
            o.anchoImagen = kAnchoArtista;
            o.redonda = true;
            return new Tarjeta(new inicio::PortadaArtista(nombre), o);
        }));
    }

    // 9. Feed sections.
    for (const HomeSection& s : datos.sections) {
        const QString titulo = s.title;
        const QList<Song> lista = s.songs;
        const QColor color = inicio::colorSeccion(s.id);
        v->addWidget(titular(titulo, [titulo, lista, color] { abrir(paginaLista(titulo, lista, color)); }));
        v->addWidget(canciones(lista, titulo));
    }

    // 10. Community playlists.
    if (!datos.playlists.isEmpty()) {
        const QList<Playlist> playlists = datos.playlists;
        v->addWidget(titular(QStringLiteral("Playlists de la comunidad")));
        v->addWidget(
            carrusel(int(playlists.size()), kAnchoTarjeta, kAltoCarrusel, [playlists, audio, yo](int i) {
                const Playlist& p = playlists.at(i);
                Tarjeta::Opciones o;
                o.titulo = p.title;
                o.subtitulo = QStringLiteral("De %1 · %2 canciones")
                                  .arg(p.owner.value_or(QStringLiteral("alguien")))
                                  .arg(p.songCount);
                o.alTocar = [p] { abrir(paginaPlaylist(p)); };
                const qint64 id = p.id;
                o.alReproducir = [id, audio, yo] { PantallaInicio::_reproducirPlaylist(yo, id, audio); };
                o.anchoImagen = kAnchoTarjeta;
                o.lineasSubtitulo = 2;
                return new Tarjeta(new Mosaico(p, kAnchoTarjeta, kRadioCoverTarjeta), o);
            }));
    }

    // 11. Albums.
    if (!datos.albums.isEmpty()) {
        const QList<Album> albumes = datos.albums;
        v->addWidget(titular(QStringLiteral("Álbumes")));
        v->addWidget(carrusel(int(albumes.size()), kAnchoTarjeta, kAltoCarrusel, [albumes](int i) {
            const Album& a = albumes.at(i);
            QStringList partes;
            if (a.year) partes << QString::number(*a.year);
            partes << QStringLiteral("%1 canciones").arg(a.songCount);
            Tarjeta::Opciones o;
            o.titulo = a.title;
            o.subtitulo = partes.join(QStringLiteral(" · "));
            o.alTocar = [a] { abrir(paginaAlbum(a)); };
            o.anchoImagen = kAnchoTarjeta;
            Cover::Opciones c;
            c.direccion = a.cover;
            c.lado = kAnchoTarjeta;
            c.radio = kRadioCoverTarjeta;
            c.icono = QStringLiteral("album");
            return new Tarjeta(new Cover(c), o);
        }));
    }

    // 12. Works.
    if (!datos.works.isEmpty()) {
        const QList<Work> obras = datos.works;
        v->addWidget(titular(QStringLiteral("Por obra")));
        v->addWidget(carrusel(int(obras.size()), kAnchoObra, kAltoCarruselObras, [obras](int i) {
            const Work& w = obras.at(i);
            Tarjeta::Opciones o;
            o.titulo = w.name;
            o.subtitulo = QStringLiteral("%1 canciones").arg(w.songCount);
            o.alTocar = [w] { abrir(paginaObra(w)); };
            o.anchoImagen = kAnchoObra;
            o.redonda = true;
            Cover::Opciones c;
            c.direccion = w.cover;
            c.lado = kAnchoObra;
            c.radio = kAnchoObra / 2.0;
            c.icono = QStringLiteral("music_note");
            if (const auto col = colorHex(w.color)) c.tinte = QColor::fromRgba(col->rgba());
            return new Tarjeta(new Cover(c), o);
        }));
    }

    // 13. Podcast.
    {
        auto* b =
            new Banda({QStringLiteral("podcasts"), theme::kAmbar, QStringLiteral("Lunavox Podcast"),
                       QStringLiteral("Se escucha en la web"), QStringLiteral("open_in_new"), std::nullopt},
                      nullptr);
        b->setObjectName(QStringLiteral("podcastEnLaWeb"));
        b->alTocar = [] {
            if (auto* abridor = plataforma::servicio<plataforma::AbridorUrl>())
                abridor->abrir(QUrl(sitio::origen() + QStringLiteral("/podcast")));
        };
        v->addWidget(conMargen(b, theme::kEspacioL, theme::kEspacioXl, theme::kEspacioL, 0));
    }

    // 14.
    v->addSpacing(kEspacioFinal);
    v->addStretch(1);
    return pagina;
}

QCoro::Task<> PantallaInicio::_reproducirPlaylist(QPointer<PantallaInicio> pantalla, qint64 id,
                                                  MusicHandler* audio) {
    try {
        const PlaylistConCanciones p = co_await Api::i().playlist(id);
        if (!pantalla) co_return;
        if (audio)
            co_await audio->reproducirLista(p.songs, QStringLiteral("Playlist «%1»").arg(p.playlist.title));
    } catch (const ApiError& e) {
        if (pantalla) aviso(pantalla, e.mensaje);
    } catch (const std::exception& e) {
        qDebug() << "La playlist no se pudo leer:" << e.what();
    }
}

void PantallaInicio::_ajustarAncho() {
    const int ancho = _anchoVentana();
    if (_cabecera) _cabecera->ajustar(ancho);
    if (_rapidos) _rapidos->ajustar(ancho);
}

void PantallaInicio::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    _vigilarVentana();
    _ajustarAncho();
}

void PantallaInicio::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _ajustarAncho();
}

void PantallaInicio::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ParentChange) _vigilarVentana();
}

void PantallaInicio::_vigilarVentana() {
    QWidget* v = window();
    if (v == _ventana) return;
    if (_ventana) _ventana->removeEventFilter(this);
    _ventana = v;
    if (_ventana && _ventana != this) _ventana->installEventFilter(this);
}

bool PantallaInicio::eventFilter(QObject* o, QEvent* e) {
    if (o == _ventana && e->type() == QEvent::Resize) _ajustarAncho();
    return QWidget::eventFilter(o, e);
}

}  // namespace lunavox::ui
