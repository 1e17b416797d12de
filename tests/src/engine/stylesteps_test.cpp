/*
 * Runs the style steps of custom cleaners, and the alignment built-ins, over short styled texts
 * and compares the outcome run by run. Input and expectation are lists of runs, each a piece of
 * text with its attributes; textOfRuns builds the text and runsOf takes the result apart again.
 * Neighbouring runs that end up with equal attributes come back as one, so some expectations hold
 * fewer runs than their input. Tests that need a real font skip themselves where the DejaVu fonts
 * are missing.
 */
#include "custom_cleaner_support.h"
#include "engine_test_support.h"

#include "platform/core/log.h"
#include "platform/core/rtfdocument.h"
#include "platform/core/typedstream.h"
#include "src/engine/builtins/paragraphruleraction.h"
#include "src/engine/conversion/installedfonts.h"
#include "src/engine/steps/steptable.h"

#include <gtest/gtest.h>

using namespace customcleaner;

namespace
{

// Builds a font by hand, with no lookup among the installed ones. Expectations pass an empty
// PostScript name where a step has to drop the old one.
vx::Font font(const QString &family, const QString &postScriptName, double size, bool bold = false,
    bool italic = false)
{
    vx::Font f;
    f.family = family;
    f.postScriptName = postScriptName;
    f.pointSize = size;
    f.bold = bold;
    f.italic = italic;
    return f;
}

// The map is taken by value, so the caller's copy stays as it is. Calls nest: withFont(helvetica,
// withColor(key, red)) describes a run that has both.
QVariantMap withFont(const vx::Font &f, QVariantMap more = {})
{
    more.insert(vx::FontAttributeName, QVariant::fromValue(f));
    return more;
}

QVariantMap withColor(const char *key, const vx::Color &color, QVariantMap more = {})
{
    more.insert(key, QVariant::fromValue(color));
    return more;
}

// The two fonts differ in family, size and weight, so a change that spills from one run into the
// other is seen in at least one of them.
const vx::Font helvetica = font("Helvetica", "Helvetica", 12);
const vx::Font timesBold = font("Times", "Times-Bold", 18, true);
const QString mono = QStringLiteral("DejaVu Sans Mono");
const vx::Color red = vx::Color::calibratedRgb(1, 0, 0);
const vx::Color blue = vx::Color::calibratedRgb(0, 0, 1);

// Two runs with different fonts, so a step that treats the text as one run shows.
const QList<StyledRun> twoFonts { { "Hel", withFont(helvetica) },
    { "Times", withFont(timesBold) } };

// One row of a table: the stored form of a step, the runs it gets and the runs it must leave. The
// name is printed with a failure.
struct StyleCase {
    const char *name;
    QVariantMap step;
    QList<StyledRun> input;
    QList<StyledRun> expected;
};

// Each case is stored as a one-step cleaner and run by its uuid through the dispatcher; the
// characters must come out as they went in, the styles run by run as expected.
class StyleSteps : public CustomCleanerTest
{
protected:
    void check(const QList<StyleCase> &cases)
    {
        for (const StyleCase &c : cases) {
            SCOPED_TRACE(c.name);
            // A new capture for each case, so a message from one case is not blamed on the next.
            vx::LogCapture log;
            const vx::AttributedString input = textOfRuns(c.input);
            // addCleaner stores the step and gives the identifier that run takes, so the stored
            // form of the parameters is tested along with the step itself.
            const vx::AttributedString result = run(addCleaner({ c.step }), input);
            EXPECT_EQ(result.string(), input.string());
            EXPECT_EQ(runsOf(result), c.expected);
            // A case that expects no change would also pass if its step had not run at all, so the
            // log must not hold this complaint either.
            EXPECT_FALSE(log.contains("Cannot process"));
        }
    }
};

QVariantMap fontStep(QVariantMap parameters)
{
    return step("vermilox.style.text.font", parameters);
}

// The family, the size and the typeface each have a flag of their own, and a value without its
// flag is ignored. Traits are added to those a run has: italic on bold Times gives bold italic.
// Plain beats bold and removes what is there, so Times loses its weight and its PostScript name,
// while Helvetica, plain already, keeps both name and face. The last case shows that the colour of
// a run outlives a change of all three.
TEST_F(StyleSteps, FontFamilySizeAndTypefaceChangeEachRunOnItsOwn)
{
    // The step applies a family only when it is installed, so without this font the first
    // expectation could not be met.
    if (!InstalledFonts::familyNamed(mono))
        GTEST_SKIP() << "the DejaVu fonts are not installed";
    // A new family or new traits name another face: the old PostScript name goes.
    check({
        { "family kept traits and size, spelled as installed",
            fontStep({ { "use_family", true }, { "font_family", "dejavu sans MONO" } }), twoFonts,
            { { "Hel", withFont(font(mono, "", 12)) },
                { "Times", withFont(font(mono, "", 18, true)) } } },
        { "a family that is not installed changes nothing",
            fontStep({ { "use_family", true }, { "font_family", "No Such Family Here" } }),
            twoFonts, twoFonts },
        { "family without use_family", fontStep({ { "font_family", mono } }), twoFonts, twoFonts },
        { "size set, PostScript name kept", fontStep({ { "use_size", true }, { "font_size", 9 } }),
            twoFonts,
            { { "Hel", withFont(font("Helvetica", "Helvetica", 9)) },
                { "Times", withFont(font("Times", "Times-Bold", 9, true)) } } },
        { "size 0 changes nothing", fontStep({ { "use_size", true }, { "font_size", 0 } }),
            twoFonts, twoFonts },
        { "italic added to every run",
            fontStep({ { "use_typeface", true }, { "font_italic", true } }), twoFonts,
            { { "Hel", withFont(font("Helvetica", "", 12, false, true)) },
                { "Times", withFont(font("Times", "", 18, true, true)) } } },
        { "plain wins over bold",
            fontStep({ { "use_typeface", true }, { "font_plain", true }, { "font_bold", true } }),
            twoFonts,
            { { "Hel", withFont(helvetica) }, { "Times", withFont(font("Times", "", 18)) } } },
        { "typeface with no trait asked", fontStep({ { "use_typeface", true } }), twoFonts,
            twoFonts },
        { "all three at once",
            fontStep({ { "use_family", true }, { "font_family", mono }, { "use_size", true },
                { "font_size", 14 }, { "use_typeface", true }, { "font_bold", true } }),
            { { "x", withFont(helvetica, withColor(vx::ForegroundColorAttributeName, red)) } },
            { { "x",
                withFont(font(mono, "", 14, true),
                    withColor(vx::ForegroundColorAttributeName, red)) } } },
    });
}

TEST_F(StyleSteps, FontSizeAdjustsEveryRunBySomePoints)
{
    // The points are signed and are added to the size each run has.
    const auto adjust = [](qint64 points) {
        return step("vermilox.style.text.adjustsize", { { "font_size", points } });
    };
    // Growing by 3 turns 12 and 18 into 15 and 21. The limit is judged run by run: shrinking by 14
    // would take 12 to -2, so that run stays at 12, while 18 becomes 4.
    check({
        { "grow", adjust(3), twoFonts,
            { { "Hel", withFont(font("Helvetica", "Helvetica", 15)) },
                { "Times", withFont(font("Times", "Times-Bold", 21, true)) } } },
        { "shrink", adjust(-4), twoFonts,
            { { "Hel", withFont(font("Helvetica", "Helvetica", 8)) },
                { "Times", withFont(font("Times", "Times-Bold", 14, true)) } } },
        { "0 changes nothing", adjust(0), twoFonts, twoFonts },
        // No font has a size of 0 or less: such a run keeps its font.
        { "shrinking to nothing keeps the small run", adjust(-14), twoFonts,
            { { "Hel", withFont(helvetica) },
                { "Times", withFont(font("Times", "Times-Bold", 4, true)) } } },
    });
}

TEST_F(StyleSteps, TextWithoutFontsIsUnchangedByEveryFontStep)
{
    // Neither run has a font, though one has a colour, so a step that acts on the mere presence of
    // attributes is caught too.
    const QList<StyledRun> unstyled { { "plain ", {} },
        { "red", withColor(vx::ForegroundColorAttributeName, red) } };
    // A size of 30 is asked for, yet no run may gain a font: the steps change fonts that are there
    // and do not invent one. The last case has no runs at all.
    check({
        { "family",
            fontStep({ { "use_family", true }, { "font_family", "Courier" }, { "use_size", true },
                { "font_size", 30 } }),
            unstyled, unstyled },
        { "exact size",
            step("vermilox.style.text.exactfont", { { "use_size", true }, { "font_size", 30 } }),
            unstyled, unstyled },
        { "adjust", step("vermilox.style.text.adjustsize", { { "font_size", 2 } }), unstyled,
            unstyled },
        { "an empty text", step("vermilox.style.text.adjustsize", { { "font_size", 2 } }), {}, {} },
    });
}

TEST_F(StyleSteps, ExactFontTakesAnInstalledFontByName)
{
    // The expected fonts are taken from the same lookup the step should agree with; the checks
    // below first make sure that the lookup itself found the right face.
    const std::optional<vx::Font> installed = InstalledFonts::fontNamed("DejaVuSans-Bold", 12);
    if (!installed)
        GTEST_SKIP() << "the DejaVu fonts are not installed";
    EXPECT_EQ(installed->family, "DejaVu Sans");
    EXPECT_TRUE(installed->bold);
    EXPECT_FALSE(installed->italic);

    const auto exact
        = [](QVariantMap parameters) { return step("vermilox.style.text.exactfont", parameters); };
    vx::Font boldAt = *installed;
    // Takes the font by value and returns the changed copy, so the fonts it is given can serve for
    // several sizes.
    const auto at = [](vx::Font f, double size) {
        f.pointSize = size;
        return f;
    };
    // A family name is accepted as well, in any mix of case, and stands for the regular face of
    // that family.
    const std::optional<vx::Font> regular = InstalledFonts::fontNamed("dejavu sans", 12);
    ASSERT_TRUE(regular);
    EXPECT_EQ(regular->postScriptName, "DejaVuSans");
    EXPECT_FALSE(regular->bold || regular->italic);

    // Unlike the family change above, a named font replaces the traits too: "Hel" turns bold.
    // Without a size the runs stay at 12 and 18; with one they become identical and join into
    // "HelTimes". A name that is not found cancels the whole step, the size included, and a size
    // of 0 is ignored.
    check({
        { "by PostScript name, each run keeps its size",
            exact({ { "use_fontname", true }, { "font_name", "DejaVuSans-Bold" } }), twoFonts,
            { { "Hel", withFont(at(boldAt, 12)) }, { "Times", withFont(at(boldAt, 18)) } } },
        { "by family name, its regular face at a size",
            exact({ { "use_fontname", true }, { "font_name", "DejaVu Sans" }, { "use_size", true },
                { "font_size", 30 } }),
            twoFonts, { { "HelTimes", withFont(at(*regular, 30)) } } },
        { "a name nothing installed has",
            exact({ { "use_fontname", true }, { "font_name", "No Such Font 12345" },
                { "use_size", true }, { "font_size", 30 } }),
            twoFonts, twoFonts },
        { "size alone keeps each run's own font",
            exact({ { "use_size", true }, { "font_size", 30 } }), twoFonts,
            { { "Hel", withFont(at(helvetica, 30)) }, { "Times", withFont(at(timesBold, 30)) } } },
        { "a name without use_fontname, size below 1",
            exact({ { "font_name", "DejaVuSans-Bold" }, { "use_size", true }, { "font_size", 0 } }),
            twoFonts, twoFonts },
    });
}

TEST_F(StyleSteps, ColoursAreSetOverTheWholeText)
{
    // Colour parameters are stored as archived bytes, not as colour values, so the expectation
    // uses the colour and the step its archive.
    const QByteArray archivedBlue = vx::TypedStream::writeColor(blue);
    // One run has a font and no colour, the other a colour and no font, so both adding and
    // replacing are covered.
    const QList<StyledRun> mixed { { "a", withFont(helvetica) },
        { "b", withColor(vx::ForegroundColorAttributeName, red) } };
    const auto fore = [](const vx::Color &c, QVariantMap more = {}) {
        return withColor(vx::ForegroundColorAttributeName, c, more);
    };
    const auto back = [](const vx::Color &c, QVariantMap more = {}) {
        return withColor(vx::BackgroundColorAttributeName, c, more);
    };
    // The new colour goes on the run without one and replaces red on the other, and the font
    // stays. The background steps must leave the red text colour alone. If the switch is on but no
    // colour is stored, text turns black and the background white; if the switch is off, even a
    // stored colour has no effect.
    check({
        { "text colour",
            step("vermilox.style.text.color", { { "use_color", true }, { "color", archivedBlue } }),
            mixed, { { "a", fore(blue, withFont(helvetica)) }, { "b", fore(blue) } } },
        { "text colour defaults to black",
            step("vermilox.style.text.color", { { "use_color", true } }), mixed,
            { { "a", fore(vx::Color::black(), withFont(helvetica)) },
                { "b", fore(vx::Color::black()) } } },
        { "without use_color nothing",
            step("vermilox.style.text.color", { { "color", archivedBlue } }), mixed, mixed },
        { "background colour defaults to white",
            step("vermilox.style.backcolor", { { "use_color", true } }), mixed,
            { { "a", back(vx::Color::white(), withFont(helvetica)) },
                { "b", back(vx::Color::white(), fore(red)) } } },
        { "background colour",
            step("vermilox.style.backcolor", { { "use_color", true }, { "color", archivedBlue } }),
            mixed, { { "a", back(blue, withFont(helvetica)) }, { "b", back(blue, fore(red)) } } },
    });
}

TEST_F(StyleSteps, LinesAreDrawnWithStyleAndPatternOrTakenAway)
{
    const QByteArray archivedRed = vx::TypedStream::writeColor(red);
    // The first argument completes the identifier, so the same parameters can be given to the
    // underline and the strike-through step.
    const auto line = [&](const char *which, qint64 style, qint64 pattern = 0) {
        return step(QStringLiteral("vermilox.style.text.") + which,
            { { "line_style", style }, { "line_pattern", pattern },
                { "line_color", archivedRed } });
    };
    // The style and the colour of a line are separate attributes, and a step that removes the line
    // has to take both.
    const QVariantMap redUnderline { { vx::UnderlineStyleAttributeName, 1 },
        { vx::UnderlineColorAttributeName, QVariant::fromValue(red) } };
    const QList<StyledRun> underlined { { "under", withFont(helvetica, redUnderline) },
        { " plain", withFont(helvetica) } };
    // The pattern goes into the byte above the style: style 9 with pattern 2 is 2 * 256 + 9, or
    // 0x209. The style alone decides on removal, so style 0 removes the underline although a
    // pattern is given, and the two runs, now alike, join. Without a stored colour the line is
    // black. Style 0 for the strike-through must not touch an underline.
    check({
        { "underline: style low, pattern high", line("underline", 9, 2), twoFonts,
            { { "Hel",
                  withFont(helvetica,
                      { { vx::UnderlineStyleAttributeName, 0x209 },
                          { vx::UnderlineColorAttributeName, QVariant::fromValue(red) } }) },
                { "Times",
                    withFont(timesBold,
                        { { vx::UnderlineStyleAttributeName, 0x209 },
                            { vx::UnderlineColorAttributeName, QVariant::fromValue(red) } }) } } },
        { "style 0 takes the underline and its colour away", line("underline", 0, 2), underlined,
            { { "under plain", withFont(helvetica) } } },
        { "strike-through", step("vermilox.style.text.strikethru", { { "line_style", 1 } }),
            { { "x", {} } },
            { { "x",
                { { vx::StrikethroughStyleAttributeName, 1 },
                    { vx::StrikethroughColorAttributeName,
                        QVariant::fromValue(vx::Color::black()) } } } } },
        { "strike-through 0 leaves underlines", line("strikethru", 0), underlined, underlined },
    });
}

TEST_F(StyleSteps, ScriptStepsStartFromTheBaseline)
{
    // Type 1 asks for superscript, 2 for subscript and 0 for neither.
    const auto script = [](qint64 type) {
        return step("vermilox.style.text.superscript", { { "script_type", type } });
    };
    const QVariantMap sub { { vx::SuperscriptAttributeName, -1 } };
    // Text can also be raised by an offset in points; a script step has to clear that too, or the
    // two shifts would add up.
    const QVariantMap raised { { vx::RtfBaselineOffsetAttributeName, 3.0 } };
    // The three runs leave the baseline in three ways: a subscript, an offset and a superscript of
    // two levels.
    const QList<StyledRun> mixed { { "low", withFont(helvetica, sub) }, { "mid", raised },
        { "up", { { vx::SuperscriptAttributeName, 2 } } } };
    // The level is set, not added to: the run at 2 ends at 1, and the one at -1 goes to 1 as well.
    // With the offset gone, "mid" and "up" have equal attributes and join into "midup". A type
    // outside the three leaves even the offset in place.
    check({
        { "subscript becomes superscript", script(1), mixed,
            { { "low", withFont(helvetica, { { vx::SuperscriptAttributeName, 1 } }) },
                { "midup", { { vx::SuperscriptAttributeName, 1 } } } } },
        { "subscript", script(2), mixed,
            { { "low", withFont(helvetica, sub) }, { "midup", sub } } },
        { "baseline", script(0), mixed, { { "low", withFont(helvetica) }, { "midup", {} } } },
        { "another type does nothing", script(3), mixed, mixed },
    });
}

TEST_F(StyleSteps, AttributeRemovalOnlyWhereTheTagSelects)
{
    const auto remove = [](qint64 tag) {
        return step("vermilox.style.attribute.remove", { { "attribute_tag", tag } });
    };
    // Each pair holds one run that a narrow tag selects and one that it must pass over: a double
    // underline beside a single one, and red beside black.
    const QList<StyledRun> lines { { "single", { { vx::UnderlineStyleAttributeName, 1 } } },
        { "double", { { vx::UnderlineStyleAttributeName, 9 } } },
        { "red", withColor(vx::ForegroundColorAttributeName, red) },
        { "black", withColor(vx::ForegroundColorAttributeName, vx::Color::black()) } };
    // The expectations are copies of the input with one run stripped bare, so the remaining runs
    // are checked to be untouched.
    QList<StyledRun> noDouble = lines;
    noDouble[1].second.clear();
    QList<StyledRun> noRed = lines;
    noRed[2].second.clear();
    // With both underlines gone the first two runs have no attributes left and come back as one.
    const QList<StyledRun> noUnderline { { "singledouble", {} }, lines[2], lines[3] };
    check({
        { "202: double underlines only", remove(202), lines, noDouble },
        { "200: every underline", remove(200), lines, noUnderline },
        { "100: colours other than black", remove(100), lines, noRed },
        { "a tag without an attribute", remove(999), lines, lines },
    });
}

TEST_F(StyleSteps, EveryStyleIdentifierHasItsClass)
{
    // An identifier leads to a class name and the class name to an object, so a new style step
    // needs an entry on both sides. A gap in either would otherwise show only when a stored
    // cleaner is run.
    const QStringList identifiers { "vermilox.style.text.font", "vermilox.style.text.exactfont",
        "vermilox.style.text.adjustsize", "vermilox.style.text.color", "vermilox.style.backcolor",
        "vermilox.style.text.underline", "vermilox.style.text.strikethru",
        "vermilox.style.text.superscript", "vermilox.style.attribute.remove" };
    for (const QString &identifier : identifiers) {
        // The lookup gives an empty name for an unknown identifier, which the next line reports
        // under that identifier.
        const QString className = StepTable::commandMap().value(identifier);
        EXPECT_FALSE(className.isEmpty()) << identifier.toStdString();
        // Steps have to be creatable from an empty parameter map, since a stored step may lack its
        // parameters.
        EXPECT_TRUE(StepTable::createStep(className, {})) << className.toStdString();
    }
}

// Readers attach a paragraph style only where it differs from the default, so a styled run
// without one is a paragraph of the default style; a text with no attribute at all is plain.
TEST_F(StyleSteps, AlignmentBuiltInsAlignEveryParagraphOfRichText)
{
    // Line height and indent are set to values of their own, so an action that replaces the whole
    // paragraph style instead of its alignment is caught.
    vx::ParagraphStyle spaced;
    spaced.lineHeightMultiple = 1.5;
    spaced.headIndent = 20;
    vx::ParagraphStyle natural;
    // Three paragraphs, three starting points: a style with settings, a default style, and a run
    // that has a font but no paragraph style.
    const QList<StyledRun> text {
        { "one\n", { { vx::ParagraphStyleAttributeName, QVariant::fromValue(spaced) } } },
        { "two\n", { { vx::ParagraphStyleAttributeName, QVariant::fromValue(natural) } } },
        { "bare", withFont(helvetica) }
    };
    const struct {
        const char *token;
        vx::TextAlignment alignment;
    } builtIns[] = { { "#PARAGRAPH_ALIGN_LEFT", vx::TextAlignment::Left },
        { "#PARAGRAPH_ALIGN_RIGHT", vx::TextAlignment::Right },
        { "#PARAGRAPH_ALIGN_CENTER", vx::TextAlignment::Center },
        { "#PARAGRAPH_ALIGN_FULL", vx::TextAlignment::Justified } };
    for (const auto &builtIn : builtIns) {
        SCOPED_TRACE(builtIn.token);
        // The expected style of the first paragraph is the old one with the alignment changed and
        // nothing else.
        vx::ParagraphStyle first = spaced;
        first.alignment = builtIn.alignment;
        vx::ParagraphStyle aligned;
        aligned.alignment = builtIn.alignment;
        // The last run gains a paragraph style it did not have and keeps its font.
        vx::Attributes bare = withFont(helvetica);
        bare.insert(vx::ParagraphStyleAttributeName, QVariant::fromValue(aligned));
        // Built-ins are run by their token, where the other tests pass the identifier of a stored
        // cleaner.
        const vx::AttributedString result = run(builtIn.token, textOfRuns(text));
        EXPECT_EQ(runsOf(result),
            QList<StyledRun>(
                { { "one\n", { { vx::ParagraphStyleAttributeName, QVariant::fromValue(first) } } },
                    { "two\n",
                        { { vx::ParagraphStyleAttributeName, QVariant::fromValue(aligned) } } },
                    { "bare", bare } }));

        // Giving this text a paragraph style would turn plain text into rich text, so it has to
        // come back without any attribute.
        const vx::AttributedString plain(QStringLiteral("plain\ntext"));
        EXPECT_EQ(run(builtIn.token, plain), plain);
    }

    // Made without an alignment, the action has none to apply.
    vx::AttributedString unchanged = textOfRuns(text);
    ParagraphRulerAction().performAction(unchanged);
    EXPECT_EQ(unchanged, textOfRuns(text));
}

} // namespace
