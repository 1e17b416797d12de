#include "platform/core/attributes.h"

namespace vx
{

TextAlignment ParagraphStyle::alignmentFromInt(qint64 value)
{
    if (value < 0 || value > 4)
        return TextAlignment::Natural;
    return TextAlignment(int(value));
}

} // namespace vx
