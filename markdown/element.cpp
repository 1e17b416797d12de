/*
 * Builds the parse tree's elements, texts and link records by moving a cursor through 64 KiB
 * blocks, and turns lists into joined strings, plain text and labels. cons puts the newest element
 * first, so make_list and concat_string_list reverse the chain they are given to restore reading
 * order. Memory comes back in bulk through mark and release, or early for a single large text
 * through release_text. Labels are made by feeding the pieces of the tree walk into a
 * label_builder, which can end the walk early.
 */
#include "markdown/element.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vxmd
{

namespace
{
    constexpr std::size_t kBlockSize = 64 * 1024;
}

void *element_arena::allocate(std::size_t size, std::size_t alignment)
{
    // Alignments are powers of two; a division here would cost more than the rest of the call.
    std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(cursor_)) & (alignment - 1);
    // With a cursor address ending in 5 and an alignment of 8, the pad is (0 - 5) & 7 = 3. Before
    // the first block left_ is 0, so any non-empty request goes on to get one.
    if (size + pad > left_) {
        if (size > kBlockSize / 4) {
            // A large allocation gets a block of its own and leaves the current one in use.
            blocks_.push_back({ std::unique_ptr<char[]>(new char[size]), size });
            return blocks_.back().memory.get();
        }
        // The rest of the old block is abandoned. Requests that get here are at most 16384 bytes,
        // so a fresh block holds them.
        std::unique_ptr<char[]> memory;
        if (!spare_.empty()) {
            memory = std::move(spare_.back());
            spare_.pop_back();
        } else {
            memory.reset(new char[kBlockSize]);
        }
        cursor_ = memory.get();
        left_ = kBlockSize;
        // The start of a new char array is already aligned for every ordinary type, and the old
        // pad belonged to the old cursor.
        pad = 0;
        blocks_.push_back({ std::move(memory), kBlockSize });
    }
    void *result = cursor_ + pad;
    cursor_ += pad + size;
    left_ -= pad + size;
    return result;
}

bool element_arena::release_text(const char *text)
{
    // Only a text large enough to have a block of its own is given back; the blocks made since
    // are few, so the search from the newest one is short.
    for (std::size_t i = blocks_.size(); i-- > 0;) {
        if (blocks_[i].memory.get() == text) {
            // A text at the very start of a shared block has that block's address too, but other
            // allocations may follow it there.
            if (blocks_[i].size == kBlockSize)
                return false;
            // The emptied entry stays in the vector, so the block counts held by marks remain
            // correct.
            blocks_[i].memory.reset();
            return true;
        }
        if (blocks_.size() - i > 64)
            break;
    }
    return false;
}

void element_arena::release(const mark_t &m)
{
    while (blocks_.size() > m.blocks) {
        block &last = blocks_.back();
        // Only blocks of the standard size may be kept, because allocate sets left_ to kBlockSize
        // for whatever it takes from here. Sixteen of them hold 1 MiB; further ones are freed by
        // the pop.
        if (last.size == kBlockSize && spare_.size() < 16)
            spare_.push_back(std::move(last.memory));
        blocks_.pop_back();
    }
    cursor_ = m.cursor;
    left_ = m.left;
}

char *element_arena::copy_text(std::string_view text)
{
    char *copy = static_cast<char *>(allocate(text.size() + 1, 1));
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    // Readers find the end with strlen, so even an empty text takes one byte.
    copy[text.size()] = '\0';
    return copy;
}

element *element_arena::make_element(int key)
{
    element *e = new (allocate(sizeof(element), alignof(element))) element;
    e->key = key;
    return e;
}

element *element_arena::mk_str(std::string_view text)
{
    return mk_str_key(text, STR);
}

element *element_arena::mk_str_key(std::string_view text, int key)
{
    element *e = make_element(key);
    e->contents.str = copy_text(text);
    return e;
}

element *element_arena::make_list(int key, element *list)
{
    element *e = make_element(key);
    // Expects the children newest first and relinks them in place, so the caller's pointer then
    // names the last child.
    e->children = reverse_list(list);
    return e;
}

element *element_arena::make_link(element *label, std::string_view url, std::string_view title,
    element *attributes, std::string_view identifier)
{
    element *e = make_element(LINK);
    link_record *link = new (allocate(sizeof(link_record), alignof(link_record))) link_record;
    // Label and attributes are linked as passed, in reading order, whereas the three strings are
    // copied and the caller's buffers may go away.
    link->label = label;
    link->url = copy_text(url);
    link->title = copy_text(title);
    link->attributes = attributes;
    link->identifier = copy_text(identifier);
    e->contents.link = link;
    return e;
}

element *element_arena::concat_string_list(element *list, bool add_newline)
{
    list = reverse_list(list);
    std::size_t length = add_newline ? 1 : 0;
    for (element *e = list; e; e = e->next) {
        assert(e->key == STR && e->contents.str);
        length += std::strlen(e->contents.str);
    }
    // A single piece is the joined text already; the pieces are used up by the join.
    if (list && !list->next && !add_newline) {
        list->children = nullptr;
        return list;
    }
    // The pieces "ab" and "cd" with a newline give a length of 5 and take 6 bytes. An empty list
    // without a newline yields an empty text.
    char *joined = static_cast<char *>(allocate(length + 1, 1));
    char *at = joined;
    for (element *e = list; e; e = e->next) {
        std::size_t n = std::strlen(e->contents.str);
        std::memcpy(at, e->contents.str, n);
        at += n;
        // The bytes are already copied, and the old piece's text must not be read after this.
        release_text(e->contents.str);
    }
    if (add_newline)
        *at++ = '\n';
    *at = '\0';
    element *e = make_element(STR);
    e->contents.str = joined;
    return e;
}

element *cons(element *new_element, element *list)
{
    assert(new_element != nullptr);
    new_element->next = list;
    return new_element;
}

element *reverse_list(element *list)
{
    element *reversed = nullptr;
    while (list) {
        element *next = list->next;
        list->next = reversed;
        reversed = list;
        list = next;
    }
    return reversed;
}

void append_list(element *new_element, element *list)
{
    assert(new_element != nullptr && list != nullptr);
    while (list->next)
        list = list->next;
    list->next = new_element;
    new_element->next = nullptr;
}

std::string label_from_text(std::string_view text)
{
    label_builder builder;
    builder.add(text);
    return builder.label();
}

bool label_builder::add(std::string_view piece)
{
    for (unsigned char c : piece) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // started_ outlasts the call, so leading digits are skipped even across pieces: "1.2 "
        // followed by "Intro 3" gives "intro3".
        if (!started_ && !letter)
            continue;
        started_ = true;
        if (letter)
            label_ += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        else if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_')
            label_ += static_cast<char>(c);
        else
            continue;
        // Checked after appending, so a label of exactly limit_ bytes passes and a refused one is
        // limit_ + 1 long.
        if (label_.size() > limit_)
            return false;
    }
    return true;
}

void markdown_plain_text(std::string &out, const element *e)
{
    for_each_plain_text(e, [&](std::string_view piece) {
        out += piece;
        return true;
    });
}

std::string plain_text_of_list(const element *list)
{
    std::string out;
    for (; list; list = list->next)
        markdown_plain_text(out, list);
    return out;
}

std::string markdown_label_of_elements(const element *list)
{
    std::string label;
    markdown_label_of_elements(list, SIZE_MAX, &label);
    return label;
}

bool markdown_label_of_elements(const element *list, std::size_t limit, std::string *label)
{
    // One builder serves the whole list, so the limit counts the joined label. On failure *label
    // keeps its former value.
    label_builder builder(limit);
    auto add = [&](std::string_view piece) { return builder.add(piece); };
    for (; list; list = list->next)
        if (!for_each_plain_text(list, add))
            return false;
    *label = builder.label();
    return true;
}

} // namespace vxmd
