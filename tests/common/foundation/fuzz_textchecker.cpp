// Text checker: any text gives results inside the text, in order, never overlapping within a
// kind, and applying them to an attributed string never fails.
#include "common/foundation/attributedtextcheck.h"
#include "common/foundation/textchecker.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // The same text is checked under two locales, and the order and overlap limits start afresh
    // for each.
    for (const char *locale : { "en_US", "de_DE" }) {
        const TextChecker checker { QLocale(QString::fromLatin1(locale)) };
        qsizetype previous = 0;
        // Quotes, links and all other kinds each keep the end of their last result. After a link
        // ending at 12, another link at 11 aborts, while a quote may start there.
        qsizetype ends[3] = { 0, 0, 0 };
        for (const TextCheckingResult &r : checker.check(text)) {
            // Results of different kinds may share a start, but no start may lie before the
            // previous one.
            if (r.range.location < previous || r.range.length <= 0 || r.range.end() > text.size())
                std::abort();
            previous = r.range.location;
            qsizetype &end = ends[r.type == TextCheckingResult::Quote ? 0
                    : r.type == TextCheckingResult::Link              ? 1
                                                                      : 2];
            if (r.range.location < end)
                std::abort();
            end = r.range.end();
        }
    }
    // Fixing the default locale keeps a run from depending on the machine's settings.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    vx::AttributedString attributed(text);
    // Links are made first, so the later steps work on text that already carries them.
    RQTextCheck::createHyperlinks(attributed);
    RQTextCheck::standardizeWithDateStyle(attributed, DateStyle::Medium);
    RQTextCheck::smartenQuotes(attributed);
    // There must be one URL for each linked range.
    if (RQTextCheck::extractedURLs(attributed).size()
        != RQTextCheck::rangesOfURLs(attributed).size())
        std::abort();
    RQTextCheck::removeHyperlinks(attributed);
    return 0;
}
