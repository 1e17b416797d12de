/*
 * Expands a replacement template into text in two stages. compile() turns the template into steps
 * of literal text, capture references and case changes, and run() plays them through one
 * CaseChangingString. The compiled program is kept and built again only when captureMax() changes,
 * because that number decides how "$" and digits are read. A program without captures is run once
 * and its result reused.
 */
#include "common/findreplace/replacementstringprocessor.h"

#include "platform/core/hexdigits.h"

#include <limits>

namespace
{

// Only ASCII digits count, since the callers subtract u'0' to get the value; QChar::isDigit()
// would also accept digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The UTF-16 unit of a decimal number (leading white space and a sign allowed; the low 16 bits
// of the value, which saturates when too large); none when no number starts the text.
std::optional<char16_t> decimalUnit(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i >= text.size() || !isAsciiDigit(text[i]))
        return std::nullopt;
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        const int digit = text[i].unicode() - u'0';
        // The test comes before the multiplication, so the sum cannot overflow. Once value is max
        // it stays there, because max is above the bound for each digit.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    // Going through quint64 gives a negative number its two's complement bits: "-1" becomes
    // 0xFFFF, and "65601" (0x10041) becomes 0x0041, "A".
    return char16_t(quint64(negative ? -value : value) & 0xFFFF);
}

// The UTF-16 unit of the hexadecimal digits that start the text (the low 16 bits; the value
// saturates when too large); none when the text does not start with a hexadecimal digit.
std::optional<char16_t> hexUnit(QStringView text)
{
    if (text.isEmpty() || vx::hexDigitValue(text[0].unicode()) < 0)
        return std::nullopt;
    constexpr quint64 max = std::numeric_limits<quint64>::max();
    quint64 value = 0;
    // A value above max >> 4 would lose its top bits in the shift, so it sticks at max instead.
    // Reading stops at the first other character: "41zz" gives 0x41, while "1F600" gives 0xF600.
    for (qsizetype i = 0; i < text.size() && vx::hexDigitValue(text[i].unicode()) >= 0; ++i)
        value = value > (max >> 4) ? max
                                   : (value << 4) | quint64(vx::hexDigitValue(text[i].unicode()));
    return char16_t(value & 0xFFFF);
}

// The text of a braced argument that starts at `open` (the "{"): up to the first "}" or to the
// end of the template. *next receives the position after it.
QStringView bracedText(QStringView source, qsizetype open, qsizetype *next)
{
    // For "{41}x" with open at 0, close is 3, the result is "41" and *next is 4. Without the "}",
    // the rest of the template is the argument and *next is its end.
    const qsizetype close = source.indexOf(u'}', open + 1);
    const qsizetype end = close < 0 ? source.size() : close;
    *next = close < 0 ? source.size() : close + 1;
    return source.mid(open + 1, end - open - 1);
}

// True when a braced argument with some text in it starts at pos ("{}" does not count).
bool startsBracedText(QStringView source, qsizetype pos)
{
    return pos < source.size() && source[pos] == u'{'
        && !(pos + 1 < source.size() && source[pos + 1] == u'}');
}

// A letter not listed stands for itself, which is how "\$" gives a plain "$" and "\\" a single
// backslash.
char16_t escapedCharacter(QChar letter)
{
    switch (letter.unicode()) {
    case u'f':
        return u'\f';
    case u'n':
        return u'\n';
    case u'r':
        return u'\r';
    case u's':
        return u' ';
    case u't':
        return u'\t';
    case u'v':
        return u'\v';
    default:
        return letter.unicode();
    }
}

} // namespace

ReplacementStringProcessor::ReplacementStringProcessor(const QString &sourceString)
    : m_originalString(sourceString)
{
}

QString ReplacementStringProcessor::replacementWithSubstitutions()
{
    // Captures are read again on each call of run(), so only a constant program can hand back a
    // stored result.
    const Program &program = currentProgram();
    return program.constant ? program.constantResult : run(program);
}

bool ReplacementStringProcessor::isConstant()
{
    return currentProgram().constant;
}

// The reference points into m_program, so it should not be kept across a later call that may
// compile again.
const ReplacementStringProcessor::Program &ReplacementStringProcessor::currentProgram()
{
    const qsizetype max = captureMax();
    // The capture count is part of what was compiled: "$12" is group 12 when there are 12 groups,
    // but group 1 followed by "2" when there are 9.
    if (!m_program || m_program->captureMax != max) {
        m_program = compile(m_originalString, max);
        if (m_program->constant)
            m_program->constantResult = run(*m_program);
    }
    return *m_program;
}

ReplacementStringProcessor::Program ReplacementStringProcessor::compile(
    const QString &source, qsizetype captureMax)
{
    Program program;
    program.captureMax = captureMax;
    std::vector<Step> &steps = program.steps;
    // Joins neighbouring pieces into one step, so "a\x{41}b" compiles to the single text "aAb".
    // Two escapes that name the halves of a surrogate pair also end up side by side in one string.
    const auto text = [&](QStringView piece) {
        if (piece.isEmpty())
            return;
        if (!steps.empty() && steps.back().kind == Step::Text)
            steps.back().text += piece;
        else
            steps.push_back({ Step::Text, piece.toString() });
    };
    // An escape without a readable number adds nothing. The view is given its length, so a unit of
    // value 0 is kept as well.
    const auto unit = [&](std::optional<char16_t> u) {
        if (u)
            text(QStringView(&*u, 1));
    };
    const auto setCase = [&](CaseChangingString::TextCase textCase) {
        steps.push_back({ Step::SetCase, QString(), 0, textCase });
    };
    const QStringView t = source;
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = t[i];
        if (c == u'\\') {
            // A backslash that ends the template is kept as text, unlike a "$" in that place,
            // which is dropped.
            if (i + 1 >= n) {
                text(u"\\");
                i += 1;
                continue;
            }
            const QChar letter = t[i + 1];
            if (letter == u'd' || letter == u'x') {
                if (startsBracedText(t, i + 2)) {
                    // bracedText() moves i past the argument even when no number can be read from
                    // it, so "\x{zz}" vanishes as a whole.
                    const QStringView body = bracedText(t, i + 2, &i);
                    unit(letter == u'd' ? decimalUnit(body) : hexUnit(body));
                } else {
                    i += 2; // nothing; a following "{}" stays as text
                }
            } else if (letter == u'u') {
                // Up to four hexadecimal characters, never reading past the template's end.
                const qsizetype available = std::min<qsizetype>(4, n - (i + 2));
                unit(hexUnit(t.mid(i + 2, available)));
                i += 2 + available;
            } else {
                const char16_t out = escapedCharacter(letter);
                text(QStringView(&out, 1));
                i += 2;
            }
        } else if (c == u'$') {
            if (i + 1 >= n) {
                i += 1;
                continue;
            }
            const QChar letter = t[i + 1];
            switch (letter.unicode()) {
            case u'U':
                setCase(CaseChangingString::Upper);
                i += 2;
                break;
            case u'L':
                setCase(CaseChangingString::Lower);
                i += 2;
                break;
            case u'E':
                setCase(CaseChangingString::Normal);
                i += 2;
                break;
            case u'u':
                setCase(CaseChangingString::NextUpper);
                i += 2;
                break;
            case u'l':
                setCase(CaseChangingString::NextLower);
                i += 2;
                break;
            case u'v':
                // The argument is put out with its braces and is not scanned again, so "$v{a$1}"
                // yields the text "{a$1}" and no capture step.
                if (startsBracedText(t, i + 2)) {
                    const QStringView body = bracedText(t, i + 2, &i);
                    text(u"{");
                    text(body);
                    text(u"}");
                } else {
                    i += 2;
                }
                break;
            default:
                if (isAsciiDigit(letter)) {
                    qsizetype number = letter.unicode() - u'0';
                    i += 2;
                    // A second digit is taken only if the two-digit number is an existing group.
                    // With 12 groups, "$12" is group 12, "$13" is group 1 followed by the text
                    // "3", and "$012" is group 1 followed by "2".
                    if (captureMax > 9 && i < n && isAsciiDigit(t[i])) {
                        const qsizetype twoDigits = number * 10 + (t[i].unicode() - u'0');
                        if (twoDigits <= captureMax) {
                            number = twoDigits;
                            i += 1;
                        }
                    }
                    // Group 0 is accepted whatever captureMax is. A reference past the last group
                    // is consumed without a step, and the program can then still be constant.
                    if (number == 0 || number <= captureMax) {
                        steps.push_back({ Step::Capture, QString(), number });
                        program.constant = false;
                    }
                } else {
                    // "$$1" therefore leaves just the text "1".
                    i += 2; // "$" and any other character are dropped
                }
                break;
            }
        } else {
            text(t.mid(i, 1));
            i += 1;
        }
    }
    return program;
}

// Each run starts with a fresh CaseChangingString, so no case change carries over from the run
// before. Captured text goes through the same object as literal text, and a "$" or backslash
// inside it is not read as template syntax.
QString ReplacementStringProcessor::run(const Program &program) const
{
    CaseChangingString out;
    for (const Step &step : program.steps) {
        switch (step.kind) {
        case Step::Text:
            out.appendString(step.text);
            break;
        case Step::Capture:
            out.appendString(capturedValue(step.capture));
            break;
        case Step::SetCase:
            switch (step.textCase) {
            case CaseChangingString::Normal:
                out.textcaseNormal();
                break;
            case CaseChangingString::Upper:
                out.textcaseUpper();
                break;
            case CaseChangingString::Lower:
                out.textcaseLower();
                break;
            case CaseChangingString::NextUpper:
                out.textcaseNextUpper();
                break;
            case CaseChangingString::NextLower:
                out.textcaseNextLower();
                break;
            }
            break;
        }
    }
    return out.stringValue();
}
