#pragma once

#include "platform/core/error.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace vx
{
class DirectSessionBus;
}

// The engine command event, the one request every client of the main application sends: the
// event Vrmx/vxSv to the last running instance of "com.quillfen.vermilox7", whose 'data'
// parameter holds an XML property list {"command", "param1", "param2"}. The engine replies
// once the command has finished; only some commands put a property list into the reply.
namespace VXEngineCommand
{

inline const QString EngineBundleIdentifier = QStringLiteral("com.quillfen.vermilox7");
inline const QString EventClass = QStringLiteral("Vrmx");
inline const QString EventID = QStringLiteral("vxSv");
inline const QString CommandKey = QStringLiteral("command");
inline const QString Param1Key = QStringLiteral("param1");
inline const QString Param2Key = QStringLiteral("param2");

// Asks whether "param1" is the token of a cleaner the engine runs; the reply is a boolean. An
// engine that does not answer it (an older one) gives no reply data.
inline const QString KnowsCleanerTokenCommand = QStringLiteral("knowsCleanerToken");

// Cleans a regular file's text, handed over open with the event ('file'): "param1" is the
// name of a pasteboard for the result, "param2" the cleaner's token. The reply is a dictionary:
// CleanerKnownKey false when the engine has no cleaner under that token (nothing is cleaned),
// TextNotUtf8Key true when the file's text is not UTF-8 (nothing is cleaned); otherwise
// TextUnchangedKey, true when the cleaner left the text as it was (the pasteboard is left
// alone), false when the cleaned text is on the pasteboard. An engine that does not answer it
// (an older one) gives no reply data.
inline const QString CleanTextFileCommand = QStringLiteral("cleanTextFile");
inline const QString CleanerKnownKey = QStringLiteral("cleanerKnown");
inline const QString TextNotUtf8Key = QStringLiteral("textNotUtf8");
inline const QString TextUnchangedKey = QStringLiteral("textUnchanged");

// Cleans short texts carried in the command: "param1" an array of at most CleanTextsMaxTexts
// strings of at most CleanTextsMaxCharacters characters together, "param2" the cleaner's token.
// The reply is a dictionary: CleanerKnownKey false when the engine has no cleaner under that
// token (nothing is cleaned); otherwise CleanedTextsKey, the cleaned texts in their order, each
// a string, or false for a text that grew past what the answer had room for (not cleaned: send
// it another way). An engine that does not answer it (an older one) gives no reply data.
inline const QString CleanTextsCommand = QStringLiteral("cleanTexts");
inline const QString CleanedTextsKey = QStringLiteral("texts");
inline constexpr qsizetype CleanTextsMaxTexts = 256;
inline constexpr qsizetype CleanTextsMaxCharacters = 256 * 1024;

// The command dictionary: "param1" and "param2" only when they are valid values.
QVariantMap request(const QString &command, const QVariant &param1, const QVariant &param2);

// Sends the command and answers the reply's property list; a null QVariant when the reply
// carries no data (always so when not waiting). A send that fails (no engine runs, no reply in
// time, a parameter that cannot travel) also answers null and fills *error; *error stays
// untouched otherwise.
// With `instance` (a unique bus name of the engine found earlier) the command goes straight
// there; an engine that has ended since fails with EventNoSuchProcess, having received nothing.
// With a connected `direct` bus too, a command that waits for its reply travels on it.
QVariant send(const QString &command, const QVariant &param1, const QVariant &param2,
    bool waitForReply, vx::Error *error = nullptr, const QString &instance = QString(),
    vx::DirectSessionBus *direct = nullptr);
// The same, waiting for the reply, with an open file (a descriptor this process keeps) handed
// to the engine as the event's 'file'.
QVariant sendWithFile(const QString &command, const QVariant &param1, const QVariant &param2,
    int file, vx::Error *error = nullptr, const QString &instance = QString(),
    vx::DirectSessionBus *direct = nullptr);

// Sends the command to the engine, by the name it alone owns, without waiting for its reply:
// `answer` gets, from this thread's event loop, what send() would answer and the error of a
// send that failed (EventNoSuchProcess when no engine runs; nothing is started). `files` are
// open files (descriptors this process keeps) handed over under their event keys ('file',
// 'outf'). Several commands may be out at once.
using Answer = std::function<void(const QVariant &result, const vx::Error &error)>;
void sendLater(const QString &command, const QVariant &param1, const QVariant &param2,
    const QMap<QString, int> &files, Answer answer);

} // namespace VXEngineCommand
