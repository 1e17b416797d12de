#pragma once

#include "model/engineprotocol.h"
#include "platform/core/error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The engine's side of the engine command event ('Vrmx'/'vxSv') through which the other
// deliverables drive the engine: the commands, their parameters and their answers are
// model/engineprotocol.h. The cleaning commands and "textEncodingList" first re-arm the agent's
// idle timer. A command the engine does not know does nothing and answers nothing. A
// "cleanText" whose pasteboard could not be read or written, a "cleanFiles" that left files
// uncleaned, and a command that raised, are answered with an error (EngineCommandErrorDomain),
// never as a success.
//
// The handler reads each request on the main thread. What another process asks to clean (a
// named pasteboard, a file, short texts, a batch of files) is cleaned on the engine's lane or
// its batch workers and answered from there when done (enginelane.h), so the handler never
// waits for it; everything else runs to its end before the reply goes out. The handler never
// turns the event loop itself.

// The dictionary an event carries in its 'data' as a property list. Nothing, with *error set
// to the platform's missing-parameter or coercion error, when 'data' is absent or is not a
// property-list dictionary.
std::optional<QVariantMap> EventRequestDictionary(
    const QVariantMap &parameters, const QString &eventID, vx::Error *error);

// The installed handler. It decodes the request once (DecodeEngineRequest) and looks its
// cleaner up once: every step of the request, and every file of a batch, runs and counts that
// cleaner, even when the registry is rebuilt before the request's turn comes. An event without
// 'data' is an empty request: nothing runs and the reply is empty. Data that cannot be read
// runs no command and is answered with the error of EventRequestDictionary, so the sender never
// takes it for a success.
vx::Error HandleEngineCommandEvent(const QVariantMap &parameters, QVariantMap &reply);

// How many requests of other processes are still being cleaned off the main thread (on the
// engine's lane or its batch workers). The agent is not idle while one runs: the end of each
// re-arms its idle timer, as the start did.
int EngineRequestsInProgress();

// Runs a command; its result, or nothing. A command that failed answers nothing and sets
// *error (the pasteboard's error of a "cleanText"; a platform exception (vx::Exception) raised
// by the command is logged and set as EngineCommandFailed); any other exception reaches the
// caller. *error is cleared when the command did not fail.
std::optional<QVariant> DispatchEngineCommand(const QString &command,
    const QVariant &param1 = QVariant(), const QVariant &param2 = QVariant(),
    vx::Error *error = nullptr);
// The same for a command of this process (ICleanerLibrary).
std::optional<QVariant> DispatchEngineCommand(EngineCommand command,
    const QVariant &param1 = QVariant(), const QVariant &param2 = QVariant(),
    vx::Error *error = nullptr);

// A command that raised, logged with the exception's name, as the error its sender gets
// (EngineCommandFailed), whichever thread answers it.
vx::Error EngineCommandRaised(EngineCommand command, const QString &name, const QString &reason);
