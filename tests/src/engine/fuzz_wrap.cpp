// Wrap and quote over text built from the characters they react to. Breaking lines may only
// turn blanks into line breaks (or add one at the very end), and the whole action runs on any
// text with any width and quote level.
#include "src/engine/builtins/wrapaction.h"
#include "tests/support/fuzzcheck.h"

#include <cstdint>

using vxtest::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static const char16_t alphabet[]
        = { u'\n', u' ', u' ', u'>', u'\t', u'a', u'b', u'$', u'\\', 0x00A0, 0xD83D, 0xDE00 };
    const qint64 width = data[0] % 24;
    const qint64 level = data[1] % 16 == 15 ? WrapAction::DetectQuoteLevel : data[1] % 16 - 2;
    QString input;
    for (size_t i = 2; i < size; ++i)
        input.append(QChar(alphabet[data[i] % std::size(alphabet)]));

    vx::AttributedString broken(input);
    WrapAction::privateWrapText(broken, width, QStringLiteral("\n"));
    const QString &result = broken.string();
    check(result.size() == input.size() || result.size() == input.size() + 1);
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (result.at(i) != input.at(i))
            check(input.at(i) == u' ' && result.at(i) == u'\n');
    }

    // The whole action: nothing may fail, whatever the level and width.
    vx::AttributedString quoted(input);
    WrapAction({ { "wrap_amount", width }, { "quote_level", level },
                   { "quote_marker", QStringLiteral("$1\\") } })
        .performAction(quoted);
    return 0;
}
