/*
 * Checks the conversion of version-6 cleaners into current ones, and the version-6 model that the
 * conversion reads from. Old steps are built from dictionaries and passed to convertedAtomArray,
 * which returns a list because one old step may become none, one or several new ones. Font names
 * are resolved through a look-up function installed with setFontLookup, shared state that the
 * fixture sets and clears around its tests. The last tests leave conversion aside and cover
 * reading, writing and renaming within the old model itself.
 */
#include "model/legacy/vx6conversion.h"
#include "model/legacy/vx6model.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace vx6conversion_cases
{

using namespace VX6Conversion;

namespace
{

    // The font look-up of these tests: a small table, so results do not depend on the fonts this
    // machine happens to have.
    std::optional<vx::Font> tableFont(const QString &name, double size)
    {
        // The table maps a full font name to its family and traits: the last two values are bold
        // and italic, which the style tests expect to see again as font_bold and font_italic.
        if (name == u"Georgia-BoldItalic")
            return vx::Font { "Georgia", name, size, true, true };
        if (name == u"Courier")
            return vx::Font { "Courier", name, size };
        // An empty result stands for a font that is not installed, which the "Gone Sans" cases
        // rely on.
        return std::nullopt;
    }

    // Installs the table before a test and takes it out afterwards. The look-up is not tied to any
    // one conversion, so without TearDown it would stay in force for tests that run later in the
    // same program.
    class VX6ConversionTest : public testing::Test
    {
    protected:
        void SetUp() override { setFontLookup(tableFont); }
        void TearDown() override { setFontLookup(nullptr); }
    };

    // Builds one old step and returns what it turns into. The fixed user note "note" lets callers
    // see whether the conversion kept it, added to it or moved it to another step.
    QList<StepPtr> convert(
        const QString &identifier, const QVariantMap &parameters, bool enabled = true)
    {
        VX6ActionAtomPtr old = VX6ActionAtom::atomWithDictionary({ { "identifier", identifier },
            { "parameters", parameters }, { "enabled", enabled }, { "userNote", "note" } });
        return convertedAtomArray(*old);
    }

    // Keeps the order of the steps, so a comparison also catches a block whose parts come out in
    // the wrong sequence.
    QStringList identifiers(const QList<StepPtr> &steps)
    {
        QStringList result;
        for (const StepPtr &step : steps)
            result.append(step->identifier());
        return result;
    }

} // namespace

// A backslash and digit become a dollar and digit, and a plain dollar gains a backslash. The text
// has to be read from the left with an escaped backslash taken as a pair: in \\1 the pair uses up
// both backslashes and the 1 is ordinary text, while in \\\1 the third backslash belongs to the 1
// and gives \\$1.
TEST(VX6Conversion, ReplacementTemplatesMoveToTheCurrentSyntax)
{
    const struct {
        const char *old;
        const char *converted;
    } cases[] = {
        { R"(\1-$)", R"($1-\$)" },
        { R"(\0\9)", R"($0$9)" },
        // An escaped backslash stays an escaped backslash, so it still means one backslash.
        { R"(a\\b)", R"(a\\b)" },
        { R"(\\1)", R"(\\1)" },
        { R"(\\\1)", R"(\\$1)" },
        { R"(plain)", R"(plain)" },
        { "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.old);
        EXPECT_EQ(
            updatedRegexReplaceString(QString::fromUtf8(c.old)), QString::fromUtf8(c.converted));
    }
    // A null string is told apart from an empty one: it is logged and returned as null, while the
    // empty template in the table above is an ordinary value.
    vx::LogCapture log;
    EXPECT_TRUE(updatedRegexReplaceString(QString()).isNull());
    EXPECT_TRUE(log.contains("cannot accept nil strings"));
}

TEST(VX6Conversion, FindStepsGetFlagsAndTheirTemplatesConverted)
{
    // With regEx on, the template is rewritten and the old text is added to the user note on a
    // line of its own, so the user can still see what the step used to say.
    const QList<StepPtr> regex = convert("vermilox.findreplace",
        { { "findString", "(a)" }, { "replaceString", R"(\1-$)" }, { "regEx", 1 } });
    ASSERT_EQ(identifiers(regex), QStringList { "vermilox.find" });
    EXPECT_EQ(regex[0]->namedParam("replace"), R"($1-\$)");
    EXPECT_EQ(regex[0]->namedParam("find"), "(a)");
    EXPECT_EQ(regex[0]->integerValueParam("regex_flags"), 16);
    EXPECT_EQ(regex[0]->userNote(), "note\noriginal: \\1-$");

    // The same replacement with regEx off must come through untouched, because backslash and
    // dollar are ordinary characters there. The note gets no addition either.
    const QList<StepPtr> literal = convert("vermilox.findreplace",
        { { "findString", "a" }, { "replaceString", R"(\1-$)" }, { "regEx", 0 } });
    ASSERT_EQ(literal.size(), 1);
    EXPECT_EQ(literal[0]->namedParam("replace"), R"(\1-$)");
    EXPECT_EQ(literal[0]->integerValueParam("regex_flags"), 16);
    EXPECT_EQ(literal[0]->userNote(), "note");

    // Saved without a replacement, a regular-expression step replaced its matches with
    // nothing: it still does, with no warning.
    vx::LogCapture log;
    const QList<StepPtr> bare
        = convert("vermilox.findreplace", { { "findString", "a+" }, { "regEx", 1 } });
    ASSERT_EQ(bare.size(), 1);
    // The type and the null check are needed besides the comparison with "", since Qt also finds a
    // null QString equal to an empty one. What is wanted is a replacement that is present and
    // empty.
    const QVariant replace = bare[0]->namedParam("replace");
    EXPECT_EQ(replace.typeId(), QMetaType::QString);
    EXPECT_FALSE(replace.toString().isNull());
    EXPECT_EQ(replace.toString(), "");
    EXPECT_EQ(bare[0]->userNote(), "note\noriginal: ");
    EXPECT_FALSE(log.contains("Warning"));

    // Templates inside the pairs are converted one by one: \1$ becomes $1\$. A pair with no
    // replacement gets none added, and unlike the single find step this one leaves the user note
    // as it was.
    const QVariantList pairs { QVariantMap { { "find", "x" }, { "replace", R"(\1$)" } },
        QVariantMap { { "find", "y" } } };
    const QList<StepPtr> multiple
        = convert("vermilox.findreplace.multiple", { { "findArray", pairs }, { "regEx", 1 } });
    ASSERT_EQ(identifiers(multiple), QStringList { "vermilox.find.multiple" });
    const QVariantList converted = multiple[0]->namedParam("find_array").toList();
    ASSERT_EQ(converted.size(), 2);
    EXPECT_EQ(converted[0].toMap().value("replace"), R"($1\$)");
    EXPECT_EQ(converted[1].toMap(), (QVariantMap { { "find", "y" } }));
    EXPECT_EQ(multiple[0]->userNote(), "note");
}

TEST(VX6Conversion, SimpleStepsKeepTheirFieldsUnderNewNames)
{
    // Built by hand because convert() cannot set the collapsed, showNote and userSize fields that
    // are checked here.
    VX6ActionAtomPtr old = VX6ActionAtom::atomWithDictionary(
        { { "identifier", "vermilox.prefix.add" }, { "enabled", false }, { "collapsed", true },
            { "showNote", true }, { "userSize", 42.5 }, { "userNote", "why" },
            { "parameters", QVariantMap { { "stringValue", "> " }, { "mystery", 3 } } } });
    const QList<StepPtr> steps = convertedAtomArray(*old);
    ASSERT_EQ(steps.size(), 1);
    const Step &step = *steps[0];
    EXPECT_EQ(step.identifier(), "vermilox.line.prefix.add");
    EXPECT_FALSE(step.enabled());
    EXPECT_TRUE(step.collapsed());
    EXPECT_TRUE(step.showNote());
    EXPECT_EQ(step.userSize(), 42.5);
    EXPECT_EQ(step.userNote(), "why");
    // The known key stringValue is renamed to text_value, while a key with no new name passes
    // through unchanged, so unfamiliar settings are not lost.
    EXPECT_EQ(step.parameters(), (QVariantMap { { "text_value", "> " }, { "mystery", 3 } }));

    vx::LogCapture log;
    // An unknown identifier is kept as it is and logged, so the step survives under its old name.
    EXPECT_EQ(identifiers(convert("vermilox.unheardof", {})), QStringList { "vermilox.unheardof" });
    EXPECT_TRUE(log.contains("could not find v7Identifier for [vermilox.unheardof]"));
}

// One old step that searched and acted becomes three: a condition, the action and the end of the
// block. The search settings go to the condition, and what is left goes to the action under new
// names, so subroutineName turns up inside the block as subroutine_name.
TEST_F(VX6ConversionTest, CompoundStepsBecomeConditionBlocks)
{
    const struct {
        const char *name;
        const char *identifier;
        QVariantMap parameters;
        // The identifiers in order. The middle one depends on the action, and replaceOptions with
        // just a colour gives a single colour step there.
        QStringList expected;
        // The parameters of the step inside the block.
        QVariantMap inner;
    } cases[] = {
        { "find text, apply cleaner", "vermilox.findtext.applycleaner",
            { { "findString", "cat" }, { "regEx", 0 }, { "cleanerName", "#X" } },
            { "vermilox.if.match.text", "vermilox.applycleaner", "vermilox.if.end" },
            { { "cleaner_name", "#X" } } },
        { "find text, call routine", "vermilox.findtext.gosub",
            { { "findString", "cat" }, { "subroutineName", "sub" } },
            { "vermilox.if.match.text", "vermilox.run.gosub", "vermilox.if.end" },
            { { "subroutine_name", "sub" } } },
        { "find style, tag", "vermilox.tag.styledtext",
            { { "useFontFamily", true }, { "fontFamilyName", "Courier" }, { "openTagValue", "<b>" },
                { "closeTagValue", "</b>" } },
            { "vermilox.if.match.font", "vermilox.text.tag", "vermilox.if.end" },
            { { "open_tag", "<b>" }, { "close_tag", "</b>" } } },
        { "find style, apply cleaner", "vermilox.findstyle",
            { { "useFontFamily", true }, { "fontFamilyName", "Courier" }, { "cleanerName", "#X" } },
            { "vermilox.if.match.font", "vermilox.applycleaner", "vermilox.if.end" },
            { { "cleaner_name", "#X" } } },
        { "find text, set style", "vermilox.findtext.applystyle",
            { { "findString", "cat" },
                { "replaceOptions",
                    QVariantMap { { "useColor", true }, { "fontColor", "red" } } } },
            { "vermilox.if.match.text", "vermilox.style.text.color", "vermilox.if.end" },
            { { "use_color", true }, { "color", "red" } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<StepPtr> steps = convert(c.identifier, c.parameters, false);
        // Stops the test unless the list matches, which also guarantees the steps that are read by
        // index below.
        ASSERT_EQ(identifiers(steps), c.expected);
        EXPECT_EQ(steps[1]->parameters(), c.inner);
        // The block shows as the old step did; its end is a plain step.
        EXPECT_FALSE(steps[0]->enabled());
        EXPECT_FALSE(steps[1]->enabled());
        EXPECT_EQ(steps[1]->userNote(), "note");
    }

    // The condition's parameters are compared whole: regEx 1 turns into type 1 and the cleaner
    // name must not appear, as it belongs to the inner step. With ignoreCase on, regex_flags is 0,
    // where the find steps without that setting had 16.
    const QList<StepPtr> text = convert("vermilox.findtext.applycleaner",
        { { "findString", "cat" }, { "regEx", 1 }, { "ignoreCase", true },
            { "cleanerName", "#X" } });
    EXPECT_EQ(text[0]->parameters(),
        (QVariantMap { { "find", "cat" }, { "type", 1 }, { "ignore_case", true },
            { "regex_flags", qint64(0) } }));
}

// Old steps name a font by its full name, while the new condition asks for a family and, when the
// look-up knows the font, its traits. "Georgia-BoldItalic" therefore becomes the family "Georgia"
// with bold and italic set.
TEST_F(VX6ConversionTest, FindStyleConditionsNameTheFontsFamilyAndTraits)
{
    // Returns the parameters of the first step alone, the condition that opens the block.
    const auto condition = [](const QVariantMap &parameters) {
        return convert("vermilox.findstyle", parameters)[0]->parameters();
    };
    EXPECT_EQ(condition({ { "useFont", true }, { "fontName", "Georgia-BoldItalic" } }),
        (QVariantMap { { "use_family", true }, { "font_family", "Georgia" },
            { "use_typeface", true }, { "font_bold", true }, { "font_italic", true } }));
    // A family chosen as well wins over the font name.
    EXPECT_EQ(condition({ { "useFont", true }, { "fontName", "Georgia-BoldItalic" },
                  { "useFontFamily", true }, { "fontFamilyName", "Courier" } }),
        (QVariantMap { { "use_family", true }, { "font_family", "Courier" } }));
    vx::LogCapture log;
    // When the look-up finds nothing, the name itself serves as the family, no traits are set and
    // the log mentions the font. A set-style step with the same missing font falls back to
    // Helvetica instead, as the next test shows.
    EXPECT_EQ(condition({ { "useFont", true }, { "fontName", "Gone Sans" } }),
        (QVariantMap { { "use_family", true }, { "font_family", "Gone Sans" } }));
    EXPECT_TRUE(log.contains("Gone Sans"));
}

// One old style step may carry a font, a size and a colour. An absolute size travels inside the
// font step, but a relative one needs an adjustsize step of its own, placed between font and
// colour. A part counts only when its use switch is on, so a fontColor without useColor yields no
// step.
TEST_F(VX6ConversionTest, SetStyleStepsSplitIntoFontSizeAndColourSteps)
{
    const struct {
        const char *name;
        QVariantMap parameters;
        QStringList expected;
        // Parameters of the first resulting step. A relative size keeps its number for mode 1 and
        // changes sign for mode 2, so 2 becomes -2; with mode 3 the step is still made but has no
        // parameters. In "all three" the size of 3 is missing from the font step because it is
        // relative.
        QVariantMap first;
    } cases[] = {
        { "colour without a colour", { { "useColor", true } }, {}, {} },
        { "nothing asked", { { "fontColor", "red" } }, {}, {} },
        { "font and absolute size",
            { { "useFont", true }, { "fontName", "Courier" }, { "useSize", true },
                { "fontSize", 14 }, { "fontSizeRelative", 0 } },
            { "vermilox.style.text.font" },
            { { "use_family", true }, { "font_family", "Courier" }, { "use_size", true },
                { "font_size", qint64(14) } } },
        { "missing font falls back", { { "useFont", true }, { "fontName", "Gone Sans" } },
            { "vermilox.style.text.font" },
            { { "use_family", true }, { "font_family", "Helvetica" } } },
        { "bigger", { { "useSize", true }, { "fontSize", 2 }, { "fontSizeRelative", 1 } },
            { "vermilox.style.text.adjustsize" }, { { "font_size", qint64(2) } } },
        { "smaller", { { "useSize", true }, { "fontSize", 2 }, { "fontSizeRelative", 2 } },
            { "vermilox.style.text.adjustsize" }, { { "font_size", qint64(-2) } } },
        { "other relative mode",
            { { "useSize", true }, { "fontSize", 2 }, { "fontSizeRelative", 3 } },
            { "vermilox.style.text.adjustsize" }, {} },
        { "all three",
            { { "useFont", true }, { "fontName", "Courier" }, { "useSize", true },
                { "fontSize", 3 }, { "fontSizeRelative", 1 }, { "useColor", true },
                { "fontColor", "blue" } },
            { "vermilox.style.text.font", "vermilox.style.text.adjustsize",
                "vermilox.style.text.color" },
            { { "use_family", true }, { "font_family", "Courier" } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<StepPtr> steps = convert("vermilox.style.text", c.parameters, false);
        ASSERT_EQ(identifiers(steps), c.expected);
        // Two cases expect an empty list, which has no first step to look at.
        if (!steps.isEmpty()) {
            EXPECT_EQ(steps[0]->parameters(), c.first);
            // A step that was off stays off in every step it becomes.
            for (const StepPtr &step : steps)
                EXPECT_FALSE(step->enabled());
        }
    }
}

// The switch useConditional decides the shape of the result, not the presence of conditionalValue,
// which is set in both halves.
TEST(VX6Conversion, InsertStepsTakeTheirConditionApart)
{
    const QList<StepPtr> plain = convert("vermilox.inserttext",
        { { "textValue", "x" }, { "where", 2 }, { "useConditional", false },
            { "conditionalValue", "c" } });
    ASSERT_EQ(identifiers(plain), QStringList { "vermilox.text.insert" });
    // With the switch off, the two condition keys are dropped and do not pass through the way
    // unknown keys do.
    EXPECT_EQ(plain[0]->parameters(), (QVariantMap { { "text_value", "x" }, { "where", 2 } }));

    // With the switch on, the condition becomes a text match around the insert step, and the
    // insert step ends up with the same parameters as in the plain case.
    const QList<StepPtr> conditional = convert("vermilox.inserttext",
        { { "textValue", "x" }, { "where", 2 }, { "useConditional", true },
            { "conditionalValue", "c" } });
    ASSERT_EQ(identifiers(conditional),
        (QStringList { "vermilox.if.match.text", "vermilox.text.insert", "vermilox.if.end" }));
    EXPECT_EQ(conditional[0]->namedParam("find"), "c");
    // The condition value is matched as plain text: type is 0 here, whereas a find step with regEx
    // 1 gives 1.
    EXPECT_EQ(conditional[0]->integerValueParam("type"), 0);
    EXPECT_EQ(
        conditional[1]->parameters(), (QVariantMap { { "text_value", "x" }, { "where", 2 } }));
}

TEST(VX6Conversion, StepsThatCannotBeConvertedVanishWithALogLine)
{
    vx::LogCapture log;
    // An unknown ending after "findtext" still produces a block of three steps, and the log says
    // that no parameter keys were known for it.
    EXPECT_TRUE(convert("vermilox6.findtext.nonsense", {}).size() == 3);
    EXPECT_TRUE(log.contains("paramKeys was nil"));
    // Here nothing recognises the identifier and no step comes out at all, in contrast to
    // "vermilox.unheardof" above, which keeps its place under its old name.
    EXPECT_TRUE(convert("vermilox6.somethingelse", {}).isEmpty());
    EXPECT_TRUE(log.contains("Error: could not convert this action"));
}

// The identifiers of the cleaner and of both routines carry over, so whatever refers to them by
// uuid still matches after the conversion. Name, author, description and revision are kept as
// well, while the format number becomes 4.
TEST(VX6Conversion, CleanersKeepTheirIdentityAndRoutines)
{
    VX6CleanerPtr old = VX6Cleaner::cleanerWithDictionary({ { "version", 3 }, { "uuid", "U-1" },
        { "name", "Old" }, { "author", "A" }, { "description", "D" }, { "userVersion", "9.9" },
        { "revision", 5 },
        { "subMain",
            QVariantMap { { "name", "main" }, { "uuid", "M-1" },
                { "actions",
                    QVariantList { QVariantMap { { "identifier", "vermilox.gosub" },
                        { "parameters", QVariantMap { { "subroutineName", "sub" } } } } } } } },
        { "subList",
            QVariantList { QVariantMap { { "name", "sub" }, { "uuid", "S-1" },
                { "actions",
                    QVariantList {
                        QVariantMap { { "identifier", "vermilox.findtext.gosub" } } } } } } } });
    const VXCleanerPtr cleaner = convertedCleaner(*old);
    EXPECT_EQ(cleaner->uuid(), "U-1");
    EXPECT_EQ(cleaner->name(), "Old");
    EXPECT_EQ(cleaner->author(), "A");
    EXPECT_EQ(cleaner->userDescription(), "D");
    EXPECT_EQ(cleaner->revision(), 5);
    EXPECT_EQ(cleaner->formatVersion(), 4);
    // The old user version is deliberately given a value here, to show that it does not reach the
    // new cleaner.
    EXPECT_NE(cleaner->userVersion(), "9.9");
    EXPECT_EQ(cleaner->mainSubroutine()->uuid(), "M-1");
    // A plain routine call remains one step, with subroutineName renamed to subroutine_name and
    // the routine name itself unchanged.
    ASSERT_EQ(cleaner->mainSubroutine()->count(), 1);
    EXPECT_EQ(cleaner->mainSubroutine()->objectAtIndex(0)->namedParam("subroutine_name"), "sub");
    ASSERT_EQ(cleaner->subroutineArray().size(), 1);
    EXPECT_EQ(cleaner->subroutineArray()[0]->uuid(), "S-1");
    // The routine held a single findtext.gosub step, which grew into a condition, a call and an
    // end. Step counts and positions are therefore not kept by the conversion.
    EXPECT_EQ(cleaner->subroutineArray()[0]->count(), 3);
}

TEST(VX6Cleaner, ReadsFormatsTwoAndThreeAndRefusesNewerOnes)
{
    // Format 2 keeps every routine in one table; "main" is the one that runs.
    VX6CleanerPtr two = VX6Cleaner::cleanerWithDictionary({ { "version", 2 }, { "name", "Two" },
        { "subroutine_defn",
            QVariantMap { { "main", QVariantList { QVariantMap { { "identifier", "a" } } } },
                { "other", QVariantList {} } } } });
    // Reading format 2 brings it straight to the format-3 layout: "main" is lifted out of the
    // table into mainSubroutine and the remaining routine goes to subList.
    EXPECT_EQ(two->formatVersion, 3);
    ASSERT_EQ(two->mainSubroutine->steps.size(), 1);
    EXPECT_EQ(two->mainSubroutine->steps[0]->identifier, "a");
    ASSERT_EQ(two->subList.size(), 1);
    EXPECT_EQ(two->subList[0]->name, "other");
    // The same object is returned, not a copy, so a change made through the result reaches the
    // cleaner.
    EXPECT_EQ(two->subroutineWithName("other"), two->subList[0]);

    vx::LogCapture log;
    // An unknown name gives a null pointer and a log line, so callers have to test the result
    // before using it.
    EXPECT_EQ(two->subroutineWithName("nowhere"), nullptr);
    EXPECT_TRUE(log.contains("subroutineWithName:nowhere failed."));

    VX6Cleaner newer;
    // Remembered before the call, because refusing a newer format must leave the object as it was:
    // same uuid and still the default name, even though the dictionary offers "New".
    const QString uuid = newer.uuid;
    EXPECT_FALSE(
        newer.setWithDictionary({ { "version", 4 }, { "name", "New" }, { "minRequired", "7.0" } }));
    EXPECT_EQ(newer.uuid, uuid);
    EXPECT_EQ(newer.name, "Untitled");
    EXPECT_TRUE(log.contains("Encountered a dictionary with file version (4) is unknown"));
    EXPECT_TRUE(log.contains("Marked as requiring: 7.0"));
}

// The format-3 dictionary reads back as the cleaner it was written from.
TEST(VX6Cleaner, WritesFormatThreeThatReadsBack)
{
    // The step sets its fields to values other than the usual ones, such as enabled false and a
    // fractional userSize, so a field that fell back to a default would show.
    VX6CleanerPtr cleaner = VX6Cleaner::cleanerWithDictionary({ { "version", 3 }, { "uuid", "C-1" },
        { "name", "Tidy" }, { "author", "Ann" }, { "revision", 4 },
        { "subMain",
            QVariantMap { { "uuid", "M" }, { "name", "main" },
                { "actions",
                    QVariantList { QVariantMap { { "identifier", "vermilox.gosub" },
                        { "enabled", false }, { "userNote", "n" }, { "showNote", true },
                        { "collapsed", true }, { "userSize", 40.5 },
                        { "parameters", QVariantMap { { "subroutineName", "tail" } } } } } } } },
        { "subList", QVariantList { QVariantMap { { "uuid", "T" }, { "name", "tail" } } } } });
    const QVariantMap written = cleaner->dictionary();
    EXPECT_EQ(written.value("version"), 3);
    EXPECT_EQ(written.value("minRequired"), "6.0");
    // Absent description and user version are written as empty strings, never left out.
    EXPECT_EQ(written.value("description").typeId(), QMetaType::QString);
    EXPECT_EQ(written.value("description"), "");
    EXPECT_EQ(written.value("userVersion"), "");

    const VX6CleanerPtr again = VX6Cleaner::cleanerWithDictionary(written);
    // Writing the reread cleaner must give the very same dictionary. A field dropped at the first
    // reading would be missing from both sides and go unnoticed here, which is why the values are
    // also checked one by one against the original input.
    EXPECT_EQ(again->dictionary(), written);
    EXPECT_EQ(again->uuid, "C-1");
    EXPECT_EQ(again->author, "Ann");
    EXPECT_EQ(again->revision, 4);
    ASSERT_EQ(again->mainSubroutine->steps.size(), 1);
    const VX6ActionAtom &step = *again->mainSubroutine->steps[0];
    EXPECT_FALSE(step.enabled);
    EXPECT_TRUE(step.collapsed);
    EXPECT_TRUE(step.showNote);
    EXPECT_EQ(step.userSize, 40.5);
    EXPECT_EQ(step.userNote, "n");
    ASSERT_EQ(again->subList.size(), 1);
    EXPECT_EQ(again->subList[0]->uuid, "T");
}

// Renaming a routine renames the calls to it in every routine of its cleaner, and only those.
TEST(VX6Cleaner, RenamingARoutineRewritesTheStepsThatCallIt)
{
    // Makes a step dictionary that names a routine, whatever kind of step the identifier stands
    // for. This allows a step that is no routine call to carry the same parameter.
    const auto call = [](const char *identifier, const char *name) {
        return QVariantMap { { "identifier", identifier },
            { "parameters", QVariantMap { { "subroutineName", name } } } };
    };
    // Three kinds of step call "tail" from main and one more calls it from "other". The
    // applycleaner step also holds "tail" under subroutineName but does not call a routine, so it
    // must keep it, and the call to "other" must stay as well.
    VX6CleanerPtr cleaner = VX6Cleaner::cleanerWithDictionary({ { "version", 3 }, { "uuid", "C-2" },
        { "subMain",
            QVariantMap { { "name", "main" },
                { "actions",
                    QVariantList { call("vermilox.gosub", "tail"),
                        call("vermilox.findtext.gosub", "tail"),
                        call("vermilox.findstyle.gosub", "tail"), call("vermilox.gosub", "other"),
                        call("vermilox.applycleaner", "tail") } } } },
        { "subList",
            QVariantList { QVariantMap { { "name", "tail" } },
                QVariantMap { { "name", "other" },
                    { "actions", QVariantList { call("vermilox.gosub", "tail") } } } } } });
    // Filled by the observer below, which has to be in place before the rename, since the
    // notification goes out while the rename runs.
    QVariantMap posted;
    const auto observer
        = vx::NotificationCenter::local().addObserver("VXCleanerStructureChangedNotification",
            nullptr, [&](const vx::Notification &notification) { posted = notification.userInfo; });

    EXPECT_TRUE(cleaner->renameSubroutine("tail", "end"));
    // Removed as soon as the rename is done: the callback holds a reference to the local variable
    // posted and must not outlive it.
    vx::NotificationCenter::local().removeObserver(observer);

    const auto calledName = [](const VX6ActionAtomPtr &step) {
        return step->parameters.value("subroutineName").toString();
    };
    QStringList main;
    for (const VX6ActionAtomPtr &step : cleaner->mainSubroutine->steps)
        main.append(calledName(step));
    // In step order: the three calls to "tail" now say "end", while the call to "other" and the
    // applycleaner step are as before.
    EXPECT_EQ(main, (QStringList { "end", "end", "end", "other", "tail" }));
    EXPECT_EQ(calledName(cleaner->subList[1]->steps[0]), "end");
    EXPECT_EQ(cleaner->subList[0]->name, "end");
    // The notification carries the cleaner's uuid and the new routine name; the old name is not
    // part of it.
    EXPECT_EQ(posted, (QVariantMap { { "uuid", "C-2" }, { "subname", "end" } }));

    vx::LogCapture log;
    // The main routine cannot be renamed, since "main" is the name by which it is known, and a
    // routine that does not exist cannot be either. Both report false, and the main routine's name
    // is unchanged.
    EXPECT_FALSE(cleaner->renameSubroutine("main", "start"));
    EXPECT_FALSE(cleaner->renameSubroutine("nowhere", "x"));
    EXPECT_EQ(cleaner->mainSubroutine->name, "main");
}

} // namespace vx6conversion_cases
