#pragma once

#include "platform/core/error.h"

class RegexFindReplaceHandler;

// How the steps that search with a user's regular expression report a pattern that fails:
// the kind of failure and its reason, as two log lines; the step then changes nothing further.
namespace PatternFailureLog
{

void logException(const vx::Exception &exception);
// False, with the log lines, when the handler's pattern does not compile.
bool checkPattern(const RegexFindReplaceHandler &handler);

} // namespace PatternFailureLog
