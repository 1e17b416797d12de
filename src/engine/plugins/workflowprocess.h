#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// Runs a workflow: an executable file started directly (no shell, no arguments), given the
// input on its standard input, answering what it wrote to its standard output. The workflow
// and every process it starts are ended when it runs past the time-out.
class WorkflowProcess
{
public:
    static inline const QString ErrorDomain = QStringLiteral("VXWorkflowErrorDomain");
    enum ErrorCode {
        CannotStartError = 1,
        TimedOutError = 2,
        CrashedError = 3,
        FailedError = 4, // ended with a status other than 0
    };

    // The standard output of a run that ended with status 0; otherwise nothing, with *error
    // describing why (its standard error included, when it wrote one).
    static std::optional<QByteArray> run(const QString &path, const QByteArray &input,
        std::chrono::milliseconds timeout, vx::Error *error);
};
