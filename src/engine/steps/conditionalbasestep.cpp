#include "src/engine/steps/conditionalbasestep.h"

#include "src/engine/core/multiaction.h"
#include "src/engine/steps/userconditionalmodifier.h"

#include <algorithm>
#include <vector>

namespace
{

// Ranges sorted by location that do not overlap can all be put back in one pass.
bool sortedAndDisjoint(const QList<vx::Range> &ranges)
{
    for (qsizetype i = 1; i < ranges.size(); ++i) {
        if (ranges[i].location < ranges[i - 1].end())
            return false;
    }
    return true;
}

} // namespace

void ConditionalBaseStep::performAction(vx::AttributedString &text)
{
    m_foundMatches.clear();
    calculateConditional(text);
    modifySelectionForText(text);
    // A step may run this block again (a sub-routine that calls back into the routine that
    // holds it), which rebuilds the selection; this run keeps its own.
    const QList<vx::Range> selection = m_foundMatches;
    applySteps(text, selection);
}

void ConditionalBaseStep::calculateConditional(const vx::AttributedString &) { }

void ConditionalBaseStep::modifySelectionForText(const vx::AttributedString &text)
{
    QList<vx::Range> selection = m_foundMatches;
    for (const BaseActionPtr &step : std::as_const(m_subActions)) {
        const auto *modifier = dynamic_cast<const UserConditionalModifier *>(step.get());
        if (!modifier)
            break;
        selection = modifier->modifyMatches(selection, text);
    }
    m_foundMatches = selection;
}

void ConditionalBaseStep::applySteps(
    vx::AttributedString &text, const QList<vx::Range> &selection) const
{
    if (selection.isEmpty())
        return;
    // Modifiers are among the steps; run as steps they do nothing.
    const std::shared_ptr<MultiAction> steps = MultiAction::actionWithSteps(m_subActions);

    if (sortedAndDisjoint(selection)) {
        // Each range is worked on alone, last first; the results go back in one pass. A step
        // that fails still leaves the ranges after it changed, as working in place would.
        std::vector<vx::AttributedReplacement> results;
        results.reserve(size_t(selection.size()));
        const auto putBack = [&] {
            std::reverse(results.begin(), results.end());
            text.replaceRanges(results);
        };
        try {
            for (qsizetype i = selection.size() - 1; i >= 0; --i) {
                const vx::Range range = selection[i];
                if (range.length == 0)
                    continue;
                vx::AttributedString piece = text.attributedSubstring(range);
                steps->performAction(piece);
                results.push_back({ range, std::move(piece) });
            }
        } catch (...) {
            putBack();
            throw;
        }
        putBack();
        return;
    }

    // Overlapping ranges (groups of look-ahead matches) are worked on one after the other, each
    // on the text as the later ranges left it; a range the text no longer reaches is dropped.
    for (qsizetype i = selection.size() - 1; i >= 0; --i) {
        const vx::Range range = selection[i];
        if (range.length == 0 || range.location > text.length()
            || range.length > text.length() - range.location)
            continue;
        vx::AttributedString piece = text.attributedSubstring(range);
        steps->performAction(piece);
        text.replaceCharacters(range, piece);
    }
}
