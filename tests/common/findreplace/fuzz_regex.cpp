// Untrusted patterns and texts through the regular-expression layer: the first line of the
// input is the pattern, the rest the text. Every range answered must lie in the text.
#include "common/findreplace/regexstringoperations.h"
#include "tests/support/fuzzcheck.h"

#include <cstdint>

namespace
{

using vxtest::check;

void checkRange(const vx::Range &r, qsizetype length)
{
    if (r.isNotFound())
        return;
    check(r.location >= 0 && r.length >= 0 && r.end() <= length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool limited = [] {
        // Keep runaway patterns well inside the fuzzer's own time-out.
        rkl_setRegexTimeLimit(30);
        return true;
    }();
    (void)limited;

    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf(QLatin1Char('\n'));
    const QString regex = newline < 0 ? input : input.left(newline);
    const QString text = newline < 0 ? QString() : input.mid(newline + 1);
    const qsizetype n = text.size();
    const vx::Range middle { n / 4, n / 2 };
    try {
        vx::Error error;
        for (const QString &piece :
            componentsSeparatedByRegex(text, regex, 0, RKLWholeRange, &error))
            check(piece.size() <= n);
        for (const QList<vx::Range> &groups : rangesOfAllComponentsMatchedByRegex(text, regex)) {
            for (const vx::Range &r : groups)
                checkRange(r, n);
        }
        for (const vx::Range &r :
            rangesOfComponentsMatchedByRegex(text, regex, UREGEX_MULTILINE, middle))
            checkRange(r, n);
        checkRange(rangeOfRegex(text, regex, UREGEX_CASE_INSENSITIVE, middle), n);
        componentsMatchedByRegex(text, regex, 0, middle);
        arrayOfCaptureComponentsMatchedByRegex(text, regex);
        stringByReplacingOccurrencesOfRegex(text, regex, QStringLiteral("<$0>"));
        QString copy = text;
        replaceOccurrencesOfRegex(copy, regex, QStringLiteral("\\$"), 0, middle);
        enumerateStringsSeparatedByRegex(text, regex, 0, RKLWholeRange, 0, nullptr,
            [&](qsizetype count, const QString *, const vx::Range *ranges, bool *) {
                for (qsizetype i = 0; i < count; ++i)
                    checkRange(ranges[i], n);
            });
    } catch (const vx::Exception &) {
        // Time-outs and ICU limits are reported, as they should be.
    }
    return 0;
}
