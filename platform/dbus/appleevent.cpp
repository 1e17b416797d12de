#include "platform/dbus/appleevent.h"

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
    if (it->userType() != QMetaType::QByteArray) {
        if (error)
            *error = Error(OSStatusErrorDomain, EventCoercionFailed,
                QStringLiteral("The event's 'data' parameter is %1, not bytes")
                    .arg(QString::fromLatin1(it->typeName() ? it->typeName() : "empty")));
        return std::nullopt;
    }
    return it->toByteArray();
}

} // namespace vx
