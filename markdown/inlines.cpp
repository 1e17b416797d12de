// The inline level of the grammar: text runs, spaces and line ends, emphasis, links, images,
// notes and citations, code spans, HTML, entities, escapes and smart typography.

#include "markdown/parser.h"

#include <cstring>
#include <string>

namespace vxmd
{

namespace
{
    // Folds A to Z and compares other bytes as they are, so accented letters must match exactly.
    // If one string is shorter, its terminator differs from the other's byte and the loop ends
    // with false.
    bool equal_ignoring_ascii_case(const char *a, const char *b)
    {
        for (;; ++a, ++b) {
            unsigned char x = *a, y = *b;
            if (x >= 'A' && x <= 'Z')
                x += 32;
            if (y >= 'A' && y <= 'Z')
                y += 32;
            if (x != y)
                return false;
            if (!x)
                return true;
        }
    }
}

// Compares two label lists pair by pair. The kinds must agree first, and the kind then decides
// whether children, text or nothing more is compared.
bool match_inlines(const element *l1, const element *l2)
{
    for (; l1 && l2; l1 = l1->next, l2 = l2->next) {
        if (l1->key != l2->key)
            return false;
        switch (label_comparison_of(l1->key)) {
        case compare_children:
            if (!match_inlines(l1->children, l2->children))
                return false;
            break;
        case compare_kind:
            break;
        case compare_text:
            if (!equal_ignoring_ascii_case(l1->contents.str, l2->contents.str))
                return false;
            break;
        case compare_never:
            // A label holding one of them matches nothing.
            return false;
        }
    }
    // Both lists must run out together, so a label that is merely the beginning of another does
    // not match. Two empty lists do.
    return !l1 && !l2;
}

// stash takes the current position as the end of the value. The position is therefore moved to end
// for the call and put back afterwards.
void markdown_parser::restash(unsigned rule, std::size_t begin, std::size_t end, element *value)
{
    std::size_t here = pos_;
    pos_ = end;
    stash(rule, begin, value);
    pos_ = here;
}

// Rewinds to the start of a label but keeps its parsed value. The next alternative that wants a
// label at this place can take it without parsing it again. Returning null lets the caller fail in
// a single statement.
element *markdown_parser::unread_label(std::size_t start, std::size_t label_end, element *label)
{
    restash(R_LINK_LABEL, start, label_end, label);
    pos_ = start;
    return nullptr;
}

// Finds the next closing marker at or after the position without moving it. The last result per
// kind is kept, so many openers that lack a closer do not each scan the rest of the text.
std::size_t markdown_parser::find_closing(closing_kind kind)
{
    closing_search &cache = closing_[kind];
    // A hit stays right for positions between the search's start and the hit. After a search from
    // 10 that found 50, position 30 reuses it and position 51 searches again. A miss holds for
    // every later position.
    if (cache.from <= pos_ && (cache.at == std::string_view::npos || cache.at >= pos_))
        return cache.at;
    std::string_view all(s_, n_);
    std::size_t at = std::string_view::npos;
    switch (kind) {
    case CLOSE_COMMENT:
        at = all.find("-->", pos_);
        break;
    case CLOSE_MATH_BRACKET:
        // The literal stands for two backslashes and a bracket, three bytes in the text. math_span
        // adds 3 to step past it.
        at = all.find("\\\\]", pos_);
        break;
    case CLOSE_MATH_PAREN:
        at = all.find("\\\\)", pos_);
        break;
    case CLOSE_STYLE:
    case CLOSE_SCRIPT: {
        // close_tag works at pos_, so the position is borrowed for each candidate and restored
        // after the loop. The result is the place of the tag's opening bracket, not its end.
        std::size_t here = pos_;
        for (std::size_t p = all.find('<', here); p != std::string_view::npos;
             p = all.find('<', p + 1)) {
            pos_ = p;
            if (close_tag(kind == CLOSE_SCRIPT ? "script" : "style")) {
                at = p;
                break;
            }
        }
        pos_ = here;
        break;
    }
    }
    cache = closing_search { pos_, at };
    return at;
}

// Same reuse rule as in find_closing, with SIZE_MAX standing for no further occurrence. The search
// runs on the remaining text, so pos_ is added back to make the result absolute.
std::size_t markdown_parser::next_of(needed_text what)
{
    closing_search &cache = next_[what];
    if (cache.from <= pos_ && (cache.at == SIZE_MAX || cache.at >= pos_))
        return cache.at;
    std::string_view rest(s_ + pos_, n_ - pos_);
    std::size_t at = what == NEXT_BAR ? rest.find('|') : rest.find("]:");
    cache = closing_search { pos_, at == std::string_view::npos ? SIZE_MAX : pos_ + at };
    return cache.at;
}

// Bytes from 128 up count as word characters. This keeps an underscore between two non-ASCII
// letters inside the word, although the bytes are not decoded.
bool markdown_parser::is_alphanumeric(int c)
{
    return is_letter(c) || is_digit(c) || c >= 128;
}

// A span's inside, "(!End Inline)* End" (or "+" with at_least_one). With end_has_inline the
// End is "!SpaceOrTab !LineEnd b:Inline Close" and b joins the list; otherwise End is Close
// alone. When End fails at its Close, its Inline is the loop's Inline at the same place, so it
// is used as such instead of being parsed twice. The tail from any position has one outcome
// whatever opened the span, so a failed tail is remembered at every position it passed.
template <class Close>
bool markdown_parser::delimited(
    unsigned tail_rule, bool end_has_inline, bool at_least_one, Close &&close, element *&list)
{
    std::size_t start = pos_;
    // tail_positions_ is a stack shared with the spans parsed inside this one. Entries from base
    // upward are this call's own, and it cuts the stack back to base before returning.
    std::size_t base = tail_positions_.size();
    bool first = true;
    bool matched = false;
    for (;;) {
        // While a first item is still required, closing is not tried. Such a position is not
        // recorded either, because a failure there says nothing about the tail.
        bool tail_position = !(at_least_one && first);
        if (tail_position) {
            // An earlier attempt already got this far and found no end. The outcome would be the
            // same, so the rest is not parsed again.
            if (memo_.failed(tail_rule, pos_))
                break;
            tail_positions_.push_back(pos_);
        }
        std::size_t p = pos_;
        element *value = nullptr;
        if (end_has_inline) {
            int c = peek();
            // An item that begins with a blank or a line end cannot be the last one. In "*a *" the
            // space is read as an item without trying the closer after it, so the second star does
            // not end the emphasis.
            if (!is_space_tab(c) && !is_line_end_char(c)) {
                value = inline_rule();
                if (!value)
                    break;
                std::size_t after = pos_;
                if (tail_position && close()) {
                    list = add(list, value);
                    matched = true;
                    break;
                }
                // The item stays accepted even though the closer did not match, and the loop goes
                // on right behind it.
                pos_ = after;
            } else {
                value = inline_rule();
                if (!value)
                    break;
            }
        } else {
            if (tail_position && close()) {
                matched = true;
                break;
            }
            // A failed closer may have moved the position, so the next item is read from where the
            // closer was tried.
            pos_ = p;
            value = inline_rule();
            if (!value)
                break;
        }
        list = add(list, value);
        first = false;
    }
    // With no end found, every position passed is marked as failed for this rule. Later openers of
    // the same kind then stop at once, which keeps text with many unclosed openers from taking
    // exponential time.
    if (!matched) {
        for (std::size_t i = base; i < tail_positions_.size(); ++i)
            memo_.mark(tail_rule, tail_positions_[i]);
        pos_ = start;
    }
    tail_positions_.resize(base);
    return matched;
}

// Reads a block's inline content up to its end. A line end joins the list if another inline
// follows; a final one is consumed but left out. Returns null with the position unchanged when
// nothing matched.
element *markdown_parser::inlines()
{
    std::size_t start = pos_;
    element *list = nullptr;
    bool matched = false;
    for (;;) {
        std::size_t p = pos_;
        int c = peek();
        bool at_line_end = false;
        if (is_space_tab(c) || is_line_end_char(c)) {
            // A mere lookahead, because a line end needs the extra check below and must not be
            // swallowed by inline_rule. Its value is dropped and the position reset.
            at_line_end = line_end_inline() != nullptr;
            pos_ = p;
        }
        if (!at_line_end) {
            if (element *value = inline_rule()) {
                list = add(list, value);
                matched = true;
                continue;
            }
            pos_ = p;
        }
        if (element *line_end_value = line_end_inline()) {
            // The line end is kept only if more inline content follows, so the list does not
            // finish with a stray newline.
            if (peek_rule(R_INLINE, [&] { return inline_rule(); })) {
                list = add(list, line_end_value);
                matched = true;
                continue;
            }
        }
        pos_ = p;
        break;
    }
    if (!matched) {
        pos_ = start;
        return nullptr;
    }
    // Takes the line end behind the last inline if there is one, so that the block ends after it.
    std::size_t p = pos_;
    if (!line_end_inline())
        pos_ = p;
    return arena_.make_list(LIST, list);
}

element *markdown_parser::inline_rule()
{
    if (!stash_.empty()) {
        // The key packs the position and the rule number together. Six bits are left for the rule,
        // so R_INLINE must stay below 64.
        auto it = stash_.find((uint64_t(pos_) << 6) | R_INLINE);
        if (it != stash_.end()) {
            stashed_value kept = it->second;
            // A stashed value is given out once. Elements are chained into lists, so handing out
            // the same one twice could link it into two places.
            stash_.erase(it);
            pos_ = kept.end;
            return kept.value;
        }
    }
    return inline_uncached();
}

// The ordered choice of inline alternatives. Only the alternatives that can begin with the
// byte at the position are tried, in their order.
element *markdown_parser::inline_uncached()
{
    int c = peek();
    if (c < 0)
        return nullptr;
    // Ordinary text is by far the commonest case and skips the checks below.
    if (is_normal(c))
        return text_run();
    element *v = nullptr;
    // Comes before escaped_char, which starts with the same backslash and would take the pair as
    // an escaped backslash.
    if (c == '\\' && !compat() && (v = math_span()))
        return v;
    bool blank = is_space_tab(c);
    // Comes before space_run, because blanks ahead of a line end belong to it and two of them make
    // a hard break.
    if ((blank || is_line_end_char(c)) && (v = line_end_inline()))
        return v;
    // Comes before the span openers, so a run such as "****" or a star between blanks stays
    // literal text.
    if ((blank || c == '_' || c == '*') && (v = rule_run()))
        return v;
    if (blank)
        return space_run();
    switch (c) {
    case '*':
        // Strong goes first, since its opener also begins with the single star that emphasis looks
        // for.
        if ((v = strong_star()) || (v = emphasis_star()))
            return v;
        break;
    case '_':
        if ((v = strong_underscore()) || (v = emphasis_underscore()))
            return v;
        break;
    case '[':
        // Citations go first. If one fails after reading a label, the label is stashed, so trying
        // the links next costs little.
        if (!compat() && ((v = citation_double()) || (v = citation_single())))
            return v;
        // With notes enabled, link_label refuses a label that starts with '^' or '#', which leaves
        // those to the note reference below.
        if ((v = explicit_link()) || (v = reference_link()))
            return v;
        if (ext(ext_notes) && (v = note_reference()))
            return v;
        break;
    case '!':
        if ((v = image()))
            return v;
        break;
    case '<':
        // A tag with a markdown attribute has to be tried before raw_html, which would accept it
        // too but leave the attribute in.
        if ((v = auto_link_url()) || (v = auto_link_email()) || (v = markdown_open_tag())
            || (v = raw_html()))
            return v;
        break;
    case '`':
        if ((v = code_span()))
            return v;
        break;
    case '&':
        if ((v = entity()))
            return v;
        break;
    case '\\':
        if ((v = escaped_char()))
            return v;
        break;
    default:
        break;
    }
    if (ext(ext_smart) && (v = smart()))
        return v;
    // Reached when no construct matched. The special character becomes ordinary text, so an
    // unmatched opener does not stop the parse.
    return symbol();
}

element *markdown_parser::text_run()
{
    std::size_t start = pos_;
    while (normal_char()) { }
    if (pos_ == start)
        return nullptr;
    element *first = str(start, pos_);
    element *list = first;
    bool several = false;
    for (;;) {
        std::size_t p = pos_;
        for (;;) {
            if (normal_char())
                continue;
            // Underscores inside a word stay in the text if a word character follows the run.
            // "snake_case" becomes "snake" and "_case" with no emphasis, while in "foo_ bar" the
            // underscore is given back.
            if (peek() == '_') {
                std::size_t q = pos_;
                while (ch('_')) { }
                if (is_alphanumeric(peek()))
                    continue;
                pos_ = q;
            }
            break;
        }
        if (pos_ > p) {
            list = cons(str(p, pos_), list);
            several = true;
            continue;
        }
        // An apostrophe between word characters is settled here, before it could open a quotation.
        // "don't" gives "don", an apostrophe and "t".
        if (ext(ext_smart) && peek() == '\'' && is_alphanumeric(peek_at(pos_ + 1))) {
            ++pos_;
            list = cons(arena_.make_element(APOSTROPHE), list);
            several = true;
            continue;
        }
        break;
    }
    // A single piece is returned bare; a list is built only when the word was split.
    return several ? arena_.make_list(LIST, list) : first;
}

element *markdown_parser::math_span()
{
    std::size_t start = pos_;
    // The source has two backslashes before the bracket. This takes the first, and the literals
    // below match the second with its bracket.
    if (!ch('\\'))
        return nullptr;
    // The captured text starts at the second backslash and runs through the whole closer,
    // delimiters included, so the writers must split the delimiters off.
    std::size_t capture = pos_;
    closing_kind kind;
    if (lit("\\["))
        kind = CLOSE_MATH_BRACKET;
    else if (lit("\\("))
        kind = CLOSE_MATH_PAREN;
    else {
        pos_ = start;
        return nullptr;
    }
    std::size_t at = find_closing(kind);
    if (at == std::string_view::npos) {
        pos_ = start;
        return nullptr;
    }
    pos_ = at + 3;
    return arena_.mk_str_key(text(capture, pos_), MATH_SPAN);
}

element *markdown_parser::line_end_inline()
{
    // A span opened in a table cell never runs on into the next row.
    if (in_cell_ && depth_ > cell_depth_)
        return nullptr;
    // Two blanks at the line's end make a hard break. It is tested first because the ordinary line
    // end below skips blanks and would hide it.
    std::size_t start = pos_;
    if (lit("  ") && normal_line_end_tail())
        return arena_.make_element(LINE_BREAK);
    pos_ = start;
    optional_spaces();
    // A line end that finishes the input matches without producing an element. The shared none_ is
    // returned because null would mean no match.
    if (line_end() && pos_ >= n_)
        return &none_;
    pos_ = start;
    return normal_line_end();
}

// Accepts a line end only if the paragraph goes on in the next line. On success the position is at
// the start of that line, otherwise where it was.
bool markdown_parser::normal_line_end_tail()
{
    std::size_t start = pos_;
    optional_spaces();
    if (!line_end()) {
        pos_ = start;
        return false;
    }
    std::size_t after = pos_;
    // A blank line, a quote marker or a heading marker begins something new, so the line end
    // before it does not join the lines.
    bool ends_inlines = empty_line() || peek() == '>' || peek() == '#';
    if (!ends_inlines) {
        pos_ = after;
        // Looks one line further for an underlined heading. In "a", "Title", "===" the line end
        // after "a" is refused, because "Title" belongs to a heading and not to the paragraph.
        if (raw_text_line(nullptr)) {
            if (lit("===")) {
                while (ch('=')) { }
                ends_inlines = line_end();
            } else if (lit("---")) {
                while (ch('-')) { }
                ends_inlines = line_end();
            }
        }
    }
    if (ends_inlines) {
        pos_ = start;
        return false;
    }
    // The lookahead may have moved well into the following lines, so the position is set back to
    // just behind the line end.
    pos_ = after;
    return true;
}

element *markdown_parser::normal_line_end()
{
    if (!normal_line_end_tail())
        return nullptr;
    // The newline is kept as the text of a SPACE element, so the output breaks lines where the
    // source did.
    return arena_.mk_str_key("\n", SPACE);
}

element *markdown_parser::hash_run()
{
    std::size_t start = pos_;
    int count = 0;
    // Takes at most six characters; a seventh stays unread for whatever is parsed next.
    while (count < 6 && ch('#'))
        ++count;
    if (!count) {
        pos_ = start;
        return nullptr;
    }
    // The element key is computed, not looked up: "###" gives 25. Keys 23 to 28 must therefore
    // stay consecutive and in this order.
    return arena_.make_element(22 + count);
}

// Matches four or more of c, or a shorter run with a blank on both sides, as in "a * b". The
// leading blank is consumed and the trailing one is only checked. A failed match restores the
// position.
bool markdown_parser::delimiter_run(char c)
{
    std::size_t start = pos_;
    const char four[] = { c, c, c, c };
    if (lit(std::string_view(four, 4))) {
        while (ch(c)) { }
        return true;
    }
    if (space_or_tab() && ch(c)) {
        while (ch(c)) { }
        if (is_space_tab(peek()))
            return true;
    }
    pos_ = start;
    return false;
}

// Turns such a run into literal text before any span opener looks at it.
element *markdown_parser::rule_run()
{
    std::size_t start = pos_;
    if (delimiter_run('_') || delimiter_run('*'))
        return str(start, pos_);
    return nullptr;
}

// Collapses any number of blanks into a single space.
element *markdown_parser::space_run()
{
    if (!space_or_tab())
        return nullptr;
    optional_spaces();
    return arena_.mk_str_key(" ", SPACE);
}

bool markdown_parser::span_opens(char c, std::string_view opener)
{
    std::size_t start = pos_;
    // A run that counts as literal text opens no span. This check is a lookahead, so the position
    // is reset when it matches.
    if (delimiter_run(c)) {
        pos_ = start;
        return false;
    }
    // The opener must touch its content, so "** a" opens nothing. The position may already be past
    // the opener when a later condition fails, so callers run this inside a memo.
    return lit(opener) && !is_space_tab(peek()) && !is_line_end_char(peek()) && !nesting_exceeded();
}

element *markdown_parser::strong_star()
{
    return memo(R_STRONG_STAR, [&]() -> element * {
        if (!span_opens('*', "**"))
            return nullptr;
        return nested_span(T_STRONG_STAR, STRONG, true, false, [&] { return lit("**"); });
    });
}

// Matches a closer that is not followed by a word character. In "_a_b" the second underscore fails
// here and the span stays open. The position is restored on failure.
bool markdown_parser::closes_word(std::string_view text)
{
    const std::size_t start = pos_;
    if (lit(text) && !is_alphanumeric(peek()))
        return true;
    pos_ = start;
    return false;
}

element *markdown_parser::strong_underscore()
{
    return memo(R_STRONG_UNDERSCORE, [&]() -> element * {
        if (!span_opens('_', "__"))
            return nullptr;
        // Underscore closers must end a word, unlike the star form, which closes wherever its two
        // stars appear.
        return nested_span(
            T_STRONG_UNDERSCORE, STRONG, true, false, [&] { return closes_word("__"); });
    });
}

element *markdown_parser::emphasis_star()
{
    return memo(R_EMPHASIS_STAR, [&]() -> element * {
        if (!span_opens('*', "*"))
            return nullptr;
        return nested_span(T_EMPHASIS_STAR, EMPHASIS, true, false,
            [&] { return !peek_rule(R_STRONG_STAR, [&] { return strong_star(); }) && ch('*'); });
    });
}

element *markdown_parser::emphasis_underscore()
{
    return memo(R_EMPHASIS_UNDERSCORE, [&]() -> element * {
        if (!span_opens('_', "_"))
            return nullptr;
        return nested_span(T_EMPHASIS_UNDERSCORE, EMPHASIS, true, false, [&] {
            // The same rule as for stars, with the added condition that the closer ends a word.
            return !peek_rule(R_STRONG_UNDERSCORE, [&] { return strong_underscore(); })
                && closes_word("_");
        });
    });
}

element *markdown_parser::link_label()
{
    return memo(R_LINK_LABEL, [&]() -> element * {
        if (!ch('['))
            return nullptr;
        // With notes enabled these starts belong to notes and citations. With notes off just the
        // end of the input is refused, and such labels are read as ordinary ones.
        if (ext(ext_notes) ? (peek() == '^' || peek() == '#') : at_end())
            return nullptr;
        if (nesting_exceeded())
            return nullptr;
        // The depth counts towards the nesting limit and lets line_end_inline notice a span opened
        // inside a table cell. It must be lowered again whether or not the label matched.
        ++depth_;
        element *list = nullptr;
        // No item is required, so "[]" matches as an empty label. Callers for which the empty pair
        // has its own meaning test for it beforehand.
        bool ok = delimited(
            T_LINK_LABEL, false, false, [&] { return ch(']'); }, list);
        --depth_;
        return ok ? arena_.make_list(LIST, list) : nullptr;
    });
}

// Reads an address with balanced parentheses: "a(b)c" is taken whole, while a closing parenthesis
// without a partner ends it. The result is true even for empty text, so callers look at the
// position instead.
bool markdown_parser::source_text()
{
    for (;;) {
        int c = peek();
        if (c >= 0 && c != '(' && c != ')' && c != '>' && !is_space_tab(c)
            && !is_line_end_char(c)) {
            ++pos_;
            continue;
        }
        if (c == '(' && !nesting_exceeded()) {
            std::size_t p = pos_;
            ++pos_;
            ++depth_;
            source_text();
            --depth_;
            // Without its partner the opening parenthesis is not part of the address, and the
            // position goes back to just before it.
            if (ch(')'))
                continue;
            pos_ = p;
        }
        return true;
    }
}

element *markdown_parser::source()
{
    std::size_t start = pos_;
    // The bracketed form drops its brackets. If the closing one is missing, the address is read
    // again from the start with the opening bracket as a plain character.
    if (ch('<')) {
        std::size_t begin = pos_;
        source_text();
        std::size_t end = pos_;
        if (ch('>'))
            return str(begin, end);
        pos_ = start;
    }
    source_text();
    return str(start, pos_);
}

element *markdown_parser::title()
{
    for (char quote : { '\'', '"' }) {
        std::size_t start = pos_;
        if (!ch(quote))
            continue;
        std::size_t begin = pos_;
        for (;;) {
            if (peek() == quote) {
                std::size_t p = pos_ + 1;
                while (is_space_tab(peek_at(p)))
                    ++p;
                int after = peek_at(p);
                // A quote closes the title only when blanks and then ')' or a line end follow. The
                // title may thus contain its own quote character: in "a "b" c") the inner two are
                // passed over.
                if (after == ')' || is_line_end_char(after))
                    break;
            }
            if (!any())
                break;
        }
        std::size_t end = pos_;
        if (ch(quote))
            return str(begin, end);
        pos_ = start;
    }
    // A title is optional, so its absence yields an empty string and not a failure.
    return arena_.mk_str("");
}

element *markdown_parser::explicit_link()
{
    std::size_t start = pos_;
    element *label = link_label();
    if (!label)
        return nullptr;
    std::size_t label_end = pos_;
    space_across_line();
    // The label may still be a reference link or a note. It is handed back parsed, so the
    // following alternatives do not repeat the work.
    if (!ch('('))
        return unread_label(start, label_end, label);
    optional_spaces();
    element *src = source();
    space_across_line();
    element *t = title();
    optional_spaces();
    if (!ch(')'))
        return unread_label(start, label_end, label);
    // Inline links carry neither attributes nor an identifier, so print_image writes no id for
    // them.
    return arena_.make_link(label->children, src->contents.str, t->contents.str, nullptr, "");
}

element *markdown_parser::reference_link()
{
    element *a = link_label();
    if (!a)
        return nullptr;
    std::size_t a_end = pos_;
    space_across_line();
    // An empty second pair means that the first label is also the key. It is excluded here because
    // link_label would accept it as an empty label.
    if (!(peek() == '[' && peek_at(pos_ + 1) == ']')) {
        if (element *b = link_label())
            return resolve_reference(a, b, {}, b);
    }
    pos_ = a_end;
    space_across_line();
    // Without the empty pair the blanks behind the label are given back. With it, the blanks and
    // brackets are passed on, to be restored if the reference is unknown.
    if (!lit("[]"))
        pos_ = a_end;
    return resolve_reference(a, a, text(a_end, pos_), nullptr);
}

// Tries the defined references, then the document's own labels, and otherwise rebuilds the source
// as literal text. It does not fail, so a reference link always yields an element once its label
// has parsed.
element *markdown_parser::resolve_reference(
    element *text_label, element *lookup, std::string_view after, element *second_label)
{
    if (const element *r = cx_.index.reference(cx_.references, lookup->children)) {
        // The reference's texts outlive the link and are never changed: shared, not copied.
        element *link = arena_.make_link(text_label->children, "", "", nullptr, "");
        *link->contents.link = *r->contents.link;
        // The copied record brought the definition's label along. The text written at this place
        // must replace it.
        link->contents.link->label = text_label->children;
        return link;
    }
    std::string label;
    // The longest known label limits how much text is turned into a label, so a long bracketed
    // passage is not processed in full just to miss.
    if (!compat() && cx_.labels
        && markdown_label_of_elements(lookup->children, cx_.index.longest_label(cx_.labels), &label)
        && cx_.index.has_label(cx_.labels, label))
        return arena_.make_link(text_label->children, "#" + label, "", nullptr, label);
    // The brackets return as text around the parsed label, so emphasis and links inside an
    // unresolved reference are still formatted.
    element *list = arena_.mk_str("[");
    list = cons(text_label, list);
    list = cons(arena_.mk_str("]"), list);
    if (second_label) {
        list = cons(arena_.mk_str("["), list);
        list = cons(second_label, list);
        list = cons(arena_.mk_str("]"), list);
    } else {
        list = cons(arena_.mk_str(after), list);
    }
    return arena_.make_list(LIST, list);
}

element *markdown_parser::image()
{
    std::size_t start = pos_;
    if (!ch('!'))
        return nullptr;
    // An image is a link behind an exclamation mark, so both link forms are reused and the mark
    // itself is given back if neither matches.
    element *link = explicit_link();
    if (!link)
        link = reference_link();
    if (!link) {
        pos_ = start;
        return nullptr;
    }
    // A resolved link is changed in place and its record kept. An unresolved reference arrives as
    // a list and is handled below.
    if (link->key == LINK) {
        link->key = IMAGE;
        return link;
    }
    // An unresolved reference stays literal text, the "!" included.
    link->children = cons(arena_.mk_str("!"), link->children);
    return link;
}

element *markdown_parser::auto_link_url()
{
    std::size_t start = pos_;
    if (!ch('<'))
        return nullptr;
    std::size_t begin = pos_;
    while (is_letter(peek()))
        ++pos_;
    std::size_t end;
    // Requires a scheme made of letters, "://" and a non-empty rest. Anything else restores the
    // position so that the other readings of '<' can be tried.
    if (pos_ == begin || !lit("://") || !address_end(&end)) {
        pos_ = start;
        return nullptr;
    }
    std::string_view address = text(begin, end);
    return arena_.make_link(arena_.mk_str(address), address, "", nullptr, "");
}

// Reads up to the closing bracket on the same line. The end is stored before the bracket is
// consumed, so it excludes it, and it is also written when the match fails.
bool markdown_parser::address_end(std::size_t *end)
{
    std::size_t rest = pos_;
    while (peek() >= 0 && peek() != '>' && !is_line_end_char(peek()))
        ++pos_;
    *end = pos_;
    return *end > rest && ch('>');
}

element *markdown_parser::auto_link_email()
{
    std::size_t start = pos_;
    if (!ch('<'))
        return nullptr;
    lit("mailto:");
    std::size_t begin = pos_;
    auto local
        = [](int c) { return is_letter(c) || is_digit(c) || c == '-' || c == '+' || c == '_'; };
    while (local(peek()))
        ++pos_;
    std::size_t end;
    if (pos_ == begin || !ch('@') || !address_end(&end)) {
        pos_ = start;
        return nullptr;
    }
    std::string_view address = text(begin, end);
    return arena_.make_link(
        arena_.mk_str(address), "mailto:" + std::string(address), "", nullptr, "");
}

element *markdown_parser::note_label()
{
    std::size_t start = pos_;
    if (!lit("[^") && !lit("[#"))
        return nullptr;
    // Passes the start before the marker, so that a failed key restores the position to the
    // opening bracket.
    return label_key(start);
}

// Reads up to the closing bracket without crossing a line end. An empty key is refused.
element *markdown_parser::label_key(std::size_t start)
{
    std::size_t begin = pos_;
    while (peek() >= 0 && peek() != ']' && !is_line_end_char(peek()))
        ++pos_;
    std::size_t end = pos_;
    if (end == begin || !ch(']')) {
        pos_ = start;
        return nullptr;
    }
    return str(begin, end);
}

element *markdown_parser::find_note(std::string_view label) const
{
    // Without any collected notes there is nothing to look up, and the result is null as for an
    // unknown label.
    return cx_.notes ? cx_.index.note(cx_.notes, label) : nullptr;
}

element *markdown_parser::note_reference()
{
    element *label = note_label();
    if (!label)
        return nullptr;
    if (element *note = find_note(label->contents.str)) {
        element *reference = arena_.make_element(NOTE);
        // The reference shares the note's body and does not copy it, so code that changes a body
        // changes it for every reference to that note.
        reference->children = note->children;
        return reference;
    }
    // An unknown label becomes literal text again, so the reader sees the reference and not a gap.
    return arena_.mk_str("[^" + std::string(label->contents.str) + "]");
}

element *markdown_parser::citation_key()
{
    std::size_t start = pos_;
    if (!lit("[#"))
        return nullptr;
    return label_key(start);
}

// Builds the citation from a key and an optional locator. A found key stores the bare key with the
// note's body as children; an unknown one stores "[#key]", the prefix by which write_citation
// tells them apart.
element *markdown_parser::citation_value(element *locator, element *key)
{
    std::string_view key_text = key->contents.str;
    element *note = find_note(key_text);
    element *citation;
    if (locator)
        locator->key = LOCATOR;
    if (note) {
        citation = arena_.mk_str_key(key_text, CITATION);
        if (locator) {
            // The locator is put in front of the shared note body by linking forward to it. The
            // note's own list is not modified, so other citations can use it as well.
            locator->next = note->children;
            citation->children = locator;
        } else {
            citation->children = note->children;
        }
    } else {
        citation = arena_.mk_str_key("[#" + std::string(key_text) + "]", CITATION);
        if (locator) {
            locator->next = nullptr;
            citation->children = locator;
        }
    }
    std::string label;
    // The limit 8 is the length of "notcited", so a longer locator cannot be that word and need
    // not be turned into a label completely.
    if (locator && markdown_label_of_elements(locator->children, 8, &label) && label == "notcited")
        citation->key = CITATION_UNCITED;
    return citation;
}

element *markdown_parser::citation_double()
{
    std::size_t start = pos_;
    // An empty first pair is left to citation_single, which treats it as no locator.
    if (peek() == '[' && peek_at(pos_ + 1) == ']')
        return nullptr;
    element *label = link_label();
    if (!label)
        return nullptr;
    std::size_t label_end = pos_;
    space_across_line();
    element *key = nullptr;
    if (!(peek() == '[' && peek_at(pos_ + 1) == ']'))
        key = citation_key();
    if (!key)
        return unread_label(start, label_end, label);
    return citation_value(label, key);
}

// Accepts "[][#key]", "[#key][]" and "[#key]", all without a locator. If no empty pair follows the
// key, the blanks behind it are given back.
element *markdown_parser::citation_single()
{
    std::size_t start = pos_;
    if (lit("[]")) {
        space_across_line();
        if (element *key = citation_key())
            return citation_value(nullptr, key);
        pos_ = start;
        return nullptr;
    }
    element *key = citation_key();
    if (!key)
        return nullptr;
    std::size_t p = pos_;
    space_across_line();
    if (!lit("[]"))
        pos_ = p;
    return citation_value(nullptr, key);
}

element *markdown_parser::code_span()
{
    std::size_t start = pos_;
    std::size_t run = 0;
    while (peek_at(pos_ + run) == '`')
        ++run;
    // One to five backquotes can open a span. Each length has its own rule number for remembered
    // failures, counted up from T_CODE_1, so those numbers must stay consecutive: three backquotes
    // give T_CODE_1 + 2.
    if (run == 0 || run > 5)
        return nullptr;
    const unsigned tail_rule = T_CODE_1 + unsigned(run) - 1;
    // Counts the complete run of backquotes and accepts the exact length only. Inside a span
    // opened with two, a single backquote is content.
    auto closing_run = [&] {
        std::size_t count = 0;
        while (peek_at(pos_ + count) == '`')
            ++count;
        if (count != run)
            return false;
        pos_ += count;
        return true;
    };
    pos_ += run;
    optional_spaces();
    std::size_t begin = pos_;
    std::size_t base = tail_positions_.size();
    bool items = false;
    bool failed = false;
    for (;;) {
        // An end is possible after the first item only, so earlier positions are neither checked
        // nor recorded, as in delimited.
        if (items) {
            if (memo_.failed(tail_rule, pos_)) {
                failed = true;
                break;
            }
            tail_positions_.push_back(pos_);
        }
        int c = peek();
        if (c < 0)
            break;
        if (c != '`' && !is_space_tab(c) && !is_line_end_char(c)) {
            while (
                peek() >= 0 && peek() != '`' && !is_space_tab(peek()) && !is_line_end_char(peek()))
                ++pos_;
        } else if (c == '`') {
            std::size_t count = 0;
            while (peek_at(pos_ + count) == '`')
                ++count;
            // A run of the opening length ends the content; shorter or longer ones are taken into
            // it.
            if (count == run)
                break;
            pos_ += count;
        } else {
            // Blanks directly before the closing run are not content. The test looks past them and
            // resets the position, so the code's end is recorded in front of the blanks.
            std::size_t p = pos_;
            optional_spaces();
            bool closes = closing_run();
            pos_ = p;
            if (closes)
                break;
            if (is_space_tab(c)) {
                ++pos_;
            } else {
                line_end();
                std::size_t q = pos_;
                bool blank = empty_line();
                pos_ = q;
                // Code may continue over a line end but not over a blank line, where the attempt
                // stops without a closer.
                if (blank) {
                    pos_ = p;
                    break;
                }
            }
        }
        items = true;
    }
    std::size_t end = pos_;
    bool matched = false;
    if (!failed && items) {
        optional_spaces();
        matched = closing_run();
    }
    if (!matched) {
        // Marks the positions passed, so another opener of this length does not search the same
        // text again.
        for (std::size_t i = base; i < tail_positions_.size(); ++i)
            memo_.mark(tail_rule, tail_positions_[i]);
    }
    tail_positions_.resize(base);
    if (!matched) {
        pos_ = start;
        return nullptr;
    }
    // The text keeps its inner line ends and blanks. Only the blanks next to the two runs were
    // dropped.
    return arena_.mk_str_key(text(begin, end), CODE_SPAN);
}

bool markdown_parser::html_attribute()
{
    std::size_t start = pos_;
    while (is_letter(peek()) || is_digit(peek()) || peek() == '-')
        ++pos_;
    if (pos_ == start)
        return false;
    space_across_line();
    std::size_t p = pos_;
    if (ch('=')) {
        space_across_line();
        bool value = false;
        for (char quote : { '"', '\'' }) {
            std::size_t q = pos_;
            if (ch(quote)) {
                // A quoted value extends to the next matching quote, across line ends if need be.
                // Without one, the position is reset and the unquoted form is tried.
                const void *close = std::memchr(s_ + pos_, quote, n_ - pos_);
                if (close) {
                    pos_ = static_cast<const char *>(close) - s_ + 1;
                    value = true;
                    break;
                }
                pos_ = q;
            }
        }
        if (!value) {
            std::size_t q = pos_;
            // An unquoted value must stop at the closing bracket, or it would swallow the end of
            // the tag.
            while (peek() != '>' && visible_char()) { }
            value = pos_ > q;
        }
        if (!value)
            pos_ = p;
    }
    space_across_line();
    return true;
}

namespace
{
    // The block-level tag names, tried in this order (so "p" is tried before "pre").
    constexpr std::string_view kBlockTagNames[] = { "address", "blockquote", "center", "dir", "div",
        "dl", "fieldset", "form", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "isindex", "menu",
        "noframes", "noscript", "ol", "p", "pre", "table", "ul", "dd", "dt", "frameset", "li",
        "tbody", "td", "tfoot", "th", "thead", "tr", "script" };

    // Compares against the upper-case form of a lower-case name; digits match themselves, so "H1"
    // matches "h1". The caller must make sure that enough bytes are left.
    bool equals_upper(const char *s, std::string_view lower)
    {
        for (std::size_t i = 0; i < lower.size(); ++i) {
            char c = lower[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
            if (s[i] != c)
                return false;
        }
        return true;
    }
}

// Tries all names in lower case, then all in upper case, so a mixed form such as "Div" does not
// match. The length test keeps both comparisons inside the input. The name output is optional.
bool markdown_parser::block_tag_name(std::string_view *name)
{
    for (int upper = 0; upper < 2; ++upper) {
        for (std::string_view tag : kBlockTagNames) {
            if (n_ - pos_ < tag.size())
                continue;
            bool same = upper ? equals_upper(s_ + pos_, tag)
                              : std::memcmp(s_ + pos_, tag.data(), tag.size()) == 0;
            if (same) {
                if (name)
                    *name = text(pos_, pos_ + tag.size());
                pos_ += tag.size();
                return true;
            }
        }
    }
    return false;
}

// Matches the attribute with the double-quoted value 1 only, blanks allowed between its parts.
// Other values restore the position and are read as ordinary attributes.
bool markdown_parser::markdown_attribute()
{
    std::size_t start = pos_;
    if ((lit("markdown") || lit("MARKDOWN"))) {
        space_across_line();
        if (ch('=')) {
            space_across_line();
            if (ch('"')) {
                space_across_line();
                if (ch('1')) {
                    space_across_line();
                    if (ch('"')) {
                        space_across_line();
                        return true;
                    }
                }
            }
        }
    }
    pos_ = start;
    return false;
}

// Recognizes a block tag that carries the markdown attribute and rebuilds it without that
// attribute. A tag without it fails here and is left to raw_html.
element *markdown_parser::markdown_open_tag()
{
    std::size_t start = pos_;
    if (!ch('<'))
        return nullptr;
    space_across_line();
    std::string_view name;
    if (!block_tag_name(&name)) {
        pos_ = start;
        return nullptr;
    }
    space_across_line();
    std::string rebuilt = "<" + std::string(name);
    bool marked = false;
    for (;;) {
        std::size_t a = pos_;
        // Must be tried before html_attribute, which would accept the same text and copy it into
        // the output tag.
        if (markdown_attribute()) {
            marked = true;
            continue;
        }
        if (html_attribute()) {
            std::string_view attribute = text(a, pos_);
            // html_attribute also consumes the blanks behind it. They are trimmed because one
            // space is written before each attribute instead.
            while (!attribute.empty()
                && (is_space_tab(attribute.back()) || is_line_end_char(attribute.back())))
                attribute.remove_suffix(1);
            rebuilt += ' ';
            rebuilt += attribute;
            continue;
        }
        break;
    }
    if (!marked || !ch('>')) {
        pos_ = start;
        return nullptr;
    }
    rebuilt += '>';
    return arena_.mk_str_key(rebuilt, INLINE_HTML);
}

bool markdown_parser::html_comment()
{
    std::size_t start = pos_;
    if (!lit("<!--"))
        return false;
    std::size_t at = find_closing(CLOSE_COMMENT);
    // A comment that is not closed is no comment, and its opening stays available to the other
    // rules.
    if (at == std::string_view::npos) {
        pos_ = start;
        return false;
    }
    pos_ = at + 3;
    return true;
}

// Accepts the name in all lower or all upper case, and advances only on a match.
bool markdown_parser::name_in_one_case(std::string_view lower)
{
    if (lit(lower))
        return true;
    if (n_ - pos_ < lower.size() || !equals_upper(s_ + pos_, lower))
        return false;
    pos_ += lower.size();
    return true;
}

bool markdown_parser::open_tag(std::string_view name)
{
    std::size_t start = pos_;
    if (ch('<')) {
        space_across_line();
        if (name_in_one_case(name)) {
            space_across_line();
            // Attributes are skipped, not kept. The loop ends because a successful html_attribute
            // consumes at least one character of a name.
            while (html_attribute()) { }
            if (ch('>'))
                return true;
        }
    }
    pos_ = start;
    return false;
}

bool markdown_parser::close_tag(std::string_view name)
{
    std::size_t start = pos_;
    if (ch('<')) {
        space_across_line();
        if (ch('/') && name_in_one_case(name)) {
            space_across_line();
            if (ch('>'))
                return true;
        }
    }
    pos_ = start;
    return false;
}

// Takes the script with everything inside it as one piece, so that the code's own brackets and
// stars are not parsed as markup.
bool markdown_parser::script_block()
{
    std::size_t start = pos_;
    if (open_tag("script")) {
        std::size_t at = find_closing(CLOSE_SCRIPT);
        if (at != std::string_view::npos) {
            pos_ = at;
            // find_closing has already verified the tag at this place, so the call serves to move
            // past it.
            close_tag("script");
            return true;
        }
    }
    pos_ = start;
    return false;
}

element *markdown_parser::raw_html()
{
    std::size_t start = pos_;
    // Comments and scripts go first because their content may contain '>'. If a script has no end
    // tag, its opening tag can still match below as a plain tag.
    bool matched = html_comment() || script_block();
    if (!matched && ch('<')) {
        space_across_line();
        ch('/');
        std::size_t name = pos_;
        while (is_letter(peek()) || is_digit(peek()))
            ++pos_;
        if (pos_ > name) {
            space_across_line();
            while (html_attribute()) { }
            // A slash is optional on either side of the name, so opening, closing and self-closing
            // tags take the same path.
            ch('/');
            space_across_line();
            matched = ch('>');
        }
    }
    if (!matched) {
        pos_ = start;
        return nullptr;
    }
    if (ext(ext_filter_html))
        return arena_.make_element(LIST);
    return arena_.mk_str_key(text(start, pos_), INLINE_HTML);
}

// Checks the form only, numeric or named with a closing semicolon, and not whether the name
// exists. The source goes into an INLINE_HTML element, so the HTML writer outputs it without
// escaping the ampersand.
element *markdown_parser::entity()
{
    std::size_t start = pos_;
    if (!ch('&'))
        return nullptr;
    bool matched = false;
    if (ch('#')) {
        if (ch('x') || ch('X')) {
            std::size_t digits = pos_;
            while (is_digit(peek()) || (peek() >= 'a' && peek() <= 'f')
                || (peek() >= 'A' && peek() <= 'F'))
                ++pos_;
            matched = pos_ > digits && ch(';');
        } else {
            std::size_t digits = pos_;
            while (is_digit(peek()))
                ++pos_;
            matched = pos_ > digits && ch(';');
        }
    } else {
        std::size_t name = pos_;
        while (is_letter(peek()) || is_digit(peek()))
            ++pos_;
        matched = pos_ > name && ch(';');
    }
    if (!matched) {
        pos_ = start;
        return nullptr;
    }
    return arena_.mk_str_key(text(start, pos_), INLINE_HTML);
}

element *markdown_parser::escaped_char()
{
    int c = peek_at(pos_ + 1);
    // strchr also finds the string's terminator, so a zero byte needs its own test. At the end of
    // the input c is negative and is rejected before the search.
    if (peek() != '\\' || c < 0 || !std::strchr("!#()*+-.<>[\\]_`{|}", c) || c == 0)
        return nullptr;
    pos_ += 2;
    return str(pos_ - 1, pos_);
}

element *markdown_parser::single_quoted()
{
    return memo(R_SINGLE_QUOTED, [&]() -> element * {
        if (!ch('\'') || is_space_tab(peek()) || is_line_end_char(peek()) || nesting_exceeded())
            return nullptr;
        // A single quote closes only at the end of a word. At least one item is required, so two
        // adjacent quotes are not an empty quotation.
        return nested_span(
            T_SINGLE_QUOTED, SINGLE_QUOTED, false, true, [&] { return closes_word("'"); });
    });
}

element *markdown_parser::double_quoted()
{
    return memo(R_DOUBLE_QUOTED, [&]() -> element * {
        if (!ch('"') || nesting_exceeded())
            return nullptr;
        // A double quote closes wherever it stands, since it has no second role inside words as
        // the apostrophe does.
        return nested_span(T_DOUBLE_QUOTED, DOUBLE_QUOTED, false, true, [&] { return ch('"'); });
    });
}

element *markdown_parser::smart()
{
    const int c = peek();
    if (c != '.' && c != '-' && c != '\'' && c != '"')
        return nullptr;
    if (lit("...") || lit(". . ."))
        return arena_.make_element(ELLIPSIS);
    // The longer dash must be tried first, or "---" would become an en dash followed by a hyphen.
    if (lit("---"))
        return arena_.make_element(EM_DASH);
    if (lit("--"))
        return arena_.make_element(EN_DASH);
    // A hyphen directly before a digit is read as a range, so "10-20" gets an en dash. The digit
    // itself is not consumed.
    if (peek() == '-' && is_digit(peek_at(pos_ + 1))) {
        ++pos_;
        return arena_.make_element(EN_DASH);
    }
    if (peek() == '\'') {
        if (element *quoted = single_quoted())
            return quoted;
    }
    if (peek() == '"') {
        if (element *quoted = double_quoted())
            return quoted;
    }
    // Reached when no quotation could be formed. A lone single quote is then an apostrophe, while
    // a lone double quote falls through to symbol.
    if (ch('\''))
        return arena_.make_element(APOSTROPHE);
    return nullptr;
}

// The last resort of inline_uncached: takes one special character as text, which guarantees
// progress after a failed construct.
element *markdown_parser::symbol()
{
    if (!is_special(peek()))
        return nullptr;
    ++pos_;
    return str(pos_ - 1, pos_);
}

} // namespace vxmd
