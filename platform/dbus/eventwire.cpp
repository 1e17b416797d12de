/*
 * Translates event errors to D-Bus error names and back by two constant tables. EventServer names
 * its error replies with errorNameFor, and EventClient reads them with errorFromDBus, which also
 * knows names the bus itself produces. A status code without an entry arrives as EventFailed; the
 * description travels separately, as the message of the error reply.
 */
#include "platform/dbus/eventwire.h"

#include "platform/dbus/appleevent.h"

#include <array>
#include <utility>

namespace vx::dbus
{

namespace
{

    // EventFailed must stay last: errorNameFor takes the last entry as its fallback. New entries
    // go above it.
    constexpr std::array<std::pair<qint64, const char *>, 8> ErrorNames { {
        { EventParameterError, "com.quillfen.AppleEvents.Error.InvalidParameter" },
        { EventNoSuchProcess, "com.quillfen.AppleEvents.Error.NoSuchProcess" },
        { EventConnectionInvalid, "com.quillfen.AppleEvents.Error.ConnectionInvalid" },
        { EventCoercionFailed, "com.quillfen.AppleEvents.Error.WrongParameterType" },
        { EventParameterMissing, "com.quillfen.AppleEvents.Error.ParameterMissing" },
        { EventNotHandled, "com.quillfen.AppleEvents.Error.EventNotHandled" },
        { EventTimedOut, "com.quillfen.AppleEvents.Error.TimedOut" },
        { EventFailed, "com.quillfen.AppleEvents.Error.EventFailed" },
    } };

    // Errors the bus itself or the peer's D-Bus library produce.
    constexpr std::array<std::pair<const char *, qint64>, 12> BusErrors { {
        { "org.freedesktop.DBus.Error.ServiceUnknown", EventNoSuchProcess },
        { "org.freedesktop.DBus.Error.NameHasNoOwner", EventNoSuchProcess },
        { "org.freedesktop.DBus.Error.NoReply", EventTimedOut },
        { "org.freedesktop.DBus.Error.Timeout", EventTimedOut },
        { "org.freedesktop.DBus.Error.TimedOut", EventTimedOut },
        { "org.freedesktop.DBus.Error.UnknownMethod", EventNotHandled },
        { "org.freedesktop.DBus.Error.UnknownObject", EventNotHandled },
        { "org.freedesktop.DBus.Error.UnknownInterface", EventNotHandled },
        { "org.freedesktop.DBus.Error.InvalidArgs", EventParameterError },
        { "org.freedesktop.DBus.Error.InvalidSignature", EventParameterError },
        { "org.freedesktop.DBus.Error.Disconnected", EventConnectionInvalid },
        { "org.freedesktop.DBus.Error.NoServer", EventConnectionInvalid },
    } };

} // namespace

QString errorNameFor(const Error &error)
{
    // Codes are compared only within the status domain, as the same number means something else in
    // another. An NSCocoaErrorDomain error with code 3851 therefore travels under the name of
    // EventFailed.
    if (error.domain == QLatin1String(OSStatusErrorDomain)) {
        for (const auto &[code, name] : ErrorNames)
            if (code == error.code)
                return QLatin1String(name);
    }
    return QLatin1String(ErrorNames.back().second);
}

Error errorFromDBus(const QDBusError &error)
{
    return errorFromDBus(error.name(), error.message());
}

Error errorFromDBus(const QString &name, const QString &errorMessage)
{
    // Stays for a name in neither table: 'org.freedesktop.DBus.Error.AccessDenied' becomes
    // EventFailed and keeps its message.
    qint64 code = EventFailed;
    for (const auto &[c, n] : ErrorNames)
        if (name == QLatin1String(n))
            code = c;
    // No name stands in both tables, so the order of the two loops does not matter. A process
    // without the events object answers UnknownObject, which reads the same as having no handler.
    for (const auto &[n, c] : BusErrors)
        if (name == QLatin1String(n))
            code = c;
    // An error without text shows its name instead, so the description is blank only if both are.
    const QString message = errorMessage.isEmpty() ? name : errorMessage;
    return Error(OSStatusErrorDomain, code, message);
}

} // namespace vx::dbus
