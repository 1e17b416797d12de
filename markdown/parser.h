#pragma once
// The backtracking parser of the Markdown grammar: ordered choice over rule functions that
// restore the position when they fail. Values are built as the rules match, in the arena of the
// conversion; a value made by a path that later fails is simply never linked into the result.
//
// Two memories keep the work linear: the failure of a rule at a position is remembered (the
// outcome of a rule depends only on where it starts), and a value computed by a look-ahead
// that then discarded it is kept once for the next evaluation of the same rule at the same
// position. Nesting rules fail beyond their nesting limit, so their text stays literal.

#include "markdown/element.h"
#include "markdown/markdown.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vxmd
{

// Byte classes of the grammar (c is a byte value, or -1 at the end of the input).
inline bool is_space_tab(int c)
{
    return c == ' ' || c == '\t';
}
inline bool is_line_end_char(int c)
{
    return c == '\n' || c == '\r';
}
inline bool is_letter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// How reference labels compare an element: by its children, by its kind alone, by its text
// (ignoring ASCII case), or never equal to anything.
enum label_comparison { compare_children, compare_kind, compare_text, compare_never };
inline label_comparison label_comparison_of(int key)
{
    switch (key) {
    case LIST:
    case SINGLE_QUOTED:
    case DOUBLE_QUOTED:
    case EMPHASIS:
    case STRONG:
        return compare_children;
    case SPACE:
    case LINE_BREAK:
    case ELLIPSIS:
    case EM_DASH:
    case EN_DASH:
    case APOSTROPHE:
        return compare_kind;
    case STR:
    case CODE_SPAN:
    case INLINE_HTML:
        return compare_text;
    default:
        // Links, images, math spans, note and citation references.
        return compare_never;
    }
}

// Look-ups into the lists the earlier passes collect. A long document holds thousands of
// references, notes and headings, and every link, note reference and citation looks one up, so
// each list is indexed at its first look-up (and again when the list is replaced).
class collected_index
{
public:
    // The first REFERENCE of references whose label has the same inlines as label_inlines, as
    // match_inlines compares them.
    const element *reference(const element *references, const element *label_inlines);
    // Whether labels holds an element with exactly this text; longest_label bounds the texts
    // worth building for a look-up.
    bool has_label(const element *labels, std::string_view label);
    std::size_t longest_label(const element *labels);
    // The first note of notes whose label is exactly label.
    element *note(element *notes, std::string_view label);

private:
    template <class Index> struct built {
        const element *from = nullptr;
        bool valid = false;
        Index index;
        std::size_t longest = 0;
    };
    built<std::unordered_map<std::string, const element *>> references_;
    built<std::unordered_set<std::string_view>> labels_;
    built<std::unordered_map<std::string_view, element *>> notes_;
    std::string lookup_key_; // kept between look-ups for its memory
};

// The look-up key of a reference label: labels that match_inlines finds equal have equal keys.
// False for a label that matches nothing (it holds a link, an image or a note) and for one whose
// key would be longer than limit.
bool reference_key(const element *inlines, std::size_t limit, std::string *key);

// Memory for failure bits, kept between the many parsers of one conversion (every raw block is
// parsed by a parser of its own).
class memo_page_pool
{
public:
    static constexpr std::size_t kPageBits = 8;
    static constexpr std::size_t kPageSize = std::size_t(1) << kPageBits;
    // A page of kPageSize zeroed masks.
    std::unique_ptr<uint64_t[]> take();
    void give(std::unique_ptr<uint64_t[]> page);

private:
    std::vector<std::unique_ptr<uint64_t[]>> spare_;
};

// The deepest nesting any rule is tried at (kMaxNesting below), as limited_failures stores it.
constexpr int kMaxNestingStored = 100;

// Which rules failed at which positions: one bit per rule and position, in pages that exist
// only where something failed.
class failure_memo
{
public:
    explicit failure_memo(memo_page_pool &pool)
        : pool_(pool)
    {
    }
    failure_memo(const failure_memo &) = delete;
    failure_memo &operator=(const failure_memo &) = delete;
    ~failure_memo();

    bool failed(unsigned rule, std::size_t pos) const
    {
        std::size_t page = pos >> memo_page_pool::kPageBits;
        return page < pages_.size() && pages_[page]
            && (pages_[page][pos & (memo_page_pool::kPageSize - 1)] >> rule) & 1u;
    }
    void mark(unsigned rule, std::size_t pos);
    // Exchanges what two memories hold (both take their pages from the same pool).
    void swap(failure_memo &other) noexcept
    {
        pages_.swap(other.pages_);
        std::swap(forgotten_, other.forgotten_);
    }
    // Gives back the pages of the positions before pos, which the parse will not visit again.
    void forget_before(std::size_t pos);

private:
    memo_page_pool &pool_;
    std::vector<std::unique_ptr<uint64_t[]>> pages_;
    std::size_t forgotten_ = 0; // pages before this one have been given back
};

// Rules that failed at a position because the nesting limit was reached inside them, with the
// shallowest depth they were tried at: an attempt at that depth or deeper fails the same way, a
// shallower one has more room and is tried again. Hostile text records such a failure at most of
// its positions, so the span rules (the first kDenseRules) keep one byte per position in pages
// of the failure memory's pool; the few rules tried only at line starts keep a map.
class limited_failures
{
public:
    static constexpr unsigned kDenseRules = 8;
    explicit limited_failures(memo_page_pool &pool)
        : pool_(pool)
    {
    }
    limited_failures(const limited_failures &) = delete;
    limited_failures &operator=(const limited_failures &) = delete;
    ~limited_failures() { clear(); }

    bool empty() const { return used_.empty() && others_.empty(); }
    // Whether rule at pos failed for the limit when tried at depth or shallower.
    bool failed(unsigned rule, std::size_t pos, int depth) const
    {
        if (rule >= kDenseRules) {
            auto it = others_.find(key(rule, pos));
            return it != others_.end() && depth >= it->second;
        }
        const std::size_t page = pos >> memo_page_pool::kPageBits;
        if (page >= pages_.size() || !pages_[page])
            return false;
        const uint8_t stored = byte(page, rule, pos);
        return stored != 0 && depth >= stored - 1;
    }
    void record(unsigned rule, std::size_t pos, int depth);
    void clear();
    void swap(limited_failures &other) noexcept
    {
        pages_.swap(other.pages_);
        used_.swap(other.used_);
        others_.swap(other.others_);
    }

private:
    static_assert(kMaxNestingStored < 255);
    static uint64_t key(unsigned rule, std::size_t pos) { return (uint64_t(pos) << 6) | rule; }
    uint8_t &byte(std::size_t page, unsigned rule, std::size_t pos) const
    {
        return reinterpret_cast<uint8_t *>(
            pages_[page].get())[(pos & (memo_page_pool::kPageSize - 1)) * kDenseRules + rule];
    }
    memo_page_pool &pool_;
    std::vector<std::unique_ptr<uint64_t[]>> pages_;
    std::vector<std::size_t> used_; // the pages taken, to give back at clear
    std::unordered_map<uint64_t, int> others_;
};

// Everything one conversion parses with: the arena that owns the trees, the extension bits and
// the lists collected by the earlier passes. Nothing of it is shared between conversions.
struct markdown_context {
    element_arena arena;
    uint32_t extensions = 0;
    element *references = nullptr;
    element *notes = nullptr;
    element *labels = nullptr;
    // How many raw-block re-parses enclose the current one (quotes and lists inside quotes
    // and lists); the block rules that nest stop at kMaxBlockNesting.
    int raw_depth = 0;
    // RAW elements holding an HTML block (with ext_process_html): their re-parse must not take
    // the same text as an HTML block again.
    std::unordered_set<const element *> html_raw;
    collected_index index;
    memo_page_pool memo_pages;
};

// How deep spans (emphasis, quotes, link labels, parentheses in addresses) and HTML blocks of one
// tag nest, and how deep quotes, lists, notes and definitions nest. Every level of a block is
// its text parsed once more, and an unclosed span is tried again at every level, so the work
// grows with the depth times the text: beyond these depths (which no document written for
// reading reaches) the markers stay literal text.
constexpr int kMaxNesting = kMaxNestingStored;
constexpr int kMaxBlockNesting = 32;

// Receives the top-level blocks of a document one at a time, in order: the blocks of a heading
// section come one by one after its heading. What a block holds is released when block
// returns, so a long document never has more than one block's tree at a time.
class block_sink
{
public:
    virtual ~block_sink() = default;
    virtual void block(element *b) = 0;
};

// Parse entry points. Each starts with a fresh input window over text (up to its NUL or its
// first byte 255), parses with the extensions and collected lists of the context and returns
// the list its start rule produces.
element *markdown_parse_references(markdown_context &cx, const char *text);
element *markdown_parse_notes(markdown_context &cx, const char *text);
element *markdown_parse_labels(markdown_context &cx, const char *text);
element *markdown_parse_document(markdown_context &cx, const char *text);
element *markdown_parse_block_text(markdown_context &cx, const char *text);
element *markdown_parse_metadata(markdown_context &cx, const char *text);
element *markdown_parse_outline(markdown_context &cx, const char *text);

// The input window of one parse: the text up to its NUL or its first byte 255.
std::string_view markdown_input_window(const char *text);
std::string_view markdown_input_window(std::string_view text);

// Compares two inline lists as reference labels are compared.
bool match_inlines(const element *l1, const element *l2);

// Text gathered from pieces of the input (and a few fixed strings) and joined once, as the raw
// text of a list item, a quote, a note or a definition, or the text of a code block.
class text_pieces
{
public:
    void add(std::string_view piece) { parts_.push_back(piece); }
    std::size_t size() const { return parts_.size(); }
    bool empty() const { return parts_.empty(); }
    // Drops the pieces added after the first count.
    void resize(std::size_t count) { parts_.resize(count); }
    char *join(element_arena &arena, bool add_newline) const;

private:
    std::vector<std::string_view> parts_;
};

class markdown_parser
{
public:
    markdown_parser(markdown_context &cx, std::string_view input);

    std::size_t position() const { return pos_; }
    bool at_end() const { return pos_ >= n_; }

    // Start rules.
    element *reference_pass();
    // Definitions and the blocks skipped between them, collecting the definitions.
    template <class Definition> element *collecting_pass(Definition definition);
    element *note_pass();
    element *label_pass();
    element *document();
    // The document parse, handing each block to sink instead of returning a list.
    void document(block_sink &sink);
    element *block_sequence();
    element *metadata_document();
    element *outline_document();
    // Set for the re-parse of an HTML block's text: no HTML block at the very start.
    void forbid_html_block_at_start() { html_block_barrier_ = true; }

    // Inline and table level.
    element *inlines();
    element *inline_rule();
    element *table_block();

    // Shared lexical rules.
    bool line_end()
    {
        if (pos_ >= n_)
            return false;
        if (s_[pos_] == '\n') {
            ++pos_;
            return true;
        }
        if (s_[pos_] == '\r') {
            ++pos_;
            if (pos_ < n_ && s_[pos_] == '\n')
                ++pos_;
            return true;
        }
        return false;
    }
    bool space_or_tab()
    {
        if (pos_ < n_ && (s_[pos_] == ' ' || s_[pos_] == '\t')) {
            ++pos_;
            return true;
        }
        return false;
    }
    void optional_spaces()
    {
        while (pos_ < n_ && (s_[pos_] == ' ' || s_[pos_] == '\t'))
            ++pos_;
    }
    void space_across_line()
    {
        optional_spaces();
        if (line_end())
            optional_spaces();
    }
    bool empty_line()
    {
        std::size_t start = pos_;
        optional_spaces();
        if (line_end())
            return true;
        pos_ = start;
        return false;
    }
    bool visible_char();
    bool raw_text_line(std::string_view *capture);
    // Where the line that holds p ends (its line end, or the end of input), and where the next
    // line starts.
    std::size_t line_end_at(std::size_t p) const;
    std::size_t line_after(std::size_t p) const;
    element *text_line();
    bool skipped_block();

private:
    enum rule_id : unsigned {
        R_LINK_LABEL,
        R_STRONG_STAR,
        R_STRONG_UNDERSCORE,
        R_EMPHASIS_STAR,
        R_EMPHASIS_UNDERSCORE,
        R_SINGLE_QUOTED,
        R_DOUBLE_QUOTED,
        R_INLINE,
        R_INLINES,
        R_SOURCE_TEXT,
        // Failure of a span's "(!End Inline)* End" tail from a position, whatever opened it.
        T_STRONG_STAR,
        T_STRONG_UNDERSCORE,
        T_EMPHASIS_STAR,
        T_EMPHASIS_UNDERSCORE,
        T_SINGLE_QUOTED,
        T_DOUBLE_QUOTED,
        T_LINK_LABEL,
        T_CODE_1, // T_CODE_1 + n - 1 for a code span opened by n backquotes
        T_CODE_5 = T_CODE_1 + 4,
        R_HEADING,
        R_RULE_LINE,
        R_TABLE_BLOCK,
        R_HTML_TAG_BLOCK, // R_HTML_TAG_BLOCK + tag index for the 32 block tags
        R_LAST = R_HTML_TAG_BLOCK + 32,
    };
    static_assert(R_LAST <= 64);

    struct stashed_value {
        element *value;
        std::size_t end;
    };

    // Runtime.
    int peek() const { return pos_ < n_ ? static_cast<unsigned char>(s_[pos_]) : -1; }
    int peek_at(std::size_t p) const { return p < n_ ? static_cast<unsigned char>(s_[p]) : -1; }
    bool ch(char c)
    {
        if (pos_ < n_ && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool lit(std::string_view t)
    {
        // Most tries fail at the first byte.
        if (pos_ < n_ && s_[pos_] == t[0] && n_ - pos_ >= t.size()
            && std::memcmp(s_ + pos_, t.data(), t.size()) == 0) {
            pos_ += t.size();
            return true;
        }
        return false;
    }
    bool any()
    {
        if (pos_ < n_) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool ext(uint32_t bit) const { return (cx_.extensions & bit) != 0; }
    bool compat() const { return ext(ext_compatibility); }
    std::string_view text(std::size_t begin, std::size_t end) const
    {
        return std::string_view(s_ + begin, end - begin);
    }
    element *str(std::size_t begin, std::size_t end) { return arena_.mk_str(text(begin, end)); }
    element *add(element *list, element *value);
    template <class F> element *memo(unsigned rule, F &&f);
    // Gives back a link label parsed from start to label_end by a rule that then failed: the
    // next rule to try a label there takes it from the stash, and the position returns to start.
    // Returns null, the failed rule's value.
    element *unread_label(std::size_t start, std::size_t label_end, element *label);
    template <class F> bool peek_rule(unsigned rule, F &&f);
    void stash(unsigned rule, std::size_t begin, element *value);
    void restash(unsigned rule, std::size_t begin, std::size_t end, element *value);
    template <class Close>
    bool delimited(
        unsigned tail_rule, bool end_has_inline, bool at_least_one, Close &&close, element *&list);
    // True at the nesting limit. Every true answer is counted: a rule that failed after one
    // failed only for the depth it was tried at, not for good.
    bool nesting_exceeded()
    {
        if (depth_ < kMaxNesting)
            return false;
        ++limit_hits_;
        return true;
    }
    // A delimited span parsed one nesting level deeper, wrapped as an element of `key`.
    template <class Close>
    element *nested_span(
        unsigned tail_rule, int key, bool end_has_inline, bool at_least_one, Close &&close)
    {
        ++depth_;
        element *list = nullptr;
        const bool ok = delimited(tail_rule, end_has_inline, at_least_one, close, list);
        --depth_;
        return ok ? arena_.make_list(key, list) : nullptr;
    }
    // Consumes `text` when it follows and no letter or digit comes after it (a closing
    // delimiter that ends a word); otherwise leaves the position alone.
    bool closes_word(std::string_view text);

    // Characters.
    bool is_special(int c) const { return c >= 0 && special_[c]; }
    bool is_normal(int c) const { return c >= 0 && normal_[c]; }
    static bool is_alphanumeric(int c);
    bool normal_char()
    {
        if (pos_ < n_ && normal_[static_cast<unsigned char>(s_[pos_])]) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Inline rules.
    element *text_run();
    element *math_span();
    element *line_end_inline();
    bool normal_line_end_tail();
    element *normal_line_end();
    element *hash_run();
    // UnderscoreRun or StarRun: four or more of c, or a run of c between spaces.
    bool delimiter_run(char c);
    // "!Run opener !SpaceOrTab !LineEnd" within the nesting limit: the opener of emphasis or
    // strong emphasis, which a run of the same character would leave literal.
    bool span_opens(char c, std::string_view opener);
    element *rule_run();
    element *space_run();
    element *inline_uncached();
    element *strong_star();
    element *strong_underscore();
    element *emphasis_star();
    element *emphasis_underscore();
    element *link_label();
    element *explicit_link();
    element *reference_link();
    element *resolve_reference(
        element *text_label, element *lookup, std::string_view after, element *second_label);
    element *source();
    bool source_text();
    element *title();
    element *image();
    element *auto_link_url();
    element *auto_link_email();
    // The rest of an address in angle brackets: one or more bytes up to ">" on the line; end is
    // where the address ends.
    bool address_end(std::size_t *end);
    element *note_label();
    // The key of a note label or citation key after its opener: one or more bytes up to "]" on
    // the line, and the "]". Fails back to start, where the opener began.
    element *label_key(std::size_t start);
    element *note_reference();
    element *citation_key();
    element *citation_double();
    element *citation_single();
    element *citation_value(element *locator, element *key);
    element *find_note(std::string_view label) const;
    element *code_span();
    bool html_attribute();
    bool block_tag_name(std::string_view *name);
    bool markdown_attribute();
    element *markdown_open_tag();
    bool html_comment();
    bool script_block();
    // A tag name written all in lower case or all in upper case, as lower spells it.
    bool name_in_one_case(std::string_view lower);
    // "<" SpaceAcrossLine name SpaceAcrossLine HtmlAttribute* ">", and
    // "<" SpaceAcrossLine "/" name SpaceAcrossLine ">".
    bool open_tag(std::string_view name);
    bool close_tag(std::string_view name);
    element *raw_html();
    element *entity();
    element *escaped_char();
    element *smart();
    element *single_quoted();
    element *double_quoted();
    element *symbol();

    // Block rules.
    element *block(bool heading_sections);
    element *block_alternative(bool heading_sections);
    element *heading_section();
    element *heading();
    element *setext_heading(char underline, int key);
    bool setext_underline(char c);
    element *atx_heading();
    element *heading_label_text();
    // Inlines up to where one fails or ends (a look-ahead) holds before the next, in reverse
    // order; *any tells whether one matched.
    template <class Ends> element *inlines_until(Ends &&ends, bool *any = nullptr);
    // The optional heading label after a heading's inlines, spaces around it, appended to list.
    element *with_heading_label(element *list);
    // Whether only closing hashes and spaces are left of the line (a look-ahead).
    bool at_closing_hashes();
    bool at_heading_label_end();
    element *plain_block();
    element *paragraph_block();
    void nonindent_space();
    element *standalone_image();
    bool div_open_tag();
    element *html_block_element();
    bool html_tag_block(int tag);
    bool html_tag_open(int tag);
    bool html_tag_close(int tag);
    element *style_element();
    element *metadata_block();
    bool metadata_ahead();
    element *metadata_entry();
    element *meta_key();
    bool meta_key_line();
    bool web_address_ahead();
    element *outline_heading();
    element *outline_plain_block();
    bool indent();
    bool bullet_marker();
    bool enumerator();
    bool list_marker(bool ordered);
    bool list_block(text_pieces &pieces);
    bool list_continuation_block(text_pieces &pieces);
    element *list_item(bool ordered, bool tight);
    element *list_block_rule(bool ordered);
    element *rule_line();
    element *indented_code();
    element *quote_block();
    element *reference_definition();
    element *reference_attributes();
    bool reference_title(std::string_view *title);
    element *raw_note_block();
    element *note_definition();
    // NonindentSpace NoteLabel ":" OptionalSpaces, where notes are parsed: the label.
    element *note_definition_label();
    // (Indent RawNoteBlock)*, consed onto list.
    element *more_raw_note_blocks(element *list);
    element *glossary_note();
    element *definition_list_block();
    bool definition_list_ahead();
    element *term();
    element *definition();
    bool may_nest_raw() const { return cx_.raw_depth < kMaxBlockNesting; }
    element *raw(const text_pieces &pieces, bool add_newline);

    // Table rules.
    element *table_row_group();
    element *table_row();
    bool pipe_line();
    element *separator_line();
    element *alignment_cell();
    element *table_cell();
    element *cell_content();
    element *table_caption();

    markdown_context &cx_;
    element_arena &arena_;
    const char *s_;
    std::size_t n_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    const bool *special_;
    const bool *normal_; // not special, not a space, tab or line end
    failure_memo memo_;
    // Inside a table cell (see cell_scope): the bar is no text there, spans end before the
    // row does, and the rules' failures are remembered apart, since a position parses
    // differently inside a cell than in running text.
    struct cell_scope;
    bool in_cell_ = false;
    int cell_depth_ = 0;
    const bool *cell_normal_;
    failure_memo cell_memo_;
    // Rules that failed at a position only for the depth they were tried at.
    limited_failures limited_;
    unsigned long limit_hits_ = 0;
    std::unordered_map<uint64_t, stashed_value> stash_;
    std::vector<std::size_t> tail_positions_;
    // The first occurrence of a closing mark at or after a position, remembered per kind so
    // that many unclosed openers do not each scan the rest of the text.
    enum closing_kind {
        CLOSE_COMMENT,
        CLOSE_MATH_BRACKET,
        CLOSE_MATH_PAREN,
        CLOSE_SCRIPT,
        CLOSE_STYLE
    };
    struct closing_search {
        std::size_t from = SIZE_MAX;
        std::size_t at = 0;
    };
    closing_search closing_[5];
    // Failed HTML-block bodies, by tag and position: few positions (the tags), far apart.
    std::unordered_set<uint64_t> tag_tail_failures_;
    // The answer of definition_list_ahead for the line starts from..upto.
    struct definitions_ahead {
        std::size_t from = SIZE_MAX;
        std::size_t upto = 0;
        bool found = false;
    };
    definitions_ahead definitions_ahead_;
    bool html_block_barrier_ = false;
    std::size_t find_closing(closing_kind kind);
    // The first occurrence at or after the position of a text that a rule needs to succeed
    // (SIZE_MAX when there is none), remembered like the closing marks.
    enum needed_text { NEXT_BAR, NEXT_LABEL_END };
    closing_search next_[2];
    std::size_t next_of(needed_text what);
    element none_; // the value of a rule that matches without making an element
    block_sink *sink_ = nullptr;
    // Adds a parsed block to list, or hands it to the sink and releases what was made for it
    // since mark.
    element *keep(element *list, element *block, const element_arena::mark_t &mark);
    // Forgets everything kept of the parse so far before the arena is released to mark.
    void release(const element_arena::mark_t &mark);
    // The parse moves past pos for good: the failures of both memories (running text and
    // table cells) before it are given back to the pool.
    void forget_failures_before(std::size_t pos);
};

template <class F> element *markdown_parser::memo(unsigned rule, F &&f)
{
    std::size_t start = pos_;
    if (memo_.failed(rule, start))
        return nullptr;
    if (!limited_.empty() && limited_.failed(rule, start, depth_))
        return nullptr;
    if (!stash_.empty()) {
        auto it = stash_.find((uint64_t(start) << 6) | rule);
        if (it != stash_.end()) {
            stashed_value kept = it->second;
            stash_.erase(it);
            pos_ = kept.end;
            return kept.value;
        }
    }
    const unsigned long hits = limit_hits_;
    // What a failed span made is never linked anywhere unless a look-ahead kept it, so its
    // memory is reused at once: hostile text fails spans over and over.
    const bool reclaim = rule < R_INLINES && stash_.empty();
    const element_arena::mark_t mark = arena_.mark();
    element *value = f();
    if (!value) {
        pos_ = start;
        if (reclaim && stash_.empty())
            arena_.release(mark);
        if (limit_hits_ == hits) {
            memo_.mark(rule, start);
        } else {
            limited_.record(rule, start, depth_);
        }
    }
    return value;
}

template <class F> bool markdown_parser::peek_rule(unsigned rule, F &&f)
{
    std::size_t start = pos_;
    if (!stash_.empty() && stash_.count((uint64_t(start) << 6) | rule))
        return true;
    element *value = f();
    if (!value) {
        pos_ = start;
        return false;
    }
    stash(rule, start, value);
    pos_ = start;
    return true;
}

} // namespace vxmd
