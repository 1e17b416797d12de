/*
 * Compares the plain-text rendering of cleaners with literal expected text, from whole
 * dictionaries down to single parameter lines. Whole cleaners go through
 * formatRecipackDictionary(); step tests call formatRecipackActions() by way of actions() for a
 * list, or stepLines() for one step without its closing breaks. Step names in the expected text
 * mostly come from stepName(), so those checks concern the layout and not the catalogue's wording.
 * Several cases leave out values or give them the wrong type, to fix what is printed in their
 * place.
 */
#include "src/editor/formatter/cleanertextformatter.h"

#include "common/foundation/dictionaryutilities.h"
#include "platform/core/color.h"
#include "tests/support/tidycleaner.h"

#include <gtest/gtest.h>

namespace
{

using vxtest::atom;
using vxtest::stepName;

QString actions(const QVariantList &atoms)
{
    return CleanerTextFormatter::formatRecipackActions(atoms);
}

// The lines of one step rendered alone at level 0, without the step's blank line and the
// list's closing line break.
QString stepLines(const QVariantMap &step)
{
    QString text = actions({ step });
    // The three breaks are the end of the step's last line, its blank line and the list's closing
    // break. EXPECT is used since gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(text.endsWith(QLatin1String("\n\n\n")));
    // Exactly three characters go, with no trimming, because trailing spaces are part of the
    // format and some callers check for them.
    text.chop(3);
    return text;
}

TEST(CleanerTextFormatter, WorkedExampleRendersByteForByte)
{
    // A list ahead of "main" is not the one rendered.
    const QVariantMap cleaner = vxtest::tidyCleaner(4,
        { QVariantMap {
            { "name", "other" }, { "actions", QVariantList { atom("vermilox.text.delete") } } } });
    const QString expected = vxtest::tidyCleanerText();
    EXPECT_EQ(CleanerTextFormatter::formatRecipackDictionary(cleaner), expected);
    // The catalogue names the steps; the identifiers would show without it.
    EXPECT_NE(stepName("vermilox.if.match.text"), QStringLiteral("vermilox.if.match.text"));
}

TEST(CleanerTextFormatter, HeaderAloneWithoutRunnableMain)
{
    // A missing author or uuid prints as "(null)". The description keeps its own line break, and
    // its second line gets no prefix.
    const QString header = QStringLiteral("* name: N\n* author: (null)\n* requires: 7.0\n"
                                          "* uuid: (null)\n* description: two\nlines\n");
    const QVariantMap base { { "name", "N" }, { "min_required", "7.0" },
        { "description", "two\nlines" } };
    QVariantMap noMain = base;
    noMain["sub_list"] = QVariantList { QVariantMap {
        { "name", "sub 1" }, { "actions", QVariantList { atom("vermilox.text.delete") } } } };
    // Here "main" exists but has no "actions" key at all.
    QVariantMap mainWithoutActions = base;
    mainWithoutActions["sub_list"] = QVariantList { QVariantMap { { "name", "main" } } };
    // Here "sub_list" is a dictionary where a list is expected; it must count as having no main
    // and not disturb the header.
    QVariantMap crafted = base;
    crafted["sub_list"] = QVariantMap { { "main", 1 } };

    for (const QVariantMap &cleaner : { base, noMain, mainWithoutActions, crafted })
        EXPECT_EQ(CleanerTextFormatter::formatRecipackDictionary(cleaner), header);
}

TEST(CleanerTextFormatter, StepStatesAndLevels)
{
    // An empty list still gets its closing line break.
    EXPECT_EQ(actions({}), QStringLiteral("\n"));

    const QString wrap = stepName("vermilox.text.wrap");
    // No "enabled" counts as disabled; disabled wins over collapsed; no "collapsed" is expanded.
    EXPECT_EQ(actions({ QVariantMap { { "identifier", "vermilox.text.wrap" } } }),
        QStringLiteral("~ %1 (disabled)\n\n\n").arg(wrap));
    // The last two arguments of atom() are enabled and collapsed. Either state hides the
    // parameters, so the wrap amount of 5 must not show here or in the next check.
    EXPECT_EQ(actions({ atom("vermilox.text.wrap", { { "wrap_amount", 5 } }, false, true) }),
        QStringLiteral("~ %1 (disabled)\n\n\n").arg(wrap));
    EXPECT_EQ(actions({ atom("vermilox.text.wrap", { { "wrap_amount", 5 } }, true, true) }),
        QStringLiteral("- %1 (collapsed)\n\n\n").arg(wrap));
    // Built by hand to leave out the "collapsed" key; only an enabled, expanded step prints its
    // parameter lines.
    EXPECT_EQ(actions({ QVariantMap { { "identifier", "vermilox.text.wrap" }, { "enabled", true },
                  { "parameters", QVariantMap { { "wrap_amount", 5 } } } } }),
        QStringLiteral("- %1\n| wrap text at: 5\n\n\n").arg(wrap));
    // A step without a display name has no header line, but keeps its parameters.
    EXPECT_EQ(actions({ atom(QString(), { { "k", "v" } }) }), QStringLiteral("| k: v\n\n\n"));

    // Nested conditions; a stray end of block at level 0 stays there.
    const QString ifText = stepName("vermilox.if.match.text");
    const QString ifFont = stepName("vermilox.if.match.font");
    const QString end = stepName("vermilox.if.end");
    const QString del = stepName("vermilox.text.delete");
    // Both conditions are collapsed, yet the steps inside them still appear: collapsing hides a
    // step's own parameters, not the block it opens.
    const QVariantList nested {
        atom("vermilox.if.match.text", {}, true, true),
        atom("vermilox.if.match.font", {}, true, true),
        atom("vermilox.text.delete"),
        atom("vermilox.if.end"),
        atom("vermilox.if.end"),
        atom("vermilox.if.end"),
        atom("vermilox.text.delete"),
    };
    // The levels run 0, 1, 2, 1, 0, 0, 0 at three spaces each. A condition raises the level after
    // its own line, while an end of block lowers it before its line, so it lines up with the
    // condition it closes. The third end finds level 0 and cannot go below it.
    EXPECT_EQ(actions(nested),
        QStringLiteral("- %1 (collapsed)\n\n"
                       "   - %2 (collapsed)\n\n"
                       "      - %3\n\n"
                       "   - %4\n\n"
                       "- %4\n\n"
                       "- %4\n\n"
                       "- %3\n\n\n")
            .arg(ifText, ifFont, del, end));
}

TEST(CleanerTextFormatter, DeepNestingKeepsTheDeepestIndentation)
{
    // Steps 0 to 99 open blocks, step 100 sits inside them, steps 101 to 200 close them, and step
    // 201 comes after.
    QVariantList steps;
    for (int i = 0; i < 100; ++i)
        steps << atom("vermilox.if.match.text", {}, true, true);
    steps << atom("vermilox.text.delete");
    for (int i = 0; i < 100; ++i)
        steps << atom("vermilox.if.end");
    steps << atom("vermilox.text.delete");

    const QStringList lines = actions(steps).split(QLatin1Char('\n'));
    const QString del = stepName("vermilox.text.delete");
    // Beyond this many levels the indentation stops growing, so a deeply nested list cannot push
    // its text ever further right.
    const QString deepest = QString(CleanerTextFormatter::MaximumIndentLevel * 3, QLatin1Char(' '));
    // Step 59 lies under 59 open conditions and still gets its full 59 * 3 = 177 spaces, so the
    // limit may not be below 59.
    EXPECT_EQ(lines.at(2 * 59),
        QString(59 * 3, QLatin1Char(' ')) + QStringLiteral("- ")
            + stepName("vermilox.if.match.text") + QStringLiteral(" (collapsed)"));
    // Step 100 is at level 100 but is printed with the capped indentation.
    EXPECT_EQ(lines.at(2 * 100), deepest + QStringLiteral("- ") + del);
    // Every end of block still finds its level: the last step is back at the margin.
    EXPECT_EQ(lines.at(2 * 201), QStringLiteral("- ") + del);
}

TEST(CleanerTextFormatter, FindOptions)
{
    struct Case {
        QVariantMap parameters;
        const char *options;
    };
    // For textual searches, ignoring case comes first and then the match position; a granularity
    // out of range, such as 9, falls back to "contains". For regular expressions the granularity
    // is left out, "ignore_case" shows as "i", and the flag letters come in alphabetical order
    // whatever their bits: 8 alone gives "s", 4 alone gives "x". A regex without flags leaves the
    // options empty.
    const Case cases[] = {
        { { { "type", 0 } }, "contains" },
        { { { "type", 0 }, { "ignore_case", true }, { "granularity", 2 } },
            "ignore case,whole word" },
        { { { "granularity", 1 } }, "starts with" },
        { { { "granularity", 3 } }, "ends with" },
        { { { "granularity", 9 } }, "contains" },
        { { { "type", 1 } }, "" },
        { { { "type", 1 }, { "regex_flags", 2 | 16 | 8 | 32 | 4 } }, "i,m,s,w,x" },
        { { { "type", 1 }, { "ignore_case", true }, { "regex_flags", 4 } }, "i,x" },
        { { { "type", 1 }, { "regex_flags", 8 }, { "granularity", 2 } }, "s" },
    };
    for (const Case &c : cases) {
        QVariantMap parameters = c.parameters;
        parameters["find"] = "a";
        parameters["replace"] = "b";
        // A case without "type" converts to 0 here, so a missing type is expected to render as
        // textual.
        const QString type = c.parameters.value("type").toInt() == 1 ? "regex" : "textual";
        EXPECT_EQ(stepLines(atom("vermilox.find", parameters)),
            QStringLiteral("- %1\n| type: %2\n| options: %3\n| find: a\n| replace: b")
                .arg(stepName("vermilox.find"), type, QString::fromLatin1(c.options)))
            << c.options;
    }
    // A type that is neither 0 nor 1 is named as an error and not quietly taken for textual.
    EXPECT_TRUE(stepLines(atom("vermilox.find", { { "type", 7 } })).contains("| type: error\n"));
}

TEST(CleanerTextFormatter, FindListsKeepTheirTrailingSpaces)
{
    const QVariantList two { QVariantMap { { "find", "a " }, { "replace", "b" } },
        QVariantMap { { "find", "c" }, { "replace", "" } } };
    // "a " keeps its space, and an empty replacement still leaves the space after its colon. The
    // "| | " line separates pairs, so it stands between the two and not after the last.
    EXPECT_EQ(stepLines(atom("vermilox.find.multiple", { { "find_array", two } })),
        QStringLiteral("- %1\n| type: textual\n| options: contains\n| find list:\n"
                       "| | find: a \n| | replace: b\n| | \n| | find: c\n| | replace: ")
            .arg(stepName("vermilox.find.multiple")));
    // An empty list keeps its heading, with nothing below it.
    EXPECT_EQ(stepLines(atom("vermilox.find.multiple", { { "find_array", QVariantList {} } })),
        QStringLiteral("- %1\n| type: textual\n| options: contains\n| find list:")
            .arg(stepName("vermilox.find.multiple")));
}

TEST(CleanerTextFormatter, FontLines)
{
    const QVariantMap font { { "use_family", true }, { "font_family", "Courier" },
        { "use_typeface", true }, { "font_plain", false }, { "font_bold", true },
        { "font_italic", false }, { "use_size", false }, { "font_size", 12 } };
    // The box mirrors the "use_" flag only: the size is off, yet its value of 12 is still printed.
    // The typeface line ends in a space because each style name is followed by one.
    EXPECT_EQ(stepLines(atom("vermilox.style.text.font", font)),
        QStringLiteral("- %1\n| [X] font family: Courier\n"
                       "| [X] typeface   : [ ]Plain [X]Bold [ ]Italic \n"
                       "| [ ] size       : 12")
            .arg(stepName("vermilox.style.text.font")));
    // The same dictionary under the font condition has no Plain entry, although "font_plain" is
    // present.
    EXPECT_EQ(stepLines(atom("vermilox.if.match.font", font)),
        QStringLiteral("- %1\n| [X] font family: Courier\n"
                       "| [X] typeface   : [X]Bold [ ]Italic \n"
                       "| [ ] size       : 12")
            .arg(stepName("vermilox.if.match.font")));
    const QVariantMap exact { { "use_fontname", true }, { "font_name", "Courier-Bold" },
        { "font_size", 9.5 } };
    // The flags missing from this dictionary read as off. The labels are padded to the width of
    // "exact font", one less than "font family", and 9.5 keeps its fraction where 12 above shows
    // none.
    EXPECT_EQ(stepLines(atom("vermilox.style.text.exactfont", exact)),
        QStringLiteral("- %1\n| [X] exact font: Courier-Bold\n"
                       "| [ ] typeface  : [ ]Plain [ ]Bold [ ]Italic \n"
                       "| [ ] size      : 9.5")
            .arg(stepName("vermilox.style.text.exactfont")));

    // A size change carries its sign: a plus is added to positive values, a negative one has its
    // own, and 0 stays bare.
    for (const auto &[size, shown] : { std::pair { 2, "+2" }, { -2, "-2" }, { 0, "0" } })
        EXPECT_EQ(stepLines(atom("vermilox.style.text.adjustsize", { { "font_size", size } })),
            QStringLiteral("- %1\n| adjustment: %2")
                .arg(stepName("vermilox.style.text.adjustsize"), QString::fromLatin1(shown)));
}

TEST(CleanerTextFormatter, ParameterLinesOfTheTable)
{
    QVariantMap colour;
    // The colour is stored in encoded form by the utility. It should print as #FF8000, since 0.5 *
    // 255 = 127.5 rounds up to 128, which is 80 in hexadecimal.
    DictionaryUtilities::setColor(colour, vx::Color::calibratedRgb(1.0, 0.5, 0.0), "text_color");
    colour["use_color"] = true;
    QVariantMap underline = colour;
    underline.remove("use_color");
    // take() removes the value from "text_color" as it returns it, so the map ends up holding the
    // same encoded colour only under the key that the line styles read.
    underline["line_color"] = underline.take("text_color");
    underline["line_style"] = 9;
    underline["line_pattern"] = 3;

    // In the expected lines "@" stands for the step's display name, filled in by the loop below.
    // Rows whose heading is not just that name, such as "Apply Cleaner: Tidy", spell it out.
    struct Case {
        QString identifier;
        QVariantMap parameters;
        QString lines;
    };
    // The rows cover the fallbacks as well. A cleaner's hint is shown ahead of its raw name, and
    // an empty workflow name gives "<undefined>". So do choices out of range, such as option 5,
    // line style 4 or pattern -1, whereas the unknown attribute tag 999 gives "None". Missing
    // numbers print as 0 and missing texts as nothing. The last two rows list parameters in key
    // order, or none when "noparams" is set.
    const Case cases[] = {
        { "vermilox.applycleaner", { { "cleaner_name", "#X" }, { "cleaner_name_hint", "Tidy" } },
            "- Apply Cleaner: Tidy" },
        { "vermilox.applycleaner.static", { { "cleaner_name", "#X" } }, "- Apply Cleaner: #X" },
        { "vermilox.run.workflow", { { "workflow_name", "" } },
            "- Run Automator Workflow: <undefined>" },
        { "vermilox.run.gosub", { { "subroutine_name", "sub 1" } }, "- Call Subroutine: sub 1" },
        { "vermilox.text.titlecase",
            { { "small_words_append", 1 }, { "small_words_list", "a an" },
                { "special_words_append", 5 }, { "special_words_list", "" } },
            "- @\n| small words option: Extend\n| small words list: a an\n"
            "| special words option: <undefined>\n| special words list: " },
        { "vermilox.text.quote", { { "quote_level", 2 }, { "quote_marker", ">" } },
            "- @\n| quote level: 2\n| wrap text at: 0\n| before: \n| marker: >\n| after : " },
        { "vermilox.text.insert", { { "text_value", "x" }, { "where", 2 } },
            "- @\n| text: x\n| where: After Text" },
        { "vermilox.text.extract",
            { { "find", "(a)" }, { "type", 1 }, { "append_result", true }, { "capture_group", 1 } },
            "- @\n| regex pattern: (a)\n| options: \n| append: YES\n| capture group: $1" },
        { "vermilox.text.midchars", { { "start_pos", 3 }, { "count", 4 } },
            "- @\n| starting at: 3\n| count: 4" },
        { "vermilox.style.text.underline", underline,
            "- @\n| style  : Double\n| pattern: DashDot\n| color  : #FF8000" },
        { "vermilox.style.text.strikethru", { { "line_style", 4 }, { "line_pattern", -1 } },
            "- @\n| style  : <undefined>\n| pattern: <undefined>\n| color  : #000000" },
        { "vermilox.style.text.color", colour, "- @\n| color: #FF8000" },
        { "vermilox.style.text.superscript", { { "script_type", 2 } }, "- @\n| type: Subscript" },
        { "vermilox.style.attribute.remove", { { "attribute_tag", 302 } },
            "- @\n| attribute: Strikethrough Double" },
        { "vermilox.if.match.attribute", { { "attribute_tag", 999 } }, "- @\n| attribute: None" },
        { "vermilox.line.sort", { { "direction", 1 } }, "- @\n| order: Descending" },
        { "vermilox.line.suffix.add", { { "text_value", ";" } }, "- @\n| value: ;" },
        { "vermilox.modify.results.skip", { { "count", 2 } }, "- @\n| skip: 2" },
        { "vermilox.if.match.text.line", { { "b", 2 }, { "a", "x" } }, "- @\n| a: x\n| b: 2" },
        { "vermilox.run.javascript", { { "noparams", true }, { "a", 1 } }, "- @" },
    };
    for (const Case &c : cases) {
        QString expected = c.lines;
        // Replaces each "@" in the text, so a case must not use that character for anything else.
        expected.replace(QLatin1Char('@'), stepName(c.identifier));
        // The identifier is added to the message, as a failure in the loop would otherwise not
        // tell which row it came from.
        EXPECT_EQ(stepLines(atom(c.identifier, c.parameters)), expected)
            << c.identifier.toStdString();
    }
}

// In the last check neither entry yields a header or parameter lines. Each leaves just its blank
// line, and the list adds its closing break, which makes three breaks for two steps.
TEST(CleanerTextFormatter, CraftedValuesReadAsMissing)
{
    // One dictionary serves several steps, since each of those below prints only the keys it
    // knows.
    const QVariantMap crafted {
        { "wrap_amount", QVariantList { 1, 2 } },
        { "find", QVariantMap { { "a", 1 } } },
        { "line_style", "junk" },
        { "line_color", QByteArray("not a colour archive") },
        { "find_array", "not a list" },
    };
    // A list where a number belongs prints as 0, the same as a missing wrap amount.
    EXPECT_EQ(stepLines(atom("vermilox.text.wrap", crafted)),
        QStringLiteral("- %1\n| wrap text at: 0").arg(stepName("vermilox.text.wrap")));
    EXPECT_TRUE(stepLines(atom("vermilox.find", crafted)).endsWith("| find: \n| replace: "));
    // The unreadable style counts as 0, which is "None"; the pattern is absent and gives "Solid";
    // and bytes that do not decode to a colour give black.
    EXPECT_EQ(stepLines(atom("vermilox.style.text.underline", crafted)),
        QStringLiteral("- %1\n| style  : None\n| pattern: Solid\n| color  : #000000")
            .arg(stepName("vermilox.style.text.underline")));
    // A string in place of the list renders like an empty list, with the heading alone.
    EXPECT_TRUE(stepLines(atom("vermilox.find.multiple", crafted)).endsWith("| find list:"));
    // Steps and parameters that are no dictionaries at all still render.
    EXPECT_EQ(
        actions({ QVariant("junk"),
            QVariantMap { { "identifier", 5 }, { "enabled", true }, { "parameters", "junk" } } }),
        QStringLiteral("\n\n\n"));
}

} // namespace
