/*
 * Runs custom cleaners, given as lists of steps, on short texts and compares what comes out. Many
 * tests hand a table of cases to check(), which stores each list as a cleaner, runs it by its uuid
 * and compares the string and, where a case asks for it, a log fragment. Upper-casing often serves
 * as a marker: the capitals in the result show which ranges a block selected. The later tests
 * change a stored cleaner, its name or its sub-routines before a run, so the order of their calls
 * to the store, the engine and the action matters.
 */
#include "custom_cleaner_support.h"
#include "engine_test_support.h"

#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "src/engine/steps/customcleaneraction.h"

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace customcleaner_cases
{

using namespace customcleaner;

namespace
{

    // The tables fill the fields by position, so a new field belongs behind the others; the log
    // fragment is last so that rows without one can leave it out.
    struct RunCase {
        const char *name;
        QVariantList steps;
        vx::AttributedString input;
        QString expected;
        // A fragment of a line the run must log; none when empty.
        QString log = {};
    };

    vx::AttributedString plain(const QString &text)
    {
        return vx::AttributedString(text);
    }

    // Bold is the one trait a case can set; the family fills both leading strings of the font, and
    // the last two flags stay off.
    QVariantMap withFont(const QString &family, double size, bool bold = false)
    {
        const vx::Font font { family, family, size, bold, false, false };
        return { { vx::FontAttributeName, QVariant::fromValue(font) } };
    }

    QVariantMap with(const char *key, const QVariant &value)
    {
        return { { key, value } };
    }

    // Each case is stored as a cleaner of its own and run by its uuid through the dispatcher.
    class CustomCleanerRun : public CustomCleanerTest
    {
    protected:
        // Uses expectations rather than assertions, so a failing case does not keep the ones after
        // it from running; the trace names the case.
        void check(const QList<RunCase> &cases)
        {
            for (const RunCase &c : cases) {
                SCOPED_TRACE(c.name);
                const QString uuid = addCleaner(c.steps);
                // Made after the cleaner is stored, and anew for each case, so a fragment can be
                // found only among the lines of this run.
                vx::LogCapture log;
                EXPECT_EQ(run(uuid, c.input).string(), c.expected);
                // Without a fragment the log goes unchecked: such a case passes even if its run
                // logs something.
                if (!c.log.isEmpty()) {
                    EXPECT_TRUE(log.contains(c.log)) << log.lines().join(u'\n').toStdString();
                }
            }
        }
    };

    // Modifiers change the selection only while they stand directly behind the opening step. A
    // limit of 0 or a negative skip leaves the selection as it is, while a skip of as many matches
    // as there are empties it, and the text stays unchanged.
    TEST_F(CustomCleanerRun, BlocksRunTheirStepsOnEachSelectedRangeAfterTheLeadingModifiers)
    {
        // Puts the modifiers between the opening step and the upper-casing, the place where they
        // count.
        const auto upperCats = [](QVariantList modifiers) {
            QVariantList steps { ifText("cat") };
            steps += modifiers;
            steps += QVariantList { apply(upperCase), endIf() };
            return steps;
        };
        // Some results, traced: skip 1 then limit 1 leaves the last two of three cats, then only
        // the middle one. Inverting "cat and cat" selects " and ", where extract finds no digit
        // and so leaves nothing: "catcat". In "abcd" the lookahead captures "bc" after a and "cd"
        // after b, which share the c, and both are upper-cased to "aBCD". The find written as
        // backslash and t matches the tab, which extracting "x" then empties.
        check({
            { "every match", upperCats({}), plain("cat and cat"), "CAT and CAT" },
            { "limit 1", upperCats({ modify("limit", 1) }), plain("cat and cat"), "CAT and cat" },
            { "skip 1", upperCats({ modify("skip", 1) }), plain("cat and cat"), "cat and CAT" },
            { "skip 2", upperCats({ modify("skip", 2) }), plain("cat and cat"), "cat and cat" },
            { "limit 0 keeps all", upperCats({ modify("limit", 0) }), plain("cat cat cat"),
                "CAT CAT CAT" },
            { "limit as many as found keeps all", upperCats({ modify("limit", 3) }),
                plain("cat cat cat"), "CAT CAT CAT" },
            { "negative skip keeps all", upperCats({ modify("skip", -1) }), plain("cat cat cat"),
                "CAT CAT CAT" },
            { "modifiers chain in order", upperCats({ modify("skip", 1), modify("limit", 1) }),
                plain("cat cat cat"), "cat CAT cat" },
            { "invert selects the gaps",
                { ifText("cat"), modify("invert"), extract("\\d"), endIf() }, plain("cat and cat"),
                "catcat" },
            { "a modifier after an ordinary step changes nothing",
                { ifText("cat"), apply(upperCase), modify("skip", 1), endIf() },
                plain("cat and cat"), "CAT and CAT" },
            { "nested blocks work inside the outer ranges",
                { ifText("cat"), ifText("a"), apply(upperCase), endIf(), endIf() },
                plain("cat and cat"), "cAt and cAt" },
            { "a step that lengthens a range leaves the earlier ranges in place",
                { ifText("a"), extract("a", { { "append_result", true } }), endIf() },
                plain("a b a"), "a\n-------\na\n b a\n-------\na\n" },
            { "regular expression with a capture group",
                { ifRegex("(\\w)at", { { "capture_group", 1 } }), apply(upperCase), endIf() },
                plain("cat and bat"), "Cat and Bat" },
            { "groups that overlap from match to match are worked on one after the other",
                { ifRegex("\\w(?=(\\w\\w))", { { "capture_group", 1 } }), apply(upperCase),
                    endIf() },
                plain("abcd"), "aBCD" },
            { "whole words ignoring case",
                { ifText("CAT", { { "granularity", 2 }, { "ignore_case", true } }),
                    apply(upperCase), endIf() },
                plain("Cat concat"), "CAT concat" },
            { "escape sequences of a plain find are expanded",
                { ifText("\\t"), extract("x"), endIf() }, plain("a\tb"), "ab" },
            { "an empty find selects nothing", { ifText(""), apply(upperCase), endIf() },
                plain("cat"), "cat" },
            { "a pattern that does not compile is logged and selects nothing",
                { ifRegex("(cat"), apply(upperCase), endIf() }, plain("cat"), "cat",
                "RKLICURegexException caught in 'regularExpressionWithString:'" },
        });
    }

    TEST_F(CustomCleanerRun, FontAndAttributeBlocksSelectRunsByStyle)
    {
        // Both ends of a range count, and sizes between whole numbers fall inside it: 10, 10.5, 11
        // and 12 match, as does the single 14, but 9 and 13 do not.
        QVariantMap sizes { { "use_size", true }, { "font_size", "10-12,14" } };
        // Tests switched on together must all hold: plain Helvetica and bold Times are both passed
        // over, and only the bold "helvetica" run is selected.
        QVariantMap familyAndBold { { "use_family", true }, { "font_family", "HELVETICA" },
            { "use_typeface", true }, { "font_bold", true } };
        // An empty map switches no test on, which selects every run, even one that has no font at
        // all.
        const auto byFont = [](const QVariantMap &parameters) {
            return QVariantList { step("vermilox.if.match.font", parameters), apply(upperCase),
                endIf() };
        };
        const auto byTag = [](qint64 tag, QVariantList modifiers = {}) {
            QVariantList steps { step(
                "vermilox.if.match.attribute", { { "attribute_tag", tag } }) };
            steps += modifiers;
            steps += QVariantList { apply(upperCase), endIf() };
            return steps;
        };
        // The style is compared without further bits beside it: double combined with 0x200 still
        // counts as double, while single and thick do not.
        const auto underline
            = [](int style) { return with(vx::UnderlineStyleAttributeName, style); };
        // A run without a colour is treated like a black one: neither is selected by the colour
        // tag.
        const auto color = [](const vx::Color &c) {
            return with(vx::ForegroundColorAttributeName, QVariant::fromValue(c));
        };
        // The sign decides: -1 is a subscript and is selected by tag 402, 1 is not.
        const auto superscript
            = [](int value) { return with(vx::SuperscriptAttributeName, value); };
        // Each run has letters of its own, so the expected string can be read as a list of the
        // selected runs: "aBCDeFg" means that the first and fifth were passed over.
        check({
            { "sizes and ranges of sizes", byFont(sizes),
                textOfRuns({ { "a", withFont("Times", 9) }, { "b", withFont("Times", 10) },
                    { "c", withFont("Times", 11) }, { "d", withFont("Times", 12) },
                    { "e", withFont("Times", 13) }, { "f", withFont("Times", 14) },
                    { "g", withFont("Times", 10.5) } }),
                "aBCDeFg" },
            { "family ignoring case and bold typeface", byFont(familyAndBold),
                textOfRuns(
                    { { "a", withFont("Helvetica", 12) }, { "b", withFont("Times", 12, true) },
                        { "c", withFont("helvetica", 12, true) } }),
                "abC" },
            { "no test switched on selects every run", byFont({}),
                textOfRuns({ { "a", withFont("Times", 9) }, { "b", {} } }), "AB" },
            { "double underline only", byTag(202),
                textOfRuns({ { "a", underline(vx::UnderlineStyleSingle) },
                    { "b", underline(vx::UnderlineStyleDouble) },
                    { "c", underline(vx::UnderlineStyleThick) }, { "d", {} },
                    { "e", underline(0x200 | vx::UnderlineStyleDouble) } }),
                "aBcdE" },
            { "any underline", byTag(200),
                textOfRuns({ { "a", underline(vx::UnderlineStyleSingle) }, { "b", {} },
                    { "c", underline(vx::UnderlineStyleThick) } }),
                "AbC" },
            { "a colour other than black", byTag(100),
                textOfRuns({ { "a", color(vx::Color::black()) },
                    { "b", color(vx::Color::calibratedRgb(1, 0, 0)) }, { "c", {} } }),
                "aBc" },
            { "subscript", byTag(402),
                textOfRuns({ { "a", superscript(1) }, { "b", superscript(-1) }, { "c", {} } }),
                "aBc" },
            { "everything but the links", byTag(600, { modify("invert") }),
                textOfRuns({ { "ab", {} }, { "cd", linkStyle }, { "ef", {} } }), "ABcdEF" },
            { "a tag without an attribute selects nothing", byTag(999),
                textOfRuns({ { "a", underline(1) } }), "a" },
        });
    }

    // A step that cannot be carried out is skipped, not fatal: the upper-casing behind it still
    // gives "ABC". A block without its end step reaches to the end of the list, so its steps still
    // work on the selected "b" alone.
    TEST_F(CustomCleanerRun, StepsWithoutAClassOrAnOpenBlockAreLoggedAndTheCleanerGoesOn)
    {
        check({
            { "unknown identifier",
                { step("vermilox.no.such.step", { { "x", 1 } }), apply(upperCase) }, plain("abc"),
                "ABC", "Cannot process: vermilox.no.such.step with params:" },
            { "a lone end of block", { endIf(), apply(upperCase) }, plain("abc"), "ABC",
                "WARNING: Encountered an End Block Statement w/o a corresponding Apply Block!" },
            { "a block left open still runs", { ifText("b"), apply(upperCase) }, plain("abc"),
                "aBc" },
        });
    }

    // Finding nothing differs from being unable to search: a valid pattern without a match empties
    // the text, while an empty or broken pattern leaves it alone. Each piece found gets a line
    // break. For group 2 of "(\d)(x)?" in "1x2", the second match has no x and adds nothing, not
    // even an empty line.
    TEST_F(CustomCleanerRun, ExtractKeepsWhatItFindsOrNothingWhenItCannotSearch)
    {
        check({
            { "each match on a line", { extract("\\d+") }, plain("a1b22"), "1\n22\n" },
            { "appended behind a separator", { extract("\\d+", { { "append_result", true } }) },
                plain("a1"), "a1\n-------\n1\n" },
            { "a group that takes no part is left out",
                { extract("(\\d)(x)?", { { "capture_group", 2 } }) }, plain("1x2"), "x\n" },
            { "nothing found leaves nothing", { extract("\\d") }, plain("abc"), "" },
            { "no pattern leaves the text", { extract("") }, plain("abc"), "abc" },
            { "a pattern that does not compile leaves the text", { extract("(\\d") }, plain("a1"),
                "a1", "caught in 'regularExpressionWithString:'" },
        });
    }

    TEST_F(CustomCleanerRun, ExtractedPiecesKeepTheirAttributes)
    {
        const QString uuid = addCleaner({ extract("b+") });
        const vx::AttributedString text
            = run(uuid, textOfRuns({ { "a", {} }, { "bb", underlineStyle }, { "c", {} } }));
        // One run, not two: the line break added behind the piece carries the attributes of the
        // piece.
        EXPECT_EQ(runsOf(text), (QList<StyledRun> { { "bb\n", underlineStyle } }));
    }

    TEST_F(CustomCleanerRun, ACleanerApplyingItselfIsStoppedByTheRecursionGuard)
    {
        // Stored empty first, because the step that applies the cleaner to itself needs a uuid
        // that exists only once it is stored.
        const QString uuid = addCleaner({});
        VXCleanerPtr cleaner = store.itemForID(uuid);
        setSteps(*cleaner, { apply(uuid), apply(upperCase) }, {});
        vx::LogCapture log;
        EXPECT_EQ(run(uuid, "abc"), "ABC");
        // The whole log is compared, so the guard must stop the inner call once and nothing else
        // may be logged; the upper-casing after that call still runs.
        EXPECT_EQ(log.lines(),
            QStringList { "Action: " + uuid + " is being called recursively and thus ignored." });
    }

    // The editor stores the cleaner a step applies by its token; steps of older files hold the
    // cleaner's name, and run the cleaner of that name.
    TEST_F(CustomCleanerRun, AnApplyStepRunsItsCleanerByTokenOrByTheNameOfOlderFiles)
    {
        const QString target = addCleaner({ apply(upperCase) });
        store.renameID(target, QStringLiteral("Shout & Trim"));
        // The engine's actions are rebuilt after the rename and before a step refers to the
        // cleaner by its new name.
        engine.resetActions();
        const struct {
            const char *name;
            QString stored;
        } cases[] = {
            { "token", target },
            { "name", QStringLiteral("Shout & Trim") },
            { "name in other letter cases", QStringLiteral("shout & TRIM") },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(run(addCleaner({ apply(c.stored) }), "abc"), "ABC");
        }
    }

    TEST_F(CustomCleanerRun, EditsTakeEffectAtTheNextRunWithoutAReset)
    {
        const QString uuid = addCleaner({ apply(upperCase) });
        EXPECT_EQ(run(uuid, "abc"), "ABC");
        // Replaces the steps of the stored cleaner after it has already run once: a second run
        // with the earlier steps would give "ABC" instead of "b\n".
        setSteps(*store.itemForID(uuid), { extract("b") }, {});
        EXPECT_EQ(run(uuid, "abc"), "b\n");
    }

    TEST_F(CustomCleanerRun, SubroutinesRunWhenCalledByNameFromTheRunningCleaner)
    {
        // The second argument maps each sub-routine's name to its steps; a step calls it by that
        // name behind "#GOSUB:". Called inside the block, it works on the selected "b" only.
        const QString uuid = addCleaner({ ifText("b"), apply("#GOSUB:shout"), endIf() },
            { { "shout", QVariantList { apply(upperCase) } } });
        EXPECT_EQ(run(uuid, "abc"), "aBc");
        // Outside a run of the cleaner the sub-routine is out of reach.
        EXPECT_EQ(run("#GOSUB:shout", "abc"), "abc");
    }

    // Routines are kept by name: of two with one name, the later one answers the call.
    TEST_F(CustomCleanerRun, TheLaterOfTwoSubroutinesWithOneNameRuns)
    {
        const QString uuid = addCleaner({ apply("#GOSUB:case") });
        VXCleanerPtr cleaner = store.itemForID(uuid);
        // The input has letters of both cases, so the result tells the routines apart: "MIXED"
        // would come from the first, "mixed" comes from the second, and an unanswered call would
        // leave "MiXed".
        for (const QString &token : { upperCase, QStringLiteral("#CONVERT_TO_LOWERCASE") }) {
            // A new object in each pass, so the cleaner is really given two routines of one name.
            VXSubroutinePtr routine = VXSubroutine::subroutineWithName("case");
            routine->setWithDictionary({ { "actions", QVariantList { apply(token) } } });
            cleaner->addSubroutine(routine);
        }
        EXPECT_EQ(run(uuid, "MiXed"), "mixed");
    }

    TEST_F(CustomCleanerRun, TheCleanerUnderEditRunsFromTheTestDefinition)
    {
        VXCleanerPtr definition = VXCleaner::defaultCleaner();
        setSteps(*definition, { extract("\\d") }, {});
        // The steps must be set before this call, since the store is handed the definition's
        // dictionary; the definition itself is not added as a cleaner.
        store.setTestCleanerDefinitionWithDictionary(definition->dictionary());
        CustomCleanerAction tester(CustomCleanerAction::TestCleanerName, store);
        vx::AttributedString text(QStringLiteral("a1b2"));
        tester.performAction(text);
        EXPECT_EQ(text.string(), "1\n2\n");
        // The action answers with the uuid of the definition it runs, not with the name it was
        // made with.
        EXPECT_EQ(tester.uuid(), definition->uuid());
    }

    TEST_F(CustomCleanerRun, ADeletedCleanerRunsAsAnEmptyOne)
    {
        const QString uuid = addCleaner({ apply(upperCase) });
        // Made while the cleaner still exists and run after its deletion: the action must cope
        // with a uuid whose cleaner has gone, leaving the text as it was.
        CustomCleanerAction action(uuid, store);
        store.deleteID(uuid);
        vx::AttributedString text(QStringLiteral("abc"));
        action.performAction(text);
        EXPECT_EQ(text.string(), "abc");
        EXPECT_TRUE(action.compiledRoutines().isEmpty());
    }

} // namespace

} // namespace customcleaner_cases
