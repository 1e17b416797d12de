/*
 * Checks how a flat list of stored steps is compiled into nested blocks. Short words are turned
 * into stored steps by storedStep, compiled, and written back as words by describe, so a table row
 * shows the structure before and after in one line.
 */
#include "platform/core/log.h"
#include "src/engine/plugins/pluginaction.h"
#include "src/engine/steps/conditionalbasestep.h"
#include "src/engine/steps/stepcompiler.h"

#include <gtest/gtest.h>

namespace
{

// A stored step from a short word: "if" and "end" open and close a block, "?x" has the
// unknown identifier x, "off:A" is disabled, "bare:A" has no "enabled", anything else is an
// apply-cleaner step named by the word.
QVariantMap storedStep(const QString &word)
{
    QString base = word;
    QVariant enabled = true;
    if (word.startsWith("off:")) {
        base = word.mid(4);
        enabled = false;
    } else if (word.startsWith("bare:")) {
        base = word.mid(5);
        // An invalid variant marks the key as missing, which is not the same input as false; it is
        // left out of the map further down.
        enabled = QVariant();
    }
    QVariantMap step;
    if (base == "if")
        step = { { "identifier", "vermilox.if.match.text" },
            { "parameters", QVariantMap { { "find", "x" } } } };
    else if (base == "end")
        step = { { "identifier", "vermilox.if.end" } };
    else if (base.startsWith('?'))
        step = { { "identifier", base.mid(1) } };
    else
        step = { { "identifier", "vermilox.applycleaner" },
            { "parameters", QVariantMap { { "cleaner_name", base } } } };
    if (enabled.isValid())
        step.insert("enabled", enabled);
    return step;
}

// The compiled structure in the same words, a block as "{...}".
QString describe(const QList<BaseActionPtr> &steps)
{
    QStringList words;
    for (const BaseActionPtr &step : steps) {
        // Blocks are described by recursion, so nesting shows as braces within braces, and an
        // empty block as "{}".
        if (const auto *block = dynamic_cast<const ConditionalBaseStep *>(step.get()))
            words.append('{' + describe(block->subActions()) + '}');
        else if (const auto *plugin = dynamic_cast<const PluginAction *>(step.get()))
            words.append('?' + plugin->identifier());
        else if (const auto *user = dynamic_cast<const StepAction *>(step.get()))
            words.append(user->stringParam("cleaner_name"));
        else
            words.append("!");
    }
    return words.join(' ');
}

TEST(StepCompiler, PlacesStepsInsideTheirBlocks)
{
    // In "if if B end C end" the first end closes the inner block, so C lands in the outer one. A
    // block left open still keeps its steps, but of two open ones the second ends up after the
    // first, not inside it. An end with no open block is skipped with a warning. Steps that are
    // disabled or have no "enabled" are dropped before nesting counts, so in "if off:if B end" the
    // end belongs to the first if.
    const struct {
        const char *steps;
        const char *compiled;
        bool warns;
    } cases[] = {
        { "A if B end C", "A {B} C", false },
        { "if if B end C end", "{{B} C}", false },
        { "if B", "{B}", false },
        { "A if if B", "A {} {B}", false },
        { "end A", "A", true },
        { "if end end A", "{} A", true },
        { "off:A bare:B C", "C", false },
        { "if off:if B end", "{B}", false },
        { "?my.plugin if ?other end", "?my.plugin {?other}", false },
        { "", "", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.steps);
        QVariantList steps;
        for (const QString &word : QString(c.steps).split(' ', Qt::SkipEmptyParts))
            steps.append(storedStep(word));
        vx::LogCapture log;
        EXPECT_EQ(describe(StepCompiler::compileSteps(steps)), c.compiled);
        EXPECT_EQ(log.contains("WARNING: Encountered an End Block Statement w/o a corresponding "
                               "Apply Block!"),
            c.warns);
    }
}

TEST(StepCompiler, StepsCarryTheirIdentifierAmongTheirParameters)
{
    const QList<BaseActionPtr> compiled = StepCompiler::compileSteps({ storedStep("A") });
    ASSERT_EQ(compiled.size(), 1);
    const auto *step = dynamic_cast<const StepAction *>(compiled[0].get());
    // Fatal, because the pointer is used on the next line.
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->params(),
        (QVariantMap { { "cleaner_name", "A" }, { "identifier", "vermilox.applycleaner" } }));
}

} // namespace
