#pragma once

#include <QString>
#include <QtGlobal>

// What the interface draws for a name that has no picture (an artist, a
// listener): its initial, and the stable hash that picks its colour. One
// definition, so the same name looks the same in the sidebar, on the home and
// in every avatar.
namespace lunavox {

// The name's first grapheme (what a reader sees as one character: a letter with
// its combining accents, a flag, an emoji sequence), upper-cased, ignoring
// leading spaces; "?" for an empty or blank name.
QString inicialDe(const QString& nombre);

// The same number for the same text on every run and machine, however its
// accents were composed: 32-bit FNV-1a over the UTF-8 bytes of its NFC form.
quint32 hashEstable(const QString& texto);

}  // namespace lunavox
