#pragma once

#include "platform/core/error.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class VXAgent;

// The agent's scripting commands. Each forwards to the engine client and keeps no state; none
// reports an error of its own: an unknown group gives an empty list, and a request the engine
// could not serve leaves its pasteboard, and so its answer, as it was.

struct VXCmdCleanClipboard {
    static void perform(VXAgent &agent, const QString &cleanerName);
};

struct VXCmdMakePlainPasteboard {
    // Missing or empty: the general pasteboard. Leaves only the first string, as plain text; a
    // pasteboard without text stays as it is.
    static void perform(const QString &pasteboardName);
};

struct VXCmdCleanPasteboard {
    static void perform(VXAgent &agent, const QString &pasteboardName, const QString &cleanerName);
};

struct VXCmdCleanText {
    // Cleans on a pasteboard of its own; the cleaned text, or the empty string.
    static QString perform(VXAgent &agent, const QString &text, const QString &cleanerName);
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

// The text of each item of the pasteboard that holds text, in order.
QStringList agentPasteboardStrings(const QString &pasteboardName);
