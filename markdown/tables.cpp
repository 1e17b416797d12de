// Pipe tables: row groups, rows, cells with column spans, the alignment line and captions.

#include "markdown/parser.h"

namespace vxmd
{

// While a cell's content is parsed, quotes, emphasis and the other paired spans close inside
// the cell or stay literal: the bar ends every text run, a span cannot pass a line end, and
// the failures and look-ahead values of the rules are kept apart from those of running text
// (the same position may be tried again as a paragraph once the table fails).
struct markdown_parser::cell_scope {
    markdown_parser &p;
    // This map starts empty, so the swap in the constructor gives the cell a blank stash, and the
    // swap back drops whatever the cell put there. The memo is handled differently: it is swapped
    // with cell_memo_, a member of the parser, so results recorded in one cell are still there for
    // the next.
    std::unordered_map<uint64_t, stashed_value> outer_stash;
    limited_failures outer_limited;
    explicit cell_scope(markdown_parser &parser)
        : p(parser)
        , outer_limited(parser.cx_.memo_pages)
    {
        p.in_cell_ = true;
        p.cell_depth_ = p.depth_;
        std::swap(p.normal_, p.cell_normal_);
        p.memo_.swap(p.cell_memo_);
        p.stash_.swap(outer_stash);
        p.limited_.swap(outer_limited);
    }
    // Runs on every way out of cell_content, the null return included, so the caller gets its own
    // state back even when no cell was read.
    ~cell_scope()
    {
        p.limited_.swap(outer_limited);
        p.stash_.swap(outer_stash);
        p.memo_.swap(p.cell_memo_);
        std::swap(p.normal_, p.cell_normal_);
        // The flag is cleared, not restored to an earlier value, so two scopes must not be nested.
        p.in_cell_ = false;
    }
    cell_scope(const cell_scope &) = delete;
    cell_scope &operator=(const cell_scope &) = delete;
};

// Reads an optional caption, the head rows, the alignment line and at least one group of body
// rows, then further groups each set off by an empty line. The block counts as a table only if an
// empty line follows it, and that line is left unread.
element *markdown_parser::table_block()
{
    // No table without a vertical bar to come.
    if (next_of(NEXT_BAR) == SIZE_MAX)
        return nullptr;
    return memo(R_TABLE_BLOCK, [&]() -> element * {
        element *list = nullptr;
        element *caption = table_caption();
        // The head needs no end mark of its own: table_row refuses an alignment line, so the group
        // stops right before it.
        element *head = table_row_group();
        if (!head)
            return nullptr;
        head->key = TABLE_HEAD;
        list = cons(head, list);
        element *separator = separator_line();
        if (!separator)
            return nullptr;
        append_list(separator, list);
        element *body = table_row_group();
        if (!body)
            return nullptr;
        list = cons(body, list);
        // Each further group needs an empty line before it. If a caption or something other than
        // rows follows, pos_ goes back to before that empty line, because the check after the loop
        // has to find it again.
        for (;;) {
            std::size_t p = pos_;
            if (!empty_line())
                break;
            std::size_t q = pos_;
            // The caption is only probed here and pos_ is reset at once. It is tried before the
            // rows because a line that reads as a caption must end the table body even if it has a
            // bar in it.
            bool caption_here = table_caption() != nullptr;
            pos_ = q;
            element *group = caption_here ? nullptr : table_row_group();
            if (!group) {
                pos_ = p;
                break;
            }
            list = cons(group, list);
        }
        std::size_t p = pos_;
        element *trailing = table_caption();
        std::size_t q = pos_;
        // A closing caption counts only when an empty line comes after it. Otherwise pos_ returns
        // to the end of the rows, where the empty line must then stand or the whole table fails.
        if (trailing && empty_line()) {
            pos_ = q;
        } else {
            pos_ = p;
            trailing = nullptr;
            if (!empty_line())
                return nullptr;
            pos_ = p;
        }
        // Only the first caption found is kept.
        if (!caption)
            caption = trailing;
        if (caption)
            append_list(caption, list);
        return arena_.make_list(TABLE, list);
    });
}

// Returns null instead of an empty group, which is how table_block tells that no rows follow. The
// result is keyed as a body; the caller changes the key for the head.
element *markdown_parser::table_row_group()
{
    element *list = nullptr;
    while (element *row = table_row())
        list = cons(row, list);
    return list ? arena_.make_list(TABLE_BODY, list) : nullptr;
}

bool markdown_parser::pipe_line()
{
    const std::size_t bar = next_of(NEXT_BAR);
    return bar != SIZE_MAX && bar < line_end_at(pos_);
}

element *markdown_parser::table_row()
{
    std::size_t start = pos_;
    // The alignment line has to be ruled out first, since a line such as "---|---" could also be
    // read as a row with two cells of dashes.
    if (separator_line()) {
        pos_ = start;
        return nullptr;
    }
    if (!pipe_line())
        return nullptr;
    // The leading bar is optional. Left unread, it would be taken by table_cell as an empty first
    // cell.
    ch('|');
    element *list = nullptr;
    while (element *cell = table_cell())
        list = cons(cell, list);
    optional_spaces();
    if (!list || !line_end()) {
        pos_ = start;
        return nullptr;
    }
    return arena_.make_list(TABLE_ROW, list);
}

// Reduces the whole line to one string with a letter per column: "|:--|--:|" gives an l for the
// first column and an r for the second. Any text that is not an alignment form makes the line fail
// and resets pos_.
element *markdown_parser::separator_line()
{
    std::size_t start = pos_;
    if (!pipe_line())
        return nullptr;
    ch('|');
    element *list = nullptr;
    while (element *cell = alignment_cell())
        list = cons(cell, list);
    optional_spaces();
    if (!list || !line_end()) {
        pos_ = start;
        return nullptr;
    }
    element *letters = arena_.concat_string_list(list, false);
    letters->key = TABLE_SEPARATOR;
    return letters;
}

element *markdown_parser::alignment_cell()
{
    std::size_t start = pos_;
    optional_spaces();
    if (peek() == '|') {
        pos_ = start;
        return nullptr;
    }
    std::size_t form_start = pos_;
    // With false, no dash at all is accepted, so "::" is a valid centred column.
    auto dashes = [&](bool at_least_one) {
        std::size_t p = pos_;
        while (ch('-')) { }
        return !at_least_one || pos_ > p;
    };
    // Rejects a form that matched only the beginning of a longer one. For "--:" the form for l
    // stops before the colon and is refused here, so the loop goes on to r.
    auto ends_form = [&] { return peek() != '-' && peek() != ':'; };
    // The six forms in their order, each with its letter.
    const struct {
        char letter;
        int form;
    } forms[] = { { 'L', 0 }, { 'C', 1 }, { 'R', 2 }, { 'l', 3 }, { 'c', 4 }, { 'r', 5 } };
    // The forms with a plus must come first, as ends_form does not look for one: "---+" would
    // otherwise match as l and leave the plus unread.
    for (const auto &f : forms) {
        pos_ = form_start;
        bool ok = false;
        switch (f.form) {
        case 0: // ":"? "-"+ "+"
            ch(':');
            ok = dashes(true) && ch('+');
            break;
        case 1: // ":" "-"* "+" ":"
            ok = ch(':') && dashes(false) && ch('+') && ch(':');
            break;
        case 2: // "-"+ ":" "+"
            ok = dashes(true) && ch(':') && ch('+');
            break;
        case 3: // ":"? "-"+
            ch(':');
            ok = dashes(true);
            break;
        case 4: // ":" "-"* ":"
            ok = ch(':') && dashes(false) && ch(':');
            break;
        case 5: // "-"+ ":"
            ok = dashes(true) && ch(':');
            break;
        }
        if (ok && ends_form()) {
            optional_spaces();
            ch('|');
            return arena_.mk_str(std::string_view(&f.letter, 1));
        }
    }
    pos_ = start;
    return nullptr;
}

element *markdown_parser::table_cell()
{
    std::size_t start = pos_;
    element *cell = nullptr;
    {
        // Spaces followed by a bar are an empty cell. Spaces followed by the line end are no cell,
        // because cell_content then finds nothing and returns null.
        std::size_t p = pos_;
        optional_spaces();
        if (ch('|')) {
            cell = arena_.make_element(TABLE_CELL);
        } else {
            pos_ = p;
            cell = cell_content();
        }
    }
    if (!cell) {
        pos_ = start;
        return nullptr;
    }
    // The cell has already taken its own closing bar, so only extra ones are counted: "a|||" gives
    // a span text of two bars. The span becomes the first child, ahead of the content.
    std::size_t bars = pos_;
    while (ch('|')) { }
    if (pos_ > bars) {
        element *span = arena_.mk_str_key(text(bars, pos_), CELL_SPAN);
        span->next = cell->children;
        cell->children = span;
    }
    return cell;
}

element *markdown_parser::cell_content()
{
    const cell_scope scope(*this);
    std::size_t start = pos_;
    optional_spaces();
    element *list = nullptr;
    for (;;) {
        if (peek() == '|')
            break;
        // A cell's words read as a paragraph's: within the cell the bar is no normal character.
        if (element *t = text_run()) {
            list = cons(t, list);
            continue;
        }
        std::size_t p = pos_;
        int c = peek();
        if (c < 0 || c == '\n' || c == '\r')
            break;
        if (line_end_inline()) {
            pos_ = p;
            break;
        }
        pos_ = p;
        if (text_run()) {
            pos_ = p;
            break;
        }
        // Spaces right before a bar are padding, so the loop stops in front of them and they do
        // not end up in the cell's content.
        optional_spaces();
        bool bar = peek() == '|';
        pos_ = p;
        if (bar)
            break;
        element *value = inline_rule();
        if (!value) {
            pos_ = p;
            break;
        }
        list = add(list, value);
    }
    if (!list) {
        pos_ = start;
        return nullptr;
    }
    optional_spaces();
    // The closing bar may be missing, which lets the last cell of a row end at the line end.
    ch('|');
    return arena_.make_list(TABLE_CELL, list);
}

// Accepts one or two labels alone on a line. In "[Prices][tab]" the first becomes the caption and
// the second its label, stored as the caption's first child.
element *markdown_parser::table_caption()
{
    std::size_t start = pos_;
    element *label = link_label();
    if (!label)
        return nullptr;
    std::size_t label_end = pos_;
    element *second = link_label();
    optional_spaces();
    if (!line_end())
        return unread_label(start, label_end, label);
    label->key = TABLE_CAPTION;
    if (second) {
        second->key = TABLE_LABEL;
        second->next = label->children;
        label->children = second;
    }
    return label;
}

} // namespace vxmd
