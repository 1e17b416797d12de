#include "src/engine/builtins/caseaction.h"

#include "common/findReplace/findreplacehandler.h"
#include "common/findReplace/regexfindreplacehandler.h"

#include <QStringList>

#include <unicode/casemap.h>
#include <unicode/edits.h>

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
