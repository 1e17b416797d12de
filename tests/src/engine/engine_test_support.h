#pragma once

#include "platform/core/attributedstring.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <ostream>

// One attribute run: its text and its attributes.
using StyledRun = QPair<QString, QVariantMap>;

inline QList<StyledRun> runsOf(const vx::AttributedString &text)
{
    QList<StyledRun> runs;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &attributes, vx::Range range, bool *) {
            runs.append({ text.string().mid(range.location, range.length), attributes });
        });
    return runs;
}

inline vx::AttributedString textOfRuns(const QList<StyledRun> &runs)
{
    vx::AttributedString text;
    for (const StyledRun &run : runs)
        text.append(vx::AttributedString(run.first, run.second));
    return text;
}

inline const QVariantMap underlineStyle { { QStringLiteral("NSUnderline"), 1 } };
inline const QVariantMap linkStyle { { QStringLiteral("NSLink"),
    QStringLiteral("https://example.org") } };

namespace vx
{
inline void PrintTo(const AttributedString &text, std::ostream *os)
{
    *os << '[';
    bool first = true;
    for (const StyledRun &run : runsOf(text)) {
        *os << (first ? "" : " | ") << '"' << run.first.toStdString() << '"';
        if (!run.second.isEmpty())
            *os << '{' << run.second.keys().join(u',').toStdString() << '}';
        first = false;
    }
    *os << ']';
}
} // namespace vx
