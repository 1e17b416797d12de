#include "common/findreplace/regexfindreplacehandler.h"

#include "common/findreplace/characterrunpattern.h"
#include "common/findreplace/regexenumeration.h"
#include "common/findreplace/regexstringoperations.h"
#include "common/findreplace/replacealledits.h"
#include "common/foundation/textfinderparams.h"

#include <QScopeGuard>

#include <cstring>
#include <vector>

RegexFindReplaceHandler::RegexFindReplaceHandler(
    const QString &regex, const QString &replace, bool ignoreCase, quint64 options)
    : FindReplaceHandler(regex, replace, ignoreCase, TextFinderGranularityAnywhere)
    , m_regexOptions(ignoreCase ? options | TextFinderRegexIgnoreCase : options)
    , m_regexFindString(regex)
{
    setIsRegex(true);
}

RKLRegexOptions RegexFindReplaceHandler::convertedRegexOptions() const
{
    const quint32 bits = quint32(m_regexOptions);
    RKLRegexOptions flags = 0;
    if (ignoreCase() || (bits & TextFinderRegexIgnoreCase))
        flags |= UREGEX_CASE_INSENSITIVE;
    if (bits & TextFinderRegexComments)
        flags |= UREGEX_COMMENTS;
    if (bits & TextFinderRegexDotAll)
        flags |= UREGEX_DOTALL;
    if (bits & TextFinderRegexMultiline)
        flags |= UREGEX_MULTILINE;
    if (bits & TextFinderRegexUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

bool RegexFindReplaceHandler::valid() const
{
    const QString regex = regexFindString();
    return !regex.isEmpty() && isRegexValid(regex);
}

bool RegexFindReplaceHandler::calcAllMatchesInString(const QString &string)
{
    return findMatches(string, [](const vx::Range *) {});
}

template <typename OnMatch>
bool RegexFindReplaceHandler::findMatches(const QString &string, OnMatch &&onMatch, bool keep)
{
    FindMatchList &list = matches();
    list.reset(1);
    const QString regex = regexFindString();
    if (regex.isEmpty())
        return false;
    if (const std::optional<CharacterRunPattern> run
        = CharacterRunPattern::fromRegex(regex, convertedRegexOptions());
        run && string.size() < std::numeric_limits<int32_t>::max()) {
        m_captureCount = 1;
        bool found = false;
        run->forEachMatch(string, [&](const vx::Range &match) {
            found = true;
            if (keep)
                list.append(&match);
            onMatch(&match);
        });
        return found;
    }
    // The per-match enumeration straight into the list: a replace-all over a large text then
    // costs no allocation per match.
    RKLBlockEnumerationHelper helper(
        RKLMethod { '-', "QString", "rangesOfAllComponentsMatchedByRegex:options:range:error:" },
        regex, convertedRegexOptions(), string, RKLWholeRange, nullptr);
    if (!helper.isValid())
        return false;
    list.reset(helper.captureCount() + 1);
    m_captureCount = list.rangesPerMatch();
    bool found = false;
    helper.enumerate(RKLCapturesArrayOp, RKLRegexEnumerationCapturedStringsNotRequired,
        [&](qsizetype, const QString *, const vx::Range *groups, bool *) {
            if (groups[0].length > 0) {
                found = true;
                if (keep)
                    list.append(groups);
                onMatch(groups);
            }
        });
    return found;
}

void RegexFindReplaceHandler::replaceAll(vx::AttributedString &text)
{
    replaceAllRegex(text);
}

void RegexFindReplaceHandler::replaceAllRegex(vx::AttributedString &text)
{
    setReplacedCount(0);
    // Held apart from `text`, which replaceRanges rebuilds; the groups are read from it.
    m_captureSource = text.string();
    ReplacementStringProcessor expander(replaceString());
    expander.setDelegate(this);
    ReplaceAllEdits edits(text);
    const auto forget = qScopeGuard([this] {
        m_captureRanges = nullptr;
        m_captureCount = 0;
        m_captureSource.clear();
    });

    if (const ReplaceHook &hook = replaceHook()) {
        // The hook sees the expansions from the last match to the first.
        if (!calcAllMatchesInString(m_captureSource))
            return;
        const FindMatchList &list = matches();
        std::vector<QString> replacements(size_t(list.count()));
        size_t index = replacements.size();
        list.forEachBackwards([&](const vx::Range *ranges) {
            m_captureRanges = ranges;
            replacements[--index] = hook(expander.replacementWithSubstitutions());
        });
        for (qsizetype i = 0; i < list.count(); ++i)
            edits.add(list.range(i, 0), replacements[size_t(i)]);
    } else {
        // One pass: each match is expanded and added as soon as it is found. Expanding in
        // this order gives the same texts, since the groups are read from the unchanged text.
        enum { Unknown, Constant, PerMatch } kind = Unknown;
        QString constant;
        const bool found = findMatches(
            m_captureSource,
            [&](const vx::Range *groups) {
                m_captureRanges = groups;
                if (kind == Unknown) {
                    kind = expander.isConstant() ? Constant : PerMatch;
                    if (kind == Constant)
                        constant = expander.replacementWithSubstitutions();
                }
                if (kind == Constant)
                    edits.add(groups[0], constant);
                else
                    edits.add(groups[0], expander.replacementWithSubstitutions());
            },
            false);
        if (!found)
            return;
    }
    // The text's characters are shared no more, so the edits may be made in their buffer.
    m_captureSource.clear();
    setReplacedCount(edits.count());
    edits.apply();
}

std::optional<qsizetype> RegexFindReplaceHandler::replaceAllUtf8(QByteArray &text)
{
    const QString &replacement = replaceString();
    if (replaceHook() || replacement.contains(u'$') || replacement.contains(u'\\')
        || text.size() >= std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const std::optional<CharacterRunPattern> run
        = CharacterRunPattern::fromRegex(regexFindString(), convertedRegexOptions());
    if (!run)
        return std::nullopt;
    // A template holding half of a surrogate pair is encoded with its neighbours.
    const QByteArray encoded = replacement.toUtf8();
    if (QString::fromUtf8(encoded) != replacement)
        return std::nullopt;

    // Two scans instead of a list of the matches: a text with a match every few bytes would
    // otherwise fill megabytes of fresh memory with them, which costs more than the scans.
    qsizetype count = 0;
    qsizetype length = text.size();
    bool eachShrinks = true;
    run->forEachMatchInUtf8(text, [&](const vx::Range &match) {
        ++count;
        length += encoded.size() - match.length;
        eachShrinks = eachShrinks && encoded.size() <= match.length;
    });
    setReplacedCount(count);
    if (count == 0)
        return 0;
    if (eachShrinks) {
        // No match grows, so what is written never passes what the scan has still to read:
        // the bytes move towards the start, in the text's own buffer (copied only when
        // another holds it).
        char *const bytes = text.data();
        qsizetype read = 0;
        qsizetype written = 0;
        run->forEachMatchInUtf8(QByteArrayView(bytes, text.size()), [&](const vx::Range &match) {
            std::memmove(bytes + written, bytes + read, size_t(match.location - read));
            written += match.location - read;
            std::memcpy(bytes + written, encoded.constData(), size_t(encoded.size()));
            written += encoded.size();
            read = match.end();
        });
        std::memmove(bytes + written, bytes + read, size_t(text.size() - read));
        text.truncate(length);
        return count;
    }
    QByteArray replaced;
    replaced.reserve(length);
    qsizetype copied = 0;
    run->forEachMatchInUtf8(text, [&](const vx::Range &match) {
        replaced.append(QByteArrayView(text).sliced(copied, match.location - copied));
        replaced.append(encoded);
        copied = match.end();
    });
    replaced.append(QByteArrayView(text).sliced(copied));
    text = std::move(replaced);
    return count;
}

qsizetype RegexFindReplaceHandler::captureMax() const
{
    return m_captureCount - 1;
}

QString RegexFindReplaceHandler::capturedValue(qsizetype n) const
{
    if (!m_captureRanges || n < 0 || n >= m_captureCount)
        return QString();
    const vx::Range range = m_captureRanges[n];
    if (range.isNotFound() || range.length == 0)
        return QString();
    return m_captureSource.mid(range.location, range.length);
}
