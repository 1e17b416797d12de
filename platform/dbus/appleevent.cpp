/*
 * Takes single parameters out of an event's map and turns an absent or wrongly typed one into an
 * error the caller can pass on. The error is written only on failure, and only when the caller
 * gave a place for it.
 */
#include "platform/dbus/appleevent.h"

#include <QDBusUnixFileDescriptor>

#include <fcntl.h>

namespace vx
{

std::optional<QByteArray> eventData(const QVariantMap &parameters, Error *error)
{
    const auto it = parameters.constFind(QLatin1String(AppleEvent::DataKey));
    if (it == parameters.cend()) {
        if (error)
            *error = Error(OSStatusErrorDomain, EventParameterMissing,
                QStringLiteral("The event has no 'data' parameter"));
        return std::nullopt;
    }
    // The stored type must match exactly; a text is refused although QVariant could convert it to
    // bytes.
    if (it->userType() != QMetaType::QByteArray) {
        if (error)
            *error = Error(OSStatusErrorDomain, EventCoercionFailed,
                QStringLiteral("The event's 'data' parameter is %1, not bytes")
                    .arg(QString::fromLatin1(it->typeName() ? it->typeName() : "empty")));
        return std::nullopt;
    }
    return it->toByteArray();
}

int eventFile(const QVariantMap &parameters, Error *error, const char *key)
{
    const auto it = parameters.constFind(QLatin1String(key));
    const bool isFile
        = it != parameters.cend() && it->userType() == qMetaTypeId<QDBusUnixFileDescriptor>();
    const int fd = isFile ? it->value<QDBusUnixFileDescriptor>().fileDescriptor() : -1;
    // The map's descriptor closes with its last QDBusUnixFileDescriptor, so the caller gets a
    // duplicate. It is numbered 3 or higher, clear of the standard streams, and is not inherited
    // across exec.
    const int own = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    if (own < 0 && error)
        *error = Error(OSStatusErrorDomain,
            it == parameters.cend() ? EventParameterMissing : EventCoercionFailed,
            it == parameters.cend()
                ? QStringLiteral("The event has no '%1' parameter").arg(QLatin1String(key))
                : QStringLiteral("The event's '%1' parameter is no open file")
                      .arg(QLatin1String(key)));
    return own;
}

} // namespace vx
