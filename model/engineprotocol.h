#pragma once

#include "model/engineprotocolnames.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The engine command, the one request every other process sends the engine: the event
// Vrmx/vxSv whose 'data' holds an XML property list {"command", "param1", "param2"}. The engine
// (src/engine/server/enginecommand.h) decodes it once into an EngineRequest and the clients
// (clients/agent/enginecommandclient.h, the in-process libraries) encode what they send from
// one; the words themselves are in model/engineprotocolnames.h. The commands, what their
// parameters hold, and their answers:
enum class EngineCommand {
    Quit, // nothing (the application quits through the control event)
    Reset, // rebuilds the registry and the group lists
    // An agent becomes a regular application showing the preferences; a regular one opens them
    // on the general pane.
    ShowGeneralPrefs,
    OpenApp, // an agent becomes a regular application
    // Cleans the pasteboard param1 with the cleaner param2 (a token or a display name).
    CleanText,
    // Cleans the files and folders of the array param1 with the cleaner param2.
    CleanFiles,
    // "cleanFiles:withOptions:": the same, as the file-cleaning options param2 say (the cleaner
    // is their "cleanerName"). Answers {"log", "failures"} and "stopped" true for a batch that
    // was stopped before its end; a regular file handed over open with the event ('file') gets
    // the run's account of its writes as it goes.
    CleanFilesWithOptions,
    TextEncodingList, // answers the localized names of the offered text encodings
    // Cleans the text of the regular file handed over open with the event ('file') with the
    // cleaner token param2, onto the pasteboard param1, or into the file handed over open as
    // 'outf' when the event carries one. Answers {"cleanerKnown": false} when no cleaner has the
    // token (nothing ran); {"cleanerKnown": true, "textNotUtf8": true} when the text is not
    // UTF-8 (nothing ran); otherwise "textUnchanged", true when the cleaner left the text as it
    // was (nothing is written: the sender still holds the text) and false when the cleaned text
    // is on the pasteboard (or in 'outf').
    CleanTextFile,
    // Cleans the short texts of the array param1 (at most MaxTexts of them, MaxCharacters
    // characters together) with the cleaner token param2. Answers {"cleanerKnown": false} when
    // no cleaner has the token; otherwise {"cleanerKnown": true, "texts": [...]}, each entry the
    // cleaned text, or false for one that grew past what the answer has room for.
    CleanTexts,
    // Stops the batches of files sent by the client whose unique bus name is param1, and one it
    // sends later; an error when no such client is on the bus.
    StopFiles,
    // Answers whether param1 is the token of a cleaner the engine runs (a boolean).
    KnowsCleanerToken,
};

inline constexpr EngineCommand AllEngineCommands[] = { EngineCommand::Quit, EngineCommand::Reset,
    EngineCommand::ShowGeneralPrefs, EngineCommand::OpenApp, EngineCommand::CleanText,
    EngineCommand::CleanFiles, EngineCommand::CleanFilesWithOptions,
    EngineCommand::TextEncodingList, EngineCommand::CleanTextFile, EngineCommand::CleanTexts,
    EngineCommand::StopFiles, EngineCommand::KnowsCleanerToken };

// The command's name on the wire, and the command of a name (nothing for a name the engine
// does not know: such a command does nothing and is answered with nothing).
QString EngineCommandName(EngineCommand command);
std::optional<EngineCommand> EngineCommandNamed(const QString &name);

// One request, typed. Which fields a command uses is said above; the others stay empty.
struct EngineRequest {
    EngineCommand command = EngineCommand::Quit;
    // The cleaner as the sender named it: a token, or a display name where the command takes
    // one. Of "cleanFiles:withOptions:", the options' "cleanerName" (which the options keep).
    QString cleaner;
    QString pasteboardName; // of "cleanText" and "cleanTextFile"
    QStringList paths; // of "cleanFiles" and "cleanFiles:withOptions:"
    QVariantMap options; // of "cleanFiles:withOptions:"
    // Of "cleanTexts", as they came: the engine checks them where it answers, so that a request
    // over the bounds is refused with its reason.
    QVariant texts;
    QString client; // of "stopFiles"

    bool operator==(const EngineRequest &other) const = default;
};

// The command dictionary of a request, and of a command and its parameters as they are sent
// ("param1" and "param2" only when they are valid values).
QVariantMap EncodeEngineRequest(const EngineRequest &request);
QVariantMap EngineCommandDictionary(EngineCommand command, const QVariant &param1 = QVariant(),
    const QVariant &param2 = QVariant());
// The request of a command dictionary; of a command's name and its parameters. Nothing for a
// command the engine does not know. A parameter of the wrong kind reads as empty (an array of
// paths keeps only its strings).
std::optional<EngineRequest> DecodeEngineRequest(const QVariantMap &dictionary);
std::optional<EngineRequest> DecodeEngineRequest(
    const QString &command, const QVariant &param1, const QVariant &param2);

// The answer to "cleanFiles:withOptions:": the run's log lines, the lines of the files that could
// not be cleaned or written (empty when all were), and whether it was stopped.
QVariantMap FilesAnswer(const QStringList &lines, const QStringList &failures, bool stopped);

// Errors of commands that ran and failed, one domain for every command and every thread that
// answers one.
inline constexpr const char *EngineCommandErrorDomain = "VXEngineCommandErrorDomain";
inline constexpr qint64 EngineCommandFailed = 1; // the command raised
inline constexpr qint64 EngineCommandFilesNotCleaned = 2; // "cleanFiles": the failures' lines
inline constexpr qint64 EngineCommandFileUnreadable = 3; // "cleanTextFile": no regular file read
inline constexpr qint64 EngineCommandNoSuchClient = 4; // "stopFiles": the client is not on the bus
