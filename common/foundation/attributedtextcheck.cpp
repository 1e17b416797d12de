#include "common/foundation/attributedtextcheck.h"

#include "platform/core/attributes.h"

namespace RQTextCheck
{

namespace
{

    QList<TextCheckingResult> resultsOf(
        const vx::AttributedString &text, TextCheckingResult::Type type)
    {
        // Every kind is asked for, as the platform's checker is, and only the one wanted is kept.
        QList<TextCheckingResult> results;
        for (const TextCheckingResult &r :
            TextChecker().check(text.string(), TextCheckingResult::AllTypes))
            if (r.type == type)
                results.append(r);
        return results;
    }

    // Calls the block for each attribute run that carries a link, in text order.
    template <typename Block> void forEachLinkRun(const vx::AttributedString &text, Block block)
    {
        const QString key = QString::fromLatin1(vx::LinkAttributeName);
        text.enumerateAttributes(
            { 0, text.length() }, [&](const vx::Attributes &attributes, vx::Range range, bool *) {
                const QVariant link = attributes.value(key);
                if (link.isValid() && !link.isNull())
                    block(link, range);
            });
    }

} // namespace

void smartenQuotes(vx::AttributedString &text)
{
    const QList<TextCheckingResult> results = resultsOf(text, TextCheckingResult::Quote);
    for (auto it = results.crbegin(); it != results.crend(); ++it)
        text.replaceCharacters(it->range, it->replacementString);
}

void createHyperlinks(vx::AttributedString &text)
{
    const QString key = QString::fromLatin1(vx::LinkAttributeName);
    const QList<TextCheckingResult> results = resultsOf(text, TextCheckingResult::Link);
    for (auto it = results.crbegin(); it != results.crend(); ++it)
        text.addAttribute(key, QVariant::fromValue(it->url), it->range);
}

void standardizeWithDateStyle(vx::AttributedString &text, DateStyle style)
{
    if (style == DateStyle::None)
        return;
    const QList<TextCheckingResult> results = resultsOf(text, TextCheckingResult::Date);
    for (auto it = results.crbegin(); it != results.crend(); ++it) {
        const QString written = formattedDate(it->date, style);
        if (!written.isEmpty())
            text.replaceCharacters(it->range, written);
    }
}

void removeHyperlinks(vx::AttributedString &text)
{
    if (!text.isEmpty())
        text.removeAttribute(QString::fromLatin1(vx::LinkAttributeName), { 0, text.length() });
}

QVariantList extractedURLs(const vx::AttributedString &text)
{
    QVariantList urls;
    forEachLinkRun(text, [&](const QVariant &link, vx::Range) { urls.append(link); });
    return urls;
}

QList<vx::Range> rangesOfURLs(const vx::AttributedString &text)
{
    QList<vx::Range> ranges;
    forEachLinkRun(text, [&](const QVariant &, vx::Range range) { ranges.append(range); });
    return ranges;
}

} // namespace RQTextCheck
