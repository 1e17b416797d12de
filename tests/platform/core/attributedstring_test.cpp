/*
 * Checks text with attribute runs: edits, run splitting and merging, enumeration, paragraph
 * styles, range faults, revisions and length limits. Most tests build a string from a short spec
 * with make(), edit it, and compare the text render() makes of its runs, so both characters and
 * run boundaries are covered. Batch edits are checked against naiveReplace(), a plain one-by-one
 * version, on random input with fixed seeds. The last test puts a limit object on the stack, which
 * governs the edits made while it lives.
 */
#include "platform/core/attributedstring.h"
#include "platform/core/error.h"
#include "platform/core/textlengthlimit.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <set>

using namespace vx;

namespace
{

// Attributes with one key "k" whose value names them; "" means no attributes.
Attributes attrs(const QString &name)
{
    if (name.isEmpty())
        return {};
    return { { QStringLiteral("k"), name } };
}

// Builds "abc{x}de{y}" style texts: each piece is text followed by {attribute name}.
AttributedString make(const QString &spec)
{
    AttributedString result;
    qsizetype pos = 0;
    while (pos < spec.size()) {
        // For "ab{x}c{y}" the first brace is at 2 and its partner at 4, so the piece is "ab" with
        // name "x", and the next piece starts at 5. Each piece needs its braces, even if empty,
        // because they mark where it ends.
        const qsizetype open = spec.indexOf(u'{', pos);
        const qsizetype close = spec.indexOf(u'}', open);
        result.append(AttributedString(
            spec.mid(pos, open - pos), attrs(spec.mid(open + 1, close - open - 1))));
        pos = close + 1;
    }
    return result;
}

// The runs as "text{name}" pieces, one piece per run the string reports.
QString render(const AttributedString &s)
{
    QString out;
    qsizetype pos = 0;
    while (pos < s.length()) {
        Range run;
        const Attributes a = s.attributesAt(pos, &run);
        // The walk moves from one run's end to the next, so a reported run has to start exactly at
        // the position asked for.
        EXPECT_EQ(run.location, pos);
        QString name = a.value(QStringLiteral("k")).toString();
        // A "+" marks attributes other than "k". With "k" and "other" the size is 2, above the 1
        // accounted for, giving "x+"; with "other" alone it is 1 against 0, giving "+".
        if (a.size() > (a.contains(QStringLiteral("k")) ? 1 : 0))
            name += QStringLiteral("+");
        out += s.string().mid(run.location, run.length) + u'{' + name + u'}';
        pos = run.end();
    }
    return out;
}

// Returns the name of the vx::Exception that f raises, or an empty string if it raises none, so
// comparing with an expected name also fails when nothing was raised. Exceptions of other types
// pass through.
template <typename F> QString raisedName(F &&f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.name();
    }
    return QString();
}

} // namespace

TEST(AttributedString, ReplacementTakesAttributesOfFirstReplacedOrNeighbouringCharacter)
{
    struct Case {
        const char *text;
        Range range;
        const char *replacement;
        const char *want;
    };
    // An expected text also pins the merging: "abQ{x}" is one run, whereas an unmerged replacement
    // would render as "ab{x}Q{x}".
    const Case cases[] = {
        { "abc{x}def{y}", { 1, 2 }, "Z", "aZ{x}def{y}" },
        { "abc{x}def{y}", { 3, 2 }, "ZZ", "abc{x}ZZf{y}" },
        { "abc{x}def{y}", { 2, 2 }, "Q", "abQ{x}ef{y}" }, // spans two runs: the first one wins
        { "abc{x}def{y}", { 3, 0 }, "Q", "abcQ{x}def{y}" }, // insertion: the character before
        { "abc{x}def{y}", { 0, 0 }, "Q", "Qabc{x}def{y}" }, // at the start: the character after
        { "abc{x}def{y}", { 6, 0 }, "Q", "abc{x}defQ{y}" }, // at the end: the last character
        { "abc{x}def{y}", { 1, 4 }, "", "a{x}f{y}" }, // empty replacement deletes
        { "abc{x}def{y}", { 0, 6 }, "", "" },
        { "abc{x}def{y}", { 0, 6 }, "new", "new{x}" },
        { "", { 0, 0 }, "Q", "Q{}" }, // nothing to inherit
        { "ab{x}c{y}de{x}", { 2, 1 }, "", "abde{x}" }, // equal neighbours merge
        { "ab{x}c{y}de{x}", { 2, 1 }, "Z", "ab{x}Z{y}de{x}" },
    };
    for (const Case &c : cases) {
        AttributedString s = make(c.text);
        s.replaceCharacters(c.range, QString::fromUtf8(c.replacement));
        EXPECT_EQ(render(s), c.want) << c.text << " " << c.range.location << "," << c.range.length;
    }
}

// Text inserted before a paragraph's first character belongs to that paragraph: it takes the
// character formats before it but keeps the paragraph's style (its cell, its list item), in
// one edit and in many.
TEST(AttributedString, InsertionAtAParagraphStartKeepsThatParagraphsStyle)
{
    const auto style = [](TextAlignment alignment) {
        ParagraphStyle s;
        s.alignment = alignment;
        return QVariant::fromValue(s);
    };
    const QVariant red = QVariant::fromValue(Color::calibratedRgb(1, 0, 0));
    AttributedString text(QStringLiteral("one\n"),
        { { ParagraphStyleAttributeName, style(TextAlignment::Left) },
            { ForegroundColorAttributeName, red } });
    // The paragraphs start at 4 ("two"), 9 ("three", after the CR LF at 7 and 8) and 15 ("four",
    // after the line feed at 14). The last piece has no attributes at all.
    text.append(AttributedString(QStringLiteral("two\r\nthree"),
        { { ParagraphStyleAttributeName, style(TextAlignment::Center) } }));
    text.append(AttributedString(QStringLiteral("\nfour")));

    AttributedString one = text;
    one.replaceCharacters({ 4, 0 }, QStringLiteral("> "));
    AttributedString many = text;
    // The three positions refer to the text before the edit, so they are not shifted by the two
    // characters that each earlier insertion adds.
    many.replaceRanges(std::vector<TextReplacement> { { { 4, 0 }, QStringLiteral("> ") },
        { { 9, 0 }, QStringLiteral("> ") }, { { 15, 0 }, QStringLiteral("> ") } });
    for (const AttributedString &edited : { one, many }) {
        // Index 4 is the first inserted character. Its colour comes from the line feed at 3, its
        // centred style from the "t" that used to be at 4.
        const Attributes inserted = edited.attributesAt(4);
        EXPECT_EQ(inserted.value(ParagraphStyleAttributeName), style(TextAlignment::Center));
        EXPECT_EQ(inserted.value(ForegroundColorAttributeName), red);
    }
    // A CR LF pair ends one paragraph; a paragraph without a style gives none.
    EXPECT_EQ(many.string(), "one\n> two\r\n> three\n> four");
    // In the edited text the second insertion sits at 11 and the third at 19, as 9 and 15 have
    // moved by 2 and 4.
    EXPECT_EQ(
        many.attributesAt(11).value(ParagraphStyleAttributeName), style(TextAlignment::Center));
    EXPECT_FALSE(many.attributesAt(19).contains(ParagraphStyleAttributeName));
    // The character before this insertion is a line feed without attributes, so no colour is
    // inherited either.
    EXPECT_EQ(many.attributesAt(19).value(ForegroundColorAttributeName), QVariant());
}

TEST(AttributedString, AttributedEditsKeepTheirOwnAttributesAndMerge)
{
    AttributedString s = make("ab{x}cd{y}");
    // Attributed text brings its own attributes and inherits nothing: Q stays "y" although the
    // replaced "b" was "x".
    s.replaceCharacters({ 1, 2 }, make("Q{y}R{x}"));
    EXPECT_EQ(render(s), "a{x}Q{y}R{x}d{y}");

    // Added text joins an equal neighbour, so "z" extends the first run and "!" the last one
    // instead of adding runs.
    s.insert(make("z{x}"), 0);
    s.append(make("!{y}"));
    EXPECT_EQ(render(s), "za{x}Q{y}R{x}d!{y}");

    s.deleteCharacters({ 2, 1 });
    EXPECT_EQ(render(s), "zaR{x}d!{y}");

    s.replaceCharacters({ 0, 2 }, s); // replacing with itself reads the text as it was
    EXPECT_EQ(render(s), "zaR{x}d!{y}R{x}d!{y}");

    EXPECT_EQ(render(s.attributedSubstring({ 1, 4 })), "aR{x}d!{y}");
    // An empty range gives a string equal to a default one, with no attributes left over from its
    // position.
    EXPECT_EQ(s.attributedSubstring({ 3, 0 }), AttributedString());
}

TEST(AttributedString, AttributeChangesSplitAndMergeRuns)
{
    AttributedString s = make("abcdef{x}");
    s.setAttributes(attrs("y"), { 2, 2 });
    EXPECT_EQ(render(s), "ab{x}cd{y}ef{x}");
    // Giving "c" the value of its left neighbour again must join it to "ab", while "d" remains a
    // run of its own.
    s.addAttribute(QStringLiteral("k"), QStringLiteral("x"), { 2, 1 });
    EXPECT_EQ(render(s), "abc{x}d{y}ef{x}");
    // A second key over the whole text leaves the run boundaries where "k" puts them.
    s.addAttributes({ { QStringLiteral("other"), 1 } }, { 0, 6 });
    EXPECT_EQ(render(s), "abc{x+}d{y+}ef{x+}");
    // Without "k" the three runs carry the same single attribute and must become one.
    s.removeAttribute(QStringLiteral("k"), { 0, 6 });
    EXPECT_EQ(render(s), "abcdef{+}");
    s.removeAttribute(QStringLiteral("other"), { 0, 6 });
    s.setAttributes(attrs("x"), { 0, 0 }); // an empty range changes nothing
    EXPECT_EQ(render(s), "abcdef{}");
    // Equality here means that a string whose attributes were removed cannot be told from one that
    // had none.
    EXPECT_EQ(s, AttributedString(QStringLiteral("abcdef")));
}

TEST(AttributedString, ValueTypesCompareByContentSoEqualRunsMerge)
{
    const Font font { QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold"), 12, true };
    ParagraphStyle style;
    style.alignment = TextAlignment::Center;
    style.tabStops = { { TextAlignment::Left, 36 } };
    const Attributes first { { FontAttributeName, QVariant::fromValue(font) },
        { ForegroundColorAttributeName, QVariant::fromValue(Color::calibratedRgb(1, 0, 0)) },
        { ParagraphStyleAttributeName, QVariant::fromValue(style) },
        { ShadowAttributeName, QVariant::fromValue(Shadow { 1, 2, 3, Color::black() }) },
        { AttachmentAttributeName, QVariant::fromValue(TextAttachment { "a.png", "PNG" }) } };
    Attributes second; // built separately so no value is shared with `first`
    second.insert(FontAttributeName, QVariant::fromValue(Font(font)));
    second.insert(ForegroundColorAttributeName, QVariant::fromValue(Color::calibratedRgb(1, 0, 0)));
    ParagraphStyle styleCopy = style;
    second.insert(ParagraphStyleAttributeName, QVariant::fromValue(styleCopy));
    second.insert(ShadowAttributeName, QVariant::fromValue(Shadow { 1, 2, 3, Color::black() }));
    second.insert(AttachmentAttributeName, QVariant::fromValue(TextAttachment { "a.png", "PNG" }));

    AttributedString s(QStringLiteral("ab"), first);
    // The two attribute sets are equal only by value, so the appended text joins the first run
    // only if every value type compares by content. The run then covers all four characters.
    s.append(AttributedString(QStringLiteral("cd"), second));
    Range run;
    s.attributesAt(0, &run);
    EXPECT_EQ(run, (Range { 0, 4 }));

    // Moving one tab stop from 36 to 72 is enough to make the styles differ, so "ef" must start a
    // new run at 4.
    styleCopy.tabStops[0].location = 72;
    second.insert(ParagraphStyleAttributeName, QVariant::fromValue(styleCopy));
    s.append(AttributedString(QStringLiteral("ef"), second));
    s.attributesAt(5, &run);
    EXPECT_EQ(run, (Range { 4, 2 }));
    // Equal components in different colour spaces are different colours.
    EXPECT_NE(Color::calibratedRgb(0, 0, 0), Color::deviceRgb(0, 0, 0));
}

TEST(AttributedString, LongestEffectiveRangeWithinLimit)
{
    // Runs: ab{x} c{y} de{x} where "c" also carries a second key; key "k" alone changes at c.
    AttributedString s = make("ab{x}cde{y}f{x}");
    // The second key goes on "d" at index 3. Counting all attributes, the runs are then {0,2},
    // {2,1}, {3,1}, {4,1} and {5,1}; for "k" alone they are {0,2}, {2,3} and {5,1}.
    s.addAttribute(QStringLiteral("other"), 1, { 3, 1 });
    struct Case {
        qsizetype index;
        Range limit;
        Range wantAll; // attributesAt
        Range wantK; // attributeAt("k")
    };
    // Reported ranges are the run cut to the limit. At index 3 with limit {3,2} the "k" run {2,3}
    // becomes {3,2}. The index itself may lie outside the limit: index 0 with limit {1,5} reports
    // {1,1}, the part of run {0,2} inside it.
    const Case cases[] = {
        { 2, { 0, 6 }, { 2, 1 }, { 2, 3 } },
        { 3, { 0, 6 }, { 3, 1 }, { 2, 3 } },
        { 4, { 0, 6 }, { 4, 1 }, { 2, 3 } },
        { 3, { 3, 2 }, { 3, 1 }, { 3, 2 } },
        { 0, { 1, 5 }, { 1, 1 }, { 1, 1 } },
        { 5, { 0, 6 }, { 5, 1 }, { 5, 1 } },
    };
    for (const Case &c : cases) {
        Range all, k;
        s.attributesAt(c.index, &all, c.limit);
        s.attributeAt(QStringLiteral("k"), c.index, &k, c.limit);
        EXPECT_EQ(all, c.wantAll) << c.index;
        EXPECT_EQ(k, c.wantK) << c.index;
    }
    Range whole;
    // For a key that is absent, the value is invalid and the range is the stretch without that
    // key, here up to "d", across the change of "k" at 2.
    EXPECT_EQ(s.attributeAt(QStringLiteral("other"), 0, &whole), QVariant());
    EXPECT_EQ(whole, (Range { 0, 3 }));
}

TEST(AttributedString, EnumerationForwardsBackwardsAndStopping)
{
    const AttributedString s = make("ab{x}c{y}de{x}f{}");
    using Item = std::pair<QString, Range>;
    // Collects what the enumeration reports. The size is at least 1 when compared, so a stopAfter
    // of 0 never stops the walk.
    const auto walk
        = [&](Range range, AttributedString::EnumerationOptions options, int stopAfter) {
              std::vector<Item> items;
              s.enumerateAttributes(
                  range,
                  [&](const Attributes &a, Range r, bool *stop) {
                      items.push_back({ a.value(QStringLiteral("k")).toString(), r });
                      *stop = int(items.size()) == stopAfter;
                  },
                  options);
              return items;
          };
    const auto Reverse = AttributedString::EnumerationOption::Reverse;
    EXPECT_EQ(walk({ 0, 6 }, {}, 0),
        (std::vector<Item> {
            { "x", { 0, 2 } }, { "y", { 2, 1 } }, { "x", { 3, 2 } }, { "", { 5, 1 } } }));
    // Runs are cut to the given range at both ends: of "de" only "d" is reported, of "ab" only
    // "b". Walking in reverse changes the order of the calls, not how a range is written.
    EXPECT_EQ(walk({ 1, 3 }, Reverse, 0),
        (std::vector<Item> { { "x", { 3, 1 } }, { "y", { 2, 1 } }, { "x", { 1, 1 } } }));
    EXPECT_EQ(
        walk({ 0, 6 }, Reverse, 2), (std::vector<Item> { { "", { 5, 1 } }, { "x", { 3, 2 } } }));
    // An empty range makes no call, even though a run exists at that position.
    EXPECT_TRUE(walk({ 2, 0 }, {}, 0).empty());

    // One attribute: ranges merge over runs that differ only in other keys.
    AttributedString t = make("ab{x}c{x}de{y}");
    // Splits "abc" into two runs by full attributes, though "k" is the same over both; the
    // enumeration of "k" has to join them again into {0,3}.
    t.addAttribute(QStringLiteral("other"), 1, { 2, 1 });
    std::vector<Item> items;
    t.enumerateAttribute(
        QStringLiteral("k"), { 0, 5 },
        [&](const QVariant &v, Range r, bool *) {
            items.push_back({ v.toString(), r });
        },
        Reverse);
    EXPECT_EQ(items, (std::vector<Item> { { "y", { 3, 2 } }, { "x", { 0, 3 } } }));
}

// The callback doubles each run as it is visited. Going forwards this pushes the unvisited text
// along: after "ab" becomes "abab", "c" moves from 2 to 4 and must still be the next one reported.
// Going backwards the unvisited text stays in place.
TEST(AttributedString, EnumerationContinuesAfterEditsInsideTheGivenRange)
{
    for (const bool reverse : { false, true }) {
        AttributedString s = make("ab{x}c{y}de{x}");
        const auto options = reverse ? AttributedString::EnumerationOption::Reverse
                                     : AttributedString::EnumerationOption::None;
        QStringList seen;
        s.enumerateAttribute(
            QStringLiteral("k"), { 0, 5 },
            [&](const QVariant &v, Range r, bool *) {
                seen << s.string().mid(r.location, r.length);
                // Doubling the run changes the length; the walk must not revisit or skip text.
                s.replaceCharacters(r, s.string().mid(r.location, r.length).repeated(2));
                // The "!" marks visited text. A run visited twice would carry "!!" and be listed
                // twice in seen.
                s.setAttributes(attrs(v.toString() + "!"), { r.location, r.length * 2 });
            },
            options);
        EXPECT_EQ(render(s), "abab{x!}cc{y!}dede{x!}") << reverse;
        EXPECT_EQ(
            seen, reverse ? QStringList({ "de", "c", "ab" }) : QStringList({ "ab", "c", "de" }));
    }
}

// The specs are built with "k", copied to the paragraph style key, fixed, and copied back so that
// render() can show them. A paragraph includes its separator: in the first case "a", "b" and the
// line feed all take "p", while "cd" lies outside the range and keeps "s". An empty range still
// fixes the paragraph it stands in.
TEST(AttributedString, FixAttributesGivesEachParagraphTheStyleOfItsFirstCharacter)
{
    const QString key = ParagraphStyleAttributeName;
    struct Case {
        const char *text;
        Range range;
        const char *want;
    };
    // "k" stands in for the paragraph style here: the case texts name styles by letter.
    const Case cases[] = {
        { "a{p}b{q}\n{r}cd{s}", { 0, 1 }, "ab\n{p}cd{s}" },
        { "a{p}b{q}\n{r}c{s}d{t}", { 4, 0 }, "a{p}b{q}\n{r}cd{s}" }, // only the touched paragraph
        { "a{p}b{q}\r\n{r}c{s}d{t}", { 2, 0 }, "ab\r\n{p}c{s}d{t}" }, // CR LF is one separator
        { "a{p}b{q}\r{r}c{s}d{t}", { 0, 4 }, "ab\r{p}cd{s}" }, // a lone CR ends a paragraph
        { "a{p}\n{q}\n{r}b{s}", { 0, 4 }, "a\n{p}\n{r}b{s}" }, // an empty paragraph
        { "a{}b{q}\u2029{r}c{s}", { 0, 0 }, "ab\u2029{}c{s}" }, // no style at the start: none
        { "a{p}b{q}\u2028{r}c{s}", { 0, 0 }, "ab\u2028c{p}" }, // a line separator is no break
        { "ab{p}\n{q}", { 3, 0 }, "ab\n{p}" }, // at the end: the last paragraph
    };
    for (const Case &c : cases) {
        // Build with the paragraph-style key instead of "k".
        AttributedString s;
        const AttributedString spec = make(QString::fromUtf8(c.text));
        spec.enumerateAttributes({ 0, spec.length() }, [&](const Attributes &a, Range r, bool *) {
            Attributes styled;
            // Pieces written "{}" must have no style key at all, which differs from a key holding
            // an empty value.
            if (a.contains("k"))
                styled.insert(key, a.value("k"));
            s.append(AttributedString(spec.string().mid(r.location, r.length), styled));
        });
        s.fixAttributes(c.range);
        AttributedString back;
        s.enumerateAttributes({ 0, s.length() }, [&](const Attributes &a, Range r, bool *) {
            // Neighbouring runs with equal styles merge while appending, so the expected texts
            // show one piece per style stretch.
            back.append(AttributedString(
                s.string().mid(r.location, r.length), attrs(a.value(key).toString())));
        });
        EXPECT_EQ(render(back), QString::fromUtf8(c.want)) << c.text;
    }

    // U+FFFC is the character that stands for an attachment. The attribute starts out on all three
    // characters, and fixing must leave it on that one only.
    AttributedString attached(QStringLiteral("a\uFFFCb"),
        { { AttachmentAttributeName, QVariant::fromValue(TextAttachment { "f", "d" }) } });
    attached.fixAttributes({ 0, 3 });
    Range kept;
    EXPECT_TRUE(attached.attributeAt(AttachmentAttributeName, 1, &kept).isValid());
    EXPECT_EQ(kept, (Range { 1, 1 }));
}

TEST(AttributedString, BadPositionsRaiseAndChangeNothing)
{
    AttributedString s = make("abc{x}");
    const AttributedString before = s;
    const QString range = RangeException;
    // The index equal to the length is already out of bounds, as there is no character there to
    // read.
    EXPECT_EQ(raisedName([&] { s.attributesAt(3); }), range);
    EXPECT_EQ(raisedName([&] { s.attributesAt(-1); }), range);
    EXPECT_EQ(raisedName([&] { s.replaceCharacters({ 2, 2 }, QStringLiteral("z")); }), range);
    EXPECT_EQ(raisedName([&] { s.insert(make("q{}"), 4); }), range);
    EXPECT_EQ(raisedName([&] { s.deleteCharacters({ -1, 1 }); }), range);
    // A length far beyond the end is refused, not cut down to what is there.
    EXPECT_EQ(raisedName([&] { s.attributedSubstring({ 1, qsizetype(1) << 62 }); }), range);
    // An empty range does nothing when inside the text, but raises when it starts past the end: 4
    // against a length of 3.
    EXPECT_EQ(raisedName([&] { s.setAttributes({}, { 4, 0 }); }), range);
    EXPECT_EQ(raisedName([&] {
        // The second range ends at 4, past the length of 3. The first one is valid, yet must not
        // be applied either.
        s.replaceRanges({ { { 0, 1 }, "a" }, { { 2, 2 }, "b" } });
    }),
        range);
    EXPECT_EQ(raisedName([&] {
        // Ranges have to be given in ascending order; these are valid one by one but out of order.
        s.replaceRanges({ { { 1, 1 }, "a" }, { { 0, 1 }, "b" } });
    }),
        QString(InvalidArgumentException));
    EXPECT_EQ(raisedName([&] {
        // Overlapping ranges are refused as well: {0,2} and {1,1} share index 1.
        s.replaceRanges({ { { 0, 2 }, "a" }, { { 1, 1 }, "b" } });
    }),
        QString(InvalidArgumentException));
    EXPECT_EQ(raisedName([&] {
        // An invalid QVariant is not accepted as a value; taking a key away is the job of
        // removeAttribute().
        s.addAttribute("k", QVariant(), { 0, 1 });
    }),
        QString(InvalidArgumentException));
    // One comparison covers all the refused calls above, text and attributes alike.
    EXPECT_EQ(s, before);
}

namespace
{

// The reference for replaceRanges: each plain replacement takes its attributes from the
// original text, then the edits apply one by one from the last to the first.
AttributedString naiveReplace(
    const AttributedString &original, const std::vector<TextReplacement> &edits)
{
    AttributedString result = original;
    std::vector<AttributedReplacement> attributed;
    for (const TextReplacement &e : edits) {
        Attributes a;
        if (original.length() > 0) {
            // An insertion takes the attributes of the character before it, except at the start,
            // where it takes those of the first character. The paragraph-start rule is not
            // modelled, so this serves only for text without paragraph breaks, such as the random
            // letters below.
            qsizetype index = e.range.length == 0 && e.range.location > 0 ? e.range.location - 1
                                                                          : e.range.location;
            a = original.attributesAt(std::min(index, original.length() - 1));
        }
        attributed.push_back({ e.range, AttributedString(e.text, a) });
    }
    // Going from the end keeps the earlier ranges valid: replacing {0,1} by two characters first
    // would shift a later {2,1} by one.
    for (auto it = attributed.rbegin(); it != attributed.rend(); ++it)
        result.replaceCharacters(it->range, it->text);
    return result;
}

} // namespace

TEST(AttributedString, ReplaceRangesMatchesOneByOneReplacementOnRandomInputs)
{
    // The seed is fixed, so a failing round comes up again on the next run.
    std::mt19937 random(20240607);
    // Gives a number from 0 to n - 1 and needs n above 0, which is why the calls with a remaining
    // length add 1 when that length can be 0.
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 400; ++round) {
        AttributedString original;
        // May be 0, so the empty text, where nothing can be inherited, is among the inputs.
        const int pieces = below(6);
        for (int i = 0; i < pieces; ++i)
            original.append(AttributedString(QString(1 + below(5), QChar(u'a' + below(3))),
                attrs(QString(QChar(u'p' + below(3))))));
        if (below(4) == 0)
            original.addAttribute("other", 1, { 0, original.length() });

        std::vector<TextReplacement> plain;
        std::vector<AttributedReplacement> rich;
        qsizetype pos = 0;
        // Allowing pos to equal the length makes insertions at the very end possible. Starting
        // each range at or after the previous end keeps them ordered and apart, as replaceRanges()
        // demands. Two insertions may share a position, and must then appear in the order given.
        while (pos <= original.length() && below(3) != 0) {
            const qsizetype location = pos + below(int(original.length() - pos + 1));
            const qsizetype length = below(int(original.length() - location + 1));
            const QString text(below(3), QChar(u'X' + below(3)));
            plain.push_back({ { location, length }, text });
            // Both names also occur in the original text, so replacements can merge with their
            // neighbours.
            rich.push_back(
                { { location, length }, AttributedString(text, attrs(below(2) ? "r" : "p")) });
            pos = location + length;
        }

        AttributedString got = original;
        got.replaceRanges(plain);
        // The rendered form makes a failure readable and checks the reported runs; the equality
        // below also compares the values that rendering shows only as "+".
        EXPECT_EQ(render(got), render(naiveReplace(original, plain)))
            << render(original).toStdString();
        EXPECT_EQ(got, naiveReplace(original, plain));

        AttributedString want = original;
        for (auto it = rich.rbegin(); it != rich.rend(); ++it)
            want.replaceCharacters(it->range, it->text);
        got = original;
        got.replaceRanges(rich);
        EXPECT_EQ(render(got), render(want)) << render(original).toStdString();
        EXPECT_EQ(got, want);
    }
}

// A revision identifies characters by origin, not by content: copies and moves keep it, an equal
// text built separately has another one, and changing attributes leaves it alone.
TEST(AttributedString, RevisionNamesTheCharacters)
{
    AttributedString text(QStringLiteral("one two"));
    const AttributedString copy = text;
    EXPECT_EQ(copy.revision(), text.revision());
    EXPECT_NE(AttributedString(QStringLiteral("one two")).revision(), text.revision());

    AttributedString moved = copy;
    const AttributedString taken = std::move(moved);
    EXPECT_EQ(taken.revision(), text.revision());
    EXPECT_EQ(moved.revision(), AttributedString().revision()) << "a text moved from is empty";

    const quint64 before = text.revision();
    text.addAttribute("k", 1, { 0, 3 });
    EXPECT_EQ(text.revision(), before) << "attributes are not characters";

    // Every way of changing the characters gives a revision not seen before.
    std::set<quint64> seen { before };
    const std::function<void(AttributedString &)> changes[] = {
        [](AttributedString &t) {
            t.replaceCharacters({ 0, 1 }, QStringLiteral("O"));
        },
        [](AttributedString &t) {
            t.deleteCharacters({ 0, 1 });
        },
        [](AttributedString &t) { t.append(AttributedString(QStringLiteral("!"))); },
        [](AttributedString &t) {
            t.replaceRanges(std::vector<TextReplacement> { { { 0, 1 }, "x" } });
        },
        [](AttributedString &t) {
            t.replaceRanges(std::deque<Range> { { 0, 2 } }, QStringLiteral("y"));
        },
        [](AttributedString &t) { t.setAttributedString(AttributedString(QStringLiteral("new"))); },
    };
    // The changes build on one another: "one two" turns into "One two", "ne two", "ne two!", "xe
    // two!", "y two!" and "new". The ranges therefore have to fit the text left by the step
    // before.
    for (const auto &change : changes) {
        change(text);
        // insert() reports false in .second if the value is already in the set.
        EXPECT_TRUE(seen.insert(text.revision()).second);
    }
}

// The edits a one-run text takes in its own buffer give what the general way gives, and a
// copy that shares the characters keeps them.
TEST(AttributedString, OneRunTextsEditedInPlaceMatchTheGeneralWay)
{
    std::mt19937 random(5);
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 300; ++round) {
        QString characters;
        for (int i = below(40); i > 0; --i)
            characters += QChar(u'a' + below(4));
        const AttributedString original(characters, attrs(QStringLiteral("p")));
        std::deque<Range> ranges;
        std::vector<TextReplacement> edits;
        const QString text(below(3), QChar(u'X'));
        for (qsizetype pos = 0; pos < original.length() && below(4) != 0;) {
            const qsizetype location = pos + below(int(original.length() - pos));
            // At least 1, so every edit here replaces or deletes characters; pure insertions are
            // left to the test above.
            const qsizetype length = 1 + below(int(original.length() - location));
            ranges.push_back({ location, length });
            edits.push_back({ { location, length }, text });
            pos = location + length;
        }
        const AttributedString want = naiveReplace(original, edits);

        // Building the QString from a pointer and a size copies the characters, so this text
        // starts with a buffer shared with nobody.
        AttributedString own(
            QString(characters.constData(), characters.size()), attrs(QStringLiteral("p")));
        own.replaceRanges(ranges, text);
        EXPECT_EQ(render(own), render(want)) << characters.toStdString();

        // The copy shares its characters with the original, so its edits must go to a buffer of
        // its own. This also takes the overload with one text per range, where the call above
        // passes one text for all of them.
        AttributedString shared = original;
        shared.replaceRanges(edits);
        EXPECT_EQ(shared, want);
        EXPECT_EQ(original.string(), characters);
    }
}

namespace
{

// Each way an attributed string grows, run on "abcdef" under a limit of 8 characters, with the
// length it would give.
struct GrowingEdit {
    const char *what;
    std::function<void(AttributedString &)> edit;
    qsizetype length;
};

// Every edit would give 9 characters, one over the limit: the first removes 1 of 6 and adds 4. In
// "replace ranges" the first edit alone gives 7 and would fit, so it is the total of the batch
// that has to be checked.
const GrowingEdit growingEdits[] = {
    { "replace",
        [](AttributedString &t) {
            t.replaceCharacters({ 0, 1 }, QStringLiteral("xyzw"));
        },
        9 },
    { "append", [](AttributedString &t) { t.append(AttributedString(QStringLiteral("123"))); }, 9 },
    { "replace ranges",
        [](AttributedString &t) {
            t.replaceRanges(std::vector<TextReplacement> {
                { { 0, 1 }, QStringLiteral("xy") }, { { 2, 1 }, QStringLiteral("xyz") } });
        },
        9 },
    { "one text over ranges",
        [](AttributedString &t) {
            t.replaceRanges(
                std::deque<Range> { { 0, 0 }, { 2, 0 }, { 5, 0 } }, QStringLiteral("+"));
        },
        9 },
    { "attributed ranges",
        [](AttributedString &t) {
            t.replaceRanges(std::vector<AttributedReplacement> {
                { { 1, 1 }, AttributedString(QStringLiteral("1234"), attrs("b")) } });
        },
        9 },
};

} // namespace

// A limit on the thread's texts refuses the edit that would pass it, before anything of it is
// made, and every later growth; shorter edits go on, and so does everything once the limit ends.
TEST(TextLengthLimit, RefusesEveryEditThatWouldPassItAndRemembersIt)
{
    for (const GrowingEdit &e : growingEdits) {
        SCOPED_TRACE(e.what);
        AttributedString text(QStringLiteral("abcdef"), attrs("a"));
        {
            TextLengthLimit limit(8);
            EXPECT_THROW(e.edit(text), TextLengthLimitExceeded);
            // The refusal comes before any change, so characters and attributes are those from
            // before the call.
            EXPECT_EQ(text, AttributedString(QStringLiteral("abcdef"), attrs("a")));
            EXPECT_TRUE(limit.exceeded());
            // Shrinking still works; growing within the limit no longer does.
            text.deleteCharacters({ 0, 1 });
            EXPECT_EQ(text.string(), "bcdef");
            // Would give only 6 characters, but once the limit has been exceeded it refuses any
            // growth.
            EXPECT_THROW(
                text.append(AttributedString(QStringLiteral("x"))), TextLengthLimitExceeded);
        }
        // The limit ended with the block, so the same edit now succeeds. The text has lost one
        // character since, hence 8 instead of 9.
        e.edit(text);
        EXPECT_EQ(text.length(), e.length - 1);
    }

    // Up to the limit is within it; an inner limit holds until it ends.
    AttributedString text(QStringLiteral("abcdef"));
    TextLengthLimit outer(8);
    // Reaches exactly 8, which is still allowed.
    text.append(AttributedString(QStringLiteral("gh")));
    {
        TextLengthLimit inner(100);
        // While the inner limit lives it is the one that counts, so 11 characters pass although
        // the outer limit is 8.
        text.append(AttributedString(QStringLiteral("ijk")));
        EXPECT_FALSE(inner.exceeded());
    }
    // The outer limit is in force again and refuses growth of a text that is already past it.
    EXPECT_THROW(text.append(AttributedString(QStringLiteral("l"))), TextLengthLimitExceeded);
    EXPECT_EQ(text.string(), "abcdefghijk");
}
