/*
 * Builds the errors and exceptions that the regular-expression layer reports. Argument faults
 * become an exception whose text names the method at fault. ICU statuses go through rkl_userInfo,
 * which turns the known parts of an RKLFailureContext into a map that either a vx::Error or a
 * vx::Exception then carries. The caller chooses which by calling the matching builder; apart from
 * rkl_internalInconsistency, which throws, the functions only return or fill in the object.
 */
#include "common/findreplace/regexerrors.h"

#include "platform/core/format.h"

#include <unicode/utypes.h>

namespace
{

// No length is passed, so fromUtf16 reads up to the terminating NUL; ICU ends both context arrays
// of UParseError with one.
QString parseContext(const UChar *context)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(context));
}

QString failureReason(UErrorCode status, const RKLFailureContext &context)
{
    const QString name = QString::fromLatin1(u_errorName(status));
    // A line of -1 counts as no known position, and the reason then gives only the ICU name.
    const UParseError *pe = context.parseError;
    if (pe && pe->line != -1)
        return vx::format("The error %@ occurred at line %d, column %d: %@<<HERE>>%@", name,
            pe->line, pe->offset, parseContext(pe->preContext), parseContext(pe->postContext));
    return vx::format("The error %@ occurred.", name);
}

} // namespace

QString rkl_argumentReason(const RKLMethod &method, const QString &message)
{
    // Null names get placeholders: a default RKLMethod with the message "x" gives "*** -[QString
    // :NULL:]: x".
    return vx::format("*** %c[%@ %@]: %@", method.kind,
        method.className ? method.className : "<NULL>",
        method.selector ? method.selector : ":NULL:", message);
}

vx::Exception rkl_argumentException(
    const char *name, const RKLMethod &method, const QString &message)
{
    return vx::Exception(QString::fromLatin1(name), rkl_argumentReason(method, message));
}

QVariantMap rkl_userInfo(
    UErrorCode status, const QString &description, const RKLFailureContext &context)
{
    QVariantMap info;
    // This key is present even without a pattern. An empty pattern that is not null is stored as
    // it is; the placeholder stands only for a null one.
    info.insert(RKLICURegexRegexErrorKey,
        context.regex && !context.regex->isNull() ? *context.regex
                                                  : QStringLiteral("<NULL regex>"));
    if (context.hasOptions)
        info.insert(RKLICURegexRegexOptionsErrorKey, quint64(context.options));
    info.insert(RKLICURegexErrorCodeErrorKey, qint64(status));
    info.insert(RKLICURegexErrorNameErrorKey, QString::fromLatin1(u_errorName(status)));
    if (context.subject)
        info.insert(RKLICURegexSubjectStringErrorKey, *context.subject);
    if (!context.subjectRange.isNotFound())
        info.insert(RKLICURegexSubjectRangeErrorKey,
            QVariantList {
                qint64(context.subjectRange.location), qint64(context.subjectRange.length) });
    if (context.replacement)
        info.insert(RKLICURegexReplacementStringErrorKey, *context.replacement);
    if (context.replaced)
        info.insert(RKLICURegexReplacedStringErrorKey, *context.replaced);
    // -1 means the count is unknown, so a count of 0 is still recorded.
    if (context.replacedCount >= 0)
        info.insert(RKLICURegexReplacedCountErrorKey, qint64(context.replacedCount));
    if (context.hasEnumerationOptions)
        info.insert(RKLICURegexEnumerationOptionsErrorKey, quint64(context.enumerationOptions));
    // The same test as in failureReason, so the position keys appear exactly when the reason text
    // names a position.
    if (const UParseError *pe = context.parseError; pe && pe->line != -1) {
        info.insert(RKLICURegexLineErrorKey, qint64(pe->line));
        info.insert(RKLICURegexOffsetErrorKey, qint64(pe->offset));
        info.insert(RKLICURegexPreContextErrorKey, parseContext(pe->preContext));
        info.insert(RKLICURegexPostContextErrorKey, parseContext(pe->postContext));
    }
    info.insert(vx::LocalizedDescriptionKey, description);
    info.insert(LocalizedFailureReasonKey, failureReason(status, context));
    return info;
}

vx::Error rkl_compileError(UErrorCode status, const RKLFailureContext &context)
{
    return vx::Error(RKLICURegexErrorDomain, status,
        rkl_userInfo(status, QStringLiteral("There was an error compiling the regular expression."),
            context));
}

vx::Exception rkl_icuException(UErrorCode status, const RKLFailureContext &context)
{
    // The text serves both as the exception's reason and as the description in its user
    // information.
    const QString reason
        = vx::format("ICU regular expression error #%d, %s.", int(status), u_errorName(status));
    return vx::Exception(RKLICURegexException, reason, rkl_userInfo(status, reason, context));
}

vx::Error rkl_unexpectedError(
    UErrorCode status, const QString &description, const RKLFailureContext &context)
{
    return vx::Error(RKLICURegexErrorDomain, status, rkl_userInfo(status, description, context));
}

bool rkl_reportWarning(UErrorCode status, bool producedResult, const QString &description,
    const RKLFailureContext &context, vx::Error *error)
{
    // ICU warnings are negative and failures positive, so a failure returns false here too;
    // callers must deal with failures separately, as RKLBlockEnumerationHelper::enumerate does by
    // raising first. For example, U_USING_DEFAULT_WARNING (-127) with no result gives true, and
    // with a result false.
    if (status >= U_ZERO_ERROR || producedResult)
        return false;
    if (error)
        *error = rkl_unexpectedError(status, description, context);
    // True even when error is null, so the caller learns of the warning either way.
    return true;
}

void rkl_internalInconsistency(const char *condition)
{
    throw vx::Exception(vx::InternalInconsistencyException,
        vx::format("Invalid parameter not satisfying: %s", condition));
}
