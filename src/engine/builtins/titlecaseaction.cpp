#include "src/engine/builtins/titlecaseaction.h"

#include "common/findreplace/regexfindreplacehandler.h"
#include "common/findreplace/regexstringoperations.h"
#include "common/foundation/textfinderparams.h"
#include "src/engine/core/patternfailurelog.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{

const QString builtInSmallWords
    = QStringLiteral("a an and as at but by en for if in of on or the to via");
const QString builtInSpecialWords = QStringLiteral("AT&T Q&A");
const QString vsWords = QStringLiteral(" v[.]? vs[.]?");
const QString punctuation = QStringLiteral("[[:punct:]]*");

// Every match of the pattern replaced by the template's expansion, passed through the hook
// when there is one. A pattern that does not compile changes nothing.
QString replaced(const QString &text, const QString &pattern, const QString &replacement,
    bool ignoreCase, quint64 flags = 0, FindReplaceHandler::ReplaceHook hook = {})
{
    RegexFindReplaceHandler handler(pattern, replacement, ignoreCase, flags);
    if (!handler.valid())
        return text;
    handler.setDelegateWithReplaceSelector(std::move(hook));
    QString result = text;
    handler.replaceAllText(result);
    return result;
}

// The word as a pattern that matches exactly its characters.
QString literalPattern(const QString &word)
{
    QString pattern;
    pattern.reserve(word.size() * 2);
    for (const QChar c : word) {
        if (c.unicode() < 0x80 && !c.isLetterOrNumber())
            pattern += u'\\';
        pattern += c;
    }
    return pattern;
}

// Whether a letter, a full stop and a letter follow one another in the word (letters as the
// patterns' [:L:] takes them: code points of the general category L).
bool hasLetterDotLetter(QStringView word)
{
    const auto letterAt = [&word](qsizetype i, bool before) {
        if (i < 0 || i >= word.size())
            return false;
        char32_t c = word[i].unicode();
        if (before && QChar::isLowSurrogate(c) && i > 0 && word[i - 1].isHighSurrogate())
            c = QChar::surrogateToUcs4(word[i - 1], word[i]);
        else if (!before && QChar::isHighSurrogate(c) && i + 1 < word.size()
            && word[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(word[i], word[i + 1]);
        return bool(u_isalpha(UChar32(c)));
    };
    for (qsizetype dot = word.indexOf(u'.'); dot >= 0; dot = word.indexOf(u'.', dot + 1)) {
        if (letterAt(dot - 1, true) && letterAt(dot + 1, false))
            return true;
    }
    return false;
}

// The units of `from` that become `to` in a stretch of the text starting at `start`, as edits
// that let every character keep its attributes: where only letter case changes, one edit per
// attribute run, from its first changed unit to its last (the units between are written back as
// they were, in the same run); where the length changes, one edit of the part between what
// both share at the start and at the end.
void collectEdits(const vx::AttributedString &text, qsizetype start, QStringView from,
    QStringView to, std::vector<vx::TextReplacement> &edits)
{
    if (from == to)
        return;
    if (from.size() != to.size()) {
        qsizetype head = 0;
        const qsizetype shorter = std::min(from.size(), to.size());
        while (head < shorter && from[head] == to[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && from[from.size() - 1 - tail] == to[to.size() - 1 - tail])
            ++tail;
        edits.push_back({ { start + head, from.size() - head - tail },
            to.sliced(head, to.size() - head - tail).toString() });
        return;
    }
    qsizetype i = 0;
    while (i < from.size()) {
        if (from[i] == to[i]) {
            ++i;
            continue;
        }
        vx::Range run;
        text.attributesAt(start + i, &run);
        const qsizetype runEnd = std::min(run.end() - start, from.size());
        qsizetype last = runEnd - 1;
        while (from[last] == to[last])
            --last;
        edits.push_back({ { start + i, last + 1 - i }, to.sliced(i, last + 1 - i).toString() });
        i = runEnd;
    }
}

// collectEdits line by line, for texts whose lines changed length: the edits of one line leave
// the attributes of the others alone.
void collectLineEdits(const vx::AttributedString &text, const QString &from, const QString &to,
    std::vector<vx::TextReplacement> &edits)
{
    if (from.size() == to.size() || from.count(u'\n') != to.count(u'\n')) {
        collectEdits(text, 0, from, to, edits);
        return;
    }
    qsizetype fromStart = 0;
    qsizetype toStart = 0;
    while (fromStart <= from.size()) {
        qsizetype fromEnd = from.indexOf(u'\n', fromStart);
        qsizetype toEnd = to.indexOf(u'\n', toStart);
        if (fromEnd < 0) {
            fromEnd = from.size();
            toEnd = to.size();
        }
        collectEdits(text, fromStart, QStringView(from).sliced(fromStart, fromEnd - fromStart),
            QStringView(to).sliced(toStart, toEnd - toStart), edits);
        fromStart = fromEnd + 1;
        toStart = toEnd + 1;
    }
}

// Title case of a line of printable ASCII (a carriage return may end it), worked out by hand the
// way the steps' patterns take it there, with the built-in small words: the patterns cost
// some 300 ns a character, this some 20. On such a line a word character is
// a letter, a digit or '_'; no character folds to another case but its ASCII pair; and nothing
// but the line's start and end is a start or end of a line.
class PlainLineTitleCaser
{
public:
    explicit PlainLineTitleCaser(bool vsCase)
    {
        QStringList words = builtInSmallWords.split(u' ');
        // "v[.]?" and "vs[.]?": the full stop is taken when the rest of the pattern allows.
        if (vsCase)
            words += { QStringLiteral("v."), QStringLiteral("v"), QStringLiteral("vs."),
                QStringLiteral("vs") };
        // Only words of the same first letter can both match at one place: each keeps its
        // place in the alternation among those.
        for (const QString &word : words)
            m_smallWords[word[0].unicode() - u'a'].append(word);
        // [:punct:] as the patterns' character class has it.
        UErrorCode status = U_ZERO_ERROR;
        USet *punctuation = uset_openPattern(u"[[:punct:]]", -1, &status);
        for (char16_t c = 0x20; c < 0x7f; ++c)
            m_punctuation[c] = U_SUCCESS(status) && uset_contains(punctuation, c);
        uset_close(punctuation);
    }

    static bool isPlain(QStringView line)
    {
        if (line.endsWith(u'\r'))
            line.chop(1);
        return std::all_of(line.begin(), line.end(),
            [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
    }

    // The line in title case (isPlain lines only).
    QString titleCase(QStringView line) const
    {
        const bool carriageReturn = line.endsWith(u'\r');
        QString text = (carriageReturn ? line.chopped(1) : line).toString();
        capitaliseWords(text);
        lowerSmallWords(text);
        capitaliseSmallWordsAtTheEnds(text);
        lowerVersusAndPossessives(text);
        if (carriageReturn)
            text += u'\r';
        return text;
    }

private:
    static bool isLetter(char16_t c) { return (c | 0x20) >= u'a' && (c | 0x20) <= u'z'; }
    static bool isWordCharacter(char16_t c)
    {
        return isLetter(c) || (c >= u'0' && c <= u'9') || c == u'_';
    }
    static char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - 0x20 : c; }
    static char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 0x20 : c; }
    // \b: a word character on one side and not on the other.
    static bool boundary(const QString &text, qsizetype at)
    {
        const bool after = at < text.size() && isWordCharacter(text[at].unicode());
        const bool before = at > 0 && isWordCharacter(text[at - 1].unicode());
        return after != before;
    }
    bool isPunctuation(char16_t c) const { return c < 0x7f && m_punctuation[c]; }
    // The small word, if any, that the alternation takes at `at` (ignoring case) and that the
    // rest of the pattern accepts: its length, or 0.
    template <typename Accept>
    qsizetype smallWordAt(const QString &text, qsizetype at, Accept &&accept) const
    {
        if (at >= text.size() || !isLetter(text[at].unicode()))
            return 0;
        for (const QString &word : m_smallWords[(text[at].unicode() | 0x20) - u'a']) {
            if (QStringView(text).sliced(at).startsWith(word, Qt::CaseInsensitive)
                && accept(at + word.size()))
                return word.size();
        }
        return 0;
    }

    // \b([:L:][[:L:].'\x{2019}]*)\b, each word through standardWords.
    static void capitaliseWords(QString &text)
    {
        const auto inWord = [&](qsizetype i) {
            return isLetter(text[i].unicode()) || text[i] == u'.' || text[i] == u'\'';
        };
        qsizetype at = 0;
        while (at < text.size()) {
            if (!isLetter(text[at].unicode()) || !boundary(text, at)) {
                ++at;
                continue;
            }
            qsizetype end = at + 1;
            while (end < text.size() && inWord(end))
                ++end;
            while (end > at && !boundary(text, end))
                --end;
            if (end == at) {
                ++at;
                continue;
            }
            if (!hasLetterDotLetter(QStringView(text).sliced(at, end - at))) {
                text[at] = upper(text[at].unicode());
                for (qsizetype i = at + 1; i < end; ++i)
                    text[i] = lower(text[i].unicode());
            }
            at = end;
        }
    }

    // \b(small words)\b, ignoring case, in lower case.
    void lowerSmallWords(QString &text) const
    {
        qsizetype at = 0;
        while (at < text.size()) {
            const qsizetype length = boundary(text, at)
                ? smallWordAt(text, at, [&](qsizetype end) { return boundary(text, end); })
                : 0;
            if (length == 0) {
                ++at;
                continue;
            }
            for (qsizetype i = at; i < at + length; ++i)
                text[i] = lower(text[i].unicode());
            at += length;
        }
    }

    // ^([[:punct:]]*)(small words)\b and \b(small words)([[:punct:]]*)$, ignoring case, with
    // the small word capitalised.
    void capitaliseSmallWordsAtTheEnds(QString &text) const
    {
        qsizetype start = 0;
        while (start < text.size() && isPunctuation(text[start].unicode()))
            ++start;
        if (smallWordAt(text, start, [&](qsizetype end) { return boundary(text, end); }) > 0)
            text[start] = upper(text[start].unicode());
        for (qsizetype at = 0; at < text.size(); ++at) {
            const auto closesLine = [&](qsizetype end) {
                while (end < text.size() && isPunctuation(text[end].unicode()))
                    ++end;
                return end == text.size();
            };
            if (boundary(text, at) && smallWordAt(text, at, closesLine) > 0) {
                text[at] = upper(text[at].unicode());
                break;
            }
        }
    }

    // " V(s?)\. " ignoring case with a lower-case v, then (['\x{2019}])S\b with a lower-case s.
    static void lowerVersusAndPossessives(QString &text)
    {
        const auto is = [&](qsizetype i, char16_t c) {
            return i < text.size() && (text[i].unicode() | 0x20) == c;
        };
        for (qsizetype at = 0; at + 3 < text.size();) {
            const qsizetype dot = is(at + 2, u's') ? at + 3 : at + 2;
            if (text[at] == u' ' && is(at + 1, u'v') && dot + 1 < text.size() && text[dot] == u'.'
                && text[dot + 1] == u' ') {
                text[at + 1] = u'v';
                at = dot + 2;
            } else {
                ++at;
            }
        }
        for (qsizetype at = 0; at + 1 < text.size(); ++at) {
            if (text[at] == u'\'' && text[at + 1] == u'S' && boundary(text, at + 2))
                text[at + 1] = u's';
        }
    }

    std::array<QStringList, 26> m_smallWords;
    bool m_punctuation[0x7f] = {};
};

} // namespace

std::shared_ptr<TitleCaseAction> TitleCaseAction::standardAction()
{
    return actionWithParams<TitleCaseAction>({});
}

QString TitleCaseAction::smallWords() const
{
    QString words = builtInSmallWords;
    const QString list = stringParam(QStringLiteral("small_words_list"));
    if (!list.isEmpty())
        words = smallWordsAppend() ? words + u' ' + list : list;
    if (handleVSCase())
        words += vsWords;
    return words.toLower();
}

QString TitleCaseAction::specialWords() const
{
    const QString list = stringParam(QStringLiteral("special_words_list"));
    return specialWordsAppend() ? builtInSpecialWords + u' ' + list : list;
}

QString TitleCaseAction::smallWordsRegex() const
{
    return smallWords().split(u' ').join(u'|');
}

QString TitleCaseAction::standardWords(const QString &word)
{
    if (word.isEmpty() || hasLetterDotLetter(word))
        return word;
    const char32_t first = word.at(0).isHighSurrogate() && word.size() > 1
        ? QChar::surrogateToUcs4(word.at(0), word.at(1))
        : word.at(0).unicode();
    const qsizetype firstLength = QChar::requiresSurrogates(first) ? 2 : 1;
    const char32_t titled = QChar::toTitleCase(first);
    return QString::fromUcs4(&titled, 1) + word.mid(firstLength).toLower();
}

QString TitleCaseAction::basicReplace(const QString &text)
{
    return replaced(text, QStringLiteral("\\b([:L:][[:L:].'\\x{2019}]*)\\b"), QStringLiteral("$1"),
        false, 0, &TitleCaseAction::standardWords);
}

QString TitleCaseAction::lowerReplace(const QString &text) const
{
    return replaced(text, QStringLiteral("\\b(%1)\\b").arg(smallWordsRegex()), QStringLiteral("$1"),
        true, 0, [](const QString &word) { return word.toLower(); });
}

QString TitleCaseAction::beginningEndReplace(const QString &text) const
{
    const QString small = smallWordsRegex();
    const QString atStart = replaced(text, QStringLiteral("^(%1)(%2)\\b").arg(punctuation, small),
        QStringLiteral("$1$u$2"), true, TextFinderRegexMultiline);
    return replaced(atStart, QStringLiteral("\\b(%1)(%2)$").arg(small, punctuation),
        QStringLiteral("$u$1$2"), true, TextFinderRegexMultiline);
}

QString TitleCaseAction::specialCaseReplace(const QString &text) const
{
    QString result = replaced(text, QStringLiteral(" V(s?)\\. "), QStringLiteral(" v$1. "), true);
    result = replaced(result, QStringLiteral("(['\\x{2019}])S\\b"), QStringLiteral("$1s"), false);
    const QStringList words = specialWords().split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // The word goes in through the hook, so "$" and "\" in it are not template syntax.
        result = replaced(result, QStringLiteral("\\b%1\\b").arg(literalPattern(word)),
            QStringLiteral("$0"), true, 0, [&word](const QString &) { return word; });
    }
    return result;
}

QString TitleCaseAction::titleCase(const QString &line) const
{
    // Clauses after sentence punctuation and quotations start afresh; the separators are
    // pieces of their own, so the pieces put together give the line back.
    const QStringList pieces
        = componentsSeparatedByRegex(line, QStringLiteral("([:.;?!] |(?: |^)[\"\\x{201C}])"));
    QString result;
    result.reserve(line.size());
    qsizetype covered = 0;
    for (const QString &piece : pieces) {
        result += lowerReplace(basicReplace(piece));
        covered += piece.size();
    }
    // The split leaves out separators that end the line with nothing between them (". . "):
    // they hold no letter, and stay as they were.
    result += QStringView(line).sliced(std::min(covered, line.size()));
    return specialCaseReplace(beginningEndReplace(result));
}

bool TitleCaseAction::wholeTextAtOnce() const
{
    // The built-in small words, the word pattern and the separators of clauses match neither a
    // line feed nor a separator of clauses, and a word boundary at a line feed or a separator
    // is one at the end of a line or clause as well; "^" and "$" are taken line by line. So
    // each step over the whole text gives what it gives over each line and clause alone. Small
    // words of the person's own are pieces of a pattern, which may reach past either; so may a
    // special word that holds a line feed.
    return stringParam(QStringLiteral("small_words_list")).isEmpty()
        && !specialWords().contains(u'\n');
}

QString TitleCaseAction::titleCaseLines(const QString &text) const
{
    // Lines of plain ASCII by hand; the others, put together, through the steps' patterns.
    const PlainLineTitleCaser plain(handleVSCase());
    const bool byHand = specialWords().isEmpty();
    struct Line {
        qsizetype start, length;
        bool plain;
    };
    std::vector<Line> lines;
    QString others;
    bool anyOther = false;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start);
        lines.push_back({ start, end - start, byHand && PlainLineTitleCaser::isPlain(line) });
        if (!lines.back().plain) {
            if (anyOther)
                others += u'\n';
            others += line;
            anyOther = true;
        }
        start = end + 1;
    }
    const QString othersDone = !anyOther
        ? others
        : specialCaseReplace(beginningEndReplace(lowerReplace(basicReplace(others))));
    QString result;
    result.reserve(text.size());
    qsizetype other = 0;
    bool firstOther = true;
    for (const Line &line : lines) {
        if (&line != &lines.front())
            result += u'\n';
        if (line.plain) {
            result += plain.titleCase(QStringView(text).sliced(line.start, line.length));
            continue;
        }
        if (!firstOther)
            ++other; // past the line feed that ends the previous one
        firstOther = false;
        qsizetype end = othersDone.indexOf(u'\n', other);
        if (end < 0)
            end = othersDone.size();
        result += QStringView(othersDone).sliced(other, end - other);
        other = end;
    }
    return result;
}

void TitleCaseAction::performAction(vx::AttributedString &text)
{
    // Reported once here rather than for every line; the steps that use it then change
    // nothing.
    RegexFindReplaceHandler smallWordsCheck(
        QStringLiteral("\\b(%1)\\b").arg(smallWordsRegex()), QString(""), true, 0);
    PatternFailureLog::checkPattern(smallWordsCheck);

    const QString source = text.string();
    std::vector<vx::TextReplacement> edits;
    try {
        if (wholeTextAtOnce()) {
            // Each step once over the whole text: a step's pattern is then matched once, not
            // set up again for every line.
            collectLineEdits(text, source, titleCaseLines(source), edits);
        } else {
            qsizetype lineStart = 0;
            while (lineStart <= source.size()) {
                qsizetype lineEnd = source.indexOf(u'\n', lineStart);
                if (lineEnd < 0)
                    lineEnd = source.size();
                const QString line = source.mid(lineStart, lineEnd - lineStart);
                collectEdits(text, lineStart, line, titleCase(line), edits);
                lineStart = lineEnd + 1;
            }
        }
    } catch (const vx::Exception &exception) {
        PatternFailureLog::logException(exception);
        return;
    }
    text.replaceRanges(edits);
}
