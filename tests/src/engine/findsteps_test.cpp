/*
 * Builds cleaners from step dictionaries, stores each one, runs it by its uuid through the
 * dispatcher and checks the text, the attributes and the log. Small helper functions assemble the
 * dictionaries for single finds, batches, templates, link assignment and subroutine calls. Cases
 * that differ just in text are rows of StepCase, which FindSteps::check runs one after the other.
 * The tests on links inspect attribute ranges instead, because there the characters alone do not
 * tell whether the step worked.
 */
#include "custom_cleaner_support.h"

#include "platform/core/attributes.h"
#include "platform/core/log.h"

#include <QUrl>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace findsteps_cases
{

using namespace customcleaner;

namespace
{

    // The find and replace arguments win over entries of the same name in the extra settings, as
    // they are inserted last. The settings are taken by value, so a map shared between cases is
    // not changed.
    QVariantMap find(const QString &find, const QString &replace, QVariantMap more = {})
    {
        more.insert("find", find);
        more.insert("replace", replace);
        return step("vermilox.find", more);
    }

    // One entry of a find_array. For the link step the second value is the address rather than a
    // replacement text.
    QVariantMap pair(const QString &find, const QString &replace)
    {
        return { { "find", find }, { "replace", replace } };
    }

    // Puts the entries under find_array and leaves the other settings beside them, where they
    // apply to the whole batch and not to a single entry.
    QVariantMap batch(const QString &identifier, const QVariantList &entries, QVariantMap more = {})
    {
        more.insert("find_array", entries);
        return step(identifier, more);
    }
    QVariantMap findMultiple(const QVariantList &entries, QVariantMap more = {})
    {
        return batch("vermilox.find.multiple", entries, more);
    }
    // The entries hold key and value1, value2 and so on, while the replace text with its
    // placeholders belongs to the step's own settings.
    QVariantMap fromTemplate(const QVariantList &entries, QVariantMap more = {})
    {
        return batch("vermilox.find.multiple.template", entries, more);
    }
    QVariantMap assignLinks(const QVariantList &entries, QVariantMap more = {})
    {
        return batch("vermilox.find.multiple.assignlinks", entries, more);
    }

    // Without a name the setting is left out altogether, which is a different dictionary from one
    // that holds an empty name.
    QVariantMap gosub(const QVariant &name = {})
    {
        return step("vermilox.run.gosub",
            name.isValid() ? QVariantMap { { "subroutine_name", name } } : QVariantMap {});
    }

    // The trailing members have defaults, so a row can stop after the expected text. A row with
    // routines but no log line must still give an empty log in between.
    struct StepCase {
        const char *name;
        QVariantList steps;
        QString input;
        QString expected;
        // A fragment of a line the run must log; none when empty.
        QString log = {};
        QVariantMap routines = {};
    };

    // Each case is stored as a cleaner of its own and run by its uuid through the dispatcher.
    class FindSteps : public CustomCleanerTest
    {
    protected:
        // Runs the rows in order. Expectations are used rather than assertions, so a row that
        // fails does not stop the ones after it.
        void check(const QList<StepCase> &cases)
        {
            for (const StepCase &c : cases) {
                // Names the row in the failure message; the line reported is the same for all
                // rows.
                SCOPED_TRACE(c.name);
                const QString uuid = addCleaner(c.steps, c.routines);
                // The capture starts once the cleaner is stored and ends with the row, so a line
                // logged by one row cannot satisfy another.
                vx::LogCapture log;
                EXPECT_EQ(run(uuid, c.input), c.expected);
                if (!c.log.isEmpty()) {
                    EXPECT_TRUE(log.contains(c.log)) << log.lines().join(u'\n').toStdString();
                }
            }
        }
    };

    // The settings decide between three searches. An empty find text ends the step at once; type 1
    // makes it a pattern and leaves granularity and occurrences without effect; otherwise a count
    // above 1 looks for runs, and any other count is a plain literal search.
    TEST_F(FindSteps, SingleFindChoosesLiteralRepeatingOrPatternSearch)
    {
        // Word and case settings are added to the run count to show that a search for runs
        // disregards them: whole-word matching would have to judge the hyphens differently.
        const QVariantMap hyphens { { "occurrences", 3 }, { "ignore_case", true },
            { "granularity", 2 } };
        // Granularity 2 wants a whole word and 3 just the end of one, so "at" is found in "cat"
        // but not in "atom". With a count of 3, "a--b---c-----d" keeps its pair of hyphens, while
        // the runs of three and five each become one "=". In the last row the broken pattern is
        // logged and the step after it still runs, which gives "cAt".
        check({
            { "an empty find changes nothing whatever else is set",
                { find("", "x", { { "type", 1 }, { "occurrences", 3 } }) }, "abc", "abc" },
            { "literal and case-sensitive by default", { find("cat", "dog") }, "Cat cat",
                "Cat dog" },
            { "whole words ignoring case",
                { find("CAT", "dog", { { "granularity", 2 }, { "ignore_case", true } }) },
                "Cat concat", "dog concat" },
            { "ends a word", { find("at", "AT", { { "granularity", 3 } }) }, "cat atom",
                "cAT atom" },
            { "escape sequences of find and replace are expanded", { find("\\t", "\\n") }, "a\tb",
                "a\nb" },
            { "runs of three or more, case and words ignored", { find("-", "=", hyphens) },
                "a--b---c-----d", "a--b=c=d" },
            { "runs count only the first character of the find text",
                { find("-x", "=", { { "occurrences", 2 } }) }, "a-b--c", "a-b=c" },
            { "the repeating identifier is the same step",
                { step("vermilox.find.repeating",
                    { { "find", "\\t" }, { "replace", " " }, { "occurrences", 2 } }) },
                "a\tb\t\t\tc", "a\tb c" },
            { "occurrences 1 is a plain find", { find("-", "=", { { "occurrences", 1 } }) }, "a--b",
                "a==b" },
            { "a negative occurrences count is a plain find",
                { find("-", "=", { { "occurrences", -5 } }) }, "a--b", "a==b" },
            { "pattern with a template", { find("(\\w+)@(\\w+)", "$2 at $1", { { "type", 1 } }) },
                "mail joe@host now", "mail host at joe now" },
            { "pattern ignoring case",
                { find("cat", "dog", { { "type", 1 }, { "ignore_case", true } }) }, "Cat CAT",
                "dog dog" },
            { "pattern flag bits: multiline anchors",
                { find("^x", "y", { { "type", 1 }, { "regex_flags", 16 } }) }, "x\nx", "y\ny" },
            { "pattern ignores the word and run settings",
                { find("a", "b", { { "type", 1 }, { "granularity", 2 }, { "occurrences", 3 } }) },
                "cat", "cbt" },
            { "a pattern that does not compile is logged and changes nothing",
                { find("(cat", "dog", { { "type", 1 } }), find("a", "A") }, "cat", "cAt",
                "RKLICURegexException caught in 'regularExpressionWithString:'" },
        });
    }

    TEST_F(FindSteps, BatchFindRunsItsEntriesInOrderWithTheSharedSettings)
    {
        // The first row shows that entries are not applied side by side: "ab" becomes "bb" and
        // then "cc". An entry that has just a replace text is skipped, but one that has just a
        // find text deletes its matches. In the row with type 1, "a12x3" becomes "a#x#" by the
        // first entry, and "X" then finds "x" because ignore_case holds for the whole batch.
        check({
            { "each entry works on what the ones before it left",
                { findMultiple({ pair("a", "b"), pair("b", "c") }) }, "ab", "cc" },
            { "an entry without find is skipped, one without replace deletes",
                { findMultiple({ QVariantMap { { "replace", "x" } },
                    QVariantMap { { "find", "a" } }, pair("b", "B") }) },
                "abc", "Bc" },
            { "what is no dictionary is skipped", { findMultiple({ "a", pair("b", "B") }) }, "ab",
                "aB" },
            { "the step's settings apply to every entry",
                { findMultiple({ pair("\\d+", "#"), pair("X", "y") },
                    { { "type", 1 }, { "ignore_case", true } }) },
                "a12x3", "a#y#" },
            { "word settings too",
                { findMultiple(
                    { pair("cat", "dog"), pair("on", "off") }, { { "granularity", 2 } }) },
                "cat concat on only", "dog concat off only" },
            { "no list, nothing happens",
                { step("vermilox.find.multiple", { { "find", "a" }, { "replace", "b" } }) }, "a",
                "a" },
        });
    }

    // For each entry the step fills the template from the entry's values and then replaces the
    // matches of its key with the outcome.
    TEST_F(FindSteps, TemplateEntriesFillTheirPlaceholders)
    {
        // The template for the first row: key "a" with value1 "b" gives "a (b)". The second entry
        // has no value1, so its placeholder stays in the text and a line is logged.
        const QVariantMap keyAndValue { { "replace", "{key} ({value1})" } };
        // With patterns {key} stands for what was matched, not for the pattern, hence "<12:n>".
        // Filling goes by number, so a value may bring in a later placeholder: "[{value1}]"
        // becomes "[{value2}-{value3}]", then "[2-{value3}]" and at last "[2-3]". The final row
        // has find and replace but no find_array, and a batch step does not fall back on them.
        check({
            { "a missing value leaves its placeholder",
                { fromTemplate({ QVariantMap { { "key", "a" }, { "value1", "b" } },
                                   QVariantMap { { "key", "c" } } },
                    keyAndValue) },
                "a c", "a (b) c ({value1})", "batch find replace template: " },
            { "keys as patterns: {key} is the whole match",
                { fromTemplate({ QVariantMap { { "key", "\\d+" }, { "value1", "n" } } },
                    { { "replace", "<{key}:{value1}>" }, { "type", 1 } }) },
                "x12 y3", "x<12:n> y<3:n>" },
            { "without a template each key's matches are deleted",
                { fromTemplate(
                    { QVariantMap { { "key", "a" } }, QVariantMap { { "key", "b" } } }) },
                "abc", "c" },
            { "an entry without key is skipped, the later ones run",
                { fromTemplate({ QVariantMap { { "value1", "x" } },
                                   QVariantMap { { "key", "c" }, { "value1", "C" } } },
                    { { "replace", "{value1}" } }) },
                "abc", "abC" },
            { "values fill in order, a value may hold a later placeholder",
                { fromTemplate({ QVariantMap { { "key", "a" }, { "value1", "{value2}-{value3}" },
                                   { "value2", "2" }, { "value3", "3" } } },
                    { { "replace", "[{value1}]" } }) },
                "a", "[2-3]" },
            { "placeholders are case-sensitive and every one is filled",
                { fromTemplate({ QVariantMap { { "key", "a" }, { "value2", "v" } } },
                    { { "replace", "{value2}{VALUE2}{value2}" } }) },
                "a", "v{VALUE2}v" },
            { "no list, nothing happens",
                { step(
                    "vermilox.find.multiple.template", { { "find", "a" }, { "replace", "b" } }) },
                "a", "a" },
        });
    }

    // The step adds an attribute to the matches and must leave the characters and the font alone.
    TEST_F(FindSteps, AssignedLinksKeepTheCharactersAndTheirOtherAttributes)
    {
        const QString link = QString::fromLatin1(vx::LinkAttributeName);
        vx::LogCapture log;
        const QString font = QString::fromLatin1(vx::FontAttributeName);
        const vx::Font bold { "Helvetica", "Helvetica-Bold", 12, true, false, false };

        vx::AttributedString text("see docs, DOCS and the rest");
        // The bold range is exactly the first "docs", at 4 to 7, so a link that replaced the
        // characters or their attributes would show up as a lost font.
        text.addAttribute(font, QVariant::fromValue(bold), { 4, 4 });
        const vx::AttributedString linked
            = run(addCleaner({ assignLinks({ pair("docs", "https://example.org/docs"),
                                               pair("rest", "not an address"), pair("the", "") },
                      { { "ignore_case", true }, { "granularity", 2 } }) }),
                text);

        EXPECT_EQ(linked.string(), text.string());
        vx::Range range;
        // The range is where the link begins and how long it is: four characters, without the
        // comma that follows.
        EXPECT_EQ(linked.attributeAt(link, 4, &range), QVariant(QUrl("https://example.org/docs")));
        EXPECT_EQ(range, (vx::Range { 4, 4 }));
        EXPECT_EQ(linked.attributeAt(font, 4, &range), QVariant::fromValue(bold));
        EXPECT_EQ(range, (vx::Range { 4, 4 }));
        // The upper-case word at 10 is linked too, as ignore_case applies to the batch.
        EXPECT_EQ(linked.attributeAt(link, 10), QVariant(QUrl("https://example.org/docs")));
        // No address that forms a URL, no link; the text stays.
        EXPECT_FALSE(linked.attributeAt(link, 19).isValid());
        EXPECT_FALSE(linked.attributeAt(link, 23).isValid());
        // The word at 0 is not in any entry.
        EXPECT_FALSE(linked.attributeAt(link, 0).isValid());
    }

    // With patterns the link covers the whole match, "#" included, although the group captures
    // just the digits. The second entry does not compile; it is logged, and the links set by the
    // first entry stay.
    TEST_F(FindSteps, AssignedLinksFollowPatternsAndSkipFailures)
    {
        const QString link = QString::fromLatin1(vx::LinkAttributeName);
        vx::LogCapture log;
        const vx::AttributedString linked = run(
            addCleaner({ assignLinks(
                { pair("#(\\d+)", "https://example.org/issue"), pair("(", "https://example.org/") },
                { { "type", 1 } }) }),
            vx::AttributedString("see #12 and #3"));
        EXPECT_EQ(linked.string(), "see #12 and #3");
        vx::Range range;
        EXPECT_TRUE(linked.attributeAt(link, 4, &range).isValid());
        // "#12" takes the positions 4 to 6, and "#3" below takes 12 and 13.
        EXPECT_EQ(range, (vx::Range { 4, 3 }));
        EXPECT_TRUE(linked.attributeAt(link, 12, &range).isValid());
        EXPECT_EQ(range, (vx::Range { 12, 2 }));
        EXPECT_TRUE(log.contains("RKLICURegexException caught"));
    }

    // Each run of a link becomes a copy of the pattern, which keeps the attributes of the run's
    // first character, the link included.
    TEST_F(FindSteps, LinksBecomeTextByTheResultPattern)
    {
        const QString link = QString::fromLatin1(vx::LinkAttributeName);
        const QString font = QString::fromLatin1(vx::FontAttributeName);
        const vx::Font bold { "Helvetica", "Helvetica-Bold", 12, true, false, false };
        // The escaped space has to come out as "%20" in the text, not as a blank.
        const QUrl address("https://example.org/a%20b");

        // "read the docs now": "docs" links to the address with "do" in bold, so the link spans
        // two runs; "now" holds a plain string as its link.
        vx::AttributedString text("read the docs now");
        // The words begin at 9 and 14. Bold covers "do" alone, which splits the link on "docs"
        // into the runs "do" and "cs".
        text.addAttribute(link, QVariant(address), { 9, 4 });
        text.addAttribute(font, QVariant::fromValue(bold), { 9, 2 });
        text.addAttribute(link, QString("note:{text}"), { 14, 3 });
        // An invalid variant leaves result_pattern out of the step, which is how the case without
        // a pattern is made.
        const auto toText = [&](const QVariant &pattern) {
            return step("vermilox.text.hyperlinks2text",
                pattern.isValid() ? QVariantMap { { "result_pattern", pattern } } : QVariantMap {});
        };

        const vx::AttributedString result = run(addCleaner({ toText("{text} <{link}>") }), text);
        // "{text}" inside the address is filled in too, as the address goes in first.
        EXPECT_EQ(result.string(),
            "read the do <https://example.org/a%20b>cs <https://example.org/a%20b> now <note:now>");
        vx::Range range;
        // The address is still attached as a link to the new text, in addition to being written
        // out in it.
        EXPECT_EQ(result.attributeAt(link, 9, &range), QVariant(address));
        EXPECT_EQ(result.attributeAt(font, 9, &range), QVariant::fromValue(bold));
        // Just the copy made from "do" is bold: "do ", the two angle brackets and the 25
        // characters of the address make 30. The copy made from "cs" starts at 39 without the
        // font.
        EXPECT_EQ(range, (vx::Range { 9, 30 }));
        EXPECT_FALSE(result.attributeAt(font, 39).isValid());
        // Filling in "{text}" changes the characters alone; the link value keeps its placeholder.
        EXPECT_EQ(result.attributeAt(link, result.length() - 1), QVariant("note:{text}"));
        EXPECT_FALSE(result.attributeAt(link, 0).isValid());

        // No pattern deletes every linked run; text without links is left alone.
        EXPECT_EQ(run(addCleaner({ toText({}) }), text).string(), "read the  ");
        EXPECT_EQ(
            run(addCleaner({ toText("[{text}]") }), vx::AttributedString("no links")).string(),
            "no links");
    }

    // A routine is looked up by name in the cleaner that is running, so each row brings its own.
    TEST_F(FindSteps, SubroutineCallsRunTheNamedRoutineOfTheRunningCleaner)
    {
        const QVariantList upper { apply(upperCase) };
        // After a routine has ended the calling steps go on: "abc" is upper-cased by "shout", and
        // the next step turns "A" back, giving "aBC". In the last row "loop" upper-cases the text
        // and calls itself; the guard logs the inner call and skips it, and the outer run then
        // carries on with its third step. The single "x" in "ABCx" shows that the body ran once.
        check({
            { "the named routine runs", { gosub("shout"), find("A", "a") }, "abc", "aBC", {},
                { { "shout", upper } } },
            { "a name without a routine does nothing", { gosub("other") }, "abc", "abc", {},
                { { "shout", upper } } },
            { "a missing name is the empty name", { gosub() }, "abc", "abc", {},
                { { "shout", upper } } },
            { "a routine that calls itself is stopped by the guard", { gosub("loop") }, "abc",
                "ABCx", "subroutine: loop is being called recursively",
                { { "loop", QVariantList { apply(upperCase), gosub("loop"), find("C", "Cx") } } } },
        });
    }

} // namespace

} // namespace findsteps_cases
