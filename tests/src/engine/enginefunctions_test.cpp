#include "engine_test_support.h"

#include "common/foundation/dateutilities.h"
#include "common/foundation/shareddefaults.h"
#include "model/attributedstringpasteboard.h"
#include "model/vxattributedstringarray.h"
#include "platform/core/log.h"
#include "platform/core/mainthread.h"
#include "platform/core/pasteboard.h"
#include "platform/core/utf8.h"
#include "src/engine/core/statsmanager.h"
#include "src/engine/server/enginefunctions.h"

#include <QHash>
#include <QLocale>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{

const QString Upper = QStringLiteral("#CONVERT_TO_UPPERCASE");
const QString ArrayType = QString::fromLatin1(vx::PasteboardTypeAttributedStringArray);
const QString TextType = QString::fromLatin1(vx::PasteboardTypeString);

// Each test starts with no statistics recorded.
class EngineFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const QString &key : { StatsManager::TotalCountKey, StatsManager::TextsizeKey,
                 StatsManager::CleanersKey, StatsManager::LaunchFirstTimeKey })
            m_statistics.removeObjectForKey(key);
    }

    QVariant stored(const QString &key) const { return m_statistics.objectForKey(key); }
    qint64 countFor(const QString &cleaner) const
    {
        return m_statistics.dictionaryForKey(StatsManager::CleanersKey)
            .value_or(QVariantMap())
            .value(cleaner)
            .toLongLong();
    }

    SharedUserDefaults m_statistics { StatsManager::Domain };
};

struct LineFormatCase {
    const char *cleaner;
    QString input;
    QString expected;
};

class LineFormats : public EngineFunctions, public ::testing::WithParamInterface<LineFormatCase>
{
};

// Cleaners are written for line feeds; a text keeps its own line breaks through a run.
TEST_P(LineFormats, SurviveARun)
{
    const LineFormatCase &c = GetParam();
    vx::AttributedString text(c.input);
    ApplyCleanerToText(QString::fromLatin1(c.cleaner), text);
    EXPECT_EQ(text.string(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cleaners, LineFormats,
    ::testing::Values(LineFormatCase { "#CONVERT_TO_UPPERCASE", "ab\rcd\r", "AB\rCD\r" },
        LineFormatCase { "#CONVERT_TO_UPPERCASE", "ab\r\ncd", "AB\r\nCD" },
        LineFormatCase { "#1CR_TO_2CR", "a\rb", "a\r\rb" },
        LineFormatCase { "#1CR_TO_2CR", "a\r\nb", "a\r\n\r\nb" },
        LineFormatCase { "#1CR_TO_2CR", "a\nb", "a\n\nb" },
        // An unknown cleaner changes nothing, and the conversion around it leaves no trace.
        LineFormatCase { "#NO_SUCH_CLEANER", "x\ry\r", "x\ry\r" }));

TEST_F(EngineFunctions, EveryRunIsCountedWithTheLengthBeforeCleaning)
{
    vx::AttributedString text(QString(500, u'a'));
    ApplyCleanerToText(Upper, text);
    EXPECT_EQ(stored(StatsManager::TotalCountKey).toLongLong(), 1);
    EXPECT_EQ(stored(StatsManager::TextsizeKey).toULongLong(), 500u);
    EXPECT_EQ(countFor(Upper), 1);

    // "#1CR_TO_2CR" lengthens the text: the size counts what came in.
    vx::AttributedString lines(QStringLiteral("a\rb"));
    ApplyCleanerToText(QStringLiteral("#1CR_TO_2CR"), lines);
    ApplyCleanerToText(Upper, lines);
    EXPECT_EQ(stored(StatsManager::TotalCountKey).toLongLong(), 3);
    EXPECT_EQ(stored(StatsManager::TextsizeKey).toULongLong(), 500u + 3u + 4u);
    EXPECT_EQ(countFor(Upper), 2);
    EXPECT_EQ(countFor(QStringLiteral("#1CR_TO_2CR")), 1);

    // Unknown cleaners are counted under the name the caller gave.
    vx::LogCapture log;
    ApplyCleanerToText(QStringLiteral("No Such Cleaner"), lines);
    EXPECT_EQ(countFor(QStringLiteral("No Such Cleaner")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("No Such Cleaner")));
}

// A cleaner is counted once under its token, whether a caller named it by token (plain text,
// scripting) or by its display name (RTF files); counts an earlier build kept under the name
// are given with the token's, so the statistics show one live cleaner, not a deleted one.
TEST_F(EngineFunctions, ACleanerIsCountedUnderItsTokenHoweverItIsNamed)
{
    const QString name = EngineNameFromToken(Upper);
    ASSERT_NE(name, Upper);
    for (const QString &cleaner : { name, Upper, name }) {
        vx::AttributedString text(QStringLiteral("abc"));
        ApplyCleanerToText(cleaner, text);
        EXPECT_EQ(text.string(), "ABC") << cleaner.toStdString();
    }
    EXPECT_EQ(m_statistics.dictionaryForKey(StatsManager::CleanersKey).value_or(QVariantMap()),
        (QVariantMap { { Upper, 3 } }));

    m_statistics.setObject(QVariantMap { { Upper, 3 }, { name, 4 }, { "No Such Cleaner", 1 } },
        StatsManager::CleanersKey);
    EXPECT_EQ(StatsManager::statistics().value(StatsManager::CleanersKey).toMap(),
        (QVariantMap { { Upper, 7 }, { "No Such Cleaner", 1 } }));
}

TEST_F(EngineFunctions, NoCleanerMeansNoRunAndNoCount)
{
    vx::AttributedString text(QStringLiteral("a\rb"));
    ApplyCleanerToText(QString(), text);
    EXPECT_EQ(text.string(), "a\rb");
    EXPECT_FALSE(stored(StatsManager::TotalCountKey).isValid());

    // A null string gives the empty string without running the cleaner.
    const QString cleaned = ApplyCleanerToString(QString(), Upper);
    EXPECT_TRUE(cleaned.isEmpty());
    EXPECT_FALSE(cleaned.isNull());
    EXPECT_FALSE(stored(StatsManager::TotalCountKey).isValid());
    EXPECT_EQ(ApplyCleanerToString(QStringLiteral("abc"), Upper), "ABC");
}

TEST_F(EngineFunctions, AttributedCopyKeepsItsRunsAndLeavesTheOriginal)
{
    const vx::AttributedString original = textOfRuns({ { "plain ", {} }, { "link", linkStyle } });
    const vx::AttributedString copy = ApplyCleanerToAttributedString(original, Upper);
    EXPECT_EQ(runsOf(copy), (QList<StyledRun> { { "PLAIN ", {} }, { "LINK", linkStyle } }));
    EXPECT_EQ(original.string(), "plain link");
}

// Cleanings of several threads at once give exactly what each gives alone: built-ins whose
// handlers, caches and tables are shared, on texts of different line breaks (a run's line
// format is its own), with the counts of every run kept.
TEST_F(EngineFunctions, CleaningsOfSeveralThreadsGiveWhatEachGivesAlone)
{
    const QStringList cleaners { "#ZAVER", "#REMOVE_EXTRA_SPACES", "#CONVERT_MIME",
        "#STRAIGHTEN_QUOTES", "#NETTEXT", "#HTML_ENTITY_TO_TEXT", "#TEXT_TO_NAMED_HTML_ENTITY",
        "#TITLE_CASE1", "#CAPITALIZE_SENTENCES", "#REMOVE_DUPLICATE_LINES", "#LINE_ENDING_CRLF",
        "#LINE_ENDING_CR", "#REWRAP_TEXT", "#TRIM_LINES", "#URL_EXTRACT_BY_REPLACING", Upper };
    const QString sample = QStringLiteral(
        "  \u201cQuoted\u201d  words,\ttabs and =3D mime=20text; caf&eacute; &amp; &#233;\n"
        "see https://example.org/a?b=1 or mail@example.org \u2014 it\u2019s fine\n"
        "> a quoted line   with   spaces\n\n\nthe end of a paragraph.  another one begins\n");
    const QStringList breaks { "\n", "\r\n", "\r", "\n" };
    QStringList texts;
    for (int k = 0; k < breaks.size(); ++k)
        texts.append(QString(sample).replace(u'\n', breaks[k]).repeated(40 + 10 * k));
    QHash<QString, QString> alone;
    for (const QString &text : std::as_const(texts))
        for (const QString &cleaner : cleaners)
            alone.insert(cleaner + u'|' + text, ApplyCleanerToString(text, cleaner));
    const qint64 countedAlone = stored(StatsManager::TotalCountKey).toLongLong();

    constexpr int Rounds = 3;
    std::mutex faultsLock;
    QStringList faults;
    std::atomic_int finished = 0;
    std::vector<std::thread> threads;
    for (qsizetype k = 0; k < texts.size(); ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < Rounds; ++round)
                for (qsizetype i = 0; i < cleaners.size(); ++i) {
                    // Each thread in its own order, so different cleaners overlap.
                    const QString &cleaner = cleaners[(i + k * 5) % cleaners.size()];
                    if (ApplyCleanerToString(texts[k], cleaner)
                        != alone[cleaner + u'|' + texts[k]]) {
                        const std::lock_guard lock(faultsLock);
                        faults.append(QStringLiteral("text %1, %2").arg(k).arg(cleaner));
                    }
                }
            ++finished;
            vx::MainThread::wake();
        });
    // A cleaning may need the main thread: it serves them while it waits.
    vx::MainThread::waitServing([&] { return finished == texts.size(); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    EXPECT_EQ(stored(StatsManager::TotalCountKey).toLongLong(), countedAlone * (Rounds + 1));
}

// A pasteboard of this test alone, released at the end.
class PasteboardCleaning : public EngineFunctions
{
protected:
    void TearDown() override { m_pasteboard.releaseGlobally(); }

    static vx::PasteboardItem plainItem(const QString &text)
    {
        vx::PasteboardItem item;
        item.setString(text, TextType);
        return item;
    }
    static vx::PasteboardItem arrayItem(const QList<vx::AttributedString> &texts)
    {
        vx::PasteboardItem item;
        item.setData(VXAttributedStringArray::arrayWithStrings(texts)->archivedData(), ArrayType);
        return item;
    }
    static QStringList arrayStrings(const vx::PasteboardItem &item)
    {
        QStringList strings;
        const VXAttributedStringArrayPtr array
            = VXAttributedStringArray::fromArchivedData(item.dataForType(ArrayType));
        if (array)
            for (const vx::AttributedString &text : array->items())
                strings.append(text.string());
        return strings;
    }

    vx::Pasteboard m_pasteboard = vx::Pasteboard::withUniqueName();
};

// Every item is cleaned and they all come back in their order, each in its own form.
TEST_F(PasteboardCleaning, CleansEveryItemInOrder)
{
    ASSERT_TRUE(m_pasteboard.writeItems({ plainItem("first\rline"),
        arrayItem({ vx::AttributedString("two"), textOfRuns({ { "three", underlineStyle } }) }),
        VXAttributedStringPasteboard::itemForAttributedString(
            textOfRuns({ { "rich", underlineStyle } })) }));

    CleanNamedPasteboard(m_pasteboard.name(), Upper);

    const QList<vx::PasteboardItem> items = m_pasteboard.items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].stringForType(TextType), "FIRST\rLINE");
    EXPECT_EQ(arrayStrings(items[1]), (QStringList { "TWO", "THREE" }));
    const VXAttributedStringArrayPtr array
        = VXAttributedStringArray::fromArchivedData(items[1].dataForType(ArrayType));
    ASSERT_TRUE(array);
    EXPECT_EQ(runsOf(array->items().at(1)), (QList<StyledRun> { { "THREE", underlineStyle } }));
    const std::optional<vx::AttributedString> rich
        = VXAttributedStringPasteboard::attributedStringFromItem(items[2]);
    ASSERT_TRUE(rich);
    EXPECT_EQ(runsOf(*rich), (QList<StyledRun> { { "RICH", underlineStyle } }));
    // One run per text, four texts.
    EXPECT_EQ(stored(StatsManager::TotalCountKey).toLongLong(), 4);
}

TEST_F(PasteboardCleaning, OneStringStaysOneString)
{
    ASSERT_TRUE(m_pasteboard.writeItems({ plainItem("only") }));
    CleanNamedPasteboard(m_pasteboard.name(), Upper);
    const QList<vx::PasteboardItem> items = m_pasteboard.items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].stringForType(TextType), "ONLY");
    // Plain text that is still plain goes back without an RTF form of it.
    EXPECT_EQ(items[0].types(), QStringList { TextType });
}

// A text the cleaner leaves as it was stays on the pasteboard as it was: only the change count
// moves on.
// Line breaks converted for the run and back, and a cleaner that finds nothing to do, count as
// leaving it as it was.
TEST_F(PasteboardCleaning, TextLeftAsItWasKeepsItsItemAndCountsAChange)
{
    const std::pair<const char *, const char *> cases[] = {
        { "as it was\n", "#NOTHING" },
        { "as\r\nit was\r\n", "#NOTHING" },
        { "as\rit was", "#NOTHING" },
        { "no double spaces\n", "#STRIP_GT_1SPACE" },
    };
    for (const auto &[text, cleaner] : cases) {
        vx::PasteboardItem item = plainItem(text);
        item.setData(QByteArray("kept"), QStringLiteral("org.example.private"));
        ASSERT_GT(m_pasteboard.replaceContents({ item }), 0);
        const qint64 count = m_pasteboard.changeCount();
        EXPECT_TRUE(CleanNamedPasteboard(m_pasteboard.name(), QString::fromLatin1(cleaner)));
        EXPECT_EQ(m_pasteboard.changeCount(), count + 1) << text;
        EXPECT_EQ(m_pasteboard.items(), QList<vx::PasteboardItem> { item }) << text;
    }
}

// A cleaner that does nothing gives back on a pasteboard what a run on the decoded text gives,
// whatever the bytes and line breaks, and counts the same length; so when the text goes back
// as it came and when it is written again beside a cleaned array.
TEST_F(PasteboardCleaning, ACleanerThatDoesNothingGivesWhatAFullRunGives)
{
    const QString nothing = QStringLiteral("#NOTHING");
    const QByteArray texts[] = {
        "a line feed first\nthen\r a return",
        "a return first\rthen\n a line feed",
        "a line separator first\xE2\x80\xA8then\n a line feed",
        "\xEF\xBB\xBF"
        "byte order mark\n",
        "caf\xE9 is not UTF-8\n",
        "beyond the first plane \xF0\x9F\x98\x80\n",
        "no line break",
        "",
    };
    for (const bool besideArray : { false, true }) {
        for (const QByteArray &bytes : texts) {
            SCOPED_TRACE(bytes.toStdString() + (besideArray ? " beside an array" : ""));
            vx::PasteboardItem item;
            item.setData(bytes, TextType);
            QList<vx::PasteboardItem> items { item };
            if (besideArray)
                items.append(arrayItem({ vx::AttributedString("x") }));
            ASSERT_GT(m_pasteboard.replaceContents(items), 0);
            const quint64 sizeBefore = stored(StatsManager::TextsizeKey).toULongLong();
            EXPECT_TRUE(CleanNamedPasteboard(m_pasteboard.name(), nothing));
            const quint64 counted = stored(StatsManager::TextsizeKey).toULongLong() - sizeBefore;

            const QString text = vx::textOfUtf8(bytes);
            EXPECT_EQ(counted, quint64(text.size()) + (besideArray ? 1 : 0));
            const QList<vx::PasteboardItem> after = m_pasteboard.items();
            ASSERT_EQ(after.size(), items.size());
            EXPECT_EQ(after.first().stringForType(TextType), ApplyCleanerToString(text, nothing));
        }
    }
}

// A cleaner that replaces one character works on UTF-8 text without decoding it where it
// can; whatever the bytes, it gives what a run on the decoded text gives, and counts the same.
TEST_F(PasteboardCleaning, OneCharacterCleanersGiveWhatAFullRunGives)
{
    const char *const cleaners[] = { "#REMOVE_ALL_TABS", "#CONVERT_NON_BREAKING_SPACES",
        "#STRIP_GT_1SPACE", "#CONVERT_BULLETS", "#STRIP_NULL", "#EM_DASH_TO_2HYPHENS" };
    const QByteArray texts[] = {
        "\ttabs\tand  spaces \xC3\xA9t\xC3\xA9\t\t\xE2\x80\xA2 \xE2\x80\x94\n\xC2\xA0\xC2\xA0x\n",
        "a return first\r\tthen\n\ta line feed  \xE2\x80\xA2",
        "a line separator first\xE2\x80\xA8\tthen\n",
        "\xEF\xBB\xBF"
        "byte order mark\t\n",
        "caf\xE9 is\tnot UTF-8\n",
        "beyond the first plane \xF0\x9F\x98\x80\t\xF0\x9F\x98\x80\n",
        QByteArray("nul\0\0bytes\t", 13),
        "nothing to do",
        "",
    };
    for (const char *cleaner : cleaners) {
        for (const QByteArray &bytes : texts) {
            SCOPED_TRACE(std::string(cleaner) + " on " + bytes.toStdString());
            ASSERT_GT(m_pasteboard.replaceContents({ plainItem("old") }), 0);
            const quint64 sizeBefore = stored(StatsManager::TextsizeKey).toULongLong();
            const std::optional<bool> unchanged = CleanPlainTextOntoNamedPasteboard(
                bytes, m_pasteboard.name(), QString::fromLatin1(cleaner));
            ASSERT_TRUE(unchanged);
            const QString text = vx::textOfUtf8(bytes);
            EXPECT_EQ(
                stored(StatsManager::TextsizeKey).toULongLong() - sizeBefore, quint64(text.size()));
            const QString expected = ApplyCleanerToString(text, QString::fromLatin1(cleaner));
            if (*unchanged)
                EXPECT_EQ(vx::textOfUtf8(bytes), expected);
            else
                EXPECT_EQ(m_pasteboard.items().value(0).dataForType(TextType), expected.toUtf8());
        }
    }
}

// Plain text that a cleaner gives attributes (links here) goes back as rich text.
TEST_F(PasteboardCleaning, PlainTextThatGainsAttributesComesBackRich)
{
    ASSERT_TRUE(m_pasteboard.writeItems({ plainItem("see https://example.org") }));
    CleanNamedPasteboard(m_pasteboard.name(), QStringLiteral("#URL_MAKECLICKABLE"));
    const QList<vx::PasteboardItem> items = m_pasteboard.items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0].hasType(QString::fromLatin1(vx::PasteboardTypeRTF)));
    const std::optional<vx::AttributedString> rich
        = VXAttributedStringPasteboard::attributedStringFromItem(items[0]);
    ASSERT_TRUE(rich);
    EXPECT_TRUE(rich->attributeAt(QStringLiteral("NSLink"), 4).isValid());
}

TEST_F(PasteboardCleaning, NothingReadableLeavesThePasteboardAlone)
{
    vx::PasteboardItem picture;
    picture.setData(QByteArray("\x89PNG"), QString::fromLatin1(vx::PasteboardTypePNG));
    vx::PasteboardItem brokenArray;
    brokenArray.setData(QByteArray("not an archive"), ArrayType);
    ASSERT_TRUE(m_pasteboard.writeItems({ picture, brokenArray }));
    const qint64 changeCount = m_pasteboard.changeCount();

    vx::LogCapture log;
    CleanNamedPasteboard(m_pasteboard.name(), Upper);
    EXPECT_EQ(m_pasteboard.changeCount(), changeCount);
    EXPECT_EQ(m_pasteboard.items(), (QList<vx::PasteboardItem> { picture, brokenArray }));
    EXPECT_TRUE(log.contains(QStringLiteral("cannot be read")));
    EXPECT_FALSE(stored(StatsManager::TotalCountKey).isValid());
}

TEST_F(PasteboardCleaning, AnEmptyNameIsRefused)
{
    EXPECT_THROW(CleanNamedPasteboard(QString(), Upper), vx::Exception);
}

TEST(StatsManagerText, AmountOfTextIsScaledBy1024)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto shown = [&](double value, const char *unit) {
        return locale.toString(value, 'f', 2) + u' ' + QLatin1String(unit);
    };
    const struct {
        quint64 size;
        QString expected;
    } cases[] = {
        { 0, shown(0, "Bytes") },
        { 1023, shown(1023, "Bytes") },
        { 1024, shown(1, "KB") },
        { 1536, shown(1.5, "KB") },
        { (quint64(1) << 20) - 1, shown(1023.999, "KB") },
        { quint64(1) << 20, shown(1, "MB") },
        { quint64(5) << 30, shown(5, "GB") },
        { quint64(3) << 40, shown(3072, "GB") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(StatsManager::stringWithAmountOfText(c.size), c.expected) << c.size;
}

TEST_F(EngineFunctions, StatisticsGatherTheFiguresForDisplay)
{
    vx::AttributedString text(QString(2048, u'x'));
    ApplyCleanerToText(Upper, text);
    const QVariantMap statistics = StatsManager::statistics();
    EXPECT_EQ(statistics.value(StatsManager::TotalCountKey).toLongLong(), 1);
    EXPECT_EQ(statistics.value(StatsManager::SizeStringKey).toString(),
        StatsManager::stringWithAmountOfText(2048));
    EXPECT_EQ(statistics.value(StatsManager::CleanersKey).toMap().value(Upper).toLongLong(), 1);
    // No first launch recorded: day 0, so the days since are today's day number.
    EXPECT_EQ(statistics.value(StatsManager::DaysSinceFirstLaunchKey).toLongLong(),
        DateUtilities::rq_todayAsInteger());
    EXPECT_EQ(statistics.value(StatsManager::LaunchFirstTimeKey).toDateTime(),
        DateUtilities::rq_dateFromInteger(0));
}

} // namespace
