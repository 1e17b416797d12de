#include "src/engine/builtins/caseaction.h"

#include "common/findreplace/findreplacehandler.h"
#include "common/findreplace/regexfindreplacehandler.h"

#include <QStringList>

#include <unicode/casemap.h>
#include <unicode/edits.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace
{

// The first word character of the text and of every sentence after ".", "!" or "?" and
// white space.
const QString sentenceStartPattern = QStringLiteral("(^|[.!?]\\s+)(\\w)");

// Replaced as whole words only.
const QString techNamesWholeWords = QStringLiteral(
    "LaunchBar|TextExpander|MacBook|TextEdit|FaceTime|Textmate|MarsEdit|WordPress|AirPlay|"
    "AirDrop|Launchpad|Macworld|iWorld|Dropbox|Xcode|Facebook|Typekit|Vermilox|iTouch|iPod|"
    "iPhone|iPad|iMac|IBM|Apple");
// Replaced anywhere, in this order: "iPhone 3G" fixes the start of "iphone 3gs" and "iPhone
// 3GS" its end.
const QString techNamesAnywhere = QStringLiteral("iPod touch|iPhone 4S|iPhone 3G|iPhone 3GS");

constexpr qint64 wholeWord = 2;
constexpr qint64 anywhere = 0;

// The converted text and, through edits, which part of it each part of the source became.
QString mapCase(const QString &source, qint64 type, icu::Edits &edits)
{
    const auto *src = reinterpret_cast<const UChar *>(source.utf16());
    const auto srcLength = int32_t(source.size());
    const auto convert = [&](QString &dest, UErrorCode &status) {
        auto *dst = reinterpret_cast<UChar *>(dest.data());
        const auto capacity = int32_t(dest.size());
        switch (type) {
        case CaseAction::Uppercase:
            return icu::CaseMap::toUpper("", 0, src, srcLength, dst, capacity, &edits, status);
        case CaseAction::Lowercase:
            return icu::CaseMap::toLower("", 0, src, srcLength, dst, capacity, &edits, status);
        default:
            return icu::CaseMap::toTitle(
                "", 0, nullptr, src, srcLength, dst, capacity, &edits, status);
        }
    };
    QString dest(qsizetype(srcLength) + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = convert(dest, status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        dest.resize(length);
        edits.reset();
        status = U_ZERO_ERROR;
        length = convert(dest, status);
    }
    if (U_FAILURE(status)) {
        edits.reset();
        return source;
    }
    dest.truncate(length);
    return dest;
}

// Upper or lower case of a whole text, without the map of which part became what: ASCII is
// converted here, a block at a time, and every stretch of other characters by ICU. With the
// root locale no upper-case mapping depends on the neighbouring characters, and the only
// lower-case one that does is the final sigma, so a text holding a capital sigma is lowered by
// ICU whole. Nothing when the text stays as it was (or ICU fails, which leaves it too).
std::optional<QString> mapCaseOfPlainText(const QString &source, bool upper)
{
    const auto *src = reinterpret_cast<const char16_t *>(source.utf16());
    const qsizetype n = source.size();
    const auto mapStretch = [upper](const char16_t *from, qsizetype length, char16_t *to,
                                qsizetype capacity, UErrorCode &status) {
        const auto *in = reinterpret_cast<const UChar *>(from);
        auto *out = reinterpret_cast<UChar *>(to);
        return upper ? icu::CaseMap::toUpper(
                   "", 0, in, int32_t(length), out, int32_t(capacity), nullptr, status)
                     : icu::CaseMap::toLower(
                         "", 0, in, int32_t(length), out, int32_t(capacity), nullptr, status);
    };
    const bool whole = !upper && source.contains(QChar(0x03A3));

    QString dest(n, Qt::Uninitialized);
    qsizetype written = 0;
    bool changed = false;
    // The ASCII letters that change: 'a' to 'z' or 'A' to 'Z', turned by flipping bit 5.
    const char16_t first = upper ? u'a' : u'A';
    constexpr qsizetype Block = 32;
    qsizetype i = 0;
    while (i < n) {
        if (!whole) {
            auto *out = reinterpret_cast<char16_t *>(dest.data()) + written;
            qsizetype j = i;
            while (j + Block <= n) {
                char16_t all = 0;
                for (qsizetype k = 0; k < Block; ++k)
                    all |= src[j + k];
                if (all >= 0x80)
                    break;
                char16_t letters = 0;
                for (qsizetype k = 0; k < Block; ++k) {
                    const char16_t c = src[j + k];
                    const char16_t letter = char16_t(c - first) < 26 ? 0x20 : 0;
                    out[j - i + k] = c ^ letter;
                    letters |= letter;
                }
                changed = changed || letters;
                j += Block;
            }
            for (; j < n && src[j] < 0x80; ++j) {
                const char16_t c = src[j];
                const char16_t letter = char16_t(c - first) < 26 ? 0x20 : 0;
                out[j - i] = c ^ letter;
                changed = changed || letter;
            }
            written += j - i;
            i = j;
            if (i == n)
                break;
        }
        qsizetype end = i;
        if (whole)
            end = n;
        else
            while (end < n && src[end] >= 0x80)
                ++end;
        // A character becomes at most three units.
        const qsizetype rest = n - end;
        qsizetype capacity = 3 * (end - i);
        for (;;) {
            if (dest.size() < written + capacity + rest)
                dest.resize(std::max(written + capacity + rest, dest.size() + dest.size() / 2));
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = mapStretch(src + i, end - i,
                reinterpret_cast<char16_t *>(dest.data()) + written, capacity, status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                capacity = length;
                continue;
            }
            if (U_FAILURE(status))
                return std::nullopt;
            changed = changed || length != end - i
                || std::memcmp(
                    src + i, dest.constData() + written, size_t(length) * sizeof(char16_t));
            written += length;
            break;
        }
        i = end;
    }
    if (!changed)
        return std::nullopt;
    dest.truncate(written);
    return dest;
}

// Whether the text has more than one attribute run.
bool hasSeveralRuns(const vx::AttributedString &text)
{
    int runs = 0;
    text.enumerateAttributes({ 0, text.length() },
        [&runs](const vx::Attributes &, vx::Range, bool *stop) { *stop = ++runs > 1; });
    return runs > 1;
}

// The edits that write a name of the match's own length over it one attribute run at a time,
// so every character keeps its attributes; a name of another length replaces the match whole.
void appendOverwriteKeepingRuns(const vx::AttributedString &text, vx::Range match,
    const QString &name, std::vector<vx::TextReplacement> &edits)
{
    if (name.size() != match.length) {
        edits.push_back({ match, name });
        return;
    }
    qsizetype position = match.location;
    while (position < match.end()) {
        vx::Range run;
        text.attributesAt(position, &run);
        const qsizetype end = qMin(run.end(), match.end());
        edits.push_back(
            { { position, end - position }, name.mid(position - match.location, end - position) });
        position = end;
    }
}

} // namespace

CaseAction::CaseAction(qint64 conversionType)
    : m_actionConversion(conversionType)
{
}

std::shared_ptr<CaseAction> CaseAction::actionWithUppercase()
{
    return std::make_shared<CaseAction>(Uppercase);
}

std::shared_ptr<CaseAction> CaseAction::actionWithLowercase()
{
    return std::make_shared<CaseAction>(Lowercase);
}

std::shared_ptr<CaseAction> CaseAction::actionWithCapitalizedWords()
{
    return std::make_shared<CaseAction>(CapitalizedWords);
}

std::shared_ptr<CaseAction> CaseAction::actionWithCapitalizedSentences()
{
    return std::make_shared<CaseAction>(CapitalizedSentences);
}

std::shared_ptr<CaseAction> CaseAction::actionWithCapitalizedSentencesAlt()
{
    return std::make_shared<CaseAction>(CapitalizedSentencesAlt);
}

std::shared_ptr<CaseAction> CaseAction::actionWithCapitalizedTechNames()
{
    return std::make_shared<CaseAction>(CapitalizedTechNames);
}

void CaseAction::performAction(vx::AttributedString &text)
{
    switch (m_actionConversion) {
    case Uppercase:
    case Lowercase:
    case CapitalizedWords:
        performConversion(text, m_actionConversion);
        break;
    case CapitalizedSentences:
        performConversion(text, Lowercase);
        capitalizeSentences(text);
        break;
    case CapitalizedSentencesAlt:
        capitalizeSentences(text);
        break;
    case CapitalizedTechNames:
        performTechNameConversion(text);
        break;
    default:
        break;
    }
}

// The whole text is converted at once, so that words and letters that need their
// neighbours (a word split over two styles, a final Greek sigma) come out right; each
// attribute run then takes the part of the result its characters became.
void CaseAction::performConversion(vx::AttributedString &text, qint64 conversionType)
{
    if (conversionType < Uppercase || conversionType > CapitalizedWords || text.isEmpty())
        return;
    // A text of one run needs no map of where its characters went, which costs more than
    // converting them.
    if (conversionType != CapitalizedWords && !hasSeveralRuns(text)) {
        if (std::optional<QString> converted
            = mapCaseOfPlainText(text.string(), conversionType == Uppercase))
            text.setAttributedString(vx::AttributedString(*converted, text.attributesAt(0)));
        return;
    }
    icu::Edits edits;
    const QString converted = mapCase(text.string(), conversionType, edits);
    if (!edits.hasChanges())
        return;

    struct Run {
        vx::Range range;
        vx::Attributes attributes;
    };
    std::vector<Run> runs;
    text.enumerateAttributes(
        { 0, text.length() }, [&runs](const vx::Attributes &attributes, vx::Range range, bool *) {
            runs.push_back({ range, attributes });
        });

    icu::Edits::Iterator map = edits.getFineIterator();
    UErrorCode status = U_ZERO_ERROR;
    vx::AttributedString result;
    qsizetype destStart = 0;
    for (const Run &run : runs) {
        const qsizetype end = run.range.end();
        qsizetype destEnd = converted.size();
        if (end < text.length())
            destEnd = map.destinationIndexFromSourceIndex(int32_t(end), status);
        if (U_FAILURE(status))
            return;
        if (destEnd > destStart)
            result.append(vx::AttributedString(
                converted.mid(destStart, destEnd - destStart), run.attributes));
        destStart = qMax(destStart, destEnd);
    }
    text.setAttributedString(result);
}

// Only the sentence's first letter is replaced, so it keeps its own attributes (a template
// replacement of the whole match would give it those of the punctuation before it). All
// letters are replaced in one pass over the text.
void CaseAction::capitalizeSentences(vx::AttributedString &text)
{
    RegexFindReplaceHandler finder(sentenceStartPattern, QString(""), false, 0);
    if (!finder.calcAllMatchesInString(text.string()))
        return;
    std::vector<vx::TextReplacement> edits;
    edits.reserve(size_t(finder.matchCount()));
    for (qsizetype i = 0; i < finder.matchCount(); ++i) {
        const vx::Range letter = finder.rangeOfMatchedStringAtIndex(i, 2);
        if (letter.isNotFound() || letter.isEmpty())
            continue;
        icu::Edits unused;
        edits.push_back({ letter,
            mapCase(text.string().mid(letter.location, letter.length), Uppercase, unused) });
    }
    text.replaceRanges(edits);
}

// Each name is found ignoring case and written over the text character by character, so a
// name that spans two styles keeps both.
void CaseAction::performTechNameConversion(vx::AttributedString &text)
{
    const auto replaceEach = [&text](const QString &list, qint64 matchOptions) {
        for (const QString &name : list.split(u'|')) {
            FindReplaceHandler finder(name, name, true, matchOptions);
            if (!finder.calcAllMatchesInString(text.string()))
                continue;
            std::vector<vx::TextReplacement> edits;
            for (const vx::Range &match : finder.matchArray())
                appendOverwriteKeepingRuns(text, match, name, edits);
            text.replaceRanges(edits);
        }
    };
    replaceEach(techNamesWholeWords, wholeWord);
    replaceEach(techNamesAnywhere, anywhere);
}
