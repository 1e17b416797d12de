/*
 * Gathers one replacement per attribute run and applies them together after the walk, so the text
 * is not edited while it is being enumerated.
 */
#include "src/engine/builtins/rot13action.h"

#include <vector>

std::shared_ptr<Rot13Action> Rot13Action::action()
{
    return std::make_shared<Rot13Action>();
}

// Run by run, so each run keeps its own attributes; the length never changes.
void Rot13Action::performAction(vx::AttributedString &text)
{
    std::vector<vx::TextReplacement> edits;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &, vx::Range range, bool *) {
            edits.push_back(
                { range, convertStringWithRot13(text.string().mid(range.location, range.length)) });
        });
    if (!edits.empty())
        text.replaceRanges(edits);
}

QString Rot13Action::convertStringWithRot13(const QString &string)
{
    QString converted = string;
    for (QChar &c : converted) {
        const char16_t u = c.unicode();
        // The first half of the alphabet moves up and the second half down: "a" (97) becomes "n"
        // (110), "z" (122) becomes "m" (109). Digits and accented letters match neither branch.
        if ((u >= u'a' && u <= u'm') || (u >= u'A' && u <= u'M'))
            c = QChar(u + 13);
        else if ((u >= u'n' && u <= u'z') || (u >= u'N' && u <= u'Z'))
            c = QChar(u - 13);
    }
    return converted;
}
