#include "crashreporting/prompt/crashreportprompt.h"

#include "platform/gui/alerts.h"

FLGPermissionPrompt crashReportPermissionPrompt()
{
    return [](const FLGPermissionAlert &question) {
        vx::Alert alert;
        alert.messageText = question.title;
        alert.informativeText = question.message;
        alert.style = vx::Alert::Style::Informational;
        // Only Don't Send deletes the reports: Escape, closing the alert or the session ending
        // under it leave the question for the next start.
        alert.dismissible = true;
        // Send is the default; Don't Send comes last.
        alert.buttons = { question.sendTitle };
        if (!question.alwaysSendTitle.isEmpty())
            alert.buttons << question.alwaysSendTitle;
        alert.buttons << question.cancelTitle;
        const int pressed = vx::Alerts::shared().run(alert);
        if (pressed == vx::Alerts::Dismissed)
            return FLGPermissionAlert::Answer::Unanswered;
        if (pressed == vx::Alerts::FirstButton)
            return FLGPermissionAlert::Answer::Send;
        if (pressed == vx::Alerts::SecondButton && !question.alwaysSendTitle.isEmpty())
            return FLGPermissionAlert::Answer::AlwaysSend;
        return FLGPermissionAlert::Answer::Cancel;
    };
}
