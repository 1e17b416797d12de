/*
 * Checks the start-up preferences, the launch statistics and the choice between log window and
 * system log. Two recorders stand in for the real collaborators: one notes every request made of
 * the application delegate, in call order, and answers agentMode() with a fixed value, the other
 * keeps the lines it is handed. The tests of the defaults begin with freshDefaults() and run
 * setupDefaultPreferences() before they read or count anything.
 */
#include "model/appservices.h"
#include "platform/core/log.h"
#include "storetestsupport.h"

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace appservices_cases
{

using namespace storetest;

namespace
{

    // Records what is asked of the application delegate.
    class RecordingServices : public VXApplicationServices
    {
    public:
        explicit RecordingServices(bool agent)
            : m_agent(agent)
        {
        }
        bool agentMode() const override
        {
            calls.append("agentMode");
            return m_agent;
        }
        void tickleAgentModeTimer() override { calls.append("tickle"); }
        void convertFromAgentModeToStandardApp(bool showPreferences) override
        {
            calls.append(showPreferences ? "convert+prefs" : "convert");
        }
        void showPreferencePanel() override { calls.append("prefs"); }
        void addModelessMessage(const QVariantMap &notice) override
        {
            calls.append("notice:" + notice.value("title").toString());
        }

        // Mutable because agentMode() is const and still has to record that it was asked.
        mutable QStringList calls;

    private:
        bool m_agent;
    };

    class RecordingLogger : public VXLogger
    {
    public:
        void writeLog(const QString &line) override { lines.append(line); }
        QStringList lines;
    };

} // namespace

TEST(ApplicationDefaults, StatisticsReadAsZeroAndWrapSettingsAreWrittenAnew)
{
    auto defaults = freshDefaults();
    // An older, partial entry: one key of five, with 20 in place of 70. Setup has to replace the
    // whole dictionary, not fill in the missing keys, or the 20 would survive.
    defaults->setObject(QVariantMap { { "wrap_amount", qint64(20) } }, "WrapOptions");
    VXApplicationDefaults::setupDefaultPreferences(*defaults);

    for (const char *key : { "StatisticsTotalCount", "StatisticsTextsize",
             "StatisticsLaunchFirstTime", "StatisticsLaunchCount" }) {
        EXPECT_EQ(defaults->objectForKey(key), QVariant(qint64(0))) << key;
        // The zero is readable but not stored, so a key turns up in the persistent domain only
        // once something has really been counted.
        EXPECT_FALSE(defaults->persistentDomain().contains(key)) << key;
    }
    EXPECT_EQ(defaults->objectForKey("StatisticsCleaners"), QVariant(QVariantMap()));
    const QVariantMap wrap { { "wrap_amount", qint64(70) }, { "quote_level", qint64(1) },
        { "quote_prefix", " " }, { "quote_marker", ">" }, { "quote_postfix", " " } };
    EXPECT_EQ(defaults->persistentDomain().value("WrapOptions"), QVariant(wrap));
    EXPECT_EQ(defaults->persistentDomain().value("WrapOptionsDefault"), QVariant(wrap));
}

TEST(ApplicationDefaults, LaunchFiguresFollowTheApplicationMode)
{
    auto defaults = freshDefaults();
    VXApplicationDefaults::setupDefaultPreferences(*defaults);
    VXApplicationDefaults::recordFirstLaunch(*defaults, 9000);
    VXApplicationDefaults::recordFirstLaunch(*defaults, 9100); // only the first launch counts
    EXPECT_EQ(defaults->integerForKey("StatisticsLaunchFirstTime"), 9000);

    RecordingServices regular(false);
    RecordingServices agent(true);
    VXApplicationDefaults::countLaunch(regular, *defaults);
    VXApplicationDefaults::countLaunch(agent, *defaults);
    VXApplicationDefaults::countLaunch(regular, *defaults);
    // The modes run regular, agent, regular: three launches, of which the agent one is left out,
    // giving 2.
    EXPECT_EQ(defaults->integerForKey("StatisticsLaunchCount"), 2);
    EXPECT_EQ(agent.calls, QStringList { "agentMode" });
}

TEST(ApplicationServices, LogLinesGoToTheLoggerElseToTheSystemLog)
{
    RecordingLogger logger;
    vx::LogCapture log;
    VXWriteLog(&logger, "to the window");
    // The percent sign has to arrive unchanged, so the text must not be used as a format string on
    // its way to the log.
    VXWriteLog(nullptr, "to the log 100%");
    EXPECT_EQ(logger.lines, QStringList { "to the window" });
    EXPECT_EQ(log.lines(), QStringList { "to the log 100%" });
}

} // namespace appservices_cases
