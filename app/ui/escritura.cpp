/*
 * Keeps a text field within its character limit and as high as its wrapped lines, and draws a send
 * button that turns busy. Each text change first cuts the text and then measures it, so the height
 * fits what remains. Resizes and layout changes measure again, since a new width wraps the lines
 * differently. The field only announces `enviar`; whoever listens does the sending and switches
 * the button with `ponerOcupado`.
 */
#include "escritura.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

#include "theme.h"
#include "ui/componentes.h"
#include "ui/iconos.h"

namespace lunavox::ui {

namespace {
constexpr int kIconoEnviar = 20;
constexpr double kGrosorGirador = 2.2;
constexpr int kVueltaGirador = 900;
}  // namespace

// A surrogate pair counts once, so "a😀b" gives 3 although its `size()` is 4. A lone surrogate also
// counts as one.
int CampoCreciente::largo(const QString& texto) {
    int n = 0;
    for (int i = 0; i < texto.size(); ++i) {
        if (texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

// Walks the text with the same pair rule as `largo`, so a cut never splits a pair: "a😀b" cut to 2
// stops at index 3 and gives "a😀". Text within the limit comes back whole.
QString CampoCreciente::cortar(const QString& texto, int maximo) {
    int n = 0;
    for (int i = 0; i < texto.size(); ++i) {
        if (n == maximo) return texto.left(i);
        if (texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return texto;
}

CampoCreciente::CampoCreciente(int lineasMin, int lineasMax, int maximo, QWidget* padre)
    : QPlainTextEdit(padre), _min(lineasMin), _max(lineasMax), _maximo(maximo) {
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        _limitar();
        _ajustarAlto();
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { _ajustarAlto(); });
    _ajustarAlto();
}

// A lower limit cuts the text already in the field at once.
void CampoCreciente::ponerMaximo(int maximo) {
    _maximo = maximo;
    _limitar();
}

void CampoCreciente::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Only Shift is tested, so Enter on the keypad or with Ctrl also sends. The key does not reach
    // the base class, which would insert a line break.
    if (_enterEnvia && enter && !(e->modifiers() & Qt::ShiftModifier)) {
        emit enviar();
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void CampoCreciente::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    _ajustarAlto();
}

void CampoCreciente::_limitar() {
    if (_maximo <= 0) return;
    const QString t = toPlainText();
    if (largo(t) <= _maximo) return;
    const QString corto = cortar(t, _maximo);
    // `setPlainText` sends the cursor to the start, so its place is kept and put back, no further
    // than the end of the shortened text. Both numbers are in UTF-16 units, not code points.
    const int pos = std::min<int>(textCursor().position(), int(corto.size()));
    // Without the blocker, `setPlainText` would emit `textChanged` and enter this method again
    // from within itself.
    const QSignalBlocker b(this);
    setPlainText(corto);
    QTextCursor c = textCursor();
    c.setPosition(pos);
    setTextCursor(c);
}

void CampoCreciente::_ajustarAlto() {
    // Lines as they wrap at the current width, counted here rather than read
    // from the document, whose layout runs later.
    const double ancho = std::max(1.0, viewport()->width() - 2 * document()->documentMargin());
    int lineas = 0;
    // Counting stops once the total passes `_max`: the exact number no longer matters for the
    // scroll bar or the height.
    for (QTextBlock b = document()->begin(); b.isValid() && lineas <= _max; b = b.next()) {
        QTextLayout capa(b.text(), font());
        capa.setTextOption(document()->defaultTextOption());
        capa.beginLayout();
        int n = 0;
        for (QTextLine l = capa.createLine(); l.isValid(); l = capa.createLine()) {
            l.setLineWidth(ancho);
            ++n;
        }
        capa.endLayout();
        // An empty paragraph still takes up one line.
        lineas += std::max(1, n);
    }
    // The bar shows only once the text holds more lines than the field.
    setVerticalScrollBarPolicy(lineas > _max ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    _lineas = std::clamp(lineas, _min, _max);
    // Whatever surrounds the text area (frame, padding, margins) as it is now.
    const int marco = height() - viewport()->height();
    // With 3 lines of 18 pixels, a document margin of 4 and a surround of 2, the height is 54 + 8
    // + 2 = 64.
    const int alto = _lineas * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + marco;
    // `setFixedHeight` can lead back here through `resizeEvent`; this test ends that round. The
    // minimum is compared too, so that a height that merely happens to match still gets fixed.
    if (alto == height() && minimumHeight() == alto) return;
    setFixedHeight(alto);
    emit altoCambiado();
}

BotonEnviar::BotonEnviar(QWidget* padre)
    : QAbstractButton(padre),
      _girador(new Girador(this, kGirador, Qt::white, kGrosorGirador, kVueltaGirador)) {
    setObjectName(QStringLiteral("botonEnviar"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kLado, kLado);
    setToolTip(QStringLiteral("Enviar"));
    setAccessibleName(QStringLiteral("Enviar"));
    _girador->hide();
}

// Disabling the button while busy keeps a second click from sending again.
void BotonEnviar::ponerOcupado(bool si) {
    _ocupado = si;
    setEnabled(!si);
    _girador->setVisible(si);
    setAccessibleDescription(si ? QStringLiteral("Enviando") : QString());
    update();
}

void BotonEnviar::resizeEvent(QResizeEvent*) {
    // Centres the spinner: (44 - 18) / 2 puts it 13 pixels from each edge.
    _girador->move((width() - kGirador) / 2, (height() - kGirador) / 2);
}

void BotonEnviar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fondo = theme::kAcento;
    if (underMouse() && isEnabled()) fondo = fondo.lighter(110);
    p.setBrush(fondo);
    // One pixel inwards leaves room for the smoothed edge of the circle.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.drawEllipse(r);
    if (!_ocupado) pintarIcono(p, r, QStringLiteral("send"), kIconoEnviar, Qt::white);
    if (theme::focoVisible(this)) theme::pintarAnilloFoco(p, r, r.width() / 2);
}

}  // namespace lunavox::ui
