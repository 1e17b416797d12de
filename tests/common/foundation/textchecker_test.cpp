/*
 * Checks the search for quotes, links and dates in plain text, and the functions that apply such
 * results to attributed text. A TextChecker works for one locale and returns results that hold a
 * type, a range in the searched text and a replacement, URL or date. Small helpers turn these into
 * pairs of text, so a table row can be compared as a whole. The RQTextCheck functions are given no
 * locale, so their fixture sets the default one first.
 */
#include "common/foundation/attributedtextcheck.h"
#include "common/foundation/textchecker.h"
#include "platform/core/attributes.h"

#include <gtest/gtest.h>

namespace
{

// The text with the checker's quote replacements applied, last to first.
QString smartened(const QString &text, const QLocale &locale)
{
    QString out = text;
    const QList<TextCheckingResult> results = TextChecker(locale).quotes(text);
    // Going backwards keeps the ranges of the results still to come valid, even if a replacement
    // differs in length from what it replaces.
    for (auto it = results.crbegin(); it != results.crend(); ++it)
        out.replace(it->range.location, it->range.length, it->replacementString);
    return out;
}

struct Found {
    QString text;
    QString value; // the URL or the ISO date
};

QList<Found> linksIn(const QString &text)
{
    QList<Found> found;
    // The text is cut out by the reported range, so a wrong range fails the comparison even if the
    // URL is right.
    for (const TextCheckingResult &r : TextChecker(QLocale(QStringLiteral("en_US"))).links(text))
        found.append({ text.mid(r.range.location, r.range.length), r.url.toString() });
    return found;
}

// The ISO form keeps the expected values independent of the locale under test: 1/5/2014 gives
// 2014-01-05 for en_US and 2014-05-01 for en_GB.
QList<Found> datesIn(const QString &text, const char *locale = "en_US")
{
    QList<Found> found;
    for (const TextCheckingResult &r :
        TextChecker(QLocale(QString::fromLatin1(locale))).dates(text))
        found.append({ text.mid(r.range.location, r.range.length), r.date.toString(Qt::ISODate) });
    return found;
}

// QList needs this to compare its elements when EXPECT_EQ compares whole lists.
bool operator==(const Found &a, const Found &b)
{
    return a.text == b.text && a.value == b.value;
}

// GoogleTest finds this function by its name and through the namespace of Found, so the two have
// to stay together. It makes a failed comparison readable.
void PrintTo(const Found &f, std::ostream *os)
{
    *os << '{' << f.text.toStdString() << " -> " << f.value.toStdString() << '}';
}

} // namespace

TEST(TextChecker, QuotesFollowEnglishRules)
{
    // A mark opens at the start of the text and after a blank, a newline, a bracket, a dash or
    // another opening mark; elsewhere it closes. Two rows differ: the apostrophe in '90s stands
    // for left-out digits and gets the closing form, and so does the mark with a blank on both
    // sides.
    const struct {
        const char16_t *text;
        const char16_t *expected;
    } cases[] = {
        { u"He said \"hello\" to me.", u"He said \u201Chello\u201D to me." },
        { u"don't", u"don\u2019t" },
        { u"rock'n'roll", u"rock\u2019n\u2019roll" },
        { u"back in the '90s", u"back in the \u201990s" },
        { u"the dogs' bowls", u"the dogs\u2019 bowls" },
        { u"She said 'yes'.", u"She said \u2018yes\u2019." },
        { u"(\"quoted\")", u"(\u201Cquoted\u201D)" },
        { u"\"'Nested' quotes\"", u"\u201C\u2018Nested\u2019 quotes\u201D" },
        { u"\"\"x\"\"", u"\u201C\u201Cx\u201D\u201D" },
        { u"a \" b", u"a \u201D b" },
        { u"\u2014\"Dash", u"\u2014\u201CDash" },
        { u"line\n\"next\"", u"line\n\u201Cnext\u201D" },
        { u"no quotes here", u"no quotes here" },
        { u"", u"" },
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(smartened(text, QLocale(QStringLiteral("en_US"))), QString::fromUtf16(c.expected))
            << text.toStdString();
    }
}

TEST(TextChecker, QuotesUseTheLocalesMarks)
{
    // German closes with the marks that English opens with, U+201C and U+2018. The apostrophe
    // inside "Geht's" is no closing quote and gets U+2019 instead.
    EXPECT_EQ(smartened(QStringLiteral("Er sagte \"Hallo\" und 'tschüss'. Geht's?"),
                  QLocale(QStringLiteral("de_DE"))),
        QString::fromUtf16(
            u"Er sagte \u201EHallo\u201C und \u201Atsch\u00FCss\u2018. Geht\u2019s?"));
    // A locale without typographic marks of its own gets the English ones.
    EXPECT_EQ(
        smartened(QStringLiteral("\"x\""), QLocale::c()), QString::fromUtf16(u"\u201Cx\u201D"));
}

TEST(TextChecker, FindsLinks)
{
    const struct {
        const char *sentence;
        QList<Found> expected;
    } cases[] = {
        { "Visit http://example.com/path?q=1.",
            { { "http://example.com/path?q=1", "http://example.com/path?q=1" } } },
        { "See www.example.org, or not.", { { "www.example.org", "http://www.example.org" } } },
        { "Mail jane.doe@example.co.uk!",
            { { "jane.doe@example.co.uk", "mailto:jane.doe@example.co.uk" } } },
        { "Write to mailto:bob@example.com today",
            { { "mailto:bob@example.com", "mailto:bob@example.com" } } },
        { "(https://en.wikipedia.org/wiki/Foo_(bar))",
            { { "https://en.wikipedia.org/wiki/Foo_(bar)",
                "https://en.wikipedia.org/wiki/Foo_(bar)" } } },
        { "<ftp://files.example.net/a.txt>;",
            { { "ftp://files.example.net/a.txt", "ftp://files.example.net/a.txt" } } },
        { "example.com/docs is one, \"example.de\" another",
            { { "example.com/docs", "http://example.com/docs" },
                { "example.de", "http://example.de" } } },
        { "Open index.html, see e.g. version 1.2.3", {} },
        { "http:// alone, user@localhost, @home, a@b", {} },
    };
    // The last two rows expect an empty list: a dot alone does not make a link, as in index.html
    // or 1.2.3, and neither does an @ without a dotted host after it.
    for (const auto &c : cases)
        EXPECT_EQ(linksIn(QString::fromUtf8(c.sentence)), c.expected) << c.sentence;
}

TEST(TextChecker, FindsDates)
{
    // The locale decides the order of day and month in 1/5/2014, and 99 is read as 1999. A weekday
    // in front belongs to the hit. The last row expects nothing: February has no day 30 and May no
    // day 40, "January 2014" lacks a day, and 1/2/3/4 has one part too many.
    const struct {
        const char *sentence;
        const char *locale;
        QList<Found> expected;
    } cases[] = {
        { "Due on January 5, 2014.", "en_US", { { "January 5, 2014", "2014-01-05" } } },
        { "Due Jan. 5 2014 at noon", "en_US", { { "Jan. 5 2014", "2014-01-05" } } },
        { "It was Monday, January 6, 2014!", "en_US",
            { { "Monday, January 6, 2014", "2014-01-06" } } },
        { "On 5 January 2014 we met", "en_US", { { "5 January 2014", "2014-01-05" } } },
        { "the 5th of Sept, 2021", "en_US", { { "5th of Sept, 2021", "2021-09-05" } } },
        { "from 2014-01-05 to 2014/2/1", "en_US",
            { { "2014-01-05", "2014-01-05" }, { "2014/2/1", "2014-02-01" } } },
        { "on 1/5/2014 and 12/31/99", "en_US",
            { { "1/5/2014", "2014-01-05" }, { "12/31/99", "1999-12-31" } } },
        { "on 1/5/2014", "en_GB", { { "1/5/2014", "2014-05-01" } } },
        { "on 31.12.2020", "de_DE", { { "31.12.2020", "2020-12-31" } } },
        { "2/30/2014, 1/2/3/4, 1.2.2014.5, 1.5.20, January 2014, May 40, 2014", "en_US", {} },
    };
    for (const auto &c : cases)
        EXPECT_EQ(datesIn(QString::fromUtf8(c.sentence), c.locale), c.expected)
            << c.sentence << " " << c.locale;
}

TEST(TextChecker, CheckListsEveryTypeInTextOrder)
{
    const QList<TextCheckingResult> results
        = TextChecker(QLocale(QStringLiteral("en_US")))
              .check(QStringLiteral("\"See www.example.com on May 1, 2020\""));
    // Stops the test here on a wrong count, because the lines below index up to 3.
    ASSERT_EQ(results.size(), 4);
    // The order is that of the places in the text, not of the types: the two quotes enclose the
    // link and the date.
    EXPECT_EQ(results[0].type, TextCheckingResult::Quote);
    EXPECT_EQ(results[1].type, TextCheckingResult::Link);
    EXPECT_EQ(results[2].type, TextCheckingResult::Date);
    EXPECT_EQ(results[3].type, TextCheckingResult::Quote);
    // The second argument limits the search to the given type, so the quotes are not reported.
    EXPECT_TRUE(TextChecker().check(QStringLiteral("\"x\""), TextCheckingResult::Link).isEmpty());
}

TEST(TextChecker, FormatsDatesInTheLocalesStyles)
{
    const QDate day(2014, 1, 5);
    const QLocale us(QStringLiteral("en_US"));
    EXPECT_EQ(formattedDate(day, DateStyle::Short, us), QStringLiteral("1/5/14"));
    EXPECT_EQ(formattedDate(day, DateStyle::Medium, us), QStringLiteral("Jan 5, 2014"));
    EXPECT_EQ(formattedDate(day, DateStyle::Long, us), QStringLiteral("January 5, 2014"));
    EXPECT_EQ(formattedDate(day, DateStyle::Full, us), QStringLiteral("Sunday, January 5, 2014"));
    // None has no written form and gives an empty text instead of some default style.
    EXPECT_EQ(formattedDate(day, DateStyle::None, us), QString());
    EXPECT_EQ(formattedDate(day, DateStyle::Long, QLocale(QStringLiteral("de_DE"))),
        QStringLiteral("5. Januar 2014"));
}

// A date read and written again in the same locale stays the same day, whichever order of day
// and month the locale has.
TEST(TextChecker, ANormalisedDateKeepsItsDayInEveryLocale)
{
    for (const char *name : { "C", "en_US", "en_GB", "fr_FR", "ja_JP" }) {
        const QLocale locale(QString::fromLatin1(name));
        // 7 is valid as a month too, so mixing up day and month would give 1 July, a real but
        // wrong date, and not simply no hit.
        const QDate day(2014, 1, 7);
        // The short form may have a two-digit year, as in 1/7/14 for en_US, so reading it back
        // also has to find the right century.
        const QString written = formattedDate(day, DateStyle::Short, locale);
        const QList<TextCheckingResult> read = TextChecker(locale).dates(written);
        ASSERT_EQ(read.size(), 1) << name << ": " << written.toStdString();
        EXPECT_EQ(read.first().date, day) << name << ": " << written.toStdString();
    }
    // The C locale reads month first, as it writes.
    const QList<TextCheckingResult> c
        = TextChecker(QLocale::c()).dates(QStringLiteral("Due 1/7/2014."));
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c.first().date, QDate(2014, 1, 7));
}

// Sets the default locale to en_US for each test, because the functions under test take no locale
// and 1/5/2014 would otherwise depend on the machine. The default holds for the whole process, so
// it has to be put back afterwards.
class AttributedTextCheck : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void TearDown() override { QLocale::setDefault(m_saved); }

    static vx::Font boldFont()
    {
        vx::Font font;
        font.bold = true;
        return font;
    }
    static vx::Attributes bold()
    {
        return { { vx::FontAttributeName, QVariant::fromValue(boldFont()) } };
    }

private:
    // A default-constructed QLocale takes the default locale of that moment. The member is built
    // before SetUp runs, so it holds the former one without a separate step.
    QLocale m_saved;
};

TEST_F(AttributedTextCheck, SmartenQuotesKeepsTheAttributesOfEachMark)
{
    vx::AttributedString text(QStringLiteral("say \"hi\" now"));
    // The range is start and length: indexes 4 to 7. Each mark is replaced by a single character,
    // so the same range fits the expected text.
    text.addAttributes(bold(), { 4, 4 }); // "hi" with its quotes in bold
    vx::AttributedString expected(QString::fromUtf16(u"say \u201Chi\u201D now"));
    expected.addAttributes(bold(), { 4, 4 });
    RQTextCheck::smartenQuotes(text);
    EXPECT_EQ(text, expected);

    vx::AttributedString plain(QStringLiteral("nothing to do"));
    const vx::AttributedString before = plain;
    RQTextCheck::smartenQuotes(plain);
    EXPECT_EQ(plain, before);
}

TEST_F(AttributedTextCheck, StandardizeRewritesEveryDateFromTheEnd)
{
    vx::AttributedString text(QStringLiteral("From 1/5/2014 to Jan 31, 2014 and 2014-02-01."));
    // The replacements differ in length: 1/5/2014 has 8 characters and January 5, 2014 has 15.
    // Working from the front would shift the ranges of the later dates.
    RQTextCheck::standardizeWithDateStyle(text, DateStyle::Long);
    EXPECT_EQ(text.string(),
        QStringLiteral("From January 5, 2014 to January 31, 2014 and February 1, 2014."));

    vx::AttributedString untouched(QStringLiteral("1/5/2014"));
    // The formatted date is empty for None, so writing it would delete the date; the text has to
    // stay as it is.
    RQTextCheck::standardizeWithDateStyle(untouched, DateStyle::None);
    EXPECT_EQ(untouched.string(), QStringLiteral("1/5/2014"));
}

TEST_F(AttributedTextCheck, LinksAreCreatedListedAndRemoved)
{
    vx::AttributedString text(QStringLiteral("Go to www.example.com or mail a@example.org."));
    RQTextCheck::createHyperlinks(text);
    // The first link starts at 6 and has 15 characters, the second starts at 30 and has 13,
    // without the final dot.
    EXPECT_EQ(RQTextCheck::rangesOfURLs(text), (QList<vx::Range> { { 6, 15 }, { 30, 13 } }));
    EXPECT_EQ(RQTextCheck::extractedURLs(text),
        (QVariantList { QUrl(QStringLiteral("http://www.example.com")),
            QUrl(QStringLiteral("mailto:a@example.org")) }));
    // Links are set as attributes, so the characters do not change.
    EXPECT_EQ(text.string(), QStringLiteral("Go to www.example.com or mail a@example.org."));

    // One link over two attribute runs is listed once per run.
    text.addAttributes(bold(), { 6, 7 });
    // Bold on the first 7 characters splits the link of 15 into runs of 7 and 8, which makes three
    // with the mail address.
    EXPECT_EQ(RQTextCheck::extractedURLs(text).size(), 3);
    EXPECT_EQ(
        RQTextCheck::rangesOfURLs(text), (QList<vx::Range> { { 6, 7 }, { 13, 8 }, { 30, 13 } }));

    RQTextCheck::removeHyperlinks(text);
    EXPECT_TRUE(RQTextCheck::rangesOfURLs(text).isEmpty());
    EXPECT_TRUE(RQTextCheck::extractedURLs(text).isEmpty());
    // Only the links are taken away; the bold font set on the same characters remains.
    EXPECT_EQ(text.attributeAt(QStringLiteral("NSFont"), 6), QVariant::fromValue(boldFont()));
}
