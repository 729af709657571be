#pragma once

// The pieces a listener writes with: a text field that grows with what it
// holds up to a number of lines, and the round send button.

#include <QAbstractButton>
#include <QPlainTextEdit>

namespace lunavox::ui {

class Girador;

// A multi-line plain-text field between `lineasMin` and `lineasMax` lines
// high that takes at most `maximo` characters (code points; 0: no limit).
// Pasted or typed text beyond the limit is cut at it. With `enterEnvia`,
// Enter asks to send and Shift+Enter breaks the line.
class CampoCreciente : public QPlainTextEdit {
    Q_OBJECT
public:
    CampoCreciente(int lineasMin, int lineasMax, int maximo, QWidget* padre = nullptr);

    void ponerMaximo(int maximo);
    int maximo() const { return _maximo; }
    void ponerEnterEnvia(bool si) { _enterEnvia = si; }
    // The text with surrounding blanks removed.
    QString textoLimpio() const { return toPlainText().trimmed(); }
    int lineasVisibles() const { return _lineas; }

    // Characters as the service counts them: code points.
    static int largo(const QString& texto);
    // `texto` cut to `maximo` code points.
    static QString cortar(const QString& texto, int maximo);

signals:
    void enviar();
    void altoCambiado();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void _limitar();
    void _ajustarAlto();

    int _min;
    int _max;
    int _maximo;
    bool _enterEnvia = false;
    int _lineas = 0;
};

// The round accent send button with a white icon; while busy it is disabled
// and shows a small white spinner instead of the icon.
class BotonEnviar : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kLado = 44;
    static constexpr int kGirador = 18;

    explicit BotonEnviar(QWidget* padre = nullptr);
    void ponerOcupado(bool si);
    bool ocupado() const { return _ocupado; }
    QSize sizeHint() const override { return {kLado, kLado}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool _ocupado = false;
    Girador* _girador;
};

}  // namespace lunavox::ui
