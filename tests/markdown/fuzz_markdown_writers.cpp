// libFuzzer target: any bytes, with any extension bits, convert in every output format other
// than HTML without a crash, a sanitizer finding or a fatal report.

#include "markdown/markdown.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool hooked = [] {
        vxmd::markdown_set_fatal_hook([](const char *) { std::abort(); });
        return true;
    }();
    (void)hooked;
    if (size < 2)
        return 0;
    uint32_t extensions = data[0] & 0x7F;
    uint32_t format = vxmd::format_latex + data[1] % vxmd::format_odf_body;
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    char *output = vxmd::markdown_convert_text(text.c_str(), extensions, format);
    std::free(output);
    return 0;
}
