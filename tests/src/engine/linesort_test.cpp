#include "common/foundation/attributedstringutilities.h"
#include "src/engine/builtins/lineaction.h"
#include "src/engine/builtins/linesort.h"

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace
{

// Lines on which folding to lower case and folding to upper case disagree, or that a
// collator takes as equal while their units differ, with equal-when-folded lines that must
// keep their order.
const QStringList trickyLines {
    QStringLiteral("ß"),
    QStringLiteral("SS"),
    QStringLiteral("ss"),
    QStringLiteral("st"),
    QStringLiteral("Straße"),
    QStringLiteral("STRASSE"),
    QStringLiteral("strasse"),
    QStringLiteral("ẞ"), // capital sharp s
    QStringLiteral("ﬁx"),
    QStringLiteral("fix"),
    QStringLiteral("FIX"),
    QStringLiteral("ﬀ"),
    QStringLiteral("ı"),
    QStringLiteral("I"),
    QStringLiteral("i"),
    QStringLiteral("İ"),
    QStringLiteral("ıi"),
    QStringLiteral("Iİ"),
    QStringLiteral("σ"),
    QStringLiteral("ς"),
    QStringLiteral("Σ"),
    QStringLiteral("ΣΑΣ"),
    QStringLiteral("σας"),
    QStringLiteral("é"),
    QStringLiteral("e\u0301"),
    QStringLiteral("E\u0301"),
    QStringLiteral("É"),
    QStringLiteral("e"),
    QStringLiteral("\u0301"),
    QStringLiteral("a_b"),
    QStringLiteral("aB"),
    QStringLiteral("a["),
    QStringLiteral("a`"),
    QStringLiteral("abc"),
    QStringLiteral("ABC"),
    QStringLiteral("Abc"),
    QStringLiteral("aBc"),
    QStringLiteral("abcdefghij"),
    QStringLiteral("ABCDEFGHIJ"),
    QStringLiteral("abcdefghiK"),
    QStringLiteral("abcdefgh"),
    QStringLiteral("abcdefg"),
    QStringLiteral(""),
    QString(QChar(0)),
    QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
    QStringLiteral("a"),
    QStringLiteral("\u0001"),
    QStringLiteral("\u00ad"),
    QStringLiteral("\u212a"),
    QStringLiteral("k"),
    QStringLiteral("K"), // Kelvin sign
    QStringLiteral("\u017f"),
    QStringLiteral("s"), // long s
    QStringLiteral("𝐀"),
    QStringLiteral("𐐀"),
    QStringLiteral("𐐨"), // outside the BMP
    QString(QChar(0xD800)) + QStringLiteral("x"), // an unpaired surrogate
    QStringLiteral("Zebra"),
    QStringLiteral("zebra"),
    QStringLiteral("Æble"),
    QStringLiteral("ø"),
    QStringLiteral("Ø"),
    QStringLiteral("10"),
    QStringLiteral("9"),
};

// Enough of them, shuffled, to take the parallel path with a few lines per slice.
QStringList manyTrickyLines()
{
    QRandomGenerator random(68);
    QStringList lines;
    while (lines.size() < 20000)
        lines.append(trickyLines[random.bounded(int(trickyLines.size()))]);
    return lines;
}

// The order of a plain stable sort with the comparison Sort Lines is defined by.
std::vector<std::size_t> referenceOrder(const QStringList &lines, bool ascending)
{
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::size_t> order(size_t(lines.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const QString &x = lines[qsizetype(a)];
        const QString &y = lines[qsizetype(b)];
        return ascending ? collator.compare(x, y) < 0 : collator.compare(y, x) < 0;
    });
    return order;
}

class LineSortInLocale : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()))); }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST_P(LineSortInLocale, ParallelAndSerialOrdersAreTheCollatorsStableOrder)
{
    const QStringList lines = manyTrickyLines();
    QString text;
    std::vector<vx::Range> ranges;
    for (const QString &line : lines) {
        ranges.push_back({ text.size(), line.size() });
        text += line;
    }
    for (const bool ascending : { true, false }) {
        SCOPED_TRACE(ascending ? "A to Z" : "Z to A");
        const std::vector<std::size_t> expected = referenceOrder(lines, ascending);
        EXPECT_EQ(
            LineSort::sortedOrder(text, ranges, ascending, std::numeric_limits<std::size_t>::max()),
            expected);
        for (const unsigned threads : { 2U, 3U, 8U })
            EXPECT_EQ(LineSort::sortedOrder(text, ranges, ascending, 0, threads), expected)
                << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LineSortInLocale, ::testing::Values("C", "en_US", "de_DE", "tr_TR", "el_GR", "da_DK"));

// A plain text is sorted without being cut into attributed lines; it must come out as the
// lines cut, sorted and joined would, whatever ends its lines.
TEST(LineSort, PlainTextComesOutAsItsSortedLinesJoined)
{
    const QString text = manyTrickyLines()
                             .join(QStringLiteral("\r\n"))
                             .replace(QStringLiteral("ss\r\n"), QStringLiteral("ss\u2028"))
        + QStringLiteral("\rlast");
    for (const bool ascending : { true, false }) {
        QList<vx::AttributedString> lines
            = AttributedStringUtilities::mutableLineArray(vx::AttributedString(text));
        QStringList plain;
        for (const vx::AttributedString &line : lines)
            plain.append(line.string());
        QList<vx::AttributedString> sorted;
        for (const std::size_t index : referenceOrder(plain, ascending))
            sorted.append(lines[qsizetype(index)]);

        vx::AttributedString result(text);
        LineAction::sortText(result, ascending);
        EXPECT_EQ(result, LineAction::combineLineArray(sorted));
    }
}

} // namespace
