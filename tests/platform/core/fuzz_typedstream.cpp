// Typed-stream colour reader: any bytes give a colour or an error, never a crash; a colour
// that reads writes bytes that read back and write the same again.
#include "platform/core/typedstream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vx;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Error error;
    const std::optional<Color> color = TypedStream::readColor(bytes, &error);
    if (!color)
        return error.isNull() ? (std::abort(), 0) : 0;
    const QByteArray written = TypedStream::writeColor(*color);
    const std::optional<Color> back = TypedStream::readColor(written);
    if (!back || TypedStream::writeColor(*back) != written)
        std::abort();
    return 0;
}
