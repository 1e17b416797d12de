#pragma once

#include "platform/core/error.h"
#include "src/engine/server/enginefunctions.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The scripting commands of the main application. Each command is one class with one static
// operation taking the command's direct parameter and arguments; a missing parameter arrives as
// a null or empty value and takes the command's default. A pasteboard name that is empty means
// the general pasteboard. Cleaner arguments are names or tokens. The cleaning commands may run
// on any thread (the general pasteboard is then read and written through the main thread); the
// others on the main thread only.
//
// The pasteboard commands report a pasteboard that cannot be read or written, and one that
// holds nothing (a named pasteboard that does not exist, an empty clipboard); the D-Bus
// interface also refuses a missing or unknown cleaner before running a command
// (ScriptingCheckCleaner).

// Domain of the errors of the commands that cannot run at all.
inline constexpr const char *ScriptingErrorDomain = "VXScriptingErrorDomain";
enum ScriptingErrorCode : qint64 {
    ScriptingNoPicker = 1, // no pick-a-cleaner window in this process
    ScriptingUnknownCleaner = 2, // no cleaner has the name or token
    ScriptingFileNotCleaned = 3, // the file could not be read, cleaned or written
    ScriptingNothingOnPasteboard = 4, // the pasteboard does not exist or holds nothing
    ScriptingNoCleaner = 5, // no cleaner was named, or the name is not a string
};

// True when the name names a cleaner the engine has; otherwise false with *error set: an
// empty name is no cleaner (ScriptingNoCleaner), any other an unknown one.
bool ScriptingCheckCleaner(const QString &cleanerName, vx::Error *error = nullptr);

// What a cancelled or unavailable pick answers.
inline const QString CancelToken = QStringLiteral("#CANCEL");

// The pasteboard name the cleaning functions use for an optional pasteboard argument.
QString ScriptingPasteboardName(const QString &name);

class VXCmdCleanClipboard
{
public:
    // False, with *error set, when the pasteboard cannot be read or written.
    static bool perform(const QString &cleanerName, vx::Error *error = nullptr);
};

class VXCmdCleanPasteboard
{
public:
    static bool perform(
        const QString &pasteboardName, const QString &cleanerName, vx::Error *error = nullptr);
};

// Drops every styled form: a pasteboard that holds a readable plain string keeps only that.
class VXCmdMakePlainPasteboard
{
public:
    // Writes the string back as one change; false, with *error set, when the pasteboard
    // cannot be read or written.
    static bool perform(const QString &pasteboardName, vx::Error *error = nullptr);
};

class VXCmdCleanText
{
public:
    // The cleaned text; a null text gives the empty string.
    static QString perform(const QString &text, const QString &cleanerName);
    // The same, for a text that must come out no longer than `maxLength` code units: the
    // cleaning is stopped as soon as the text being cleaned grows past that
    // (vx::TextLengthLimit), and nothing comes back. Handing the text over (moved) lets the
    // cleaner edit its characters in place.
    static std::optional<QString> performWithin(
        QString text, const QString &cleanerName, qsizetype maxLength);
    static std::optional<QString> performWithin(
        QString text, const EngineCleaner &cleaner, qsizetype maxLength);
};

// A "file:" URL of this machine: no host, or "localhost".
bool IsLocalFileUrl(const QUrl &url);
// The path of such a URL; a null string for any other URL.
QString LocalPathOfFileUrl(const QUrl &url);

class VXCmdCleanFile
{
public:
    // Cleans the file as the file-cleaning options say (filecleaner.h). False, with nothing
    // done, when the URL is not a local file with a path; false with *error (code
    // ScriptingFileNotCleaned, the cleaner's failure lines as description) when the file
    // cleaner refused the result name or could not read, clean or write the file.
    static bool perform(const QUrl &file, const QVariantMap &options, vx::Error *error = nullptr);
};

class VXCmdPickCleaner
{
public:
    // The chosen cleaner's name, or its token when `asToken`; CancelToken when the user
    // cancelled. Nothing, with *error set, when this process has no picker.
    static std::optional<QString> perform(
        bool asToken, const QString &startingGroup, vx::Error *error = nullptr);
};

class VXCmdGroupNames
{
public:
    // "built-in" or "user" (any case) limits the list to that kind; anything else lists all.
    static QStringList perform(const QString &limitValue);
};

class VXCmdGroupItems
{
public:
    // The cleaners of the group (names, or tokens when `asTokens`), labels and spacers
    // included. A missing or unknown group gives those of "Library".
    static QStringList perform(const QString &groupName, bool asTokens);
};

class VXCmdNameToToken
{
public:
    static QString perform(const QString &name);
};

class VXCmdTokenToName
{
public:
    static QString perform(const QString &token);
};

class VXCmdTextEncodingList
{
public:
    // The localized names of the offered text encodings, in the engine's order.
    static QStringList perform();
};

class VXCmdIsValidTextEncoding
{
public:
    // Exact, case-sensitive comparison with the localized names.
    static bool perform(const QString &encodingName);
};

// The process-wide private script cleaner name, empty until set.
class VXPrivateSACleanerName
{
public:
    static QString perform();
    // Copies the name; a null string changes nothing.
    static void setName(const QString &name);
};

class VXPrivateCleanClipboardWithPrivateSACleaner
{
public:
    static bool perform(const QString &pasteboardName, vx::Error *error = nullptr);
};
