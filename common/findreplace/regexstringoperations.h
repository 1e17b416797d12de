#pragma once

#include "common/findreplace/regexenumeration.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Regular-expression operations on strings. The first argument is the text searched; the
// pattern and ICU flags (UREGEX_*) follow. Ranges are UTF-16 ranges of the text; a range whose
// length is RKLMaxLength reaches to the end of the text (RKLWholeRange covers all of it), and a
// range past the end raises NSRangeException. A pattern that does not compile finds nothing and
// fills *error when an error is asked for. A null pattern raises NSInvalidArgumentException;
// an ICU failure while matching (a time-out included) raises RKLICURegexException.
// Every text result is a new string; a range of length 0, such as that of a group that took
// no part, gives "". A group that took no part has the range {vx::NotFound, 0}.

// True when the pattern matches anywhere in the range.
bool isMatchedByRegex(const QString &string, const QString &regex, RKLRegexOptions options = 0,
    vx::Range range = RKLWholeRange, vx::Error *error = nullptr);

// True when the pattern compiles.
bool isRegexValid(const QString &regex);
bool isRegexValidWithOptions(
    const QString &regex, RKLRegexOptions options, vx::Error *error = nullptr);

// The number of groups of the pattern, -1 when it does not compile.
qsizetype captureCountForRegex(
    const QString &regex, RKLRegexOptions options = 0, vx::Error *error = nullptr);

// The range of group `capture` of the first match in the range; {vx::NotFound, 0} when nothing
// matches or the group took no part. A capture below 0 or past the last group raises
// NSInvalidArgumentException.
vx::Range rangeOfRegex(const QString &string, const QString &regex, RKLRegexOptions options = 0,
    vx::Range range = RKLWholeRange, qsizetype capture = 0, vx::Error *error = nullptr);

// The pieces of the text between successive matches, each followed by the texts of groups 1 to
// the last of the match that ends it. An empty match right behind the previous one is skipped;
// empty pieces at the start and in the middle stay, empty entries at the end are dropped.
QStringList componentsSeparatedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options = 0, vx::Range range = RKLWholeRange, vx::Error *error = nullptr);

// The text of every match (or of group `capture` of every match), empty matches included.
QStringList componentsMatchedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options = 0, vx::Range range = RKLWholeRange, qsizetype capture = 0,
    vx::Error *error = nullptr);

// The texts of group 0 to the last group of the first match; empty when nothing matches.
QStringList captureComponentsMatchedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options = 0, vx::Range range = RKLWholeRange, vx::Error *error = nullptr);

// For every match, the texts of group 0 to the last group.
QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString &string,
    const QString &regex, RKLRegexOptions options = 0, vx::Range range = RKLWholeRange,
    vx::Error *error = nullptr);

// keys[i] to the text of group captures[i] of the first match; empty when nothing matches.
// A key missing for a capture, or a capture past the last group, raises
// NSInvalidArgumentException.
QVariantMap dictionaryByMatchingRegex(const QString &string, const QString &regex,
    const QStringList &keys, const QList<qsizetype> &captures, RKLRegexOptions options = 0,
    vx::Range range = RKLWholeRange, vx::Error *error = nullptr);

// The same dictionary for every match.
QList<QVariantMap> arrayOfDictionariesByMatchingRegex(const QString &string, const QString &regex,
    const QStringList &keys, const QList<qsizetype> &captures, RKLRegexOptions options = 0,
    vx::Range range = RKLWholeRange, vx::Error *error = nullptr);

// A new string with every match in the range replaced by the ICU replacement template ($1 for
// a group, \ to escape). A null string when the pattern does not compile.
QString stringByReplacingOccurrencesOfRegex(const QString &string, const QString &regex,
    const QString &replacement, RKLRegexOptions options = 0, vx::Range range = RKLWholeRange,
    vx::Error *error = nullptr);

// Replaces every match in the range in place; the number of replacements.
qsizetype replaceOccurrencesOfRegex(QString &string, const QString &regex,
    const QString &replacement, RKLRegexOptions options = 0, vx::Range range = RKLWholeRange,
    vx::Error *error = nullptr);

// Runs the block for every match, or for every piece between matches, of a private copy of
// the pattern (the block may use the regular-expression layer itself). False when the pattern
// does not compile.
bool enumerateStringsMatchedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, RKLRegexEnumerationOptions enumerationOptions,
    vx::Error *error, const RKLEnumerationBlock &block);
bool enumerateStringsSeparatedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, RKLRegexEnumerationOptions enumerationOptions,
    vx::Error *error, const RKLEnumerationBlock &block);

// The range of every whole match, empty matches included.
QList<vx::Range> rangesOfComponentsMatchedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options = 0, vx::Range range = RKLWholeRange, vx::Error *error = nullptr);

// For every match, the range of group `capture` ({vx::NotFound, 0} when that group took no
// part); empty matches take part. Empty when `capture` is not a group of the pattern.
QList<vx::Range> rangesOfComponentsMatchedByRegex(const QString &string, const QString &regex,
    RKLRegexOptions options, vx::Range range, qsizetype capture, vx::Error *error = nullptr);

// For every match longer than 0, the ranges of group 0 to the last group.
QList<QList<vx::Range>> rangesOfAllComponentsMatchedByRegex(const QString &string,
    const QString &regex, RKLRegexOptions options = 0, vx::Range range = RKLWholeRange,
    vx::Error *error = nullptr);

// The layer's cache belongs to the calling thread; these act on that thread's cache.
// Forgets every compiled pattern and every text the layer holds.
void clearStringCache();
// Lets go of the texts the layer holds, keeping the compiled patterns.
void releaseCachedTexts();

// Call after changing a string the layer may have searched, so it is read afresh.
void flushCachedRegexData(const QString &string);
