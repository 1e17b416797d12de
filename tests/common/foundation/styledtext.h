#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/attributes.h"

// Attributed text written as markup for test tables: text between two '*' is bold, the rest
// plain; markup() writes it back the same way, so a result's text and styling compare at once.
namespace StyledText
{

inline vx::Attributes bold()
{
    return { { vx::FontAttributeName,
        QVariant::fromValue(vx::Font { "Helvetica", "Helvetica-Bold", 12, true }) } };
}

inline vx::AttributedString styled(const QString &markup)
{
    vx::AttributedString text;
    bool isBold = false;
    QString piece;
    const auto flush = [&] {
        if (!piece.isEmpty())
            text.append(vx::AttributedString(piece, isBold ? bold() : vx::Attributes()));
        piece.clear();
    };
    for (const QChar c : markup) {
        if (c == u'*') {
            flush();
            isBold = !isBold;
        } else {
            piece += c;
        }
    }
    flush();
    return text;
}

inline QString markup(const vx::AttributedString &text)
{
    QString out;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &a, vx::Range r, bool *) {
            const QString piece = text.string().mid(r.location, r.length);
            out += a.isEmpty() ? piece : QStringLiteral("*") + piece + QStringLiteral("*");
        });
    return out;
}

} // namespace StyledText
