/*
 * Checks a handler's regular expression before use and writes failures to the log. A compile error
 * is wrapped as an exception, so it yields the same two lines as one that was caught.
 */
#include "src/engine/core/patternfailurelog.h"

#include "common/findreplace/regexfindreplacehandler.h"
#include "common/findreplace/regexstringoperations.h"
#include "platform/core/log.h"

namespace PatternFailureLog
{

void logException(const vx::Exception &exception)
{
    vx::log("%@ caught in 'regularExpressionWithString:'\n", exception.name());
    vx::log("reason = \"%@\"\n", exception.reason());
}

bool checkPattern(const RegexFindReplaceHandler &handler)
{
    vx::Error error;
    // Validated with the handler's own converted options, since these can decide whether a pattern
    // compiles.
    if (isRegexValidWithOptions(handler.regexFindString(), handler.convertedRegexOptions(), &error))
        return true;
    logException(vx::Exception(RKLICURegexException, error.localizedDescription(), error.userInfo));
    return false;
}

} // namespace PatternFailureLog
