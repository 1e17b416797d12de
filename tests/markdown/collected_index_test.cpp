// The look-up of reference labels, heading labels and notes through the collected index agrees
// with the comparison the grammar defines.

#include "markdown/parser.h"

#include <gtest/gtest.h>

#include <string>

namespace vxmd
{

namespace
{
    // Holds look-up by key to the same answers as direct comparison of labels. label_inlines
    // parses a label into the inline elements both ways work on, or gives null when nothing
    // parses; its list is read after the local parser is gone, while the context still lives. One
    // test sets match_inlines against reference_key pair by pair, the other asks the context's
    // index which entry it returns when several labels are equal.
    element *label_inlines(markdown_context &cx, const std::string &text)
    {
        markdown_parser parser(cx, text);
        element *list = parser.inlines();
        return list ? list->children : nullptr;
    }
}

TEST(MarkdownCollectedIndex, ReferenceKeysMatchExactlyWhereLabelsMatch)
{
    struct {
        const char *a;
        const char *b;
        bool match;
    } cases[] = {
        { "Foo Bar", "foo bar", true },
        { "*a* b", "*A* B", true },
        { "*a*", "_a_", true }, // both emphasis
        { "a  b", "a b", true }, // spaces compare by kind
        { "a\nb", "a b", true },
        { "a... b--c", "A... B--C", true },
        { "\"q\" it's", "\"Q\" IT'S", true },
        { "a", "a b", false },
        { "ab", "a b", false },
        { "`x`", "x", false }, // a code span is no text
        { "*a*", "**a**", false },
        { "[x](y)", "[x](y)", false }, // a label with a link matches nothing
        { "&amp;", "&AMP;", true },
    };
    markdown_context cx;
    cx.extensions = ext_smart | ext_notes;
    for (const auto &c : cases) {
        element *a = label_inlines(cx, c.a);
        element *b = label_inlines(cx, c.b);
        EXPECT_EQ(match_inlines(a, b), c.match) << c.a << " / " << c.b;
        std::string key_a, key_b;
        // A label without a key matches nothing, not even itself: [x](y) against the same text
        // must come out false, which comparing the two strings alone would not ensure.
        const bool keyed = reference_key(a, SIZE_MAX, &key_a) && reference_key(b, SIZE_MAX, &key_b);
        EXPECT_EQ(keyed && key_a == key_b, c.match) << c.a << " / " << c.b;
    }
}

TEST(MarkdownCollectedIndex, FirstOfEqualEntriesWins)
{
    markdown_context cx;
    cx.extensions = ext_smart | ext_notes;
    element_arena &a = cx.arena;
    element *second = a.make_link(label_inlines(cx, "foo"), "/2", "", nullptr, "foo");
    second->key = REFERENCE;
    element *first = a.make_link(label_inlines(cx, "Foo"), "/1", "", nullptr, "foo");
    first->key = REFERENCE;
    // Both labels match FOO whatever the case, so position decides: cons puts the /1 entry at the
    // head, and the head must win.
    element *references = cons(first, second);
    EXPECT_EQ(cx.index.reference(references, label_inlines(cx, "FOO")), first);
    EXPECT_EQ(cx.index.reference(references, label_inlines(cx, "bar")), nullptr);
    // A replaced list is indexed again.
    EXPECT_EQ(cx.index.reference(second, label_inlines(cx, "FOO")), second);

    element *note_b = a.mk_str_key("n", NOTE);
    element *note_a = a.mk_str_key("n", NOTE);
    element *notes = cons(note_a, note_b);
    // Note labels are case-sensitive, unlike reference labels: "n" finds the head one of two equal
    // notes, "N" finds none.
    EXPECT_EQ(cx.index.note(notes, "n"), note_a);
    EXPECT_EQ(cx.index.note(notes, "N"), nullptr);

    element *labels = cons(a.mk_str("intro"), a.mk_str(""));
    EXPECT_TRUE(cx.index.has_label(labels, "intro"));
    EXPECT_TRUE(cx.index.has_label(labels, ""));
    EXPECT_FALSE(cx.index.has_label(labels, "Intro"));
    // "intro", with five characters, is the longer of the two labels.
    EXPECT_EQ(cx.index.longest_label(labels), 5u);
}

} // namespace vxmd
