#pragma once
// The parse tree of the Markdown processor: element keys, elements, link records and the
// utilities that build them. Every element, text and link record of one conversion lives in
// that conversion's element_arena and is released with it, so trees may share sub-lists
// (note references share the body of the note they refer to) without any ownership protocol.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vxmd
{

// Element keys. The numbers are fixed: writers compare them and a heading's level is its key
// minus 22.
enum element_key : int {
    LIST = 0,
    RAW = 1,
    SPACE = 2,
    LINE_BREAK = 3,
    ELLIPSIS = 4,
    EM_DASH = 5,
    EN_DASH = 6,
    APOSTROPHE = 7,
    SINGLE_QUOTED = 8,
    DOUBLE_QUOTED = 9,
    STR = 10,
    LINK = 11,
    IMAGE = 12,
    IMAGE_BLOCK = 13,
    CODE_SPAN = 14,
    INLINE_HTML = 15,
    EMPHASIS = 16,
    STRONG = 17,
    PLAIN = 18,
    PARAGRAPH = 19,
    LIST_ITEM = 20,
    BULLET_LIST = 21,
    ORDERED_LIST = 22,
    HEADING_1 = 23,
    HEADING_2 = 24,
    HEADING_3 = 25,
    HEADING_4 = 26,
    HEADING_5 = 27,
    HEADING_6 = 28,
    HEADING_7 = 29,
    BLOCK_QUOTE = 30,
    CODE_BLOCK = 31,
    HTML_BLOCK = 32,
    HORIZONTAL_RULE = 33,
    REFERENCE = 34,
    NOTE = 35,
    CITATION = 36,
    CITATION_UNCITED = 37,
    LOCATOR = 38,
    NOTE_LABEL = 39,
    DEFINITION_LIST = 40,
    TERM = 41,
    DEFINITION = 42,
    META_KEY = 43,
    META_VALUE = 44,
    METADATA = 45,
    DOCUMENT_END = 46,
    HEADING_SECTION = 48,
    TABLE = 50,
    TABLE_HEAD = 51,
    TABLE_BODY = 52,
    TABLE_ROW = 53,
    TABLE_CELL = 54,
    CELL_SPAN = 55,
    TABLE_CAPTION = 56,
    TABLE_LABEL = 57,
    TABLE_SEPARATOR = 58,
    HEADING_LABEL = 59,
    ATTRIBUTE_KEY = 61,
    ATTRIBUTE_VALUE = 62,
    GLOSSARY = 63,
    GLOSSARY_TERM = 64,
    GLOSSARY_SORT_KEY = 65,
    MATH_SPAN = 66,
};

struct element;

struct link_record {
    element *label = nullptr; // the link text (inline elements)
    char *url = nullptr; // target address
    char *title = nullptr; // possibly empty
    element *attributes = nullptr; // ATTRIBUTE_KEY elements, each with its ATTRIBUTE_VALUE child
    char *identifier = nullptr; // reference identifier, possibly empty
};

struct element {
    int key = LIST;
    // Which member is meaningful depends on the key: LINK, IMAGE, IMAGE_BLOCK and REFERENCE
    // carry a link record, the other text-bearing keys a NUL-terminated text (or none).
    union {
        char *str;
        link_record *link;
    } contents { nullptr };
    element *children = nullptr;
    element *next = nullptr;
};

// True for the keys whose contents are a link record.
inline bool element_has_link(const element *e)
{
    return e->key == LINK || e->key == IMAGE || e->key == IMAGE_BLOCK || e->key == REFERENCE;
}

// The text of an element, or null when it carries none (link-record keys never carry text).
inline const char *element_text(const element *e)
{
    return element_has_link(e) ? nullptr : e->contents.str;
}

// Owns every element, text and link record made during one conversion. What was made after a
// mark can be released at once, so that a conversion that is done with part of its tree gives
// the memory back for the next part.
class element_arena
{
public:
    element_arena() = default;
    element_arena(const element_arena &) = delete;
    element_arena &operator=(const element_arena &) = delete;

    void *allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t));
    char *copy_text(std::string_view text);

    struct mark_t {
        std::size_t blocks;
        char *cursor;
        std::size_t left;
    };
    mark_t mark() const { return { blocks_.size(), cursor_, left_ }; }
    // Releases everything allocated since m was taken: nothing made since may be used again.
    void release(const mark_t &m);
    // Gives back the memory of a text no longer used, when it is a large one (small texts stay
    // until the next release); true when it was given back.
    bool release_text(const char *text);

    // The element utilities.
    element *make_element(int key);
    element *mk_str(std::string_view text);
    element *mk_str_key(std::string_view text, int key);
    element *make_list(int key, element *list);
    element *make_link(element *label, std::string_view url, std::string_view title,
        element *attributes, std::string_view identifier);
    element *concat_string_list(element *list, bool add_newline);

private:
    struct block {
        std::unique_ptr<char[]> memory;
        std::size_t size;
    };
    std::vector<block> blocks_;
    // Released blocks of the standard size, kept for reuse.
    std::vector<std::unique_ptr<char[]>> spare_;
    char *cursor_ = nullptr;
    std::size_t left_ = 0;
};

// Sets new_element->next = list and returns new_element.
element *cons(element *new_element, element *list);
// Reverses a chain in place and returns its new head.
element *reverse_list(element *list);
// Hangs new_element (whose next becomes none) behind the last element of list.
void append_list(element *new_element, element *list);

// The label form of a text used for anchors and metadata keys: bytes before the first ASCII
// letter are dropped; from there ASCII letters (lower-cased), digits and "-", ".", ":", "_"
// remain and every other byte is dropped.
std::string label_from_text(std::string_view text);

// The label of a text that arrives in pieces, the same as label_from_text of the whole. With a
// limit, adding stops (false) once the label has grown longer than the limit.
class label_builder
{
public:
    explicit label_builder(std::size_t limit = SIZE_MAX)
        : limit_(limit)
    {
    }
    bool add(std::string_view piece);
    const std::string &label() const { return label_; }

private:
    std::string label_;
    std::size_t limit_;
    bool started_ = false;
};

// Passes the unformatted text of one element to sink, piece by piece, until sink returns false
// (then false): link-bearing elements give their label's text, text-bearing elements their
// text, the others the text of their children.
template <class Sink> bool for_each_plain_text(const element *e, Sink &&sink);
// Appends the unformatted text of one element.
void markdown_plain_text(std::string &out, const element *e);
// The plain text of a whole list.
std::string plain_text_of_list(const element *list);
// The plain text of a list turned into a label.
std::string markdown_label_of_elements(const element *list);
// The same, unless the label would be longer than limit: then false.
bool markdown_label_of_elements(const element *list, std::size_t limit, std::string *label);

namespace markdown_detail
{
    // Note and citation references share the body of their note, and a note may refer to itself:
    // an element that is already being expanded adds nothing when it is reached again. Only the
    // elements below a reference can be reached twice, so only they are kept.
    class body_path
    {
    public:
        bool enter(const element *e)
        {
            if (references_ > 0 && !expanding_.insert(e).second)
                return false;
            if (is_reference(e))
                ++references_;
            return true;
        }
        void leave(const element *e)
        {
            if (is_reference(e))
                --references_;
            if (references_ > 0)
                expanding_.erase(e);
        }

    private:
        static bool is_reference(const element *e)
        {
            return e->key == NOTE || e->key == CITATION || e->key == CITATION_UNCITED;
        }
        int references_ = 0;
        std::unordered_set<const element *> expanding_;
    };

    // Walks the plain text of e in order, without recursion (notes may refer to each other in
    // chains of any length): sink(element, text) receives each text-bearing element and its text
    // and returns false to stop.
    template <class Sink> bool walk_plain_text(const element *e, Sink &sink)
    {
        body_path path;
        struct frame {
            const element *parent;
            const element *next_child;
        };
        std::vector<frame> stack;
        auto visit = [&](const element *x) {
            if (const char *text = element_text(x))
                return sink(x, std::string_view(text));
            if (path.enter(x)) {
                const bool labelled = x->key == LINK || x->key == IMAGE || x->key == IMAGE_BLOCK;
                stack.push_back({ x, labelled ? x->contents.link->label : x->children });
            }
            return true;
        };
        if (!visit(e))
            return false;
        while (!stack.empty()) {
            frame &top = stack.back();
            if (!top.next_child) {
                path.leave(top.parent);
                stack.pop_back();
                continue;
            }
            const element *child = top.next_child;
            top.next_child = child->next;
            if (!visit(child))
                return false;
        }
        return true;
    }
}

template <class Sink> bool for_each_plain_text(const element *e, Sink &&sink)
{
    auto text_only = [&](const element *, std::string_view text) { return sink(text); };
    return markdown_detail::walk_plain_text(e, text_only);
}

} // namespace vxmd
