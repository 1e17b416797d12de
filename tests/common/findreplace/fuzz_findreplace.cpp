// Find and replace with whatever users type: templates, patterns, find texts and texts must
// never make a handler read or write outside its strings. The input is UTF-8: a control byte,
// then the replacement, the find text and the text, separated by U+0001.
#include "common/findreplace/findreplacehandler.h"
#include "common/findreplace/regexfindreplacehandler.h"
#include "common/findreplace/repeatingfindreplacehandler.h"
#include "platform/core/attributes.h"
#include "platform/core/error.h"

#include <cstdint>
#include <cstdlib>

namespace
{

// The text styled in runs of a few characters, so joined edits meet style changes.
vx::AttributedString styled(const QString &text, uint8_t seed)
{
    vx::AttributedString styledText(text);
    const vx::Attributes bold { { vx::FontAttributeName,
        QVariant::fromValue(vx::Font { "Helvetica", "Helvetica-Bold", 12, true }) } };
    const qsizetype step = 1 + seed % 5;
    for (qsizetype at = 0; at < text.size(); at += 2 * step)
        styledText.setAttributes(bold, { at, std::min(step, text.size() - at) });
    return styledText;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const QStringList parts
        = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))
              .split(QChar(1));
    const QString replacement = parts.value(0);
    const QString find = parts.value(1);
    const QString text = parts.value(2);
    const bool ignoreCase = control & 0x10;
    const qint64 granularity = control & 0x3;

    try {
        vx::AttributedString plain = styled(text, control);
        FindReplaceHandler handler(find, replacement, ignoreCase, granularity);
        handler.replaceAll(plain);
        handler.calcAllMatchesInString(text);

        vx::AttributedString regex = styled(text, control);
        RegexFindReplaceHandler regexHandler(find, replacement, ignoreCase, control >> 2);
        if (control & 0x40)
            regexHandler.setDelegateWithReplaceSelector([](const QString &s) { return s + s; });
        regexHandler.replaceAll(regex);

        vx::AttributedString repeated = styled(text, control);
        RepeatingFindReplaceHandler(find, replacement, 1 + (control >> 5)).replaceAll(repeated);
    } catch (const vx::Exception &e) {
        // A pattern that runs out of time is reported, not a fault.
        if (e.name() != QLatin1String("RKLICURegexException"))
            std::abort();
    }
    return 0;
}
