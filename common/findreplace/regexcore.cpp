#include "common/findreplace/regexcore.h"

#include "common/findreplace/spinlock.h"
#include "platform/core/format.h"

#include <QHash>
#include <QVarLengthArray>

#include <atomic>
#include <climits>
#include <mutex>
#include <optional>

namespace
{

constexpr int kSetCount = 13;
constexpr int kWayCount = 4;
constexpr int kRecordCount = kSetCount * kWayCount;
constexpr int kLookasideSize = 64;

// ICU's steps last about a quarter of a millisecond on a current desktop processor: a runaway
// pattern gives up after about three seconds, far longer than any sane search of a document.
constexpr int32_t kDefaultTimeLimit = 12000;

// A remembered range that matches no search range.
constexpr vx::Range kCleared { vx::NotFound, vx::NotFound };
// A remembered match that records "nothing found".
constexpr vx::Range kNoMatch { vx::NotFound, 0 };

// Least-recently-used order of four ways in one 16-bit word: four 4-bit rows, row w for way w.
// Using way w sets its row and clears column w in every row, so the least recently used way is
// the one whose row is zero.
class WayOrder
{
public:
    void use(int way)
    {
        m_rows |= quint16(0xF << (4 * way));
        m_rows &= quint16(~(0x1111 << (3 - way)));
    }
    int victim() const
    {
        for (int way = kWayCount - 1; way > 0; --way) {
            if (((m_rows >> (4 * way)) & 0xF) == 0)
                return way;
        }
        return 0;
    }
    void reset() { m_rows = 0; }

private:
    quint16 m_rows = 0;
};

struct RKLCachedRegex {
    QString regexString;
    size_t regexHash = 0;
    RKLRegexOptions options = 0;
    URegularExpression *icu_regex = nullptr;
    qsizetype captureCount = -1;

    // The text the compiled pattern is set to. Holding the string keeps the UTF-16 buffer ICU
    // reads alive.
    QString setToString;
    size_t setToHash = 0;
    qsizetype setToLength = 0;
    const UChar *setToUniChar = nullptr;
    vx::Range setToRange = kCleared;
    vx::Range lastFindRange = kCleared;
    vx::Range lastMatchRange = kCleared;

    ~RKLCachedRegex() { clear(); }

    void forgetRanges()
    {
        lastFindRange = kCleared;
        lastMatchRange = kCleared;
    }
    void unbindText()
    {
        if (icu_regex && setToUniChar) {
            // ICU must not keep pointing at a buffer this record no longer holds.
            static const UChar empty[1] = { 0 };
            UErrorCode status = U_ZERO_ERROR;
            uregex_setText(icu_regex, empty, 0, &status);
        }
        setToString = QString();
        setToHash = 0;
        setToLength = 0;
        setToUniChar = nullptr;
        setToRange = kCleared;
        forgetRanges();
    }
    void clear()
    {
        unbindText();
        if (icu_regex)
            uregex_close(icu_regex);
        icu_regex = nullptr;
        regexString = QString();
        regexHash = 0;
        options = 0;
        captureCount = -1;
    }
};

// The time limit every compiled pattern gets, and how often it was set, so that a cache finds
// out on its next use that its patterns need the new limit.
struct RKLLimit {
    std::atomic<int32_t> steps { kDefaultTimeLimit };
    std::atomic<quint64> generation { 0 };
};

RKLLimit &timeLimit()
{
    static RKLLimit limit;
    return limit;
}

std::atomic<quint64> &compileCounter()
{
    static std::atomic<quint64> compiles { 0 };
    return compiles;
}

// Each thread has a cache of its own: a match holds its compiled pattern (and the text bound to
// it) for as long as it runs, so with one cache for all, cleanings of different threads would
// take turns for the whole of every match.
struct RKLCache {
    SpinLock rkl_cacheSpinLock;
    RKLCachedRegex records[kRecordCount];
    quint8 lookaside[kLookasideSize] = {};
    RKLCachedRegex *lastHit = nullptr;
    WayOrder order[kSetCount];
    quint64 limitGeneration = 0;
};

void applyTimeLimit(URegularExpression *re, int32_t limit);

RKLCache &cache()
{
    thread_local RKLCache instance;
    // A limit set on another thread since this cache was last used reaches its patterns now.
    const quint64 generation = timeLimit().generation.load(std::memory_order_acquire);
    if (instance.limitGeneration != generation) {
        const std::lock_guard lock(instance.rkl_cacheSpinLock);
        instance.limitGeneration = generation;
        const int32_t steps = timeLimit().steps.load(std::memory_order_relaxed);
        for (RKLCachedRegex &r : instance.records) {
            if (r.icu_regex)
                applyTimeLimit(r.icu_regex, steps);
        }
    }
    return instance;
}

// A copy that shares the characters when the string owns them, and copies them when it merely
// points at memory someone else owns (which may change or go away behind our back).
QString retainedCopy(const QString &s)
{
    if (s.data_ptr().isMutable())
        return s;
    return QString(s.isNull() ? nullptr : s.constData(), s.size());
}

// The same string object: the same shared characters, seen with the same length. A shared
// string cannot change while we hold it, so this implies equal contents.
bool isSameString(const QString &held, const QString &s)
{
    return held.isSharedWith(s) && held.constData() == s.constData() && held.size() == s.size();
}

size_t patternHash(const QString &regex)
{
    return qHash(QStringView(regex), 0);
}

// A constant-time hash of a text: its length and up to 96 of its units (the start, the middle
// and the end). It detects most changes of a text held elsewhere without reading all of it.
size_t textHash(const QString &text)
{
    const qsizetype n = text.size();
    const QStringView v(text);
    if (n <= 96)
        return qHash(v, 0) ^ size_t(n);
    size_t h = qHash(v.first(32), 0);
    h = h * 31 + qHash(v.sliced(n / 2 - 16, 32), 0);
    h = h * 31 + qHash(v.last(32), 0);
    return h ^ size_t(n);
}

int setIndex(size_t hash, RKLRegexOptions options)
{
    return int((hash ^ size_t(options)) % kSetCount);
}

int lookasideIndex(const QString &regex, RKLRegexOptions options)
{
    const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(regex.constData()));
    return int(((address >> 4) + options + (options >> 4)) % kLookasideSize);
}

bool holds(const RKLCachedRegex &r, const QString &regex, RKLRegexOptions options)
{
    return r.icu_regex && r.options == options
        && (isSameString(r.regexString, regex) || r.regexString == regex);
}

void applyTimeLimit(URegularExpression *re, int32_t limit)
{
    UErrorCode status = U_ZERO_ERROR;
    uregex_setTimeLimit(re, limit, &status);
}

// An exception built while the lock is held and raised once it is released.
using Pending = std::optional<vx::Exception>;

void markUsed(RKLCache &c, RKLCachedRegex *r, int lookaside)
{
    const int index = int(r - c.records);
    c.lastHit = r;
    c.lookaside[lookaside] = quint8(index);
    c.order[index / kWayCount].use(index % kWayCount);
}

// Finds or compiles the pattern. The lock must be held. Returns nullptr when the pattern does
// not compile (error filled when given) or when it is refused (pending set).
RKLCachedRegex *rkl_getCachedRegex(RKLCache &c, const QString &regex, RKLRegexOptions options,
    const RKLMethod &method, vx::Error *error, Pending &pending)
{
    if (RKLCachedRegex *last = c.lastHit) {
        if (last->icu_regex && last->options == options && isSameString(last->regexString, regex))
            return last;
    }
    c.lastHit = nullptr;

    const int lookaside = lookasideIndex(regex, options);
    RKLCachedRegex *candidate = &c.records[c.lookaside[lookaside]];
    if (holds(*candidate, regex, options)) {
        markUsed(c, candidate, lookaside);
        return candidate;
    }

    const size_t hash = patternHash(regex);
    const int set = setIndex(hash, options);
    for (int way = 0; way < kWayCount; ++way) {
        RKLCachedRegex *r = &c.records[set * kWayCount + way];
        if (r->regexHash == hash && holds(*r, regex, options)) {
            markUsed(c, r, lookaside);
            return r;
        }
    }

    RKLCachedRegex *r = &c.records[set * kWayCount + c.order[set].victim()];
    r->clear();
    if (regex.size() >= INT_MAX) {
        pending = rkl_argumentException(
            vx::RangeException, method, QStringLiteral("Regex string length exceeds INT_MAX"));
        return nullptr;
    }
    r->regexString = retainedCopy(regex);
    r->regexHash = hash;
    r->options = options;

    UParseError parseError {};
    parseError.line = -1;
    parseError.offset = -1;
    UErrorCode status = U_ZERO_ERROR;
    static const UChar empty[1] = { 0 };
    const UChar *chars
        = regex.isEmpty() ? empty : reinterpret_cast<const UChar *>(regex.constData());
    compileCounter().fetch_add(1, std::memory_order_relaxed);
    URegularExpression *compiled
        = uregex_open(chars, int32_t(regex.size()), options, &parseError, &status);
    if (U_SUCCESS(status))
        r->captureCount = uregex_groupCount(compiled, &status);
    if (U_FAILURE(status)) {
        if (compiled)
            uregex_close(compiled);
        r->clear();
        if (error) {
            RKLFailureContext context;
            context.regex = &regex;
            context.options = options;
            context.hasOptions = true;
            context.parseError = &parseError;
            *error = rkl_compileError(status, context);
        }
        return nullptr;
    }
    r->icu_regex = compiled;
    applyTimeLimit(compiled, timeLimit().steps.load(std::memory_order_relaxed));
    markUsed(c, r, lookaside);
    return r;
}

// Binds the record to the text and ICU to the range of it. Returns the ICU status.
UErrorCode rkl_setCachedRegexToString(RKLCachedRegex *r, const QString &text, vx::Range range)
{
    const qsizetype length = text.size();
    const size_t hash = textHash(text);
    if (!(isSameString(r->setToString, text) && r->setToLength == length && r->setToHash == hash)) {
        r->setToString = retainedCopy(text);
        static const UChar empty[1] = { 0 };
        r->setToUniChar = r->setToString.isEmpty()
            ? empty
            : reinterpret_cast<const UChar *>(r->setToString.constData());
        r->setToLength = length;
        r->setToHash = hash;
        r->setToRange = kCleared;
        r->forgetRanges();
    }
    if (r->setToRange == range)
        return U_ZERO_ERROR;
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(r->icu_regex, r->setToUniChar + range.location, int32_t(range.length), &status);
    r->setToRange = U_SUCCESS(status) ? range : kCleared;
    r->forgetRanges();
    return status;
}

vx::Range groupRange(URegularExpression *re, int32_t group, qsizetype base, UErrorCode *status)
{
    const int32_t start = uregex_start(re, group, status);
    const int32_t end = uregex_end(re, group, status);
    if (U_FAILURE(*status) || start < 0)
        return kNoMatch;
    return { base + start, qsizetype(end - start) };
}

// Where the next search begins after a match: right behind it, or one unit further after an
// empty match that does not lie at the end of the text ICU holds.
qsizetype resumeLocation(const RKLCachedRegex *r, vx::Range match)
{
    if (match.length == 0 && match.location < r->setToRange.end())
        return match.location + 1;
    return match.end();
}

// One search within *searchRange. When move is set, the search range afterwards begins behind
// the match (or is empty at its end when nothing was found).
vx::Range rkl_search(RKLCachedRegex *r, vx::Range *searchRange, bool move, UErrorCode *status)
{
    const vx::Range requested = *searchRange;
    vx::Range match;
    const bool known = requested == r->lastFindRange
        && ((r->lastMatchRange.length > 0 && !r->lastMatchRange.isNotFound())
            || r->lastMatchRange == kNoMatch);
    if (known) {
        match = r->lastMatchRange;
    } else {
        if (!r->setToRange.contains(requested))
            rkl_internalInconsistency("NSLocationInRange(searchRange, setToRange)");
        const qsizetype base = r->setToRange.location;
        const bool continues = !r->lastMatchRange.isNotFound()
            && requested.location == resumeLocation(r, r->lastMatchRange);
        const bool found = continues
            ? uregex_findNext(r->icu_regex, status)
            : uregex_find(r->icu_regex, int32_t(requested.location - base), status);
        if (U_FAILURE(*status)) {
            r->forgetRanges();
            match = kNoMatch;
        } else if (found) {
            match = groupRange(r->icu_regex, 0, base, status);
            r->lastFindRange = requested;
            r->lastMatchRange = match;
        } else {
            r->lastFindRange = requested;
            r->lastMatchRange = kNoMatch;
            match = kNoMatch;
        }
    }
    if (move) {
        if (match.isNotFound())
            *searchRange = { requested.end(), 0 };
        else
            *searchRange = vx::Range::fromBounds(resumeLocation(r, match), requested.end());
    }
    return match;
}

using RangeBuffer = QVarLengthArray<vx::Range, 2048>;

// Collects the ranges an operation kind needs over the whole range (see RKLRegexOp).
UErrorCode rkl_findRanges(
    RKLCachedRegex *r, int op, qsizetype capture, vx::Range range, RangeBuffer &ranges)
{
    UErrorCode status = U_ZERO_ERROR;
    const qsizetype groups = r->captureCount;
    const qsizetype base = r->setToRange.location;
    vx::Range searchRange = range;
    qsizetype previousEnd = range.location;
    qsizetype keep = 0; // split: entries up to the last piece that is not empty
    for (;;) {
        const vx::Range match = rkl_search(r, &searchRange, true, &status);
        if (U_FAILURE(status))
            return status;
        if (match.isNotFound())
            break;
        switch (op) {
        case RKLSplitOp: {
            if (match.length == 0 && match.location == previousEnd)
                continue;
            const vx::Range piece = vx::Range::fromBounds(previousEnd, match.location);
            ranges.append(piece);
            for (qsizetype g = 1; g <= groups; ++g)
                ranges.append(groupRange(r->icu_regex, int32_t(g), base, &status));
            if (piece.length > 0)
                keep = ranges.size();
            previousEnd = match.end();
            break;
        }
        case RKLArrayOfStringsOp:
            ranges.append(
                capture == 0 ? match : groupRange(r->icu_regex, int32_t(capture), base, &status));
            break;
        default:
            ranges.append(match);
            for (qsizetype g = 1; g <= groups; ++g)
                ranges.append(groupRange(r->icu_regex, int32_t(g), base, &status));
            break;
        }
        if (U_FAILURE(status))
            return status;
        if (op == RKLCapturesArrayOp || op == RKLDictionaryOp)
            break;
    }
    if (op == RKLSplitOp) {
        const vx::Range rest = vx::Range::fromBounds(previousEnd, range.end());
        ranges.append(rest);
        if (rest.length > 0)
            keep = ranges.size();
        ranges.resize(keep);
    }
    return status;
}

// Replaces every match of the range with ICU's replacement syntax. The output area is first
// guessed; when it proves too small, ICU measures the length needed and the work is redone.
UErrorCode rkl_replaceAll(
    RKLCachedRegex *r, const QString &replacement, QString *out, qsizetype *count)
{
    const qsizetype inputLength = r->setToRange.length;
    qsizetype capacity = std::min<qsizetype>(inputLength + inputLength / 4 + 64, INT_MAX - 1);
    const UChar *replacementChars = reinterpret_cast<const UChar *>(replacement.constData());
    const int32_t replacementLength = int32_t(replacement.size());
    r->forgetRanges();
    for (int pass = 0; pass < 2; ++pass) {
        UErrorCode status = U_ZERO_ERROR;
        uregex_reset(r->icu_regex, 0, &status);
        if (U_FAILURE(status))
            return status;
        QString buffer(capacity, Qt::Uninitialized);
        UChar *dest = reinterpret_cast<UChar *>(buffer.data());
        int32_t room = int32_t(capacity);
        UErrorCode appendStatus = U_ZERO_ERROR;
        qint64 needed = 0;
        qsizetype replaced = 0;
        while (uregex_findNext(r->icu_regex, &status)) {
            needed += uregex_appendReplacement(
                r->icu_regex, replacementChars, replacementLength, &dest, &room, &appendStatus);
            ++replaced;
            if (U_FAILURE(appendStatus) && appendStatus != U_BUFFER_OVERFLOW_ERROR)
                return appendStatus;
        }
        if (U_FAILURE(status))
            return status;
        needed += uregex_appendTail(r->icu_regex, &dest, &room, &appendStatus);
        if (appendStatus == U_BUFFER_OVERFLOW_ERROR && pass == 0) {
            if (needed >= INT_MAX)
                return U_BUFFER_OVERFLOW_ERROR;
            capacity = qsizetype(needed);
            continue;
        }
        if (U_FAILURE(appendStatus))
            return appendStatus;
        buffer.resize(qsizetype(needed));
        *out = std::move(buffer);
        *count = replaced;
        // An output area filled to the last unit leaves ICU's "not terminated" warning; the
        // caller decides what a warning means.
        return appendStatus;
    }
    return U_BUFFER_OVERFLOW_ERROR;
}

QString substring(const QString &text, vx::Range range)
{
    if (range.isNotFound() || range.length == 0)
        return QStringLiteral("");
    return QString(text.constData() + range.location, range.length);
}

QStringList stringsFromRanges(const QString &text, const vx::Range *ranges, qsizetype count)
{
    QStringList list;
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        list.append(substring(text, ranges[i]));
    return list;
}

QVariantMap dictionaryFromGroups(
    const QString &text, const vx::Range *groups, const RKLRegexOpRequest &request)
{
    QVariantMap dictionary;
    for (qsizetype i = 0; i < request.captures.size(); ++i)
        dictionary.insert(request.keys[i], substring(text, groups[request.captures[i]]));
    return dictionary;
}

// Why a range cannot be used, if it cannot; *resolved receives the range to use.
std::optional<QString> rangeFault(const QString &text, vx::Range range, vx::Range *resolved)
{
    const qsizetype length = text.size();
    if (length >= INT_MAX)
        return QStringLiteral("String length exceeds INT_MAX.");
    if (range.length == RKLMaxLength)
        range.length = length;
    if (range.location < 0 || range.length < 0 || range.location > length
        || range.length > length - range.location)
        return QStringLiteral("Range or index out of bounds.");
    *resolved = range;
    return std::nullopt;
}

// Checks the arguments that need no compiled pattern; the exception to raise, if any.
Pending validateArguments(const RKLRegexOpRequest &q, vx::Range *range)
{
    const RKLMethod &m = q.method;
    if (q.regex.isNull())
        return rkl_argumentException(vx::InvalidArgumentException, m,
            QStringLiteral("The regular expression argument is NULL."));
    if ((q.op == RKLReplaceOp || q.op == RKLReplaceMutableOp) && q.replacement.isNull())
        return rkl_argumentException(vx::InvalidArgumentException, m,
            QStringLiteral("The replacement string argument is NULL."));
    const QString &text = q.mutableString ? *q.mutableString : q.matchString;
    if (const std::optional<QString> message = rangeFault(text, q.range, range))
        return rkl_argumentException(vx::RangeException, m, *message);
    return std::nullopt;
}

// Checks the group arguments against the compiled pattern.
Pending validateCaptures(const RKLRegexOpRequest &q, qsizetype captureCount)
{
    const RKLMethod &m = q.method;
    if (q.op == RKLRangeOp || q.op == RKLArrayOfStringsOp) {
        if (q.capture < 0 || q.capture > captureCount)
            return rkl_argumentException(vx::InvalidArgumentException, m,
                QStringLiteral("The capture argument is not valid."));
    }
    if (q.op == RKLDictionaryOp || q.op == RKLArrayOfDictionariesOp) {
        const qsizetype total = q.captures.size();
        for (qsizetype i = 0; i < total; ++i) {
            if (i >= q.keys.size() || q.keys[i].isNull())
                return rkl_argumentException(vx::InvalidArgumentException, m,
                    vx::format("The capture key (key %lu of %lu) is NULL.", i + 1, total));
            const qsizetype group = q.captures[i];
            if (group < 0 || group > captureCount)
                return rkl_argumentException(vx::InvalidArgumentException, m,
                    vx::format(
                        "The capture argument %d (capture %lu of %lu) for key '%@' is not valid.",
                        group, i + 1, total, q.keys[i]));
        }
    }
    return std::nullopt;
}

bool isKnownOp(int op)
{
    switch (op) {
    case RKLSplitOp:
    case RKLReplaceOp:
    case RKLRangeOp:
    case RKLArrayOfStringsOp:
    case RKLCapturesArrayOp:
    case RKLDictionaryOp:
    case RKLArrayOfDictionariesOp:
    case RKLReplaceMutableOp:
    case RKLArrayOfCapturesOp:
        return true;
    default:
        return false;
    }
}

} // namespace

RKLRegexOpResult rkl_performRegexOp(const RKLRegexOpRequest &q)
{
    if (!isKnownOp(q.op))
        throw vx::Exception(
            vx::InternalInconsistencyException, QStringLiteral("Unknown regexOp code."));
    vx::Range range;
    if (Pending fault = validateArguments(q, &range))
        throw *fault;

    // The text stays alive through this copy (shared, not duplicated) while ICU reads it.
    const QString text = q.mutableString ? *q.mutableString : q.matchString;
    RKLRegexOpResult result;
    RangeBuffer ranges;
    Pending pending;
    qsizetype groups = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Everything that touches the cache runs under its lock; faults are raised after it.
    [&] {
        RKLCache &c = cache();
        std::lock_guard lock(c.rkl_cacheSpinLock);
        RKLCachedRegex *r = rkl_getCachedRegex(c, q.regex, q.options, q.method, q.error, pending);
        if (!r)
            return;
        groups = r->captureCount;
        if ((pending = validateCaptures(q, groups)))
            return;
        status = rkl_setCachedRegexToString(r, text, range);
        if (U_FAILURE(status))
            return;
        const UErrorCode setStatus = status;
        result.valid = true;
        switch (q.op) {
        case RKLRangeOp: {
            vx::Range searchRange = range;
            const vx::Range match = rkl_search(r, &searchRange, false, &status);
            if (U_SUCCESS(status) && !match.isNotFound())
                result.range = q.capture == 0
                    ? match
                    : groupRange(r->icu_regex, int32_t(q.capture), r->setToRange.location, &status);
            break;
        }
        case RKLReplaceOp:
        case RKLReplaceMutableOp:
            status = rkl_replaceAll(r, q.replacement, &result.string, &result.replacedCount);
            break;
        default:
            status = rkl_findRanges(r, q.op, q.capture, range, ranges);
            break;
        }
        // A warning of binding the text is kept unless the operation ended with its own.
        if (status == U_ZERO_ERROR)
            status = setStatus;
    }();
    if (pending)
        throw *pending;
    RKLFailureContext context;
    context.regex = &q.regex;
    context.options = q.options;
    context.hasOptions = true;
    context.subject = &text;
    context.subjectRange = range;
    if (q.op == RKLReplaceOp || q.op == RKLReplaceMutableOp)
        context.replacement = &q.replacement;
    if (U_FAILURE(status))
        throw rkl_icuException(status, context);
    if (!result.valid)
        return result;
    const bool produced = q.op == RKLRangeOp                  ? !result.range.isNotFound()
        : q.op == RKLReplaceOp || q.op == RKLReplaceMutableOp ? result.replacedCount > 0
                                                              : !ranges.isEmpty();
    rkl_reportWarning(status, produced, RKLUnexpectedErrorDescription, context, q.error);

    const qsizetype stride = groups + 1;
    switch (q.op) {
    case RKLSplitOp:
    case RKLArrayOfStringsOp:
    case RKLCapturesArrayOp:
        result.strings = stringsFromRanges(text, ranges.constData(), ranges.size());
        break;
    case RKLArrayOfCapturesOp:
        for (qsizetype i = 0; i + stride <= ranges.size(); i += stride)
            result.arrays.append(stringsFromRanges(text, ranges.constData() + i, stride));
        break;
    case RKLDictionaryOp:
        if (ranges.size() >= stride)
            result.dictionary = dictionaryFromGroups(text, ranges.constData(), q);
        break;
    case RKLArrayOfDictionariesOp:
        for (qsizetype i = 0; i + stride <= ranges.size(); i += stride)
            result.dictionaries.append(dictionaryFromGroups(text, ranges.constData() + i, q));
        break;
    case RKLReplaceOp:
        if (result.replacedCount == 0)
            result.string = text;
        else
            result.string = text.first(range.location) + result.string + text.sliced(range.end());
        break;
    case RKLReplaceMutableOp:
        if (result.replacedCount > 0)
            q.mutableString->replace(range.location, range.length, result.string);
        result.string = QString();
        break;
    default:
        break;
    }
    return result;
}

vx::Range rkl_checkedRange(const RKLMethod &method, const QString &text, vx::Range range)
{
    vx::Range resolved;
    if (const std::optional<QString> message = rangeFault(text, range, &resolved))
        throw rkl_argumentException(vx::RangeException, method, *message);
    return resolved;
}

qsizetype rkl_captureCount(
    const RKLMethod &method, const QString &regex, RKLRegexOptions options, vx::Error *error)
{
    if (regex.isNull())
        throw rkl_argumentException(vx::InvalidArgumentException, method,
            QStringLiteral("The regular expression argument is NULL."));
    Pending pending;
    qsizetype count = -1;
    {
        RKLCache &c = cache();
        std::lock_guard lock(c.rkl_cacheSpinLock);
        if (RKLCachedRegex *r = rkl_getCachedRegex(c, regex, options, method, error, pending))
            count = r->captureCount;
    }
    if (pending)
        throw *pending;
    return count;
}

URegularExpression *rkl_cloneCachedRegex(const RKLMethod &method, const QString &regex,
    RKLRegexOptions options, qsizetype *captureCount, vx::Error *error)
{
    if (regex.isNull())
        throw rkl_argumentException(vx::InvalidArgumentException, method,
            QStringLiteral("The regular expression argument is NULL."));
    Pending pending;
    URegularExpression *clone = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    {
        RKLCache &c = cache();
        std::lock_guard lock(c.rkl_cacheSpinLock);
        if (RKLCachedRegex *r = rkl_getCachedRegex(c, regex, options, method, error, pending)) {
            clone = uregex_clone(r->icu_regex, &status);
            *captureCount = r->captureCount;
        }
    }
    if (pending)
        throw *pending;
    if (U_FAILURE(status)) {
        if (clone)
            uregex_close(clone);
        RKLFailureContext context;
        context.regex = &regex;
        context.options = options;
        context.hasOptions = true;
        throw rkl_icuException(status, context);
    }
    if (clone)
        applyTimeLimit(clone, rkl_regexTimeLimit());
    return clone;
}

void rkl_clearStringCache()
{
    RKLCache &c = cache();
    std::lock_guard lock(c.rkl_cacheSpinLock);
    c.lastHit = nullptr;
    for (RKLCachedRegex &r : c.records)
        r.clear();
    for (WayOrder &o : c.order)
        o.reset();
    std::fill(std::begin(c.lookaside), std::end(c.lookaside), quint8(0));
}

void rkl_flushCachedRegexData(const QString &string)
{
    const qsizetype length = string.size();
    const size_t hash = textHash(string);
    RKLCache &c = cache();
    std::lock_guard lock(c.rkl_cacheSpinLock);
    for (RKLCachedRegex &r : c.records) {
        if (!r.setToUniChar)
            continue;
        if (isSameString(r.setToString, string) || (r.setToLength == length && r.setToHash == hash))
            r.unbindText();
    }
}

int32_t rkl_regexTimeLimit()
{
    return timeLimit().steps.load(std::memory_order_relaxed);
}

void rkl_setRegexTimeLimit(int32_t steps)
{
    timeLimit().steps.store(std::max<int32_t>(steps, 0), std::memory_order_relaxed);
    timeLimit().generation.fetch_add(1, std::memory_order_release);
    cache(); // this thread's patterns take it at once
}

void rkl_releaseTexts()
{
    RKLCache &c = cache();
    std::lock_guard lock(c.rkl_cacheSpinLock);
    for (RKLCachedRegex &r : c.records)
        r.unbindText();
}

quint64 rkl_compileCount()
{
    return compileCounter().load(std::memory_order_relaxed);
}

int rkl_cacheSetIndex(const QString &regex, RKLRegexOptions options)
{
    return setIndex(patternHash(regex), options);
}

bool rkl_isRegexCached(const QString &regex, RKLRegexOptions options)
{
    RKLCache &c = cache();
    std::lock_guard lock(c.rkl_cacheSpinLock);
    for (const RKLCachedRegex &r : c.records) {
        if (holds(r, regex, options))
            return true;
    }
    return false;
}
