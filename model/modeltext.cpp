/*
 * Supplies model texts by passing UTF-8 keys to the string table and UUID requests to
 * StringUtilities.
 */
#include "model/modeltext.h"

#include "common/foundation/stringutilities.h"
#include "platform/core/stringstable.h"

namespace VXModelText
{

QString localized(const char *key)
{
    return vx::localized(QString::fromUtf8(key));
}

QString newUUID()
{
    return StringUtilities::stringWithNewUUID();
}

} // namespace VXModelText
