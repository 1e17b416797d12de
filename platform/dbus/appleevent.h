#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vx
{

// Errors of event delivery, in the platform's status domain with its codes, so callers can
// tell "nobody runs" from "nobody answered" from "the handler refused".
inline constexpr const char *OSStatusErrorDomain = "NSOSStatusErrorDomain";
enum EventErrorCode : qint64 {
    EventParameterError = -50, // a parameter value cannot travel in an event
    EventNoSuchProcess = -600, // no running application has the bundle identifier
    EventConnectionInvalid = -609, // the session bus cannot be reached
    EventCoercionFailed = -1700, // a parameter has the wrong type
    EventParameterMissing = -1701, // a required parameter is absent
    EventNotHandled = -1708, // the target has no handler for the event
    EventTimedOut = -1712, // no reply within the time-out
    EventFailed = -10000, // the handler failed
};

// Well-known event classes, ids and parameter keys (four-character codes).
namespace AppleEvent
{
    inline constexpr const char *CoreEventClass = "aevt";
    inline constexpr const char *QuitApplication = "quit";
    inline constexpr const char *ReopenApplication = "rapp";
    inline constexpr const char *DataKey = "data";
    inline constexpr const char *DirectObjectKey = "----";
    inline constexpr const char *HiddenKey = "hidn";
    // An open file handed to the receiver with the event (a QDBusUnixFileDescriptor): the
    // receiver reads what the sender could read, and nothing it names by path.
    inline constexpr const char *FileKey = "file";
    // An open file, handed with the event, that the receiver writes its result into.
    inline constexpr const char *OutputFileKey = "outf";
} // namespace AppleEvent

// The 'data' parameter of an event as bytes. A missing parameter or one of another type gives
// nullopt and the matching error, which a handler can hand back to the sender as it is.
std::optional<QByteArray> eventData(const QVariantMap &parameters, Error *error = nullptr);

// The 'file' parameter of an event (or the one under `key`): a descriptor of its own for the
// caller to close, or -1 with the matching error when the event carries no open file there.
int eventFile(
    const QVariantMap &parameters, Error *error = nullptr, const char *key = AppleEvent::FileKey);

} // namespace vx
