#pragma once

#include "model/engineprotocol.h"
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
// parameter holds the command dictionary of model/engineprotocol.h (which says what each
// command carries and answers). The engine replies once the command has finished; only some
// commands put a property list into the reply. An engine that does not know a command (an
// older one) gives no reply data.
namespace VXEngineCommand
{

namespace Names = EngineProtocolNames;
inline const QString EngineBundleIdentifier = QString::fromLatin1(Names::EngineBundleIdentifier);
inline const QString EventClass = QString::fromLatin1(Names::EventClass);
inline const QString EventID = QString::fromLatin1(Names::EventID);
// The keys of the answers to "cleanTextFile" and "cleanTexts", and the bounds of "cleanTexts".
inline const QString CleanerKnownKey = QString::fromLatin1(Names::CleanerKnownKey);
inline const QString TextNotUtf8Key = QString::fromLatin1(Names::TextNotUtf8Key);
inline const QString TextUnchangedKey = QString::fromLatin1(Names::TextUnchangedKey);
inline const QString CleanedTextsKey = QString::fromLatin1(Names::CleanedTextsKey);
inline constexpr qsizetype CleanTextsMaxTexts = Names::MaxTexts;
inline constexpr qsizetype CleanTextsMaxCharacters = Names::MaxCharacters;

// Sends the command and answers the reply's property list; a null QVariant when the reply
// carries no data (always so when not waiting). A send that fails (no engine runs, no reply in
// time, a parameter that cannot travel) also answers null and fills *error; *error stays
// untouched otherwise.
// With `instance` (a unique bus name of the engine found earlier) the command goes straight
// there; an engine that has ended since fails with EventNoSuchProcess, having received nothing.
// With a connected `direct` bus too, a command that waits for its reply travels on it.
QVariant send(EngineCommand command, const QVariant &param1, const QVariant &param2,
    bool waitForReply, vx::Error *error = nullptr, const QString &instance = QString(),
    vx::DirectSessionBus *direct = nullptr);
// The same, waiting for the reply, with an open file (a descriptor this process keeps) handed
// to the engine as the event's 'file'.
QVariant sendWithFile(EngineCommand command, const QVariant &param1, const QVariant &param2,
    int file, vx::Error *error = nullptr, const QString &instance = QString(),
    vx::DirectSessionBus *direct = nullptr);

// Sends the command to the engine, by the name it alone owns, without waiting for its reply:
// `answer` gets, from this thread's event loop, what send() would answer and the error of a
// send that failed (EventNoSuchProcess when no engine runs; nothing is started). `files` are
// open files (descriptors this process keeps) handed over under their event keys ('file',
// 'outf'). Several commands may be out at once.
using Answer = std::function<void(const QVariant &result, const vx::Error &error)>;
void sendLater(EngineCommand command, const QVariant &param1, const QVariant &param2,
    const QMap<QString, int> &files, Answer answer);

} // namespace VXEngineCommand
