/*
 * Turns the digits at the start of a text into a 64-bit value in a single forward pass. Both scans
 * step over white space and their own prefix or sign, then scanDigits fills the Result from that
 * index.
 */
#include "src/engine/core/numberscanner.h"

#include <limits>

namespace NumberScanner
{

namespace
{

    qsizetype skipSpaces(QStringView text)
    {
        qsizetype i = 0;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        return i;
    }

    int digitValue(QChar c, int base)
    {
        int v = -1;
        if (c >= u'0' && c <= u'9')
            v = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            v = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            v = c.unicode() - u'A' + 10;
        // The letter f is 15, valid in base 16 but -1 in base 10.
        return v < base ? v : -1;
    }

    void scanDigits(QStringView text, qsizetype i, int base, Result &result)
    {
        constexpr quint64 max = std::numeric_limits<quint64>::max();
        for (; i < text.size(); ++i) {
            const int d = digitValue(text.at(i), base);
            if (d < 0)
                break;
            result.found = true;
            // Tests before multiplying, because unsigned arithmetic would wrap silently. Scanning
            // goes on after an overflow, so value means nothing once the flag is set.
            if (result.value > (max - quint64(d)) / quint64(base))
                result.overflow = true;
            else
                result.value = result.value * quint64(base) + quint64(d);
        }
    }

} // namespace

Result scanHex(QStringView text)
{
    Result result;
    qsizetype i = skipSpaces(text);
    // The prefix counts only with a hexadecimal digit behind it: "0x1F" gives 31, while "0xg"
    // reads the single digit 0.
    if (i + 2 < text.size() && text.at(i) == u'0'
        && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')
        && digitValue(text.at(i + 2), 16) >= 0)
        i += 2;
    scanDigits(text, i, 16, result);
    return result;
}

Result scanDecimal(QStringView text)
{
    Result result;
    qsizetype i = skipSpaces(text);
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        result.negative = text.at(i) == u'-';
        ++i;
    }
    scanDigits(text, i, 10, result);
    return result;
}

} // namespace NumberScanner
