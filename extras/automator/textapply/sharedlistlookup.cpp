#include "extras/automator/textapply/sharedlistlookup.h"

#include "platform/core/descriptorcopy.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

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
    // requires of the file. ASCII, most of the file, is passed over eight bytes at a time.
    bool isWellFormedUtf8(std::string_view bytes)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
        const unsigned char *const end = p + bytes.size();
        while (p < end) {
            if (end - p >= 8) {
                uint64_t eight;
                std::memcpy(&eight, p, 8);
                if ((eight & 0x8080808080808080ull) == 0) {
                    p += 8;
                    continue;
                }
            }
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

    // Character content: a view into the file, or the decoded text where it holds references.
    struct Text {
        std::string_view raw;
        std::string decoded;
        bool isDecoded = false;

        std::string_view view() const { return isDecoded ? std::string_view(decoded) : raw; }
    };

    // A reader of the plain form of XML property list the main application writes. Any step
    // outside it fails the whole read: the caller then leaves the file to the whole tool.
    class PlainPlistReader
    {
    public:
        // `name` is the lower-cased name whose "^^REVERSE_TOKENINFO^^" entry is wanted.
        PlainPlistReader(std::string_view text, std::string_view name)
            : m_text(text)
            , m_name(name)
        {
        }

        // Reads the document; true when all of it is of the plain form. The keys of the root
        // dictionary's "^^TOKENINFO^^" and the entry of the name in its "^^REVERSE_TOKENINFO^^"
        // are kept, the last of a repeated key counting, as in the whole tool.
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
                    || m_text.substr(m_at, end - m_at).find_first_of("[]")
                        != std::string_view::npos)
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

        bool isToken(std::string_view token) const
        {
            for (const std::string_view key : m_tokens)
                if (key == token)
                    return true;
            return false;
        }
        // The name's entry: nothing when there is none; an entry without a token when its
        // value is no string.
        const std::optional<std::optional<std::string>> &nameEntry() const { return m_entry; }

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

        // Where the next '<', '&' or carriage return is, from `from`; most of the file is text
        // up to the next tag, which is searched for whole.
        size_t nextSpecial(size_t from) const
        {
            const char *const begin = m_text.data() + from;
            const size_t length = m_text.size() - from;
            const auto *tag = static_cast<const char *>(std::memchr(begin, '<', length));
            const size_t span = tag ? size_t(tag - begin) : length;
            const auto *reference = static_cast<const char *>(std::memchr(begin, '&', span));
            const auto *lineEnd = static_cast<const char *>(
                std::memchr(begin, '\r', reference ? size_t(reference - begin) : span));
            const char *first = lineEnd ? lineEnd : reference ? reference : tag;
            return first ? size_t(first - m_text.data()) : std::string_view::npos;
        }

        // Character content up to `closing`, the named references resolved.
        bool text(std::string_view closing, Text *out)
        {
            const size_t start = m_at;
            size_t stop = nextSpecial(m_at);
            if (stop != std::string_view::npos && m_text[stop] == '<') {
                m_at = stop;
                if (out)
                    out->raw = m_text.substr(start, stop - start);
                return take(closing);
            }
            // References: the text is decoded.
            std::string decoded;
            for (;;) {
                if (stop == std::string_view::npos)
                    return false;
                decoded.append(m_text.substr(m_at, stop - m_at));
                m_at = stop;
                const char c = m_text[m_at];
                if (c == '<') {
                    if (!take(closing))
                        return false;
                    if (out) {
                        out->decoded = std::move(decoded);
                        out->isDecoded = true;
                    }
                    return true;
                }
                if (c == '\r')
                    return false; // line ends the reader would turn into line feeds
                if (!reference(decoded))
                    return false;
                stop = nextSpecial(m_at);
            }
        }

        // One of the five named references; character references, which the main application
        // never writes into names and tokens, are the whole tool's to read.
        bool reference(std::string &out)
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
                    out += character;
                    return true;
                }
            }
            return false;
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

        // What a value is to the caller.
        enum class Role {
            Other,
            TokenInfo, // its keys are kept
            NameEntry, // kept when a string
        };

        bool value(int depth, Role role = Role::Other)
        {
            if (depth > MaxDepth || ++m_values > MaxValues)
                return false;
            skipSpace();
            if (m_at + 1 >= m_text.size() || m_text[m_at] != '<')
                return false;
            switch (m_text[m_at + 1]) {
            case 's':
                if (take("<string>")) {
                    Text content;
                    if (!text("</string>", role == Role::NameEntry ? &content : nullptr))
                        return false;
                    if (role == Role::NameEntry)
                        m_entry = std::string(content.view());
                    return true;
                }
                if (take("<string/>")) {
                    if (role == Role::NameEntry)
                        m_entry = std::string();
                    return true;
                }
                return false;
            case 'd':
                if (take("<dict>"))
                    return entries(depth, role);
                break;
            case 'a':
                if (take("<array>")) {
                    for (;;) {
                        skipSpace();
                        if (take("</array>"))
                            break;
                        if (!value(depth + 1))
                            return false;
                    }
                    role = role == Role::TokenInfo ? Role::Other : role;
                    break;
                }
                if (!take("<array/>"))
                    return false;
                break;
            case 'i':
                if (!take("<integer>") || !integer())
                    return false;
                break;
            default:
                if (!take("<dict/>") && !take("<true/>") && !take("<false/>"))
                    return false;
            }
            if (role == Role::NameEntry)
                m_entry = std::optional<std::string>(); // no string: the whole tool's to read
            return true;
        }

        // After "<dict>": its entries to "</dict>"; the keys of "^^TOKENINFO^^", the entries of
        // the reverse dictionary that matter, and the root's two of them, as they come.
        bool entries(int depth, Role role)
        {
            for (;;) {
                skipSpace();
                if (take("</dict>"))
                    return true;
                Text key;
                if (!take("<key/>") && !(take("<key>") && text("</key>", &key)))
                    return false;
                // An object reference of a keyed archive reads as no dictionary at all.
                if (key.view() == "CF$UID")
                    return false;
                if (!entryValue(depth, role, key))
                    return false;
            }
        }

        bool entryValue(int depth, Role role, const Text &key)
        {
            if (depth == 0 && key.view() == TokenInfoKey) {
                // A later "^^TOKENINFO^^" replaces an earlier one.
                m_tokens.clear();
                return value(depth + 1, Role::TokenInfo);
            }
            if (depth == 0 && key.view() == ReverseTokenInfoKey) {
                m_entry.reset();
                m_inReverse = true;
                const bool read = value(depth + 1);
                m_inReverse = false;
                return read;
            }
            if (role == Role::TokenInfo) {
                const bool read = value(depth + 1);
                m_tokens.push_back(key.isDecoded
                        ? std::string_view(m_tokenStorage.emplace_back(key.decoded))
                        : key.raw);
                return read;
            }
            if (depth == 1 && m_inReverse && key.view() == m_name)
                return value(depth + 1, Role::NameEntry);
            return value(depth + 1);
        }

        bool rootDictionary() { return entries(0, Role::Other); }

        std::string_view m_text;
        std::string_view m_name;
        size_t m_at = 0;
        size_t m_values = 0;
        bool m_inReverse = false;
        std::vector<std::string_view> m_tokens; // "^^TOKENINFO^^"'s keys
        std::deque<std::string> m_tokenStorage; // those that were decoded
        std::optional<std::optional<std::string>> m_entry;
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
    const std::string name = asciiLower(nameOrToken);
    PlainPlistReader reader(listFile, name);
    if (!reader.read())
        return lookup;
    if (reader.isToken(nameOrToken)) {
        lookup.answer = Lookup::Answer::Token;
        lookup.token = nameOrToken;
        return lookup;
    }
    std::string token(nameOrToken);
    if (const auto &entry = reader.nameEntry()) {
        if (!*entry)
            return lookup; // a value the whole tool would turn into some text
        token = **entry;
    }
    if (reader.isToken(token)) {
        lookup.answer = Lookup::Answer::Token;
        lookup.token = std::move(token);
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
        // A file that grows or shrinks meanwhile is being replaced: its reader is the whole tool.
        char more;
        if (vx::readExactlyAt(fd, content.data(), info.st_size, 0)
            && ::pread(fd, &more, 1, info.st_size) == 0)
            bytes = std::move(content);
    }
    ::close(fd);
    return bytes;
}

} // namespace leanlists
