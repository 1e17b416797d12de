// Conversion entry, pre-formatting, the parse passes and the raw-block pass.

#include "markdown/conversion.h"
#include "markdown/writers.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace vxmd
{

namespace
{
    void default_fatal_hook(const char *message)
    {
        std::fputs(message, stderr);
        std::exit(1);
    }

    std::atomic<markdown_fatal_hook> g_fatal_hook { default_fatal_hook };
}

markdown_fatal_hook markdown_set_fatal_hook(markdown_fatal_hook hook)
{
    return g_fatal_hook.exchange(hook ? hook : default_fatal_hook);
}

void markdown_fatal(const char *format, ...)
{
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    g_fatal_hook.load()(message);
    std::abort();
}

markdown_buffer *markdown_preformat_input(const char *text)
{
    return markdown_preformat_input(std::string_view(text ? text : ""));
}

namespace
{
    // Whether any of the 8 bytes of v is a tab, a NUL or 0xFF.
    bool has_stop_byte(uint64_t v)
    {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHighs = 0x8080808080808080ull;
        auto has_zero = [](uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
        return has_zero(v) || has_zero(v ^ (kOnes * '\t')) || has_zero(~v);
    }

    bool is_stop_byte(char c)
    {
        return c == '\t' || c == '\0' || c == '\xFF';
    }
}

markdown_buffer *markdown_preformat_input(std::string_view text)
{
    // A NUL or 0xFF byte would end the text for every parse that follows: each becomes the
    // replacement character instead, so nothing after it is lost. A tab becomes the spaces up
    // to the next column that is a multiple of four, counted in bytes of the output since the
    // line began or the last tab ended.
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::size_t length = text.size() + 2;
    for (char c : text)
        if (is_stop_byte(c))
            length += c == '\t' ? 3 : 2;
    markdown_buffer *out = buffer_new("");
    buffer_reserve(out, static_cast<int64_t>(length));
    char *at = out->text;
    char *column_start = at;
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        // Text without tabs, NUL or 0xFF bytes, the bulk of any document, is copied whole.
        const char *run = p;
        uint64_t word;
        while (end - p >= 8 && (std::memcpy(&word, p, 8), !has_stop_byte(word)))
            p += 8;
        while (p < end && !is_stop_byte(*p))
            ++p;
        std::memcpy(at, run, p - run);
        at += p - run;
        if (p == end)
            break;
        const char c = *p++;
        if (c == '\t') {
            if (const void *line_end = memrchr(column_start, '\n', at - column_start))
                column_start = static_cast<char *>(const_cast<void *>(line_end)) + 1;
            const std::size_t spaces = 4 - std::size_t(at - column_start) % 4;
            std::memset(at, ' ', spaces);
            at += spaces;
            column_start = at;
        } else {
            std::memcpy(at, kReplacement, 3);
            at += 3;
        }
    }
    *at++ = '\n';
    *at++ = '\n';
    *at = '\0';
    out->length = at - out->text;
    return out;
}

namespace
{
    class raw_block_pass
    {
    public:
        explicit raw_block_pass(markdown_context &cx)
            : cx_(cx)
        {
            for (const element *note = cx.notes; note; note = note->next)
                if (note->children)
                    note_bodies_.insert(note->children);
        }

        void run(element *list, int depth)
        {
            walk(list, depth);
            // A note body is shared by every reference to the note and processed once. The bodies
            // met on the way are processed one after the other, not inside each other: notes may
            // refer to each other in chains of any length.
            while (!pending_.empty()) {
                auto [body, body_depth] = pending_.back();
                pending_.pop_back();
                if (processed_bodies_.insert(body).second)
                    walk(body, body_depth);
            }
        }

        // Parses every note body at once, for a conversion that writes its blocks one at a time and
        // releases each after writing it: the bodies are shared by the references of every block
        // and written at the end. Note and glossary definitions in the document write nothing in
        // HTML, so their own copy of the text is left as it is.
        void run_note_bodies()
        {
            skip_definitions_ = true;
            for (element *note = cx_.notes; note; note = note->next) {
                if (note->children)
                    pending_.push_back({ note->children, cx_.raw_depth });
                run(nullptr, cx_.raw_depth);
            }
        }

    private:
        void walk(element *list, int depth)
        {
            for (element *e = list; e; e = e->next) {
                // A citation's locator is followed by the body of the note it cites.
                if (e != list && note_bodies_.count(e)) {
                    if (!processed_bodies_.count(e))
                        pending_.push_back({ e, depth });
                    break;
                }
                if (skip_definitions_
                    && ((e->key == NOTE && e->contents.str) || e->key == GLOSSARY))
                    continue;
                int child_depth = depth;
                if (e->key == RAW) {
                    parse_raw(e, depth);
                    child_depth = depth + 1;
                }
                if (!e->children)
                    continue;
                if (note_bodies_.count(e->children)) {
                    if (!processed_bodies_.count(e->children))
                        pending_.push_back({ e->children, child_depth });
                } else {
                    walk(e->children, child_depth);
                }
            }
        }

        void parse_raw(element *e, int depth)
        {
            std::string_view text = e->contents.str ? e->contents.str : "";
            bool html = cx_.html_raw.count(e) != 0;
            e->key = LIST;
            e->contents.str = nullptr;
            e->children = nullptr;
            int saved_depth = cx_.raw_depth;
            cx_.raw_depth = depth + 1;
            element *last = nullptr;
            // The text stays in the arena while its pieces are parsed; the parse copies what it
            // keeps.
            std::size_t start = 0;
            while (start < text.size()) {
                std::size_t end = text.find('\x01', start);
                if (end == std::string_view::npos)
                    end = text.size();
                if (end > start) {
                    markdown_parser parser(
                        cx_, markdown_input_window(text.substr(start, end - start)));
                    if (html)
                        parser.forbid_html_block_at_start();
                    element *parsed = parser.block_sequence();
                    if (parsed) {
                        if (last)
                            last->next = parsed;
                        else
                            e->children = parsed;
                        for (last = parsed; last->next;)
                            last = last->next;
                    }
                }
                start = end + 1;
            }
            cx_.raw_depth = saved_depth;
            // Nested quotes and lists hold most of their text again one level down: the text of
            // this level is not needed any more.
            cx_.arena.release_text(text.data());
        }

        markdown_context &cx_;
        std::unordered_set<const element *> note_bodies_;
        std::unordered_set<const element *> processed_bodies_;
        std::vector<std::pair<element *, int>> pending_;
        bool skip_definitions_ = false;
    };

    // Converts to HTML block by block: each block is parsed again where it holds raw text, written,
    // and released before the next one is parsed.
    // Where converted output goes: kept whole in the buffer, or handed on in pieces, so that a
    // long document's output never has to be held (nor its memory touched) all at once.
    struct output_sink {
        markdown_buffer *out;
        bool (*write)(void *context, const char *bytes, std::size_t length) = nullptr;
        void *context = nullptr;
        bool failed = false;

        static constexpr int64_t kPieceSize = 256 * 1024;

        // Hands on what the buffer holds when it is at least min_length long.
        void pass_on(int64_t min_length)
        {
            if (!write || out->length < min_length || out->length == 0)
                return;
            if (!failed && !write(context, out->text, static_cast<std::size_t>(out->length)))
                failed = true;
            out->length = 0;
            out->text[0] = '\0';
        }
    };

    class html_stream final : public block_sink
    {
    public:
        html_stream(markdown_context &cx, output_sink &sink)
            : cx_(cx)
            , raw_(cx)
            , sink_(sink)
            , writer_(markdown_html_block_writer(sink.out, cx.extensions))
        {
            raw_.run_note_bodies();
        }

        void block(element *b) override
        {
            raw_.run(b, cx_.raw_depth);
            writer_->write(b);
            sink_.pass_on(output_sink::kPieceSize);
        }

        void finish() { writer_->finish(); }

    private:
        markdown_context &cx_;
        raw_block_pass raw_;
        output_sink &sink_;
        std::unique_ptr<html_block_writer> writer_;
    };

    void convert(std::string_view text, uint32_t extensions, uint32_t format, output_sink &sink)
    {
        markdown_buffer *out = sink.out;
        markdown_buffer *formatted = markdown_preformat_input(text);
        markdown_context cx;
        cx.extensions = extensions;
        if (format == format_opml) {
            element *document = markdown_parse_outline(cx, formatted->text);
            buffer_free(formatted, true);
            markdown_write_elements(out, document, format, extensions);
            return;
        }
        cx.references = markdown_parse_references(cx, formatted->text);
        cx.notes = markdown_parse_notes(cx, formatted->text);
        if (!(extensions & (ext_compatibility | ext_no_labels)))
            cx.labels = markdown_parse_labels(cx, formatted->text);
        if (format == format_html) {
            // The HTML writer needs no more than one block at a time, which keeps the memory of a
            // long document to its text, its output and the lists collected above.
            html_stream stream(cx, sink);
            markdown_parser(cx, markdown_input_window(formatted->text)).document(stream);
            stream.finish();
            buffer_free(formatted, true);
            return;
        }
        element *document = markdown_parse_document(cx, formatted->text);
        markdown_process_raw_blocks(cx, document);
        buffer_free(formatted, true);
        markdown_write_elements(out, document, format, extensions);
    }
}

element *markdown_process_raw_blocks(markdown_context &cx, element *list)
{
    raw_block_pass(cx).run(list, cx.raw_depth);
    return list;
}

markdown_buffer *markdown_convert_to_buffer(const char *text, uint32_t extensions, uint32_t format)
{
    return markdown_convert_to_buffer(std::string_view(text ? text : ""), extensions, format);
}

markdown_buffer *markdown_convert_to_buffer(
    std::string_view text, uint32_t extensions, uint32_t format)
{
    output_sink sink { buffer_new("") };
    convert(text, extensions, format, sink);
    return sink.out;
}

bool markdown_convert_to_writer(std::string_view text, uint32_t extensions, uint32_t format,
    bool (*write)(void *context, const char *bytes, std::size_t length), void *context)
{
    output_sink sink { buffer_new(""), write, context };
    convert(text, extensions, format, sink);
    sink.pass_on(0);
    buffer_free(sink.out, true);
    return !sink.failed;
}

char *markdown_convert_text(const char *text, uint32_t extensions, uint32_t format)
{
    return buffer_free(markdown_convert_to_buffer(text, extensions, format), false);
}

char *markdown_convert_text(std::string_view text, uint32_t extensions, uint32_t format)
{
    return buffer_free(markdown_convert_to_buffer(text, extensions, format), false);
}

namespace
{
    const element *first_metadata(const element *elements)
    {
        for (; elements; elements = elements->next)
            if (elements->key == METADATA)
                return elements;
        return nullptr;
    }

    char *duplicate(const std::string &s)
    {
        char *copy = static_cast<char *>(std::malloc(s.size() + 1));
        std::memcpy(copy, s.c_str(), s.size() + 1);
        return copy;
    }
}

const element *markdown_find_metadata_key(const char *key, const element *elements)
{
    const element *metadata = first_metadata(elements);
    if (!metadata)
        return nullptr;
    std::string label = label_from_text(key ? key : "");
    for (const element *k = metadata->children; k; k = k->next) {
        const char *t = element_text(k);
        if (t && label == t)
            return k;
    }
    return nullptr;
}

char *markdown_metadata_value(const char *key, const element *elements)
{
    const element *k = markdown_find_metadata_key(key, elements);
    if (!k || !k->children || !element_text(k->children))
        return nullptr;
    std::string value = k->children->contents.str;
    if (std::strcmp(k->contents.str, "latexmode") == 0
        || std::strcmp(k->contents.str, "quoteslanguage") == 0)
        value = label_from_text(value);
    return duplicate(value);
}

bool markdown_tree_contains_key(const element *elements, int key)
{
    // Note references share the body of their note, and a note may refer to itself: every
    // child list is searched once.
    std::unordered_set<const element *> searched { elements };
    std::vector<const element *> lists { elements };
    while (!lists.empty()) {
        const element *list = lists.back();
        lists.pop_back();
        for (; list; list = list->next) {
            if (list->key == key)
                return true;
            if (list->children && searched.insert(list->children).second)
                lists.push_back(list->children);
        }
    }
    return false;
}

char *markdown_extract_metadata(const char *text, uint32_t extensions, const char *key)
{
    markdown_buffer *formatted = markdown_preformat_input(text);
    markdown_context cx;
    cx.extensions = extensions;
    element *result = markdown_parse_metadata(cx, formatted->text);
    buffer_free(formatted, true);
    return markdown_metadata_value(key, result ? result->children : nullptr);
}

} // namespace vxmd
