#include "src/documents/textedits.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <optional>
#include <ostream>

namespace TextEdits
{
void PrintTo(const Edit &edit, std::ostream *out)
{
    *out << "{" << edit.position << ", " << edit.removed << ", \"" << edit.inserted.toStdString() << "\"}";
}
} // namespace TextEdits

namespace
{

using TextEdits::Edit;

// The edits make `after` of `before`, in text order, apart from each other and each a change.
void expectTurnsInto(const QString &before, const QString &after, const QList<Edit> &edits)
{
    EXPECT_EQ(TextEdits::applied(before, edits), after);
    qsizetype end = 0;
    for (const Edit &edit : edits) {
        EXPECT_GE(edit.position, end);
        EXPECT_TRUE(edit.removed > 0 || !edit.inserted.isEmpty());
        EXPECT_LE(edit.position + edit.removed, before.size());
        end = edit.position + edit.removed;
        for (const qsizetype place : { edit.position, end }) {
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

TEST(TextEdits, MakeTheNewTextOfTheOldOneWithTheChangesAlone)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
    const QString other = QString::fromUtf8("\xF0\x9F\x98\x81"); // U+1F601, same high surrogate
    const QList<Case> cases {
        { "the same", QStringLiteral("one\ntwo\n"), QStringLiteral("one\ntwo\n"), QList<Edit> {} },
        { "empty to text", QString(), QStringLiteral("new\ntext"), QList<Edit> { { 0, 0, QStringLiteral("new\ntext") } } },
        { "text to empty", QStringLiteral("old\ntext"), QString(), QList<Edit> { { 0, 8, QString() } } },
        { "spaces gone in some lines", QStringLiteral("one  two\nkeep\nthree   four  five\nkeep\n"),
            QStringLiteral("one two\nkeep\nthree four five\nkeep\n"),
            QList<Edit> { { 4, 1, QString() }, { 20, 2, QString() }, { 26, 1, QString() } } },
        { "a word changed between others", QStringLiteral("the cat sat\n"), QStringLiteral("the dog sat\n"),
            QList<Edit> { { 4, 3, QStringLiteral("dog") } } },
        { "a changed last line without a line feed", QStringLiteral("a\nb  c"), QStringLiteral("a\nb c"),
            QList<Edit> { { 4, 1, QString() } } },
        { "blank lines gone", QStringLiteral("a\n\n\nb\n\nc\n"), QStringLiteral("a\nb\nc\n"), std::nullopt },
        { "lines added", QStringLiteral("a\nb\n"), QStringLiteral("a\nnew\nb\nmore\n"), std::nullopt },
        { "every line changed", QStringLiteral("ab\ncd\nef"), QStringLiteral("AB\nCD\nEF"), std::nullopt },
        { "lines joined", QStringLiteral("one\ntwo\nthree\n"), QStringLiteral("one two three "), std::nullopt },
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
        if (c.edits)
            EXPECT_EQ(edits, *c.edits);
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
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i)
            result += letters[random.bounded(int(letters.size()))];
        return result;
    };
    for (int round = 0; round < 2000; ++round) {
        const QString before = text();
        QString after = random.bounded(3) == 0 ? text() : QString(before).replace(QStringLiteral("  "), QStringLiteral(" "));
        if (random.bounded(4) == 0)
            after.replace(QStringLiteral("b"), QString::fromUtf8("\xF0\x9F\x98\x81"));
        SCOPED_TRACE(before.toStdString() + " -> " + after.toStdString());
        expectTurnsInto(before, after, TextEdits::between(before, after));
    }
}

} // namespace
