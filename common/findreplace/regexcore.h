#pragma once

#include "common/findreplace/regexerrors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <unicode/uregex.h>

#include <cstdint>
#include <limits>

// The core of the regular-expression layer: a process-wide cache of compiled ICU patterns,
// each of which stays attached to the text it last searched, and one routine that carries out
// every kind of operation the string operations need. Safe to call from any thread.

// A range argument with this length reaches to the end of the text (with a location past 0 it
// therefore reaches past the end and is refused).
inline constexpr qsizetype RKLMaxLength = std::numeric_limits<qsizetype>::max();
inline constexpr vx::Range RKLWholeRange { 0, RKLMaxLength };

// Operation kinds of rkl_performRegexOp.
enum RKLRegexOp : int {
    RKLSplitOp = 1, // pieces of the text between the matches (and their groups)
    RKLReplaceOp = 2, // a new string with every match replaced
    RKLRangeOp = 3, // range of the first match, or of one of its groups
    RKLArrayOfStringsOp = 4, // the text of every match, or of one group of each match
    RKLCapturesArrayOp = 6, // the group texts of the first match
    RKLDictionaryOp = 7, // keys to group texts of the first match
    RKLArrayOfDictionariesOp = 8, // keys to group texts, one dictionary per match
    RKLReplaceMutableOp = 18, // replace every match in a string in place
    RKLArrayOfCapturesOp = 37, // the group texts of every match
};

struct RKLRegexOpRequest {
    RKLMethod method;
    int op = 0;
    QString regex; // a null string is a missing pattern
    RKLRegexOptions options = 0;
    qsizetype capture = 0;
    QString matchString;
    QString *mutableString = nullptr; // RKLReplaceMutableOp: the string changed in place
    vx::Range range = RKLWholeRange;
    QString replacement; // a null string is a missing replacement
    QStringList keys; // dictionary kinds: keys[i] receives group captures[i]
    QList<qsizetype> captures;
    vx::Error *error = nullptr;
};

struct RKLRegexOpResult {
    bool valid = false; // false when the pattern did not compile
    vx::Range range { vx::NotFound, 0 };
    QStringList strings;
    QList<QStringList> arrays;
    QVariantMap dictionary;
    QList<QVariantMap> dictionaries;
    QString string;
    qsizetype replacedCount = 0;
};

// Carries out one operation. Argument faults raise vx::Exception (NSInvalidArgumentException,
// NSRangeException); an ICU failure while matching, a time-out included, raises
// RKLICURegexException. A pattern that does not compile gives an invalid result and fills
// request.error when one is given.
RKLRegexOpResult rkl_performRegexOp(const RKLRegexOpRequest &request);

// The range an operation works on: RKLMaxLength as length becomes the text's length. Raises
// NSRangeException for a text of INT_MAX units or more and for a range past the end.
vx::Range rkl_checkedRange(const RKLMethod &method, const QString &text, vx::Range range);

// The number of groups of a pattern, -1 when it does not compile (error filled when given).
qsizetype rkl_captureCount(
    const RKLMethod &method, const QString &regex, RKLRegexOptions options, vx::Error *error);

// A private copy of the cached compiled pattern, with the time limit set, for work outside
// the cache's lock; nullptr when the pattern does not compile. The caller closes it.
URegularExpression *rkl_cloneCachedRegex(const RKLMethod &method, const QString &regex,
    RKLRegexOptions options, qsizetype *captureCount, vx::Error *error);

// The cache is the calling thread's: these act on it alone.
// Forgets every compiled pattern and every text.
void rkl_clearStringCache();
// Lets go of every text bound to a compiled pattern, keeping the patterns: a thread that is
// done with a text holds it no longer.
void rkl_releaseTexts();

// Detaches every compiled pattern from this text, or from any text of the same length and
// hash, so the next search binds it afresh.
void rkl_flushCachedRegexData(const QString &string);

// The ICU time limit of every compiled pattern, in ICU match-engine steps (0: no limit).
int32_t rkl_regexTimeLimit();
void rkl_setRegexTimeLimit(int32_t steps);

// Hooks for tests: how many times ICU compiled a pattern, the cache set a pattern falls into,
// and whether a compiled pattern is held for it.
quint64 rkl_compileCount();
int rkl_cacheSetIndex(const QString &regex, RKLRegexOptions options);
bool rkl_isRegexCached(const QString &regex, RKLRegexOptions options);
