// Make paragraphs over text built from the characters its steps react to, its working
// characters included. Whatever the text, the action may only add or remove blanks, tabs,
// no-break spaces and line breaks: every other character stays, in order, and no working
// character is left behind or lost.
#include "src/engine/builtins/makeparagraphsaction.h"
#include "tests/support/fuzzcheck.h"

#include <cstdint>

namespace
{

using vxtest::check;

QString withoutSpacing(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n' && c != QChar(0x00A0))
            kept.append(c);
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char16_t alphabet[] = { u'\n', u'\n', u' ', u'\t', 0x00A0, u'-', u'=', u'_', u'~',
        u'|', u'1', u'.', u')', u'*', u'+', 0x00B7, u'a', 0xE000, 0xE001, 0xE002, 0xE003, 0xE004,
        0xE005, 0xC2A9, 0xF00D, u'\r', 0x2028 };
    QString input;
    for (size_t i = 0; i < size; ++i)
        input.append(QChar(alphabet[data[i] % std::size(alphabet)]));

    vx::AttributedString text(input);
    MakeParagraphsAction::standardAction()->performAction(text);
    check(withoutSpacing(text.string()) == withoutSpacing(input));
    return 0;
}
