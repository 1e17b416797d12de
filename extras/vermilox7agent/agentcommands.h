#pragma once

#include "platform/core/error.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class VXAgent;

// The errors of requests the agent refuses because they would do nothing: no cleaner or an
// unknown one, a pasteboard that holds nothing, a file of a kind that is not cleaned.
inline const QString AgentCommandsErrorDomain = QStringLiteral("VXAgentCommandsErrorDomain");
inline constexpr qint64 AgentNothingToDo = 1;

// The agent's scripting commands. Each forwards to the engine client and keeps no state. A
// lookup has no failure of its own (an unknown group gives an empty list); a cleaning command
// whose pasteboard could not be read or written, or whose engine could not be reached, fails
// with *error (logged), so that its caller never takes it for a success. So does one that
// would do nothing: a cleaner that neither the agent nor the engine has, a pasteboard that
// holds nothing, or a file of a kind not cleaned (AgentNothingToDo).

namespace agentcmd
{
struct VXCmdCleanClipboard {
    static bool perform(VXAgent &agent, const QString &cleanerName, vx::Error *error = nullptr);
};

struct VXCmdMakePlainPasteboard {
    // Missing or empty: the general pasteboard. Leaves only the first string, as plain text,
    // written as one change; a pasteboard without text stays as it is.
    static bool perform(const QString &pasteboardName, vx::Error *error = nullptr);
};

struct VXCmdCleanPasteboard {
    static bool perform(VXAgent &agent, const QString &pasteboardName, const QString &cleanerName,
        vx::Error *error = nullptr);
};

struct VXCmdCleanText {
    // The cleaned text; nothing, with the error, when the cleaning failed or would do nothing;
    // nothing and no error when the cleaned text is longer than the `maxLength` asked for.
    using Answer = std::function<void(const std::optional<QString> &cleaned, const vx::Error &)>;
    // A local action cleans here, at once. Any other cleaner is the engine's: the text goes
    // there in memory (VXAgent::cleanTextLater), and `answer` is called once the engine has
    // answered, the agent serving other requests meanwhile; an engine that does not take text
    // so gets it on a pasteboard of its own, and then the cleaned text is the first string the
    // pasteboard holds, or the empty string when it holds none.
    static void perform(VXAgent &agent, const QString &text, const QString &cleanerName,
        qsizetype maxLength, Answer answer);
};

struct VXCmdCleanFile {
    // False, with *error, when the engine was not reached or did not clean the file.
    static bool perform(VXAgent &agent, const QString &path, const QVariantMap &options,
        vx::Error *error = nullptr);
};

struct VXCmdPickCleaner {
    using Answer = std::function<void(const QString &token)>;
    // The panel: a starting group in; a token or "#CANCEL" out, through `answer`, once the
    // user has answered (the panel does not hold up the caller meanwhile).
    using Picker = std::function<void(const QString &startingGroup, Answer answer)>;
    // Answers the picked token with asToken or when cancelled ("#CANCEL"); else the
    // cleaner's name.
    static void perform(VXAgent &agent, const Picker &pick, bool asToken,
        const QString &startingGroup, Answer answer);
    static QString answerFor(VXAgent &agent, bool asToken, const QString &token);
};

struct VXCmdGroupNames {
    // "built-in", "user", or anything else for both (built-in first).
    static QStringList perform(VXAgent &agent, const QString &limitValue);
};

struct VXCmdGroupItems {
    // An empty group name means "Library". Names: a label's text, "#SPACER" for a separator.
    static QStringList perform(VXAgent &agent, const QString &groupName, bool asTokens);
};

struct VXCmdNameToToken {
    static QString perform(VXAgent &agent, const QString &name);
};

struct VXCmdTokenToName {
    static QString perform(VXAgent &agent, const QString &token);
};

struct VXCmdTextEncodingList {
    static QStringList perform(VXAgent &agent);
};

struct VXCmdIsValidTextEncoding {
    static bool perform(VXAgent &agent, const QString &encodingName);
};
} // namespace agentcmd

// The text of each item of the pasteboard that holds text, in order.
QStringList agentPasteboardStrings(const QString &pasteboardName);
