// Untrusted custom-cleaner steps over untrusted text. The first byte says how many steps
// follow; each step is two bytes (what it is, and a parameter that picks its pattern, count or
// tag). Blocks may be left open, closed too often or nested deeply; patterns include ones that
// do not compile, that find empty groups and whose groups overlap from match to match. The rest
// of the input, read as UTF-16, is the text, cut into alternating styled runs. The steps must
// compile and run without fault and leave a well-formed attributed string.
#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "src/engine/core/multiaction.h"
#include "src/engine/steps/stepcompiler.h"
#include "tests/support/fuzzcheck.h"

#include <cstdint>

namespace
{

using vxtest::check;

const char *const patterns[] = { "a", "\\w+", "(\\w)(x)?", "\\w(?=(\\w\\w))", "(", "^", "\\s*",
    "[\\x{d800}-\\x{dbff}]", "(?<n>.)\\k<n>" };
constexpr size_t patternCount = sizeof(patterns) / sizeof(patterns[0]);

QVariantMap step(const QString &identifier, const QVariantMap &parameters = {})
{
    return { { "identifier", identifier }, { "parameters", parameters }, { "enabled", true } };
}

QVariantMap stepFor(uint8_t kind, uint8_t arg)
{
    const QString pattern = QString::fromLatin1(patterns[arg % patternCount]);
    switch (kind % 12) {
    case 0:
        return step("vermilox.if.match.text", { { "find", pattern }, { "granularity", arg % 5 } });
    case 1:
        return step("vermilox.if.match.text",
            { { "find", pattern }, { "type", 1 }, { "capture_group", arg % 3 } });
    case 2:
        return step("vermilox.if.match.font",
            { { "use_size", true }, { "font_size", arg % 2 ? "10-12,1-1e12" : "-,x-" } });
    case 3:
        return step("vermilox.if.match.attribute", { { "attribute_tag", 100 * (arg % 8) + 2 } });
    case 4:
        return step("vermilox.if.end");
    case 5:
        return step("vermilox.modify.results.invert");
    case 6:
        return step("vermilox.modify.results.limit", { { "count", int(arg % 5) - 1 } });
    case 7:
        return step("vermilox.modify.results.skip", { { "count", int(arg % 5) - 1 } });
    case 8:
        return step("vermilox.text.extract",
            { { "find", pattern }, { "capture_group", arg % 3 }, { "append_result", arg % 2 } });
    case 9:
        return step("vermilox.applycleaner", { { "cleaner_name", "#CONVERT_TO_UPPERCASE" } });
    case 10:
        return step("vermilox.no.such.step");
    default:
        return { { "identifier", "vermilox.if.end" } }; // not enabled
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t stepCount = std::min<size_t>(data[0] % 16, (size - 1) / 2);
    QVariantList steps;
    for (size_t i = 0; i < stepCount; ++i)
        steps.append(stepFor(data[1 + 2 * i], data[2 + 2 * i]));
    const size_t textStart = 1 + 2 * stepCount;
    const QString input = QString::fromUtf16(
        reinterpret_cast<const char16_t *>(data + textStart), qsizetype((size - textStart) / 2));

    vx::AttributedString text;
    for (qsizetype i = 0; i < input.size(); i += 3) {
        const int n = int(i / 3 % 3);
        const vx::Font font { "Times", "Times-Roman", 10.0 + n, n == 1, false, false };
        text.append(vx::AttributedString(input.mid(i, 3),
            { { vx::UnderlineStyleAttributeName, n == 2 ? 0x209 : n },
                { vx::FontAttributeName, QVariant::fromValue(font) } }));
    }

    const vx::LogCapture quiet;
    MultiAction::actionWithSteps(StepCompiler::compileSteps(steps))->performAction(text);

    qsizetype covered = 0;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &, vx::Range range, bool *) {
            check(range.length > 0 && range.location == covered);
            covered = range.end();
        });
    check(covered == text.length());
    return 0;
}
