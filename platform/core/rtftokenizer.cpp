/*
 * Splits raw RTF bytes into tokens, one per call of next(), which looks at the byte at m_position
 * and hands over to readText() or readControl(). Each of those moves m_position past what it
 * consumed, so the position is the only state that carries the scan forward. Text, control words
 * and \bin data come out as slices of the input, still undecoded, and braces are reported without
 * being matched against each other. The first failure ends the scan for good through fail().
 */
#include "platform/core/rtftokenizer.h"

#include "platform/core/format.h"
#include "platform/core/hexdigits.h"

#include <algorithm>
#include <limits>

namespace vx
{

namespace
{

    // Control words are at most 32 letters; anything longer is not RTF.
    constexpr qsizetype MaxControlWordLength = 32;
    // Enough digits for any 32-bit parameter; longer runs are clamped.
    constexpr int MaxParameterDigits = 10;

    // ASCII letters only, whatever the locale: a byte of 0x80 or above ends a control word.
    bool isLetter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

} // namespace

RtfTokenizer::RtfTokenizer(QByteArrayView input, qint64 maxBinaryLength)
    : m_input(input)
    , m_maxBinaryLength(maxBinaryLength)
{
}

// Keeps the first message and moves to the end of the input, so no later call resumes in the
// middle of bad data. The default token returned is of the same kind as the one next() gives at
// the end, so only the stored message tells a failure from a normal finish.
RtfToken RtfTokenizer::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    m_position = m_input.size();
    return {};
}

RtfToken RtfTokenizer::next()
{
    if (!m_error.isEmpty())
        return {};
    while (m_position < m_input.size()) {
        const qsizetype start = m_position;
        const char c = m_input[m_position];
        switch (c) {
        case '{':
            ++m_position;
            return { RtfToken::Kind::GroupStart, {}, false, 0, start };
        case '}':
            ++m_position;
            return { RtfToken::Kind::GroupEnd, {}, false, 0, start };
        case '\\':
            return readControl(start);
        case '\r':
        case '\n':
            // Line breaks in the source are formatting of the file, not text.
            ++m_position;
            continue;
        default:
            return readText(start);
        }
    }
    RtfToken end;
    end.offset = m_input.size();
    return end;
}

// next() calls this only on a byte that is not special, so the slice is never empty. One run of
// visible text may arrive as several tokens, since line breaks and escapes such as \{ split it.
RtfToken RtfTokenizer::readText(qsizetype start)
{
    qsizetype end = start;
    while (end < m_input.size()) {
        const char c = m_input[end];
        if (c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n')
            break;
        ++end;
    }
    m_position = end;
    return { RtfToken::Kind::Text, m_input.sliced(start, end - start), false, 0, start };
}

RtfToken RtfTokenizer::readControl(qsizetype start)
{
    qsizetype pos = start + 1;
    if (pos >= m_input.size())
        return fail(format("RTF data ends inside a control word at offset %lld", qint64(start)));
    const char first = m_input[pos];

    if (!isLetter(first)) {
        m_position = pos + 1;
        switch (first) {
        case '\\':
        case '{':
        case '}':
            return { RtfToken::Kind::Text, m_input.sliced(pos, 1), false, 0, start };
        // With a CR LF pair only the CR is taken here; next() then skips the LF, so the pair makes
        // one paragraph mark, not two.
        case '\r':
        case '\n':
            // A backslash before a line break is a paragraph mark.
            return { RtfToken::Kind::ControlWord, QByteArrayView("par"), false, 0, start };
        case '\'': {
            // Both digits must lie inside the input: pos is at the quote, so they are at pos + 1
            // and pos + 2.
            if (pos + 2 >= m_input.size())
                return fail(format("RTF data ends inside \\' at offset %lld", qint64(start)));
            const int high = hexDigitValue(uchar(m_input[pos + 1]));
            const int low = hexDigitValue(uchar(m_input[pos + 2]));
            if (high < 0 || low < 0)
                return fail(
                    format("Invalid hexadecimal byte after \\' at offset %lld", qint64(start)));
            m_position = pos + 3;
            // For \'e9 the digits are 14 and 9, giving 14 * 16 + 9 = 233, a byte still in the
            // document's code page.
            return { RtfToken::Kind::HexByte, {}, false, high * 16 + low, start };
        }
        default:
            // The cast through quint8 keeps symbols of 0x80 and above positive where char is
            // signed.
            return { RtfToken::Kind::ControlSymbol, {}, false, int(quint8(first)), start };
        }
    }

    qsizetype wordEnd = pos;
    while (wordEnd < m_input.size() && isLetter(m_input[wordEnd]))
        ++wordEnd;
    if (wordEnd - pos > MaxControlWordLength)
        return fail(format("Control word longer than %lld letters at offset %lld",
            qint64(MaxControlWordLength), qint64(start)));
    RtfToken token { RtfToken::Kind::ControlWord, m_input.sliced(pos, wordEnd - pos), false, 0,
        start };

    qsizetype cursor = wordEnd;
    bool negative = false;
    // A hyphen counts as a minus sign only when a digit follows; in \par-x it stays in the input
    // and starts the next text token.
    if (cursor + 1 < m_input.size() && m_input[cursor] == '-' && isDigit(m_input[cursor + 1])) {
        negative = true;
        ++cursor;
    }
    if (cursor < m_input.size() && isDigit(m_input[cursor])) {
        qint64 value = 0;
        int digits = 0;
        while (cursor < m_input.size() && isDigit(m_input[cursor])) {
            // Eleven digits fit easily in 64 bits and are enough to pass the 32-bit range, so
            // 99999999999 is clamped to 2147483647 below. Further digits are still consumed, or
            // they would turn up as text.
            if (digits < MaxParameterDigits + 1) {
                value = value * 10 + (m_input[cursor] - '0');
                ++digits;
            }
            ++cursor;
        }
        if (negative)
            value = -value;
        // Symmetric, so a reader may negate any parameter.
        constexpr qint64 lowest = -qint64(std::numeric_limits<int>::max());
        constexpr qint64 highest = std::numeric_limits<int>::max();
        token.hasParameter = true;
        token.parameter = int(std::clamp(value, lowest, highest));
    }
    // One space ends the control word and belongs to it.
    if (cursor < m_input.size() && m_input[cursor] == ' ')
        ++cursor;
    m_position = cursor;

    // The bytes after \bin are raw and may contain braces or backslashes, so they must be taken
    // here by count before next() scans them: \bin3 followed by a space and a}b gives the three
    // bytes a}b. Without a parameter the token is empty.
    if (token.word == "bin") {
        const qint64 length = token.hasParameter ? token.parameter : 0;
        if (length < 0 || length > m_maxBinaryLength)
            return fail(format("\\bin length %lld at offset %lld exceeds the limit of %lld bytes",
                length, qint64(start), m_maxBinaryLength));
        // Compared with what remains, not added to the position first, so sliced() below stays
        // within the input.
        if (length > m_input.size() - m_position)
            return fail(format("\\bin at offset %lld announces %lld bytes but only %lld remain",
                qint64(start), length, qint64(m_input.size() - m_position)));
        RtfToken binary { RtfToken::Kind::Binary, m_input.sliced(m_position, length), false, 0,
            start };
        m_position += length;
        return binary;
    }
    return token;
}

} // namespace vx
