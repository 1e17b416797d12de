#include "markdown/parser.h"

#include <cstring>

std::string_view markdown_input_window(const char *text)
{
    if (!text)
        return {};
    std::size_t n = 0;
    while (text[n] != '\0' && static_cast<unsigned char>(text[n]) != 0xFF)
        ++n;
    return std::string_view(text, n);
}

markdown_parser::markdown_parser(markdown_context &cx, std::string_view input)
    : cx_(cx)
    , arena_(cx.arena)
    , s_(input.data())
    , n_(input.size())
{
    for (unsigned char c : std::string_view("*_`&[]()<!#\\'\""))
        special_[c] = true;
    if (ext(ext_smart))
        special_['.'] = special_['-'] = true;
    if (ext(ext_notes))
        special_['^'] = true;
}

bool markdown_parser::failure_memo::failed(unsigned rule, std::size_t pos) const
{
    std::size_t page = pos >> kPageBits;
    if (page >= pages_.size() || !pages_[page])
        return false;
    return (pages_[page][pos & ((1u << kPageBits) - 1)] >> rule) & 1u;
}

void markdown_parser::failure_memo::mark(unsigned rule, std::size_t pos)
{
    std::size_t page = pos >> kPageBits;
    if (page >= pages_.size())
        pages_.resize(page + 1);
    if (!pages_[page])
        pages_[page] = std::make_unique<uint64_t[]>(std::size_t(1) << kPageBits);
    pages_[page][pos & ((1u << kPageBits) - 1)] |= uint64_t(1) << rule;
}

bool markdown_parser::ch(char c)
{
    if (pos_ < n_ && s_[pos_] == c) {
        ++pos_;
        return true;
    }
    return false;
}

bool markdown_parser::lit(std::string_view t)
{
    if (n_ - pos_ >= t.size() && std::memcmp(s_ + pos_, t.data(), t.size()) == 0) {
        pos_ += t.size();
        return true;
    }
    return false;
}

bool markdown_parser::any()
{
    if (pos_ < n_) {
        ++pos_;
        return true;
    }
    return false;
}

element *markdown_parser::add(element *list, element *value)
{
    return value == &none_ ? list : cons(value, list);
}

void markdown_parser::stash(unsigned rule, std::size_t begin, element *value)
{
    stash_[(uint64_t(begin) << 6) | rule] = stashed_value { value, pos_ };
}

// Shared lexical rules.

bool markdown_parser::line_end()
{
    if (ch('\n'))
        return true;
    if (ch('\r')) {
        ch('\n');
        return true;
    }
    return false;
}

bool markdown_parser::space_or_tab()
{
    int c = peek();
    if (c == ' ' || c == '\t') {
        ++pos_;
        return true;
    }
    return false;
}

void markdown_parser::optional_spaces()
{
    while (space_or_tab()) { }
}

void markdown_parser::space_across_line()
{
    optional_spaces();
    if (line_end())
        optional_spaces();
}

bool markdown_parser::empty_line()
{
    std::size_t start = pos_;
    optional_spaces();
    if (line_end())
        return true;
    pos_ = start;
    return false;
}

bool markdown_parser::visible_char()
{
    int c = peek();
    if (c < 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r')
        return false;
    ++pos_;
    return true;
}

bool markdown_parser::raw_text_line(std::string_view *capture)
{
    std::size_t start = pos_;
    const void *nl = std::memchr(s_ + pos_, '\n', n_ - pos_);
    const void *cr = std::memchr(
        s_ + pos_, '\r', nl ? static_cast<const char *>(nl) - (s_ + pos_) : n_ - pos_);
    const char *stop = static_cast<const char *>(cr ? cr : nl);
    if (stop) {
        pos_ = stop - s_;
        line_end();
    } else {
        if (pos_ >= n_)
            return false;
        pos_ = n_;
    }
    if (capture)
        *capture = text(start, pos_);
    return true;
}

element *markdown_parser::text_line()
{
    std::string_view line;
    if (!raw_text_line(&line))
        return nullptr;
    return arena_.mk_str(line);
}

bool markdown_parser::skipped_block()
{
    std::size_t start = pos_;
    bool any_line = false;
    for (;;) {
        std::size_t p = pos_;
        if (empty_line()) {
            pos_ = p;
            break;
        }
        if (!raw_text_line(nullptr))
            break;
        any_line = true;
    }
    if (any_line) {
        while (empty_line()) { }
        return true;
    }
    pos_ = start;
    if (!empty_line())
        return false;
    while (empty_line()) { }
    return true;
}
