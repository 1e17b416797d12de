// The block level of the grammar and the start rules of the parse passes.
//
// Lists, block quotes, notes and definitions keep their text as RAW elements (pieces separated
// by the byte 0x01) that the raw-block pass parses again as blocks. The rules written here from
// their prose description:
//
//   Indent                 <- "\t" / "    "
//   BulletMarker           <- !RuleLine NonindentSpace [+*-] SpaceOrTab+
//   Enumerator             <- NonindentSpace [0-9]+ "." SpaceOrTab+
//   ListBlock              <- !EmptyLine TextLine ListBlockLine*
//   ListBlockLine          <- !EmptyLine !(Indent? (BulletMarker / Enumerator)) !RuleLine
//                             Indent? TextLine
//   ListContinuationBlock  <- <EmptyLine*> {the lines, or "\001" when none} (Indent ListBlock)+
//   TightListItem          <- Marker ListBlock (!EmptyLine ListContinuationBlock)*
//                             !ListContinuationBlock
//   LooseListItem          <- Marker ListBlock ListContinuationBlock*   {text + "\n\n"}
//   TightList              <- TightListItem+ EmptyLine* !(BulletMarker / Enumerator)
//   LooseList              <- (LooseListItem EmptyLine*)+
//   BulletListBlock        <- &BulletMarker (TightList / LooseList)     (Marker = BulletMarker)
//   OrderedListBlock       <- &Enumerator (TightList / LooseList)       (Marker = Enumerator)
//   RuleLine               <- NonindentSpace C (SpaceOrTab* C){2,} OptionalSpaces LineEnd
//                             EmptyLine+                  for one C of "*", "-", "_"
//   IndentedCode           <- ({"\n"} EmptyLine)* (!EmptyLine Indent TextLine)+ ... repeated
//   QuoteBlock             <- (">" " "? RawTextLine (!">" !EmptyLine RawTextLine)*
//                              ({"\n"} EmptyLine)*)+
//   ReferenceDefinition    <- NonindentSpace !"[]" LinkLabel ":" SpaceAcrossLine VisibleChar+
//                             (SpaceAcrossLine RefTitle)? Attribute* EmptyLine+
//   RefTitle               <- Q (!(Q' End) !LineEnd .)* Q' End?   for Q Q' = '' "" ()
//                             End <- OptionalSpaces LineEnd / SpaceOrTab+ [A-Za-z0-9]+ "="
//   Attribute              <- SpaceAcrossLine [A-Za-z0-9]+ "=" ('"' (!'"' .)* '"' / [A-Za-z0-9.]+)
//   RawNoteBlock           <- (!EmptyLine Indent? TextLine)+ EmptyLine*       {joined + "\n"}
//   NoteDefinition         <- NonindentSpace NoteLabel ":" OptionalSpaces RawNoteBlock
//                             (Indent RawNoteBlock)*
//   GlossaryNote           <- NonindentSpace NoteLabel ":" OptionalSpaces "glossary:"
//                             OptionalSpaces <(!LineEnd !"(" .)+> ("(" <(!")" !LineEnd .)*> ")")?
//                             OptionalSpaces LineEnd RawNoteBlock (Indent RawNoteBlock)*
//   DefinitionListBlock    <- (Term+ Definition+ EmptyLine*)+
//   Term                   <- !EmptyLine !":" (!(OptionalSpaces LineEnd) Inline)+
//                             OptionalSpaces LineEnd
//   Definition             <- ({"\n"} EmptyLine)* ":" SpaceOrTab RawTextLine
//                             (!":" !EmptyLine RawTextLine)* ({"\n"} EmptyLine)?
//                             (Indent TextLine)*
//   HtmlTagBlock(t)        <- Open(t) (HtmlTagBlock(t) / !Close(t) .)* Close(t)

#include "markdown/parser.h"

#include <cstring>
#include <string>

namespace vxmd
{

namespace
{
    // The tags that open an HTML block, in the order they are tried.
    constexpr std::string_view kHtmlBlockTags[]
        = { "address", "blockquote", "center", "dir", "div", "dl", "fieldset", "form", "h1", "h2",
              "h3", "h4", "h5", "h6", "menu", "noframes", "noscript", "ol", "p", "pre", "table",
              "ul", "dd", "dt", "frameset", "li", "tbody", "td", "tfoot", "th", "thead", "tr" };
    // The number is relied on elsewhere: html_block_element() tries tags 0 to 31, and
    // html_tag_block() packs the tag into five bits beside the position. The order matters as
    // well, since div_open_tag() names its tag by index.
    static_assert(std::size(kHtmlBlockTags) == 32);

}

// Start rules.

element *markdown_parser::document()
{
    // Steps over a UTF-8 byte order mark. The result is not looked at, because a text without one
    // is parsed in the same way.
    lit("\xEF\xBB\xBF");
    element *list = nullptr;
    bool metadata = false;
    // Metadata is tried once, before the first block. Further down, a line such as "Note: x" is
    // ordinary text.
    if (!compat() && metadata_ahead()) {
        const element_arena::mark_t mark = arena_.mark();
        if (element *m = metadata_block()) {
            list = keep(list, m, mark);
            metadata = true;
        }
    }
    for (;;) {
        // Taken before the block is parsed, so that with a sink keep() can release what the block
        // and its failed attempts made.
        const element_arena::mark_t mark = arena_.mark();
        element *b = block(true);
        if (!b)
            break;
        list = keep(list, b, mark);
    }
    // Closes a document that began with metadata. With a sink it goes out as the last block, after
    // the rest of the text.
    if (metadata)
        list = keep(list, arena_.make_element(DOCUMENT_END), arena_.mark());
    return reverse_list(list);
}

// Same parse, but with sink_ set keep() hands the blocks out one at a time and the list stays
// empty, so the result of document() is dropped. sink_ is cleared afterwards, as keep() chooses
// its mode by it.
void markdown_parser::document(block_sink &sink)
{
    sink_ = &sink;
    document();
    sink_ = nullptr;
}

// Without a sink the block joins the list. With one it is delivered, and then everything made
// since the mark is released, so a sink that needs the block after its block() call has returned
// must copy it. The unchanged list is returned in that case.
element *markdown_parser::keep(element *list, element *block, const element_arena::mark_t &mark)
{
    if (!sink_)
        return add(list, block);
    // none_ is what heading_section() returns when its parts have been delivered already; there is
    // nothing left to hand over, but the clean-up below still applies.
    if (block != &none_) {
        stash_.clear();
        block->next = nullptr;
        sink_->block(block);
    }
    release(mark);
    // Once a block is delivered the parse does not go back before pos_, so failures remembered for
    // earlier positions serve no further look-up.
    forget_failures_before(pos_);
    limited_.clear();
    return list;
}

void markdown_parser::forget_failures_before(std::size_t pos)
{
    memo_.forget_before(pos);
    cell_memo_.forget_before(pos);
}

// Goes back to the mark. Whatever holds pointers to elements has to be emptied before the arena
// takes their storage back, so the order of the steps matters.
void markdown_parser::release(const element_arena::mark_t &mark)
{
    // Values kept for a later look-up may have been made since the mark.
    stash_.clear();
    // This set holds the RAW elements made in html_block_element() by address. An address left in
    // it after the release could later belong to an unrelated element.
    cx_.html_raw.clear();
    arena_.release(mark);
}

// Plain sequence of blocks, without a look for metadata and without keep(), so the whole list is
// built in memory.
element *markdown_parser::block_sequence()
{
    lit("\xEF\xBB\xBF");
    element *list = nullptr;
    while (element *b = block(true))
        list = add(list, b);
    return reverse_list(list);
}

// Tries for metadata at each block start, stepping over a block where there is none, so entries
// further down the text are collected too. Ends when skipped_block() cannot move on.
element *markdown_parser::metadata_document()
{
    element *list = nullptr;
    for (;;) {
        if (element *metadata = metadata_block()) {
            list = cons(metadata, list);
            continue;
        }
        if (!skipped_block())
            break;
    }
    return arena_.make_list(LIST, list);
}

// Builds a shallow outline: each heading opens a section that takes the plain blocks up to the
// next heading. Text before the first heading stays at the top level. Sections do not nest by
// level; the key of the heading tells the level.
element *markdown_parser::outline_document()
{
    element *list = nullptr;
    if (metadata_ahead()) {
        if (element *metadata = metadata_block())
            list = cons(metadata, list);
    }
    for (;;) {
        std::size_t p = pos_;
        while (empty_line()) { }
        if (element *head = outline_heading()) {
            element *section = cons(head, nullptr);
            for (;;) {
                std::size_t q = pos_;
                while (empty_line()) { }
                std::size_t r = pos_;
                // Used as a look-ahead. pos_ goes back to r, and when a heading is there the
                // section ends and the outer loop parses that heading as the start of the next
                // one.
                bool next_heading = outline_heading() != nullptr;
                pos_ = r;
                element *plain = next_heading ? nullptr : outline_plain_block();
                if (!plain) {
                    // Gives back the empty lines as well, so the section ends right after its last
                    // block. The outer loop skips them again.
                    pos_ = q;
                    break;
                }
                section = cons(plain, section);
            }
            list = cons(arena_.make_list(HEADING_SECTION, section), list);
            continue;
        }
        if (element *plain = outline_plain_block()) {
            list = cons(plain, list);
            continue;
        }
        pos_ = p;
        break;
    }
    return reverse_list(list);
}

// The passes keep only what they collect: what a failed attempt made is released at once, and
// the parse moves only forward.
template <class Definition> element *markdown_parser::collecting_pass(Definition definition)
{
    element *list = nullptr;
    for (;;) {
        forget_failures_before(pos_);
        const element_arena::mark_t mark = arena_.mark();
        if (element *d = definition()) {
            list = cons(d, list);
            continue;
        }
        release(mark);
        // Steps over a block the pass does not collect. Without this step the pass would end at
        // the first ordinary paragraph and miss the definitions after it.
        if (!skipped_block())
            break;
    }
    return reverse_list(list);
}

element *markdown_parser::reference_pass()
{
    return collecting_pass([&] { return reference_definition(); });
}

element *markdown_parser::note_pass()
{
    return collecting_pass([&] {
        // The glossary form is tried first because note_definition() would accept it too: a label
        // followed by ": glossary: Maple" would become a note whose text begins with "glossary:".
        element *note = glossary_note();
        return note ? note : note_definition();
    });
}

element *markdown_parser::label_pass()
{
    element *list = nullptr;
    for (;;) {
        while (empty_line()) { }
        forget_failures_before(pos_);
        // Only the label is kept of a heading or a table.
        const element_arena::mark_t mark = arena_.mark();
        std::string label;
        bool labelled = false;
        if (element *h = heading()) {
            element *first = h->children;
            // An explicit label is the first child of its heading, put there by
            // with_heading_label(). Without one, the label is worked out from the heading's own
            // content.
            label = first && first->key == HEADING_LABEL ? label_from_text(first->contents.str)
                                                         : markdown_label_of_elements(h->children);
            labelled = true;
        } else if (element *t = table_block()) {
            element *caption = t->children;
            // A table without a caption leaves labelled false. It is stepped over and adds nothing
            // to the list.
            if (caption && caption->key == TABLE_CAPTION) {
                element *first = caption->children;
                label = first && first->key == TABLE_LABEL
                    ? markdown_label_of_elements(first->children)
                    : markdown_label_of_elements(caption->children);
                labelled = true;
            }
        } else {
            release(mark);
            if (!skipped_block())
                break;
            continue;
        }
        // The label is in a std::string by now, so the parsed heading or table can go. Its element
        // is made after the release; made before, it would be released with the rest.
        release(mark);
        if (labelled)
            list = cons(arena_.mk_str(label), list);
    }
    // Not reversed, unlike the lists of the other passes: the last label of the text comes first.
    return list;
}

// Blocks.

element *markdown_parser::block(bool heading_sections)
{
    // Remembered from before the empty lines, so that a caller whose block fails finds pos_ where
    // it was.
    std::size_t start = pos_;
    while (empty_line()) { }
    if (element *b = block_alternative(heading_sections))
        return b;
    pos_ = start;
    return nullptr;
}

// The first alternative that matches wins, so the order is part of the grammar. Paragraph and
// plain text stand at the end because they take inline text of any kind and would swallow the more
// special forms.
element *markdown_parser::block_alternative(bool heading_sections)
{
    if (at_end())
        return nullptr;
    element *v = nullptr;
    if ((v = quote_block()) || (v = indented_code()))
        return v;
    // Glossary entries come before notes for the same reason as in note_pass(): the note rule
    // would match them.
    if (!compat() && ((v = definition_list_block()) || (v = glossary_note())))
        return v;
    if ((v = note_definition()) || (v = reference_definition()) || (v = rule_line()))
        return v;
    // heading_section() asks for its own content with false, so sections follow one another and do
    // not nest.
    if (heading_sections && (v = heading_section()))
        return v;
    if ((v = list_block_rule(true)) || (v = list_block_rule(false)) || (v = html_block_element())
        || (v = style_element()))
        return v;
    if (!compat() && ((v = table_block()) || (v = standalone_image())))
        return v;
    // Looks for an opening div tag after optional spaces. If there is one, the text is kept from
    // becoming a paragraph and goes to plain_block() instead.
    std::size_t p = pos_;
    optional_spaces();
    bool div = div_open_tag();
    pos_ = p;
    if (!div && (v = paragraph_block()))
        return v;
    return plain_block();
}

element *markdown_parser::heading_section()
{
    element_arena::mark_t mark = arena_.mark();
    element *h = heading();
    if (!h)
        return nullptr;
    // With a sink this delivers the heading at once and returns null, so the section is not held
    // in memory while its blocks are parsed.
    element *list = keep(nullptr, h, mark);
    for (;;) {
        std::size_t p = pos_;
        while (empty_line()) { }
        std::size_t q = pos_;
        mark = arena_.mark();
        // The same position is asked again when the next section begins, which is why heading()
        // goes through memo().
        bool next_heading = heading() != nullptr;
        pos_ = q;
        element *b = next_heading ? nullptr : block_alternative(false);
        if (!b) {
            // The section ends after its last block; the empty lines in front of the next heading
            // are left to block().
            pos_ = p;
            break;
        }
        list = keep(list, b, mark);
    }
    // With a sink the parts are already out. none_ says "parsed, nothing to deliver", where null
    // would read as a failure and make block_alternative() try its other rules on text that comes
    // after the section.
    return sink_ ? &none_ : arena_.make_list(HEADING_SECTION, list);
}

// The underlined forms come first. For "# A" with "===" below it the result is a HEADING_1 with
// the text "# A"; tried the other way round, the "===" would be left over as text.
element *markdown_parser::heading()
{
    return memo(R_HEADING, [&]() -> element * {
        element *h = setext_heading('=', HEADING_1);
        if (!h)
            h = setext_heading('-', HEADING_2);
        if (!h)
            h = atx_heading();
        return h;
    });
}

bool markdown_parser::setext_underline(char c)
{
    std::size_t start = pos_;
    std::size_t count = 0;
    while (ch(c))
        ++count;
    // At least three characters, starting at the current position and followed directly by the
    // line end: "==" is refused, and so is "===" with other text after it.
    if (count >= 3 && line_end())
        return true;
    pos_ = start;
    return false;
}

bool markdown_parser::at_heading_label_end()
{
    // "OptionalSpaces HeadingLabelText" as a look-ahead.
    std::size_t p = pos_;
    optional_spaces();
    bool label = heading_label_text() != nullptr;
    pos_ = p;
    return label;
}

template <class Ends> element *markdown_parser::inlines_until(Ends &&ends, bool *any)
{
    element *list = nullptr;
    for (;;) {
        // ends() is a pure look-ahead, since pos_ is put back after it. The conditions passed in
        // may therefore move pos_ freely and need not restore it.
        std::size_t p = pos_;
        bool end = ends();
        pos_ = p;
        if (end)
            break;
        element *value = inline_rule();
        if (!value) {
            pos_ = p;
            break;
        }
        list = add(list, value);
        // Set as soon as one inline was parsed and not cleared here, so a caller has to start with
        // false.
        if (any)
            *any = true;
    }
    return list;
}

element *markdown_parser::with_heading_label(element *list)
{
    optional_spaces();
    std::size_t p = pos_;
    if (element *label = heading_label_text()) {
        if (list)
            append_list(label, list);
        else
            list = label;
    } else {
        pos_ = p;
    }
    optional_spaces();
    return list;
}

element *markdown_parser::setext_heading(char underline, int key)
{
    std::size_t start = pos_;
    // Cheap test before any inline parsing: a line of text with a matching underline directly
    // below. Most paragraphs are turned away here.
    if (!raw_text_line(nullptr) || !setext_underline(underline)) {
        pos_ = start;
        return nullptr;
    }
    pos_ = start;
    bool any = false;
    element *list = inlines_until(
        [&] {
            std::size_t p = pos_;
            if (line_end_inline())
                return true;
            pos_ = p;
            return !compat() && at_heading_label_end();
        },
        &any);
    if (!any) {
        pos_ = start;
        return nullptr;
    }
    list = with_heading_label(list);
    // Inline parsing may stop at another place than the end of the raw line, for instance when an
    // inline reaches past it. The line end and the underline are therefore checked again from
    // where the inlines stopped.
    if (!line_end() || !setext_underline(underline)) {
        pos_ = start;
        return nullptr;
    }
    return arena_.make_list(key, list);
}

element *markdown_parser::atx_heading()
{
    std::size_t start = pos_;
    // The element is needed for its key, which carries the heading level to make_list() at the
    // end.
    element *level = hash_run();
    if (!level)
        return nullptr;
    optional_spaces();
    bool any = false;
    element *list = inlines_until(
        [&] {
            int c = peek();
            if (c < 0 || c == '\n' || c == '\r')
                return true;
            if (!compat()) {
                std::size_t p = pos_;
                optional_spaces();
                // A bracketed text is a label when it closes the heading. In "# Title [here] ##"
                // it is one, as nothing but spaces and hashes follow; in "# See [here] now" the
                // "n" after it fails the test, and the brackets are parsed as inline text.
                bool label_end = heading_label_text() != nullptr && at_closing_hashes();
                pos_ = p;
                if (label_end)
                    return true;
            }
            return at_closing_hashes();
        },
        &any);
    if (!any) {
        pos_ = start;
        return nullptr;
    }
    list = with_heading_label(list);
    // Closing hashes are dropped, however many there are; they need not match the opening run.
    while (ch('#')) { }
    optional_spaces();
    if (!line_end()) {
        pos_ = start;
        return nullptr;
    }
    return arena_.make_list(level->key, list);
}

// Look-ahead that restores pos_. Spaces and hashes are all optional, so a bare line end counts as
// well. In "# A # B" the second hash does not close the heading, because "B" stands before the
// line end.
bool markdown_parser::at_closing_hashes()
{
    std::size_t p = pos_;
    optional_spaces();
    while (ch('#')) { }
    optional_spaces();
    bool end = line_end();
    pos_ = p;
    return end;
}

element *markdown_parser::heading_label_text()
{
    std::size_t start = pos_;
    if (!ch('['))
        return nullptr;
    std::size_t begin = pos_;
    while (peek() >= 0 && peek() != ']' && peek() != '\n' && peek() != '\r')
        ++pos_;
    std::size_t end = pos_;
    // "[]" is refused, and so is a bracket left open at the line end.
    if (end == begin || !ch(']')) {
        pos_ = start;
        return nullptr;
    }
    std::size_t p = pos_;
    optional_spaces();
    // "[a](b)", "[a][b]" and "[a] [b]" are links, so their first bracket is not taken as a label.
    bool link_follows = peek() == '(' || peek() == '[';
    pos_ = p;
    if (link_follows) {
        pos_ = start;
        return nullptr;
    }
    return arena_.mk_str_key(label_from_text(text(begin, end)), HEADING_LABEL);
}

void markdown_parser::nonindent_space()
{
    // Stops at three spaces, since a fourth would make an Indent, which means code or a nested
    // block. The spaces are consumed; callers that fail later put pos_ back themselves.
    for (int i = 0; i < 3 && ch(' '); ++i) { }
}

element *markdown_parser::plain_block()
{
    // Shares R_INLINES with paragraph_block(), which may have parsed the same inlines just before
    // and put them back. The key is set last, on whichever element comes out.
    element *list = memo(R_INLINES, [&] { return inlines(); });
    if (!list)
        return nullptr;
    list->key = PLAIN;
    return list;
}

element *markdown_parser::paragraph_block()
{
    std::size_t start = pos_;
    nonindent_space();
    std::size_t begin = pos_;
    element *list = memo(R_INLINES, [&] { return inlines(); });
    if (!list) {
        pos_ = start;
        return nullptr;
    }
    std::size_t end = pos_;
    if (!empty_line()) {
        // Without an empty line after it this is no paragraph. The inlines are stored again under
        // their range, so that plain_block(), tried next, can take them without parsing them a
        // second time. The range starts at begin, after the leading spaces.
        restash(R_INLINES, begin, end, list);
        pos_ = start;
        return nullptr;
    }
    while (empty_line()) { }
    list->key = PARAGRAPH;
    return list;
}

element *markdown_parser::standalone_image()
{
    std::size_t start = pos_;
    if (peek() != '!')
        return nullptr;
    element *img = image();
    // image() may yield something other than an IMAGE, and that is left to the inline rules.
    if (!img || img->key != IMAGE) {
        pos_ = start;
        return nullptr;
    }
    optional_spaces();
    // The image must have its line to itself and an empty line below. With text directly under it,
    // it stays an inline image in a paragraph.
    if (!line_end() || !empty_line()) {
        pos_ = start;
        return nullptr;
    }
    while (empty_line()) { }
    img->key = IMAGE_BLOCK;
    return img;
}

bool markdown_parser::div_open_tag()
{
    // 4 is the index of "div" in kHtmlBlockTags, counted from 0, and has to follow any change to
    // the order of that table.
    return html_tag_open(4);
}

// HTML blocks.

bool markdown_parser::html_tag_open(int tag)
{
    return open_tag(kHtmlBlockTags[tag]);
}

bool markdown_parser::html_tag_close(int tag)
{
    return close_tag(kHtmlBlockTags[tag]);
}

// Matches an element from its opening tag to the matching closing tag, counting nested elements of
// the same name by recursion. Other tags inside are passed over as text. On failure pos_ is
// restored and the outcome remembered, which keeps long runs of unclosed tags from being scanned
// again and again.
bool markdown_parser::html_tag_block(int tag)
{
    std::size_t start = pos_;
    if (memo_.failed(R_HTML_TAG_BLOCK + tag, start))
        return false;
    // The depth limit bounds the recursion below: each nested opening tag costs one more call.
    if (nesting_exceeded() || !html_tag_open(tag)) {
        memo_.mark(R_HTML_TAG_BLOCK + tag, start);
        return false;
    }
    ++depth_;
    // tail_positions_ is one stack shared by the nested calls. Each call adds above its own base
    // and cuts back to it before returning.
    std::size_t base = tail_positions_.size();
    bool closed = false;
    // The body from a position has one outcome whatever opened it. Its loop stops at its start
    // and at every "<" (nothing between two of them can nest or close), so a failure is
    // remembered at those positions: a later body that reaches one of them fails at once.
    auto tail_key = [&] { return (uint64_t(pos_) << 5) | unsigned(tag); };
    for (;;) {
        // Position and tag share one number, the tag in the low five bits: position 10 with tag 4
        // gives 10 * 32 + 4 = 324.
        if (tag_tail_failures_.count(tail_key()))
            break;
        tail_positions_.push_back(pos_);
        if (peek() == '<') {
            // A nested element is tried before the closing tag. After a match the loop goes on
            // behind that element's own closing tag, so an inner close cannot end the outer
            // element.
            if (html_tag_block(tag))
                continue;
            if (html_tag_close(tag)) {
                closed = true;
                break;
            }
        }
        if (!any())
            break;
        // any() has moved past the current character; from there the scan jumps to the next "<",
        // or to the end of the text when there is none.
        const void *lt = std::memchr(s_ + pos_, '<', n_ - pos_);
        pos_ = lt ? static_cast<const char *>(lt) - s_ : n_;
    }
    --depth_;
    // The body ran out of text, so every position noted since base is recorded as a dead end for
    // this tag.
    if (!closed) {
        for (std::size_t i = base; i < tail_positions_.size(); ++i)
            tag_tail_failures_.insert((uint64_t(tail_positions_[i]) << 5) | unsigned(tag));
        memo_.mark(R_HTML_TAG_BLOCK + tag, start);
        pos_ = start;
    }
    tail_positions_.resize(base);
    return closed;
}

element *markdown_parser::html_block_element()
{
    std::size_t start = pos_;
    // The barrier blocks a match at position 0 alone; HTML further down the same text is still
    // recognised.
    if (peek() != '<' || (html_block_barrier_ && start == 0))
        return nullptr;
    if (markdown_open_tag()) {
        pos_ = start;
        return nullptr;
    }
    bool matched = false;
    for (int tag = 0; tag < 32 && !matched; ++tag)
        matched = html_tag_block(tag);
    if (!matched)
        matched = script_block() || html_comment();
    if (!matched) {
        // Last resort for an element closed within its own tag: name, attributes, then "/" and
        // ">". A failure halfway leaves pos_ moved, which the test below puts right.
        if (ch('<')) {
            space_across_line();
            if (block_tag_name(nullptr)) {
                space_across_line();
                while (html_attribute()) { }
                if (ch('/')) {
                    space_across_line();
                    matched = ch('>');
                }
            }
        }
    }
    std::size_t end = pos_;
    // Nothing but blanks may follow the element on its last line. Otherwise it is inline HTML in
    // running text and is left to the later rules.
    if (!matched || !empty_line()) {
        pos_ = start;
        return nullptr;
    }
    while (empty_line()) { }
    // An empty LIST, not null: the block counts as read and shows nothing. After a null the other
    // rules would try the same text.
    if (ext(ext_filter_html))
        return arena_.make_element(LIST);
    // Kept as RAW so that its content is parsed again as blocks, with the set marking it as HTML
    // among the other RAW elements. When no further nesting is allowed, it falls through and stays
    // an HTML_BLOCK.
    if (ext(ext_process_html) && may_nest_raw()) {
        element *r = arena_.mk_str_key(text(start, end), RAW);
        cx_.html_raw.insert(r);
        return r;
    }
    return arena_.mk_str_key(text(start, end), HTML_BLOCK);
}

element *markdown_parser::style_element()
{
    std::size_t start = pos_;
    if (!open_tag("style"))
        return nullptr;
    // The closing tag is looked for before anything is consumed, so an unclosed style element is
    // no block at all.
    std::size_t at = find_closing(CLOSE_STYLE);
    if (at == std::string_view::npos) {
        pos_ = start;
        return nullptr;
    }
    pos_ = at;
    close_tag("style");
    std::size_t end = pos_;
    // Empty lines are optional here, unlike in html_block_element(): text may follow the closing
    // tag directly.
    while (empty_line()) { }
    if (ext(ext_filter_styles))
        return arena_.make_element(LIST);
    return arena_.mk_str_key(text(start, end), HTML_BLOCK);
}

// Metadata.

bool markdown_parser::web_address_ahead()
{
    std::size_t p = pos_;
    while (is_letter(peek()))
        ++pos_;
    bool address = pos_ > p && lit("://");
    pos_ = p;
    return address;
}

element *markdown_parser::meta_key()
{
    if (web_address_ahead())
        return nullptr;
    std::size_t start = pos_;
    if (!is_letter(peek()) && !is_digit(peek()))
        return nullptr;
    ++pos_;
    for (;;) {
        int c = peek();
        if (is_letter(c) || is_digit(c) || c == '_' || c == ' ' || c == '-' || c == '\t') {
            // Tabs only as part of the spaces before more key characters.
            if (c == '\t') {
                std::size_t p = pos_;
                optional_spaces();
                int d = peek();
                // After a tab and more blanks, a key character has to follow, and the step below
                // then takes it. In "Title", tab, ":" none follows, so pos_ goes back to the tab
                // and the key ends at "Title".
                if (!(is_letter(d) || is_digit(d) || d == '_' || d == ' ' || d == '-')) {
                    pos_ = p;
                    break;
                }
            }
            ++pos_;
            continue;
        }
        break;
    }
    return arena_.mk_str_key(label_from_text(text(start, pos_)), META_KEY);
}

// Stricter than meta_key_line(): something has to follow the colon on the same line. A text that
// opens with a bare "Note:" is thus not taken as metadata.
bool markdown_parser::metadata_ahead()
{
    std::size_t p = pos_;
    bool ahead = false;
    if (meta_key()) {
        optional_spaces();
        if (ch(':')) {
            optional_spaces();
            ahead = peek() >= 0 && peek() != '\n' && peek() != '\r';
        }
    }
    pos_ = p;
    return ahead;
}

// Look-ahead for the end of a value; pos_ is restored on both outcomes. An empty value is accepted
// here, because "Key:" among the entries still begins a new one.
bool markdown_parser::meta_key_line()
{
    std::size_t p = pos_;
    if (meta_key()) {
        optional_spaces();
        if (ch(':')) {
            optional_spaces();
            while (peek() >= 0 && peek() != '\n' && peek() != '\r')
                ++pos_;
            if (line_end()) {
                pos_ = p;
                return true;
            }
        }
    }
    pos_ = p;
    return false;
}

element *markdown_parser::metadata_entry()
{
    std::size_t start = pos_;
    element *key = meta_key();
    if (!key)
        return nullptr;
    optional_spaces();
    if (!ch(':')) {
        pos_ = start;
        return nullptr;
    }
    optional_spaces();
    std::size_t begin = pos_;
    while (peek() >= 0 && peek() != '\n' && peek() != '\r')
        ++pos_;
    element *pieces = str(begin, pos_);
    if (!line_end()) {
        pos_ = start;
        return nullptr;
    }
    // A value goes on over the following lines until an empty line or the next key. Leading blanks
    // of such a line are dropped, after the key test has seen the line as it stands.
    auto continuation = [&](std::string_view *line) {
        std::size_t p = pos_;
        if (empty_line() || meta_key_line()) {
            pos_ = p;
            return false;
        }
        optional_spaces();
        if (raw_text_line(line))
            return true;
        pos_ = p;
        return false;
    };
    // The first line was taken without its line end, so a newline goes in before the continuation
    // lines, if there are any. This first call is just a probe and the position is put back.
    // "Author: A" with "  B" below gives the value "A\nB".
    std::size_t p = pos_;
    if (continuation(nullptr))
        pieces = cons(arena_.mk_str("\n"), pieces);
    pos_ = p;
    std::string_view line;
    while (continuation(&line))
        pieces = cons(arena_.mk_str(line), pieces);
    element *value = arena_.concat_string_list(pieces, false);
    char *v = value->contents.str;
    // Trailing blanks and line ends are cut in place; the last continuation line brought its own
    // line end along.
    std::size_t length = std::strlen(v);
    while (length > 0 && std::strchr(" \t\n\r", v[length - 1]))
        v[--length] = '\0';
    value->key = META_VALUE;
    key->children = value;
    return key;
}

element *markdown_parser::metadata_block()
{
    if (web_address_ahead())
        return nullptr;
    element *list = nullptr;
    while (element *entry = metadata_entry())
        list = cons(entry, list);
    return list ? arena_.make_list(METADATA, list) : nullptr;
}

// Outline.

element *markdown_parser::outline_heading()
{
    std::size_t start = pos_;
    // The full heading rule decides whether this is a heading. The text is then read once more as
    // plain characters, because the outline keeps the title as written and not as inline elements.
    if (!heading()) {
        pos_ = start;
        return nullptr;
    }
    pos_ = start;
    element *level = hash_run();
    if (!level)
        return nullptr;
    optional_spaces();
    std::size_t begin = pos_;
    // Closing hashes are tested for at each character, so "## Title ##" yields "Title" while a
    // hash inside the title stays.
    while (peek() >= 0 && peek() != '\n' && peek() != '\r' && !at_closing_hashes())
        ++pos_;
    std::size_t end = pos_;
    optional_spaces();
    while (ch('#')) { }
    optional_spaces();
    if (!line_end()) {
        pos_ = start;
        return nullptr;
    }
    return arena_.mk_str_key(text(begin, end), level->key);
}

// Gathers lines up to an empty one without looking for headings, so a heading line directly under
// text belongs to that text.
element *markdown_parser::outline_plain_block()
{
    element *list = nullptr;
    for (;;) {
        std::size_t p = pos_;
        if (empty_line()) {
            pos_ = p;
            break;
        }
        element *line = text_line();
        if (!line)
            break;
        list = cons(line, list);
    }
    return list ? arena_.make_list(PLAIN, list) : nullptr;
}

// Lists.

bool markdown_parser::indent()
{
    return ch('\t') || lit("    ");
}

bool markdown_parser::bullet_marker()
{
    std::size_t start = pos_;
    // "- - -" begins like a bullet. With an empty line below it is a rule and refused here; with
    // text below, rule_line() fails and it is a bullet after all.
    if (rule_line()) {
        pos_ = start;
        return false;
    }
    nonindent_space();
    int c = peek();
    // The blank after the sign is required, which keeps "*word*" and "-5" from starting a list.
    if ((c == '+' || c == '*' || c == '-') && is_space_tab(peek_at(pos_ + 1))) {
        ++pos_;
        optional_spaces();
        return true;
    }
    pos_ = start;
    return false;
}

bool markdown_parser::enumerator()
{
    std::size_t start = pos_;
    nonindent_space();
    std::size_t digits = pos_;
    while (is_digit(peek()))
        ++pos_;
    // "1. x" is an item and "1.5" is not, as a blank must follow the dot. The number itself is not
    // handed on, so the list does not know what it was.
    if (pos_ > digits && ch('.') && is_space_tab(peek())) {
        optional_spaces();
        return true;
    }
    pos_ = start;
    return false;
}

bool markdown_parser::list_marker(bool ordered)
{
    return ordered ? enumerator() : bullet_marker();
}

// Collects the text of one block of an item: its first line and the lines that carry it on. Works
// on raw lines; their content is parsed as blocks later.
bool markdown_parser::list_block(text_pieces &pieces)
{
    std::size_t start = pos_;
    if (empty_line()) {
        pos_ = start;
        return false;
    }
    std::string_view line;
    if (!raw_text_line(&line))
        return false;
    pieces.add(line);
    for (;;) {
        std::size_t p = pos_;
        if (empty_line()) {
            pos_ = p;
            break;
        }
        indent();
        // Tested after an optional indent, so an indented marker ends this block as well. The
        // nested item is then picked up by list_continuation_block().
        bool marker = bullet_marker() || enumerator();
        pos_ = p;
        if (marker)
            break;
        bool rule = rule_line() != nullptr;
        pos_ = p;
        if (rule)
            break;
        // One level of indentation is dropped, so that the later parse does not see the line as
        // indented code.
        indent();
        if (!raw_text_line(&line)) {
            pos_ = p;
            break;
        }
        pieces.add(line);
    }
    return true;
}

bool markdown_parser::list_continuation_block(text_pieces &pieces)
{
    std::size_t start = pos_;
    const std::size_t saved = pieces.size();
    while (empty_line()) { }
    // The separator between two blocks of an item. For "- a" with "    - b" below there are no
    // empty lines, so the pieces are "a\n", the byte 0x01 and "- b\n", and the nested list is
    // parsed apart from "a". Empty lines, where there are any, go in as they stand.
    pieces.add(pos_ > start ? text(start, pos_) : std::string_view("\x01"));
    bool any_block = false;
    for (;;) {
        std::size_t p = pos_;
        if (!indent() || !list_block(pieces)) {
            pos_ = p;
            break;
        }
        any_block = true;
    }
    if (!any_block) {
        // Nothing indented followed: the separator is taken out again and the empty lines are
        // given back to the caller.
        pieces.resize(saved);
        pos_ = start;
        return false;
    }
    return true;
}

element *markdown_parser::list_item(bool ordered, bool tight)
{
    std::size_t start = pos_;
    text_pieces pieces;
    if (!list_marker(ordered) || !list_block(pieces)) {
        pos_ = start;
        return nullptr;
    }
    for (;;) {
        std::size_t p = pos_;
        // An empty line ends a tight item; whether it really was tight is settled after the loop.
        if (tight && empty_line()) {
            pos_ = p;
            break;
        }
        if (!list_continuation_block(pieces))
            break;
    }
    if (tight) {
        std::size_t p = pos_;
        text_pieces probe;
        bool more = list_continuation_block(probe);
        pos_ = p;
        // Indented text follows after the empty line, so the item has more than a tight one may
        // hold. Failing here ends the tight attempt, and list_block_rule() can turn to the loose
        // form.
        if (more) {
            pos_ = start;
            return nullptr;
        }
    } else {
        // Supplies the empty line that paragraph_block() asks for after its inlines, so the text
        // of a loose item can become a paragraph.
        pieces.add("\n\n");
    }
    element *item = arena_.make_element(LIST_ITEM);
    item->children = raw(pieces, false);
    return item;
}

element *markdown_parser::list_block_rule(bool ordered)
{
    std::size_t start = pos_;
    if (!may_nest_raw() || !list_marker(ordered))
        return nullptr;
    pos_ = start;
    element *items = nullptr;
    // The tight form is tried first over as many items as match; one that proves loose can undo it
    // all.
    while (element *item = list_item(ordered, true))
        items = cons(item, items);
    bool tight = items != nullptr;
    if (tight) {
        std::size_t p = pos_;
        while (empty_line()) { }
        std::size_t q = pos_;
        // Another marker after empty lines means the list is loose. In "- a", an empty line, "-
        // b", the tight attempt stops after "a", sees the marker of "b" and gives up, so that both
        // items end up in one loose list.
        if (bullet_marker() || enumerator())
            tight = false;
        pos_ = tight ? q : p;
        if (!tight)
            pos_ = start;
    }
    if (!tight) {
        // Starts again from the first marker. The tight items are dropped, because their text
        // lacks the closing newlines of a loose item.
        pos_ = start;
        items = nullptr;
        while (element *item = list_item(ordered, false)) {
            items = cons(item, items);
            while (empty_line()) { }
        }
        if (!items) {
            pos_ = start;
            return nullptr;
        }
    }
    return arena_.make_list(ordered ? ORDERED_LIST : BULLET_LIST, items);
}

element *markdown_parser::raw(const text_pieces &pieces, bool add_newline)
{
    element *r = arena_.make_element(RAW);
    r->contents.str = pieces.join(arena_, add_newline);
    return r;
}

element *markdown_parser::rule_line()
{
    // Remembered because list rules ask the same line several times. The failing returns leave
    // pos_ where it got to and rely on memo() to restore it; bullet_marker() goes on from its old
    // position after a null.
    return memo(R_RULE_LINE, [&]() -> element * {
        nonindent_space();
        int c = peek();
        if (c != '*' && c != '-' && c != '_')
            return nullptr;
        int count = 0;
        for (;;) {
            std::size_t p = pos_;
            optional_spaces();
            if (!ch(static_cast<char>(c))) {
                pos_ = p;
                break;
            }
            ++count;
        }
        optional_spaces();
        // Three signs with optional blanks between them, and an empty line after the rule. "***"
        // directly above text is therefore no rule.
        if (count < 3 || !line_end() || !empty_line())
            return nullptr;
        while (empty_line()) { }
        return arena_.make_element(HORIZONTAL_RULE);
    });
}

element *markdown_parser::indented_code()
{
    text_pieces pieces;
    bool any_chunk = false;
    for (;;) {
        std::size_t p = pos_;
        // Empty lines are added on trial. They stay when more indented lines follow and are cut
        // off again when none do, so code does not end in empty lines yet keeps those between its
        // parts.
        const std::size_t committed = pieces.size();
        while (empty_line())
            pieces.add("\n");
        bool any_line = false;
        for (;;) {
            std::size_t q = pos_;
            std::string_view line;
            if (empty_line() || !indent() || !raw_text_line(&line)) {
                pos_ = q;
                break;
            }
            pieces.add(line);
            any_line = true;
        }
        if (!any_line) {
            pieces.resize(committed);
            pos_ = p;
            break;
        }
        any_chunk = true;
    }
    if (!any_chunk)
        return nullptr;
    element *code = arena_.make_element(CODE_BLOCK);
    code->contents.str = pieces.join(arena_, false);
    return code;
}

element *markdown_parser::quote_block()
{
    if (peek() != '>' || !may_nest_raw())
        return nullptr;
    text_pieces pieces;
    bool any_group = false;
    for (;;) {
        std::size_t p = pos_;
        if (!ch('>')) {
            pos_ = p;
            break;
        }
        // One sign and at most one space are removed. ">> a" leaves "> a", in which the later
        // parse finds the inner quote.
        ch(' ');
        std::string_view line;
        if (!raw_text_line(&line))
            pieces.add("\n");
        else
            pieces.add(line);
        any_group = true;
        for (;;) {
            std::size_t q = pos_;
            // Lines without a ">" still belong to the quote until an empty line or the next ">"
            // comes.
            if (peek() == '>' || empty_line()) {
                pos_ = q;
                break;
            }
            if (!raw_text_line(&line))
                break;
            pieces.add(line);
        }
        // Empty lines are kept as part of the text. If a ">" follows, the outer loop goes on with
        // the same quote, so an empty line alone does not split it in two.
        while (empty_line())
            pieces.add("\n");
    }
    if (!any_group)
        return nullptr;
    element *quote = arena_.make_element(BLOCK_QUOTE);
    quote->children = raw(pieces, false);
    return quote;
}

// References.

bool markdown_parser::reference_title(std::string_view *title)
{
    const char opens[] = { '\'', '"', '(' };
    const char closes[] = { '\'', '"', ')' };
    // Tries the three delimiters in turn, each from the same start, and leaves pos_ untouched when
    // none fits. A title cannot run over a line end.
    for (int form = 0; form < 3; ++form) {
        std::size_t start = pos_;
        space_across_line();
        if (!ch(opens[form])) {
            pos_ = start;
            continue;
        }
        std::size_t begin = pos_;
        bool done = false;
        while (pos_ < n_ && peek() != '\n' && peek() != '\r') {
            if (peek() == closes[form]) {
                std::size_t q = pos_ + 1;
                while (is_space_tab(peek_at(q)))
                    ++q;
                int after = peek_at(q);
                // A closing sign counts when the line ends after it, so quotes may stand inside
                // the title: the title "a "b" c" in double quotes closes at the last one.
                bool ends = after == '\n' || after == '\r';
                if (!ends && !compat() && q > pos_ + 1) {
                    std::size_t r = q;
                    while (is_letter(peek_at(r)) || is_digit(peek_at(r)))
                        ++r;
                    // Outside compat mode the title may also be followed by attributes. In "t"
                    // width=10 the quote after t closes it, because blanks, a name and "=" come
                    // next.
                    ends = r > q && peek_at(r) == '=';
                }
                if (ends) {
                    *title = text(begin, pos_);
                    ++pos_;
                    done = true;
                    break;
                }
            }
            ++pos_;
        }
        if (done)
            return true;
        pos_ = start;
    }
    return false;
}

element *markdown_parser::reference_attributes()
{
    element *list = nullptr;
    for (;;) {
        std::size_t p = pos_;
        space_across_line();
        std::size_t name = pos_;
        while (is_letter(peek()) || is_digit(peek()))
            ++pos_;
        std::size_t name_end = pos_;
        if (name_end == name || !ch('=')) {
            // Whatever does not read as name and "=" is given back, including the blanks before
            // it, and the list ends there.
            pos_ = p;
            break;
        }
        std::size_t value = pos_;
        std::size_t value_end;
        if (ch('"')) {
            const void *q = std::memchr(s_ + pos_, '"', n_ - pos_);
            if (!q) {
                pos_ = p;
                break;
            }
            value = pos_;
            value_end = static_cast<const char *>(q) - s_;
            pos_ = value_end + 1;
        } else {
            // An unquoted value holds letters, digits and dots. For width=50% the "%" is left over
            // and makes the whole definition fail at its end, so such a value needs quotes.
            while (is_letter(peek()) || is_digit(peek()) || peek() == '.')
                ++pos_;
            value_end = pos_;
            if (value_end == value) {
                pos_ = p;
                break;
            }
        }
        element *key = arena_.mk_str_key(label_from_text(text(name, name_end)), ATTRIBUTE_KEY);
        key->children = arena_.mk_str_key(text(value, value_end), ATTRIBUTE_VALUE);
        list = cons(key, list);
    }
    return reverse_list(list);
}

element *markdown_parser::reference_definition()
{
    std::size_t start = pos_;
    nonindent_space();
    // A label is only worth parsing when "]:" follows somewhere.
    if (peek() != '[' || peek_at(pos_ + 1) == ']' || next_of(NEXT_LABEL_END) == SIZE_MAX) {
        pos_ = start;
        return nullptr;
    }
    const std::size_t label_start = pos_;
    element *label = link_label();
    if (!label || !ch(':')) {
        // The same label is parsed next as a table caption or as inline text.
        if (label)
            restash(R_LINK_LABEL, label_start, pos_, label);
        pos_ = start;
        return nullptr;
    }
    space_across_line();
    std::size_t source = pos_;
    while (visible_char()) { }
    std::size_t source_end = pos_;
    if (source_end == source) {
        pos_ = start;
        return nullptr;
    }
    std::string_view title;
    // The result is not needed: without a title the view stays empty and pos_ has not moved.
    reference_title(&title);
    element *attributes = compat() ? nullptr : reference_attributes();
    // The rest of the line must be blank. Other text after the address means that this was no
    // definition, and the whole line goes back to the other rules.
    if (!empty_line()) {
        pos_ = start;
        return nullptr;
    }
    while (empty_line()) { }
    // The lookup label is worked out from the same elements that serve as the link's text.
    element *ref = arena_.make_link(label->children, text(source, source_end), title, attributes,
        markdown_label_of_elements(label->children));
    ref->key = REFERENCE;
    return ref;
}

// Notes, glossary entries and definitions.

element *markdown_parser::raw_note_block()
{
    text_pieces pieces;
    for (;;) {
        std::size_t p = pos_;
        if (empty_line()) {
            pos_ = p;
            break;
        }
        // The indent is optional, so the lines of a note may run on at the margin until an empty
        // line.
        indent();
        std::string_view line;
        if (!raw_text_line(&line)) {
            pos_ = p;
            break;
        }
        pieces.add(line);
    }
    if (pieces.empty())
        return nullptr;
    std::size_t blank = pos_;
    while (empty_line()) { }
    // The empty lines are kept, and raw() adds a newline, so that the note's blocks stay apart
    // when the text is parsed again.
    if (pos_ > blank)
        pieces.add(text(blank, pos_));
    return raw(pieces, true);
}

element *markdown_parser::note_definition_label()
{
    // Shared gate of notes and glossary entries: with the extension off, or where raw text may not
    // nest deeper, the text is left to the other rules.
    if (!ext(ext_notes) || !may_nest_raw())
        return nullptr;
    std::size_t start = pos_;
    nonindent_space();
    element *label = note_label();
    if (!label || !ch(':')) {
        pos_ = start;
        return nullptr;
    }
    optional_spaces();
    return label;
}

element *markdown_parser::more_raw_note_blocks(element *list)
{
    for (;;) {
        std::size_t p = pos_;
        // Each further block must begin with an indent. The first line at the margin after empty
        // lines ends the note.
        element *more = indent() ? raw_note_block() : nullptr;
        if (!more) {
            pos_ = p;
            return list;
        }
        list = cons(more, list);
    }
}

element *markdown_parser::note_definition()
{
    std::size_t start = pos_;
    element *label = note_definition_label();
    if (!label)
        return nullptr;
    element *blocks = raw_note_block();
    if (!blocks) {
        pos_ = start;
        return nullptr;
    }
    element *list = more_raw_note_blocks(cons(blocks, nullptr));
    // Added last to a list that is newest first, so after the reversal the NOTE_LABEL is the last
    // child, behind the blocks.
    list = cons(arena_.mk_str_key(label->contents.str, NOTE_LABEL), list);
    element *note = arena_.mk_str_key(label->contents.str, NOTE);
    note->children = reverse_list(list);
    return note;
}

element *markdown_parser::glossary_note()
{
    std::size_t start = pos_;
    element *label = note_definition_label();
    if (!label)
        return nullptr;
    if (!lit("glossary:")) {
        pos_ = start;
        return nullptr;
    }
    optional_spaces();
    auto trimmed = [&](std::size_t b, std::size_t e) {
        while (e > b && is_space_tab(s_[e - 1]))
            --e;
        return text(b, e);
    };
    std::size_t term_begin = pos_;
    // The term ends at "(" or at the line end. "Maple (tree)" gives the term "Maple", its trailing
    // blank trimmed, and the sort key "tree".
    while (peek() >= 0 && peek() != '\n' && peek() != '\r' && peek() != '(')
        ++pos_;
    std::string_view term = trimmed(term_begin, pos_);
    if (term.empty()) {
        pos_ = start;
        return nullptr;
    }
    element *sort_key = nullptr;
    if (ch('(')) {
        optional_spaces();
        std::size_t key_begin = pos_;
        while (peek() >= 0 && peek() != ')' && peek() != '\n' && peek() != '\r')
            ++pos_;
        std::size_t key_end = pos_;
        if (!ch(')')) {
            pos_ = start;
            return nullptr;
        }
        sort_key = arena_.mk_str_key(trimmed(key_begin, key_end), GLOSSARY_SORT_KEY);
    }
    optional_spaces();
    // The explanation has to begin on the next line; text behind the term's closing bracket makes
    // the entry fail.
    element *blocks = line_end() ? raw_note_block() : nullptr;
    if (!blocks) {
        pos_ = start;
        return nullptr;
    }
    element *list = nullptr;
    element *term_element = arena_.make_element(GLOSSARY_TERM);
    term_element->children = arena_.mk_str(term);
    list = cons(term_element, list);
    // The children end up in the order term, sort key if there is one, then the blocks.
    if (sort_key)
        list = cons(sort_key, list);
    list = more_raw_note_blocks(cons(blocks, list));
    element *glossary = arena_.mk_str_key(label->contents.str, GLOSSARY);
    glossary->children = reverse_list(list);
    return glossary;
}

// A definition list needs a line starting with ":" and a space or tab, either among the
// non-empty lines from here or right after the first run of empty lines; checked first, so
// that ordinary paragraphs are not parsed as terms only to be parsed again. Every block start
// in a run of lines asks again, so the answer is kept for the lines up to the definition line
// or the end of the run that decided it.
bool markdown_parser::definition_list_ahead()
{
    const std::size_t from = pos_;
    const bool line_start = from == 0 || is_line_end_char(s_[from - 1]);
    // The stored answer holds for line starts from `from` to `upto`. A position in the middle of a
    // line is worked out afresh and not stored.
    if (line_start && definitions_ahead_.from <= from && from <= definitions_ahead_.upto)
        return definitions_ahead_.found;
    auto definition_line
        = [&](std::size_t at) { return peek_at(at) == ':' && is_space_tab(peek_at(at + 1)); };
    auto decided = [&](std::size_t upto, bool found) {
        if (line_start)
            definitions_ahead_ = { from, upto, found };
        return found;
    };
    std::size_t p = from;
    std::size_t run_end = SIZE_MAX;
    for (;;) {
        std::size_t line = p;
        std::size_t q = p;
        while (is_space_tab(peek_at(q)))
            ++q;
        if (q >= n_)
            return decided(run_end == SIZE_MAX ? line : run_end, false);
        if (is_line_end_char(peek_at(q))) {
            // Marks where the first run of empty lines begins. For "Term", an empty line and ":
            // text" this is position 5; the definition line is found at 6, and the stored answer
            // "found" covers positions 0 to 5.
            if (run_end == SIZE_MAX)
                run_end = line;
        } else {
            if (definition_line(line))
                return decided(run_end == SIZE_MAX ? line : run_end, true);
            // Ordinary text after the empty lines: a definition further on would belong to other
            // terms.
            if (run_end != SIZE_MAX)
                return decided(run_end, false);
        }
        p = line_after(q);
        if (p >= n_)
            return decided(run_end == SIZE_MAX ? line : run_end, false);
    }
}

element *markdown_parser::term()
{
    std::size_t start = pos_;
    if (empty_line() || peek() == ':') {
        pos_ = start;
        return nullptr;
    }
    element *list = inlines_until([&] {
        // Looks past blanks for the line end, so that trailing blanks do not become part of the
        // term.
        optional_spaces();
        return peek() < 0 || peek() == '\n' || peek() == '\r';
    });
    optional_spaces();
    if (!line_end()) {
        pos_ = start;
        return nullptr;
    }
    return arena_.make_list(TERM, list);
}

element *markdown_parser::definition()
{
    std::size_t start = pos_;
    text_pieces pieces;
    // Empty lines between term and definition go into the text, where they lead the later parse to
    // see it as spaced out from the start.
    while (empty_line())
        pieces.add("\n");
    if (!(peek() == ':' && is_space_tab(peek_at(pos_ + 1)))) {
        pos_ = start;
        return nullptr;
    }
    // Drops the colon and the one blank tested above; further blanks stay in the text.
    pos_ += 2;
    std::string_view line;
    if (!raw_text_line(&line)) {
        pos_ = start;
        return nullptr;
    }
    pieces.add(line);
    for (;;) {
        std::size_t p = pos_;
        if (peek() == ':' || empty_line() || !raw_text_line(&line)) {
            pos_ = p;
            break;
        }
        pieces.add(line);
    }
    // One empty line may be followed by indented lines that still belong here. ": a", an empty
    // line and "    b" give "a\n", "\n" and "b\n", which is parsed as two blocks.
    if (empty_line())
        pieces.add("\n");
    for (;;) {
        std::size_t p = pos_;
        if (!indent() || !raw_text_line(&line)) {
            pos_ = p;
            break;
        }
        pieces.add(line);
    }
    element *d = arena_.make_element(DEFINITION);
    d->children = raw(pieces, false);
    return d;
}

element *markdown_parser::definition_list_block()
{
    if (!may_nest_raw() || !definition_list_ahead())
        return nullptr;
    std::size_t start = pos_;
    element *list = nullptr;
    for (;;) {
        std::size_t p = pos_;
        // The new group is built in front of the finished list and replaces it once a definition
        // was found. cons() leaves the older elements as they are, so dropping a group of terms
        // without a definition costs nothing but the step back to p.
        element *group = list;
        bool any_term = false;
        while (element *t = term()) {
            group = cons(t, group);
            any_term = true;
        }
        bool any_definition = false;
        if (any_term) {
            while (element *d = definition()) {
                group = cons(d, group);
                any_definition = true;
            }
        }
        if (!any_definition) {
            pos_ = p;
            break;
        }
        while (empty_line()) { }
        list = group;
    }
    if (!list) {
        pos_ = start;
        return nullptr;
    }
    return arena_.make_list(DEFINITION_LIST, list);
}

// Entry points.

namespace
{
    element *run_parse(markdown_context &cx, const char *text, element *(markdown_parser::*rule)())
    {
        // A new parser for each pass, starting at the beginning of the text. What one pass is to
        // hand to the next goes through cx or the returned elements.
        markdown_parser parser(cx, markdown_input_window(text));
        return (parser.*rule)();
    }
}

element *markdown_parse_references(markdown_context &cx, const char *text)
{
    return run_parse(cx, text, &markdown_parser::reference_pass);
}

element *markdown_parse_notes(markdown_context &cx, const char *text)
{
    // Saves the walk through the text: with the extension off, note_definition_label() would
    // refuse every label.
    if (!(cx.extensions & ext_notes))
        return nullptr;
    return run_parse(cx, text, &markdown_parser::note_pass);
}

element *markdown_parse_labels(markdown_context &cx, const char *text)
{
    return run_parse(cx, text, &markdown_parser::label_pass);
}

element *markdown_parse_document(markdown_context &cx, const char *text)
{
    // Of the two overloads the parameter type of run_parse() picks the one without a sink, which
    // returns the list.
    return run_parse(cx, text, &markdown_parser::document);
}

element *markdown_parse_block_text(markdown_context &cx, const char *text)
{
    // Unlike the document rule this does not look for metadata, so a text that begins with "Note:
    // x" keeps that line as ordinary text.
    return run_parse(cx, text, &markdown_parser::block_sequence);
}

element *markdown_parse_metadata(markdown_context &cx, const char *text)
{
    return run_parse(cx, text, &markdown_parser::metadata_document);
}

element *markdown_parse_outline(markdown_context &cx, const char *text)
{
    return run_parse(cx, text, &markdown_parser::outline_document);
}

} // namespace vxmd
