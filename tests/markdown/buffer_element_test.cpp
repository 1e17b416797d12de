// The text buffer's growth rule and the element utilities.

#include "markdown/buffer.h"
#include "markdown/element.h"
#include "tests/markdown/treedump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vxmd
{

// Checks the text buffer's length, capacity and closing NUL after creation, byte-wise growth,
// prepending and formatted appending. The later tests check how text becomes a label and how lists
// built with cons are joined and reversed. Buffers are given back through buffer_free, while list
// elements come from an arena local to the test.
TEST(MarkdownBuffer, NewBufferCapacityHoldsTextAndNul)
{
    std::string text(1023, 'x');
    markdown_buffer *b = buffer_new(text.c_str());
    EXPECT_EQ(b->capacity, 1024);
    EXPECT_EQ(b->length, 1023);
    buffer_free(b, true);

    text += 'x';
    b = buffer_new(text.c_str());
    EXPECT_EQ(b->capacity, 2048);
    buffer_free(b, true);

    b = buffer_new(nullptr);
    EXPECT_EQ(b->length, 0);
    EXPECT_STREQ(b->text, "");
    buffer_free(b, true);
}

TEST(MarkdownBuffer, AppendingBytesDoublesAtPowersOfTwoAndKeepsNul)
{
    markdown_buffer *b = buffer_new("");
    for (int i = 0; i < 5000; ++i) {
        int64_t before = b->capacity;
        buffer_append_char(b, 'a');
        ASSERT_EQ(b->text[b->length], '\0');
        // Text and NUL must fit together: at length 1023 they fill 1024 bytes, so the byte that
        // makes the length 1024 doubles the capacity to 2048.
        if (b->length == 1024 || b->length == 2048 || b->length == 4096)
            EXPECT_EQ(b->capacity, before * 2) << "at length " << b->length;
        else
            EXPECT_EQ(b->capacity, before) << "at length " << b->length;
    }
    // With false the text outlives the buffer and passes to the caller, who must release it with
    // free.
    char *text = buffer_free(b, false);
    EXPECT_EQ(std::strlen(text), 5000u);
    free(text);
}

TEST(MarkdownBuffer, PrependAppendAndPrintf)
{
    markdown_buffer *b = buffer_new("cd");
    buffer_prepend(b, "ab");
    buffer_prepend(b, "");
    buffer_prepend(b, nullptr);
    buffer_append(b, nullptr);
    buffer_append_printf(b, "<%d:%s>", 42, std::string(3000, 'z').c_str());
    EXPECT_EQ(std::string(b->text, 4), "abcd");
    // "abcd" gives 4, "<42:" 4, the z run 3000 and ">" 1: 3009 bytes plus the NUL, past 2048.
    EXPECT_EQ(b->length, 4 + 4 + 3000 + 1);
    EXPECT_EQ(b->capacity, 4096);
    buffer_free(b, true);
}

TEST(MarkdownElements, LabelFromText)
{
    // Everything before the first ASCII letter goes, here the 2; after it spaces go too, but
    // colon, dot and underscore stay.
    EXPECT_EQ(label_from_text("2nd Chapter: A.b_c"), "ndchapter:a.b_c");
    EXPECT_EQ(label_from_text("Hello, World!"), "helloworld");
    EXPECT_EQ(label_from_text("12 -- 34 \xc3\xa9"), "");
    EXPECT_EQ(label_from_text("Caf\xc3\xa9 Bar"), "cafbar");
}

TEST(MarkdownElements, ListUtilities)
{
    element_arena arena;
    element *list = cons(arena.mk_str("b"), arena.mk_str("a"));
    EXPECT_STREQ(arena.concat_string_list(list, false)->contents.str, "ab");
    list = cons(arena.mk_str("b"), arena.mk_str("a"));
    EXPECT_STREQ(arena.concat_string_list(list, true)->contents.str, "ab\n");

    // Lists are built back to front; make_list restores source order; append_list cuts the
    // appended element's own chain.
    element *items = cons(arena.mk_str("2"), arena.mk_str("1"));
    element *tail = cons(arena.mk_str("x"), arena.mk_str("dropped"));
    // items runs 2, 1 and gains x behind the 1; make_list then reverses it to x, 1, 2.
    append_list(tail, items->next);
    element *made = arena.make_list(PLAIN, items);
    EXPECT_EQ(dump_elements(made), "PLAIN\n  STR \"x\"\n  STR \"1\"\n  STR \"2\"\n");
}

} // namespace vxmd
