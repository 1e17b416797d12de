// .strings parser: any bytes give a table or an error, never a crash.
#include "platform/core/stringstable.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    vx::Error error;
    const std::optional<vx::StringsTable> table = vx::StringsTable::parse(bytes, &error);
    if (!table && error.isNull())
        std::abort();
    return 0;
}
