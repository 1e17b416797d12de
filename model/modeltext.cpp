#include "model/modeltext.h"

#include "platform/core/stringstable.h"

#include <QUuid>

namespace VXModelText
{

QString localized(const char *key)
{
    return vx::localized(QString::fromUtf8(key));
}

QString newUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace VXModelText
