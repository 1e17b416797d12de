// Indexes of the references, labels and notes that the earlier passes collect.

#include "markdown/parser.h"

#include <algorithm>
#include <cstring>

namespace vxmd
{

namespace
{
    // Appends a flat key for the list, so that two labels can be compared as strings. Returns
    // false when an element has no comparable form or the key outgrows limit; key then holds a
    // useless partial result.
    bool append_key(const element *list, std::size_t limit, std::string &key)
    {
        for (const element *e = list; e; e = e->next) {
            // Each element starts with a byte for its kind, so different kinds never compare
            // equal.
            key += static_cast<char>(e->key + 1);
            switch (label_comparison_of(e->key)) {
            case compare_children:
                if (!append_key(e->children, limit, key))
                    return false;
                // No key is numbered this high, so the end of the children stands apart.
                key += '\x7f';
                break;
            case compare_kind:
                break;
            case compare_text: {
                // The length first, so that one text cannot run into what follows it.
                const std::string_view text = e->contents.str;
                char digits[24];
                char *end = digits + sizeof digits;
                char *at = end;
                std::size_t n = text.size();
                do {
                    *--at = static_cast<char>('0' + n % 10);
                    n /= 10;
                } while (n);
                key.append(at, end - at);
                key += ':';
                // Only ASCII letters are folded: the text "Ab" is stored as "2:ab", and bytes of
                // other characters stay as they are.
                for (char c : text)
                    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
                break;
            }
            case compare_never:
                return false;
            }
            // The limit applies to the whole key, since nested lists append to the same string.
            if (key.size() > limit)
                return false;
        }
        return true;
    }
}

bool reference_key(const element *inlines, std::size_t limit, std::string *key)
{
    key->clear();
    return append_key(inlines, limit, *key);
}

const element *collected_index::reference(const element *references, const element *label_inlines)
{
    // The index is rebuilt only when the list head changes, so elements added behind the same head
    // later are not noticed. The valid flag tells an index built for a null list from one not
    // built yet.
    if (!references_.valid || references_.from != references) {
        references_ = {};
        references_.from = references;
        references_.valid = true;
        std::string key;
        for (const element *r = references; r; r = r->next) {
            // Definitions whose label has no key are left out and cannot be found.
            if (r->key != REFERENCE || !reference_key(r->contents.link->label, SIZE_MAX, &key))
                continue;
            references_.longest = std::max(references_.longest, key.size());
            // An existing entry is not replaced, so the first of several definitions with equal
            // labels wins.
            references_.index.emplace(key, r);
        }
    }
    if (references_.index.empty())
        return nullptr;
    std::string &key = lookup_key_;
    // A label whose key outgrows the longest stored one cannot match, so building its key stops
    // early.
    if (!reference_key(label_inlines, references_.longest, &key))
        return nullptr;
    auto found = references_.index.find(key);
    return found == references_.index.end() ? nullptr : found->second;
}

// Builds the label index on first use or for a new list head, and returns the byte length of the
// longest label, 0 if there is none. Elements without text are skipped.
std::size_t collected_index::longest_label(const element *labels)
{
    if (!labels_.valid || labels_.from != labels) {
        labels_ = {};
        labels_.from = labels;
        labels_.valid = true;
        for (const element *l = labels; l; l = l->next) {
            if (const char *t = element_text(l)) {
                labels_.index.insert(t);
                labels_.longest = std::max(labels_.longest, std::strlen(t));
            }
        }
    }
    return labels_.longest;
}

bool collected_index::has_label(const element *labels, std::string_view label)
{
    // Called for its side effect: it makes sure the index belongs to this list.
    longest_label(labels);
    return labels_.index.count(label) != 0;
}

// Finds a note by its label, or returns null. The index follows the same rule as the other two: it
// is kept until a different list head is passed.
element *collected_index::note(element *notes, std::string_view label)
{
    if (!notes_.valid || notes_.from != notes) {
        notes_ = {};
        notes_.from = notes;
        notes_.valid = true;
        for (element *n = notes; n; n = n->next)
            if (const char *t = element_text(n))
                notes_.index.emplace(t, n);
    }
    auto found = notes_.index.find(label);
    return found == notes_.index.end() ? nullptr : found->second;
}

} // namespace vxmd
