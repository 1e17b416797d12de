#pragma once
// What the conversion tests share: the extensions the application converts with, the conversion
// as a string, counting in its output, and the cases of table-driven tests, which name their
// tests and show in failure messages by their name.

#include "markdown/markdown.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>

namespace vxmd
{

inline constexpr uint32_t kApp = ext_smart | ext_notes;

// The conversion of a text of a given length (a NUL byte in it is read, not an end).
inline std::string convert(
    std::string_view input, uint32_t extensions = kApp, uint32_t format = format_html)
{
    char *text = markdown_convert_text(input, extensions, format);
    std::string result = text;
    std::free(text);
    return result;
}

// How often what stands in text, overlapping places counted.
inline std::size_t count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Input converted or parsed with the given extensions, and the exact text it must give.
struct text_case {
    const char *name;
    uint32_t extensions;
    const char *input;
    const char *expected;
};

// Input converted with the application's extensions to the given format, and the exact output.
struct format_case {
    const char *name;
    uint32_t format;
    const char *input;
    const char *expected;
};

template <class Case>
concept named_case = requires(const Case &c)
{
    {
        c.name
        } -> std::convertible_to<const char *>;
};

template <named_case Case> void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for named cases.
struct case_name {
    template <named_case Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return info.param.name;
    }
};

} // namespace vxmd
