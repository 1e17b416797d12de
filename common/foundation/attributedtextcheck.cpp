/*
 * Applies the text checker's findings to attributed text and reads or removes its links. The
 * editing functions first collect all results for the plain string, then turn them into
 * replacements or link attributes, so the ranges refer to the text as it was checked. Links are
 * read from the attributes alone, without running the checker, so a plain address that carries no
 * link attribute is not listed.
 */
#include "common/foundation/attributedtextcheck.h"

#include "platform/core/attributes.h"

#include <vector>

namespace RQTextCheck
{

namespace
{

    QList<TextCheckingResult> resultsOf(
        const vx::AttributedString &text, TextCheckingResult::Type type)
    {
        return TextChecker().check(text.string(), type);
    }

    // Calls the block for each attribute run that carries a link, in text order.
    template <typename Block> void forEachLinkRun(const vx::AttributedString &text, Block block)
    {
        // The callback leaves its stop flag alone, so the enumeration covers the whole text. A
        // link attribute holding a null value counts as no link.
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
    // One pass over the text for all replacements: the same result as replacing from the last
    // to the first, each replacement taking the attributes of the character it replaces.
    std::vector<vx::TextReplacement> replacements;
    for (const TextCheckingResult &r : resultsOf(text, TextCheckingResult::Quote))
        replacements.push_back({ r.range, r.replacementString });
    if (!replacements.empty())
        text.replaceRanges(replacements);
}

void createHyperlinks(vx::AttributedString &text)
{
    const QString key = QString::fromLatin1(vx::LinkAttributeName);
    const QList<TextCheckingResult> results = resultsOf(text, TextCheckingResult::Link);
    // Adding an attribute leaves the text's length alone, so the remaining ranges stay valid.
    for (auto it = results.crbegin(); it != results.crend(); ++it)
        text.addAttribute(key, QVariant::fromValue(it->url), it->range);
}

void standardizeWithDateStyle(vx::AttributedString &text, DateStyle style)
{
    if (style == DateStyle::None)
        return;
    std::vector<vx::TextReplacement> replacements;
    for (const TextCheckingResult &r : resultsOf(text, TextCheckingResult::Date)) {
        const QString written = formattedDate(r.date, style);
        // A date for which the formatter returns nothing keeps its original text; an empty
        // replacement would delete it.
        if (!written.isEmpty())
            replacements.push_back({ r.range, written });
    }
    if (!replacements.empty())
        text.replaceRanges(replacements);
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
    // Uses the same walk as extractedURLs, so on unchanged text the range at an index belongs to
    // the link at that index.
    forEachLinkRun(text, [&](const QVariant &, vx::Range range) { ranges.append(range); });
    return ranges;
}

} // namespace RQTextCheck
