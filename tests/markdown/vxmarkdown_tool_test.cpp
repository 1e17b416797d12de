// The vxmarkdown command-line front end.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// The tool is built into the same folder as this test program.
std::string tool_path()
{
    if (const char *bin = std::getenv("VERMILOX_BIN_DIR"))
        return std::string(bin) + "/vxmarkdown";
    // With an error code the call doesn't throw; on failure it returns an empty path and the
    // result is just "vxmarkdown".
    std::error_code error;
    return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "vxmarkdown")
        .string();
}

// The command goes through the shell, so arguments may hold redirections such as "< file". Only
// standard output is captured. The status is the raw value from pclose, which is 0 just when the
// command exits with code 0.
std::string run(const std::string &arguments, int *status)
{
    std::string command = tool_path() + " " + arguments;
    FILE *pipe = popen(command.c_str(), "r");
    std::string output;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    *status = pclose(pipe);
    return output;
}
}

TEST(VxmarkdownTool, ConvertsFileOrStandardInputWithOptions)
{
    ASSERT_TRUE(std::filesystem::exists(tool_path())) << tool_path();
    std::string path = testing::TempDir() + "/vxmarkdown_tool_test.md";
    std::ofstream(path) << "\"Hi\" *there*\n";
    int status = -1;
    EXPECT_EQ(run(path, &status), "<p>&#8220;Hi&#8221; <em>there</em></p>");
    EXPECT_EQ(status, 0);
    // The same file through standard input; with extensions off the quotes stay straight but
    // emphasis still works.
    EXPECT_EQ(run("-e 0 < " + path, &status), "<p>&quot;Hi&quot; <em>there</em></p>");
    EXPECT_EQ(status, 0);
    run("-f 9 " + path + " 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    run("-e x " + path + " 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    run("/nonexistent/file.md 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}

TEST(VxmarkdownTool, ConvertsTextWithNulAndFfBytesToTheEnd)
{
    std::string path = testing::TempDir() + "/vxmarkdown_tool_bytes.md";
    // The explicit length of 15 keeps the text after the NUL, where a plain C string would end.
    std::ofstream(path, std::ios::binary) << std::string("a\n\nb \xff c\0 d\n\ne\n", 15);
    int status = -1;
    // Both odd bytes come out as U+FFFD, EF BF BD in UTF-8. The parser's input window ends at an
    // FF byte, so one that reached it unchanged would cut off the rest.
    EXPECT_EQ(
        run("< " + path, &status), "<p>a</p>\n\n<p>b \xEF\xBF\xBD c\xEF\xBF\xBD d</p>\n\n<p>e</p>");
    EXPECT_EQ(status, 0);
}

// Apostrophes in two rows of a table: with the tool's default extensions every row is its own,
// as it is with none.
TEST(VxmarkdownTool, KeepsEveryTableRowWithApostrophes)
{
    std::string path = testing::TempDir() + "/vxmarkdown_tool_table.md";
    std::ofstream(path) << "| a | b |\n|---|---|\n| x | the suite's files |\n"
                           "| y | the cleaners' actions |\n";
    for (const char *options : { "", "-e 0 " }) {
        int status = -1;
        const std::string html = run(options + path, &status);
        EXPECT_EQ(status, 0);
        std::size_t rows = 0;
        for (std::size_t at = html.find("<tr>"); at != std::string::npos;
             at = html.find("<tr>", at + 1))
            ++rows;
        // The heading row plus two body rows.
        EXPECT_EQ(rows, 3u) << options << html;
        EXPECT_NE(html.find(">y</td>"), std::string::npos) << options << html;
        // A bar left in the output would mean that a table line was written as plain text.
        EXPECT_EQ(html.find("|"), std::string::npos) << options << html;
    }
}
