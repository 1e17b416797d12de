// Untrusted text through the case conversions and the entity decoder: the input, read as
// UTF-16 (lone surrogates included), is cut into attribute runs by its first byte. A
// conversion must give the same text however the runs fall, and keep every run in order.
#include "src/engine/builtins/caseaction.h"
#include "src/engine/core/stringentitytable.h"
#include "tests/support/fuzzcheck.h"

#include <cstdint>

using vxtest::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype runLength = qsizetype(data[0] % 7) + 1;
    const QString input = QString::fromUtf16(
        reinterpret_cast<const char16_t *>(data + 1), qsizetype((size - 1) / 2));

    vx::AttributedString styled;
    for (qsizetype i = 0; i < input.size(); i += runLength)
        styled.append(vx::AttributedString(input.mid(i, runLength),
            { { QStringLiteral("NSUnderline"), int(i / runLength % 2) } }));

    for (qint64 type = 0; type <= 5; ++type) {
        vx::AttributedString plain(input);
        vx::AttributedString runs = styled;
        CaseAction(type).performAction(plain);
        CaseAction(type).performAction(runs);
        check(plain.string() == runs.string());
        // Runs keep their order: the style alternates along the text.
        QVariant previous;
        runs.enumerateAttributes(
            { 0, runs.length() }, [&](const vx::Attributes &attributes, vx::Range range, bool *) {
                check(range.length > 0);
                check(attributes.value(QStringLiteral("NSUnderline")) != previous);
                previous = attributes.value(QStringLiteral("NSUnderline"));
            });
    }

    StringEntityTable &entities = StringEntityTable::shared();
    const QString decoded = entities.lookupEntityName(input);
    check(decoded == input || decoded.size() <= 2);
    for (const char32_t c : input.toUcs4())
        check(entities.lookupEntityValue(c).startsWith(u'&'));
    return 0;
}
