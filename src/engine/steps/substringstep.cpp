/*
 * Works out the range of characters to keep and replaces the text with that part. The range is
 * clamped to the text's length first, so a count or start outside the text never reaches
 * attributedSubstring.
 */
#include "src/engine/steps/substringstep.h"

#include "platform/core/log.h"

#include <algorithm>

std::optional<vx::Range> SubstringStep::keptRange(qsizetype length) const
{
    const qint64 count = std::max<qint64>(integerParam(QStringLiteral("count")), 0);
    switch (integerParam(QStringLiteral("cmd"))) {
    case Left:
        return vx::Range { 0, qsizetype(std::min<qint64>(count, length)) };
    case Right: {
        const qsizetype kept = qsizetype(std::min<qint64>(count, length));
        return vx::Range { length - kept, kept };
    }
    case Middle: {
        const qint64 startPos = integerParam(QStringLiteral("start_pos"));
        const qint64 start = startPos < 0 || startPos > length ? 0 : startPos;
        // What remains behind the start asked for: nothing when it lies past the end.
        const qint64 remaining = std::max<qint64>(length - std::max<qint64>(startPos, 0), 0);
        // With length 5, start 7 and count 3, the start falls back to 0 but nothing remains, so
        // the range is the empty {0, 0}; start -2 gives {0, 3}.
        const qint64 kept = std::min(count, remaining);
        vx::log(" params = %@", params());
        vx::log(" start = %ld, count = %ld", start, kept);
        return vx::Range { qsizetype(start), qsizetype(kept) };
    }
    default:
        return std::nullopt;
    }
}

void SubstringStep::performAction(vx::AttributedString &text)
{
    // No range means an unknown "cmd", and the text stays untouched.
    if (const std::optional<vx::Range> kept = keptRange(text.length()))
        text.setAttributedString(text.attributedSubstring(*kept));
}
