#pragma once

// Colour emoji inside laid-out text, stamped from pictures.
//
// The font engine keeps no glyph cache for bitmap colour fonts: every time a
// text holding an emoji is shaped, the emoji's picture is decoded again only
// to learn its width, a fraction of a millisecond each, paid again for every
// new message of a busy chat. A text built here holds instead, for each colour
// emoji sequence, a stand-in character that breaks lines as an emoji does and
// is given the emoji's width; painting stamps each sequence from a picture made
// once per sequence, font and pixel ratio.

#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace lunavox::ui {

// Whether `c` is drawn from a colour bitmap font when shown in `f`: the first
// of the font's families that has it is one.
bool esEmojiDeColor(char32_t c, const QFont& f);

class TextoConEmoji {
public:
    TextoConEmoji() = default;
    explicit TextoConEmoji(const QFont& fuente) : _fuente(fuente) {}

    // Appends `trozo`; with `sellar`, its colour emoji sequences become stand-ins.
    void anadir(const QString& trozo, bool sellar = true);
    // The text to lay out: what was appended, one stand-in per emoji sequence.
    const QString& texto() const { return _texto; }
    // Formats that give each stand-in its sequence's width and hide its glyph;
    // they go with the layout's other formats.
    QList<QTextLayout::FormatRange> formatos() const;
    // Stamps the emoji of `capa`, laid out from texto() and formatos() and
    // drawn at `origen`.
    void pintar(QPainter* p, const QTextLayout& capa, const QPointF& origen) const;

    struct Emoji {
        int pos;            // the stand-in's position in texto()
        QString secuencia;  // what it stands for
    };
    const QList<Emoji>& emojis() const { return _emojis; }

private:
    QFont _fuente;
    QString _texto;
    QList<Emoji> _emojis;
};

}  // namespace lunavox::ui
