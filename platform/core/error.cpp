/*
 * Builds the text shown for an error, preferring a description carried in its details, and the
 * stored text of an exception.
 */
#include "platform/core/error.h"

namespace vx
{

QString Error::localizedDescription() const
{
    const QString description = userInfo.value(QLatin1String(LocalizedDescriptionKey)).toString();
    if (!description.isEmpty())
        return description;
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)")
        .arg(domain)
        .arg(code);
}

// m_what is made from the members, since the parameters are already moved from.
Exception::Exception(QString name, QString reason, QVariantMap userInfo)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
    , m_userInfo(std::move(userInfo))
    , m_what((m_name + QStringLiteral(": ") + m_reason).toStdString())
{
}

} // namespace vx
