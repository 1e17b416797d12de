#include "crashreporting/prompt/crashreportprompt.h"

#include "platform/gui/alerts.h"

#include <gtest/gtest.h>

namespace
{

FLGPermissionAlert question(bool withAlwaysSend)
{
    FLGPermissionAlert alert;
    alert.title = QStringLiteral("Send Crash Report?");
    alert.message = QStringLiteral("Looks like we crashed!");
    alert.sendTitle = QStringLiteral("Send");
    alert.cancelTitle = QStringLiteral("Don't Send");
    if (withAlwaysSend)
        alert.alwaysSendTitle = QStringLiteral("Always Send");
    return alert;
}

TEST(CrashReportPrompt, TheServersTextsAskAndEachButtonAnswers)
{
    using Answer = FLGPermissionAlert::Answer;
    struct Case {
        bool withAlwaysSend;
        int button;
        Answer answer;
    };
    const Case cases[] = {
        { true, 0, Answer::Send },
        { true, 1, Answer::AlwaysSend },
        { true, 2, Answer::Cancel },
        { false, 0, Answer::Send },
        { false, 1, Answer::Cancel },
    };
    for (const Case &c : cases) {
        vx::ScopedScriptedAlerts alerts;
        alerts->enqueue(c.button);
        EXPECT_EQ(crashReportPermissionPrompt()(question(c.withAlwaysSend)), c.answer) << c.button;
        ASSERT_EQ(alerts->shown().size(), 1);
        const vx::Alert &shown = alerts->shown().first();
        EXPECT_EQ(shown.messageText, QStringLiteral("Send Crash Report?"));
        EXPECT_EQ(shown.informativeText, QStringLiteral("Looks like we crashed!"));
        EXPECT_EQ(shown.buttons.first(), QStringLiteral("Send"));
        EXPECT_EQ(shown.buttons.last(), QStringLiteral("Don't Send"));
        EXPECT_EQ(shown.buttons.contains(QStringLiteral("Always Send")), c.withAlwaysSend);
    }
}

} // namespace
