#pragma once

#include "platform/core/error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The engine command event ('Vrmx'/'vxSv') through which the other deliverables drive the
// engine. Its 'data' parameter holds an XML property list {"command", "param1", "param2"};
// only "textEncodingList" and "cleanFiles:withOptions:" answer, with their result as an XML
// property list in the reply's 'data'. The commands:
//   "quit"                     nothing (the application quits through the control event)
//   "reset"                    rebuilds the registry and the group lists
//   "showGeneralPrefs"         an agent becomes a regular application showing the preferences;
//                              a regular one opens them on the general pane
//   "openApp"                  an agent becomes a regular application
//   "cleanText"                cleans the pasteboard param1 with the cleaner param2
//   "cleanFiles"               cleans the files and folders of the array param1 with the
//                              cleaner param2
//   "cleanFiles:withOptions:"  the same, as the file-cleaning options param2 say; a regular
//                              file handed over open with the event ('file') gets the run's
//                              account of its writes (batchprogress.h) as it goes
//   "textEncodingList"         the localized names of the offered text encodings
//   "cleanTextFile"            cleans the text of the regular file handed over open with the
//                              event ('file'), with the cleaner token param2, onto the
//                              pasteboard param1, or into the file handed over open as
//                              'outf' when the event carries one (answered below)
//   "cleanTexts"               cleans the short texts of the array param1 with the cleaner
//                              token param2 and answers them (enginetextbatch.h)
//   "stopFiles"                stops the batches of files sent by the client whose unique bus
//                              name is param1, and one it sends later; an error when no such
//                              client is on the bus. A batch also stops when its client leaves
//                              the bus. A stopped batch begins no file any more, finishes the
//                              files being written and is answered with "stopped" true.
// The cleaning commands and "textEncodingList" first re-arm the agent's idle timer. Any other
// command does nothing and answers nothing. A "cleanText" whose pasteboard could not be read
// or written, a "cleanFiles" that left files uncleaned, and a command that raised, are
// answered with an error, never as a success.
//
// The handler runs one command at a time, on the main thread, to its end before the reply
// goes out; it never turns the event loop itself.

// The dictionary an event carries in its 'data' as a property list. Nothing, with *error set
// to the platform's missing-parameter or coercion error, when 'data' is absent or is not a
// property-list dictionary.
// The keys of the answer to "cleanFiles:withOptions:": the run's log lines, and the lines of
// the files that could not be cleaned or written (empty when all were).
inline const QString FilesLogKey = QStringLiteral("log");
inline const QString FilesFailuresKey = QStringLiteral("failures");
// True in the answer of a batch that was stopped before its end.
inline const QString FilesStoppedKey = QStringLiteral("stopped");
inline const QString StopFilesCommand = QStringLiteral("stopFiles");
// The answer to "cleanTextFile": "cleanerKnown" false when no cleaner has the token (nothing
// ran); "textNotUtf8" true when the text is not UTF-8 (nothing ran); otherwise
// "textUnchanged", true when the cleaner left the text as it was (nothing is written: the
// sender still holds the text) and false when the cleaned text is on the pasteboard (or was
// written into 'outf'). The file
// is read before the cleaning starts.
inline const QString CleanTextFileCommand = QStringLiteral("cleanTextFile");
inline const QString CleanerKnownKey = QStringLiteral("cleanerKnown");
inline const QString TextNotUtf8Key = QStringLiteral("textNotUtf8");
inline const QString TextUnchangedKey = QStringLiteral("textUnchanged");

std::optional<QVariantMap> EventRequestDictionary(
    const QVariantMap &parameters, const QString &eventID, vx::Error *error);

// The installed handler. It reads the request once, into the command, its cleaner looked up
// once (every step of the request runs and counts that cleaner, even when the registry is
// rebuilt before the request's turn comes), its text or files and its options. An event
// without 'data' is an empty request: nothing runs and the reply is empty. Data that cannot be read
// runs no command and is answered with the error of EventRequestDictionary, so the sender never
// takes it for a success.
vx::Error HandleEngineCommandEvent(const QVariantMap &parameters, QVariantMap &reply);

// Errors of commands that ran and failed.
inline constexpr const char *EngineCommandErrorDomain = "VXEngineCommandErrorDomain";
inline constexpr qint64 EngineCommandFailed = 1; // the command raised a platform exception
inline constexpr qint64 EngineCommandFilesNotCleaned = 2; // "cleanFiles": the failures' lines
inline constexpr qint64 EngineCommandFileUnreadable = 3; // "cleanTextFile": no regular file read
inline constexpr qint64 EngineCommandNoSuchClient = 4; // "stopFiles": the client is not on the bus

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
