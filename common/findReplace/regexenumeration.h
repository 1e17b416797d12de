#pragma once

#include "common/findReplace/regexcore.h"

#include <functional>

using RKLRegexEnumerationOptions = uint32_t;
// The block does not need the group strings: only their ranges are filled in.
inline constexpr RKLRegexEnumerationOptions RKLRegexEnumerationCapturedStringsNotRequired = 1u << 9;

// Called once per match (or per piece between matches) with the number of groups plus one,
// the group strings (empty when not required), their ranges (location vx::NotFound for a
// group that took no part) and a flag the block sets to stop the enumeration.
using RKLEnumerationBlock = std::function<void(qsizetype captureCount,
    const QString *capturedStrings, const vx::Range *capturedRanges, bool *stop)>;

// Runs one enumeration over a private clone of the cached pattern, so the block runs without
// the cache's lock and leaves the cache as it was. Holds its own copy of the text.
class RKLBlockEnumerationHelper
{
public:
    // Compiles (or finds) the pattern and clones it. Argument faults raise; a pattern that
    // does not compile leaves the helper invalid and fills error when given.
    RKLBlockEnumerationHelper(const RKLMethod &method, const QString &regex,
        RKLRegexOptions options, const QString &string, vx::Range range, vx::Error *error);
    ~RKLBlockEnumerationHelper();
    RKLBlockEnumerationHelper(const RKLBlockEnumerationHelper &) = delete;
    RKLBlockEnumerationHelper &operator=(const RKLBlockEnumerationHelper &) = delete;

    bool isValid() const { return m_regex != nullptr; }
    qsizetype captureCount() const { return m_captureCount; }

    // RKLCapturesArrayOp: every match; RKLSplitOp: every piece between matches, followed by
    // the groups of the match that ends it. An ICU failure raises RKLICURegexException.
    void enumerate(int op, RKLRegexEnumerationOptions options, const RKLEnumerationBlock &block);

private:
    void enumerateMatches(
        RKLRegexEnumerationOptions options, const RKLEnumerationBlock &block, UErrorCode *status);
    void enumeratePieces(
        RKLRegexEnumerationOptions options, const RKLEnumerationBlock &block, UErrorCode *status);

    QString m_regexString;
    RKLRegexOptions m_options = 0;
    QString m_string;
    vx::Range m_range;
    URegularExpression *m_regex = nullptr;
    qsizetype m_captureCount = -1;
};

// Runs the block for every match (RKLCapturesArrayOp) or every piece (RKLSplitOp). False when
// the pattern does not compile (error filled when given).
bool rkl_performEnumerationUsingBlock(const RKLMethod &method, int op, const QString &regex,
    RKLRegexOptions options, const QString &string, vx::Range range,
    RKLRegexEnumerationOptions enumerationOptions, vx::Error *error,
    const RKLEnumerationBlock &block);
