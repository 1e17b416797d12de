#include "engine_test_support.h"

#include "platform/core/log.h"
#include "platform/core/mainthread.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/performaction.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

// Appends a mark, so a test can see that (and how often) it ran.
class MarkAction : public BaseAction
{
public:
    explicit MarkAction(QString mark)
        : m_mark(std::move(mark))
    {
    }
    void performAction(vx::AttributedString &text) override
    {
        text.append(vx::AttributedString(m_mark));
    }

private:
    QString m_mark;
};

// Records the options it was run with, then runs another cleaner.
class OptionsAction : public BaseAction
{
public:
    void performActionWithOptions(vx::AttributedString &text, const QVariantMap &options) override
    {
        seen.append(options);
        if (!next.isEmpty())
            ActionEngine::doAction(next, text, options);
    }
    QList<QVariantMap> seen;
    QString next;
};

// A cleaner with sub-routines: running it marks "run" and calls "#GOSUB:main"; sub-routine
// "main" marks "main" and calls "#GOSUB:main" again.
class SubroutineAction : public BaseAction
{
public:
    void performAction(vx::AttributedString &text) override
    {
        text.append(vx::AttributedString(QStringLiteral("run;")));
        ActionEngine::doAction(QStringLiteral("#GOSUB:main"), text);
    }
    void performSubroutine(const QString &name, vx::AttributedString &text) override
    {
        text.append(vx::AttributedString(name + u';'));
        ActionEngine::doAction(QStringLiteral("#GOSUB:") + name, text);
    }
};

class ThrowingAction : public BaseAction
{
public:
    void performAction(vx::AttributedString &) override { throw std::runtime_error("step failed"); }
};

class CustomCleaners : public CustomCleanerSource
{
public:
    QStringList customCleanerIDList() const override { return ids; }
    QString nameForID(const QString &uuid) const override { return names.value(uuid); }
    QString descriptionForID(const QString &uuid) const override
    {
        return QStringLiteral("about ") + names.value(uuid);
    }
    BaseActionPtr actionForID(const QString &uuid) const override
    {
        return PerformAction::actionWithName(uuid);
    }
    QStringList ids;
    QHash<QString, QString> names;
};

class ActionEngineTest : public ::testing::Test
{
protected:
    ActionEngine &engine = ActionEngine::shared();
    void TearDown() override
    {
        engine.setCustomCleanerSource(nullptr);
        engine.resetActions();
    }
    QString run(const QString &name, const QString &text)
    {
        vx::AttributedString attributed(text);
        ActionEngine::doAction(name, attributed);
        return attributed.string();
    }
};

TEST_F(ActionEngineTest, LabelsSpacersAndNothingLeaveTheTextAloneSilently)
{
    vx::LogCapture log;
    for (const QString name :
        { "#LABEL:HTML Cleaners", "#LABEL:not registered", "#SPACER", "#NOTHING" })
        EXPECT_EQ(run(name, "a  b\t"), "a  b\t") << name.toStdString();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

TEST_F(ActionEngineTest, UnregisteredAndEmptyNamesAreReportedAndChangeNothing)
{
    vx::LogCapture log;
    EXPECT_EQ(run("#NO_SUCH_CLEANER", "text"), "text");
    EXPECT_EQ(run("", "text"), "text");
    EXPECT_EQ(run(QString(), "text"), "text");
    EXPECT_EQ(log.lines(),
        QStringList({ "Action not defined: #NO_SUCH_CLEANER",
            "Action not defined: ", "Action not defined: " }));
}

TEST_F(ActionEngineTest, GosubOutsideARunningCleanerIsIgnored)
{
    vx::LogCapture log;
    EXPECT_EQ(run("#GOSUB:main", "text"), "text");
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ActionEngineTest, ACleanerRunningItselfIsSkippedWithTheRecursionLine)
{
    engine.storeObject(std::make_shared<MarkAction>("A"), "##A");
    engine.storeObject(PerformAction::actionWithName("##B"), "##SELF_VIA_B");
    engine.storeObject(PerformAction::actionWithName("##SELF_VIA_B"), "##B");
    vx::LogCapture log;
    EXPECT_EQ(run("##SELF_VIA_B", "x"), "x");
    EXPECT_EQ(log.lines(),
        QStringList({ "Action: ##SELF_VIA_B is being called recursively and thus ignored." }));

    // The guard only skips the inner call: the same cleaner runs normally afterwards, and
    // running one cleaner twice in a row is no recursion.
    log.clear();
    EXPECT_EQ(run("##A", "x"), "xA");
    EXPECT_EQ(run("##A", "x"), "xA");
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ActionEngineTest, ARecursiveSubroutineCallIsSkippedWithTheSubroutineLine)
{
    engine.storeObject(std::make_shared<SubroutineAction>(), "##SUBS");
    vx::LogCapture log;
    EXPECT_EQ(run("##SUBS", ""), "run;main;");
    EXPECT_EQ(log.lines(), QStringList({ "subroutine: main is being called recursively" }));
}

TEST_F(ActionEngineTest, OptionsReachOnlyTheNamedCleaner)
{
    auto outer = std::make_shared<OptionsAction>();
    auto inner = std::make_shared<OptionsAction>();
    outer->next = "##INNER";
    engine.storeObject(outer, "##OUTER");
    engine.storeObject(inner, "##INNER");
    engine.storeObject(PerformAction::actionWithName("##INNER"), "##PERFORM_INNER");
    const QVariantMap options { { "line_format", 2 } };
    vx::AttributedString text("t");

    ActionEngine::doAction("##OUTER", text, options);
    ActionEngine::doAction("##PERFORM_INNER", text, options);

    EXPECT_EQ(outer->seen, QList<QVariantMap>({ options }));
    // Passed on by the outer action itself, then none through a perform action.
    EXPECT_EQ(inner->seen, QList<QVariantMap>({ options, QVariantMap() }));
}

TEST_F(ActionEngineTest, ACleanerThatFailsLeavesNoRunBehind)
{
    engine.storeObject(std::make_shared<ThrowingAction>(), "##THROWS");
    engine.storeObject(std::make_shared<SubroutineAction>(), "##SUBS");
    vx::AttributedString text("t");
    EXPECT_THROW(ActionEngine::doAction("##THROWS", text), std::runtime_error);

    vx::LogCapture log;
    EXPECT_THROW(ActionEngine::doAction("##THROWS", text), std::runtime_error);
    EXPECT_TRUE(log.lines().isEmpty()) << "the failed run still counts as running";
    EXPECT_EQ(run("#GOSUB:main", "t"), "t");
    EXPECT_EQ(run("##SUBS", ""), "run;main;");
}

TEST_F(ActionEngineTest, NamesAndTokensTranslateBothWays)
{
    EXPECT_EQ(engine.nameFromToken("#CONVERT_TO_UPPERCASE"), "UPPERCASE");
    EXPECT_EQ(engine.descriptionFromToken("#CONVERT_TO_UPPERCASE"),
        "Converts every letter to upper case, keeping the text's styles.");
    EXPECT_EQ(engine.nameFromToken("#SPACER"), "-");
    EXPECT_EQ(engine.descriptionFromToken("#SPACER"), "");
    EXPECT_EQ(engine.nameFromToken("#LABEL:HTML Cleaners"), " HTML Cleaners");
    EXPECT_EQ(engine.descriptionFromToken("#LABEL:HTML Cleaners"), "");
    EXPECT_EQ(engine.nameFromToken("#NOT_REGISTERED"), "#NOT_REGISTERED");
    EXPECT_EQ(engine.descriptionFromToken("#NOT_REGISTERED"), "");

    // Names are found in any case; strings that start with "#" are tokens already.
    EXPECT_EQ(engine.tokenFromName("uppercase"), "#CONVERT_TO_UPPERCASE");
    EXPECT_EQ(engine.tokenFromName("sENTENCE cASE"), "#CAPITALIZE_SENTENCES");
    EXPECT_EQ(engine.tokenFromName("#uppercase"), "#uppercase");
    EXPECT_EQ(engine.tokenFromName("no such cleaner"), "no such cleaner");
    EXPECT_EQ(engine.tokenFromName(""), "");
    EXPECT_EQ(engine.reverseTokenDictionary().value("remove all tabs"), "#REMOVE_ALL_TABS");

    EXPECT_EQ(run("UPPERCASE", "abc"), "ABC");
    EXPECT_EQ(run("Remove All Tabs", "a\tb"), "ab");
}

TEST_F(ActionEngineTest, CustomCleanersFollowTheBuiltInsAndTakeOverTheirNames)
{
    auto custom = std::make_shared<CustomCleaners>();
    custom->ids = { "uuid-1", "uuid-2", "uuid-3" };
    custom->names
        = { { "uuid-1", "My Cleaner" }, { "uuid-2", "lowercase" }, { "uuid-3", "my cleaner" } };
    engine.setCustomCleanerSource(custom);
    engine.resetActions();

    const QStringList list = engine.actionNameList();
    ASSERT_GE(list.size(), 4);
    EXPECT_EQ(list.mid(list.size() - 4),
        QStringList({ "#LABEL:Your Custom Cleaners", "uuid-1", "uuid-2", "uuid-3" }));
    EXPECT_EQ(engine.nameFromToken("uuid-1"), "My Cleaner");
    EXPECT_EQ(engine.descriptionFromToken("uuid-2"), "about lowercase");
    // The later of two equal names wins, and a custom name hides a built-in one.
    EXPECT_EQ(engine.tokenFromName("MY CLEANER"), "uuid-3");
    EXPECT_EQ(engine.tokenFromName("LowerCase"), "uuid-2");

    // Each custom action here runs its own uuid: the registry's guard stops it.
    vx::LogCapture log;
    EXPECT_EQ(run("My Cleaner", "x"), "x");
    EXPECT_EQ(log.lines(),
        QStringList({ "Action: uuid-3 is being called recursively and thus ignored." }));

    engine.setCustomCleanerSource(nullptr);
    engine.resetActions();
    EXPECT_EQ(engine.actionNameList().last(), "#LABEL:Your Custom Cleaners");
    EXPECT_EQ(engine.tokenFromName("lowercase"), "#CONVERT_TO_LOWERCASE");
    EXPECT_EQ(engine.nameFromToken("uuid-1"), "uuid-1");
}

TEST_F(ActionEngineTest, BuiltInsAreOfferedInCatalogueOrder)
{
    const QStringList expected = { "#ZAVER", "#ZARUVAD", "#REMOVE_EXTRA_SPACES",
        "#REMOVE_FORWARDING_CHARS", "#CONVERT_MIME", "#MAKE_PARAGRAPHS", "#REMOVE_ALL_TABS",
        "#REMOVE_CONTROL_CHARS", "#REMOVE_EXTRA_RETURNS", "#CONVERT_TO_UPPERCASE",
        "#CONVERT_TO_LOWERCASE", "#CAPITALIZE_SENTENCES", "#CAPITALIZE_SENTENCES_ALT",
        "#TITLE_CASE1", "#CAPITALIZE_WORDS", "#CAPITALIZE_COMMON_TECH_NAMES", "#CONVERT_BULLETS",
        "#STRAIGHTEN_QUOTES", "#SMARTEN_QUOTES", "#EXPAND_TABS", "#REWRAP_TEXT", "#QUOTE_TEXT",
        "#WRAP_AT_50", "#WRAP_AT_60", "#WRAP_AT_70", "#QUOTE_L1", "#QUOTE_L2", "#QUOTE_L3",
        "#QUOTE_L4", "#QUOTE_BASED_FIRST_LINE", "#INCREASE_QUOTE_LEVEL", "#NETTEXT",
        "#REMOVE_HIASCII", "#1CR_TO_2CR", "#1CR_TO_SPACE", "#STRIP_GT_1CR", "#STRIP_GT_1SPACE",
        "#STRIP_GT_1TAB", "#STRIP_GT_2CR", "#STRIP_GT_2SPACE", "#STRIP_GT_2TAB", "#STRIP_GT_3CR",
        "#STRIP_GT_3SPACE", "#STRIP_GT_3TAB", "#STRIP_QUOTING_CHARS", "#MULTIPLE_CR_TO_1CR",
        "#MULTIPLE_CR_TO_2CR", "#STRIP_NULL", "#ELLIPSIS_TO_3PERIODS", "#EM_DASH_TO_2HYPHENS",
        "#EN_DASH_TO_SPACE_DASH_SPACE", "#3PERIODS_TO_ELLIPSIS", "#2HYPHENS_TO_EM_DASH",
        "#SPACE_DASH_SPACE_TO_EN_DASH", "#REMOVE_FORWARDED_TEXT", "#GET_VERSION_STRING",
        "#LINE_ENDING_LF", "#LINE_ENDING_CR", "#LINE_ENDING_CRLF", "#TRIM_BEGINNING_OF_LINES",
        "#TRIM_END_OF_LINES", "#TRIM_LINES", "#CONVERT_NON_BREAKING_SPACES",
        "#URL_EXTRACT_BY_REPLACING", "#URL_EXTRACT_BY_APPENDING", "#REMOVE_EXTRA_SPACES_ORIG",
        "#NOTHING", "#LINE_SORT_ASCENDING", "#LINE_SORT_DESCENDING", "#LINE_RANDOMIZE",
        "#REMOVE_DUPLICATE_LINES", "#LINESPACE_10", "#LINESPACE_15", "#LINESPACE_20",
        "#PARAGRAPH_SINGLESPACE", "#PARAGRAPH_ALIGN_LEFT", "#PARAGRAPH_ALIGN_RIGHT",
        "#PARAGRAPH_ALIGN_CENTER", "#PARAGRAPH_ALIGN_FULL", "#REMOVE_STYLE_FROM_TEXT",
        "#MAKE_PLAIN_TEXT", "#REMOVE_FORECOLOR_FROM_TEXT", "#REMOVE_BACKCOLOR_FROM_TEXT",
        "#REMOVE_HYPERLINKING_FROM_TEXT", "#URL_MAKECLICKABLE", "#NORMALIZE_DATE_SHORTFORM",
        "#NORMALIZE_DATE_MEDIUMFORM", "#NORMALIZE_DATE_LONGFORM", "#NORMALIZE_DATE_FULLFORM",
        "#ZAVER 2", "#ENCRYPT_WITH_ROT13", "#STRING_TO_HEX", "#HEX_TO_STRING", "#REPLACE_AT_SIGN",
        "#LAUNCH_VERMILOX", "#LABEL:Markdown Cleaners", "#MARKDOWN_TEXT", "#MARKDOWN_TEXT_APPEND",
        "#MARKDOWN_TEXT_PREVIEW", "#MIXED_MARKDOWN", "#LABEL:HTML Cleaners",
        "#EXTRACT_TEXT_FROM_HTML", "#HTML_TEXT_TO_RTF", "#HTML_ENTITY_TO_TEXT",
        "#TEXT_TO_NAMED_HTML_ENTITY", "#TEXT_TO_NAMED_HTML_ENTITY_ALT",
        "#TEXT_TO_NUMERIC_HTML_ENTITY", "#ALL_TEXT_TO_NUMERIC_HTML_ENTITIES", "#HTML_CREATE_OL",
        "#HTML_CREATE_UL", "#HTML_SMARTEN_QUOTES", "#HTML_TAG_BOLD", "#HTML_TAG_ITALIC",
        "#HTML_TAG_STRONG", "#HTML_TAG_EMPHASIZED", "#HTML_TAG_UNDERLINE", "#HTML_TAG_PREFORMATTED",
        "#HTML_TAG_BREAK", "#HTML_TAG_HORIZONTAL_RULE", "#HTML_TAG_DIV", "#HTML_TAG_PARAGRAPH",
        "#HTML_TAG_SPAN", "#HTML_TAG_BLOCKQUOTE", "#HTML_TAG_CITE", "#HTML_TAG_H1", "#HTML_TAG_H2",
        "#HTML_TAG_H3", "#HTML_TAG_H4", "#HTML_TAG_H5", "#HTML_TAG_H6", "#HTML_TAG_UL",
        "#HTML_TAG_OL", "#HTML_TAG_LI", "#HTML_TAG_TABLE", "#HTML_TAG_TABLEROW",
        "#HTML_TAG_TABLECELL", "#HTML_TAG_LINK", "#PLIST_TAG_ARRAY", "#PLIST_TAG_DICTIONARY",
        "#PLIST_TAG_KEY", "#PLIST_TAG_STRING", "#PLIST_TAG_INTEGER", "#PLIST_TAG_FLOAT",
        "#PLIST_TAG_TRUE", "#PLIST_TAG_FALSE", "#SPACER", "#LABEL:Your Custom Cleaners" };
    EXPECT_EQ(engine.actionNameList(), expected);
    for (const QString &token : expected)
        EXPECT_TRUE(engine.actionForToken(token)) << token.toStdString();
}

// Every custom cleaner makes the text upper case, through an action made afresh at each rebuild.
class ShoutingCleaners : public CustomCleaners
{
public:
    BaseActionPtr actionForID(const QString &) const override
    {
        return PerformAction::actionWithName("#CONVERT_TO_UPPERCASE");
    }
};

// The engine's lane and a document's worker look cleaners up and run them while the main thread
// rebuilds them: each finds a whole set of cleaners, never one being replaced.
TEST_F(ActionEngineTest, LookupsAndRunsOfAnotherThreadGoOnThroughRebuilds)
{
    auto source = std::make_shared<ShoutingCleaners>();
    source->ids = { "uuid-shout" };
    source->names = { { "uuid-shout", "Shout" } };
    engine.setCustomCleanerSource(source);
    engine.resetActions();

    std::atomic_bool stop = false;
    std::atomic_int runs = 0;
    QStringList faults;
    std::thread other([&] {
        while (!stop) {
            vx::AttributedString text("abc");
            ActionEngine::doAction("Shout", text);
            if (text.string() != "ABC")
                faults.append("ran: " + text.string());
            if (!engine.actionForCleaner("shout"))
                faults.append("no action");
            if (engine.tokenFromName("SHOUT") != "uuid-shout")
                faults.append("token: " + engine.tokenFromName("SHOUT"));
            if (engine.nameFromToken("uuid-shout") != "Shout")
                faults.append("name: " + engine.nameFromToken("uuid-shout"));
            if (!engine.actionNameList().contains("uuid-shout"))
                faults.append("not listed");
            ++runs;
        }
    });
    for (int rebuilds = 0; rebuilds < 5000 || runs < 1000; ++rebuilds)
        engine.resetActions();
    stop = true;
    other.join();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Whoever holds the engine to itself may need the main thread (a window, the clipboard, the
// store): a run of the main thread waiting for the engine serves it meanwhile, so neither
// waits for the other for good.
TEST_F(ActionEngineTest, TheMainThreadServesTheEnginesHolderWhileWaitingForItsTurn)
{
    std::promise<void> holding;
    QThread *servedOn = nullptr;
    std::thread other([&] {
        const std::unique_lock exclusive(ActionEngine::runLock());
        holding.set_value();
        vx::MainThread::call([&] { servedOn = QThread::currentThread(); });
    });
    holding.get_future().wait();
    EXPECT_EQ(run("#CONVERT_TO_UPPERCASE", "after"), "AFTER");
    other.join();
    EXPECT_EQ(servedOn, QThread::currentThread());
}

// Waits, inside a run, until `expected` runs are inside it at once: runs that took turns (or
// saw each other's stacks and skipped themselves) never all meet.
class Meeting
{
public:
    explicit Meeting(int expected)
        : m_expected(expected)
    {
    }
    bool meet()
    {
        std::unique_lock lock(m_lock);
        ++m_arrived;
        m_changed.notify_all();
        // A generous bound: the failure it catches is a wait that never ends.
        return m_changed.wait_for(
            lock, std::chrono::seconds(60), [&] { return m_arrived >= m_expected; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_arrived = 0;
    const int m_expected;
};

// Marks the text, meets the other runs, then runs itself again (which its own run must skip)
// and calls its sub-routine "main", which calls itself (which must be skipped too).
class MeetingAction : public BaseAction
{
public:
    explicit MeetingAction(Meeting &meeting)
        : m_meeting(meeting)
    {
    }
    void performAction(vx::AttributedString &text) override
    {
        text.append(vx::AttributedString(m_meeting.meet() ? "met;" : "alone;"));
        ActionEngine::doAction("##MEETING", text);
        ActionEngine::doAction("#GOSUB:main", text);
    }
    void performSubroutine(const QString &name, vx::AttributedString &text) override
    {
        text.append(vx::AttributedString(name + u';'));
        ActionEngine::doAction("#GOSUB:" + name, text);
    }

private:
    Meeting &m_meeting;
};

// Runs of several threads go on side by side, each with its own stacks: the same cleaner runs
// in all of them at once, and each run's recursion guards see only that run.
TEST_F(ActionEngineTest, RunsOfSeveralThreadsGoOnSideBySideWithStacksOfTheirOwn)
{
    constexpr int Runs = 4;
    Meeting meeting(Runs);
    engine.storeObject(std::make_shared<MeetingAction>(meeting), "##MEETING");
    vx::LogCapture log;
    std::vector<QString> results(Runs);
    std::vector<std::thread> threads;
    for (int i = 0; i < Runs; ++i)
        threads.emplace_back([&, i] {
            vx::AttributedString text;
            ActionEngine::doAction("##MEETING", text);
            results[size_t(i)] = text.string();
        });
    for (std::thread &thread : threads)
        thread.join();
    for (const QString &result : results)
        EXPECT_EQ(result, "met;main;");
    EXPECT_EQ(
        log.lines().count("Action: ##MEETING is being called recursively and thus ignored."), Runs);
    EXPECT_EQ(log.lines().count("subroutine: main is being called recursively"), Runs);
}

// A run goes on with the cleaners it started with: a rebuild during it (which drops the
// cleaners registered outside one) changes nothing for the cleaners it runs, while the next
// run sees the new tables.
TEST_F(ActionEngineTest, ARunKeepsTheTablesItStartedWithThroughARebuild)
{
    class RebuildsThenRunsInner : public BaseAction
    {
    public:
        void performAction(vx::AttributedString &text) override
        {
            ActionEngine::shared().resetActions();
            ActionEngine::doAction("##INNER", text);
        }
    };
    engine.storeObject(std::make_shared<MarkAction>("inner;"), "##INNER");
    engine.storeObject(std::make_shared<RebuildsThenRunsInner>(), "##OUTER");
    EXPECT_EQ(run("##OUTER", ""), "inner;");
    EXPECT_EQ(engine.actionForToken("##INNER"), nullptr);
    EXPECT_EQ(run("##INNER", "x"), "x");
}

} // namespace
