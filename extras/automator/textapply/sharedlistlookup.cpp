#include "extras/automator/textapply/sharedlistlookup.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace leanlists
{

namespace
{

    constexpr std::string_view TokenInfoKey = "^^TOKENINFO^^";
    constexpr std::string_view ReverseTokenInfoKey = "^^REVERSE_TOKENINFO^^";
    // Well past any list file the main application writes; a larger one is the whole tool's.
    constexpr size_t MaxFileSize = 64 * 1024 * 1024;
    constexpr int MaxDepth = 64;
    // Below the whole tool's budget of values, which counts a few more of them than this does.
    constexpr size_t MaxValues = 900'000;

    // Whether the bytes are well-formed UTF-8 throughout (no stray or missing continuation
    // bytes, overlong forms, surrogates or values past U+10FFFF), as the whole tool's reader
    // requires of the file.
    bool isWellFormedUtf8(std::string_view bytes)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
        const unsigned char *const end = p + bytes.size();
        while (p < end) {
            const unsigned char c = *p;
            if (c < 0x80) {
                ++p;
                continue;
            }
            int length;
            uint32_t value;
            if (c >= 0xC2 && c <= 0xDF) {
                length = 2;
                value = c & 0x1F;
            } else if (c >= 0xE0 && c <= 0xEF) {
                length = 3;
                value = c & 0x0F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                length = 4;
                value = c & 0x07;
            } else {
                return false;
            }
            if (end - p < length)
                return false;
            for (int i = 1; i < length; ++i) {
                if ((p[i] & 0xC0) != 0x80)
                    return false;
                value = (value << 6) | (p[i] & 0x3F);
            }
            if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)))
                || (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
                return false;
            p += length;
        }
        return true;
    }

    void appendUtf8(std::string &out, uint32_t code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // A reader of the plain form of XML property list the main application writes. Any step
    // outside it fails the whole read: the caller then leaves the file to the whole tool.
    class PlainPlistReader
    {
    public:
        explicit PlainPlistReader(std::string_view text)
            : m_text(text)
        {
        }

        // Reads the document; true when all of it is of the plain form. The root dictionary's
        // "^^TOKENINFO^^" keys and "^^REVERSE_TOKENINFO^^" entries are kept, the last of a
        // repeated key counting, as in the whole tool.
        bool read()
        {
            skipSpace();
            if (lookingAt("<?xml")) {
                const size_t end = m_text.find("?>", m_at);
                if (end == std::string_view::npos)
                    return false;
                m_at = end + 2;
                skipSpace();
            }
            if (lookingAt("<!DOCTYPE")) {
                const size_t end = m_text.find('>', m_at);
                if (end == std::string_view::npos
                    || m_text.substr(m_at, end - m_at).find_first_of("[]") != std::string_view::npos)
                    return false;
                m_at = end + 1;
                skipSpace();
            }
            if (!take("<plist version=\"1.0\">") && !take("<plist>"))
                return false;
            skipSpace();
            if (!take("<dict>"))
                return false; // the root is a dictionary, or the lists are empty to everybody
            if (!rootDictionary())
                return false;
            skipSpace();
            if (!take("</plist>"))
                return false;
            skipSpace();
            return m_at == m_text.size();
        }

        std::set<std::string> tokens; // "^^TOKENINFO^^"'s keys
        // "^^REVERSE_TOKENINFO^^": name -> token, or nothing where the value is no string.
        std::map<std::string, std::optional<std::string>> reverse;

    private:
        bool lookingAt(std::string_view s) const { return m_text.substr(m_at, s.size()) == s; }
        bool take(std::string_view s)
        {
            if (!lookingAt(s))
                return false;
            m_at += s.size();
            return true;
        }
        void skipSpace()
        {
            while (m_at < m_text.size()
                && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n'
                    || m_text[m_at] == '\r'))
                ++m_at;
        }

        // Character content up to `closing`, references resolved; anything but the five named
        // references and character references of characters UTF-8 can carry fails.
        bool text(std::string_view closing, std::string *out)
        {
            for (;;) {
                const size_t stop = m_text.find_first_of("<&\r", m_at);
                if (stop == std::string_view::npos)
                    return false;
                if (out)
                    out->append(m_text.substr(m_at, stop - m_at));
                m_at = stop;
                const char c = m_text[m_at];
                if (c == '<')
                    return take(closing);
                if (c == '\r')
                    return false; // line ends the reader would turn into line feeds
                if (!reference(out))
                    return false;
            }
        }

        bool reference(std::string *out)
        {
            static constexpr std::pair<std::string_view, char> named[] = {
                { "&lt;", '<' },
                { "&gt;", '>' },
                { "&amp;", '&' },
                { "&quot;", '"' },
                { "&apos;", '\'' },
            };
            for (const auto &[reference, character] : named) {
                if (take(reference)) {
                    if (out)
                        *out += character;
                    return true;
                }
            }
            if (!take("&#"))
                return false;
            const bool hex = take("x");
            uint32_t code = 0;
            int digits = 0;
            for (; m_at < m_text.size() && m_text[m_at] != ';'; ++m_at, ++digits) {
                const char d = m_text[m_at];
                int value;
                if (d >= '0' && d <= '9')
                    value = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    value = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    value = d - 'A' + 10;
                else
                    return false;
                if (digits >= 7)
                    return false;
                code = code * (hex ? 16 : 10) + uint32_t(value);
            }
            if (digits == 0 || !take(";") || code == 0 || code > 0x10FFFF
                || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            if (out)
                appendUtf8(*out, code);
            return true;
        }

        bool integer()
        {
            const size_t start = m_at;
            take("-");
            const size_t digits = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
            // Up to 18 digits: any such number fits, as the reader takes it.
            return m_at > digits && m_at - start <= 19 && take("</integer>");
        }

        // A value; its string in *string when it is one and the caller wants it, its keys in
        // *keys when it is a dictionary and the caller wants them.
        bool value(int depth, std::optional<std::string> *string = nullptr,
            std::set<std::string> *keys = nullptr)
        {
            if (depth > MaxDepth || ++m_values > MaxValues)
                return false;
            skipSpace();
            if (take("<string>")) {
                std::string content;
                if (!text("</string>", string ? &content : nullptr))
                    return false;
                if (string)
                    *string = std::move(content);
                return true;
            }
            if (take("<string/>")) {
                if (string)
                    *string = std::string();
                return true;
            }
            if (take("<dict>"))
                return dictionary(depth, keys);
            if (take("<array>")) {
                for (;;) {
                    skipSpace();
                    if (take("</array>"))
                        return true;
                    if (!value(depth + 1))
                        return false;
                }
            }
            if (take("<integer>"))
                return integer();
            return take("<dict/>") || take("<array/>") || take("<true/>") || take("<false/>");
        }

        // The key of a dictionary's entry.
        bool dictionaryKey(std::string *key)
        {
            if (!take("<key/>") && !(take("<key>") && text("</key>", key)))
                return false;
            // An object reference of a keyed archive reads as no dictionary at all.
            return *key != "CF$UID";
        }

        // After "<dict>": its entries to "</dict>".
        bool dictionary(int depth, std::set<std::string> *keys)
        {
            for (;;) {
                skipSpace();
                if (take("</dict>"))
                    return true;
                std::string key;
                if (!dictionaryKey(&key))
                    return false;
                if (!value(depth + 1))
                    return false;
                if (keys)
                    keys->insert(std::move(key));
            }
        }

        bool rootDictionary()
        {
            for (;;) {
                skipSpace();
                if (take("</dict>"))
                    return true;
                std::string key;
                if (!dictionaryKey(&key))
                    return false;
                if (key == TokenInfoKey) {
                    tokens.clear();
                    if (!value(1, nullptr, &tokens))
                        return false;
                } else if (key == ReverseTokenInfoKey) {
                    reverse.clear();
                    skipSpace();
                    if (take("<dict>")) {
                        if (!reverseEntries())
                            return false;
                    } else if (!value(1)) {
                        return false;
                    }
                } else if (!value(1)) {
                    return false;
                }
            }
        }

        // After the reverse dictionary's "<dict>": its entries to "</dict>".
        bool reverseEntries()
        {
            for (;;) {
                skipSpace();
                if (take("</dict>"))
                    return true;
                std::string key;
                if (!dictionaryKey(&key))
                    return false;
                std::optional<std::string> token;
                if (!value(2, &token))
                    return false;
                reverse[std::move(key)] = std::move(token);
            }
        }

        std::string_view m_text;
        size_t m_at = 0;
        size_t m_values = 0;
    };

    std::string asciiLower(std::string_view text)
    {
        std::string lower(text);
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return lower;
    }

    bool isAscii(std::string_view text)
    {
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        return true;
    }

    // An absolute path without "." or ".." components, which every reader opens alike.
    bool isPlainAbsolutePath(std::string_view path)
    {
        if (path.empty() || path.front() != '/')
            return false;
        return path.find("/./") == std::string_view::npos
            && path.find("/../") == std::string_view::npos && !path.ends_with("/.")
            && !path.ends_with("/..");
    }

} // namespace

Lookup lookUpCleaner(std::string_view listFile, std::string_view nameOrToken)
{
    Lookup lookup;
    // Lower-casing beyond ASCII is the whole tool's.
    if (nameOrToken.empty() || !isAscii(nameOrToken) || !isWellFormedUtf8(listFile))
        return lookup;
    PlainPlistReader reader(listFile);
    if (!reader.read())
        return lookup;
    const std::string given(nameOrToken);
    if (reader.tokens.count(given)) {
        lookup.answer = Lookup::Answer::Token;
        lookup.token = given;
        return lookup;
    }
    std::string token = given;
    const auto entry = reader.reverse.find(asciiLower(nameOrToken));
    if (entry != reader.reverse.end()) {
        if (!entry->second)
            return lookup; // a value the whole tool would turn into some text
        token = *entry->second;
    }
    if (reader.tokens.count(token)) {
        lookup.answer = Lookup::Answer::Token;
        lookup.token = token;
    } else {
        lookup.answer = Lookup::Answer::NotFound;
    }
    return lookup;
}

std::optional<std::string> readListFile()
{
    std::string folder;
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome) {
        folder = dataHome;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || !*home)
            return std::nullopt;
        folder = std::string(home) + "/.local/share";
    }
    if (!isPlainAbsolutePath(folder))
        return std::nullopt;
    const std::string path = folder + "/Vermilox/vermilox7_plugin_info.plist";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) <= MaxFileSize) {
        std::string content(size_t(info.st_size), '\0');
        size_t got = 0;
        while (got < content.size()) {
            const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        // A file that grows or shrinks meanwhile is being replaced: its reader is the whole tool.
        char more;
        if (got == content.size() && ::read(fd, &more, 1) == 0)
            bytes = std::move(content);
    }
    ::close(fd);
    return bytes;
}

} // namespace leanlists
