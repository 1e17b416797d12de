// Property-list reader: any bytes give a value or an error, never a crash; and whatever
// reads must write in both formats and read back to the same encoding.
#include "platform/core/propertylist.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vx::PropertyList;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    vx::Error error;
    const QVariant value = read(bytes, &error);
    if (!value.isValid()) {
        if (error.isNull())
            std::abort();
        return 0;
    }
    for (Format format : { Format::Xml, Format::Binary }) {
        const QByteArray written = write(value, format);
        const QVariant back = read(written);
        if (written.isEmpty() || !back.isValid() || write(back, format) != written)
            std::abort();
    }
    return 0;
}
