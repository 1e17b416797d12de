#pragma once

#include "common/findreplace/regexcore.h"

#include <QVarLengthArray>

#include <concepts>
#include <memory>
#include <type_traits>

using RKLRegexEnumerationOptions = uint32_t;
// The block does not need the group strings: only their ranges are filled in.
inline constexpr RKLRegexEnumerationOptions RKLRegexEnumerationCapturedStringsNotRequired = 1u << 9;

// Called once per match (or per piece between matches) with the number of groups plus one,
// the group strings (empty when not required), their ranges (location vx::NotFound for a
// group that took no part) and a flag the block sets to stop the enumeration.
// It refers to the callable it is made from without copying it (enumerations call it millions
// of times), so it is meant to be passed as an argument, not stored.
class RKLEnumerationBlock
{
public:
    template <typename F>
    requires(
        !std::same_as<std::remove_cvref_t<F>,
            RKLEnumerationBlock> && std::invocable<F &, qsizetype, const QString *, const vx::Range *, bool *>)
        RKLEnumerationBlock(F &&f)
        : m_callable(const_cast<void *>(static_cast<const void *>(std::addressof(f))))
        , m_invoke([](void *callable, qsizetype count, const QString *strings,
                       const vx::Range *ranges, bool *stop) {
            (*static_cast<std::remove_reference_t<F> *>(callable))(count, strings, ranges, stop);
        })
    {
    }

    void operator()(
        qsizetype count, const QString *strings, const vx::Range *ranges, bool *stop) const
    {
        m_invoke(m_callable, count, strings, ranges, stop);
    }

private:
    void *m_callable;
    void (*m_invoke)(void *, qsizetype, const QString *, const vx::Range *, bool *);
};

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
    // the groups of the match that ends it. The block is any callable with the arguments of
    // RKLEnumerationBlock. An ICU failure raises RKLICURegexException. False, with the error
    // given at construction filled, when an ICU warning left the block never called.
    template <typename Block>
    bool enumerate(int op, RKLRegexEnumerationOptions options, Block &&block)
    {
        if (!m_regex)
            return false;
        qsizetype calls = 0;
        auto counted
            = [&](qsizetype count, const QString *strings, const vx::Range *ranges, bool *stop) {
                  ++calls;
                  block(count, strings, ranges, stop);
              };
        UErrorCode status = setText();
        if (U_SUCCESS(status)) {
            if (op == RKLSplitOp)
                enumeratePieces(options, RKLEnumerationBlock(counted), &status);
            else
                enumerateMatches(options, counted, &status);
        }
        if (U_FAILURE(status))
            raiseIcuFailure(status, options);
        return !reportWarning(status, calls > 0, options);
    }

private:
    UErrorCode setText();
    [[noreturn]] void raiseIcuFailure(UErrorCode status, RKLRegexEnumerationOptions options) const;
    bool reportWarning(
        UErrorCode status, bool producedResult, RKLRegexEnumerationOptions options) const;
    RKLFailureContext failureContext(RKLRegexEnumerationOptions options) const;
    void enumeratePieces(
        RKLRegexEnumerationOptions options, const RKLEnumerationBlock &block, UErrorCode *status);
    vx::Range groupRange(int32_t group, UErrorCode *status) const
    {
        const int32_t start = uregex_start(m_regex, group, status);
        const int32_t end = uregex_end(m_regex, group, status);
        if (start < 0 || U_FAILURE(*status))
            return { vx::NotFound, 0 };
        return { m_range.location + start, qsizetype(end - start) };
    }
    void fillStrings(const vx::Range *ranges, QString *strings, qsizetype count) const;

    // The per-match loop, inline so that the block of a range operation costs no call.
    template <typename Block>
    void enumerateMatches(RKLRegexEnumerationOptions options, Block &block, UErrorCode *status)
    {
        const qsizetype count = m_captureCount + 1;
        const bool wantStrings = !(options & RKLRegexEnumerationCapturedStringsNotRequired);
        QVarLengthArray<vx::Range, 16> ranges(count);
        QVarLengthArray<QString, 16> strings(count);
        bool stop = false;
        while (!stop && uregex_findNext(m_regex, status)) {
            ranges[0] = groupRange(0, status);
            for (qsizetype g = 1; g < count; ++g)
                ranges[g] = groupRange(int32_t(g), status);
            if (U_FAILURE(*status))
                return;
            if (wantStrings)
                fillStrings(ranges.constData(), strings.data(), count);
            block(count, strings.constData(), ranges.constData(), &stop);
        }
    }

    QString m_regexString;
    RKLRegexOptions m_options = 0;
    QString m_string;
    vx::Range m_range;
    URegularExpression *m_regex = nullptr;
    qsizetype m_captureCount = -1;
    vx::Error *m_error = nullptr;
};

// Runs the block for every match (RKLCapturesArrayOp) or every piece (RKLSplitOp). False when
// the pattern does not compile or an ICU warning left the block never called (error filled
// when given).
template <typename Block>
bool rkl_performEnumerationUsingBlock(const RKLMethod &method, int op, const QString &regex,
    RKLRegexOptions options, const QString &string, vx::Range range,
    RKLRegexEnumerationOptions enumerationOptions, vx::Error *error, Block &&block)
{
    if (op != RKLSplitOp && op != RKLCapturesArrayOp)
        throw vx::Exception(
            vx::InternalInconsistencyException, QStringLiteral("Unknown regexOp code."));
    RKLBlockEnumerationHelper helper(method, regex, options, string, range, error);
    if (!helper.isValid())
        return false;
    return helper.enumerate(op, enumerationOptions, block);
}
