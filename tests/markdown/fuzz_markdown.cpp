// libFuzzer target: any bytes, with any extension bits, convert to HTML without a crash, a
// sanitizer finding or a fatal report.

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
    if (size == 0)
        return 0;
    uint32_t extensions = data[0] & 0x7F;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    char *html = vxmd::markdown_convert_text(text.c_str(), extensions, vxmd::format_html);
    std::free(html);
    return 0;
}
