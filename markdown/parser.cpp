/*
 * Supplies what the Markdown grammar rules run on: the input window, the character tables, the
 * failure memories and the rules that read whole lines. A parser starts from a window and points
 * into shared static tables, while both failure memories and the depth-limited one draw pages from
 * the single pool in the context. Those pages return to the pool when a memory is cleared,
 * destroyed or told the parse has moved on, so the pool must outlive every parser. The line rules
 * move the position only when they match.
 */
#include "markdown/parser.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vxmd
{

std::string_view markdown_input_window(const char *text)
{
    // Null counts as empty text, and the view built from a pointer ends at the NUL.
    return markdown_input_window(std::string_view(text ? text : ""));
}

std::string_view markdown_input_window(std::string_view text)
{
    const void *end = std::memchr(text.data(), 0xFF, text.size());
    return end ? text.substr(0, static_cast<const char *>(end) - text.data()) : text;
}

namespace
{
    // The special and the normal characters, for each choice of the two extensions that add
    // special characters; made once, since every raw block gets a parser of its own.
    struct character_classes {
        bool special[256] = {};
        bool normal[256] = {};
        bool cell_normal[256] = {}; // normal, less the bar that ends a table cell
    };

    const character_classes &classes_for(uint32_t extensions)
    {
        // Built on the first call and shared from then on, so parsers can keep plain pointers into
        // it.
        static const auto tables = [] {
            std::array<character_classes, 4> all {};
            for (int variant = 0; variant < 4; ++variant) {
                character_classes &t = all[variant];
                for (unsigned char c : std::string_view("*_`&[]()<!#\\'\""))
                    t.special[c] = true;
                if (variant & ext_smart)
                    t.special[uint8_t('.')] = t.special[uint8_t('-')] = true;
                if (variant & ext_notes)
                    t.special[uint8_t('^')] = true;
                for (int c = 0; c < 256; ++c)
                    t.normal[c] = !t.special[c] && c != ' ' && c != '\t' && c != '\n' && c != '\r';
                std::copy(std::begin(t.normal), std::end(t.normal), std::begin(t.cell_normal));
                t.cell_normal[uint8_t('|')] = false;
            }
            return all;
        }();
        // The masked extension bits are the index itself, so both flags must lie within the two
        // lowest bits to stay inside the four tables.
        return tables[extensions & (ext_smart | ext_notes)];
    }
}

// The input is not copied: the text behind the view must stay alive as long as the parser.
markdown_parser::markdown_parser(markdown_context &cx, std::string_view input)
    : cx_(cx)
    , arena_(cx.arena)
    , s_(input.data())
    , n_(input.size())
    , special_(classes_for(cx.extensions).special)
    , normal_(classes_for(cx.extensions).normal)
    , memo_(cx.memo_pages)
    , cell_normal_(classes_for(cx.extensions).cell_normal)
    , cell_memo_(cx.memo_pages)
    , limited_(cx.memo_pages)
{
}

std::unique_ptr<uint64_t[]> memo_page_pool::take()
{
    if (spare_.empty())
        return std::make_unique<uint64_t[]>(kPageSize);
    std::unique_ptr<uint64_t[]> page = std::move(spare_.back());
    spare_.pop_back();
    // A reused page still holds old failure bits, which would make rules fail where they were
    // never tried.
    std::memset(page.get(), 0, kPageSize * sizeof(uint64_t));
    return page;
}

void memo_page_pool::give(std::unique_ptr<uint64_t[]> page)
{
    // Enough for the window of positions a streaming parse keeps.
    if (spare_.size() < 256)
        spare_.push_back(std::move(page));
}

failure_memo::~failure_memo()
{
    // Pages below forgotten_ have already gone back to the pool.
    for (std::size_t i = forgotten_; i < pages_.size(); ++i)
        if (pages_[i])
            pool_.give(std::move(pages_[i]));
}

void failure_memo::mark(unsigned rule, std::size_t pos)
{
    std::size_t page = pos >> memo_page_pool::kPageBits;
    if (page >= pages_.size())
        pages_.resize(page + 1);
    if (!pages_[page])
        pages_[page] = pool_.take();
    // Position 300 lands in page 1, slot 44; the rule number picks the bit, so it must be below
    // 64.
    pages_[page][pos & (memo_page_pool::kPageSize - 1)] |= uint64_t(1) << rule;
}

void failure_memo::forget_before(std::size_t pos)
{
    // Only whole pages go: for position 600, pages 0 and 1 are returned, and page 2 stays because
    // it also covers later positions.
    const std::size_t first_kept = std::min(pos >> memo_page_pool::kPageBits, pages_.size());
    for (; forgotten_ < first_kept; ++forgotten_)
        if (pages_[forgotten_])
            pool_.give(std::move(pages_[forgotten_]));
}

void limited_failures::record(unsigned rule, std::size_t pos, int depth)
{
    if (rule >= kDenseRules) {
        auto [it, added] = others_.try_emplace(key(rule, pos), depth);
        if (!added && depth < it->second)
            it->second = depth;
        return;
    }
    const std::size_t page = pos >> memo_page_pool::kPageBits;
    if (page >= pages_.size())
        pages_.resize(page + 1);
    if (!pages_[page]) {
        pages_[page] = pool_.take();
        used_.push_back(page);
    }
    uint8_t &stored = byte(page, rule, pos);
    // Stored as depth plus one, since zero means no failure: depth 100 becomes 101, and failed()
    // subtracts the one again. The cap keeps the sum within a byte.
    const uint8_t value = uint8_t(std::min(depth, 254) + 1);
    if (stored == 0 || value < stored)
        stored = value;
}

void limited_failures::clear()
{
    for (std::size_t page : used_)
        pool_.give(std::move(pages_[page]));
    used_.clear();
    pages_.clear();
    others_.clear();
}

char *text_pieces::join(element_arena &arena, bool add_newline) const
{
    std::size_t length = add_newline ? 1 : 0;
    for (std::string_view part : parts_)
        length += part.size();
    char *joined = static_cast<char *>(arena.allocate(length + 1, 1));
    char *at = joined;
    for (std::string_view part : parts_) {
        if (!part.empty())
            std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    if (add_newline)
        *at++ = '\n';
    *at = '\0';
    return joined;
}

element *markdown_parser::add(element *list, element *value)
{
    return value == &none_ ? list : cons(value, list);
}

void markdown_parser::stash(unsigned rule, std::size_t begin, element *value)
{
    // The current position is saved as the end of the value, so call this before moving back to
    // begin. The rule fills the low six bits of the key.
    stash_[(uint64_t(begin) << 6) | rule] = stashed_value { value, pos_ };
}

// Shared lexical rules.

bool markdown_parser::visible_char()
{
    int c = peek();
    if (c < 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r')
        return false;
    ++pos_;
    return true;
}

std::size_t markdown_parser::line_end_at(std::size_t p) const
{
    const void *nl = std::memchr(s_ + p, '\n', n_ - p);
    // The search for a carriage return stops at the line feed, so the earlier of the two wins: in
    // "a\r\nb" the line ends at 1.
    const void *cr
        = std::memchr(s_ + p, '\r', nl ? static_cast<const char *>(nl) - (s_ + p) : n_ - p);
    const char *stop = static_cast<const char *>(cr ? cr : nl);
    return stop ? stop - s_ : n_;
}

std::size_t markdown_parser::line_after(std::size_t p) const
{
    p = line_end_at(p);
    // The increment happens for a lone line feed too; a line feed after a carriage return is then
    // skipped as part of the same line end.
    if (p < n_ && s_[p++] == '\r' && p < n_ && s_[p] == '\n')
        ++p;
    return p;
}

bool markdown_parser::raw_text_line(std::string_view *capture)
{
    std::size_t start = pos_;
    // Fails only at the end of input, so a last line without a line end still matches and loops
    // over lines finish.
    if (pos_ >= n_)
        return false;
    pos_ = line_after(pos_);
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
            // The blank line is put back so that the loop below takes the whole run of blank
            // lines.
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
    // No text line came first: the block is then a run of blank lines, or the rule fails at the
    // end of input.
    pos_ = start;
    if (!empty_line())
        return false;
    while (empty_line()) { }
    return true;
}

} // namespace vxmd
