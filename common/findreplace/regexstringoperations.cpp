/*
 * Offers the regular-expression operations on strings as free functions over two routes. Those
 * that return strings, dictionaries, one range or a replacement fill an RKLRegexOpRequest, hand it
 * to rkl_performRegexOp and pick the one result field that suits their operation code. Block
 * enumerations and lists of ranges go through rkl_performEnumerationUsingBlock instead, with the
 * ranges gathered by a lambda. Validity checks and group counts rest on rkl_captureCount. The
 * selector strings tell the layer below which method to name in an argument fault.
 */
#include "common/findreplace/regexstringoperations.h"

namespace
{

// Appends ranges to a list in batches: a range operation over a long text appends millions of
// them, one by one that costs more than finding them. Room for one range per four units of
// text is reserved up front: reserved memory that is never written costs nothing, while
// growing a list of millions of ranges step by step copies it over and over.
class RangeListBuilder
{
public:
    RangeListBuilder(QList<vx::Range> &list, qsizetype textLength)
        : m_list(list)
    {
        // A text of 1000 units reserves room for 314 ranges. The length is that of the whole text,
        // even when only part of it is searched.
        m_list.reserve(textLength / 4 + 64);
    }
    void append(vx::Range range)
    {
        // Flushing before the store keeps the index below kBatch: the 1025th range first sends the
        // 1024 waiting ones to the list, then takes slot 0.
        if (m_count == kBatch)
            flush();
        m_batch[m_count++] = range;
    }
    // Adds what is pending (and gives a small list back its spare room).
    void finish()
    {
        // The last ranges, up to a full batch, reach the list only through this call, so finish()
        // must run before the list is read.
        flush();
        // With a capacity of 314, a list of 10 ranges is squeezed (314 > 36), while one of 200
        // keeps its room (314 < 416).
        if (m_list.capacity() > 2 * m_list.size() + 16)
            m_list.squeeze();
    }

private:
    // The batch lies inside the object, so a local builder takes this many ranges of stack.
    static constexpr qsizetype kBatch = 1024;
    // Appends the pending ranges in one bulk call. With none pending the two iterators are equal
    // and nothing is added; resetting the count keeps a later flush from adding the same ranges
    // again.
    void flush()
    {
        using It = QList<vx::Range>::const_iterator;
        m_list.append(It(m_batch), It(m_batch + m_count));
        m_count = 0;
    }

    // Held by reference, so the list must outlive the builder.
    QList<vx::Range> &m_list;
    vx::Range m_batch[kBatch];
    qsizetype m_count = 0;
};

RKLMethod instanceMethod(const char *selector)
{
    return RKLMethod { '-', "QString", selector };
}

// The request every operation starts from; callers add what their kind of operation needs.
RKLRegexOpRequest makeRequest(const char *selector, int op, const QString &string,
    const QString &regex, RKLRegexOptions options, vx::Range range, vx::Error *error)
{
    RKLRegexOpRequest request;
    request.method = instanceMethod(selector);
    request.op = op;
    request.regex = regex;
    request.options = options;
    request.matchString = string;
    request.range = range;
    request.error = error;
    return request;
}

// Serves the operations that need nothing beyond the common fields and a group number. The default
// capture of 0 stands for the whole match.
RKLRegexOpResult perform(const char *selector, int op, const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, vx::Error *error, qsizetype capture = 0)
{
    RKLRegexOpRequest request = makeRequest(selector, op, string, regex, options, range, error);
    request.capture = capture;
    return rkl_performRegexOp(request);
}

} // namespace

// The answer depends on whether the range has a location, not on its length, so an empty match
// counts as a match.
bool isMatchedByRegex(const QString &string, const QString &regex, RKLRegexOptions options,
    vx::Range range, vx::Error *error)
{
    return !perform(
        "isMatchedByRegex:options:inRange:error:", RKLRangeOp, string, regex, options, range, error)
                .range.isNotFound();
}

// Checks the pattern without any flags, which can matter: "a#(" fails here for its open
// parenthesis, but under UREGEX_COMMENTS the "#" starts a comment that hides it.
bool isRegexValid(const QString &regex)
{
    return isRegexValidWithOptions(regex, 0, nullptr);
}

// A pattern is valid when its groups can be counted; a negative count marks failure. A pattern
// without groups counts 0 and is still valid, hence the comparison with >= 0.
bool isRegexValidWithOptions(const QString &regex, RKLRegexOptions options, vx::Error *error)
{
    return rkl_captureCount(instanceMethod("isRegexValidWithOptions:error:"), regex, options, error)
        >= 0;
}

qsizetype captureCountForRegex(const QString &regex, RKLRegexOptions options, vx::Error *error)
{
    // Reported as a class method, so a fault begins "*** +[QString
    // captureCountForRegex:options:error:]".
    return rkl_captureCount(
        RKLMethod { '+', "QString", "captureCountForRegex:options:error:" }, regex, options, error);
}

vx::Range rangeOfRegex(const QString &string, const QString &regex, RKLRegexOptions options,
    vx::Range range, qsizetype capture, vx::Error *error)
{
    return perform("rangeOfRegex:options:inRange:capture:error:", RKLRangeOp, string, regex,
        options, range, error, capture)
        .range;
}

QStringList componentsSeparatedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, vx::Error *error)
{
    return perform("componentsSeparatedByRegex:options:range:error:", RKLSplitOp, string, regex,
        options, range, error)
        .strings;
}

QStringList componentsMatchedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, qsizetype capture, vx::Error *error)
{
    return perform("componentsMatchedByRegex:options:range:capture:error:", RKLArrayOfStringsOp,
        string, regex, options, range, error, capture)
        .strings;
}

// Takes the flat strings field; arrayOfCaptureComponentsMatchedByRegex uses another operation code
// and takes the nested arrays field. Code and field must be changed together.
QStringList captureComponentsMatchedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, vx::Error *error)
{
    return perform("captureComponentsMatchedByRegex:options:range:error:", RKLCapturesArrayOp,
        string, regex, options, range, error)
        .strings;
}

QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString &string,
    const QString &regex, RKLRegexOptions options, vx::Range range, vx::Error *error)
{
    return perform("arrayOfCaptureComponentsMatchedByRegex:options:range:error:",
        RKLArrayOfCapturesOp, string, regex, options, range, error)
        .arrays;
}

namespace
{

// Passes keys and captures on as given; their lengths are not compared here.
RKLRegexOpResult performDictionary(const char *selector, int op, const QString &string,
    const QString &regex, const QStringList &keys, const QList<qsizetype> &captures,
    RKLRegexOptions options, vx::Range range, vx::Error *error)
{
    RKLRegexOpRequest request = makeRequest(selector, op, string, regex, options, range, error);
    request.keys = keys;
    request.captures = captures;
    return rkl_performRegexOp(request);
}

// The target is null for the operation that returns a new string and points to the caller's text
// for the one that edits in place.
RKLRegexOpResult performReplace(const char *selector, int op, const QString &string,
    QString *target, const QString &regex, const QString &replacement, RKLRegexOptions options,
    vx::Range range, vx::Error *error)
{
    RKLRegexOpRequest request = makeRequest(selector, op, string, regex, options, range, error);
    request.mutableString = target;
    request.replacement = replacement;
    return rkl_performRegexOp(request);
}

} // namespace

QVariantMap dictionaryByMatchingRegex(const QString &string, const QString &regex,
    const QStringList &keys, const QList<qsizetype> &captures, RKLRegexOptions options,
    vx::Range range, vx::Error *error)
{
    return performDictionary("dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:",
        RKLDictionaryOp, string, regex, keys, captures, options, range, error)
        .dictionary;
}

QList<QVariantMap> arrayOfDictionariesByMatchingRegex(const QString &string, const QString &regex,
    const QStringList &keys, const QList<qsizetype> &captures, RKLRegexOptions options,
    vx::Range range, vx::Error *error)
{
    return performDictionary(
        "arrayOfDictionariesByMatchingRegex:options:range:error:withKeys:forCaptures:",
        RKLArrayOfDictionariesOp, string, regex, keys, captures, options, range, error)
        .dictionaries;
}

QString stringByReplacingOccurrencesOfRegex(const QString &string, const QString &regex,
    const QString &replacement, RKLRegexOptions options, vx::Range range, vx::Error *error)
{
    const RKLRegexOpResult result = performReplace(
        "stringByReplacingOccurrencesOfRegex:withString:options:range:error:", RKLReplaceOp, string,
        nullptr, regex, replacement, options, range, error);
    // A result not marked valid becomes a null QString, so the caller can tell failure by isNull()
    // only if it also allows for what a valid result holds.
    return result.valid ? result.string : QString();
}

qsizetype replaceOccurrencesOfRegex(QString &string, const QString &regex,
    const QString &replacement, RKLRegexOptions options, vx::Range range, vx::Error *error)
{
    // The text travels only by pointer and the subject string stays empty. Passing the text there
    // as well would share its buffer and make Qt copy it on the first write.
    return performReplace("replaceOccurrencesOfRegex:withString:options:range:error:",
        RKLReplaceMutableOp, QString(), &string, regex, replacement, options, range, error)
        .replacedCount;
}

// True does not mean that something matched: a search that ends without a match and without an ICU
// warning also returns true, with the block never called.
bool enumerateStringsMatchedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, RKLRegexEnumerationOptions enumerationOptions,
    vx::Error *error, const RKLEnumerationBlock &block)
{
    return rkl_performEnumerationUsingBlock(
        instanceMethod(
            "enumerateStringsMatchedByRegex:options:inRange:error:enumerationOptions:usingBlock:"),
        RKLCapturesArrayOp, regex, options, string, range, enumerationOptions, error, block);
}

bool enumerateStringsSeparatedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, RKLRegexEnumerationOptions enumerationOptions,
    vx::Error *error, const RKLEnumerationBlock &block)
{
    return rkl_performEnumerationUsingBlock(
        instanceMethod("enumerateStringsSeparatedByRegex:options:inRange:error:enumerationOptions:"
                       "usingBlock:"),
        RKLSplitOp, regex, options, string, range, enumerationOptions, error, block);
}

// The ranges count from the start of the whole string, not of the searched part: with a search
// range starting at 10, a match 3 units into it is listed at 13. Empty matches are listed too. The
// enumeration's own result is dropped, so for a pattern that does not compile the list is empty
// and only error, when given, tells why.
QList<vx::Range> rangesOfComponentsMatchedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, vx::Error *error)
{
    QList<vx::Range> ranges;
    RangeListBuilder builder(ranges, string.size());
    rkl_performEnumerationUsingBlock(
        instanceMethod("rangesOfComponentsMatchedByRegex:options:range:error:"), RKLCapturesArrayOp,
        regex, options, string, range, RKLRegexEnumerationCapturedStringsNotRequired, error,
        [&](qsizetype, const QString *, const vx::Range *groups, bool *) {
            // The range is copied out at once, since the enumeration reuses the groups array for
            // the next match.
            builder.append(groups[0]);
        });
    builder.finish();
    return ranges;
}

QList<vx::Range> rangesOfComponentsMatchedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, qsizetype capture, vx::Error *error)
{
    QList<vx::Range> ranges;
    RangeListBuilder builder(ranges, string.size());
    rkl_performEnumerationUsingBlock(
        instanceMethod("rangesOfComponentsMatchedByRegex:options:range:capture:error:"),
        RKLCapturesArrayOp, regex, options, string, range,
        RKLRegexEnumerationCapturedStringsNotRequired, error,
        [&](qsizetype count, const QString *, const vx::Range *groups, bool *) {
            // A group number out of bounds raises nothing and leaves the list empty: "(a)(b)" has
            // a count of 3, so 2 is accepted and 3 is not. A group that took no part still adds
            // its vx::NotFound range, which keeps one entry for each match.
            if (capture >= 0 && capture < count)
                builder.append(groups[capture]);
        });
    builder.finish();
    return ranges;
}

QList<QList<vx::Range>> rangesOfAllComponentsMatchedByRegex(const QString &string,
    const QString &regex, RKLRegexOptions options, vx::Range range, vx::Error *error)
{
    QList<QList<vx::Range>> matches;
    rkl_performEnumerationUsingBlock(
        instanceMethod("rangesOfAllComponentsMatchedByRegex:options:range:error:"),
        RKLCapturesArrayOp, regex, options, string, range,
        RKLRegexEnumerationCapturedStringsNotRequired, error,
        [&](qsizetype count, const QString *, const vx::Range *groups, bool *) {
            // Empty matches are skipped here, unlike in rangesOfComponentsMatchedByRegex: "a*"
            // over "baa" matches at 0, 1 and 3, but only the match at 1 with length 2 is kept.
            if (groups[0].length > 0)
                matches.append(QList<vx::Range>(groups, groups + count));
        });
    return matches;
}

// An enumeration already under way keeps its own clone of the pattern and its own copy of the
// text, so it does not depend on what the cache still holds.
void clearStringCache()
{
    rkl_clearStringCache();
}

void releaseCachedTexts()
{
    rkl_releaseTexts();
}

void flushCachedRegexData(const QString &string)
{
    rkl_flushCachedRegexData(string);
}
