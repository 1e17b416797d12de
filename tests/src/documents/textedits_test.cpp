/*
 * Checks how one text is turned into another by a list of edits, first for plain strings and then
 * for strings with attributes. The plain tests get spans or edits from two strings, in some cases
 * cut or join the spans, fill in the inserted text and pass the result to one shared checker. The
 * attributed tests get edits of whole paragraphs and apply them from the last to the first,
 * because positions count in the old text. The last test also narrows those edits and compares two
 * documents, one given the whole edits and one the narrowed ones. Random rounds use constant
 * seeds, so a failing round comes back on the next run.
 */
#include "src/documents/textview/textedits.h"

#include "platform/core/attributes.h"
#include "platform/gui/textdocumentbridge.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

#include <optional>
#include <ostream>

namespace TextEdits
{
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of `Edit`.
// A failed comparison then shows an edit as {4, 3, "dog"}.
void PrintTo(const Edit &edit, std::ostream *out)
{
    *out << "{" << edit.position << ", " << edit.removed << ", \"" << edit.inserted.toStdString()
         << "\"}";
}
} // namespace TextEdits

namespace
{

using TextEdits::Edit;
using TextEdits::Span;

// The edits make `after` of `before`, in text order, apart from each other and each a change.
void expectTurnsInto(const QString &before, const QString &after, const QList<Edit> &edits)
{
    EXPECT_EQ(TextEdits::applied(before, edits), after);
    // End of the previous edit in `before`. An edit may start exactly there, but not earlier;
    // starting from 0 also rejects a negative position.
    qsizetype end = 0;
    for (const Edit &edit : edits) {
        EXPECT_GE(edit.position, end);
        // An edit that removes nothing and inserts nothing would still give the right text, so the
        // comparison above can't catch it.
        EXPECT_TRUE(edit.removed > 0 || !edit.inserted.isEmpty());
        EXPECT_LE(edit.position + edit.removed, before.size());
        end = edit.position + edit.removed;
        for (const qsizetype place : { edit.position, end }) {
            // Both ends of the removed range are looked at. The bounds come first, so that
            // `before[place]` and `before[place - 1]` are read only inside the text; at its start
            // or end there is no pair to cut.
            EXPECT_FALSE(place > 0 && place < before.size() && before[place].isLowSurrogate()
                && before[place - 1].isHighSurrogate())
                << "an edit cuts a surrogate pair at " << place;
        }
    }
}

struct Case {
    const char *name;
    QString before;
    QString after;
    // The edits expected, when the case says which; otherwise any that make `after`.
    std::optional<QList<Edit>> edits;
};

// In the case of the spaces several answers give the same text, since either space of a pair may
// go. The expected list pins one: the second space at 4, the second and third at 20, but the first
// of the pair at 26. A change in how equal characters are matched can therefore fail here although
// the text made is still right.
TEST(TextEdits, MakeTheNewTextOfTheOldOneWithTheChangesAlone)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
    // Compared unit by unit, the two emoji differ only in their low surrogate. In the case below
    // the edit must still start at 1 and remove 2 units, not start at 2 and remove 1.
    const QString other = QString::fromUtf8("\xF0\x9F\x98\x81"); // U+1F601, same high surrogate
    const QList<Case> cases {
        { "the same", QStringLiteral("one\ntwo\n"), QStringLiteral("one\ntwo\n"), QList<Edit> {} },
        { "empty to text", QString(), QStringLiteral("new\ntext"),
            QList<Edit> { { 0, 0, QStringLiteral("new\ntext") } } },
        { "text to empty", QStringLiteral("old\ntext"), QString(),
            QList<Edit> { { 0, 8, QString() } } },
        { "spaces gone in some lines", QStringLiteral("one  two\nkeep\nthree   four  five\nkeep\n"),
            QStringLiteral("one two\nkeep\nthree four five\nkeep\n"),
            QList<Edit> { { 4, 1, QString() }, { 20, 2, QString() }, { 26, 1, QString() } } },
        { "a word changed between others", QStringLiteral("the cat sat\n"),
            QStringLiteral("the dog sat\n"), QList<Edit> { { 4, 3, QStringLiteral("dog") } } },
        { "a changed last line without a line feed", QStringLiteral("a\nb  c"),
            QStringLiteral("a\nb c"), QList<Edit> { { 4, 1, QString() } } },
        { "blank lines gone", QStringLiteral("a\n\n\nb\n\nc\n"), QStringLiteral("a\nb\nc\n"),
            std::nullopt },
        { "lines added", QStringLiteral("a\nb\n"), QStringLiteral("a\nnew\nb\nmore\n"),
            std::nullopt },
        { "every line changed", QStringLiteral("ab\ncd\nef"), QStringLiteral("AB\nCD\nEF"),
            std::nullopt },
        { "lines joined", QStringLiteral("one\ntwo\nthree\n"), QStringLiteral("one two three "),
            std::nullopt },
        { "a line feed more at the end", QStringLiteral("a\nb"), QStringLiteral("a\nb\n"),
            QList<Edit> { { 3, 0, QStringLiteral("\n") } } },
        { "a surrogate pair is changed whole", QStringLiteral("x") + emoji + QStringLiteral("y"),
            QStringLiteral("x") + other + QStringLiteral("y"), QList<Edit> { { 1, 2, other } } },
        { "far apart lines", QStringLiteral("a\n").repeated(40) + QStringLiteral("z\n"),
            QStringLiteral("z\n"), std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Edit> edits = TextEdits::between(c.before, c.after);
        expectTurnsInto(c.before, c.after, edits);
        // An empty list counts as a value here, so "the same" demands no edits at all, while
        // `std::nullopt` skips this comparison and leaves only the general checks.
        if (c.edits) {
            EXPECT_EQ(edits, *c.edits);
        }
    }
}

TEST(TextEdits, AnyTwoTextsOfFewCharacters)
{
    // Lines repeat and characters match in misleading places.
    QRandomGenerator random(54);
    // Short lines of a few letters, one of them a surrogate pair.
    const QStringList letters { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" "),
        QStringLiteral("\n"), QString::fromUtf8("\xF0\x9F\x98\x80") };
    const auto text = [&] {
        QString result;
        // The length is 0 to 39 letters, so empty texts come up too. An emoji adds two UTF-16
        // units, which makes the string longer than `length`.
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i)
            result += letters[random.bounded(int(letters.size()))];
        return result;
    };
    for (int round = 0; round < 2000; ++round) {
        const QString before = text();
        // About one round in three compares two unrelated texts. The others shorten double spaces
        // in a single pass, so three spaces become two, and a text without double spaces stays
        // equal to `before`.
        QString after = random.bounded(3) == 0
            ? text()
            : QString(before).replace(QStringLiteral("  "), QStringLiteral(" "));
        // U+1F601 shares its high surrogate with the emoji in `letters`, which tempts a comparison
        // by units to keep half a pair.
        if (random.bounded(4) == 0)
            after.replace(QStringLiteral("b"), QString::fromUtf8("\xF0\x9F\x98\x81"));
        SCOPED_TRACE(before.toStdString() + " -> " + after.toStdString());
        // The spans are reused for four checks: as they are, joined, cut at line feeds, and cut
        // and then joined. Each of these must still make `after`, so the steps can be combined
        // without changing the result.
        const QList<Span> spans = TextEdits::spansBetween(before, after);
        expectTurnsInto(before, after, TextEdits::withInsertedText(after, spans));
        expectTurnsInto(before, after,
            TextEdits::withInsertedText(after, TextEdits::joinedWithinLines(before, spans, 3)));
        const QList<Span> cut = TextEdits::cutAtKeptLineFeeds(before, after, spans);
        expectTurnsInto(before, after, TextEdits::withInsertedText(after, cut));
        expectTurnsInto(before, after,
            TextEdits::withInsertedText(after, TextEdits::joinedWithinLines(before, cut, 3)));
    }
}

TEST(TextEdits, CutAtKeptLineFeedsTouchNoBreakBothTextsKeep)
{
    // A text changed in every line is one long change across its lines.
    const QString before = QStringLiteral("one two\nkeep\nthree x\n\nfour");
    const QString upper = QStringLiteral("ONE TWO\nkeep\nTHREE x\n\nFOUR");
    const QList<Span> whole { { 0, before.size(), 0, upper.size() } };
    // The single span covers both texts whole and must fall into three edits. "keep" and the blank
    // line vanish from the list, and the third line gives {13, 5} because its equal tail " x" is
    // left out.
    const QList<Edit> cut
        = TextEdits::withInsertedText(upper, TextEdits::cutAtKeptLineFeeds(before, upper, whole));
    expectTurnsInto(before, upper, cut);
    EXPECT_EQ(cut,
        (QList<Edit> { { 0, 7, QStringLiteral("ONE TWO") }, { 13, 5, QStringLiteral("THREE") },
            { 22, 4, QStringLiteral("FOUR") } }));

    // Lines joined or split: the change keeps its line feeds, as it must.
    const QString joined = QStringLiteral("one two keep\nthree x\n\nfour");
    // Four line feeds stand against three here, since the one after "two" became a space. The span
    // is expected back unchanged.
    const QList<Span> join { { 0, before.size(), 0, joined.size() } };
    EXPECT_EQ(TextEdits::cutAtKeptLineFeeds(before, joined, join), join);

    // Half a surrogate pair stays with its other half.
    const QString smile = QString::fromUtf8("a\xF0\x9F\x98\x80"
                                            "b\nc");
    // The literal is split before `b` because `b` is a hexadecimal digit, and the escape `\x81`
    // would otherwise run on into it.
    const QString laugh = QString::fromUtf8("a\xF0\x9F\x98\x81"
                                            "b\nC");
    expectTurnsInto(smile, laugh,
        TextEdits::withInsertedText(laugh,
            TextEdits::cutAtKeptLineFeeds(smile, laugh, { { 0, smile.size(), 0, laugh.size() } })));
}

TEST(TextEdits, JoinedWithinLinesLeaveLinesApart)
{
    const QString before = QStringLiteral("one bbb two ccc three\nx eee y\nkeep\nlast ddd");
    const QString after = QStringLiteral("one BBB two CCC three\nx EEE y\nkeep\nlast DDD");
    const QList<Span> edits = TextEdits::spansBetween(before, after);
    // The lists compared below assume one span for each changed word: bbb, ccc, eee and ddd.
    ASSERT_EQ(edits.size(), 4);
    const QList<Edit> joined
        = TextEdits::withInsertedText(after, TextEdits::joinedWithinLines(before, edits, 8));
    // Between "bbb", which ends at 7, and "ccc", which starts at 12, lie the five characters " two
    // ". With a limit of 8 they are taken into one edit of 11 characters from 4 to 15, and the
    // kept "two" is inserted again.
    expectTurnsInto(before, after, joined);
    EXPECT_EQ(joined,
        (QList<Edit> { { 4, 11, QStringLiteral("BBB two CCC") }, { 24, 3, QStringLiteral("EEE") },
            { 40, 3, QStringLiteral("DDD") } }));
    // The same gap of five is over a limit of 4, so nothing is joined and the spans come back as
    // they were.
    EXPECT_EQ(TextEdits::joinedWithinLines(before, edits, 4), edits);
}

// Texts of letters, spaces and breaks in runs of a few attributes; the edits made from the
// last to the first turn `before` into `after`, each of whole paragraphs, in order (one may
// start with the break that ends the one before).
TEST(TextEdits, ParagraphsBetweenTextsWithAttributes)
{
    QRandomGenerator random(102);
    const QStringList letters { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" "),
        QStringLiteral("\n"), QStringLiteral("\r") };
    const auto attributes = [&] {
        // With only three values, neighbouring runs often have equal attributes, and a new value
        // is often the same as the old one.
        return vx::Attributes { { QStringLiteral("NSColor"), random.bounded(3) } };
    };
    const auto text = [&] {
        vx::AttributedString result;
        // Zero runs give an empty text, so rounds from and to nothing are covered. Each run has 1
        // to 5 characters, as the upper bound of `bounded` is excluded.
        const int runs = random.bounded(8);
        for (int r = 0; r < runs; ++r) {
            QString run;
            for (int i = random.bounded(1, 6); i > 0; --i)
                run += letters[random.bounded(int(letters.size()))];
            result.append(vx::AttributedString(run, attributes()));
        }
        return result;
    };
    for (int round = 0; round < 2000; ++round) {
        const vx::AttributedString before = text();
        vx::AttributedString after = before;
        switch (random.bounded(3)) {
        case 0:
            after = text();
            break;
        case 1: // attributes alone
            if (!after.isEmpty()) {
                // The range is never empty and never passes the end: with 10 characters and `at`
                // 3, the length is 1 to 7. The attributes drawn may equal the old ones, which
                // leaves `after` the same as `before`.
                const qsizetype at = random.bounded(int(after.length()));
                after.setAttributes(
                    attributes(), { at, random.bounded(int(after.length() - at)) + 1 });
            }
            break;
        default: // characters alone, in their neighbours' attributes
            after.replaceCharacters({ 0, 0 }, QStringLiteral("x"));
            // Takes out the last character but one, at index 3 of 5 for instance. This can be a
            // break, which joins two paragraphs.
            if (after.length() > 3)
                after.replaceCharacters({ after.length() - 2, 1 }, QString());
        }
        SCOPED_TRACE(before.string().toStdString() + " -> " + after.string().toStdString());
        const QList<TextEdits::AttributedEdit> edits = TextEdits::paragraphsBetween(before, after);
        vx::AttributedString made = before;
        // -1 stands for no edit yet, so a first edit at 0 passes.
        qsizetype end = -1;
        for (const TextEdits::AttributedEdit &edit : edits) {
            EXPECT_GE(edit.position, end);
            EXPECT_TRUE(edit.removed > 0 || !edit.inserted.isEmpty());
            end = edit.position + edit.removed;
            // An edit starts at the start of the text or on the break before its paragraph, and
            // stops at the end of the text or just before the next break. The end of the text is
            // tested first below, as no character stands at that index.
            EXPECT_TRUE(
                edit.position == 0 || TextEdits::isParagraphBreak(before.string()[edit.position]));
            EXPECT_TRUE(
                end == before.length() || TextEdits::isParagraphBreak(before.string()[end]));
        }
        // Going backwards keeps the remaining positions valid: a replacement of another length
        // moves only the text after it, which is already done.
        for (qsizetype i = edits.size() - 1; i >= 0; --i)
            made.replaceCharacters({ edits[i].position, edits[i].removed }, edits[i].inserted);
        EXPECT_EQ(made, after);
        // Equal texts must give no edits, not edits that put the same paragraphs back.
        EXPECT_TRUE(before != after || edits.isEmpty());
    }
}

// Only the paragraphs that changed are in the edits, with the break before them.
TEST(TextEdits, ParagraphsBetweenLeaveTheOthers)
{
    const vx::Attributes plain;
    const vx::Attributes red { { QStringLiteral("NSColor"), 1 } };
    vx::AttributedString before(QStringLiteral("one\ntwo\nthree\nfour"), plain);
    vx::AttributedString after = before;
    // Only an attribute changes here, so the paragraph must be found although its characters are
    // equal.
    after.setAttributes(red, { 5, 1 }); // "w" of "two"
    after.replaceCharacters({ 16, 1 }, QStringLiteral("U")); // "four"
    const QList<TextEdits::AttributedEdit> edits = TextEdits::paragraphsBetween(before, after);
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[0].position, 3);
    EXPECT_EQ(edits[0].removed, 4);
    // The same range serves for both texts because neither change alters the length. The
    // comparison includes the attributes, so the red "w" must be in the inserted text.
    EXPECT_EQ(edits[0].inserted, after.attributedSubstring({ 3, 4 }));
    EXPECT_EQ(edits[1].position, 13);
    EXPECT_EQ(edits[1].removed, 5);
    EXPECT_EQ(edits[1].inserted.string(), QStringLiteral("\nfoUr"));
}

// Writes one line for each run, its text in brackets and then the names of its attributes. Values
// are left out, so two runs that differ only in colour look alike here.
std::string describe(const vx::AttributedString &text)
{
    std::string out;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &a, vx::Range r, bool *) {
            out += "[" + text.string().mid(r.location, r.length).toStdString() + "]";
            for (auto it = a.begin(); it != a.end(); ++it)
                out += " " + it.key().toStdString();
            out += "\n";
        });
    return out;
}

// Edits cut down to the characters that changed inside a paragraph make, in a document, the
// same text as the whole paragraphs would: the paragraph keeps its style, each character its
// attributes; what cannot be cut down so (a break, a paragraph's first character, a change of
// style) stays whole.
TEST(TextEdits, NarrowedEditsMakeTheSameDocument)
{
    QRandomGenerator random(7);
    const QStringList letters { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" "),
        QStringLiteral("\n"), QStringLiteral("\U0001F600") };
    const auto attributes = [&] {
        vx::Attributes result;
        if (random.bounded(2))
            result.insert(vx::ForegroundColorAttributeName,
                QVariant::fromValue(vx::Color::calibratedRgb(random.bounded(2), 0, 0)));
        if (random.bounded(2)) {
            vx::ParagraphStyle style;
            style.alignment
                = random.bounded(2) ? vx::TextAlignment::Center : vx::TextAlignment::Right;
            result.insert(vx::ParagraphStyleAttributeName, QVariant::fromValue(style));
        }
        return result;
    };
    const auto text = [&] {
        vx::AttributedString result;
        // At least one run of at least one character, so a text is never empty. The choice of `at`
        // below relies on this, as it needs an index inside the text.
        for (int r = random.bounded(1, 8); r > 0; --r) {
            QString run;
            for (int i = random.bounded(1, 6); i > 0; --i)
                run += letters[random.bounded(int(letters.size()))];
            result.append(vx::AttributedString(run, attributes()));
        }
        // Each paragraph in the style of its first character, as texts are.
        result.fixAttributes({ 0, result.length() });
        return result;
    };
    int narrowed = 0;
    for (int round = 0; round < 600; ++round) {
        const vx::AttributedString before = text();
        vx::AttributedString after = before;
        const qsizetype at = random.bounded(int(before.length()));
        const qsizetype length = random.bounded(int(before.length() - at)) + 1;
        switch (random.bounded(3)) {
        case 0:
            after.replaceCharacters({ at, length }, text());
            break;
        case 1:
            after.setAttributes(attributes(), { at, length });
            break;
        default:
            // Only the first three letters are drawn, so a letter or a space goes in, never a
            // break or the emoji. The range replaced may still contain breaks.
            after.replaceCharacters({ at, length }, letters[random.bounded(3)]);
        }
        // The change may have joined paragraphs or restyled part of one, so the styles are made
        // uniform again before the texts are compared.
        after.fixAttributes({ 0, after.length() });
        SCOPED_TRACE(before.string().toStdString() + " -> " + after.string().toStdString());

        // One document takes the whole paragraphs, the other the edits cut down.
        QTextDocument whole;
        QTextDocument cut;
        vx::TextDocumentBridge::toDocument(before, &whole);
        vx::TextDocumentBridge::toDocument(before, &cut);
        // Uses the positions of the text directly as cursor positions, so an index must mean the
        // same place in the document.
        const auto apply = [](QTextDocument &document, const TextEdits::AttributedEdit &edit) {
            QTextCursor cursor(&document);
            if (edit.inParagraph) {
                // The new text goes in behind the old characters while these are still there.
                // Inserting at the end of the range leaves its positions alone, so the selection
                // below still covers exactly the old characters.
                cursor.setPosition(int(edit.position + edit.removed));
                vx::TextDocumentBridge::insert(edit.inserted, cursor);
            }
            cursor.setPosition(int(edit.position));
            // `KeepAnchor` leaves the anchor at the start and so selects the range. When nothing
            // is to be removed the selection is empty and the removal does nothing.
            cursor.setPosition(int(edit.position + edit.removed), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            if (!edit.inParagraph)
                vx::TextDocumentBridge::insert(edit.inserted, cursor);
        };
        const QList<TextEdits::AttributedEdit> edits = TextEdits::paragraphsBetween(before, after);
        for (qsizetype i = edits.size() - 1; i >= 0; --i) {
            // Narrowing reads `before`, not the document, so it doesn't matter that later edits
            // have already been applied. The result must lie within the range of the whole edit,
            // as checked below.
            const TextEdits::AttributedEdit edit = TextEdits::narrowedInParagraph(before, edits[i]);
            narrowed += edit.inParagraph;
            EXPECT_GE(edit.position, edits[i].position);
            EXPECT_LE(edit.position + edit.removed, edits[i].position + edits[i].removed);
            apply(whole, edits[i]);
            apply(cut, edit);
        }
        const vx::AttributedString fromWhole = vx::TextDocumentBridge::fromDocument(whole);
        const vx::AttributedString fromCut = vx::TextDocumentBridge::fromDocument(cut);
        EXPECT_EQ(fromCut.string(), after.string());
        // Attributes are compared between the two documents and not with `after`, so whatever the
        // way through a document changes affects both sides alike. The characters alone are held
        // against `after`.
        EXPECT_TRUE(fromCut == fromWhole) << describe(fromWhole) << "\n" << describe(fromCut);
    }
    // If no edit were ever narrowed, both documents would get the same edits and the comparison
    // would prove nothing. More than 100 narrowed edits over the 600 rounds are required for that
    // reason.
    EXPECT_GT(narrowed, 100);
}

} // namespace
