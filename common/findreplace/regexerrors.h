#pragma once

#include "platform/core/error.h"
#include "platform/core/range.h"

#include <QString>
#include <QVariantMap>

#include <unicode/parseerr.h>
#include <unicode/utypes.h>

#include <cstdint>

// ICU regular-expression flags (UREGEX_CASE_INSENSITIVE, UREGEX_MULTILINE, ...), or-ed together.
using RKLRegexOptions = uint32_t;

// Error domain of patterns that do not compile; the code is the ICU status.
inline constexpr const char *RKLICURegexErrorDomain = "RKLICURegexErrorDomain";
// Name of the exception raised when ICU fails while matching (time-outs included).
inline constexpr const char *RKLICURegexException = "RKLICURegexException";

// User-information keys of the errors and exceptions of the regular-expression layer.
inline constexpr const char *RKLICURegexRegexErrorKey = "RKLICURegexRegex";
inline constexpr const char *RKLICURegexRegexOptionsErrorKey = "RKLICURegexRegexOptions";
inline constexpr const char *RKLICURegexErrorCodeErrorKey = "RKLICURegexErrorCode";
inline constexpr const char *RKLICURegexErrorNameErrorKey = "RKLICURegexErrorName";
inline constexpr const char *RKLICURegexSubjectStringErrorKey = "RKLICURegexSubjectString";
inline constexpr const char *RKLICURegexSubjectRangeErrorKey = "RKLICURegexSubjectRange";
inline constexpr const char *RKLICURegexReplacementStringErrorKey = "RKLICURegexReplacementString";
inline constexpr const char *RKLICURegexReplacedStringErrorKey = "RKLICURegexReplacedString";
inline constexpr const char *RKLICURegexReplacedCountErrorKey = "RKLICURegexReplacedCount";
inline constexpr const char *RKLICURegexEnumerationOptionsErrorKey
    = "RKLICURegexEnumerationOptions";
inline constexpr const char *RKLICURegexLineErrorKey = "RKLICURegexLine";
inline constexpr const char *RKLICURegexOffsetErrorKey = "RKLICURegexOffset";
inline constexpr const char *RKLICURegexPreContextErrorKey = "RKLICURegexPreContext";
inline constexpr const char *RKLICURegexPostContextErrorKey = "RKLICURegexPostContext";
inline constexpr const char *LocalizedFailureReasonKey = "NSLocalizedFailureReason";

// The method an argument fault is reported against: '+' for a class method, '-' for an
// instance method, the receiver's class name and the method's selector.
struct RKLMethod {
    char kind = '-';
    const char *className = "QString";
    const char *selector = nullptr;
};

// What is known about a failed operation; every field is optional.
struct RKLFailureContext {
    const QString *regex = nullptr;
    RKLRegexOptions options = 0;
    bool hasOptions = false;
    const QString *subject = nullptr;
    vx::Range subjectRange { vx::NotFound, 0 };
    const QString *replacement = nullptr;
    const QString *replaced = nullptr;
    qsizetype replacedCount = -1;
    bool hasEnumerationOptions = false;
    uint32_t enumerationOptions = 0;
    const UParseError *parseError = nullptr;
};

// "*** -[QString selector]: message", the reason of every argument exception.
QString rkl_argumentReason(const RKLMethod &method, const QString &message);

// An argument exception (NSInvalidArgumentException, NSRangeException, ...) for a method.
vx::Exception rkl_argumentException(
    const char *name, const RKLMethod &method, const QString &message);

// The user information of an ICU failure: the pattern, the ICU status and name, and the
// description and failure reason.
QVariantMap rkl_userInfo(
    UErrorCode status, const QString &description, const RKLFailureContext &context);

// The error of a pattern that does not compile.
vx::Error rkl_compileError(UErrorCode status, const RKLFailureContext &context);

// The exception of an ICU failure while matching: "ICU regular expression error #%d, %s.".
vx::Exception rkl_icuException(UErrorCode status, const RKLFailureContext &context);

// The error of an ICU warning that left an operation without a result.
vx::Error rkl_unexpectedError(
    UErrorCode status, const QString &description, const RKLFailureContext &context);

// The descriptions of that error for the string operations and for the block enumerations.
inline const QString RKLUnexpectedErrorDescription
    = QStringLiteral("The ICU library returned an unexpected error.");
inline const QString RKLEnumerationUnexpectedErrorDescription
    = QStringLiteral("An unexpected error occurred.");

// Fills *error (when given) with rkl_unexpectedError when ICU ended an operation with a
// warning status and the operation found nothing; true when it did. A warning beside a result
// is no error: the result stands.
bool rkl_reportWarning(UErrorCode status, bool producedResult, const QString &description,
    const RKLFailureContext &context, vx::Error *error);

// A broken internal invariant: "Invalid parameter not satisfying: <condition>".
[[noreturn]] void rkl_internalInconsistency(const char *condition);
