#pragma once

#include <QString>

// Per-match transforms of a regular-expression replace-all: each receives the replacement the
// template produced (for the patterns that use them, the match itself) and answers the text
// to insert instead.

// "=E9" -> "é": the text after the first character read as a hexadecimal number, inserted as
// one UTF-16 unit (its low 16 bits); "" when no hexadecimal digit can be read.
class TransformMimeEncoding
{
public:
    static QString transformMimeText(const QString &match);
    QString operator()(const QString &match) const { return transformMimeText(match); }
};

// "&eacute;" -> "é": the entity's text from the shared entity table (entities it does not
// know stay as written).
class TransformHTMLEntity
{
public:
    static QString transformHTMLEntityText(const QString &match);
    QString operator()(const QString &match) const { return transformHTMLEntityText(match); }
};
