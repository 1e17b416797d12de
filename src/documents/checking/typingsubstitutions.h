#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// The rules of the substitutions a text view makes while the user types or pastes.
namespace TypingSubstitutions
{

// The typographic quote for a typed '"' or '\'' after `before` (a null QChar at the start of
// the text): opening after a blank, an opening bracket or quote, or a dash; closing otherwise.
QChar smartQuote(QChar typed, QChar before);

// True when b is a by one insertion, deletion, substitution or swap of neighbours.
bool isOneEditApart(QStringView a, QStringView b);

// Where a word or phrase pasted between `before` and `after` (null QChars at the text's ends)
// needs a space so that it does not run into a word. Texts with line breaks, or with blanks at
// that side, need none.
struct PasteSpaces {
    bool before = false;
    bool after = false;
};
PasteSpaces smartPasteSpaces(QChar before, QStringView text, QChar after);

// The characters of `text` (what was typed just before a word separator, from the last blank)
// that form a web address, and the address to link them to. Trailing punctuation is not part
// of it. An empty target when the text is no address.
struct Link {
    qsizetype length = 0;
    QString target;
};
Link linkForTypedText(QStringView text);

} // namespace TypingSubstitutions
