/*
 * Checks how an answer to the crash report question gets from the message box back to the caller
 * of crashReportPermissionPrompt(). Both tests ask with the alert that question() builds. One puts
 * scripted alerts in place of real boxes and picks buttons by index; the other lets the real box
 * open and ends it from a timer, by Escape, by closing it, by a click and by stopping the event
 * loops.
 */
#include "crashreporting/prompt/crashreportprompt.h"

#include "platform/gui/alerts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace
{

FLGPermissionAlert question(bool withAlwaysSend)
{
    FLGPermissionAlert alert;
    alert.title = QStringLiteral("Send Crash Report?");
    alert.message = QStringLiteral("Looks like we crashed!");
    alert.sendTitle = QStringLiteral("Send");
    alert.cancelTitle = QStringLiteral("Don't Send");
    // Left unset otherwise, and the box is then expected to have two buttons instead of three.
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
    // Indexes follow the order of the buttons, so Don't Send is 2 beside Always Send and 1 without
    // it.
    const Case cases[] = {
        { true, 0, Answer::Send },
        { true, 1, Answer::AlwaysSend },
        { true, 2, Answer::Cancel },
        { false, 0, Answer::Send },
        { false, 1, Answer::Cancel },
    };
    for (const Case &c : cases) {
        // A fresh script for each case, so that shown() holds this case's alert alone.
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

TEST(CrashReportPrompt, OnlyDontSendDeclinesClosingLeavesItUnanswered)
{
    using Answer = FLGPermissionAlert::Answer;
    // The real message box, answered the ways a person can end it.
    const std::function<void(QMessageBox *)> endings[] = {
        [](QMessageBox *box) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        },
        [](QMessageBox *box) { box->close(); },
        [](QMessageBox *box) {
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QStringLiteral("Don't Send"))
                    button->click();
        },
        // The session ends under it: the application's event loops are told to stop (last: no
        // event loop runs in this process after that).
        [](QMessageBox *) { QCoreApplication::exit(0); },
    };
    const Answer expected[]
        = { Answer::Unanswered, Answer::Unanswered, Answer::Cancel, Answer::Unanswered };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        bool seen = false;
        // Queued before the prompt is called, because that call returns only when the box has
        // ended; the timer fires in the event loop the box runs meanwhile.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            seen = true;
            // Nothing visible stands for the unanswered case.
            int visible = 0;
            // buttons() may list hidden buttons too, so only visible ones count: Send, Always Send
            // and Don't Send make 3.
            for (QAbstractButton *button : box->buttons())
                visible += button->isVisible();
            EXPECT_EQ(visible, 3);
            endings[i](box);
        });
        EXPECT_EQ(crashReportPermissionPrompt()(question(true)), expected[i]);
        EXPECT_TRUE(seen);
    }
}

} // namespace
