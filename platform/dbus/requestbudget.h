#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include <optional>

// Bounds on what one call over the session bus carries, and a connection that goes on hearing
// calls whatever a large one left behind.
//
// A text of megabytes belongs on a named pasteboard or in a file, which the suite's commands
// take by name; a request that carries it inline is refused before any work starts. The limits
// keep every message well inside what the bus can carry (128 MiB each), so that neither a
// request nor its answer is ever dropped by the bus, which would end the connection.
namespace vx::dbus
{

// The text and data one request may carry: strings in UTF-16 code units, byte arrays in bytes,
// counted through every list and map (16 Mi; a 10 MB text fits whatever its script, and as
// UTF-8 it is at most 48 MiB on the bus).
inline constexpr qsizetype RequestBudget = qsizetype(16) * 1024 * 1024;
// The longest text one answer carries, in UTF-16 code units: at most 96 MiB as UTF-8.
inline constexpr qsizetype AnswerBudget = qsizetype(32) * 1024 * 1024;

// The error name of a refused request or answer.
inline const QString LimitsExceededError
    = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");

// The text and data the arguments carry, as RequestBudget counts it.
qsizetype requestSize(const QVariantList &arguments);

// Answers a call over the bus whose arguments exceed RequestBudget with LimitsExceededError,
// saying how to send a longer text; true when it did. A direct call (not over the bus) is never
// refused.
//
// The size is counted on the converted arguments: a call cannot be refused by the size in its
// header before its body is read and converted. The bus library reads a message whole before
// the next one on its connection (the only size limit it offers drops the whole connection), and
// the Qt layer converts the body in the message filter it adds when the connection is made,
// which runs before any filter of ours. Counting is cheap; the time a large call costs is its
// crossing of the bus (README, Scripting).
bool refuseOversizedRequest(const QDBusContext &context);

// Answers LimitsExceededError instead of an answer text of `length` code units over
// AnswerBudget; true when it did.
bool refuseOversizedAnswer(const QDBusContext &context, qsizetype length);

// The LimitsExceededError reply to `call` for an answer text over AnswerBudget: of `length`
// code units, or, with none, one whose making was stopped as soon as it passed the budget.
QDBusMessage oversizedAnswerReply(
    const QDBusMessage &call, std::optional<qsizetype> length = std::nullopt);

// Lets the connection read on however much of what it received is still held.
//
// The bus library stops reading a connection while the messages it received and that are still
// alive pass a size (63 MiB), and reads again when the last of them is freed. The application
// frees a call's message on the thread that served it, not on the connection's own thread, and
// from there the connection cannot be told to read again: one large call would leave it deaf
// for good. The requests themselves are bounded (RequestBudget); memory is held only while a
// call waits to be served.
void keepReadingWhateverIsHeld(const QDBusConnection &connection);

} // namespace vx::dbus
