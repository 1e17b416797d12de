#include "src/engine/builtins/titlecaseaction.h"

#include "common/findreplace/regexfindreplacehandler.h"
#include "common/findreplace/regexstringoperations.h"
#include "common/foundation/textfinderparams.h"
#include "src/engine/core/patternfailurelog.h"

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

// The units of `from` that become `to` in one line of the text, as edits that let every
// character keep its attributes: where only letter case changes, one edit per stretch of
// changed units inside one attribute run; where the length changes, one edit of the part
// between what both share at the start and at the end.
void collectEdits(const vx::AttributedString &text, qsizetype lineStart, const QString &from,
    const QString &to, std::vector<vx::TextReplacement> &edits)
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
        edits.push_back({ { lineStart + head, from.size() - head - tail },
            to.mid(head, to.size() - head - tail) });
        return;
    }
    qsizetype i = 0;
    while (i < from.size()) {
        if (from[i] == to[i]) {
            ++i;
            continue;
        }
        vx::Range run;
        text.attributesAt(lineStart + i, &run);
        const qsizetype runEnd = run.end() - lineStart;
        const qsizetype start = i;
        while (i < from.size() && i < runEnd && from[i] != to[i])
            ++i;
        edits.push_back({ { lineStart + start, i - start }, to.mid(start, i - start) });
    }
}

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
    if (word.isEmpty() || isMatchedByRegex(word, QStringLiteral("[:L:]\\.[:L:]")))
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
    for (const QString &piece : pieces)
        result += lowerReplace(basicReplace(piece));
    return specialCaseReplace(beginningEndReplace(result));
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
        qsizetype lineStart = 0;
        while (lineStart <= source.size()) {
            qsizetype lineEnd = source.indexOf(u'\n', lineStart);
            if (lineEnd < 0)
                lineEnd = source.size();
            const QString line = source.mid(lineStart, lineEnd - lineStart);
            collectEdits(text, lineStart, line, titleCase(line), edits);
            lineStart = lineEnd + 1;
        }
    } catch (const vx::Exception &exception) {
        PatternFailureLog::logException(exception);
        return;
    }
    text.replaceRanges(edits);
}
