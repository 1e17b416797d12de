// Find and replace texts as users type them: escape expansion must never read or write past
// the text, whatever the sequences.
#include "common/foundation/stringutilities.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString expanded = StringUtilities::stringByProcessingLiteralCharacters(typed);
    // Every sequence is at least as long as what it stands for.
    if (expanded.size() > typed.size())
        std::abort();
    StringUtilities::linesFromString(typed);
    StringUtilities::stringByTruncatingToLength(typed, qsizetype(size % 16));
    return 0;
}
