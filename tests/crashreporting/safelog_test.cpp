/*
 * Captures what FLGSafeLogErrno() writes to standard error and compares it, byte for byte, with
 * the expected line.
 */
#include "crashreporting/flgsafe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{

// What the crash path writes to standard error while it runs.
template <typename Write> std::string standardErrorOf(Write write)
{
    // The descriptor itself is swapped, so output that bypasses the stdio streams is caught as
    // well.
    std::FILE *capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    write();
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text(256, '\0');
    // The duplicated descriptor shares its file offset with capture, so after the write it stands
    // at the end of the text.
    std::rewind(capture);
    text.resize(std::fread(text.data(), 1, text.size(), capture));
    std::fclose(capture);
    return text;
}

TEST(FLGSafeLog, FailuresOfTheCrashPathCarryTheirNumbers)
{
    // A subject of -1 leaves the number out; an error of 0 is still printed.
    const struct {
        const char *text;
        int64_t subject;
        int error;
        const char *written;
    } cases[] = {
        { "Unable to install handler for signal", 11, EINVAL,
            "Unable to install handler for signal 11: errno 22\n" },
        { "[Allocator] Mapping failed", -1, ENOMEM, "[Allocator] Mapping failed: errno 12\n" },
        { "Unable to setup stack", -1, 0, "Unable to setup stack: errno 0\n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(standardErrorOf([&] { FLGSafeLogErrno(c.text, c.subject, c.error); }), c.written);
}

} // namespace
