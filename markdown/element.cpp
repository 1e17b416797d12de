#include "markdown/element.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace
{
constexpr std::size_t kBlockSize = 64 * 1024;
}

void *element_arena::allocate(std::size_t size)
{
    size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (size > left_) {
        std::size_t blockSize = size > kBlockSize / 4 ? size : kBlockSize;
        blocks_.emplace_back(new char[blockSize]);
        if (blockSize == size) {
            // A large allocation gets a block of its own and leaves the current one in use.
            return blocks_.back().get();
        }
        cursor_ = blocks_.back().get();
        left_ = blockSize;
    }
    void *result = cursor_;
    cursor_ += size;
    left_ -= size;
    return result;
}

char *element_arena::copy_text(std::string_view text)
{
    char *copy = static_cast<char *>(allocate(text.size() + 1));
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

element *element_arena::make_element(int key)
{
    element *e = new (allocate(sizeof(element))) element;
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
    e->children = reverse_list(list);
    return e;
}

element *element_arena::make_link(element *label, std::string_view url, std::string_view title,
    element *attributes, std::string_view identifier)
{
    element *e = make_element(LINK);
    link_record *link = new (allocate(sizeof(link_record))) link_record;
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
    std::string joined;
    for (element *e = reverse_list(list); e; e = e->next) {
        assert(e->key == STR && e->contents.str);
        joined += e->contents.str;
    }
    if (add_newline)
        joined += '\n';
    return mk_str(joined);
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
    std::string label;
    bool started = false;
    for (unsigned char c : text) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!started && !letter)
            continue;
        started = true;
        if (letter)
            label += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        else if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_')
            label += static_cast<char>(c);
    }
    return label;
}

namespace
{
// path holds the elements being expanded: a note that refers to itself shares its body with
// the reference, so the tree can lead back to an element still being expanded, which then
// contributes nothing.
void plain_text_on_path(std::string &out, const element *e, std::vector<const element *> &path)
{
    if (std::find(path.begin(), path.end(), e) != path.end())
        return;
    if (const char *text = element_text(e)) {
        out += text;
        return;
    }
    path.push_back(e);
    const bool labelled = e->key == LINK || e->key == IMAGE || e->key == IMAGE_BLOCK;
    const element *first = labelled ? e->contents.link->label : e->children;
    for (const element *c = first; c; c = c->next)
        plain_text_on_path(out, c, path);
    path.pop_back();
}
}

void markdown_plain_text(std::string &out, const element *e)
{
    std::vector<const element *> path;
    plain_text_on_path(out, e, path);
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
    return label_from_text(plain_text_of_list(list));
}
