#pragma once

#include "platform/core/error.h"
#include "src/engine/steps/stepaction.h"

#include <QVariant>

#include <chrono>
#include <memory>

// The custom-cleaner step that hands the whole text to a workflow: the executable file named
// by "workflow_name" (".workflow" added unless the name ends with it) in the "Workflows" folder
// of the support folder. The workflow reads the text on its standard input as UTF-8, and what
// it writes to its standard output replaces the text.
//
// A workflow that is missing, cannot be started, fails, runs past the time-out, or writes
// something that is no UTF-8 text leaves the text as it was; each of these is logged (the last
// one beeps). While a workflow runs, the named pasteboard "VermiloxRunningAutomatorWorkflow"
// holds "YES", and "NO" afterwards.
class RunAutomatorAction : public StepAction
{
public:
    using StepAction::StepAction;

    static std::shared_ptr<RunAutomatorAction> standardAction();

    void performAction(vx::AttributedString &text) override;
    // The workflow's result for the input, or the input itself when there is none.
    QString performActionOnPlainText(const QString &input);

    // Where the workflow of "workflow_name" is looked for; null when the folder cannot be made.
    QString scriptPath() const;
    // The workflow's output (a string when it is UTF-8 text, its bytes otherwise), or a null
    // QVariant with *error filled.
    static QVariant runWorkflowAtURL(const QString &path, const QString &input, vx::Error *error);
    // A string as it is; a list as its strings, each followed by a line break; anything else
    // gives a null QString.
    static QString convertResultsToString(const QVariant &results);

    bool isInternal() const { return false; }
    static void setRunningWorkflowFlag(bool running);

    // How long a workflow may run before it is ended (a minute unless changed).
    static std::chrono::milliseconds workflowTimeout();
    static void setWorkflowTimeout(std::chrono::milliseconds timeout);
};
