// Keyed unarchiver: any bytes give a value or an error, never a crash; whatever decodes must
// archive again, and archiving what that decodes to must give the same bytes.
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vx;
    LogCapture quiet; // unknown classes are logged
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Error error;
    const QVariant value = KeyedUnarchiver::unarchivedObject(bytes, &error);
    if (!error.isNull())
        return value.isValid() ? (std::abort(), 0) : 0;
    const QByteArray once
        = KeyedArchiver::archivedData(value, PropertyList::Format::Binary, &error);
    if (!error.isNull())
        std::abort();
    const QVariant back = KeyedUnarchiver::unarchivedObject(once, &error);
    if (!error.isNull())
        std::abort();
    if (KeyedArchiver::archivedData(back) != once)
        std::abort();
    return 0;
}
