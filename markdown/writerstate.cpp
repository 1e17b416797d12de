// Writer state shared by the non-HTML writers, and the typography every writer uses.

#include "markdown/writers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// The quote marks by character (left/right single, left/right double) and quotes language
// (dutch, English, french, german, swedish, germanguillemets).
const char *const kHtmlQuotes[4][6] = {
    { "&#8216;", "&#8216;", "&#39;", "&#8218;", "&#8217;", "&#8250;" },
    { "&#8217;", "&#8217;", "&#8217;", "&#8216;", "&#8217;", "&#8249;" },
    { "&#8222;", "&#8220;", "&#171;", "&#8222;", "&#8221;", "&#187;" },
    { "&#8221;", "&#8221;", "&#187;", "&#8220;", "&#8221;", "&#171;" },
};
// The same marks as UTF-8 characters; English uses TeX's backquote ligatures instead.
const char *const kUtf8Quotes[4][6] = {
    { "\u2018", "`", "'", "\u201A", "\u2019", "\u203A" },
    { "\u2019", "'", "\u2019", "\u2018", "\u2019", "\u2039" },
    { "\u201E", "``", "\u00AB", "\u201E", "\u201D", "\u00BB" },
    { "\u201D", "''", "\u00BB", "\u201C", "\u201D", "\u00AB" },
};
}

// The quote tables are indexed by character first and language second: character 2 with language 3
// gives "&#8222;" as HTML and the same mark as a UTF-8 character for LaTeX. Dashes, the ellipsis
// and the apostrophe do not depend on the language.
void markdown_localize_typography(markdown_buffer *buffer, int character, int language, int output)
{
    // A number outside the six table columns falls back to English, which also keeps the lookup
    // below within bounds.
    if (language < 0 || language > 5)
        language = 1;
    const bool latex = output == 1;
    switch (character) {
    case typo_en_dash:
        buffer_append(buffer, latex ? "--" : "&#8211;");
        break;
    case typo_em_dash:
        buffer_append(buffer, latex ? "---" : "&#8212;");
        break;
    case typo_ellipsis:
        buffer_append(buffer, latex ? "{\\ldots}" : "&#8230;");
        break;
    case typo_apostrophe:
        buffer_append(buffer, latex ? "'" : "&#8217;");
        break;
    default:
        // Only 0 to 3 are rows of the quote tables; a number that is no typography character
        // writes nothing.
        if (character >= 0 && character < 4)
            buffer_append(buffer, (latex ? kUtf8Quotes : kHtmlQuotes)[character][language]);
    }
}

void markdown_writer_state::pad(int n)
{
    // Only the shortfall is written: with p at 0 and n at 2 two line feeds go out, with p already
    // at 2 none.
    while (p < n) {
        buffer_append_char(out, '\n');
        ++p;
    }
    p = std::min(n, p) - 1;
}

bool markdown_writer_state::apply_setting(
    const element *meta_key, std::initializer_list<const char *> heading_level_keys)
{
    const char *key = element_text(meta_key);
    // The setting's value is the first child of the key element; a key without one leaves text
    // null, which both branches below allow for.
    const element *value = meta_key->children;
    const char *text = value ? element_text(value) : nullptr;
    if (!key)
        return false;
    for (const char *level_key : heading_level_keys) {
        if (std::strcmp(key, level_key) == 0) {
            // A missing value or one that does not start with a number gives level 0, not the
            // default of 1.
            base_heading_level = text ? std::atoi(text) : 0;
            return true;
        }
    }
    if (std::strcmp(key, "quoteslanguage") != 0)
        return false;
    std::string language = text ? label_from_text(text) : std::string();
    // The numbers are the column indexes of the quote tables. A name that matches no branch leaves
    // quotes_language as it was.
    if (language == "dutch")
        quotes_language = 0;
    else if (language == "german")
        quotes_language = 3;
    else if (language == "germanguillemets")
        quotes_language = 5;
    else if (language == "french")
        quotes_language = 2;
    else if (language == "swedish")
        quotes_language = 4;
    // The key itself was recognized, so the result is true even when the language was not.
    return true;
}

// Each text gets an array of its own, so growth of numbers_ moves only the owning pointers and the
// addresses already handed out stay valid.
char *markdown_writer_state::store(const std::string &text)
{
    numbers_.push_back(std::make_unique<char[]>(text.size() + 1));
    std::memcpy(numbers_.back().get(), text.c_str(), text.size() + 1);
    return numbers_.back().get();
}
