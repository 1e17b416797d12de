#pragma once
// Helpers for the tests of everything that carries attributed text through another form (RTF,
// RTFD, a Qt text document) and must bring every run back as it was.

#include "platform/core/attributedstring.h"
#include "platform/core/attributes.h"

#include <string>

namespace vxtest
{

// A readable picture of the runs for failure messages: each run's text, then its attributes'
// keys with the type of each value (and an attachment's file name).
inline std::string describeRuns(const vx::AttributedString &text)
{
    std::string out;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &attributes, vx::Range range, bool *) {
            out += "[" + text.string().mid(range.location, range.length).toStdString() + "]";
            for (auto it = attributes.begin(); it != attributes.end(); ++it) {
                out += " " + it.key().toStdString() + "(" + it.value().typeName() + ")";
                if (it.value().canConvert<vx::TextAttachment>())
                    out += "=" + it.value().value<vx::TextAttachment>().fileName.toStdString();
            }
            out += "\n";
        });
    return out;
}

// A paragraph style: the default one with `change` applied.
inline vx::ParagraphStyle paragraph(void (*change)(vx::ParagraphStyle &))
{
    vx::ParagraphStyle style;
    change(style);
    return style;
}

} // namespace vxtest
