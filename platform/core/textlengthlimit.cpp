/*
 * Keeps a thread's limits as a stack linked through m_outer, with the innermost in currentLimit,
 * so limits must be destroyed in the reverse order of their creation.
 */
#include "platform/core/textlengthlimit.h"

namespace vx
{

namespace
{
    thread_local TextLengthLimit *currentLimit = nullptr;
} // namespace

const char *TextLengthLimitExceeded::what() const noexcept
{
    return "The text grew longer than the work may make it";
}

TextLengthLimit::TextLengthLimit(qsizetype maximum)
    : m_maximum(maximum)
    , m_outer(currentLimit)
{
    currentLimit = this;
}

TextLengthLimit::~TextLengthLimit()
{
    currentLimit = m_outer;
}

void TextLengthLimit::check(qsizetype length)
{
    TextLengthLimit *limit = currentLimit;
    if (!limit || std::uncaught_exceptions() > 0)
        return;
    // The innermost limit alone is consulted, and a length equal to the maximum passes.
    if (limit->m_exceeded || length > limit->m_maximum) {
        limit->m_exceeded = true;
        throw TextLengthLimitExceeded();
    }
}

} // namespace vx
